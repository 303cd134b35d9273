// Lens flare elements: quads coloured per vertex, cut from "_FlareTexture", added on top.
Shader "Hidden/Internal-Flare" {
SubShader {
    Tags { "RenderType"="Overlay" }
    ZWrite Off
    ZTest Always
    Cull Off
    Lighting Off
    Fog { Mode Off }
    ColorMask RGB
    Blend One One
    Pass {
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_FlareTexture] { combine texture * primary }
    }
}
Fallback Off
}
