// Keywords, the error set, tags, render queues and light modes, the small helpers, the
// rendering pipeline's interface and the CGProgram asset.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtility.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FakeRenderingPipeline.h"

// ---- Keywords ----------------------------------------------------------------------------------

class ShaderKeywords : public ::testing::Test
{
protected:
    // The keyword table is global. Starting from the built-ins alone is what makes the exact
    // indices below predictable.
    void SetUp() override { ShaderKeywordMap::Cleanup(); }
    // Also cleans up afterwards, because one test fills the table completely and would leave no
    // room for others in the process.
    void TearDown() override { ShaderKeywordMap::Cleanup(); }
};

// Built-ins take 0 to 18 whatever order they are asked in, and new names count on from 19. Asking
// again returns the same index, and "spot" is a new name beside "SPOT".
TEST_F(ShaderKeywords, BuiltinsHoldTheirIndicesAndNewNamesFollow)
{
    EXPECT_EQ(13, ShaderKeywordMap::Create("LIGHTMAP_ON"));
    EXPECT_EQ(0, ShaderKeywordMap::Create("SPOT"));
    EXPECT_EQ(18, ShaderKeywordMap::Create("HDR_LIGHT_PREPASS_ON"));
    EXPECT_EQ(19, ShaderKeywordMap::Create("MY_KEYWORD"));
    EXPECT_EQ(20, ShaderKeywordMap::Create("spot")) << "names are case-sensitive";
    EXPECT_EQ(19, ShaderKeywordMap::Create("MY_KEYWORD"));

    ShaderKeywordMap::Cleanup();
    EXPECT_EQ(0, ShaderKeywordMap::Create("SPOT"));
    EXPECT_EQ(19, ShaderKeywordMap::Create("OTHER")) << "names of before the clean-up are gone";
}

TEST_F(ShaderKeywords, TheSixtyFifthKeywordIsRefusedAndNeverBecomesBitZero)
{
    // Fills the remaining slots, 19 to 63, so that the next new name is the first without a bit in
    // the 64-bit mask.
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(i, ShaderKeywordMap::Create(("K" + std::to_string(i)).c_str()));
    EXPECT_EQ(64, ShaderKeywordMap::GetCount());
    EXPECT_EQ(kInvalidShaderKeyword, ShaderKeywordMap::Create("ONE_TOO_MANY"));
    // Asked a second time to show that a refusal leaves no trace. Names already stored, such as
    // K63, are still found in a full table.
    EXPECT_EQ(kInvalidShaderKeyword, ShaderKeywordMap::Create("ONE_TOO_MANY"));
    EXPECT_EQ(64, ShaderKeywordMap::GetCount()) << "the refused name is not stored";
    EXPECT_EQ(63, ShaderKeywordMap::Create("K63"));

    ShaderKeywordSet set;
    // An index out of range must be ignored. Used in a shift without a check, it could switch on
    // the bit of some real keyword.
    set.Enable(kInvalidShaderKeyword);
    set.Enable(-1);
    EXPECT_EQ(0u, set.GetMask());
    EXPECT_FALSE(set.IsEnabled(0));
    set.Enable(63);
    set.Enable(0);
    // Bits 63 and 0 together. The top bit only comes out right if the shift is done in 64 bits.
    EXPECT_EQ(0x8000000000000001ull, set.GetMask());
    set.Disable(0);
    EXPECT_TRUE(set.IsEnabled(63));
    EXPECT_FALSE(set.IsEnabled(0));
}

// ---- Error set ---------------------------------------------------------------------------------

