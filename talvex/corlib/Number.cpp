// Number formatting and parsing with the invariant culture. A number is first turned into
// its decimal digits and a scale (value = 0.d1d2d3... x 10^scale); every format then
// rounds those digits half away from zero and lays them out.
#include "talvex/corlib/Number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

namespace CorlibNumber
{
    // 1234.5 is held as digits "12345" with scale 4, and 0.0012 as "12" with scale -2. Zero has no
    // digits, scale 0 and no sign; the layout code depends on that single form.
    struct Decimal
    {
        bool negative = false;
        std::string digits;    // no trailing zeros; empty for zero
        // Where the decimal point falls, counted from the front of digits. Zero or less means the
        // value is below 1, with -scale zeros between the point and the first digit.
        int scale = 0;
    };

    // scale counts from the front, so dropping zeros at the back leaves the value alone: "1200"
    // with scale 4 becomes "12" with scale 4, still 1200.
    void StripTrailingZeros(Decimal& number)
    {
        while (!number.digits.empty() && number.digits.back() == '0')
            number.digits.pop_back();
        // A zero that kept its old scale would be laid out with that many integer digits, such as
        // 00000 for scale 5.
        if (number.digits.empty())
            number.scale = 0;
    }

    // Takes the sign apart from the magnitude, so the magnitude of INT64_MIN, 2^63, fits. 1200
    // becomes "12" with scale 4.
    Decimal FromUnsigned(uint64_t value, bool negative)
    {
        Decimal number;
        if (value == 0)
            return number;
        number.negative = negative;
        number.digits = std::to_string(value);
        number.scale = static_cast<int>(number.digits.size());
        StripTrailingZeros(number);
        return number;
    }

    // `precision` significant digits of a finite value, correctly rounded.
    Decimal FromDouble(double value, int precision)
    {
        Decimal number;
        // Negative zero also compares equal to 0.0, so it leaves here without a sign and prints as
        // 0.
        if (value == 0.0)
            return number;
        char buffer[64];
        // With precision 15, 1234.5 is written as 1.23450000000000e+03. The loop below keeps just
        // the digits, so the decimal separator of the C locale does not matter.
        snprintf(buffer, sizeof(buffer), "%.*e", precision - 1, std::fabs(value));
        // The value must be finite: the text for infinity or NaN has no exponent to find.
        // TalvexFormatDouble deals with those before it calls this.
        const char* exponent = strchr(buffer, 'e');
        for (const char* p = buffer; p < exponent; ++p)
        {
            if (*p >= '0' && *p <= '9')
                number.digits += *p;
        }
        // d.ddd x 10^n equals 0.dddd x 10^(n+1), so the printed exponent 3 of 1234.5 becomes scale
        // 4.
        number.scale = atoi(exponent + 1) + 1;
        number.negative = value < 0;
        StripTrailingZeros(number);
        return number;
    }

    // Keeps `position` digits, rounding half away from zero; a zero result loses its sign.
    void Round(Decimal& number, int position)
    {
        // position counts from the first stored digit, not from the point. Formats with fixed
        // decimals pass scale plus decimals; E and G pass a count of significant digits.
        std::string& digits = number.digits;
        // The last kept place lies to the left of the place just before the first digit, so the
        // value is under half a unit. 0.04 with no decimals has scale -1 and becomes zero.
        if (position < 0)
        {
            digits.clear();
        }
        else if (static_cast<size_t>(position) < digits.size())
        {
            // The first dropped digit decides alone, and it must be read before resize removes it.
            // At position 0, 0.5 with no decimals still sees its '5' and rounds up to 1.
            bool up = digits[position] >= '5';
            digits.resize(position);
            if (up)
            {
                // Nines at the end turn to zeros and carry leftwards. "1996" kept to 3 digits
                // leaves "199"; the loop stops after the '1', which becomes "2", and the unchanged
                // scale 4 makes it 2000.
                int i = position;
                while (i > 0 && digits[i - 1] == '9')
                    --i;
                if (i == 0)
                {
                    // All kept digits were nines, so the number gains a place: 9.96 with one
                    // decimal goes from "99" and scale 1 to "1" and scale 2, which is 10.
                    digits.assign(1, '1');
                    number.scale += 1;
                }
                else
                {
                    digits.resize(i);
                    digits[i - 1] += 1;
                }
            }
        }
        StripTrailingZeros(number);
        // Without this, -0.001 with two decimals would print as -0.00.
        if (digits.empty())
            number.negative = false;
    }

    // Places outside the stored digits read as '0', on both sides. Layout code can therefore index
    // by scale without bounds checks: for 120, held as "12" with scale 3, index 2 gives the final
    // zero.
    char DigitAt(const Decimal& number, int index)
    {
        return index >= 0 && static_cast<size_t>(index) < number.digits.size() ? number.digits[index] : '0';
    }

    // Widens one char to one UTF-16 unit, so the text must be ASCII.
    void AppendAscii(std::u16string& out, const char* text)
    {
        while (*text != '\0')
            out += static_cast<char16_t>(*text++);
    }

    // The integer part (grouped by threes when asked), then `decimals` fraction digits.
    void AppendFixed(std::u16string& out, const Decimal& number, int decimals, bool group)
    {
        // scale is the number of integer digits. Nothing is rounded here, so a caller that wants
        // fewer decimals than are stored runs Round first; otherwise the rest would be cut off.
        if (number.scale > 0)
        {
            for (int i = 0; i < number.scale; ++i)
            {
                // A comma goes before a digit when the count of integer digits still to come, this
                // one included, is a multiple of three. 1234567 gets commas at i = 1 and i = 4,
                // giving 1,234,567. The i > 0 test prevents a leading comma for 123.
                if (group && i > 0 && (number.scale - i) % 3 == 0)
                    out += u',';
                out += static_cast<char16_t>(DigitAt(number, i));
            }
        }
        else
            out += u'0';
        if (decimals > 0)
        {
            out += u'.';
            // For 0.05, digits "5" and scale -1, the indexes are -1 and 0, which give '0' and '5'.
            for (int k = 0; k < decimals; ++k)
                out += static_cast<char16_t>(DigitAt(number, number.scale + k));
        }
    }

