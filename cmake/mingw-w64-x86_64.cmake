# Cross build for 64-bit Windows with Debian's mingw-w64, run under Wine:
#   cmake --workflow --preset windows
# The -posix compilers are the variant with std::thread and std::mutex, which
# GoogleTest needs.  Everything links statically: Wine has no copy of the
# compiler's runtime DLLs, and a program missing one ends without a word.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and packages come from the target's root only, so the build
# machine's GoogleTest is never picked up by mistake.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's own diagnostics go to standard error; silence them so a test sees
# only what the program wrote.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)
