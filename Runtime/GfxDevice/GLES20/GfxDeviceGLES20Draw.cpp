// Draw preparation, vertex attributes and immediate-mode geometry of the OpenGL ES 2.0 device.
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Target slots of a ChannelAssigns in attribute order: position, colour, normal, texcoords 0-7.
const int kGLES2AttributeTargets[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12};

Matrix4x4f GLES2Transpose(const Matrix4x4f& m)
{
    Matrix4x4f t = m;
    t.Transpose();
    return t;
}

// The upper-left 3x3 scaled by the inverse scale (normalization mode 1: the mesh was scaled).
Matrix4x4f GLES2ScaleRotation(const Matrix4x4f& m, bool scale, float inverseScale)
{
    // Works on elements 0-2, 4-6 and 8-10, the first three columns of a column-major matrix. The
    // translation in 12-14 and the bottom row keep their values, so an inverse taken afterwards
    // still has the right offset terms to work from.
    Matrix4x4f out = m;
    if (scale)
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++)
                out.m_Data[c * 4 + r] *= inverseScale;
    return out;
}
} // namespace

// Walks up to the device limit instead of following m_AttributeMask, because DrawImmediateBatch
// enables arrays without recording them in the mask. Afterwards the zero mask and the GL state
// agree, which BindAttributes relies on when it skips redundant enables.
void GfxDeviceGLES20::DisableAllAttributes()
{
    const int count = GetGLESCaps().maxVertexAttribs;
    for (int i = 0; i < count; i++)
        gGL.DisableVertexAttribArray(GLuint(i));
    m_AttributeMask = 0;
}

// Points each vertex attribute at its source channel and turns off the arrays the last call used
// but this one does not. Masks here hold target bits, not attribute numbers: attribute 3 is target
// 5 and so bit 5. A pointer value is an address or a buffer offset, depending on the array buffer
// bound by the caller.
void GfxDeviceGLES20::BindAttributes(const ChannelAssigns& channels, const uintptr_t pointers[kShaderChannelCount], const int strides[kShaderChannelCount],
                                     const int counts[kShaderChannelCount], const uint32_t types[kShaderChannelCount], uint32_t missing)
{
    uint32_t targets = channels.GetTargetMap();
    // Maps a source channel to the target of the same kind. The second and third entries cross
    // over: a missing channel 1 clears target 3 (normal) and a missing channel 2 clears target 2
    // (colour), which is attribute 1.
    static const int kMissingTargets[kShaderChannelCount] = {1, 3, 2, 5, 6, 7};
    for (int c = 0; c < kShaderChannelCount; c++)
        if (missing & (1u << c))
            targets &= ~(1u << kMissingTargets[c]);
    for (int attribute = 0; attribute < 11; attribute++)
    {
        const int target = kGLES2AttributeTargets[attribute];
        const uint32_t bit = 1u << target;
        if (targets & bit)
        {
            const int source = channels.GetSourceForTarget(target);
            if (source < 0 || source >= kShaderChannelCount)
                continue;
            // The old mask is still in place here, so an array that stayed on since the last call
            // is not enabled again. The pointer below is set every time, since the buffer or
            // layout may have changed.
            if (!(m_AttributeMask & bit))
                gGL.EnableVertexAttribArray(GLuint(attribute));
            // Positions keep their raw values and colours are scaled to 0..1, so a byte of 255
            // reads as 1.0. Other attributes are normalized just for signed bytes, where 127
            // becomes 1.0; floats and shorts pass through unscaled.
            GLboolean normalized = attribute == 0 ? GL_FALSE : attribute == 1 ? GL_TRUE : (types[source] == GL_BYTE ? GL_TRUE : GL_FALSE);
            gGL.VertexAttribPointer(GLuint(attribute), counts[source], types[source], normalized, strides[source],
                                    reinterpret_cast<const void*>(pointers[source]));
        }
        else if (m_AttributeMask & bit)
            gGL.DisableVertexAttribArray(GLuint(attribute));
    }
    // Must be stored before the texgen passes, which add their own bits to it.
    m_AttributeMask = targets;
    // Texgen reads the position or normal through the unit's texture-coordinate attribute.
    const int unitCount = std::min(GetGraphicsCaps().maxTexUnits, 8);
    const uint32_t sources = channels.GetSourceMap() & ~missing;
    // Position runs first and normal second, so a unit that asks for both ends up reading the
    // normal. A channel the mesh does not supply is skipped, leaving the unit's attribute as the
    // loop above set it.
    for (int pass = 0; pass < 2; pass++)
    {
        const bool position = pass == 0;
        const int channel = position ? kShaderChannelVertex : kShaderChannelNormal;
        if (!(position ? IsPositionRequiredForTexGenAny() : IsNormalRequiredForTexGenAny()) || !(sources & (1u << channel)))
            continue;
        for (int unit = 0; unit < unitCount; unit++)
        {
            if (!(position ? IsPositionRequiredForTexGen(unit) : IsNormalRequiredForTexGen(unit)))
                continue;
            // Replaces whatever texture coordinates the mesh had bound for this unit. Unit 2, for
            // example, uses attribute 5 and mask bit 7, the same pairing as in the attribute
            // table.
            gGL.EnableVertexAttribArray(GLuint(3 + unit));
            gGL.VertexAttribPointer(GLuint(3 + unit), counts[channel], types[channel], GL_FALSE, strides[channel],
                                    reinterpret_cast<const void*>(pointers[channel]));
            // Recording the bit lets the next BindAttributes switch this array off when its own
            // targets do not include it.
            m_AttributeMask |= 1u << (5 + unit);
        }
    }
}

