#pragma once
// The camera image effects built on PostEffectsBase: their settings (public, defaults from the
// constructor), their private materials and state, and the operations other code calls.
#include "game/standard-assets/image-effects/PostEffectsBase.h"
#include "scripting/engine/TextureCompute.h"

namespace StandardAssets
{
// ---- Bloom and BloomAndLensFlares -----------------------------------------------------------
enum TweakMode : int32_t { TweakMode_Basic = 0, TweakMode_Complex = 1 };
enum TweakMode34 : int32_t { TweakMode34_Basic = 0, TweakMode34_Complex = 1 };
enum BloomScreenBlendMode : int32_t { BloomScreenBlendMode_Screen = 0, BloomScreenBlendMode_Add = 1 };
enum HDRBloomMode : int32_t { HDRBloomMode_Auto = 0, HDRBloomMode_On = 1, HDRBloomMode_Off = 2 };
enum BloomQuality : int32_t { BloomQuality_Cheap = 0, BloomQuality_High = 1 };
enum LensFlareStyle : int32_t { LensFlareStyle_Ghosting = 0, LensFlareStyle_Anamorphic = 1, LensFlareStyle_Combined = 2 };
enum LensflareStyle34 : int32_t { LensflareStyle34_Ghosting = 0, LensflareStyle34_Anamorphic = 1, LensflareStyle34_Combined = 2 };
TALVEX_DECLARE_ENUM(TweakMode);
TALVEX_DECLARE_ENUM(TweakMode34);
TALVEX_DECLARE_ENUM(BloomScreenBlendMode);
TALVEX_DECLARE_ENUM(HDRBloomMode);
TALVEX_DECLARE_ENUM(BloomQuality);
TALVEX_DECLARE_ENUM(LensFlareStyle);
TALVEX_DECLARE_ENUM(LensflareStyle34);

struct Bloom : PostEffectsBase
{
    TweakMode tweakMode;
    BloomScreenBlendMode screenBlendMode;
    HDRBloomMode hdr;
    bool doHdr;
    float sepBlurSpread;
    BloomQuality quality;
    float bloomIntensity;
    float bloomThreshhold;
    KE::Color bloomThreshholdColor;
    int32_t bloomBlurIterations;
    int32_t hollywoodFlareBlurIterations;
    float flareRotation;
    LensFlareStyle lensflareMode;
    float hollyStretchWidth;
    float lensflareIntensity;
    float lensflareThreshhold;
    float lensFlareSaturation;
    KE::Color flareColorA, flareColorB, flareColorC, flareColorD;
    float blurWidth;
    KE::Texture2D* lensFlareVignetteMask;
    KE::Shader* lensFlareShader;
    KE::Material* lensFlareMaterial;
    KE::Shader* screenBlendShader;
    KE::Material* screenBlend;
    KE::Shader* blurAndFlaresShader;
    KE::Material* blurAndFlaresMaterial;
    KE::Shader* brightPassFilterShader;
    KE::Material* brightPassFilterMaterial;

    void ctor();
    bool CheckResources();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Bloom);

private:
    void BrightFilter(KE::Color threshColor, KE::RenderTexture* from, KE::RenderTexture* to);
    void BrightFilter(float thresh, KE::RenderTexture* from, KE::RenderTexture* to);
    void Vignette(KE::RenderTexture* from, KE::RenderTexture* to);
    void BlendFlares(KE::RenderTexture* from, KE::RenderTexture* to);
    void AddTo(float intensity_, KE::RenderTexture* from, KE::RenderTexture* to);
    void Flares(KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* F, float r);
};

