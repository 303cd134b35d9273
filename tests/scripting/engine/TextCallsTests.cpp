// KyrelEngine.Font, TextGenerator and TextMesh as compiled scripts use them, over the started
// player (no graphics device) and its built-in font, DejaVu Sans of size 16.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/GUIElements.h"
#include "talvex/corlib/List.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"

namespace textcallstest
{
namespace KE = KyrelEngine;

// The tests take the font from the resource table instead of making one, so they all work on the
// same shared object, and a character requested in one test may still be in its texture in
// another.
class TextCalls : public LiveObjectsTest
{
protected:
    static KE::Font* BuiltinFont()
    {
        // The table is asked by resource name; the name does not say which typeface is behind it.
        Object* font = GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf");
        return static_cast<KE::Font*>(ObjectToScriptingObject(font));
    }
};

TEST_F(TextCalls, TheBuiltInFontAnswersItsCharacters)
{
    KE::Font* font = BuiltinFont();
    ASSERT_NE(nullptr, font);
    EXPECT_TRUE(KE::Font_get_dynamic(font));
    EXPECT_EQ(16, KE::Font_get_fontSize(font));
    auto* names = KE::Font_get_fontNames(font);
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(1, int(names->length));
    EXPECT_NE(nullptr, KE::Font_get_material(font));

    KE::CharacterInfo info{};
    // A marker value: if it is still there after the failed lookup, the lookup left the record
    // untouched.
    info.width = -1;
    EXPECT_FALSE(KE::Font_GetCharacterInfo(font, u'Q', &info, 24, 0)); // not in the texture yet
    EXPECT_EQ(-1.0f, info.width);
    // Size and style must be those of the lookup, since a character is held per size and style; 24
    // is not the font's own size of 16.
    KE::Font_RequestCharactersInTexture(font, TalvexStringNewUtf16(u"Q", 1), 24, 0);
    ASSERT_TRUE(KE::Font_GetCharacterInfo(font, u'Q', &info, 24, 0));
    EXPECT_EQ(int32_t(u'Q'), info.index);
    EXPECT_EQ(24, info.size);
    // A lower bound instead of an exact width, which would depend on how the glyph is drawn.
    EXPECT_GT(info.width, 10.0f);
    EXPECT_TRUE(KE::Font_HasCharacter(font, u'Q'));
}

TEST_F(TextCalls, AGeneratorWithoutItsRecordRaisesAndOneWithItGenerates)
{
    // Allocated without its constructor, so there is no native record behind it and the internal
    // call has to raise.
    auto* generator = TalvexNew<KE::TextGenerator>(TalvexClassOf<KE::TextGenerator>());
    EXPECT_EQ("NullReferenceException: GetRef",
              liveengine::RaisedBy([&] { TalvexICall::KyrelEngine_TextGenerator::get_vertexCount(generator); }));

    namespace Calls = TalvexICall::KyrelEngine_TextGenerator;
    Calls::Init(generator);
    EXPECT_EQ(0, Calls::get_vertexCount(generator)); // nothing generated yet
    KE::Color white{1, 1, 1, 1};
    // Five characters at size 16 with best fit off, in a box of 200 by 50.
    ASSERT_TRUE(Calls::INTERNAL_CALL_Populate_Internal_cpp(generator, TalvexStringNewUtf16(u"ab\ncd", 5), BuiltinFont(), &white, 16, 1.0f,
                                                           1.0f, 0, false, false, 10, 40, 0, 0, false, 0, 200.0f, 50.0f, 0.0f, 1.0f,
                                                           false));
    // Four vertices for each of six entries: the five characters, line break included, and one for
    // the end of the text.
    EXPECT_EQ(24, Calls::get_vertexCount(generator));
    EXPECT_EQ(6, Calls::get_characterCount(generator));
    EXPECT_EQ(2, Calls::get_lineCount(generator));
    // With best fit off this is the size that was asked for.
    EXPECT_EQ(16, Calls::get_fontSizeUsedForBestFit(generator));
    const KE::Rect extents = Calls::get_rectExtents(generator);
    // The width is slightly above 200, and the comparison is tight enough that a plain 200 would
    // fail.
    EXPECT_FLOAT_EQ(200.0001f, extents.m_Width);
    EXPECT_EQ(24, int(static_cast<TalvexArrayOf<KE::UIVertex>*>(Calls::GetVerticesArray(generator))->length));
    auto* lines = TalvexList_New<KE::UILineInfo>();
    Calls::GetLinesInternal(generator, lines);
    ASSERT_EQ(2, TalvexList_get_Count(lines));
    // The first line takes indices 0 to 2, "a", "b" and the line break, so the second starts at 3.
    EXPECT_EQ(3, TalvexList_get_Item(lines, 1).startCharIdx);
    auto* characters = TalvexList_New<KE::UICharInfo>();
    Calls::GetCharactersInternal(generator, characters);
    EXPECT_EQ(6, TalvexList_get_Count(characters));

    Calls::Dispose_cpp(generator);
    Calls::Dispose_cpp(generator); // twice is once
    // Disposal puts the generator back to having no record, with the same exception as before
    // Init.
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { Calls::get_lineCount(generator); }));
}
} // namespace textcallstest
