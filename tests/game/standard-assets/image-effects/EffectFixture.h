#pragma once
// The image effects' fixture: the started player on the recording device, a camera game object
// to attach effects to, test shaders of a dozen passes, and a recorder that writes one line per
// temporary taken or released, per blit and per material property set, in the order the effect
// made them, naming textures by the order they were taken (T1, T2, ...; src and dst for the
// frame's own). The device's support answers are the fixture's to set.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/RecordingGfxDevice.h"

namespace imageeffectstest
{
namespace KE = KyrelEngine;

// What the device answers to the support queries.
struct DeviceSupport
{
    bool imageEffects = true;
    bool renderTextures = true;
    bool depthTextures = true;
    bool halfFloat = true;
    bool rgHalf = true;
    bool textures3D = true;
    bool computeShaders = false;
    int shaderLevel = 30;
    int32_t colorSpace = 0;
};

struct EffectLog
{
    std::vector<std::string> lines;
    // Temporaries taken and not yet released.
    int outstanding = 0;
    // Temporaries taken this frame: the next one is T<taken + 1>.
    int taken = 0;
    int hdrQueries = 0;
    int computeQueries = 0;
    bool recordProperties = true;
    // Immediate-mode drawing (passes set, quads begun, texture coordinates and vertices), render
    // targets set and multi-tap blits: off unless a test asks for them.
    bool recordImmediate = false;
    void Clear()
    {
        lines.clear();
        outstanding = 0;
        taken = 0;
        hdrQueries = 0;
        computeQueries = 0;
    }
};
EffectLog& Log();
DeviceSupport& Support();

class ImageEffectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A supported shader with passes 0..11, named "Test/<name>".
    KE::Shader* MakeShader(const std::string& name, int passes = 12);
    template<typename T>
    T* AddEffect()
    {
        return m_CameraObject->AddComponent<T>();
    }
    KE::RenderTexture* MakeTexture(int32_t width, int32_t height, int32_t format = 7);
    // One frame of the effect from a source of this size into a destination of the same size;
    // the log then holds the frame's lines.
    template<typename T>
    void Frame(T* effect, void (T::*render)(KE::RenderTexture*, KE::RenderTexture*), int32_t width, int32_t height, int32_t format = 7)
    {
        KE::RenderTexture* source = MakeTexture(width, height, format);
        KE::RenderTexture* destination = MakeTexture(width, height, format);
        Name(source, "src");
        Name(destination, "dst");
        Log().Clear();
        (effect->*render)(source, destination);
    }
    static void Name(KE::Object* object, const std::string& name);
    // The lines that start with the text.
    static std::vector<std::string> LinesStarting(const std::string& prefix);
    static int CountStarting(const std::string& prefix) { return int(LinesStarting(prefix).size()); }
    // The frame's lines without the property settings: what it took, released, cleared and drew.
    static std::vector<std::string> Sequence();
    // Whether the line is in the frame's log.
    static bool Logged(const std::string& line);

    RecordingGfxDevice m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_MainDevice;
    InternalCallDoubles m_Doubles;
    KE::GameObject* m_CameraObject = nullptr;
    KE::Camera* m_Camera = nullptr;
    TalvexGCVector<KE::Object*> m_Made;
};
} // namespace imageeffectstest
