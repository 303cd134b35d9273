struct xlatMtlShaderInput { float4 color; };
struct xlatMtlShaderOutput { half4 _glesFragData_0 [[color(0)]]; };
struct xlatMtlShaderUniform { float4 tint; };
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{ xlatMtlShaderOutput _mtl_o; return _mtl_o; }
