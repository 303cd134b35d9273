/*
 * Builds engine objects for suites that work through the script-facing API, and sets up the global
 * state those objects rely on. The free functions cross between engine objects and their scripting
 * counterparts, so callers handle only the scripting side. The two scopes change process-wide
 * state in the constructor and undo their part in the destructor: one installs a recording device
 * and owns a shader with its material, the other supplies a screen manager.
 */
#include "tests/support/TestSprites.h"
#include <memory>
#include <string>
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "scripting/engine/ObjectModel.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"

namespace uitest
{
KyrelEngine::Sprite* MakeTestSprite(KyrelEngine::Vector2 size, KyrelEngine::Vector4 border, KyrelEngine::Texture2D* texture)
{
    ::Sprite* sprite = static_cast<::Sprite*>(CreateObjectByClassId(kClassID_Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->m_Rect = Rectf(0, 0, size.x, size.y);
    sprite->m_RD.textureRect = Rectf(0, 0, size.x, size.y);
    sprite->m_Border = Vector4f(border.x, border.y, border.z, border.w);
    if (texture != nullptr)
        sprite->m_RD.texture = PPtr<::Texture2D>(ScriptingObjectToObject<::Texture2D>(texture));
    return static_cast<KyrelEngine::Sprite*>(ObjectToScriptingObject(sprite));
}
} // namespace uitest

namespace uitest
{
float MaterialFloat(KyrelEngine::Material* material, int32_t propertyID)
{
    return ScriptingObjectToObject<::Material>(material)->GetFloat(propertyID);
}
} // namespace uitest

namespace uitest
{
struct UIMaterialScope::Device
{
    RecordingGfxDevice device;
    // Declared after the device it refers to, so that it is destroyed first.
    std::unique_ptr<ScopedMainGfxDevice> main;
    ::Shader* shader = nullptr;
};

UIMaterialScope::UIMaterialScope() : m_Device(new Device)
{
    // The recording device has to be the main one before the shader is parsed, as the player's own
    // device runs no such shader.
    m_Device->main = std::make_unique<ScopedMainGfxDevice>(m_Device->device);
    m_Device->shader = static_cast<::Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    const char* pass = "Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }";
    m_Device->shader->SetScript(EngineString((std::string("Shader \"Test/UI\" { Properties { _StencilComp (\"c\", Float) = 8 _Stencil (\"s\", Float) = 0 "
                                                          "_ColorMask (\"m\", Float) = 15 } SubShader { ") + pass + " } }").c_str()));
    material = static_cast<KyrelEngine::Material*>(ObjectToScriptingObject(::Material::CreateMaterial(*m_Device->shader, 0)));
}

UIMaterialScope::~UIMaterialScope()
{
    // Tears down in reverse: the material goes before the shader it uses, and both go while the
    // recording device is still the main one.
    KyrelEngine::Object_DestroyImmediate(material);
    KyrelEngine::Object_DestroyImmediate(static_cast<KyrelEngine::Object*>(ObjectToScriptingObject(m_Device->shader)));
    m_Device->main.reset();
    delete m_Device;
}
} // namespace uitest

namespace uitest
{
ScreenScope::ScreenScope(int width, int height) : m_Created(GetScreenManagerPtr() == nullptr)
{
    if (m_Created)
        CreateScreenManager();
    GetScreenManager().SetSize(float(width), float(height));
}

ScreenScope::~ScreenScope()
{
    // A manager that was there before the scope stays, so an inner scope does not destroy the one
    // an outer scope made.
    if (m_Created)
        DestroyScreenManager();
}
} // namespace uitest
