// Every construct of the shader language once.
Shader "Test/All Constructs" {
Properties {
    _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
    [HideInInspector] [Header] _Offset ("Offset", Vector) = (1, 2, 3)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    [PerRendererData] _Cutoff ("Cutoff", Float) = 0.5
    _Scale ("Scale", Float) = (1, 2, 3, 4)
    _Count ("Count", Int) = 3
    _MainTex ("Base (RGB)", 2D) = "white" { TexGen SphereMap Matrix [_Rotation] LightmapMode }
    _Cube ("Reflection", Cube) = "" { TexGen CubeReflect }
    _Volume ("Volume", 3D) = "gray" { }
}

Category {
    Tags { "Queue"="Transparent" "RenderType"="Transparent" }
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha

    SubShader {
        LOD 200
        Tags { Queue=Geometry RenderType=Opaque }
        GrabPass { Name "grab" "_GrabTexture" Tags { "LightMode"="Always" } }
        Pass {
            Name "base"
            Tags { "LightMode"="ForwardBase" }
            Cull Back
            ZTest LEqual
            AlphaTest Greater [_Cutoff]
            ColorMask RGB
            Offset -1, -1
            Lighting On
            SeparateSpecular On
            ColorMaterial AmbientAndDiffuse
            Color [_Color]
            BlendOp Add, Max
            AlphaToMask On
            Material { Diffuse [_Color] Ambient (0.2, 0.2, 0.2) Shininess [_Shininess] Specular (1, 1, 1, 1) Emission (0, 0, 0) }
            Fog { Mode Linear Range 10, 50 Density 0.3 Color (0.5, 0.5, 0.5, 1) }
            Stencil { Ref 2 ReadMask 255 WriteMask 3 Comp Equal Pass Replace Fail Keep ZFail IncrSat CompFront Less PassFront Zero CompBack Always ZFailBack DecrWrap }
            BindChannels {
                Bind "vertex", vertex
                Bind "normal", normal
                Bind "texcoord", texcoord0
                Bind "tangent", texcoord1
                Bind "color", color
            }
            GpuProgramID 7
            Program "vp" {
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "LIGHTMAP_OFF" "MY_KEYWORD" }
                    Bind "vertex" Vertex
                    Bind "texcoord" TexCoord0
                    Matrix 0 [glstate_matrix_mvp]
                    Vector 4 [_Color]
                    Vector 5 [_Tint] 3
                    Float 6 [_Cutoff]
                    ScalarInt 7 [_Count]
                    VectorHalf 8 [_HalfVec] 2
                    MatrixHalf 9 [_HalfMat] 3
                    ConstBuffer "Globals" 128
                    Vector 0 [_InBuffer]
                    Matrix 16 [_InBufferMat]
                    BindCB "Globals" 0
                    SetBuffer 2 [_Buffer]
                    "!!GLES
                    attribute vec4 _glesVertex;"
                }
                SubProgram "gles3 " {
                    "!!GLES3 #version 300 es"
                }
                SubProgram "d3d9 " {
                    Vector 0 [_Skipped]
                    "vs_2_0"
                }
            }
            Program "fp" {
                SubProgram "gles " {
                    SetTexture 0 [_MainTex] 2D 1
                    SetTexture 1 [_Cube] CUBE
                    SetTexture [_Volume] 3D
                    "!!GLES precision mediump float;"
                }
            }
            SetTexture [_MainTex] { ConstantColor (1, 0, 0, 1) combine texture * primary double, texture * constant }
            SetTexture [_Cube] { Matrix [_Rotation] combine previous lerp(texture) primary quad }
            SetTexture [_Volume] { combine one - previous * texture + primary alpha }
        }
        UsePass "Other/Shader/SHADOWCASTER"
    }
}

SubShader {
    Tags { "Queue"="Geometry+1" }
    Pass {
        Fog { Mode Off }
        ZTest Always
        Blend One One, Zero OneMinusSrcAlpha
        SetTexture [_MainTex] { combine texture + - primary, previous Dot3rgba constant }
    }
    Pass {
        Blend Off
        Cull Off
        ZTest Off
        Fog { Mode Global }
        SetTexture [_MainTex]
    }
}

Dependency "BaseMapShader" = "Test/Base"
CustomEditor "TestEditor"
Fallback "Diffuse", 1
}
