// Property IDs from managed strings: null, repeats, built-in names and non-ASCII names.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Talvex/ScriptingPropertyID.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "tests/Runtime/Talvex/Bridge/BridgeFixture.h"

using bridgetest::ScriptBridge;

TEST_F(ScriptBridge, PropertyIDOfNullIsNoneAndInternsNothing)
{
    FastPropertyName().Init("_PropertyIDWarmUp"); // the map exists, so its count is meaningful
    const int before = GetPropertyNameCount();
    const ScriptingStringPtr none = nullptr;
    EXPECT_EQ(-1, ScriptingStringToPropertyID(none));
    EXPECT_EQ(before, GetPropertyNameCount());
}

TEST_F(ScriptBridge, PropertyIDInternsEachNameOnce)
{
    struct Case
    {
        const char* utf8;
    };
    // Ordinary, empty, built-in vector, matrix and texture rows, and text beyond ASCII (the UTF-16 of
    // the managed string must come back as the same UTF-8 bytes the renderer interns).
    const Case cases[] = {{"_PropertyIDColor"}, {""}, {"_Time"}, {"kyrel_MatrixV"}, {"white"}, {"_Gl\xC3\xA4nz\xE2\x82\xAC"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        const ScriptingStringPtr first = CreateScriptingString(c.utf8);
        const int32_t id = ScriptingStringToPropertyID(first);
        ASSERT_NE(-1, id);
        const int count = GetPropertyNameCount();
        // A second managed string with the same text: same ID, nothing new in the map.
        const ScriptingStringPtr second = CreateScriptingString(c.utf8);
        EXPECT_EQ(id, ScriptingStringToPropertyID(second));
        EXPECT_EQ(count, GetPropertyNameCount());
        EXPECT_EQ(id, FastPropertyName().Init(c.utf8));
        EXPECT_STREQ(c.utf8, FastPropertyName::GetName(id));
    }
    EXPECT_TRUE(FastPropertyName(ScriptingStringToPropertyID(CreateScriptingString("_Time"))).IsBuiltinVector());
    EXPECT_TRUE(FastPropertyName(ScriptingStringToPropertyID(CreateScriptingString("kyrel_MatrixV"))).IsBuiltinMatrix());
    EXPECT_TRUE(FastPropertyName(ScriptingStringToPropertyID(CreateScriptingString("white"))).IsBuiltinTexEnv());
    // Different names never share an ID.
    EXPECT_NE(ScriptingStringToPropertyID(CreateScriptingString("_PropertyIDColor")),
              ScriptingStringToPropertyID(CreateScriptingString("_PropertyIDColor2")));
}
