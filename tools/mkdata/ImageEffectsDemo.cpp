#include "tools/mkdata/ImageEffectsDemo.h"
#include <cstdio>
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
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
const char* const kFragmentHead = R"(VARYING highp vec2 uv;
uniform sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
const highp vec3 kLuma = vec3(0.22, 0.707, 0.071);
)";

struct Pass
{
    const char* state;    // render state beyond the blit's own (blend, colour mask)
    const char* fragment; // after kFragmentHead
    const char* vertex = kBlitVertex;
};

const char* const kCopy = "void main() { FRAG_COLOR = TEX2D(_MainTex, uv); }\n";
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
const char* const kAddOne = "Blend One One";

// Bloom's screen blend: composites, downsamples, masked vignettes, add-to and accumulation.
std::vector<Pass> ScreenBlendPasses()
{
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
    static const std::string screen = std::string("#define SCREEN 1\n") + composite;
    const char* masked = "uniform sampler2D _ColorBuffer;\nvoid main() { FRAG_COLOR = TEX2D(_MainTex, uv) * TEX2D(_ColorBuffer, uv); }\n";
    const char* maskInPlace = "uniform sampler2D _ColorBuffer;\nvoid main() { FRAG_COLOR = TEX2D(_ColorBuffer, uv); }\n";
    const char* addTo = "uniform highp float _Intensity;\nvoid main() { FRAG_COLOR = TEX2D(_MainTex, uv) * _Intensity; }\n";
    // Halving: the bilinear tap at the corner of a half-size pixel's four texels is their mean.
    return {{"", screen.c_str()}, {"", composite},         {"", kCopy},        {"", masked},   {"", kCopy}, {"", kCopy},
            {"", kFourTaps},      {"Blend DstColor Zero", maskInPlace}, {"", kCopy}, {kAddOne, addTo}, {"Blend One One", kCopy}};
}

const char* const kBrightPass = R"(uniform highp vec4 _Threshhold;
void main() { FRAG_COLOR = max(TEX2D(_MainTex, uv) - _Threshhold, vec4(0.0)); }
)";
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
    const char* stretch = R"(uniform highp vec4 _Offsets;
uniform highp float _StretchWidth;
void main() {
  highp vec4 sum = vec4(0.0);
  for (int i = -3; i <= 3; ++i)
    sum = max(sum, TEX2D(_MainTex, uv + _Offsets.xy * float(i) * _StretchWidth * 0.33));
  FRAG_COLOR = sum;
}
)";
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
    const char* display = R"(uniform highp float _DisplayVelocityScale;
void main() { FRAG_COLOR = vec4(abs(TEX2D(_MainTex, uv).rg) * _DisplayVelocityScale * 50.0, 0.0, 1.0); }
)";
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
    return {{"", velocity, velocityVertex}, {"", display}, {"", tileMax}, {"", neighbourMax}, {"", gather}, {"", local.c_str()}, {"", cameraMotion.c_str()}, {"", gather}};
}

