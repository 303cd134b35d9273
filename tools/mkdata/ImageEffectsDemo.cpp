/*
 * Builds a demo level for image effects: shader texts, generated textures, a few cubes and
 * spheres, and one camera that carries the effects as disabled behaviours. Each shader starts as a
 * list of passes, which ShaderText turns into shader text and WriteEffectShaders parses and stores
 * as a Shader object. The attach functions then look those objects up by name and put them into
 * the effects' fields, so the name strings tie the two halves together. Order matters: the shaders
 * must exist before any effect is attached, and the textures before the second set of effects.
 * Pass lists hold bare pointers to GLSL text, so text assembled at run time is kept in static
 * storage.
 */
#include "tools/mkdata/ImageEffectsDemo.h"
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/ShadowReceiverProgram.h"

namespace
{
namespace SA = StandardAssets;

// ---- The effects' shaders --------------------------------------------------------------------
// Every pass draws the blit's quad: the vertex stage passes the texture coordinate on, and each
// fragment stage below reads "_MainTex" (and its "_MainTex_TexelSize") through TEX2D.
const char* const kBlitVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
VARYING highp vec2 uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy;
}
)";
// ShaderText puts this in front of every fragment body, so a body must not declare these names
// again. The texel size holds one texel's width and height in xy and the image's size in pixels in
// zw, which is how the velocity pass converts between units.
const char* const kFragmentHead = R"(VARYING highp vec2 uv;
uniform sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
const highp vec3 kLuma = vec3(0.22, 0.707, 0.071);
)";

// The pointers are not owned. They must stay valid until ShaderText has copied the text, which is
// after the function that built the list has returned; this is why assembled variants live in
// static strings or in a static deque.
struct Pass
{
    // Pasted unchanged into the pass after the fixed state. Use an empty string for no extra
    // state, as a null pointer cannot be appended to the text.
    const char* state;    // render state beyond the blit's own (blend, colour mask)
    const char* fragment; // after kFragmentHead
    // An entry with two initialisers gets the plain blit. A vertex stage given here must write uv
    // and every further varying its fragment reads, or the program does not link.
    const char* vertex = kBlitVertex;
};

// Also fills the slots of a pass list that need nothing more than a plain blit, so that the
// entries after them keep their pass index.
const char* const kCopy = "void main() { FRAG_COLOR = TEX2D(_MainTex, uv); }\n";
// The taps lie half a source texel from the pixel's centre on both diagonals. When halving, that
// hits four texel centres: from 4 texels to 2 pixels, pixel 0 has uv 0.25 and the offset is 0.125,
// so it reads at 0.125 and 0.375, the centres of texels 0 and 1.
const char* const kFourTaps = R"(void main() {
  highp vec2 t = _MainTex_TexelSize.xy * 0.5;
  FRAG_COLOR = 0.25 * (TEX2D(_MainTex, uv + vec2(t.x, t.y)) + TEX2D(_MainTex, uv - vec2(t.x, t.y)) +
                       TEX2D(_MainTex, uv + vec2(t.x, -t.y)) + TEX2D(_MainTex, uv - vec2(t.x, -t.y)));
}
)";
// Seven taps along "_Offsets" (in texture units), Gaussian weights.
const char* const kSeparable = R"(uniform highp vec4 _Offsets;
void main() {
  highp vec2 o = _Offsets.xy;
  FRAG_COLOR = 0.324 * TEX2D(_MainTex, uv) + 0.232 * (TEX2D(_MainTex, uv + o) + TEX2D(_MainTex, uv - o)) +
               0.0855 * (TEX2D(_MainTex, uv + 2.0 * o) + TEX2D(_MainTex, uv - 2.0 * o)) +
               0.0205 * (TEX2D(_MainTex, uv + 3.0 * o) + TEX2D(_MainTex, uv - 3.0 * o));
}
)";
// The same weights in five taps: each pair of neighbours at one and two offsets is one bilinear
// tap at their weighted mean distance (bloom's blurs, at quarter size, run many times a frame).
const char* const kSeparableFive = R"(uniform highp vec4 _Offsets;
void main() {
  highp vec2 o = _Offsets.xy;
  FRAG_COLOR = 0.324 * TEX2D(_MainTex, uv) + 0.3175 * (TEX2D(_MainTex, uv + 1.2693 * o) + TEX2D(_MainTex, uv - 1.2693 * o)) +
               0.0205 * (TEX2D(_MainTex, uv + 3.0 * o) + TEX2D(_MainTex, uv - 3.0 * o));
}
)";
// The pass's output is added to what the target already holds, so the target must contain valid
// content before such a pass draws.
const char* const kAddOne = "Blend One One";

// Bloom's screen blend: composites, downsamples, masked vignettes, add-to and accumulation.
std::vector<Pass> ScreenBlendPasses()
{
    // The blit's source is the bloom and _ColorBuffer is the picture. With SCREEN defined, two
    // values of 0.5 give 1 - 0.5 * 0.5 = 0.75 and inputs within 0 to 1 cannot exceed 1; without it
    // they are added to 1.0.
    const char* composite = R"(uniform sampler2D _ColorBuffer;
uniform highp float _Intensity;
void main() {
  highp vec4 bloom = TEX2D(_MainTex, uv) * _Intensity;
#ifdef HAS_FETCH
  // The image has the destination's size: its texel, unfiltered.
  highp vec4 image = texelFetch(_ColorBuffer, ivec2(uv * vec2(textureSize(_ColorBuffer, 0))), 0);
#else
  highp vec4 image = TEX2D(_ColorBuffer, uv);
#endif
#ifdef SCREEN
  FRAG_COLOR = 1.0 - (1.0 - bloom) * (1.0 - image);
#else
  FRAG_COLOR = image + bloom;
#endif
}
)";
    // Static, because the returned passes keep the pointer from c_str(). The define has to stand
    // before the body, whose #ifdef reads it.
    static const std::string screen = std::string("#define SCREEN 1\n") + composite;
    const char* masked = "uniform sampler2D _ColorBuffer;\nvoid main() { FRAG_COLOR = TEX2D(_MainTex, uv) * TEX2D(_ColorBuffer, uv); }\n";
    // Outputs only the mask. The pass's Blend DstColor Zero multiplies it with the colour already
    // in the target, so the target is masked without being read as a texture.
    const char* maskInPlace = "uniform sampler2D _ColorBuffer;\nvoid main() { FRAG_COLOR = TEX2D(_ColorBuffer, uv); }\n";
    // Relies on the additive blend of its pass: the shader only scales the source, and the blend
    // adds it to the target.
    const char* addTo = "uniform highp float _Intensity;\nvoid main() { FRAG_COLOR = TEX2D(_MainTex, uv) * _Intensity; }\n";
    // Halving: the bilinear tap at the corner of a half-size pixel's four texels is their mean.
    return {{"", screen.c_str()}, {"", composite},         {"", kCopy},        {"", masked},   {"", kCopy}, {"", kCopy},
            {"", kFourTaps},      {"Blend DstColor Zero", maskInPlace}, {"", kCopy}, {kAddOne, addTo}, {"Blend One One", kCopy}};
}

// The threshold is subtracted per channel, alpha included, and the floor of zero keeps dark
// channels from going negative: with a threshold of 0.5, 0.8 becomes 0.3 and 0.4 becomes 0. The
// shader holds this pass twice, so pass indices 0 and 1 give the same result.
const char* const kBrightPass = R"(uniform highp vec4 _Threshhold;
void main() { FRAG_COLOR = max(TEX2D(_MainTex, uv) - _Threshhold, vec4(0.0)); }
)";
// x is the threshold and y the gain: with 0.5 and 2, a channel of 0.75 becomes 0.5.
// _UseSrcAlphaAsMask fades between ignoring the source's alpha at 0 and multiplying by it at 1.
const char* const kOldBrightPass = R"(uniform highp vec4 _Threshhold;
uniform highp float _UseSrcAlphaAsMask;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 bright = max(c.rgb - _Threshhold.x, vec3(0.0)) * _Threshhold.y;
  FRAG_COLOR = vec4(bright * mix(1.0, c.a, _UseSrcAlphaAsMask), 1.0);
}
)";
// The streaks: a stretch along the offsets, the flare threshold with its tint and saturation,
// a softening post step, and the separable blur.
std::vector<Pass> BlurAndFlaresPasses()
{
    // Takes the largest of seven taps per channel instead of their mean, so a small bright spot
    // keeps its full brightness along the whole streak. The outermost taps lie at 3 * 0.33 = 0.99
    // of the offset times the stretch width.
    const char* stretch = R"(uniform highp vec4 _Offsets;
uniform highp float _StretchWidth;
void main() {
  highp vec4 sum = vec4(0.0);
  for (int i = -3; i <= 3; ++i)
    sum = max(sum, TEX2D(_MainTex, uv + _Offsets.xy * float(i) * _StretchWidth * 0.33));
  FRAG_COLOR = sum;
}
)";
    // The cut is made on luma, not per channel, so a colour keeps its hue. A pixel at or below the
    // threshold gives black; above it, saturation 0 gives a grey flare and 1 the pixel's own
    // colour, both multiplied by the tint.
    const char* threshold = R"(uniform highp vec4 _Threshhold;
uniform highp vec4 _TintColor;
uniform highp float _Saturation;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float luma = dot(c.rgb, kLuma);
  highp float strength = max(luma - _Threshhold.x, 0.0) * _Threshhold.y;
  FRAG_COLOR = vec4(mix(vec3(luma), c.rgb, _Saturation) * strength * _TintColor.rgb, 1.0);
}
)";
    // ShaderText writes passes in list order, so the position here is the pass index: 0 copy, 1
    // stretch, 2 threshold, 3 softening, 4 blur. Inserting an entry shifts all those after it.
    return {{"", kCopy}, {"", stretch}, {"", threshold}, {"", kFourTaps}, {"", kSeparableFive}};
}

const char* const kLensFlare = R"(uniform highp vec4 _FlareColorA;
uniform highp vec4 _FlareColorB;
uniform highp vec4 _FlareColorC;
uniform highp vec4 _FlareColorD;
void main() {
  highp vec2 m = vec2(1.0) - uv;
  FRAG_COLOR = TEX2D(_MainTex, (m - 0.5) * 0.5 + 0.5) * _FlareColorA + TEX2D(_MainTex, m) * _FlareColorB +
               TEX2D(_MainTex, (m - 0.5) * 1.5 + 0.5) * _FlareColorC + TEX2D(_MainTex, (m - 0.5) * 2.5 + 0.5) * _FlareColorD;
}
)";
// The factor 1.414 brings the corner's distance of 0.707 to about 1. A corner is therefore
// multiplied by about 1 - intensity, the middle of an edge by about 1 - intensity / 2, and the
// centre stays unchanged.
const char* const kVignette = R"(uniform highp float _Intensity;
void main() {
  highp float d = distance(uv, vec2(0.5)) * 1.414;
  FRAG_COLOR = TEX2D(_MainTex, uv) * mix(1.0, 1.0 - d * d, _Intensity);
}
)";
const char* const kScaledAdd = "uniform highp float _Intensity;\nvoid main() { FRAG_COLOR = TEX2D(_MainTex, uv) * _Intensity; }\n";

// Camera motion blur: velocity from depth and the two view-projections, its display, the
// tile and neighbourhood maxima, and the gathers along the velocity.
std::vector<Pass> MotionBlurPasses()
{
    // The previous clip position is affine in the pixel's position and its depth: the vertex
    // stage carries the part at depth 0 (x, y, w), the pixel adds its depth's share.
    const char* velocityVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _ToPrevViewProjCombined;
VARYING highp vec2 uv;
VARYING highp vec3 previousAtZero;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy;
  previousAtZero = (_ToPrevViewProjCombined * vec4(uv * 2.0 - 1.0, 0.0, 1.0)).xyw;
}
)";
    // Adding the depth's share of the matrix's third column completes the transform begun in the
    // vertex stage, with the clip w in previous.z. Clip space is 2 wide and the image 1, hence the
    // factor 0.5. The limits are in pixels: at a maximum of 8, a motion of 10 pixels is scaled by
    // 0.8, and one below the minimum becomes 0. The floor of 1e-20 avoids dividing by zero where
    // nothing moved.
    const char* velocity = R"(uniform sampler2D _CameraDepthTexture;
uniform highp mat4 _ToPrevViewProjCombined;
uniform highp float _MaxVelocity;
uniform highp float _MinVelocity;
uniform highp float _VelocityScale;
VARYING highp vec3 previousAtZero;
void main() {
#ifdef HAS_FETCH
  highp float depth = texelFetch(_CameraDepthTexture, ivec2(uv * vec2(textureSize(_CameraDepthTexture, 0))), 0).r;
#else
  highp float depth = TEX2D(_CameraDepthTexture, uv).r;
#endif
  highp vec3 previous = previousAtZero + (depth * 2.0 - 1.0) * _ToPrevViewProjCombined[2].xyw;
  highp vec2 v = (uv * 2.0 - 1.0 - previous.xy / previous.z) * (0.5 * _VelocityScale);
  highp vec2 pixels = v * _MainTex_TexelSize.zw;
  highp float speed2 = dot(pixels, pixels);
  // Longer than the largest velocity: cut to it; shorter than the smallest: none.
  highp float scale = min(1.0, _MaxVelocity * inversesqrt(max(speed2, 1e-20))) * step(_MinVelocity * _MinVelocity, speed2);
  FRAG_COLOR = vec4(v * scale, 0.0, 1.0);
}
)";
    // The absolute value makes leftward or downward motion visible too; a negative colour would
    // show as black.
    const char* display = R"(uniform highp float _DisplayVelocityScale;
void main() { FRAG_COLOR = vec4(abs(TEX2D(_MainTex, uv).rg) * _DisplayVelocityScale * 50.0, 0.0, 1.0); }
)";
    // Keeps the longest velocity of a square of _MaxVelocity texels. The constant loop bounds
    // limit the square to 10 by 10. With a source 80 wide and a tile of 8, output pixel 1 has uv
    // 0.15, so its first texel is floor(12 - 3.5) = 8 and it scans 8 to 15. Texels past the border
    // are clamped to the last one.
    const char* tileMax = R"(uniform highp float _MaxVelocity;
