# The part every Linux cross build shares; a target's toolchain file sets
# CROSS_TRIPLE (the prefix of Debian's g++-<triple>), CMAKE_SYSTEM_PROCESSOR
# and CROSS_QEMU (the qemu-user name of the architecture), then includes this.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

# The tests link statically as the programs do, so qemu needs no copy of the
# target's shared libraries (no -L).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and packages come from the target's root only, so the build
# machine's GoogleTest is never picked up by mistake.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${CROSS_QEMU}-static)
