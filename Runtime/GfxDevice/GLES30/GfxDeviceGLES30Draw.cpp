// Draw preparation of the OpenGL ES 3.0 device (built-in values, the program of the draw,
// per-draw matrices), the vertex-attribute binding every draw path shares, and immediate mode.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// Indexed by the attribute's type code: 0 float, 1 half, 2 unsigned byte, 3 signed byte.
// BindVertexAttributes treats codes above 1 as integer types to normalize, so a reordered or
// extended table needs that test changed with it.
const GLenum kAttributeGLTypesGLES3[] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE};

// The first three columns scaled by the inverse scale (normalization mode 1).
void ApplyInverseScaleGLES3(Matrix4x4f& m, float inverseScale)
{
    // Elements 0 to 11 are the three axis columns of a column-major matrix. The translation in 12
    // to 14 stays unscaled.
    for (int i = 0; i < 12; i++)
        m[i] *= inverseScale;
}
} // namespace

// Sends one matrix to wherever the program keeps it. A negative cbIndex means a plain uniform with
// entry.index as its location; otherwise entry.index is the position inside a constant buffer.
// Plain uniforms go to the program in use, so that program must already be applied. Constant
// buffer writes are only collected here and go out with m_ConstantBuffers.Upload() at the end of
// BeforeDrawCall.
void GfxDeviceGLES30::UploadBuiltinMatrix(const GpuProgramParameters& layout, const BuiltinShaderParamIndex& entry, const float* values, int floats)
{
    // A negative index means the program doesn't use this matrix, so callers may pass an entry
    // without testing it first.
    if (entry.index < 0)
        return;
    if (entry.cbIndex < 0)
    {
        if (floats == 9)
            gGL.UniformMatrix3fv(entry.index, 1, GL_FALSE, values);
        else
            gGL.UniformMatrix4fv(entry.index, 1, GL_FALSE, values);
        return;
    }
    const std::vector<GpuProgramParameters::ConstantBuffer*>& blocks = layout.GetConstantBuffers();
    if (size_t(entry.cbIndex) >= blocks.size())
        return;
    const GpuProgramParameters::ConstantBuffer* block = blocks[size_t(entry.cbIndex)];
    // The buffer is looked up by the block's name, index and size together. If there is no match,
    // the value is dropped without an error.
    const int index = m_ConstantBuffers.Find(block->name, entry.cbIndex, block->size);
    if (index >= 0)
        m_ConstantBuffers.Write(index, entry.index, values, floats * 4);
}

