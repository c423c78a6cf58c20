# Cross-compiling the Windows x64 plugin on Debian with mingw-w64
# (package g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix thread model is required: GCC's default win32 model has no
# std::mutex. Test programs run through Wine when ctest starts them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VYX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VYX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VYX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VYX_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 tree only, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VYX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VYX_WINE wine)
if(VYX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VYX_WINE})
endif()
