/*
 * Places characters one by one at a pen, writing four vertices for each into the caller's buffer
 * and collecting index lists by material. Prepare must run before Layout: it parses the markup,
 * requests the glyphs and sizes the arrays. Layout then applies the format changes due at a
 * character and hands it to the method for tabs, spaces, newlines or glyphs. These share the pen
 * and the starts and widths of the current line, word and run of spaces. A finished line is
 * aligned afterwards by moving its quads.
 */
#include "Runtime/IMGUI/TextLayout.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include "Runtime/Log/LogAssert.h"

TextLayout::TextLayout(const TextLayoutSettings& settings)
    : m_Settings(settings), m_Formats(settings.color, settings.pixelSize, settings.fontStyle)
{
}

// Halves go up: 2.5 gives 3 and -2.5 gives -2.
float TextLayout::Snap(float value) const
{
    return m_Settings.pixelCorrect ? std::floor(value + 0.5f) : value;
}

float TextLayout::LineSpacingAt(int size) const
{
    return Snap(m_Settings.font->GetLineSpacing(size) * m_Settings.lineSpacing);
}

// Returns false when even one line of the default height exceeds the room. Layout starts from this
// result and can only turn fits from true to false.
bool TextLayout::Prepare()
{
    Font& font = *m_Settings.font;
    const int length = std::max(m_Settings.length, 0);
    if (m_Settings.richText)
        m_Changes = ParseRichText(Text(), length);

    materialCount = 1;
    int smallest = INT_MAX;
    for (TextFormatChange& change : m_Changes)
    {
        if (change.flags & kTextFormatSize)
        {
            // Markup sizes take both the UI scale and the best-fit ratio: 20 with a sizeScale of 2
            // and a scale of 0.5 stays 20.
            change.size = change.size > 0 ? int(float(change.size) * m_Settings.sizeScale * m_Settings.scale)
                                           : int(float(m_Settings.pixelSize) * m_Settings.sizeScale);
            smallest = std::min(smallest, change.size);
        }
        if (change.flags & (kTextFormatMaterial | kTextFormatQuad))
        {
            // Any index outside the lists (a negative one too) would address a list that is not there.
            if (change.material < 0 || change.material >= kMaxMaterials)
            {
                if ((change.flags & kTextFormatClosing) == 0)
                    WarningString("Only " + std::to_string(kMaxMaterials) + " materials are allowed per TextMesh.");
                change.material = 0;
            }
            materialCount = std::max(materialCount, change.material + 1);
        }
    }

    const uint16_t space = ' ';
    // The space is requested even if the text has none, since its advance sets the tab width
    // below.
    font.RequestCharactersInTexture(&space, 1, m_Settings.pixelSize, m_Settings.fontStyle);
    font.RequestCharactersInTexture(Text(), length, m_Settings.pixelSize, m_Settings.fontStyle, m_Changes);

    float spaceAdvance = font.GetCharacterWidth(' ', m_Settings.pixelSize, m_Settings.fontStyle);
    if (spaceAdvance == 0)
        spaceAdvance = 4;
    // A tab size of 0 would make every tab stop divide by zero. Whole pixels, truncated; a
    // width too big for an int (a damaged space advance) is already whole.
    const float tabWidth = spaceAdvance * float(m_Settings.tabSize);
    // An advance of 4.6 with a tabSize of 4 gives 18.4, so the stops lie 18 apart. A NaN fails the
    // first comparison and gives 1.
    m_TabWidth = tabWidth >= 1.0f ? (tabWidth < 16777216.0f ? std::trunc(tabWidth) : tabWidth) : 1.0f;

    // Lines start at the height of the smallest size in use; larger glyphs raise m_LineHeight as
    // they are placed.
    m_DefaultLineHeight = m_LineHeight = LineSpacingAt(std::min(m_Settings.pixelSize, smallest));

    // Four vertices are kept back for the added newline: 44 vertices leave 40 / 4 = 10 characters.
    int count = std::min(length, std::max(m_Settings.vertexCount - 4, 0) / 4);
    if (count > kMaxCharacters)
        count = kMaxCharacters;
    m_Count = count;
    cursorPositions.assign(size_t(count) + 1, Vector2f(0, 0));
    charWidths.assign(size_t(count) + 1, 0.0f);
    m_CharLineHeights.assign(size_t(count) + 1, 0.0f);
    indices[0].reserve(size_t(count) * 6);

    fits = m_DefaultLineHeight <= m_Settings.maxHeight;
    return fits;
}

