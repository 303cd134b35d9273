// Sprites: the sprite texture times the vertex colour times "_Color", alpha blended. The
// texture is set per renderer.
Shader "Sprites/Default" {
Properties {
    [PerRendererData] _MainTex ("Sprite Texture", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "Queue"="Transparent" "RenderType"="Transparent" }
    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine texture * primary }
        SetTexture [_MainTex] { ConstantColor [_Color] combine previous * constant }
    }
}
Fallback Off
}
