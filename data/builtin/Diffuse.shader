// The default material's shader: vertex-lit diffuse, "_MainTex" times the lit "_Color".
Shader "Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
    _MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
    Tags { "RenderType"="Opaque" }
    Pass {
        Tags { "LightMode"="Vertex" }
        Material { Diffuse [_Color] Ambient [_Color] }
        Lighting On
        SetTexture [_MainTex] { combine texture * primary double, texture * primary }
    }
}
Fallback Off
}