bool TextLayout::Layout()
{
    const int n = m_Count;
    // Runs one step past the last character with a newline in its place, so that the last line is
    // aligned and recorded too.
    for (int i = 0; i <= n; ++i)
    {
        // May move i past hidden tag characters, but not beyond m_Count.
        ApplyFormatChanges(i);
        m_CharLineHeights[size_t(i)] = LineSpacingAt(m_Formats.Top().size);
        cursorPositions[size_t(i)] = Vector2f(m_Pen.x, m_Pen.y);
        const uint16_t c = i < n ? Text()[i] : uint16_t('\n');
        Step step = Step::kGoOn;
        if (c == '\t')
            step = LayoutTab(i);
        else if (c == ' ')
            LayoutSpace(i);
        else if (c == '\n')
            step = LayoutNewline(i);
        else
            step = LayoutGlyph(i, c);

        if (step == Step::kStop)
        {
            height = m_Pen.y;
            return false;
        }
        if (step == Step::kNoRoom)
        {
            fits = fits && i == n;
            if (!m_Settings.keepGoingWhenFull)
                break;
        }
    }
    height = m_Pen.y;
    return fits;
}

void TextLayout::ApplyFormatChanges(int& i)
{
    const int n = m_Count;
    // Tags may follow one another directly: once "<b>" has moved i to 3, an "<i>" starting at 3 is
    // applied in the same call.
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= i)
    {
        const TextFormatChange& change = m_Changes[m_NextChange++];
        // Summed in 64 bits so that it cannot overflow, and capped because the character limit may
        // cut the text inside a tag.
        const int end = int(std::min<int64_t>(n, int64_t(change.start) + change.length));
        for (; i < end; ++i)
        {
            // Hidden characters keep their entries and a collapsed quad, so character i stays at
            // index i and at vertex 4 * i.
            cursorPositions[size_t(i)] = Vector2f(m_Pen.x, m_Pen.y);
            ZeroQuad(i);
            charWidths[size_t(i)] = 0;
            m_CharLineHeights[size_t(i)] = m_LineHeight;
        }
        m_Formats.Apply(change);
        const bool openingQuad = (change.flags & kTextFormatQuad) && (change.flags & kTextFormatClosing) == 0;
        if (!openingQuad || i <= change.start)
            continue;

        // The tag's last hidden character shows the image.
        const Font& font = *m_Settings.font;
        const TextFormatStack::Entry& format = m_Formats.Top();
        // The image is as high as the ascent at the current size. Its width follows from the tag's
        // attributes: a width of 2 and a height of 1 make it twice as wide as high, and a height
        // of 0 gives no width instead of a division by zero.
        float h = font.m_Ascent;
        if (font.m_FontSize != 0)
            h = font.m_Ascent * float(format.size != 0 ? format.size : font.m_FontSize) / float(font.m_FontSize);
        const float width = change.height != 0 ? h * change.width / change.height : 0.0f;
        SetQuad(i - 1, m_Pen.x, m_Pen.y + font.m_Ascent - h, m_Pen.x + width, m_Pen.y + font.m_Ascent,
                Rectf(change.x, change.y, change.width, change.height), false);
        AddIndices(i - 1, format.material);
        m_Pen.x += Snap(width);
        m_LineWidth = m_Pen.x;
        m_LineHeight = std::max(m_LineHeight, h);
    }
}

void TextLayout::ZeroQuad(int i)
{
    UIVertex* v = m_Settings.vertices + 4 * i;
    const ColorRGBA32 color = m_Formats.Top().color;
    for (int k = 0; k < 4; ++k)
    {
        v[k].position = m_Pen;
        v[k].color = color;
        v[k].uv0 = Vector2f(0, 0);
    }
}

