// GlobalFog and NoiseAndGrain: two effects that draw their own screen quads with the immediate-mode
// GL interface: the fog passes the view frustum's corner rays through the quad's vertices, the
// grain lays a grid of randomly offset noise tiles over the image.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace FogAndGrainFx
{
// Both effects load their settings into a material and then emit quads in a 0 to 1 orthographic
// space, because they need per-vertex data that a plain blit does not carry. The fog rebuilds the
// camera's four corner rays on each render and gives each corner of one quad the index of its ray.
// The grain picks new random noise offsets for every tile on each draw, either straight onto the
// destination or into a smaller temporary that a second pass combines with the source. In both,
// textures and values go into the material before SetPass, and SetPass comes before the vertices.
EffectProperty kFrustumCornersWS("_FrustumCornersWS");
EffectProperty kCameraWS("_CameraWS");
EffectProperty kStartDistance("_StartDistance");
EffectProperty kY("_Y");
EffectProperty kGlobalDensity("_GlobalDensity");
EffectProperty kFogColor("_FogColor");

EffectProperty kDx11NoiseTime("_DX11NoiseTime");
EffectProperty kNoiseTex("_NoiseTex");
EffectProperty kNoisePerChannel("_NoisePerChannel");
EffectProperty kMidGrey("_MidGrey");
EffectProperty kNoiseAmount("_NoiseAmount");
EffectProperty kNoiseTilingPerChannel("_NoiseTilingPerChannel");

constexpr const char* kNoNoiseTextureText = "Noise & Grain effect failing as noise texture is not assigned. please assign.";

NoiseAndGrainStatics* Statics() { return TalvexStaticsOf<NoiseAndGrainStatics, NoiseAndGrain>(); }

KE::Vector4 Row(KE::Vector3 v) { return KE::Vector4{v.x, v.y, v.z, 0.0f}; }
KE::Vector4 Vec(KE::Vector3 v) { return KE::Vector4{v.x, v.y, v.z, 0.0f}; }
} // namespace FogAndGrainFx

void NoiseAndGrain::cctor()
{
    using namespace FogAndGrainFx;
    // DrawNoiseQuadGrid divides by this value, so it must be set before the first draw and must
    // not be zero. It is the width of one grain tile in source pixels.
    Statics()->TILE_AMOUNT = 64.0f;
}

// ---- GlobalFog ---------------------------------------------------------------------------------
void GlobalFog::ctor()
{
    PostEffectsBase::ctor();
    fogMode = FogMode_AbsoluteYAndDistance;
    // These four camera values are starting values only; OnRenderImage overwrites them from the
    // camera before using them.
    CAMERA_NEAR = 0.5f;
    CAMERA_FAR = 50.0f;
    CAMERA_FOV = 60.0f;
    CAMERA_ASPECT_RATIO = 1.333333f;
    startDistance = 200.0f;
    globalDensity = 1.0f;
    heightScale = 100.0f;
    globalFogColor = KE::Color{0.5f, 0.5f, 0.5f, 1.0f};
}

bool GlobalFog::CheckResources()
{
    CheckSupportVirtual(true);
    fogMaterial = CheckShaderAndCreateMaterialVirtual(fogShader, fogMaterial);
    return ReportUnsupported(this);
}

