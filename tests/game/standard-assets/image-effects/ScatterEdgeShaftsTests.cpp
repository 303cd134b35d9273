// The scatter depth of field, edge detection, fast bloom, fisheye and sun shafts on the recording
// device: the disc blur's passes per sample count, the focus view, the clamps, the compute-bokeh
// branches with their append buffer and indirect draw, the edge modes' depth bits, the bloom's
// pass pairs and work size, and the sun shafts' radius sequence and hidden sun.
#include <gtest/gtest.h>
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

namespace
{
// These five functions take the place of engine calls and write to the same log as the fixture's
// blits and texture requests, so one list can check the order of both. The buffer arguments are
// not looked at: "points" and "args" are fixed words in the text.
void RecordRandomWriteTarget(int32_t index, TalvexObject*) { Log().lines.push_back("RandomWrite " + std::to_string(index) + " points"); }
void RecordClearRandomWrite() { Log().lines.push_back("ClearRandomWrite"); }
void RecordCopyCount(TalvexObject*, TalvexObject*, int32_t offset) { Log().lines.push_back("CopyCount points -> args " + std::to_string(offset)); }
void RecordDrawIndirect(int32_t topology, TalvexObject*, int32_t offset)
{
    Log().lines.push_back("DrawIndirect " + std::to_string(topology) + " args " + std::to_string(offset));
}
// Only the property name is decoded and logged, so a line proves which shader slot was set, not
// which buffer went into it.
void RecordSetBuffer(TalvexObject*, TalvexString* name, TalvexObject*) { Log().lines.push_back("Buffer " + TalvexStringToUtf8(name)); }
} // namespace

class ScatterTest : public ImageEffectTest
{
protected:
    // The pass counts must cover the highest index the effect uses. With 22 passes the
    // depth-of-field shader has indices 0 to 21, and 21 is reached at high resolution with compute
    // bokeh; the bokeh shader's 3 passes give 0 to 2.
    DepthOfFieldScatter* MakeScatter()
    {
        DepthOfFieldScatter* dof = AddEffect<DepthOfFieldScatter>();
        dof->dofHdrShader = MakeShader("DofHdr", 22);
        dof->dx11BokehShader = MakeShader("Dx11Bokeh", 3);
        return dof;
    }
};

TEST_F(ScatterTest, DiscBlurPassesPerSampleCount)
{
    DepthOfFieldScatter* dof = MakeScatter();
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    // Temporaries are numbered in the order they are requested, and the numbering starts again
    // with each frame. The 64x48 source is worked on at half size, 32x24. T2 holds the blurred
    // picture and is still read by the composite in pass 18, so both releases come last.
    const Lines expected = {"Blit src -> src Test/DofHdr 0",  "Get T1 32x24 f0", "Get T2 32x24 f0", "Blit src -> T1 Test/DofHdr 6",
                            "Blit T1 -> T2 Test/DofHdr 17", "Blit src -> dst Test/DofHdr 18", "Release T1", "Release T2"};
    EXPECT_EQ(expected, Sequence()) << "near blur off: the circle of confusion in one pass 0";
    EXPECT_TRUE(Logged("Set Test/DofHdr _Offsets (0, 2, 0.1, 2)"));
    // Traced: 64 / 32 = 2, times a blur width of 2, gives 4 in each component.
    EXPECT_TRUE(Logged("Set Test/DofHdr _Offsets (4, 4, 4, 4)")) << "source width / low width x blur width";
    EXPECT_TRUE(Logged("Set Test/DofHdr _LowRez T2"));

    // The sample count picks two passes independently. Medium shares its blur pass with High and
    // its composite pass with Low, so a row is only told apart by checking both lines.
    const struct
    {
        BlurSampleCount count;
        const char* blur;
        const char* composite;
    } counts[] = {{BlurSampleCount_Low, "Blit T1 -> T2 Test/DofHdr 11", "Blit src -> dst Test/DofHdr 12"},
                  {BlurSampleCount_Medium, "Blit T1 -> T2 Test/DofHdr 17", "Blit src -> dst Test/DofHdr 12"},
                  {BlurSampleCount_High, "Blit T1 -> T2 Test/DofHdr 17", "Blit src -> dst Test/DofHdr 18"}};
    for (const auto& c : counts)
    {
        dof->blurSampleCount = c.count;
        Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
        EXPECT_TRUE(Logged(c.blur)) << int(c.count);
        EXPECT_TRUE(Logged(c.composite)) << int(c.count);
        // The count must return to zero after each frame; a temporary requested on one branch and
        // not released there would show up here.
        EXPECT_EQ(0, Log().outstanding);
    }

    // Full resolution: the blur width doubled for the frame, straight into the destination.
    dof->highResolution = true;
    // The count is still High from the last row of the table, hence pass 17. No composite follows,
    // because the blur itself already writes the destination.
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/DofHdr _Offsets (0, 4, 0.025, 4)"));
    EXPECT_TRUE(Logged("Blit src -> dst Test/DofHdr 17"));
    EXPECT_EQ(0, Log().outstanding);
}

