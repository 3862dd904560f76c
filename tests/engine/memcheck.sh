#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program under valgrind's memcheck: any invalid read or write,
# or use of an undefined value, fails the test. Writes made inside the
# FFmpeg libraries are seen here and nowhere else (the sanitizer build does
# not instrument them). Without valgrind the test is skipped (exit 77).
if ! command -v valgrind >/dev/null 2>&1; then
  echo "SKIPPED: valgrind is not installed; tools/quillor-setup.sh test installs it."
  exit 77
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec valgrind --tool=memcheck --error-exitcode=1 --leak-check=no --num-callers=30 \
  --suppressions="$here/memcheck.supp" "$@"
