// KyrelEngine.Material and Shader's look-ups as compiled scripts use them, over the started
// player: materials made from a shader or another material, properties, keywords, queues, the
// pass set-up and its refusals; and a compute buffer that cannot hold anything.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/TextureCompute.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/TextureTestSupport.h"

namespace materialcallstest
{
using KyrelEngine::Color;
using KyrelEngine::Material;
using KyrelEngine::Shader;

// A program pass the recording device runs; `tags` go inside it.
std::string TestProgramPass(const std::string& tags)
{
    // Tags come before the programs, and an empty string gives a pass without any. The closing
    // newline separates passes when several are joined into one subshader.
    return "Pass { " + tags + " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }\n";
}

// Materials need a shader the device runs: the player's own device here draws nothing and runs
// none, so every test draws on the recording device with shaders of program passes.
class MaterialCalls : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        // The order matters: the player must be running before its main device is replaced, and
        // the recording device must be in place before the shader is made, because the player's
        // own device runs none.
        LiveObjectsTest::SetUp();
        m_MainDevice = std::make_unique<ScopedMainGfxDevice>(m_Device);
        m_Shader = MakeShader("Shader \"Test/Tinted\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) } SubShader { " +
                              TestProgramPass("") + " } }");
    }
    // Builds a native shader from source text and returns its managed object. The object is added
    // to m_Made, so callers do not destroy it themselves.
    Shader* MakeShader(const std::string& source)
    {
        ::Shader* native = static_cast<::Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        native->SetScript(EngineString(source.c_str()));
        Shader* shader = static_cast<Shader*>(ObjectToScriptingObject(native));
        m_Made.push_back(shader);
        return shader;
    }
    void TearDown() override
    {
        // The objects are destroyed first, while the recording device they were made on is still
        // the main one; only then does the replacement end.
        LiveObjectsTest::TearDown();
        m_MainDevice.reset();
    }
    Material* MakeMaterial(const char* name)
    {
        Material* material = KyrelEngine::Material_New(m_Shader);
        m_Made.push_back(material);
        // The name is set on the native material because console messages quote it, as in
        // "material 'm'".
        ScriptingObjectToObject<::Material>(material)->SetName(name);
        return material;
    }
    static int32_t Id(const char* name) { return KyrelEngine::Shader_PropertyToID(TalvexStringNew(name)); }

    // Declared before m_MainDevice, so it is destroyed after it: the scope that refers to the
    // device never outlives the device.
    RecordingGfxDevice m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_MainDevice;
    Shader* m_Shader = nullptr;
};

TEST_F(MaterialCalls, MaterialsKeepTheirShaderPropertiesKeywordsAndQueue)
{
    EXPECT_NE(nullptr, KyrelEngine::Shader_Find(TalvexStringNew("Sprites/Default")));
    // An unknown shader name gives null and raises nothing.
    EXPECT_EQ(nullptr, KyrelEngine::Shader_Find(TalvexStringNew("No/Such Shader")));
    EXPECT_TRUE(KyrelEngine::Shader_get_isSupported(m_Shader));
    EXPECT_EQ(-1, KyrelEngine::Shader_PropertyToID(nullptr));
    // Each call makes a new managed string, so equal identifiers show that the text decides and
    // not the string object.
    EXPECT_EQ(Id("_Color"), Id("_Color"));

    Material* material = MakeMaterial("m");
    EXPECT_EQ(m_Shader, KyrelEngine::Material_get_shader(material));
    EXPECT_TRUE(KyrelEngine::Material_HasProperty(material, Id("_Color")));
    EXPECT_FALSE(KyrelEngine::Material_HasProperty(material, Id("_Nothing")));
    KyrelEngine::Material_SetColor(material, Id("_Color"), Color{0.25f, 0.5f, 1.0f, 1.0f});
    EXPECT_EQ(0.5f, KyrelEngine::Material_GetColor(material, Id("_Color")).g);

    // A copy takes the source's shader and saved properties.
    Material* copy = KyrelEngine::Material_New(material);
    m_Made.push_back(copy);
    EXPECT_EQ(m_Shader, KyrelEngine::Material_get_shader(copy));
    // The shader's default red is 1, so 0.25 can only have come from the value saved in the source
    // material.
    EXPECT_EQ(0.25f, KyrelEngine::Material_GetColor(copy, Id("_Color")).r);

    KyrelEngine::Material_EnableKeyword(material, TalvexStringNew("GLOW_ON"));
    // Enabling a keyword a second time adds no second entry, so the list below has length 1.
    KyrelEngine::Material_EnableKeyword(material, TalvexStringNew("GLOW_ON"));
    TalvexArrayOf<TalvexString*>* keywords = KyrelEngine::Material_get_shaderKeywords(material);
    ASSERT_EQ(1u, keywords->length);
    EXPECT_EQ("GLOW_ON", TalvexStringToUtf8(TalvexArrayGet(keywords, 0)));

    // Read while the material has no queue of its own. Setting 2500 overrides it, and setting -1
    // drops the override, so this value comes back.
    const int32_t shaderQueue = KyrelEngine::Material_get_renderQueue(material);
    KyrelEngine::Material_set_renderQueue(material, 2500);
    EXPECT_EQ(2500, KyrelEngine::Material_get_renderQueue(material));
    KyrelEngine::Material_set_renderQueue(material, -1);
    EXPECT_EQ(shaderQueue, KyrelEngine::Material_get_renderQueue(material));

    ConsoleCapture console;
    // A null source is reported on the console and does not raise.
    KyrelEngine::Material_CopyPropertiesFromMaterial(material, nullptr);
    EXPECT_TRUE(console.Contains("Trying to copy properties from null material."));
}

