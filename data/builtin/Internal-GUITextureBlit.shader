// GUI blits: the texture times the vertex colour, alpha blended over everything.
Shader "Hidden/Internal-GUITextureBlit" {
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
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine texture * primary }
    }
}
Fallback Off
}