void main() {
#ifdef HAS_FETCH
  // The tile's texels unfiltered; the loops end at the tile size for every pixel at once.
  ivec2 size = textureSize(_MainTex, 0);
  ivec2 first = ivec2(floor(uv * vec2(size) - (_MaxVelocity * 0.5 - 0.5)));
  ivec2 last = size - 1;
  int n = int(_MaxVelocity);
  highp vec2 best = vec2(0.0);
  highp float bestSpeed = 0.0;
  for (int j = 0; j < 10; ++j) {
    if (j >= n)
      break;
    int y = clamp(first.y + j, 0, last.y);
    for (int i = 0; i < 10; ++i) {
      if (i >= n)
        break;
      highp vec2 v = texelFetch(_MainTex, ivec2(clamp(first.x + i, 0, last.x), y), 0).rg;
      highp float speed = dot(v, v);
      if (speed > bestSpeed) {
        best = v;
        bestSpeed = speed;
      }
    }
  }
  FRAG_COLOR = vec4(best, 0.0, 1.0);
#else
  highp vec2 start = uv - _MainTex_TexelSize.xy * (_MaxVelocity * 0.5 - 0.5);
  highp vec2 best = vec2(0.0);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      if (float(i) < _MaxVelocity && float(j) < _MaxVelocity) {
        highp vec2 v = TEX2D(_MainTex, start + vec2(float(i), float(j)) * _MainTex_TexelSize.xy).rg;
        if (dot(v, v) > dot(best, best))
          best = v;
      }
  FRAG_COLOR = vec4(best, 0.0, 1.0);
#endif
}
)";
    // Takes the longest velocity of the 3 by 3 tiles around this one, so a still pixel beside a
    // moving object also blurs and the object's trail can cross its own outline.
    const char* neighbourMax = R"(void main() {
  highp vec2 best = vec2(0.0);
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) {
      highp vec2 v = TEX2D(_MainTex, uv + vec2(float(i), float(j)) * _MainTex_TexelSize.xy).rg;
      if (dot(v, v) > dot(best, best))
        best = v;
    }
  FRAG_COLOR = vec4(best, 0.0, 1.0);
}
)";
    // One body serves three sources of velocity: the neighbourhood's maximum by default, the
    // pixel's own with LOCAL, and one packed direction for the whole image with CAMERA_MOTION. The
    // taps run from half the velocity behind the pixel to half ahead of it, at steps 0 to 8. Step
    // 4 is the centre, which is already in the sum, so k = 3 maps to 3 and k = 4 to 5; the sum of
    // nine is then divided by 9.
    const char* gather = R"(uniform sampler2D _NeighbourMaxTex;
uniform sampler2D _VelTex;
uniform highp vec4 _BlurDirectionPacked;
void main() {
#if defined(CAMERA_MOTION)
  highp vec2 v = vec2(_BlurDirectionPacked.y, _BlurDirectionPacked.x) * _MainTex_TexelSize.xy * 0.02;
#elif defined(LOCAL)
  highp vec2 v = TEX2D(_VelTex, uv).rg;
#else
  highp vec2 v = TEX2D(_NeighbourMaxTex, uv).rg;
#endif
#if defined(CAMERA_MOTION) || defined(LOCAL)
  bool still = false;
#else
  // Under half a pixel of motion in the neighbourhood the gather would give the source back:
  // the centre alone. The loop below ends for a whole block of such pixels at once, where a
  // branch around it would still run its taps.
  highp vec2 pixels = v * _MainTex_TexelSize.zw;
  bool still = dot(pixels, pixels) < 0.25;
#endif
  // Nine taps along the velocity, the centre one first.
#ifdef HAS_FETCH
  // Unfiltered texels: the taps lie at most a tile apart.
  ivec2 last = textureSize(_MainTex, 0) - 1;
  highp vec2 size = vec2(last + 1);
  highp vec2 at = (uv - 0.5 * v) * size;
  highp vec2 stride = v * size * 0.125;
  highp vec4 centre = texelFetch(_MainTex, clamp(ivec2(uv * size), ivec2(0), last), 0);
#else
  highp vec4 centre = TEX2D(_MainTex, uv);
#endif
  highp vec4 sum = centre;
  for (int k = 0; k < 8; ++k) {
    if (still)
      break;
    highp float i = float(k < 4 ? k : k + 1);
#ifdef HAS_FETCH
    sum += texelFetch(_MainTex, clamp(ivec2(at + stride * i), ivec2(0), last), 0);
#else
    sum += TEX2D(_MainTex, uv + v * (i / 8.0 - 0.5));
#endif
  }
  FRAG_COLOR = still ? centre : sum / 9.0;
}
)";
    static const std::string local = std::string("#define LOCAL 1\n") + gather;
    static const std::string cameraMotion = std::string("#define CAMERA_MOTION 1\n") + gather;
    // Only pass 0 brings its own vertex stage, since the velocity shader reads previousAtZero.
    // Passes 4 and 7 are the same gather under two indices.
    return {{"", velocity, velocityVertex}, {"", display}, {"", tileMax}, {"", neighbourMax}, {"", gather}, {"", local.c_str()}, {"", cameraMotion.c_str()}, {"", gather}};
}

// Ambient obscurance: the term from depth differences around each pixel, an axis blur, the
// composite, and a bilinear upsample.
std::vector<Pass> ObscurancePasses()
{
    // Eight taps 45 degrees apart, where i - (i / 2) * 2 is i modulo 2: even taps lie at half the
    // radius and odd ones at the full radius. A tap counts when it is nearer than the centre and
    // is saturated at a depth difference of 0.005. The output is the amount of darkening, so four
    // saturated taps at intensity 1 give 0.5.
    const char* term = R"(uniform sampler2D _CameraDepthTexture;
uniform highp float _Radius;
uniform highp float _Intensity;
void main() {
  highp float centre = TEX2D(_CameraDepthTexture, uv).r;
  highp float occlusion = 0.0;
  for (int i = 0; i < 8; ++i) {
    highp float a = float(i) * 0.785398;
    highp vec2 o = vec2(cos(a), sin(a)) * _Radius * 0.05 * (0.5 + 0.5 * float(i - (i / 2) * 2));
    occlusion += clamp((centre - TEX2D(_CameraDepthTexture, uv + o).r) * 200.0, 0.0, 1.0);
  }
  highp float ao = clamp(occlusion / 8.0 * _Intensity, 0.0, 1.0);
  FRAG_COLOR = vec4(ao, ao, ao, 1.0);
}
)";
    // Blurs along one axis per run, with _Axis choosing the direction and _BlurFilterDistance the
    // step in texels. The weights 0.4 + 2 * 0.2 + 2 * 0.1 add up to 1, so a flat area keeps its
    // value.
    const char* axisBlur = R"(uniform highp vec4 _Axis;
uniform highp float _BlurFilterDistance;
void main() {
  highp vec2 o = _Axis.xy * _MainTex_TexelSize.xy * _BlurFilterDistance;
  FRAG_COLOR = 0.4 * TEX2D(_MainTex, uv) + 0.2 * (TEX2D(_MainTex, uv + o) + TEX2D(_MainTex, uv - o)) +
               0.1 * (TEX2D(_MainTex, uv + 2.0 * o) + TEX2D(_MainTex, uv - 2.0 * o));
}
)";
    // The obscurance image holds darkness, not light, so it is inverted here: 0 leaves the colour
    // as it is and 1 turns it black. Alpha is kept.
    const char* composite = R"(uniform sampler2D _AOTex;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(c.rgb * (1.0 - TEX2D(_AOTex, uv).r), c.a);
}
)";
    // The upsample in pass 3 is a plain copy: the smoothing comes from the source texture's own
    // filtering when it is drawn to a larger target.
    return {{"", term}, {"", axisBlur}, {"", composite}, {"", kCopy}, {"", kCopy}};
}

// Antialiasing: pixels whose luma differs from their neighbours' by more than the threshold are
// blended with them (every mode's passes use it).
const char* const kEdgeBlur = R"(uniform highp float _EdgeThreshold;
void main() {
  highp vec2 t = _MainTex_TexelSize.xy;
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 n = TEX2D(_MainTex, uv + vec2(0.0, t.y)), s = TEX2D(_MainTex, uv - vec2(0.0, t.y));
  highp vec4 e = TEX2D(_MainTex, uv + vec2(t.x, 0.0)), w = TEX2D(_MainTex, uv - vec2(t.x, 0.0));
  highp float l = dot(c.rgb, kLuma);
  highp float contrast = max(max(abs(dot(n.rgb, kLuma) - l), abs(dot(s.rgb, kLuma) - l)), max(abs(dot(e.rgb, kLuma) - l), abs(dot(w.rgb, kLuma) - l)));
  FRAG_COLOR = contrast > max(_EdgeThreshold, 0.05) ? 0.5 * c + 0.125 * (n + s + e + w) : c;
}
)";

// Colour correction: the channel curves from the 256-wide lookup rows (column centres, so an
// identity bake gives the colour back), saturation, depth blend, selective replacement, and
// the 3D lookup table in gamma and linear space.
const char* const kCurves = R"(uniform sampler2D _RgbTex;
uniform sampler2D _RgbDepthTex;
uniform sampler2D _ZCurve;
uniform sampler2D _CameraDepthTexture;
uniform highp float _Saturation;
highp vec3 Curves(sampler2D table, highp vec3 c) {
  highp vec3 x = (c * 255.0 + 0.5) / 256.0;
  return vec3(TEX2D(table, vec2(x.r, 0.125)).r, TEX2D(table, vec2(x.g, 0.375)).r, TEX2D(table, vec2(x.b, 0.625)).r);
}
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 corrected = Curves(_RgbTex, c.rgb);
#ifdef DEPTH
  highp float z = TEX2D(_CameraDepthTexture, uv).r;
  corrected = mix(corrected, Curves(_RgbDepthTex, c.rgb), TEX2D(_ZCurve, vec2((z * 255.0 + 0.5) / 256.0, 0.5)).r);
#endif
  highp float luma = dot(corrected, kLuma);
  FRAG_COLOR = vec4(mix(vec3(luma), corrected, _Saturation), c.a);
}
)";
// An exact match with the selected colour becomes the target colour. The effect fades with
// distance in RGB and ends at 0.25; at a distance of 0.125 the result is half of each.
const char* const kSelective = R"(uniform highp vec4 _SelColor;
uniform highp vec4 _TargetColor;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(mix(_TargetColor.rgb, c.rgb, clamp(length(c.rgb - _SelColor.rgb) * 4.0, 0.0, 1.0)), c.a);
}
)";
// TEX3D is defined only when ShaderText is asked for it, and then only in the ES 3 program;
// elsewhere the colour passes through unchanged. The scale and offset serve to hit texel centres:
// for a table 16 wide, 15/16 and 1/32 would map 0 and 1 to the first and last centre. LINEAR wraps
// the lookup in a square root and a square, an approximate gamma of 2.
const char* const kLut = R"(uniform highp float _Scale;
uniform highp float _Offset;
#ifdef TEX3D
uniform highp sampler3D _ClutTex;
#endif
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
#ifdef TEX3D
#ifdef LINEAR
  c.rgb = sqrt(c.rgb);
#endif
  c.rgb = TEX3D(_ClutTex, c.rgb * _Scale + _Offset).rgb;
#ifdef LINEAR
  c.rgb = c.rgb * c.rgb;
#endif
#endif
  FRAG_COLOR = c;
}
)";

// Blur: a downsample, then vertical and horizontal blurs whose spread is "_Parameter".x texels.
std::vector<Pass> BlurPasses()
{
    // The step is a third of the spread, so the outermost tap, three steps away, lies exactly
    // _Parameter.x texels from the centre. The weights 0.324 + 2 * (0.232 + 0.0855 + 0.0205) add
    // up to 1, so repeated blurs do not change the brightness.
    const char* vertical = R"(uniform highp vec4 _Parameter;
void main() {
#ifdef HORIZONTAL
  highp vec2 o = vec2(_MainTex_TexelSize.x, 0.0) * _Parameter.x / 3.0;
#else
  highp vec2 o = vec2(0.0, _MainTex_TexelSize.y) * _Parameter.x / 3.0;
#endif
  FRAG_COLOR = 0.324 * TEX2D(_MainTex, uv) + 0.232 * (TEX2D(_MainTex, uv + o) + TEX2D(_MainTex, uv - o)) +
               0.0855 * (TEX2D(_MainTex, uv + 2.0 * o) + TEX2D(_MainTex, uv - 2.0 * o)) +
               0.0205 * (TEX2D(_MainTex, uv + 3.0 * o) + TEX2D(_MainTex, uv - 3.0 * o));
}
)";
    static const std::string horizontal = std::string("#define HORIZONTAL 1\n") + vertical;
    // Passes 1 and 2 are a vertical and horizontal pair, and 3 and 4 repeat that pair under other
    // indices. The blur is complete only after both directions have run.
    return {{"", kFourTaps}, {"", vertical}, {"", horizontal.c_str()}, {"", vertical}, {"", horizontal.c_str()}};
}
// Unsharp masking: the difference from the blurred image is added back, so c = 0.6 over a blur of
// 0.5 at intensity 0.5 gives 0.65. Differences whose luma is below the threshold are left out, so
// faint noise is not amplified.
const char* const kContrastComposite = R"(uniform sampler2D _MainTexBlurred;
uniform highp float _Intensity;
uniform highp float _Threshhold;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 d = c - TEX2D(_MainTexBlurred, uv);
  FRAG_COLOR = c + d * _Intensity * step(_Threshhold, abs(dot(d.rgb, kLuma)));
}
)";
// Writes the raw, non-linear depth value to all four channels, so a later reader may take any of
// them. The crease effect uses this as its depth image.
const char* const kDepthFetch = "uniform sampler2D _CameraDepthTexture;\nvoid main() { FRAG_COLOR = vec4(TEX2D(_CameraDepthTexture, uv).r); }\n";
// Compares the depth with its low-resolution version; they differ where the surface bends or
// breaks. At intensity 1 a difference of 0.01 already gives black, and a flat area gives no
// difference and stays unchanged.
const char* const kCreaseApply = R"(uniform sampler2D _HrDepthTex;
uniform sampler2D _LrDepthTex;
uniform highp float _Intensity;
void main() {
  highp float crease = abs(TEX2D(_HrDepthTex, uv).r - TEX2D(_LrDepthTex, uv).r);
  FRAG_COLOR = TEX2D(_MainTex, uv) * (1.0 - clamp(crease * 100.0 * _Intensity, 0.0, 1.0));
}
)";

