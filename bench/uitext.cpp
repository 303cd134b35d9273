// The UI library's text, over the started scripting runtime on the null device, in DejaVu Sans at
// 16 pixels:
//
//   BM_TextOnFillVBO          Text.OnFillVBO of a 1,000-character paragraph wrapped in a 400-unit
//                             rect (its generator invalidated first, so it lays the text out
//                             anew), into one kept list; /0 on a canvas of scale 1, /1 of scale 2
//                             (where every vertex is scaled to units)
//   BM_GeneratorPopulateOnly  TextGenerator.Populate of the same paragraph and settings alone
//                             (invalidated first the same way), /0 and /1 as above
//   goal: OnFillVBO at most 1.2 times Populate alone
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "bench/support/BenchUIObjects.h"
#include "scripting/ui/Text.h"
#include "talvex/TalvexContainers.h"

namespace uitextbench
{
namespace KE = KyrelEngine;
using namespace KyrelEngine::UI;

TalvexGCVector<Text*> s_Paragraph;
TalvexGCVector<KE::TextGenerator*> s_Alone;
TalvexGCVector<TalvexString*> s_String;
std::vector<KE::TextGenerationSettings> s_Settings;
VertexList* s_Vbo = nullptr;

std::string Paragraph()
{
    const char* const words[] = {"the", "ghost", "drifts", "over", "quiet", "rooftops,", "glowing", "faintly", "while", "Kyrel",
                                 "counts", "every", "tap."};
    std::string text;
    for (size_t i = 0; text.size() < 1000; ++i)
        text += std::string(words[i % 13]) + " ";
    text.resize(1000);
    return text;
}
} // namespace uitextbench

using namespace uitextbench;

static void BM_TextOnFillVBO(benchmark::State& state)
{
    Text* text = s_Paragraph[size_t(state.range(0))];
    KE::TextGenerator* generator = text->cachedTextGenerator();
    for (auto _ : state)
    {
        KE::TextGenerator_Invalidate(generator);
        TalvexList_Clear(s_Vbo);
        text->Graphic::OnFillVBO(s_Vbo);
        benchmark::DoNotOptimize(TalvexList_get_Count(s_Vbo));
    }
}
BENCHMARK(BM_TextOnFillVBO)->Arg(0)->Arg(1);

static void BM_GeneratorPopulateOnly(benchmark::State& state)
{
    const size_t which = size_t(state.range(0));
    KE::TextGenerator* generator = s_Alone[which];
    for (auto _ : state)
    {
        KE::TextGenerator_Invalidate(generator);
        benchmark::DoNotOptimize(KE::TextGenerator_Populate(generator, s_String[which], s_Settings[which]));
    }
}
BENCHMARK(BM_GeneratorPopulateOnly)->Arg(0)->Arg(1);

void BenchSetUp()
{
    StartUITextBench(1024.0f, 1024.0f);
    s_Vbo = TalvexList_New<KE::UIVertex>(300);
    KE::Font* font = BenchDejaVuSans("uitext");
    for (float scale : {1.0f, 2.0f})
    {
        KE::GameObject* root = BenchUIObject("Canvas", nullptr, KE::Vector2{1024.0f, 1024.0f});
        KE::Canvas_set_scaleFactor(TalvexCast<KE::Canvas>(KE::GameObject_AddComponent(root, TalvexStringNew("Canvas"))), scale);
        Text* text = KE::GameObject_AddComponent<Text>(BenchUIObject("Paragraph", root, KE::Vector2{400.0f, 1000.0f}));
        text->set_font(font);
        text->set_fontSize(16);
        text->set_textUtf8(Paragraph().c_str());
        s_Paragraph.push_back(text);
        // The paragraph's glyphs are in the atlas before either benchmark lays it out.
        TalvexList_Clear(s_Vbo);
        text->Graphic::OnFillVBO(s_Vbo);
        s_String.push_back(text->text());
        const KE::Rect rect = KE::RectTransform_get_rect(text->rectTransform());
        s_Settings.push_back(text->GetGenerationSettings(KE::Vector2{rect.m_Width, rect.m_Height}));
        s_Alone.push_back(KE::TextGenerator_New(1000));
    }
}
