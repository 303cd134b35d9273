// Blur, contrast enhance, crease and the bokeh depth of field on the recording device: their
// frames in order, the reduced sizes and passes, the dividers, the smoothness floor, and the
// cached bokeh quads.
#include <gtest/gtest.h>
#include "scripting/engine/Mesh.h"
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

// The tests share one pattern: set an effect's fields, run a frame with Frame, then compare the
// log. Counts by line prefix are used where only the number of passes matters, and full sequences
// where their order does. The quad and triangle grids are different: they are static caches shared
// by the whole program, so they outlive an effect and have to be cleared by hand.
class BlurTest : public ImageEffectTest
{
protected:
    // Leaves bokehShader unassigned on purpose: only the bokeh option needs it, and the bokeh test
    // relies on starting without it.
    DepthOfField34* MakeDof()
    {
        DepthOfField34* dof = AddEffect<DepthOfField34>();
        dof->dofBlurShader = MakeShader("DofBlur");
        dof->dofShader = MakeShader("Dof");
        return dof;
    }
    // Clears the static quad cache after each test, so that meshes built by one test are not found
    // by the next. This runs before the base fixture is torn down. Triangles is not cleared here.
    void TearDown() override
    {
        Quads::Cleanup();
        ImageEffectTest::TearDown();
    }
};