struct BloomAndLensFlares : PostEffectsBase
{
    TweakMode34 tweakMode;
    BloomScreenBlendMode screenBlendMode;
    HDRBloomMode hdr;
    bool doHdr;
    float sepBlurSpread;
    float useSrcAlphaAsMask;
    float bloomIntensity;
    float bloomThreshhold;
    int32_t bloomBlurIterations;
    bool lensflares;
    int32_t hollywoodFlareBlurIterations;
    LensflareStyle34 lensflareMode;
    float hollyStretchWidth;
    float lensflareIntensity;
    float lensflareThreshhold;
    KE::Color flareColorA, flareColorB, flareColorC, flareColorD;
    float blurWidth;
    KE::Texture2D* lensFlareVignetteMask;
    KE::Shader* lensFlareShader;
    KE::Material* lensFlareMaterial;
    KE::Shader* vignetteShader;
    KE::Material* vignetteMaterial;
    KE::Shader* separableBlurShader;
    KE::Material* separableBlurMaterial;
    KE::Shader* addBrightStuffOneOneShader;
    KE::Material* addBrightStuffBlendOneOneMaterial;
    KE::Shader* screenBlendShader;
    KE::Material* screenBlend;
    KE::Shader* hollywoodFlaresShader;
    KE::Material* hollywoodFlaresMaterial;
    KE::Shader* brightPassFilterShader;
    KE::Material* brightPassFilterMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(BloomAndLensFlares);

private:
    void BrightFilter(float thresh, float useAlphaAsMask, KE::RenderTexture* from, KE::RenderTexture* to);
    void Vignette(float amount, KE::RenderTexture* from, KE::RenderTexture* to);
    void BlendFlares(KE::RenderTexture* from, KE::RenderTexture* to);
    void AddTo(float intensity_, KE::RenderTexture* from, KE::RenderTexture* to);
    void Streaks(KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* C, float r);
    bool CheckResources();
};
// The ghost colours both blooms start with.
void BloomDefaultFlareColors(KE::Color& a, KE::Color& b, KE::Color& c, KE::Color& d);
// Both blooms' flare blend: the lens-flare material's four colours (each times the intensity),
// then from into to with every pass; Bloom marks the restore first, the older bloom does not.
void BloomBlendFlares(KE::Material* lensFlare, const KE::Color (&colors)[4], float intensity, KE::RenderTexture* from, KE::RenderTexture* to,
                      bool markRestore);
// Whether a bloom frame works in half floats (both blooms decide alike).
bool BloomWantsHdr(PostEffectsBase* self, HDRBloomMode hdr, KE::RenderTexture* source);

// ---- CameraMotionBlur -------------------------------------------------------------------------
enum MotionBlurFilter : int32_t
{
    MotionBlurFilter_CameraMotion = 0,
    MotionBlurFilter_LocalBlur = 1,
    MotionBlurFilter_Reconstruction = 2,
    MotionBlurFilter_ReconstructionDX11 = 3,
    MotionBlurFilter_ReconstructionDisc = 4,
};
TALVEX_DECLARE_ENUM(MotionBlurFilter);

struct CameraMotionBlur : PostEffectsBase
{
    MotionBlurFilter filterType;
    bool preview;
    KE::Vector3 previewScale;
    float movementScale;
    float rotationScale;
    float maxVelocity;
    float minVelocity;
    float velocityScale;
    float softZDistance;
    int32_t velocityDownsample;
    KE::LayerMask excludeLayers;
    KE::GameObject* tmpCam;
    KE::Shader* shader;
    KE::Shader* dx11MotionBlurShader;
    KE::Shader* replacementClear;
    KE::Material* motionBlurMaterial;
    KE::Material* dx11MotionBlurMaterial;
    KE::Texture2D* noiseTexture;
    float jitter;
    bool showVelocity;
    float showVelocityScale;
    KE::Matrix4x4 currentViewProjMat;
    KE::Matrix4x4 prevViewProjMat;
    int32_t prevFrameCount;
    bool wasActive;
    KE::Vector3 prevFrameForward, prevFrameRight, prevFrameUp, prevFramePos;

    void ctor();
    void Start();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    void OnDisable();
    int32_t divRoundUp(int32_t x, int32_t d);

    TALVEX_OBJECT(CameraMotionBlur);

private:
    void CalculateViewProjection();
    KE::Vector4 CameraMotionVector(KE::RenderTexture* source);
    static void cctor();
    void Remember();
    void OnEnable();
    bool CheckResources();
    void StartFrame();
    KE::Camera* GetTmpCam();
};
struct CameraMotionBlurStatics
{
    int32_t MAX_RADIUS;
};