// Fills in the matrices the program declares. Those that need a multiply, transpose or inverse are
// guarded by their own index test, so a program that lacks them costs no matrix work; the plain
// ones rely on the test in UploadBuiltinMatrix.
void GfxDeviceGLES30::UploadBuiltinMatrices(const GpuProgramParameters& layout)
{
    const BuiltinShaderParamIndex* entries = layout.GetBuiltinParams().entries;
    const float inverseScale = m_BuiltinParamValues.scale.w;
    const bool rescale = m_NormalizationMode == 1;
    Matrix4x4f temp;
    if (entries[kShaderInstanceMatMVP].index >= 0)
    {
        MultiplyMatrices4x4(m_Projection, m_WorldView, temp);
        UploadBuiltinMatrix(layout, entries[kShaderInstanceMatMVP], &temp[0], 16);
    }
    UploadBuiltinMatrix(layout, entries[kShaderInstanceMatMV], &m_WorldView[0], 16);
    if (entries[kShaderInstanceMatTransMV].index >= 0)
    {
        temp = m_WorldView;
        temp.Transpose();
        UploadBuiltinMatrix(layout, entries[kShaderInstanceMatTransMV], &temp[0], 16);
    }
    if (entries[kShaderInstanceMatInvTransMV].index >= 0)
    {
        // Works on a copy, because the rescale must not reach m_WorldView, which later entries
        // still read. The scale is taken out before inverting: with a uniform scale of 2 and an
        // inverse scale of 0.5 the axes are back to unit length, and the inverse transpose gives
        // unit-length normals again.
        Matrix4x4f source = m_WorldView;
        if (rescale)
            ApplyInverseScaleGLES3(source, inverseScale);
        InvertMatrix4x4Full(source, temp);
        temp.Transpose();
        UploadBuiltinMatrix(layout, entries[kShaderInstanceMatInvTransMV], &temp[0], 16);
    }
    UploadBuiltinMatrix(layout, entries[kShaderInstanceMatM], &m_World[0], 16);
    if (entries[kShaderInstanceMatInvM].index >= 0)
    {
        Matrix4x4f source = m_World;
        if (rescale)
            ApplyInverseScaleGLES3(source, inverseScale);
        InvertMatrix4x4Full(source, temp);
        UploadBuiltinMatrix(layout, entries[kShaderInstanceMatInvM], &temp[0], 16);
    }
    if (entries[kShaderInstanceMatNormalMatrix].index >= 0)
    {
        Matrix4x4f source = m_WorldView;
        if (rescale)
            ApplyInverseScaleGLES3(source, inverseScale);
        // Picks the upper-left 3x3 out of the column-major 4x4, skipping elements 3, 7 and 11 and
        // the translation column. The count of 9 is what makes UploadBuiltinMatrix choose the 3x3
        // uniform call.
        const float normal[9] = {source[0], source[1], source[2], source[4], source[5], source[6], source[8], source[9], source[10]};
        UploadBuiltinMatrix(layout, entries[kShaderInstanceMatNormalMatrix], normal, 9);
    }
    const BuiltinShaderParamIndex& scaleEntry = entries[kBuiltinParamScaleEntry];
    if (scaleEntry.index >= 0 && scaleEntry.cbIndex < 0)
    {
        const float* scale = &m_BuiltinParamValues.scale.x;
        // The declared row count decides how much of the scale vector is sent; with 2 rows only x
        // and y go out.
        switch (scaleEntry.rows)
        {
        case 1: gGL.Uniform1fv(scaleEntry.index, 1, scale); break;
        case 2: gGL.Uniform2fv(scaleEntry.index, 1, scale); break;
        case 3: gGL.Uniform3fv(scaleEntry.index, 1, scale); break;
        default: gGL.Uniform4fv(scaleEntry.index, 1, scale); break;
        }
    }
    for (int i = 0; i < 8; i++)
    {
        const BuiltinShaderParamIndex& entry = entries[kShaderInstanceMatTexture0 + i];
        if (entry.index < 0)
            continue;
        Matrix4x4f matrix;
        // Units at or beyond boundUnitCount keep this identity, so a program that reads more
        // texture matrices than there are bound units doesn't see values left from an earlier
        // draw.
        matrix.SetIdentity();
        if (i < m_FF.boundUnitCount)
        {
            const TextureUnitState& unit = m_Units[i];
            switch (unit.texGen)
            {
            // The world-view matrix is applied first and the unit's own matrix after it, so the
            // unit's matrix works on view-space coordinates.
            case 3: MultiplyMatrices4x4(unit.matrix, m_WorldView, matrix); break;
            case 4:
            case 5:
            {
                // Both modes need a matrix for directions: world-view with the object's scale
                // divided out and no translation. The scale is measured on the world X axis alone,
                // which stands for all three axes only when the scale is uniform. A world X axis
                // of length 2 halves the three axis columns.
                const Vector3f axis = m_World.GetAxisX();
                const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                matrix = m_WorldView;
                if (length > 0.0f)
                    for (int k = 0; k < 12; k++)
                        matrix[k] /= length;
                matrix[12] = matrix[13] = matrix[14] = 0.0f;
                break;
            }
            case 0:
            case 1:
            case 2:
                if (!unit.identityMatrix)
                    matrix = unit.matrix;
                break;
            default:
            {
                char message[64];
                std::snprintf(message, sizeof(message), "Unknown TexGen mode %d", unit.texGen);
                ErrorString(message);
                matrix = unit.matrix;
                break;
            }
            }
        }
        UploadBuiltinMatrix(layout, entry, &matrix[0], 16);
    }
}

