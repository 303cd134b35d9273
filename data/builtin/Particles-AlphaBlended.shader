// Particles: the particle texture times the vertex colour, alpha blended, drawn with the
// transparent objects without writing depth. The texture is set per material.
Shader "Particles/Alpha Blended" {
Properties {
    _MainTex ("Particle Texture", 2D) = "white" {}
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
    }
}
Fallback Off
}