// Depth of field: circles of confusion into the alpha channel, the background and foreground
// composites and their visualisations, the smooth downsample, the bokeh add and threshold.
std::vector<Pass> DofPasses()
{
    // Shared declarations placed before the other bodies of this function. Depth01 turns the
    // non-linear depth buffer value into one that is linear in distance, which the focus
    // parameters below are compared with.
    const char* common = R"(uniform sampler2D _CameraDepthTexture;
uniform highp vec4 _CurveParams;
uniform highp vec4 _ZBufferParams;
uniform sampler2D _TapLowBackground;
uniform sampler2D _TapLowForeground;
uniform sampler2D _TapMedium;
uniform highp vec4 _Threshhold;
uniform highp float _ForegroundBlurExtrude;
highp float Depth01() { return 1.0 / (_ZBufferParams.x * TEX2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
)";
    // The source's alpha carries the circle of confusion. Doubling it means that 0.5 already shows
    // the low-resolution blur alone, which hides the sharp image earlier than a straight mix
    // would.
    static const std::string background = std::string(common) + R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 low = TEX2D(_TapLowBackground, uv);
  FRAG_COLOR = vec4(mix(c.rgb, low.rgb, clamp(c.a * 2.0, 0.0, 1.0)), c.a);
}
)";
    static const std::string visualizeForeground = std::string(common) + "void main() { FRAG_COLOR = vec4(0.0, TEX2D(_TapLowForeground, uv).a, 0.0, 1.0); }\n";
    static const std::string visualizeBackground = std::string(common) + "void main() { FRAG_COLOR = vec4(TEX2D(_MainTex, uv).a, 0.0, 0.0, 1.0); }\n";
    // Far-side blur: zero until the depth passes w + z, then rising with slope y. With w = 0.3, z
    // = 0.1 and y = 5, a depth of 0.5 gives 0.5. The zero colour never reaches the target, because
    // this pass is listed with ColorMask A.
    static const std::string coc = std::string(common) + R"(void main() {
  highp float d = Depth01();
  FRAG_COLOR = vec4(0.0, 0.0, 0.0, clamp((d - _CurveParams.w - _CurveParams.z) * _CurveParams.y, 0.0, 1.0));
}
)";
    // Mixes by the alpha of the blurred foreground, not the pixel's own, so a near object's blur
    // can spread over the sharp pixels around it. _ForegroundBlurExtrude widens that spread.
    static const std::string foreground = std::string(common) + R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 fg = TEX2D(_TapLowForeground, uv);
  FRAG_COLOR = vec4(mix(c.rgb, fg.rgb, clamp(fg.a * _ForegroundBlurExtrude * 2.0, 0.0, 1.0)), c.a);
}
)";
    // The near-side counterpart of the pass above: zero until the depth is less than w - z, then
    // rising with slope x. It copies the colour along, so it needs no colour mask.
    static const std::string foregroundCoc = std::string(common) + R"(void main() {
  highp float d = Depth01();
  FRAG_COLOR = vec4(TEX2D(_MainTex, uv).rgb, clamp((_CurveParams.w - d - _CurveParams.z) * _CurveParams.x, 0.0, 1.0));
}
)";
    // A pixel must be both bright enough (y) and blurred enough (x). The alpha of 1 or 0 written
    // here is the flag that kBokehVertex tests to open or collapse a sprite.
    static const std::string threshold = std::string(common) + R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float luma = dot(c.rgb, kLuma);
  FRAG_COLOR = luma > _Threshhold.y && c.a > _Threshhold.x ? vec4(c.rgb, 1.0) : vec4(0.0);
}
)";
    // Passes are numbered 0 to 11 by position. Pass 3 alone is limited to alpha, and pass 8 alone
    // adds to its target.
    return {{"", background.c_str()}, {"", visualizeForeground.c_str()}, {"", visualizeBackground.c_str()},
            {"ColorMask A", coc.c_str()}, {"", foreground.c_str()}, {"", foregroundCoc.c_str()}, {"", kFourTaps}, {"", kCopy},
            {kAddOne, kCopy}, {"", kCopy}, {"", kCopy}, {"", threshold.c_str()}};
}
std::vector<Pass> DofBlurPasses()
{
    // Ignores _MainTex: the medium image's own alpha chooses between the medium and the low, wider
    // blur, so the blur grows with the circle of confusion without a visible switch.
    const char* combine = R"(uniform sampler2D _TapLow;
uniform sampler2D _TapMedium;
void main() {
  highp vec4 medium = TEX2D(_TapMedium, uv);
  FRAG_COLOR = mix(medium, TEX2D(_TapLow, uv), clamp(medium.a, 0.0, 1.0));
}
)";
    // Passes 0, 1, 2 and 4 run the same unweighted blur; only pass 3, the combine, differs.
    return {{"", kSeparable}, {"", kSeparable}, {"", kSeparable}, {"", combine}, {"", kSeparable}};
}
// The bokeh sprites: each quad sits on its cell of the bokeh source and opens to the sprite's
// size only where that cell passed the threshold.
const char* const kBokehVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec4 _glesMultiTexCoord0;
ATTRIBUTE highp vec4 _glesMultiTexCoord1;
uniform sampler2D _Source;
uniform highp vec4 _ArScale;
VARYING highp vec2 uv;
VARYING highp vec4 colour;
void main() {
  colour = TEX2D_LOD(_Source, _glesMultiTexCoord1.xy);
  highp float open = colour.a > 0.5 ? 1.0 : 0.0;
  gl_Position = vec4(_glesVertex.xy + (_glesMultiTexCoord0.xy - 0.5) * _ArScale.xy * open, 0.0, 1.0);
  uv = _glesMultiTexCoord0.xy;
}
)";
// The colour comes from the sprite's source cell and is the same over the whole quad, while the
// texture gives the shape. Collapsed quads have no area and so produce no fragments at all.
const char* const kBokehFragment = R"(VARYING highp vec4 colour;
uniform highp float _Intensity;
void main() { FRAG_COLOR = TEX2D(_MainTex, uv) * colour * _Intensity; }
)";

// ---- The first generation and the second set of effects ----------------------------------------
namespace MoreEffects
{
// Rec. 601 luma: the grey the grey ramp and the sepia tone start from.
const char* const kGrayscale = R"(uniform sampler2D _RampTex;
uniform highp float _RampOffset;
const highp vec3 kGrey = vec3(0.299, 0.587, 0.114);
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float g = dot(c.rgb, kGrey);
  FRAG_COLOR = vec4(TEX2D(_RampTex, vec2(g + _RampOffset, 0.5)).rgb, c.a);
}
)";
// Each channel is looked up on its own and takes the matching channel of the ramp, so one texture
// holds three independent curves. The v of 0.5 is the centre of a ramp one texel high.
const char* const kColorRamp = R"(uniform sampler2D _RampTex;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(TEX2D(_RampTex, vec2(c.r, 0.5)).r, TEX2D(_RampTex, vec2(c.g, 0.5)).g, TEX2D(_RampTex, vec2(c.b, 0.5)).b, c.a);
}
)";
// The grey is scaled and lifted per channel: 0.5 becomes (0.615, 0.42, 0.235). The clamp is needed
// at the top, where white would give 1.15 in red.
const char* const kSepia = R"(const highp vec3 kGrey = vec3(0.299, 0.587, 0.114);
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float g = dot(c.rgb, kGrey);
  FRAG_COLOR = vec4(clamp(vec3(g) * vec3(1.07, 0.74, 0.43) + vec3(0.08, 0.05, 0.02), 0.0, 1.0), c.a);
}
)";
// Inside the ellipse of the radius the offset from the centre turns, most at the centre.
const char* const kTwirl = R"(uniform highp mat4 _RotationMatrix;
uniform highp vec4 _CenterRadius;
void main() {
  highp vec2 o = uv - _CenterRadius.xy;
  highp float d = 1.0 - min(1.0, length(o / _CenterRadius.zw));
  highp vec2 turned = (_RotationMatrix * vec4(o, 0.0, 0.0)).xy;
  FRAG_COLOR = TEX2D(_MainTex, mix(o, turned, d) + _CenterRadius.xy);
}
)";
// The rotation angle, in radians, falls with the square of the distance: the centre turns by the
// full angle, half the radius by a quarter of it, and from the radius outwards the image is
// unchanged, so no seam shows at the ellipse's border.
const char* const kVortex = R"(uniform highp vec4 _CenterRadius;
uniform highp float _Angle;
void main() {
  highp vec2 o = uv - _CenterRadius.xy;
  highp float d = 1.0 - min(1.0, length(o / _CenterRadius.zw));
  highp float a = _Angle * d * d;
  highp float s = sin(a), c = cos(a);
  FRAG_COLOR = TEX2D(_MainTex, vec2(c * o.x - s * o.y, s * o.x + c * o.y) + _CenterRadius.xy);
}
)";
// The multi-tap blit's four taps come in texture-coordinate sets 0 to 3.
const char* const kFourTapVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec4 _glesMultiTexCoord0;
ATTRIBUTE highp vec4 _glesMultiTexCoord1;
ATTRIBUTE highp vec4 _glesMultiTexCoord2;
ATTRIBUTE highp vec4 _glesMultiTexCoord3;
uniform highp mat4 glstate_matrix_mvp;
VARYING highp vec2 uv;
VARYING highp vec2 uv1;
VARYING highp vec2 uv2;
VARYING highp vec2 uv3;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0.xy;
  uv1 = _glesMultiTexCoord1.xy;
  uv2 = _glesMultiTexCoord2.xy;
  uv3 = _glesMultiTexCoord3.xy;
}
)";
// Must be paired with kFourTapVertex, which writes uv1 to uv3. The gain of 0.25 makes the sum a
// mean. With GLOW the tint's alpha takes its place, so 0.25 keeps the brightness and a larger
// value makes each blur step brighter.
const char* const kFourTapAverage = R"(VARYING highp vec2 uv1;
VARYING highp vec2 uv2;
VARYING highp vec2 uv3;
uniform highp vec4 _Color;
#ifdef GLOW
highp float Gain() { return _Color.a; }
#else
highp float Gain() { return 0.25; }
#endif
void main() {
  FRAG_COLOR = (TEX2D(_MainTex, uv) + TEX2D(_MainTex, uv1) + TEX2D(_MainTex, uv2) + TEX2D(_MainTex, uv3)) * Gain();
}
)";
// The bright parts, tinted: the tint's alpha lets the rest glow too.
const char* const kGlowDownsample = R"(uniform highp vec4 _Color;
void main() {
  highp vec2 t = _MainTex_TexelSize.xy;
  highp vec4 c = 0.25 * (TEX2D(_MainTex, uv + t) + TEX2D(_MainTex, uv - t) + TEX2D(_MainTex, uv + vec2(t.x, -t.y)) + TEX2D(_MainTex, uv - vec2(t.x, -t.y)));
  highp vec3 bright = max(c.rgb - vec3(0.6), vec3(0.0)) * 2.5;
  FRAG_COLOR = vec4((bright + c.rgb * _Color.a * 4.0) * _Color.rgb, 1.0);
}
)";
// Only scales the glow by the tint's alpha; adding it to the picture is left to the additive blend
// its pass is listed with.
const char* const kGlowComposite = R"(uniform highp vec4 _Color;
void main() { FRAG_COLOR = vec4(TEX2D(_MainTex, uv).rgb * _Color.a, 1.0); }
)";
// The new frame over the trail at the accumulation weight; the trail's alpha stays.
const char* const kAccumulate = R"(uniform highp float _AccumOrig;
void main() { FRAG_COLOR = vec4(TEX2D(_MainTex, uv).rgb, _AccumOrig); }
)";
// Texture values are moved from 0..1 to -1..1, so mid-grey changes nothing, black darkens and
// white brightens. The default form reduces the noise to grey first and shifts all channels alike;
// the YUV form adds each noise channel to its own colour channel.
const char* const kNoise = R"(uniform sampler2D _GrainTex;
uniform sampler2D _ScratchTex;
uniform highp vec4 _GrainOffsetScale;
uniform highp vec4 _ScratchOffsetScale;
uniform highp vec4 _Intensity;
const highp vec3 kGrey = vec3(0.299, 0.587, 0.114);
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 grain = TEX2D(_GrainTex, uv * _GrainOffsetScale.zw + _GrainOffsetScale.xy).rgb * 2.0 - 1.0;
  highp vec3 scratch = TEX2D(_ScratchTex, uv * _ScratchOffsetScale.zw + _ScratchOffsetScale.xy).rgb * 2.0 - 1.0;
#ifdef YUV
  highp vec3 n = grain * _Intensity.x + scratch * _Intensity.y;
#else
  highp vec3 n = vec3(dot(grain, kGrey) * _Intensity.x + dot(scratch, kGrey) * _Intensity.y);
