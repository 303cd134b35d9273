// Text: the generator cache and the dynamic glyph atlas, in DejaVu Sans at 16 pixels on the
// null device. Goals: a cache hit for a 200-character text at least 50 times faster than
// laying the text out anew; packing the 95 printable ASCII glyphs into a fresh atlas at most
// 1.5 times as long as FreeType loading and rendering the same glyphs alone.
//
//   BM_TextCacheHit        TextGeneratorCache::Get of a 200-character text already cached
//                          (64 hits a sample); counter x_faster = TextLayout of the same text
//                          (Prepare and Layout, glyphs already in the atlas) / one hit, taken
//                          alternately
//   BM_TextLayoutAnew      that layout alone
//   BM_GlyphAtlasPack      a fresh atlas (ResetCachedTexture) and RequestCharactersInTexture of
//                          the 95 glyphs; counter x_slower = atlas time / FreeType time, taken
//                          alternately
//   BM_FreeTypeGlyphsOnly  FT_Load_Glyph and FT_Render_Glyph of the same 95 glyphs (indices
//                          looked up and the size set once, ahead)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/IMGUI/TextLayout.h"
#include "Runtime/IMGUI/UTF16String.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "bench/support/BenchMain.h"

namespace
{
typedef std::chrono::steady_clock TextClock;
const char* const kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kTextFontSize = 16;
const int kHitsPerSample = 64;

Font* s_TextFont = nullptr;
std::u16string s_Text200;
std::u16string s_Ascii95;
std::vector<UIVertex> s_TextVertices;
FT_Library s_FreeType = nullptr;
FT_Face s_FreeTypeFace = nullptr;
std::vector<FT_UInt> s_AsciiGlyphIndices;

TextGeneratorCacheEntry* CachedText()
{
    UTF16String text;
    text.Borrow(reinterpret_cast<const uint16_t*>(s_Text200.data()), int(s_Text200.size()));
    return TextGeneratorCache::Get(text, s_TextFont, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 400.0f, 4, 1, 0);
}

void LayOutTextAnew()
{
    TextLayoutSettings settings;
    settings.text = reinterpret_cast<const uint16_t*>(s_Text200.data());
    settings.length = int(s_Text200.size());
    settings.font = s_TextFont;
    settings.wrapWidth = 400.0f;
    settings.maxHeight = 1e30f;
    settings.vertices = s_TextVertices.data();
    settings.vertexCount = int(s_TextVertices.size());
    TextLayout layout(settings);
    layout.Prepare();
    layout.Layout();
    benchmark::DoNotOptimize(layout.indices[0].data());
}

void BM_TextCacheHit(benchmark::State& state)
{
    double hitSeconds = 0.0, layoutSeconds = 0.0;
    for (auto _ : state)
    {
        const TextClock::time_point a = TextClock::now();
        for (int i = 0; i < kHitsPerSample; i++)
            benchmark::DoNotOptimize(CachedText());
        const TextClock::time_point b = TextClock::now();
        state.PauseTiming();
        LayOutTextAnew();
        const TextClock::time_point c = TextClock::now();
        state.ResumeTiming();
        hitSeconds += std::chrono::duration<double>(b - a).count() / kHitsPerSample;
        layoutSeconds += std::chrono::duration<double>(c - b).count();
    }
    state.counters["x_faster"] = hitSeconds > 0.0 ? layoutSeconds / hitSeconds : 0.0;
}
BENCHMARK(BM_TextCacheHit)->Unit(benchmark::kMicrosecond);

void BM_TextLayoutAnew(benchmark::State& state)
{
    for (auto _ : state)
        LayOutTextAnew();
}
BENCHMARK(BM_TextLayoutAnew)->Unit(benchmark::kMicrosecond);

void PackAsciiIntoFreshAtlas()
{
    s_TextFont->ResetCachedTexture();
    s_TextFont->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(s_Ascii95.data()), int(s_Ascii95.size()), kTextFontSize, 0);
}

