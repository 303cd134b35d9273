/*
 * Holds the shared state changes behind drawable objects: lazy transform and bounds updates, the
 * draw facts version, the lightmap index and custom material properties. Setters that alter what
 * is drawn go through MarkDrawFactsChanged, which moves the version and makes the scene drop what
 * it cached for this renderer. Custom properties are hashed as a block, and ApplyCustomProperties
 * later copies into a material the values its subshader names.
 */
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/MurmurHash.h"

// Both dirty flags start at 1, so the first GetWorldAABB runs UpdateTransformInfo instead of
// handing out the zero boxes set here.
BaseRenderer::BaseRenderer(RendererType type)
    : m_LightmapTilingOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_RendererType(uint8_t(type)),
      m_LightmapIndex(kNoLightmapIndex),
      m_CastShadows(true),
      m_ReceiveShadows(true),
      m_Visible(0),
      m_TransformDirty(1),
      m_BoundsDirty(1),
      m_NeedsForward(0),
      m_WorldAABB(AABB::zero),
      m_LocalAABB(AABB::zero),
      m_InverseScale(1.0f),
      m_TransformType(0),
      m_CustomProperties(nullptr),
      m_CustomPropertiesHash(0),
      m_SortKey(0)
{
    m_WorldMatrix.SetIdentity();
}

BaseRenderer::~BaseRenderer()
{
}

void BaseRenderer::GetWorldAABB(AABB& out)
{
    UpdateTransformInfoIfDirty();
    out = m_WorldAABB;
}

void BaseRenderer::MarkDrawFactsChanged()
{
    // Zero is skipped on wrap-around because a caster record of version 0 must never count as
    // current: 0xFFFFFFFF is followed by 1.
    m_DrawFactsVersion = m_DrawFactsVersion + 1 == 0 ? 1 : m_DrawFactsVersion + 1;
    const int handle = GetSceneHandle();
    if (handle >= 0)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->ForgetCasterFacts(handle, this);
}

void BaseRenderer::SetCastShadows(bool castShadows)
{
    m_CastShadows = castShadows;
    MarkDrawFactsChanged();
}

void BaseRenderer::SetLightmapIndex(int index)
{
    MarkDrawFactsChanged();
    if (index == -1)
    {
        m_LightmapIndex = kNoLightmapIndex;
        return;
    }
    // The unsigned cast catches other negative indices with the same test: -2 becomes 4294967294
    // and is refused. A refused index also clears the one set before.
    if (uint32_t(index) >= 256u)
    {
        m_LightmapIndex = kNoLightmapIndex;
        ErrorString("Lightmap index must be less than 256");
        return;
    }
    m_LightmapIndex = uint8_t(index);
}

void BaseRenderer::ComputeCustomPropertiesHash()
{
    MarkDrawFactsChanged();
    if (m_CustomProperties == nullptr)
    {
        m_CustomPropertiesHash = 0;
        return;
    }
    const DynamicArray<float>& values = m_CustomProperties->GetValues();
    // Hashes the raw bytes of the floats, so five values give a length of 20. Values must match
    // bit for bit to be sure of the same hash.
    m_CustomPropertiesHash = MurmurHash2A(values.data(), uint32_t(values.size() * sizeof(float)), 0x9747b28c);
}

void BaseRenderer::ApplyCustomProperties(Material& material, Shader* shader, int subShaderIndex) const
{
    if (m_CustomProperties == nullptr || shader == nullptr)
        return;
    Tintforge::ParsedShader* parsed = shader->GetParsedForm();
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return;
    const std::vector<int>& used = parsed->GetSubShader(subShaderIndex).propertyNames;
    if (used.empty())
        return;
    const DynamicArray<float>& values = m_CustomProperties->GetValues();
    for (const MaterialPropertyBlock::Property& property : m_CustomProperties->GetProperties())
    {
        // A texture is bound for the renderer's own draw by the device (its pending properties),
        // never written into the material other renderers share; its ID is no float value.
        if (property.texDim != 0)
            continue;
        bool isUsed = false;
        for (int name : used)
        {
            if (name == property.nameIndex)
            {
                isUsed = true;
                break;
            }
        }
        if (!isUsed)
            continue;
        // The offset counts floats from the start of the shared value array. Shapes other than
        // 1x4, 1x1 and 4x4 match no branch below and leave the material unchanged.
        const float* data = values.data() + property.offset;
        if (property.rows == 1 && property.cols == 4)
            material.SetColor(property.nameIndex, ColorRGBA(data[0], data[1], data[2], data[3]));
        else if (property.rows == 1 && property.cols == 1)
            material.SetFloat(property.nameIndex, data[0]);
        else if (property.rows == 4 && property.cols == 4)
        {
            Matrix4x4f matrix;
            for (int i = 0; i < 16; i++)
                matrix.m_Data[i] = data[i];
            material.SetMatrix(property.nameIndex, matrix);
        }
    }
}
