/*
 * Gives cameras a set of full-screen effects, each reading the source texture passed to
 * OnRenderImage and writing its result to the destination. Every struct built on PostEffectsBase
 * declares a CheckResources that answers with a bool and an OnRenderImage that draws, around
 * public settings and shaders and the materials that go with them. Quads and Triangles differ:
 * they are static suppliers of meshes and have no image step. CameraMotionBlur carries camera data
 * over from the previous frame, while DepthOfField34 and DepthOfFieldScatter declare paired
 * methods that obtain and release their textures or buffers, and those calls have to stay
 * balanced.
 */
#pragma once
// The camera image effects built on PostEffectsBase: their settings (public, defaults from the
// constructor), their private materials and state, and the operations other code calls.
#include "game/standard-assets/image-effects/PostEffectsBase.h"
#include "scripting/engine/TextureCompute.h"

namespace StandardAssets
{
// ---- Bloom and BloomAndLensFlares -----------------------------------------------------------
enum TweakMode : int32_t { TweakMode_Basic = 0, TweakMode_Complex = 1 };
// Same numbers as TweakMode but a separate type, so a value of one does not convert to the other
// without a cast. LensFlareStyle and LensflareStyle34 are related in the same way.
enum TweakMode34 : int32_t { TweakMode34_Basic = 0, TweakMode34_Complex = 1 };
enum BloomScreenBlendMode : int32_t { BloomScreenBlendMode_Screen = 0, BloomScreenBlendMode_Add = 1 };
// Shared by Bloom and BloomAndLensFlares, as is BloomScreenBlendMode, so renumbering a value
// changes both effects.
enum HDRBloomMode : int32_t { HDRBloomMode_Auto = 0, HDRBloomMode_On = 1, HDRBloomMode_Off = 2 };
enum BloomQuality : int32_t { BloomQuality_Cheap = 0, BloomQuality_High = 1 };
enum LensFlareStyle : int32_t { LensFlareStyle_Ghosting = 0, LensFlareStyle_Anamorphic = 1, LensFlareStyle_Combined = 2 };
enum LensflareStyle34 : int32_t { LensflareStyle34_Ghosting = 0, LensflareStyle34_Anamorphic = 1, LensflareStyle34_Combined = 2 };
// The string is a nested type name in Outer+Inner form, while in C++ the enums all sit directly in
// the namespace. That is also why each enumerator carries its enum's name: unscoped enumerators
// share one scope, and a bare Low or High would collide.
TALVEX_DECLARE_ENUM(TweakMode, "Bloom+TweakMode");
TALVEX_DECLARE_ENUM(TweakMode34);
TALVEX_DECLARE_ENUM(BloomScreenBlendMode, "Bloom+BloomScreenBlendMode");
TALVEX_DECLARE_ENUM(HDRBloomMode, "Bloom+HDRBloomMode");
TALVEX_DECLARE_ENUM(BloomQuality, "Bloom+BloomQuality");
TALVEX_DECLARE_ENUM(LensFlareStyle, "Bloom+LensFlareStyle");
TALVEX_DECLARE_ENUM(LensflareStyle34);

struct Bloom : PostEffectsBase
{
    TweakMode tweakMode;
    BloomScreenBlendMode screenBlendMode;
    HDRBloomMode hdr;
TALVEX_PRIVATE:
    // The setting hdr has three values and this flag two: it can hold the yes or no that
    // BloomWantsHdr returns, leaving the user's Auto in hdr untouched.
    bool doHdr;
TALVEX_PUBLIC:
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
TALVEX_PRIVATE:
    KE::Material* lensFlareMaterial;
TALVEX_PUBLIC:
    KE::Shader* screenBlendShader;
TALVEX_PRIVATE:
    KE::Material* screenBlend;
TALVEX_PUBLIC:
    // One shader and material here; BloomAndLensFlares has separate pairs for the separable blur
    // and the hollywood flares.
    KE::Shader* blurAndFlaresShader;
TALVEX_PRIVATE:
    KE::Material* blurAndFlaresMaterial;
TALVEX_PUBLIC:
    KE::Shader* brightPassFilterShader;
TALVEX_PRIVATE:
    KE::Material* brightPassFilterMaterial;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Bloom);

private:
    // Overloaded on the threshold: a Color can give each channel its own limit, a float gives one
    // limit for the picture. The type of the first argument alone decides which one runs.
    void BrightFilter(KE::Color threshColor, KE::RenderTexture* from, KE::RenderTexture* to);
    void BrightFilter(float thresh, KE::RenderTexture* from, KE::RenderTexture* to);
    void Vignette(KE::RenderTexture* from, KE::RenderTexture* to);
    void BlendFlares(KE::RenderTexture* from, KE::RenderTexture* to);
    void AddTo(float intensity_, KE::RenderTexture* from, KE::RenderTexture* to);
    void Flares(KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* F, float r);
};

