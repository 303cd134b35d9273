// Interning a shader property name that is already known (what every module does when it
// looks a name up again) against a lookup in a plain std::map<std::string, int>. Both maps
// hold the same names: the built-in ones plus a few hundred ordinary ones. Interning should
// cost at most 1.2 times the map lookup.
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

namespace
{
std::vector<std::string> MakeNames()
{
    std::vector<std::string> names;
    const char* const* builtin = GetBuiltinShaderParamNames();
    for (int i = 0; i < kBuiltinShaderParamNameCount; i++)
        names.push_back(builtin[i]);
    for (int i = 0; i < 300; i++)
        names.push_back("_BenchProperty" + std::to_string(i * 7919 % 1000));
    return names;
}

const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = MakeNames();
    return names;
}

void BM_FastPropertyNameInitKnown(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    for (const std::string& n : names)
        FastPropertyName().Init(n.c_str());
    size_t i = 0;
    for (auto _ : state)
    {
        FastPropertyName p;
        benchmark::DoNotOptimize(p.Init(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_FastPropertyNameInitKnown);

void BM_StdMapStringFind(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    std::map<std::string, int> map;
    int id = 0;
    for (const std::string& n : names)
        map.emplace(n, id++);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_StdMapStringFind);
} // namespace
