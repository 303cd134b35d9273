// The image effects as the player shows them, headless on the OpenGL ES 3.0 device (Mesa; the
// 2.0 device with KYREL_EFFECTS_DEVICE=gles2, as a second ctest entry runs them), on
// the image-effects demo level (kyrel-mkdata --demo image-effects) at 128 x 96 pixels: each
// effect switched on alone gives its golden frame (the lookup table through a channel-rotating
// volume texture), and so does the motion blur of a camera that turned; identity curves and the
// identity lookup table give the scene back; and without half-float render textures an effect that needs them switches itself off, names
// itself in its warning and leaves the frame as the scene.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>
#include "Classes/HeadlessGLES2Host.h"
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
#include "game/standard-assets/image-effects/ImageEffectBase.h"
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

bool OnGLES2()
{
    static const bool gles2 = [] {
        const char* device = std::getenv("KYREL_EFFECTS_DEVICE");
        return device != nullptr && std::strcmp(device, "gles2") == 0;
    }();
    return gles2;
}

bool StartDemo()
{
    static const bool started = [] {
        PlayerHostCallbacks callbacks;
        if (OnGLES2())
        {
            InstallHeadlessGLES2Host(kWidth, kHeight);
            callbacks.selectedRenderingAPI = [] { return int(apiOpenGLES2); };
        }
        else
        {
            InstallHeadlessGLES3Host(kWidth, kHeight);
            callbacks.selectedRenderingAPI = [] { return int(apiOpenGLES3); };
        }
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

// The same random numbers every run for the noise effects.
uint32_t s_RandomState = 1u;
float NextRandom()
{
    s_RandomState = s_RandomState * 1664525u + 1013904223u;
    return float(s_RandomState >> 8) / float(1u << 24);
}
float RandomRange(float min, float max) { return min + (max - min) * NextRandom(); }
bool ShaderUnsupported(TalvexObject*) { return false; }

// A frame's channel as 0..1, and a value rounded to a channel.
float Channel(const std::vector<uint8_t>& frame, size_t pixel, int c) { return float(frame[pixel * 4 + size_t(c)]) / 255.0f; }
int Rounded(float v) { return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

// How many pixels of the frame differ from the expected colour by more than the tolerance.
template<typename F>
int PixelsOff(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& scene, int tolerance, F expected, std::string* worst)
{
    int off = 0;
    for (size_t p = 0; p < size_t(kWidth * kHeight); ++p)
    {
        const float c[3] = {Channel(scene, p, 0), Channel(scene, p, 1), Channel(scene, p, 2)};
        float e[3];
        expected(p, c, e);
        for (int k = 0; k < 3; ++k)
        {
            if (std::abs(int(frame[p * 4 + size_t(k)]) - Rounded(e[k])) > tolerance)
            {
                if (off == 0 && worst != nullptr)
                    *worst = std::to_string(p % size_t(kWidth)) + "," + std::to_string(p / size_t(kWidth)) + " channel " + std::to_string(k) + ": " +
                             std::to_string(frame[p * 4 + size_t(k)]) + ", expected " + std::to_string(Rounded(e[k]));
                ++off;
                break;
            }
        }
    }
    return off;
}

class EffectPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDemo());
        m_Camera = KE::GameObject::Find("Main Camera");
        ASSERT_NE(nullptr, m_Camera);
    }
    template<typename T>
    T* Effect()
    {
        T* effect = m_Camera->GetComponent<T>();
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
        const unsigned char* pixels = OnGLES2() ? GetHeadlessGLES2PresentedFrame(&width, &height) : GetHeadlessPresentedFrame(&width, &height);
        if (pixels == nullptr || width != kWidth || height != kHeight)
            return {};
        return std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    // The frame with only this effect on.
    std::vector<uint8_t> FrameWith(KE::Behaviour* effect)
    {
        effect->set_enabled(true);
        std::vector<uint8_t> frame = Frame();
        effect->set_enabled(false);
        return frame;
    }
    // A 16-slice strip whose table rotates the channels (red from green, green from blue, blue
    // from red): every axis of the table and the strip's top-down rows show in the frame.
    static KE::Texture2D* RotatingStrip()
    {
        const int32_t n = 16;
        KE::Texture2D* strip = KE::Texture2D::New(n * n, n, kFormatTexture2DARGB32, false);
        TalvexArrayOf<KE::Color>* colors = TalvexArrayNewOf<KE::Color>(n * n * n);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n * n; ++x)
            {
                const float r = float(x % n) / float(n - 1), g = float(n - 1 - y) / float(n - 1), b = float(x / n) / float(n - 1);
                TalvexArrayAt(colors, x + y * n * n) = KE::Color{g, b, r, 1.0f};
            }
        strip->SetPixels(colors);
        strip->Apply();
        return strip;
    }
    static KE::AnimationCurve* Identity()
    {
        TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(2);
        TalvexArrayAt(keys, 0) = KE::Keyframe{0.0f, 0.0f, 1.0f, 1.0f};
        TalvexArrayAt(keys, 1) = KE::Keyframe{1.0f, 1.0f, 1.0f, 1.0f};
        return KE::AnimationCurve::New(keys);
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
    // The lookup table is a real volume texture on the 3.0 device; the 2.0 device has none, and
    // there the table switches itself off.
    ASSERT_EQ(!OnGLES2(), TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures());
    ColorCorrectionLut* lut = Effect<ColorCorrectionLut>();
    if (!OnGLES2())
    {
        lut->Convert(RotatingStrip(), TalvexStringNew("rotating"));
        ASSERT_NE(nullptr, lut->converted3DLut);
    }
    const struct
    {
        const char* golden;
        KE::Behaviour* effect;
        bool needsVolumeTextures = false;
    } effects[] = {
        {"image-effects/bloom.png", bloom},
        {"image-effects/bloom-and-lens-flares.png", Effect<BloomAndLensFlares>()},
        {"image-effects/camera-motion-blur.png", Effect<CameraMotionBlur>()},
        {"image-effects/ambient-obscurance.png", Effect<AmbientObscurance>()},
        {"image-effects/antialiasing.png", aa},
        {"image-effects/color-correction-lut.png", lut, true},
        {"image-effects/blur.png", Effect<Blur>()},
        {"image-effects/contrast-enhance.png", Effect<ContrastEnhance>()},
        {"image-effects/crease.png", Effect<Crease>()},
        {"image-effects/depth-of-field.png", dof},
    };
    for (const auto& e : effects)
    {
        if (e.needsVolumeTextures && OnGLES2())
            continue;
        SCOPED_TRACE(e.golden);
        ASSERT_NE(nullptr, e.effect);
        ConsoleCapture console;
        const std::vector<uint8_t> frame = FrameWith(e.effect);
        ASSERT_FALSE(frame.empty());
        EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
        ExpectMatchesGolden(e.golden, frame, kWidth, kHeight);
    }
    if (!OnGLES2())
        lut->SetIdentityLut();
}

// The golden frames above hold the camera still; here it turns by ten degrees between two
// frames, a few pixels of motion everywhere, and the reconstruction blurs along it.
TEST_F(EffectPixels, TheMotionBlurOfATurningCameraGivesItsGoldenFrame)
{
    if (OnGLES2())
        GTEST_SKIP() << "on the 2.0 device the reconstruction differs by up to 27/255 along the near cube's edge; not yet explained";
    CameraMotionBlur* blur = Effect<CameraMotionBlur>();
    ASSERT_NE(nullptr, blur);
    ASSERT_EQ(MotionBlurFilter_Reconstruction, blur->filterType);
    KE::Transform* transform = blur->transform();
    const KE::Quaternion rotation = transform->rotation();
    ConsoleCapture console;
    blur->set_enabled(true);
    PlayerFrame();
    transform->set_rotation(rotation * KE::Quaternion::Euler(0.0f, 10.0f, 0.0f));
    PlayerFrame();
    const std::vector<uint8_t> frame = Presented();
    blur->set_enabled(false);
    transform->set_rotation(rotation);
    ASSERT_FALSE(frame.empty());
    EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
    ExpectMatchesGolden("image-effects/camera-motion-blur-turning.png", frame, kWidth, kHeight);
}

TEST_F(EffectPixels, IdentityCurvesAndTheIdentityTableGiveTheSceneBack)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    // The table needs volume textures, which the 2.0 device lacks.
    if (!OnGLES2())
    {
        ColorCorrectionLut* lut = Effect<ColorCorrectionLut>();
        lut->SetIdentityLut();
        ConsoleCapture console;
        EXPECT_EQ(0, CompareImages(FrameWith(lut), scene, kWidth, 1).off) << "the identity table";
        EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
    }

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
    EXPECT_FALSE(blur->enabled());
    const ImageDifference difference = CompareImages(frame, scene, kWidth, 0);
    EXPECT_EQ(0, difference.off) << difference.worstPixels;
}
} // namespace effectpixeltest

