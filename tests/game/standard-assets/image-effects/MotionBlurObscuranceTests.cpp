// Camera motion blur, ambient obscurance and the antialiasing effect on the recording device:
// their frames in order, the velocity and tile sizes, the velocity clamps per filter, the hidden
// second camera, the obscurance's reduced size, and the antialiasing modes and fallbacks.
#include <gtest/gtest.h>
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;
using Lines = std::vector<std::string>;

// These tests run one frame of an effect at a time through the fixture and judge it by the calls
// the recording device logs. Sequence() gives the gets, blits, copies and releases in order,
// Logged() finds a single entry such as a material setting, and outstanding counts temporary
// targets not yet released. Log and target numbers start afresh with each frame, so the first
// temporary is T1 again, while the effect's fields carry over. Cases that share an effect
// therefore set the fields they depend on before each frame.
class MotionBlurTest : public ImageEffectTest
{
protected:
    // Assigns the main shader alone, which the log shows as Test/MotionBlur. The test for the
    // second camera adds the clear shader itself.
    CameraMotionBlur* MakeMotionBlur()
    {
        CameraMotionBlur* blur = AddEffect<CameraMotionBlur>();
        blur->shader = MakeShader("MotionBlur");
        return blur;
    }
};

TEST_F(MotionBlurTest, ReconstructionFrameBuildsVelocityTilesAndNeighbourhoods)
{
    CameraMotionBlur* blur = MakeMotionBlur();
    Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
    // Pass 0 fills the velocity buffer T1, pass 2 reduces it to 8 x 6 tiles (64 / 8 by 48 / 8),
    // pass 3 makes T3 from the tiles, and pass 4 draws the result from the source. The three
    // temporaries go back only after that last blit.
    const Lines expected = {"Get T1 64x48 f13", "Get T2 8x6 f13", "Get T3 8x6 f13", "Blit src -> T1 Test/MotionBlur 0",
                            "Blit T1 -> T2 Test/MotionBlur 2", "Blit T2 -> T3 Test/MotionBlur 3", "Blit src -> dst Test/MotionBlur 4",
                            "Release T1", "Release T2", "Release T3"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/MotionBlur _MaxVelocity 8"));
    EXPECT_TRUE(Logged("Set Test/MotionBlur _SoftZDistance 0.005"));
    EXPECT_EQ(1, m_Camera->depthTextureMode() & 1) << "the support check asks for the depth texture";

    // The other filters' last blits; showVelocity ignores the filter.
    const struct
    {
        // With no shader of its own assigned here, the DX11 filter ends in pass 4 like the plain
        // reconstruction. The velocity view is the one row whose last blit reads T1 instead of the
        // source.
        MotionBlurFilter filter;
        bool showVelocity;
        const char* last;
    } filters[] = {{MotionBlurFilter_ReconstructionDisc, false, "Blit src -> dst Test/MotionBlur 7"},
                   {MotionBlurFilter_CameraMotion, false, "Blit src -> dst Test/MotionBlur 6"},
                   {MotionBlurFilter_LocalBlur, false, "Blit src -> dst Test/MotionBlur 5"},
                   {MotionBlurFilter_ReconstructionDX11, false, "Blit src -> dst Test/MotionBlur 4"},
                   {MotionBlurFilter_LocalBlur, true, "Blit T1 -> dst Test/MotionBlur 1"}};
    for (const auto& f : filters)
    {
        blur->filterType = f.filter;
        blur->showVelocity = f.showVelocity;
        Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
        const Lines sequence = Sequence();
        // The size is unsigned, so a shorter sequence would make the index below wrap around.
        ASSERT_GE(sequence.size(), 4u);
        // The releases of T1, T2 and T3 close the frame, which puts the last blit fourth from the
        // end.
        EXPECT_EQ(f.last, sequence[sequence.size() - 4]) << int(f.filter);
        EXPECT_EQ(0, Log().outstanding);
    }
}

TEST_F(MotionBlurTest, VelocityIsClampedPerFilterAndSizesDivideRoundingUp)
{
    CameraMotionBlur* blur = MakeMotionBlur();
    const struct
    {
        MotionBlurFilter filter;
        // The lower limit of 2 holds for the camera motion and local blur filters too, but the
        // upper limit of 10 is for the reconstruction filters only: 25 becomes 10 there and stays
        // 25 for the others.
        float set, stored;
    } cases[] = {{MotionBlurFilter_Reconstruction, 1.0f, 2.0f},   {MotionBlurFilter_Reconstruction, 25.0f, 10.0f},
                 {MotionBlurFilter_ReconstructionDisc, 25.0f, 10.0f}, {MotionBlurFilter_ReconstructionDX11, 25.0f, 10.0f},
                 {MotionBlurFilter_CameraMotion, 25.0f, 25.0f},     {MotionBlurFilter_LocalBlur, 25.0f, 25.0f},
                 {MotionBlurFilter_LocalBlur, 1.0f, 2.0f}};
    for (const auto& c : cases)
    {
        blur->filterType = c.filter;
        // Set again for each case because the frame writes the clamped value back into this field.
        blur->maxVelocity = c.set;
        Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
        EXPECT_EQ(c.stored, blur->maxVelocity) << int(c.filter) << " " << c.set;
        // A second frame without setting the field again shows that clamping a clamped value
        // changes nothing.
        Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
        EXPECT_EQ(c.stored, blur->maxVelocity) << "and stays";
    }

    // 101 wide with downsample 2: a velocity buffer 51 wide, tiles 6 wide of size 8.
    blur->filterType = MotionBlurFilter_Reconstruction;
    blur->maxVelocity = 10.0f;
    blur->velocityDownsample = 2;
    Frame(blur, &CameraMotionBlur::OnRenderImage, 101, 40);
    // 101 / 2 rounds up to 51 and 40 / 2 is 20. Tiles are counted with the velocity limit of 10:
    // 51 / 10 rounds up to 6, and 20 / 10 is 2.
    EXPECT_EQ((Lines{"Get T1 51x20 f13", "Get T2 6x2 f13", "Get T3 6x2 f13"}), Lines(Log().lines.begin(), Log().lines.begin() + 3));
    // The limit sent to the shader is the real tile width, 51 / 6 = 8 in whole numbers, not the 10
    // held in the field.
    EXPECT_TRUE(Logged("Set Test/MotionBlur _MaxVelocity 8"));

    // A downsample below 1 counts as 1; without RGHalf the buffers are ARGBHalf.
    Support().rgHalf = false;
    for (int32_t downsample : {0, -2})
    {
        blur->velocityDownsample = downsample;
        Frame(blur, &CameraMotionBlur::OnRenderImage, 101, 40);
        EXPECT_EQ("Get T1 101x40 f2", Log().lines[0]) << downsample;
        EXPECT_EQ(0, Log().outstanding);
    }
}

TEST_F(MotionBlurTest, TheSecondCameraExistsOnlyForExcludedLayers)
{
    CameraMotionBlur* blur = MakeMotionBlur();
    blur->replacementClear = MakeShader("Clear");
    // The clear shader alone must not create the camera, as no layer is excluded yet.
    Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
    EXPECT_EQ(nullptr, blur->tmpCam);
    EXPECT_EQ(nullptr, KE::GameObject::Find("_Effect Camera_MotionBlurTmpCam"));

    blur->excludeLayers.m_Mask = 1 << 4;
    Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
    ASSERT_NE(nullptr, blur->tmpCam);
    // The camera's name is built from the effect's own object, Effect Camera, so the lookup by
    // name must find the same object as the field.
    EXPECT_EQ(blur->tmpCam, KE::GameObject::Find("_Effect Camera_MotionBlurTmpCam"));
    KE::Camera* tmp = blur->tmpCam->GetComponent<KE::Camera>();
    EXPECT_FALSE(tmp->enabled());
    // The second camera draws exactly the excluded layers, here layer 4 alone.
    EXPECT_EQ(1 << 4, tmp->cullingMask());
    EXPECT_EQ(4, tmp->clearFlags());
    EXPECT_EQ(KE::HideFlags_DontSave, blur->tmpCam->hideFlags());
    blur->CameraMotionBlur::OnDisable();
    EXPECT_EQ(nullptr, blur->tmpCam);
    EXPECT_EQ(nullptr, blur->motionBlurMaterial);
}

TEST_F(MotionBlurTest, AStillCameraGivesNoMovementAndNoRotationScaleNoBlur)
{
    CameraMotionBlur* blur = MakeMotionBlur();
    blur->filterType = MotionBlurFilter_CameraMotion;
    // A scale other than zero, so that the zero vector below comes from the camera standing still.
    blur->movementScale = 1.0f;
    blur->CameraMotionBlur::Start();
    Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/MotionBlur _BlurDirectionPacked (0, 0, 0, 0)"));

    // Preview takes the blur from previewScale instead of the camera's motion, so a still camera
    // gives a vector too. Three different components make a swapped axis show.
    blur->preview = true;
    blur->previewScale = KE::Vector3{1.0f, 2.0f, 3.0f};
    Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/MotionBlur _BlurDirectionPacked (60, 30, 0, 90)")) << "(y, x, 0, z) x 0.5 x the field of view 60";
}

// Without half-float render textures the effect, which needs depth and HDR, switches itself off,
// names itself in the warning and copies the source.
TEST_F(MotionBlurTest, WithoutHalfFloatsItSwitchesOffAndCopies)
{
    CameraMotionBlur* blur = MakeMotionBlur();
    Support().halfFloat = false;
    ConsoleCapture console;
    Frame(blur, &CameraMotionBlur::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Sequence());
    EXPECT_FALSE(blur->enabled());
    EXPECT_TRUE(console.Contains("The image effect Effect Camera (CameraMotionBlur) has been disabled")) << console.Text();
}

TEST_F(MotionBlurTest, ObscuranceComputesAtTheShiftedSizeAndBlursAtFullSize)
{
    AmbientObscurance* ao = AddEffect<AmbientObscurance>();
    ao->aoShader = MakeShader("AO");
    // A shift, not a divisor as in the motion blur: 2 gives 1024 >> 2 = 256 by 768 >> 2 = 192.
    // Pass 4 then brings the result back to full size before the pass 1 blurs, each of which
    // releases its input once its output is drawn.
    ao->downsample = 2;
    Frame(ao, &AmbientObscurance::OnRenderImage, 1024, 768);
    const Lines expected = {"Get T1 256x192 f7", "Blit src -> T1 Test/AO 0", "Get T2 1024x768 f7", "Blit T1 -> T2 Test/AO 4", "Release T1",
                            "Get T3 1024x768 f7", "Blit T2 -> T3 Test/AO 1", "Release T2", "Get T4 1024x768 f7", "Blit T3 -> T4 Test/AO 1",
                            "Release T3", "Blit src -> dst Test/AO 2", "Release T4"};
    EXPECT_EQ(expected, Sequence());
    EXPECT_TRUE(Logged("Set Test/AO _Radius2 0.04"));
    // The final blit reads the source, so the blurred obscurance reaches it only through this
    // texture setting.
    EXPECT_TRUE(Logged("Set Test/AO _AOTex T4"));

    // At full size pass 4 drops out, and without iterations so do the pass 1 blurs, leaving T1 to
    // go straight into the final blit.
    ao->downsample = 0;
    ao->blurIterations = 0;
    Frame(ao, &AmbientObscurance::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Get T1 64x48 f7", "Blit src -> T1 Test/AO 0", "Blit src -> dst Test/AO 2", "Release T1"}), Sequence());
}

// Adds nothing to the fixture; it gives the antialiasing tests a suite name of their own.
class AntialiasingTest : public ImageEffectTest
{
};

TEST_F(AntialiasingTest, EachModeRunsItsMaterialAndAMissingOneCopies)
{
    AntialiasingAsPostEffect* aa = AddEffect<AntialiasingAsPostEffect>();
    // Needed whatever the mode: without this shader the effect switches itself off, as the last
    // test shows. The shaders for FXAA3Console and FXAA1PresetB stay unassigned, so those two
    // modes copy.
    aa->ssaaShader = MakeShader("SSAA");
    aa->dlaaShader = MakeShader("DLAA");
    aa->nfaaShader = MakeShader("NFAA");
    aa->shaderFXAAPreset2 = MakeShader("FXAA1A");
    aa->shaderFXAAII = MakeShader("FXAA2");
    const struct
    {
        AAMode mode;
        // One flag drives both options below: it moves the second DLAA blit from pass 1 to pass 2
        // and the NFAA blit from pass 0 to pass 1.
        bool flag;
        Lines sequence;
    } cases[] = {
        {AAMode_FXAA3Console, false, {"Copy src -> dst"}},
        {AAMode_FXAA1PresetB, false, {"Copy src -> dst"}},
        {AAMode_FXAA1PresetA, false, {"Blit src -> dst Test/FXAA1A all"}},
        {AAMode_FXAA2, false, {"Blit src -> dst Test/FXAA2 all"}},
        {AAMode_SSAA, false, {"Blit src -> dst Test/SSAA all"}},
        {AAMode_DLAA, false, {"Get T1 64x48 f7", "Blit src -> T1 Test/DLAA 0", "Blit T1 -> dst Test/DLAA 1", "Release T1"}},
        {AAMode_DLAA, true, {"Get T1 64x48 f7", "Blit src -> T1 Test/DLAA 0", "Blit T1 -> dst Test/DLAA 2", "Release T1"}},
        {AAMode_NFAA, false, {"Blit src -> dst Test/NFAA 0"}},
        {AAMode_NFAA, true, {"Blit src -> dst Test/NFAA 1"}},
        {AAMode(9), false, {"Copy src -> dst"}},
    };
    for (const auto& c : cases)
    {
        aa->mode = c.mode;
        aa->dlaaSharp = c.flag;
        aa->showGeneratedNormals = c.flag;
        ConsoleCapture quiet;
        Frame(aa, &AntialiasingAsPostEffect::OnRenderImage, 64, 48);
        EXPECT_EQ(c.sequence, Sequence()) << int(c.mode);
        EXPECT_TRUE(aa->enabled()) << "missing shaders of other modes never switch it off";
    }
    // The loop ended on the invalid mode 9, which only copies, so the mode is set again before
    // looking at the settings. The test assigns neither value, so both are the effect's defaults.
    aa->mode = AAMode_NFAA;
    Frame(aa, &AntialiasingAsPostEffect::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/NFAA _BlurRadius 18"));
    EXPECT_TRUE(Logged("Set Test/NFAA _OffsetScale 0.2"));
}

// An unassigned or unsupported super-sampling shader switches the whole effect off.
TEST_F(AntialiasingTest, WithoutTheSuperSamplingShaderItSwitchesOff)
{
    AntialiasingAsPostEffect* aa = AddEffect<AntialiasingAsPostEffect>();
    // The mode is left at its default, which draws with this shader. With it assigned, the copy
    // below can only come from the missing super-sampling shader.
    aa->shaderFXAAIII = MakeShader("FXAA3");
    ConsoleCapture console;
    Frame(aa, &AntialiasingAsPostEffect::OnRenderImage, 64, 48);
    EXPECT_EQ((Lines{"Copy src -> dst"}), Sequence());
    EXPECT_FALSE(aa->isSupported);
    EXPECT_FALSE(aa->enabled());
    EXPECT_TRUE(console.Contains("The image effect Effect Camera (AntialiasingAsPostEffect) has been disabled")) << console.Text();

    // The effect stays off until enabled again. The next frame repeats the support check, so the
    // earlier failure does not stick once the shader is there.
    aa->set_enabled(true);
    aa->ssaaShader = MakeShader("SSAA");
    Frame(aa, &AntialiasingAsPostEffect::OnRenderImage, 64, 48);
    EXPECT_TRUE(Logged("Set Test/FXAA3 _EdgeSharpness 4"));
    EXPECT_TRUE(Logged("Blit src -> dst Test/FXAA3 all"));
}
} // namespace imageeffectstest