// Not related to Bloom by inheritance. Methods with the same names, such as AddTo and BlendFlares,
// are separate copies; what the two really share are the free functions declared below.
struct BloomAndLensFlares : PostEffectsBase
{
    TweakMode34 tweakMode;
    BloomScreenBlendMode screenBlendMode;
    HDRBloomMode hdr;
TALVEX_PRIVATE:
    bool doHdr;
TALVEX_PUBLIC:
    float sepBlurSpread;
    // A float and not a flag, despite its name, so values between 0 and 1 can be set; BrightFilter
    // takes such an amount as its second argument.
    float useSrcAlphaAsMask;
    float bloomIntensity;
    float bloomThreshhold;
    int32_t bloomBlurIterations;
    // An explicit switch for the flares. Bloom has no such field, so code that handles both
    // effects cannot turn flares off in the same way.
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
TALVEX_PRIVATE:
    KE::Material* lensFlareMaterial;
TALVEX_PUBLIC:
    KE::Shader* vignetteShader;
TALVEX_PRIVATE:
    KE::Material* vignetteMaterial;
TALVEX_PUBLIC:
    KE::Shader* separableBlurShader;
TALVEX_PRIVATE:
    KE::Material* separableBlurMaterial;
TALVEX_PUBLIC:
    KE::Shader* addBrightStuffOneOneShader;
TALVEX_PRIVATE:
    // The material's name has an extra Blend that its shader, addBrightStuffOneOneShader, lacks; a
    // search for one name misses the other.
    KE::Material* addBrightStuffBlendOneOneMaterial;
TALVEX_PUBLIC:
    KE::Shader* screenBlendShader;
TALVEX_PRIVATE:
    KE::Material* screenBlend;
TALVEX_PUBLIC:
    KE::Shader* hollywoodFlaresShader;
TALVEX_PRIVATE:
    KE::Material* hollywoodFlaresMaterial;
TALVEX_PUBLIC:
    KE::Shader* brightPassFilterShader;
TALVEX_PRIVATE:
    KE::Material* brightPassFilterMaterial;

    void ctor();

    TALVEX_OBJECT(BloomAndLensFlares);

private:
    void BrightFilter(float thresh, float useAlphaAsMask, KE::RenderTexture* from, KE::RenderTexture* to);
    void Vignette(float amount, KE::RenderTexture* from, KE::RenderTexture* to);
    void BlendFlares(KE::RenderTexture* from, KE::RenderTexture* to);
    void AddTo(float intensity_, KE::RenderTexture* from, KE::RenderTexture* to);
    void Streaks(KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* C, float r);
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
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
    // Sits between the two other reconstruction filters, so a range test such as filterType >=
    // MotionBlurFilter_Reconstruction takes in the DX11 one as well.
    MotionBlurFilter_ReconstructionDX11 = 3,
    MotionBlurFilter_ReconstructionDisc = 4,
};
TALVEX_DECLARE_ENUM(MotionBlurFilter, "CameraMotionBlur+MotionBlurFilter");

struct CameraMotionBlur : PostEffectsBase
{
    TALVEX_STATICS(CameraMotionBlurStatics);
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
TALVEX_PRIVATE:
    // Holds the game object and not the camera, so GetTmpCam has to get the Camera from it.
    KE::GameObject* tmpCam;
TALVEX_PUBLIC:
    KE::Shader* shader;
    KE::Shader* dx11MotionBlurShader;
    // Unlike the two shaders above it, this one has no material field in the class.
    KE::Shader* replacementClear;
TALVEX_PRIVATE:
    KE::Material* motionBlurMaterial;
    KE::Material* dx11MotionBlurMaterial;
TALVEX_PUBLIC:
    KE::Texture2D* noiseTexture;
    float jitter;
    bool showVelocity;
    float showVelocityScale;
TALVEX_PRIVATE:
    // The two matrices are worth something only as a pair from different frames. If the previous
    // one were overwritten with the current one before they are compared, they would be equal and
    // no camera movement would be left to blur.
    KE::Matrix4x4 currentViewProjMat;
    KE::Matrix4x4 prevViewProjMat;
    // A frame number to compare with the engine's counter: the same number means that the frame
    // has not moved on since it was stored.
    int32_t prevFrameCount;
    bool wasActive;
    // The previous camera's axes and position, kept apart from the matrices so that turning and
    // moving can be measured separately: a pure turn changes the axes and leaves the position
    // alone.
    KE::Vector3 prevFrameForward, prevFrameRight, prevFrameUp, prevFramePos;
    // Static, so it has no object to fill; per-object defaults belong in ctor, and the shared
    // value lives in CameraMotionBlurStatics.
    static void cctor();

    void ctor();
TALVEX_PUBLIC:
    // Runs once per object, whereas OnEnable runs again after each OnDisable. Camera data stored
    // before a pause is stale afterwards, so a refresh that belongs to switching on cannot rely on
    // Start.
    TALVEX_VIRTUAL void Start();

