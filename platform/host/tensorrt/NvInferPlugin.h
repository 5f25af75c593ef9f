// The one call of TensorRT's plugin library that Velarn makes, for machines without TensorRT.
#pragma once

extern "C" bool initLibNvInferPlugins(void* logger, const char* plugin_namespace);
