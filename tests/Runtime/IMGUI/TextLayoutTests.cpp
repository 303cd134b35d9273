#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include "Runtime/IMGUI/TextLayout.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FontTestSupport.h"

namespace
{
class TextLayoutTest : public fonttest::FontTest
{
protected:
    static Font* NewFixedFont() { return fonttest::NewFixedFont(); }
    static Font* NewDejaVu(int size) { return fonttest::NewDejaVuFont(size); }

    // Lays text out into a fresh vertex array whose records start as a marker.
    struct Run
    {
        std::u16string text;
        std::vector<UIVertex> vertices;
        TextLayoutSettings settings;
        std::unique_ptr<TextLayout> layout;
        bool prepared = false, result = false;

        // Four consecutive vertices belong to each character, newlines and hidden markup included,
        // so in "ab\nabcd" the second line's first letter is quad 3.
        float QuadX(int i) const { return vertices[size_t(4 * i)].position.x; }
        float QuadY(int i) const { return vertices[size_t(4 * i)].position.y; }
    };
    static TextLayoutSettings Settings(Font* font)
    {
        TextLayoutSettings settings;
        settings.font = font;
        settings.maxHeight = 1e9f;
        return settings;
    }
    static std::unique_ptr<Run> Lay(const std::u16string& text, TextLayoutSettings settings)
    {
        // The Run is on the heap so that its address stays put: a short string can keep its
        // characters inside the object, and moving the Run would leave settings.text pointing at
        // the old place.
        auto run = std::make_unique<Run>();
        run->text = text;
        UIVertex marker{};
        marker.position = Vector3f(-999, -999, -999);
        // The layout holds back one quad of the array's room, so without the four spare vertices
        // the last character would be cut.
        run->vertices.assign(text.size() * 4 + 4, marker);
        settings.text = reinterpret_cast<const uint16_t*>(run->text.data());
        settings.length = int(run->text.size());
        settings.vertices = run->vertices.data();
        settings.vertexCount = int(run->vertices.size());
        run->settings = settings;
        run->layout = std::make_unique<TextLayout>(settings);
        run->prepared = run->layout->Prepare();
        run->result = run->layout->Layout();
        return run;
    }
};

TEST_F(TextLayoutTest, LinesWrapsAndBounds)
{
    Font* font = NewFixedFont();
    struct Case
    {
        const char* name;
        std::u16string text;
        float wrap;
        int alignment;
        std::vector<int> lineStarts;
        Rectf bounds;
    };
    // At wrap 35 three letters reach 30 and a fourth would reach 40, hence the breaks at 3 and 6.
    // In "ab cd" at wrap 40 the d would end at 45, so the line breaks after the space, and the
    // bounds' width of 25 still includes that space (20 + 5).
    const Case cases[] = {
        {"empty: the final newline's line", u"", 0, 0, {0}, Rectf(0, 0, 0, 16)},
        {"one line", u"abc", 0, 0, {0}, Rectf(0, 0, 30, 16)},
        {"a long word is broken between characters", u"abcdefgh", 35, 0, {0, 3, 6}, Rectf(0, 0, 30, 48)},
        {"a newline", u"ab\nabcd", 0, 0, {0, 3}, Rectf(0, 0, 40, 32)},
        {"centred lines", u"ab\nabcd", 0, 1, {0, 3}, Rectf(-20, 0, 40, 32)},
        {"right-aligned lines", u"ab\nabcd", 0, 2, {0, 3}, Rectf(-40, 0, 40, 32)},
        {"wrapping at a word", u"ab cd", 40, 0, {0, 3}, Rectf(0, 0, 25, 32)},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings settings = Settings(font);
        settings.wrapWidth = c.wrap;
        settings.textAlignment = c.alignment;
        auto run = Lay(c.text, settings);
        EXPECT_TRUE(run->prepared) << c.name;
        EXPECT_TRUE(run->result) << c.name;
        EXPECT_EQ(run->layout->lineStarts, c.lineStarts) << c.name;
        EXPECT_EQ(run->layout->GetBounds(), c.bounds) << c.name;
    }
}

TEST_F(TextLayoutTest, QuadsCursorsAndAlignmentOfEachLine)
{
    Font* font = NewFixedFont();
    TextLayoutSettings settings = Settings(font);
    auto run = Lay(u"ab", settings);
    // A glyph's quad: its rectangle from the pen, y downwards; texture top on the first two corners.
    const UIVertex* b = &run->vertices[4];
    EXPECT_EQ(b[0].position, Vector3f(11, 0, 0));
    EXPECT_EQ(b[2].position, Vector3f(19, 12, 0));
    EXPECT_EQ(b[0].uv0, Vector2f(98.0f / 128.0f, 0.375f));
    EXPECT_EQ(b[2].uv0, Vector2f(98.0f / 128.0f + 0.0625f, 0.25f));
    // Two triangles per quad; the second quad repeats the first one's pattern moved up by 4.
    const std::vector<uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(run->layout->indices[0], expected);
    EXPECT_EQ(run->layout->cursorPositions[2], Vector2f(20, 0));
    EXPECT_EQ(run->layout->charWidths[1], 10.0f);

    // Centred: each line on x = 0 on its own.
    settings.textAlignment = 1;
    run = Lay(u"ab\nabcd", settings);
    // "ab" is 20 wide and starts at -10, "abcd" is 40 wide and starts at -20; the added 1 is the
    // glyph's own offset from the pen.
    EXPECT_EQ(run->QuadX(0), -10 + 1.0f);
    EXPECT_EQ(run->QuadX(3), -20 + 1.0f);
    EXPECT_EQ(run->layout->cursorPositions[3], Vector2f(-20, 16));

    // Right-aligned after a wrap: the trailing space counts in neither line's width.
    settings.textAlignment = 2;
    settings.wrapWidth = 40;
    run = Lay(u"ab cd", settings);
    // Both lines measure 20, so both start at -20; counting the space would put the first at -25.
    EXPECT_EQ(run->QuadX(0), -20 + 1.0f);
    EXPECT_EQ(run->QuadX(3), -20 + 1.0f);
    EXPECT_EQ(run->QuadY(3), 16.0f);
}

TEST_F(TextLayoutTest, TabStops)
{
    Font* font = NewFixedFont();
    struct Case
    {
        std::u16string text;
        int tabSize;
        int index;
        float x;
    };
    // A tab goes to the next stop strictly past the pen. With 8 spaces of 5 the stops are 40 apart
    // and nine letters end at 90, so b lands on 120. In the last case the pen at 10 already stands
    // on a stop and still moves on, to 11.
    const Case cases[] = {
        {u"a\tb", 16, 2, 80},    // 16 spaces of 5 pixels
        {u"\t\tb", 16, 2, 160},  //
        {u"abcdefghi\tb", 8, 10, 120}, // past a stop: the next one
        {u"a\tb", 0, 2, 11},     // a tab size of 0 is a stop every pixel
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings settings = Settings(font);
        settings.tabSize = c.tabSize;
        auto run = Lay(c.text, settings);
        EXPECT_EQ(run->layout->cursorPositions[size_t(c.index)].x, c.x) << c.tabSize;
    }

    // A stop past the wrap width ends the line.
    TextLayoutSettings settings = Settings(font);
    settings.tabSize = 16;
    settings.wrapWidth = 50;
    auto run = Lay(u"a\tb", settings);
    EXPECT_EQ(run->layout->lineStarts, (std::vector<int>{0, 2}));
    EXPECT_EQ(run->layout->cursorPositions[2], Vector2f(0, 16));

    // A space as wide as damaged data makes it: tab stops beyond the int range.
    Font* wide = NewFixedFont();
    // Four spaces of 1e15 put the stop at 4e15, which a 32-bit integer could not hold. The lookup
    // is rebuilt because the record was edited directly.
    wide->m_CharacterRects.back().width = 1e15f;
    wide->BuildCharacterLookup();
    TextLayoutSettings wideSettings = Settings(wide);
    wideSettings.tabSize = 4;
    auto wideRun = Lay(u"a\tb", wideSettings);
    EXPECT_FLOAT_EQ(wideRun->layout->cursorPositions[2].x, 4e15f);
}

TEST_F(TextLayoutTest, RunningOutOfHeight)
{
    Font* font = NewFixedFont();
    TextLayoutSettings settings = Settings(font);
    settings.maxHeight = 16;
    auto run = Lay(u"ab\ncd", settings);
    EXPECT_TRUE(run->prepared);
    EXPECT_FALSE(run->result);
    EXPECT_EQ(run->layout->lineStarts, std::vector<int>{0});
    EXPECT_EQ(run->QuadX(3), -999.0f); // the rest is left untouched

    // The second line is now laid out too, yet the result stays false, so a caller can still tell
    // that the text did not fit.
    settings.keepGoingWhenFull = true;
    run = Lay(u"ab\ncd", settings);
    EXPECT_FALSE(run->result);
    EXPECT_EQ(run->layout->lineStarts, (std::vector<int>{0, 3}));
    EXPECT_EQ(run->QuadX(3), 1.0f);

    // A wrap that does not fit stops before the overflowing character and removes its quad.
    settings.keepGoingWhenFull = false;
    // At wrap 25 the c would end at 30 and needs a second line, for which there is no room. Two
    // quads of six indices remain, and the equal opposite corners at vertices 8 and 10 show that
    // c's quad has no area.
    settings.wrapWidth = 25;
    run = Lay(u"abc", settings);
    EXPECT_FALSE(run->result);
    EXPECT_EQ(run->layout->indices[0].size(), 12u);
    EXPECT_EQ(run->vertices[8].position, run->vertices[10].position);
    EXPECT_EQ(run->layout->height, 16.0f);

    settings.maxHeight = 10; // not even one line
    run = Lay(u"a", settings);
    EXPECT_FALSE(run->prepared);
}

TEST_F(TextLayoutTest, MarkupMaterialsQuadsAndKerning)
{
    Font* font = NewFixedFont();
    TextLayoutSettings settings = Settings(font);
    settings.richText = true;
    {
        ConsoleCapture capture;
        auto run = Lay(u"<material=2>a</material>b", settings);
        // The count is the highest material index plus one, so it is 3 although nothing uses
        // material 1.
        EXPECT_EQ(run->layout->materialCount, 3);
        EXPECT_EQ(run->layout->indices[2].size(), 6u);
        // A quad's third index is its first vertex, here 48: the tag's 12 characters keep their
        // vertex slots.
        EXPECT_EQ(run->layout->indices[2][2], 4 * 12); // the glyph after the hidden tag
        EXPECT_EQ(run->layout->indices[0].size(), 6u);
        EXPECT_EQ(run->layout->cursorPositions[12], Vector2f(0, 0)); // hidden characters do not move the pen
        EXPECT_EQ(capture.Text(), "");
    }
    for (const char16_t* text : {u"<material=9>a</material>", u"<material=-1>a</material>"})
    {
        ConsoleCapture capture;
        auto run = Lay(text, settings);
        EXPECT_TRUE(capture.Contains("Only 8 materials are allowed per TextMesh.")) << capture.Text();
        EXPECT_EQ(run->layout->materialCount, 1);
        EXPECT_EQ(run->layout->indices[0].size(), 6u);
    }

    // An image quad: ascent 12 at size 20 of a font of 16 is 15 high, half as wide.
    settings.pixelSize = 0;
    auto run = Lay(u"<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>a", settings);
    const std::u16string& text = run->text;
    const int last = int(text.find(u'>'));
    const UIVertex* quad = &run->vertices[size_t(4 * last)];
    EXPECT_EQ(quad[0].position, Vector3f(0, 12 - 15, 0));
    EXPECT_EQ(quad[2].position, Vector3f(7.5f, 12, 0));
    // Corner 0 is the top left, so its v is y + height = 1 while corner 2 has v = y = 0; u runs
    // from x = 0.5 to x + width = 1.
    EXPECT_EQ(quad[0].uv0, Vector2f(0.5f, 1));
    EXPECT_EQ(quad[2].uv0, Vector2f(1, 0));
    EXPECT_EQ(run->layout->indices[1].size(), 6u);
    EXPECT_EQ(run->layout->cursorPositions[size_t(last + 1)].x, 7.5f);

    // Kerning moves the second glyph of a pair.
    font->m_KerningValues = {{{'a', 'b'}, -2.0f}};
    font->AwakeAfterLoad(kDefaultAwake);
    settings.richText = false;
    run = Lay(u"ab", settings);
    EXPECT_EQ(run->QuadX(1), 10 - 2 + 1.0f);
}

TEST_F(TextLayoutTest, BiggerTextSharesTheBaselineOnADynamicFont)
{
    Font* font = NewDejaVu(16);
    TextLayoutSettings settings = Settings(font);
    settings.richText = true;
    settings.pixelSize = 16;
    auto plain = Lay(u"a\nc", settings);
    // The tallest size on a line sets its height, so the two lines take 2 + 1 line spacings, and
    // the small a has to sink to stay on b's baseline.
    auto mixed = Lay(u"a<size=32>b</size>\nc", settings);
    const float line = font->GetLineSpacing(16);
    EXPECT_EQ(plain->layout->lineHeights, (std::vector<float>{line, line}));
    EXPECT_EQ(mixed->layout->lineHeights, (std::vector<float>{2 * line, line}));
    // The line of size 32 moves down by the ascent's growth, 12 pixels.
    EXPECT_FLOAT_EQ(mixed->QuadY(0) - plain->QuadY(0), 12.0f);
    EXPECT_FLOAT_EQ(mixed->layout->height, 3 * line);

    // A dynamic font of size 0 has no ascent to scale: no shift.
    font->m_FontSize = 0;
    auto unsized = Lay(u"a<size=32>b</size>", settings);
    EXPECT_FALSE(std::isnan(unsized->QuadY(0)));
}

TEST_F(TextLayoutTest, CharacterCountFollowsTheVertexArray)
{
    Font* font = NewFixedFont();
    TextLayoutSettings settings = Settings(font);
    std::u16string text(10, u'a');
    // Lay is bypassed because it makes the array fit the text. Sixteen vertices are four quads,
    // one of them held back, so 3 of the 10 letters count, with 4 cursor positions.
    std::vector<UIVertex> vertices(4 * 3 + 4);
    settings.text = reinterpret_cast<const uint16_t*>(text.data());
    settings.length = int(text.size());
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    layout.Prepare();
    layout.Layout();
    EXPECT_EQ(layout.GetCharacterCount(), 3);
    EXPECT_EQ(layout.cursorPositions.size(), 4u);

    std::u16string huge(20000, u'a');
    // The array has room for all 20000 letters, so kMaxCharacters is the limit that applies.
    // Indices are 16-bit, and 20000 quads would need vertex numbers up to 79999, above 65535.
    std::vector<UIVertex> many(huge.size() * 4 + 4);
    settings.text = reinterpret_cast<const uint16_t*>(huge.data());
    settings.length = int(huge.size());
    settings.vertices = many.data();
    settings.vertexCount = int(many.size());
    TextLayout cut(settings);
    cut.Prepare();
    EXPECT_EQ(cut.GetCharacterCount(), TextLayout::kMaxCharacters);
}
} // namespace
