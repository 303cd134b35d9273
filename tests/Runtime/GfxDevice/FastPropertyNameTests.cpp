/*
 * Checks how shader property names become integer ids and back, along with the built-in name
 * tables behind them. An id with its top two bits clear numbers an ordinary name; otherwise those
 * bits pick a table and the rest is a row in it. Names stay interned between tests, so the tests
 * compare ordinary ids with each other instead of expecting fixed numbers. Cleanup drops that
 * shared state, and each test interns the names it needs.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

namespace
{
int32_t Intern(const char* name)
{
    FastPropertyName p;
    return p.Init(name);
}
} // namespace

TEST(BuiltinShaderParams, TablesHoldEveryCanonicalNameOnce)
{
    const char* const* names = GetBuiltinShaderParamNames();
    std::set<std::string> seen;
    for (int i = 0; i < kBuiltinShaderParamNameCount; i++)
    {
        ASSERT_NE(nullptr, names[i]) << i;
        EXPECT_TRUE(seen.insert(names[i]).second) << names[i];
    }
    // The list joins the tables end to end: white at 1 and kyrel_MatrixV at 15 are row 0 of
    // theirs, and _glesFogParams, row 117 of the vectors that start at 45, stands at 45 + 117 =
    // 162.
    EXPECT_STREQ("kyrel_Scale", names[0]);
    EXPECT_STREQ("white", names[1]);
    EXPECT_STREQ("kyrel_MatrixV", names[15]);
    EXPECT_STREQ("glstate_matrix_mvp", names[30]);
    EXPECT_STREQ("kyrel_LightColor0", names[45]);
    EXPECT_STREQ("_glesFogParams", names[162]);

    // Each row reads back through its own table, and a row past the table is no name.
    struct Table
    {
        bool (*find)(const char*, int&);
        const char* (*get)(int);
        int count;
    };
    const Table tables[] = {
        {FindBuiltinVectorParam, GetBuiltinVectorName, kBuiltinVectorParamCount},
        {FindBuiltinMatrixParam, GetBuiltinMatrixName, kBuiltinMatrixParamCount},
        {FindBuiltinTexEnvParam, GetBuiltinTexEnvName, kBuiltinTexEnvParamCount},
        {FindBuiltinPerDrawMatrix, GetBuiltinPerDrawMatrixName, kBuiltinPerDrawMatrixCount},
        {FindBuiltinPerDrawVector, GetBuiltinPerDrawVectorName, kBuiltinPerDrawVectorCount},
    };
    for (const Table& t : tables)
    {
        for (int i = 0; i < t.count; i++)
        {
            int index = -1;
            ASSERT_TRUE(t.find(t.get(i), index)) << t.get(i);
            EXPECT_EQ(i, index);
        }
        EXPECT_EQ(nullptr, t.get(t.count));
        EXPECT_EQ(nullptr, t.get(-1));
    }
}

TEST(BuiltinShaderParams, LookupsByName)
{
    struct Case
    {
        bool (*find)(const char*, int&);
        const char* name;
        int expected; // -1: not in that table
    };
    // A name from another table is not found, and case matters: white is a TexEnv row but White is
    // not. kyrel_World2Shadow and kyrel_World2Shadow0 are two spellings of row 5.
    const Case cases[] = {
        {FindBuiltinVectorParam, "glstate_light2_position", 10},
        {FindBuiltinVectorParam, "glstate_light3_attenuation", 27},
        {FindBuiltinVectorParam, "_Time", 63},
        {FindBuiltinVectorParam, "kyrel_RandomRotation16_TexelSize", 100},
        {FindBuiltinVectorParam, "_glesFogParams", 117},
        {FindBuiltinVectorParam, "kyrel_MatrixV", -1},
        {FindBuiltinMatrixParam, "kyrel_World2Shadow", 5},
        {FindBuiltinMatrixParam, "kyrel_World2Shadow0", 5},
        {FindBuiltinMatrixParam, "kyrel_World2Shadow3", 8},
        {FindBuiltinMatrixParam, "_LightMatrix0", 14},
        {FindBuiltinMatrixParam, "glstate_matrix_mvp", -1},
        {FindBuiltinTexEnvParam, "kyrel_RandomRotation16", 13},
        {FindBuiltinTexEnvParam, "White", -1},
        {FindBuiltinPerDrawMatrix, "_glesNormalMatrix", 14},
        {FindBuiltinPerDrawMatrix, "glstate_matrix_texture3", 9},
        {FindBuiltinPerDrawVector, "kyrel_Scale", 0},
        {FindBuiltinPerDrawVector, "", -1},
    };
    for (const Case& c : cases)
    {
        int index = -1;
        EXPECT_EQ(c.expected >= 0, c.find(c.name, index)) << c.name;
        if (c.expected >= 0)
        {
            EXPECT_EQ(c.expected, index) << c.name;
        }
    }
}

TEST(FastPropertyName, BuiltinNamesCarryTheirTableRow)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* canonical;
    };
    // 0x4 marks a vector, 0x8 a matrix and 0xC a TexEnv entry: 0x4000000A is vector row 10.
    // Different spellings share an id, so GetName gives the table's canonical name and not the one
    // passed to Init.
    const Case cases[] = {
        {"white", 0xC0000000u, "white"},
        {"kyrel_RandomRotation16", 0xC000000Du, "kyrel_RandomRotation16"},
        {"kyrel_World2Shadow1", 0x80000006u, "_World2Shadow1"},
        {"kyrel_World2Shadow", 0x80000005u, "_World2Shadow"},
        {"kyrel_MatrixV", 0x80000000u, "kyrel_MatrixV"},
        {"glstate_light2_position", 0x4000000Au, "kyrel_LightPosition2"},
        {"kyrel_LightPosition2", 0x4000000Au, "kyrel_LightPosition2"},
        {"_WorldSpaceCameraPos", 0x40000023u, "_WorldSpaceCameraPos"},
    };
    for (const Case& c : cases)
    {
        FastPropertyName p;
        // Matrix and TexEnv ids are negative as int32_t, hence the casts.
        EXPECT_EQ(int32_t(c.id), p.Init(c.name)) << c.name;
        EXPECT_EQ(int32_t(c.id), p.index);
        EXPECT_TRUE(p.IsBuiltin());
        EXPECT_STREQ(c.canonical, p.GetName()) << c.name;
    }
    // Per-draw names are ordinary property names.
    FastPropertyName mvp;
    mvp.Init("glstate_matrix_mvp");
    EXPECT_FALSE(mvp.IsBuiltin());
    EXPECT_STREQ("glstate_matrix_mvp", mvp.GetName());
}

TEST(FastPropertyName, OrdinaryNamesAreNumberedInOrderOfFirstUse)
{
    const int32_t first = Intern("_OrdinaryFirstTestName");
    EXPECT_GE(first, 0);
    EXPECT_LT(first, kPropertyNameBuiltinVector);
    EXPECT_EQ(first, Intern("_OrdinaryFirstTestName"));
    const int32_t second = Intern("_OrdinarySecondTestName");
    // Interning the first name again used up no number, so the next new name gets the following
    // one.
    EXPECT_EQ(first + 1, second);
    const int32_t empty = Intern("");
    EXPECT_EQ(empty, Intern(""));
    EXPECT_STREQ("", FastPropertyName::GetName(empty));
    EXPECT_STREQ("_OrdinarySecondTestName", FastPropertyName::GetName(second));
}

TEST(FastPropertyName, UnknownIdsGiveTheUnknownText)
{
    Intern("_MainTex");
    // 0x3FFFFFFF is the largest ordinary id, just below the vector tag; a row equal to its table's
    // count is the first past the end.
    const int32_t unknownIds[] = {
        -1,
        0x3FFFFFFF,                                          // never issued
        int32_t(0x40000000u | kBuiltinVectorParamCount),   // rows past their tables
        int32_t(0x80000000u | kBuiltinMatrixParamCount),
        int32_t(0xC0000000u | kBuiltinTexEnvParamCount),
        int32_t(0xFFFFFFFEu),
    };
    for (int32_t id : unknownIds)
        EXPECT_STREQ("<noninit>", FastPropertyName::GetName(id)) << std::hex << id;
    EXPECT_STREQ("<noninit>", FastPropertyName().GetName());
}

TEST(FastPropertyName, HashIsTheLow28BitsOfCrc32)
{
    // Masking 0xCBF43926 with 0x0FFFFFFF drops the top four bits and leaves 0x0BF43926.
    EXPECT_EQ(0x0BF43926u, HashPropertyName("123456789")); // the CRC-32 check value 0xCBF43926
    EXPECT_EQ(0u, HashPropertyName(""));

    const int32_t color = Intern("_Color");
    EXPECT_EQ(color, FindPropertyNameByHash(HashPropertyName("_Color")));
    Intern("black");
    // Built-in names can be found by hash too, and give their tagged id; black is TexEnv row 1.
    EXPECT_EQ(int32_t(0xC0000001u), FindPropertyNameByHash(HashPropertyName("black")));
    EXPECT_EQ(-1, FindPropertyNameByHash(HashPropertyName("_NeverInternedName")));
}

TEST(FastPropertyName, CleanupStartsANewMapAndKeepsCounting)
{
    const int32_t oldId = Intern("_CleanupTestName");
    Intern("_Color");
    FastPropertyName::Cleanup();
    EXPECT_EQ(0, GetPropertyNameCount());
    EXPECT_FALSE(AreBuiltinShaderParamNamesInitialized());
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(oldId));
    EXPECT_EQ(-1, FindPropertyNameByHash(HashPropertyName("_Color")));

    // Numbering goes on after the cleanup, so an id kept from before can't come to mean a new
    // name. This first use also sets up the built-in names again.
    const int32_t newId = Intern("_CleanupTestName");
    EXPECT_GT(newId, oldId);
    EXPECT_TRUE(AreBuiltinShaderParamNamesInitialized());
    // Built-in ids come from table rows and not from the counter, so they are the same after a
    // cleanup.
    EXPECT_EQ(int32_t(0x80000006u), Intern("kyrel_World2Shadow1"));
    EXPECT_STREQ("_CleanupTestName", FastPropertyName::GetName(newId));
}