void GlobalFog::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace FogAndGrainFx;
    if (CopyIfUnready(this, source, destination))
        return;
    auto camera = this->camera();
    auto transform = camera->transform();
    CAMERA_NEAR = camera->nearClipPlane();
    CAMERA_FAR = camera->farClipPlane();
    CAMERA_FOV = camera->fieldOfView();
    CAMERA_ASPECT_RATIO = camera->aspect();

    const float fovWHalf = CAMERA_FOV * 0.5f;
    // The field of view is the full vertical angle in degrees, so it is halved and converted to
    // radians. For 60 degrees t is tan(30), about 0.577.
    const float t = KE::Mathf::Tan(fovWHalf * 0.017453292f);
    // toRight and toTop are half the width and half the height of the near plane, and c is the
    // vector from the camera to its centre. Adding or subtracting them gives the four near-plane
    // corners relative to the camera.
    const KE::Vector3 toRight = transform->right() * (CAMERA_NEAR * t * CAMERA_ASPECT_RATIO);
    const KE::Vector3 toTop = transform->up() * (CAMERA_NEAR * t);
    const KE::Vector3 c = transform->forward() * CAMERA_NEAR;

    KE::Vector3 topLeft = c - toRight + toTop;
    // Read the length while topLeft is still the raw near-plane corner, before the next line
    // overwrites it. Multiplying by far/near stretches the ray to the far plane: near 0.5, far 50,
    // 60 degrees and aspect 1.3333 give a length of about 0.694 and a scale of about 69.4. By
    // symmetry all four corners are equally far away, so one scale serves them all.
    const float scale = KE::Vector3::Magnitude(topLeft) * CAMERA_FAR / CAMERA_NEAR;
    topLeft = KE::Vector3_Normalize(topLeft) * scale;
    const KE::Vector3 topRight = KE::Vector3_Normalize(c + toRight + toTop) * scale;
    const KE::Vector3 bottomRight = KE::Vector3_Normalize(c + toRight - toTop) * scale;
    const KE::Vector3 bottomLeft = KE::Vector3_Normalize(c - toRight - toTop) * scale;

    KE::Matrix4x4 corners = KE::Matrix4x4::identity();
    // The row order is a contract with CustomGraphicsBlit, whose z values 0 to 3 select top left,
    // top right, bottom right and bottom left.
    corners.SetRow(0, Row(topLeft));
    corners.SetRow(1, Row(topRight));
    corners.SetRow(2, Row(bottomRight));
    corners.SetRow(3, Row(bottomLeft));

    KE::Material* material = fogMaterial;
    SetMatrix(material, kFrustumCornersWS, corners);
    SetVector(material, kCameraWS, Vec(transform->position()));
    // Reciprocals are sent so the shader can multiply, which means startDistance here and
    // heightScale below must not be zero.
    SetVector(material, kStartDistance, KE::Vector4{1.0f / startDistance, scale - startDistance, 0.0f, 0.0f});
    SetVector(material, kY, KE::Vector4{height, 1.0f / heightScale, 0.0f, 0.0f});
    SetFloat(material, kGlobalDensity, globalDensity * 0.01f);
    SetColorVector(material, kFogColor, globalFogColor);
    // The fog mode is used directly as the pass number, so its enum order must follow the shader's
    // passes.
    CustomGraphicsBlit(source, destination, material, int32_t(fogMode));
}

void GlobalFog::CustomGraphicsBlit(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, int32_t passNr)
{
    KE::RenderTexture::set_active(dest);
    SetTexture(fxMaterial, kMainTexProperty, source);
    KE::GL::PushMatrix();
    KE::GL::LoadOrtho();
    fxMaterial->SetPass(passNr);
    KE::GL::Begin(KE::GL_QUADS);
    // The z value names the frustum-corner row the vertex shader reads.
    KE::GL::MultiTexCoord2(0, 0.0f, 0.0f);
    // The corners run anticlockwise from the bottom left, so z counts down 3, 2, 1, 0 to match the
    // matrix rows. Changing a corner's position without its z would attach the wrong ray to it.
    KE::GL::Vertex3(0.0f, 0.0f, 3.0f);
    KE::GL::MultiTexCoord2(0, 1.0f, 0.0f);
    KE::GL::Vertex3(1.0f, 0.0f, 2.0f);
    KE::GL::MultiTexCoord2(0, 1.0f, 1.0f);
    KE::GL::Vertex3(1.0f, 1.0f, 1.0f);
    KE::GL::MultiTexCoord2(0, 0.0f, 1.0f);
    KE::GL::Vertex3(0.0f, 1.0f, 0.0f);
    KE::GL::End();
    KE::GL::PopMatrix();
}

// ---- NoiseAndGrain -----------------------------------------------------------------------------
void NoiseAndGrain::ctor()
{
    PostEffectsBase::ctor();
    intensityMultiplier = 0.25f;
    generalIntensity = 0.5f;
    blackIntensity = 1.0f;
    whiteIntensity = 1.0f;
    midGrey = 0.2f;
    intensities = KE::Vector3{1.0f, 1.0f, 1.0f};
    tiling = KE::Vector3{64.0f, 64.0f, 64.0f};
    monochromeTiling = 64.0f;
    filterMode = kFilterBilinear;
}

