// Text: the vertex colour with the alpha of the font's glyph texture, alpha blended, seen from
// both sides and not writing depth (text meshes of the built-in font draw with it).
Shader "Text/Font" {
Properties {
    _MainTex ("Font Texture", 2D) = "white" {}
    _Color ("Text Color", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine primary, texture alpha * primary }
    }
}
Fallback Off
}