// Puts the state for one draw into GL: shared values first, then the program, then matrices and
// pending values that depend on that program's layout, and the constant buffers last. The caller
// must test m_DrawUsable afterwards and skip the draw when it is false.
void GfxDeviceGLES30::BeforeDrawCall(bool)
{
    // The waiting clear has to reach GL before the draw, or it would wipe out what the draw
    // produced.
    FlushFrameClear();
    m_DrawUsable = true;
    Matrix4x4f unused;
    GetWorldViewMatrix(unused);
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    if (m_FF.lightingEnabled)
    {
        // Material rows are stored as ambient, diffuse, specular, emission (0 to 3). With lighting
        // off these slots simply keep their earlier values.
        values.vectors[kShaderVecFFMatEmission] = Vector4f(m_Material[3][0], m_Material[3][1], m_Material[3][2], m_Material[3][3]);
        values.vectors[kShaderVecFFMatAmbient] = Vector4f(m_Material[0][0], m_Material[0][1], m_Material[0][2], m_Material[0][3]);
        values.vectors[kShaderVecFFMatDiffuse] = Vector4f(m_Material[1][0], m_Material[1][1], m_Material[1][2], m_Material[1][3]);
        values.vectors[kShaderVecFFMatSpecular] = Vector4f(m_Material[2][0], m_Material[2][1], m_Material[2][2], m_Material[2][3]);
        values.vectors[kShaderVecFFMatShininess] = Vector4f(m_Shininess, m_Shininess, m_Shininess, m_Shininess);
    }
    const int fogMode = m_Fog.mode > 0 ? m_Fog.mode : 0;
    if (fogMode > 0)
    {
        values.vectors[kShaderVecFFFogColor] = Vector4f(m_Fog.color.r, m_Fog.color.g, m_Fog.color.b, m_Fog.color.a);
        float z = 0.0f, w = 0.0f;
        // Linear fog is distance * z + w, which equals (end - distance) / (end - start). With
        // start 10 and end 60, z is -0.02 and w is 1.2, giving 1 at distance 10 and 0 at 60. A
        // range of 0.0001 or less leaves both at 0 and avoids dividing by nearly nothing.
        if (fogMode == kFogLinear && std::fabs(m_Fog.end - m_Fog.start) > 0.0001f)
        {
            z = -1.0f / (m_Fog.end - m_Fog.start);
            w = m_Fog.end / (m_Fog.end - m_Fog.start);
        }
        values.vectors[kShaderVecFFFogParams] = Vector4f(m_Fog.density * 1.2011224f, m_Fog.density * 1.442695f, z, w);
    }
    values.vectors[kShaderVecFFAlphaTestRef] = Vector4f(m_AlphaRef, m_AlphaRef, m_AlphaRef, m_AlphaRef);
    // Both Apply paths below receive the context, so the fog values must be copied into it before
    // either runs.
    m_ProgramContext.fogMode = fogMode;
    m_ProgramContext.fogColor = values.vectors[kShaderVecFFFogColor];
    m_ProgramContext.fogParams = values.vectors[kShaderVecFFFogParams];

    const GpuProgramParameters* layout = nullptr;
    if (m_CurrentProgram != nullptr && m_CurrentParams != nullptr)
    {
        m_CurrentProgram->Apply(m_ProgramContext, *m_CurrentParams, m_ParamBytes.empty() ? nullptr : m_ParamBytes.data());
        layout = m_CurrentParams;
    }
    else
    {
        // Runs ahead of the copy of the unit records below, from which the program key is built.
        ApplyPendingFixedFunctionTextures();
        // A negative red component means there is no current colour to send, and the slot keeps
        // its value.
        if (m_CurrentColor[0] >= 0.0f)
            values.vectors[kShaderVecFFColor] = Vector4f(m_CurrentColor[0], m_CurrentColor[1], m_CurrentColor[2], m_CurrentColor[3]);
        for (int i = 0; i < m_FF.boundUnitCount && i < 8; i++)
            values.vectors[kShaderVecFFTextureEnvColor0 + i] =
                Vector4f(m_Units[i].extra[0], m_Units[i].extra[1], m_Units[i].extra[2], m_Units[i].extra[3]);
        // The key reads the first unit records; the state record holds 16 of the device's 32.
        for (int i = 0; i < kFixedFunctionStateUnits; i++)
            m_FF.texUnits[i] = m_Units[i];
        FixedFunctionKey key;
        BuildFixedFunctionKey(m_FF, fogMode, key, GetGLESCaps().hasAlphaTestExtension);
        FixedFunctionProgramGLES* program = GetFixedFunctionProgramCache(3).GetProgram(m_ProgramContext, key);
        if (program == nullptr || !ApplyFixedFunctionProgram(m_ProgramContext, *program))
        {
            // Without a program there is no layout to upload to. This exit skips the clearing
            // below, so pending material values stay queued for a later call.
            m_DrawUsable = false;
            return;
        }
        layout = &program->params;
    }
    // Uniform calls act on the program in use, so this can only follow the Apply step above.
    UploadBuiltinMatrices(*layout);
    if (m_CurrentProgram != nullptr)
        ApplyPendingValues(*layout);
    // On the fixed-function path only the pending textures have somewhere to go.
    m_MaterialProperties.clear();
    // Records hold offsets into the value list, so the two lists must be emptied together.
    m_MaterialPropertyValues.clear();
    // Must stay last: UploadBuiltinMatrices has only written into the buffers until now, and the
    // draw follows this call.
    m_ConstantBuffers.Upload();
}

