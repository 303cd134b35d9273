// UI elements: the texture times the vertex colour, alpha blended. The depth test comes from
// the global "kyrel_GUIZTestMode" (less-or-equal inside cameras, always for overlay canvases);
// masks draw through stencil copies of the material, so every stencil setting is a property.
Shader "UI/Default" {
Properties {
    [PerRendererData] _MainTex ("Sprite Texture", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
    _StencilComp ("Stencil Comparison", Float) = 8
    _Stencil ("Stencil ID", Float) = 0
    _StencilOp ("Stencil Operation", Float) = 0
    _StencilWriteMask ("Stencil Write Mask", Float) = 255
    _StencilReadMask ("Stencil Read Mask", Float) = 255
    _ColorMask ("Color Mask", Float) = 15
}
SubShader {
    Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
    Stencil {
        Ref [_Stencil]
        Comp [_StencilComp]
        Pass [_StencilOp]
        ReadMask [_StencilReadMask]
        WriteMask [_StencilWriteMask]
    }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest [kyrel_GUIZTestMode]
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    ColorMask [_ColorMask]
    Pass {
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine texture * primary }
    }
}
Fallback Off
}
