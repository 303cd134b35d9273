#pragma once
// The GL headers of this device: the shared table's (OpenGL ES 3) and the ES 2 extension enums.
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include <GLES2/gl2ext.h>
