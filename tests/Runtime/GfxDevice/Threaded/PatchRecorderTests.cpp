// Values written into a recording: a material's own value is frozen, others become patches.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include "Runtime/GfxDevice/DisplayListPatches.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Serialize/StreamRingBuffer.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/support/TextureTestSupport.h"

using Tintforge::FloatVal;
using Tintforge::VectorVal;

TEST(PatchRecorder, OnlyValuesFromOutsideTheMaterialBecomePatches)
{
    const int own = InternPropertyName("_PatchTestOwn");
    const int global = InternPropertyName("_PatchTestGlobal");
    const int missing = InternPropertyName("_PatchTestMissing");
    const int other = InternPropertyName("_PatchTestOtherVector");
    Tintforge::PropertySheet sheet;
    sheet.SetFloat(own, 2.0f);
    sheet.SetVector(own, Vector4f(1, 2, 3, 4));
    Tintforge::GetGlobalPropertySheet().SetFloat(global, 3.0f);

    // Offsets in patches are counted in bytes from the start of this array, so slot n lies at 4 *
    // n.
    float stream[16] = {};
    DisplayListPatchRecorder recorder;
    FloatVal::Literal(7.0f).Evaluate(&recorder, &stream[0], stream, &sheet);
    FloatVal::Property(own).Evaluate(&recorder, &stream[1], stream, &sheet);
    FloatVal::Property(global).Evaluate(&recorder, &stream[2], stream, &sheet);
    // In neither sheet, so 0 is written. It still becomes a patch, because the name may have a
    // value by the time the list is played.
    FloatVal::Property(missing).Evaluate(&recorder, &stream[3], stream, &sheet);
    EXPECT_EQ(stream[0], 7.0f);
    EXPECT_EQ(stream[1], 2.0f);
    EXPECT_EQ(stream[2], 3.0f);
    EXPECT_EQ(stream[3], 0.0f);
    // The literal and the material's own value left no patch. The other two follow in order of
    // evaluation: the global in slot 2 at byte 8, the missing one in slot 3 at byte 12.
    ASSERT_EQ(recorder.patches[kPatchFloat].size(), 2u);
    EXPECT_EQ(recorder.patches[kPatchFloat][0].nameID, global);
    EXPECT_EQ(recorder.patches[kPatchFloat][0].offset, 8u);
    EXPECT_EQ(recorder.patches[kPatchFloat][0].source, nullptr); // looked up at each play
    EXPECT_EQ(recorder.patches[kPatchFloat][1].offset, 12u);

    VectorVal::Property(own).Evaluate(&recorder, &stream[4], stream, &sheet);
    // A vector set in neither sheet gives one patch for all four components, at slot 8, byte 32.
    // The material's own vector before it gives none.
    VectorVal::Property(other).Evaluate(&recorder, &stream[8], stream, &sheet);
    EXPECT_EQ(stream[5], 2.0f);
    ASSERT_EQ(recorder.patches[kPatchVector].size(), 1u);
    EXPECT_EQ(recorder.patches[kPatchVector][0].offset, 32u);

    // Four numbers: one patch for each that is not the material's or a literal.
    recorder.Clear();
    // The -1 means no vector property names the whole, so each component is evaluated by itself.
    // The global and the missing one become float patches; the literal and the material's own are
    // frozen.
    VectorVal mixed = {{FloatVal::Literal(1), FloatVal::Property(global), FloatVal::Property(own), FloatVal::Property(missing)}, -1};
    mixed.Evaluate(&recorder, &stream[12], stream, &sheet);
    EXPECT_EQ(recorder.patches[kPatchFloat].size(), 2u);
    // Without a recorder the values are written all the same.
    mixed.Evaluate(nullptr, &stream[12], stream, &sheet);
    EXPECT_EQ(stream[13], 3.0f);
    // The global sheet is shared by the whole process, so the value set above must not reach other
    // tests.
    Tintforge::ReleaseGlobalPropertySheet();
}