// ---- AmbientObscurance -------------------------------------------------------------------------
struct AmbientObscurance : PostEffectsBase
{
    float intensity;
    float radius;
    int32_t blurIterations;
    float blurFilterDistance;
    int32_t downsample;
    KE::Texture2D* rand;
    KE::Shader* aoShader;
    KE::Material* aoMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(AmbientObscurance);

private:
    bool CheckResources();
    void OnDisable();
};

// ---- AntialiasingAsPostEffect ------------------------------------------------------------------
enum AAMode : int32_t
{
    AAMode_FXAA2 = 0,
    AAMode_FXAA3Console = 1,
    AAMode_FXAA1PresetA = 2,
    AAMode_FXAA1PresetB = 3,
    AAMode_NFAA = 4,
    AAMode_SSAA = 5,
    AAMode_DLAA = 6,
};
TALVEX_DECLARE_ENUM(AAMode);

struct AntialiasingAsPostEffect : PostEffectsBase
{
    AAMode mode;
    bool showGeneratedNormals;
    float offsetScale;
    float blurRadius;
    float edgeThresholdMin;
    float edgeThreshold;
    float edgeSharpness;
    bool dlaaSharp;
    KE::Shader* ssaaShader;
    KE::Material* ssaa;
    KE::Shader* dlaaShader;
    KE::Material* dlaa;
    KE::Shader* nfaaShader;
    KE::Material* nfaa;
    KE::Shader* shaderFXAAPreset2;
    KE::Material* materialFXAAPreset2;
    KE::Shader* shaderFXAAPreset3;
    KE::Material* materialFXAAPreset3;
    KE::Shader* shaderFXAAII;
    KE::Material* materialFXAAII;
    KE::Shader* shaderFXAAIII;
    KE::Material* materialFXAAIII;

    void ctor();
    bool CheckResources();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(AntialiasingAsPostEffect);

private:
    KE::Material* CurrentAAMaterial();
};

// ---- ColorCorrectionCurves and ColorCorrectionLut ----------------------------------------------
enum ColorCorrectionMode : int32_t { ColorCorrectionMode_Simple = 0, ColorCorrectionMode_Advanced = 1 };
TALVEX_DECLARE_ENUM(ColorCorrectionMode);

struct ColorCorrectionCurves : PostEffectsBase
{
    KE::AnimationCurve* redChannel;
    KE::AnimationCurve* greenChannel;
    KE::AnimationCurve* blueChannel;
    bool useDepthCorrection;
    KE::AnimationCurve* zCurve;
    KE::AnimationCurve* depthRedChannel;
    KE::AnimationCurve* depthGreenChannel;
    KE::AnimationCurve* depthBlueChannel;
    KE::Material* ccMaterial;
    KE::Material* ccDepthMaterial;
    KE::Material* selectiveCcMaterial;
    KE::Texture2D* rgbChannelTex;
    KE::Texture2D* rgbDepthChannelTex;
    KE::Texture2D* zCurveTex;
    float saturation;
    bool selectiveCc;
    KE::Color selectiveFromColor;
    KE::Color selectiveToColor;
    ColorCorrectionMode mode;
    bool updateTextures;
    KE::Shader* colorCorrectionCurvesShader;
    KE::Shader* simpleColorCorrectionCurvesShader;
    KE::Shader* colorCorrectionSelectiveShader;
    bool updateTexturesOnStartup;

    void ctor();
    void Start();
    void UpdateParameters();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ColorCorrectionCurves);

private:
    void Awake();
    bool CheckResources();
    void UpdateTextures();
};

struct ColorCorrectionLut : PostEffectsBase
{
    KE::Shader* shader;
    KE::Material* material;
    KE::Texture3D* converted3DLut;
    TalvexString* basedOnTempTex;

    void ctor();
    void SetIdentityLut();
    bool ValidDimensions(KE::Texture2D* tex2d);
    void Convert(KE::Texture2D* temp2DTex, TalvexString* path);
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ColorCorrectionLut);

private:
    bool CheckResources();
    void OnDisable();
    void OnDestroy();
    void SetTable(int32_t n, TalvexArrayOf<KE::Color>* colors);
};

// ---- Blur, ContrastEnhance and Crease ----------------------------------------------------------
enum BlurType : int32_t { BlurType_StandardGauss = 0, BlurType_SgxGauss = 1 };
TALVEX_DECLARE_ENUM(BlurType);

