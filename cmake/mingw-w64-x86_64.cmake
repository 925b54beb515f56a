# Cross-builds the Windows programs on Debian with MinGW-w64 (the posix
# thread model, g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zephran_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zephran_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zephran_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${zephran_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${zephran_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, the C++ runtime and winpthread too, so that the
# programs need nothing but the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The build's own programs (the list builder, the tests) run under Wine,
# with a Wine prefix of the build tree's own, made by its first start.
find_program(ZEPHRAN_WINE wine)
if(ZEPHRAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
                                    "WINEDLLOVERRIDES=mscoree,mshtml=" ${ZEPHRAN_WINE})
endif()
