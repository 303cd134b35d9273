// The Metal texture store: records, uploads, conversions, samplers and binding.
#include <cstring>
#include <vector>
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/GfxDevice/Metal/MetalImage.h"
#include "tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"

// Ids taken through NewID are deleted in TearDown, before the base fixture's own TearDown, because
// the deletion needs the device that fixture supplies. An id may arrive there without a texture,
// when an upload made nothing or the test already deleted it, so DeleteTexture has to accept that.
class MetalTextureTest : public MetalDeviceTest
{
protected:
    TextureID NewID()
    {
        TextureID id = device->CreateTextureID();
        ids.push_back(id);
        return id;
    }
    void TearDown() override
    {
        for (TextureID id : ids)
            device->DeleteTexture(id);
        MetalDeviceTest::TearDown();
    }
    std::vector<TextureID> ids;
};

TEST_F(MetalTextureTest, RGB24IsConvertedToRGBA32OnEveryLevelAndZeroWidthMakesNothing)
{
    const TextureID id = NewID();
    // 4 x 4 and 2 x 2 and 1 x 1 of RGB24.
    std::vector<uint8_t> data((16 + 4 + 1) * 3);
    // Each byte holds its own offset, so a value read back tells its place in the source; the 48 +
    // 12 + 3 = 63 bytes are too few to wrap.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i);
    device->UploadTexture2D(id, kTexDimension2D, data.data(), int(data.size()), 4, 4, kMetalTexRGB24, 3, 0, 0, 0);
    mtl::Texture* t = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelFormat(), mtl::PixelFormatRGBA8Unorm);
    EXPECT_EQ(t->mipmapLevelCount(), 3u);
    uint8_t pixel[4];
    // Takes the first pixel of level 1. Level 0 fills 4 * 4 * 3 = 48 source bytes, so red must be
    // 48; counting four bytes a pixel would land on 64, past the data.
    t->getBytes(pixel, 4, mtl::MakeRegion(0, 0, 0, 1, 1, 1), 1);
    EXPECT_EQ(pixel[0], 48);
    // RGB24 carries no alpha, so the conversion has to fill in opaque.
    EXPECT_EQ(pixel[3], 255);

    const TextureID empty = NewID();
    device->UploadTexture2D(empty, kTexDimension2D, data.data(), int(data.size()), 0, 4, kMetalTexRGB24, 1, 0, 0, 0);
    EXPECT_EQ(MetalTextureStore::Find(empty.m_ID), nullptr);
}