bool NoiseAndGrain::CheckResources()
{
    CheckSupportVirtual(false);
    noiseMaterial = CheckShaderAndCreateMaterialVirtual(noiseShader, noiseMaterial);
    // OnRenderImage chooses its branch with this same condition. The two must stay alike, or the
    // DX11 branch could run with a material that was never requested.
    if (dx11Grain && supportDX11)
        dx11NoiseMaterial = CheckShaderAndCreateMaterialVirtual(dx11NoiseShader, dx11NoiseMaterial);
    return ReportUnsupported(this);
}

void NoiseAndGrain::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace FogAndGrainFx;
    // A missing noise texture is tested apart from the other resources because it is the one case
    // that logs a warning. The image is passed on unchanged either way.
    if (!CheckResourcesVirtual() || !Alive(noiseTexture))
    {
        PlainCopy(source, destination);
        if (!Alive(noiseTexture))
            KE::Debug::LogWarning(kNoNoiseTextureText, transform());
        return;
    }
    // The clamped value is written back to the field. The 0.99 ceiling keeps the soft target at no
    // less than about a hundredth of the source's size per side, before rounding down.
    softness = ClampOf(softness, 0.0f, 0.99f);
    const KE::Vector3 intensities = monochrome ? KE::Vector3{1.0f, 1.0f, 1.0f} : this->intensities;
    // Holds the grey point and the slopes on either side of it: 0.2 gives 1.25 above and -5 below.
    // The setting must lie strictly between 0 and 1, since both ends divide by zero.
    const KE::Vector4 midGrey{this->midGrey, 1.0f / (1.0f - this->midGrey), -1.0f / this->midGrey, 0.0f};
    const float k = intensityMultiplier;
    const KE::Vector4 amount{generalIntensity * k, blackIntensity * k, whiteIntensity * k, 0.0f};
    const bool soft = softness > kSmallestNormal;
    // Softer grain comes from drawing into a smaller target: softness 0.5 on a 1920x1080 source
    // gives 960x540.
    auto softTarget = [this, source]() {
        const float keep = 1.0f - softness;
        return Temporary(int32_t(float(WidthOf(source)) * keep), int32_t(float(HeightOf(source)) * keep));
    };
    if (dx11Grain && supportDX11)
    {
        KE::Material* material = dx11NoiseMaterial;
        SetFloat(material, kDx11NoiseTime, float(KE::Time::frameCount()));
        // Must be set on every render, because the soft path below leaves this property pointing
        // at a temporary that has been released.
        SetTexture(material, kNoiseTex, noiseTexture);
        SetVector(material, kNoisePerChannel, Vec(intensities));
        SetVector(material, kMidGrey, midGrey);
        SetVector(material, kNoiseAmount, amount);
        if (soft)
        {
            KE::RenderTexture* tmp = softTarget();
            // Passes 2 and 3 draw the grid into the temporary and pass 4 combines it with the
            // source; passes 0 and 1 draw directly. The odd pass of each pair is the monochrome
            // one.
            DrawNoiseQuadGrid(source, tmp, material, noiseTexture, monochrome ? 3 : 2);
            SetTexture(material, kNoiseTex, tmp);
            BlitPass(source, destination, material, 4);
            Release(tmp);
        }
        else
            DrawNoiseQuadGrid(source, destination, material, noiseTexture, monochrome ? 1 : 0);
        return;
    }
    KE::Material* material = noiseMaterial;
    // Wrap and filter mode are changed on the texture object itself, so anything else using the
    // same noise texture sees them too.
    noiseTexture->set_wrapMode(0);
    noiseTexture->set_filterMode(filterMode);
    SetTexture(material, kNoiseTex, noiseTexture);
    SetVector(material, kNoisePerChannel, Vec(intensities));
    // Monochrome gives all three channels the same tiling, just as it forces equal intensities
    // above.
    const KE::Vector3 tiling = monochrome ? KE::Vector3{monochromeTiling, monochromeTiling, monochromeTiling} : this->tiling;
    SetVector(material, kNoiseTilingPerChannel, Vec(tiling));
    SetVector(material, kMidGrey, midGrey);
    SetVector(material, kNoiseAmount, amount);
    if (soft)
    {
        KE::RenderTexture* tmp = softTarget();
        // This material has its own pass numbering: 2 fills the temporary, 1 combines it and 0
        // draws directly. Monochrome needs no separate pass here.
        DrawNoiseQuadGrid(source, tmp, material, noiseTexture, 2);
        SetTexture(material, kNoiseTex, tmp);
        BlitPass(source, destination, material, 1);
        Release(tmp);
    }
    else
        DrawNoiseQuadGrid(source, destination, material, noiseTexture, 0);
}