struct Blur : PostEffectsBase
{
    int32_t downsample;
    float blurSize;
    int32_t blurIterations;
    BlurType blurType;
    KE::Shader* blurShader;
    KE::Material* blurMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Blur);

private:
    bool CheckResources();
    void OnDisable();
};

struct ContrastEnhance : PostEffectsBase
{
    float intensity;
    float threshhold;
    KE::Material* separableBlurMaterial;
    KE::Material* contrastCompositeMaterial;
    float blurSpread;
    KE::Shader* separableBlurShader;
    KE::Shader* contrastCompositeShader;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ContrastEnhance);

private:
    bool CheckResources();
};

struct Crease : PostEffectsBase
{
    float intensity;
    int32_t softness;
    float spread;
    KE::Shader* blurShader;
    KE::Material* blurMaterial;
    KE::Shader* depthFetchShader;
    KE::Material* depthFetchMaterial;
    KE::Shader* creaseApplyShader;
    KE::Material* creaseApplyMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Crease);

private:
    bool CheckResources();
};

// ---- DepthOfField34, Quads and Triangles -------------------------------------------------------
enum Dof34QualitySetting : int32_t { Dof34QualitySetting_OnlyBackground = 1, Dof34QualitySetting_BackgroundAndForeground = 2 };
enum DofResolution : int32_t { DofResolution_High = 2, DofResolution_Medium = 3, DofResolution_Low = 4 };
enum DofBlurriness : int32_t { DofBlurriness_Low = 1, DofBlurriness_High = 2, DofBlurriness_VeryHigh = 4 };
enum BokehDestination : int32_t { BokehDestination_Background = 1, BokehDestination_Foreground = 2, BokehDestination_BackgroundAndForeground = 3 };
TALVEX_DECLARE_ENUM(Dof34QualitySetting);
TALVEX_DECLARE_ENUM(DofResolution);
TALVEX_DECLARE_ENUM(DofBlurriness);
TALVEX_DECLARE_ENUM(BokehDestination);

struct DepthOfField34 : PostEffectsBase
{
    Dof34QualitySetting quality;
    DofResolution resolution;
    bool simpleTweakMode;
    float focalPoint;
    float smoothness;
    float focalZDistance;
    float focalZStartCurve;
    float focalZEndCurve;
    float focalStartCurve;
    float focalEndCurve;
    float focalDistance01;
    KE::Transform* objectFocus;
    float focalSize;
    DofBlurriness bluriness;
    float maxBlurSpread;
    float foregroundBlurExtrude;
    KE::Shader* dofBlurShader;
    KE::Material* dofBlurMaterial;
    KE::Shader* dofShader;
    KE::Material* dofMaterial;
    bool visualize;
    BokehDestination bokehDestination;
    float widthOverHeight;
    float oneOverBaseSize;
    bool bokeh;
    bool bokehSupport;
    KE::Shader* bokehShader;
    KE::Texture2D* bokehTexture;
    float bokehScale;
    float bokehIntensity;
    float bokehThreshholdContrast;
    float bokehThreshholdLuminance;
    int32_t bokehDownsample;
    KE::Material* bokehMaterial;
    KE::RenderTexture* foregroundTexture;
    KE::RenderTexture* mediumRezWorkTexture;
    KE::RenderTexture* finalDefocus;
    KE::RenderTexture* lowRezWorkTexture;
    KE::RenderTexture* bokehSource;
    KE::RenderTexture* bokehSource2;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    int32_t GetDividerBasedOnQuality();
    int32_t GetLowResolutionDividerBasedOnQuality(int32_t baseDivider);