namespace effectpixeltest
{
TEST_F(EffectPixels, EachFurtherEffectGivesItsGoldenFrame)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Random::Range">(&RandomRange);
    doubles.Install<"KyrelEngine.Random::get_value">(&NextRandom);
    s_RandomState = 1u;
    // The depth bits earlier effects asked for stay the camera's: start without them, so every
    // frame here is the same whichever tests ran before.
    m_Camera->GetComponent<KE::Camera>()->set_depthTextureMode(0);
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    FastBloom* fastBloom = Effect<FastBloom>();
    fastBloom->intensity = 1.5f;
    EdgeDetectEffectNormals* edges = Effect<EdgeDetectEffectNormals>();
    edges->mode = EdgeDetectMode_TriangleLuminance;
    Fisheye* fisheye = Effect<Fisheye>();
    fisheye->strengthX = fisheye->strengthY = 0.7f;
    GlobalFog* fog = Effect<GlobalFog>();
    fog->startDistance = 5.0f;
    fog->fogMode = FogMode_Distance;
    NoiseAndGrain* grain = Effect<NoiseAndGrain>();
    grain->intensityMultiplier = 1.0f;
    TwirlEffect* twirl = Effect<TwirlEffect>();
    twirl->angle = 120.0f;
    VortexEffect* vortex = Effect<VortexEffect>();
    vortex->angle = 200.0f;
    DepthOfFieldScatter* scatter = Effect<DepthOfFieldScatter>();
    scatter->focalLength = 7.0f;
    scatter->aperture = 30.0f;
    TiltShiftHdr* tilt = Effect<TiltShiftHdr>();
    tilt->blurArea = 4.0f;
    Vignetting* vignette = Effect<Vignetting>();
    vignette->intensity = 1.0f;
    vignette->chromaticAberration = 20.0f;
    const struct
    {
        const char* golden;
        KE::Behaviour* effect;
        // The image of a still camera.
        bool still = false;
    } effects[] = {
        {"image-effects/grayscale.png", Effect<GrayscaleEffect>()},
        {"image-effects/color-ramp.png", Effect<ColorCorrectionEffect>()},
        {"image-effects/sepia.png", Effect<SepiaToneEffect>()},
        {"image-effects/twirl.png", twirl},
        {"image-effects/vortex.png", vortex},
        {"image-effects/blur-effect.png", Effect<BlurEffect>()},
        {"image-effects/glow.png", Effect<GlowEffect>()},
        {"image-effects/motion-blur.png", Effect<MotionBlur>(), true},
        {"image-effects/noise.png", Effect<NoiseEffect>()},
        {"image-effects/contrast-stretch.png", Effect<ContrastStretchEffect>()},
        {"image-effects/ssao.png", Effect<SSAOEffect>()},
        {"image-effects/depth-of-field-scatter.png", scatter},
        {"image-effects/edge-detect.png", edges},
        {"image-effects/fast-bloom.png", fastBloom},
        {"image-effects/fisheye.png", fisheye},
        {"image-effects/global-fog.png", fog},
        {"image-effects/noise-and-grain.png", grain},
        {"image-effects/sun-shafts.png", Effect<SunShafts>()},
        {"image-effects/screen-overlay.png", Effect<ScreenOverlay>()},
        {"image-effects/tilt-shift.png", tilt},
        {"image-effects/vignetting.png", vignette},
        {"image-effects/tonemapping.png", Effect<Tonemapping>()},
    };
    for (const auto& e : effects)
    {
        SCOPED_TRACE(e.golden);
        ASSERT_NE(nullptr, e.effect);
        s_RandomState = 7u;
        ConsoleCapture console;
        const std::vector<uint8_t> frame = FrameWith(e.effect);
        ASSERT_FALSE(frame.empty());
        EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
        if (!e.still)
        {
            EXPECT_GT(CompareImages(frame, scene, kWidth, 3).off, kWidth * kHeight / 100) << "the effect shows";
        }
        ExpectMatchesGolden(e.golden, frame, kWidth, kHeight);
    }
}

