// Replacement shader of the camera's depth-normals texture, chosen per object by
// "RenderType". Fixed-function passes cannot encode view normals and depth, so objects write
// the texture's clear value, a normal facing the camera at the far plane, and their depth.
Shader "Hidden/Camera-DepthNormalTexture" {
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
        Color (0.5, 0.5, 1, 1)
    }
}
SubShader {
    Tags { "RenderType"="TransparentCutout" }
    Pass {
        Lighting Off
        Fog { Mode Off }
        AlphaTest Greater [_Cutoff]
        BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { ConstantColor (0.5, 0.5, 1, 1) combine constant, texture * constant }
    }
}
Fallback Off
}