// Brings GL up to date for one draw: render targets, built-in values, program, per-draw material
// values, then matrices. The order matters because uniform calls act on the program in use, so the
// program has to be applied before values and matrices are sent.
void GfxDeviceGLES20::BeforeDrawCall(bool)
{
    // Comes first because applying the targets can clear them and can bind a texture on unit 0 to
    // build mipmaps, either of which would disturb state set up later for the draw.
    ApplyRenderTargets();
    Matrix4x4f modelView;
    GetWorldViewMatrix(modelView);
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    if (m_FF.lightingEnabled)
    {
        values.vectors[kShaderVecFFMatEmission] = m_MatEmissive;
        values.vectors[kShaderVecFFMatAmbient] = m_MatAmbient;
        values.vectors[kShaderVecFFMatDiffuse] = m_MatDiffuse;
        values.vectors[kShaderVecFFMatSpecular] = m_MatSpecular;
        values.vectors[kShaderVecFFMatShininess] = Vector4f(m_Shininess, m_Shininess, m_Shininess, m_Shininess);
    }
    // A negative fog mode counts as no fog. The fog vectors then keep their earlier values and the
    // mode of 0 passed in the context tells the program side to leave them alone.
    const int fogMode = std::max(m_FogMode, 0);
    if (fogMode > 0)
    {
        values.vectors[kShaderVecFFFogColor] = m_FogColor;
        float z = 0.0f, w = 0.0f;
        // Linear fog is stored as a line, z * distance + w. With start 10 and end 30, z is -0.05
        // and w is 1.5, giving 1 at distance 10 and 0 at distance 30. When start and end nearly
        // meet, both stay 0 and the division is avoided.
        if (fogMode == kFogLinear && std::fabs(m_FogEnd - m_FogStart) > 0.0001f)
        {
            z = -1.0f / (m_FogEnd - m_FogStart);
            w = m_FogEnd / (m_FogEnd - m_FogStart);
        }
        values.vectors[kShaderVecFFFogParams] = Vector4f(m_FogDensity * 1.2011224f, m_FogDensity * 1.442695f, z, w);
    }
    values.vectors[kShaderVecFFAlphaTestRef] = Vector4f(m_AlphaRef, m_AlphaRef, m_AlphaRef, m_AlphaRef);
    m_ProgramContext.fogMode = fogMode;
    m_ProgramContext.fogColor = values.vectors[kShaderVecFFFogColor];
    m_ProgramContext.fogParams = values.vectors[kShaderVecFFFogParams];

    const BuiltinShaderParamIndices* indices = nullptr;
    if (m_CurrentProgram != nullptr && m_CurrentParams != nullptr)
    {
        // Apply returns the mode it chose, and the per-draw values below must go into the value
        // cache of that same mode. They follow Apply so that they override the shared parameter
        // bytes.
        const int mode = m_CurrentProgram->Apply(m_ProgramContext, *m_CurrentParams, m_ParamBytes.size() != 0 ? m_ParamBytes.data() : nullptr);
        indices = &m_CurrentParams->GetBuiltinParams();
        ApplyPendingValues(*m_CurrentParams, m_CurrentProgram->GetWritableValueCache(mode));
    }
    else
    {
        ApplyPendingFixedFunctionTextures();
        values.vectors[kShaderVecFFColor] = m_ColorValue;
        for (int i = 0; i < m_FF.boundUnitCount && i < 8; i++)
            values.vectors[kShaderVecFFTextureEnvColor0 + i] = m_TexEnvColors[i];
        FixedFunctionKey key;
        // The key is built from the fixed-function state and the clamped fog mode, and the cache
        // hands back the program that matches it. The alpha-test capability is part of the input,
        // so it can change which program is picked.
        BuildFixedFunctionKey(m_FF, fogMode, key, GetGLESCaps().hasAlphaTestExtension);
        FixedFunctionProgramGLES* program = GetFixedFunctionProgramCache(2).GetProgram(m_ProgramContext, key);
        if (program == nullptr || !ApplyFixedFunctionProgram(m_ProgramContext, *program))
        {
            // Without a usable program there are no parameter indices to upload to. The pending
            // lists are still emptied, or this draw's material values would carry over into the
            // next one.
            m_MaterialProperties.clear();
            m_MaterialPropertyValues.clear();
            return;
        }
        indices = &program->params.GetBuiltinParams();
    }
    UploadBuiltinMatrices(*indices, m_CurrentProgram);
    // Per-draw material values reach GLSL programs through their value buffers here; the
    // pending list is emptied for every draw.
    m_MaterialProperties.clear();
    m_MaterialPropertyValues.clear();
}

