// Replacement shader of the camera's depth texture, chosen per object by "RenderType". The
// depth buffer carries the result; the colour written is white, the texture's clear colour.
Shader "Hidden/Camera-DepthTexture" {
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
        Color (1, 1, 1, 1)
    }
}
SubShader {
    Tags { "RenderType"="TransparentCutout" }
    Pass {
        Lighting Off
        Fog { Mode Off }
        AlphaTest Greater [_Cutoff]
        BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { ConstantColor [_Color] combine constant, texture * constant }
    }
}
Fallback Off
}
