// GUI texture elements and script-drawn textures: the texture times twice the vertex colour
// (a colour of 0.5 shows the texture as it is), alpha blended over everything.
Shader "Hidden/Internal-GUITexture" {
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
        SetTexture [_MainTex] { combine texture * primary double, texture * primary double }
    }
}
Fallback Off
}