TEST_F(MaterialCalls, CreationNeedsALiveSource)
{
    // After the destruction the managed shader is still there without a native one, which is a
    // different case from the plain null tested below.
    Shader* doomed = MakeShader("Shader \"Test/Doomed\" { SubShader { " + TestProgramPass("") + " } }");
    KyrelEngine::Object_DestroyImmediate(doomed);
    // Allocated without running a constructor, so that each constructor can be called on it
    // directly and the object looked at after they have refused.
    Material* orphan = TalvexNew<Material>(TalvexClassOf<Material>());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the class name. The message after it is not checked.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::Material_ctor(orphan, doomed); }).rfind("NullReferenceException", 0));
    // The cast chooses the constructor: a bare null would fit both the shader and the material
    // form.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::Material_ctor(orphan, static_cast<Shader*>(nullptr)); }).rfind("NullReferenceException", 0));
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::Material_ctor(orphan, static_cast<Material*>(nullptr)); }).rfind("NullReferenceException", 0));
    // None of the refused constructors attached a native material.
    EXPECT_EQ(nullptr, ScriptingObjectToObject<::Material>(orphan));
}

// A shader of three program passes, the last of which needs soft vegetation: pass numbers out of
// range are reported, a pass the quality level cannot run is refused silently, and neither
// touches the immediate-drawing state.
TEST_F(MaterialCalls, SetPassPreparesAPassOrLeavesTheStateAlone)
{
    Shader* shader = MakeShader("Shader \"Test/Passes\" { SubShader { " + TestProgramPass("") + TestProgramPass("") +
                                TestProgramPass("Tags { \"RequireOptions\" = \"SoftVegetation\" }") + " } }");
    ::Shader* native = ScriptingObjectToObject<::Shader>(shader);
    Material* material = KyrelEngine::Material_New(shader);
    m_Made.push_back(material);
    ScriptingObjectToObject<::Material>(material)->SetName("m");
    // The count includes the third pass, whether or not the quality level can run it.
    ASSERT_EQ(3, KyrelEngine::Material_get_passCount(material));

    EXPECT_TRUE(KyrelEngine::Material_SetPass(material, 1));
    EXPECT_EQ(native->GetInstanceID(), GetScriptImmediatePass().shaderInstanceID);
    // Kept as a mark of the state that pass 1 set up, to be compared after the refused calls.
    const ChannelAssigns* channels = GetScriptImmediatePass().channels;
    ASSERT_NE(nullptr, channels);

    // The answer for pass 2 depends on the quality level in force, so the option bit is read and
    // not assumed.
    const bool softVegetation = (GetQualityPassOptions() & 1) != 0;
    {
        ConsoleCapture console;
        EXPECT_EQ(softVegetation, KyrelEngine::Material_SetPass(material, 2));
        // The console stays empty whether the pass was set or refused, unlike for a pass number
        // out of range.
        EXPECT_EQ("", console.Text());
    }
    // Valid numbers are 0 to 2, so 3 is one past the last pass and -1 one before the first.
    for (const int32_t refused : {3, -1})
    {
        ConsoleCapture console;
        EXPECT_FALSE(KyrelEngine::Material_SetPass(material, refused));
        EXPECT_TRUE(console.Contains("Trying to access pass " + std::to_string(refused) + ", but material 'm' subshader (0) has only 3 valid passes."))
            << console.Text();
    }
    // With soft vegetation on, pass 2 was really set and may have replaced the channels. Only
    // without it were 2, 3 and -1 all refused, so only then must the pointer be unchanged.
    if (!softVegetation)
    {
        EXPECT_EQ(channels, GetScriptImmediatePass().channels);
    }
}

