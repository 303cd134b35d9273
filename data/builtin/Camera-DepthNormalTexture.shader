// Replacement shader of the camera's depth-normals texture, chosen per object by "RenderType".
// Each pixel holds the view-space normal in rgb (n * 0.5 + 0.5) and the linear depth over the
// far plane in alpha: the texture's clear value (0.5, 0.5, 1, 1) is a normal facing the camera
// at the far plane, and the effects read the channels that way.
Shader "Hidden/Camera-DepthNormalTexture" {
Properties {
    _MainTex ("", 2D) = "white" {}
    _Cutoff ("", Float) = 0.5
    _Color ("", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "RenderType"="Opaque" }
    Pass {
        Lighting Off
        Fog { Mode Off }
        Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
out highp vec4 v_nz;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_nz.xyz = mat3(glstate_matrix_invtrans_modelview0) * _glesNormal;
  v_nz.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragColor;
in highp vec4 v_nz;
void main() {
  _glesFragColor = vec4(normalize(v_nz.xyz) * 0.5 + 0.5, clamp(v_nz.w, 0.0, 1.0));
}
#endif
" } SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 v_nz;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_nz.xyz = mat3(glstate_matrix_invtrans_modelview0[0].xyz, glstate_matrix_invtrans_modelview0[1].xyz, glstate_matrix_invtrans_modelview0[2].xyz) * _glesNormal;
  v_nz.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
varying highp vec4 v_nz;
void main() {
  gl_FragColor = vec4(normalize(v_nz.xyz) * 0.5 + 0.5, clamp(v_nz.w, 0.0, 1.0));
}
#endif
" } }
    }
}
SubShader {
    Tags { "RenderType"="TransparentCutout" }
    Pass {
        Lighting Off
        Fog { Mode Off }
        Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
out highp vec4 v_nz;
out highp vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_nz.xyz = mat3(glstate_matrix_invtrans_modelview0) * _glesNormal;
  v_nz.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragColor;
in highp vec4 v_nz;
in highp vec2 v_uv;
uniform sampler2D _MainTex;
uniform highp float _Cutoff;
uniform lowp vec4 _Color;
void main() {
  if (texture(_MainTex, v_uv).a * _Color.a <= _Cutoff) discard;
  _glesFragColor = vec4(normalize(v_nz.xyz) * 0.5 + 0.5, clamp(v_nz.w, 0.0, 1.0));
}
#endif
" } SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 v_nz;
varying highp vec2 v_uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_nz.xyz = mat3(glstate_matrix_invtrans_modelview0[0].xyz, glstate_matrix_invtrans_modelview0[1].xyz, glstate_matrix_invtrans_modelview0[2].xyz) * _glesNormal;
  v_nz.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
varying highp vec4 v_nz;
varying highp vec2 v_uv;
uniform sampler2D _MainTex;
uniform highp float _Cutoff;
uniform lowp vec4 _Color;
void main() {
  if (texture2D(_MainTex, v_uv).a * _Color.a <= _Cutoff) discard;
  gl_FragColor = vec4(normalize(v_nz.xyz) * 0.5 + 0.5, clamp(v_nz.w, 0.0, 1.0));
}
#endif
" } }
    }
}
Fallback Off
}