#endif
  FRAG_COLOR = vec4(clamp(c.rgb + n, 0.0, 1.0), c.a);
}
)";
// Luminance as (lowest, highest) through the reduction, adapted towards the frame's and clamped.
const char* const kStretchLum = R"(const highp vec3 kGrey = vec3(0.299, 0.587, 0.114);
void main() { highp float l = dot(TEX2D(_MainTex, uv).rgb, kGrey); FRAG_COLOR = vec4(l, l, 0.0, 1.0); }
)";
// Red carries the minimum and green the maximum, which kStretchLum starts with the same value. Run
// repeatedly at half size, it ends with the darkest and brightest luminance of the frame;
// averaging either channel would lose the extremes.
const char* const kStretchReduce = R"(void main() {
  highp vec2 t = _MainTex_TexelSize.xy * 0.5;
  highp vec4 a = TEX2D(_MainTex, uv + t), b = TEX2D(_MainTex, uv - t);
  highp vec4 c = TEX2D(_MainTex, uv + vec2(t.x, -t.y)), d = TEX2D(_MainTex, uv - vec2(t.x, -t.y));
  FRAG_COLOR = vec4(min(min(a.r, b.r), min(c.r, d.r)), max(max(a.g, b.g), max(c.g, d.g)), 0.0, 1.0);
}
)";
// Moves the previous range towards the current one by AdaptParams.x: from (0.2, 0.8) towards (0,
// 1) at 0.1 gives (0.18, 0.82). The low end is capped by y and the high end is held at or above z,
// so a nearly flat frame is not stretched without limit.
const char* const kStretchAdapt = R"(uniform sampler2D _CurTex;
uniform highp vec4 _AdaptParams;
void main() {
  highp vec2 previous = TEX2D(_MainTex, vec2(0.5)).rg;
  highp vec2 current = TEX2D(_CurTex, vec2(0.5)).rg;
  highp vec2 adapted = mix(previous, current, _AdaptParams.x);
  adapted.x = min(adapted.x, _AdaptParams.y);
  adapted.y = max(adapted.y, _AdaptParams.z);
  FRAG_COLOR = vec4(adapted, 0.0, 1.0);
}
)";
// Maps the adapted range to 0..1: with 0.2 to 0.7, a value of 0.45 becomes 0.5. The least width of
// 0.01 prevents a division by zero when both ends meet.
const char* const kStretchApply = R"(uniform sampler2D _AdaptTex;
void main() {
  highp vec2 range = TEX2D(_AdaptTex, vec2(0.5)).rg;
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(clamp((c.rgb - range.x) / max(range.y - range.x, 0.01), 0.0, 1.0), c.a);
}
)";
// Occlusion: how much the ring of samples around a pixel differs from it in the camera's
// depth-and-normals image, turned by the random texture.
const char* const kSSAOOcclusion = R"(uniform sampler2D _CameraDepthNormalsTexture;
uniform sampler2D _RandomTexture;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
void main() {
  highp vec4 centre = TEX2D(_CameraDepthNormalsTexture, uv);
  highp float turn = TEX2D(_RandomTexture, uv * _NoiseScale.xy).r * 6.2831853;
  highp float occlusion = 0.0;
  for (int i = 0; i < SAMPLES; ++i) {
    highp float a = float(i) * 6.2831853 / float(SAMPLES) + turn;
    highp vec2 o = vec2(cos(a), sin(a)) * _Params.x * 0.08 * (0.5 + 0.5 * fract(float(i) * 0.618));
    occlusion += clamp(length(TEX2D(_CameraDepthNormalsTexture, uv + o) - centre) * 4.0 - _Params.y, 0.0, 1.0);
  }
  highp float ao = pow(clamp(occlusion / float(SAMPLES) * _Params.w, 0.0, 1.0), _Params.z);
  FRAG_COLOR = vec4(ao, ao, ao, 1.0);
}
)";
// Reads the occlusion from _SSAO, not from the blit's source. _TexelOffsetScale gives both
// direction and step, so one pass serves both axes. The weights add up to 1.
const char* const kSSAOBlur = R"(uniform sampler2D _SSAO;
uniform highp vec4 _TexelOffsetScale;
void main() {
  highp vec2 o = _TexelOffsetScale.xy;
  FRAG_COLOR = 0.4 * TEX2D(_SSAO, uv) + 0.2 * (TEX2D(_SSAO, uv + o) + TEX2D(_SSAO, uv - o)) + 0.1 * (TEX2D(_SSAO, uv + 2.0 * o) + TEX2D(_SSAO, uv - 2.0 * o));
}
)";
// The factor 0.8 leaves a fully occluded pixel with a fifth of its colour, so corners darken
// without turning black.
const char* const kSSAOComposite = R"(uniform sampler2D _SSAO;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(c.rgb * (1.0 - 0.8 * TEX2D(_SSAO, uv).r), c.a);
}
)";
// The fog's quad: the vertex's z names its frustum-corner row; the ray through the pixel times its
// linear depth is the point the fog is measured at.
const char* const kFogVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _FrustumCornersWS;
VARYING highp vec2 uv;
VARYING highp vec3 ray;
void main() {
  int row = int(_glesVertex.z + 0.5);
  ray = row == 0 ? _FrustumCornersWS[0].xyz : row == 1 ? _FrustumCornersWS[1].xyz : row == 2 ? _FrustumCornersWS[2].xyz : _FrustumCornersWS[3].xyz;
  gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xy, 0.1, 1.0);
  uv = _glesMultiTexCoord0.xy;
}
)";
// _StartDistance.x works as the inverse of the start distance: at 0.01 the fog begins at 100, and
// a distance of 150 gives 0.5 * 8 = 4. Height fog is 1 up to the height _Y.x and decays above it.
// MODE selects their product, height alone, distance alone, or distance with a height measured
// from the camera. The exponential keeps the amount below 1: f = 1 at density 0.2 gives about
// 0.63.
const char* const kFog = R"(VARYING highp vec3 ray;
uniform sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
uniform highp vec4 _FogColor;
void main() {
  highp float depth = 1.0 / (_ZBufferParams.x * TEX2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
  highp vec3 world = _CameraWS.xyz + ray * depth;
  highp float distanceFog = max(length(ray * depth) * _StartDistance.x - 1.0, 0.0) * 8.0;
  highp float heightFog = exp(-max(world.y - _Y.x, 0.0) * _Y.y);
#if MODE == 0
  highp float f = distanceFog * heightFog;
#elif MODE == 1
  highp float f = heightFog;
#elif MODE == 2
  highp float f = distanceFog;
#else
  highp float f = distanceFog * exp(-max(world.y - _CameraWS.y - _Y.x, 0.0) * _Y.y);
#endif
  highp float amount = 1.0 - exp(-f * _GlobalDensity * 100.0 * 0.05);
  FRAG_COLOR = mix(TEX2D(_MainTex, uv), _FogColor, clamp(amount, 0.0, 1.0));
}
)";
// The grain's quads: set 0 addresses the noise tile, the position the image.
const char* const kGrainVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
VARYING highp vec2 uv;
VARYING highp vec2 noiseUV;
void main() {
  gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xy, 0.1, 1.0);
  uv = _glesVertex.xy;
  noiseUV = _glesMultiTexCoord0.xy;
}
)";
// Noise around mid-grey, weighted by how far the pixel is from black and white.
const char* const kGrainCommon = R"(VARYING highp vec2 noiseUV;
uniform sampler2D _NoiseTex;
uniform highp vec4 _NoisePerChannel;
uniform highp vec4 _NoiseTilingPerChannel;
uniform highp vec4 _MidGrey;
uniform highp vec4 _NoiseAmount;
highp vec3 Grain(highp vec3 c, highp vec3 n) {
  highp float l = dot(c, vec3(0.22, 0.707, 0.071));
  highp float weight = l < _MidGrey.x ? _NoiseAmount.y * (1.0 - l / _MidGrey.x) : _NoiseAmount.z * (l - _MidGrey.x) * _MidGrey.y;
  return clamp(c + (n * 2.0 - 1.0) * _NoisePerChannel.rgb * (_NoiseAmount.x + weight), 0.0, 1.0);
}
highp vec3 Noise() {
#ifdef MONO
  return vec3(TEX2D(_NoiseTex, noiseUV * _NoiseTilingPerChannel.x).r);
#else
  return vec3(TEX2D(_NoiseTex, noiseUV * _NoiseTilingPerChannel.x).r, TEX2D(_NoiseTex, noiseUV * _NoiseTilingPerChannel.y).g,
              TEX2D(_NoiseTex, noiseUV * _NoiseTilingPerChannel.z).b);
#endif
}
)";
// A tile's set-0 coordinates span one noise texel; the tiling stretches them over the texture.
const char* const kGrainDirect = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 n = Noise();
  FRAG_COLOR = vec4(Grain(c.rgb, n), c.a);
}
)";
// Lays the tiled noise out over the target without touching the picture, in the form
// kGrainComposite can read.
const char* const kGrainNoiseOnly = R"(void main() { FRAG_COLOR = vec4(Noise(), 1.0); }
)";
// Reads the noise with the image's coordinate, not the tile's, so it expects noise that already
// covers the whole image, as kGrainNoiseOnly writes it.
const char* const kGrainComposite = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(Grain(c.rgb, TEX2D(_NoiseTex, uv).rgb), c.a);
}
)";
// The five overlay blends, each mixed in by the intensity.
const char* const kOverlayBlend = R"(uniform sampler2D _Overlay;
uniform highp vec4 _UV_Transform;
uniform highp float _Intensity;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec2 ouv = vec2(dot(uv, _UV_Transform.xy), dot(uv, _UV_Transform.zw));
  highp vec4 o = TEX2D(_Overlay, ouv);
#if MODE == 0
  highp vec3 r = c.rgb + o.rgb * _Intensity;
#elif MODE == 1
  highp vec3 r = 1.0 - (1.0 - c.rgb) * (1.0 - o.rgb * _Intensity);
#elif MODE == 2
  highp vec3 r = c.rgb * o.rgb * _Intensity;
#elif MODE == 3
  highp vec3 m = mix(vec3(0.5), o.rgb, _Intensity);
  highp vec3 r = mix(2.0 * c.rgb * m, 1.0 - 2.0 * (1.0 - c.rgb) * (1.0 - m), step(0.5, c.rgb));
#else
  highp vec3 r = mix(c.rgb, o.rgb, o.a * _Intensity);
#endif
  FRAG_COLOR = vec4(clamp(r, 0.0, 1.0), c.a);
}
)";
// Tilt shift: blur growing with the distance from the horizontal band (or the centre).
const char* const kTiltShift = R"(uniform highp float _BlurSize;
uniform highp float _BlurArea;
uniform sampler2D _Blurred;
highp float Mask() {
#ifdef IRIS
  highp vec2 d = (uv - 0.5) * 2.0;
  return clamp(dot(d, d) * _BlurArea, 0.0, 1.0);
#else
  highp float d = (uv.y - 0.5) * 2.0;
  return clamp(d * d * _BlurArea, 0.0, 1.0);
#endif
}
void main() {
  highp vec2 t = _MainTex_TexelSize.xy * _BlurSize * Mask();
  highp vec4 sum = TEX2D(_MainTex, uv);
  for (int i = 1; i <= TAPS; ++i) {
    highp float a = float(i) * 2.39996;
    highp vec2 o = vec2(cos(a), sin(a)) * t * sqrt(float(i) / float(TAPS));
    sum += TEX2D(_MainTex, uv + o);
  }
  FRAG_COLOR = vec4((sum / float(TAPS + 1)).rgb, Mask());
}
)";
// The blurred image's alpha is the mask kTiltShift stored there, so the sharp picture shows where
// the mask is 0 and the blur takes over as it rises to 1.
const char* const kTiltComposite = R"(uniform sampler2D _Blurred;
void main() {
  highp vec4 b = TEX2D(_Blurred, uv);
  FRAG_COLOR = vec4(mix(TEX2D(_MainTex, uv).rgb, b.rgb, b.a), 1.0);
}
)";
// r is the squared distance from the centre, scaled so that it is 0 there, 1 at the middle of an
// edge and 2 in a corner. At an intensity of 0.25 an edge's middle keeps 75 percent and a corner
// 50. The mix with the blurred picture exists only in the ES 3 program and is off while _Blur is
// below 0.001.
const char* const kCornerVignette = R"(uniform highp float _Intensity;
uniform highp float _Blur;
uniform sampler2D _VignetteTex;
void main() {
  highp vec2 d = (uv - 0.5) * 2.0;
  highp float r = dot(d, d);
  highp vec4 c = TEX2D(_MainTex, uv);
#ifdef HAS_FETCH
  c.rgb = mix(c.rgb, TEX2D(_VignetteTex, uv).rgb, clamp(_Blur * r, 0.0, 1.0) * step(0.001, _Blur));
#endif
  FRAG_COLOR = vec4(c.rgb * (1.0 - r * _Intensity), c.a);
}
)";
// Only green is moved; red and blue stay, which gives the coloured fringes. The shift grows with
// the cube of the distance from the centre, reaching 0.025 times the aberration in each direction
// at a corner. MODE 0 copies, MODE 1 shifts, and MODE 2 also mixes in a second green tap whose
// offset depends on the pixel's brightness.
const char* const kChromAberration = R"(uniform highp float _ChromaticAberration;
uniform highp float _AxialAberration;
uniform highp vec4 _BlurDistance;
uniform highp float _Luminance;
void main() {
#if MODE == 0
  FRAG_COLOR = TEX2D(_MainTex, uv);
#else
  highp vec2 d = uv - 0.5;
  highp vec2 shift = d * dot(d, d) * _ChromaticAberration * 0.1;
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float g = TEX2D(_MainTex, uv - shift).g;
#if MODE == 2
  highp vec2 axial = d * _AxialAberration * 0.01 * clamp(dot(c.rgb, vec3(0.3, 0.6, 0.1)) * _Luminance, 0.0, 1.0);
  g = mix(g, TEX2D(_MainTex, uv + axial * _BlurDistance.y).g, 0.5);
#endif
  FRAG_COLOR = vec4(c.r, g, c.b, c.a);
#endif
}
)";
// Tonemapping: the fixed operators, the curve lookup, and the adaptive set: log luminance, its
// reduction (average, maximum kept), the adaptation and the two adaptive operators.
const char* const kToneCommon = R"(uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform sampler2D _Curve;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
uniform sampler2D _SmallTex;
const highp vec3 kLum = vec3(0.2125, 0.7154, 0.0721);
)";
// Any brightness from 0 up fits below 1: 1 becomes 0.5 and 3 becomes 0.75, so highlights are
// compressed and not cut off.
const char* const kToneSimpleReinhard = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 x = c.rgb * _ExposureAdjustment;
  FRAG_COLOR = vec4(x / (1.0 + x), c.a);
}
)";
// _RangeScale brings the scene's range to 0..1 before the lookup, and anything beyond it is
// clamped to the curve's end. All three channels use the red channel of the one curve texture.
const char* const kToneCurve = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 x = clamp(c.rgb * _RangeScale, 0.0, 1.0);
  FRAG_COLOR = vec4(TEX2D(_Curve, vec2(x.r, 0.5)).r, TEX2D(_Curve, vec2(x.g, 0.5)).r, TEX2D(_Curve, vec2(x.b, 0.5)).r, c.a);
}
)";
// A filmic curve with a toe and a shoulder. The constant 0.0667 is about 0.004 / 0.06, so that
// black stays black, and the clamp removes the tiny negative rest. Dividing by the curve's value
// at 11.2 makes that input the white point.
const char* const kToneHable = R"(highp vec3 Hable(highp vec3 x) {
  return ((x * (0.15 * x + 0.05) + 0.004) / (x * (0.15 * x + 0.5) + 0.06)) - 0.0667;
}
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(clamp(Hable(c.rgb * _ExposureAdjustment * 2.0) / Hable(vec3(11.2)), 0.0, 1.0), c.a);
}
)";
// Follows the exposure of film: an exposed value of 1 gives 0.5, 2 gives 0.75, and 1 is approached
// but not passed.
const char* const kTonePhotographic = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(1.0 - exp2(-c.rgb * _ExposureAdjustment), c.a);
}
)";
// Subtracting 0.004 pushes the darkest values to black, and the max keeps negative input out of
// the fraction, whose result would otherwise be wrong.
const char* const kToneOptimized = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 x = max(vec3(0.0), c.rgb * _ExposureAdjustment - 0.004);
  FRAG_COLOR = vec4((x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06), c.a);
}
)";
// Red takes the mean of the logarithms, so that the later exp gives a geometric mean, on which a
// few very bright pixels have little influence. Adding 0.0001 avoids the logarithm of zero. Green
// keeps the plain maximum for the white point.
const char* const kToneLogLum = R"(void main() {
  highp vec2 t = _MainTex_TexelSize.xy * 0.5;
  highp float a = dot(TEX2D(_MainTex, uv + t).rgb, kLum), b = dot(TEX2D(_MainTex, uv - t).rgb, kLum);
  highp float c = dot(TEX2D(_MainTex, uv + vec2(t.x, -t.y)).rgb, kLum), d = dot(TEX2D(_MainTex, uv - vec2(t.x, -t.y)).rgb, kLum);
  highp float logSum = (log(a + 0.0001) + log(b + 0.0001) + log(c + 0.0001) + log(d + 0.0001)) * 0.25;
  FRAG_COLOR = vec4(logSum, max(max(a, b), max(c, d)), 0.0, 1.0);
}
)";
// Continues kToneLogLum's two channels at each smaller size: red is averaged and stays a
// logarithm, green keeps the maximum.
const char* const kToneReduceMax = R"(void main() {
  highp vec2 t = _MainTex_TexelSize.xy * 0.5;
  highp vec4 a = TEX2D(_MainTex, uv + t), b = TEX2D(_MainTex, uv - t), c = TEX2D(_MainTex, uv + vec2(t.x, -t.y)), d = TEX2D(_MainTex, uv - vec2(t.x, -t.y));
  FRAG_COLOR = vec4((a.r + b.r + c.r + d.r) * 0.25, max(max(a.g, b.g), max(c.g, d.g)), 0.0, 1.0);
}
)";
const char* const kToneAdapt = R"(void main() {
  highp vec2 measured = TEX2D(_MainTex, vec2(0.5)).rg;
  FRAG_COLOR = vec4(exp(measured.r), measured.g, 0.0, clamp(0.0125 * _AdaptionSpeed, 0.0, 1.0));
}
)";
// The same measurement at full weight and in a pass without blending, so it overwrites the target
// and gives the adaptation a defined start.
const char* const kToneAdaptFresh = R"(void main() {
  highp vec2 measured = TEX2D(_MainTex, vec2(0.5)).rg;
  FRAG_COLOR = vec4(exp(measured.r), measured.g, 0.0, 1.0);
}
)";
// Scales the luma by z over the adapted average, then compresses it so that the white point maps
// to exactly 1: scaled = 2 with white2 = 4 gives 2 * 1.5 / 3 = 1. The colour is multiplied by the
// ratio of new to old luma, which keeps its hue. AUTO_WHITE takes the white point from the frame's
// maximum. The small constants prevent divisions by zero in black frames.
const char* const kToneAdaptive = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec2 adapted = TEX2D(_SmallTex, vec2(0.5)).rg;
  highp float l = dot(c.rgb, kLum);
  highp float scaled = l * _HdrParams.z / (0.001 + adapted.x);