    TALVEX_OBJECT(CameraMotionBlur);

private:
    void CalculateViewProjection();
    KE::Vector4 CameraMotionVector(KE::RenderTexture* source);
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    // Takes no arguments, so it works from the object's own state. It belongs after the last use
    // of the previous frame's values, since storing earlier would wipe out the difference being
    // drawn.
    TALVEX_VIRTUAL void Remember();
    TALVEX_VIRTUAL KE::Camera* GetTmpCam();
    TALVEX_VIRTUAL void StartFrame();
    TALVEX_VIRTUAL int32_t divRoundUp(int32_t x, int32_t d);
};
struct CameraMotionBlurStatics
{
    // Written like a constant but declared as a plain static field: the compiler does not stop
    // code from changing it, and a change would reach every CameraMotionBlur.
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
    // A texture to be supplied from outside, not a random number generator.
    KE::Texture2D* rand;
    KE::Shader* aoShader;
TALVEX_PRIVATE:
    KE::Material* aoMaterial;

    void ctor();

    TALVEX_OBJECT(AmbientObscurance);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

// ---- AntialiasingAsPostEffect ------------------------------------------------------------------
enum AAMode : int32_t
{
    // Seven modes face seven shader and material pairs below, but the names do not all line up:
    // the modes speak of PresetA and PresetB, the fields of Preset2 and Preset3. A new mode needs
    // its pair and a case in CurrentAAMaterial.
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
TALVEX_PRIVATE:
    KE::Material* ssaa;
TALVEX_PUBLIC:
    KE::Shader* dlaaShader;
TALVEX_PRIVATE:
    KE::Material* dlaa;
TALVEX_PUBLIC:
    KE::Shader* nfaaShader;
TALVEX_PRIVATE:
    KE::Material* nfaa;
TALVEX_PUBLIC:
    KE::Shader* shaderFXAAPreset2;
TALVEX_PRIVATE:
    KE::Material* materialFXAAPreset2;
TALVEX_PUBLIC:
    KE::Shader* shaderFXAAPreset3;
TALVEX_PRIVATE:
    KE::Material* materialFXAAPreset3;
TALVEX_PUBLIC:
    KE::Shader* shaderFXAAII;
TALVEX_PRIVATE:
    KE::Material* materialFXAAII;
TALVEX_PUBLIC:
    KE::Shader* shaderFXAAIII;
TALVEX_PRIVATE:
    KE::Material* materialFXAAIII;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();

    TALVEX_OBJECT(AntialiasingAsPostEffect);

private:
TALVEX_PUBLIC:
    // Has no parameter, so the answer comes from the object's state; after mode changes, a
    // material fetched earlier may no longer be the right one.
    TALVEX_VIRTUAL KE::Material* CurrentAAMaterial();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

// ---- ColorCorrectionCurves and ColorCorrectionLut ----------------------------------------------
enum ColorCorrectionMode : int32_t { ColorCorrectionMode_Simple = 0, ColorCorrectionMode_Advanced = 1 };
TALVEX_DECLARE_ENUM(ColorCorrectionMode);

struct ColorCorrectionCurves : PostEffectsBase
{
    // A shader cannot evaluate an AnimationCurve, so the curves have to reach it as textures.
    // Editing a key therefore changes nothing on screen until those textures are filled again.
    KE::AnimationCurve* redChannel;
    KE::AnimationCurve* greenChannel;
    KE::AnimationCurve* blueChannel;
    bool useDepthCorrection;
    KE::AnimationCurve* zCurve;
    KE::AnimationCurve* depthRedChannel;
    KE::AnimationCurve* depthGreenChannel;
    KE::AnimationCurve* depthBlueChannel;
TALVEX_PRIVATE:
    KE::Material* ccMaterial;
    KE::Material* ccDepthMaterial;
    KE::Material* selectiveCcMaterial;
    // Three textures stand for seven curves: the red, green and blue curves can share one texture,
    // their depth versions a second, and zCurve has its own.
    KE::Texture2D* rgbChannelTex;
    KE::Texture2D* rgbDepthChannelTex;
    KE::Texture2D* zCurveTex;
TALVEX_PUBLIC:
    float saturation;
    bool selectiveCc;
    KE::Color selectiveFromColor;
    KE::Color selectiveToColor;
    ColorCorrectionMode mode;
    // Differs from the method UpdateTextures only by the case of its first letter: this is a flag,
    // and setting it does no work at that moment.
    bool updateTextures;
    KE::Shader* colorCorrectionCurvesShader;
    KE::Shader* simpleColorCorrectionCurvesShader;
    KE::Shader* colorCorrectionSelectiveShader;
TALVEX_PRIVATE:
    // Private counterpart of updateTextures for the first run, so start-up does not depend on the
    // public flag.
    bool updateTexturesOnStartup;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Start();

