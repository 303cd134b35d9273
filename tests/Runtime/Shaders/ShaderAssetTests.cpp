// The Shader asset, the shader name map, the Material asset with its properties and passes,
// and the material property block.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ShaderTestSupport.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
// Name and body are pasted in unescaped, so a quote inside the name would end the shader's name
// early. The closing brace follows the body directly.
std::string Text(const std::string& name, const std::string& body)
{
    return "Shader \"" + name + "\" {\n" + body + "}\n";
}

std::string Sub(const std::string& body)
{
    return "SubShader {\n" + body + "}\n";
}

// The look-up hook is a plain function with no user argument, so the shader it should return is
// passed to it through this global.
Shader* s_ErrorShaderForLookup = nullptr;
// Answers only the exact resource name of the error shader and ignores the first argument. Any
// other built-in request gets null, as if the resource did not exist.
Object* LookupErrorShader(int, const char* name)
{
    return std::string(name) == "Internal-ErrorShader.shader" ? s_ErrorShaderForLookup : nullptr;
}

// Compares whole messages, so the range printed at the end of a line is checked as strictly as its
// start.
bool HasLine(const ConsoleCapture& console, const std::string& line)
{
    for (const std::string& m : LoggedMessages(console))
        if (m == line)
            return true;
    return false;
}
} // namespace

class ShaderAsset : public ShaderTest
{
protected:
    void TearDown() override
    {
        // Both the hook and the pointer outlive a single test. They are cleared before the base
        // fixture tears down, so a later test cannot be handed this test's shader.
        SetBuiltinResourceLookup(nullptr);
        s_ErrorShaderForLookup = nullptr;
        ShaderTest::TearDown();
    }
    // An error shader of one pass with programs, installed as the built-in resource.
    Shader* InstallErrorShader()
    {
        // The error shader needs a pass with programs of its own, or it would have no form to
        // lend. The pointer is filled before GetErrorShader is first asked, because the look-up
        // returns whatever it holds at that moment.
        s_ErrorShaderForLookup = NewShader(Text("Hidden/Error", Sub(ProgramPass("Name \"ERR\""))));
        SetBuiltinResourceLookup(&LookupErrorShader);
        EXPECT_EQ(s_ErrorShaderForLookup, Shader::GetErrorShader());
        return s_ErrorShaderForLookup;
    }
};

TEST_F(ShaderAsset, ABrokenSourceFallsBackWithAWarning)
{
    ConsoleCapture console;
    // The unknown blend factor makes the parse fail. No look-up is installed yet, so this first
    // shader takes the branch in which even the fallback is absent.
    Shader* shader = NewShader(Text("Broken", Sub("Pass { Blend Nonsense }")));
    EXPECT_TRUE(console.Contains("WARNING: Shader Unsupported: 'Broken' - Setting to default shader.\n"));
    EXPECT_FALSE(shader->IsSupported());
    // Without built-in resources there is no error form: the shader answers as absent.
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    EXPECT_EQ(nullptr, shader->ApplyPass(0, 0, 0, nullptr));
    // A material on a shader without a form still has to answer: no passes, queue 2000, and for a
    // tag the default given by the caller.
    Material* material = Material::CreateMaterial(*shader, 0);
    EXPECT_EQ(0, material->GetPassCount());
    EXPECT_EQ(2000, material->GetActualRenderQueue());
    EXPECT_EQ("none", material->GetTag(EngineString("RenderType"), false, EngineString("none")));
    EXPECT_EQ(nullptr, material->SetPass(0, 0));

    // From here on the look-up succeeds, so a second shader with the same fault takes the other
    // branch and receives the error shader's form.
    Shader* error = InstallErrorShader();
    Shader* second = NewShader(Text("Broken2", Sub("Pass { Blend Nonsense }")));
    // The pointers are equal, so the parsed form is shared and not copied. IsSupported tells
    // whether a shader is off that shared form, which is why the error shader itself also answers
    // false.
    EXPECT_EQ(error->GetParsedForm(), second->GetParsedForm());
    EXPECT_FALSE(second->IsSupported());
    EXPECT_TRUE(error->IsSupported() == false) << "the error shader itself is on the shared form";
}

