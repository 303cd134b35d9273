/*
 * Keeps the render state the GL devices have in common as CPU copies and sends winding, viewport
 * and scissor on to GL. Transforms are stored with dirty bits, and the world-view product is
 * computed when asked for; the view must be set before the world, because setting a view resets
 * the world to identity. Immediate vertices gather in m_Immediate until ImmediateEnd, or a full
 * list, hands them to the derived device's DrawImmediateBatch. The texture-coordinate generation
 * queries rely on what ApplyTextureTransform records, and can answer yes only while no GLSL
 * program is current.
 */
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

// Two flips cancel: with both flags equal the front face is clockwise, with just one set it is
// counter-clockwise. Whatever changes either flag must call this afterwards, or GL keeps the old
// winding.
void GfxDeviceGLES::ApplyFrontFace()
{
    gGL.FrontFace(m_InvertWinding == m_UserBackface ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackface)
        return;
    m_UserBackface = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetNormalizationBackface(int mode, bool backface)
{
    m_NormalizationMode = mode;
    if (backface != m_InvertWinding)
    {
        m_InvertWinding = backface;
        ApplyFrontFace();
    }
}

void GfxDeviceGLES::ApplyTextureTransform(TextureUnitState& record, int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    SetTexGenMode(record, texGen);
    if (matrix == nullptr)
        identity = true;
    if (identity)
        record.matrix.SetIdentity();
    else
        record.matrix.FromArray(matrix);
    record.identityMatrix = identity;
    // Elements 3, 7, 11 and 15 are the bottom row of the column-major matrix; anything but (0, 0,
    // 0, 1) can give a w other than 1. For example, 1 in element 11 and 0 in element 15 make w
    // equal to z. The identity test comes first because the matrix may be null here.
    record.projected = dimension == kTexDimension2D && !identity &&
                       !(matrix[3] == 0.0f && matrix[7] == 0.0f && matrix[11] == 0.0f && matrix[15] == 1.0f);
    // The unit must be 0 to 31, the width of the masks; unit 3 has bit value 8. A bit left set
    // after its unit stops generating would keep the device-wide queries asking for positions or
    // normals.
    const uint32_t bit = 1u << unit;
    m_TexGenPositionMask = record.texGenUsesPosition ? (m_TexGenPositionMask | bit) : (m_TexGenPositionMask & ~bit);
    m_TexGenNormalMask = record.texGenUsesNormal ? (m_TexGenNormalMask | bit) : (m_TexGenNormalMask & ~bit);
}

// ---- Transforms ----

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_MatrixDirty |= 1;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirty |= 3;
    m_BuiltinParamValues.matrices[kShaderMatView] = matrix;
    // This takes the projection stored at this moment, and SetProjectionMatrix leaves the product
    // alone, so set the projection before the view.
    MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatProj], matrix, m_BuiltinParamValues.matrices[kShaderMatViewProj]);
    m_World.SetIdentity();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_BuiltinParamValues.matrices[kShaderMatProj] = matrix;
    m_MatrixDirty |= 4;
}

void GfxDeviceGLES::GetWorldViewMatrix(Matrix4x4f& outMatrix) const
{
    // A new world or a new view makes the product stale. Only those two bits are cleared, so a
    // mask of 7 becomes 4 and the projection bit stays set.
    if (m_MatrixDirty & 3)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatView], m_World, m_WorldView);
        m_MatrixDirty &= ~3;
    }
    outMatrix = m_WorldView;
}

// ---- Fixed function, viewport and scissor ----

void GfxDeviceGLES::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    m_FF.lightingEnabled = on;
    m_FF.separateSpecular = separateSpecular;
    m_FF.colorMaterial = int8_t(colorMaterial);
}

void GfxDeviceGLES::DisableLights(int startLight)
{
    // A negative start disables every light (and writes no entry before the first light's).
    m_FF.lightCount = std::clamp(startLight, 0, int(kGLESMaxLights));
    // With startLight 2 the count becomes 2 and entries 2 and 3 turn black, so no colour of an
    // earlier light stays in the built-in values.
    for (int i = m_FF.lightCount; i < kGLESMaxLights; i++)
    {
        m_BuiltinParamValues.vectors[kShaderVecLightPosition0 + i] = Vector4f(0, 0, 1, 0);
        m_BuiltinParamValues.vectors[kShaderVecLightColor0 + i] = Vector4f(0, 0, 0, 0);
    }
}

void GfxDeviceGLES::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= kGLESMaxLights)
        return;
    m_FF.lightTypes[light] = data.type;
    SetupVertexLight(*this, light, data);
}

void GfxDeviceGLES::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    if (ViewportReachesGL())
        gGL.Viewport(x, y, width, height);
}

void GfxDeviceGLES::GetViewport(int* values) const
{
    for (int i = 0; i < 4; i++)
        values[i] = m_Viewport[i];
}

void GfxDeviceGLES::SetScissorRect(int x, int y, int width, int height)
{
    // The flag starts at -1, neither on nor off, so the first call here or in DisableScissor
    // reaches GL whatever its state.
    if (m_ScissorEnabled != 1)
    {
        gGL.Enable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 1;
    }
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    if (ViewportReachesGL())
        gGL.Scissor(x, y, width, height);
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_ScissorEnabled != 0)
    {
        gGL.Disable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 0;
    }
}

