# Cross-builds the Windows executables on Debian with mingw-w64: the posix thread model (the
# win32 one has no std::thread in GCC 12), linked statically (Wine and Windows would otherwise need
# the compiler's own DLLs beside each program), run through Wine where the build runs a program.
# The libraries Windows lacks come from scripts/windows-deps.sh's prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_ASM_COMPILER x86_64-w64-mingw32-gcc-posix)

set(MAPSWITCH_WIN64_PREFIX "$ENV{MAPSWITCH_WIN64_PREFIX}" CACHE PATH
    "The prefix that scripts/windows-deps.sh cross-built")
if(NOT MAPSWITCH_WIN64_PREFIX)
  set(MAPSWITCH_WIN64_PREFIX /var/tmp/mapswitch-win64-prefix/current CACHE PATH "" FORCE)
endif()
# Try-compiles configure a project of their own; they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MAPSWITCH_WIN64_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MAPSWITCH_WIN64_PREFIX})
set(CMAKE_PREFIX_PATH ${MAPSWITCH_WIN64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
