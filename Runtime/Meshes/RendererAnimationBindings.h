#pragma once
// The custom animation bindings of the renderers: blend-shape weights of skinned mesh renderers
// (type 20), the material of a renderer's slot (type 21) and a material property through the
// renderer's own property block (type 22). Registered by the renderer classes' start-up.
#include <cstdint>
#include "Runtime/Animation/AnimationBinding.h"

// The standard CRC-32 of the text's bytes.
uint32_t AnimationBindingCRC32(const char* text);

void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
void RegisterBlendShapeAnimationBinding();
void UnregisterBlendShapeAnimationBinding();
