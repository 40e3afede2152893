#pragma once
// The OpenGL ES 3.0 API the engine draws with, and the one place that includes it.

#include <GLES3/gl3.h>
