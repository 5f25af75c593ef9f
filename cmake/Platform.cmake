# Chooses what the inference layer runs on. Defines the target velarn_platform, and sets
# VELARN_CHOSEN_PLATFORM to tensorrt or host.

set(VELARN_PLATFORM auto CACHE STRING "auto, tensorrt or host")
set_property(CACHE VELARN_PLATFORM PROPERTY STRINGS auto tensorrt host)
set(TensorRT_ROOT "$ENV{TensorRT_ROOT}" CACHE PATH "Where TensorRT is, if not in a system folder")
if(NOT VELARN_PLATFORM MATCHES "^(auto|tensorrt|host)$")
  message(FATAL_ERROR "VELARN_PLATFORM is '${VELARN_PLATFORM}'; it must be auto, tensorrt or host.")
endif()

set(VELARN_CHOSEN_PLATFORM host)
if(NOT VELARN_PLATFORM STREQUAL "host")
  set(hints ${TensorRT_ROOT} ${CUDAToolkit_ROOT} $ENV{CUDAToolkit_ROOT})
  set(headers HINTS ${hints} PATHS /usr/local/cuda PATH_SUFFIXES include)
  set(libraries HINTS ${hints} PATHS /usr/local/cuda PATH_SUFFIXES lib lib64)
  find_path(NVINFER_INCLUDE_DIR NvInfer.h ${headers})
  find_path(NVINFER_PLUGIN_INCLUDE_DIR NvInferPlugin.h ${headers})
  find_path(CUDART_INCLUDE_DIR cuda_runtime_api.h ${headers})
  find_library(NVINFER_LIBRARY nvinfer ${libraries})
  find_library(NVINFER_PLUGIN_LIBRARY nvinfer_plugin ${libraries})
  find_library(CUDART_LIBRARY cudart ${libraries})

  set(missing)
  foreach(name NVINFER NVINFER_PLUGIN CUDART)
    if(NOT ${name}_INCLUDE_DIR OR NOT ${name}_LIBRARY)
      string(TOLOWER ${name} name)
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(NOT missing)
    set(VELARN_CHOSEN_PLATFORM tensorrt)
  elseif(VELARN_PLATFORM STREQUAL "tensorrt")
    list(JOIN missing ", " missing)
    message(FATAL_ERROR
      "VELARN_PLATFORM is tensorrt, but the headers or libraries of ${missing} were not found. "
      "Install TensorRT 8.5 and CUDA, or name their folders with -DTensorRT_ROOT=<folder> and "
      "-DCUDAToolkit_ROOT=<folder>, or choose -DVELARN_PLATFORM=host.")
  endif()
endif()

add_library(velarn_platform INTERFACE)
if(VELARN_CHOSEN_PLATFORM STREQUAL "tensorrt")
  message(STATUS "Velarn platform: tensorrt (${NVINFER_LIBRARY})")
  target_include_directories(velarn_platform SYSTEM INTERFACE
    ${NVINFER_INCLUDE_DIR} ${NVINFER_PLUGIN_INCLUDE_DIR} ${CUDART_INCLUDE_DIR})
  target_link_libraries(velarn_platform INTERFACE
    ${NVINFER_LIBRARY} ${NVINFER_PLUGIN_LIBRARY} ${CUDART_LIBRARY})
else()
  message(STATUS "Velarn platform: host (runs on the CPU, and no trained network)")
  add_subdirectory(platform/host)
  target_link_libraries(velarn_platform INTERFACE velarn-host)
endif()