    TALVEX_OBJECT(DepthOfField34);

private:
    static void cctor();
    void CreateMaterials();
    bool CheckResources();
    void OnEnable();
    void OnDisable();
    float FocalDistance01(float worldDist);
    void BlurHex(KE::RenderTexture* from, KE::RenderTexture* to, int32_t blurPass, float spread, KE::RenderTexture* tmp);
    void Blur(KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread);
    void BlurFg(KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread);
    void Downsample(KE::RenderTexture* from, KE::RenderTexture* to);
    void AddBokeh(KE::RenderTexture* bokehInfo, KE::RenderTexture* tempTex, KE::RenderTexture* finalTarget);
    void AllocateTextures(bool blurForeground, KE::RenderTexture* source, int32_t divider, int32_t lowTexDivider);
    void ReleaseTextures();
};
struct DepthOfField34Statics
{
    int32_t SMOOTH_DOWNSAMPLE_PASS;
    float BOKEH_EXTRA_BLUR;
};

struct Quads : KE::TalvexBehaviour
{
    static bool HasMeshes();
    static void Cleanup();
    static TalvexArrayOf<KE::Mesh*>* GetMeshes(int32_t totalWidth, int32_t totalHeight);

    TALVEX_OBJECT(Quads);

private:
    static KE::Mesh* GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight);
};
struct QuadsStatics
{
    TalvexArrayOf<KE::Mesh*>* meshes;
    int32_t currentQuads;
};

struct Triangles : KE::TalvexBehaviour
{
    static bool HasMeshes();
    static void Cleanup();
    static TalvexArrayOf<KE::Mesh*>* GetMeshes(int32_t totalWidth, int32_t totalHeight);

    TALVEX_OBJECT(Triangles);

private:
    static KE::Mesh* GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight);
};
struct TrianglesStatics
{
    TalvexArrayOf<KE::Mesh*>* meshes;
    int32_t currentTris;
};
// ---- DepthOfFieldScatter -----------------------------------------------------------------------
enum DofScatterBlurType : int32_t { DofScatterBlurType_DiscBlur = 0, DofScatterBlurType_DX11 = 1 };
enum BlurSampleCount : int32_t { BlurSampleCount_Low = 0, BlurSampleCount_Medium = 1, BlurSampleCount_High = 2 };
TALVEX_DECLARE_ENUM(DofScatterBlurType);
TALVEX_DECLARE_ENUM(BlurSampleCount);

struct DepthOfFieldScatter : PostEffectsBase
{
    bool visualizeFocus;
    float focalLength;
    float focalSize;
    float aperture;
    KE::Transform* focalTransform;
    float maxBlurSize;
    bool highResolution;
    DofScatterBlurType blurType;
    BlurSampleCount blurSampleCount;
    bool nearBlur;
    float foregroundOverlap;
    KE::Shader* dofHdrShader;
    KE::Material* dofHdrMaterial;
    KE::Shader* dx11BokehShader;
    KE::Material* dx11bokehMaterial;
    float dx11BokehThreshhold;
    float dx11SpawnHeuristic;
    KE::Texture2D* dx11BokehTexture;
    float dx11BokehScale;
    float dx11BokehIntensity;
    float focalDistance01;
    KE::ComputeBuffer* cbDrawArgs;
    KE::ComputeBuffer* cbPoints;
    float internalBlurWidth;

    void ctor();
    void OnEnable();
    void OnDisable();
    bool CheckResources();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(DepthOfFieldScatter);

private:
    void CreateComputeResources();
    void ReleaseComputeResources();
    float FocalDistance01(float worldDist);
    void WriteCoc(KE::RenderTexture* fromTo, bool fgDilate);
    void SetBokehInputs(KE::RenderTexture* blurred, KE::RenderTexture* foreground);
    void DrawBokeh(KE::RenderTexture* target, KE::RenderTexture* sized, int32_t pass);
};

// ---- EdgeDetectEffectNormals, FastBloom and Fisheye --------------------------------------------
enum EdgeDetectMode : int32_t
{
    EdgeDetectMode_TriangleDepthNormals = 0,
    EdgeDetectMode_RobertsCrossDepthNormals = 1,
    EdgeDetectMode_SobelDepth = 2,
    EdgeDetectMode_SobelDepthThin = 3,
    EdgeDetectMode_TriangleLuminance = 4,
};
enum FastBloomResolution : int32_t { FastBloomResolution_Low = 0, FastBloomResolution_High = 1 };
enum FastBloomBlurType : int32_t { FastBloomBlurType_Standard = 0, FastBloomBlurType_Sgx = 1 };
TALVEX_DECLARE_ENUM(EdgeDetectMode);
TALVEX_DECLARE_ENUM(FastBloomResolution);
TALVEX_DECLARE_ENUM(FastBloomBlurType);

