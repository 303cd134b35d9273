// Global fog, noise and grain, the screen overlay, tilt shift, vignetting and tonemapping on the
// recording device: the immediate-mode quads with their corner rows and grid of tiles, the
// softness target, the overlay and tilt-shift passes, the vignetting prepass, and the tonemapper's
// clamps, operators, curve, luminance chain and adapted-texture format.
#include <gtest/gtest.h>
#include "scripting/engine/Animation.h"
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

namespace
{
// Position within the requested range that GrainRandomRange returns, from 0 for min to 1 for max.
// At 0.5 a call with 0 and 1 gives 0.5, so tile offsets that would differ from run to run become
// fixed numbers.
float s_GrainRandom = 0.5f;
float GrainRandomRange(float min, float max) { return min + (max - min) * s_GrainRandom; }
} // namespace

// Fixture for the fog and the grain tests. Fog needs just a shader, while grain also needs a noise
// texture, which MakeGrain supplies.
class FogGrainTest : public ImageEffectTest
{
protected:
    // Builds a grain component that is ready to draw. The name given to the texture is what the
    // log prints for it, as in "_NoiseTex noise". The 64 x 64 size matters to the grid test, where
    // one noise texel is 1/64 of the texture coordinate range.
    NoiseAndGrain* MakeGrain()
    {
        NoiseAndGrain* grain = AddEffect<NoiseAndGrain>();
        grain->noiseShader = MakeShader("Grain", 5);
        grain->noiseTexture = KE::Texture2D::New(64, 64);
        m_Made.push_back(grain->noiseTexture);
        Name(grain->noiseTexture, "noise");
        return grain;
    }
};

// Runs the effect twice: first to compare the logged draw calls, then with SetMatrix replaced to
// look at the matrix itself. The z of each vertex is a row number, so (0, 0) carries 3 for bottom
// left and (0, 1) carries 0 for top left. The order of the vertices and the order of the matrix
// rows must therefore change together.
TEST_F(FogGrainTest, FogDrawsOneQuadWhoseDepthsPickTheCornerRows)
{
    // Without this flag the Begin, TexCoord, Vertex and End calls stay out of the log, and the
    // sequence would not show the quad.
    Log().recordImmediate = true;
    GlobalFog* fog = AddEffect<GlobalFog>();
    fog->fogShader = MakeShader("Fog", 4);
    fog->fogMode = FogMode_Distance;
    Frame(fog, &GlobalFog::OnRenderImage, 64, 48);
    const Lines expected = {"Active dst",       "Pass Test/Fog 2",  "Begin 7",          "TexCoord0 (0, 0)", "Vertex (0, 0, 3)", "TexCoord0 (1, 0)",
                            "Vertex (1, 0, 2)", "TexCoord0 (1, 1)", "Vertex (1, 1, 1)", "TexCoord0 (0, 1)", "Vertex (0, 1, 0)", "End"};
    // Sequence leaves out the "Set" lines that Log().lines contains, so the material values are
    // checked separately with Logged and their order is not fixed here.
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/Fog _MainTex src"));
    EXPECT_TRUE(Logged("Set Test/Fog _GlobalDensity 0.01"));
    EXPECT_TRUE(Logged("Set Test/Fog _Y (0, 0.01, 0, 0)"));
    EXPECT_TRUE(Logged("Set Test/Fog _FogColor (0.5, 0.5, 0.5, 1)"));
    // Tests one bit, so the camera may have other depth modes switched on as well.
    EXPECT_EQ(1, m_Camera->depthTextureMode() & 1);
    // The camera's values are copied into the component.
    EXPECT_EQ(m_Camera->farClipPlane(), fog->CAMERA_FAR);
    EXPECT_EQ(m_Camera->fieldOfView(), fog->CAMERA_FOV);

    // The four rows, with the default 60-degree camera looking along z: the far corners' rays,
    // scaled to the far plane's corner distance.
    KE::Matrix4x4 corners{};
    InternalCallDoubles doubles;
    // The replacement has to convert to a plain function pointer, so its lambda cannot capture the
    // local matrix. A static can be used without capture. It is assigned on a separate line
    // because a static initialiser runs once, and a repeated run of the test would otherwise keep
    // the address of a dead local.
    static KE::Matrix4x4* s_Corners = nullptr;
    s_Corners = &corners;
    // Each call overwrites the same matrix, so the checks below see the last one set during the
    // frame.
    doubles.Install<"KyrelEngine.Material::INTERNAL_CALL_SetMatrix">(+[](TalvexObject*, int32_t, KE::Matrix4x4* m) { *s_Corners = *m; });
    // The first frame ran before the replacement was installed, so a second one is needed to fill
    // the matrix.
    Frame(fog, &GlobalFog::OnRenderImage, 64, 48);
    // In each row the first column is x (negative is left) and the second is y (positive is up).
    // Checking signs alone pins down which corner sits in which row without depending on the exact
    // lengths of the rays.
    EXPECT_LT(corners.m00, 0.0f) << "row 0: top left";
    EXPECT_GT(corners.m01, 0.0f);
    EXPECT_GT(corners.m10, 0.0f) << "row 1: top right";
    EXPECT_GT(corners.m11, 0.0f);
    EXPECT_GT(corners.m20, 0.0f) << "row 2: bottom right";
    EXPECT_LT(corners.m21, 0.0f);
    EXPECT_LT(corners.m30, 0.0f) << "row 3: bottom left";
    EXPECT_LT(corners.m31, 0.0f);
    // The fourth column stays zero, checked here on the first and the last row.
    EXPECT_EQ(0.0f, corners.m03);
    EXPECT_EQ(0.0f, corners.m33);
}

