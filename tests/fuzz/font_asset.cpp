// libFuzzer target: a Font read from fuzzed bytes (its binary serialized form). A dynamic
// font's data is opened by FreeType; 20 characters are then requested and laid out, with
// markup, at the font's own size and at a size of its own, and the objects are deleted.
// The device's texture limit is kept small so glyph sizes from the bytes stay cheap.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write seed records (from the project's
// writer) there at start-up (tests/fuzz/corpus/font_asset/ holds them).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/IMGUI/TextLayout.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tests/fuzz/FuzzRead.h"

namespace
{
int QuietFontConsole(int, const char*, va_list)
{
    return 0;
}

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

void LayOutFuzzText(Font* font, int pixelSize)
{
    // Twenty characters: letters, a space, markup, a tab, a newline and characters above 127.
    static const char16_t kText[] = u"Ky<b>r</b>el\t\u00e9\u00fc\u4e2d a\nb";
    const int length = int(sizeof(kText) / sizeof(kText[0])) - 1;
    std::vector<UIVertex> vertices(size_t(length) * 4 + 4);
    TextLayoutSettings settings;
    settings.text = reinterpret_cast<const uint16_t*>(kText);
    settings.length = length;
    settings.font = font;
    settings.pixelSize = pixelSize;
    settings.wrapWidth = 40;
    settings.maxHeight = 1e6f;
    settings.richText = true;
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    if (layout.Prepare())
        layout.Layout();
    layout.GetBounds();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietFontConsole);
    NullGfxDevice* device = new NullGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    GetGraphicsCaps().maxTextureSize = 512;
    Texture2D::RegisterClass(); // registers its bases first
    Font::RegisterClass();
    BuildClassTables();
    if (!IsFontEngineAvailable())
        InitFontEngine();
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
    LayOutFuzzText(font, 0);
    LayOutFuzzText(font, 24);
    DeleteObject(font);
    if (texture != nullptr)
        DeleteObject(texture);
    return 0;
}
