// The two blooms' frames on the recording device: the temporaries they take and release and the
// blits they issue, in order, for the default settings and with the main options switched, and
// their edge cases (iteration clamps, the HDR decision, skipped flares, tiny sources).
#include <gtest/gtest.h>
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

// Each test builds one effect, runs its OnRenderImage through Frame and reads back what the
// recording device logged. Sequence gives the texture, blit and state lines in order and leaves
// out the Set lines, which Logged still finds, so shader parameters are checked apart from the
// order of steps. The T numbers follow the order of the Get calls within a frame, so an added or
// moved temporary renames the later ones in an expected list. Where a test runs several frames on
// one effect, the settings carry over from frame to frame.
class BloomTest : public ImageEffectTest
{
protected:
    // Assigns every shader the effect checks for, since a single null reference is enough to
    // switch it off. The short names come back in the log with a prefix, so "Screen" is matched as
    // Test/Screen.
    Bloom* MakeBloom()
    {
        Bloom* bloom = AddEffect<Bloom>();
        bloom->screenBlendShader = MakeShader("Screen");
        bloom->lensFlareShader = MakeShader("LensFlare");
        bloom->blurAndFlaresShader = MakeShader("BlurAndFlares");
        bloom->brightPassFilterShader = MakeShader("BrightPass");
        return bloom;
    }
    BloomAndLensFlares* MakeOldBloom()
    {
        BloomAndLensFlares* bloom = AddEffect<BloomAndLensFlares>();
        bloom->screenBlendShader = MakeShader("Screen");
        bloom->lensFlareShader = MakeShader("LensFlare");
        bloom->vignetteShader = MakeShader("Vignette");
        bloom->separableBlurShader = MakeShader("SeparableBlur");
        bloom->addBrightStuffOneOneShader = MakeShader("AddOneOne");
        bloom->hollywoodFlaresShader = MakeShader("Streaks");
        bloom->brightPassFilterShader = MakeShader("BrightPass");
        return bloom;
    }
};

// Quarter-size A, half-size H downsampled in two steps, the bright pass into B, two blur
// iterations accumulated into A, A back into B and the composite from a half-size copy.
TEST_F(BloomTest, DefaultFrameDownsamplesThresholdsBlursAndComposites)
{
    Bloom* bloom = MakeBloom();
    Frame(bloom, &Bloom::OnRenderImage, 64, 48);
    // The blur iterations run T4 to T6 and T6 to T8. The first result reaches the cleared T1 by a
    // plain copy; the second is added with pass 10, so T1 is marked for restore instead of being
    // cleared. Each blur input is released once it has been read for the last time, while T1 and
    // T8 live until after the composite.
    const Lines expected = {
        "Get T1 16x12 f7", "Get T2 32x24 f7", "Blit src -> T2 Test/Screen 2", "Get T3 16x12 f7", "Blit T2 -> T3 Test/Screen 2",
        "Blit T3 -> T1 Test/Screen 6", "Release T3", "Release T2", "Get T4 16x12 f7", "Blit T1 -> T4 Test/BrightPass 1",
        "Get T5 16x12 f7", "Blit T4 -> T5 Test/BlurAndFlares 4", "Release T4", "Get T6 16x12 f7", "Blit T5 -> T6 Test/BlurAndFlares 4",
        "Release T5", "Active T1", "Clear colour (0, 0, 0, 1)", "Copy T6 -> T1", "Get T7 16x12 f7", "Blit T6 -> T7 Test/BlurAndFlares 4",
        "Release T6", "Get T8 16x12 f7", "Blit T7 -> T8 Test/BlurAndFlares 4", "Release T7", "Restore T1", "Blit T8 -> T1 Test/Screen 10",
        "Active T8", "Clear colour (0, 0, 0, 1)", "Blit T1 -> T8 Test/Screen 6", "Get T9 32x24 f7", "Copy T8 -> T9",
        "Blit T9 -> dst Test/Screen 1", "Release T9", "Release T1", "Release T8"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_EQ(0, Log().outstanding);
    EXPECT_TRUE(Logged("Set Test/BrightPass _Threshhold (0.5, 0.5, 0.5, 0.5)"));
    EXPECT_TRUE(Logged("Set Test/BlurAndFlares _Offsets (0, 0.00488281, 0, 0)")) << "spread 2.5 / 512";
    // The horizontal offset is also divided by the aspect ratio 64 / 48, which the vertical one is
    // not: 1.25 x 2.5 = 3.125, over 4 / 3 is 2.34375, over 512 is 0.00457764.
    EXPECT_TRUE(Logged("Set Test/BlurAndFlares _Offsets (0.00457764, 0, 0, 0)")) << "1.25 x 2.5 / (4 / 3) / 512";
    EXPECT_TRUE(Logged("Set Test/Screen _Intensity 0.5"));
    EXPECT_TRUE(Logged("Set Test/Screen _ColorBuffer src"));
}

// With the cheap quality the first halving is a copy instead of a filtered blit, and nothing is
// accumulated into T1. The last blur, T5, therefore goes straight to the destination, and the
// screen blend selects pass 0 where the default frame used pass 1.
TEST_F(BloomTest, CheapQualityCopiesDownAndCompositesFromTheQuarter)
{
    Bloom* bloom = MakeBloom();
    bloom->quality = BloomQuality_Cheap;
    bloom->screenBlendMode = BloomScreenBlendMode_Screen;
    bloom->bloomBlurIterations = 1;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48);
    const Lines expected = {"Get T1 16x12 f7", "Get T2 32x24 f7", "Copy src -> T2", "Blit T2 -> T1 Test/Screen 6", "Release T2",
                            "Get T3 16x12 f7", "Blit T1 -> T3 Test/BrightPass 1", "Get T4 16x12 f7", "Blit T3 -> T4 Test/BlurAndFlares 4",
                            "Release T3", "Get T5 16x12 f7", "Blit T4 -> T5 Test/BlurAndFlares 4", "Release T4",
                            "Blit T5 -> dst Test/Screen 0", "Release T1", "Release T5"};
    EXPECT_EQ(expected, Sequence());
}