// Sends the queued per-draw material values to the program just applied. Each record is first
// offered as a texture, then looked up by name as a uniform; records that have no shape, start
// outside the value array or match no plain uniform are skipped.
void GfxDeviceGLES20::ApplyPendingValues(const GpuProgramParameters& params, UniformValueCache& cache)
{
    const size_t valueCount = m_MaterialPropertyValues.size();
    for (const MaterialPropertyRecord& prop : m_MaterialProperties)
    {
        if (ApplyPendingProgramTexture(kShaderFragment, params, prop))
            continue;
        if ((prop.rows == 0 && prop.cols == 0) || prop.offset < 0 || size_t(prop.offset) >= valueCount)
            continue;
        const float* values = m_MaterialPropertyValues.data() + prop.offset;
        // Counts the floats left from the record's offset to the end of the array, so a record
        // near the end cannot read past it.
        const size_t available = valueCount - size_t(prop.offset);
        int cb = -1;
        const GpuProgramParameters::ValueParameter* p = params.FindParamByName(prop.nameID, &cb);
        if (p == nullptr || cb != -1 || p->index < 0)
            continue;
        // Copies at most four floats and leaves the rest 0, so a three-column value sent to a
        // four-column uniform gets 0 in its last component. A 4x4 matrix goes straight to GL
        // without the cache and needs 16 floats available; other shape combinations are ignored.
        if (prop.rows <= 1 && p->rows <= 1)
        {
            float v[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < 4 && i < available && int(i) < std::max(int(prop.cols), 1); i++)
                v[i] = values[i];
            cache.Set(std::clamp(int(p->cols), 1, 4), p->type != 0, p->index, v);
        }
        else if (prop.rows == 4 && p->rows == 4 && p->cols == 4 && available >= 16)
            gGL.UniformMatrix4fv(p->index, 1, GL_FALSE, values);
    }
}

