# Cross-builds for aarch64 on Debian, against the libraries that scripts/test-aarch64 unpacks.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
get_filename_component(unpacked ${CMAKE_CURRENT_LIST_DIR}/../build/aarch64-packages/usr ABSOLUTE)
list(APPEND CMAKE_PREFIX_PATH ${unpacked})
