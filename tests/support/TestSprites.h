#pragma once
// Sprites for the suites that drive the script-facing API, made as the data builder makes them.
#include "scripting/engine/Material.h"
#include "scripting/engine/Sprite.h"

namespace uitest
{
// A sprite of `size` pixels at the origin of its texture (none when null), with a border
// (left, bottom, right, top).
KyrelEngine::Sprite* MakeTestSprite(KyrelEngine::Vector2 size, KyrelEngine::Vector4 border, KyrelEngine::Texture2D* texture);
} // namespace uitest

namespace uitest
{
// A float property of a material by shader property id (scripts can set, not read, them).
float MaterialFloat(KyrelEngine::Material* material, int32_t propertyID);

// While it lives, a recording device is the main device and `material` is a material of a shader
// with the UI shaders' stencil and colour-mask properties (the player's own device runs none).
// While it lives the player has a screen of this size (it has none when started for suites).
class ScreenScope
{
public:
    ScreenScope(int width, int height);
    ~ScreenScope();

private:
    bool m_Created;
};

class UIMaterialScope
{
public:
    UIMaterialScope();
    ~UIMaterialScope();
    KyrelEngine::Material* material = nullptr;

private:
    struct Device;
    Device* m_Device;
};
} // namespace uitest
