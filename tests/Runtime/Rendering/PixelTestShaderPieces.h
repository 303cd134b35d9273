#pragma once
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