// Ambient obscurance: the term from depth differences around each pixel, an axis blur, the
// composite, and a bilinear upsample.
std::vector<Pass> ObscurancePasses()
{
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
    const char* axisBlur = R"(uniform highp vec4 _Axis;
uniform highp float _BlurFilterDistance;
void main() {
  highp vec2 o = _Axis.xy * _MainTex_TexelSize.xy * _BlurFilterDistance;
  FRAG_COLOR = 0.4 * TEX2D(_MainTex, uv) + 0.2 * (TEX2D(_MainTex, uv + o) + TEX2D(_MainTex, uv - o)) +
               0.1 * (TEX2D(_MainTex, uv + 2.0 * o) + TEX2D(_MainTex, uv - 2.0 * o));
}
)";
    const char* composite = R"(uniform sampler2D _AOTex;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(c.rgb * (1.0 - TEX2D(_AOTex, uv).r), c.a);
}
)";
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
const char* const kSelective = R"(uniform highp vec4 _SelColor;
uniform highp vec4 _TargetColor;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  FRAG_COLOR = vec4(mix(_TargetColor.rgb, c.rgb, clamp(length(c.rgb - _SelColor.rgb) * 4.0, 0.0, 1.0)), c.a);
}
)";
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
    return {{"", kFourTaps}, {"", vertical}, {"", horizontal.c_str()}, {"", vertical}, {"", horizontal.c_str()}};
}
const char* const kContrastComposite = R"(uniform sampler2D _MainTexBlurred;
uniform highp float _Intensity;
uniform highp float _Threshhold;
void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 d = c - TEX2D(_MainTexBlurred, uv);
  FRAG_COLOR = c + d * _Intensity * step(_Threshhold, abs(dot(d.rgb, kLuma)));
}
)";
const char* const kDepthFetch = "uniform sampler2D _CameraDepthTexture;\nvoid main() { FRAG_COLOR = vec4(TEX2D(_CameraDepthTexture, uv).r); }\n";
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
    static const std::string background = std::string(common) + R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 low = TEX2D(_TapLowBackground, uv);
  FRAG_COLOR = vec4(mix(c.rgb, low.rgb, clamp(c.a * 2.0, 0.0, 1.0)), c.a);
}
)";
    static const std::string visualizeForeground = std::string(common) + "void main() { FRAG_COLOR = vec4(0.0, TEX2D(_TapLowForeground, uv).a, 0.0, 1.0); }\n";
    static const std::string visualizeBackground = std::string(common) + "void main() { FRAG_COLOR = vec4(TEX2D(_MainTex, uv).a, 0.0, 0.0, 1.0); }\n";
    static const std::string coc = std::string(common) + R"(void main() {
  highp float d = Depth01();
  FRAG_COLOR = vec4(0.0, 0.0, 0.0, clamp((d - _CurveParams.w - _CurveParams.z) * _CurveParams.y, 0.0, 1.0));
}
)";
    static const std::string foreground = std::string(common) + R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp vec4 fg = TEX2D(_TapLowForeground, uv);
  FRAG_COLOR = vec4(mix(c.rgb, fg.rgb, clamp(fg.a * _ForegroundBlurExtrude * 2.0, 0.0, 1.0)), c.a);
}
)";
    static const std::string foregroundCoc = std::string(common) + R"(void main() {
  highp float d = Depth01();
  FRAG_COLOR = vec4(TEX2D(_MainTex, uv).rgb, clamp((_CurveParams.w - d - _CurveParams.z) * _CurveParams.x, 0.0, 1.0));
}
)";
    static const std::string threshold = std::string(common) + R"(void main() {
  highp vec4 c = TEX2D(_MainTex, uv);
  highp float luma = dot(c.rgb, kLuma);
  FRAG_COLOR = luma > _Threshhold.y && c.a > _Threshhold.x ? vec4(c.rgb, 1.0) : vec4(0.0);
}
)";
    return {{"", background.c_str()}, {"", visualizeForeground.c_str()}, {"", visualizeBackground.c_str()},
            {"ColorMask A", coc.c_str()}, {"", foreground.c_str()}, {"", foregroundCoc.c_str()}, {"", kFourTaps}, {"", kCopy},
            {kAddOne, kCopy}, {"", kCopy}, {"", kCopy}, {"", threshold.c_str()}};
}
std::vector<Pass> DofBlurPasses()
{
    const char* combine = R"(uniform sampler2D _TapLow;
uniform sampler2D _TapMedium;
void main() {
  highp vec4 medium = TEX2D(_TapMedium, uv);
  FRAG_COLOR = mix(medium, TEX2D(_TapLow, uv), clamp(medium.a, 0.0, 1.0));
}
)";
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
const char* const kBokehFragment = R"(VARYING highp vec4 colour;
uniform highp float _Intensity;
void main() { FRAG_COLOR = TEX2D(_MainTex, uv) * colour * _Intensity; }
)";