// Sends the matrices the program declares. The costly ones, products and inverses, are computed
// inside an IsUsed check, so a program that does not declare them pays nothing. The program must
// already be in use.
void GfxDeviceGLES20::UploadBuiltinMatrices(const BuiltinShaderParamIndices& indices, GlslProgram*)
{
    const BuiltinShaderParamValues& values = m_BuiltinParamValues;
    Matrix4x4f modelView;
    GetWorldViewMatrix(modelView);
    const bool scaled = m_NormalizationMode == 1;
    const float inverseScale = values.scale.w;
    auto send4 = [](const BuiltinShaderParamIndex& entry, const Matrix4x4f& m) {
        if (entry.IsUsed())
            gGL.UniformMatrix4fv(entry.index, 1, GL_FALSE, m.m_Data);
    };
    const BuiltinShaderParamIndex* e = indices.entries;
    if (e[kShaderInstanceMatMVP].IsUsed())
    {
        Matrix4x4f mvp;
        MultiplyMatrices4x4(values.matrices[kShaderMatProj], modelView, mvp);
        send4(e[kShaderInstanceMatMVP], mvp);
    }
    send4(e[kShaderInstanceMatMV], modelView);
    if (e[kShaderInstanceMatTransMV].IsUsed())
        send4(e[kShaderInstanceMatTransMV], GLES2Transpose(modelView));
    if (e[kShaderInstanceMatInvTransMV].IsUsed())
    {
        Matrix4x4f inverse;
        InvertMatrix4x4Full(GLES2ScaleRotation(modelView, scaled, inverseScale), inverse);
        send4(e[kShaderInstanceMatInvTransMV], GLES2Transpose(inverse));
    }
    send4(e[kShaderInstanceMatM], m_World);
    if (e[kShaderInstanceMatInvM].IsUsed())
    {
        Matrix4x4f inverse;
        InvertMatrix4x4Full(GLES2ScaleRotation(m_World, scaled, inverseScale), inverse);
        send4(e[kShaderInstanceMatInvM], inverse);
    }
    if (e[kShaderInstanceMatNormalMatrix].IsUsed())
    {
        const Matrix4x4f m = GLES2ScaleRotation(modelView, scaled, inverseScale);
        // Packs the upper-left 3x3 column by column, skipping elements 3, 7 and 11, because
        // UniformMatrix3fv expects nine tightly packed floats.
        const float normal[9] = {m.m_Data[0], m.m_Data[1], m.m_Data[2], m.m_Data[4], m.m_Data[5], m.m_Data[6], m.m_Data[8], m.m_Data[9], m.m_Data[10]};
        gGL.UniformMatrix3fv(e[kShaderInstanceMatNormalMatrix].index, 1, GL_FALSE, normal);
    }
    const BuiltinShaderParamIndex& scale = e[15];
    if (scale.IsUsed())
    {
        const float* v = &values.scale.x;
        // Takes the component count from whichever dimension is greater than one, so a 1x4 and a
        // 4x1 declaration both send four floats. Counts outside 1 to 4 send nothing.
        switch (scale.rows > 1 ? scale.rows : scale.cols)
        {
        case 1: gGL.Uniform1fv(scale.index, 1, v); break;
        case 2: gGL.Uniform2fv(scale.index, 1, v); break;
        case 3: gGL.Uniform3fv(scale.index, 1, v); break;
        case 4: gGL.Uniform4fv(scale.index, 1, v); break;
        default: break;
        }
    }
    for (int unit = 0; unit < 8; unit++)
    {
        const BuiltinShaderParamIndex& entry = e[kShaderInstanceMatTexture0 + unit];
        if (!entry.IsUsed())
            continue;
        Matrix4x4f m;
        // Identity is the fallback for units beyond the bound count and for unknown texgen modes,
        // so a declared texture matrix gets a defined value on each draw.
        m.SetIdentity();
        if (unit < m_FF.boundUnitCount)
        {
            const TextureUnitState& u = m_Units[unit];
            switch (u.texGen)
            {
            case kTexGenEyeLinear: MultiplyMatrices4x4(u.matrix, modelView, m); break;
            case kTexGenCubeReflect:
            case kTexGenCubeNormal:
            {
                // Cube texgen wants directions in eye space. The object scale is measured on the
                // world X axis alone, which assumes uniform scale: with a scale of 2, s is 0.5 and
                // undoes it. A zero-length axis gives 1 instead of a division by zero. Translation
                // is then cleared, as directions have none.
                const Vector3f axis = m_World.GetAxisX();
                const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                const float s = length > 0.0f ? 1.0f / length : 1.0f;
                m = modelView;
                for (int k = 0; k < 12; k++)
                    m.m_Data[k] *= s;
                m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
                break;
            }
            case kTexGenNone:
            case kTexGenSphereMap:
            case kTexGenObject:
                if (!u.identityMatrix)
                    m = u.matrix;
                break;
            default: ErrorString(FormatString("Unknown TexGen mode %d", u.texGen)); break;
            }
        }
        send4(entry, m);
    }
}