struct EdgeDetectEffectNormals : PostEffectsBase
{
    EdgeDetectMode mode;
    float sensitivityDepth;
    float sensitivityNormals;
    float lumThreshhold;
    float edgeExp;
    float sampleDist;
    float edgesOnly;
    KE::Color edgesOnlyBgColor;
    KE::Shader* edgeDetectShader;
    KE::Material* edgeDetectMaterial;
    EdgeDetectMode oldMode;

    void ctor();
    void Start();
    void OnEnable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(EdgeDetectEffectNormals);

private:
    void SetCameraFlag();
    bool CheckResources();
};

struct FastBloom : PostEffectsBase
{
    float threshhold;
    float intensity;
    float blurSize;
    FastBloomResolution resolution;
    int32_t blurIterations;
    FastBloomBlurType blurType;
    KE::Shader* fastBloomShader;
    KE::Material* fastBloomMaterial;

    void ctor();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(FastBloom);

private:
    bool CheckResources();
};

struct Fisheye : PostEffectsBase
{
    float strengthX;
    float strengthY;
    KE::Shader* fishEyeShader;
    KE::Material* fisheyeMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Fisheye);

private:
    bool CheckResources();
};

// ---- GlobalFog and NoiseAndGrain ---------------------------------------------------------------
enum FogMode : int32_t { FogMode_AbsoluteYAndDistance = 0, FogMode_AbsoluteY = 1, FogMode_Distance = 2, FogMode_RelativeYAndDistance = 3 };
TALVEX_DECLARE_ENUM(FogMode);

struct GlobalFog : PostEffectsBase
{
    FogMode fogMode;
    float CAMERA_NEAR;
    float CAMERA_FAR;
    float CAMERA_FOV;
    float CAMERA_ASPECT_RATIO;
    float startDistance;
    float globalDensity;
    float heightScale;
    float height;
    KE::Color globalFogColor;
    KE::Shader* fogShader;
    KE::Material* fogMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    static void CustomGraphicsBlit(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, int32_t passNr);

    TALVEX_OBJECT(GlobalFog);

private:
    bool CheckResources();
};

struct NoiseAndGrain : PostEffectsBase
{
    float intensityMultiplier;
    float generalIntensity;
    float blackIntensity;
    float whiteIntensity;
    float midGrey;
    bool dx11Grain;
    float softness;
    bool monochrome;
    KE::Vector3 intensities;
    KE::Vector3 tiling;
    float monochromeTiling;
    int32_t filterMode;
    KE::Texture2D* noiseTexture;
    KE::Shader* noiseShader;
    KE::Material* noiseMaterial;
    KE::Shader* dx11NoiseShader;
    KE::Material* dx11NoiseMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    static void DrawNoiseQuadGrid(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, KE::Texture2D* noise, int32_t passNr);

    TALVEX_OBJECT(NoiseAndGrain);

private:
    static void cctor();
    bool CheckResources();
};
struct NoiseAndGrainStatics
{
    float TILE_AMOUNT;
};

// ---- SunShafts ---------------------------------------------------------------------------------
enum SunShaftsResolution : int32_t { SunShaftsResolution_Low = 0, SunShaftsResolution_Normal = 1, SunShaftsResolution_High = 2 };
enum ShaftsScreenBlendMode : int32_t { ShaftsScreenBlendMode_Screen = 0, ShaftsScreenBlendMode_Add = 1 };
TALVEX_DECLARE_ENUM(SunShaftsResolution);
TALVEX_DECLARE_ENUM(ShaftsScreenBlendMode);

struct SunShafts : PostEffectsBase
{
    SunShaftsResolution resolution;
    ShaftsScreenBlendMode screenBlendMode;
    KE::Transform* sunTransform;
    int32_t radialBlurIterations;
    KE::Color sunColor;
    float sunShaftBlurRadius;
    float sunShaftIntensity;
    float useSkyBoxAlpha;
    float maxRadius;
    bool useDepthTexture;
    KE::Shader* sunShaftsShader;
    KE::Material* sunShaftsMaterial;
    KE::Shader* simpleClearShader;
    KE::Material* simpleClearMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(SunShafts);

private:
    bool CheckResources();
};