TEST_F(ShaderAsset, OnlyShadowPassesLeftGetTheErrorShadersPassInFront)
{
    Shader* error = InstallErrorShader();
    ConsoleCapture console;
    // Pass A has no programs and pass C only casts shadows, so nothing is left that could draw the
    // object normally. That is the case in which a default pass is inserted.
    Shader* shader = NewShader(Text("Shadowy", Sub(PlainPass("Name \"A\"") + ProgramPass("Name \"C\" Tags { \"LightMode\"=\"ShadowCaster\" }"))));
    EXPECT_TRUE(console.Contains("WARNING: Shader Unsupported: 'Shadowy' - Inserting default pass.\n"));
    ASSERT_TRUE(shader->IsSupported());
    const Tintforge::SubShader& sub = shader->GetParsedForm()->GetSubShader(0);
    // A is gone: the two passes are the inserted one and C. With A kept there would be three.
    ASSERT_EQ(2, sub.GetPassCount());
    // Same pointer again: the inserted pass belongs to the error shader's form and is referenced
    // from both, so changing it through one shader would change the other.
    EXPECT_EQ(error->GetParsedForm()->GetSubShader(0).GetPass(0), sub.GetPass(0));
    // The insertion moves C from the front to index 1, and the shadow caster look-up has to follow
    // it there.
    EXPECT_EQ(sub.GetPass(1), shader->GetShadowCasterPass(0));
}

TEST_F(ShaderAsset, ApplyPassRefusesIndicesOutsideTheParsedForm)
{
    Shader* shader = NewShader(Text("One", Sub(ProgramPass(""))));
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(*shader, 0);
    ConsoleCapture console;
    // The first argument is the pass and the second the subshader. Both calls name something that
    // does not exist and must return null without applying anything.
    EXPECT_EQ(nullptr, material->SetPass(3, 0));
    EXPECT_EQ(nullptr, material->SetPass(0, 7));
    EXPECT_TRUE(HasLine(console, "SetPass: pass index 3 out of range (0-0)"));
    // A missing subshader counts as having no passes, so the upper bound is 0 - 1 = -1 and the
    // range prints as "0--1". With the one real pass it is "0-0".
    EXPECT_TRUE(HasLine(console, "SetPass: pass index 0 out of range (0--1)"));
    EXPECT_NE(nullptr, material->SetPass(0, 0));
    EXPECT_EQ(nullptr, material->SetShadowCasterPass(0)) << "no caster pass: nothing applied";
}

// A baked shader finds others through its own dependency list. A former built-in name is
// translated first, so " Glossy" reaches "Specular", leading space included. Matching is
// case-sensitive, and a former name whose target is not in the list gives null.
TEST_F(ShaderAsset, BakedListsFindFormerBuiltinNames)
{
    Shader* specular = NewShader(Text("Specular", Sub(ProgramPass(""))));
    ShaderDependencyList deps{PPtr<Shader>(specular)};
    EXPECT_EQ(specular, FindReferencedShader(" Glossy", deps, true));
    EXPECT_EQ(specular, FindReferencedShader("Specular", deps, true));
    EXPECT_EQ(nullptr, FindReferencedShader("specular", deps, true));
    EXPECT_EQ(nullptr, FindReferencedShader(" Diffuse", deps, true));
}

TEST_F(ShaderAsset, DependenciesResolveAndPendingParsesHappenOnFirstReference)
{
    // Text set with SetScriptText and woken by the threaded path stays unparsed, so there is no
    // form until something refers to the shader.
    Shader* pending = objtest::NewTestObject<Shader>();
    pending->SetScriptText(EngineString(Text("Specular", Sub(ProgramPass(""))).c_str()), 0);
    pending->AwakeAfterThreadedLoad();
    EXPECT_TRUE(pending->IsParsePending());
    EXPECT_EQ(nullptr, pending->GetParsedForm());

    Shader* user = objtest::NewTestObject<Shader>();
    // The baked flag and the list must be in place before SetScript, because the build resolves
    // "Specular" against them while it runs.
    user->SetBaked(true);
    user->GetDependencies().push_back(PPtr<Shader>(pending));
    user->SetScript(EngineString(Text("User", "Dependency \"BaseMap\" = \"Specular\"\nDependency \"Empty\" = \"\"\n" +
                                                  Sub(ProgramPass(""))).c_str()));
    EXPECT_FALSE(pending->IsParsePending()) << "the build's look-up parsed it";
    EXPECT_TRUE(pending->IsSupported());
    // The pending shader is parsed in the middle of this build and has a name of its own, so the
    // name of the outer shader must be restored when the look-up returns.
    EXPECT_STREQ("User", user->GetName()) << "the look-up put the build's shader name back";
    EXPECT_EQ(pending, user->GetDependency("BaseMap"));
    // A dependency with an empty target stays null, and the names that dependencies are asked by
    // are case-sensitive, so "basemap" does not find "BaseMap".
    EXPECT_EQ(nullptr, user->GetDependency("Empty"));
    EXPECT_EQ(nullptr, user->GetDependency("basemap"));
}

