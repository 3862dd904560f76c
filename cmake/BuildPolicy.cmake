# SPDX-License-Identifier: GPL-3.0-or-later
# How every target of ours is compiled and linked: warnings, and the
# hardening a Linux distribution expects of a program that reads files and
# network data from anywhere (stack protector, checked string and memory
# functions, position-independent executables, a read-only relocation table
# bound at start-up).

# Warnings. Third-party headers (FFmpeg, Qt, GoogleTest) come in as system
# includes, so only our code is checked.
add_compile_options(-Wall -Wextra)
option(QUILLOR_WERROR "Treat compiler warnings as errors" OFF)
if(QUILLOR_WERROR)
  add_compile_options(-Werror)
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
# The checked functions need the optimiser; a Debug build does without.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
                    "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
add_link_options(LINKER:-z,relro LINKER:-z,now)

# A sanitizer build of every target, tests included: -DQUILLOR_SANITIZE=address
# (or address,undefined) or -DQUILLOR_SANITIZE=thread, in a build folder of
# its own.
set(QUILLOR_SANITIZE "" CACHE STRING "Sanitizers for every target: address, thread, ...")
if(QUILLOR_SANITIZE)
  add_compile_options(-fsanitize=${QUILLOR_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QUILLOR_SANITIZE})
endif()
