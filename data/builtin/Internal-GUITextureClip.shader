// GUI backgrounds and images: the texture times the vertex colour, its alpha times the clip
// texture's at the second texture coordinate (zero outside the clip), alpha blended.
Shader "Hidden/Internal-GUITextureClip" {
Properties {
    _MainTex ("Texture", 2D) = "white" {}
    _GUIClipTexture ("Clip Texture", 2D) = "white" {}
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
        SetTexture [_MainTex] { combine texture * primary }
        SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
    }
}
Fallback Off
}