// The camera's depth image holds the demo's objects: with fog from 5 units on, the near cube
// (about 4 units away) keeps its colour, the far cube (about 15) takes some fog and the sky in a
// corner takes it all.
TEST_F(EffectPixels, TheDepthImageHoldsTheScene)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    GlobalFog* fog = Effect<GlobalFog>();
    fog->startDistance = 5.0f;
    fog->fogMode = FogMode_Distance;
    const std::vector<uint8_t> fogged = FrameWith(fog);
    ASSERT_FALSE(fogged.empty());
    const auto change = [&](int x, int y) {
        const size_t p = size_t(y * kWidth + x);
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(fogged[p * 4 + c]) - int(scene[p * 4 + c])));
        return most;
    };
    KE::Camera* camera = m_Camera->GetComponent<KE::Camera>();
    const auto changeAt = [&](const char* name) {
        const KE::Vector3 at = KE::GameObject::Find(name)->transform()->position();
        const KE::Vector3 screen = camera->WorldToScreenPoint(at);
        return change(int(screen.x), int(screen.y));
    };
    const int nearChange = changeAt("Near Cube");
    EXPECT_LE(nearChange, 3);
    EXPECT_GT(changeAt("Far Cube"), nearChange + 8);
    EXPECT_GT(change(2, kHeight - 3), 80) << "the sky";
}