// SetBuffer stores the buffer's device handle under the name in the material's sheet; a null
// buffer stores 0.
TEST_F(MaterialCalls, SetBufferStoresTheDeviceHandleUnderTheName)
{
    KyrelEngine::ComputeBuffer* buffer = KyrelEngine::ComputeBuffer_New(8, 4);
    const int handle = static_cast<::ComputeBuffer*>(buffer->m_Ptr)->GetHandle();
    // A null buffer is stored as 0, so a real handle must differ from it for the checks below to
    // tell them apart.
    ASSERT_NE(0, handle);
    Material* material = MakeMaterial("m");
    ::Material* native = ScriptingObjectToObject<::Material>(material);
    KyrelEngine::Material_SetBuffer(material, TalvexStringNew("_Data"), buffer);
    ASSERT_NE(nullptr, native->GetPropertySheet());
    // The sheet holds 64 bits. Going through an unsigned 32-bit value keeps a negative handle from
    // filling the upper half with ones.
    EXPECT_EQ(uint64_t(uint32_t(handle)), *native->GetPropertySheet()->GetBufferOrDefault(Id("_Data")));
    KyrelEngine::Material_SetBuffer(material, TalvexStringNew("_Data"), nullptr);
    EXPECT_EQ(0u, *native->GetPropertySheet()->GetBufferOrDefault(Id("_Data")));
    // The buffer is not in m_Made, so the test releases it itself.
    KyrelEngine::ComputeBuffer_Release(buffer);
}

// A buffer of no elements, or of elements of no size, gets no device buffer, so nothing later
// reaches the device for it.
TEST_F(MaterialCalls, AnEmptyComputeBufferReachesNoDevice)
{
    RecordingGfxDevice& device = m_Device;
    const struct
    {
        // Each case has one bad number, zero or negative, beside a valid one, so count and stride
        // are each shown to be checked alone.
        int32_t count, stride;
    } cases[] = {{0, 4}, {8, 0}, {-1, 4}, {8, -4}};
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        // Forgets the calls of earlier cases, so the checks below see this buffer's only.
        device.ClearCalls();
        KyrelEngine::ComputeBuffer* buffer = KyrelEngine::ComputeBuffer_New(c.count, c.stride);
        // The native object is made even for a refused size; only its device handle is missing.
        ASSERT_NE(nullptr, buffer->m_Ptr);
        EXPECT_EQ(0, static_cast<::ComputeBuffer*>(buffer->m_Ptr)->GetHandle());
        EXPECT_TRUE(console.Contains("must be greater than zero")) << console.Text();
        // Four integers are offered so that there is real data to upload; the call must still not
        // reach the device.
        KyrelEngine::ComputeBuffer_SetData(buffer, TalvexArrayNewOf<int32_t>(4));
        Material* material = MakeMaterial("m");
        KyrelEngine::Material_SetBuffer(material, TalvexStringNew("_Data"), buffer);
        EXPECT_TRUE(device.CallsNamed("CreateComputeBuffer").empty()) << c.count << ", " << c.stride;
        EXPECT_TRUE(device.CallsNamed("SetComputeBufferData").empty());
        KyrelEngine::ComputeBuffer_Release(buffer);
    }
}