// ---- ScreenOverlay, TiltShiftHdr and Vignetting ------------------------------------------------
enum OverlayBlendMode : int32_t
{
    OverlayBlendMode_Additive = 0,
    OverlayBlendMode_ScreenBlend = 1,
    OverlayBlendMode_Multiply = 2,
    OverlayBlendMode_Overlay = 3,
    OverlayBlendMode_AlphaBlend = 4,
};
enum TiltShiftMode : int32_t { TiltShiftMode_TiltShiftMode = 0, TiltShiftMode_IrisMode = 1 };
enum TiltShiftQuality : int32_t { TiltShiftQuality_Preview = 0, TiltShiftQuality_Normal = 1, TiltShiftQuality_High = 2 };
enum AberrationMode : int32_t { AberrationMode_Simple = 0, AberrationMode_Advanced = 1 };
TALVEX_DECLARE_ENUM(OverlayBlendMode);
TALVEX_DECLARE_ENUM(TiltShiftMode);
TALVEX_DECLARE_ENUM(TiltShiftQuality);
TALVEX_DECLARE_ENUM(AberrationMode);

struct ScreenOverlay : PostEffectsBase
{
    OverlayBlendMode blendMode;
    float intensity;
    KE::Texture2D* texture;
    KE::Shader* overlayShader;
    KE::Material* overlayMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ScreenOverlay);

private:
    bool CheckResources();
};

struct TiltShiftHdr : PostEffectsBase
{
    TiltShiftMode mode;
    TiltShiftQuality quality;
    float blurArea;
    float maxBlurSize;
    int32_t downsample;
    KE::Shader* tiltShiftShader;
    KE::Material* tiltShiftMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(TiltShiftHdr);

private:
    bool CheckResources();
};

struct Vignetting : PostEffectsBase
{
    AberrationMode mode;
    float intensity;
    float chromaticAberration;
    float axialAberration;
    float blur;
    float blurSpread;
    float luminanceDependency;
    float blurDistance;
    KE::Shader* vignetteShader;
    KE::Material* vignetteMaterial;
    KE::Shader* separableBlurShader;
    KE::Material* separableBlurMaterial;
    KE::Shader* chromAberrationShader;
    KE::Material* chromAberrationMaterial;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Vignetting);

private:
    bool CheckResources();
};

// ---- Tonemapping -------------------------------------------------------------------------------
enum TonemapperType : int32_t
{
    TonemapperType_SimpleReinhard = 0,
    TonemapperType_UserCurve = 1,
    TonemapperType_Hable = 2,
    TonemapperType_Photographic = 3,
    TonemapperType_OptimizedHejiDawson = 4,
    TonemapperType_AdaptiveReinhard = 5,
    TonemapperType_AdaptiveReinhardAutoWhite = 6,
};
enum AdaptiveTexSize : int32_t
{
    AdaptiveTexSize_Square16 = 16,
    AdaptiveTexSize_Square32 = 32,
    AdaptiveTexSize_Square64 = 64,
    AdaptiveTexSize_Square128 = 128,
    AdaptiveTexSize_Square256 = 256,
    AdaptiveTexSize_Square512 = 512,
    AdaptiveTexSize_Square1024 = 1024,
};
TALVEX_DECLARE_ENUM(TonemapperType);
TALVEX_DECLARE_ENUM(AdaptiveTexSize);

struct Tonemapping : PostEffectsBase
{
    TonemapperType type;
    AdaptiveTexSize adaptiveTextureSize;
    KE::AnimationCurve* remapCurve;
    KE::Texture2D* curveTex;
    float exposureAdjustment;
    float middleGrey;
    float white;
    float adaptionSpeed;
    KE::Shader* tonemapper;
    bool validRenderTextureFormat;
    KE::Material* tonemapMaterial;
    KE::RenderTexture* rt;
    int32_t rtFormat;

    void ctor();
    bool CheckResources();
    float UpdateCurve();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Tonemapping);

private:
    bool CreateInternalRenderTexture();
};
} // namespace StandardAssets