TEST_F(BloomTest, IterationsAreClampedAndFlaresRunOnlyAboveZero)
{
    Bloom* bloom = MakeBloom();
    // Pairs of the value assigned and the value expected in the field after a frame: the effect
    // writes its clamp to 1..10 back into the setting. The pair of fours shows that a value inside
    // the range is left alone.
    const struct
    {
        int32_t set, stored;
    } clamps[] = {{0, 1}, {-3, 1}, {11, 10}, {4, 4}};
    for (const auto& c : clamps)
    {
        bloom->bloomBlurIterations = c.set;
        Frame(bloom, &Bloom::OnRenderImage, 64, 48);
        EXPECT_EQ(c.stored, bloom->bloomBlurIterations) << c.set;
        // The five fixed blits are three for the downsample, the bright pass and the composite. N
        // iterations add 2N blurs, N - 1 additive blits and one blit from A back to B, which makes
        // 3N. The first accumulation is logged as Copy and is not counted. For 4 iterations the
        // frame has 5 + 12 = 17 blits.
        EXPECT_EQ(3 * c.stored, CountStarting("Blit") - 5) << c.set << ": two blurs and an accumulation an iteration beside the fixed blits";
        EXPECT_EQ(0, Log().outstanding);
    }

    // Flares: anamorphic by default, the streak passes on the last vertical blur (T7) and the
    // add-to into B; ghosting with the cheap quality skips its two extra blurs.
    bloom->bloomBlurIterations = 2;
    bloom->lensflareIntensity = 1.0f;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48);
    // T1 and T7 take turns as source and target. Each is discarded before it is overwritten, as
    // its old content is no longer needed. T8 holds the finished bloom that the flares are added
    // to, so it is restored instead.
    const Lines flares = {"Discard T1", "Blit T7 -> T1 Test/BlurAndFlares 2", "Discard T7", "Blit T1 -> T7 Test/BlurAndFlares 3",
                          "Discard T1", "Blit T7 -> T1 Test/BlurAndFlares 1", "Discard T7", "Blit T1 -> T7 Test/BlurAndFlares 1",
                          "Discard T1", "Blit T7 -> T1 Test/BlurAndFlares 1", "Discard T7", "Blit T1 -> T7 Test/BlurAndFlares 4",
                          "Discard T1", "Blit T7 -> T1 Test/BlurAndFlares 4", "Discard T7", "Blit T1 -> T7 Test/BlurAndFlares 4",
                          "Discard T1", "Blit T7 -> T1 Test/BlurAndFlares 4", "Restore T8", "Blit T1 -> T8 Test/Screen 9", "Release T7"};
    const Lines sequence = Sequence();
    // Guards the iterators below: without enough lines the slice would run past the end of the
    // vector, so the test has to stop here instead of carrying on.
    ASSERT_GE(sequence.size(), 30u + flares.size());
    // The flares start at index 29, one place earlier than the "Release T7" of the default frame
    // would allow, because T7 now stays alive until the flares have used it.
    EXPECT_EQ(flares, Lines(sequence.begin() + 29, sequence.begin() + 29 + long(flares.size())));
    // With an intensity of 1 the logged alpha 0.5625 is 0.75 x 0.75, and the red 0.3 is 0.4 x
    // 0.75.
    EXPECT_TRUE(Logged("Set Test/BlurAndFlares _TintColor (0.3, 0.3, 0.6, 0.5625)")) << "colour A x its alpha x intensity";
    EXPECT_TRUE(Logged("Set Test/BlurAndFlares _StretchWidth 10"));
    EXPECT_EQ(0, Log().outstanding);

    bloom->lensflareMode = LensFlareStyle_Ghosting;
    bloom->quality = BloomQuality_Cheap;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48);
    // Compared from the end of the frame, so the shorter cheap downsample and blur steps before it
    // do not shift the slice.
    const Lines ghosts = {"Blit T7 -> T6 Test/BrightPass 0", "Restore T7", "Blit T6 -> T7 Test/LensFlare all", "Release T6",
                          "Blit T7 -> dst Test/Screen 1", "Release T1", "Release T7"};
    const Lines cheap = Sequence();
    EXPECT_EQ(ghosts, Lines(cheap.end() - long(ghosts.size()), cheap.end())) << "no extra blurs, and an unmasked vignette in place does nothing";
    EXPECT_EQ(0, Log().outstanding);
}

