/*
 * Turns drawing requests into calls on the current GfxDevice: clears, fixed-function state
 * resolved from shader properties, mesh draws and indirect draws. Meshes and the clear shader are
 * reached through the hooks of GetRenderingHooks, and when a required hook is not installed
 * nothing is drawn. A mesh draw runs from DrawMeshNow through DrawMeshWithTransform and
 * DrawMeshSubset to DrawVBOSubMesh, which issues it. Functions that replace device matrices save
 * them first and put them back before returning.
 */
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"

// Clears through the device when the viewport covers the whole target or the device can clear a
// partial one; otherwise it draws a quad over the viewport with a clear shader pass.
void ClearRenderTarget(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    GfxDevice& device = GetGfxDevice();
    int viewport[4];
    device.GetViewport(viewport);
    // On a 1280 by 720 target, a viewport of 0, 0, 640, 720 is partial, and so is one of full size
    // that does not start at 0, 0.
    const bool fullTarget = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == device.GetFramebufferWidth() &&
                            viewport[3] == device.GetFramebufferHeight();
    if (GetGraphicsCaps().hasClearWithDeviceInPartialViewport || fullTarget)
    {
        device.Clear(clearFlags, color, depth, stencil);
        return;
    }
    const RenderingHooks& hooks = GetRenderingHooks();
    // The pass is chosen by the low three flag bits, which have 8 combinations, so a shader with
    // another pass count cannot be indexed this way.
    if (hooks.getClearShaderPassCount == nullptr || hooks.getClearShaderPassCount() != 8 || hooks.applyClearShaderPass == nullptr)
        return;
    hooks.applyClearShaderPass(int(clearFlags & 7));
    // Wireframe would draw only the quad's edges, so it is off during the clear and restored
    // afterwards.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // Local copies, taken before the first set call so that the old values can be restored.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    // Maps 0 to 1 in x and y onto the viewport, so the unit quad below covers exactly the area to
    // clear.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0, 0, -100);
    device.ImmediateVertex(0, 1, -100);
    device.ImmediateVertex(1, 1, -100);
    device.ImmediateVertex(1, 0, -100);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
}

namespace
{
// Picks a property's value in a fixed order: the literal when there is no name, then what
// findVector returns, then the device's built-in vector, and last the literal again as the
// default.
Vector4f ResolveValue(const ShaderPropertyValue& value, const Tintforge::PropertySheet* sheet)
{
    if (value.nameID == -1)
        return value.literal;
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    int source = kPropertySourceNotFound;
    // Asked before the built-in values, so a value found here overrides a built-in of the same
    // name.
    if (hooks.findVector != nullptr)
        if (const Vector4f* v = hooks.findVector(sheet, value.nameID, source))
            return *v;
    // An ID of 0x40000000 | 36 selects row 36, _ProjectionParams. The row test keeps other indices
    // from reading past the vector array.
    if ((value.nameID & kPropertyNameBuiltinMask) == kPropertyNameBuiltinVector)
    {
        const int row = value.nameID & kPropertyNameIndexMask;
        if (row < kBuiltinVectorParamCount)
            return GetGfxDevice().GetBuiltinParamValues().vectors[row];
    }
    return value.literal;
}
} // namespace

// These helpers sit below the shader records the recording forms take, so in a display list
// their values are written as evaluated (kept as literals, like any plain set call there).
void GraphicsHelper::SetBlendState(const DeviceBlendState* state, const ShaderPropertyValue& alphaRef, const Tintforge::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    // Scalar properties are resolved as vectors too, with their value in x.
    device.SetBlendState(state, ResolveValue(alphaRef, sheet).x);
}

void GraphicsHelper::SetMaterial(const ShaderPropertyValue& ambient, const ShaderPropertyValue& diffuse, const ShaderPropertyValue& specular,
                                 const ShaderPropertyValue& emissive, const ShaderPropertyValue& shininess, const Tintforge::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    // Kept in locals because the device call takes pointers to the first of four floats; the
    // vectors must outlive that call.
    const Vector4f a = ResolveValue(ambient, sheet), d = ResolveValue(diffuse, sheet), s = ResolveValue(specular, sheet),
                   e = ResolveValue(emissive, sheet);
    device.SetMaterial(&a.x, &d.x, &s.x, &e.x, ResolveValue(shininess, sheet).x);
}

void GraphicsHelper::SetColor(const ShaderPropertyValue& color, const Tintforge::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    const Vector4f c = ResolveValue(color, sheet);
    device.SetColor(&c.x);
}

void GraphicsHelper::EnableFog(int fogMode, const ShaderPropertyValue& start, const ShaderPropertyValue& end, const ShaderPropertyValue& density,
                               const ShaderPropertyValue& color, const Tintforge::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    GfxFogParams fog;
    fog.mode = fogMode;
    const Vector4f c = ResolveValue(color, sheet);
    fog.color = ColorRGBA(c.x, c.y, c.z, c.w);
    fog.start = ResolveValue(start, sheet).x;
    fog.end = ResolveValue(end, sheet).x;
    fog.density = ResolveValue(density, sheet).x;
    device.EnableFog(fog);
}

