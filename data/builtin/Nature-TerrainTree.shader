// Trees of terrains drawn as meshes: the tree colour lit by the first tree light. Its billboard
// shader renders the tree into the imposter texture.
Shader "Nature/Terrain Tree" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
    _Cutoff ("Alpha cutoff", Float) = 0.5
}
Dependency "BillboardShader" = "Hidden/Nature/Terrain Tree Imposter"
SubShader {
    Tags { "RenderType"="Opaque" }
    Pass {
        Cull Off
        Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _TerrainEngineBendTree;
uniform highp vec4 _Scale;
uniform highp vec4 _TerrainTreeLightDirections0;
uniform highp vec4 _TerrainTreeLightColors0;
uniform lowp vec4 _Color;
out lowp vec4 v_color;
void main() {
  highp vec4 p = vec4(_glesVertex.xyz * _Scale.xyz, 1.0);
  p = _TerrainEngineBendTree * p;
  gl_Position = glstate_matrix_mvp * p;
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  highp float light = 0.45 + 0.55 * max(dot(n, _TerrainTreeLightDirections0.xyz), 0.0);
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
uniform highp mat4 _Object2World;
uniform highp mat4 _TerrainEngineBendTree;
uniform highp vec4 _Scale;
uniform highp vec4 _TerrainTreeLightDirections0;
uniform highp vec4 _TerrainTreeLightColors0;
uniform lowp vec4 _Color;
varying lowp vec4 v_color;
void main() {
  highp vec4 p = vec4(_glesVertex.xyz * _Scale.xyz, 1.0);
  p = _TerrainEngineBendTree * p;
  gl_Position = glstate_matrix_mvp * p;
  highp vec3 n = normalize(mat3(_Object2World) * _glesNormal);
  highp float light = 0.45 + 0.55 * max(dot(n, _TerrainTreeLightDirections0.xyz), 0.0);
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
