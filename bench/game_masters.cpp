// The game's master tables, in one run: reading the five tables the data tool writes (35 ghosts,
// their appear points and actions, 400 messages, the heal pickups) into their record classes as
// LoadMasters does once the text asset's bytes are in hand, against nlohmann's parse of the same
// texts into its document (goal: at most 2x); and reading a 100-record server information
// document into InfoData records against nlohmann's parse of it, in the same iterations (counter
// x_nlohmann; goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <chrono>
#include "bench/support/BenchMain.h"
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "game/JsonRecords.h"
#include "game/Masters.h"
#include "game/ServerInfo.h"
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

static void BM_InfoRead(benchmark::State& state)
{
    std::string text = "[";
    for (int i = 0; i < 100; ++i)
        text += std::string(i > 0 ? ", " : "") + "{\"dispad\": " + std::to_string(i % 3) + ", \"appver\": \"1." + std::to_string(i) +
                "\", \"os\": \"" + (i % 2 != 0 ? "iOS" : "Android") + "\"}";
    text += "]";
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ServerInfo_Read(text.data(), text.size()));
        const auto middle = std::chrono::steady_clock::now();
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document.size());
        const auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["x_nlohmann"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["read_us"] = ours * 1e6 / double(state.iterations());
}
BENCHMARK(BM_InfoRead)->Unit(benchmark::kMicrosecond);

void BenchSetUp()
{
    TalvexInitialize("TALVEX Root Domain");
    s_Texts = GameMasterTexts();
}
