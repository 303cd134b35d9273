#pragma once
// Textures for tests of the texture area and of the property sheets: a concrete texture with
// counters, a fixture that registers the texture classes and cleans objects between tests,
// and scopes for the device capabilities and the player settings' colour space.
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

// A texture of any dimension and size; answers as a Texture (class 27).
class FakeTexture : public Texture
{
    KYREL_CLASS_IDENTITY(FakeTexture, Texture, kClassID_Texture)
public:
    FakeTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

    int GetDimension() const override { return dimension; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    bool HasMipMap() const override { return hasMips; }
    int CountMipmaps() const override { return 1; }
    void UnloadFromGfxDevice(bool) override { unloads++; }
    void UploadToGfxDevice() override { uploads++; }
    void SetUVScale(float x, float y)
    {
        m_UVScaleX = x;
        m_UVScaleY = y;
        NotifyUVScaleChanged();
    }

    int dimension = kTexDimension2D;
    int width = 64;
    int height = 32;
    bool hasMips = false;
    int unloads = 0;
    int uploads = 0;
};

// A registered run-time texture (texel size from the size).
FakeTexture* NewFakeTexture(int dimension = kTexDimension2D, int width = 64, int height = 32);

// The ID of a shader property name (interned on first use).
int InternPropertyName(const char* name);

class ConsoleCapture;
// The first line of each log entry the capture holds (the message without its source line).
std::vector<std::string> LoggedMessages(const ConsoleCapture& capture);
// The device calls that create render surfaces, in order.
std::vector<std::string> SurfaceCreations(const RecordingGfxDevice& device);

class RenderTexture;
// A registered run-time render texture of the size, awakened (normalised and listed).
RenderTexture* NewRenderTexture(int width, int height);

// A registered run-time texture of the class (fields reset, not awakened).
template<class T>
T* NewTestTexture(const char* name = "Tex")
{
    T* texture = static_cast<T*>(T::Produce(kMemTexture, kCreateObjectDefault));
    AssignNewInstanceId(texture);
    texture->ResetFields();
    texture->SetName(name);
    return texture;
}

// An object's binary serialized form, and reading it back into an object.
std::vector<uint8_t> WriteObjectBytes(Object& object);
void ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes);

// Registers the texture classes and sprites and rebuilds the class tables once.
void EnsureTextureClassesRegistered();

// Restores the capability record when it ends.
class ScopedGraphicsCaps
{
public:
    ScopedGraphicsCaps() : m_Saved(GetGraphicsCaps()) {}
    ~ScopedGraphicsCaps() { GetGraphicsCaps() = m_Saved; }
    RendererCapabilities& caps() { return GetGraphicsCaps(); }

private:
    RendererCapabilities m_Saved;
};

// Makes player settings with the colour space (1 linear, 0 gamma) that the device can render
// in, for as long as it lives; without one there are no player settings (colour space -1).
class ScopedColorSpace
{
public:
    explicit ScopedColorSpace(int colorSpace);
    ~ScopedColorSpace();

private:
    PlayerSettings m_Settings{kMemDefault, kCreateObjectDefault};
    Object* m_Previous;
};

// Registered texture classes, a recording device as the main device, objects cleaned after
// each test, the capabilities restored.
class TextureTest : public objtest::ObjectRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    RecordingGfxDevice device;
    ScopedMainGfxDevice mainDevice{device};
    ScopedGraphicsCaps caps;
};
