// Number formatting and parsing with the invariant culture.
#include "tests/talvex/corlib/CorlibTest.h"

#include <cmath>
#include <limits>

using NumberTest = CorlibTest;

namespace
{
    // The result goes through a managed string to UTF-8, so the tables below can use plain C
    // strings. `bits` sets the width used for negative hex: -1 is eight Fs at 32 and sixteen at
    // 64.
    std::string FormatInt(int64_t value, const char16_t* format, int bits = 32)
    {
        std::u16string out;
        TalvexFormatInt64(out, value, format, bits);
        return TalvexStringToUtf8(TalvexStringFromUtf16(out));
    }
    // isSingle asks for the shorter precision of a float: one third prints seven 3s with it and
    // fifteen without.
    std::string FormatDouble(double value, const char16_t* format, bool isSingle = false)
    {
        std::u16string out;
        TalvexFormatDouble(out, value, format, isSingle);
        return TalvexStringToUtf8(TalvexStringFromUtf16(out));
    }
}

TEST_F(NumberTest, IntegersFormatWithStandardSpecifiers)
{
    struct Case { int64_t value; const char16_t* format; const char* text; };
    // Precision counts digits and not the sign, so D3 turns -7 into -007, and D2 leaves 12345
    // whole. In custom formats, semicolons separate the sections for positive, negative and zero:
    // -5 under "0;(0)" takes the second, which supplies the brackets and drops the minus. A lone
    // "#" shows nothing for zero.
    const Case cases[] = {
        { 0, u"", "0" }, { -42, u"", "-42" }, { 2147483647, u"G", "2147483647" },
        { 7, u"D3", "007" }, { -7, u"D3", "-007" }, { 12345, u"D2", "12345" },
        { 255, u"X", "FF" }, { 255, u"x4", "00ff" }, { -1, u"X", "FFFFFFFF" },
        { 1234567, u"N0", "1,234,567" }, { -1234, u"N", "-1,234.00" }, { 999, u"N1", "999.0" },
        { 42, u"F2", "42.00" }, { 5, u"F0", "5" }, { 3, u"P0", "300 %" },
        { 12345, u"E2", "1.23E+004" }, { 12345, u"e", "1.234500e+004" }, { 12345, u"G2", "1.2E+04" },
        { 5, u"00", "05" }, { 1234, u"#,##0", "1,234" }, { 0, u"#", "" }, { 42, u"0.00", "42.00" },
        { -5, u"0;(0)", "(5)" }, { 0, u"0;(0);zero", "zero" }, { 7, u"'#'0", "#7" }, { 123, u"0000", "0123" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(FormatInt(c.value, c.format), c.text);
    }
    EXPECT_EQ(FormatInt(-1, u"X", 64), "FFFFFFFFFFFFFFFF");
    // The magnitude of INT64_MIN does not fit in an int64_t, so code that simply negates the value
    // would go wrong here.
    EXPECT_EQ(FormatInt(INT64_MIN, u"", 64), "-9223372036854775808");
}

// Covers default, standard, round-trip and custom formats, along with the special values, for both
// double and float.
TEST_F(NumberTest, FloatingPointFormatsFromItsSignificantDigits)
{
    struct Case { double value; const char16_t* format; bool isSingle; const char* text; };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A value that rounds to zero
    // loses its minus sign, and in a format with sections it takes the zero section, as 0.004
    // does. Trailing commas divide by a thousand, so 1234567 becomes 1,235K. The currency literal
    // is split in two because the digit 1 would otherwise be read as part of the hex escape.
    const Case cases[] = {
        { 0.1, u"", false, "0.1" }, { 1.0 / 3.0, u"", false, "0.333333333333333" }, { 1.0 / 3.0f, u"", true, "0.3333333" },
        { 1e15, u"", false, "1E+15" }, { 123456789012345.0, u"", false, "123456789012345" }, { 0.0001, u"", false, "0.0001" },
        { 0.00001, u"", false, "1E-05" }, { -0.0, u"", false, "0" }, { 3.14159, u"F2", false, "3.14" },
        { 2.5, u"F0", false, "3" }, { -2.5, u"F0", false, "-3" }, { -0.001, u"F2", false, "0.00" },
        { 1234.5678, u"N2", false, "1,234.57" }, { -1234.5678, u"C", false, "(\xc2\xa4" "1,234.57)" }, { 0.125, u"P", false, "12.50 %" }, { 1234.5678, u"E3", false, "1.235E+003" },
        { 0.1, u"R", false, "0.1" }, { 0.1 + 0.2, u"R", false, "0.30000000000000004" }, { 100.0f / 3.0f, u"R", true, "33.3333321" }, { 0.5f, u"R", true, "0.5" },
        { 1.5f, u"0.00", true, "1.50" }, { 0.456, u"0%", false, "46%" }, { 12.3456, u"#.##", false, "12.35" },
        { 1.0, u"0.0#", false, "1.0" }, { 1.239, u"0.0#", false, "1.24" }, { 0.004, u"0.00;-0.00;zero", false, "zero" },
        { -1234567.891, u"#,##0.0", false, "-1,234,567.9" }, { 1234567.0, u"#,##0,K", false, "1,235K" },
        { std::numeric_limits<double>::quiet_NaN(), u"", false, "NaN" },
        { std::numeric_limits<double>::infinity(), u"F2", false, "Infinity" },
        { -std::numeric_limits<double>::infinity(), u"", false, "-Infinity" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(FormatDouble(c.value, c.format, c.isSingle), c.text);
    }
}

TEST_F(NumberTest, BadFormatSpecifiersRaiseFormatException)
{
    // D and X are for integers, so a double is refused even when its value is whole. R is the
    // reverse case and is refused for an integer, while Q is no specifier at all.
    EXPECT_EQ(RaisedClass([] { FormatDouble(1.0, u"D2"); }), "System.FormatException");
    EXPECT_EQ(RaisedClass([] { FormatDouble(1.0, u"X"); }), "System.FormatException");
    EXPECT_EQ(RaisedClass([] { FormatInt(1, u"R"); }), "System.FormatException");
    EXPECT_EQ(RaisedClass([] { FormatInt(1, u"Q"); }), "System.FormatException");
}

TEST_F(NumberTest, IntegersParseWithSignAndWhiteSpaceAndReportOverflow)
{
    struct Case { const char* text; TalvexParseResult result; int64_t value; };
    // Both limits of Int32 parse, and one past the upper limit overflows. The 23-digit number does
    // not fit in 64 bits either, and must still be reported as overflow and not as bad text. A
    // decimal point or a group comma is a format error here.
    const Case cases[] = {
        { "42", kTalvexParseOk, 42 }, { "  -17 ", kTalvexParseOk, -17 }, { "+5", kTalvexParseOk, 5 },
        { "2147483647", kTalvexParseOk, INT32_MAX }, { "-2147483648", kTalvexParseOk, INT32_MIN },
        { "2147483648", kTalvexParseOverflow, 0 }, { "99999999999999999999999", kTalvexParseOverflow, 0 },
        { "", kTalvexParseBadFormat, 0 }, { "-", kTalvexParseBadFormat, 0 }, { "12a", kTalvexParseBadFormat, 0 },
        { "1 2", kTalvexParseBadFormat, 0 }, { "1.0", kTalvexParseBadFormat, 0 }, { "1,000", kTalvexParseBadFormat, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string ascii = c.text;
        // The inputs are ASCII, so widening each char gives correct UTF-16.
        std::u16string text(ascii.begin(), ascii.end());
        int64_t value = 0;
        // The limits are arguments, so the parser works in int64_t and the caller chooses the
        // range.
        EXPECT_EQ(TalvexParseInteger(text, INT32_MIN, INT32_MAX, value), c.result);
        // The value is compared for successful cases alone. The zeros in the failing rows are not
        // checked.
        if (c.result == kTalvexParseOk)
        {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(TalvexInt32_Parse(S(" 123 ")), 123);
    EXPECT_EQ(RaisedBy([] { TalvexInt32_Parse(S("x")); }), "System.FormatException: Input string was not in a correct format.");
    EXPECT_EQ(RaisedBy([] { TalvexInt32_Parse(S("3000000000")); }), "System.OverflowException: Value was either too large or too small for an Int32.");
    EXPECT_EQ(RaisedClass([] { TalvexInt32_Parse(nullptr); }), "System.ArgumentNullException");
    // Starts at 7, so the 0 below proves that a failed TryParse writes its out value.
    int32_t parsed = 7;
    EXPECT_FALSE(TalvexInt32_TryParse(S("3000000000"), parsed));
    EXPECT_EQ(parsed, 0);
    // Null is just a failure for TryParse, although Parse raises ArgumentNullException for it.
    EXPECT_FALSE(TalvexInt32_TryParse(nullptr, parsed));
    EXPECT_TRUE(TalvexInt32_TryParse(S("-8"), parsed));
    EXPECT_EQ(parsed, -8);
}

TEST_F(NumberTest, FloatingPointParsesInvariantTextAndRoundTrips)
{
    EXPECT_DOUBLE_EQ(TalvexDouble_Parse(S("3.5")), 3.5);
    // Unlike the integer parser, this one accepts the group comma: -1234.5 times 100 is -123450.
    EXPECT_DOUBLE_EQ(TalvexDouble_Parse(S(" -1,234.5e2 ")), -123450.0);
    EXPECT_DOUBLE_EQ(TalvexDouble_Parse(S(".5")), 0.5);
    EXPECT_TRUE(std::isnan(TalvexDouble_Parse(S("NaN"))));
    EXPECT_EQ(TalvexDouble_Parse(S("-Infinity")), -std::numeric_limits<double>::infinity());
    // A number too small for a double becomes 0 without an exception, while one too large raises.
    EXPECT_EQ(TalvexDouble_Parse(S("1e-400")), 0.0);
    EXPECT_FLOAT_EQ(TalvexSingle_Parse(S("0.1")), 0.1f);
    EXPECT_EQ(RaisedClass([] { TalvexDouble_Parse(S("1e400")); }), "System.OverflowException");
    // The limit applies to the whole value and not to the exponent alone: this is -1.2e309, beyond
    // the largest double of about 1.8e308. The next case is 1e-337, below the smallest double, and
    // gives 0.
    EXPECT_EQ(RaisedClass([] { TalvexDouble_Parse(S("-0.00012e313")); }), "System.OverflowException");
    EXPECT_EQ(TalvexDouble_Parse(S("0.0000001e-330")), 0.0);
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38.
    EXPECT_EQ(RaisedClass([] { TalvexSingle_Parse(S("1e39")); }), "System.OverflowException");
    // Each text breaks one part of the grammar, such as a second point, an exponent without a
    // mantissa or without digits, a doubled sign or a hex prefix.
    for (const char* bad : { "", "1.2.3", "e5", "1e", "3,5f", "--1", "0x10" })
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RaisedClass([&] { TalvexDouble_Parse(S(bad)); }), "System.FormatException");
        double value = 1;
        EXPECT_FALSE(TalvexDouble_TryParse(S(bad), value));
    }
    // Every float prints with R in a text that reads back as the same float.
    for (float value : { 0.1f, 1.0f / 3.0f, 123456.789f, 1e-20f, 3.4028235e38f })
    {
        TalvexString* text = TalvexSingle_ToString(value, S("R"));
        // The comparison is exact, as a round trip requires. The last value is the largest float,
        // so a text rounded too far up would overflow when parsed.
        EXPECT_EQ(TalvexSingle_Parse(text), value) << U(text);
    }
    EXPECT_EQ(U(TalvexSingle_ToString(0.1f)), "0.1");
    EXPECT_EQ(U(TalvexDouble_ToString(1.0 / 7.0, S("F3"))), "0.143");
}

TEST_F(NumberTest, BooleansPrintAndParseIgnoringCase)
{
    EXPECT_EQ(U(TalvexBoolean_ToString(true)), "True");
    // Spaces around the word are skipped and its case is ignored, but "yes" is not a boolean.
    EXPECT_TRUE(TalvexBoolean_Parse(S(" TRUE ")));
    EXPECT_FALSE(TalvexBoolean_Parse(S("false")));
    EXPECT_EQ(RaisedClass([] { TalvexBoolean_Parse(S("yes")); }), "System.FormatException");
}

// Calls ToString and Equals on boxed numbers through the methods declared on Object, then calls a
// static method by reflection.
TEST_F(NumberTest, BoxedNumbersOverrideObjectsVirtualMethods)
{
    const TalvexMethod* toString = TalvexClassGetMethodFromName(TalvexGetObjectClass(), "ToString", 0);
    const TalvexMethod* equals = TalvexClassGetMethodFromName(TalvexGetObjectClass(), "Equals", 1);
    TalvexObject* box = TalvexBox<int32_t>(-12);
    TalvexObject* exception = nullptr;
    // The lookup turns Object's method into the override of the box's own class. Invoking
    // `toString` directly would not show that the override is found.
    TalvexObject* text = TalvexRuntimeInvoke(TalvexObjectGetVirtualMethod(box, toString), box, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(U(static_cast<TalvexString*>(text)), "-12");
    TalvexObject* other = TalvexBox<int32_t>(-12);
    // A reference argument goes into the array as the object pointer itself.
    void* args[] = { other };
    TalvexObject* same = TalvexRuntimeInvoke(TalvexObjectGetVirtualMethod(box, equals), box, args, &exception);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(TalvexObjectUnbox(same)));
    TalvexObject* half = TalvexBox<float>(0.5f);
    text = TalvexRuntimeInvoke(TalvexObjectGetVirtualMethod(half, toString), half, nullptr, &exception);
    EXPECT_EQ(U(static_cast<TalvexString*>(text)), "0.5");

    // Int32.TryParse by reflection, with its out parameter.
    const TalvexMethod* tryParse = TalvexClassGetMethodFromName(TalvexGetPrimitiveClass(kTalvexTypeI4), "TryParse", 2);
    ASSERT_NE(tryParse, nullptr);
    TalvexString* input = S("77");
    int32_t result = 0;
    // The out parameter is passed as the address of `result`, which the callee fills. The method
    // is static, so the invoke below gets a null instance.
    void* parseArgs[] = { input, &result };
    TalvexObject* parsed = TalvexRuntimeInvoke(tryParse, nullptr, parseArgs, &exception);
    ASSERT_NE(parsed, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(TalvexObjectUnbox(parsed)));
    EXPECT_EQ(result, 77);
}