    TALVEX_OBJECT(ColorCorrectionCurves);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void Awake();
    TALVEX_VIRTUAL void UpdateParameters();
    TALVEX_VIRTUAL void UpdateTextures();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

struct ColorCorrectionLut : PostEffectsBase
{
    KE::Shader* shader;
TALVEX_PRIVATE:
    KE::Material* material;
TALVEX_PUBLIC:
    // Public, while the material is private, so other code can see or replace the table. Whoever
    // replaces it has to think about who destroys the old texture.
    KE::Texture3D* converted3DLut;
    // Text and not a texture, despite its name.
    TalvexString* basedOnTempTex;

    void ctor();
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnDisable();
    // OnDisable also runs when the effect is only switched off and may come back; OnDestroy marks
    // the real end. Anything that must survive a switch-off, such as a table that is costly to
    // convert, can be released only here.
    TALVEX_VIRTUAL void OnDestroy();
    TALVEX_VIRTUAL void SetIdentityLut();
    // A flat image can fill a cube only if the texel counts agree: a cube with side 16 has 16 * 16
    // * 16 = 4096 cells, exactly what a 256 by 16 strip holds.
    TALVEX_VIRTUAL bool ValidDimensions(KE::Texture2D* tex2d);
    TALVEX_VIRTUAL void Convert(KE::Texture2D* temp2DTex, TalvexString* path);
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ColorCorrectionLut);

private:
    // Both SetIdentityLut and Convert need to end with a filled cube. The length of the array has
    // to match the third power of the side, so a side of 16 needs 4096 colours.
    void SetTable(int32_t n, TalvexArrayOf<KE::Color>* colors);
};

// ---- Blur, ContrastEnhance and Crease ----------------------------------------------------------
enum BlurType : int32_t { BlurType_StandardGauss = 0, BlurType_SgxGauss = 1 };
// DepthOfFieldScatter also has a nested enum called BlurType; in C++ that one is
// DofScatterBlurType, which leaves the plain name to this enum.
TALVEX_DECLARE_ENUM(BlurType, "Blur+BlurType");

struct Blur : PostEffectsBase
{
    int32_t downsample;
    float blurSize;
    int32_t blurIterations;
    BlurType blurType;
    KE::Shader* blurShader;
TALVEX_PRIVATE:
    KE::Material* blurMaterial;

    void ctor();

    TALVEX_OBJECT(Blur);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

struct ContrastEnhance : PostEffectsBase
{
    float intensity;
    float threshhold;
TALVEX_PRIVATE:
    // The two materials are declared before their shaders here, unlike the alternating pairs in
    // most of the effects, so take care when matching them by position.
    KE::Material* separableBlurMaterial;
    KE::Material* contrastCompositeMaterial;
TALVEX_PUBLIC:
    float blurSpread;
    KE::Shader* separableBlurShader;
    KE::Shader* contrastCompositeShader;

    void ctor();

    TALVEX_OBJECT(ContrastEnhance);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

struct Crease : PostEffectsBase
{
    float intensity;
    int32_t softness;
    float spread;
    KE::Shader* blurShader;
TALVEX_PRIVATE:
    KE::Material* blurMaterial;
TALVEX_PUBLIC:
    // The three pairs are named for a chain: fetch depth, blur it, apply the crease. The apply
    // step needs both the sharp and the blurred depth, so the blur must not overwrite its own
    // input.
    KE::Shader* depthFetchShader;
TALVEX_PRIVATE:
    KE::Material* depthFetchMaterial;
TALVEX_PUBLIC:
    KE::Shader* creaseApplyShader;
TALVEX_PRIVATE:
    KE::Material* creaseApplyMaterial;

    void ctor();

