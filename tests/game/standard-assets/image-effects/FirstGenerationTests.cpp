// The first generation of image effects on the recording device: the simple effects' properties
// and the distortion's flip, materials made again after a disable, the blur and glow taps and
// clamps, the motion blur's accumulation, the noise's clamps and fallback, the contrast stretch's
// reduction chain and the screen-space occlusion's clamps, passes and unsupported frames.
#include <gtest/gtest.h>
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

namespace
{
// A negative height marks a source stored upside down. The sizes are those of the 64 by 48 frames
// the test renders.
void FlippedTexelSize(TalvexObject*, KE::Vector2* size) { *size = KE::Vector2{1.0f / 64.0f, -1.0f / 48.0f}; }
// The frame time that DeltaTime reports. It is shared by the tests in this file, so a test that
// changes it has to put it back.
float s_DeltaTime = 1.0f / 30.0f;
float DeltaTime() { return s_DeltaTime; }
// With the value fixed at 0.5, RandomRange returns the middle of its range, which makes the noise
// settings predictable.
float s_Random = 0.5f;
float RandomValue() { return s_Random; }
float RandomRange(float min, float max) { return min + (max - min) * s_Random; }
int32_t ScreenWidth() { return 640; }
int32_t ScreenHeight() { return 480; }
// Stands in for the shader support query when a test wants support to vanish after an effect has
// started.
bool NotSupported(TalvexObject*) { return false; }
} // namespace

class FirstGenerationTest : public ImageEffectTest
{
protected:
    // For effects whose shader lives in a field called shader. One pass is enough here because
    // these effects blit with every pass at once.
    template<typename T>
    T* MakeBased(const char* shader)
    {
        T* effect = AddEffect<T>();
        effect->shader = MakeShader(shader, 1);
        return effect;
    }
};