    void AppendExponent(std::u16string& out, int exponent, char16_t letter, int minimumDigits)
    {
        out += letter;
        out += exponent < 0 ? u'-' : u'+';
        std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        // Pads but never shortens: 5 with a minimum of 3 gives +005, and 300 with a minimum of 2
        // gives +300.
        for (int i = static_cast<int>(digits.size()); i < minimumDigits; ++i)
            out += u'0';
        AppendAscii(out, digits.c_str());
    }

    // d.ddd (decimals digits after the point) and the exponent.
    void AppendScientific(std::u16string& out, const Decimal& number, int decimals, char16_t letter, int minimumExponentDigits)
    {
        out += static_cast<char16_t>(DigitAt(number, 0));
        if (decimals > 0)
        {
            out += u'.';
            for (int k = 1; k <= decimals; ++k)
                out += static_cast<char16_t>(DigitAt(number, k));
        }
        // One digit stands before the point, so the exponent is one less than scale. Zero has
        // scale 0 and would show -1, hence its own case.
        AppendExponent(out, number.digits.empty() ? 0 : number.scale - 1, letter, minimumExponentDigits);
    }

    // The shortest of fixed and scientific notation for `precision` digits (format G).
    void AppendGeneral(std::u16string& out, const Decimal& number, int precision, char16_t letter)
    {
        if (number.negative)
            out += u'-';
        // A scale of -3 is still fixed, so 0.0001 prints as it is while 0.00001 becomes 1E-05. At
        // the other end, with 15 digits, 1E+15 has scale 16 and turns scientific. Zero stays
        // fixed.
        bool scientific = !number.digits.empty() && (number.scale > precision || number.scale < -3);
        if (scientific)
        {
            // The digits carry no trailing zeros, so showing all of them after the first gives the
            // shortest text; a single digit gets no point.
            AppendScientific(out, number, static_cast<int>(number.digits.size()) - 1, letter, 2);
            return;
        }
        // Stored digits beyond the integer part: 1234.5 has 5 - 4 = 1, and 1200 has 2 - 4 = -2,
        // which means no fraction.
        int fraction = static_cast<int>(number.digits.size()) - number.scale;
        AppendFixed(out, number, fraction > 0 ? fraction : 0, false);
    }

    // When standard is false, the other two fields keep their defaults and the raw text is read as
    // a custom pattern.
    struct StandardFormat
    {
        bool standard = false;
        char16_t letter = u'G';
        int precision = -1;     // -1: none given
    };

    // A letter and at most two digits is a standard format; anything else is custom.
    StandardFormat ParseStandard(std::u16string_view format)
    {
        StandardFormat result;
        // An empty format behaves as G without a precision, which is what the defaults hold.
        if (format.empty())
        {
            result.standard = true;
            return result;
        }
        char16_t letter = format[0];
        bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
        // "0.00" fails the letter test and "F123" is too long, so both are custom patterns.
        if (!isLetter || format.size() > 3)
            return result;
        int precision = -1;
        for (size_t i = 1; i < format.size(); ++i)
        {
            if (format[i] < u'0' || format[i] > u'9')
                return result;
            // The first digit replaces the -1 marker and later ones shift it: "F12" gives 1, then
            // 12. An explicit "F0" thus gives 0 and stays distinct from "F".
            precision = (precision < 0 ? 0 : precision * 10) + (format[i] - u'0');
        }
        // The result is filled in at the end, so a return from inside the loop, as for "ab", still
        // reports a custom pattern.
        result.standard = true;
        result.letter = letter;
        result.precision = precision;
        return result;
    }

    // Marked noreturn because callers end a switch case with it and write no break.
    [[noreturn]] void BadSpecifier()
    {
        TalvexRaiseFormat("Format specifier was invalid.");
    }

    // ---- Custom patterns ------------------------------------------------------------

    // The section of a custom format for the number's sign: positive;negative;zero.
    std::u16string_view SelectSection(std::u16string_view format, int section)
    {
        // Sections are numbered from 0. Semicolons inside quotes or after a backslash belong to
        // the text: in 0';'0;(0) section 0 is 0';'0 and section 1 is (0).
        size_t start = 0;
        int index = 0;
        char16_t quote = 0;
        for (size_t i = 0; i < format.size(); ++i)
        {
            char16_t c = format[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == u'\'' || c == u'"')
                quote = c;
            else if (c == u'\\')
                ++i;
            else if (c == u';')
            {
                if (index == section)
                    return format.substr(start, i - start);
                ++index;
                start = i + 1;
            }
        }
        // The last section has no closing semicolon and runs to the end of the format.
        if (index == section)
            return format.substr(start);
        // A section that is absent and one that is written empty both come back as an empty view,
        // and AppendCustom treats them alike.
        return std::u16string_view();
    }