// Auto asks the camera only for a half-float source; in HDR the composite is always additive and
// every temporary is half float.
TEST_F(BloomTest, AutoHdrAsksTheCameraOnlyForHalfFloatSources)
{
    Bloom* bloom = MakeBloom();
    bloom->screenBlendMode = BloomScreenBlendMode_Screen;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48, kFormatARGB32);
    EXPECT_EQ(0, Log().hdrQueries);
    EXPECT_FALSE(bloom->doHdr);
    EXPECT_TRUE(Logged("Blit T9 -> dst Test/Screen 0"));

    Frame(bloom, &Bloom::OnRenderImage, 64, 48, kFormatARGBHalf);
    EXPECT_EQ(1, Log().hdrQueries);
    EXPECT_TRUE(bloom->doHdr);
    for (const std::string& line : LinesStarting("Get"))
        EXPECT_NE(std::string::npos, line.find(" f2")) << line;
    EXPECT_TRUE(Logged("Blit T9 -> dst Test/Screen 1")) << "additive in HDR";

    bloom->hdr = HDRBloomMode_On;
    // The camera is not consulted when the mode is On, so the only thing that can turn HDR down
    // here is the device. The half-float source does not override it.
    Support().halfFloat = false;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48, kFormatARGBHalf);
    EXPECT_FALSE(bloom->doHdr) << "On takes what the device supports";
    EXPECT_EQ(0, Log().hdrQueries);
}

// A source 3 pixels wide gives a half width of 1 and a quarter width of 0.
TEST_F(BloomTest, TinySourcesTakeIntegerDividedSizes)
{
    Bloom* bloom = MakeBloom();
    Frame(bloom, &Bloom::OnRenderImage, 3, 8);
    // Integer division gives 3 / 4 = 0 and 8 / 4 = 2 for the quarter, then 3 / 2 = 1 and 8 / 2 = 4
    // for the half. The zero width is passed on as it is.
    EXPECT_EQ("Get T1 0x2 f7", Log().lines[0]);
    EXPECT_EQ("Get T2 1x4 f7", Log().lines[1]);
    EXPECT_EQ(0, Log().outstanding);
}

