# Cross build for 64-bit IBM Z, big-endian, run under qemu-user:
#   cmake --workflow --preset s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CROSS_TRIPLE s390x-linux-gnu)
set(CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