// Hands queued material values to the applied program. Each record is tried as a texture first,
// then looked up by name as a plain uniform. Names the program lacks, and parameters living in a
// constant buffer, are passed over.
void GfxDeviceGLES30::ApplyPendingValues(const GpuProgramParameters& layout)
{
    const int valueCount = int(m_MaterialPropertyValues.size());
    for (const MaterialPropertyRecord& record : m_MaterialProperties)
    {
        if (ApplyPendingProgramTexture(kShaderFragment, layout, record))
            continue;
        int cbIndex = -1;
        const GpuProgramParameters::ValueParameter* param = layout.FindParamByName(record.nameID, &cbIndex);
        if (param == nullptr || cbIndex != -1 || param->index < 0)
            continue;
        // A matrix takes 16 floats from the list, and anything else must have 4 available even if
        // the uniform uses fewer. In a list of 12 floats, offset 8 is fine for a vector (8 + 4 =
        // 12) but not for a matrix (8 + 16 = 24).
        const bool matrix = record.rows == 4 && record.cols == 4;
        // Only a parameter of the same kind takes the value, and only from inside the list.
        if (matrix != (param->rows == 4) || record.offset < 0 || record.offset + (matrix ? 16 : 4) > valueCount)
            continue;
        const float* values = &m_MaterialPropertyValues[size_t(record.offset)];
        if (matrix)
            SetUniformMatrix4(param->index, values);
        else if (param->rows <= 1)
        {
            switch (param->cols)
            {
            case 1: gGL.Uniform1fv(param->index, 1, values); break;
            case 2: gGL.Uniform2fv(param->index, 1, values); break;
            case 3: gGL.Uniform3fv(param->index, 1, values); break;
            default: gGL.Uniform4fv(param->index, 1, values); break;
            }
        }
    }
}

// Makes GL's attribute arrays match the setup. Enables and disables are issued only where they
// differ from m_EnabledAttributes, while pointers are set again for each enabled attribute. Code
// that toggles arrays elsewhere must keep that mask in step. The last buffer used stays bound to
// GL_ARRAY_BUFFER.
void GfxDeviceGLES30::BindVertexAttributes(const VertexAttributeSetupGLES3& setup)
{
    // Brings GL in line with bound starting at 0. Attributes in client memory use buffer 0 and so
    // cause no bind of their own; with a leftover buffer bound, their addresses would be taken as
    // offsets into it.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    uint32_t bound = 0;
    for (int a = 0; a < kGLES3MaxAttributes; a++)
    {
        const uint32_t bit = 1u << a;
        if (setup.enabledMask & bit)
        {
            if (!(m_EnabledAttributes & bit))
                gGL.EnableVertexAttribArray(GLuint(a));
            // VertexAttribPointer captures the buffer bound at that moment, so the bind has to
            // come before it. Attributes sharing a buffer cost one bind.
            if (setup.buffers[a] != bound)
            {
                gGL.BindBuffer(GL_ARRAY_BUFFER, setup.buffers[a]);
                bound = setup.buffers[a];
            }
            const VertexAttributeSetupGLES3::Attribute& attribute = setup.attributes[a];
            const GLenum type = kAttributeGLTypesGLES3[attribute.type < 4 ? attribute.type : 0];
            // Byte types are normalized, so a colour byte of 255 reads as 1.0. Attribute 0 is
            // exempt: byte positions arrive as their plain integer values.
            gGL.VertexAttribPointer(GLuint(a), attribute.components, type, (a != 0 && attribute.type > 1) ? GL_TRUE : GL_FALSE, attribute.stride,
                                    reinterpret_cast<const void*>(uintptr_t(attribute.pointer)));
        }
        else if (m_EnabledAttributes & bit)
            gGL.DisableVertexAttribArray(GLuint(a));
    }
    m_EnabledAttributes = setup.enabledMask;
}

// ---- immediate mode ----

