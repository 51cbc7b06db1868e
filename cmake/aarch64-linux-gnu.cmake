# Cross build for 64-bit ARM (a Raspberry Pi 3 or later with a 64-bit
# system), run under qemu-user:
#   cmake --workflow --preset aarch64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CROSS_TRIPLE aarch64-linux-gnu)
set(CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
