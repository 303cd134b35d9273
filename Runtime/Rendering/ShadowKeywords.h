#pragma once
// How shaders learn to read shadows: the seven shadow keywords switched around each light, the
// capability tests that decide whether (soft) shadows are drawn at all, the per-split shader
// constants and the blur that softens a screen-space shadow texture.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;

// Device traits the shadow code needs beyond the capability record; the devices that differ
// from the defaults are named at each field.
struct ShadowDeviceTraits
{
    // Shadows are gathered into a screen-space texture (none of the current devices).
    bool screenSpaceShadowCollection = false;
    // Soft shadows cannot be drawn (the OpenGL ES 2.0 device, besides this flag).
    bool softShadowsUnsupported = false;
    bool bilinearNativeShadowMapsUnusable = false;
    bool nativeShadowMapsUnusableForSpotLights = false;
};
ShadowDeviceTraits& GetShadowDeviceTraits();

void SetNoShadowKeywords();
void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed);
bool CheckPlatformSupportsShadows();
bool IsSoftShadowsEnabled();
void SetShadowSplitConstants(const Matrix4x4f worldToShadow[4], const float splitDistances[5], const Vector4f splitSpheres[4]);
// clamp((width / 640) x (height / 480), 1, 2): how much the blur widens on large screens.
float GetShadowBlurScreenFactor(float screenWidth, float screenHeight);
// Blurs the screen shadow texture into a new temporary texture (the input goes back to the
// pool); returns the input itself when the blur cannot be drawn.
RenderTexture* BlurScreenShadowMap(RenderTexture* screenShadowMap, float projectionFar, float softness, float softnessFade);

// Registers the keywords and the projection-parameters property name (start-up).
void InitializeShadowKeywords();
int GetShadowProjectionParamsName();
