#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every header a library keeps to itself (private/, and the engine's
# transcode/) must refuse to compile where another library includes it
# through that library's public include folder.
# usage: private_headers.sh SOURCE_DIR CXX
set -euo pipefail
src=$1
cxx=$2
checked=0
failed=0
for dir in "$src"/src/*/private "$src"/src/engine/transcode; do
    lib=$(basename "$(dirname "$dir")")
    [ "$(basename "$dir")" = transcode ] && lib=engine
    for header in "$dir"/*.h; do
        checked=$((checked + 1))
        out=$(printf '#include "%s/%s"\n' "$(basename "$dir")" "$(basename "$header")" |
            "$cxx" -std=c++20 -fsyntax-only -I "$src/src/$lib" -x c++ - 2>&1 || true)
        if ! grep -q "own; other libraries include its public headers" <<<"$out"; then
            echo "not refused from outside $lib: ${header#"$src"/}"
            failed=$((failed + 1))
        fi
    done
done
echo "$checked headers checked, $failed not refused"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
