// Renders a tree prototype into the imposter texture (opaque where the tree is).
Shader "Hidden/Nature/Terrain Tree Imposter" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
    _HalfOverCutoff ("Half over cutoff", Float) = 1
}
SubShader {
    Tags { "RenderType"="TreeBillboard" }
    Pass {
        Cull Off
        Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
out lowp vec4 v_color;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp float light = 0.6 + 0.4 * max(_glesNormal.y, 0.0);
  v_color = vec4(_Color.rgb * light, 1.0);
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragColor;
in lowp vec4 v_color;
void main() {
  _glesFragColor = v_color;
}
#endif
" } SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
varying lowp vec4 v_color;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  highp float light = 0.6 + 0.4 * max(_glesNormal.y, 0.0);
  v_color = vec4(_Color.rgb * light, 1.0);
}
#endif
#ifdef FRAGMENT
varying lowp vec4 v_color;
void main() {
  gl_FragColor = v_color;
}
#endif
" } }
    }
}
Fallback Off
}