#ifdef AUTO_WHITE
  highp float white2 = max(adapted.y * adapted.y, 0.0001);
#else
  highp float white2 = _HdrParams.w;
#endif
  highp float mapped = scaled * (1.0 + scaled / white2) / (1.0 + scaled);
  FRAG_COLOR = vec4(c.rgb * (mapped / max(l, 0.0001)), c.a);
}
)";
// Edge detection: depth or luminance differences across the sample distance.
const char* const kEdges = R"(uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraDepthNormalsTexture;
uniform highp vec4 _Sensitivity;
uniform highp float _BgFade;
uniform highp float _SampleDistance;
uniform highp vec4 _BgColor;
uniform highp float _Exponent;
uniform highp float _Threshold;
highp float Sample(highp vec2 p) {
#if MODE < 2
  highp vec4 s = TEX2D(_CameraDepthNormalsTexture, p);
  return dot(s.rgb, vec3(_Sensitivity.y)) + s.a * _Sensitivity.x;
#elif MODE < 4
  return TEX2D(_CameraDepthTexture, p).r * 50.0 * _Sensitivity.x;
#else
  return dot(TEX2D(_MainTex, p).rgb, kLuma);
#endif
}
void main() {
  highp vec2 t = _MainTex_TexelSize.xy * _SampleDistance;
  highp float c = Sample(uv);
  highp float gx = Sample(uv + vec2(t.x, 0.0)) - Sample(uv - vec2(t.x, 0.0));
  highp float gy = Sample(uv + vec2(0.0, t.y)) - Sample(uv - vec2(0.0, t.y));
#if MODE == 3
  highp float e = abs(c - Sample(uv + t));
#else
  highp float e = sqrt(gx * gx + gy * gy);
#endif
#if MODE == 4
  highp float edge = e > _Threshold ? 1.0 : 0.0;
#else
  highp float edge = clamp(pow(e * 10.0, _Exponent), 0.0, 1.0);
#endif
  highp vec4 image = mix(TEX2D(_MainTex, uv), _BgColor, _BgFade);
  FRAG_COLOR = vec4(image.rgb * (1.0 - edge), 1.0);
}
)";
// Fast bloom: threshold downsample, separable blurs along the parameter's spread, additive composite.
const char* const kFastBloomHead = R"(uniform highp vec4 _Parameter;
uniform sampler2D _Bloom;
)";
// The head must come first, as it declares _Bloom and _Parameter. The w component is the strength;
// at 0 the picture comes out unchanged.
const char* const kFastBloomComposite = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(c.rgb + TEX2D(_Bloom, uv).rgb * _Parameter.w, c.a);
}
)";
// The taps lie a whole texel away, so when quartering the size each bilinear tap averages four
// texels and the pixel covers all sixteen. The threshold in z is subtracted after averaging, which
// keeps a single bright pixel from flickering.
const char* const kFastBloomDown = R"(void main() {
  highp vec2 t = _MainTex_TexelSize.xy;
  highp vec4 c = 0.25 * (TEX2D(_MainTex, uv + t) + TEX2D(_MainTex, uv - t) + TEX2D(_MainTex, uv + vec2(t.x, -t.y)) + TEX2D(_MainTex, uv - vec2(t.x, -t.y)));
  FRAG_COLOR = vec4(max(c.rgb - vec3(_Parameter.z), vec3(0.0)), 1.0);
}
)";
// DIRECTION must be defined before this text, or it does not compile. It sets the axis and a
// factor on the spread: 1.5 gives the same seven taps a reach half as wide again.
const char* const kFastBloomBlur = R"(void main() {
  highp vec2 o = DIRECTION * _MainTex_TexelSize.xy * _Parameter.x;
  FRAG_COLOR = 0.324 * TEX2D(_MainTex, uv) + 0.232 * (TEX2D(_MainTex, uv + o) + TEX2D(_MainTex, uv - o)) +
               0.0855 * (TEX2D(_MainTex, uv + 2.0 * o) + TEX2D(_MainTex, uv - 2.0 * o)) +
               0.0205 * (TEX2D(_MainTex, uv + 3.0 * o) + TEX2D(_MainTex, uv - 3.0 * o));
}
)";
// The horizontal shift shrinks with the square of the vertical position and the other way round,
// so it is zero at the centre and the corners. The intensity's components are swapped: y drives
// the horizontal shift and x the vertical one.
const char* const kFisheye = R"(uniform highp vec4 _Intensity;
void main() {
  highp vec2 coords = (uv - 0.5) * 2.0;
  highp vec2 real = (1.0 - coords.yx * coords.yx) * _Intensity.yx * coords;
  FRAG_COLOR = TEX2D(_MainTex, uv - real);
}
)";
// Sun shafts: the sky mask (far depth or the skybox's alpha) inside the radius, the radial blur
// towards the sun, and the screen or additive blend.
const char* const kShaftsHead = R"(uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp float _NoSkyBoxMask;
uniform sampler2D _Skybox;
uniform highp vec4 _SunColor;
uniform sampler2D _ColorBuffer;
uniform sampler2D _CameraDepthTexture;
highp float SunFalloff() { return clamp(1.0 - length(_SunPosition.xy - uv) / _SunPosition.w, 0.0, 1.0); }
)";
// _ColorBuffer holds the blurred shafts. The tinted shafts are clamped first, so the screen form
// cannot push a picture within 0 to 1 past 1; with ADD the sum may do so.
const char* const kShaftsScreen = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec3 s = clamp(TEX2D(_ColorBuffer, uv).rgb * _SunColor.rgb, 0.0, 1.0);
#ifdef ADD
  FRAG_COLOR = vec4(c.rgb + s, c.a);
#else
  FRAG_COLOR = vec4(1.0 - (1.0 - c.rgb) * (1.0 - s), c.a);
#endif
}
)";
// Averages six taps that start at the pixel and walk towards the sun by the same fraction of the
// distance. Pixels near the sun therefore blur little and distant ones more, and repeated runs
// lengthen the shafts.
const char* const kShaftsRadial = R"(void main() {
  highp vec2 step = (_SunPosition.xy - uv) * _BlurRadius4.xy;
  highp vec4 sum = vec4(0.0);
  highp vec2 p = uv;
  for (int i = 0; i < 6; ++i) { sum += TEX2D(_MainTex, p); p += step; }
  FRAG_COLOR = sum / 6.0;
}
)";
// Depth of practically 1 means nothing was drawn there, so the pixel counts as sky. Everything
// else is weighted by _NoSkyBoxMask: at 0 objects block the light, at 1 they shine as well.
const char* const kShaftsDepthMask = R"(void main() {
  highp float depth = TEX2D(_CameraDepthTexture, uv).r;
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float sky = depth > 0.99999 ? 1.0 : _NoSkyBoxMask;
  FRAG_COLOR = vec4(c.rgb * sky * SunFalloff(), 1.0);
}
)";
// Finds the sky by comparing the picture with an image of the skybox alone; a colour difference of
// 0.125 or more counts as an object. _NoSkyBoxMask is the least weight an object gets.
const char* const kShaftsSkyMask = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 sky = TEX2D(_Skybox, uv);
  highp float same = 1.0 - clamp(length(sky.rgb - c.rgb) * 8.0, 0.0, 1.0);
  FRAG_COLOR = vec4(c.rgb * max(same, _NoSkyBoxMask) * SunFalloff(), 1.0);
}
)";
const char* const kBlack = "void main() { FRAG_COLOR = vec4(0.0, 0.0, 0.0, 1.0); }\n";
// Scatter depth of field: the circle of confusion into alpha, its dilation and blurs, and the
// disc gathers; the compute-bokeh passes (15, 19 to 21) are plain filters here, as the device
// without compute support never takes that branch.
const char* const kScatterHead = R"(uniform sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _Offsets;
uniform sampler2D _FgOverlap;
uniform sampler2D _LowRez;
highp float Depth01() { return 1.0 / (_ZBufferParams.x * TEX2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Coc() {
  highp float d = Depth01();
  return clamp(abs(d - _CurveParams.w) / max(d, 0.0001) * _CurveParams.z - _CurveParams.y, 0.0, 1.0);
}
highp float NearCoc() {
  highp float d = Depth01();
  return clamp((_CurveParams.w - d) / max(d, 0.0001) * _CurveParams.z - _CurveParams.y, 0.0, 1.0);
}
)";
// Needs the ColorMask A its pass is listed with, or the zeros would erase the picture. Coc() is 0
// at the focal depth w: with z = 1 and y = 0, a focus of 0.2 and a depth of 0.4 give 0.2 / 0.4 =
// 0.5.
const char* const kScatterCoc = "void main() { FRAG_COLOR = vec4(0.0, 0.0, 0.0, Coc()); }\n";
// Covers only what lies in front of the focus; beyond it the value is negative and clamps to 0. It
// goes to all four channels, so kScatterMergeCoc can take it from alpha.
const char* const kScatterNearCoc = "void main() { FRAG_COLOR = vec4(NearCoc()); }\n";
// Keeps the largest of the taps instead of averaging, so the circle of confusion grows outwards
// along the axis and the blur can cross an object's edge.
const char* const kScatterAxisBlur = R"(void main() {
  highp vec2 o = _Offsets.xy * _MainTex_TexelSize.xy;
  FRAG_COLOR = max(max(TEX2D(_MainTex, uv), TEX2D(_MainTex, uv + o)), max(TEX2D(_MainTex, uv - o), TEX2D(_MainTex, uv + 2.0 * o)));
}
)";
// The larger circle of confusion wins, so foreground blur spreads over sharp pixels without
// reducing the blur they already have. In pass 13 the colour mask keeps the colour from being
// written.
const char* const kScatterMergeCoc = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(c.rgb, max(c.a, TEX2D(_FgOverlap, uv).a));
}
)";
const char* const kScatterDown = R"(void main() {
  highp vec2 t = _MainTex_TexelSize.xy * 0.5;
  FRAG_COLOR = 0.25 * (TEX2D(_MainTex, uv + t) + TEX2D(_MainTex, uv - t) + TEX2D(_MainTex, uv + vec2(t.x, -t.y)) + TEX2D(_MainTex, uv - vec2(t.x, -t.y)));
}
)";
// A disc of taps scaled by the blur width and each pixel's circle of confusion.
const char* const kScatterDisc = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec2 radius = _Offsets.yy * _MainTex_TexelSize.xy * 2.0 * c.a;
  highp vec4 sum = c;
  highp float weight = 1.0;
  for (int i = 1; i <= TAPS; ++i) {
    highp float a = float(i) * 2.39996;
    highp vec2 o = vec2(cos(a), sin(a)) * radius * sqrt(float(i) / float(TAPS));
    highp vec4 s = TEX2D(_MainTex, uv + o);
    highp float w = clamp(s.a + _Offsets.z, 0.0, 1.0);
    sum += s * w;
    weight += w;
  }
  FRAG_COLOR = sum / weight;
}
)";
// Mixes by the full-size alpha, so sharp areas keep their full resolution, and a circle of
// confusion of 0.5 already shows the low-resolution image alone. SMOOTH adds four diagonal taps;
// 0.5 + 4 * 0.125 keeps the sum at 1.
const char* const kScatterUpsample = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 low = TEX2D(_LowRez, uv);
#ifdef SMOOTH
  highp vec2 t = _MainTex_TexelSize.xy * 2.0;
  low = 0.5 * low + 0.125 * (TEX2D(_LowRez, uv + t) + TEX2D(_LowRez, uv - t) + TEX2D(_LowRez, uv + vec2(t.x, -t.y)) + TEX2D(_LowRez, uv - vec2(t.x, -t.y)));