TEST_F(BloomTest, OlderBloomWorksOnThreeQuarterTextures)
{
    BloomAndLensFlares* bloom = MakeOldBloom();
    Frame(bloom, &BloomAndLensFlares::OnRenderImage, 64, 48);
    // Unlike the newer bloom, this one takes its four textures up front and releases three of them
    // only at the end. The blurs reuse T2 and T4 in turn, with a discard after each read.
    const Lines expected = {"Get T1 32x24 f7", "Get T2 16x12 f7", "Get T3 16x12 f7", "Get T4 16x12 f7", "Blit src -> T1 Test/Screen 2",
                            "Blit T1 -> T2 Test/Screen 2", "Release T1", "Blit T2 -> T3 Test/BrightPass all", "Discard T2",
                            "Blit T3 -> T4 Test/SeparableBlur all", "Discard T3", "Blit T4 -> T2 Test/SeparableBlur all", "Discard T4",
                            "Blit T2 -> T4 Test/SeparableBlur all", "Discard T2", "Blit T4 -> T2 Test/SeparableBlur all", "Discard T4",
                            "Blit T2 -> dst Test/Screen 1", "Release T2", "Release T3", "Release T4"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/BrightPass _Threshhold (0.5, 2, 0, 0)")) << "1 / (1 - threshold) in low dynamic range";
    EXPECT_TRUE(Logged("Set Test/SeparableBlur _Offsets (0, 0.00439453, 0, 0)")) << "(1 + 0.5) x 1.5 / 512";

    // No upper bound on the iterations; flares off skips every flare step whatever the mode.
    bloom->bloomBlurIterations = 100;
    bloom->lensflareMode = LensflareStyle34_Ghosting;
    Frame(bloom, &BloomAndLensFlares::OnRenderImage, 64, 48);
    EXPECT_EQ(100, bloom->bloomBlurIterations);
    // Four blits are fixed: two downsamples, the bright pass and the composite. Each iteration
    // adds two blurs, so 100 iterations give 200.
    EXPECT_EQ(200, CountStarting("Blit") - 4);
    EXPECT_EQ(0, Log().outstanding);

    bloom->bloomBlurIterations = 0;
    bloom->lensflares = true;
    Frame(bloom, &BloomAndLensFlares::OnRenderImage, 64, 48);
    EXPECT_EQ(1, bloom->bloomBlurIterations);
    EXPECT_TRUE(Logged("Set Test/BrightPass _UseSrcAlphaAsMask 0")) << "ghosting thresholds with no alpha mask";
    EXPECT_TRUE(Logged("Set Test/Vignette _Intensity 0.975"));
    EXPECT_TRUE(Logged("Blit T3 -> T2 Test/LensFlare all")) << "ghosts from B onto the bloom in A";

    bloom->lensflareMode = LensflareStyle34_Combined;
    bloom->lensflareThreshhold = 1.0f;
    Frame(bloom, &BloomAndLensFlares::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/Streaks _Threshhold (1, inf, 0, 0)")) << "nothing guards a threshold of 1";
    EXPECT_TRUE(Logged("Set Test/AddOneOne _Intensity 1"));
    EXPECT_EQ(0, Log().outstanding);
    EXPECT_EQ(0, CountStarting("Restore")) << "the older bloom never marks a restore";
}

// Without the shaders the frame is a plain copy: the missing reference switches the effect off.
TEST_F(BloomTest, AMissingShaderGivesAPlainCopyAndSwitchesOff)
{
    Bloom* bloom = MakeBloom();
    bloom->brightPassFilterShader = nullptr;
    ConsoleCapture console;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48);
    EXPECT_FALSE(bloom->enabled());
    EXPECT_TRUE(console.Contains("Missing shader in Effect Camera")) << console.Text();
    // The shader is put back and the effect enabled again, so missing image effect support is the
    // only reason left for it to switch off.
    Support().imageEffects = false;
    bloom->set_enabled(true);
    bloom->brightPassFilterShader = MakeShader("BrightPass");
    ConsoleCapture second;
    Frame(bloom, &Bloom::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Sequence());
    EXPECT_TRUE(second.Contains("The image effect Effect Camera (Bloom) has been disabled")) << second.Text();
}
} // namespace imageeffectstest
