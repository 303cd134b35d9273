// The managed text generator over the started player: equal input lays out once, the
// settings' tolerances, the corrections for fonts without dynamic glyphs, the lists filled on
// demand and disposal. A recording double of the native layout counts the layouts.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/TextGenerator.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace textgeneratorwrappertest
{
namespace KE = KyrelEngine;

// What the doubles saw and what they answer. The starting values differ from those a corrected
// layout passes, -1 against 0 and true against false, so a test can tell that a value really
// arrived.
struct Layouts
{
    int count = 0;
    int32_t fontSize = -1, style = -1;
    bool bestFit = true;
    // Unlike the other fields this one is set by the tests and read by the code under test.
    int32_t vertexCount = 0;
} s_Layouts;

// The parameter list has to match the internal call it replaces, so those that are not recorded
// are left unnamed. It reports success without laying anything out, so the vertex count has to
// come from the other double.
bool RecordPopulate(TalvexObject*, TalvexString*, TalvexObject*, KE::Color*, int32_t fontSize, float, float, int32_t style, bool, bool bestFit,
                    int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool)
{
    ++s_Layouts.count;
    s_Layouts.fontSize = fontSize;
    s_Layouts.style = style;
    s_Layouts.bestFit = bestFit;
    return true;
}
int32_t RecordedVertexCount(TalvexObject*)
{
    return s_Layouts.vertexCount;
}

KE::Font* BuiltinFont()
{
    Object* font = GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf");
    return static_cast<KE::Font*>(ObjectToScriptingObject(font));
}

// The braces zero every field not set here, font size included. Red is 0.5 so that a case can
// raise it by less than one 8-bit step without reaching the upper limit.
KE::TextGenerationSettings Settings(KE::Font* font)
{
    KE::TextGenerationSettings settings{};
    settings.font = font;
    settings.color = KE::Color{0.5f, 1, 1, 1};
    settings.lineSpacing = 1.0f;
    settings.scaleFactor = 1.0f;
    settings.generationExtents = KE::Vector2{200, 50};
    return settings;
}

// Tests that count layouts or look at the arguments call Record first; the others run the real
// native layout.
class TextGeneratorWrapper : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The record is a global, so counts from an earlier test would otherwise carry over.
        s_Layouts = Layouts{};
    }
    // Replaces two calls only: Populate to count and inspect layouts, and the vertex count so that
    // a test can choose it.
    void Record()
    {
        doubles.Install<"KyrelEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp">(&RecordPopulate);
        doubles.Install<"KyrelEngine.TextGenerator::get_vertexCount">(&RecordedVertexCount);
    }
    InternalCallDoubles doubles;
};