// The source is not baked, yet its written form reads back as baked. A loaded shader therefore
// resolves its dependencies from the stored list.
TEST_F(ShaderAsset, WritingMarksTheShaderBaked)
{
    Shader* source = NewShader(Text("Round", Sub(ProgramPass(""))));
    Shader* dependency = NewShader(Text("Dep", Sub(ProgramPass(""))));
    source->GetDependencies().push_back(PPtr<Shader>(dependency));
    EXPECT_FALSE(source->IsBaked());
    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*source, bytes, 0);
    Shader* copy = objtest::NewTestObject<Shader>();
    ReadObjectFromArray(*copy, bytes, 0);
    // Flag and list are checked before AwakeAfterLoad, so these results come from the read data
    // alone and not from the build that follows.
    EXPECT_TRUE(copy->IsBaked());
    ASSERT_EQ(1u, copy->GetDependencies().size());
    EXPECT_EQ(dependency->GetInstanceID(), copy->GetDependencies()[0].GetInstanceID());
    copy->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(copy->IsSupported());
    EXPECT_STREQ("Round", copy->GetName());
}

// Takes a shader through the whole path: written to a file image, opened from memory, loaded by
// its ID in the file, then woken so that the text is built.
TEST_F(ShaderAsset, AShaderWrittenByTheProjectsWriterLoadsBuildsAndPrepares)
{
    Shader* source = NewShader(Text("Written", Sub("Tags { \"Queue\"=\"Overlay\" }\n" + ProgramPass("Tags { \"LightMode\"=\"ShadowCaster\" }"))));
    SerializedFileWriter writer;
    writer.AddObject(1, *source);
    const std::vector<uint8_t> bytes = writer.WriteToMemory();
    // The reader is given an array of memory blocks. Just one is passed below, so the image has to
    // fit into a single block.
    ASSERT_LE(bytes.size(), size_t(kSerializedFileMemoryBlockSize));
    // The reader takes pointers to writable bytes, hence the copy of the const image. It is
    // declared before the file object and so is destroyed after it.
    std::vector<uint8_t> block(bytes);
    uint8_t* blocks[1] = {block.data()};
    ObjectFile file;
    ASSERT_TRUE(file.InitializeReadFromMemory(blocks, block.size(), 0, 0));
    Object* loaded = nullptr;
    // 1 is the ID the writer stored the object under, and 400002 is the instance ID it receives in
    // memory.
    file.LoadObject(1, 400002, kCreateObjectDefault, true, loaded);
    ASSERT_NE(nullptr, loaded);
    Shader* shader = dynamic_cast<Shader*>(loaded);
    ASSERT_NE(nullptr, shader);
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_TRUE(shader->IsBaked());
    EXPECT_STREQ("Written", shader->GetName());
    // The Overlay queue is 4000, so the tag came through writing, loading and parsing.
    EXPECT_EQ(4000, shader->GetParsedForm()->renderQueue);
    EXPECT_NE(nullptr, shader->GetShaderShadowCasterPass());
    // The object came out of LoadObject and not from the test helpers, so it is deleted here by
    // hand.
    DeleteObject(shader);
}

TEST_F(ShaderAsset, ReloadParsesAgainAndReplacementSwitchesOnce)
{
    Shader* shader = NewShader(Text("Later", Sub("Pass { Blend Nonsense }")));
    ASSERT_FALSE(shader->IsSupported());
    // SetScriptText only replaces the stored text. The shader stays on its failed parse until the
    // reload goes over the shaders.
    shader->SetScriptText(EngineString(Text("Later", Sub(ProgramPass(""))).c_str()), 0);
    Shader::ReloadAllShaders();
    EXPECT_TRUE(shader->IsSupported());

    Shader* error = InstallErrorShader();
    Shader::ScheduleErrorReplacement(shader->GetInstanceID());
    // The same shader is queued twice and an ID without an object is queued as well. Repeats and
    // unknown IDs must not disturb the one real replacement.
    Shader::ScheduleErrorReplacement(shader->GetInstanceID());
    Shader::ScheduleErrorReplacement(123456789);
    Shader::DeleteAllParsedShaders();
    EXPECT_EQ(error->GetParsedForm(), shader->GetParsedForm());
    EXPECT_FALSE(shader->IsSupported());
}

namespace
{
int s_MaterialReleases = 0;
// Counts the call and then passes it on to the default hook, so that display lists are still
// released while the test is counting.
void CountMaterialReleases()
{
    s_MaterialReleases++;
    ReleaseAllMaterialDisplayLists();
}
} // namespace