    TALVEX_OBJECT(Crease);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

// ---- DepthOfField34, Quads and Triangles -------------------------------------------------------
enum Dof34QualitySetting : int32_t { Dof34QualitySetting_OnlyBackground = 1, Dof34QualitySetting_BackgroundAndForeground = 2 };
// The numbers run against the quality: High is 2 and Low is 4, so resolution <
// DofResolution_Medium selects High. No value is 0, so a zeroed field matches no name until ctor
// has set it.
enum DofResolution : int32_t { DofResolution_High = 2, DofResolution_Medium = 3, DofResolution_Low = 4 };
// The steps are 1, 2 and 4; 3 has no name, so adding one to High does not give VeryHigh.
enum DofBlurriness : int32_t { DofBlurriness_Low = 1, DofBlurriness_High = 2, DofBlurriness_VeryHigh = 4 };
// Works as a bit mask: Background 1 | Foreground 2 = 3, which is BackgroundAndForeground. A test
// with & therefore finds the combined value too, where == would miss it.
enum BokehDestination : int32_t { BokehDestination_Background = 1, BokehDestination_Foreground = 2, BokehDestination_BackgroundAndForeground = 3 };
TALVEX_DECLARE_ENUM(Dof34QualitySetting);
TALVEX_DECLARE_ENUM(DofResolution);
TALVEX_DECLARE_ENUM(DofBlurriness);
TALVEX_DECLARE_ENUM(BokehDestination);

struct DepthOfField34 : PostEffectsBase
{
    TALVEX_STATICS(DepthOfField34Statics);
    Dof34QualitySetting quality;
    DofResolution resolution;
    // Chooses between two sets of focus settings: focalPoint and smoothness are the simple one,
    // the focalZ fields the detailed one. Edits to the set not in use can go unnoticed.
    bool simpleTweakMode;
    float focalPoint;
    float smoothness;
    float focalZDistance;
    float focalZStartCurve;
    float focalZEndCurve;
TALVEX_PRIVATE:
    // Private working values whose names differ from the public focalZStartCurve and
    // focalZEndCurve only by the Z. Mixing them up compiles, since all four are floats.
    float focalStartCurve;
    float focalEndCurve;
    float focalDistance01;
TALVEX_PUBLIC:
    KE::Transform* objectFocus;
    float focalSize;
    DofBlurriness bluriness;
    float maxBlurSpread;
    float foregroundBlurExtrude;
    KE::Shader* dofBlurShader;
TALVEX_PRIVATE:
    KE::Material* dofBlurMaterial;
TALVEX_PUBLIC:
    KE::Shader* dofShader;
TALVEX_PRIVATE:
    KE::Material* dofMaterial;
TALVEX_PUBLIC:
    bool visualize;
    BokehDestination bokehDestination;
TALVEX_PRIVATE:
    // Needs to be a float: 1280 over 720 is about 1.78, while a division of the two as integers
    // gives 1.
    float widthOverHeight;
    float oneOverBaseSize;
TALVEX_PUBLIC:
    bool bokeh;
    bool bokehSupport;
    KE::Shader* bokehShader;
    KE::Texture2D* bokehTexture;
    float bokehScale;
    float bokehIntensity;
    float bokehThreshholdContrast;
    float bokehThreshholdLuminance;
    int32_t bokehDownsample;
TALVEX_PRIVATE:
    KE::Material* bokehMaterial;
    // These six textures are working space, not settings, and are marked to stay out of saved
    // data. They are meaningful only between AllocateTextures and ReleaseTextures, so a path that
    // leaves in between has to release them first.
    TALVEX_NONSERIALIZED KE::RenderTexture* foregroundTexture;
    TALVEX_NONSERIALIZED KE::RenderTexture* mediumRezWorkTexture;
    TALVEX_NONSERIALIZED KE::RenderTexture* finalDefocus;
    TALVEX_NONSERIALIZED KE::RenderTexture* lowRezWorkTexture;
    TALVEX_NONSERIALIZED KE::RenderTexture* bokehSource;
    TALVEX_NONSERIALIZED KE::RenderTexture* bokehSource2;

    TALVEX_OBJECT(DepthOfField34);

private:
TALVEX_PRIVATE:
    static void cctor();
    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void CreateMaterials();
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
    // Takes a distance in world units. The 01 in the name marks a scaled result, like the
    // focalDistance01 field, and the two kinds of value must not be compared with each other.
    TALVEX_VIRTUAL float FocalDistance01(float worldDist);
    TALVEX_VIRTUAL int32_t GetDividerBasedOnQuality();
    // Builds on the first divider, so GetDividerBasedOnQuality has to be asked first and its
    // result passed in; AllocateTextures then takes both numbers.
    TALVEX_VIRTUAL int32_t GetLowResolutionDividerBasedOnQuality(int32_t baseDivider);
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    // Inside this class the name Blur means this method and hides the effect struct of the same
    // name, which has to be written StandardAssets::Blur here.
    TALVEX_VIRTUAL void Blur(KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread);
    TALVEX_VIRTUAL void BlurFg(KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread);
    // Unlike Blur and BlurFg it has no iteration count and takes its scratch texture from the
    // caller, who must pass one different from both from and to.
    TALVEX_VIRTUAL void BlurHex(KE::RenderTexture* from, KE::RenderTexture* to, int32_t blurPass, float spread, KE::RenderTexture* tmp);
    TALVEX_VIRTUAL void Downsample(KE::RenderTexture* from, KE::RenderTexture* to);
    TALVEX_VIRTUAL void AddBokeh(KE::RenderTexture* bokehInfo, KE::RenderTexture* tempTex, KE::RenderTexture* finalTarget);
    TALVEX_VIRTUAL void AllocateTextures(bool blurForeground, KE::RenderTexture* source, int32_t divider, int32_t lowTexDivider);
    // Counterpart of AllocateTextures. Temporary textures that are not given back pile up frame
    // after frame, so each allocation needs exactly one release.
    TALVEX_VIRTUAL void ReleaseTextures();
};
struct DepthOfField34Statics
{
TALVEX_PRIVATE:
    // Shared by all DepthOfField34 objects. The number selects a shader pass, so reordering the
    // passes in the shader requires changing it as well.
    int32_t SMOOTH_DOWNSAMPLE_PASS;
    float BOKEH_EXTRA_BLUR;
};

struct Quads : KE::TalvexBehaviour
{
    // All methods here are static, so callers need no Quads object, although the type is a
    // behaviour.
    static bool HasMeshes();
    static void Cleanup();
    static TalvexArrayOf<KE::Mesh*>* GetMeshes(int32_t totalWidth, int32_t totalHeight);