void NoiseAndGrain::DrawNoiseQuadGrid(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, KE::Texture2D* noise, int32_t passNr)
{
    using namespace FogAndGrainFx;
    KE::RenderTexture::set_active(dest);
    const float noiseSize = float(WidthOf(noise));
    // The grid is sized from the source, not from dest, so a smaller soft target still gets the
    // same number of tiles.
    const float subDs = float(WidthOf(source)) / Statics()->TILE_AMOUNT;
    SetTexture(fxMaterial, kMainTexProperty, source);
    KE::GL::PushMatrix();
    KE::GL::LoadOrtho();
    const float aspectCorrection = float(WidthOf(source)) / float(HeightOf(source));
    const float stepSizeX = 1.0f / subDs;
    // The aspect ratio makes tiles square in pixels. For 1920x1080 and 64-pixel tiles, the steps
    // are 1/30 and about 0.0593, or 64 pixels each way, giving about 30 columns and 17 rows. The
    // last row runs past the top edge.
    const float stepSizeY = stepSizeX * aspectCorrection;
    const float texTile = noiseSize / float(WidthOf(noise));
    // The sizes cancel to 1/noiseSize, so a tile's first coordinate set spans one texel of the
    // noise texture.
    const float tile = texTile * (1.0f / noiseSize);
    fxMaterial->SetPass(passNr);
    KE::GL::Begin(KE::GL_QUADS);
    for (float x1 = 0.0f; x1 < 1.0f; x1 += stepSizeX)
    {
        for (float y1 = 0.0f; y1 < 1.0f; y1 += stepSizeY)
        {
            // Rounding down snaps the random start to a whole texel: 0.37 with a 64-texel texture
            // becomes 23/64. The width is used for both axes, so the noise texture is taken to be
            // square.
            const float tcXStart = KE::Mathf::Floor(KE::Random::Range(0.0f, 1.0f) * noiseSize) / noiseSize;
            const float tcYStart = KE::Mathf::Floor(KE::Random::Range(0.0f, 1.0f) * noiseSize) / noiseSize;
            KE::GL::MultiTexCoord2(0, tcXStart, tcYStart);
            // The second coordinate set runs from 0 to 1 across each tile, whatever its noise
            // offset. Both sets must be given before the vertex they belong to.
            KE::GL::MultiTexCoord2(1, 0.0f, 0.0f);
            KE::GL::Vertex3(x1, y1, 0.1f);
            KE::GL::MultiTexCoord2(0, tcXStart + tile, tcYStart);
            KE::GL::MultiTexCoord2(1, 1.0f, 0.0f);
            KE::GL::Vertex3(x1 + stepSizeX, y1, 0.1f);
            KE::GL::MultiTexCoord2(0, tcXStart + tile, tcYStart + tile);
            KE::GL::MultiTexCoord2(1, 1.0f, 1.0f);
            KE::GL::Vertex3(x1 + stepSizeX, y1 + stepSizeY, 0.1f);
            KE::GL::MultiTexCoord2(0, tcXStart, tcYStart + tile);
            KE::GL::MultiTexCoord2(1, 0.0f, 1.0f);
            KE::GL::Vertex3(x1, y1 + stepSizeY, 0.1f);
        }
    }
    KE::GL::End();
    KE::GL::PopMatrix();
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "FogAndGrain.talvex.h"
