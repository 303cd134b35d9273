// Far trees of terrains: quads textured from the imposter texture of their prototype.
Shader "Hidden/TerrainEngine/BillboardTree" {
Properties {
    _MainTex ("Imposter (RGBA)", 2D) = "white" {}
}
SubShader {
    Tags { "Queue"="AlphaTest" "RenderType"="TreeBillboard" }
    Pass {
        Cull Off
        Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _TreeBillboardCameraRight;
uniform highp vec4 _TreeBillboardCameraUp;
out lowp vec4 v_color;
out highp vec2 v_uv;
void main() {
  // All four corners at the tree's position: the second uv spreads them in the imposter
  // camera's right and up.
  highp vec4 p = _glesVertex;
  p.xyz += _glesMultiTexCoord1.x * _TreeBillboardCameraRight.xyz + _glesMultiTexCoord1.y * _TreeBillboardCameraUp.xyz;
  gl_Position = glstate_matrix_mvp * p;
  v_color = _glesColor;
  v_uv = vec2(_glesMultiTexCoord0.x, _glesMultiTexCoord0.y > 0.0 ? 1.0 : 0.0);
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragColor;
in lowp vec4 v_color;
in highp vec2 v_uv;
uniform sampler2D _MainTex;
void main() {
  lowp vec4 c = texture(_MainTex, v_uv);
  if (c.a < 0.5) discard;
  _glesFragColor = vec4(c.rgb * v_color.rgb, 1.0);
}
#endif
" } SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
attribute highp vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _TreeBillboardCameraRight;
uniform highp vec4 _TreeBillboardCameraUp;
varying lowp vec4 v_color;
varying highp vec2 v_uv;
void main() {
  // All four corners at the tree's position: the second uv spreads them in the imposter
  // camera's right and up.
  highp vec4 p = _glesVertex;
  p.xyz += _glesMultiTexCoord1.x * _TreeBillboardCameraRight.xyz + _glesMultiTexCoord1.y * _TreeBillboardCameraUp.xyz;
  gl_Position = glstate_matrix_mvp * p;
  v_color = _glesColor;
  v_uv = vec2(_glesMultiTexCoord0.x, _glesMultiTexCoord0.y > 0.0 ? 1.0 : 0.0);
}
#endif
#ifdef FRAGMENT
varying lowp vec4 v_color;
varying highp vec2 v_uv;
uniform sampler2D _MainTex;
void main() {
  lowp vec4 c = texture2D(_MainTex, v_uv);
  if (c.a < 0.5) discard;
  gl_FragColor = vec4(c.rgb * v_color.rgb, 1.0);
}
#endif
" } }
    }
}
Fallback Off
}