TEST(ShaderErrorSet, OrdersErrorsFirstThenByLineAndDropsDuplicates)
{
    ShaderErrors errors;
    // The same warning twice is kept once, and warnings alone do not count as errors.
    errors.AddError("w late", 9, true);
    errors.AddError("w late", 9, true);
    EXPECT_FALSE(errors.HasErrors()) << "warnings only";
    errors.AddError("e b", 3, false);
    errors.AddError("e a", 3, false);
    errors.AddError("e early", 1, false);
    ShaderError platformSpecific;
    platformSpecific.message = "e a";
    platformSpecific.line = 3;
    // Message and line equal an earlier error and only the platform differs, which is enough to
    // make it a separate entry.
    platformSpecific.platform = 2;
    errors.AddError(platformSpecific);
    EXPECT_TRUE(errors.HasErrors());

    std::string order;
    for (const ShaderError& e : errors.GetErrors())
        order += std::string(e.message.c_str()) + "@" + std::to_string(e.line) + "/" + std::to_string(e.platform) + ";";
    EXPECT_EQ("e early@1/-1;e a@3/-1;e b@3/-1;e a@3/2;w late@9/-1;", order);
    errors.Clear();
    EXPECT_TRUE(errors.IsEmpty());
}

// ---- Tags, queues and light modes --------------------------------------------------------------

TEST(ShaderTags, InternCaseInsensitivelyKeepingTheFirstSpelling)
{
    // The first request fixes the spelling that is given back. Later ones in other cases find the
    // same ID.
    const int id = GetShaderTagID("FIRSTSPELLING");
    EXPECT_EQ(id, GetShaderTagID("FirstSpelling"));
    EXPECT_EQ("FIRSTSPELLING", GetShaderTagName(id));
    EXPECT_EQ(GetShaderTagID("lightmode"), GetShaderTagLightModeID());
    const int next = GetShaderTagID("a tag never seen before");
    // An ID far beyond the newest one has not been handed out, so its name is the fixed
    // placeholder text.
    EXPECT_EQ("<unknown tag>", GetShaderTagName(next + 1000));
}

TEST(ShaderTags, RenderQueueTexts)
{
    struct QueueRow
    {
        const char* text;
        bool parses;
        int queue;
    };
    // A queue name in any case may be followed by a signed or spaced offset: "transparent-10" is
    // 3000 - 10 and "Overlay 5" is 4000 + 5. In "+0x" the number ends at the "x". A bare number, a
    // sign without digits or letters after the name are refused.
    const QueueRow rows[] = {
        {"Geometry", true, 2000},
        {"geometry", true, 2000},
        {"Geometry+1", true, 2001},
        {"transparent-10", true, 2990},
        {"Overlay 5", true, 4005},
        {"AlphaTest", true, 2450},
        {"Background+0x", true, 1000},
        {"2000", false, 0},
        {"Geometry+", false, 0},
        {"GeometryLast", false, 0},
        {"Opaque", false, 0},
    };
    for (const QueueRow& row : rows)
    {
        // The marker value shows that a refused text leaves the caller's variable unwritten.
        int queue = -77;
        EXPECT_EQ(row.parses, ParseRenderQueue(row.text, &queue)) << row.text;
        EXPECT_EQ(row.parses ? row.queue : -77, queue) << row.text;
    }
}

TEST(ShaderTags, AQueueOffsetBeyondThirtyTwoBitsIsClampedAndReported)
{
    ConsoleCapture capture;
    int queue = 0;
    // 2000 + 2147483647 does not fit into 32 bits, so the sum is clamped to the largest int and
    // not wrapped to a negative queue.
    EXPECT_TRUE(ParseRenderQueue("Geometry+2147483647", &queue));
    EXPECT_EQ(2147483647, queue);
    EXPECT_TRUE(capture.Contains("Render queue out of range: 'Geometry+2147483647' (clamped to 2147483647)")) << capture.Text();
    capture.Clear();
    // This offset does not even fit into 64 bits, so reading the digits must cope with overflow
    // before the base of 1000 is added.
    EXPECT_TRUE(ParseRenderQueue("Background-99999999999999999999", &queue));
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit
    // into an int.
    EXPECT_EQ(-2147483647 - 1, queue);
    EXPECT_TRUE(capture.Contains("Render queue out of range")) << capture.Text();
    capture.Clear();
    EXPECT_TRUE(ParseRenderQueue("Overlay+1", &queue));
    EXPECT_EQ("", capture.Text());
}