    TALVEX_OBJECT(Quads);

private:
TALVEX_PRIVATE:
    // Builds one piece of the full set, starting triOffset elements in, because one mesh may be
    // too small for a whole screen. With 16-bit indices a mesh reaches 65536 vertices, or 16384
    // quads of four, while 1280 by 720 pixels make 921600.
    static KE::Mesh* GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight);
};
struct QuadsStatics
{
TALVEX_PRIVATE:
    // Cached for all users, with currentQuads recording the amount. The two must change together,
    // or a later request could be answered with meshes for the wrong size.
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
TALVEX_PRIVATE:
    // The same split as in Quads, but with three vertices per element: 65536 vertices allow 21845
    // whole triangles, so the pieces hold more elements and their boundaries fall elsewhere.
    static KE::Mesh* GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight);
};
struct TrianglesStatics
{
TALVEX_PRIVATE:
    // A separate cache from the one in QuadsStatics: cleaning up one leaves the other in place, so
    // a full clean-up calls both Cleanup methods.
    TalvexArrayOf<KE::Mesh*>* meshes;
    int32_t currentTris;
};
// ---- DepthOfFieldScatter -----------------------------------------------------------------------
enum DofScatterBlurType : int32_t { DofScatterBlurType_DiscBlur = 0, DofScatterBlurType_DX11 = 1 };
enum BlurSampleCount : int32_t { BlurSampleCount_Low = 0, BlurSampleCount_Medium = 1, BlurSampleCount_High = 2 };
TALVEX_DECLARE_ENUM(DofScatterBlurType, "DepthOfFieldScatter+BlurType");
TALVEX_DECLARE_ENUM(BlurSampleCount, "DepthOfFieldScatter+BlurSampleCount");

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
    // A level from 0 to 2, not the number of samples taken.
    BlurSampleCount blurSampleCount;
    bool nearBlur;
    float foregroundOverlap;
    KE::Shader* dofHdrShader;
TALVEX_PRIVATE:
    KE::Material* dofHdrMaterial;
TALVEX_PUBLIC:
    KE::Shader* dx11BokehShader;
TALVEX_PRIVATE:
    // Spelled with a small b, while the shader is dx11BokehShader; a case-sensitive search for
    // dx11Bokeh does not find it.
    KE::Material* dx11bokehMaterial;
TALVEX_PUBLIC:
    float dx11BokehThreshhold;
    float dx11SpawnHeuristic;
    KE::Texture2D* dx11BokehTexture;
    float dx11BokehScale;
    float dx11BokehIntensity;
TALVEX_PRIVATE:
    float focalDistance01;
    // Compute buffers hold GPU memory that has to be released explicitly. An indirect draw reads
    // its counts from an argument buffer, so the CPU need not know how many points the GPU
    // collected.
    KE::ComputeBuffer* cbDrawArgs;
    KE::ComputeBuffer* cbPoints;
    // A private working width beside the public maxBlurSize, so an adjusted value need not
    // overwrite the user's setting.
    float internalBlurWidth;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL bool CheckResources();

    TALVEX_OBJECT(DepthOfFieldScatter);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void CreateComputeResources();
    // Clear both buffer fields along with the release, since a pointer left behind would make a
    // later null check take a released buffer for a usable one.
    TALVEX_VIRTUAL void ReleaseComputeResources();
    TALVEX_VIRTUAL float FocalDistance01(float worldDist);
    // One texture is both input and output, so its previous contents are changed for all later
    // steps. A pass should not sample the texture it is drawing to, so an update in place needs a
    // copy or a blend.
    TALVEX_VIRTUAL void WriteCoc(KE::RenderTexture* fromTo, bool fgDilate);
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
private:
    // A draw uses the material as it stands at that moment, so these inputs have to be in place
    // before DrawBokeh is called.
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
// Here the larger number is the better quality, Low 0 and High 1, the reverse of DofResolution, so
// comparisons cannot be copied between the two effects.
enum FastBloomResolution : int32_t { FastBloomResolution_Low = 0, FastBloomResolution_High = 1 };
enum FastBloomBlurType : int32_t { FastBloomBlurType_Standard = 0, FastBloomBlurType_Sgx = 1 };
TALVEX_DECLARE_ENUM(EdgeDetectMode, "EdgeDetectEffectNormals+EdgeDetectMode");
TALVEX_DECLARE_ENUM(FastBloomResolution, "FastBloom+Resolution");
TALVEX_DECLARE_ENUM(FastBloomBlurType, "FastBloom+BlurType");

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
TALVEX_PRIVATE:
    KE::Material* edgeDetectMaterial;
    // The public mode can be changed at any time without a method call. Comparing it with this
    // remembered value reveals the change, after which the two must be made equal again.
    EdgeDetectMode oldMode;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void Start();
    // The modes need different input: 0 and 1 name depth and normals, 2 and 3 depth alone, 4
    // luminance. The camera's flag has to follow whenever mode changes, not just at start.
    TALVEX_VIRTUAL void SetCameraFlag();
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(EdgeDetectEffectNormals);

private:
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
TALVEX_PRIVATE:
    KE::Material* fastBloomMaterial;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(FastBloom);

private:
};

struct Fisheye : PostEffectsBase
{
    float strengthX;
    float strengthY;
    // The shader is spelled fishEye and the material fisheye, so a case-sensitive search finds
    // only one of them.
    KE::Shader* fishEyeShader;
TALVEX_PRIVATE:
    KE::Material* fisheyeMaterial;

