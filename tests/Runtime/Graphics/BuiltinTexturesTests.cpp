/*
 * Checks the pixel formulas of the built-in textures on their own, then the textures created from
 * them on the fixture's device. CreateBuiltinTextures keeps its results between calls, so the
 * fixture resets them around each test. It chooses formats and volume textures from the device
 * caps, which therefore have to be set before it runs. Results are read back through the recorded
 * upload calls, the texture getters and the built-in parameter values.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class BuiltinTexturesTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        ResetBuiltinTexturesForTests();
    }
    void TearDown() override
    {
        // Reset comes before the base class tears down, the reverse of the order in SetUp.
        ResetBuiltinTexturesForTests();
        TextureTest::TearDown();
    }
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return device.GetBuiltinParamValues().vectors[index];
    }
};

TEST(BuiltinTexturePixels, FalloffAttenuationAndDitherFollowTheirRules)
{
    using namespace BuiltinTexturePixels;
    // The falloff is 64 pixels wide with its centre at 32, so pixel (0, 0) lies at (-1, -1) and r2
    // = 1 + 1 = 2.
    EXPECT_EQ(255, HaloFalloff(32, 32));
    EXPECT_EQ(0, HaloFalloff(0, 0));  // r2 = 2
    EXPECT_EQ(0, HaloFalloff(32, 0)); // r2 = 1 rounds to 0
    EXPECT_FLOAT_EQ(1.0f, LightAttenuation(0));
    EXPECT_EQ(4854, int(LightAttenuation(512) * 65535.0f + 0.5f));
    EXPECT_EQ(0, int(LightAttenuation(1024) * 255.0f + 0.5f)); // the fade ends at d = 1
    for (int slice = 0; slice < 16; ++slice)
    {
        int lit = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                lit += DitherMask(x, y, slice) == 255 ? 1 : 0;
        // Lit counts run 0 to 7 and then 9 to 16: eight is skipped, so that slice 0 is fully dark
        // and slice 15 fully lit.
        EXPECT_EQ(slice < 8 ? slice : slice + 1, lit) << slice;
    }
    float direction[3];
    // The first texel of a two-texel face maps to the face edge, -1, and not to the texel centre
    // at -0.5; the direction is not normalised.
    CubeTexelDirection(3, 0, 0, 2, direction); // -Y face, s = t = -1
    EXPECT_EQ((std::vector<float>{-1, -1, 1}), std::vector<float>(direction, direction + 3));
}

TEST_F(BuiltinTexturesTest, CreatesEveryTextureOnceAndBindsThem)
{
    CreateBuiltinTextures();
    const size_t uploads = device.CallsNamed("UploadTexture2D").size();
    EXPECT_EQ(10u, uploads);
    EXPECT_EQ(1u, device.CallsNamed("UploadTextureCube").size());
    CreateBuiltinTextures();
    EXPECT_EQ(uploads, device.CallsNamed("UploadTexture2D").size());

    Texture2D* white = Texture2D::GetWhiteTexture();
    ASSERT_NE(nullptr, white);
    EXPECT_EQ(13, white->GetHideFlags());
    EXPECT_EQ(0, white->GetSettings().m_Aniso);
    // Byte 63, the alpha of the last of 4 x 4 pixels at four bytes each.
    EXPECT_EQ(255, white->GetRawImageData()[15 * 4 + 3]);
    EXPECT_EQ(0, Texture2D::GetBlackTexture()->GetRawImageData()[3]);
    EXPECT_EQ(Texture2D::GetBlackTexture()->GetTextureID(), GetBlackTextureId());

    Texture2D* halo = GetHaloFalloffTexture();
    ASSERT_NE(nullptr, halo);
    EXPECT_EQ(kTexFormatAlpha8, halo->GetTextureFormat());
    EXPECT_EQ(255, halo->GetRawImageData()[32 * 64 + 32]);
    EXPECT_EQ(kTexWrapClamp, halo->GetSettings().m_WrapMode);

    Texture2D* attenuation = GetLightAttenuationTexture();
    ASSERT_NE(nullptr, attenuation);
    ASSERT_EQ(kTexFormatAlpha16, attenuation->GetTextureFormat());
    const uint16_t* atten = reinterpret_cast<const uint16_t*>(attenuation->GetRawImageData());
    EXPECT_EQ(65535, atten[0]);
    // LightAttenuation(512) * 65535 rounded to nearest, about 0.074 of full intensity.
    EXPECT_EQ(4854, atten[512]);

    // The first random-rotation pixel comes from one step of the start state.
    uint32_t state[4] = {0, 1, 0x6C078966u, 0x714ACB3Fu};
    uint8_t first[4];
    BuiltinTexturePixels::NextRandomRotation(state, first);
    // In a xorshift step a zero first word adds nothing, so the new last word is just the old one
    // xor itself shifted right by 19.
    EXPECT_EQ(0x714ACB3Fu ^ (0x714ACB3Fu >> 19), state[3]);
    int rotationIndex = -1;
    ASSERT_TRUE(FindBuiltinTexEnvParam("kyrel_RandomRotation16", rotationIndex));
    const Texture2D* rotation = dynamic_cast<const Texture2D*>(device.GetBuiltinParamValues().texEnvs[rotationIndex]->GetBoundTexture());
    ASSERT_NE(nullptr, rotation);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 4), std::vector<uint8_t>(rotation->GetRawImageData(), rotation->GetRawImageData() + 4));
    // Texel size vectors hold 1 / width, 1 / height, width, height.
    EXPECT_EQ(Vector4f(1.0f / 16, 1.0f / 16, 16, 16), BuiltinVector("kyrel_RandomRotation16_TexelSize"));

    EXPECT_EQ(Vector4f(0.25f, 0.25f, 4, 4), BuiltinVector("white_TexelSize"));
    EXPECT_EQ(Vector4f(1.0f / 256, 0.5f, 256, 2), BuiltinVector("greyscaleRamp_TexelSize"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), BuiltinVector("_DitherMaskLOD_TexelSize"));

    EXPECT_EQ(0u, GetBuiltinTextureId(0).m_ID);
    EXPECT_EQ(0u, GetBuiltinTextureId(1).m_ID);
    EXPECT_EQ(0u, GetBuiltinTextureId(3).m_ID); // no volume textures on this device
    EXPECT_NE(0u, GetBuiltinTextureId(2).m_ID);
    EXPECT_EQ(GetBuiltinTextureId(2), GetBuiltinTextureId(5));
    EXPECT_NE(0u, GetBuiltinTextureId(4).m_ID);
    EXPECT_NE(GetBuiltinTextureId(2), GetBuiltinTextureId(4));
}

TEST_F(BuiltinTexturesTest, VolumeDevicesGetTheDitherVolumeAndTheVolumeDefault)
{
    // Turning Alpha16 off as well makes the attenuation texture fall back to Alpha8, where full
    // intensity is 255 instead of 65535.
    caps.caps().supports3DTextures = true;
    caps.caps().supportsTextureFormat[kTexFormatAlpha16] = false;
    CreateBuiltinTextures();
    EXPECT_EQ(2u, device.CallsNamed("UploadTexture3D").size());
    EXPECT_NE(0u, GetBuiltinTextureId(3).m_ID);
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 4, 4), BuiltinVector("_DitherMaskLOD_TexelSize"));
    Texture2D* attenuation = GetLightAttenuationTexture();
    ASSERT_NE(nullptr, attenuation);
    EXPECT_EQ(kTexFormatAlpha8, attenuation->GetTextureFormat());
    EXPECT_EQ(255, attenuation->GetRawImageData()[0]);
}
} // namespace