// ---- Immediate mode ----

void GfxDeviceGLES20::DrawImmediateBatch(int primitives)
{
    const int n = m_Immediate.GetCount();
    const int mode = m_Immediate.GetMode();
    // The arrays below are enabled directly and never recorded in m_AttributeMask, so the state is
    // reset here and again after the draw to keep the mask truthful.
    DisableAllAttributes();
    const int coordinateSets = ImmediateTexCoordSetsToDraw(GetGLESCaps().maxVertexAttribs);
    const size_t stride = GLESImmediateStride(coordinateSets);
    DynamicGLES2VBO& dynamic = static_cast<DynamicGLES2VBO&>(GetDynamicVBO());
    const size_t bytes = stride * size_t(n);
    uint8_t* chunk = dynamic.GetStreamChunk(GL_ARRAY_BUFFER, bytes, false);
    if (chunk == nullptr)
        return;
    // The vertices have to be written before CommitStreamChunk, which ends the writing and tells
    // whether they live in a GL buffer.
    m_Immediate.CopyVertices(chunk, coordinateSets);
    // The quad index buffer is created on the first quad batch and kept. It takes 12 bytes per
    // quad, which is six 16-bit indices for two triangles.
    if (mode == kPrimitiveQuads && m_QuadIndexBuffer == 0)
    {
        gGL.GenBuffers(1, &m_QuadIndexBuffer);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
        gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, kGLES2QuadIndexBufferQuads * 12, m_QuadIndices, GL_STATIC_DRAW);
        RegisterGLES2Buffer(m_QuadIndexBuffer, kGLES2QuadIndexBufferQuads * 12, this);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Client memory: the chunk's address; a GL buffer: offsets into it.
    const uint32_t vertexBuffer = dynamic.CommitStreamChunk(bytes, false);
    const uintptr_t base = vertexBuffer != 0 ? 0 : uintptr_t(chunk);
    auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mode == kPrimitiveQuads ? m_QuadIndexBuffer : 0);
    const GLsizei glStride = GLsizei(stride);
    gGL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, glStride, at(0));
    gGL.EnableVertexAttribArray(0);
    gGL.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, glStride, at(12));
    gGL.EnableVertexAttribArray(2);
    gGL.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, glStride, at(24));
    gGL.EnableVertexAttribArray(1);
    for (int i = 0; i < coordinateSets; i++)
    {
        // The size of a vertex with i coordinate sets is also the offset at which set i begins, so
        // the stride function doubles as the offset function.
        gGL.VertexAttribPointer(GLuint(3 + i), 3, GL_FLOAT, GL_FALSE, glStride, at(GLESImmediateStride(i)));
        gGL.EnableVertexAttribArray(GLuint(3 + i));
    }
    BeforeDrawCall(true);
    IssueImmediateDrawCall();
    m_Stats.AddDrawCall(primitives, n);
    // Unbinding matters because GL reads later attribute and index pointers as buffer offsets
    // while a buffer is bound, which would break draws from client memory.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    DisableAllAttributes();
}