#endif
  FRAG_COLOR = vec4(mix(c.rgb, low.rgb, clamp(c.a * 2.0, 0.0, 1.0)), 1.0);
}
)";
// Dims the picture to 30 percent so that the orange, whose share is the circle of confusion,
// stands out.
const char* const kScatterVisualize = R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(mix(c.rgb * 0.3, vec3(1.0, 0.6, 0.0), c.a), 1.0);
}
)";
} // namespace MoreEffects

// Every pass is written twice, once for an ES 3 device and once for an ES 2 device, from the same
// GLSL bodies. The macros TEX2D, TEX2D_LOD and TEX3D hide the different sampling functions, so the
// bodies must not call those directly. The name becomes the shader's name, and the list's order
// becomes the pass index.
std::string ShaderText(const std::string& name, const std::vector<Pass>& passes, bool threeD = false)
{
    std::string text = "Shader \"" + name + "\" {\nProperties { _MainTex (\"Base\", 2D) = \"white\" {} }\nSubShader {\n";
    for (const Pass& pass : passes)
    {
        const std::string fragment = std::string(kFragmentHead) + pass.fragment;
        // texelFetch, textureSize and 3D textures exist only from ES 3 on, so HAS_FETCH and TEX3D
        // are defined here and not for ES 2. A body that uses them needs an #else or has to work
        // without that part.
        const std::string gles3 = std::string("#define HAS_FETCH 1\n#define TEX2D texture\n#define TEX2D_LOD(s, c) textureLod(s, c, 0.0)\n") +
                                  (threeD ? "#define TEX3D texture\n" : "");
        // The explicit level 0 is needed by kBokehVertex, because a vertex stage has no
        // derivatives from which to choose a mip level.
        const std::string gles = "#define TEX2D texture2D\n#define TEX2D_LOD(s, c) texture2DLod(s, c, 0.0)\n";
        // A full-image blit must not be rejected by depth or facing, must not change the depth
        // buffer and must not be fogged. The pass's own state follows, so it can add to these
        // settings.
        text += "  Pass {\n    ZTest Always Cull Off ZWrite Off Fog { Mode Off }\n    ";
        text += pass.state;
        text += "\n    Program \"vp\" { " + GLSLSubProgramForDevice(true, "", gles3, pass.vertex, fragment.c_str()) + " " +
                GLSLSubProgramForDevice(false, "", gles, pass.vertex, fragment.c_str()) + " }\n  }\n";
    }
    return text + "}\nFallback Off\n}\n";
}

// Copies the pointers, not the text, so all copies share one body. It serves shaders in which
// several pass indices have to give the same result. The count must not be negative, as it is cast
// to size_t.
std::vector<Pass> Repeat(const Pass& pass, int count) { return std::vector<Pass>(size_t(count), pass); }

// The first generation's and the second set's shaders, with their passes in order.
std::vector<std::pair<const char*, std::vector<Pass>>> MoreEffectShaders()
{
    using namespace MoreEffects;
    // The variants a #define picks, kept alive for the pass list's pointers.
    static std::deque<std::string> texts;
    // Returns a pointer into the deque, which stays valid because push_back on a deque does not
    // move the elements already there; with a vector, growth would leave earlier pass entries
    // dangling. The deque is static, so every call of this function adds its variants again and
    // earlier pointers stay good.
    auto with = [](const std::string& defines, const char* body) -> const char* {
        texts.push_back(defines + body);
        return texts.back().c_str();
    };
    const char* noiseYuv = with("#define YUV 1\n", kNoise);
    std::vector<Pass> fog;
    // The pass index equals MODE, so the order of the branches in kFog and the order of this loop
    // belong together.
    for (int mode = 0; mode < 4; ++mode)
        fog.push_back({"", with("#define MODE " + std::to_string(mode) + "\n", kFog), kFogVertex});
    // The order is direct, composite, noise only. The list below for the other grain shader has
    // its composite last, at index 4, so pass numbers cannot be carried over from one to the
    // other.
    std::vector<Pass> grain = {{"", with(kGrainCommon, kGrainDirect), kGrainVertex},
                               {"", with(kGrainCommon, kGrainComposite), kGrainVertex},
                               {"", with(kGrainCommon, kGrainNoiseOnly), kGrainVertex}};
    // MONO has to precede the common part, because that is where Noise() tests it.
    const std::string grainMono = std::string("#define MONO 1\n") + kGrainCommon;
    std::vector<Pass> grainCompute = {{"", with(kGrainCommon, kGrainDirect), kGrainVertex},
                                      {"", with(grainMono, kGrainDirect), kGrainVertex},
                                      {"", with(kGrainCommon, kGrainNoiseOnly), kGrainVertex},
                                      {"", with(grainMono, kGrainNoiseOnly), kGrainVertex},
                                      {"", with(kGrainCommon, kGrainComposite), kGrainVertex}};
    std::vector<Pass> overlay;
    // The index is the blend mode: 0 add, 1 screen, 2 multiply, 3 overlay, 4 blend by the
    // overlay's alpha.
    for (int mode = 0; mode < 5; ++mode)
        overlay.push_back({"", with("#define MODE " + std::to_string(mode) + "\n", kOverlayBlend)});
    std::vector<Pass> tilt;
    const int taps[3] = {4, 8, 16};
    // Each quality adds two passes, so the index is quality * 2, plus 1 for the iris form: quality
    // 2 with iris is pass 5, with 16 taps.
    for (int quality = 0; quality < 3; ++quality)
    {
        const std::string defines = "#define TAPS " + std::to_string(taps[quality]) + "\n";
        tilt.push_back({"", with(defines, kTiltShift)});
        tilt.push_back({"", with(defines + "#define IRIS 1\n", kTiltShift)});
    }
    // Comes after the six blur passes and is therefore pass 6; a further quality level would move
    // it.
    tilt.push_back({"", kTiltComposite});
    std::vector<Pass> chrom;
    for (int mode = 0; mode < 3; ++mode)
        chrom.push_back({"", with("#define MODE " + std::to_string(mode) + "\n", kChromAberration)});
    const std::string tone = kToneCommon;
    // Numbered 0 to 10. Only pass 2 blends, since kToneAdapt puts its weight into alpha; pass 3 is
    // its form without history. Pass 10 repeats pass 0 with the automatic white point.
    std::vector<Pass> tonemapper = {{"", with(tone, kToneAdaptive)},
                                    {"", with(tone, kToneLogLum)},
                                    {"Blend SrcAlpha OneMinusSrcAlpha", with(tone, kToneAdapt)},
                                    {"", with(tone, kToneAdaptFresh)},
                                    {"", with(tone, kToneCurve)},
                                    {"", with(tone, kToneHable)},
                                    {"", with(tone, kToneSimpleReinhard)},
                                    {"", with(tone, kToneOptimized)},
                                    {"", with(tone, kTonePhotographic)},
                                    {"", with(tone, kToneReduceMax)},
                                    {"", with("#define AUTO_WHITE 1\n" + tone, kToneAdaptive)}};
    std::vector<Pass> edges;
    // Modes 0 and 1 compile to the same test on the depth-and-normals image, 2 and 3 use depth
    // with different differences, and 4 uses luminance with a hard threshold.
    for (int mode = 0; mode < 5; ++mode)
        edges.push_back({"", with("#define MODE " + std::to_string(mode) + "\n", kEdges)});
    const std::string bloom = kFastBloomHead;
    // Passes 2 and 3 are the vertical and horizontal blur, and 4 and 5 the same pair with 1.5
    // times the spread. Each pair has to be run together.
    std::vector<Pass> fastBloom = {{"", with(bloom, kFastBloomComposite)},
                                   {"", with(bloom, kFastBloomDown)},
                                   {"", with("#define DIRECTION vec2(0.0, 1.0)\n" + bloom, kFastBloomBlur)},
                                   {"", with("#define DIRECTION vec2(1.0, 0.0)\n" + bloom, kFastBloomBlur)},
                                   {"", with("#define DIRECTION vec2(0.0, 1.5)\n" + bloom, kFastBloomBlur)},
                                   {"", with("#define DIRECTION vec2(1.5, 0.0)\n" + bloom, kFastBloomBlur)}};
    const std::string shafts = kShaftsHead;
    // Passes 0 and 4 are the same composite with screen and additive blending; the masks in 2 and
    // 3 are alternatives, by depth or by comparison with the skybox.
    std::vector<Pass> sunShafts = {{"", with(shafts, kShaftsScreen)},
                                   {"", with(shafts, kShaftsRadial)},
                                   {"", with(shafts, kShaftsDepthMask)},
                                   {"", with(shafts, kShaftsSkyMask)},
                                   {"", with("#define ADD 1\n" + shafts, kShaftsScreen)}};
    const std::string scatter = kScatterHead;
    // The pointer is used for passes 5 and 17, and the downsample for 6 and 15. Sharing is fine,
    // since ShaderText copies the text for each pass.
    const char* disc = with("#define TAPS 12\n" + scatter, kScatterDisc);
    const char* discLow = with("#define TAPS 6\n" + scatter, kScatterDisc);
    const char* down = with(scatter, kScatterDown);
    std::vector<Pass> dof = {{"ColorMask A", with(scatter, kScatterCoc)},      // 0
                             {"", with(scatter, kScatterUpsample)},            // 1
                             {"", with(scatter, kScatterAxisBlur)},            // 2
                             {"", with(scatter, kScatterMergeCoc)},            // 3
                             {"", with(scatter, kScatterNearCoc)},             // 4
                             {"", disc},                                       // 5
                             {"", down},                                       // 6
                             {"", kCopy},                                      // 7
                             {"", kCopy},                                      // 8
                             {"", with(scatter, kScatterUpsample)},            // 9
                             {"", kCopy},                                      // 10
                             {"", discLow},                                    // 11
                             {"", with(scatter, kScatterUpsample)},            // 12
                             {"ColorMask A", with(scatter, kScatterMergeCoc)}, // 13
                             {"", kCopy},                                      // 14
                             {"", down},                                       // 15
                             {"", with(scatter, kScatterVisualize)},           // 16
                             {"", disc},                                       // 17
                             {"", with("#define SMOOTH 1\n" + scatter, kScatterUpsample)}, // 18
                             {"", with(scatter, kScatterAxisBlur)},            // 19
                             {"", kCopy},                                      // 20
                             {"", kCopy}};                                     // 21
    // The three sample counts become passes 0 to 2 of the same shader, followed by the blur as 3
    // and the composite as 4.
    const char* ssaoLow = with("#define SAMPLES 4\n", kSSAOOcclusion);
    const char* ssaoMedium = with("#define SAMPLES 8\n", kSSAOOcclusion);
    const char* ssaoHigh = with("#define SAMPLES 16\n", kSSAOOcclusion);
    // The names are the keys the attach functions use with EffectShaders::Get, so a name changed
    // here must be changed there too.
    return {
        {"Hidden/Grayscale Effect", {{"", kGrayscale}}},
        {"Hidden/Color Correction Effect", {{"", kColorRamp}}},
        {"Hidden/Sepiatone Effect", {{"", kSepia}}},
        {"Hidden/Twirl Effect", {{"", kTwirl}}},
        {"Hidden/Vortex Effect", {{"", kVortex}}},
        {"Hidden/BlurEffectConeTapFour", {{"", kFourTapAverage, kFourTapVertex}}},
        {"Hidden/GlowConeTap", {{"", with("#define GLOW 1\n", kFourTapAverage), kFourTapVertex}}},
        {"Hidden/GlowDownsample", {{"", kGlowDownsample}}},
        {"Hidden/GlowCompositeShader", {{kAddOne, kGlowComposite}}},
        {"Hidden/MotionBlurAccumulate", {{"Blend SrcAlpha OneMinusSrcAlpha ColorMask RGB", kAccumulate}}},
        {"Hidden/Noise Shader RGB", {{"", with("", kNoise)}}},
        {"Hidden/Noise Shader YUV", {{"", noiseYuv}}},
        {"Hidden/Contrast Stretch Luminance", {{"", kStretchLum}}},
        {"Hidden/Contrast Stretch Reduction", {{"", kStretchReduce}}},
        {"Hidden/Contrast Stretch Adaptation", {{"", kStretchAdapt}}},
        {"Hidden/Contrast Stretch Apply", {{"", kStretchApply}}},
        {"Hidden/SSAO", {{"", ssaoLow}, {"", ssaoMedium}, {"", ssaoHigh}, {"", kSSAOBlur}, {"", kSSAOComposite}}},
        {"Hidden/GlobalFog", fog},
        {"Hidden/NoiseAndGrain", grain},
        {"Hidden/NoiseAndGrainDX11", grainCompute},
        {"Hidden/BlendModesOverlay", overlay},
        {"Hidden/Dof/TiltShiftHdrLensBlur", tilt},
        {"Hidden/VignetteAndBlur", {{"", kCornerVignette}}},
        {"Hidden/ChromaticAberration", chrom},
        {"Hidden/Tonemapper", tonemapper},
        {"Hidden/EdgeDetect", edges},
        {"Hidden/FastBloom", fastBloom},
        {"Hidden/FisheyeShader", {{"", kFisheye}}},
        {"Hidden/SunShaftsComposite", sunShafts},
        {"Hidden/SimpleClear", {{"", kBlack}}},
        {"Hidden/Dof/DepthOfFieldHdr", dof},
    };
}
} // namespace

