/*
 * Makes textures outside the normal loading path, turns objects into bytes and back, filters
 * recorded logs and device calls, and puts the process-wide state in place that texture tests
 * need. The factories follow one order: allocate, construct, assign an instance ID, reset the
 * fields, then set the size. The fixture registers the classes before any test creates an object,
 * and the colour-space scope swaps the player settings manager for one it owns.
 */
#include "tests/support/TextureTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/ConsoleCapture.h"

FakeTexture* NewFakeTexture(int dimension, int width, int height)
{
    void* memory = AllocateWithLabel(sizeof(FakeTexture), kDefaultMemoryAlignment, kMemTexture, 0, "", __LINE__);
    FakeTexture* texture = new (memory) FakeTexture(kMemTexture, kCreateObjectDefault);
    AssignNewInstanceId(texture);
    // The reset comes before the size is set, so it cannot undo the values given by the caller.
    texture->ResetFields();
    texture->dimension = dimension;
    texture->width = width;
    texture->height = height;
    // A 64 by 32 texture gets texels of 0.015625 by 0.03125. Neither side may be zero, as the
    // division would give infinity.
    texture->SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return texture;
}

int InternPropertyName(const char* name)
{
    FastPropertyName id;
    return id.Init(name);
}

std::vector<std::string> LoggedMessages(const ConsoleCapture& capture)
{
    std::vector<std::string> messages;
    for (const std::string& chunk : capture.Chunks())
    {
        // Without a line break, find returns npos and substr keeps the whole chunk. A chunk that
        // starts with a line break gives an empty line and is dropped.
        const std::string line = chunk.substr(0, chunk.find('\n'));
        if (!line.empty())
            messages.push_back(line);
    }
    return messages;
}

std::vector<std::string> SurfaceCreations(const RecordingGfxDevice& device)
{
    std::vector<std::string> calls;
    for (const std::string& call : device.Calls())
        if (call.rfind("CreateRender", 0) == 0)
            calls.push_back(call);
    return calls;
}

RenderTexture* NewRenderTexture(int width, int height)
{
    void* memory = AllocateWithLabel(sizeof(RenderTexture), kDefaultMemoryAlignment, kMemTexture, 0, "", __LINE__);
    RenderTexture* texture = RenderTexture::ConstructInPlace(memory, kMemTexture);
    AssignNewInstanceId(texture);
    texture->ResetFields();
    texture->SetWidth(width);
    texture->SetHeight(height);
    // Awakening comes last because it works on the size set above.
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return texture;
}

std::vector<uint8_t> WriteObjectBytes(Object& object)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.WriteObject(transfer);
    // The writer must be completed before the bytes are copied out. A failure marks the test as
    // failed but does not stop it.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes)
{
    const size_t blockSize = 256;
    std::vector<uint8_t> padded(bytes);
    std::vector<uint8_t*> blocks;
    // Splits the copy into block pointers without moving data: 600 bytes give blocks at 0, 256 and
    // 512, the last holding 88 bytes. The pointers stay valid only while the vector is neither
    // resized nor destroyed.
    for (size_t start = 0; start < padded.size(); start += blockSize)
        blocks.push_back(padded.data() + start);
    MemoryCacherReadBlocks cacher(blocks.data(), padded.size(), blockSize);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, padded.size());
    object.ReadObject(transfer);
}

void EnsureTextureClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The shared base classes come first, then Texture ahead of the classes built on it. The
    // tables are built once everything is registered.
    objtest::EnsureTestClassesRegistered();
    Texture::RegisterClass();
    RenderTexture::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture3D::RegisterClass();
    SparseTexture::RegisterClass();
    Sprite::RegisterClass();
    BuildClassTables();
}

namespace
{
bool AnswerTrue()
{
    return true;
}
} // namespace

// The initialiser saves the current manager before the body replaces it. The slot then points into
// this object, so the destructor has to put the old manager back before the member settings die.
ScopedColorSpace::ScopedColorSpace(int colorSpace) : m_Previous(GetManagerByIndex(ManagerContext::kPlayerSettings))
{
    m_Settings.m_ActiveColorSpace = colorSpace;
    // Both graphics queries answer true, so the chosen colour space counts as one the device can
    // render in.
    SetPlayerSettingsGraphicsQueries(&AnswerTrue, &AnswerTrue);
    SetManagerByIndex(ManagerContext::kPlayerSettings, &m_Settings);
}

ScopedColorSpace::~ScopedColorSpace()
{
    SetManagerByIndex(ManagerContext::kPlayerSettings, m_Previous);
    SetPlayerSettingsGraphicsQueries(nullptr, nullptr);
}

void TextureTest::SetUp()
{
    EnsureTextureClassesRegistered();
    objtest::ObjectRegistryTest::SetUp();
    // Render textures need a device that can make them; each test narrows what it checks.
    RendererCapabilities& c = caps.caps();
    c.hasRenderToTexture = true;
    c.maxRenderTextureSize = 4096;
    c.npotRenderTextures = kNPOTFull;
    for (bool& supported : c.supportsRenderTextureFormat)
        supported = true;
    // Drops whatever set-up recorded, so a test sees only its own device calls.
    device.ClearCalls();
}

void TextureTest::TearDown()
{
    // Objects are cleaned up here while the recording device is still the main one; the fixture's
    // members, which restore the capabilities and the device, are destroyed only afterwards.
    objtest::ObjectRegistryTest::TearDown();
}