ScriptImmediatePass& GetScriptImmediatePass()
{
    // Constructed on the first call; later calls return the same object, so its state is shared by
    // all callers.
    static ScriptImmediatePass s_Pass;
    return s_Pass;
}

void MatrixStack::Reset()
{
    // Depth counts the top slot, so an empty stack has depth 1 and an identity top.
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    // The new top needs a slot of its own, so a push at kStackDepth is refused and leaves the
    // stack unchanged.
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    // After Reset, Push(A) makes the depth 2 and stores A in slot 0; the new top, slot 1, is not
    // written here.
    ++m_Depth;
    // The slot below the new top keeps the value the next Pop brings back.
    m_Matrices[m_Depth - 2] = matrix;
}

void MatrixStack::Pop()
{
    // The bottom slot is never popped, so there is always a current matrix.
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

void DrawVBOSubMesh(VBO& vbo, Mesh* mesh, const ChannelAssigns& channels, int subMeshIndex)
{
    const RenderingHooks& hooks = GetRenderingHooks();
    const int count = hooks.getSubMeshCount != nullptr ? hooks.getSubMeshCount(mesh) : 0;
    // A mesh without sub-meshes has nothing to draw (index 0 of none would read past them).
    if (count <= 0 || hooks.getSubMesh == nullptr)
        return;
    // Out-of-range indices are clamped, not rejected: with 3 sub-meshes, 7 draws the last and -5
    // the first.
    if (subMeshIndex >= count)
        subMeshIndex = count - 1;
    if (subMeshIndex < 0)
        subMeshIndex = 0;
    SubMesh subMesh;
    if (!hooks.getSubMesh(mesh, subMeshIndex, subMesh))
        return;
    vbo.DrawVBO(channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex, subMesh.vertexCount);
}

void DrawMeshSubset(const ChannelAssigns& channels, Mesh* mesh, int subMeshIndex)
{
    const RenderingHooks& hooks = GetRenderingHooks();
    // The source map tells the hook which vertex channels the draw reads. A null buffer means
    // nothing is drawn.
    VBO* vbo = hooks.getMeshVBO != nullptr ? hooks.getMeshVBO(mesh, channels.GetSourceMap()) : nullptr;
    if (vbo != nullptr)
        DrawVBOSubMesh(*vbo, mesh, channels, subMeshIndex);
}

// Draws one sub-mesh, or all of them for -1. Other negative indices are not special and end up
// clamped to 0 in DrawVBOSubMesh.
void DrawMeshWithTransform(const ChannelAssigns& channels, Mesh* mesh, const Matrix4x4f& matrix, int subMeshIndex, int transformType)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    const RenderingHooks& hooks = GetRenderingHooks();
    Matrix4x4f cameraMatrix;
    // The view is replaced only if the hook reports a camera; otherwise the device's present view
    // is used.
    if (hooks.getCurrentCameraWorldToCamera != nullptr && hooks.getCurrentCameraWorldToCamera(cameraMatrix))
        device.SetViewMatrix(cameraMatrix);
    device.SetWorldMatrixAndType(matrix, transformType);
    if (subMeshIndex == -1)
    {
        const int count = hooks.getSubMeshCount != nullptr ? hooks.getSubMeshCount(mesh) : 0;
        for (int i = 0; i < count; i++)
            DrawMeshSubset(channels, mesh, i);
    }
    else
    {
        DrawMeshSubset(channels, mesh, subMeshIndex);
    }
    // No path returns early after the matrices are changed, so this restore is reached even when
    // nothing was drawn.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh* mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    DrawMeshWithTransform(channels, mesh, matrix, subMeshIndex, 1);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh* mesh, const Vector3f& position, const Quaternionf& rotation, int subMeshIndex)
{
    Matrix4x4f matrix;
    // Built from position and rotation alone, so it has no scale; it goes with type 0, where the
    // overload taking any matrix passes 1.
    matrix.SetTR(position, rotation);
    DrawMeshWithTransform(channels, mesh, matrix, subMeshIndex, 0);
}

void IssueIndirectProceduralDraw(GfxPrimitiveType topology, uint64_t deviceBuffer, uint32_t argsOffset)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    // Both capabilities are required, and they are tested before the buffer, so an unsupported
    // device reports this error even for a zero handle.
    if (!caps.hasComputeShaders || !caps.hasIndirectDrawArgs)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (deviceBuffer == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProceduralIndirect(topology, deviceBuffer, argsOffset);
    // The real vertex and instance counts sit in the argument buffer and are not read here, so the
    // statistics get fixed values.
    device.GetStats().AddDrawCall(1, 1);
}
