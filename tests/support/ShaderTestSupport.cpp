/*
 * Registers the shader classes, composes small shader sources and turns them into shaders for
 * tests. The fixture gives each test default caps and an empty keyword set, then puts the caps
 * back. Source text goes either straight through the builder, which yields a parsed shader and its
 * errors, or through a Shader object's script.
 */
#include "tests/support/ShaderTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "tests/support/TransformTestSupport.h"

void EnsureShaderClassesRegistered()
{
    static bool registered = false;
    // Every test's set-up comes through here, but classes are registered once per process.
    if (registered)
        return;
    registered = true;
    // Only the classes shaders and materials are made of: the object suites' stand-in classes
    // (registered under the real renderer IDs) stay with the suites that use them, so that a
    // rendering suite calling this keeps its real renderers.
    xformtest::EnsureTransformTestEnvironment();
    Texture::RegisterClass();
    RenderTexture::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture3D::RegisterClass();
    SparseTexture::RegisterClass();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    ComputeShader::RegisterClass();
    // The tables are built last so that they cover all the classes registered above.
    BuildClassTables();
}

std::string ProgramPass(const std::string& body)
{
    return "Pass { " + body +
           " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }\n";
}

// The name appears twice, in the shader's source and as its key in the mapper's list, where the
// shader is held by instance ID. The name index is rebuilt after the addition so that a look-up by
// name can find the new entry.
ScriptMapper* InstallScriptMapperWithShader(const char* shaderName)
{
    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString(("Shader \"" + std::string(shaderName) + "\" { SubShader { " + ProgramPass("") + " } }").c_str()));
    mapper->GetShaders().Add(shader->GetInstanceID(), EngineString(shaderName));
    mapper->GetShaders().RebuildNameIndex();
    return mapper;
}

std::string PlainPass(const std::string& body)
{
    return "Pass { " + body + " }\n";
}

void ShaderTest::SetUp()
{
    TextureTest::SetUp();
    EnsureShaderClassesRegistered();
    Tintforge::ShaderSystemInit();
    // Saved before the next line overwrites them, since tear-down restores from this copy.
    savedShaderCaps = Tintforge::GetShaderDeviceCaps();
    Tintforge::GetShaderDeviceCaps() = Tintforge::ShaderDeviceCaps();
    GlobalKeywordSet.Reset();
}

// Undoes the shader state first and leaves the texture fixture's tear-down for last, the reverse
// of set-up.
void ShaderTest::TearDown()
{
    Tintforge::ResetGrabTextures();
    Tintforge::GetShaderDeviceCaps() = savedShaderCaps;
    GlobalKeywordSet.Reset();
    dependencies.clear();
    delete lastErrors;
    lastErrors = nullptr;
    TextureTest::TearDown();
}

// Each call replaces lastErrors, so a pointer to the errors of an earlier build dangles after the
// next one. The parse tree is dropped here and only the parsed shader is handed back; the fixture
// keeps no pointer to it.
Tintforge::ParsedShader* ShaderTest::Build(const std::string& source)
{
    delete lastErrors;
    lastErrors = new ShaderErrors();
    Tintforge::ParserShader* tree = nullptr;
    Tintforge::ParsedShader* shader =
        BuildShaderFromSource(source.data(), source.size(), dependencies, true, &tree, *lastErrors, kGfxRendererNone, nullptr);
    Tintforge::DeleteParserShader(tree);
    return shader;
}

// Unlike Build, this leaves dependencies and lastErrors untouched, so errors in the text don't
// show up there.
Shader* ShaderTest::NewShader(const std::string& source)
{
    Shader* shader = objtest::NewTestObject<Shader>();
    shader->SetScript(EngineString(source.c_str()));
    return shader;
}