void TextLayout::SetQuad(int i, float x0, float y0, float x1, float y1, const Rectf& uv, bool rotated)
{
    UIVertex* v = m_Settings.vertices + 4 * i;
    const float z = m_Pen.z;
    v[0].position = Vector3f(x0, y0, z);
    v[1].position = Vector3f(x1, y0, z);
    v[2].position = Vector3f(x1, y1, z);
    v[3].position = Vector3f(x0, y1, z);
    const ColorRGBA32 color = m_Formats.Top().color;
    for (int k = 0; k < 4; ++k)
        v[k].color = color;
    const float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    // A rotated glyph lies turned by a quarter in the texture, so the quad's y0 edge runs along v
    // instead of u.
    if (rotated)
    {
        v[0].uv0 = Vector2f(u1, v0);
        v[1].uv0 = Vector2f(u1, v1);
        v[2].uv0 = Vector2f(u0, v1);
        v[3].uv0 = Vector2f(u0, v0);
    }
    else
    {
        v[0].uv0 = Vector2f(u0, v1);
        v[1].uv0 = Vector2f(u1, v1);
        v[2].uv0 = Vector2f(u1, v0);
        v[3].uv0 = Vector2f(u0, v0);
    }
}

void TextLayout::AddIndices(int i, int material)
{
    // Indices have 16 bits and 4 * 16384 is 65536, so the numbering restarts at 0 after every
    // 16384 characters: i = 16385 gives b = 4.
    const uint16_t b = uint16_t(4 * (i % 16384));
    std::vector<uint16_t>& list = indices[material];
    list.insert(list.end(), {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b});
}

float TextLayout::MaxCharLineHeight(int from, int to, float empty) const
{
    // Both ends are included here, unlike in MoveRange, where to is the first character left
    // alone.
    if (from > to)
        return empty;
    return *std::max_element(m_CharLineHeights.begin() + from, m_CharLineHeights.begin() + to + 1);
}

// Quads and cursor positions move together, so a cursor stays with its glyph when a line is
// aligned or a word wraps.
void TextLayout::MoveRange(int from, int to, float dx, float dy)
{
    for (int k = from; k < to; ++k)
    {
        UIVertex* v = m_Settings.vertices + 4 * k;
        for (int corner = 0; corner < 4; ++corner)
        {
            v[corner].position.x += dx;
            v[corner].position.y += dy;
        }
        cursorPositions[size_t(k)].x += dx;
        cursorPositions[size_t(k)].y += dy;
    }
}

void TextLayout::AlignLine(int from, int to, float width)
{
    // A line is laid out from x = 0. Centring moves it left by half its width and right alignment
    // by all of it, so x = 0 becomes its middle or right edge.
    if (m_Settings.textAlignment == 1)
        MoveRange(from, to, -Snap(width / 2), 0);
    else if (m_Settings.textAlignment == 2)
        MoveRange(from, to, -width, 0);
}

void TextLayout::ShiftBaseline(int from, int to, float lineHeight)
{
    const Font& font = *m_Settings.font;
    float dy = 0;
    if (font.IsDynamic())
    {
        // A dynamic font of size 0 (the default) has no size to scale its ascent by.
        if (font.m_FontSize != 0)
        {
            // Dividing by lineSpacing undoes the factor from LineSpacingAt before the size is
            // looked up. With an ascent of 14 at font size 16, a line of size 32 moves down by 14
            // * (2 - 1) = 14.
            const float spacing = m_Settings.lineSpacing > 0 ? lineHeight / m_Settings.lineSpacing : lineHeight;
            const float size = font.GetFontSizeForLineHeight(spacing);
            dy = Snap(font.m_Ascent * (size / float(font.m_FontSize) - 1));
        }
    }
    else
    {
        dy = lineHeight - m_DefaultLineHeight;
    }
    if (dy != 0)
        MoveRange(from, to, 0, dy);
}

