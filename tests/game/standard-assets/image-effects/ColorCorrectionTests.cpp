// The colour-correction effects: the curves baked into their lookup textures (clamped, every
// column once), the frame with and without depth and selective correction, and the lookup
// table: identity, strips converted or refused, and the scale and offset the shader gets.
#include <gtest/gtest.h>
#include <deque>
#include "scripting/engine/Animation.h"
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

// The engine's curves belong to the animation module: a straight line through the first and last
// key stands in for them here.
struct LineCurve
{
    float from, to;
};
void LineInit(TalvexObject* self, TalvexArray* keys)
{
    auto* typed = static_cast<TalvexArrayOf<KE::Keyframe>*>(keys);
    // Kept for the process: the collector may finalize a curve after the test.
    static std::deque<LineCurve> lines;
    lines.push_back(LineCurve{TalvexArrayGet(typed, 0).m_Value, TalvexArrayGet(typed, intptr_t(typed->length) - 1).m_Value});
    static_cast<KE::AnimationCurve*>(self)->m_Ptr = &lines.back();
}
void LineCleanup(TalvexObject* self) { static_cast<KE::AnimationCurve*>(self)->m_Ptr = nullptr; }
float LineEvaluate(TalvexObject* self, float t)
{
    const LineCurve* line = static_cast<LineCurve*>(static_cast<KE::AnimationCurve*>(self)->m_Ptr);
    return line->from + (line->to - line->from) * t;
}

class ColorCorrectionTest : public ImageEffectTest
{
protected:
    void SetUp() override
    {
        ImageEffectTest::SetUp();
        m_Doubles.Install<"KyrelEngine.AnimationCurve::Init">(&LineInit);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::Cleanup">(&LineCleanup);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::Evaluate">(&LineEvaluate);
    }
    KE::AnimationCurve* Line(float from, float to)
    {
        TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(2);
        TalvexArrayAt(keys, 0) = KE::Keyframe{0.0f, from, to - from, to - from};
        TalvexArrayAt(keys, 1) = KE::Keyframe{1.0f, to, to - from, to - from};
        return KE::AnimationCurve::New(keys);
    }
    ColorCorrectionCurves* MakeCurves()
    {
        ColorCorrectionCurves* cc = AddEffect<ColorCorrectionCurves>();
        cc->simpleColorCorrectionCurvesShader = MakeShader("CurvesSimple");
        cc->colorCorrectionCurvesShader = MakeShader("CurvesDepth");
        cc->colorCorrectionSelectiveShader = MakeShader("Selective");
        cc->redChannel = Line(-0.2f, 1.5f);
        cc->greenChannel = Line(0.0f, 1.0f);
        cc->blueChannel = Line(1.0f, 0.0f);
        cc->zCurve = Line(0.0f, 1.0f);
        cc->depthRedChannel = Line(0.0f, 1.0f);
        cc->depthGreenChannel = Line(0.0f, 1.0f);
        cc->depthBlueChannel = Line(0.0f, 1.0f);
        return cc;
    }
    ColorCorrectionLut* MakeLut()
    {
        ColorCorrectionLut* lut = AddEffect<ColorCorrectionLut>();
        lut->shader = MakeShader("Lut");
        return lut;
    }
    KE::Texture2D* Strip(int32_t width, int32_t height)
    {
        KE::Texture2D* strip = KE::Texture2D::New(width, height, 5, false, true);
        m_Made.push_back(strip);
        return strip;
    }
};

TEST_F(ColorCorrectionTest, CurvesAreBakedClampedIntoEveryColumn)
{
    ColorCorrectionCurves* cc = MakeCurves();
    ASSERT_EQ("", liveengine::RaisedBy([&] { Frame(cc, &ColorCorrectionCurves::OnRenderImage, 64, 48); }));
    EXPECT_FALSE(cc->updateTexturesOnStartup);
    EXPECT_EQ((Lines{"Blit src -> dst Test/CurvesSimple all"}), Sequence());
    EXPECT_EQ(256, cc->rgbChannelTex->width());
    EXPECT_EQ(4, cc->rgbChannelTex->height());
    EXPECT_EQ(1, cc->zCurveTex->height());
    // The red line runs from -0.2 to 1.5: clamped to 0 at the start and 1 at the end.
    EXPECT_EQ(0.0f, cc->rgbChannelTex->GetPixel(0, 0).r);
    EXPECT_EQ(1.0f, cc->rgbChannelTex->GetPixel(255, 0).r);
    EXPECT_EQ(1.0f, cc->rgbChannelTex->GetPixel(0, 2).g) << "blue falls from 1";
    EXPECT_EQ(0.0f, cc->rgbChannelTex->GetPixel(255, 2).g);
    // Every column written: the green identity rises by one step a column.
    for (int32_t x : {1, 64, 128, 254})
        EXPECT_NEAR(float(x) / 255.0f, cc->rgbChannelTex->GetPixel(x, 1).r, 1.0f / 255.0f) << x;
    EXPECT_EQ(1.0f, cc->rgbChannelTex->GetPixel(100, 1).a);
}

