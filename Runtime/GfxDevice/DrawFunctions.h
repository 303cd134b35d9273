#pragma once
// Small draw and state helpers shared by the render loops, the shader passes, the GUI and the
// managed graphics calls.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Math/Quaternion.h"

// Clears the current target: with the device's Clear when it may (or the viewport covers
// the framebuffer), else by drawing a quad with the built-in clear shader.
void ClearRenderTarget(uint32_t clearFlags, const float color[4], float depth, int stencil);

// A literal value or a reference to a pass property.
struct ShaderPropertyValue
{
    int nameID = -1; // -1: the literal
    Vector4f literal = Vector4f(0, 0, 0, 0);
};

namespace GraphicsHelper
{
void SetBlendState(const DeviceBlendState* state, const ShaderPropertyValue& alphaRef, const Tintforge::PropertySheet* sheet);
void SetMaterial(const ShaderPropertyValue& ambient, const ShaderPropertyValue& diffuse, const ShaderPropertyValue& specular,
                 const ShaderPropertyValue& emissive, const ShaderPropertyValue& shininess, const Tintforge::PropertySheet* sheet);
void SetColor(const ShaderPropertyValue& color, const Tintforge::PropertySheet* sheet);
void EnableFog(int fogMode, const ShaderPropertyValue& start, const ShaderPropertyValue& end, const ShaderPropertyValue& density,
               const ShaderPropertyValue& color, const Tintforge::PropertySheet* sheet);
} // namespace GraphicsHelper

// A stack of 16 matrices behind the managed push and pop of matrices.
class MatrixStack
{
public:
    enum { kStackDepth = 16 };
    MatrixStack() { Reset(); }
    void Reset();
    // Logs "Matrix stack full depth reached" and changes nothing at depth 16.
    void Push(const Matrix4x4f& matrix);
    // Logs "Matrix stack empty" and changes nothing at depth 1.
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int m_Depth;
};

// What a script's Material.SetPass left for its immediate drawing: the instance ID of the
// shader of the material whose pass was set last (0 before any) and the channel assignments
// that set-up returned (null before any and when it returned none).
struct ScriptImmediatePass
{
    int shaderInstanceID = 0;
    const ChannelAssigns* channels = nullptr;
};
ScriptImmediatePass& GetScriptImmediatePass();

// Draws one sub-mesh (clamped to the last one); a mesh without sub-meshes draws nothing.
void DrawVBOSubMesh(VBO& vbo, Mesh* mesh, const ChannelAssigns& channels, int subMeshIndex);
void DrawMeshSubset(const ChannelAssigns& channels, Mesh* mesh, int subMeshIndex);
// Draws the mesh (every sub-mesh for -1) with the matrix; the device's view and world
// matrices are as before afterwards.
void DrawMeshWithTransform(const ChannelAssigns& channels, Mesh* mesh, const Matrix4x4f& matrix, int subMeshIndex, int transformType);
// The two entry points of the managed draw-now calls: a matrix (transform type 1), or a
// position and rotation (type 0).
void DrawMeshNow(const ChannelAssigns& channels, Mesh* mesh, const Matrix4x4f& matrix, int subMeshIndex);
void DrawMeshNow(const ChannelAssigns& channels, Mesh* mesh, const Vector3f& position, const Quaternionf& rotation, int subMeshIndex);

class ComputeBuffer;
// No device here supports indirect procedural draws, so it logs and does nothing; a missing
// buffer (device buffer 0) logs "Graphics.DrawProcedural with invalid buffer".
void IssueIndirectProceduralDraw(GfxPrimitiveType topology, uint64_t deviceBuffer, uint32_t argsOffset);
