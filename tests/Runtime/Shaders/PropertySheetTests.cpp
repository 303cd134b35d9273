/*
 * Checks that shader property values are stored, looked up and handed to GPU programs as expected.
 * Static Find calls take an optional sheet, fall back to the global sheet, and resolve built-in
 * names from the device's own values, reporting where the value came from through an out
 * parameter. The tests write through sheet setters, texture environments or the device, then read
 * back through those lookups, the device hooks or a captured draw. The global sheet and the
 * built-in values are shared state, so expectations depend on the order of the writes before them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/TextureTestSupport.h"

using Tintforge::PropertySheet;
using Tintforge::TexEnv;

namespace
{
// Fixture that gives tests short access to the global sheet and drops it afterwards, on top of the
// device and fake textures that come from the base fixture.
class PropertySheetTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The global sheet outlives a test body. Without this release, a value such as the 2.0 set
        // for "_SheetTestGlow" would still be found by a later test that expects the name to be
        // missing.
        Tintforge::ReleaseGlobalPropertySheet();
        TextureTest::TearDown();
    }
    PropertySheet& Global() { return Tintforge::GetGlobalPropertySheet(); }
};
} // namespace

TEST_F(PropertySheetTest, ValuesComeThroughTheLevelsWithTheirSource)
{
    const int glow = InternPropertyName("_SheetTestGlow");
    const int time = InternPropertyName("_Time");
    PropertySheet sheet;
    int source = -1;
    // Only the global sheet has the value at first, so the lookup passes the empty local sheet and
    // reports the global source. Once the local sheet holds 3.0, that value hides the global 2.0
    // without changing it, as the null-sheet lookup further down shows.
    Global().SetFloat(glow, 2.0f);
    EXPECT_EQ(2.0f, *PropertySheet::FindFloat(&sheet, glow, source));
    EXPECT_EQ(kPropertySourceGlobal, source);
    sheet.SetFloat(glow, 3.0f);
    EXPECT_EQ(3.0f, *PropertySheet::FindFloat(&sheet, glow, source));
    EXPECT_EQ(kPropertySourceSheet, source);

    // A built-in vector can also be read as a float, which yields its x component: (7, 8, 9, 10)
    // gives 7 as a float, while the vector lookup still reaches w = 10.
    device.GetBuiltinParamValues().vectors[kShaderVecTime] = Vector4f(7, 8, 9, 10);
    EXPECT_EQ(7.0f, *PropertySheet::FindFloat(&sheet, time, source));
    EXPECT_EQ(kPropertySourceBuiltin, source);
    EXPECT_EQ(10.0f, PropertySheet::FindVector(&sheet, time, source)->w);
    EXPECT_EQ(kPropertySourceBuiltin, source);

    // Failed lookups still return a pointer that can be read, here to zeros, so the source is the
    // only way to tell a default from a stored 0. An id of -1 and an interned name without a value
    // are reported differently.
    EXPECT_EQ(0.0f, *PropertySheet::FindFloat(&sheet, -1, source));
    EXPECT_EQ(kPropertySourceNoName, source);
    EXPECT_EQ(0.0f, PropertySheet::FindVector(&sheet, InternPropertyName("_SheetTestMissing"), source)->x);
    EXPECT_EQ(kPropertySourceNotFound, source);
    EXPECT_EQ(2.0f, *PropertySheet::FindFloat(nullptr, glow, source)) << "no sheet: the global one";
    EXPECT_EQ(kPropertySourceGlobal, source);

    // Buffers: a stored 0 falls through.
    const int buffer = InternPropertyName("_SheetTestBuffer");
    Global().SetBuffer(buffer, 42);
    sheet.SetBuffer(buffer, 0);
    // The stored 0 counts as unset for FindBuffer and HasProperty, so the search goes on to the
    // global 42. GetBufferOrDefault looks at this sheet alone and gives 0.
    EXPECT_EQ(42u, *PropertySheet::FindBuffer(&sheet, buffer, source));
    EXPECT_EQ(kPropertySourceGlobal, source);
    EXPECT_EQ(0u, *sheet.GetBufferOrDefault(buffer));
    EXPECT_FALSE(sheet.HasProperty(buffer));
    EXPECT_TRUE(sheet.HasProperty(glow));
}

TEST_F(PropertySheetTest, ABuiltinIdOfAnotherKindIsNotFound)
{
    // "_Time" is a vector: as a matrix or a texture it must not index those tables.
    const int time = InternPropertyName("_Time");
    const int view = InternPropertyName("kyrel_MatrixV");
    const int white = InternPropertyName("white");
    // An id built by hand instead of interned, with 500 in its low bits. The float and vector
    // lookups must answer it with their zero default and the not-found source.
    const int pastTheVectors = int(0x40000000u | 500u);
    PropertySheet sheet;
    int source = -1, count = -1;
    // A missing matrix comes back as an identity, with 1 at index 0 and 0 at index 1, and count is
    // set to the 16 floats asked for.
    const float* matrix = PropertySheet::FindMatrix(&sheet, time, 16, count, source);
    EXPECT_EQ(kPropertySourceNotFound, source);
    EXPECT_EQ(16, count);
    EXPECT_EQ(1.0f, matrix[0]);
    EXPECT_EQ(0.0f, matrix[1]);

    TexEnv* texEnv = PropertySheet::FindTexEnv(&sheet, time, Tintforge::kTexEnvDimension2D, source);
    EXPECT_EQ(kPropertySourceNotFound, source);
    // Compared by address: the fallback is the shared default environment for the requested
    // dimension, not a new one made for this call.
    EXPECT_EQ(&Tintforge::GetDefaultTexEnv(2), texEnv);
    int dimension = 0, texGen = 0;
    PropertySheet::GetTexEnvDimensionAndTexGen(&sheet, time, dimension, texGen);
    // Both outputs start at 0, so the -1 values show that the call writes them even when nothing
    // is found.
    EXPECT_EQ(-1, dimension);
    EXPECT_EQ(-1, texGen);

    for (int name : {view, white, pastTheVectors})
    {
        EXPECT_EQ(0.0f, *PropertySheet::FindFloat(&sheet, name, source));
        EXPECT_EQ(kPropertySourceNotFound, source) << std::hex << name;
        EXPECT_EQ(0.0f, PropertySheet::FindVector(&sheet, name, source)->y);
        EXPECT_EQ(kPropertySourceNotFound, source) << std::hex << name;
    }

    // Of their own kind they are found.
    device.GetBuiltinParamValues().matrices[kShaderMatView].m_Data[3] = 5.0f;
    // Asking for 4 floats of a built-in matrix succeeds and reports 4, the requested length. Index
    // 3 reads the 5.0 written straight into the device's values.
    EXPECT_EQ(5.0f, PropertySheet::FindMatrix(&sheet, view, 4, count, source)[3]);
    EXPECT_EQ(kPropertySourceBuiltin, source);
    EXPECT_EQ(4, count);
    PropertySheet::GetTexEnvDimensionAndTexGen(&sheet, white, dimension, texGen);
    // Here 0 means that the built-in environment was found, as opposed to the -1 given for "_Time"
    // above.
    EXPECT_EQ(0, dimension);
}

TEST_F(PropertySheetTest, MatricesAreArraysLongEnoughForTheRequest)
{
    const int name = InternPropertyName("_SheetTestMatrix");
    PropertySheet sheet;
    const float nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    sheet.SetArray(name, 9, nine);
    int source = -1, count = 0;
    // Nine stored floats cannot fill a request for 16, so the array is passed over and the
    // identity default comes back. Its values[1] is 0, where the stored array has 2.
    const float* values = PropertySheet::FindMatrix(&sheet, name, 16, count, source);
    EXPECT_EQ(kPropertySourceNotFound, source);
    EXPECT_EQ(1.0f, values[0]);
    EXPECT_EQ(0.0f, values[1]);
    values = PropertySheet::FindMatrix(&sheet, name, 4, count, source);
    EXPECT_EQ(kPropertySourceSheet, source);
    EXPECT_EQ(4, count);
    EXPECT_EQ(2.0f, values[1]);
    values = PropertySheet::FindMatrix(&sheet, name, 20, count, source); // more than 16: any length
    EXPECT_EQ(kPropertySourceSheet, source);
    // For requests above 16 the count is the stored length, 9, and not the 20 asked for. Callers
    // must limit their reads to count.
    EXPECT_EQ(9, count);
}

TEST_F(PropertySheetTest, TheFloatStoreGrowsByExactlyWhatItHolds)
{
    const int name = InternPropertyName("_SheetTestArray");
    PropertySheet sheet;
    const int empty = sheet.GetMemoryEstimate();
    float values[32];
    for (int i = 0; i < 32; i++)
        values[i] = float(i);
    sheet.SetArray(name, 16, values);
    sheet.SetArray(name, 32, values); // longer: a new slot at the end
    // The longer array does not fit the first slot, so it is appended and the old 16 floats stay
    // in the store: 16 + 32 = 48.
    EXPECT_EQ(48u, sheet.GetFloatStoreSize());
    // The estimate adds the store's size in floats, 48, not in bytes, plus 12, to that of an empty
    // sheet.
    EXPECT_EQ(empty + 12 + 48, sheet.GetMemoryEstimate());
    sheet.SetArray(name, 8, values + 1); // shorter: the slot is reused
    EXPECT_EQ(48u, sheet.GetFloatStoreSize());
    int count = 0;
    const float* stored = sheet.GetArray(name, count);
    EXPECT_EQ(8, count);
    // The source pointer was values + 1, so the first stored float is 1. This proves that the
    // reused slot was overwritten.
    EXPECT_EQ(1.0f, stored[0]);

    ConsoleCapture capture;
    // A negative length is refused with one log message, and the store keeps its size.
    sheet.SetArray(name, -4, values);
    EXPECT_EQ(1u, LoggedMessages(capture).size());
    EXPECT_EQ(48u, sheet.GetFloatStoreSize());
}

TEST_F(PropertySheetTest, TextureVectorsStayLinked)
{
    const int name = InternPropertyName("_SheetTestTex");
    PropertySheet sheet;
    FakeTexture* texture = NewFakeTexture(kTexDimension2D, 64, 32);
    sheet.SetTexture(name, texture);
    // Setting the texture also creates its "_TexelSize" and "_ST" vectors. Both pointers are
    // fetched once and read again after later calls, so the test also relies on those vectors
    // being updated in place.
    const Vector4f* texel = sheet.GetVectorOrDefault(InternPropertyName("_SheetTestTex_TexelSize"));
    const Vector4f* st = sheet.GetVectorOrDefault(InternPropertyName("_SheetTestTex_ST"));
    // The texel vector holds 1/width, 1/height, width, height. For the 64 by 32 texture, y is 1/32
    // and z is 64.
    EXPECT_EQ(1.0f / 32.0f, texel->y);
    EXPECT_EQ(64.0f, texel->z);
    EXPECT_EQ(1.0f, st->x);
    sheet.SetTextureScale(name, 2.0f, 3.0f);
    sheet.SetTextureOffset(name, 0.5f, 0.25f);
    // "_ST" holds the scale in x and y and the offset in z and w, so scale (2, 3) and offset (0.5,
    // 0.25) put 3 in y and 0.25 in w. Component 0 below is therefore the x scale.
    EXPECT_EQ(3.0f, st->y);
    EXPECT_EQ(0.25f, st->w);
    sheet.SetTextureScaleOffsetComponent(name, 0, 4.0f);
    EXPECT_EQ(4.0f, st->x);

    sheet.SetTexture(name, nullptr);
    // Clearing the texture resets the texel vector to a size of 1 by 1 instead of leaving the old
    // 64 by 32.
    EXPECT_EQ(1.0f, texel->x);
    EXPECT_EQ(1.0f, texel->w);
    EXPECT_EQ(0u, sheet.GetTexEnvPointer(name)->GetTextureID().m_ID);

    // A raw texture ID.
    sheet.SetTextureId(name, TextureID(77), 16, 8, 0.0625f, 0.125f, 0.5f, 1.0f);
    EXPECT_EQ(16.0f, texel->z);
    // The scale of 4 set earlier survives the change of texture and is multiplied by the new UV
    // scale of 0.5, which gives 2.
    EXPECT_EQ(4.0f * 0.5f, st->x);

    // "white" is a built-in texture; its "_TexelSize" is a built-in vector of the device.
    int texelIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("white_TexelSize", texelIndex));
    sheet.SetTexture(InternPropertyName("white"), texture);
    // The size goes into the device's built-in vector, and the sheet must not keep a copy of its
    // own under that name.
    EXPECT_EQ(64.0f, device.GetBuiltinParamValues().vectors[texelIndex].z);
    EXPECT_FALSE(sheet.HasProperty(InternPropertyName("white_TexelSize")));
}

TEST_F(PropertySheetTest, DimensionMismatchLogsBothMessagesAndBindsAnyway)
{
    Tintforge::TextureOptions cube;
    cube.dimension = Tintforge::kTexEnvDimensionCube;
    const int name = InternPropertyName("_SheetTestCube");
    PropertySheet sheet;
    // Declares the property as a cubemap before a texture is assigned, so that the 2D texture
    // below has something to clash with.
    sheet.GetOrCreateTexEnvEntry(name).texEnv->InitFromDeclaration(cube);
    FakeTexture* texture = NewFakeTexture(kTexDimension2D);
    ConsoleCapture capture;
    sheet.SetTexture(name, texture);
    const std::vector<std::string> expected = {
        "Error assigning 2D texture to cubemap texture property: Dimensions must match",
        "Error assigning 2D texture to cubemap texture property '_SheetTestCube': Dimensions must match",
    };
    // One assignment logs twice, first without and then with the property name. Comparing the
    // whole list also fixes the order and rules out extra messages.
    EXPECT_EQ(expected, LoggedMessages(capture));
    capture.Clear();
    sheet.SetTextureWithScaleOffset(name, texture, 2.0f, 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(expected, LoggedMessages(capture));
    // The mismatch is only reported; the texture is bound all the same.
    EXPECT_EQ(texture->GetTextureID(), sheet.GetTexEnvPointer(name)->GetTextureID());
}

TEST_F(PropertySheetTest, TextureEnvironmentsAreFoundThroughTheLevels)
{
    const int main = InternPropertyName("_SheetTestLevels");
    const int globalOnly = InternPropertyName("_SheetTestGlobalTex");
    FakeTexture* flat = NewFakeTexture(kTexDimension2D);
    FakeTexture* cube = NewFakeTexture(kTexDimensionCube, 32, 32);
    PropertySheet sheet;
    sheet.SetTexture(main, flat);
    int source = -1;
    EXPECT_EQ(sheet.GetTexEnvPointer(main), PropertySheet::FindTexEnv(&sheet, main, 2, source));
    EXPECT_EQ(kPropertySourceSheet, source);
    // A request for dimension 5 accepts the 2D environment, whereas the request for 4 below does
    // not.
    EXPECT_EQ(sheet.GetTexEnvPointer(main), PropertySheet::FindTexEnv(&sheet, main, 5, source));

    // Not fitting: its default texture name is tried in the global sheet.
    Global().SetTexture(globalOnly, cube);
    sheet.GetTexEnvPointer(main)->SetDefaultTextureName(globalOnly);
    // The sheet's 2D environment does not fit dimension 4, so the search follows its default
    // texture name to the cubemap in the global sheet and reports the global source.
    EXPECT_EQ(Global().GetTexEnvPointer(globalOnly), PropertySheet::FindTexEnv(&sheet, main, 4, source));
    EXPECT_EQ(kPropertySourceGlobal, source);
    EXPECT_EQ(Global().GetTexEnvPointer(globalOnly), PropertySheet::FindTexEnv(&sheet, globalOnly, 4, source));
    EXPECT_EQ(kPropertySourceGlobal, source);

    // A built-in default texture name.
    device.GetBuiltinParamValues().texEnvs[1]->SetTexture(flat->GetTextureID(), kTexDimension2D, nullptr, nullptr);
    sheet.GetTexEnvPointer(main)->SetDefaultTextureName(InternPropertyName("black"));
    // The sheet's own texture has to go first. While it was bound, a request for dimension 2 was
    // met by the sheet itself and never reached the default name.
    sheet.SetTexture(main, nullptr);
    EXPECT_EQ(device.GetBuiltinParamValues().texEnvs[1], PropertySheet::FindTexEnv(&sheet, main, 2, source));
    EXPECT_EQ(kPropertySourceBuiltin, source);
    EXPECT_EQ(device.GetBuiltinParamValues().texEnvs[1], PropertySheet::FindTexEnv(&sheet, InternPropertyName("black"), 5, source));

    // Neither the emptied entry nor the 2D "black" fits dimension 3, so a fallback environment
    // declared and bound as 3 is returned with the not-found source.
    TexEnv* fallback = PropertySheet::FindTexEnv(&sheet, main, 3, source);
    EXPECT_EQ(kPropertySourceNotFound, source);
    EXPECT_EQ(3, fallback->GetDeclaredDimension());
    EXPECT_EQ(3, fallback->GetBoundDimension());
    PropertySheet::FindTexEnv(&sheet, -1, 3, source);
    EXPECT_EQ(kPropertySourceNoName, source);

    int dimension = 0, texGen = 0;
    PropertySheet::GetTexEnvDimensionAndTexGen(&sheet, globalOnly, dimension, texGen);
    EXPECT_EQ(4, dimension);
    PropertySheet::GetTexEnvDimensionAndTexGen(&sheet, InternPropertyName("_SheetTestNowhere"), dimension, texGen);
    EXPECT_EQ(-1, dimension);
}

TEST_F(PropertySheetTest, CopiesAreIndependent)
{
    const int name = InternPropertyName("_SheetTestCopy");
    const int color = InternPropertyName("_SheetTestColor");
    FakeTexture* texture = NewFakeTexture();
    PropertySheet* source = PropertySheet::Create(kMemShader);
    source->SetTexture(name, texture);
    source->SetVector(color, Vector4f(1, 0, 0, 1));
    source->MarkColorProperty(color);
    const float values[4] = {1, 2, 3, 4};
    source->SetArray(InternPropertyName("_SheetTestCopyArray"), 4, values);

    PropertySheet* copy = PropertySheet::Clone(*source, kMemShader);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_EQ(nullptr, copy->GetOwner());
    // Source and copy each hold a reference to the texture through their own environment, hence 2.
    // The count falls by one as each sheet is destroyed below.
    EXPECT_EQ(2, texture->GetPropertyReferenceCount());
    EXPECT_TRUE(copy->IsColorProperty(color));
    EXPECT_EQ(texture->GetTextureID(), copy->GetTexEnvPointer(name)->GetTextureID());
    // The copied environment must point back to the copy. Otherwise a scale change made through it
    // would land in the source's "_ST" vector.
    EXPECT_EQ(copy, copy->GetTexEnvPointer(name)->GetOwnerSheet());
    copy->SetTextureScale(name, 5.0f, 5.0f);
    EXPECT_EQ(1.0f, source->GetVectorOrDefault(InternPropertyName("_SheetTestCopy_ST"))->x);
    EXPECT_EQ(5.0f, copy->GetVectorOrDefault(InternPropertyName("_SheetTestCopy_ST"))->x);
    EXPECT_EQ(source->GetMemoryEstimate(), copy->GetMemoryEstimate());

    // A UV-scale change reaches the copy's own "_ST" vector, not the source's.
    texture->SetUVScale(0.5f, 0.5f);
    // The texture's UV scale multiplies each sheet's own scale: 5 * 0.5 = 2.5 in the copy and 1 *
    // 0.5 = 0.5 in the source.
    EXPECT_EQ(2.5f, copy->GetVectorOrDefault(InternPropertyName("_SheetTestCopy_ST"))->x);
    EXPECT_EQ(0.5f, source->GetVectorOrDefault(InternPropertyName("_SheetTestCopy_ST"))->x);

    copy->AddRef();
    // Release only drops one reference. With the count raised to 2, the first call leaves the copy
    // alive and the second destroys it and frees its texture reference.
    PropertySheet::Release(copy, kMemShader);
    EXPECT_EQ(1, copy->GetRefCount());
    PropertySheet::Release(copy, kMemShader);
    EXPECT_EQ(1, texture->GetPropertyReferenceCount());
    PropertySheet::Release(source, kMemShader);
    EXPECT_EQ(0, texture->GetPropertyReferenceCount());
}

TEST_F(PropertySheetTest, ComponentSettersAndDefaults)
{
    const int name = InternPropertyName("_SheetTestComponent");
    PropertySheet sheet;
    // Setting one component of a vector that does not exist yet creates it, with x at 0.
    sheet.SetVectorComponent(name, 2, 4.0f);
    EXPECT_EQ(0.0f, sheet.GetVectorOrDefault(name)->x);
    EXPECT_EQ(4.0f, sheet.GetVectorOrDefault(name)->z);
    ConsoleCapture capture;
    // Component indices run from 0 to 3, so 4 and -1 are each rejected with one message.
    sheet.SetVectorComponent(name, 4, 1.0f);
    sheet.SetTextureScaleOffsetComponent(name, -1, 1.0f);
    EXPECT_EQ(2u, LoggedMessages(capture).size());
    EXPECT_EQ(0.0f, *sheet.GetFloatOrDefault(name));
}

TEST_F(PropertySheetTest, GlobalTexturesGetAnIdentityTransform)
{
    const int name = InternPropertyName("_SheetTestGrab");
    FakeTexture* texture = NewFakeTexture();
    // A scale other than 1 is set first, so that the identity expected below can only come from
    // the reset done by SetGlobalTextureProperty.
    Global().SetTextureScale(name, 3.0f, 3.0f);
    SetGlobalTextureProperty(texture, name);
    TexEnv* env = Global().GetTexEnvPointer(name);
    EXPECT_TRUE(env->IsIdentity());
    EXPECT_EQ(1.0f, env->GetScaleX());
    EXPECT_EQ(1.0f, env->GetMatrix()[0]);
    EXPECT_EQ(-1, env->GetMatrixName());
    EXPECT_EQ(texture->GetTextureID(), env->GetTextureID());
}

TEST_F(PropertySheetTest, TheDeviceReadsSheetsThroughItsSeam)
{
    const int name = InternPropertyName("_SheetTestSeam");
    PropertySheet sheet;
    sheet.SetVector(name, Vector4f(1, 2, 3, 4));
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    int source = -1;
    ASSERT_NE(nullptr, hooks.findVector);
    // For a value stored in the sheet, the hook gives the same result as FindVector. It differs on
    // built-in and missing names, where it returns null instead of a readable default.
    EXPECT_EQ(3.0f, hooks.findVector(&sheet, name, source)->z);
    // Built-ins and missing names are left to the device's own fallback.
    EXPECT_EQ(nullptr, hooks.findVector(&sheet, InternPropertyName("_Time"), source));
    EXPECT_EQ(nullptr, hooks.findFloat(&sheet, InternPropertyName("_SheetTestNothing"), source));
    FakeTexture* texture = NewFakeTexture();
    sheet.SetTexture(name, texture);
    TexEnv* env = hooks.findTexEnv(&sheet, name, 2, source);
    ASSERT_EQ(sheet.GetTexEnvPointer(name), env);
    TextureBinding binding;
    hooks.prepareTexEnvData(env, name, 2, &sheet, binding);
    EXPECT_EQ(texture->GetTextureID().m_ID, binding.textureID);
}

// A program's values may be kept between draws; every change of what they read must reach the
// next draw, and every draw still hands the values to the program.
TEST_F(PropertySheetTest, ProgramValuesFollowEveryChangeOfTheSheets)
{
    // Counts how often values are applied and copies the first four floats, so that a draw's
    // result can be read after the call has returned.
    struct CapturingProgram : GpuProgram
    {
        int applied = 0;
        float first[4] = {};
        void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* buffer) override
        {
            applied++;
            std::memcpy(first, buffer, sizeof(first));
        }
    };
    // Hides the fixture's device. The draws and the built-in values written in this test belong to
    // this local one.
    RecordingGfxDevice device;
    device.SetLogging(false);
    const int name = InternPropertyName("_SheetTestKept");
    CapturingProgram program;
    GpuProgramStage stage;
    stage.program = &program;
    stage.params[0] = new GpuProgramParameters();
    stage.params[0]->AddVectorParam("_SheetTestKept", 0, 0, 4, -1, nullptr);
    GpuProgramStage* stages[kShaderProgramStageCount] = {nullptr, &stage, nullptr, nullptr, nullptr, nullptr};
    // Captures the stage array by reference, so swapping an entry later changes what the next draw
    // uses. It returns the x component that reached the program.
    auto draw = [&](const PropertySheet* sheet) {
        GraphicsHelper::SetShaders(device, stages, sheet);
        return program.first[0];
    };

    PropertySheet material;
    EXPECT_EQ(0.0f, draw(&material)); // found nowhere
    Global().SetVector(name, Vector4f(1, 0, 0, 0));
    EXPECT_EQ(1.0f, draw(&material));
    EXPECT_EQ(1.0f, draw(nullptr));
    material.SetVector(name, Vector4f(2, 0, 0, 0));
    EXPECT_EQ(2.0f, draw(&material));
    material.SetVectorComponent(name, 0, 3.0f);
    EXPECT_EQ(3.0f, draw(&material));
    {
        // Another sheet, and a copy that then changes: each is its own.
        PropertySheet other;
        other.SetVector(name, Vector4f(4, 0, 0, 0));
        EXPECT_EQ(4.0f, draw(&other));
        PropertySheet copy(material);
        EXPECT_EQ(3.0f, draw(&copy));
        copy.SetVector(name, Vector4f(5, 0, 0, 0));
        EXPECT_EQ(5.0f, draw(&copy));
        // The material must still give its own 3 after draws with two other sheets, one of them a
        // copy that was changed to 5.
        EXPECT_EQ(3.0f, draw(&material));
    }
    // A global sheet made again after a release is a new sheet.
    Tintforge::ReleaseGlobalPropertySheet();
    // The global vector was 1 before the release, so a result of 0 shows that neither the old
    // sheet nor values kept from it are used.
    EXPECT_EQ(0.0f, draw(nullptr));
    Global().SetVector(name, Vector4f(6, 0, 0, 0));
    EXPECT_EQ(6.0f, draw(nullptr));
    // Eleven draws so far, including ones whose value did not change, such as the null-sheet draw
    // that gave 1 again. Keeping values must not skip the apply call.
    EXPECT_EQ(11, program.applied);

    // A texture's scale-offset vector changed through its environment.
    const int texture = InternPropertyName("_SheetTestKeptTex");
    const int scaleOffset = InternPropertyName("_SheetTestKeptTex_ST");
    GpuProgramStage stStage;
    stStage.program = &program;
    stStage.params[0] = new GpuProgramParameters();
    stStage.params[0]->AddVectorParam("_SheetTestKeptTex_ST", 0, 0, 4, -1, nullptr);
    stages[kShaderVertex] = &stStage;
    material.SetTextureId(texture, TextureID(), 4, 4, 0.25f, 0.25f, 1.0f, 1.0f);
    material.SetTextureScale(texture, 2.0f, 2.0f);
    EXPECT_EQ(2.0f, draw(&material));
    // Changes "_ST" through the environment, without calling a setter of the sheet: scale 2 times
    // UV scale 3 gives 6. The assertion on the sheet's vector comes first, so a failing draw after
    // it points to stale kept values.
    material.GetTexEnvPointer(texture)->SetUVScale(3.0f, 1.0f);
    ASSERT_EQ(6.0f, material.GetVectorOrDefault(scaleOffset)->x);
    EXPECT_EQ(6.0f, draw(&material));

    // Built-in values change without the sheets: read at every draw.
    GpuProgramStage builtinStage;
    builtinStage.program = &program;
    builtinStage.params[0] = new GpuProgramParameters();
    builtinStage.params[0]->AddVectorParam("_Time", 0, 0, 4, -1, nullptr);
    stages[kShaderVertex] = &builtinStage;
    // The interned id of a built-in name carries more than its table index, so it is masked before
    // being used as the index for SetVectorParam.
    const int time = InternPropertyName("_Time") & kPropertyNameIndexMask;
    device.GetBuiltinParamValues().SetVectorParam(time, Vector4f(7, 0, 0, 0));
    EXPECT_EQ(7.0f, draw(&material));
    device.GetBuiltinParamValues().SetVectorParam(time, Vector4f(8, 0, 0, 0));
    EXPECT_EQ(8.0f, draw(&material));

    // The test allocated these parameter objects itself and frees them after the last draw that
    // uses their stages.
    delete stage.params[0];
    delete stStage.params[0];
    delete builtinStage.params[0];
}
