/*
 * Holds the state of one texture property and turns it into the binding record that a device or
 * display list takes. InitFromDeclaration sets the dimension, default texture and matrix name;
 * SetTexture then stores an identifier, resolves what is drawn when it is zero, and registers this
 * object with the texture. Scale, offset and matrix setters edit one matrix and its identity flag.
 * PrepareData joins binding and matrix into a record, and PrepareDataWithPatch also notes what a
 * replay must refresh. Separate helpers unpack texture combiner words and copy combiner stages.
 */
#include "Runtime/Shaders/TexEnv.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/DisplayListPatches.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Strings/StringUtility.h"

namespace Tintforge
{
namespace
{
const float kScaleSnapEpsilon = 1e-6f;

void SetIdentityMatrix(float m[16])
{
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The device's built-in texture environment of a texture-environment ID; null for any other
// ID, for a row past the table and without a device.
TexEnv* BuiltinTexEnvOf(int nameID)
{
    const FastPropertyName name(nameID);
    if (!name.IsBuiltinTexEnv() || name.BuiltinIndex() >= kBuiltinTexEnvParamCount || !IsGfxDevice())
        return nullptr;
    return GetRealGfxDevice().GetBuiltinParamValues().texEnvs[name.BuiltinIndex()];
}
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[kTexEnvDimensionCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexEnvDimensionCount ? kNames[dimension] : "unknown";
}

TexEnv::TexEnv()
{
    SetIdentityMatrix(m_Matrix);
}

// The scale-offset link and owner sheet are not taken over, so a copy does not write into the
// source's linked vector or mark its sheet.
TexEnv::TexEnv(const TexEnv& other)
    : m_BoundDimension(other.m_BoundDimension),
      m_DeclaredDimension(other.m_DeclaredDimension),
      m_TextureID(other.m_TextureID),
      m_DrawingTextureID(other.m_DrawingTextureID),
      m_UVScaleX(other.m_UVScaleX),
      m_UVScaleY(other.m_UVScaleY),
      m_MipBias(other.m_MipBias),
      m_MatrixName(other.m_MatrixName),
      m_ScaleX(other.m_ScaleX),
      m_ScaleY(other.m_ScaleY),
      m_OffsetX(other.m_OffsetX),
      m_OffsetY(other.m_OffsetY),
      m_Identity(other.m_Identity),
      m_TexGen(other.m_TexGen),
      m_DefaultTextureName(other.m_DefaultTextureName)
{
    std::memcpy(m_Matrix, other.m_Matrix, sizeof(m_Matrix));
    // The copy registers itself under its own address, because its destructor removes that
    // registration and not the source's.
    if (Texture* texture = other.GetBoundTexture())
        texture->AddPropertyReference(this);
}

TexEnv::~TexEnv()
{
    if (Texture* texture = GetBoundTexture())
        texture->RemovePropertyReference(this, GetBoundTextureSlot());
}

void TexEnv::ResetMatrixState()
{
    SetIdentityMatrix(m_Matrix);
    m_ScaleX = m_ScaleY = 1.0f;
    m_OffsetX = m_OffsetY = 0.0f;
}

void TexEnv::InitFromDeclaration(const TextureOptions& options)
{
    // The old texture is released before the fields are reset, so that a redeclared property
    // starts without a registration.
    if (Texture* texture = GetBoundTexture())
        texture->RemovePropertyReference(this, GetBoundTextureSlot());
    m_BoundDimension = m_DeclaredDimension = options.dimension;
    FastPropertyName defaultName;
    m_DefaultTextureName = defaultName.Init(options.defaultName.c_str());
    if (!options.matrixName.empty())
    {
        FastPropertyName matrixName;
        m_MatrixName = matrixName.Init(options.matrixName.c_str());
        // A named matrix is looked up only when the binding is prepared, so it cannot be assumed
        // to be identity.
        m_Identity = false;
    }
    else
    {
        m_MatrixName = -1;
        m_Identity = true;
    }
    m_TexGen = options.texGenMode;
    m_TextureID = m_DrawingTextureID = TextureID();
    m_ScaleOffsetLink = nullptr;
    m_UVScaleX = m_UVScaleY = 1.0f;
    m_MipBias = 0.0f;
    ResetMatrixState();
}

void TexEnv::MarkOwnerChanged()
{
    if (m_OwnerSheet == nullptr)
        return;
    // The linked scale-offset vector may have been written: kept program values are stale.
    m_OwnerSheet->MarkValuesChanged();
    if (m_OwnerSheet->GetOwner() != nullptr)
        m_OwnerSheet->GetOwner()->SetPropertiesChanged(true);
}

void TexEnv::SetTexture(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffsetLink)
{
    m_ScaleOffsetLink = scaleOffsetLink;
    m_TextureID = id;
    // A nonzero identifier is drawn as it is. For zero the default decides: name -1 gives no
    // texture, a name that is not built-in is taken from the global sheet, and a built-in one from
    // the device.
    if (id.m_ID != 0)
    {
        m_DrawingTextureID = id;
    }
    else if (m_DefaultTextureName == -1)
    {
        m_DrawingTextureID = TextureID();
    }
    else if (!FastPropertyName(m_DefaultTextureName).IsBuiltin())
    {
        const PropertySheet* global = GetGlobalPropertySheetPtr();
        const TexEnv* stand = global != nullptr ? global->GetTexEnvPointer(m_DefaultTextureName) : nullptr;
        // The identifier is copied now, so a later change of the global texture does not reach
        // this object until SetTexture resolves it again.
        m_DrawingTextureID = stand != nullptr ? stand->m_DrawingTextureID : TextureID();
    }
    else
    {
        // Only a texture-environment built-in names a default texture; others stand for none.
        const TexEnv* stand = BuiltinTexEnvOf(m_DefaultTextureName);
        m_DrawingTextureID = stand != nullptr ? stand->m_DrawingTextureID : TextureID();
    }
    m_BoundDimension = dimension;
    m_UVScaleX = m_UVScaleY = 1.0f;
    m_MipBias = 0.0f;
    if (texture == nullptr)
        return;
    m_UVScaleX = texture->GetUVScaleX();
    m_UVScaleY = texture->GetUVScaleY();
    m_MipBias = texture->GetSettings().m_MipBias;
    // Registering only on a change avoids a second reference to the same texture. The previous one
    // is dropped first, while the slot still belongs to it.
    if (texture != GetBoundTexture())
    {
        if (Texture* previous = GetBoundTexture())
            previous->RemovePropertyReference(this, GetBoundTextureSlot());
        texture->AddPropertyReference(this);
    }
    const int textureDimension = texture->GetDimension();
    if (m_DeclaredDimension != kTexEnvDimensionAny && m_DeclaredDimension != textureDimension)
        ErrorString(FormatString("Error assigning %s texture to %s texture property: Dimensions must match", GetTextureDimensionName(textureDimension),
                                 GetTextureDimensionName(m_DeclaredDimension)));
}

// Draws a bare identifier with no Texture object behind it: the registration ends, the mip bias
// returns to 0 and the UV scale comes from the caller. The link is dropped so that later UV-scale
// changes write no vector.
void TexEnv::SetTextureId(TextureID id, float uvScaleX, float uvScaleY)
{
    m_DrawingTextureID = id;
    m_MipBias = 0.0f;
    if (Texture* texture = GetBoundTexture())
        texture->RemovePropertyReference(this, GetBoundTextureSlot());
    m_UVScaleX = uvScaleX;
    m_UVScaleY = uvScaleY;
    m_ScaleOffsetLink = nullptr;
}

void TexEnv::SetTextureWithTexelSize(Texture* texture, Vector4f* outTexelSize, int builtinVectorIndex)
{
    if (texture == nullptr)
    {
        SetTexture(TextureID(), kTexEnvDimensionNone, nullptr, nullptr);
        return;
    }
    SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
    const Vector4f texelSize(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGLWidth()), float(texture->GetGLHeight()));
    if (outTexelSize != nullptr)
        *outTexelSize = texelSize;
    if (builtinVectorIndex >= 0 && builtinVectorIndex < kBuiltinVectorParamCount && IsGfxDevice())
        GetRealGfxDevice().GetBuiltinParamValues().vectors[builtinVectorIndex] = texelSize;
}

void TexEnv::SetScale(float x, float y)
{
    // Snapping needs both values close to 1: (1.0000005, 1) becomes (1, 1), while (1, 2) is kept
    // and clears m_Identity. Snapping does not set the flag again, since an offset or a custom
    // matrix may still be in effect.
    if (std::fabs(x - 1.0f) < kScaleSnapEpsilon && std::fabs(y - 1.0f) < kScaleSnapEpsilon)
    {
        x = y = 1.0f;
    }
    else
    {
        m_Identity = false;
    }
    m_ScaleX = x;
    m_ScaleY = y;
    m_Matrix[0] = x;
    m_Matrix[5] = y;
}

void TexEnv::SetOffset(float x, float y)
{
    if (std::fabs(x) < kScaleSnapEpsilon && std::fabs(y) < kScaleSnapEpsilon)
    {
        x = y = 0.0f;
    }
    else
    {
        m_Identity = false;
    }
    m_OffsetX = x;
    m_OffsetY = y;
    m_Matrix[12] = x;
    m_Matrix[13] = y;
}

void TexEnv::RebuildScaleOffsetMatrix()
{
    m_Matrix[0] = m_ScaleX;
    m_Matrix[5] = m_ScaleY;
    m_Matrix[12] = m_OffsetX;
    m_Matrix[13] = m_OffsetY;
}

void TexEnv::SetScaleOffsetComponent(int index, float value)
{
    switch (index)
    {
    case 0: m_ScaleX = value; break;
    case 1: m_ScaleY = value; break;
    case 2: m_OffsetX = value; break;
    case 3: m_OffsetY = value; break;
    default:
        ErrorString(FormatString("Texture scale/offset component %d is not 0 to 3", index));
        return;
    }
    // Unlike SetScale and SetOffset there is no snapping, so writing a plain 1 or 0 also clears
    // the flag.
    m_Identity = false;
    RebuildScaleOffsetMatrix();
}

void TexEnv::SetMatrix(const float matrix[16])
{
    // The name must be cleared because ComputeTextureMatrix prefers a named matrix over m_Matrix.
    m_MatrixName = -1;
    std::memcpy(m_Matrix, matrix, sizeof(m_Matrix));
    m_Identity = false;
}

void TexEnv::SetMipBias(float bias)
{
    m_MipBias = bias;
    MarkOwnerChanged();
}

void TexEnv::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    // The linked vector is rewritten before the owner is marked, so that values read after the
    // mark are current.
    if (m_ScaleOffsetLink != nullptr)
        *m_ScaleOffsetLink = GetScaleOffsetVector();
    MarkOwnerChanged();
}

Vector4f TexEnv::GetScaleOffsetVector() const
{
    return Vector4f(m_ScaleX * m_UVScaleX, m_ScaleY * m_UVScaleY, m_OffsetX, m_OffsetY);
}

void TexEnv::FillTextureBinding(int unit, TextureBinding& out)
{
    (void)unit; // the device takes the unit with the record
    // With nothing to draw, the device's built-in entry at the declared dimension stands in. Its
    // identifier is stored in this object, so later calls reuse it until the drawn texture is set
    // again.
    if (m_DrawingTextureID.m_ID == 0)
    {
        if (IsGfxDevice() && m_DeclaredDimension >= 0 && m_DeclaredDimension < kTexEnvDimensionCount)
        {
            const TexEnv* stand = GetRealGfxDevice().GetBuiltinParamValues().texEnvs[m_DeclaredDimension];
            if (stand != nullptr)
                m_DrawingTextureID = stand->m_DrawingTextureID;
        }
        if (m_BoundDimension == kTexEnvDimensionNone || m_BoundDimension == kTexEnvDimensionAny)
            m_BoundDimension = kTexEnvDimension2D;
    }
    out.textureID = m_DrawingTextureID.m_ID;
    // Bits 0-3 hold the dimension and bits 4-7 the texgen mode: dimension 2 with mode 1 gives
    // 0x12. Higher bits are kept.
    out.packed = uint16_t((out.packed & ~0xFFu) | (uint32_t(m_BoundDimension) & 0xF) | ((uint32_t(m_TexGen) & 0xF) << 4));
    out.mipBias = m_MipBias;
}

void TexEnv::ComputeTextureMatrix(int matrixName, const PropertySheet* sheet, float outMatrix[16], bool& outIdentity)
{
    // The caller's name wins over the declared one; only when both are -1 is the object's own
    // matrix used.
    const int name = matrixName != -1 ? matrixName : m_MatrixName;
    if (name == -1)
    {
        std::memcpy(outMatrix, m_Matrix, sizeof(m_Matrix));
        outIdentity = m_Identity;
    }
    else
    {
        int count = 0, source = 0;
        const float* values = PropertySheet::FindMatrix(sheet, name, 16, count, source);
        // Starting from identity fills the elements that a matrix of fewer than 16 floats does not
        // supply.
        SetIdentityMatrix(outMatrix);
        std::memcpy(outMatrix, values, sizeof(float) * size_t(count < 16 ? count : 16));
        outIdentity = false;
    }
    if (m_UVScaleX != 1.0f || m_UVScaleY != 1.0f)
    {
        for (int column = 0; column < 4; column++)
        {
            outMatrix[column * 4 + 0] *= m_UVScaleX;
            outMatrix[column * 4 + 1] *= m_UVScaleY;
        }
        outIdentity = false;
    }
}

void TexEnv::PrepareData(int unit, int matrixName, const PropertySheet* sheet, TextureBinding& out)
{
    // FillTextureBinding keeps the upper bits of packed, so the record must start from zero.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    FillTextureBinding(unit, out);
    bool identity = false;
    ComputeTextureMatrix(matrixName, sheet, out.matrix, identity);
    // Bit 8, just above the dimension and texgen fields, marks an identity matrix.
    if (identity)
        out.packed |= 0x100;
}

bool TexEnv::PrepareDataWithPatch(DisplayListPatchRecorder* recorder, int unit, int textureName, int matrixName, int dimension,
                                  TextureBinding& out, const void* streamStart, const PropertySheet* sheet)
{
    int source = kPropertySourceNotFound;
    TexEnv* texEnv = PropertySheet::FindTexEnv(sheet, textureName, dimension, source);
    if (texEnv == nullptr)
        return false;
    texEnv->PrepareData(unit, matrixName, sheet, out);
    if (recorder == nullptr)
        return true;
    // A texture from the material's own sheet stays frozen in the recording; one from another
    // source is flagged for refresh.
    uint32_t flags = source != kPropertySourceSheet ? TexEnvPatch::kRefreshBinding : 0;
    if (matrixName != -1)
    {
        int count = 0, matrixSource = kPropertySourceNotFound;
        // This lookup serves only to learn the source; PrepareData has already written the matrix
        // values.
        PropertySheet::FindMatrix(sheet, matrixName, 16, count, matrixSource);
        if (matrixSource != kPropertySourceSheet)
            flags |= TexEnvPatch::kRefreshMatrix;
    }
    if (flags != 0)
    {
        // The patch stores a byte offset, so out must lie inside the stream that begins at
        // streamStart.
        uint64_t offset = uint64_t(reinterpret_cast<const uint8_t*>(&out) - static_cast<const uint8_t*>(streamStart));
        recorder->texEnvPatches.push_back(TexEnvPatch{textureName, matrixName, texEnv, uint64_t(unit), offset, flags});
    }
    return true;
}

bool IsTextureDimensionUsable(int dimension)
{
    return dimension != kTexEnvDimension3D || GetGraphicsCaps().supports3DTextures;
}

void UnpackTextureCombiner(uint32_t word, bool separateSignedAdd, TextureCombinerOperation& out)
{
    out.sources[0] = int((word >> 16) & 3);
    out.modifiers[0] = int((word >> 18) & 0x3F);
    out.sources[1] = int(word & 3);
    out.modifiers[1] = int((word >> 2) & 0x3F);
    out.scale = int((word >> 24) & 0xFF);
    // Bit 15 chooses the layout. When clear, bits 8-15 are the operation itself. When set, they
    // are split into a third source (8-9), its modifier (11-12) and an operation index (13-14).
    if ((word & 0x8000) == 0)
    {
        out.operation = int((word >> 8) & 0xFF);
        out.sources[2] = 0;
        out.modifiers[2] = 0;
        return;
    }
    out.sources[2] = int((word >> 8) & 3);
    out.modifiers[2] = int(((word >> 11) & 3) << 1) | 1;
    static const int kThreeArgumentOperations[4] = {5, 8, 10, 9};
    const int index = int((word >> 13) & 3);
    // For 0xC800 the index is 2 and the modifier bits are 1, so modifiers[2] is 3 and the
    // operation is 10, or 5 without separateSignedAdd.
    out.operation = (index == 2 && !separateSignedAdd) ? 5 : kThreeArgumentOperations[index];
}

void CopyCombinerStage(const PassTextureStage& source, CombinerStageDesc& out)
{
    out.texturePropertyID = source.textureName;
    out.colorCombiner = source.colorCombiner;
    out.alphaCombiner = source.alphaCombiner;
    out.constantColorPropertyID = source.constantColor.nameID;
    // Each component keeps both its property identifier and its literal, with -1 marking a
    // literal, so a color may mix the two.
    for (int c = 0; c < 4; c++)
    {
        out.constantColorFloatIDs[c] = source.constantColor.val[c].nameID;
        out.constantColor[c] = source.constantColor.val[c].val;
    }
}
} // namespace Tintforge