// The first frame feeds values outside the limits and expects the fields themselves to be
// rewritten: -1 becomes 0, 0 becomes 0.1 and 5 becomes 2.
TEST_F(ScatterTest, SettingsAreClampedTheFocusViewAndTheNearBlur)
{
    DepthOfFieldScatter* dof = MakeScatter();
    dof->aperture = -1.0f;
    dof->maxBlurSize = 0.0f;
    dof->focalSize = 5.0f;
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    EXPECT_EQ(0.0f, dof->aperture);
    EXPECT_EQ(0.1f, dof->maxBlurSize);
    EXPECT_EQ(2.0f, dof->focalSize);
    // The prefix stops before the fourth component, which is left unchecked. A count of 1 also
    // proves that the curve is set once in the frame.
    EXPECT_EQ(1, CountStarting("Set Test/DofHdr _CurveParams (1, 2, 0, "));

    dof->visualizeFocus = true;
    dof->nearBlur = true;
    // The frame above left 0.1 in this field, so it is set back to 2 before the next one.
    dof->maxBlurSize = 2.0f;
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    // With near blur on, the single pass 0 gives way to a chain: pass 4 fills T1, and two blits
    // with pass 2 spread it into T3. T3 has to live until pass 13 has read it as _FgOverlap. The
    // restore mark comes before that blit because src is drawn into while its contents still
    // matter. Pass 16 then shows the result, and no disc blur pass runs.
    const Lines focus = {"Get T1 32x24 f0", "Blit src -> T1 Test/DofHdr 4", "Get T2 32x24 f0", "Blit T1 -> T2 Test/DofHdr 2", "Release T1",
                         "Get T3 32x24 f0", "Blit T2 -> T3 Test/DofHdr 2", "Release T2", "Restore src", "Blit src -> src Test/DofHdr 13",
                         "Release T3", "Blit src -> dst Test/DofHdr 16"};
    EXPECT_EQ(focus, Sequence()) << "the focus view with the dilated foreground";
    EXPECT_TRUE(Logged("Set Test/DofHdr _FgOverlap T3"));
}

