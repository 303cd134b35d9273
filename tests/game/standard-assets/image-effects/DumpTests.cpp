/*
 * Renders one 64 by 48 frame of nine image effects in turn and prints what the recorder logged for
 * each, so that the sequences can be read by eye. One camera object carries the nine effects, and
 * each gets its shaders before its frame runs. Frame empties the log before it renders, so a Print
 * has to come right after the Frame it reports on. No expectation is checked here, so a changed
 * sequence does not fail the test.
 */
#include <gtest/gtest.h>
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
namespace imageeffectstest
{
using namespace StandardAssets;
class DumpTest : public ImageEffectTest
{
protected:
    // Reads the shared log as the last Frame left it; nothing is copied or cleared, so calling it
    // twice prints the same lines.
    void Print(const char* title)
    {
        // The outstanding count is 0 when the frame gave back as many temporaries as it took.
        printf("==== %s (outstanding %d)\n", title, Log().outstanding);
        for (const std::string& line : Log().lines)
            printf("%s\n", line.c_str());
    }
};
TEST_F(DumpTest, All)
{
    // The shader names given here reappear in the output as Test/Screen, Test/LensFlare and so on,
    // which tells the blits of one effect apart.
    BloomAndLensFlares* old = AddEffect<BloomAndLensFlares>();
    old->screenBlendShader = MakeShader("Screen");
    old->lensFlareShader = MakeShader("LensFlare");
    old->vignetteShader = MakeShader("Vignette");
    old->separableBlurShader = MakeShader("SeparableBlur");
    old->addBrightStuffOneOneShader = MakeShader("AddOneOne");
    old->hollywoodFlaresShader = MakeShader("Streaks");
    old->brightPassFilterShader = MakeShader("BrightPass");
    Frame(old, &BloomAndLensFlares_OnRenderImage, 64, 48);
    Print("old bloom");
    CameraMotionBlur* mb = AddEffect<CameraMotionBlur>();
    mb->shader = MakeShader("MotionBlur");
    Frame(mb, &CameraMotionBlur_OnRenderImage, 64, 48);
    Print("motion blur");
    AmbientObscurance* ao = AddEffect<AmbientObscurance>();
    ao->aoShader = MakeShader("AO");
    Frame(ao, &AmbientObscurance_OnRenderImage, 64, 48);
    Print("ao");
    AntialiasingAsPostEffect* aa = AddEffect<AntialiasingAsPostEffect>();
    aa->ssaaShader = MakeShader("SSAA");
    aa->shaderFXAAIII = MakeShader("FXAA3");
    Frame(aa, &AntialiasingAsPostEffect_OnRenderImage, 64, 48);
    Print("aa");
    ColorCorrectionLut* lut = AddEffect<ColorCorrectionLut>();
    lut->shader = MakeShader("Lut");
    Frame(lut, &ColorCorrectionLut_OnRenderImage, 64, 48);
    Print("lut");
    Blur* blur = AddEffect<Blur>();
    blur->blurShader = MakeShader("Blur");
    Frame(blur, &Blur_OnRenderImage, 64, 48);
    Print("blur");
    ContrastEnhance* ce = AddEffect<ContrastEnhance>();
    ce->separableBlurShader = MakeShader("SeparableBlur");
    ce->contrastCompositeShader = MakeShader("Composite");
    Frame(ce, &ContrastEnhance_OnRenderImage, 64, 48);
    Print("contrast");
    Crease* cr = AddEffect<Crease>();
    cr->blurShader = MakeShader("SeparableBlur");
    cr->depthFetchShader = MakeShader("DepthFetch");
    cr->creaseApplyShader = MakeShader("CreaseApply");
    Frame(cr, &Crease_OnRenderImage, 64, 48);
    Print("crease");
    DepthOfField34* dof = AddEffect<DepthOfField34>();
    dof->dofBlurShader = MakeShader("DofBlur");
    dof->dofShader = MakeShader("Dof");
    Frame(dof, &DepthOfField34_OnRenderImage, 64, 48);
    Print("dof");
}
} // namespace imageeffectstest
