// The widget kit's labels: the vertex colour with the alpha of the font's glyph atlas, alpha
// blended, unlit, drawn on both sides without depth, as the kit's other batches.
Shader "WidgetKit/Text" {
Properties {
    _MainTex ("Font Texture", 2D) = "white" {}
}
SubShader {
    Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine primary, texture alpha * primary }
    }
}
Fallback Off
}
