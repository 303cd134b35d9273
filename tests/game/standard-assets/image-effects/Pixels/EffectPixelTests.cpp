// The image effects as the player shows them, headless on the OpenGL ES 3.0 device (Mesa), on
// the image-effects demo level (kyrel-mkdata --demo image-effects) at 128 x 96 pixels: each
// effect switched on alone gives its golden frame (the lookup table through a channel-rotating
// volume texture), and so does the motion blur of a camera that turned; identity curves and the
// identity lookup table give the scene back; and without half-float render textures an effect that needs them switches itself off, names
// itself in its warning and leaves the frame as the scene.
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/RuntimeServices.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LevelUnload.h"
#include "tests/support/PNGTestSupport.h"

namespace effectpixeltest
{
namespace KE = KyrelEngine;
using namespace StandardAssets;

const int kWidth = 128;
const int kHeight = 96;
double s_Clock = 0.0;
bool s_Started = false;

double Clock() { return s_Clock; }

bool StartDemo()
{
    static const bool started = [] {
        InstallHeadlessGLES3Host(kWidth, kHeight);
        PlayerHostCallbacks callbacks;
        callbacks.selectedRenderingAPI = [] { return int(apiOpenGLES3); };
        SetPlayerHostCallbacks(callbacks);
        const std::string folder = std::string(BuildFolder()) + "/image-effects-demo";
        ConsoleCapture quiet;
        if (!PlayerStartNoGraphics(BundledApplicationFolder(), folder.c_str()) || !PlayerStartGraphics())
            return false;
        GetScreenState().currentWidth = kWidth;
        GetScreenState().currentHeight = kHeight;
        GetTimeManager().SetClock(&Clock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
        PlayerStartFirstLevel();
        s_Started = true;
        return true;
    }();
    return started;
}

class DemoEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (!s_Started)
            return;
        UnloadLevelObjects();
        DestroyJobScheduler();
    }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new DemoEnvironment);

// Identity curves for the curves effect: a line through the first and last key stands in for
// the animation module's curve.
struct LineCurve
{
    float from, to;
};
void LineInit(TalvexObject* self, TalvexArray* keys)
{
    static std::deque<LineCurve> lines;
    auto* typed = static_cast<TalvexArrayOf<KE::Keyframe>*>(keys);
    lines.push_back(LineCurve{TalvexArrayGet(typed, 0).m_Value, TalvexArrayGet(typed, intptr_t(typed->length) - 1).m_Value});
    static_cast<KE::AnimationCurve*>(self)->m_Ptr = &lines.back();
}
void LineCleanup(TalvexObject* self) { static_cast<KE::AnimationCurve*>(self)->m_Ptr = nullptr; }
float LineEvaluate(TalvexObject* self, float t)
{
    const LineCurve* line = static_cast<LineCurve*>(static_cast<KE::AnimationCurve*>(self)->m_Ptr);
    return line->from + (line->to - line->from) * t;
}
bool NoHalfFloat(int32_t format) { return format != kFormatARGBHalf; }

class EffectPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDemo());
        m_Camera = KE::GameObject_Find(TalvexStringNew("Main Camera"));
        ASSERT_NE(nullptr, m_Camera);
    }
    template<typename T>
    T* Effect()
    {
        T* effect = KE::GameObject_GetComponent<T>(m_Camera);
        EXPECT_NE(nullptr, effect);
        return effect;
    }
    // Two frames (the effect checks its resources in the first) and the one presented last.
    std::vector<uint8_t> Frame()
    {
        PlayerFrame();
        PlayerFrame();
        return Presented();
    }
    static void PlayerFrame()
    {
        s_Clock += 0.02;
        PlayerLoop();
    }
    static std::vector<uint8_t> Presented()
    {
        int width = 0, height = 0;
        const unsigned char* pixels = GetHeadlessPresentedFrame(&width, &height);
        if (pixels == nullptr || width != kWidth || height != kHeight)
            return {};
        return std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    // The frame with only this effect on.
    std::vector<uint8_t> FrameWith(KE::Behaviour* effect)
    {
        KE::Behaviour_set_enabled(effect, true);
        std::vector<uint8_t> frame = Frame();
        KE::Behaviour_set_enabled(effect, false);
        return frame;
    }
    // A 16-slice strip whose table rotates the channels (red from green, green from blue, blue
    // from red): every axis of the table and the strip's top-down rows show in the frame.
    static KE::Texture2D* RotatingStrip()
    {
        const int32_t n = 16;
        KE::Texture2D* strip = KE::Texture2D_New(n * n, n, kFormatTexture2DARGB32, false);
        TalvexArrayOf<KE::Color>* colors = TalvexArrayNewOf<KE::Color>(n * n * n);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n * n; ++x)
            {
                const float r = float(x % n) / float(n - 1), g = float(n - 1 - y) / float(n - 1), b = float(x / n) / float(n - 1);
                TalvexArrayAt(colors, x + y * n * n) = KE::Color{g, b, r, 1.0f};
            }
        KE::Texture2D_SetPixels(strip, colors);
        KE::Texture2D_Apply(strip);
        return strip;
    }
    static KE::AnimationCurve* Identity()
    {
        TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(2);
        TalvexArrayAt(keys, 0) = KE::Keyframe{0.0f, 0.0f, 1.0f, 1.0f};
        TalvexArrayAt(keys, 1) = KE::Keyframe{1.0f, 1.0f, 1.0f, 1.0f};
        return KE::AnimationCurve_New(keys);
    }

    KE::GameObject* m_Camera = nullptr;
};

