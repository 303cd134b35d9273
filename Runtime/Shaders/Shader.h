#pragma once
// The shader asset: source text in the shader language, built into a runtime shader when it
// loads. A shader that cannot be built draws with the built-in error shader's runtime form.
// Also the global pieces around every shader: the error and clear shaders, the shaders
// scheduled to fall back to the error form, and reloading all shaders.
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/BaseClasses/TextAsset.h"

class Shader : public TextAsset
{
    REGISTER_CLASS(Shader, TextAsset, kClassID_Shader);
    DECLARE_OBJECT_SERIALIZE();
public:
    Shader(MemLabel label, ObjectCreationMode mode);
    ~Shader() override;

    bool ReleaseMainThreadResources() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;
    const char* GetName() const override { return m_ShaderName.c_str(); }
    bool SetScriptText(const EngineString& text, int unused) override;
    const EngineString& GetScriptClassName() const override { return m_ShaderName; }
    // Stores the text, parses and prepares it; false when the result is the error form.
    bool SetScript(const EngineString& text);

    bool IsSupported() const { return m_ParsedForm != GetSharedErrorForm(); }
    Tintforge::ParsedShader* GetParsedForm() const { return m_ParsedForm; }
    const EngineString& GetShaderName() const { return m_ShaderName; }
    int FindSubShaderWithTagValue(int tagNameID, int tagValueID) const;
    Shader* GetDependency(const char* name);
    int GetActiveSubShaderIndex() const;
    Tintforge::Pass* GetShadowCasterPass(int subShaderIndex) const;
    Tintforge::Pass* GetShadowCollectorPass(int subShaderIndex) const;
    Tintforge::Pass* GetShaderShadowCasterPass() const { return m_ShadowCasterPass; }
    Tintforge::Pass* GetShaderShadowCollectorPass() const { return m_ShadowCollectorPass; }
    // Applies a pass for a draw. Indices outside the parsed form are reported with the
    // instance ID of `reportObject` (the material drawing) and give no channels.
    const ChannelAssigns* ApplyPass(int subShaderIndex, int passIndex, uint32_t stateKey, const Tintforge::PropertySheet* sheet,
                                    int reportObject = 0);
    Tintforge::PropertySheet* CreatePropertySheet() const;
    void ParseIfPending();
    bool IsParsePending() const { return m_ParsePending; }

    ShaderDependencyList& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    static Tintforge::ParsedShader* GetSharedErrorForm();
    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    static Shader* LoadErrorShader() { return GetErrorShader(); }
    static void ScheduleErrorReplacement(int instanceID);
    static void DeleteAllParsedShaders();
    static void ReloadAllShaders();
    static void UnloadAllShaders(std::vector<int>& ids);
    static void CleanupShaderSystem();

private:
    void Parse(const char* text, size_t length);
    void PrepareParsedForm();
    void DropOwnParsedForm();

    Tintforge::ParsedShader* m_ParsedForm = nullptr;
    Tintforge::Pass* m_ShadowCasterPass = nullptr;
    Tintforge::Pass* m_ShadowCollectorPass = nullptr;
    EngineString m_ShaderName;
    ShaderDependencyList m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_ParsePending = false;
};

// The built-in resources: (class, name) to object, or null. The resource manager installs
// its lookup; until then there are no built-in resources.
typedef Object* (*BuiltinResourceLookup)(int classID, const char* name);
void SetBuiltinResourceLookup(BuiltinResourceLookup lookup);

// Finds a shader named by another shader's source. Baked: only among the dependencies;
// otherwise through the name map, recording the found shader in dependencies.
Shader* FindReferencedShader(const char* name, ShaderDependencyList& dependencies, bool baked);

// The first pass of any subshader with that light mode name (case ignored), visible passes only.
Tintforge::Pass* FindLightModePass(const Tintforge::ParsedShader& parsed, int lightMode);

// Every live material drops its cached display lists; the material area installs it.
void SetReleaseAllMaterialDisplayListsHook(void (*hook)());
void SetUpdateAllMaterialStateKeysHook(void (*hook)());

// A counter bumped whenever a shader or material appears or goes away, a shader is rebuilt or
// picks another active subshader, a material changes shader, or a mesh gets or drops its
// runtime index: caches of what renderers draw with (resolved material, shader and pass
// pointers, mesh sorting IDs) stay valid only while it holds still.
uint32_t GetDrawBindingGeneration();
void MarkDrawBindingsChanged();