TextLayout::Step TextLayout::LayoutGlyph(int i, uint16_t c)
{
    Font& font = *m_Settings.font;
    const TextFormatStack::Entry format = m_Formats.Top();
    Rectf vert, uv;
    bool rotated = false;
    font.GetCharacterRects(c, format.size, format.style, vert, uv, rotated);
    const float advance = Snap(font.GetCharacterWidth(c, format.size, format.style));
    charWidths[size_t(i)] = advance;
    if (m_Settings.pixelCorrect)
        vert = Rectf(Snap(vert.x), Snap(vert.y), Snap(vert.width), Snap(vert.height));

    if (!font.m_KerningValues.empty() && m_Previous >= 0)
    {
        float offset = 0;
        if (font.FindKerning(uint32_t(m_Previous), c, offset))
        {
            // The offset is scaled from the font's own size to the base size: -2 at 16 becomes -4
            // at 32.
            if (m_Settings.pixelSize != 0 && font.m_FontSize != 0)
                offset *= float(m_Settings.pixelSize) / float(font.m_FontSize);
            m_Pen.x += Snap(offset);
        }
    }

    // The quad is placed before the wrap check; if the line breaks, BreakLine carries it along
    // with its word or collapses it.
    SetQuad(i, vert.x + m_Pen.x, m_Pen.y - vert.y, vert.x + vert.width + m_Pen.x, m_Pen.y - vert.y - vert.height, uv, rotated);
    AddIndices(i, format.material);
    m_LineHeight = std::max(m_LineHeight, m_CharLineHeights[size_t(i)]);

    // A character alone on its line stays there however wide it is (no empty line before it).
    if (m_Settings.wrapWidth > 0 && m_Pen.x + advance > m_Settings.wrapWidth && i > m_LineStart)
    {
        if (BreakLine(i) == Step::kStop)
        {
            // AddIndices appended this glyph's six indices last, so cutting six takes back just
            // those.
            indices[format.material].resize(indices[format.material].size() - 6);
            return Step::kStop;
        }
    }

    m_WordWidth += advance;
    m_Pen.x += advance;
    // Spaces join the line width only once a glyph follows them, so trailing spaces do not affect
    // the alignment at a newline.
    m_LineWidth += advance + m_SpaceWidth;
    m_SpaceWidth = 0;
    m_SpaceCount = 0;
    m_Previous = c;
    return Step::kGoOn;
}

// Breaks the line before the word that character i overflows (or before i itself when the
// line is one word).
TextLayout::Step TextLayout::BreakLine(int i)
{
    // With no earlier break point on the line, a new word is made to start at i, so that only this
    // glyph moves down.
    if (m_WordStart == m_LineStart)
    {
        m_SpaceStart = m_LineStart;
        m_WordStart = i;
        m_WordWidth = 0;
        m_SpaceStartX = m_WordStartX = m_Pen.x;
    }
    float finished = MaxCharLineHeight(m_LineStart, m_WordStart - 1, m_CharLineHeights[size_t(m_LineStart)]);
    const float next = std::max(m_DefaultLineHeight, MaxCharLineHeight(m_WordStart, i, 0));
    bool stop = false;
    // The finished line and the next one must both fit: from a pen at 12 with two heights of 12,
    // 36 exceeds a maxHeight of 30.
    if (m_Pen.y + finished + next > m_Settings.maxHeight)
    {
        fits = false;
        if (!m_Settings.keepGoingWhenFull)
        {
            stop = true;
            // The word stays on this line, cut before i, so its characters count towards the
            // height as well.
            finished = std::max(finished, MaxCharLineHeight(m_WordStart, i - 1, finished));
        }
    }
    ShiftBaseline(m_LineStart, stop ? i : m_WordStart, finished);
    lineStarts.push_back(m_LineStart);
    lineHeights.push_back(finished);

    if (stop)
    {
        ZeroQuad(i);
        AlignLine(m_LineStart, i - m_SpaceCount, m_Pen.x - m_SpaceWidth);
        maxLineWidth = std::max(maxLineWidth, m_Pen.x);
        m_Pen.y += finished;
        return Step::kStop;
    }

    // m_SpaceStartX is where the spaces before the word begin, which leaves them out of the
    // aligned width.
    AlignLine(m_LineStart, m_WordStart, m_SpaceStartX);
    maxLineWidth = std::max(maxLineWidth, m_WordStartX);
    m_Pen.y += finished;
    // Takes the word, glyph i included, to the start of the new line: with the word at 80 and the
    // pen at 96, the pen goes to 16. m_WordStartX is needed for both moves and may be cleared only
    // after them.
    MoveRange(m_WordStart, i + 1, -m_WordStartX, finished);
    m_Pen.x -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordStart;
    m_WordStartX = 0;
    m_SpaceStart = m_WordStart;
    m_LineHeight = next;
    // The spaces before the word stay with the finished line: the new line's width must not count them.
    m_SpaceWidth = 0;
    m_SpaceCount = 0;
    return Step::kGoOn;
}

