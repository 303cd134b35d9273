// Softens the screen-space shadow texture "_MainTex". The device programs here are fixed
// function, which sample a texture once per stage, so this pass takes the centre tap only;
// "_BlurOffsets0" to "_BlurOffsets7" are declared for the blur's caller.
Shader "Hidden/Shadow-ScreenBlurRotated" {
Properties {
    _MainTex ("Base", 2D) = "white" {}
    _BlurOffsets0 ("Offset 0", Vector) = (0, 0, 0, 0)
    _BlurOffsets1 ("Offset 1", Vector) = (0, 0, 0, 0)
    _BlurOffsets2 ("Offset 2", Vector) = (0, 0, 0, 0)
    _BlurOffsets3 ("Offset 3", Vector) = (0, 0, 0, 0)
    _BlurOffsets4 ("Offset 4", Vector) = (0, 0, 0, 0)
    _BlurOffsets5 ("Offset 5", Vector) = (0, 0, 0, 0)
    _BlurOffsets6 ("Offset 6", Vector) = (0, 0, 0, 0)
    _BlurOffsets7 ("Offset 7", Vector) = (0, 0, 0, 0)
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
