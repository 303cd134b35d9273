#pragma once
#include <string>
// GLSL pieces the pixel tests' shaders share; each ends inside the fragment stage, so a shader
// goes on with its own fragment declarations and main().

// Passes the world normal on as v_normal.
inline constexpr const char* kPixelWorldNormalVertex = R"(#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 v_normal;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
)";

// For full-screen quads whose normals carry the camera-space ray through each corner:
// PixelWorldPosition(uv) rebuilds the world position of a pixel from the camera depth texture.
inline constexpr const char* kPixelDepthRayStages = R"(#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_ray;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp sampler2D _CameraDepthTexture;
in highp vec3 v_ray;
out highp vec4 _glesFragColor;
highp vec4 PixelWorldPosition(highp vec2 uv) {
  highp float eye = 1.0 / (_ZBufferParams.z * texture(_CameraDepthTexture, uv).r + _ZBufferParams.w);
  return _CameraToWorld * vec4(v_ray * (eye / v_ray.z), 1.0);
}
)";

// Only places the vertex; for passes that compute their colour from uniforms and textures.
inline constexpr const char* kPixelPositionVertex = R"(#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
)";

// Passes the world normal on as v_normal and the world position as v_world.
inline constexpr const char* kPixelWorldNormalAndPositionVertex = R"(#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 v_normal;
out highp vec3 v_world;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
  v_world = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
)";

// The lit cube's shader of the forward loop's golden image (also drawn behind the device client).
// Lambert lighting from the built-in light values: the base pass lights with the main
// directional light, the additive pass adds one point light with the falloff 1 / (1 + 25 x),
// x being the squared distance over the squared range as the light matrix gives it.
inline const std::string kLambertShader = R"(Shader "Test/Lambert" {
SubShader {
  Pass {
    Tags { "LightMode"="ForwardBase" }
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelWorldNormalVertex) + R"(uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
in highp vec3 v_normal;
out highp vec4 _glesFragColor;
void main() {
  highp float diffuse = max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz));
  _glesFragColor = vec4(_LightColor0.rgb * diffuse, 1.0);
}
#endif
" } }
  }
  Pass {
    Tags { "LightMode"="ForwardAdd" }
    Blend One One
    ZWrite Off
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelWorldNormalAndPositionVertex) + R"(uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
in highp vec3 v_normal;
in highp vec3 v_world;
out highp vec4 _glesFragColor;
void main() {
  highp vec3 toLight = _WorldSpaceLightPos0.xyz - v_world * _WorldSpaceLightPos0.w;
  highp vec3 lightSpace = (_LightMatrix0 * vec4(v_world, 1.0)).xyz;
  highp float attenuation = 1.0 / (1.0 + 25.0 * dot(lightSpace, lightSpace));
  highp float diffuse = max(0.0, dot(normalize(v_normal), normalize(toLight)));
  _glesFragColor = vec4(_LightColor0.rgb * (diffuse * attenuation), 1.0);
}
#endif
" } }
  }
}
})";