void TextLayout::LayoutSpace(int i)
{
    ZeroQuad(i);
    const TextFormatStack::Entry& format = m_Formats.Top();
    const float width = m_Settings.font->GetCharacterWidth(' ', format.size, format.style);
    charWidths[size_t(i)] = width;
    // Only the first space of a run marks where the run starts; BreakLine uses that position as
    // the line's visible end.
    if (m_SpaceWidth == 0)
    {
        m_SpaceStartX = m_Pen.x;
        m_SpaceStart = i;
    }
    m_SpaceWidth += width;
    ++m_SpaceCount;
    m_WordStart = i + 1;
    m_WordWidth = 0;
    m_Pen.x += width;
    m_WordStartX = m_Pen.x;
}

TextLayout::Step TextLayout::LayoutTab(int i)
{
    if (m_SpaceWidth == 0)
    {
        m_SpaceStartX = m_Pen.x;
        m_SpaceStart = i;
    }
    // The tab stop already covers the spaces before it, so the next glyph must not add them again.
    m_SpaceWidth = 0;
    m_SpaceCount = 0;
    // The next stop lies strictly right of the pen: with stops 32 apart, a pen at 32 and one at 40
    // both go to 64.
    const float stop = m_TabWidth * (std::floor(m_Pen.x / m_TabWidth) + 1);
    if (m_Settings.wrapWidth <= 0 || stop <= m_Settings.wrapWidth)
    {
        ZeroQuad(i);
        charWidths[size_t(i)] = stop - m_Pen.x;
        m_Pen.x = m_LineWidth = stop;
        m_WordStart = i + 1;
        m_WordWidth = 0;
        m_WordStartX = m_Pen.x;
        return Step::kGoOn;
    }
    // The stop lies past the wrap width: the tab ends the line.
    FinishLineAt(i);
    if (m_Pen.y + m_CharLineHeights[size_t(i)] > m_Settings.maxHeight)
    {
        fits = false;
        if (!m_Settings.keepGoingWhenFull)
            return Step::kStop;
    }
    StartNextLine(i);
    return Step::kGoOn;
}

TextLayout::Step TextLayout::LayoutNewline(int i)
{
    FinishLineAt(i);
    if (m_Pen.y + m_CharLineHeights[size_t(i)] > m_Settings.maxHeight)
    {
        // Without going on, the line state stays as the last line left it.
        if (m_Settings.keepGoingWhenFull)
            StartNextLine(i);
        // Unlike kStop, this leaves the verdict to Layout, which can tell whether it was the added
        // newline that found no room.
        return Step::kNoRoom;
    }
    StartNextLine(i);
    return Step::kGoOn;
}

// Ends the line with character i (a newline or a breaking tab) and moves the pen down.
void TextLayout::FinishLineAt(int i)
{
    ZeroQuad(i);
    charWidths[size_t(i)] = 0;
    // Using i + 1 takes the newline or tab along, so its cursor position moves with the line.
    AlignLine(m_LineStart, i + 1, m_LineWidth);
    ShiftBaseline(m_LineStart, i + 1, m_LineHeight);
    lineStarts.push_back(m_LineStart);
    lineHeights.push_back(m_LineHeight);
    maxLineWidth = std::max(maxLineWidth, m_LineWidth);
    m_Pen.y += m_LineHeight;
}

void TextLayout::StartNextLine(int i)
{
    // Resets the horizontal state only; FinishLineAt has already moved the pen down and must come
    // first.
    m_LineHeight = m_DefaultLineHeight;
    m_Pen.x = 0;
    m_LineWidth = 0;
    m_SpaceWidth = 0;
    m_SpaceCount = 0;
    m_WordWidth = 0;
    m_WordStartX = 0;
    m_SpaceStart = m_WordStart = m_LineStart = i + 1;
}

// Repeats the shifts of AlignLine for the widest line: a centred width of 51 starts at -26. The
// height is the one Layout stored, so this is meaningful only after Layout has run.
Rectf TextLayout::GetBounds() const
{
    const float width = Snap(maxLineWidth);
    switch (m_Settings.textAlignment)
    {
    case 1:
        return Rectf(-Snap(maxLineWidth / 2), 0, width, height);
    case 2:
        return Rectf(-maxLineWidth, 0, std::fabs(width), height);
    default:
        return Rectf(0, 0, width, height);
    }
}
