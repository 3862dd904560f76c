# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DPROGRAM=<file> -P no_widgets.cmake
# Fails when PROGRAM loads the widget toolkit. quillor-cli-download runs
# downloads on machines without a desktop, and every library it loads is
# start-up time and memory of each run.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libs ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${rc}): ${errors}")
endif()
# ldd did list the program's libraries, so the check below means something.
if(NOT libs MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd ${PROGRAM} lists no Qt core library:\n${libs}")
endif()
if(libs MATCHES "libQt6Widgets")
  message(FATAL_ERROR "${PROGRAM} loads Qt Widgets:\n${libs}")
endif()
