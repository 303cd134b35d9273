#pragma once
// One UI vertex, laid out as the scripts' UIVertex so that a managed array copies unchanged.
// Text layout writes these as well as canvases.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "UIVertex must match the managed layout");
