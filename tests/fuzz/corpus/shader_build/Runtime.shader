// A shader for the runtime build: subshaders with LODs and queues, named passes with light
// modes, a shadow caster, a grab pass (the null device has no render textures), a collector
// pass without programs and a fallback that is not there.
Shader "Test/Runtime" {
Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    _Src ("Source blend", Float) = 5
    _MainTex ("Base", 2D) = "white" {}
}
SubShader {
    LOD 300
    Tags { "Queue"="Transparent" "RenderType"="Transparent" }
    Pass {
        Name "BASE"
        Tags { "LightMode"="ForwardBase" }
        Blend [_Src] OneMinusSrcAlpha
        Color [_Color]
        Program "vp" { SubProgram "gles " { Keywords { "DIRECTIONAL" } Bind "vertex" Vertex Bind "normal" Normal Vector 4 [_Color] "!!GLES" } SubProgram "gles " { Keywords { "POINT" } "!!GLES" } }
        Program "fp" { SubProgram "gles " { SetTexture 0 [_MainTex] 2D 0 "!!GLES" } }
        SetTexture [_MainTex] { combine texture * primary }
    }
    Pass {
        Name "CASTER"
        Tags { "LightMode"="ShadowCaster" }
        Program "vp" { SubProgram "gles " { "!!GLES" } }
        Program "fp" { SubProgram "gles " { "!!GLES" } }
    }
}
SubShader {
    LOD 200
    GrabPass { "_Behind" }
    Pass {
        Program "vp" { SubProgram "gles " { "!!GLES" } }
        Program "fp" { SubProgram "gles " { "!!GLES" } }
    }
}
SubShader {
    LOD 100
    Pass {
        Name "VERTEX"
        Tags { "LightMode"="Vertex" }
        ZWrite [_Undeclared]
        Program "vp" { SubProgram "gles " { "!!GLES" } }
        Program "fp" { SubProgram "gles " { "!!GLES" } }
    }
    Pass { Name "PLAIN" Tags { "LightMode"="ShadowCollector" } Lighting On }
}
Fallback "Missing/Shader"
}