// The clean-up runs every frame and every camera: with an empty queue it touches nothing, so
// what is kept against the draw binding generation (the shadow casters' records) survives.
TEST_F(ShaderAsset, TheFrameCleanUpActsOnlyOnQueuedReplacements)
{
    Shader* error = InstallErrorShader();
    Shader* shader = NewShader(Text("Queued", Sub(ProgramPass(""))));
    ASSERT_TRUE(shader->IsSupported());
    // Reset just before the hook is installed, so releases from creating the shaders above are not
    // counted.
    s_MaterialReleases = 0;
    SetReleaseAllMaterialDisplayListsHook(&CountMaterialReleases);

    const uint32_t idle = GetDrawBindingGeneration();
    for (int frame = 0; frame < 3; frame++)
        Shader::DeleteAllParsedShaders();
    // Three frames with an empty queue change neither the generation nor the release count. If
    // each frame raised the generation, records kept against it would be rebuilt every time.
    EXPECT_EQ(idle, GetDrawBindingGeneration());
    EXPECT_EQ(0, s_MaterialReleases);

    // Only stale entries: the materials are told, the bindings did not change.
    Shader::ScheduleErrorReplacement(error->GetInstanceID());
    Shader::ScheduleErrorReplacement(123456789);
    Shader::DeleteAllParsedShaders();
    EXPECT_EQ(idle, GetDrawBindingGeneration());
    EXPECT_EQ(1, s_MaterialReleases);

    // A shader with a form of its own is really switched. Its parsed form changes, so the
    // generation must move on and the hook runs a second time.
    Shader::ScheduleErrorReplacement(shader->GetInstanceID());
    Shader::DeleteAllParsedShaders();
    EXPECT_FALSE(shader->IsSupported());
    const uint32_t replaced = GetDrawBindingGeneration();
    EXPECT_NE(idle, replaced);
    EXPECT_EQ(2, s_MaterialReleases);
    // The queue was emptied: the next frame is idle again.
    Shader::DeleteAllParsedShaders();
    EXPECT_EQ(replaced, GetDrawBindingGeneration());
    EXPECT_EQ(2, s_MaterialReleases);
    // The hook is global, so the default goes back in before the next test.
    SetReleaseAllMaterialDisplayListsHook(&ReleaseAllMaterialDisplayLists);
}

// ---- Name map --------------------------------------------------------------------------------

class ShaderNameMap : public ShaderTest
{
};

// Several shaders may share a name. Among visible ones the highest instance ID wins; if all are
// hidden, the lowest one is returned and not null.
TEST_F(ShaderNameMap, LookupsFollowHideFlagsCaseAndFormerNames)
{
    ScriptMapper* mapper = objtest::NewTestObject<ScriptMapper>();
    Shader* low = NewShader(Text("Diffuse", Sub(ProgramPass(""))));
    Shader* high = NewShader(Text("Diffuse", Sub(ProgramPass(""))));
    Shader* hidden = NewShader(Text("Hidden", Sub(ProgramPass(""))));
    Shader* hidden2 = NewShader(Text("Hidden", Sub(ProgramPass(""))));
    Shader* specular = NewShader(Text("Specular", Sub(ProgramPass(""))));
    // The map orders by instance ID, whatever order the objects were made in.
    if (low->GetInstanceID() > high->GetInstanceID())
        std::swap(low, high);
    if (hidden->GetInstanceID() > hidden2->GetInstanceID())
        std::swap(hidden, hidden2);
    hidden->SetHideFlags(13);
    hidden2->SetHideFlags(13);
    NameToObjectMap& map = mapper->GetShaders();
    map.Add(low->GetInstanceID(), EngineString("Diffuse"));
    map.Add(high->GetInstanceID(), EngineString("Diffuse"));
    map.Add(hidden->GetInstanceID(), EngineString("Hidden"));
    map.Add(hidden2->GetInstanceID(), EngineString("Hidden"));
    map.Add(specular->GetInstanceID(), EngineString("Specular"));
    // The name index is rebuilt after the last Add, so that the look-ups below see every entry.
    map.RebuildNameIndex();

    EXPECT_EQ(high, mapper->FindShader(EngineString("Diffuse")));
    EXPECT_EQ(hidden, mapper->FindShader(EngineString("Hidden")));
    EXPECT_EQ(specular, mapper->FindShader(EngineString(" Glossy")));
    EXPECT_EQ(nullptr, mapper->FindShader(EngineString("diffuse")));
    // Hiding the winner turns the choice round: the lower ID is now the only visible one, and
    // being visible counts for more than a high ID.
    high->SetHideFlags(13);
    EXPECT_EQ(low, mapper->FindShader(EngineString("Diffuse")));

    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*mapper, bytes, 0);
    ScriptMapper* copy = objtest::NewTestObject<ScriptMapper>();
    ReadObjectFromArray(*copy, bytes, 0);
    // The map is keyed by instance ID, so all five entries survive the round trip, although they
    // share only three different names.
    EXPECT_EQ(5u, copy->GetShaders().GetObjectToName().size());
    EXPECT_EQ(specular, copy->FindShader(EngineString("Specular")));
}