TEST_F(TextGeneratorWrapper, EqualInputLaysOutOnce)
{
    Record();
    KE::TextGenerator* generator = KE::TextGenerator_New();
    TalvexString* text = TalvexStringNew("Hello");
    KE::TextGenerationSettings settings = Settings(BuiltinFont());
    EXPECT_TRUE(KE::TextGenerator_Populate(generator, text, settings));
    // A second string object with the same characters, so this passes only if strings are compared
    // by content.
    EXPECT_TRUE(KE::TextGenerator_Populate(generator, TalvexStringNew("Hello"), settings));
    EXPECT_EQ(1, s_Layouts.count);
    settings.generateOutOfBounds = true;
    KE::TextGenerator_Populate(generator, text, settings);
    EXPECT_EQ(1, s_Layouts.count) << "generateOutOfBounds takes no part";

    struct Case
    {
        const char* what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        void (*change)(KE::TextGenerationSettings&);
        // Layouts expected from the changed settings: 0 when they still count as equal, 1 when
        // not.
        int layouts;
    };
    // On the 0..255 scale red goes from 127.5 to 127.8, which is within tolerance, while green
    // goes from 255 to 253.5, which is not. The line spacing is the next float above 1, so it
    // differs in its bits but counts as equal.
    const Case cases[] = {
        {"less than an 8-bit step of colour", [](KE::TextGenerationSettings& s) { s.color.r = 0.5f + 0.3f / 255.0f; }, 0},
        {"line spacing 1.0000001", [](KE::TextGenerationSettings& s) { s.lineSpacing = 1.0000001f; }, 0},
        {"a whole step of colour", [](KE::TextGenerationSettings& s) { s.color.g = 1.0f - 1.5f / 255.0f; }, 1},
        {"font size", [](KE::TextGenerationSettings& s) { s.fontSize = 20; }, 1},
        {"pivot", [](KE::TextGenerationSettings& s) { s.pivot.y = 0.5f; }, 1},
        {"no font", [](KE::TextGenerationSettings& s) { s.font = nullptr; }, 1},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy, so changes do not add up from one case to the next.
        KE::TextGenerationSettings changed = settings;
        c.change(changed);
        // Puts the unchanged settings back into the cache. This may itself cost a layout after a
        // case that changed something, so the count is read afterwards.
        KE::TextGenerator_Populate(generator, text, settings);
        const int before = s_Layouts.count;
        KE::TextGenerator_Populate(generator, text, changed);
        EXPECT_EQ(c.layouts, s_Layouts.count - before) << c.what;
    }
    // The last case left settings without a font in the cache, so the base is restored before
    // counting again.
    KE::TextGenerator_Populate(generator, text, settings);
    const int before = s_Layouts.count;
    // Same length and a different last letter, so comparing lengths would not be enough.
    KE::TextGenerator_Populate(generator, TalvexStringNew("Hellp"), settings);
    KE::TextGenerator_Invalidate(generator);
    KE::TextGenerator_Populate(generator, TalvexStringNew("Hellp"), settings);
    // One layout for the new string and one because Invalidate drops the cached result, although
    // the input is the same.
    EXPECT_EQ(2, s_Layouts.count - before) << "a changed string, then Invalidate";
    KE::TextGenerator_Dispose(generator);
}

TEST_F(TextGeneratorWrapper, VisibleCharactersCountWholeQuadsOfTheLastString)
{
    Record();
    KE::TextGenerator* generator = KE::TextGenerator_New();
    const KE::TextGenerationSettings settings = Settings(BuiltinFont());
    struct Case
    {
        const char* text;
        int32_t vertices, visible;
    };
    // Four vertices make a quad and the last quad is not counted: 12 give 3 - 1 = 2, and 7 give
    // one whole quad, so 0. The result stays between 0 and the text's length: 40 would give 9 but
    // "abcde" has 5, no vertices give 0 and not -1, and empty or null text gives 0.
    const Case cases[] = {{"", 12, 0}, {nullptr, 12, 0}, {"abcde", 7, 0}, {"abcde", 12, 2}, {"abcde", 40, 5}, {"abcde", 0, 0}};
    for (const Case& c : cases)
    {
        s_Layouts.vertexCount = c.vertices;
        KE::TextGenerator_PopulateAlways(generator, c.text != nullptr ? TalvexStringNew(c.text) : nullptr, settings);
        EXPECT_EQ(c.visible, KE::TextGenerator_get_characterCountVisible(generator)) << (c.text ? c.text : "null") << " " << c.vertices;
    }
    KE::TextGenerator_Dispose(generator);
}