// Compares the complete log and not just Sequence(), so an extra property or a changed order fails
// as well.
TEST_F(FirstGenerationTest, SimpleEffectsSetTheirPropertiesAndBlitWithEveryPass)
{
    KE::RenderTexture* ramp = MakeTexture(256, 1);
    // Named so that the expected lines can say which texture was bound; without it the log would
    // show "?".
    Name(ramp, "ramp");
    GrayscaleEffect* grey = MakeBased<GrayscaleEffect>("Grayscale");
    grey->textureRamp = ramp;
    grey->rampOffset = -0.25f;
    Frame(grey, &GrayscaleEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Set Test/Grayscale _RampTex ramp", "Set Test/Grayscale _RampOffset -0.25", "Blit src -> dst Test/Grayscale all"}), Log().lines);

    ColorCorrectionEffect* ramped = MakeBased<ColorCorrectionEffect>("ColorRamp");
    ramped->textureRamp = ramp;
    Frame(ramped, &ColorCorrectionEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Set Test/ColorRamp _RampTex ramp", "Blit src -> dst Test/ColorRamp all"}), Log().lines);

    SepiaToneEffect* sepia = MakeBased<SepiaToneEffect>("Sepia");
    Frame(sepia, &SepiaToneEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Blit src -> dst Test/Sepia all"}), Log().lines);
    // Pins the flags of the material that ImageEffectBase makes on demand. BlurEffect's shared
    // material carries 4 instead, as its own test checks.
    EXPECT_EQ(13, int(sepia->m_Material->hideFlags()));
}

TEST_F(FirstGenerationTest, DistortionsTurnWithAFlippedSource)
{
    TwirlEffect* twirl = MakeBased<TwirlEffect>("Twirl");
    VortexEffect* vortex = MakeBased<VortexEffect>("Vortex");
    // Off the middle on purpose: a y of 0.5 mirrors onto itself, and the flip would not show in
    // _CenterRadius.
    twirl->center = KE::Vector2{0.5f, 0.2f};
    const struct
    {
        bool flipped;
        const char* centerRadius;
        const char* angle;
    } cases[] = {{false, "Set Test/Twirl _CenterRadius (0.5, 0.2, 0.3, 0.3)", "Set Test/Twirl _Angle 0.872665"},
                 {true, "Set Test/Twirl _CenterRadius (0.5, 0.8, 0.3, 0.3)", "Set Test/Twirl _Angle -0.872665"}};
    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so the flipped texel size does not reach the vortex
        // frame below.
        InternalCallDoubles doubles;
        if (c.flipped)
            doubles.Install<"KyrelEngine.Texture::Internal_GetTexelSize">(&FlippedTexelSize);
        Frame(twirl, &TwirlEffect::OnRenderImage, 64, 48);
        EXPECT_EQ((Lines{c.centerRadius, c.angle, "Blit src -> dst Test/Twirl all"}), Log().lines) << c.flipped;
    }
    // The vortex differs only in its radius and shader.
    Frame(vortex, &VortexEffect::OnRenderImage, 64, 48);
    // The centre was not set here, so this also pins the vortex's default of (0.5, 0.5).
    EXPECT_EQ((Lines{"Set Test/Vortex _CenterRadius (0.5, 0.5, 0.4, 0.4)", "Set Test/Vortex _Angle 0.872665", "Blit src -> dst Test/Vortex all"}),
              Log().lines);
}

// The material is made on the first request and kept until the effect is disabled, which destroys
// it. Start is called by hand, so each condition can be set up just before it is checked.
TEST_F(FirstGenerationTest, StartSwitchesOffAndADisableMakesANewMaterial)
{
    SepiaToneEffect* sepia = MakeBased<SepiaToneEffect>("Sepia");
    sepia->ImageEffectBase::Start();
    EXPECT_TRUE(sepia->enabled());
    KE::Material* first = sepia->get_material();
    // Asking twice gives the same object; only the first request creates one.
    EXPECT_EQ(first, sepia->get_material());
    sepia->set_enabled(false);
    EXPECT_FALSE(KE::Alive(first)) << "destroyed at once";
    sepia->set_enabled(true);
    KE::Material* second = sepia->get_material();
    EXPECT_TRUE(KE::Alive(second));
    EXPECT_NE(first, second);

    sepia->shader = nullptr;
    sepia->ImageEffectBase::Start();
    EXPECT_FALSE(sepia->enabled()) << "no shader";
    // Start has just switched the effect off. Without this line the last expectation would hold
    // even if the imageEffects answer were ignored.
    sepia->set_enabled(true);
    sepia->shader = MakeShader("Sepia", 1);
    Support().imageEffects = false;
    sepia->ImageEffectBase::Start();
    EXPECT_FALSE(sepia->enabled()) << "no image effects";
}

// The source is first reduced to a quarter, 64 by 48 to 16 by 12, with taps one texel out. Each
// iteration then takes a new temporary, blurs into it and releases the one before, so no more than
// two are held. The taps widen from 0.5 to 1.1, a step of 0.6 per iteration.
TEST_F(FirstGenerationTest, BlurTapsAConeOfGrowingSpreadWithOneSharedMaterial)
{
    Log().recordImmediate = true;
    BlurEffect* blur = AddEffect<BlurEffect>();
    blur->blurShader = MakeShader("ConeTap", 1);
    blur->iterations = 2;
    Frame(blur, &BlurEffect::OnRenderImage, 64, 48);
    const Lines expected = {"Get T1 16x12 f7",
                            "MultiTap src -> T1 Test/ConeTap (-1, -1) (-1, 1) (1, 1) (1, -1)",
                            "Get T2 16x12 f7",
                            "MultiTap T1 -> T2 Test/ConeTap (-0.5, -0.5) (-0.5, 0.5) (0.5, 0.5) (0.5, -0.5)",
                            "Release T1",
                            "Get T3 16x12 f7",
                            "MultiTap T2 -> T3 Test/ConeTap (-1.1, -1.1) (-1.1, 1.1) (1.1, 1.1) (1.1, -1.1)",
                            "Release T2",
                            "Copy T3 -> dst",
                            "Release T3"};
    EXPECT_EQ(expected, Log().lines);
    // With no iterations the reduced image goes straight to the destination, so the frame still
    // shows a picture.
    blur->iterations = 0;
    Frame(blur, &BlurEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Get T1 16x12 f7", "MultiTap src -> T1 Test/ConeTap (-1, -1) (-1, 1) (1, 1) (1, -1)", "Copy T1 -> dst", "Release T1"}),
              Log().lines)
        << "the downsample stretched back";

    // A second camera's blur shares the material; disabling either destroys it for both.
    KE::GameObject* other = KE::GameObject::New("Other Camera");
    // Handed to the fixture's list, so TearDown destroys the second camera and its effect too.
    m_Made.push_back(other);
    other->AddComponent<KE::Camera>();
    BlurEffect* second = other->AddComponent<BlurEffect>();
    // The material is shared by the two components, so both are given the same shader.
    second->blurShader = blur->blurShader;
    KE::Material* shared = blur->get_material();
    EXPECT_EQ(shared, second->get_material());
    EXPECT_EQ(4, int(shared->hideFlags()));
    // Disables only the second effect. The first is still enabled and simply makes a new material
    // the next time it asks.
    second->set_enabled(false);
    EXPECT_FALSE(KE::Alive(shared));
    EXPECT_TRUE(KE::Alive(blur->get_material())) << "made again on the next use";
}

// The image is reduced to a quarter, blurred, and laid over a plain copy of the source. That copy
// has to come before the composite, which would otherwise be overwritten.
TEST_F(FirstGenerationTest, GlowClampsItsSettingsAndCompositesOverTheImage)
{
    Log().recordImmediate = true;
    GlowEffect* glow = AddEffect<GlowEffect>();
    glow->compositeShader = MakeShader("GlowComposite", 1);
    glow->blurShader = MakeShader("GlowConeTap", 1);
    glow->downsampleShader = MakeShader("GlowDownsample", 1);
    // One iteration keeps the expected list short; the cases below cover 0 and 30.
    glow->blurIterations = 1;
    Frame(glow, &GlowEffect::OnRenderImage, 64, 48);
    const Lines expected = {"Get T1 16x12 f7",
                            "Set Test/GlowDownsample _Color (1, 1, 1, 0)",
                            "Blit src -> T1 Test/GlowDownsample all",
                            "Set Test/GlowConeTap _Color (1, 1, 1, 0.375)",
                            "Get T2 16x12 f7",
                            "MultiTap T1 -> T2 Test/GlowConeTap (0.5, 0.5) (-0.5, 0.5) (0.5, -0.5) (-0.5, -0.5)",
                            "Release T1",
                            "Copy src -> dst",
                            "Set Test/GlowComposite _Color (1, 1, 1, 1)",
                            "Blit T2 -> dst Test/GlowComposite all",
                            "Release T2"};
    EXPECT_EQ(expected, Log().lines);

    // Each case gives the settings, the values expected back in the fields, and the two alphas
    // that follow. Intensity 12 is stored as 10, and its addition of 2.25 is held at 1, so the
    // blur alpha is 1.25. Intensity 0.5 lies below 1, adds nothing to the blur alpha and lowers
    // the composite's to 0.5.
    const struct
    {
        float intensity, spread;
        int32_t iterations;
        float storedIntensity, storedSpread;
        int32_t storedIterations;
        const char* blurColour;
        const char* compositeColour;
    } cases[] = {
        {12.0f, 0.2f, -1, 10.0f, 0.5f, 0, "Set Test/GlowConeTap _Color (1, 1, 1, 1.25)", "Set Test/GlowComposite _Color (1, 1, 1, 1)"},
        {1.0f, 2.0f, 40, 1.0f, 1.0f, 30, "Set Test/GlowConeTap _Color (1, 1, 1, 0.25)", "Set Test/GlowComposite _Color (1, 1, 1, 1)"},
        {0.5f, 0.7f, 1, 0.5f, 0.7f, 1, "Set Test/GlowConeTap _Color (1, 1, 1, 0.25)", "Set Test/GlowComposite _Color (1, 1, 1, 0.5)"},
    };
    for (const auto& c : cases)
    {
        glow->glowIntensity = c.intensity;
        glow->blurSpread = c.spread;
        glow->blurIterations = c.iterations;
        Frame(glow, &GlowEffect::OnRenderImage, 64, 48);
        // The clamped values are written back into the effect's own fields and are not just used
        // for the frame.
        EXPECT_EQ(c.storedIntensity, glow->glowIntensity);
        EXPECT_EQ(c.storedSpread, glow->blurSpread);
        EXPECT_EQ(c.storedIterations, glow->blurIterations);
        EXPECT_TRUE(Logged(c.blurColour)) << c.intensity;
        EXPECT_TRUE(Logged(c.compositeColour)) << c.intensity;
        // One multi-tap blit per iteration; the first reduction is an ordinary blit and does not
        // count.
        EXPECT_EQ(c.storedIterations, CountStarting("MultiTap"));
        if (c.storedIterations == 0)
        {
            EXPECT_TRUE(Logged("Blit T1 -> dst Test/GlowComposite all")) << "no iterations: the unblurred quarter image";
        }
        // Checked for every case, as the chain of temporaries has to balance for 0, 1 and 30
        // iterations alike.
        EXPECT_EQ(0, Log().outstanding);
    }

    ConsoleCapture console;
    // A missing downsample shader makes Start log a message and switch the effect off.
    glow->downsampleShader = nullptr;
    glow->GlowEffect::Start();
    EXPECT_FALSE(glow->enabled());
    EXPECT_TRUE(console.Contains("downsample shader")) << console.Text();
}

// The accumulation texture outlives the frame and is blended with each new image. The blur amount
// is capped at 0.92, which leaves 1 - 0.92 = 0.08 for the new image in _AccumOrig.
TEST_F(FirstGenerationTest, MotionBlurAccumulatesAndRebuildsOnResize)
{
    MotionBlur* blur = MakeBased<MotionBlur>("MotionBlurAccum");
    blur->blurAmount = 1.0f;
    Frame(blur, &MotionBlur::OnRenderImage, 64, 48);
    EXPECT_EQ(0.92f, blur->blurAmount);
    // The first frame creates the texture, so it can only be named now. The second frame is the
    // steady state compared below.
    Name(blur->accumTexture, "accum");
    Frame(blur, &MotionBlur::OnRenderImage, 64, 48);
    // The restore hint comes before the blend because the old contents are needed: the source is
    // blended into accum, and the result is then copied out.
    const Lines steady = {"Set Test/MotionBlurAccum _MainTex accum", "Set Test/MotionBlurAccum _AccumOrig 0.08", "Restore accum",
                          "Blit src -> accum Test/MotionBlurAccum all", "Copy accum -> dst"};
    EXPECT_EQ(steady, Log().lines);
    EXPECT_EQ(13, int(blur->accumTexture->hideFlags()));

    // A new size: a new accumulation texture, started from the current image.
    blur->extraBlur = true;
    // Kept to show that the resize destroys the old texture and does not just drop the reference.
    KE::RenderTexture* old = blur->accumTexture;
    Frame(blur, &MotionBlur::OnRenderImage, 32, 24);
    EXPECT_FALSE(KE::Alive(old));
    ASSERT_TRUE(KE::Alive(blur->accumTexture));
    EXPECT_EQ(32, WidthOf(blur->accumTexture));
    const Lines sequence = Sequence();
    // Stops the test here if lines are missing, since the next checks index into the list.
    ASSERT_GE(sequence.size(), 6u);
    // The replacement texture has not been named, hence the question mark.
    EXPECT_EQ("Copy src -> ?", sequence[0]);
    EXPECT_EQ("Get T1 8x6 f7", sequence[1]) << "the extra blur's quarter-size round trip";
    EXPECT_EQ(0, Log().outstanding);

    KE::RenderTexture* accum = blur->accumTexture;
    // Disabling the effect destroys the accumulation texture, so nothing of the old image survives
    // into a later enable.
    blur->set_enabled(false);
    EXPECT_FALSE(KE::Alive(accum));
}

// Time, random numbers and screen size are fixed, so that the offsets, scales and intensities come
// out as exact text.
TEST_F(FirstGenerationTest, NoiseClampsDrawsInOrderAndFallsBackToRgb)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Time::get_deltaTime">(&DeltaTime);
    doubles.Install<"KyrelEngine.Random::get_value">(&RandomValue);
    doubles.Install<"KyrelEngine.Random::Range">(&RandomRange);
    doubles.Install<"KyrelEngine.Screen::get_width">(&ScreenWidth);
    doubles.Install<"KyrelEngine.Screen::get_height">(&ScreenHeight);
    NoiseEffect* noise = AddEffect<NoiseEffect>();
    noise->shaderRGB = MakeShader("NoiseRGB", 1);
    noise->shaderYUV = MakeShader("NoiseYUV", 1);
    noise->grainTexture = MakeTexture(64, 64);
    noise->scratchTexture = MakeTexture(128, 32);
    Name(noise->grainTexture, "grain");
    Name(noise->scratchTexture, "scratch");
    // Three settings out of range: the rate is raised to 1, and the grain size and the intensity
    // are lowered to 50 and 5.
    noise->scratchFPS = 0.0f;
    noise->grainSize = 100.0f;
    noise->grainIntensityMax = 9.0f;
    Frame(noise, &NoiseEffect::OnRenderImage, 64, 48);
    EXPECT_EQ(1.0f, noise->scratchFPS);
    EXPECT_EQ(50.0f, noise->grainSize);
    EXPECT_EQ(5.0f, noise->grainIntensityMax);
    // The new time is the random 0.5 times 2 over the rate, less one frame: 0.5 * 2 / 1 - 1/30,
    // about 0.967. With the rate still at 0 this would divide by zero.
    EXPECT_FLOAT_EQ(0.5f * 2.0f / 1.0f - s_DeltaTime, noise->scratchTimeLeft) << "the rate clamped before the timer was set";
    // The scales are the screen size over the texture size times the grain size: 640 / (64 * 50) =
    // 0.2 and 480 / (64 * 50) = 0.15 for the grain. The scratch texture of 128 by 32 gives 5 and
    // 15. The first intensity is the middle between 0.1 and the clamped maximum of 5, which is
    // 2.55.
    const Lines expected = {"Set Test/NoiseRGB _GrainTex grain", "Set Test/NoiseRGB _ScratchTex scratch",
                            "Set Test/NoiseRGB _GrainOffsetScale (0.5, 0.5, 0.2, 0.15)",
                            "Set Test/NoiseRGB _ScratchOffsetScale (0.505, 0.505, 5, 15)", "Set Test/NoiseRGB _Intensity (2.55, 0.15, 0, 0)",
                            "Blit src -> dst Test/NoiseRGB all"};
    EXPECT_EQ(expected, Log().lines) << "monochrome uses the RGB material";

    noise->monochrome = false;
    Frame(noise, &NoiseEffect::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Blit src -> dst Test/NoiseYUV all"));
    // Answers by shader name, so that only the YUV shader is reported as unsupported. The plus
    // sign turns the lambda into a plain function pointer.
    doubles.Install<"KyrelEngine.Shader::get_isSupported">(+[](TalvexObject* shader) {
        return TalvexStringToUtf8(static_cast<KE::Object*>(shader)->name()) != "Test/NoiseYUV";
    });
    // Support is checked in Start, so it runs again to notice the changed answer. It sets
    // rgbFallback and leaves the effect enabled.
    noise->NoiseEffect::Start();
    EXPECT_TRUE(noise->rgbFallback);
    EXPECT_TRUE(noise->enabled());
    Frame(noise, &NoiseEffect::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Blit src -> dst Test/NoiseRGB all")) << "colour noise falls back to RGB";
}

// The frame is reduced to a single texel of brightness, which is blended into one of two small
// textures that swap roles from frame to frame. The result then drives the final blit.
TEST_F(FirstGenerationTest, ContrastStretchReducesToOneTexelAndAdapts)
{
    Log().recordImmediate = true;
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Time::get_deltaTime">(&DeltaTime);
    ContrastStretchEffect* stretch = AddEffect<ContrastStretchEffect>();
    stretch->shaderLum = MakeShader("Lum", 1);
    stretch->shaderReduce = MakeShader("Reduce", 1);
    stretch->shaderAdapt = MakeShader("Adapt", 1);
    stretch->shaderApply = MakeShader("Apply", 1);
    // Enabling makes the two adaptation textures. The effect is switched off and on again so that
    // this happens with the shaders in place.
    stretch->set_enabled(false);
    stretch->set_enabled(true);
    Name(TalvexArrayGet(stretch->adaptRenderTex, 0), "A0");
    Name(TalvexArrayGet(stretch->adaptRenderTex, 1), "A1");
    s_DeltaTime = 1.0f / 30.0f;
    // Each step halves both sides with whole-number division and stops at 1: the width goes 5, 2,
    // 1, while the height stays at 1 and does not fall to 0.
    Frame(stretch, &ContrastStretchEffect::OnRenderImage, 640, 1);
    std::vector<std::string> sizes;
    // Cuts off "Get T1 ", leaving "640x1 f7". The search starts at the name, so the two digits of
    // T10 do no harm.
    for (const std::string& line : LinesStarting("Get"))
        sizes.push_back(line.substr(line.find(' ', 4) + 1));
    EXPECT_EQ((Lines{"640x1 f7", "320x1 f7", "160x1 f7", "80x1 f7", "40x1 f7", "20x1 f7", "10x1 f7", "5x1 f7", "2x1 f7", "1x1 f7"}), sizes);
    // Only the end of the log is compared, because the sizes above already cover the reduction.
    // T10 is the last temporary, the single texel, and it is held until the adaptation has read
    // it.
    const Lines tail = {"Set Test/Adapt _CurTex T10", "Set Test/Adapt _AdaptParams (0.02, 0.2, 0.6, 0)", "Target A1", "Clear colour (0, 0, 0, 1)",
                        "Blit A0 -> A1 Test/Adapt all", "Set Test/Apply _AdaptTex A1", "Blit src -> dst Test/Apply all", "Release T10"};
    EXPECT_EQ(tail, Lines(Log().lines.end() - long(tail.size()), Log().lines.end()));
    EXPECT_EQ(0, Log().outstanding);

    // Adaptation factors: never below 0.01, at once for speed 1 or a long frame.
    const struct
    {
        // A speed of 0 is raised to 0.01, so adaptation does not stop entirely. A speed of 0.02
        // gives 0.02 for a thirtieth of a second, as in the frame above, but 1 for a frame of 100
        // seconds.
        float speed, delta;
        const char* params;
    } factors[] = {{0.0f, 1.0f / 30.0f, "Set Test/Adapt _AdaptParams (0.01, 0.2, 0.6, 0)"},
                   {1.0f, 1.0f / 30.0f, "Set Test/Adapt _AdaptParams (1, 0.2, 0.6, 0)"},
                   {0.02f, 100.0f, "Set Test/Adapt _AdaptParams (1, 0.2, 0.6, 0)"}};
    for (const auto& f : factors)
    {
        stretch->adaptationSpeed = f.speed;
        s_DeltaTime = f.delta;
        Frame(stretch, &ContrastStretchEffect::OnRenderImage, 1, 1);
        EXPECT_TRUE(Logged(f.params)) << f.speed << " " << f.delta;
        EXPECT_EQ(1, CountStarting("Get")) << "a 1 x 1 source skips the reduction";
        // The direction depends on how many frames have run, so either one is accepted.
        EXPECT_TRUE(Logged("Blit A1 -> A0 Test/Adapt all") || Logged("Blit A0 -> A1 Test/Adapt all"));
    }
    // The frame time is shared with the other tests and has to go back to its usual value.
    s_DeltaTime = 1.0f / 30.0f;
    stretch->set_enabled(false);
    EXPECT_EQ(nullptr, TalvexArrayGet(stretch->adaptRenderTex, 0));
}

class SSAOTest : public ImageEffectTest
{
protected:
    // Start runs by hand after the shader is set, because it decides m_Supported from the shader
    // and the device's answers.
    SSAOEffect* MakeSSAO(int passes = 5)
    {
        SSAOEffect* ssao = AddEffect<SSAOEffect>();
        ssao->m_SSAOShader = MakeShader("SSAO", passes);
        ssao->SSAOEffect::Start();
        return ssao;
    }
};

// Occlusion is drawn at half size, blurred at full size along one axis and then the other, and
// combined with the image in pass 4. Each temporary is released as soon as the next step has read
// it, so no more than two are held.
TEST_F(SSAOTest, OcclusionAtReducedSizeBlurredAlongBothAxes)
{
    SSAOEffect* ssao = MakeSSAO();
    ASSERT_TRUE(ssao->m_Supported);
    EXPECT_EQ(2, m_Camera->depthTextureMode() & 2) << "depth and normals";
    Frame(ssao, &SSAOEffect::OnRenderImage, 64, 48);
    // The occlusion pass and the first blur read nothing from their blit source, hence null.
    const Lines expected = {"Get T1 32x24 f7",         "Blit null -> T1 Test/SSAO 1", "Get T2 64x48 f7",  "Blit null -> T2 Test/SSAO 3",
                            "Release T1",              "Get T3 64x48 f7",            "Blit src -> T3 Test/SSAO 3", "Release T2",
                            "Blit src -> dst Test/SSAO 4", "Release T3"};
    EXPECT_EQ(expected, Sequence());
    // The noise scale is the size of the occlusion texture over that of the noise texture: 32 / 1
    // and 24 / 1.
    EXPECT_TRUE(Logged("Set Test/SSAO _NoiseScale (32, 24, 0, 0)")) << "no random texture: a 1 x 1 noise";
    EXPECT_TRUE(Logged("Set Test/SSAO _Params (0.4, 0.01, 1, 1.5)"));
    // The blur steps two texels at a time: 2 / 64 = 0.03125 across, then 2 / 48 = 0.0416667 down.
    EXPECT_TRUE(Logged("Set Test/SSAO _TexelOffsetScale (0.03125, 0, 0, 0)"));
    EXPECT_TRUE(Logged("Set Test/SSAO _TexelOffsetScale (0, 0.0416667, 0, 0)"));
    EXPECT_TRUE(Logged("Set Test/SSAO _SSAO T3"));
}

TEST_F(SSAOTest, SettingsAreClampedAndStored)
{
    SSAOEffect* ssao = MakeSSAO();
    // Every numeric setting lies just outside its range, some below and some above, so both ends
    // of the clamping are touched.
    ssao->m_Downsampling = 0;
    ssao->m_Blur = 5;
    ssao->m_Radius = 3.0f;
    ssao->m_MinZ = 0.0f;
    ssao->m_OcclusionIntensity = 0.1f;
    ssao->m_OcclusionAttenuation = 4.0f;
    ssao->m_SampleCount = SSAOSamples_High;
    Frame(ssao, &SSAOEffect::OnRenderImage, 64, 48);
    EXPECT_EQ(1, ssao->m_Downsampling);
    EXPECT_EQ(4, ssao->m_Blur);
    EXPECT_EQ(1.0f, ssao->m_Radius);
    EXPECT_EQ(0.00001f, ssao->m_MinZ);
    EXPECT_EQ(0.5f, ssao->m_OcclusionIntensity);
    EXPECT_EQ(2.0f, ssao->m_OcclusionAttenuation);
    EXPECT_EQ("Get T1 64x48 f7", Log().lines[0]) << "the term at full size";
    EXPECT_TRUE(Logged("Blit null -> T1 Test/SSAO 2")) << "High selects pass 2";
    // The attenuation of 2 goes to the shader as its reciprocal, 0.5. The intensity, clamped to
    // 0.5, looks the same here.
    EXPECT_TRUE(Logged("Set Test/SSAO _Params (1, 1e-05, 0.5, 0.5)"));

    // A blur of 0 skips both blur passes, so the occlusion texture T1 goes straight into the
    // composite. Low selects pass 0.
    ssao->m_Blur = 0;
    ssao->m_SampleCount = SSAOSamples_Low;
    Frame(ssao, &SSAOEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Get T1 64x48 f7", "Blit src -> T1 Test/SSAO 0", "Blit src -> dst Test/SSAO 4", "Release T1"}), Sequence())
        << "no blur: the source feeds the occlusion pass";
}

// Three ways to be unsupported: too few passes, no depth textures, and a shader that stops being
// supported after Start. A frame rendered in that state copies the image through.
TEST_F(SSAOTest, UnsupportedSwitchesOffAndTheFrameStillShowsTheImage)
{
    SSAOEffect* fourPasses = MakeSSAO(4);
    EXPECT_FALSE(fourPasses->m_Supported);
    EXPECT_FALSE(fourPasses->enabled()) << "a shader of 4 passes";
    // Switched on by hand to see what a frame does when Start has already refused: it copies the
    // image and turns the effect off again.
    fourPasses->set_enabled(true);
    Frame(fourPasses, &SSAOEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Log().lines);
    EXPECT_FALSE(fourPasses->enabled());

    Support().depthTextures = false;
    SSAOEffect* noDepth = MakeSSAO();
    EXPECT_FALSE(noDepth->m_Supported);
    EXPECT_FALSE(noDepth->enabled());
    // Put back so that the next effect passes Start and fails only at the frame.
    Support().depthTextures = true;

    SSAOEffect* later = MakeSSAO();
    ASSERT_TRUE(later->m_Supported);
    InternalCallDoubles doubles;
    // Installed after Start, so m_Supported is still true and the check made during the frame has
    // to catch it.
    doubles.Install<"KyrelEngine.Shader::get_isSupported">(&NotSupported);
    Frame(later, &SSAOEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Log().lines) << "a shader unsupported at the frame";
}
} // namespace imageeffectstest
