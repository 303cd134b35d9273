#pragma once
// The program of a surface lit by the main directional light and darkened in its shadow, for
// both GL devices: the demo's floor draws with it, and so do the shadow pixel tests, so the
// text is written once. Header-only: the tests use it without linking the data writer.
#include <string>

// `text` with every `word` in it replaced by `by`.
inline std::string ReplaceGLSLWord(std::string text, const std::string& word, const std::string& by)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
    return text;
}

// One program variant, as a "SubProgram" of a "Program" block, for the OpenGL ES 3.0 device or
// the 2.0 one. The stages are written once, in the words GLSL ES 1.00 and 3.00 share, with
// ATTRIBUTE, VARYING and FRAG_COLOR for the words in which they differ (replaced here, so the
// devices see plain GLSL: the fog patch looks for the output by its name); `defines` come
// first.
inline std::string GLSLSubProgramForDevice(bool gles3, const char* keywords, const std::string& defines, const char* vertex,
                                           const char* fragment)
{
    // The parser keeps a program for OpenGL ES 2.0 only under the platform word "gles " (with
    // its blank).
    std::string text = std::string("SubProgram \"") + (gles3 ? "gles3" : "gles ") + "\" { ";
    if (keywords[0] != '\0')
        text += std::string("Keywords { ") + keywords + " } ";
    text += gles3 ? "\"!!GLES3#version 300 es\n" : "\"!!GLES\n";
    text += defines;
    text += "#ifdef VERTEX\n";
    text += ReplaceGLSLWord(ReplaceGLSLWord(vertex, "ATTRIBUTE", gles3 ? "in" : "attribute"), "VARYING", gles3 ? "out" : "varying");
    text += "#endif\n#ifdef FRAGMENT\n";
    text += gles3 ? "out highp vec4 _glesFragColor;\n" : "";
    text += ReplaceGLSLWord(ReplaceGLSLWord(fragment, "VARYING", gles3 ? "in" : "varying"), "FRAG_COLOR", gles3 ? "_glesFragColor" : "gl_FragColor");
    return text + "#endif\n\" }";
}

// Lambert from the main directional light; the shadowed variants darken it in shadow to
// (1 - strength) of the lit value ("_LightShadowData".x carries 1 - strength). OpenGL ES 3.0
// reads a native shadow map, whose sampler compares depths itself; the 2.0 device (no shadow
// samplers on this platform) reads the depth texture and compares itself.
inline const char* const kShadowReceiverVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
ATTRIBUTE highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
VARYING highp vec3 v_normal;
VARYING highp vec4 v_shadow;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
  v_shadow = _World2Shadow * (_Object2World * _glesVertex);
}
)";
inline const char* const kShadowReceiverFragment = R"(uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 _LightShadowData;
#if defined(SHADOWED) && defined(NATIVE_SHADOWS)
uniform highp sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWED)
uniform highp sampler2D _ShadowMapTexture;
#endif
VARYING highp vec3 v_normal;
VARYING highp vec4 v_shadow;
void main() {
  highp float diffuse = max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz));
#ifdef SHADOWED
  highp vec3 coord = v_shadow.xyz / v_shadow.w;
#ifdef NATIVE_SHADOWS
  highp float lit = texture(_ShadowMapTexture, vec3(coord.xy, coord.z - 0.01));
#else
  highp float lit = step(coord.z - 0.01, texture2D(_ShadowMapTexture, coord.xy).r);
#endif
  diffuse *= max(lit, _LightShadowData.x);
#endif
  FRAG_COLOR = vec4(RECEIVER_COLOR(diffuse), 1.0);
}
)";

// The receiver's "Program" block: an unshadowed ("SHADOWS_OFF") and a shadowed variant for each
// GL device. `colour` is the GLSL expression of the written colour in the Lambert term `d`
// (with the light's colour "_LightColor0" at hand), as "_LightColor0.rgb * d".
inline std::string ShadowReceiverProgramBlock(const char* colour)
{
    const std::string receiverColour = std::string("#define RECEIVER_COLOR(d) (") + colour + ")\n";
    const std::string shadowed = receiverColour + "#define SHADOWED 1\n";
    std::string block = "Program \"vp\" { ";
    block += GLSLSubProgramForDevice(true, "\"SHADOWS_OFF\"", receiverColour, kShadowReceiverVertex, kShadowReceiverFragment) + " ";
    block += GLSLSubProgramForDevice(true, "\"SHADOWS_SCREEN\" \"SHADOWS_NATIVE\"", shadowed + "#define NATIVE_SHADOWS 1\n", kShadowReceiverVertex,
                                     kShadowReceiverFragment) +
             " ";
    block += GLSLSubProgramForDevice(false, "\"SHADOWS_OFF\"", receiverColour, kShadowReceiverVertex, kShadowReceiverFragment) + " ";
    block += GLSLSubProgramForDevice(false, "\"SHADOWS_SCREEN\"", shadowed, kShadowReceiverVertex, kShadowReceiverFragment);
    return block + " }";
}
