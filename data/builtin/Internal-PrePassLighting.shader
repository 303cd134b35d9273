// One light of the light pre-pass, drawn as a screen quad or a light volume into the light
// buffer: pass 0 for a low dynamic range buffer, which holds light as a product, pass 1 for a
// high dynamic range one, which adds light up. Fixed-function passes cannot read the normals
// buffer, so each adds the light's colour, attenuated by its falloff texture.
Shader "Hidden/Internal-PrePassLighting" {
Properties {
    _LightTexture0 ("", 2D) = "white" {}
    _LightTextureB0 ("", 2D) = "white" {}
    _ShadowMapTexture ("", 2D) = "white" {}
    _LightPos ("", Vector) = (0, 0, 0, 1)
    _LightDir ("", Vector) = (0, 0, 1, 0)
    _LightColor ("", Color) = (1, 1, 1, 1)
    _LightAsQuad ("", Float) = 0
}
SubShader {
    ZWrite Off
    Lighting Off
    Fog { Mode Off }
    Pass {
        Blend DstColor Zero
        SetTexture [_LightTextureB0] { ConstantColor [_LightColor] combine constant * texture alpha }
    }
    Pass {
        Blend One One
        SetTexture [_LightTextureB0] { ConstantColor [_LightColor] combine constant * texture alpha }
    }
}
Fallback Off
}
