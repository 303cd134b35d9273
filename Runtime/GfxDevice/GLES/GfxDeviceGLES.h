#pragma once
// What the two GL devices hold and do alike: the transforms, the winding, the viewport and
// scissor caches, the fixed-function record, the current GLSL program, immediate mode's
// vertices, and the context calls that go straight to the host. Each device keeps its own
// state objects, buffers and targets, and draws the immediate vertices its own way.
#include <cstdint>
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"
#include "Runtime/GfxDevice/GLES/ImmediateBatchGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

enum
{
    kGLESMaxLights = 4,
    kGLESMaxTextureUnits = 32,
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    void ReleaseThreadOwnership() override { InvalidateState(); }
    void SetInvertProjectionMatrix(bool) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetNormalizationBackface(int mode, bool backface) override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& outMatrix) const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }

    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int* values) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    void GetScissorRect(int values[4]) const override;
    void SetTextureName(TextureID, const char*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void* GetNativeTexturePointer(TextureID texture) override;

    bool IsShaderActive(int) const override { return m_CurrentProgram != nullptr; }
    void DestroyGpuProgramParameters(GpuProgramParameters* params) override { delete params; }
    GpuProgramParameters* CreateShaderParameters(GpuProgramStage* stage, int fogMode) override;
    bool IsThreadableDevice() const override { return true; }

    void DeleteVBO(VBO* vbo) override;

    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override { return m_TexGenPositionMask != 0 && m_CurrentProgram == nullptr; }
    bool IsNormalRequiredForTexGenAny() const override { return m_TexGenNormalMask != 0 && m_CurrentProgram == nullptr; }

    bool IsReadyToBeginFrame() override { return true; }
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void MakeContextCurrent() override;
    void ClearCurrentContext() override;

    // Immediate mode: the vertices are collected in m_Immediate; ImmediateEnd has the device
    // draw them (DrawImmediateBatch) when they make a whole primitive.
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override { m_Immediate.SetNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { m_Immediate.SetColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override { m_Immediate.SetTexCoord(unit, x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type) override { m_Immediate.Begin(type); }
    void ImmediateEnd() override;

    void SetTopology(int topology) { m_FF.primitiveTopology = topology; }
    GLESProgramContext& GetProgramContext() { return m_ProgramContext; }

protected:
    // Draws the immediate list (GLESImmediateBatch::GetCount vertices making `primitives`
    // primitives, at least one) with the device's buffers, and counts the draw.
    virtual void DrawImmediateBatch(int primitives) = 0;
    // The texture-coordinate sets an immediate draw gives the vertex shader: at most 8, one
    // attribute each after the first three, and on the fixed-function path only the sets of
    // bound units (a draw without textures moves 28 bytes a vertex instead of 124).
    int ImmediateTexCoordSetsToDraw(int maxAttributes) const;
    // The GL draw call of the immediate list; quads read the GL_ELEMENT_ARRAY_BUFFER the device
    // bound, a quad index buffer of at least 512 quads.
    void IssueImmediateDrawCall() const;
    void ApplyFrontFace();
    // A unit's texture transform and texture-coordinate generation, kept in its record and in
    // the device's masks of units whose generation reads positions or normals. No matrix is the
    // identity.
    void ApplyTextureTransform(TextureUnitState& record, int unit, int dimension, int texGen, bool identity, const float matrix[16]);
    // Whether a new viewport or scissor rectangle goes to GL at once (false: the device sets
    // them when it next applies its render targets).
    virtual bool ViewportReachesGL() const { return true; }

    // Transforms; the dirty bits are world (1), view (2) and projection (4).
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable int m_MatrixDirty = 7;

    FixedFunctionState m_FF;
    TextureUnitState m_Units[kGLESMaxTextureUnits];
    uint32_t m_TexGenPositionMask = 0;
    uint32_t m_TexGenNormalMask = 0;
    int m_NormalizationMode = -1;
    bool m_InvertWinding = false;
    bool m_UserBackface = false;

    int m_ScissorEnabled = -1;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};

    // The GLSL program of the draw.
    GlslProgram* m_CurrentProgram = nullptr;
    const GpuProgramParameters* m_CurrentParams = nullptr;
    GLESProgramContext m_ProgramContext;

    GLESImmediateBatch m_Immediate;
};
