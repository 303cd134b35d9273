#pragma once
// The material asset: a shader and the values of its properties, kept twice: the saved
// properties that are serialized, and a live property sheet (the shader's defaults with the
// saved values applied) that passes read when they draw. Also the material's keywords, its
// custom render queue and the state keys under which passes cache their device states.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
class Texture;
class ChannelAssigns;
namespace Tintforge { class Pass; }

// A recorded device command list; released through its reference count. No list is recorded
// in this player, so only the release exists.
class GfxDisplayList : public Tintforge::ThreadSharedObject
{
public:
    static void Release(GfxDisplayList* list);
};

struct KyrelTexEnv
{
    Vector2f m_Scale = Vector2f(1, 1);
    Vector2f m_Offset = Vector2f(0, 0);
    PPtr<Texture> m_Texture;
};

struct KyrelPropertySheet
{
    std::map<int, KyrelTexEnv> m_TexEnvs;
    std::map<int, float> m_Floats;
    std::map<int, ColorRGBA> m_Colors;

    bool AddNewShaderProperties(const Tintforge::PropertySheet& defaults);
    void ApplyToSheet(Tintforge::PropertySheet& sheet) const;
    void AddMissingFrom(const KyrelPropertySheet& other);
};

class Material : public NamedObject, public Tintforge::PropertySheetOwner
{
    REGISTER_CLASS(Material, NamedObject, kClassID_Material);
    DECLARE_OBJECT_SERIALIZE();
public:
    struct CachedPassLists
    {
        std::vector<GfxDisplayList*> entries;
        GfxDisplayList* first = nullptr;
        GfxDisplayList* second = nullptr;
    };

    Material(MemLabel label, ObjectCreationMode mode);
    ~Material() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    int GetRuntimeMemorySize() const override;

    static Material* CreateMaterial(Shader& shader, int hideFlags);
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    static Material* GetInstantiatedMaterial(Material* material, Object* renderer, bool allowInEditMode);
    // A procedural material's own copy starts as its clone (the procedural area installs it);
    // the material part is then copied as for any material.
    typedef Material* (*ProceduralCloneFunction)(const Material& material);
    static void SetProceduralCloneFunction(ProceduralCloneFunction function);

    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetPassCount();
    EngineString GetTag(const EngineString& tag, bool activeOnly, const EngineString& defaultText);
    void SetShaderKeywords(const std::vector<EngineString>& keywords);
    const std::vector<EngineString>& GetShaderKeywords() const { return m_ShaderKeywords; }
    void EnableKeyword(const EngineString& keyword);
    ShaderKeywordSet GetKeywordSet() const { return m_KeywordSet; }
    Material* OnCreatedFromScript() { return this; }
    void DropPropertySheet();

    void BuildProperties();
    void UpdateKeywordSet();
    void UpdateStateKeys();
    void UpdateStateKeysForProperty(int name);
    void ReleaseCachedDisplayLists();

    void SetFloat(int name, float value);
    float GetFloat(int name);
    void SetColor(int name, const ColorRGBA& color);
    ColorRGBA GetColor(int name);
    void SetColorIndexed(int name, int index, float value);
    void SetMatrix(int name, const Matrix4x4f& matrix);
    void SetTexture(int name, Texture* texture);
    Texture* GetTexture(int name);
    void SetTextureOffset(int name, const Vector2f& offset);
    void SetTextureScale(int name, const Vector2f& scale);
    void SetTextureScaleOffsetIndexed(int name, int index, float value);
    // Stores a compute buffer's device handle under the property (the sheet made when missing).
    void SetComputeBuffer(int name, uint64_t handle);
    bool HasProperty(int name);
    void CopyPropertiesFromMaterial(Material& other);

    const ChannelAssigns* SetPass(int passIndex, int subShaderIndex = 0);
    const ChannelAssigns* SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex);
    // SetPass for a pass of shader (this material's own) that the caller found once and keeps
    // while GetDrawBindingGeneration holds still: the shader and pass are not looked up again.
    const ChannelAssigns* ApplyKeptPass(Tintforge::Pass& pass, Shader& shader);
    const ChannelAssigns* SetShadowCasterPass(int subShaderIndex);
    const ChannelAssigns* SetShadowCollectorPass(int subShaderIndex);
    const ChannelAssigns* SetShadowCasterPassWithShader(Shader* shader, int subShaderIndex);
    const ChannelAssigns* SetShadowCollectorPassWithShader(Shader* shader, int subShaderIndex);

    Tintforge::PropertySheet* GetPropertySheet() const { return m_Sheet; }
    const Tintforge::PropertySheet& GetOrBuildPropertySheet();
    KyrelPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    uint32_t GetStateKey() const { return m_StateKey; }
    uint32_t GetShadowCasterKey() const { return m_ShadowCasterKey; }
    uint32_t GetShadowCollectorKey() const { return m_ShadowCollectorKey; }
    int GetOwnerRenderer() const { return m_OwnerRenderer; }
    std::vector<CachedPassLists>& GetCachedPassLists() { return m_CachedPassLists; }

private:
    static Material* CreateRawMaterial();
    void ReleaseSheet();
    void EnsureSheet();
    const ChannelAssigns* ApplyShadowPass(Shader* shader, int subShaderIndex, bool caster);
    // The shader reference resolved, kept for the draws that follow while the reference names
    // the same object and no object has left the registry since.
    Shader* GetShaderForPass();

    PPtr<Shader> m_Shader;
    Shader* m_KeptShader = nullptr;
    int m_KeptShaderID = 0;
    uint32_t m_KeptShaderRemovals = 0;
    Tintforge::PropertySheet* m_Sheet = nullptr;
    std::vector<CachedPassLists> m_CachedPassLists;
    int m_CustomRenderQueue = -1;
    int m_OwnerRenderer = 0;
    KyrelPropertySheet m_SavedProperties;
    std::vector<EngineString> m_ShaderKeywords;
    ShaderKeywordSet m_KeywordSet;
    uint32_t m_ShadowCollectorKey = 0;
    uint32_t m_ShadowCasterKey = 0;
    uint32_t m_StateKey = 0;
};

// Every live material drops its cached display lists.
void ReleaseAllMaterialDisplayLists();
