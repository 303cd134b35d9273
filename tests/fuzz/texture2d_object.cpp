// libFuzzer target: a Texture2D read from fuzzed bytes (its binary serialized form), then its
// pixels read through the script operations and the read-back, and the object deleted.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write seed records (from the project's
// writer) there at start-up (tests/fuzz/corpus/texture2d_object/ holds them).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tests/fuzz/FuzzRead.h"

namespace
{
// Drops the message and its arguments, so console printing during a run costs no output.
int QuietConsole(int, const char*, va_list)
{
    return 0;
}

// Creation goes by class id, so the class must be registered and the class tables built before the
// first call. The caller owns the result and frees it with DeleteObject.
Texture2D* NewTexture()
{
    return static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
}

void WriteSeeds(const char* folder)
{
    struct Seed
    {
        const char* name;
        int width, height, format;
        bool mips;
    };
    // The sizes include edge cases: 5x3 has odd sides, and 6x6 in ETC2 does not fill whole 4x4
    // blocks, so its data covers 8x8 texels.
    const Seed seeds[] = {{"rgba32_mips", 8, 4, kTexFormatRGBA32, true}, {"rgb565", 5, 3, kTexFormatRGB565, false},
                          {"dxt1", 8, 8, kTexFormatDXT1, true},         {"etc2_rgba8", 6, 6, kTexFormatETC2_RGBA8, false},
                          {"pvrtc4", 8, 8, kTexFormatPVRTC_RGB4, false}, {"alpha8_2", 3, 2, kTexFormatAlpha8, false}};
    for (const Seed& seed : seeds)
    {
        Texture2D* texture = NewTexture();
        texture->SetName(seed.name);
        texture->InitTexture(seed.width, seed.height, seed.format, seed.mips ? 1 : 0, 1);
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        texture->WriteObject(transfer);
        // The transfer writes through a cache, so bytes is complete only after this call and must
        // not be saved earlier.
        transfer.GetCachedWriter().CompleteWriting();
        const std::string path = std::string(folder) + "/" + seed.name;
        // A file that cannot be opened, for instance because the folder does not exist, is skipped
        // silently and the loop goes on.
        if (FILE* file = fopen(path.c_str(), "wb"))
        {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        DeleteObject(texture);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietConsole);
    Texture2D::RegisterClass(); // registers its bases first
    BuildClassTables();
    // Comes after the class tables are built because WriteSeeds creates textures itself.
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Texture2D* texture = NewTexture();
    if (texture == nullptr)
        return 0;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { texture->ReadObject(transfer); });

    // Results are dropped; the calls matter for the reads they make, whatever size or format the
    // input produced.
    texture->GetPixel(0, 1, 1);
    texture->GetPixelBilinear(0, 0.3f, 0.7f);
    ColorRGBAf colors[4];
    texture->GetPixels(0, 0, 2, 2, 0, colors);
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
    const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
    // Bounds the buffer below to 256 x 256 pixels and skips empty textures.
    if (w > 0 && h > 0 && w <= 256 && h <= 256)
    {
        // Each side is raised to at least 16, so a 3x2 texture gets 256 entries and a 200x4 one
        // 200 x 16 = 3200.
        std::vector<ColorRGBA32> pixels(size_t(std::max(w, 16)) * size_t(std::max(h, 16)));
        texture->GetPixels32(0, pixels.data());
        ImageBuffer destination(17, 9, kTexFormatRGBA32);
        texture->ExtractImage(&destination, 0);
    }
    // Runs last, so the reads above see the mip levels as they were loaded.
    texture->RebuildMipMap();
    DeleteObject(texture);
    return 0;
}