    void ctor();

    TALVEX_OBJECT(Fisheye);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

// ---- GlobalFog and NoiseAndGrain ---------------------------------------------------------------
enum FogMode : int32_t { FogMode_AbsoluteYAndDistance = 0, FogMode_AbsoluteY = 1, FogMode_Distance = 2, FogMode_RelativeYAndDistance = 3 };
TALVEX_DECLARE_ENUM(FogMode, "GlobalFog+FogMode");

struct GlobalFog : PostEffectsBase
{
    FogMode fogMode;
TALVEX_PRIVATE:
    // Capitals, but ordinary fields of each object. Together the four describe a view frustum:
    // with a near distance of 0.5 and a 60 degree field of view, half the near plane's height is
    // 0.5 * tan(30) = 0.29, and the aspect ratio scales that to the half width.
    float CAMERA_NEAR;
    float CAMERA_FAR;
    float CAMERA_FOV;
    float CAMERA_ASPECT_RATIO;
TALVEX_PUBLIC:
    float startDistance;
    float globalDensity;
    float heightScale;
    float height;
    KE::Color globalFogColor;
    KE::Shader* fogShader;
TALVEX_PRIVATE:
    KE::Material* fogMaterial;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    // Static, so it cannot see the fog settings or fogMaterial; the caller must put the values on
    // the material first and pass it in.
    static void CustomGraphicsBlit(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, int32_t passNr);

    TALVEX_OBJECT(GlobalFog);

private:
};

struct NoiseAndGrain : PostEffectsBase
{
    TALVEX_STATICS(NoiseAndGrainStatics);
    float intensityMultiplier;
    float generalIntensity;
    float blackIntensity;
    float whiteIntensity;
    float midGrey;
    bool dx11Grain;
    float softness;
    bool monochrome;
    // Three components allow one value for each colour channel, in tiling too; monochromeTiling is
    // a single float because one grey pattern has no channels to separate.
    KE::Vector3 intensities;
    KE::Vector3 tiling;
    float monochromeTiling;
    // A plain int32_t, so the compiler accepts numbers that match no filter mode.
    int32_t filterMode;
    KE::Texture2D* noiseTexture;
    KE::Shader* noiseShader;
TALVEX_PRIVATE:
    KE::Material* noiseMaterial;
TALVEX_PUBLIC:
    KE::Shader* dx11NoiseShader;
TALVEX_PRIVATE:
    KE::Material* dx11NoiseMaterial;

    void ctor();

    TALVEX_OBJECT(NoiseAndGrain);

private:
TALVEX_PRIVATE:
    static void cctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
    // Static like GlobalFog's blit: the noise texture and the material come as arguments, and the
    // object's own fields cannot be read here.
    static void DrawNoiseQuadGrid(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, KE::Texture2D* noise, int32_t passNr);
};
struct NoiseAndGrainStatics
{
TALVEX_PRIVATE:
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
    // An object in the scene that may be left unset or destroyed while the effect lives on, so
    // check it before using its position.
    KE::Transform* sunTransform;
    int32_t radialBlurIterations;
    KE::Color sunColor;
    float sunShaftBlurRadius;
    float sunShaftIntensity;
    // A float, so it expresses an amount and not a yes or no; useDepthTexture below is the real
    // flag.
    float useSkyBoxAlpha;
    float maxRadius;
    bool useDepthTexture;
    KE::Shader* sunShaftsShader;
    // Both materials are public here, whereas the other effects declared in this header mark
    // theirs private, so outside code can reach and replace them.
    KE::Material* sunShaftsMaterial;
    KE::Shader* simpleClearShader;
    KE::Material* simpleClearMaterial;

    void ctor();