TEST_F(BlurTest, BlurDownsamplesAndRunsItsPassPairs)
{
    Blur* blur = AddEffect<Blur>();
    blur->blurShader = MakeShader("Blur");
    blur->blurIterations = 1;
    blur->blurType = BlurType_SgxGauss;
    Frame(blur, &Blur::OnRenderImage, 640, 480);
    // Each iteration takes a new temporary for each of its two passes and releases the previous
    // one after reading it, so no more than two are held at once. The Sgx type uses passes 3 and
    // 4.
    const Lines expected = {"Get T1 320x240 f0", "Blit src -> T1 Test/Blur 0", "Get T2 320x240 f0", "Blit T1 -> T2 Test/Blur 3", "Release T1",
                            "Get T3 320x240 f0", "Blit T2 -> T3 Test/Blur 4", "Release T2", "Copy T3 -> dst", "Release T3"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/Blur _Parameter (1.5, -1.5, 0, 0)"));

    // A downsample of n halves the size n times: 640x480 stays as it is for 0 and becomes 160x120
    // for 2. The blit count is the first downsample plus two an iteration, so 2 iterations give 5
    // and none gives 1.
    const struct
    {
        int32_t downsample, iterations;
        const char* first;
        int blits;
    } cases[] = {{0, 2, "Get T1 640x480 f0", 5}, {2, 2, "Get T1 160x120 f0", 5}, {1, 0, "Get T1 320x240 f0", 1}};
    blur->blurType = BlurType_StandardGauss;
    for (const auto& c : cases)
    {
        blur->downsample = c.downsample;
        blur->blurIterations = c.iterations;
        Frame(blur, &Blur::OnRenderImage, 640, 480);
        // Index 1, because a line that Sequence leaves out is logged before the first Get.
        EXPECT_EQ(c.first, Log().lines[1]) << c.downsample;
        EXPECT_EQ(c.blits, CountStarting("Blit")) << c.downsample;
        EXPECT_EQ(1, CountStarting("Copy")) << "stretched back by the final copy";
        EXPECT_EQ(0, Log().outstanding);
    }
    EXPECT_TRUE(Logged("Set Test/Blur _Parameter (1.5, -1.5, 0, 0)")) << "downsample 1: 3 x 1/2";
}

TEST_F(BlurTest, ContrastEnhanceAndCreaseCompareWithBlurredCopies)
{
    ContrastEnhance* contrast = AddEffect<ContrastEnhance>();
    contrast->separableBlurShader = MakeShader("SeparableBlur");
    contrast->contrastCompositeShader = MakeShader("Composite");
    Frame(contrast, &ContrastEnhance::OnRenderImage, 64, 48);
    const Lines contrastFrame = {"Get T1 32x24 f7", "Copy src -> T1", "Get T2 16x12 f7", "Copy T1 -> T2", "Release T1", "Get T3 16x12 f7",
                                 "Blit T2 -> T3 Test/SeparableBlur all", "Release T2", "Get T4 16x12 f7",
                                 "Blit T3 -> T4 Test/SeparableBlur all", "Release T3", "Blit src -> dst Test/Composite all", "Release T4"};
    EXPECT_EQ(contrastFrame, Sequence());
    // The texture being blurred is 12 pixels high, and 1 / 12 = 0.0833333, so the offset is one
    // texel.
    EXPECT_TRUE(Logged("Set Test/SeparableBlur _Offsets (0, 0.0833333, 0, 0)")) << "1 / quarter height";
    EXPECT_TRUE(Logged("Set Test/Composite _MainTexBlurred T4"));

    Crease* crease = AddEffect<Crease>();
    crease->blurShader = MakeShader("SeparableBlur");
    crease->depthFetchShader = MakeShader("DepthFetch");
    crease->creaseApplyShader = MakeShader("CreaseApply");
    crease->softness = 0;
    Frame(crease, &Crease::OnRenderImage, 64, 48);
    const Lines creaseFrame = {"Get T1 64x48 f7", "Get T2 32x24 f7", "Blit src -> T1 Test/DepthFetch all", "Copy T1 -> T2",
                               "Blit src -> dst Test/CreaseApply all", "Release T1", "Release T2"};
    EXPECT_EQ(creaseFrame, Sequence()) << "softness 0 compares with the unblurred half-size copy";
    EXPECT_TRUE(Logged("Set Test/CreaseApply _LrDepthTex T2"));
    crease->softness = 2;
    Frame(crease, &Crease::OnRenderImage, 64, 48);
    // The prefix "Blit T" counts only blits that read a temporary. The depth fetch and the final
    // apply both read src and drop out, which leaves the blurs: 2 x 2 = 4.
    EXPECT_EQ(4, CountStarting("Blit T")) << "two blurs a softness step";
    EXPECT_EQ(0, Log().outstanding);
}

TEST_F(BlurTest, DepthOfFieldBackgroundFrame)
{
    DepthOfField34* dof = MakeDof();
    Frame(dof, &DepthOfField34::OnRenderImage, 64, 48);
    // T1 is the half-size texture and T3 the quarter-size one. Pass 3 runs on the source in place,
    // before anything is downsampled from it. The blit from null into T2 has no source texture and
    // reads what was set on the material beforehand, such as _TapLow.
    const Lines expected = {"Get T1 32x24 f7", "Get T2 32x24 f7", "Get T3 16x12 f7", "Blit src -> src Test/Dof 3", "Blit src -> T1 Test/Dof 6",
                            "Get T4 32x24 f7", "Blit T1 -> T4 Test/DofBlur 4", "Blit T4 -> T1 Test/DofBlur 4", "Release T4",
                            "Blit T1 -> T3 Test/Dof 6", "Get T5 16x12 f7", "Blit T3 -> T5 Test/DofBlur 0", "Blit T5 -> T3 Test/DofBlur 0",
                            "Blit T3 -> T5 Test/DofBlur 0", "Blit T5 -> T3 Test/DofBlur 0", "Release T5", "Blit null -> T2 Test/DofBlur 3",
                            "Blit src -> dst Test/Dof 0", "Release T2", "Release T1", "Release T3"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/DofBlur _TapLow T3"));
    EXPECT_TRUE(Logged("Set Test/Dof _TapLowBackground T2"));
    // The target is T3 at 16x12, so the values are 1 / 16 and 1 / 12.
    EXPECT_TRUE(Logged("Set Test/Dof _InvRenderTargetSize (0.0625, 0.0833333, 0, 0)")) << "the downsample's target size";
}

TEST_F(BlurTest, DepthOfFieldDividersSmoothnessAndForeground)
{
    DepthOfField34* dof = MakeDof();
    // The second divider depends on the first: High doubles 1 to 2, Medium keeps 2, and Low
    // doubles 2 to 4. On a 64x48 source, Low therefore gives T1 32x24 and T3 16x12.
    const struct
    {
        DofResolution resolution;
        int32_t divider, low;
    } dividers[] = {{DofResolution_High, 1, 2}, {DofResolution_Medium, 2, 2}, {DofResolution_Low, 2, 4}};
    for (const auto& d : dividers)
    {
        dof->resolution = d.resolution;
        EXPECT_EQ(d.divider, dof->GetDividerBasedOnQuality());
        EXPECT_EQ(d.low, dof->GetLowResolutionDividerBasedOnQuality(d.divider));
        Frame(dof, &DepthOfField34::OnRenderImage, 64, 48);
        // Three lines that Sequence leaves out come before the first Get, so T1, T2 and T3 are at
        // indices 3, 4 and 5.
        EXPECT_EQ("Get T1 " + std::to_string(64 / d.divider) + "x" + std::to_string(48 / d.divider) + " f7", Log().lines[3]);
        EXPECT_EQ("Get T3 " + std::to_string(64 / d.low) + "x" + std::to_string(48 / d.low) + " f7", Log().lines[5]);
    }

    dof->smoothness = 0.0f;
    Frame(dof, &DepthOfField34::OnRenderImage, 64, 48);
    // The floor is written back to the field, so the caller sees the raised value after the frame.
    EXPECT_EQ(0.1f, dof->smoothness);

    // The foreground stage runs only with the focal point beyond the near plane, in both modes.
    dof->quality = Dof34QualitySetting_BackgroundAndForeground;
    m_Camera->set_nearClipPlane(0.3f);
    // The near plane is at 0.3. The row with a focal point of exactly 0.3 expects no foreground,
    // so the comparison is strict.
    const struct
    {
        bool simple;
        float focalPoint;
        bool foreground;
    } stages[] = {{true, 1.0f, true}, {true, 0.3f, false}, {false, 0.2f, false}, {false, 2.0f, true}};
    for (const auto& s : stages)
    {
        dof->simpleTweakMode = s.simple;
        dof->focalPoint = s.focalPoint;
        Frame(dof, &DepthOfField34::OnRenderImage, 64, 48);
        EXPECT_EQ(s.foreground, Logged("Blit src -> dst Test/Dof 4")) << s.simple << " " << s.focalPoint;
        // Each blur takes and releases a temporary of its own; the foreground adds its texture
        // and two blurs.
        EXPECT_EQ(s.foreground ? 8 : 5, CountStarting("Release")) << s.simple << " " << s.focalPoint;
        EXPECT_EQ(0, Log().outstanding);
    }
}

// Bokeh needs its shader: unassigned, bokeh is switched off and the big blur is unamplified.
// With it, both bokeh textures are half float, the grid of quads is drawn and added with pass 8.
TEST_F(BlurTest, BokehNeedsItsShaderAndDrawsTheCachedQuads)
{
    DepthOfField34* dof = MakeDof();
    dof->bokeh = true;
    Frame(dof, &DepthOfField34::OnRenderImage, 64, 48);
    EXPECT_FALSE(dof->bokeh);
    EXPECT_FALSE(dof->bokehSupport);
    EXPECT_TRUE(dof->enabled()) << "only bokeh is switched off";
    EXPECT_TRUE(Logged("Set Test/DofBlur _Offsets (0, 0.00341797, 0, 0)")) << "1.75 / 512";

    // The frame above cleared the flag itself, so assigning the shader alone would not bring bokeh
    // back.
    dof->bokeh = true;
    dof->bokehShader = MakeShader("Bokeh");
    dof->bokehDownsample = 0;
    Frame(dof, &DepthOfField34::OnRenderImage, 64, 48);
    EXPECT_TRUE(dof->bokeh);
    EXPECT_TRUE(Logged("Get T4 16x12 f2")) << "a bokeh downsample below 1 counts as 1";
    EXPECT_TRUE(Logged("Get T5 16x12 f2"));
    EXPECT_TRUE(Logged("Blit T1 -> T5 Test/Dof 11"));
    EXPECT_TRUE(Logged("Blit T4 -> T2 Test/Dof 8"));
    // The frame without bokeh logged 1.75 / 512; here it is 3.5 / 512 = 0.00683594.
    EXPECT_TRUE(Logged("Set Test/DofBlur _Offsets (0, 0.00683594, 0, 0)")) << "amplified by 2";
    EXPECT_EQ(0, Log().outstanding);
    EXPECT_TRUE(Quads::HasMeshes());
}

// 256 x 128 quads: four meshes of 10,833, 10,833, 10,833 and 269, reused for the same size and
// rebuilt after Cleanup.
TEST_F(BlurTest, QuadMeshesAreCachedPerGridSize)
{
    TalvexArrayOf<KE::Mesh*>* meshes = Quads::GetMeshes(256, 128);
    ASSERT_EQ(4u, meshes->length);
    // Three full meshes hold 32,499 quads, and the last takes the remaining 269 of 256 x 128 =
    // 32,768. A full mesh has 10,833 x 6 = 64,998 indices.
    const int32_t quads[] = {10833, 10833, 10833, 269};
    for (int i = 0; i < 4; ++i)
    {
        KE::Mesh* mesh = TalvexArrayGet(meshes, i);
        EXPECT_EQ(uintptr_t(quads[i] * 4), mesh->vertices()->length) << i;
        EXPECT_EQ(uintptr_t(quads[i] * 6), mesh->triangles()->length) << i;
        EXPECT_EQ(KE::HideFlags_DontSave, mesh->hideFlags());
    }
    // Compares the array pointers, so this fails if equal meshes are built a second time.
    EXPECT_EQ(meshes, Quads::GetMeshes(256, 128));

    // The last mesh's first quad is quad 32,499 of the grid: column 243, row 126.
    KE::Mesh* last = TalvexArrayGet(meshes, 3);
    // The second UV set holds the quad's cell as a fraction of the grid. Three full meshes come
    // before this one, and 32,499 = 126 x 256 + 243, so numbering runs on across meshes, row by
    // row.
    const KE::Vector2 cell = TalvexArrayGet(last->uv2(), 0);
    EXPECT_FLOAT_EQ(243.0f / 256.0f, cell.x);
    EXPECT_FLOAT_EQ(126.0f / 128.0f, cell.y);
    const KE::Vector3 corner = TalvexArrayGet(last->vertices(), 3);
    // Maps the cell from 0..1 to -1..1: 243 / 256 = 0.949 becomes 0.898.
    EXPECT_FLOAT_EQ(2.0f * cell.x - 1.0f, corner.x);
    EXPECT_EQ(1.0f, corner.z);
    // Indices start again at 0 in each mesh, although the cells continue. The last mesh has only
    // 269 x 4 = 1,076 vertices, so grid-wide indices would point outside it. The two triangles
    // share the edge 1-2.
    const int32_t firstQuad[] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(firstQuad[i], TalvexArrayGet(last->triangles(), i));

    Quads::Cleanup();
    EXPECT_FALSE(Quads::HasMeshes());
    TalvexArrayOf<KE::Mesh*>* rebuilt = Quads::GetMeshes(256, 128);
    EXPECT_NE(meshes, rebuilt);
    EXPECT_TRUE(Quads::HasMeshes());

    // Triangles share no vertices, so each has three of its own: the second mesh has 18,334 x 3 =
    // 55,002. A full one has 21,666 x 3 = 64,998, the same as the index count of a full quad mesh.
    TalvexArrayOf<KE::Mesh*>* triangles = Triangles::GetMeshes(200, 200);
    ASSERT_EQ(2u, triangles->length) << "40,000 triangles, 21,666 a mesh";
    EXPECT_EQ(uintptr_t((40000 - 21666) * 3), TalvexArrayGet(triangles, 1)->vertices()->length);
    // TearDown clears only Quads, so this cache has to be emptied here.
    Triangles::Cleanup();
}
} // namespace imageeffectstest