TEST_F(TextGeneratorWrapper, FontsWithoutDynamicGlyphsGetNoSizeStyleOrBestFit)
{
    Record();
    KE::TextGenerator* generator = KE::TextGenerator_New();
    // No font at all is treated like a font without dynamic glyphs.
    KE::TextGenerationSettings settings = Settings(nullptr);
    settings.fontSize = 14;
    settings.resizeTextForBestFit = true;
    // In place before the call, so that its messages are captured.
    ConsoleCapture console;
    KE::TextGenerator_Populate(generator, TalvexStringNew("x"), settings);
    // The 14 given above is not passed on; the recorder started at -1, so the 0 was really sent.
    EXPECT_EQ(0, s_Layouts.fontSize);
    EXPECT_FALSE(s_Layouts.bestFit);
    // Size and best fit are both refused here while the style is at its zero default, and two
    // pieces of output are expected.
    EXPECT_EQ(2u, console.Chunks().size()) << console.Text();
    // If the corrected 0 were cached, the same settings with 14 would look changed at the next
    // call and be laid out again.
    EXPECT_EQ(14, generator->m_LastSettings.fontSize) << "the cache keeps the settings as given";

    // The warnings above must not count against the dynamic font, which has to produce none.
    console.Clear();
    settings.font = BuiltinFont();
    settings.fontStyle = 1;
    KE::TextGenerator_Populate(generator, TalvexStringNew("x"), settings);
    EXPECT_EQ(14, s_Layouts.fontSize);
    EXPECT_EQ(1, s_Layouts.style);
    EXPECT_TRUE(s_Layouts.bestFit);
    EXPECT_EQ("", console.Text());
    KE::TextGenerator_Dispose(generator);
}

// Over the real layout: the lists fill on first use after a layout, the preferred width is
// the measured one, a null list raises and the generator frees its record once.
TEST_F(TextGeneratorWrapper, ResultsPreferredSizesAndDisposal)
{
    // Record is not called here, so the numbers below come from the native layout.
    KE::TextGenerator* generator = KE::TextGenerator_New(2);
    KE::TextGenerationSettings settings = Settings(BuiltinFont());
    settings.fontSize = 16;
    ASSERT_TRUE(KE::TextGenerator_Populate(generator, TalvexStringNew("ab\ncd"), settings));
    EXPECT_EQ(0, TalvexList_get_Count(generator->m_Verts)) << "nothing copied before it is asked for";
    // Asking for the list is what fills it: six entries of four vertices, as the text has five
    // characters and an end entry.
    EXPECT_EQ(24, TalvexList_get_Count(KE::TextGenerator_get_verts(generator)));
    EXPECT_EQ(2, TalvexList_get_Count(KE::TextGenerator_get_lines(generator)));
    EXPECT_EQ(6, TalvexList_get_Count(KE::TextGenerator_get_characters(generator)));
    // 24 vertices are 6 quads, less the last one 5, which is also the length of the text with its
    // line break.
    EXPECT_EQ(5, KE::TextGenerator_get_characterCountVisible(generator));

    // A copy to show that measuring leaves the caller's settings alone; overflow and bounds are
    // compared directly as well as through Equals.
    const KE::TextGenerationSettings before = settings;
    const float width = KE::TextGenerator_GetPreferredWidth(generator, TalvexStringNew("ab"), settings);
    EXPECT_GT(width, 0.0f);
    // The box is 200 wide, so a smaller result shows that the text's own width was returned.
    EXPECT_LT(width, 200.0f) << "measured, not the box";
    EXPECT_TRUE(KE::TextGenerationSettings_Equals(&settings, before) && settings.horizontalOverflow == before.horizontalOverflow &&
                settings.updateBounds == before.updateBounds);
    // Three lines at size 16 take 48 by size alone and two would take 32, so a result above 40
    // fits all three.
    EXPECT_GT(KE::TextGenerator_GetPreferredHeight(generator, TalvexStringNew("ab\ncd\nef"), settings), 40.0f);

    EXPECT_EQ("ArgumentException: The results list cannot be null",
              liveengine::RaisedBy([&] { KE::TextGenerator_GetVertices(generator, nullptr); }));
    KE::TextGenerator_Dispose(generator);
    // The cleared pointer lets the second Dispose see that nothing is left to free.
    EXPECT_EQ(nullptr, generator->m_Ptr);
    KE::TextGenerator_Dispose(generator);
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { KE::TextGenerator_get_lineCount(generator); }));
}
} // namespace textgeneratorwrappertest