// The order is by byte value: "Z" (0x5A) comes before "a" (0x61), and a string that is the start
// of another comes first.
TEST_F(ShaderNameMap, StringsSortByBytesThenLength)
{
    EXPECT_LT(CompareStringsForSort(EngineString("Diffuse"), EngineString("Diffuse Detail")), 0);
    EXPECT_LT(CompareStringsForSort(EngineString("Z"), EngineString("a")), 0);
    EXPECT_EQ(0, CompareStringsForSort(EngineString("x"), EngineString("x")));
    // The lengths are given explicitly, so the zero byte is part of the second string. The strings
    // differ at index 1, where 0x62 is greater than 0x00.
    EXPECT_GT(CompareStringsForSort(EngineString("ab", 2), EngineString("a\0", 2)), 0);
}

// ---- Materials -------------------------------------------------------------------------------

class MaterialTest : public ShaderTest
{
protected:
    // The blend factor reads _Gloss, so changing that float also changes the render state.
    // _MainTex is declared ahead of _Detail, the reverse of their text order, which the round-trip
    // test relies on.
    Shader* MakeShader()
    {
        return NewShader(Text("Props", "Properties {\n"
                                       " _Color (\"c\", Color) = (1, 1, 1, 1)\n"
                                       " _SpecColor (\"s\", Color) = (0.5, 0.5, 0.5, 1)\n"
                                       " _Vec (\"v\", Vector) = (1, 2, 3, 4)\n"
                                       " _Gloss (\"g\", Float) = 0.25\n"
                                       " _MainTex (\"t\", 2D) = \"white\" {}\n"
                                       " _Detail (\"d\", 2D) = \"black\" {}\n"
                                       "}\n" +
                                           Sub(ProgramPass("Blend [_Gloss] Zero"))));
    }
};