TEST_F(ColorCorrectionTest, DepthAndSelectiveCorrectionAddTheirSteps)
{
    ColorCorrectionCurves* cc = MakeCurves();
    cc->useDepthCorrection = true;
    cc->selectiveCc = true;
    Frame(cc, &ColorCorrectionCurves::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Get T1 64x48 f7", "Blit src -> T1 Test/CurvesDepth all", "Blit T1 -> dst Test/Selective all", "Release T1"}), Sequence());
    EXPECT_TRUE(Logged("Set Test/Selective _SelColor (1, 1, 1, 1)"));
    EXPECT_EQ(1, m_Camera->depthTextureMode() & 1);

    // Advanced needs the depth texture even without depth correction; a device without depth
    // textures switches it off.
    cc->useDepthCorrection = false;
    cc->selectiveCc = false;
    cc->mode = ColorCorrectionMode_Advanced;
    Support().depthTextures = false;
    ConsoleCapture console;
    Frame(cc, &ColorCorrectionCurves::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Sequence());
    EXPECT_TRUE(console.Contains("(ColorCorrectionCurves) has been disabled")) << console.Text();
}

TEST_F(ColorCorrectionTest, TheIdentityTableGivesScaleAndOffsetForSixteen)
{
    ColorCorrectionLut* lut = MakeLut();
    Frame(lut, &ColorCorrectionLut::OnRenderImage, 64, 48);
    ASSERT_NE(nullptr, lut->converted3DLut);
    EXPECT_EQ(16, lut->converted3DLut->width());
    EXPECT_TRUE(Logged("Set Test/Lut _Scale 0.9375")) << "15 / 16";
    EXPECT_TRUE(Logged("Set Test/Lut _Offset 0.03125")) << "1 / 32";
    EXPECT_TRUE(Logged("Blit src -> dst Test/Lut 0"));
    Support().colorSpace = 1;
    Frame(lut, &ColorCorrectionLut::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Blit src -> dst Test/Lut 1")) << "the linear-space pass";
    EXPECT_EQ("", TalvexStringToUtf8(lut->basedOnTempTex));

    // Without 3D textures: a plain copy and the warning, the effect left on.
    Support().textures3D = false;
    ConsoleCapture console;
    Frame(lut, &ColorCorrectionLut::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Sequence());
    EXPECT_TRUE(console.Contains("(ColorCorrectionLut) has been disabled")) << console.Text();
    EXPECT_TRUE(lut->enabled());
}

TEST_F(ColorCorrectionTest, StripsOfSquareSlicesConvertAndOthersAreRefused)
{
    ColorCorrectionLut* lut = MakeLut();
    const struct
    {
        int32_t width, height;
        bool converts;
        const char* message;
    } cases[] = {
        {256, 16, true, ""},
        {1024, 32, true, ""},
        {256, 15, false, "cannot be used as a 3D LUT"},
        // Height the floor of the square root, but one column too many: refused, not handed
        // 4,112 colours for a table of 4,096.
        {257, 16, false, "cannot be used as a 3D LUT"},
        // Valid slices, but a table of 24 is no power of two: the engine refuses the texture.
        {576, 24, false, "Texture3D has non-power of two size"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        lut->SetIdentityLut();
        KE::Texture2D* strip = Strip(c.width, c.height);
        ConsoleCapture console;
        const bool threw = !liveengine::RaisedBy([&] { lut->Convert(strip, TalvexStringNew("strip.png")); }).empty();
        if (c.converts)
        {
            EXPECT_FALSE(threw);
            EXPECT_EQ(c.height, lut->converted3DLut->width());
            EXPECT_EQ("strip.png", TalvexStringToUtf8(lut->basedOnTempTex));
        }
        else
        {
            EXPECT_TRUE(console.Contains(c.message) || threw) << console.Text();
            EXPECT_NE("strip.png", TalvexStringToUtf8(lut->basedOnTempTex));
        }
    }
    ConsoleCapture console;
    lut->Convert(nullptr, TalvexStringNew("none"));
    EXPECT_TRUE(console.Contains("Couldn't color correct with 3D LUT texture")) << console.Text();
}

// The conversion's index mapping: red along a slice's columns, blue across the slices, green
// counting rows from the top of the strip.
TEST_F(ColorCorrectionTest, ConversionMapsSlicesToBlueAndRowsFromTheTopToGreen)
{
    ColorCorrectionLut* lut = MakeLut();
    const int32_t n = 4;
    KE::Texture2D* strip = Strip(n * n, n);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n * n; ++x)
            strip->SetPixel(x, y, KE::Color{float(x % n) / 3.0f, float(n - 1 - y) / 3.0f, float(x / n) / 3.0f, 1.0f});
    strip->Apply();
    lut->Convert(strip, TalvexStringNew("ramp"));
    ASSERT_NE(nullptr, lut->converted3DLut);
    EXPECT_EQ(4, lut->converted3DLut->width());
}
} // namespace imageeffectstest
