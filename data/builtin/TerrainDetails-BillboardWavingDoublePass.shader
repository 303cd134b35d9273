// Grass billboards of terrain details: quads turned to the camera, waving at their tops.
Shader "Hidden/TerrainEngine/Details/BillboardWavingDoublePass" {
Properties {
    _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
    _Cutoff ("Alpha cutoff", Float) = 0.375
}
SubShader {
    Tags { "Queue"="Geometry+200" "RenderType"="GrassBillboard" }
    Pass {
        Cull Off
        Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesTANGENT;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _CameraRight;
uniform highp vec4 _CameraUp;
uniform highp vec4 _WaveAndDistance;
out lowp vec4 v_color;
out highp vec2 v_uv;
void main() {
  // Every corner stands at the object's base point; the tangent spreads it across the view.
  highp vec4 p = _glesVertex;
  p.xyz += _glesTANGENT.x * _CameraRight.xyz + _glesTANGENT.y * _CameraUp.xyz;
  highp float wave = sin(_WaveAndDistance.x * 6.2831853 + p.x * 0.3 + p.z * 0.2) * _WaveAndDistance.z * 0.02 * _glesColor.a;
  p.xz += vec2(wave, wave * 0.5);
  gl_Position = glstate_matrix_mvp * p;
  v_color = vec4(_glesColor.rgb, 1.0);
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragColor;
in lowp vec4 v_color;
in highp vec2 v_uv;
uniform sampler2D _MainTex;
uniform highp float _Cutoff;
void main() {
  lowp vec4 c = texture(_MainTex, v_uv) * v_color;
  if (c.a < _Cutoff) discard;
  _glesFragColor = vec4(c.rgb, 1.0);
}
#endif
" } SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
attribute highp vec4 _glesTANGENT;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _CameraRight;
uniform highp vec4 _CameraUp;
uniform highp vec4 _WaveAndDistance;
varying lowp vec4 v_color;
varying highp vec2 v_uv;
void main() {
  // Every corner stands at the object's base point; the tangent spreads it across the view.
  highp vec4 p = _glesVertex;
  p.xyz += _glesTANGENT.x * _CameraRight.xyz + _glesTANGENT.y * _CameraUp.xyz;
  highp float wave = sin(_WaveAndDistance.x * 6.2831853 + p.x * 0.3 + p.z * 0.2) * _WaveAndDistance.z * 0.02 * _glesColor.a;
  p.xz += vec2(wave, wave * 0.5);
  gl_Position = glstate_matrix_mvp * p;
  v_color = vec4(_glesColor.rgb, 1.0);
  v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 v_color;
varying highp vec2 v_uv;
uniform sampler2D _MainTex;
uniform highp float _Cutoff;
void main() {
  lowp vec4 c = texture2D(_MainTex, v_uv) * v_color;
  if (c.a < _Cutoff) discard;
  gl_FragColor = vec4(c.rgb, 1.0);
}
#endif
" } }
    }
}
Fallback Off
}