TEST_F(ScatterTest, ComputeBokehScattersThroughTheAppendBuffer)
{
    // Both settings are needed, because the support check does not ask about compute shaders below
    // shader level 50.
    Support().computeShaders = true;
    Support().shaderLevel = 50;
    // The doubles go in before the first compute frame, so that its buffer calls land in the log
    // between the blits they belong to.
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Graphics::Internal_SetRandomWriteTargetBuffer">(&RecordRandomWriteTarget);
    doubles.Install<"KyrelEngine.Graphics::ClearRandomWriteTargets">(&RecordClearRandomWrite);
    doubles.Install<"KyrelEngine.ComputeBuffer::CopyCount">(&RecordCopyCount);
    doubles.Install<"KyrelEngine.Graphics::DrawProceduralIndirect">(&RecordDrawIndirect);
    doubles.Install<"KyrelEngine.Material::SetBuffer">(&RecordSetBuffer);
    Log().recordImmediate = true;
    DepthOfFieldScatter* dof = MakeScatter();
    dof->blurType = DofScatterBlurType_DX11;
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    ASSERT_NE(nullptr, dof->cbPoints);
    ASSERT_NE(nullptr, dof->cbDrawArgs);
    // T3 and T4 are a quarter of the source, 16x12, and hold a blurred copy made before the points
    // are collected. Slot 1 is bound for just the one blit with bokeh pass 0 and cleared before
    // any other blit. T2 is then blurred through T1 and back, and becomes the target for the
    // points. The point count must be copied into the argument buffer before the indirect draw,
    // which takes its size from there.
    const Lines low = {"Get T1 32x24 f0",
                       "Get T2 32x24 f0",
                       "Blit src -> src Test/DofHdr 0",
                       "Blit src -> T1 Test/DofHdr 6",
                       "Get T3 16x12 f0",
                       "Get T4 16x12 f0",
                       "Blit T1 -> T3 Test/DofHdr 15",
                       "Blit T3 -> T4 Test/DofHdr 19",
                       "Blit T4 -> T3 Test/DofHdr 19",
                       "RandomWrite 1 points",
                       "Blit T1 -> T2 Test/Dx11Bokeh 0",
                       "ClearRandomWrite",
                       "Release T3",
                       "Release T4",
                       "Blit T2 -> T1 Test/DofHdr 5",
                       "Blit T1 -> T2 Test/DofHdr 5",
                       "Target T2",
                       "CopyCount points -> args 0",
                       "Buffer pointBuffer",
                       "Pass Test/Dx11Bokeh 1",
                       "DrawIndirect 5 args 0",
                       "Blit src -> dst Test/DofHdr 9",
                       "Release T1",
                       "Release T2"};
    EXPECT_EQ(low, Sequence());
    EXPECT_TRUE(Logged("Set Test/Dx11Bokeh _BokehParams (1.2, 2.5, 0.5, 2)"));
    // The first two values are one texel of the 32x24 work size: 1 / 32 = 0.03125 and 1 / 24 =
    // 0.0416667.
    EXPECT_TRUE(Logged("Set Test/Dx11Bokeh _Screen (0.03125, 0.0416667, 2, 0)"));
    EXPECT_TRUE(Logged("Set Test/DofHdr _Offsets (4, 4, 4, 4)"));

    dof->highResolution = true;
    dof->dx11BokehThreshhold = 9.0f;
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    // At high resolution T1 and T2 have the full 64x48 and T3 and T4 half of it, and the
    // downsample with pass 6 drops out. The source doubles as scratch space: pass 5 writes into it
    // and pass 21 reads it back. The points are drawn with bokeh pass 2 instead of 1, and T2 is
    // copied to the destination without a composite pass.
    const Lines high = {"Get T1 64x48 f0",
                        "Get T2 64x48 f0",
                        "Blit src -> src Test/DofHdr 0",
                        "Get T3 32x24 f0",
                        "Get T4 32x24 f0",
                        "Blit src -> T3 Test/DofHdr 15",
                        "Blit T3 -> T4 Test/DofHdr 19",
                        "Blit T4 -> T3 Test/DofHdr 19",
                        "RandomWrite 1 points",
                        "Blit src -> T1 Test/Dx11Bokeh 0",
                        "ClearRandomWrite",
                        "Blit T1 -> T2 Test/DofHdr 20",
                        "Blit T1 -> src Test/DofHdr 5",
                        "Blit src -> T2 Test/DofHdr 21",
                        "Target T2",
                        "CopyCount points -> args 0",
                        "Buffer pointBuffer",
                        "Pass Test/Dx11Bokeh 2",
                        "DrawIndirect 5 args 0",
                        "Copy T2 -> dst",
                        "Release T2",
                        "Release T3",
                        "Release T4",
                        "Release T1"};
    EXPECT_EQ(high, Sequence());
    EXPECT_TRUE(Logged("Set Test/Dx11Bokeh _BokehParams (1.2, 2.5, 4, 2)")) << "the threshold clamped when passed";
    // Unlike the aperture and the blur size, this limit applies only to the value handed to the
    // shader: 4 is passed while the field keeps 9.
    EXPECT_EQ(9.0f, dof->dx11BokehThreshhold);

    // Disabling must let go of both compute buffers and the material, and null the fields so that
    // a later enable does not pick up dead objects.
    dof->set_enabled(false);
    EXPECT_EQ(nullptr, dof->cbPoints);
    EXPECT_EQ(nullptr, dof->cbDrawArgs);
    EXPECT_EQ(nullptr, dof->dofHdrMaterial);

    // Without compute support the disc blur runs whatever the type says.
    Support().computeShaders = false;
    dof->set_enabled(true);
    dof->highResolution = false;
    // The type is still DX11 here. High resolution was turned off so that the frame ends in
    // composite pass 18, the mark of the half-size disc blur.
    Frame(dof, &DepthOfFieldScatter::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Blit src -> dst Test/DofHdr 18"));
    EXPECT_EQ(0, CountStarting("RandomWrite"));
}

class EdgeBloomShaftsTest : public ImageEffectTest
{
};

TEST_F(EdgeBloomShaftsTest, EdgeModesAreTheirPassesAndAddDepthBits)
{
    EdgeDetectEffectNormals* edges = AddEffect<EdgeDetectEffectNormals>();
    edges->edgeDetectShader = MakeShader("Edges", 5);
    EXPECT_EQ(1, m_Camera->depthTextureMode()) << "SobelDepthThin asks for depth at enable";
    Frame(edges, &EdgeDetectEffectNormals::OnRenderImage, 64, 48);
    // The full log is compared here instead of the filtered sequence, so the property values and
    // their order before the blit count too.
    const Lines expected = {"Set Test/Edges _Sensitivity (1, 1, 1, 1)", "Set Test/Edges _BgFade 0", "Set Test/Edges _SampleDistance 1",
                            "Set Test/Edges _BgColor (1, 1, 1, 1)", "Set Test/Edges _Exponent 1", "Set Test/Edges _Threshold 0.2",
                            "Blit src -> dst Test/Edges 3"};
    EXPECT_EQ(expected, Log().lines);
    // The row order matters, as one camera is used throughout. SobelDepth leaves bit 1 alone, the
    // next row adds bit 2 for 1 | 2 = 3, and the luminance row comes last to show that neither bit
    // is taken away.
    const struct
    {
        EdgeDetectMode mode;
        int32_t bits;
    } modes[] = {{EdgeDetectMode_SobelDepth, 1},
                 {EdgeDetectMode_TriangleDepthNormals, 3},
                 {EdgeDetectMode_RobertsCrossDepthNormals, 3},
                 {EdgeDetectMode_TriangleLuminance, 3}};
    for (const auto& m : modes)
    {
        edges->mode = m.mode;
        Frame(edges, &EdgeDetectEffectNormals::OnRenderImage, 64, 48);
        // The mode's number is used directly as the pass index, so reordering the enum would pick
        // other passes.
        EXPECT_EQ("Blit src -> dst Test/Edges " + std::to_string(int(m.mode)), Log().lines.back());
        EXPECT_EQ(m.bits, m_Camera->depthTextureMode()) << int(m.mode) << ": bits only added";
    }
}

TEST_F(EdgeBloomShaftsTest, FastBloomPassPairsAndWorkSize)
{
    FastBloom* bloom = AddEffect<FastBloom>();
    bloom->fastBloomShader = MakeShader("FastBloom", 6);
    bloom->blurType = FastBloomBlurType_Sgx;
    Frame(bloom, &FastBloom::OnRenderImage, 1024, 768);
    // The work size is a quarter, 1024 / 4 by 768 / 4. Each temporary is released as soon as the
    // blit that reads it is done, so no more than two are held at once. The Sgx type blurs with
    // passes 4 and 5.
    const Lines expected = {"Get T1 256x192 f0", "Blit src -> T1 Test/FastBloom 1", "Get T2 256x192 f0", "Blit T1 -> T2 Test/FastBloom 4",
                            "Release T1",        "Get T3 256x192 f0",             "Blit T2 -> T3 Test/FastBloom 5", "Release T2",
                            "Blit src -> dst Test/FastBloom 0", "Release T3"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/FastBloom _Parameter (0.5, 0, 0.25, 0.75)"));
    EXPECT_TRUE(Logged("Set Test/FastBloom _Bloom T3"));

    bloom->blurIterations = 0;
    bloom->resolution = FastBloomResolution_High;
    Frame(bloom, &FastBloom::OnRenderImage, 1024, 768);
    // Without iterations the downsampled T1 goes straight into the composite. High resolution
    // halves the source instead of quartering it, and the first component of _Parameter goes from
    // 0.5 to 1.
    EXPECT_EQ((Lines{"Get T1 512x384 f0", "Blit src -> T1 Test/FastBloom 1", "Blit src -> dst Test/FastBloom 0", "Release T1"}), Sequence());
    EXPECT_TRUE(Logged("Set Test/FastBloom _Parameter (1, 0, 0.25, 0.75)"));

    bloom->blurIterations = 2;
    bloom->blurType = FastBloomBlurType_Standard;
    Frame(bloom, &FastBloom::OnRenderImage, 64, 48);
    // The prefix counts only blits that read a temporary, which leaves out the downsample and the
    // composite: 2 iterations x 2 passes = 4.
    EXPECT_EQ(4, CountStarting("Blit T")) << "two pairs of 2 and 3";
    // The resolution is still High, so the spread starts at 1 and the second iteration adds 1.
    EXPECT_TRUE(Logged("Set Test/FastBloom _Parameter (2, 0, 0.25, 0.75)")) << "the spread grows by the iteration";
    EXPECT_EQ(0, Log().outstanding);

    Fisheye* fisheye = AddEffect<Fisheye>();
    fisheye->fishEyeShader = MakeShader("Fisheye", 1);
    Frame(fisheye, &Fisheye::OnRenderImage, 64, 32);
    // The frame is twice as wide as it is high, and the x intensity is twice the y one. A blit
    // that names no pass is logged as "all".
    EXPECT_EQ((Lines{"Set Test/Fisheye _Intensity (0.015625, 0.0078125, 0.015625, 0.0078125)", "Blit src -> dst Test/Fisheye all"}), Log().lines);
}

TEST_F(EdgeBloomShaftsTest, SunShaftsBlurRadiallyWithAGrowingRadius)
{
    SunShafts* shafts = AddEffect<SunShafts>();
    shafts->sunShaftsShader = MakeShader("SunShafts", 5);
    shafts->simpleClearShader = MakeShader("SimpleClear", 1);
    Frame(shafts, &SunShafts::OnRenderImage, 64, 48);
    // Two iterations of two blits each pass the picture along from T1 to T5, with the old texture
    // released after each step. T5 stays until the composite has read it.
    const Lines expected = {"Get T1 32x24 f7", "Blit src -> T1 Test/SunShafts 2", "Active T1",         "Get T2 32x24 f7",
                            "Blit T1 -> T2 Test/SunShafts 1", "Release T1",   "Get T3 32x24 f7", "Blit T2 -> T3 Test/SunShafts 1",
                            "Release T2",      "Get T4 32x24 f7",               "Blit T3 -> T4 Test/SunShafts 1", "Release T3",
                            "Get T5 32x24 f7", "Blit T4 -> T5 Test/SunShafts 1", "Release T4",  "Blit src -> dst Test/SunShafts 0",
                            "Release T5"};
    EXPECT_EQ(expected, Sequence());
    std::vector<std::string> radii;
    for (const std::string& line : LinesStarting("Set Test/SunShafts _BlurRadius4"))
        radii.push_back(line.substr(std::string("Set Test/SunShafts _BlurRadius4 ").size()));
    const float r = 2.5f;
    // The expected text is built with %g from the same float arithmetic, so that the strings can
    // be compared exactly.
    auto text = [](float v) {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "(%g, %g, 0, 0)", double(v), double(v));
        return std::string(buffer);
    };
    // After the plain radius and the radius / 768, the factor grows by 6 with each blur step: 6,
    // 12, 18, 24. For a radius of 2.5 that runs from 2.5 x 6 / 768, about 0.0195, to 2.5 x 24 /
    // 768 = 0.078125.
    EXPECT_EQ((Lines{text(r), text(r / 768.0f), text(r * 6.0f / 768.0f), text(r * 12.0f / 768.0f), text(r * 18.0f / 768.0f),
                     text(r * 24.0f / 768.0f)}),
              radii);
    // No sun transform is set yet, so the centre of the screen is used.
    EXPECT_TRUE(Logged("Set Test/SunShafts _SunPosition (0.5, 0.5, 0, 0.75)"));
    EXPECT_TRUE(Logged("Set Test/SunShafts _NoSkyBoxMask 0.25"));
    EXPECT_TRUE(Logged("Set Test/SunShafts _SunColor (1.15, 1.15, 1.15, 1.15)"));

    // The limit is written back to the field: 0 becomes 1 iteration with 2 blits, 9 becomes 4 with
    // 8.
    const struct
    {
        int32_t iterations, stored;
    } clamps[] = {{0, 1}, {9, 4}};
    for (const auto& c : clamps)
    {
        shafts->radialBlurIterations = c.iterations;
        Frame(shafts, &SunShafts::OnRenderImage, 64, 48);
        EXPECT_EQ(c.stored, shafts->radialBlurIterations);
        EXPECT_EQ(2 * c.stored, CountStarting("Blit T")) << c.iterations;
        EXPECT_EQ(0, Log().outstanding);
    }
    const struct
    {
        SunShaftsResolution resolution;
        const char* first;
    } sizes[] = {{SunShaftsResolution_High, "Get T1 64x48 f7"}, {SunShaftsResolution_Low, "Get T1 16x12 f7"}};
    for (const auto& s : sizes)
    {
        shafts->resolution = s.resolution;
        Frame(shafts, &SunShafts::OnRenderImage, 64, 48);
        // The first line of the frame is the request for the work texture, so its size shows the
        // resolution: full for High, a quarter for Low.
        EXPECT_EQ(s.first, Log().lines[0]);
    }

    // A sun behind the camera runs every pass but blends nothing; Add uses pass 4.
    KE::GameObject* sun = KE::GameObject::New("Sun");
    m_Made.push_back(sun);
    sun->transform()->set_position(KE::Vector3{0.0f, 0.0f, -10.0f});
    shafts->sunTransform = sun->transform();
    shafts->screenBlendMode = ShaftsScreenBlendMode_Add;
    Frame(shafts, &SunShafts::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/SunShafts _SunColor (0, 0, 0, 0)"));
    EXPECT_TRUE(Logged("Blit src -> dst Test/SunShafts 4"));
    // The 4 iterations are left over from the last clamp row above, so changing that table changes
    // this count.
    EXPECT_EQ(2 * 4, CountStarting("Blit T"));
}
} // namespace imageeffectstest