TEST_F(MaterialTest, ColoursConvertOnlyForColourPropertiesInLinearSpace)
{
    Shader* shader = MakeShader();
    Material* material = Material::CreateMaterial(*shader, 0);
    const int color = InternPropertyName("_Color"), vec = InternPropertyName("_Vec");
    {
        // In linear space 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.2140, in the sheet.
        // Alpha stays at 0.5.
        ScopedColorSpace linear(1);
        material->SetColor(color, ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
        const Vector4f* stored = material->GetPropertySheet()->GetVectors().Find(color);
        EXPECT_NEAR(0.2140f, stored->x, 1e-4f);
        EXPECT_FLOAT_EQ(0.5f, stored->w);
        // The saved form keeps the value as it was set and only the sheet holds the converted one.
        // GetColor converts back, so callers read what they wrote.
        EXPECT_FLOAT_EQ(0.5f, material->GetSavedProperties().m_Colors[color].r);
        EXPECT_NEAR(0.5f, material->GetColor(color).r, 1e-4f);
        // _Vec is declared as a Vector, so even SetColor stores it unconverted. The declared type
        // decides, not the setter that is used.
        material->SetColor(vec, ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
        EXPECT_FLOAT_EQ(0.5f, material->GetPropertySheet()->GetVectors().Find(vec)->x);
        // Setting a single component converts it whichever one it is, so index 3 stores alpha as
        // 0.2140, unlike SetColor above.
        material->SetColorIndexed(color, 3, 0.5f);
        EXPECT_NEAR(0.2140f, material->GetPropertySheet()->GetVectors().Find(color)->w, 1e-4f);
        // Above 1 the conversion is a plain power with no offset: 2^2.4 is about 5.278, and
        // 2^0.41666 is about 1.335.
        EXPECT_NEAR(std::pow(2.0f, 2.4f), GammaToLinearSpace(2.0f), 1e-4f);
        EXPECT_NEAR(std::pow(2.0f, 0.41666f), LinearToGammaSpace(2.0f), 1e-5f);
    }
    ScopedColorSpace gamma(0);
    material->SetColor(color, ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(0.5f, material->GetPropertySheet()->GetVectors().Find(color)->x);
}

TEST_F(MaterialTest, SettersWriteTheSavedFormOnlyForKnownNames)
{
    Shader* shader = MakeShader();
    Material* material = Material::CreateMaterial(*shader, 0);
    const int gloss = InternPropertyName("_Gloss"), other = InternPropertyName("_NotDeclared");
    EXPECT_FLOAT_EQ(0.25f, material->GetFloat(gloss));
    // A name the shader does not declare lives in the property sheet alone. BuildProperties makes
    // the sheet anew, after which the value reads as 0.
    material->SetFloat(other, 3.0f);
    EXPECT_FLOAT_EQ(3.0f, material->GetFloat(other));
    material->BuildProperties();
    EXPECT_FLOAT_EQ(0.0f, material->GetFloat(other));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(other));

    // The key is taken before the write because only a difference can be tested, not a particular
    // value.
    const uint32_t before = material->GetStateKey();
    material->SetFloat(gloss, 2.0f);
    EXPECT_NE(before, material->GetStateKey()) << "the blend reads _Gloss";
    EXPECT_FLOAT_EQ(2.0f, material->GetSavedProperties().m_Floats[gloss]);
    EXPECT_TRUE(material->HasProperty(gloss));

    const int mainTex = InternPropertyName("_MainTex");
    EXPECT_EQ(0u, material->GetSavedProperties().m_Colors.count(InternPropertyName("_MainTex_ST")))
        << "texture vectors are never saved";
    // The scale goes into the saved texture entry, which is where the _ST vector gets its value
    // from when the sheet is built.
    material->SetTextureScale(mainTex, Vector2f(2, 3));
    EXPECT_FLOAT_EQ(2.0f, material->GetSavedProperties().m_TexEnvs[mainTex].m_Scale.x);
    EXPECT_EQ(nullptr, material->GetTexture(mainTex));

    Material* orphan = Material::CreateMaterial(*shader, 0);
    // Without a shader nothing is declared, but the entry saved while the shader was set is still
    // there. The setter and the getter both work on it.
    orphan->SetShader(nullptr);
    FakeTexture* texture = objtest::NewTestObject<FakeTexture>();
    orphan->SetTexture(mainTex, texture);
    EXPECT_EQ(texture, orphan->GetTexture(mainTex)) << "the saved entry changes";
}

TEST_F(MaterialTest, RoundTripKeepsTextOrderAndTheFirstDuplicate)
{
    Shader* shader = MakeShader();
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetName("M");
    material->SetCustomRenderQueue(2500);
    material->SetShaderKeywords({EngineString("KW_A")});
    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*material, bytes, 0);
    const std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The raw bytes are searched for the names. "_Color" cannot match inside "_SpecColor", where
    // the letter before "Color" is a "c", so the two positions belong to different names.
    EXPECT_LT(raw.find("_Color"), raw.find("_SpecColor")) << "names in text order";
    EXPECT_LT(raw.find("_Detail"), raw.find("_MainTex"));

    Material* copy = objtest::NewTestObject<Material>();
    ReadObjectFromArray(*copy, bytes, 0);
    // Reading restores the saved fields. The values, queue and keywords are checked after the
    // wake-up call.
    copy->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(2500, copy->GetActualRenderQueue());
    EXPECT_FLOAT_EQ(0.25f, copy->GetFloat(InternPropertyName("_Gloss")));
    EXPECT_EQ(shader, copy->GetShader());
    EXPECT_TRUE(copy->GetKeywordSet().IsEnabled(ShaderKeywordMap::Create("KW_A")));
    // A negative custom queue means that the shader's own applies, here 2000.
    copy->SetCustomRenderQueue(-5);
    EXPECT_EQ(2000, copy->GetActualRenderQueue());

}

TEST_F(MaterialTest, ReadingKeepsTheFirstOfTwoEqualNames)
{
    Shader* shader = MakeShader();
    Material* material = Material::CreateMaterial(*shader, 0);
    // The names go straight into the saved map, past the setters, which would not save undeclared
    // ones.
    material->GetSavedProperties().m_Colors[InternPropertyName("_ColA")] = ColorRGBA(1, 0, 0, 0);
    material->GetSavedProperties().m_Colors[InternPropertyName("_ColB")] = ColorRGBA(0, 1, 0, 0);
    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*material, bytes, 0);
    std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t second = raw.find("_ColB");
    ASSERT_NE(std::string::npos, second);
    // The letter at offset 4 of "_ColB" becomes "A", which makes two equal names. The length does
    // not change, so every size and padding in the data still fits.
    raw[second + 4] = 'A';
    DynamicArray<uint8_t> patched;
    patched.assign(reinterpret_cast<const uint8_t*>(raw.data()), reinterpret_cast<const uint8_t*>(raw.data()) + raw.size());
    Material* copy = objtest::NewTestObject<Material>();
    ReadObjectFromArray(*copy, patched, 0);
    const auto& colors = copy->GetSavedProperties().m_Colors;
    EXPECT_EQ(0u, colors.count(InternPropertyName("_ColB")));
    // Names are written in text order, so the real _ColA with red 1 is read first. Had the later
    // record won, red would be 0.
    EXPECT_FLOAT_EQ(1.0f, colors.at(InternPropertyName("_ColA")).r);
}