    TALVEX_OBJECT(SunShafts);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

// ---- ScreenOverlay, TiltShiftHdr and Vignetting ------------------------------------------------
enum OverlayBlendMode : int32_t
{
    // Additive is 0 and ScreenBlend 1, the other way round from BloomScreenBlendMode and
    // ShaftsScreenBlendMode, where Screen is 0 and Add 1. Numbers must not be carried over between
    // them.
    OverlayBlendMode_Additive = 0,
    OverlayBlendMode_ScreenBlend = 1,
    OverlayBlendMode_Multiply = 2,
    OverlayBlendMode_Overlay = 3,
    OverlayBlendMode_AlphaBlend = 4,
};
// The doubled name is the enum's name as prefix plus a member that is itself called TiltShiftMode.
enum TiltShiftMode : int32_t { TiltShiftMode_TiltShiftMode = 0, TiltShiftMode_IrisMode = 1 };
enum TiltShiftQuality : int32_t { TiltShiftQuality_Preview = 0, TiltShiftQuality_Normal = 1, TiltShiftQuality_High = 2 };
enum AberrationMode : int32_t { AberrationMode_Simple = 0, AberrationMode_Advanced = 1 };
TALVEX_DECLARE_ENUM(OverlayBlendMode, "ScreenOverlay+OverlayBlendMode");
TALVEX_DECLARE_ENUM(TiltShiftMode, "TiltShiftHdr+TiltShiftMode");
TALVEX_DECLARE_ENUM(TiltShiftQuality, "TiltShiftHdr+TiltShiftQuality");
TALVEX_DECLARE_ENUM(AberrationMode, "Vignetting+AberrationMode");

struct ScreenOverlay : PostEffectsBase
{
    OverlayBlendMode blendMode;
    float intensity;
    KE::Texture2D* texture;
    KE::Shader* overlayShader;
TALVEX_PRIVATE:
    KE::Material* overlayMaterial;

    void ctor();

    TALVEX_OBJECT(ScreenOverlay);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

struct TiltShiftHdr : PostEffectsBase
{
    TiltShiftMode mode;
    TiltShiftQuality quality;
    float blurArea;
    float maxBlurSize;
    int32_t downsample;
    KE::Shader* tiltShiftShader;
TALVEX_PRIVATE:
    KE::Material* tiltShiftMaterial;

    void ctor();

    TALVEX_OBJECT(TiltShiftHdr);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

struct Vignetting : PostEffectsBase
{
    AberrationMode mode;
    float intensity;
    float chromaticAberration;
    float axialAberration;
    float blur;
    // Not the same as blurDistance two lines down; both are floats, so using one for the other
    // goes unnoticed by the compiler.
    float blurSpread;
    float luminanceDependency;
    float blurDistance;
    KE::Shader* vignetteShader;
TALVEX_PRIVATE:
    KE::Material* vignetteMaterial;
TALVEX_PUBLIC:
    KE::Shader* separableBlurShader;
TALVEX_PRIVATE:
    KE::Material* separableBlurMaterial;
TALVEX_PUBLIC:
    KE::Shader* chromAberrationShader;
TALVEX_PRIVATE:
    KE::Material* chromAberrationMaterial;

    void ctor();

    TALVEX_OBJECT(Vignetting);

private:
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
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
    // The value is the side in pixels, so it can be used as a size directly. Each step doubles the
    // side; reducing a 256 square to a single pixel takes eight halvings, a 1024 square ten.
    AdaptiveTexSize_Square16 = 16,
    AdaptiveTexSize_Square32 = 32,
    AdaptiveTexSize_Square64 = 64,
    AdaptiveTexSize_Square128 = 128,
    AdaptiveTexSize_Square256 = 256,
    AdaptiveTexSize_Square512 = 512,
    AdaptiveTexSize_Square1024 = 1024,
};
TALVEX_DECLARE_ENUM(TonemapperType, "Tonemapping+TonemapperType");
TALVEX_DECLARE_ENUM(AdaptiveTexSize, "Tonemapping+AdaptiveTexSize");

struct Tonemapping : PostEffectsBase
{
    TonemapperType type;
    AdaptiveTexSize adaptiveTextureSize;
    KE::AnimationCurve* remapCurve;
TALVEX_PRIVATE:
    // A texture is addressed from 0 to 1, so a curve that runs from 0 to 2 fits only if its input
    // is halved before the lookup.
    KE::Texture2D* curveTex;
TALVEX_PUBLIC:
    float exposureAdjustment;
    float middleGrey;
    float white;
    float adaptionSpeed;
    KE::Shader* tonemapper;
    // Public, but it reads as a status and not as a setting, so a value written from outside may
    // not last.
    bool validRenderTextureFormat;
TALVEX_PRIVATE:
    KE::Material* tonemapMaterial;
    KE::RenderTexture* rt;
    int32_t rtFormat;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL bool CheckResources();
    // Returns a number as well as working on the curve, so a caller that ignores the result may
    // sample the curve at the wrong scale.
    TALVEX_VIRTUAL float UpdateCurve();
    TALVEX_VIRTUAL bool CreateInternalRenderTexture();
    // Textures and materials created by the effect are not freed by dropping the pointer; they
    // have to be destroyed, and the fields cleared so that the next use builds them again.
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(Tonemapping);

private:
};
} // namespace StandardAssets