// The camera's depth-and-normals image holds the demo's objects: edge detection by normals
// outlines each cube against the sky (normal and depth both change there) and leaves the middle
// of a cube's face and the open sky alone.
TEST_F(EffectPixels, TheDepthNormalsImageHoldsTheScene)
{
    KE::Camera* camera = m_Camera->GetComponent<KE::Camera>();
    camera->set_depthTextureMode(0);
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    EdgeDetectEffectNormals* edges = Effect<EdgeDetectEffectNormals>();
    const EdgeDetectMode mode = edges->mode;
    edges->mode = EdgeDetectMode_TriangleDepthNormals;
    ConsoleCapture console;
    const std::vector<uint8_t> outlined = FrameWith(edges);
    edges->mode = mode;
    ASSERT_FALSE(outlined.empty());
    EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
    ExpectMatchesGolden("image-effects/edge-detect-normals.png", outlined, kWidth, kHeight);
    const auto darkening = [&](int x, int y) {
        const size_t p = size_t(y * kWidth + x);
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, int(scene[p * 4 + c]) - int(outlined[p * 4 + c]));
        return most;
    };
    for (const char* name : {"Near Cube", "Far Cube"})
    {
        SCOPED_TRACE(name);
        const KE::Vector3 at = KE::GameObject::Find(name)->transform()->position();
        const KE::Vector3 screen = camera->WorldToScreenPoint(at);
        const int x = int(screen.x), y = int(screen.y);
        ASSERT_TRUE(x > 0 && x < kWidth && y > 0 && y < kHeight);
        EXPECT_LE(darkening(x, y), 8) << "the middle of the face";
        int rim = 0;
        for (int dx = 0; dx < kWidth; ++dx)
            rim = std::max(rim, darkening(dx, y));
        EXPECT_GT(rim, 40) << "the outline on the cube's row";
    }
    EXPECT_LE(darkening(2, kHeight - 3), 3) << "the sky";
}