void RenderAsciiWithFreeTypeOnly()
{
    const FT_Int32 flags = GetFreeTypeLoadFlags(0);
    for (FT_UInt index : s_AsciiGlyphIndices)
    {
        FT_Load_Glyph(s_FreeTypeFace, index, flags);
        FT_Render_Glyph(s_FreeTypeFace->glyph, FT_Render_Mode((flags >> 16) & 15));
        benchmark::DoNotOptimize(s_FreeTypeFace->glyph->bitmap.buffer);
    }
}

void BM_GlyphAtlasPack(benchmark::State& state)
{
    double atlasSeconds = 0.0, freeTypeSeconds = 0.0;
    for (auto _ : state)
    {
        const TextClock::time_point a = TextClock::now();
        PackAsciiIntoFreshAtlas();
        const TextClock::time_point b = TextClock::now();
        state.PauseTiming();
        RenderAsciiWithFreeTypeOnly();
        const TextClock::time_point c = TextClock::now();
        state.ResumeTiming();
        atlasSeconds += std::chrono::duration<double>(b - a).count();
        freeTypeSeconds += std::chrono::duration<double>(c - b).count();
    }
    state.counters["x_slower"] = freeTypeSeconds > 0.0 ? atlasSeconds / freeTypeSeconds : 0.0;
}
BENCHMARK(BM_GlyphAtlasPack)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeGlyphsOnly(benchmark::State& state)
{
    for (auto _ : state)
        RenderAsciiWithFreeTypeOnly();
}
BENCHMARK(BM_FreeTypeGlyphsOnly)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    NullGfxDevice* device = new NullGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    GetGraphicsCaps().maxTextureSize = 4096;
    Texture2D::RegisterClass(); // registers its bases first
    Mesh::RegisterClass();
    Font::RegisterClass();
    BuildClassTables();
    InitFontEngine();

    std::ifstream in(kDejaVuPath, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty())
    {
        fprintf(stderr, "text: %s is missing (fonts-dejavu-core)\n", kDejaVuPath);
        exit(1);
    }
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    s_TextFont = static_cast<Font*>(CreateObjectByClassId(kClassID_Font, 0, kMemFont, kCreateObjectDefault));
    s_TextFont->m_ConvertCase = Font::kDynamicConvertCase;
    s_TextFont->m_FontSize = kTextFontSize;
    s_TextFont->m_LineSpacing = kTextFontSize * 1.25f;
    s_TextFont->m_Ascent = kTextFontSize * 0.75f;
    s_TextFont->m_Texture = texture;
    s_TextFont->m_FontData = data;
    s_TextFont->m_FontNames = {"DejaVu Sans"};
    s_TextFont->AwakeAfterLoad(kDidLoadFromDisk);

    for (char16_t c = 32; c < 127; c++)
        s_Ascii95.push_back(c);
    // Words of varied length over the printable range, 200 characters in all.
    for (int i = 0; s_Text200.size() < 200; i++)
        s_Text200.push_back((i % 7 == 6) ? u' ' : char16_t(u'!' + (i * 37) % 94));
    s_TextVertices.resize(s_Text200.size() * 4 + 4);
    // The text's glyphs go into the atlas, and its entry into the cache, before timing.
    LayOutTextAnew();
    if (CachedText() == nullptr || TextGeneratorCache::GetEntryCount() != 1)
    {
        fprintf(stderr, "text: the text did not enter the cache\n");
        exit(1);
    }

    if (FT_Init_FreeType(&s_FreeType) != 0 || FT_New_Face(s_FreeType, kDejaVuPath, 0, &s_FreeTypeFace) != 0 ||
        FT_Set_Char_Size(s_FreeTypeFace, 0, kTextFontSize * 64, 72, 72) != 0)
    {
        fprintf(stderr, "text: FreeType cannot open %s\n", kDejaVuPath);
        exit(1);
    }
    for (char16_t c : s_Ascii95)
        s_AsciiGlyphIndices.push_back(FT_Get_Char_Index(s_FreeTypeFace, c));
}

void BenchTearDown()
{
    FlushTextGeneratorCache();
    FT_Done_Face(s_FreeTypeFace);
    FT_Done_FreeType(s_FreeType);
}
