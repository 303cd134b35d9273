// Copies "_MainTex" over the target, untouched by depth, culling or fog.
Shader "Hidden/BlitCopy" {
Properties {
    _MainTex ("Texture", 2D) = "white" {}
}
SubShader {
    Pass {
        ZTest Always
        Cull Off
        ZWrite Off
        Lighting Off
        Fog { Mode Off }
        BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine texture }
    }
}
Fallback Off
}