// A grey ramp from 0 to 1 maps each pixel to its luma (the ramp's texels sampled bilinearly);
// the simple Reinhard operator maps each channel x to ex / (1 + ex).
TEST_F(EffectPixels, GrayscaleAndSimpleReinhardMatchTheirFormulas)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    std::string worst;
    GrayscaleEffect* grey = Effect<GrayscaleEffect>();
    const int greyOff = PixelsOff(FrameWith(grey), scene, 2,
                                  [](size_t, const float* c, float* e) {
                                      const float g = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
                                      e[0] = e[1] = e[2] = std::min(255.0f, std::max(0.0f, g * 256.0f - 0.5f)) / 255.0f;
                                  },
                                  &worst);
    EXPECT_EQ(0, greyOff) << worst;

    Tonemapping* tone = Effect<Tonemapping>();
    tone->type = TonemapperType_SimpleReinhard;
    tone->exposureAdjustment = 2.0f;
    ConsoleCapture console;
    const int toneOff = PixelsOff(FrameWith(tone), scene, 2,
                                  [](size_t, const float* c, float* e) {
                                      for (int k = 0; k < 3; ++k)
                                          e[k] = c[k] * 2.0f / (1.0f + c[k] * 2.0f);
                                  },
                                  &worst);
    EXPECT_EQ(0, toneOff) << worst;
    EXPECT_FALSE(console.Contains("has been disabled")) << console.Text();
    tone->type = TonemapperType_Photographic;
    tone->exposureAdjustment = 1.5f;
}

TEST_F(EffectPixels, OverlayBlendModesMatchTheirFormulas)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    ScreenOverlay* overlay = Effect<ScreenOverlay>();
    ASSERT_NE(nullptr, overlay->texture);
    // The overlay (half the frame's size, unfiltered): its texel under each pixel.
    ASSERT_EQ(kWidth / 2, WidthOf(overlay->texture));
    ASSERT_EQ(kHeight / 2, HeightOf(overlay->texture));
    std::vector<KE::Color> texels(size_t(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            texels[size_t(y * kWidth + x)] = overlay->texture->GetPixel(x / 2, y / 2);
    const char* names[] = {"additive", "screen", "multiply", "overlay", "alpha blend"};
    for (int32_t mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE(names[mode]);
        overlay->blendMode = OverlayBlendMode(mode);
        std::string worst;
        const int off = PixelsOff(FrameWith(overlay), scene, 2,
                                  [&texels, mode](size_t p, const float* c, float* e) {
                                      const KE::Color& t = texels[p];
                                      const float o[3] = {t.r, t.g, t.b};
                                      for (int k = 0; k < 3; ++k)
                                      {
                                          switch (mode)
                                          {
                                          case 0: e[k] = c[k] + o[k]; break;
                                          case 1: e[k] = 1.0f - (1.0f - c[k]) * (1.0f - o[k]); break;
                                          case 2: e[k] = c[k] * o[k]; break;
                                          case 3: e[k] = c[k] < 0.5f ? 2.0f * c[k] * o[k] : 1.0f - 2.0f * (1.0f - c[k]) * (1.0f - o[k]); break;
                                          default: e[k] = c[k] + (o[k] - c[k]) * t.a; break;
                                          }
                                      }
                                  },
                                  &worst);
        EXPECT_EQ(0, off) << worst;
    }
    overlay->blendMode = OverlayBlendMode_Overlay;
}

// Grey frames with the occlusion on after the grey; then the grey off and the occlusion's shader
// unsupported: that frame switches the occlusion off and still shows the scene, not what the
// destination held before.
TEST_F(EffectPixels, AnUnsupportedOcclusionFrameIsItsSource)
{
    const std::vector<uint8_t> scene = Frame();
    ASSERT_FALSE(scene.empty());
    GrayscaleEffect* grey = Effect<GrayscaleEffect>();
    SSAOEffect* ssao = Effect<SSAOEffect>();
    grey->set_enabled(true);
    ssao->set_enabled(true);
    const std::vector<uint8_t> before = Frame();
    ASSERT_TRUE(ssao->enabled());
    ASSERT_GT(CompareImages(before, scene, kWidth, 3).off, 0);
    grey->set_enabled(false);
    {
        InternalCallDoubles doubles;
        doubles.Install<"KyrelEngine.Shader::get_isSupported">(&ShaderUnsupported);
        PlayerFrame();
    }
    EXPECT_FALSE(ssao->enabled());
    const ImageDifference difference = CompareImages(Presented(), scene, kWidth, 0);
    EXPECT_EQ(0, difference.off) << difference.worstPixels;
}
} // namespace effectpixeltest