void GfxDeviceGLES::GetScissorRect(int values[4]) const
{
    for (int i = 0; i < 4; i++)
        values[i] = m_Scissor[i];
}

bool GfxDeviceGLES::IsPositionRequiredForTexGen(int unit) const
{
    return unit >= 0 && unit < m_FF.boundUnitCount && unit < kGLESMaxTextureUnits && m_CurrentProgram == nullptr && m_Units[unit].texGenUsesPosition;
}

bool GfxDeviceGLES::IsNormalRequiredForTexGen(int unit) const
{
    return unit >= 0 && unit < m_FF.boundUnitCount && unit < kGLESMaxTextureUnits && m_CurrentProgram == nullptr && m_Units[unit].texGenUsesNormal;
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    return reinterpret_cast<void*>(uintptr_t(TextureIdMap::Query(texture.m_ID)));
}

// ---- Programs and buffers ----

GpuProgramParameters* GfxDeviceGLES::CreateShaderParameters(GpuProgramStage* stage, int fogMode)
{
    if (stage == nullptr)
        return nullptr;
    if (fogMode < 0)
        fogMode = 0;
    if (fogMode >= kFogModeCount)
        return nullptr;
    // A layout is made once for each stage and fog mode and kept in the stage; later calls return
    // the same object.
    if (stage->params[fogMode] != nullptr)
        return stage->params[fogMode];
    // The fog variant of a GLSL program gets its own layout; other programs an empty one.
    GpuProgramParameters* params = new GpuProgramParameters();
    if (stage->program != nullptr && stage->program->GetType() == kShaderProgramGLSLES && fogMode > 0)
    {
        if (stage->channels == nullptr)
            stage->channels = new ChannelAssigns();
        static_cast<GlslProgram*>(stage->program)->GetFogVariant(m_ProgramContext, fogMode, *params, *stage->channels);
    }
    params->MakeReady();
    stage->params[fogMode] = params;
    return params;
}

void GfxDeviceGLES::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Unregistering works on the live object, so it has to come before the delete.
    UnregisterVBO(*this, *vbo);
    delete vbo;
}

// ---- Context ----

bool GfxDeviceGLES::IsValidState()
{
    return IsGLESStateValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    return RecoverGLESDeviceState(*this);
}

void GfxDeviceGLES::FinishRendering()
{
    gGL.Finish();
}

void GfxDeviceGLES::MakeContextCurrent()
{
    MakeGLESContextCurrentThunk();
}

void GfxDeviceGLES::ClearCurrentContext()
{
    ClearCurrentGLESContext();
}

// A full list is drawn and restarted in the same mode, between whole primitives for triangles and
// quads: quads split at 2044 vertices, triangles at 2046, since 2044 is no multiple of 3. The
// current normal, colour and texture coordinates carry over the split.
void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    if (m_Immediate.IsFullBeforeVertex())
    {
        const int mode = m_Immediate.GetMode();
        ImmediateEnd();
        ImmediateBegin(GfxPrimitiveType(mode));
    }
    m_Immediate.AddVertex(x, y, z);
}

void GfxDeviceGLES::ImmediateTexCoordAll(float x, float y, float z)
{
    m_Immediate.SetTexCoordAll(x, y, z, GetGraphicsCaps().maxTexCoords);
}

void GfxDeviceGLES::ImmediateEnd()
{
    const int primitives = m_Immediate.CountPrimitives();
    if (primitives > 0)
    {
        m_FF.hasVertexColors = true;
        SetTopology(m_Immediate.GetMode() == kPrimitiveLines ? kPrimitiveLines : kPrimitiveTriangles);
        DrawImmediateBatch(primitives);
    }
    // This runs even when nothing was drawn, so vertices of an incomplete primitive do not lead
    // the next batch.
    m_Immediate.Clear();
}

int GfxDeviceGLES::ImmediateTexCoordSetsToDraw(int maxAttributes) const
{
    int sets = std::min(GetGraphicsCaps().maxTexCoords, int(kGLESImmediateTexCoordSets));
    // With 8 attributes at most 5 sets remain; with fewer than 3 the inner max keeps the result at
    // zero.
    sets = std::min(sets, std::max(maxAttributes - 3, 0));
    if (m_CurrentProgram == nullptr)
        sets = std::min(sets, std::max(m_FF.boundUnitCount, 0));
    return std::max(sets, 0);
}

void GfxDeviceGLES::IssueImmediateDrawCall() const
{
    const int n = m_Immediate.GetCount();
    // Each quad takes 6 indices for its 4 vertices, so 8 vertices draw 12. The null is an offset
    // of zero into the bound index buffer.
    if (m_Immediate.GetMode() == kPrimitiveQuads)
        gGL.DrawElements(GL_TRIANGLES, (n / 4) * 6, GL_UNSIGNED_SHORT, nullptr);
    else
        gGL.DrawArrays(GLESPrimitiveMode(m_Immediate.GetMode()), 0, n);
}
