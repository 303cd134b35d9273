// Combines the pre-pass depth and normals buffers into the depth-normals texture. Fixed
// function, it carries the normals buffer over.
Shader "Hidden/Internal-CombineDepthNormals" {
Properties {
    _CameraDepthTexture ("", 2D) = "white" {}
    _CameraNormalsTexture ("", 2D) = "white" {}
}
SubShader {
    Pass {
        ZTest Always
        Cull Off
        ZWrite Off
        Lighting Off
        Fog { Mode Off }
        BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
        SetTexture [_CameraNormalsTexture] { combine texture }
    }
}
Fallback Off
}
