// GUI text: the vertex colour with the glyph texture's alpha, times the clip texture's alpha
// at the second texture coordinate (zero outside the clip), alpha blended.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
    _MainTex ("Font Texture", 2D) = "white" {}
    _GUIClipTexture ("Clip Texture", 2D) = "white" {}
    _Color ("Text Color", Color) = (1, 1, 1, 1)
}
SubShader {
    Pass {
        ZTest Always
        Cull Off
        ZWrite Off
        Lighting Off
        Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 Bind "texcoord1", texcoord1 }
        SetTexture [_MainTex] { combine primary, primary * texture alpha }
        SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
    }
}
Fallback Off
}