TEST(PatchRecorder, TextureBindingsFromOutsideTheMaterialBecomeTexturePatches)
{
    const int own = InternPropertyName("_PatchTestOwnTex");
    const int missing = InternPropertyName("_PatchTestMissingTex");
    const int matrix = InternPropertyName("_PatchTestTexMatrix");
    Tintforge::PropertySheet sheet;
    sheet.GetOrCreateTexEnvEntry(own).texEnv->SetTexture(TextureID(5), Tintforge::kTexEnvDimension2D, nullptr, nullptr);
    // One array for all three units, since a patch's offset is measured from its start: unit 1
    // lies at one sizeof(TextureBinding), unit 2 at two.
    TextureBinding bindings[3];
    DisplayListPatchRecorder recorder;
    EXPECT_TRUE(Tintforge::TexEnv::PrepareDataWithPatch(&recorder, 0, own, -1, Tintforge::kTexEnvDimension2D, bindings[0], bindings, &sheet));
    EXPECT_TRUE(recorder.texEnvPatches.empty()); // the material's own, no matrix: frozen
    // The texture is the material's own and stays frozen, but a matrix name was given, so the
    // patch asks for the matrix alone.
    EXPECT_TRUE(Tintforge::TexEnv::PrepareDataWithPatch(&recorder, 1, own, matrix, Tintforge::kTexEnvDimension2D, bindings[1], bindings, &sheet));
    // The material has no such texture, so the binding itself has to be looked up again at each
    // play.
    EXPECT_TRUE(Tintforge::TexEnv::PrepareDataWithPatch(&recorder, 2, missing, -1, Tintforge::kTexEnvDimension2D, bindings[2], bindings, &sheet));
    ASSERT_EQ(recorder.texEnvPatches.size(), 2u);
    EXPECT_EQ(recorder.texEnvPatches[0].flags, uint32_t(TexEnvPatch::kRefreshMatrix));
    EXPECT_EQ(recorder.texEnvPatches[0].offset, sizeof(TextureBinding));
    EXPECT_EQ(recorder.texEnvPatches[1].flags, uint32_t(TexEnvPatch::kRefreshBinding));
    EXPECT_EQ(recorder.texEnvPatches[1].unit, 2u);
    Tintforge::ReleaseGlobalPropertySheet();
}

// A play refreshes the texture of a recorded binding and keeps its recorded identity bit.
TEST(PatchRecorder, TexturePatchValuesTravelToTheRecordedBinding)
{
    Tintforge::TexEnv texEnv;
    texEnv.SetTexture(TextureID(9), Tintforge::kTexEnvDimension2D, nullptr, nullptr);
    TextureBinding recordedBinding;
    // The stale texture, 1, must give way to 9, while bit 0x100 of packed must survive. A play
    // that replaced the whole binding would lose the bit.
    recordedBinding.textureID = 1;
    recordedBinding.packed = 0x100;
    DisplayListData data;
    data.bytes.resize_uninitialized(sizeof(TextureBinding));
    memcpy(data.bytes.data(), &recordedBinding, sizeof(recordedBinding));
    data.texEnvPatches.push_back(TexEnvPatch{0, -1, &texEnv, 0, 0, TexEnvPatch::kRefreshBinding});
    float value = 2.0f;
    // The single float also tests alignment: it ends at byte 4, the binding's values start at 8
    // and take 24 bytes, which makes 32 in all.
    data.patches[kPatchFloat].push_back(DisplayListPatch{0, &value, offsetof(TextureBinding, mipBias)});

    StreamRingBuffer writer, reader;
    writer.Create(StreamRingBuffer::kModeGrowable, 0);
    data.WritePatchValues(writer);
    EXPECT_EQ(writer.GetCurrentSize(), 8u + 24u); // the float, then the binding at 8
    reader.CreateFromMemory(writer.GetBuffer(), writer.GetCurrentSize());
    // Has to read the values in the order and with the alignment WritePatchValues used, since
    // nothing here marks where one ends. They go into data.bytes in place, which is why the
    // binding is read from there.
    data.ReadPatchValues(reader);
    const TextureBinding& played = *reinterpret_cast<const TextureBinding*>(data.bytes.data());
    EXPECT_EQ(played.textureID, 9u);
    EXPECT_EQ(played.packed & 0x100, 0x100);
}
