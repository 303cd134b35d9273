Shader "Test/Broken" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    #warning precision is low here
    SubShader {
        Pass {
            BindChannels { Bind "bogus", texcoord0 }
            Program "xx" { SubProgram { "text" } }
            ZTest Less Less
        }
    }
}
