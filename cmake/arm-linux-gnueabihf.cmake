# Cross build for 32-bit ARM with hardware floating point (32-bit Raspberry
# Pi OS), where char is unsigned, run under qemu-user:
#   cmake --workflow --preset armhf
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CROSS_TRIPLE arm-linux-gnueabihf)
set(CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