    // Returns whether the value rounded to zero in this section.
    bool AppendCustomSection(std::u16string& out, Decimal number, std::u16string_view section, bool showSign)
    {
        // Pass 1: where the digit placeholders are.
        int integerPlaceholders = 0;
        int firstZero = -1;          // integer placeholders from the first '0' on are forced
        int decimalPlaceholders = 0;
        int lastDecimalZero = 0;     // fraction placeholders up to the last '0' are forced
        bool seenPoint = false;
        bool grouping = false;
        // Commas directly before the point, or at the end of the integer part, each divide the
        // value by 1000.
        int scalingCommas = 0;
        int percents = 0;
        // The meaning of a comma depends on what follows, so it waits here. A further integer
        // placeholder makes it a grouping mark; the point or the end of the section makes it a
        // scaling comma.
        int pendingCommas = 0;
        char16_t quote = 0;
        for (size_t i = 0; i < section.size(); ++i)
        {
            char16_t c = section[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            switch (c)
            {
            case u'\'':
            case u'"':
                quote = c;
                break;
            case u'\\':
                ++i;
                break;
            case u'0':
            case u'#':
                // In "#,##0" the comma is followed by another placeholder, so it turns on grouping
                // for the whole integer part and divides nothing.
                if (pendingCommas > 0 && !seenPoint)
                    grouping = true;
                pendingCommas = 0;
                if (seenPoint)
                {
                    ++decimalPlaceholders;
                    if (c == u'0')
                        lastDecimalZero = decimalPlaceholders;
                }
                else
                {
                    // Remembers the index of the first '0'. "#00" stores 1 out of 3 placeholders,
                    // so two digits are forced later.
                    if (c == u'0' && firstZero < 0)
                        firstZero = integerPlaceholders;
                    ++integerPlaceholders;
                }
                break;
            case u'.':
                if (!seenPoint)
                    scalingCommas += pendingCommas;
                pendingCommas = 0;
                seenPoint = true;
                break;
            case u',':
                // A comma ahead of the first integer placeholder, or after the point, has no
                // effect.
                if (!seenPoint && integerPlaceholders > 0)
                    ++pendingCommas;
                break;
            case u'%':
                ++percents;
                break;
            default:
                break;
            }
        }
        if (!seenPoint)
            scalingCommas += pendingCommas;
        // Scaling moves the decimal point and leaves the digits alone. 1234567 under "0,," goes
        // from scale 7 to 1 and prints 1; 0.125 under "0.0%" goes from scale 0 to 2 and prints
        // 12.5%. Zero is skipped so that its scale stays 0.
        if (!number.digits.empty())
            number.scale += percents * 2 - scalingCommas * 3;
        // Rounding must follow the scaling, so that it applies at the last place that will be
        // shown.
        Round(number, number.scale + decimalPlaceholders);
        // The sign is tested after Round, which clears it when nothing is left. It goes ahead of
        // the section's literal text, so -5 under "$0" prints -$5.
        if (showSign && number.negative)
            out += u'-';

        int forcedIntegerDigits = firstZero < 0 ? 0 : integerPlaceholders - firstZero;
        // scale may be zero or negative for values below 1; the forced count then decides. 0.05
        // has one integer zero under "0.00" and none under "#.##", which prints .05.
        int integerDigits = number.scale > forcedIntegerDigits ? number.scale : forcedIntegerDigits;
        // The digits of the integer part, most significant first, with leading zeros forced.
        std::u16string integerText;
        // Starts left of the first digit when zeros are forced: 7 under "000" runs from index -2
        // to 0 and builds 007.
        for (int i = number.scale - integerDigits; i < number.scale; ++i)
            integerText += static_cast<char16_t>(DigitAt(number, i));

        // Pass 2: lay out. The first integer placeholder takes every surplus digit.
        int integerPlaceholderSeen = 0;
        // Next character of integerText to write; emitInteger moves it forward across
        // placeholders.
        size_t integerTextPos = 0;
        int decimalSeen = 0;
        bool afterPoint = false;
        // Fraction digits shown: all up to the last significant digit, at least the forced ones.
        int significantFraction = static_cast<int>(number.digits.size()) - number.scale;
        // Whole numbers with stripped zeros give a negative count: 1200 has 2 digits and scale 4.
        if (significantFraction < 0)
            significantFraction = 0;
        if (significantFraction > decimalPlaceholders)
            significantFraction = decimalPlaceholders;
        // 1.5 under "0.00#" has one significant decimal but two forced ones, so it prints 1.50.
        int fractionToShow = significantFraction > lastDecimalZero ? significantFraction : lastDecimalZero;
        quote = 0;
        auto emitInteger = [&](size_t count) {
            for (size_t k = 0; k < count && integerTextPos < integerText.size(); ++k)
            {
                out += integerText[integerTextPos];
                ++integerTextPos;
                size_t remaining = integerText.size() - integerTextPos;
                // Grouping follows the digits still to come, not where the pattern has its commas.
                // After the 1 of 1234 three digits remain, so the comma is written at once.
                if (grouping && remaining > 0 && remaining % 3 == 0)
                    out += u',';
            }
        };
        for (size_t i = 0; i < section.size(); ++i)
        {
            char16_t c = section[i];
            if (quote != 0)
            {
                // Quoted text is copied without its quotes; pass 1 skipped the same stretch, so
                // both passes see the same placeholders.
                if (c == quote)
                    quote = 0;
                else
                    out += c;
                continue;
            }
            switch (c)
            {
            case u'\'':
            case u'"':
                quote = c;
                break;
            case u'\\':
                // The escaped character is copied as it is. A backslash that ends the section has
                // nothing to escape and writes nothing.
                if (i + 1 < section.size())
                    out += section[++i];
                break;
            case u'0':
            case u'#':
                if (afterPoint)
                {
                    // Placeholders beyond fractionToShow write nothing, which is how '#' drops
                    // trailing zeros.
                    if (decimalSeen < fractionToShow)
                        out += static_cast<char16_t>(DigitAt(number, number.scale + decimalSeen));
                    ++decimalSeen;
                }
                else
                {
                    // slots includes the current placeholder. 12345 under "0-00" has 5 digits for
                    // 3 slots, so the first takes 3 and the rest one each, giving 123-45. With
                    // fewer digits than slots, the early placeholders write nothing: 5 under "###"
                    // appears at the last one.
                    size_t slots = static_cast<size_t>(integerPlaceholders - integerPlaceholderSeen);
                    size_t left = integerText.size() - integerTextPos;
                    // Surplus digits go out with the first placeholder.
                    size_t take = left > slots ? left - slots + 1 : (left == slots ? 1 : 0);
                    emitInteger(take);
                    ++integerPlaceholderSeen;
                }
                break;
            case u'.':
                // The first point counts and later ones are dropped. It is written just when a
                // decimal follows, so 5 under "0.##" prints 5 without a point.
                if (!afterPoint)
                {
                    afterPoint = true;
                    if (fractionToShow > 0)
                        out += u'.';
                }
                break;
            // Pass 1 has already turned commas into grouping or scaling, so they are not copied.
            case u',':
                break;
            // Other characters stand for themselves, including '%', whose scaling was applied
            // before.
            default:
                out += c;
                break;
            }
        }
        return number.digits.empty();
    }

    void AppendCustom(std::u16string& out, const Decimal& number, std::u16string_view format)
    {
        std::u16string_view section = SelectSection(format, 0);
        bool showSign = true;
        if (number.negative)
        {
            // A negative section supplies its own sign, so the automatic one is turned off: -5
            // under "0;(0)" prints (5). Without such a section the first one is used with a minus
            // sign.
            std::u16string_view negative = SelectSection(format, 1);
            if (!negative.empty())
            {
                section = negative;
                showSign = false;
            }
        }
        // The zero section applies when the value rounds to zero in the section it would use.
        std::u16string text;
        // Written to a separate string because the result may be thrown away. The section receives
        // a copy of number, so the original is still unscaled and unrounded for a second attempt.
        bool roundedToZero = AppendCustomSection(text, number, section, showSign);
        std::u16string_view zero = SelectSection(format, 2);
        // 0.001 under "0.00;;none" rounds to zero in the first section, so the text is discarded
        // and none is printed.
        if (roundedToZero && !zero.empty())
        {
            text.clear();
            AppendCustomSection(text, number, zero, false);
        }
        out += text;
    }

    // ---- The standard formats shared by integers and floating-point values -------------

    // Formats F, N, E, P, G (and custom) of a Decimal; `defaultPrecision` is G's.
    void AppendStandard(std::u16string& out, Decimal number, const StandardFormat& format, int defaultPrecision, std::u16string_view raw)
    {
        // The standard branches below change number by rounding, which is why it is taken by
        // value; a custom pattern gets it untouched.
        if (!format.standard)
        {
            std::u16string section;
            AppendCustom(section, number, raw);
            out += section;
            return;
        }
        int precision = format.precision;
        switch (format.letter)
        {
        case u'F':
        case u'f':
        case u'N':
        case u'n':
        {
            int decimals = precision < 0 ? 2 : precision;
            // Rounding comes before the sign test, so -0.001 under F2 prints 0.00. 1234.5 gives
            // 1234.50 with F and 1,234.50 with N.
            Round(number, number.scale + decimals);
            if (number.negative)
                out += u'-';
            AppendFixed(out, number, decimals, format.letter == u'N' || format.letter == u'n');
            return;
        }
        case u'C':
        case u'c':
        {
            // The invariant culture's currency: the generic sign, negatives in brackets.
            int decimals = precision < 0 ? 2 : precision;
            Round(number, number.scale + decimals);
            // The brackets take the place of the minus sign, and the one opened here is closed
            // after the digits. -1234.5 is written as the currency sign and 1,234.50 inside
            // brackets.
            out += number.negative ? u"(\u00A4" : u"\u00A4";
            AppendFixed(out, number, decimals, true);
            if (number.negative)
                out += u')';
            return;
        }
        case u'E':
        case u'e':
        {
            int decimals = precision < 0 ? 6 : precision;
            // One digit stands before the point in addition to the decimals. 1234.5 under E2 keeps
            // three digits and prints 1.23E+003.
            Round(number, decimals + 1);
            if (number.negative)
                out += u'-';
            AppendScientific(out, number, decimals, format.letter, 3);
            return;
        }
        case u'P':
        case u'p':
        {
            int decimals = precision < 0 ? 2 : precision;
            // Adding 2 to scale multiplies by 100, so 0.1234 prints as 12.34 %. It must happen
            // before Round, and zero is left out to keep scale 0.
            if (!number.digits.empty())
                number.scale += 2;
            Round(number, number.scale + decimals);
            if (number.negative)
                out += u'-';
            AppendFixed(out, number, decimals, true);
            out += u" %";
            return;
        }
        case u'G':
        case u'g':
        {
            // G0 means the same as G without a number. The result must be above zero, since
            // rounding to no digits would lose the value; AppendInteger passes 0 as the default
            // but handles that case itself.
            int digits = precision <= 0 ? defaultPrecision : precision;
            Round(number, digits);
            AppendGeneral(out, number, digits, format.letter == u'g' ? u'e' : u'E');
            return;
        }
        // Letters without a meaning here, such as Q, are raised rather than read as a custom
        // pattern.
        default:
            BadSpecifier();
        }
    }

    // Decimal output uses the magnitude and sign, while X uses twosComplement, which the caller
    // has already cut to the width of the type. Formats not handled in the switch go on to the
    // code shared with floating-point values.
    void AppendInteger(std::u16string& out, uint64_t magnitude, bool negative, uint64_t twosComplement, std::u16string_view format)
    {
        StandardFormat standard = ParseStandard(format);
        if (standard.standard)
        {
            switch (standard.letter)
            {
            case u'D':
            case u'd':
            {
                std::string digits = std::to_string(magnitude);
                if (negative)
                    out += u'-';
                // The precision counts digits and not the sign, so -42 under D5 prints -00042. The
                // -1 for no precision makes the loop do nothing.
                for (int i = static_cast<int>(digits.size()); i < standard.precision; ++i)
                    out += u'0';
                AppendAscii(out, digits.c_str());
                return;
            }
            case u'X':
            case u'x':
            {
                const char* alphabet = standard.letter == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                std::string digits;
                uint64_t value = twosComplement;
                // The lowest four bits come out first, so digits are inserted at the front. The do
                // loop runs once even for 0, which prints as 0 and not as empty text.
                do
                {
                    digits.insert(digits.begin(), alphabet[value & 15]);
                    value >>= 4;
                } while (value != 0);
                for (int i = static_cast<int>(digits.size()); i < standard.precision; ++i)
                    out += u'0';
                AppendAscii(out, digits.c_str());
                return;
            }
            case u'G':
            case u'g':
                // Prints the integer exactly, with no rounding and no exponent. A G with a
                // precision goes on to the shared code, where 12345 under G3 becomes 1.23E+04.
                if (standard.precision <= 0)
                {
                    if (negative)
                        out += u'-';
                    AppendAscii(out, std::to_string(magnitude).c_str());
                    return;
                }
                break;
            case u'R':
            case u'r':
                BadSpecifier();
            default:
                break;
            }
        }
        // The default precision of 0 is never used: G without a precision has returned above, and
        // the other letters do not read it.
        AppendStandard(out, FromUnsigned(magnitude, negative), standard, 0, format);
    }

    bool IsWhite(char16_t c)
    {
        // Covers space, the control characters from tab to carriage return, and the no-break
        // space.
        return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0;
    }

    // Returns a view into the same characters, so it is valid only as long as the text is. Text
    // that is all white space gives an empty view, which the parsers reject.
    std::u16string_view Trimmed(std::u16string_view text)
    {
        size_t begin = 0;
        size_t end = text.size();
        while (begin < end && IsWhite(text[begin]))
            ++begin;
        while (end > begin && IsWhite(text[end - 1]))
            --end;
        return text.substr(begin, end - begin);
    }

    // Used by the Parse functions, which raise on null; the TryParse functions test for null
    // themselves and return false.
    std::u16string_view ViewOrRaise(TalvexString* text)
    {
        if (text == nullptr)
            TalvexRaiseArgumentNull("s");
        return TalvexStringView(text);
    }
}

void TalvexFormatInt64(std::u16string& out, int64_t value, std::u16string_view format, int bits)
{
    // Negating after the cast to unsigned wraps by definition, so INT64_MIN gives 2^63. Negating
    // the signed value would overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Shifting a 64-bit value by 64 is undefined, so that width has its own case. With 32 bits the
    // mask turns the extended form of -1 into FFFFFFFF for X.
    uint64_t mask = bits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << bits) - 1);
    CorlibNumber::AppendInteger(out, magnitude, value < 0, static_cast<uint64_t>(value) & mask, format);
}

