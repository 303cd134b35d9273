/*
 * Turns the tags of a UTF-16 text into a flat list of format changes. ParseRichText walks the text
 * once: MatchTag recognises a tag, ReadValue or ReadQuadAttributes reads what follows its name,
 * and a record is stored with the span to hide. A last pass checks the nesting with a stack and
 * drops the whole list if it fails. The helpers share no state; the scan position is handed on
 * through p and q.
 */
#include "Runtime/IMGUI/RichText.h"
#include <cstdlib>
#include <limits>
#include <string>
#include "Runtime/IMGUI/FontEngine.h"

namespace RichTextDetail
{
// The order matters: index n of the first six gives the flag bit 1 << n, so "quad" at 5 becomes
// 32, kTextFormatQuad. The last four serve as attributes of a quad. Names must be lower case,
// because only the text's characters are lowered before comparing.
const char* const kTagNames[10] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
enum
{
    kTagColor = 2,
    kTagSize = 3,
    kTagMaterial = 4,
    kTagQuad = 5,
};

struct NamedColor
{
    const char* name;
    uint32_t rgba; // red, green, blue, alpha bytes from high to low
};
const NamedColor kColorNames[] = {
    {"red", 0xff0000ff},     {"cyan", 0x00ffffff},   {"blue", 0x0000ffff},   {"darkblue", 0x0000a0ff}, {"lightblue", 0xadd8e6ff},
    {"purple", 0x800080ff},  {"yellow", 0xffff00ff}, {"lime", 0x00ff00ff},   {"fuchsia", 0xff00ffff},  {"white", 0xffffffff},
    {"silver", 0xc0c0c0ff},  {"grey", 0x808080ff},   {"black", 0x000000ff},  {"orange", 0xffa500ff},   {"brown", 0xa52a2aff},
    {"maroon", 0x800000ff},  {"green", 0x008000ff},  {"olive", 0x808000ff},  {"navy", 0x000080ff},     {"teal", 0x008080ff},
    {"aqua", 0x00ffffff},    {"magenta", 0xff00ffff},
};

ColorRGBA32 ColorFromRGBA(uint32_t rgba)
{
    return ColorRGBA32(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
}

uint16_t LowerAscii(uint16_t c)
{
    return (c >= 'A' && c <= 'Z') ? uint16_t(c + 32) : c;
}

int HexDigit(uint16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decimal with an optional sign, up to the first other character; saturating.
int ParseMarkupInt(const uint16_t* text, int length)
{
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Capping after each digit keeps the next value * 10 within 64 bits. The cap is one above the
    // int maximum so that "-2147483648" comes out exactly; a positive value is brought down to
    // 2147483647 below. No digits give 0.
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(std::numeric_limits<int>::max()) + 1);
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max())
        value = std::numeric_limits<int>::max();
    return int(value);
}

// Copies at most 64 characters into a terminated buffer for strtof. A character outside ASCII
// becomes '?', which ends the number there.
float ParseMarkupFloat(const uint16_t* text, int length)
{
    std::string ascii;
    for (int i = 0; i < length && i < 64; i++)
        ascii.push_back(text[i] < 128 ? char(text[i]) : '?');
    return std::strtof(ascii.c_str(), nullptr);
}

// Matches a tag at p; on success returns the name index and moves q past the name.
int MatchTag(const uint16_t* text, int length, int p, bool& closing, int& q)
{
    // A '<' in the last position cannot open a tag, and ruling it out makes the read of
    // text[nameStart] valid.
    if (p >= length - 1 || text[p] != '<')
        return -1;
    int nameStart = p + 1;
    closing = text[nameStart] == '/';
    if (closing)
        nameStart++;
    for (int n = 0; n < 10; n++)
    {
        const char* name = kTagNames[n];
        int at = nameStart;
        while (*name != 0 && at < length && LowerAscii(text[at]) == uint16_t(*name))
        {
            name++;
            at++;
        }
        if (*name != 0 || at >= length)
            continue;
        // The character after the name decides: '>' ends the tag, '=' starts a value in opening
        // tags only, and a space is accepted after "quad" alone. "<bold>" fails because 'o'
        // follows "b". q stays on that character for the caller.
        if ((!closing && text[at] == '=') || (n == kTagQuad && text[at] == ' ') || text[at] == '>')
        {
            q = at;
            return n;
        }
    }
    return -1;
}

// The value after '=' at q: up to '>' (or a space in attribute mode) or the end; quotes
// removed. q ends on the character that stopped the value.
void ReadValue(const uint16_t* text, int length, int& q, bool attributeMode, int& valueStart, int& valueLength)
{
    q++; // past '='
    valueStart = q;
    while (q < length && text[q] != '>' && !(attributeMode && text[q] == ' '))
        q++;
    valueLength = q - valueStart;
    // Quotes come off only as a matching pair around at least one character: a quoted red goes
    // from length 5 to 3, while an empty pair keeps its two quote characters.
    if (valueLength > 2 && (text[valueStart] == '"' || text[valueStart] == '\'') && text[valueStart + valueLength - 1] == text[valueStart])
    {
        valueStart++;
        valueLength -= 2;
    }
}

// Only the upper end is limited; zero and negative sizes pass through and are replaced in
// TextLayout::Prepare.
int ClampMarkupSize(int size)
{
    return size > kFontGlyphSizeLimit ? kFontGlyphSizeLimit : size;
}

// Looks for name=value pairs in any order up to '>'; a repeated attribute overwrites the earlier
// value. q ends on '>' or at length, from which ParseRichText works out the tag's end.
void ReadQuadAttributes(const uint16_t* text, int length, int& q, TextFormatChange& change)
{
    while (q < length && text[q] != '>')
    {
        int matched = -1, after = q;
        for (int n = kTagColor; n < 10 && matched < 0; n++)
        {
            if (n == kTagQuad)
                continue;
            const char* name = kTagNames[n];
            int at = q;
            while (*name != 0 && at < length && LowerAscii(text[at]) == uint16_t(*name))
            {
                name++;
                at++;
            }
            if (*name == 0 && at < length && text[at] == '=')
            {
                matched = n;
                after = at;
            }
        }
        if (matched < 0)
        {
            q++;
            continue;
        }
        // ReadValue expects q on the '=' and steps past it, so the loop moves forward even when
        // the value is empty.
        q = after;
        int valueStart = 0, valueLength = 0;
        ReadValue(text, length, q, true, valueStart, valueLength);
        const uint16_t* value = text + valueStart;
        switch (matched)
        {
            case kTagColor:
                change.flags |= kTextFormatColor;
                change.color = ParseRichTextColor(value, valueLength);
                break;
            case kTagSize:
                change.flags |= kTextFormatSize;
                change.size = ClampMarkupSize(ParseMarkupInt(value, valueLength));
                break;
            case kTagMaterial:
                change.flags |= kTextFormatMaterial;
                change.material = ParseMarkupInt(value, valueLength);
                break;
            case 6: change.x = ParseMarkupFloat(value, valueLength); break;
            case 7: change.y = ParseMarkupFloat(value, valueLength); break;
            case 8: change.width = ParseMarkupFloat(value, valueLength); break;
            case 9: change.height = ParseMarkupFloat(value, valueLength); break;
        }
    }
}
} // namespace RichTextDetail

