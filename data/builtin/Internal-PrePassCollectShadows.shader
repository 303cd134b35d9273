// Collects a directional light's shadow map "_ShadowMapTexture" into screen space. Fixed
// function, it copies the map across the screen quad.
Shader "Hidden/Internal-PrePassCollectShadows" {
Properties {
    _ShadowMapTexture ("", 2D) = "white" {}
}
SubShader {
    Pass {
        ZTest Always
        Cull Off
        ZWrite Off
        Lighting Off
        Fog { Mode Off }
        BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
        SetTexture [_ShadowMapTexture] { combine texture }
    }
}
Fallback Off
}