void TalvexFormatUInt64(std::u16string& out, uint64_t value, std::u16string_view format)
{
    CorlibNumber::AppendInteger(out, value, false, value, format);
}

void TalvexFormatDouble(std::u16string& out, double value, std::u16string_view format, bool isSingle)
{
    using namespace CorlibNumber;
    // NaN and the infinities have no decimal digits, so they leave before the format is looked at;
    // even a format that is invalid for doubles prints them.
    if (std::isnan(value))
    {
        out += u"NaN";
        return;
    }
    if (std::isinf(value))
    {
        out += value > 0 ? u"Infinity" : u"-Infinity";
        return;
    }
    StandardFormat standard = ParseStandard(format);
    // 7 digits for a float and 15 for a double survive a trip from decimal to binary and back; 9
    // and 17 are enough to tell any two different values apart.
    const int defaultDigits = isSingle ? 7 : 15;
    const int roundTripDigits = isSingle ? 9 : 17;
    int digits = defaultDigits;
    if (standard.standard)
    {
        switch (standard.letter)
        {
        case u'R':
        case u'r':
        {
            // The default digits when they read back as the same value, else all of them.
            Decimal number = FromDouble(value, defaultDigits);
            std::u16string text;
            // 0.1 reads back unchanged and stays 0.1. The sum 0.1 + 0.2 gives 0.3 at 15 digits,
            // which is a different double, so it is written again as 0.30000000000000004.
            AppendGeneral(text, number, defaultDigits, u'E');
            std::string ascii(text.begin(), text.end());
            double back = 0;
            std::from_chars(ascii.data(), ascii.data() + ascii.size(), back);
            // A Single is compared after narrowing, because the double nearest to the text usually
            // differs from the widened float even when both narrow to the same float.
            bool same = isSingle ? static_cast<float>(back) == static_cast<float>(value) : back == value;
            if (!same)
            {
                number = FromDouble(value, roundTripDigits);
                text.clear();
                AppendGeneral(text, number, roundTripDigits, u'E');
            }
            out += text;
            return;
        }
        case u'G':
        case u'g':
            // More than the default digits were asked for, so the longer expansion is needed
            // first; AppendStandard then rounds it to the requested count.
            if (standard.precision > defaultDigits)
                digits = roundTripDigits;
            break;
        case u'E':
        case u'e':
            // E shows one digit more than its precision, so the limit is one lower than for G: E15
            // needs 16 digits.
            if (standard.precision > defaultDigits - 1)
                digits = roundTripDigits;
            break;
        case u'D':
        case u'd':
        case u'X':
        case u'x':
            BadSpecifier();
        default:
            break;
        }
    }
    // Formats such as F and N also start from the default digits, so places beyond them print as
    // zeros: the double nearest 1234567890123456789 under F0 gives 1234567890123460000.
    AppendStandard(out, FromDouble(value, digits), standard, defaultDigits, format);
}