void GfxDeviceGLES30::EnsureImmediateQuadIndices()
{
    // Built on first use and then kept for later quad batches.
    if (m_ImmediateQuadIndices != nullptr)
        return;
    // 512 quads at 6 indices each make 3072. They cover 2048 vertices, so the highest index, 2047,
    // fits 16 bits; batches of quads must stay within that count.
    uint16_t indices[3072];
    FillGLESQuadIndices(indices, 512);
    m_ImmediateQuadIndices = GetDataBufferPoolGLES30().Acquire(sizeof(indices), kDataBufferStaticIndex);
    m_ImmediateQuadIndices->Upload(sizeof(indices), indices);
}

// Draws the vertices collected in m_Immediate. They are placed in a pooled buffer or left in
// client memory, described as attributes, and drawn once BeforeDrawCall has found a program. The
// primitives argument is used only for the statistics.
void GfxDeviceGLES30::DrawImmediateBatch(int primitives)
{
    const int n = m_Immediate.GetCount();
    const int mode = m_Immediate.GetMode();
    // The device's attribute limit decides how many texture-coordinate sets are drawn. Stride and
    // vertex data must both come from this same count, or the attributes would read at wrong
    // offsets.
    const int coordinateSets = ImmediateTexCoordSetsToDraw(m_MaxAttributes);
    const int stride = int(GLESImmediateStride(coordinateSets));
    const uint8_t* vertices = m_Immediate.VerticesWith(coordinateSets);
    // Lists under 2048 bytes are drawn from client memory, sparing a buffer.
    DataBufferGLES30* buffer = nullptr;
    const int bytes = n * stride;
    // At a stride of 52, 39 vertices (2028 bytes) stay in client memory and 40 (2080 bytes) take a
    // buffer.
    if (bytes >= 2048)
    {
        buffer = GetDataBufferPoolGLES30().Acquire(bytes, kDataBufferDynamicVertex);
        buffer->EnsureSize(bytes);
        buffer->UploadRange(0, bytes, vertices);
    }
    // OpenGL ES has no quad primitive, so quads are drawn as indexed triangles.
    if (mode == kPrimitiveQuads)
        EnsureImmediateQuadIndices();

    VertexAttributeSetupGLES3 setup;
    const uint32_t name = buffer != nullptr ? buffer->GetName() : 0;
    // With a buffer bound, attribute pointers are offsets from its start; without one they are
    // real addresses. The base covers both cases, so the loop below needs no branch.
    const uint64_t base = buffer != nullptr ? 0 : uint64_t(uintptr_t(vertices));
    // Position, colour and normal, then one attribute a texture-coordinate set.
    const struct
    {
        // Rows are in attribute order, which differs from memory order: colour is attribute 1 but
        // lies at byte 24, behind the normal at 12.
        int offset;
        uint8_t type;
        uint8_t components;
    } fixed[3] = {{0, 0, 3}, {24, 2, 4}, {12, 0, 3}};
    // The sets fit the attribute table (ImmediateTexCoordSetsToDraw); the bound says so here too.
    const int attributeCount = std::min(3 + coordinateSets, int(kGLES3MaxAttributes));
    for (int a = 0; a < attributeCount; a++)
    {
        const bool texCoord = a >= 3;
        setup.enabledMask |= 1u << a;
        setup.buffers[a] = name;
        // The stride of a vertex with k sets is also where set k begins. Attribute 5 is set 2, so
        // it starts right after a vertex holding two sets.
        setup.attributes[a].pointer = base + uint64_t(texCoord ? GLESImmediateStride(a - 3) : size_t(fixed[a].offset));
        setup.attributes[a].type = texCoord ? 0 : fixed[a].type;
        setup.attributes[a].components = texCoord ? 3 : fixed[a].components;
        setup.attributes[a].stride = uint16_t(stride);
    }
    // Has to run before the test of m_DrawUsable, which it sets anew for each draw.
    BeforeDrawCall(true);
    if (m_DrawUsable)
    {
        BindVertexAttributes(setup);
        if (mode == kPrimitiveQuads)
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ImmediateQuadIndices->GetName());
        IssueImmediateDrawCall();
        if (mode == kPrimitiveQuads)
        {
            // Unbound again so that a later draw with indices in client memory doesn't have its
            // pointer read as an offset into this buffer.
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            m_ImmediateQuadIndices->RecordRender();
        }
        m_Stats.AddDrawCall(primitives, n);
    }
    if (buffer != nullptr)
    {
        // Runs even when the draw was dropped, since the buffer must go back to the pool either
        // way. The use is recorded while the buffer is still held.
        buffer->RecordRender();
        GetDataBufferPoolGLES30().Release(buffer);
    }
}