TEST_F(EffectPixels, EachEffectGivesItsGoldenFrame)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    ExpectMatchesGolden("image-effects/scene.png", scene, kWidth, kHeight);
    AntialiasingAsPostEffect* aa = Effect<AntialiasingAsPostEffect>();
    aa->mode = AAMode_FXAA3Console;
    Bloom* bloom = Effect<Bloom>();
    bloom->lensflareIntensity = 1.0f;
    DepthOfField34* dof = Effect<DepthOfField34>();
    dof->focalPoint = 3.0f;
    // The lookup table is a real volume texture on this device.
    ASSERT_TRUE(TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures());
    ColorCorrectionLut* lut = Effect<ColorCorrectionLut>();
    ColorCorrectionLut_Convert(lut, RotatingStrip(), TalvexStringNew("rotating"));
    ASSERT_NE(nullptr, lut->converted3DLut);
    const struct
    {
        const char* golden;
        KE::Behaviour* effect;
    } effects[] = {
        {"image-effects/bloom.png", bloom},
        {"image-effects/bloom-and-lens-flares.png", Effect<BloomAndLensFlares>()},
        {"image-effects/camera-motion-blur.png", Effect<CameraMotionBlur>()},
        {"image-effects/ambient-obscurance.png", Effect<AmbientObscurance>()},
        {"image-effects/antialiasing.png", aa},
        {"image-effects/color-correction-lut.png", lut},
        {"image-effects/blur.png", Effect<Blur>()},
        {"image-effects/contrast-enhance.png", Effect<ContrastEnhance>()},
        {"image-effects/crease.png", Effect<Crease>()},
        {"image-effects/depth-of-field.png", dof},
    };
    for (const auto& e : effects)
    {
        SCOPED_TRACE(e.golden);
        ASSERT_NE(nullptr, e.effect);
        ConsoleCapture console;
        const std::vector<uint8_t> frame = FrameWith(e.effect);
        ASSERT_FALSE(frame.empty());
        EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
        ExpectMatchesGolden(e.golden, frame, kWidth, kHeight);
    }
    ColorCorrectionLut_SetIdentityLut(lut);
}

// The golden frames above hold the camera still; here it turns by ten degrees between two
// frames, a few pixels of motion everywhere, and the reconstruction blurs along it.
TEST_F(EffectPixels, TheMotionBlurOfATurningCameraGivesItsGoldenFrame)
{
    CameraMotionBlur* blur = Effect<CameraMotionBlur>();
    ASSERT_NE(nullptr, blur);
    ASSERT_EQ(MotionBlurFilter_Reconstruction, blur->filterType);
    KE::Transform* transform = KE::Component_get_transform(blur);
    const KE::Quaternion rotation = KE::Transform_get_rotation(transform);
    ConsoleCapture console;
    KE::Behaviour_set_enabled(blur, true);
    PlayerFrame();
    KE::Transform_set_rotation(transform, KE::Quaternion_op_Multiply(rotation, KE::Quaternion_Euler(0.0f, 10.0f, 0.0f)));
    PlayerFrame();
    const std::vector<uint8_t> frame = Presented();
    KE::Behaviour_set_enabled(blur, false);
    KE::Transform_set_rotation(transform, rotation);
    ASSERT_FALSE(frame.empty());
    EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
    ExpectMatchesGolden("image-effects/camera-motion-blur-turning.png", frame, kWidth, kHeight);
}

TEST_F(EffectPixels, IdentityCurvesAndTheIdentityTableGiveTheSceneBack)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    ColorCorrectionLut* lut = Effect<ColorCorrectionLut>();
    ColorCorrectionLut_SetIdentityLut(lut);
    ConsoleCapture console;
    EXPECT_EQ(0, CompareImages(FrameWith(lut), scene, kWidth, 1).off) << "the identity table";
    EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();

    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.AnimationCurve::Init">(&LineInit);
    doubles.Install<"KyrelEngine.AnimationCurve::Cleanup">(&LineCleanup);
    doubles.Install<"KyrelEngine.AnimationCurve::Evaluate">(&LineEvaluate);
    ColorCorrectionCurves* curves = Effect<ColorCorrectionCurves>();
    curves->redChannel = Identity();
    curves->greenChannel = Identity();
    curves->blueChannel = Identity();
    curves->zCurve = Identity();
    curves->depthRedChannel = Identity();
    curves->depthGreenChannel = Identity();
    curves->depthBlueChannel = Identity();
    const ImageDifference difference = CompareImages(FrameWith(curves), scene, kWidth, 1);
    EXPECT_EQ(0, difference.off) << difference.worstPixels;
}

TEST_F(EffectPixels, WithoutHalfFloatsTheMotionBlurSwitchesItselfOff)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.SystemInfo::SupportsRenderTextureFormat">(&NoHalfFloat);
    CameraMotionBlur* blur = Effect<CameraMotionBlur>();
    ConsoleCapture console;
    const std::vector<uint8_t> frame = FrameWith(blur);
    EXPECT_TRUE(console.Contains("The image effect Main Camera (CameraMotionBlur) has been disabled")) << console.Text();
    EXPECT_FALSE(KE::Behaviour_get_enabled(blur));
    const ImageDifference difference = CompareImages(frame, scene, kWidth, 0);
    EXPECT_EQ(0, difference.off) << difference.worstPixels;
}
} // namespace effectpixeltest
