struct xlatMtlShaderInput { float4 _glesVertex [[attribute(0)]]; };
struct xlatMtlShaderOutput { float4 gl_Position [[position]]; };
struct xlatMtlShaderUniform { float4 tint; };
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{ xlatMtlShaderOutput _mtl_o; return _mtl_o; }