std::string ShaderText(const std::string& name, const std::vector<Pass>& passes, bool threeD = false)
{
    std::string text = "Shader \"" + name + "\" {\nProperties { _MainTex (\"Base\", 2D) = \"white\" {} }\nSubShader {\n";
    for (const Pass& pass : passes)
    {
        const std::string fragment = std::string(kFragmentHead) + pass.fragment;
        const std::string gles3 = std::string("#define HAS_FETCH 1\n#define TEX2D texture\n#define TEX2D_LOD(s, c) textureLod(s, c, 0.0)\n") +
                                  (threeD ? "#define TEX3D texture\n" : "");
        const std::string gles = "#define TEX2D texture2D\n#define TEX2D_LOD(s, c) texture2DLod(s, c, 0.0)\n";
        text += "  Pass {\n    ZTest Always Cull Off ZWrite Off Fog { Mode Off }\n    ";
        text += pass.state;
        text += "\n    Program \"vp\" { " + GLSLSubProgramForDevice(true, "", gles3, pass.vertex, fragment.c_str()) + " " +
                GLSLSubProgramForDevice(false, "", gles, pass.vertex, fragment.c_str()) + " }\n  }\n";
    }
    return text + "}\nFallback Off\n}\n";
}

std::vector<Pass> Repeat(const Pass& pass, int count) { return std::vector<Pass>(size_t(count), pass); }
} // namespace

std::vector<ImageEffectShaderSource> ImageEffectShaderSources()
{
    static const std::string linearLut = std::string("#define LINEAR 1\n") + kLut;
    static const std::string depthCurves = std::string("#define DEPTH 1\n") + kCurves;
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
    sources.push_back({"Hidden/ColorCorrection3DLut", ShaderText("Hidden/ColorCorrection3DLut", {{"", kLut}, {"", linearLut.c_str()}}, true)});
    return sources;
}

namespace
{
// The shaders as objects of the level, by name.
struct EffectShaders
{
    std::vector<std::pair<std::string, Shader*>> byName;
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
    script->m_AssemblyName = "Assembly-CSharp-firstpass.dll";
    if (!AttachDemoScript(demo, camera, *script, scripting) || scripting == nullptr)
        return nullptr;
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(camera.GetComponentAtIndex(camera.GetComponentCount() - 1));
    behaviour->SetEnabled(false);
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

// White, unlit: the bright spots bloom and flares pick up.
const char* const kBrightShader = R"(Shader "Kyrel/Demo Bright" { SubShader { Pass { Lighting Off Color (1, 1, 1, 1) } } })";
} // namespace

bool AddImageEffectsDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    EffectShaders shaders;
    bool ok = WriteEffectShaders(demo, shaders);
    Camera* camera = ok ? AddDemoCamera(demo, Vector3f(0.0f, 1.5f, -7.0f), ColorRGBA(0.05f, 0.05f, 0.1f, 1.0f)) : nullptr;
    ok = camera != nullptr && AddDemoLight(demo) != nullptr;
    Mesh* cube = ok ? MakeCubeMesh(demo) : nullptr;
    Mesh* sphere = ok ? MakeSphereMesh(demo) : nullptr;
    Material* lit = ok ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    Material* bright = ok ? demo.MakeMaterial(kBrightShader) : nullptr;
    ok = cube != nullptr && sphere != nullptr && lit != nullptr && bright != nullptr;
    // Near, middle and far cubes for the depth range and their hard edges; two bright spheres.
    ok = ok && AddMeshObject(demo, "Near Cube", Vector3f(-1.5f, 0.5f, -3.0f), cube, lit);
    ok = ok && AddMeshObject(demo, "Middle Cube", Vector3f(0.5f, 0.5f, 0.0f), cube, lit);
    ok = ok && AddMeshObject(demo, "Far Cube", Vector3f(2.5f, 1.0f, 8.0f), cube, lit);
    ok = ok && AddMeshObject(demo, "Bright Sphere", Vector3f(-0.5f, 2.0f, 2.0f), sphere, bright);
    ok = ok && AddMeshObject(demo, "Far Bright Sphere", Vector3f(3.0f, 3.0f, 12.0f), sphere, bright);
    ok = ok && AttachEffects(demo, *camera->GetGameObject(), shaders, scripting);
    return demo.WriteAll() && ok;
}
