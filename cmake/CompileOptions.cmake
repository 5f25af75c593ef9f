# How every target of this project is compiled. None of it reaches the installed package.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wno-sign-conversion
                    -Wnon-virtual-dtor -Woverloaded-virtual)
if(VELARN_WERROR)
  add_compile_options(-Werror)
endif()

# aarch64 would fuse multiplications with additions and so round differently from x86-64.
add_compile_options(-ffp-contract=off)

# Holds Eigen to malloc and free whatever other flags are given: see velarn/base_types.h.
add_compile_definitions(EIGEN_MALLOC_ALREADY_ALIGNED=1 EIGEN_MAX_ALIGN_BYTES=16)