// The by-name members reach the same properties as the identifier forms; the main colour and
// main texture are the two names the engine's own drawing uses.
TEST_F(MaterialCalls, NamesReachTheSamePropertiesAsIdentifiers)
{
    Shader* shader = MakeShader("Shader \"Test/Textured\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = "
                                "\"white\" {} _Glow (\"Glow\", Float) = 0 } SubShader { " +
                                TestProgramPass("") + " } }");
    Material* material = KyrelEngine::Material_New(shader);
    m_Made.push_back(material);
    ::Material* native = ScriptingObjectToObject<::Material>(material);

    KyrelEngine::Material_set_color(material, Color{0.25f, 0.5f, 0.75f, 1.0f});
    // Three channels are read back in three ways: by identifier, by name and through the main
    // colour. All must find what the main colour's setter stored.
    EXPECT_EQ(0.75f, KyrelEngine::Material_GetColor(material, Id("_Color")).b);
    EXPECT_EQ(0.5f, KyrelEngine::Material_GetColor(material, TalvexStringNew("_Color")).g);
    EXPECT_EQ(0.25f, KyrelEngine::Material_get_color(material).r);

    ::Texture2D* image = static_cast<::Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    image->ResetFields();
    // The image must be ready before it gets its managed object and is given to the material.
    ASSERT_TRUE(image->InitTexture(4, 4, 4, 0, 1, 0));
    KyrelEngine::Texture* texture = static_cast<KyrelEngine::Texture*>(ObjectToScriptingObject(image));
    m_Made.push_back(texture);
    KyrelEngine::Material_set_mainTexture(material, texture);
    // The comparison is by pointer: the material gives back the very same managed texture, not
    // another object for the same image.
    EXPECT_EQ(texture, KyrelEngine::Material_GetTexture(material, TalvexStringNew("_MainTex")));
    EXPECT_EQ(texture, KyrelEngine::Material_get_mainTexture(material));

    // Integers are kept as floats, in the same place.
    KyrelEngine::Material_SetInt(material, TalvexStringNew("_Glow"), 3);
    EXPECT_EQ(3.0f, native->GetFloat(Id("_Glow")));
    // The stored number goes from 3 to 2.5 and back to 3, so each write is visible, first through
    // the name and then through the identifier.
    KyrelEngine::Material_SetFloat(material, TalvexStringNew("_Glow"), 2.5f);
    EXPECT_EQ(2.5f, native->GetFloat(Id("_Glow")));
    KyrelEngine::Material_SetFloat(material, Id("_Glow"), 3.0f);
    EXPECT_EQ(3.0f, native->GetFloat(Id("_Glow")));

    EXPECT_TRUE(KyrelEngine::Material_HasProperty(material, TalvexStringNew("_MainTex")));
    EXPECT_FALSE(KyrelEngine::Material_HasProperty(material, TalvexStringNew("_Undeclared")));
}

// A vector is kept as a colour: exact in gamma space; in linear space a declared colour is
// converted on the way in and back on the way out.
TEST_F(MaterialCalls, VectorsAreKeptAsColours)
{
    Material* material = MakeMaterial("v");
    {
        ScopedColorSpace gamma(0);
        // Numbers above 1 come back unchanged, so nothing is clamped although the property is a
        // colour.
        KyrelEngine::Material_SetVector(material, Id("_Color"), KyrelEngine::Vector4{1, 2, 3, 4});
        const Color back = KyrelEngine::Material_GetColor(material, Id("_Color"));
        EXPECT_TRUE(back.r == 1 && back.g == 2 && back.b == 3 && back.a == 4);
        // The shader declares no such property, yet the value is stored and reads back: y, the 6,
        // becomes green.
        KyrelEngine::Material_SetVector(material, TalvexStringNew("_Other"), KyrelEngine::Vector4{5, 6, 7, 8});
        EXPECT_EQ(6.0f, KyrelEngine::Material_GetColor(material, Id("_Other")).g);
    }
    {
        ScopedColorSpace linear(1);
        KyrelEngine::Material_SetVector(material, Id("_Color"), KyrelEngine::Vector4{0.5f, 0.25f, 1.0f, 0.75f});
        const Color back = KyrelEngine::Material_GetColor(material, Id("_Color"));
        // Converting in and back again rounds, so red, green and blue are compared with a
        // tolerance. Alpha is not converted and must be exact.
        EXPECT_NEAR(0.5f, back.r, 1e-3f);
        EXPECT_NEAR(0.25f, back.g, 1e-3f);
        EXPECT_NEAR(1.0f, back.b, 1e-3f);
        EXPECT_EQ(0.75f, back.a);
    }
}
} // namespace materialcallstest