TalvexParseResult TalvexParseInteger(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t& value)
{
    std::u16string_view body = CorlibNumber::Trimmed(text);
    bool negative = false;
    size_t i = 0;
    // At most one sign is accepted and white space may not follow it, since the loop below takes
    // digits alone.
    if (i < body.size() && (body[i] == u'-' || body[i] == u'+'))
    {
        negative = body[i] == u'-';
        ++i;
    }
    // Rejects empty text, blank text and a sign on its own.
    if (i >= body.size())
        return kTalvexParseBadFormat;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < body.size(); ++i)
    {
        char16_t c = body[i];
        if (c < u'0' || c > u'9')
            return kTalvexParseBadFormat;
        // Up to this bound, magnitude * 10 + 9 still fits in 64 bits. Beyond it the loop goes on
        // without adding, so that a later character that is not a digit still reports a bad format
        // instead of an overflow.
        if (magnitude > (UINT64_MAX - 9) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<uint64_t>(c - u'0');
    }
    // Only digits were accepted, so a long text is an overflow rather than a bad format.
    const uint64_t limit = negative ? static_cast<uint64_t>(0) - static_cast<uint64_t>(minimum) : static_cast<uint64_t>(maximum);
    // For Int32 the limit is 2147483647, or 2147483648 after a minus sign, so -2147483648 passes
    // and 2147483648 does not. With a minimum of 0, "-0" is accepted and "-1" overflows.
    if (overflow || (negative && minimum >= 0 && magnitude != 0) || magnitude > limit)
        return kTalvexParseOverflow;
    // The negation is done unsigned, so a magnitude of 2^63 becomes INT64_MIN without signed
    // overflow. On failure value is not written.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return kTalvexParseOk;
}