TEST_F(MetalTextureTest, AReuploadOfAnotherShapeMakesANewTextureAndUploadsReadOnlyTheirData)
{
    const TextureID id = NewID();
    std::vector<uint8_t> small(4 * 4 * 4, 7);
    device->UploadTexture2D(id, kTexDimension2D, small.data(), int(small.size()), 4, 4, kMetalTexRGBA32, 1, 0, 0, 0);
    mtl::Texture* first = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    // Size, format and level count are unchanged, so the pixels go into the existing texture and a
    // pointer handed out earlier still names it.
    device->UploadTexture2D(id, kTexDimension2D, small.data(), int(small.size()), 4, 4, kMetalTexRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(device->GetNativeTexturePointer(id), first);
    std::vector<uint8_t> large(8 * 8 * 4 + 4 * 4 * 4, 9);
    // A Metal texture's size and level count are fixed when it is made, so this shape needs a new
    // object. The pointer in first must not be used from here on.
    device->UploadTexture2D(id, kTexDimension2D, large.data(), int(large.size()), 8, 8, kMetalTexRGBA32, 2, 0, 0, 0);
    mtl::Texture* second = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    EXPECT_EQ(second->width(), 8u);
    EXPECT_EQ(second->mipmapLevelCount(), 2u);

    // Data for one level of three: the others are left out with an error, nothing is read past.
    ConsoleCapture console;
    // These 1024 bytes are level 0 alone; three levels would need 1024 + 256 + 64 = 1344.
    std::vector<uint8_t> short_(16 * 16 * 4, 1);
    device->UploadTexture2D(NewID(), kTexDimension2D, short_.data(), int(short_.size()), 16, 16, kMetalTexRGBA32, 3, 0, 0, 0);
    EXPECT_TRUE(console.Contains("upload needs")) << console.Text();
}

TEST_F(MetalTextureTest, SubImagesHonourTheirLevelAndMustFit)
{
    const TextureID id = NewID();
    std::vector<uint8_t> data(8 * 8 * 4 + 4 * 4 * 4, 0);
    device->UploadTexture2D(id, kTexDimension2D, data.data(), int(data.size()), 8, 8, kMetalTexRGBA32, 2, 0, 0, 0);
    const uint8_t red[4 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Writes 2 x 2 pixels of level 1 at (2, 2). 2 + 2 = 4 just reaches the edge of the 4 x 4
    // level, so the test for fitting has to let equality through.
    device->UploadTextureSubData2D(id, red, sizeof(red), 1, 2, 2, 2, 2, kMetalTexRGBA32, 0);
    mtl::Texture* t = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(id));
    uint8_t pixel[4];
    t->getBytes(pixel, 4, mtl::MakeRegion(3, 3, 0, 1, 1, 1), 1);
    EXPECT_EQ(pixel[0], 255);
    // The same coordinates on level 0 are still zero; an upload that ignored its level would have
    // turned this pixel red.
    t->getBytes(pixel, 4, mtl::MakeRegion(3, 3, 0, 1, 1, 1), 0);
    EXPECT_EQ(pixel[0], 0);
    ConsoleCapture console;
    device->UploadTextureSubData2D(id, red, sizeof(red), 1, 3, 3, 2, 2, kMetalTexRGBA32, 0); // past the 4 x 4 level
    device->UploadTextureSubData2D(id, red, 8, 0, 0, 0, 2, 2, kMetalTexRGBA32, 0);          // 8 bytes for 16
    EXPECT_EQ(console.Chunks().size(), 2u) << console.Text();
}

TEST_F(MetalTextureTest, CubeMapsDropLevelsBelowTheMinimumSizeOfTheirFormat)
{
    const TextureID pvrtc = NewID();
    size_t face = 0;
    for (int size = 256; size >= 1; size /= 2)
        face += MetalImageSize(size, size, kMetalTexPVRTC_RGB4);
    std::vector<uint8_t> data(face * 6, 0);
    // The faces lie face bytes apart, and that stride includes the levels that get dropped.
    // Working it out from the levels kept would read the second face from the wrong place.
    device->UploadTextureCube(pvrtc, data.data(), int(data.size()), int(face), 256, kMetalTexPVRTC_RGB4, 9, 0, 0);
    // Five of the nine levels remain: 256, 128, 64, 32 and 16.
    EXPECT_EQ(static_cast<mtl::Texture*>(device->GetNativeTexturePointer(pvrtc))->mipmapLevelCount(), 5u);

    const TextureID plain = NewID();
    std::vector<uint8_t> rgba(size_t(4 * 4 * 4 + 2 * 2 * 4 + 4) * 6, 0);
    device->UploadTextureCube(plain, rgba.data(), int(rgba.size()), 4 * 4 * 4 + 2 * 2 * 4 + 4, 4, kMetalTexRGBA32, 3, 0, 0);
    EXPECT_EQ(static_cast<mtl::Texture*>(device->GetNativeTexturePointer(plain))->mipmapLevelCount(), 3u);
}

TEST_F(MetalTextureTest, RegistrationParametersAndTheRecordPool)
{
    const TextureID id = NewID();
    EXPECT_EQ(device->GetNativeTexturePointer(id), nullptr);
    MetalTextureStore::RegisterPlaceholderTexture(id.m_ID);
    device->SetTextureParams(id, kTexDimension2D, kTexFilterTrilinear, kTexWrapClamp, 300, true, false);
    const MetalTextureRecord* record = MetalTextureStore::Find(id.m_ID);
    ASSERT_NE(record, nullptr);
    // The record keeps the low eight bits of the anisotropy, 300 - 256 = 44. The limit of 16 is
    // not applied here but when a sampler state is made from the key.
    EXPECT_EQ(record->sampler.anisotropy, 44);
    EXPECT_EQ(record->sampler.flags, 1);
    device->UnregisterNativeTexture(id);
    device->DeleteTexture(id); // nothing left to delete
    EXPECT_EQ(MetalTextureStore::Find(id.m_ID), nullptr);

    // 255 records fill a page; the 256th opens a second one.
    const int pagesBefore = MetalTextureRecordPool::GetPageCount();
    // The pool is static and may hold pages from earlier tests, so counts are taken relative to
    // pagesBefore. With no free slot, 511 records need three new pages; with 255 free, the other
    // 256 need two.
    std::vector<MetalTextureRecord*> records;
    for (int i = 0; i < 256 + 255; i++)
        records.push_back(MetalTextureRecordPool::Allocate());
    EXPECT_GE(MetalTextureRecordPool::GetPageCount(), pagesBefore + 1);
    EXPECT_LE(MetalTextureRecordPool::GetPageCount(), pagesBefore + 3);
    for (MetalTextureRecord* r : records)
        MetalTextureRecordPool::Release(r);
    MetalTextureRecord* again = MetalTextureRecordPool::Allocate();
    // Two pages more than at the start, though just one of the new records is out: a page that has
    // become empty is kept for later use.
    EXPECT_EQ(MetalTextureRecordPool::GetPageCount(), pagesBefore + 2);
    MetalTextureRecordPool::Release(again);
}

TEST_F(MetalTextureTest, SamplerStatesFollowTheParameterBlock)
{
    struct Case
    {
        uint8_t filter, wrap, aniso;
        mtl::SamplerMinMagFilter minMag;
        mtl::SamplerMipFilter mip;
        mtl::SamplerAddressMode address;
        uint32_t maxAnisotropy;
        const char* label;
    };
    // Filter 0 is nearest throughout, 1 is linear within a level but picks the nearest level, 2 is
    // linear in both. Anisotropy 0 and 1 both give 1, the lowest value Metal takes, and 40 is cut
    // to 16, the highest.
    const Case cases[] = {
        {2, 1, 0, mtl::SamplerMinMagFilterLinear, mtl::SamplerMipFilterLinear, mtl::SamplerAddressModeClampToEdge, 1, "Sampler_flt2_wrap1"},
        {0, 0, 1, mtl::SamplerMinMagFilterNearest, mtl::SamplerMipFilterNearest, mtl::SamplerAddressModeRepeat, 1, "Sampler_flt0_wrap0"},
        {1, 0, 40, mtl::SamplerMinMagFilterLinear, mtl::SamplerMipFilterNearest, mtl::SamplerAddressModeRepeat, 16, "Sampler_flt1_wrap0"},
    };
    for (const Case& c : cases)
    {
        MetalSamplerKey key;
        key.filter = c.filter;
        key.wrap = c.wrap;
        key.anisotropy = c.aniso;
        mtl::SamplerState* s = device->GetSamplerCache().Get(key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->minFilter, c.minMag);
        EXPECT_EQ(s->mipFilter, c.mip);
        EXPECT_EQ(s->rAddressMode, c.address);
        EXPECT_EQ(s->maxAnisotropy, c.maxAnisotropy);
        EXPECT_EQ(s->label, c.label);
        EXPECT_EQ(device->GetSamplerCache().Get(key), s);
    }
    // Changed parameters bind another state; the old one stays cached.
    const TextureID id = NewID();
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    device->UploadTexture2D(id, kTexDimension2D, data.data(), int(data.size()), 4, 4, kMetalTexRGBA32, 1, 0, 0, 0);
    BeginHostFrame();
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    device->SetTexture(kShaderFragment, 0, 0, id, kTexDimension2D, 0.0f);
    device->SetTextureParams(id, kTexDimension2D, kTexFilterBilinear, kTexWrapRepeat, 0, false, false);
    // The same texture goes to the same unit again. With the state invalidated, the second bind
    // does not depend on what the device remembers of the first.
    device->InvalidateState();
    device->SetTexture(kShaderFragment, 0, 0, id, kTexDimension2D, 0.0f);
    EndHostFrame();
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    EXPECT_GE(FindCommand(c, "setFragmentSamplerState 0 \"Sampler_flt0_wrap0\""), 0);
    EXPECT_GE(FindCommand(c, "setFragmentSamplerState 0 \"Sampler_flt1_wrap0\""), 0);
    // Labels carry filter and wrap alone, so the bound states share theirs with the second and
    // third case. They count separately because the rest of the key differs: filter 1, wrap 0
    // exists with anisotropy 40 and with 0.
    EXPECT_EQ(device->GetSamplerCache().GetSize(), 5u); // the three above and the two bound
}

TEST_F(MetalTextureTest, AStageWhoseTextureIsBoundNowhereKeepsItsBindingsGenerationMode)
{
    // The hooks are global, hence this copy, put back at the end. The checks in between are EXPECT
    // and not ASSERT, so a failed one cannot leave the test with the fakes still installed.
    ShaderPropertyHooks saved = GetShaderPropertyHooks();
    // One texture environment (texgen 3) for property 7; property 8 is bound nowhere.
    static int s_EnvTag;
    GetShaderPropertyHooks().findTexEnv = [](const Tintforge::PropertySheet*, int nameID, int, int&) -> Tintforge::TexEnv* {
        return nameID == 7 ? reinterpret_cast<Tintforge::TexEnv*>(&s_EnvTag) : nullptr;
    };
    GetShaderPropertyHooks().prepareTexEnvData = [](Tintforge::TexEnv*, int, int, const Tintforge::PropertySheet*, TextureBinding& out) {
        // The dimension sits in the low four bits and the generation mode above them, here 3 << 4
        // = 48.
        out.packed = uint16_t(kTexDimension2D | (3 << 4));
    };
    Tintforge::PassTextureStage stages[2];
    stages[0].textureName = 7;
    stages[1].textureName = 8;
    const Tintforge::PropertySheet* sheet = reinterpret_cast<const Tintforge::PropertySheet*>(&s_EnvTag);
    TextureCombiners* combiners = device->CreateTextureCombiners(2, stages, sheet);
    const MetalTextureStageRecord* record = reinterpret_cast<const MetalTextureStageRecord*>(combiners);
    // Four bits per stage, stage 0 lowest: 3 from the environment found, 15 for the stage without
    // one, together 0xF3. The 15 is a marker and must not reach a texture unit as a mode.
    EXPECT_EQ(record->genModeMask, 3u | (15u << 4));
    BeginHostFrame();
    device->SetTextureCombiners(combiners, sheet);
    EXPECT_EQ(device->GetTextureUnit(0).texGen, 3);
    EXPECT_EQ(device->GetTextureUnit(1).texGen, 0); // its binding's own mode
    EndHostFrame();
    device->DeleteTextureCombiners(combiners);
    GetShaderPropertyHooks() = saved;
}

TEST_F(MetalTextureTest, MipSkippingKeepsEightPixelsAndOversizedTexturesBecomeOnePixel)
{
    const TextureID skipped = NewID();
    std::vector<uint8_t> chain;
    // Fills each level with its own edge length, so a byte read back names the source level it
    // came from.
    for (int size = 16; size >= 1; size /= 2)
        chain.insert(chain.end(), size_t(size) * size * 4, uint8_t(size));
    // A master skip of 2 would leave 4 x 4: only one level is skipped.
    device->UploadTexture2D(skipped, kTexDimension2D, chain.data(), int(chain.size()), 16, 16, kMetalTexRGBA32, 5, 0, 2, 0);
    mtl::Texture* t = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(skipped));
    ASSERT_NE(t, nullptr);
    // 16 >> 2 = 4 is under eight, so the skip is cut to one level: 16 >> 1 = 8, leaving 8, 4, 2
    // and 1.
    EXPECT_EQ(t->width(), 8u);
    EXPECT_EQ(t->mipmapLevelCount(), 4u);
    uint8_t pixel[4];
    t->getBytes(pixel, 4, mtl::MakeRegion(0, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(pixel[0], 8);

    const TextureID huge = NewID();
    std::vector<uint8_t> wide(size_t(8192) * 8 * 4, 0);
    device->UploadTexture2D(huge, kTexDimension2D, wide.data(), int(wide.size()), 8192, 8, kMetalTexRGBA32, 1, 0, 0, 0);
    t = static_cast<mtl::Texture*>(device->GetNativeTexturePointer(huge));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 1u);
    t->getBytes(pixel, 4, mtl::MakeRegion(0, 0, 0, 1, 1, 1), 0);
    const uint8_t expected[4] = {0x80, 0x80, 0xFF, 0xFF}; // FF 80 80 FF read as ARGB
    EXPECT_EQ(std::memcmp(pixel, expected, 4), 0);
}
