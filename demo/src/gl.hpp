// OpenGL core-profile declarations. libOpenGL (glvnd) exports every core
// entry point, so they are called directly rather than looked up one by one.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
