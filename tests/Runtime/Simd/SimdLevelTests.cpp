#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "Runtime/Simd/SimdLevel.h"
#include "tests/support/SimdLevels.h"

namespace
{
SimdLevel Lower(SimdLevel a, SimdLevel b)
{
    return a < b ? a : b;
}

// What this program prints from TheTestCapHoldsFromTheNextQuestion when started again with
// KYREL_SIMD set.
std::string RunWithEnvironment(const std::string& value)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return "no program path";
    self[length] = '\0';
    // Without the shard and report settings ctest gives this process.
    const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT KYREL_SIMD='" +
                                value + "' '" + self +
                                "' --gtest_filter=SimdLevel.TheTestCapHoldsFromTheNextQuestion 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}
} // namespace

TEST(SimdLevel, NamesReadBackInAnyCase)
{
    for (SimdLevel level : {SimdLevel::kPlain, SimdLevel::kSSSE3, SimdLevel::kAVX2, SimdLevel::kAVX512})
    {
        SimdLevel read = SimdLevel::kPlain;
        EXPECT_TRUE(ParseSimdLevelName(GetSimdLevelName(level), read));
        EXPECT_EQ(level, read);
    }
    SimdLevel read = SimdLevel::kPlain;
    EXPECT_TRUE(ParseSimdLevelName("AVX2", read));
    EXPECT_EQ(SimdLevel::kAVX2, read);
    for (const char* text : {"", "avx", "avx5120", "plain ", "sse2"})
        EXPECT_FALSE(ParseSimdLevelName(text, read)) << '"' << text << '"';
}

// The test cap lowers the level in force at once, never raises it above what the processor and
// the environment give, and lifts again.
TEST(SimdLevel, TheTestCapHoldsFromTheNextQuestion)
{
    // The line the test below reads from this program started again.
    std::printf("level in force: %s (the processor's: %s)\n", GetSimdLevelName(GetSimdLevel()), GetSimdLevelName(GetProcessorSimdLevel()));
    const SimdLevel available = GetAvailableSimdLevel();
    EXPECT_LE(available, GetProcessorSimdLevel());
    EXPECT_EQ(available, GetSimdLevel());
    for (SimdLevel cap : {SimdLevel::kPlain, SimdLevel::kSSSE3, SimdLevel::kAVX2, SimdLevel::kAVX512})
    {
        simdtest::ScopedSimdLevel scoped(cap);
        EXPECT_EQ(Lower(cap, available), GetSimdLevel()) << GetSimdLevelName(cap);
        EXPECT_EQ(cap >= SimdLevel::kAVX2 && available >= SimdLevel::kAVX2, SimdLevelAtLeast(SimdLevel::kAVX2));
    }
    EXPECT_EQ(SimdLevel::kAVX512, SetSimdLevelCapForTesting(SimdLevel::kPlain)) << "no cap outside the scopes";
    EXPECT_EQ(SimdLevel::kPlain, SetSimdLevelCapForTesting(SimdLevel::kAVX512));
    EXPECT_EQ(available, GetSimdLevel());
}

// KYREL_SIMD caps the level for the whole process, the test cap working under it; a value it
// does not know is reported and caps nothing.
TEST(SimdLevel, TheEnvironmentCapsTheLevel)
{
    const SimdLevel processor = GetProcessorSimdLevel();
    const struct
    {
        const char* value;
        SimdLevel expected;
        bool reported;
    } cases[] = {
        {"plain", SimdLevel::kPlain, false},
        {"SSSE3", Lower(SimdLevel::kSSSE3, processor), false},
        {"avx2", Lower(SimdLevel::kAVX2, processor), false},
        {"avx512", processor, false},
        {"avx", processor, true},
    };
    for (const auto& c : cases)
    {
        const std::string output = RunWithEnvironment(c.value);
        EXPECT_NE(std::string::npos, output.find(std::string("level in force: ") + GetSimdLevelName(c.expected) + " "))
            << c.value << ":\n" << output;
        EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test.")) << c.value << ":\n" << output;
        EXPECT_EQ(c.reported, output.find("KYREL_SIMD=avx is none of plain, ssse3, avx2, avx512: ignored") != std::string::npos)
            << c.value << ":\n" << output;
    }
}