TEST(ShaderTags, LightModeOfAPass)
{
    const int lightMode = GetShaderTagLightModeID();
    const int options = GetShaderTagRequireOptionsID();
    struct LightRow
    {
        const char* mode;    // null: no LightMode tag
        const char* options; // null: no RequireOptions tag
        bool lighting;
        int expected;
        uint32_t word;
    };
    // The word holds the light mode in its upper half and the option in bit 0, so ForwardBase with
    // SoftVegetation is 0x40001. Without a mode tag, lighting selects Vertex, otherwise Always.
    // The option is found inside a longer text and in any case. An unknown mode is reported and
    // becomes Always, even with lighting on.
    const LightRow rows[] = {
        {nullptr, nullptr, true, kLightModeVertex, 0x10000},
        {nullptr, nullptr, false, kLightModeAlways, 0},
        {"Vertexlm", nullptr, false, kLightModeVertexLM, 0x20000},
        {"ShadowCollector", nullptr, true, kLightModeShadowCollector, 0x90000},
        {"ForwardBase", "SoftVegetation", false, kLightModeForwardBase, 0x40001},
        {nullptr, "xsoftvegetationX", false, kLightModeAlways, 1},
        {"Deferred", nullptr, true, kLightModeAlways, 0},
    };
    for (const LightRow& row : rows)
    {
        ShaderTagMap tags;
        if (row.mode != nullptr)
            tags[lightMode] = GetShaderTagID(row.mode);
        if (row.options != nullptr)
            tags[options] = GetShaderTagID(row.options);
        ConsoleCapture capture;
        // Starts with all bits set, so the rows that expect 0 fail unless the function writes the
        // word.
        uint32_t word = 0xFFFFFFFF;
        EXPECT_EQ(row.expected, ComputePassLightMode(tags, row.lighting, &word)) << (row.mode ? row.mode : "-");
        EXPECT_EQ(row.word, word) << (row.mode ? row.mode : "-");
        const bool invalid = row.mode != nullptr && std::string(row.mode) == "Deferred";
        EXPECT_EQ(invalid, capture.Contains("Invalid lightMode: Deferred")) << capture.Text();
    }
}

// ---- Helpers -----------------------------------------------------------------------------------

TEST(ShaderUtility, ChannelNamesAndUpperCase)
{
    // Only ASCII letters change. The last two bytes form one UTF-8 letter and must pass through
    // untouched.
    EXPECT_EQ("ABC_Z1\xC3\xA9", ToUpperAscii("aBc_z1\xC3\xA9"));
    const struct
    {
        const char* name;
        int channel;
    } rows[] = {{"vertex", 0}, {"Normal", 1}, {"COLOR", 2}, {"texcoord", 3}, {"TexCoord1", 4},
                {"tangent", 5}, {"texcoord0", -1}, {"color0", -1}, {"", -1}};
    for (const auto& row : rows)
        EXPECT_EQ(row.channel, GetShaderChannelFromName(row.name)) << row.name;
}

