// The game's master tables, in one run: reading the five tables the data tool writes (35 ghosts,
// their appear points and actions, 400 messages, the heal pickups) into their record classes as
// LoadMasters does once the text asset's bytes are in hand, against nlohmann's parse of the same
// texts into its document (goal: at most 2x).
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "game/JsonRecords.h"
#include "game/Masters.h"
#include "talvex/Talvex.h"
#include "tools/lib/GameMasterTexts.h"

static std::vector<std::string> s_Texts;

static void BM_LoadMasters(benchmark::State& state)
{
    TalvexClass* const classes[] = {TalvexClassOf<GhostData>(), TalvexClassOf<GhostAppearData>(), TalvexClassOf<GhostActionData>(),
                                    TalvexClassOf<MessageData>(), TalvexClassOf<HealItemData>()};
    for (auto _ : state)
    {
        for (size_t i = 0; i < s_Texts.size(); ++i)
            benchmark::DoNotOptimize(JsonRecords_Read(classes[i], s_Texts[i].data(), s_Texts[i].size()));
    }
}
BENCHMARK(BM_LoadMasters)->Unit(benchmark::kMicrosecond);

static void BM_NlohmannParse(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const std::string& text : s_Texts)
        {
            nlohmann::json document = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(document.size());
        }
    }
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMicrosecond);

void BenchSetUp()
{
    TalvexInitialize("TALVEX Root Domain");
    s_Texts = GameMasterTexts();
}