// Returns finished texts, so the result no longer depends on the pass lists' pointers. The first
// table comes first, then MoreEffectShaders, then the lookup table's shader on its own, because
// only that one needs ShaderText's 3D macros.
std::vector<ImageEffectShaderSource> ImageEffectShaderSources()
{
    static const std::string linearLut = std::string("#define LINEAR 1\n") + kLut;
    static const std::string depthCurves = std::string("#define DEPTH 1\n") + kCurves;
    // Additive, so overlapping sprites sum up in any drawing order. It needs both bokeh stages,
    // since the fragment reads the colour the vertex stage fetched.
    Pass bokeh{kAddOne, kBokehFragment, kBokehVertex};
    const std::pair<const char*, std::vector<Pass>> shaders[] = {
        {"Hidden/BlendForBloom", ScreenBlendPasses()},
        {"Hidden/BrightPassFilter2", Repeat({"", kBrightPass}, 2)},
        {"Hidden/BrightPassFilterForBloom", {{"", kOldBrightPass}}},
        {"Hidden/BlurAndFlares", BlurAndFlaresPasses()},
        {"Hidden/LensFlareCreate", {{kAddOne, kLensFlare}}},
        {"Hidden/SeparableBlur", {{"", kSeparable}}},
        {"Hidden/Vignetting", {{"", kVignette}}},
        {"Hidden/BlendOneOne", {{kAddOne, kScaledAdd}}},
        {"Hidden/CameraMotionBlur", MotionBlurPasses()},
        {"Hidden/MotionBlurClear", {{"", "void main() { FRAG_COLOR = vec4(0.0); }\n"}}},
        {"Hidden/AmbientObscurance", ObscurancePasses()},
        {"Hidden/EdgeBlurAntialiasing", Repeat({"", kEdgeBlur}, 3)},
        {"Hidden/ColorCorrectionCurvesSimple", {{"", kCurves}}},
        {"Hidden/ColorCorrectionCurves", {{"", depthCurves.c_str()}}},
        {"Hidden/ColorCorrectionSelective", {{"", kSelective}}},
        {"Hidden/BlurEffectConeTap", BlurPasses()},
        {"Hidden/ContrastComposite", {{"", kContrastComposite}}},
        {"Hidden/ShowDepth", {{"", kDepthFetch}}},
        {"Hidden/CreaseApply", {{"", kCreaseApply}}},
        {"Hidden/Dof/DepthOfField34", DofPasses()},
        {"Hidden/Dof/SeparableWeightedBlurDof34", DofBlurPasses()},
        {"Hidden/Dof/Bokeh34", {bokeh}},
    };
    std::vector<ImageEffectShaderSource> sources;
    for (const auto& shader : shaders)
        sources.push_back({shader.first, ShaderText(shader.first, shader.second)});
    for (const auto& shader : MoreEffectShaders())
        sources.push_back({shader.first, ShaderText(shader.first, shader.second)});
    // Pass 0 looks the colour up directly and pass 1 wraps the lookup in the conversion that
    // LINEAR switches on. Without the final true, both passes would leave the picture unchanged on
    // every device.
    sources.push_back({"Hidden/ColorCorrection3DLut", ShaderText("Hidden/ColorCorrection3DLut", {{"", kLut}, {"", linearLut.c_str()}}, true)});
    return sources;
}

namespace
{
// The shaders as objects of the level, by name.
struct EffectShaders
{
    // Filled by WriteEffectShaders in source order, with the names used in the pass tables. A
    // plain search is enough for the few dozen entries.
    std::vector<std::pair<std::string, Shader*>> byName;
    // Returns the scripting object for an exact name match, or null if there is none. The attach
    // functions store the result without checking it, so a misspelled name leaves an effect
    // without its shader and reports nothing.
    KyrelEngine::Shader* Get(const char* name) const
    {
        for (const auto& entry : byName)
        {
            if (entry.first == name)
                return static_cast<KyrelEngine::Shader*>(ObjectToScriptingObject(entry.second));
        }
        return nullptr;
    }
};

// Parses each text before storing it, so a syntax error in the shader's structure stops the build
// here and not the player later. It ends at the first failure; shaders made up to then stay in the
// list.
bool WriteEffectShaders(DemoWriter& demo, EffectShaders& shaders)
{
    for (const ImageEffectShaderSource& source : ImageEffectShaderSources())
    {
        std::string name;
        if (!ParseDataShaderSource(source.name.c_str(), source.text, name))
        {
            fprintf(stderr, "kyrel-mkdata: the image-effect shader %s does not parse\n", source.name.c_str());
            return false;
        }
        Shader* shader = static_cast<Shader*>(demo.Make(kClassID_Shader));
        if (shader == nullptr)
            return false;
        // Stored as text, built by the player for its device when it loads.
        shader->SetName(name.c_str());
        shader->SetScriptText(EngineString(source.text.c_str()), 0);
        // The key is the source's own name, while the object carries the name read from the text.
        // ShaderText writes one into the other, so they agree.
        shaders.byName.push_back({source.name, shader});
    }
    return true;
}

// The effect's behaviour on the camera, disabled, its managed instance for the shader fields.
template<typename T>
T* AttachEffect(DemoWriter& demo, GameObject& camera, const char* className, TalvexManager* scripting)
{
    TalvexScript* script = MakeDemoScriptAsset(demo, className);
    if (script == nullptr)
        return nullptr;
    // Set before the script is attached, so the attach step already sees the assembly along with
    // the class.
    script->m_AssemblyName = "Assembly-CSharp-firstpass.dll";
    // Without a scripting manager there is no managed instance whose fields could be filled, so
    // this counts as a failure even if the attaching itself worked.
    if (!AttachDemoScript(demo, camera, *script, scripting) || scripting == nullptr)
        return nullptr;
    // Takes the camera's last component to be the one just attached, so nothing may be added to
    // the camera between the two steps.
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(camera.GetComponentAtIndex(camera.GetComponentCount() - 1));
    // All the effects sit on the same camera; disabled, they stay in the level without all
    // processing its image at once.
    behaviour->SetEnabled(false);
    // The casts check nothing at run time: className and T must name the same class. A null
    // instance stays null through them and is caught by the caller.
    return static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
}

// Every effect with its default shader references.
bool AttachEffects(DemoWriter& demo, GameObject& camera, const EffectShaders& s, TalvexManager* scripting)
{
    SA::Bloom* bloom = AttachEffect<SA::Bloom>(demo, camera, "Bloom", scripting);
    SA::BloomAndLensFlares* old = AttachEffect<SA::BloomAndLensFlares>(demo, camera, "BloomAndLensFlares", scripting);
    SA::CameraMotionBlur* motion = AttachEffect<SA::CameraMotionBlur>(demo, camera, "CameraMotionBlur", scripting);
    SA::AmbientObscurance* ao = AttachEffect<SA::AmbientObscurance>(demo, camera, "AmbientObscurance", scripting);
    SA::AntialiasingAsPostEffect* aa = AttachEffect<SA::AntialiasingAsPostEffect>(demo, camera, "AntialiasingAsPostEffect", scripting);
    SA::ColorCorrectionCurves* curves = AttachEffect<SA::ColorCorrectionCurves>(demo, camera, "ColorCorrectionCurves", scripting);
    SA::ColorCorrectionLut* lut = AttachEffect<SA::ColorCorrectionLut>(demo, camera, "ColorCorrectionLut", scripting);
    SA::Blur* blur = AttachEffect<SA::Blur>(demo, camera, "Blur", scripting);
    SA::ContrastEnhance* contrast = AttachEffect<SA::ContrastEnhance>(demo, camera, "ContrastEnhance", scripting);
    SA::Crease* crease = AttachEffect<SA::Crease>(demo, camera, "Crease", scripting);
    SA::DepthOfField34* dof = AttachEffect<SA::DepthOfField34>(demo, camera, "DepthOfField34", scripting);
    // All or nothing: a single missing instance fails the whole set before any field is written,
    // so the assignments below need no checks of their own.
    if (bloom == nullptr || old == nullptr || motion == nullptr || ao == nullptr || aa == nullptr || curves == nullptr || lut == nullptr ||
        blur == nullptr || contrast == nullptr || crease == nullptr || dof == nullptr)
        return false;
    bloom->screenBlendShader = s.Get("Hidden/BlendForBloom");
    bloom->lensFlareShader = s.Get("Hidden/LensFlareCreate");
    bloom->blurAndFlaresShader = s.Get("Hidden/BlurAndFlares");
    bloom->brightPassFilterShader = s.Get("Hidden/BrightPassFilter2");
    old->screenBlendShader = s.Get("Hidden/BlendForBloom");
    old->lensFlareShader = s.Get("Hidden/LensFlareCreate");
    old->vignetteShader = s.Get("Hidden/Vignetting");
    old->separableBlurShader = s.Get("Hidden/SeparableBlur");
    old->addBrightStuffOneOneShader = s.Get("Hidden/BlendOneOne");
    old->hollywoodFlaresShader = s.Get("Hidden/BlurAndFlares");
    old->brightPassFilterShader = s.Get("Hidden/BrightPassFilterForBloom");
    motion->shader = s.Get("Hidden/CameraMotionBlur");
    motion->replacementClear = s.Get("Hidden/MotionBlurClear");
    ao->aoShader = s.Get("Hidden/AmbientObscurance");
    KyrelEngine::Shader* edges = s.Get("Hidden/EdgeBlurAntialiasing");
    // The seven antialiasing fields share one shader. It has three identical passes, so pass
    // indices 0 to 2 exist for whichever mode uses it.
    aa->ssaaShader = aa->dlaaShader = aa->nfaaShader = edges;
    aa->shaderFXAAPreset2 = aa->shaderFXAAPreset3 = aa->shaderFXAAII = aa->shaderFXAAIII = edges;
    curves->simpleColorCorrectionCurvesShader = s.Get("Hidden/ColorCorrectionCurvesSimple");
    curves->colorCorrectionCurvesShader = s.Get("Hidden/ColorCorrectionCurves");
    curves->colorCorrectionSelectiveShader = s.Get("Hidden/ColorCorrectionSelective");
    lut->shader = s.Get("Hidden/ColorCorrection3DLut");
    blur->blurShader = s.Get("Hidden/BlurEffectConeTap");
    contrast->separableBlurShader = s.Get("Hidden/SeparableBlur");
    contrast->contrastCompositeShader = s.Get("Hidden/ContrastComposite");
    crease->blurShader = s.Get("Hidden/SeparableBlur");
    crease->depthFetchShader = s.Get("Hidden/ShowDepth");
    crease->creaseApplyShader = s.Get("Hidden/CreaseApply");
    dof->dofShader = s.Get("Hidden/Dof/DepthOfField34");
    dof->dofBlurShader = s.Get("Hidden/Dof/SeparableWeightedBlurDof34");
    dof->bokehShader = s.Get("Hidden/Dof/Bokeh34");
    return true;
}

// ---- The generated textures ----------------------------------------------------------------------
// A small deterministic generator: the same data every build.
struct DemoNoise
{
    // Must not be zero: the shifts and exclusive-ors below would then return zero forever.
    // Changing the seed changes every noise texture.
    uint32_t state = 0x9E3779B9u;
    // An xorshift step, of which the upper 24 bits are divided by 2^24. A float holds 24 bits
    // exactly, so the result is never rounded up and stays in [0, 1).
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) / float(1u << 24);
    }
};

// Calls pixel once per texel, row by row from y = 0 with x running fastest. Callbacks that draw
// from a generator depend on this order for repeatable data. Returns null if the texture cannot be
// made or initialised.
Texture2D* GeneratedImage(DemoWriter& demo, const char* name, int width, int height, int wrap, const std::function<ColorRGBAf(int, int)>& pixel)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    std::vector<ColorRGBAf> pixels(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y * width + x)] = pixel(x, y);
    texture->SetName(name);
    texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
    texture->SetWrapMode(wrap);
    texture->SetFilterMode(kTexFilterBilinear);
    return texture;
}

// The pointers stay null until MakeEffectTextures fills them, and a field left null after that
// means its image failed.
struct EffectTextures
{
    Texture2D* greyRamp = nullptr;    // 256 x 1, grey from 0 to 1
    Texture2D* colourRamp = nullptr;  // 256 x 1, a warm curve per channel
    Texture2D* noise = nullptr;       // 64 x 64, independent noise per channel
    Texture2D* grain = nullptr;       // 64 x 64, grey noise
    Texture2D* scratches = nullptr;   // 128 x 32, sparse vertical lines
    Texture2D* overlay = nullptr;     // 64 x 48, a colour gradient with a checker in its alpha
    Texture2D* random = nullptr;      // 16 x 16, random rotations
    Texture2D* bokeh = nullptr;       // 32 x 32, a soft disc
};