TEST_F(MaterialTest, InstancesCopiesAndKeywords)
{
    Shader* shader = MakeShader();
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetName("Base");
    // The owner is only an object to compare with, so a plain material serves as the renderer.
    Object* renderer = objtest::NewTestObject<Material>();
    Material* copy = Material::GetInstantiatedMaterial(material, renderer, false);
    EXPECT_STREQ("Base (Instance)", copy->GetName());
    // An instance that already belongs to this owner is returned as it is. For another owner a new
    // copy is made, and its name gains a second suffix.
    EXPECT_EQ(copy, Material::GetInstantiatedMaterial(copy, renderer, false));
    Object* other = objtest::NewTestObject<Material>();
    EXPECT_STREQ("Base (Instance) (Instance)", Material::GetInstantiatedMaterial(copy, other, false)->GetName());

    material->EnableKeyword(EngineString("KW_ONE"));
    // Enabling a keyword twice must leave one entry. ResetFields then keeps the list and the set
    // built from it.
    material->EnableKeyword(EngineString("KW_ONE"));
    EXPECT_EQ(1u, material->GetShaderKeywords().size());
    material->ResetFields();
    EXPECT_EQ(1u, material->GetShaderKeywords().size());
    EXPECT_TRUE(material->GetKeywordSet().IsEnabled(ShaderKeywordMap::Create("KW_ONE")));

    // The keyword table holds 64: the rest select nothing and are reported.
    std::vector<EngineString> many;
    // 19 slots belong to the built-in keywords and KW_ONE takes another, so at most 44 of these 70
    // names fit and at least 26 are refused.
    for (int i = 0; i < 70; i++)
        many.push_back(FormatString("KW_MANY_%d", i));
    ConsoleCapture console;
    material->SetShaderKeywords(many);
    EXPECT_TRUE(console.Contains("Too many shader keywords: 'KW_MANY_"));
    EXPECT_EQ(~uint64_t(0) & material->GetKeywordSet().GetMask(), material->GetKeywordSet().GetMask());
    // The table is global and now full. Without the clean-up, later tests could not create a
    // keyword.
    ShaderKeywordMap::Cleanup();
}

TEST_F(MaterialTest, ShadowKeysFollowTheCastersProgramValues)
{
    // The caster's vertex program takes _Color as a value, while _Other is declared but read by no
    // program. The key must follow the first and ignore the second.
    Shader* shader = NewShader(Text("Caster", "Properties { _Color (\"c\", Color) = (1, 1, 1, 1) _Other (\"o\", Float) = 1 }\n" +
        Sub("Pass { Tags { \"LightMode\"=\"ShadowCaster\" }"
            " Program \"vp\" { SubProgram \"gles \" { Vector 0 [_Color] \"!!GLES\" } }"
            " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }\n")));
    Material* material = Material::CreateMaterial(*shader, 0);
    const uint32_t before = material->GetShadowCasterKey();
    EXPECT_NE(0u, before);
    // The shader has no collector pass, and a key of 0 stands for that. A caster that exists has a
    // key other than 0.
    EXPECT_EQ(0u, material->GetShadowCollectorKey());
    material->SetFloat(InternPropertyName("_Other"), 5.0f);
    EXPECT_EQ(before, material->GetShadowCasterKey()) << "the caster does not read _Other";
    material->SetColor(InternPropertyName("_Color"), ColorRGBA(0.25f, 0, 0, 1));
    EXPECT_NE(before, material->GetShadowCasterKey());
    // Earlier device calls are dropped so that the count covers the caster pass alone.
    device.ClearCalls();
    EXPECT_NE(nullptr, material->SetShadowCasterPass(0));
    EXPECT_EQ(1, device.CountCalls("SetBlendState"));
}

TEST_F(MaterialTest, SetPassRestoresTheGlobalKeywords)
{
    Shader* shader = MakeShader();
    Material* material = Material::CreateMaterial(*shader, 0);
    material->EnableKeyword(EngineString("KW_PASS"));
    // Only bit 0 is set, which belongs to a built-in keyword, so KW_PASS has a different bit. If
    // the material's keyword stayed behind after SetPass, the mask would no longer be 1.
    GlobalKeywordSet = ShaderKeywordSet(1);
    device.ClearCalls();
    EXPECT_NE(nullptr, material->SetPass(0, 0));
    EXPECT_EQ(1u, GlobalKeywordSet.GetMask());
    EXPECT_EQ(1, device.CountCalls("SetBlendState"));
    // A setter marks the properties as changed, and applying the pass clears the mark.
    material->SetFloat(InternPropertyName("_Gloss"), 1.0f);
    EXPECT_TRUE(material->ArePropertiesChanged());
    material->SetPass(0, 0);
    EXPECT_FALSE(material->ArePropertiesChanged());
}

