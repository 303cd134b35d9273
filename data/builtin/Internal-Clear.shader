// The quad clear of a partial viewport: pass k (the low three clear flags) writes colour
// when k & 1, depth when k & 2 and stencil when k & 4, from the quad's vertex colour.
Shader "Hidden/Internal-Clear" {
SubShader {
    ZTest Always
    Cull Off
    Lighting Off
    Fog { Mode Off }
    Pass {
        ColorMask Off
        ZWrite Off
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask RGBA
        ZWrite Off
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask Off
        ZWrite On
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask RGBA
        ZWrite On
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask Off
        ZWrite Off
        Stencil { Ref 0 Comp Always Pass Replace }
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask RGBA
        ZWrite Off
        Stencil { Ref 0 Comp Always Pass Replace }
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask Off
        ZWrite On
        Stencil { Ref 0 Comp Always Pass Replace }
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
    Pass {
        ColorMask RGBA
        ZWrite On
        Stencil { Ref 0 Comp Always Pass Replace }
        BindChannels { Bind "vertex", vertex Bind "color", color }
    }
}
Fallback Off
}