ColorRGBA32 ParseRichTextColor(const uint16_t* text, int length)
{
    using namespace RichTextDetail;
    for (const NamedColor& named : kColorNames)
    {
        int i = 0;
        while (named.name[i] != 0 && i < length && LowerAscii(text[i]) == uint16_t(named.name[i]))
            i++;
        // Name and text must end together, so neither "blu" nor "blueish" passes for "blue".
        if (named.name[i] == 0 && i == length)
            return ColorFromRGBA(named.rgba);
    }
    if (length < 1 || text[0] != '#')
        return ColorRGBA32(255, 255, 255, 255);
    int digits[8];
    int count = length - 1;
    if (count != 3 && count != 4 && count != 6 && count != 8)
        return ColorRGBA32(255, 255, 255, 255);
    for (int i = 0; i < count; i++)
        if ((digits[i] = HexDigit(text[1 + i])) < 0)
            return ColorRGBA32(255, 255, 255, 255);
    if (count <= 4)
    {
        // Doubles the digits in place: #f80 becomes ff 88 00. It runs from the back because
        // filling slots 0 and 1 first would overwrite the second digit before it is read.
        for (int i = count - 1; i >= 0; i--)
            digits[2 * i] = digits[2 * i + 1] = digits[i];
        count *= 2;
    }
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (int i = 0; i < count / 2; i++)
        bytes[i] = uint8_t(digits[2 * i] * 16 + digits[2 * i + 1]);
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::vector<TextFormatChange> ParseRichText(const uint16_t* text, int length)
{
    using namespace RichTextDetail;
    std::vector<TextFormatChange> changes;
    int p = 0;
    while (p < length)
    {
        bool closing = false;
        int q = 0;
        const int n = MatchTag(text, length, p, closing, q);
        if (n < 0)
        {
            p++;
            continue;
        }
        TextFormatChange change;
        change.start = p;
        change.flags = (n <= kTagQuad ? (1 << n) : 0) | (closing ? kTextFormatClosing : 0);
        // Attribute names used as tags, such as "<x>", get the closing flag and no kind. No open
        // tag can match that, so the nesting check below rejects the whole text.
        if (n > kTagQuad)
            change.flags = kTextFormatClosing;
        if (!closing && text[q] == '=' && (n == kTagColor || n == kTagSize || n == kTagMaterial))
        {
            int valueStart = 0, valueLength = 0;
            ReadValue(text, length, q, false, valueStart, valueLength);
            if (n == kTagColor)
                change.color = ParseRichTextColor(text + valueStart, valueLength);
            else if (n == kTagSize)
                change.size = ClampMarkupSize(ParseMarkupInt(text + valueStart, valueLength));
            else
                change.material = ParseMarkupInt(text + valueStart, valueLength);
        }
        else if (!closing && n == kTagQuad)
            ReadQuadAttributes(text, length, q, change);
        else if (text[q] != '>')
        {
            // A value on a tag that takes none: skip to its end.
            while (q < length && text[q] != '>')
                q++;
        }
        // A tag without its '>' reaches to the end of the text: for "<size=20" q is 8, end is 7
        // and the hidden length 8.
        const int end = q < length ? q : length - 1;
        change.length = end - p + 1;
        changes.push_back(change);
        // A quad has no partner tag, so its closing record is made here, with the flags its
        // attributes added, to satisfy the comparison below. A written "</quad>" finds its quad
        // already closed and fails the nesting check.
        if (!closing && n == kTagQuad)
        {
            TextFormatChange close = change;
            close.flags |= kTextFormatClosing;
            close.length = 0;
            changes.push_back(close);
        }
        p = end + 1;
    }

    // Holds the flags of the tags still open. "<b><i></b></i>" pushes 1 and 2, then meets a
    // closing 1 with 2 on top, so the result is empty.
    std::vector<int> stack;
    for (const TextFormatChange& change : changes)
    {
        if (!(change.flags & kTextFormatClosing))
            stack.push_back(change.flags);
        else if (stack.empty() || stack.back() != (change.flags & ~kTextFormatClosing))
            return {};
        else
            stack.pop_back();
    }
    if (!stack.empty())
        return {};
    return changes;
}
