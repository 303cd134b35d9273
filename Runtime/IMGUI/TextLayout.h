#pragma once
// Text layout: a UTF-16 text, a font and layout settings turned into quads (four vertices per
// character, shown or not, so character i's quad is always at vertex 4i), cursor positions,
// character widths, lines and bounds. Breaks lines at newlines, at tab stops past the wrap
// width and between words when wrapping; aligns lines; lines up the baselines of lines with
// bigger text; applies rich-text markup; can stop when the text no longer fits a height.
#include <cstdint>
#include <vector>
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/RichText.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/UIVertex.h"
#include "Runtime/Math/Vector2.h"

struct TextLayoutSettings
{
    const uint16_t* text = nullptr;
    int length = 0;
    Font* font = nullptr;
    int pixelSize = 0; // floor(font size x scale + 0.5); 0 for the font's own size
    float sizeScale = 1.0f;
    float scale = 1.0f;
    ColorRGBA32 color{255, 255, 255, 255};
    int fontStyle = 0;
    float wrapWidth = 0; // wrapping only above 0
    float maxHeight = 0;
    int textAlignment = 0; // 0 left, 1 center, 2 right
    int tabSize = 4;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    bool keepGoingWhenFull = false;
    // Caller-owned, at least 4 x length + 4 records; the layout writes position, colour, uv0.
    UIVertex* vertices = nullptr;
    int vertexCount = 0;
};

class TextLayout
{
public:
    static constexpr int kMaxMaterials = 8;
    static constexpr int kMaxCharacters = 16382; // 16-bit indices address four vertices each

    explicit TextLayout(const TextLayoutSettings& settings);

    // Parses the markup, makes sure the glyphs exist, measures the line height; true when the
    // first line fits.
    bool Prepare();
    // Lays the text out; false when it stopped because the text did not fit.
    bool Layout();
    // (x, 0, width, height) of the laid-out text, by the alignment.
    Rectf GetBounds() const;

    int GetCharacterCount() const { return m_Count; }
    // The working line height: after a complete layout, one line at the layout's size.
    float GetLineHeight() const { return m_LineHeight; }

    // Outputs.
    std::vector<uint16_t> indices[kMaxMaterials];
    std::vector<Vector2f> cursorPositions; // per character plus one
    std::vector<float> charWidths;         // per character plus one
    std::vector<int> lineStarts;
    std::vector<float> lineHeights;
    int materialCount = 1;
    float maxLineWidth = 0;
    float height = 0; // the final pen y
    bool fits = true;

private:
    enum class Step
    {
        kGoOn,
        kStop,   // the layout ends with false
        kNoRoom, // a newline found no room for the next line
    };

    float Snap(float value) const;
    const uint16_t* Text() const { return m_Settings.text; }
    void ApplyFormatChanges(int& i);
    void ZeroQuad(int i);
    void SetQuad(int i, float x0, float y0, float x1, float y1, const Rectf& uv, bool rotated);
    void AddIndices(int i, int material);
    float LineSpacingAt(int size) const;
    float MaxCharLineHeight(int from, int to, float empty) const; // over [from, to]
    void AlignLine(int from, int to, float width);                // over [from, to)
    void ShiftBaseline(int from, int to, float lineHeight);       // over [from, to)
    void MoveRange(int from, int to, float dx, float dy);         // over [from, to)
    Step LayoutGlyph(int i, uint16_t c);
    void LayoutSpace(int i);
    Step LayoutTab(int i);
    Step LayoutNewline(int i);
    Step BreakLine(int i);
    void FinishLineAt(int i);
    void StartNextLine(int i);

    TextLayoutSettings m_Settings;
    std::vector<TextFormatChange> m_Changes;
    TextFormatStack m_Formats;
    std::vector<float> m_CharLineHeights;
    size_t m_NextChange = 0;
    int m_Count = 0;
    float m_TabWidth = 4;
    float m_DefaultLineHeight = 0;
    float m_LineHeight = 0;

    Vector3f m_Pen{0, 0, 0};
    int m_LineStart = 0;
    int m_WordStart = 0;
    int m_SpaceStart = 0;
    float m_LineWidth = 0;
    float m_SpaceStartX = 0;
    float m_WordStartX = 0;
    float m_SpaceWidth = 0;
    int m_SpaceCount = 0;
    float m_WordWidth = 0;
    int m_Previous = -1;
};
