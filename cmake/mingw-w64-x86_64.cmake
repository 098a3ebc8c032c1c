# Cross-compiles the Windows program with mingw-w64 (64-bit):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELLMARK_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX-threads variant has the whole thread library that GoogleTest
# uses; linked statically it adds no DLL to the program.
find_program(CMAKE_C_COMPILER NAMES ${QUELLMARK_MINGW_PREFIX}-gcc-posix ${QUELLMARK_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${QUELLMARK_MINGW_PREFIX}-g++-posix ${QUELLMARK_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QUELLMARK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELLMARK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the Windows programs through Wine when it
# is installed.
find_program(QUELLMARK_WINE NAMES wine wine64)
if(QUELLMARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELLMARK_WINE})
endif()
