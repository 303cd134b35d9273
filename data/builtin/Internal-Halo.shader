// Halos: strips coloured per vertex whose brightness falls off with "_HaloFalloff".
Shader "Hidden/Internal-Halo" {
SubShader {
    Tags { "RenderType"="Overlay" }
    ZWrite Off
    Cull Off
    Lighting Off
    Fog { Mode Off }
    ColorMask RGB
    Blend OneMinusDstColor One
    Pass {
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_HaloFalloff] { combine primary * texture alpha }
    }
}
Fallback Off
}