// Checks the full vertex list for a small source and then just the vertex count for a large one.
// TexCoord0 picks a patch of the noise texture and TexCoord1 runs from 0 to 1 across each tile.
TEST_F(FogGrainTest, GrainDrawsAGridOfRandomTiles)
{
    Log().recordImmediate = true;
    InternalCallDoubles doubles;
    // Has to be in place before the frame is drawn. Since the replacement gives the same answer
    // each time, both tiles start at 0.5 in the noise texture and end one texel further, at 0.5 +
    // 1/64 = 0.515625.
    doubles.Install<"KyrelEngine.Random::Range">(&GrainRandomRange);
    NoiseAndGrain* grain = MakeGrain();
    // 128 / 64 gives two tiles, each 0.5 wide on screen, and 64 / 64 gives one tile of height 1.
    // The x values therefore run 0 to 0.5 and then 0.5 to 1.
    Frame(grain, &NoiseAndGrain::OnRenderImage, 128, 64);
    // Two tiles across and one down: 64 source pixels a tile.
    const Lines expected = {"Active dst",
                            "Pass Test/Grain 0",
                            "Begin 7",
                            "TexCoord0 (0.5, 0.5)",
                            "TexCoord1 (0, 0)",
                            "Vertex (0, 0, 0.1)",
                            "TexCoord0 (0.515625, 0.5)",
                            "TexCoord1 (1, 0)",
                            "Vertex (0.5, 0, 0.1)",
                            "TexCoord0 (0.515625, 0.515625)",
                            "TexCoord1 (1, 1)",
                            "Vertex (0.5, 1, 0.1)",
                            "TexCoord0 (0.5, 0.515625)",
                            "TexCoord1 (0, 1)",
                            "Vertex (0, 1, 0.1)",
                            "TexCoord0 (0.5, 0.5)",
                            "TexCoord1 (0, 0)",
                            "Vertex (0.5, 0, 0.1)",
                            "TexCoord0 (0.515625, 0.5)",
                            "TexCoord1 (1, 0)",
                            "Vertex (1, 0, 0.1)",
                            "TexCoord0 (0.515625, 0.515625)",
                            "TexCoord1 (1, 1)",
                            "Vertex (1, 1, 0.1)",
                            "TexCoord0 (0.5, 0.515625)",
                            "TexCoord1 (0, 1)",
                            "Vertex (0.5, 1, 0.1)",
                            "End"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/Grain _NoiseTex noise"));
    EXPECT_TRUE(Logged("Set Test/Grain _NoisePerChannel (1, 1, 1, 0)"));
    EXPECT_TRUE(Logged("Set Test/Grain _NoiseTilingPerChannel (64, 64, 64, 0)"));
    EXPECT_TRUE(Logged("Set Test/Grain _MidGrey (0.2, 1.25, -5, 0)"));
    EXPECT_TRUE(Logged("Set Test/Grain _NoiseAmount (0.125, 0.25, 0.25, 0)"));

    // 640 x 480: ten columns of 7.5 rows, so eight rows each (the last one past the edge).
    Frame(grain, &NoiseAndGrain::OnRenderImage, 640, 480);
    // Four vertices a tile make 320. The 8 vertices of the previous frame are not counted, because
    // each Frame starts with an empty log.
    EXPECT_EQ(10 * 8 * 4, CountStarting("Vertex"));
}

// Softness shrinks the noise target by a factor of one minus its value, and the effect writes the
// clamped value back into the component. A softness of zero needs no extra target.
TEST_F(FogGrainTest, SoftnessDrawsIntoASmallerTargetAndMonochromeSharesOneSetting)
{
    NoiseAndGrain* grain = MakeGrain();
    // For a 1000 x 500 source, softness 0.5 gives 500 x 250. The value 1.5 is clamped to 0.99f,
    // and 1 - 0.99f falls just under 0.01 in float arithmetic, so 1000 and 500 scale to just under
    // 10 and 5 and are cut to 9 x 4. A null target marks the case that draws directly into the
    // destination.
    const struct
    {
        float softness, stored;
        const char* target;
    } cases[] = {{1.5f, 0.99f, "Get T1 9x4 f7"}, {0.5f, 0.5f, "Get T1 500x250 f7"}, {-1.0f, 0.0f, nullptr}};
    for (const auto& c : cases)
    {
        grain->softness = c.softness;
        Frame(grain, &NoiseAndGrain::OnRenderImage, 1000, 500);
        EXPECT_EQ(c.stored, grain->softness);
        if (c.target != nullptr)
        {
            // The tiles drawn between "Active T1" and the blit do not show, because
            // recordImmediate is left off in this test.
            EXPECT_EQ((Lines{c.target, "Active T1", "Blit src -> dst Test/Grain 1", "Release T1"}), Sequence()) << c.softness;
            EXPECT_TRUE(Logged("Set Test/Grain _NoiseTex T1")) << "the small noise image feeds the composite";
        }
        else
            EXPECT_EQ((Lines{"Active dst"}), Sequence()) << "straight into the destination";
    }
    // Softness is still 0 from the last case, so this frame has no temporary target.
    grain->monochrome = true;
    grain->monochromeTiling = 32.0f;
    // Three different intensities are set so that using them would show in the log. In monochrome
    // mode the shader gets 1 for the three colour channels instead, and the single tiling of 32 is
    // repeated for them.
    grain->intensities = KE::Vector3{0.1f, 0.2f, 0.3f};
    Frame(grain, &NoiseAndGrain::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/Grain _NoisePerChannel (1, 1, 1, 0)"));
    EXPECT_TRUE(Logged("Set Test/Grain _NoiseTilingPerChannel (32, 32, 32, 0)"));
}

// A missing texture is treated as a passing condition: the frame is copied with no material values
// set, and the component stays enabled so that assigning a texture later can still take effect.
TEST_F(FogGrainTest, GrainWithoutNoiseTextureCopiesAndWarns)
{
    NoiseAndGrain* grain = MakeGrain();
    grain->noiseTexture = nullptr;
    for (int frame = 0; frame < 2; ++frame)
    {
        // A new capture for each frame proves that the warning is repeated on the second frame and
        // not given just once.
        ConsoleCapture console;
        Frame(grain, &NoiseAndGrain::OnRenderImage, 64, 48);
        EXPECT_EQ((Lines{"Copy src -> dst"}), Log().lines);
        EXPECT_TRUE(console.Contains("noise texture is not assigned")) << console.Text();
    }
    EXPECT_TRUE(grain->enabled());
}

// The DX11 shader takes over when dx11Grain is set and the device reports compute support and a
// high enough shader level. The cases cover pass 0 for colour drawn directly, 1 for monochrome
// drawn directly, 3 for monochrome into the softness target and 4 for the composite.
TEST_F(FogGrainTest, ComputeClassGrainUsesItsOwnPasses)
{
    Support().computeShaders = true;
    Support().shaderLevel = 50;
    NoiseAndGrain* grain = MakeGrain();
    grain->dx11Grain = true;
    grain->dx11NoiseShader = MakeShader("GrainDX11", 5);
    const struct
    {
        bool monochrome;
        float softness;
        const char* blit;
    } cases[] = {{false, 0.0f, nullptr}, {true, 0.5f, "Blit src -> dst Test/GrainDX11 4"}};
    Log().recordImmediate = true;
    for (const auto& c : cases)
    {
        grain->monochrome = c.monochrome;
        grain->softness = c.softness;
        Frame(grain, &NoiseAndGrain::OnRenderImage, 64, 48);
        EXPECT_TRUE(Logged(c.softness > 0.0f ? "Pass Test/GrainDX11 3" : "Pass Test/GrainDX11 0")) << c.monochrome;
        if (c.blit != nullptr)
        {
            EXPECT_TRUE(Logged(c.blit));
        }
        // The soft case takes a temporary target, so a zero balance shows that it was given back.
        EXPECT_EQ(0, Log().outstanding);
    }
    // Monochrome is still true from the last case, so removing the softness changes the pass from
    // 3 to 1.
    grain->softness = 0.0f;
    Frame(grain, &NoiseAndGrain::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Pass Test/GrainDX11 1")) << "monochrome, straight into the destination";
}

class OverlayTiltVignetteTest : public ImageEffectTest
{
};

// The numeric value of the blend mode is passed on as the pass index, so the order of the
// enumeration and the order of the shader passes must match. The first frame also shows that the
// default mode is 3.
TEST_F(OverlayTiltVignetteTest, OverlayUsesTheBlendModeAsItsPass)
{
    ScreenOverlay* overlay = AddEffect<ScreenOverlay>();
    overlay->overlayShader = MakeShader("Overlay", 5);
    overlay->texture = KE::Texture2D::New(4, 4);
    m_Made.push_back(overlay->texture);
    Name(overlay->texture, "overlay");
    Frame(overlay, &ScreenOverlay::OnRenderImage, 64, 48);
    // Compares the whole log, including the "Set" lines, so the three material values must be set
    // in this order and before the blit.
    EXPECT_EQ((Lines{"Set Test/Overlay _UV_Transform (1, 0, 0, 1)", "Set Test/Overlay _Intensity 1", "Set Test/Overlay _Overlay overlay",
                     "Blit src -> dst Test/Overlay 3"}),
              Log().lines);
    for (int32_t mode = 0; mode <= 4; ++mode)
    {
        overlay->blendMode = OverlayBlendMode(mode);
        Frame(overlay, &ScreenOverlay::OnRenderImage, 64, 48);
        EXPECT_EQ("Blit src -> dst Test/Overlay " + std::to_string(mode), Log().lines.back());
    }
    // The effect has already drawn several frames by now, so this shows that support is looked up
    // again on a later frame. Unlike grain with no texture, this failure switches the component
    // off.
    Support().imageEffects = false;
    Frame(overlay, &ScreenOverlay::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Log().lines) << "a failed check copies";
    EXPECT_FALSE(overlay->enabled());
}

// The four cases fit two passes for each quality, tilt shift first and iris second: Normal with
// iris gives 2 + 1 = 3 and High with iris gives 4 + 1 = 5. With no downsampling the blur goes to
// the destination in one blit.
TEST_F(OverlayTiltVignetteTest, TiltShiftPassesAndDownsampledComposite)
{
    TiltShiftHdr* tilt = AddEffect<TiltShiftHdr>();
    tilt->tiltShiftShader = MakeShader("TiltShift", 7);
    const struct
    {
        TiltShiftQuality quality;
        TiltShiftMode mode;
        int32_t pass;
    } passes[] = {{TiltShiftQuality_Preview, TiltShiftMode_TiltShiftMode, 0}, {TiltShiftQuality_Normal, TiltShiftMode_IrisMode, 3},
                  {TiltShiftQuality_High, TiltShiftMode_TiltShiftMode, 4}, {TiltShiftQuality_High, TiltShiftMode_IrisMode, 5}};
    for (const auto& p : passes)
    {
        tilt->quality = p.quality;
        tilt->mode = p.mode;
        Frame(tilt, &TiltShiftHdr::OnRenderImage, 64, 48);
        EXPECT_EQ((Lines{"Blit src -> dst Test/TiltShift " + std::to_string(p.pass)}), Sequence());
    }
    tilt->maxBlurSize = -3.0f;
    // The value is a shift and not a divisor: 1024 >> 2 is 256 and 768 >> 2 is 192. The loop left
    // High and iris selected, so pass 5 blurs into the small target and pass 6 combines it with
    // the source.
    tilt->downsample = 2;
    Frame(tilt, &TiltShiftHdr::OnRenderImage, 1024, 768);
    EXPECT_EQ((Lines{"Get T1 256x192 f0", "Blit src -> T1 Test/TiltShift 5", "Blit src -> dst Test/TiltShift 6", "Release T1"}), Sequence());
    // The negative maxBlurSize reaches the shader as 0.
    EXPECT_TRUE(Logged("Set Test/TiltShift _BlurSize 0"));
    EXPECT_TRUE(Logged("Set Test/TiltShift _Blurred T1"));
}

// Three frames on one component, each building on the settings of the one before: vignette alone,
// neither vignette nor blur, then blur alone. The prepass runs when intensity or blur is in use,
// and the aberration blit then reads its result in place of the source.
TEST_F(OverlayTiltVignetteTest, VignettingPrepassAndAberration)
{
    Vignetting* vignette = AddEffect<Vignetting>();
    vignette->vignetteShader = MakeShader("Vignette", 1);
    vignette->separableBlurShader = MakeShader("SepBlur", 1);
    vignette->chromAberrationShader = MakeShader("ChromAberration", 3);
    Frame(vignette, &Vignetting::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Get T1 64x48 f0", "Blit src -> T1 Test/Vignette 0", "Blit T1 -> dst Test/ChromAberration 1", "Release T1"}), Sequence());
    EXPECT_TRUE(Logged("Set Test/Vignette _VignetteTex null"));
    EXPECT_TRUE(Logged("Set Test/ChromAberration _BlurDistance (-2.5, 2.5, 0, 0)"));
    EXPECT_TRUE(Logged("Set Test/ChromAberration _Luminance 4"));

    // With no intensity and no blur there is nothing for the prepass to do, so the aberration
    // shader reads the source directly. Advanced mode moves that blit from pass 1 to pass 2.
    vignette->intensity = 0.0f;
    vignette->mode = AberrationMode_Advanced;
    Frame(vignette, &Vignetting::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Blit src -> dst Test/ChromAberration 2"}), Sequence()) << "no prepass";

    vignette->blur = 0.5f;
    vignette->luminanceDependency = 0.0f;
    Frame(vignette, &Vignetting::OnRenderImage, 64, 48);
    // The source is reduced to half size in T2 and then blurred by four blits, two rounds of two
    // directions. Each blit takes its new target before the old one is released, since it reads
    // one while writing the other. T6 must live until the vignette pass has read it as
    // _VignetteTex.
    const Lines blurred = {"Get T1 64x48 f0", "Get T2 32x24 f0", "Blit src -> T2 Test/ChromAberration 0", "Get T3 32x24 f0",
                           "Blit T2 -> T3 Test/SepBlur all", "Release T2", "Get T4 32x24 f0", "Blit T3 -> T4 Test/SepBlur all", "Release T3",
                           "Get T5 32x24 f0", "Blit T4 -> T5 Test/SepBlur all", "Release T4", "Get T6 32x24 f0", "Blit T5 -> T6 Test/SepBlur all",
                           "Release T5", "Blit src -> T1 Test/Vignette 0", "Blit T1 -> dst Test/ChromAberration 2", "Release T1", "Release T6"};
    EXPECT_EQ(blurred, Sequence()) << "blur alone still runs the vignette pass";
    // The horizontal offset is the vertical one corrected for the 64 x 48 aspect: 0.00146484 * 48
    // / 64 = 0.00109863. This keeps the blur equally wide on screen in both directions.
    EXPECT_TRUE(Logged("Set Test/SepBlur _Offsets (0, 0.00146484, 0, 0)"));
    EXPECT_TRUE(Logged("Set Test/SepBlur _Offsets (0.00109863, 0, 0, 0)"));
    EXPECT_TRUE(Logged("Set Test/Vignette _VignetteTex T6"));
    // The shader receives a reciprocal. 8.50706e+37 is 2 to the power 126, which is one divided by
    // the smallest normal float, so a dependency of zero does not become infinity.
    EXPECT_TRUE(Logged("Set Test/ChromAberration _Luminance 8.50706e+37")) << "a zero dependency is kept finite";
}

// Fixture for the tonemapper. Between them its tests reach each pass from 0 to 10, which fits the
// 11 given to MakeShader.
class TonemappingTest : public ImageEffectTest
{
protected:
    Tonemapping* MakeTonemapper()
    {
        Tonemapping* tone = AddEffect<Tonemapping>();
        tone->tonemapper = MakeShader("Tonemapper", 11);
        return tone;
    }
};

// The fixed operators need one blit and no temporary targets, so the whole log is two lines.
// OptimizedHejiDawson gets half the exposure of the others, 0.75 instead of 1.5.
TEST_F(TonemappingTest, FixedOperatorsAndTheExposureFloor)
{
    Tonemapping* tone = MakeTonemapper();
    const struct
    {
        TonemapperType type;
        const char* exposure;
        int32_t pass;
    } operators[] = {{TonemapperType_SimpleReinhard, "Set Test/Tonemapper _ExposureAdjustment 1.5", 6},
                     {TonemapperType_Hable, "Set Test/Tonemapper _ExposureAdjustment 1.5", 5},
                     {TonemapperType_Photographic, "Set Test/Tonemapper _ExposureAdjustment 1.5", 8},
                     {TonemapperType_OptimizedHejiDawson, "Set Test/Tonemapper _ExposureAdjustment 0.75", 7}};
    for (const auto& o : operators)
    {
        tone->type = o.type;
        Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
        EXPECT_EQ((Lines{o.exposure, "Blit src -> dst Test/Tonemapper " + std::to_string(o.pass)}), Log().lines);
    }
    tone->type = TonemapperType_SimpleReinhard;
    tone->exposureAdjustment = 0.0f;
    // The floor is written back to the component. The second frame shows that the stored 0.001
    // stays put when it is clamped again.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
        EXPECT_EQ(0.001f, tone->exposureAdjustment);
    }
    Support().halfFloat = false;
    ConsoleCapture console;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Log().lines) << "no HDR render textures";
    EXPECT_TRUE(console.Contains("has been disabled")) << console.Text();
}

// The first frame creates the default curve and its lookup texture, and the second is compared
// with the log. The curve runs from (0, 0) to (2, 1), so the range scale is 1 / 2 = 0.5, which
// maps input up to 2 onto the width of the texture.
TEST_F(TonemappingTest, TheDefaultCurveSpansTwoAndScalesByAHalf)
{
    Tonemapping* tone = MakeTonemapper();
    tone->type = TonemapperType_UserCurve;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    // A fatal check, because the lines below dereference the curve. The same goes for the key
    // count before the keys are read.
    ASSERT_NE(nullptr, tone->remapCurve);
    ASSERT_EQ(2, tone->remapCurve->length());
    EXPECT_EQ(0.0f, tone->remapCurve->Item(0).m_Time);
    EXPECT_EQ(0.0f, tone->remapCurve->Item(0).m_Value);
    EXPECT_EQ(2.0f, tone->remapCurve->Item(1).m_Time);
    EXPECT_EQ(1.0f, tone->remapCurve->Item(1).m_Value);
    // The texture does not exist until a frame has been drawn, so it can be named for the log only
    // now.
    Name(tone->curveTex, "curve");
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Set Test/Tonemapper _RangeScale 0.5", "Set Test/Tonemapper _Curve curve", "Blit src -> dst Test/Tonemapper 4"}), Log().lines);
    EXPECT_EQ(256, WidthOf(tone->curveTex));
    EXPECT_EQ(1, HeightOf(tone->curveTex));
    EXPECT_EQ(KE::HideFlags_DontSave, tone->curveTex->hideFlags());
    // The lookup's last texel is the curve at time 2, its middle at time 1 (the line's middle).
    EXPECT_NEAR(1.0f, tone->curveTex->GetPixel(255, 0).r, 0.01f);
    // Texel 128 lies at 128 / 255 = 0.502 and not exactly in the middle, hence the wider
    // tolerance.
    EXPECT_NEAR(0.5f, tone->curveTex->GetPixel(128, 0).r, 0.02f);
}

// Follows one component through creation of the adapted texture, a steady frame, the other
// adaptive operator, an unknown type, and disabling. The texture tone->rt carries the adapted
// luminance from frame to frame, so the order of these steps matters.
TEST_F(TonemappingTest, AdaptiveOperatorsMeasureThroughAHalvingChain)
{
    Tonemapping* tone = MakeTonemapper();
    tone->type = TonemapperType_AdaptiveReinhardAutoWhite;
    tone->adaptiveTextureSize = AdaptiveTexSize_Square16;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    ASSERT_NE(nullptr, tone->rt);
    Name(tone->rt, "adapted");
    EXPECT_EQ(kFormatRGHalf, tone->rtFormat);
    EXPECT_EQ(KE::HideFlags_DontSave, tone->rt->hideFlags());
    // The texture was created during this frame and had no name yet, so the log shows it as "?".
    // Pass 3 fills it with no earlier value to blend from, while later frames use pass 2.
    EXPECT_TRUE(Logged("Blit T5 -> ? Test/Tonemapper 3")) << "the first frame starts the adaptation afresh";
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    // The source is copied to 16 x 16 and then halved through 8, 4 and 2 down to 1 x 1. Pass 1
    // makes the first reduction and pass 9 the rest. The 1 x 1 result goes into the adapted
    // texture, which the final blit reads as _SmallTex. The temporaries are released after that
    // blit.
    const Lines expected = {"Get T1 16x16 f13",
                            "Copy src -> T1",
                            "Get T2 8x8 f13",
                            "Get T3 4x4 f13",
                            "Get T4 2x2 f13",
                            "Get T5 1x1 f13",
                            "Blit T1 -> T2 Test/Tonemapper 1",
                            "Blit T2 -> T3 Test/Tonemapper 9",
                            "Blit T3 -> T4 Test/Tonemapper 9",
                            "Blit T4 -> T5 Test/Tonemapper 9",
                            "Set Test/Tonemapper _AdaptionSpeed 1.5",
                            "Restore adapted",
                            "Blit T5 -> adapted Test/Tonemapper 2",
                            "Set Test/Tonemapper _HdrParams (0.4, 0.4, 0.4, 4)",
                            "Set Test/Tonemapper _SmallTex adapted",
                            "Blit src -> dst Test/Tonemapper 10",
                            "Release T2",
                            "Release T3",
                            "Release T4",
                            "Release T5",
                            "Release T1"};
    EXPECT_EQ(expected, Log().lines);

    // This operator differs from the auto-white one in two ways: the chain is reduced by plain
    // copies instead of pass 9, and the final blit uses pass 0 instead of 10. The two bad settings
    // are raised to 0.001 and stored.
    tone->type = TonemapperType_AdaptiveReinhard;
    tone->adaptionSpeed = -1.0f;
    tone->middleGrey = 0.0f;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    EXPECT_EQ(0.001f, tone->adaptionSpeed);
    EXPECT_EQ(0.001f, tone->middleGrey);
    EXPECT_TRUE(Logged("Copy T2 -> T3")) << "plain copies down the chain";
    EXPECT_TRUE(Logged("Blit src -> dst Test/Tonemapper 0"));
    tone->adaptiveTextureSize = AdaptiveTexSize_Square256;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    // One base texture of 256 x 256 plus 128, 64, 32, 16, 8, 4, 2 and 1.
    EXPECT_EQ(1 + 8, CountStarting("Get")) << "256 halves through 8 textures";
    EXPECT_EQ(0, Log().outstanding);

    // A type beyond the enumeration runs the set-up, logs and copies.
    tone->type = TonemapperType(9);
    ConsoleCapture console;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Copy src -> dst"));
    EXPECT_TRUE(console.Contains("no such operator")) << console.Text();
    // The unknown type has already taken its chain of temporaries when it falls back to the copy,
    // so they must be released on this path too.
    EXPECT_EQ(0, Log().outstanding);

    // Disabling forgets the adapted value; without RGHalf the new one is ARGBHalf.
    tone->set_enabled(false);
    EXPECT_EQ(nullptr, tone->rt);
    EXPECT_EQ(nullptr, tone->tonemapMaterial);
    tone->set_enabled(true);
    // Changed while no adapted texture exists, so the next frame has to choose a format for a new
    // one.
    Support().rgHalf = false;
    tone->type = TonemapperType_AdaptiveReinhard;
    tone->adaptiveTextureSize = AdaptiveTexSize_Square16;
    Frame(tone, &Tonemapping::OnRenderImage, 64, 48);
    EXPECT_EQ(kFormatARGBHalf, tone->rtFormat);
    // The temporary chain follows the format of the adapted texture: f2 here, where the earlier
    // frames with RGHalf logged f13.
    EXPECT_EQ("Get T1 16x16 f2", Log().lines[0]);
    // Pass 3 again, because the value from before the component was disabled is gone.
    EXPECT_TRUE(Logged("Blit T5 -> ? Test/Tonemapper 3"));
}
} // namespace imageeffectstest
