/*
 * Checks how a texture environment turns a bound texture, its scale and offset, and an optional
 * matrix property into the binding used for a draw. The tests set up an environment directly or
 * through a property sheet, then read the result back from its getters or from PrepareData.
 * Textures, device and capabilities come from the shared fixture, and changes to a texture are
 * expected to travel back to the environments registered with it. Texture dimensions and packed
 * combiner words are covered as well.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

using Tintforge::PropertySheet;
using Tintforge::TexEnv;

namespace
{
class TexEnvTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The global sheet can outlive a single test, so it is dropped here, before the base
        // fixture takes down its own part.
        Tintforge::ReleaseGlobalPropertySheet();
        TextureTest::TearDown();
    }
    // The device's built-in environment of a built-in texture name.
    TexEnv* Builtin(const char* name) { return device.GetBuiltinParamValues().texEnvs[InternPropertyName(name) & kPropertyNameIndexMask]; }
};
} // namespace

// Values within about a millionth of the identity must become exactly 1 or 0, which is why the
// checks use exact equality. IsIdentity then holds in spite of small rounding errors in the input.
TEST_F(TexEnvTest, ScaleAndOffsetSnapToTheIdentity)
{
    TexEnv env;
    env.SetScale(1.0000005f, 1.0f);
    EXPECT_EQ(1.0f, env.GetScaleX());
    EXPECT_TRUE(env.IsIdentity());
    env.SetOffset(0.0000005f, -0.0000002f);
    EXPECT_EQ(0.0f, env.GetOffsetX());
    EXPECT_TRUE(env.IsIdentity());
    env.SetScale(2.0f, 1.0f);
    EXPECT_FALSE(env.IsIdentity());
    // Scale sits on the matrix diagonal at elements 0 and 5, and offset in the translation
    // elements 12 and 13.
    EXPECT_EQ(2.0f, env.GetMatrix()[0]);
    EXPECT_EQ(1.0f, env.GetMatrix()[5]);
    env.SetOffset(0.25f, 0.5f);
    EXPECT_EQ(0.25f, env.GetMatrix()[12]);
    EXPECT_EQ(0.5f, env.GetMatrix()[13]);
    // Components count x scale, y scale, x offset, y offset from 0, so index 1 changes matrix
    // element 5.
    env.SetScaleOffsetComponent(1, 3.0f);
    EXPECT_EQ(3.0f, env.GetMatrix()[5]);
    ConsoleCapture capture;
    // Index 4 is one past the last component and must give exactly one console message.
    env.SetScaleOffsetComponent(4, 1.0f);
    EXPECT_EQ(1u, LoggedMessages(capture).size());
}

TEST_F(TexEnvTest, DefaultTexturesStandInForAMissingTexture)
{
    FakeTexture* white = NewFakeTexture(kTexDimension2D, 4, 8);
    int texelIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("white_TexelSize", texelIndex));
    Vector4f texelSize(0, 0, 0, 0);
    // The texel size goes to two places: the caller's vector and the device's built-in vector at
    // texelIndex. For this 4 by 8 texture y is 1/8 = 0.125 and z is the width, 4.
    Builtin("white")->SetTextureWithTexelSize(white, &texelSize, texelIndex);
    EXPECT_EQ(0.125f, texelSize.y);
    EXPECT_EQ(4.0f, device.GetBuiltinParamValues().vectors[texelIndex].z);

    Tintforge::TextureOptions whiteDefault;
    whiteDefault.defaultName = "white";
    whiteDefault.dimension = Tintforge::kTexEnvDimension2D;
    TexEnv env;
    env.InitFromDeclaration(whiteDefault);
    // Binding an empty ID falls back to the declared default name, so drawing uses the white
    // texture while the bound dimension stays 0.
    env.SetTexture(TextureID(), Tintforge::kTexEnvDimensionNone, nullptr, nullptr);
    EXPECT_EQ(white->GetTextureID(), env.GetDrawingTextureID());
    EXPECT_EQ(0, env.GetBoundDimension());

    // Never bound, no default name: the device's built-in default for the declared dimension.
    Tintforge::TextureOptions plain;
    plain.dimension = Tintforge::kTexEnvDimension2D;
    TexEnv unbound;
    unbound.InitFromDeclaration(plain);
    FakeTexture* standIn = NewFakeTexture();
    // The built-in defaults are indexed by dimension, so slot 2 serves an environment declared as
    // 2D.
    device.GetBuiltinParamValues().texEnvs[2]->SetTexture(standIn->GetTextureID(), kTexDimension2D, nullptr, nullptr);
    TextureBinding binding;
    unbound.PrepareData(0, -1, nullptr, binding);
    EXPECT_EQ(standIn->GetTextureID().m_ID, binding.textureID);
    EXPECT_EQ(2, unbound.GetBoundDimension());
    EXPECT_EQ(2, binding.GetDimension());
    EXPECT_TRUE(binding.IsIdentityMatrix());
}

TEST_F(TexEnvTest, UVScaleReachesTheScaleOffsetVectorAndTheDrawMatrix)
{
    FakeTexture* texture = NewFakeTexture();
    texture->SetUVScale(0.5f, 0.75f);
    PropertySheet sheet;
    const int name = InternPropertyName("_TexEnvTestMain");
    sheet.SetTexture(name, texture);
    // The pointer is kept and read again after the texture changes, so the sheet has to update
    // this vector in place. Its x and y hold the scale, its z the x offset.
    const Vector4f* st = sheet.GetVectorOrDefault(InternPropertyName("_TexEnvTestMain_ST"));
    EXPECT_EQ(0.5f, st->x);
    EXPECT_EQ(0.75f, st->y);
    EXPECT_EQ(0.0f, st->z);

    TextureBinding binding;
    // With no matrix name passed (-1), the draw matrix is built from the scale, putting 0.5 and
    // 0.75 on the diagonal.
    sheet.GetTexEnvPointer(name)->PrepareData(0, -1, &sheet, binding);
    EXPECT_FALSE(binding.IsIdentityMatrix());
    EXPECT_EQ(0.5f, binding.matrix[0]);
    EXPECT_EQ(0.75f, binding.matrix[5]);
    EXPECT_EQ(texture->GetTextureID().m_ID, binding.textureID);

    // The texture's later changes reach the environment and mark the owner changed.
    Tintforge::PropertySheetOwner owner;
    sheet.SetOwner(&owner);
    texture->SetUVScale(0.25f, 1.0f);
    EXPECT_EQ(0.25f, st->x);
    EXPECT_TRUE(owner.ArePropertiesChanged());
    // The flag is cleared so that the mip bias change has to set it again by itself.
    owner.SetPropertiesChanged(false);
    texture->SetMipMapBias(-0.5f);
    EXPECT_EQ(-0.5f, sheet.GetTexEnvPointer(name)->GetMipBias());
    EXPECT_TRUE(owner.ArePropertiesChanged());
}

TEST_F(TexEnvTest, AMatrixPropertySuppliesTheDrawMatrix)
{
    Tintforge::TextureOptions options;
    options.matrixName = "_TexEnvTestMatrix";
    options.texGenMode = 3;
    TexEnv env;
    env.InitFromDeclaration(options);
    // Naming a matrix property is enough to end the identity state, even before any sheet holds a
    // value for it.
    EXPECT_FALSE(env.IsIdentity());
    EXPECT_EQ(InternPropertyName("_TexEnvTestMatrix"), env.GetMatrixName());

    PropertySheet sheet;
    float matrix[16];
    for (int i = 0; i < 16; i++)
        matrix[i] = float(i + 1);
    // The elements run from 1 to 16, so a 16 in the last place shows that the whole array was
    // copied.
    sheet.SetArray(env.GetMatrixName(), 16, matrix);
    TextureBinding binding;
    env.PrepareData(3, -1, &sheet, binding);
    EXPECT_EQ(16.0f, binding.matrix[15]);
    EXPECT_FALSE(binding.IsIdentityMatrix());
    EXPECT_EQ(3, binding.GetTexGen());

    // A name given at draw time wins over the environment's own.
    float other[16] = {};
    other[0] = 9.0f;
    sheet.SetArray(InternPropertyName("_TexEnvTestOther"), 16, other);
    // Starts as true so that the false expected below can only have been written by the call.
    bool identity = true;
    env.ComputeTextureMatrix(InternPropertyName("_TexEnvTestOther"), &sheet, binding.matrix, identity);
    EXPECT_FALSE(identity);
    EXPECT_EQ(9.0f, binding.matrix[0]);
    // The earlier matrix left 16 here, so a 0 proves that all of it was replaced and not just the
    // first element.
    EXPECT_EQ(0.0f, binding.matrix[15]);

    // SetMatrix drops the property.
    env.SetMatrix(other);
    // A name of -1 means that no matrix property is attached.
    EXPECT_EQ(-1, env.GetMatrixName());
}

// The reference count of a texture follows the environments bound to it: copying adds one,
// rebinding moves one, and destruction removes one. A missed removal would leave the texture
// notifying an environment that no longer exists.
TEST_F(TexEnvTest, EnvironmentsRegisterWithTheirTextureForTheirLifetime)
{
    FakeTexture* a = NewFakeTexture();
    FakeTexture* b = NewFakeTexture();
    {
        TexEnv env;
        env.SetTexture(a->GetTextureID(), kTexDimension2D, a, nullptr);
        TexEnv copy(env);
        EXPECT_EQ(2, a->GetPropertyReferenceCount());
        // Rebinding the copy must not disturb the original, so each texture ends up with one
        // reference.
        copy.SetTexture(b->GetTextureID(), kTexDimension2D, b, nullptr);
        EXPECT_EQ(1, a->GetPropertyReferenceCount());
        EXPECT_EQ(1, b->GetPropertyReferenceCount());
        env.SetTextureId(TextureID(99), 1.0f, 1.0f); // raw IDs hold no texture
        EXPECT_EQ(0, a->GetPropertyReferenceCount());
    }
    EXPECT_EQ(0, b->GetPropertyReferenceCount());

    Tintforge::TextureOptions cube;
    cube.dimension = Tintforge::kTexEnvDimensionCube;
    TexEnv env;
    env.InitFromDeclaration(cube);
    ConsoleCapture capture;
    // A dimension mismatch is reported but does not block the assignment: the 2D texture is bound
    // to the cube property all the same.
    env.SetTexture(a->GetTextureID(), kTexDimension2D, a, nullptr);
    EXPECT_EQ(std::vector<std::string>{"Error assigning 2D texture to cubemap texture property: Dimensions must match"}, LoggedMessages(capture));
    EXPECT_EQ(a->GetTextureID(), env.GetTextureID()) << "bound anyway";
}

TEST_F(TexEnvTest, CombinerWordsDecode)
{
    Tintforge::TextureCombinerOperation op;
    Tintforge::UnpackTextureCombiner(0x0001A000u | (2u << 24), true, op);
    EXPECT_EQ(8, op.operation);
    EXPECT_EQ(2, op.scale);
    EXPECT_EQ(1, op.sources[0]);
    EXPECT_EQ(1, op.modifiers[2] & 1) << "the third argument reads alpha";

    // Clears the two bits at 13 and 14 and stores 2 there, turning 0x0001A000 into 0x0001C000. The
    // same word then decodes to operation 10 or 5 depending on the flag passed with it.
    const uint32_t signedWord = (0x0001A000u & ~0x6000u) | (2u << 13);
    Tintforge::UnpackTextureCombiner(signedWord, true, op);
    EXPECT_EQ(10, op.operation);
    Tintforge::UnpackTextureCombiner(signedWord, false, op);
    EXPECT_EQ(5, op.operation);
    Tintforge::UnpackTextureCombiner(0x0001E000u, true, op);
    EXPECT_EQ(9, op.operation);
    Tintforge::UnpackTextureCombiner(0x00018B00u, true, op); // C from the constant, one minus
    EXPECT_EQ(5, op.operation);
    EXPECT_EQ(3, op.sources[2]);
    EXPECT_EQ(3, op.modifiers[2]);

    // A stage left at its defaults must decode to operation 0 with the texture as its source and a
    // scale of 1.
    const Tintforge::PassTextureStage stage;
    Tintforge::UnpackTextureCombiner(stage.alphaCombiner, true, op);
    EXPECT_EQ(0, op.operation);
    EXPECT_EQ(1, op.sources[0]);
    EXPECT_EQ(1, op.modifiers[0]); // the texture's alpha
    EXPECT_EQ(1, op.scale);
    Tintforge::UnpackTextureCombiner(0x01010204u, true, op); // A plus B
    EXPECT_EQ(2, op.operation);
    EXPECT_EQ(0, op.sources[1]);
    EXPECT_EQ(1, op.modifiers[1]);
}

TEST_F(TexEnvTest, VolumeTexturesNeedTheDevice)
{
    EXPECT_FALSE(Tintforge::IsTextureDimensionUsable(3));
    for (int dimension : {0, 1, 2, 4, 5})
        EXPECT_TRUE(Tintforge::IsTextureDimensionUsable(dimension));
    // The capability is changed in the middle of the test, so the answer has to be worked out on
    // each call and not remembered from the first.
    caps.caps().supports3DTextures = true;
    EXPECT_TRUE(Tintforge::IsTextureDimensionUsable(3));
}
