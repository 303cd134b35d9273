// Drawn in place of any shader that cannot be built: a flat magenta that stands out.
Shader "Hidden/Internal-ErrorShader" {
SubShader {
    Pass {
        Lighting Off
        Fog { Mode Off }
        Color (1, 0, 1, 1)
    }
}
Fallback Off
}