// One generator feeds the noise, the grain and the random rotations in turn, so reordering these
// images or changing the size of one alters the data of those that follow. All are attempted, and
// the result is checked once at the end.
bool MakeEffectTextures(DemoWriter& demo, EffectTextures& t)
{
    DemoNoise random;
    t.greyRamp = GeneratedImage(demo, "Grey Ramp", 256, 1, kTexWrapClamp, [](int x, int) {
        // Dividing by 255 and not 256 makes the last column exactly 1, so the ramp covers the full
        // range.
        const float v = float(x) / 255.0f;
        return ColorRGBAf(v, v, v, 1.0f);
    });
    t.colourRamp = GeneratedImage(demo, "Warm Ramp", 256, 1, kTexWrapClamp, [](int x, int) {
        const float v = float(x) / 255.0f;
        // The square root lifts red and the square lowers blue, while both ends stay fixed: 0.25
        // becomes (0.5, 0.25, 0.0625), and black and white are unchanged.
        return ColorRGBAf(std::sqrt(v), v, v * v, 1.0f);
    });
    t.noise = GeneratedImage(demo, "Noise", 64, 64, kTexWrapRepeat, [&random](int, int) {
        // Drawn into variables first, because declarators are evaluated left to right. Calls
        // written as constructor arguments have no fixed order, and the channels could then differ
        // between compilers.
        const float r = random.Next(), g = random.Next(), b = random.Next();
        return ColorRGBAf(r, g, b, 1.0f);
    });
    t.grain = GeneratedImage(demo, "Grain", 64, 64, kTexWrapRepeat, [&random](int, int) {
        const float v = random.Next();
        return ColorRGBAf(v, v, v, 1.0f);
    });
    t.scratches = GeneratedImage(demo, "Scratches", 128, 32, kTexWrapRepeat, [](int x, int) {
        // White columns at x = 0, 37, 74 and 111, black ones at 53 and 106; column 0 matches both
        // tests and the first one wins. The mid-grey elsewhere comes out near zero in kNoise, so
        // only the lines show.
        const float v = x % 37 == 0 ? 1.0f : (x % 53 == 0 ? 0.0f : 0.5f);
        return ColorRGBAf(v, v, v, 1.0f);
    });
    // Half the demo frame's size each way, unfiltered: each overlay texel covers 2 x 2 pixels.
    t.overlay = GeneratedImage(demo, "Overlay", 64, 48, kTexWrapClamp, [](int x, int y) {
        // Squares of 8 by 8 texels: where the two square indices add up to an even number alpha is
        // 1, otherwise 0.25. This makes the alpha-driven blend visible next to those that use only
        // the colour.
        const bool check = ((x / 8) + (y / 8)) % 2 == 0;
        return ColorRGBAf(float(x) / 63.0f, float(y) / 47.0f, 1.0f - float(x) / 63.0f, check ? 1.0f : 0.25f);
    });
    // Replaces the bilinear filter that GeneratedImage sets. The check is needed because failures
    // are only reported at the end of the function.
    if (t.overlay != nullptr)
        t.overlay->SetFilterMode(kTexFilterNearest);
    t.random = GeneratedImage(demo, "Random Rotations", 16, 16, kTexWrapRepeat, [&random](int, int) {
        const float a = random.Next(), b = random.Next();
        return ColorRGBAf(a, b, 0.5f, 1.0f);
    });
    t.bokeh = GeneratedImage(demo, "Bokeh", 32, 32, kTexWrapClamp, [](int x, int y) {
        const float dx = (float(x) - 15.5f) / 16.0f, dy = (float(y) - 15.5f) / 16.0f;
        // Measured from the image's centre at 15.5. The value is full up to 0.75 of the radius and
        // falls to 0 at the radius, so the edge is soft and the corners are empty.
        const float v = std::max(0.0f, std::min(1.0f, (1.0f - std::sqrt(dx * dx + dy * dy)) * 4.0f));
        // The disc is in alpha as well as in the colour, so it works both for additive sprites and
        // for blending by alpha.
        return ColorRGBAf(v, v, v, v);
    });
    return t.greyRamp != nullptr && t.colourRamp != nullptr && t.noise != nullptr && t.grain != nullptr && t.scratches != nullptr &&
           t.overlay != nullptr && t.random != nullptr && t.bokeh != nullptr;
}

// The first generation and the second set, each with its default shaders and textures.
bool AttachMoreEffects(DemoWriter& demo, GameObject& camera, const EffectShaders& s, const EffectTextures& t, TalvexManager* scripting)
{
    // The effects' fields hold scripting objects, not engine textures, so every texture goes
    // through this conversion, as Get does for the shaders.
    auto texture = [](Texture2D* image) { return static_cast<KyrelEngine::Texture2D*>(ObjectToScriptingObject(image)); };
    SA::GrayscaleEffect* grey = AttachEffect<SA::GrayscaleEffect>(demo, camera, "GrayscaleEffect", scripting);
    SA::ColorCorrectionEffect* ramp = AttachEffect<SA::ColorCorrectionEffect>(demo, camera, "ColorCorrectionEffect", scripting);
    SA::SepiaToneEffect* sepia = AttachEffect<SA::SepiaToneEffect>(demo, camera, "SepiaToneEffect", scripting);
    SA::TwirlEffect* twirl = AttachEffect<SA::TwirlEffect>(demo, camera, "TwirlEffect", scripting);
    SA::VortexEffect* vortex = AttachEffect<SA::VortexEffect>(demo, camera, "VortexEffect", scripting);
    SA::BlurEffect* blur = AttachEffect<SA::BlurEffect>(demo, camera, "BlurEffect", scripting);
    SA::GlowEffect* glow = AttachEffect<SA::GlowEffect>(demo, camera, "GlowEffect", scripting);
    SA::MotionBlur* motion = AttachEffect<SA::MotionBlur>(demo, camera, "MotionBlur", scripting);
    SA::NoiseEffect* noise = AttachEffect<SA::NoiseEffect>(demo, camera, "NoiseEffect", scripting);
    SA::ContrastStretchEffect* stretch = AttachEffect<SA::ContrastStretchEffect>(demo, camera, "ContrastStretchEffect", scripting);
    SA::SSAOEffect* ssao = AttachEffect<SA::SSAOEffect>(demo, camera, "SSAOEffect", scripting);
    SA::DepthOfFieldScatter* scatter = AttachEffect<SA::DepthOfFieldScatter>(demo, camera, "DepthOfFieldScatter", scripting);
    SA::EdgeDetectEffectNormals* edges = AttachEffect<SA::EdgeDetectEffectNormals>(demo, camera, "EdgeDetectEffectNormals", scripting);
    SA::FastBloom* fastBloom = AttachEffect<SA::FastBloom>(demo, camera, "FastBloom", scripting);
    SA::Fisheye* fisheye = AttachEffect<SA::Fisheye>(demo, camera, "Fisheye", scripting);
    SA::GlobalFog* fog = AttachEffect<SA::GlobalFog>(demo, camera, "GlobalFog", scripting);
    SA::NoiseAndGrain* grain = AttachEffect<SA::NoiseAndGrain>(demo, camera, "NoiseAndGrain", scripting);
    SA::SunShafts* shafts = AttachEffect<SA::SunShafts>(demo, camera, "SunShafts", scripting);
    SA::ScreenOverlay* overlay = AttachEffect<SA::ScreenOverlay>(demo, camera, "ScreenOverlay", scripting);
    SA::TiltShiftHdr* tilt = AttachEffect<SA::TiltShiftHdr>(demo, camera, "TiltShiftHdr", scripting);
    SA::Vignetting* vignette = AttachEffect<SA::Vignetting>(demo, camera, "Vignetting", scripting);
    SA::Tonemapping* tone = AttachEffect<SA::Tonemapping>(demo, camera, "Tonemapping", scripting);
    // As in AttachEffects, every instance is checked before the first assignment, so a failure
    // leaves no effect of this set half filled.
    if (grey == nullptr || ramp == nullptr || sepia == nullptr || twirl == nullptr || vortex == nullptr || blur == nullptr || glow == nullptr ||
        motion == nullptr || noise == nullptr || stretch == nullptr || ssao == nullptr || scatter == nullptr || edges == nullptr ||
        fastBloom == nullptr || fisheye == nullptr || fog == nullptr || grain == nullptr || shafts == nullptr || overlay == nullptr ||
        tilt == nullptr || vignette == nullptr || tone == nullptr)
        return false;
    grey->shader = s.Get("Hidden/Grayscale Effect");
    grey->textureRamp = texture(t.greyRamp);
    ramp->shader = s.Get("Hidden/Color Correction Effect");
    ramp->textureRamp = texture(t.colourRamp);
    sepia->shader = s.Get("Hidden/Sepiatone Effect");
    twirl->shader = s.Get("Hidden/Twirl Effect");
    vortex->shader = s.Get("Hidden/Vortex Effect");
    blur->blurShader = s.Get("Hidden/BlurEffectConeTapFour");
    glow->compositeShader = s.Get("Hidden/GlowCompositeShader");
    glow->blurShader = s.Get("Hidden/GlowConeTap");
    glow->downsampleShader = s.Get("Hidden/GlowDownsample");
    motion->shader = s.Get("Hidden/MotionBlurAccumulate");
    noise->shaderRGB = s.Get("Hidden/Noise Shader RGB");
    noise->shaderYUV = s.Get("Hidden/Noise Shader YUV");
    // The grain and scratch images repeat, which lets the noise shader's offset and scale move
    // them freely across the picture.
    noise->grainTexture = texture(t.grain);
    noise->scratchTexture = texture(t.scratches);
    stretch->shaderLum = s.Get("Hidden/Contrast Stretch Luminance");
    stretch->shaderReduce = s.Get("Hidden/Contrast Stretch Reduction");
    stretch->shaderAdapt = s.Get("Hidden/Contrast Stretch Adaptation");
    stretch->shaderApply = s.Get("Hidden/Contrast Stretch Apply");
    ssao->m_SSAOShader = s.Get("Hidden/SSAO");
    ssao->m_RandomTexture = texture(t.random);
    scatter->dofHdrShader = s.Get("Hidden/Dof/DepthOfFieldHdr");
    scatter->dx11BokehTexture = texture(t.bokeh);
    edges->edgeDetectShader = s.Get("Hidden/EdgeDetect");
    fastBloom->fastBloomShader = s.Get("Hidden/FastBloom");
    fisheye->fishEyeShader = s.Get("Hidden/FisheyeShader");
    fog->fogShader = s.Get("Hidden/GlobalFog");
    grain->noiseShader = s.Get("Hidden/NoiseAndGrain");
    grain->dx11NoiseShader = s.Get("Hidden/NoiseAndGrainDX11");
    grain->noiseTexture = texture(t.noise);
    shafts->sunShaftsShader = s.Get("Hidden/SunShaftsComposite");
    shafts->simpleClearShader = s.Get("Hidden/SimpleClear");
    overlay->overlayShader = s.Get("Hidden/BlendModesOverlay");
    overlay->texture = texture(t.overlay);
    tilt->tiltShiftShader = s.Get("Hidden/Dof/TiltShiftHdrLensBlur");
    vignette->vignetteShader = s.Get("Hidden/VignetteAndBlur");
    // Taken from the first table, not from MoreEffectShaders, so this set also depends on the
    // shaders written there.
    vignette->separableBlurShader = s.Get("Hidden/SeparableBlur");
    vignette->chromAberrationShader = s.Get("Hidden/ChromaticAberration");
    tone->tonemapper = s.Get("Hidden/Tonemapper");
    return true;
}

// White, unlit: the bright spots bloom and flares pick up.
const char* const kBrightShader =
    R"(Shader "Kyrel/Demo Bright" { SubShader { Tags { "RenderType"="Opaque" } Pass { Lighting Off Color (1, 1, 1, 1) } } })";

// The camera's depth and depth-normals passes draw only objects whose sub-shader names a render
// type their replacement shader knows: without the tag the depth effects see an empty scene.
std::string OpaqueTagged(std::string shader)
{
    // The text must match exactly, with one space before the brace. A shader written differently
    // comes back unchanged and without a tag.
    const std::string head = "SubShader {";
    const std::string tagged = head + " Tags { \"RenderType\"=\"Opaque\" }";
    // The replacement itself begins with the searched text, so the search goes on behind it;
    // starting again at the same position would find it forever.
    for (size_t at = shader.find(head); at != std::string::npos; at = shader.find(head, at + tagged.size()))
        shader.replace(at, head.size(), tagged);
    return shader;
}
} // namespace

// Each step runs only if those before it succeeded, so a null pointer is never passed on. The
// order follows the dependencies: shaders, then the camera that carries the effects, then meshes
// and materials, then the objects using them, and last the effects and their textures.
bool AddImageEffectsDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    EffectShaders shaders;
    bool ok = WriteEffectShaders(demo, shaders);
    Camera* camera = ok ? AddDemoCamera(demo, Vector3f(0.0f, 1.5f, -7.0f), ColorRGBA(0.05f, 0.05f, 0.1f, 1.0f)) : nullptr;
    // Testing the camera first also carries an earlier failure on: if the shaders failed, the
    // camera is null and ok stays false.
    ok = camera != nullptr && AddDemoLight(demo) != nullptr;
    Mesh* cube = ok ? MakeCubeMesh(demo) : nullptr;
    Mesh* sphere = ok ? MakeSphereMesh(demo) : nullptr;
    // The shared lit shader gets the render-type tag here; the bright shader already has it in its
    // text.
    Material* lit = ok ? demo.MakeMaterial(OpaqueTagged(DemoLitShader())) : nullptr;
    Material* bright = ok ? demo.MakeMaterial(kBrightShader) : nullptr;
    ok = cube != nullptr && sphere != nullptr && lit != nullptr && bright != nullptr;
    // Near, middle and far cubes for the depth range and their hard edges; two bright spheres.
    ok = ok && AddMeshObject(demo, "Near Cube", Vector3f(-1.5f, 0.5f, -3.0f), cube, lit);
    ok = ok && AddMeshObject(demo, "Middle Cube", Vector3f(0.5f, 0.5f, 0.0f), cube, lit);
    ok = ok && AddMeshObject(demo, "Far Cube", Vector3f(2.5f, 1.0f, 8.0f), cube, lit);
    ok = ok && AddMeshObject(demo, "Bright Sphere", Vector3f(-0.5f, 2.0f, 2.0f), sphere, bright);
    ok = ok && AddMeshObject(demo, "Far Bright Sphere", Vector3f(3.0f, 3.0f, 12.0f), sphere, bright);
    ok = ok && AttachEffects(demo, *camera->GetGameObject(), shaders, scripting);
    EffectTextures textures;
    ok = ok && MakeEffectTextures(demo, textures) && AttachMoreEffects(demo, *camera->GetGameObject(), shaders, textures, scripting);
    // WriteAll stands first so that it runs even after a failed step, when the short circuit would
    // otherwise skip it. The result is still false in that case.
    return demo.WriteAll() && ok;
}