TEST(RenderingServices, DefaultsWithoutAPipelineAndAnInstalledOne)
{
    ASSERT_EQ(nullptr, GetRenderingPipeline());
    EXPECT_EQ(nullptr, GetCurrentCameraOrNull());
    const RectInt empty = GetCurrentWindowRect();
    EXPECT_EQ(0, empty.width);
    EXPECT_EQ(0, GetSceneFogMode());
    EXPECT_TRUE(IsStencilSwitchOn());

    FakeRenderingPipeline pipeline;
    // The camera pointer is only compared with null and not followed, so any address will do.
    pipeline.currentCamera = reinterpret_cast<Camera*>(&pipeline);
    pipeline.windowRect = RectInt{1, 2, 640, 480};
    SetRenderingPipeline(&pipeline);
    EXPECT_NE(nullptr, GetCurrentCameraOrNull());
    EXPECT_EQ(640, GetCurrentWindowRect().width);
    // One call for the camera and one for the window: each query asks the installed pipeline
    // afresh.
    EXPECT_EQ(2, pipeline.calls);
    // The pipeline is a local object, so it has to be uninstalled before it goes out of scope.
    SetRenderingPipeline(nullptr);

    SetStencilSwitch(false);
    SetSceneFogMode(3);
    EXPECT_FALSE(IsStencilSwitchOn());
    EXPECT_EQ(3, GetSceneFogMode());
    // The switch and the fog mode are global, so the defaults checked at the top are put back for
    // later tests.
    SetStencilSwitch(true);
    SetSceneFogMode(0);
}

// ---- CGProgram ---------------------------------------------------------------------------------

class CGProgramAsset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, but the class is registered and the tables are built once
        // per process.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            CGProgram::RegisterClass();
            BuildClassTables();
        }
    }
};

TEST_F(CGProgramAsset, RegistersOnTopOfTheTextAssetInPlaceOfItsPlaceholder)
{
    const ClassRecord* record = ClassRecordForId(kClassID_CGProgram);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("CGProgram", record->name);
    ASSERT_NE(nullptr, record->base) << "registering the class registers its base first";
    EXPECT_EQ(kClassID_TextAsset, record->base->classID);
    EXPECT_EQ("TextAsset", record->base->name);
    EXPECT_TRUE(IsDerivedFrom(kClassID_CGProgram, kClassID_NamedObject));
    // The registered size is that of CGProgram itself and not of its base, so an allocation by
    // class ID has room for the added text.
    EXPECT_EQ(int(sizeof(CGProgram)), record->instanceSize);
    // The engine's class list takes these in place of the placeholders.
    EXPECT_EQ(&CGProgram::RegisterClassCallbacks, GetBuiltClassCallbacks(kClassID_CGProgram));
    EXPECT_EQ(&TextAsset::RegisterClassCallbacks, GetBuiltClassCallbacks(kClassID_TextAsset));
    EXPECT_NE(nullptr, GetBuiltClassCallbacks(kClassID_Shader));
}

TEST_F(CGProgramAsset, SerializesExactlyLikeATextAssetAndKeepsItsExtraTextEmpty)
{
    CGProgram* source = static_cast<CGProgram*>(CreateObjectByClassId(kClassID_CGProgram, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, source);
    source->SetName("prog");
    source->SetText(EngineString("abcde"));
    source->SetPathName(EngineString("p"));
    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*source, bytes, 0);
    // name (4 + 4 + 0 padding), script (4 + 5 + 3), path (4 + 1 + 3)
    EXPECT_EQ(8u + 12u + 8u, bytes.size());

    TextAsset* plain = static_cast<TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, plain);
    // Bytes written by the derived class are read as the base class, which works only if both have
    // the same layout.
    ReadObjectFromArray(*plain, bytes, 0);
    EXPECT_EQ("abcde", plain->GetScript());
    EXPECT_EQ("p", plain->GetPathName());
    EXPECT_EQ("", plain->GetScriptClassName());

    CGProgram* copy = static_cast<CGProgram*>(CreateObjectByClassId(kClassID_CGProgram, 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectFromArray(*copy, bytes, 0);
    EXPECT_EQ("abcde", copy->GetScript());
    EXPECT_STREQ("prog", copy->GetName());
    // Nothing in the data fills the extra text, so it stays empty after reading.
    EXPECT_EQ("", copy->GetExtraText());
    EXPECT_EQ(kClassID_CGProgram, copy->GetClassID());

    // The objects were created by class ID and belong to the test, so it deletes all three.
    DeleteObject(source);
    DeleteObject(plain);
    DeleteObject(copy);
}
