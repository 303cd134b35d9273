// libFuzzer target: a Font read from fuzzed bytes (its binary serialized form). A dynamic
// font's data is opened by FreeType; 20 characters are then requested and laid out, with
// markup, at the font's own size and at a size of its own, and the objects are deleted.
// The device's texture limit is kept small so glyph sizes from the bytes stay cheap.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write seed records (from the project's
// writer) there at start-up (tests/fuzz/corpus/font_asset/ holds them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/fuzz/FuzzRead.h"
#include "tests/fuzz/FuzzText.h"

namespace
{
Font* NewFuzzFont()
{
    return static_cast<Font*>(CreateObjectByClassId(kClassID_Font, 0, kMemFont, kCreateObjectDefault));
}

void WriteFontSeed(Font& font, const std::string& path)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    font.WriteObject(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

void WriteFontSeeds(const char* folder)
{
    // A static font: a few glyphs, a kerning pair with a character above 127.
    Font* fixed = NewFuzzFont();
    fixed->SetName("fixed");
    fixed->m_FontSize = 16;
    fixed->m_LineSpacing = 16;
    fixed->m_Ascent = 12;
    for (uint32_t c : {uint32_t('K'), uint32_t('y'), uint32_t('e'), uint32_t(' '), uint32_t(0xE9)})
    {
        CharacterInfo info;
        info.index = c;
        info.width = c == ' ' ? 5.0f : 10.0f;
        info.vert = Rectf(1, 0, 8, -12);
        info.uv = Rectf(float(c % 16) / 16.0f, 0.25f, 0.0625f, 0.125f);
        fixed->m_CharacterRects.push_back(info);
    }
    fixed->m_KerningValues = {{{uint16_t('K'), uint16_t('y')}, -1.0f}, {{uint16_t(0xE9), uint16_t('K')}, 0.5f}};
    WriteFontSeed(*fixed, std::string(folder) + "/static_font");
    DeleteObject(fixed);

    // Dynamic fonts whose data is DejaVu Sans cut short.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<char> dejavu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t cut : {size_t(600), size_t(4096)})
    {
        Font* dynamic = NewFuzzFont();
        dynamic->SetName("dejavu");
        dynamic->m_ConvertCase = Font::kDynamicConvertCase;
        dynamic->m_FontSize = 16;
        dynamic->m_LineSpacing = 20;
        dynamic->m_Ascent = 12;
        dynamic->m_CharacterPadding = 1;
        dynamic->m_FontNames = {"Fuzz Sans"};
        dynamic->m_FontData.assign(dejavu.begin(), dejavu.begin() + std::min(cut, dejavu.size()));
        WriteFontSeed(*dynamic, std::string(folder) + "/dejavu_cut_" + std::to_string(cut));
        DeleteObject(dynamic);
    }
}

// Twenty characters: letters, a space, markup, a tab, a newline and characters above 127.
const char16_t kFuzzText[] = u"Ky<b>r</b>el\t\u00e9\u00fc\u4e2d a\nb";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzztext::StartTextEngine();
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteFontSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Font* font = NewFuzzFont();
    if (font == nullptr)
        return 0;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { font->ReadObject(transfer); });
    // References in the bytes name no loaded object here; a dynamic font gets a fresh atlas.
    font->m_DefaultMaterial = PPtr<Material>();
    font->m_FallbackFonts.clear();
    Texture2D* texture = nullptr;
    if (font->IsDynamic())
    {
        texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
        font->m_Texture = texture;
    }
    else
        font->m_Texture = PPtr<Texture>();
    font->AwakeAfterLoad(kDidLoadFromDisk);
    const int length = int(sizeof(kFuzzText) / sizeof(kFuzzText[0])) - 1;
    fuzztext::LayOutText(reinterpret_cast<const uint16_t*>(kFuzzText), length, font, 0, 40);
    fuzztext::LayOutText(reinterpret_cast<const uint16_t*>(kFuzzText), length, font, 24, 40);
    DeleteObject(font);
    if (texture != nullptr)
        DeleteObject(texture);
    return 0;
}