TalvexParseResult TalvexParseFloating(std::u16string_view text, bool isSingle, double& value)
{
    std::u16string_view body = CorlibNumber::Trimmed(text);
    // The special names are matched with exact case, in the spelling that TalvexFormatDouble
    // writes.
    if (body == u"NaN")
    {
        value = std::numeric_limits<double>::quiet_NaN();
        return kTalvexParseOk;
    }
    if (body == u"Infinity" || body == u"+Infinity")
    {
        value = std::numeric_limits<double>::infinity();
        return kTalvexParseOk;
    }
    if (body == u"-Infinity")
    {
        value = -std::numeric_limits<double>::infinity();
        return kTalvexParseOk;
    }
    // Copy the accepted characters to ASCII, dropping group separators.
    std::string ascii;
    size_t i = 0;
    // A leading plus is dropped because from_chars does not accept one.
    if (i < body.size() && (body[i] == u'-' || body[i] == u'+'))
    {
        if (body[i] == u'-')
            ascii += '-';
        ++i;
    }
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "," are
    // not.
    int mantissaDigits = 0;
    // Commas are skipped wherever they stand in the integer part: "1,234" and "12,34" both read as
    // 1234. After the point a comma ends the digits and fails the end test.
    for (; i < body.size() && ((body[i] >= u'0' && body[i] <= u'9') || body[i] == u','); ++i)
    {
        if (body[i] != u',')
        {
            ascii += static_cast<char>(body[i]);
            ++mantissaDigits;
        }
    }
    if (i < body.size() && body[i] == u'.')
    {
        ascii += '.';
        for (++i; i < body.size() && body[i] >= u'0' && body[i] <= u'9'; ++i)
        {
            ascii += static_cast<char>(body[i]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return kTalvexParseBadFormat;
    if (i < body.size() && (body[i] == u'e' || body[i] == u'E'))
    {
        ascii += 'e';
        ++i;
        // A plus sign is kept here, since from_chars does accept one within the exponent.
        if (i < body.size() && (body[i] == u'-' || body[i] == u'+'))
            ascii += static_cast<char>(body[i++]);
        int exponentDigits = 0;
        for (; i < body.size() && body[i] >= u'0' && body[i] <= u'9'; ++i, ++exponentDigits)
            ascii += static_cast<char>(body[i]);
        // An exponent mark needs at least one digit, so "1e" and "1e+" are bad formats.
        if (exponentDigits == 0)
            return kTalvexParseBadFormat;
    }
    // Anything not consumed makes the text invalid, as the x in "1.5x".
    if (i != body.size())
        return kTalvexParseBadFormat;
    double parsed = 0;
    // from_chars does not depend on the locale, so the point is read the same everywhere. For a
    // value out of range it still reports where the number ended, so the end can be compared
    // before the error code.
    std::from_chars_result result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    if (result.ptr != ascii.data() + ascii.size())
        return kTalvexParseBadFormat;
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small reads as zero; too large does not fit. The decimal exponent of the
        // first significant digit tells which.
        long exponent = 0;
        size_t e = ascii.find('e');
        if (e != std::string::npos)
            exponent = strtol(ascii.c_str() + e + 1, nullptr, 10);
        // With no 'e' the position is npos and substr takes the whole text.
        std::string mantissa = ascii.substr(0, e);
        size_t point = mantissa.find('.');
        long pointPosition = static_cast<long>(point == std::string::npos ? mantissa.size() : point);
        long firstDigit = static_cast<long>(mantissa.find_first_of("123456789"));
        // Power of ten of the first nonzero digit: "123.4" has the point at 3 and the digit at 0,
        // giving 2; "0.05" has them at 1 and 3, giving -2. A minus sign shifts both positions
        // equally. 1e400 therefore overflows, and 1e-400 goes on to become zero.
        long magnitude = firstDigit < pointPosition ? pointPosition - firstDigit - 1 : pointPosition - firstDigit;
        // strtol saturates a huge exponent at LONG_MAX or LONG_MIN: compare without adding.
        if (exponent > -magnitude)
            return kTalvexParseOverflow;
        // A value too small to represent keeps its sign as negative or positive zero.
        parsed = ascii[0] == '-' ? -0.0 : 0.0;
    }
    if (std::isinf(parsed))
        return kTalvexParseOverflow;
    // A Single overflows only when the value rounds beyond its largest finite value.
    if (isSingle && std::isinf(static_cast<float>(parsed)))
        return kTalvexParseOverflow;
    // Written on success alone. For a Single this is still the double, and the caller narrows it.
    value = parsed;
    return kTalvexParseOk;
}

// ---- Managed entry points ------------------------------------------------------------------

namespace CorlibNumber
{
    // bits matters just for the X format: -1 gives eight F digits at 32 and sixteen at 64.
    TalvexString* IntegerText(int64_t value, std::u16string_view format, int bits)
    {
        std::u16string out;
        TalvexFormatInt64(out, value, format, bits);
        return TalvexStringFromUtf16(out);
    }

    // A float arrives widened to double, so isSingle has to say where it came from: 0.1f then
    // prints as 0.1 and not as 0.100000001490116.
    TalvexString* FloatingText(double value, std::u16string_view format, bool isSingle)
    {
        std::u16string out;
        TalvexFormatDouble(out, value, format, isSingle);
        return TalvexStringFromUtf16(out);
    }

    int64_t ParseIntegerOrRaise(TalvexString* text, int64_t minimum, int64_t maximum, const char* typeName)
    {
        int64_t value = 0;
        // Null is raised by ViewOrRaise before parsing begins, so null, bad format and overflow
        // lead to three different raises.
        switch (TalvexParseInteger(ViewOrRaise(text), minimum, maximum, value))
        {
        case kTalvexParseOk:
            return value;
        case kTalvexParseOverflow:
        {
            std::string message = std::string("Value was either too large or too small for an ") + typeName + ".";
            TalvexRaiseOverflow(message.c_str());
        }
        default:
            TalvexRaiseBadFormat();
        }
    }

    double ParseFloatingOrRaise(TalvexString* text, bool isSingle)
    {
        double value = 0;
        switch (TalvexParseFloating(ViewOrRaise(text), isSingle, value))
        {
        case kTalvexParseOk:
            return value;
        case kTalvexParseOverflow:
            TalvexRaiseOverflow(isSingle ? "Value was either too large or too small for a Single."
                                         : "Value was either too large or too small for a Double.");
        default:
            TalvexRaiseBadFormat();
        }
    }
}

TalvexString* TalvexInt32_ToString(int32_t value) { return CorlibNumber::IntegerText(value, u"", 32); }
TalvexString* TalvexInt32_ToString(int32_t value, TalvexString* format) { return CorlibNumber::IntegerText(value, TalvexStringView(format), 32); }
int32_t TalvexInt32_Parse(TalvexString* text)
{
    // The bounds passed here make the narrowing cast lossless.
    return static_cast<int32_t>(CorlibNumber::ParseIntegerOrRaise(text, INT32_MIN, INT32_MAX, "Int32"));
}
bool TalvexInt32_TryParse(TalvexString* text, int32_t& result)
{
    int64_t value = 0;
    // The null test comes first and stops the evaluation, so the view is never taken of a null
    // string.
    bool ok = text != nullptr && TalvexParseInteger(TalvexStringView(text), INT32_MIN, INT32_MAX, value) == kTalvexParseOk;
    // result is written on failure too, as 0, so a caller does not see its old value.
    result = ok ? static_cast<int32_t>(value) : 0;
    return ok;
}

TalvexString* TalvexInt64_ToString(int64_t value) { return CorlibNumber::IntegerText(value, u"", 64); }
TalvexString* TalvexInt64_ToString(int64_t value, TalvexString* format) { return CorlibNumber::IntegerText(value, TalvexStringView(format), 64); }
int64_t TalvexInt64_Parse(TalvexString* text)
{
    return CorlibNumber::ParseIntegerOrRaise(text, INT64_MIN, INT64_MAX, "Int64");
}
bool TalvexInt64_TryParse(TalvexString* text, int64_t& result)
{
    int64_t value = 0;
    bool ok = text != nullptr && TalvexParseInteger(TalvexStringView(text), INT64_MIN, INT64_MAX, value) == kTalvexParseOk;
    result = ok ? value : 0;
    return ok;
}

TalvexString* TalvexSingle_ToString(float value) { return CorlibNumber::FloatingText(value, u"", true); }
TalvexString* TalvexSingle_ToString(float value, TalvexString* format) { return CorlibNumber::FloatingText(value, TalvexStringView(format), true); }
// Overflow of the float range was ruled out during parsing, so this cast cannot turn a finite
// number into infinity.
float TalvexSingle_Parse(TalvexString* text) { return static_cast<float>(CorlibNumber::ParseFloatingOrRaise(text, true)); }
bool TalvexSingle_TryParse(TalvexString* text, float& result)
{
    double value = 0;
    bool ok = text != nullptr && TalvexParseFloating(TalvexStringView(text), true, value) == kTalvexParseOk;
    result = ok ? static_cast<float>(value) : 0.0f;
    return ok;
}

TalvexString* TalvexDouble_ToString(double value) { return CorlibNumber::FloatingText(value, u"", false); }
TalvexString* TalvexDouble_ToString(double value, TalvexString* format) { return CorlibNumber::FloatingText(value, TalvexStringView(format), false); }
double TalvexDouble_Parse(TalvexString* text) { return CorlibNumber::ParseFloatingOrRaise(text, false); }
bool TalvexDouble_TryParse(TalvexString* text, double& result)
{
    double value = 0;
    bool ok = text != nullptr && TalvexParseFloating(TalvexStringView(text), false, value) == kTalvexParseOk;
    result = ok ? value : 0.0;
    return ok;
}

TalvexString* TalvexBoolean_ToString(bool value)
{
    return TalvexStringNew(value ? "True" : "False");
}

bool TalvexBoolean_TryParse(TalvexString* text, bool& result)
{
    // Set before anything can return, so failure always leaves false. For the text "false" the
    // function returns true with result still false.
    result = false;
    if (text == nullptr)
        return false;
    std::u16string_view body = CorlibNumber::Trimmed(TalvexStringView(text));
    // Folds the letters of the text but not those of word, so word must be lower case. Just A to Z
    // are folded, 32 below their small letters in ASCII.
    auto equalsIgnoringCase = [&](const char* word) {
        size_t length = strlen(word);
        if (body.size() != length)
            return false;
        for (size_t i = 0; i < length; ++i)
        {
            char16_t c = body[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
            if (c != static_cast<char16_t>(word[i]))
                return false;
        }
        return true;
    };
    if (equalsIgnoringCase("true"))
    {
        result = true;
        return true;
    }
    return equalsIgnoringCase("false");
}

bool TalvexBoolean_Parse(TalvexString* text)
{
    // TryParse reports null as a plain failure, so null needs its own test here to get a different
    // raise.
    if (text == nullptr)
        TalvexRaiseArgumentNull("value");
    bool result = false;
    if (!TalvexBoolean_TryParse(text, result))
        TalvexRaiseFormat("String was not recognized as a valid Boolean.");
    return result;
}

// ---- Members of the primitive classes --------------------------------------------------------
// The primitives are registered by the runtime without members; their overrides of Object's
// virtual methods make a boxed number compare, hash and print by value through any call path.

namespace CorlibNumber
{
    // self points to the bare value, while the object functions take objects. The value is
    // therefore boxed first, and the same rule then applies as for a number that was boxed from
    // the start. The two templates below work likewise.
    template<typename T>
    bool BoxEquals(T* self, TalvexObject* other)
    {
        return TalvexObject_Equals(TalvexBox<T>(*TalvexSelf(self)), other);
    }
    template<typename T>
    int32_t BoxHash(T* self)
    {
        return TalvexObject_GetHashCode(TalvexBox<T>(*TalvexSelf(self)));
    }
    template<typename T>
    TalvexString* BoxText(T* self)
    {
        return TalvexObject_ToString(TalvexBox<T>(*TalvexSelf(self)));
    }

    // These adapters give one unambiguous function per member, since names such as
    // TalvexInt32_ToString are overloaded. The instance forms read the value through self; the
    // static ones pass their arguments on.
    TalvexString* Int32Format(int32_t* self, TalvexString* format) { return TalvexInt32_ToString(*TalvexSelf(self), format); }
    int32_t Int32Parse(TalvexString* text) { return TalvexInt32_Parse(text); }
    bool Int32TryParse(TalvexString* text, int32_t& result) { return TalvexInt32_TryParse(text, result); }
    TalvexString* Int64Format(int64_t* self, TalvexString* format) { return TalvexInt64_ToString(*TalvexSelf(self), format); }
    int64_t Int64Parse(TalvexString* text) { return TalvexInt64_Parse(text); }
    TalvexString* SingleFormat(float* self, TalvexString* format) { return TalvexSingle_ToString(*TalvexSelf(self), format); }
    float SingleParse(TalvexString* text) { return TalvexSingle_Parse(text); }
    bool SingleTryParse(TalvexString* text, float& result) { return TalvexSingle_TryParse(text, result); }
    TalvexString* DoubleFormat(double* self, TalvexString* format) { return TalvexDouble_ToString(*TalvexSelf(self), format); }
    double DoubleParse(TalvexString* text) { return TalvexDouble_Parse(text); }
    bool DoubleTryParse(TalvexString* text, double& result) { return TalvexDouble_TryParse(text, result); }
    bool BooleanParse(TalvexString* text) { return TalvexBoolean_Parse(text); }

    // Each bind function names the value its methods take as their object, for TALVEX_METHOD's
    // check (here, where TalvexSelf is otherwise the helper above).
    template<typename T>
    void BindObjectMembers(TalvexClassBuilder& b)
    {
        using TalvexSelf = T;
        // Instantiated per primitive type, so the twelve classes share one definition of these
        // three overrides.
        TALVEX_VIRTUAL_METHOD("Equals", BoxEquals<T>, kTalvexMethodPublic);
        TALVEX_VIRTUAL_METHOD("GetHashCode", BoxHash<T>, kTalvexMethodPublic);
        TALVEX_VIRTUAL_METHOD("ToString", BoxText<T>, kTalvexMethodPublic);
    }

    void BindInt32(TalvexClassBuilder& b)
    {
        using TalvexSelf = int32_t;
        // ToString ends up bound twice: the virtual override without arguments from the shared
        // part, and the form that takes a format from the next line.
        BindObjectMembers<int32_t>(b);
        TALVEX_METHOD("ToString", Int32Format, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("Parse", Int32Parse, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("TryParse", Int32TryParse, kTalvexMethodPublic);
    }
    void BindInt64(TalvexClassBuilder& b)
    {
        using TalvexSelf = int64_t;
        BindObjectMembers<int64_t>(b);
        TALVEX_METHOD("ToString", Int64Format, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("Parse", Int64Parse, kTalvexMethodPublic);
    }
    void BindSingle(TalvexClassBuilder& b)
    {
        using TalvexSelf = float;
        BindObjectMembers<float>(b);
        TALVEX_METHOD("ToString", SingleFormat, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("Parse", SingleParse, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("TryParse", SingleTryParse, kTalvexMethodPublic);
    }
    void BindDouble(TalvexClassBuilder& b)
    {
        using TalvexSelf = double;
        BindObjectMembers<double>(b);
        TALVEX_METHOD("ToString", DoubleFormat, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("Parse", DoubleParse, kTalvexMethodPublic);
        TALVEX_STATIC_METHOD("TryParse", DoubleTryParse, kTalvexMethodPublic);
    }
    void BindBoolean(TalvexClassBuilder& b)
    {
        // The method added here is static and takes no object, so the alias for the self type is
        // not declared.
        BindObjectMembers<bool>(b);
        TALVEX_STATIC_METHOD("Parse", BooleanParse, kTalvexMethodPublic);
    }
    // This class and the integer types below receive the shared overrides and nothing else.
    void BindChar(TalvexClassBuilder& b) { BindObjectMembers<char16_t>(b); }
    void BindByte(TalvexClassBuilder& b) { BindObjectMembers<uint8_t>(b); }
    void BindSByte(TalvexClassBuilder& b) { BindObjectMembers<int8_t>(b); }
    void BindInt16(TalvexClassBuilder& b) { BindObjectMembers<int16_t>(b); }
    void BindUInt16(TalvexClassBuilder& b) { BindObjectMembers<uint16_t>(b); }
    void BindUInt32(TalvexClassBuilder& b) { BindObjectMembers<uint32_t>(b); }
    void BindUInt64(TalvexClassBuilder& b) { BindObjectMembers<uint64_t>(b); }

    // These objects are constructed during static initialization and pair a primitive class with
    // its bind function. Both are passed by address; a new bind function has no effect until it is
    // given such an entry.
    TalvexClassExtension g_Int32Members(&g_TalvexInt32Class, &BindInt32);
    TalvexClassExtension g_Int64Members(&g_TalvexInt64Class, &BindInt64);
    TalvexClassExtension g_SingleMembers(&g_TalvexSingleClass, &BindSingle);
    TalvexClassExtension g_DoubleMembers(&g_TalvexDoubleClass, &BindDouble);
    TalvexClassExtension g_BooleanMembers(&g_TalvexBooleanClass, &BindBoolean);
    TalvexClassExtension g_CharMembers(&g_TalvexCharClass, &BindChar);
    TalvexClassExtension g_ByteMembers(&g_TalvexByteClass, &BindByte);
    TalvexClassExtension g_SByteMembers(&g_TalvexSByteClass, &BindSByte);
    TalvexClassExtension g_Int16Members(&g_TalvexInt16Class, &BindInt16);
    TalvexClassExtension g_UInt16Members(&g_TalvexUInt16Class, &BindUInt16);
    TalvexClassExtension g_UInt32Members(&g_TalvexUInt32Class, &BindUInt32);
    TalvexClassExtension g_UInt64Members(&g_TalvexUInt64Class, &BindUInt64);
}