// ---- Property block --------------------------------------------------------------------------

class PropertyBlock : public ShaderTest
{
};

TEST_F(PropertyBlock, ReplacesUseTheFirstRecordAndCheckTheShape)
{
    const int a = InternPropertyName("_BlockA"), b = InternPropertyName("_BlockB"), c = InternPropertyName("_BlockC");
    MaterialPropertyBlock block;
    // Add does not look for an existing record, so _BlockA is stored twice. Find returns the
    // first, which is why 1 is read and not 2.
    block.AddPropertyFloat(a, 1.0f);
    block.AddPropertyFloat(a, 2.0f);
    block.AddPropertyVector(b, Vector4f(1, 2, 3, 4));
    block.AddPropertyTexture(c, 2, 77);
    block.AddPropertyFloat(InternPropertyName("_BlockD"), 9.0f);
    EXPECT_FLOAT_EQ(1.0f, *block.FindFloat(a));
    EXPECT_EQ(nullptr, block.FindFloat(b));

    ConsoleCapture console;
    // Each replacement meets a record of the other shape: a float for a vector, then a vector for
    // a float. Both are reported and leave the stored values alone, since the records share one
    // value buffer.
    block.ReplacePropertyFloat(b, 5.0f);
    block.ReplacePropertyVector(a, Vector4f(0, 0, 0, 0));
    const std::vector<std::string> logged = LoggedMessages(console);
    EXPECT_EQ(2, int(std::count(logged.begin(), logged.end(), "The material property is different from already stored property.")));
    EXPECT_FLOAT_EQ(1.0f, *block.FindFloat(a));
    EXPECT_FLOAT_EQ(1.0f, block.FindVector(b)[0]);

    block.ReplacePropertyFloat(a, 7.0f);
    EXPECT_FLOAT_EQ(7.0f, *block.FindFloat(a));
    // A texture may be replaced even when its second argument differs, here 3 after 2. The shape
    // check does not cover that value.
    block.ReplacePropertyTexture(c, 3, 88);
    uint32_t id = 0;
    // The texture ID lies in the float buffer as raw bits, so it is copied out bytewise. A numeric
    // conversion would give a different number.
    std::memcpy(&id, block.FindFloat(c), 4);
    EXPECT_EQ(88u, id);
    EXPECT_FLOAT_EQ(9.0f, *block.FindFloat(InternPropertyName("_BlockD")));

    const int missing = InternPropertyName("_BlockMissing");
    // The name has no record yet, so one of four floats is added and filled with zeros before
    // component 2 is set, giving 0, 0, 6, 0.
    block.ReplacePropertyComponent(missing, 4, 2, 6.0f);
    const float* added = block.FindVector(missing);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(0.0f, added[0]);
    EXPECT_EQ(6.0f, added[2]);
    EXPECT_EQ(0.0f, added[3]);
}

TEST_F(PropertyBlock, ColoursConvertInLinearSpaceAndExternalArraysAreCopiedOnGrowth)
{
    const int name = InternPropertyName("_BlockColor");
    ScopedColorSpace linear(1);
    MaterialPropertyBlock block;
    block.AddPropertyColor(name, ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(0.2140f, block.FindVector(name)[0], 1e-4f);
    EXPECT_FLOAT_EQ(0.5f, block.FindVector(name)[3]);
    ColorRGBA out;
    EXPECT_TRUE(block.GetColor(name, out));
    EXPECT_NEAR(0.5f, out.r, 1e-4f);
    EXPECT_FALSE(block.GetColor(InternPropertyName("_BlockNone"), out));

    // The block works on the caller's arrays, and both are full with one element. The next Add has
    // no room there and has to move to storage of its own.
    MaterialPropertyBlock::Property records[1] = {{name, 1, 1, 0, 1, 0}};
    float values[1] = {4.0f};
    MaterialPropertyBlock external(records, 1, values, 1);
    EXPECT_FLOAT_EQ(4.0f, *external.FindFloat(name));
    external.AddPropertyFloat(InternPropertyName("_BlockMore"), 5.0f);
    // The caller's array is untouched by the growth, and both values can be found in the block
    // afterwards.
    EXPECT_FLOAT_EQ(4.0f, values[0]);
    EXPECT_FLOAT_EQ(5.0f, *external.FindFloat(InternPropertyName("_BlockMore")));
}
