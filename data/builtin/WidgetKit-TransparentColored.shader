// The widget kit's panels: the widget texture times the vertex colour, alpha blended, unlit,
// drawn on both sides without depth. The texture is set per batch.
Shader "WidgetKit/Transparent Colored" {
Properties {
    _MainTex ("Base (RGB), Alpha (A)", 2D) = "white" {}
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
        SetTexture [_MainTex] { combine texture * primary }
    }
}
Fallback Off
}
