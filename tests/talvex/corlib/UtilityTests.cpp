// Math, Convert, Random and the encodings.
#include "tests/talvex/corlib/CorlibTest.h"

#include <cmath>
#include <set>
#include <string>
#include <cstring>

using UtilityTest = CorlibTest;

TEST_F(UtilityTest, MathRoundsHalfToEvenUnlessAskedAndChecksItsEdges)
{
    // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4 and -2.5 to -2. These inputs are exact
    // in binary, so they are true ties.
    EXPECT_EQ(TalvexMath_Round(2.5), 2.0);
    EXPECT_EQ(TalvexMath_Round(3.5), 4.0);
    EXPECT_EQ(TalvexMath_Round(-2.5), -2.0);
    EXPECT_EQ(TalvexMath_Round(2.5, kTalvexMidpointAwayFromZero), 3.0);
    EXPECT_DOUBLE_EQ(TalvexMath_Round(1.2345, 2), 1.23);
    EXPECT_EQ(TalvexMath_Max(3, 9), 9);
    // NaN wins over a number here, unlike std::fmax, which would return 1.0.
    EXPECT_TRUE(std::isnan(TalvexMath_Max(1.0, std::nan(""))));
    EXPECT_EQ(TalvexMath_Sign(-0.5), -1);
    EXPECT_DOUBLE_EQ(TalvexMath_Log(8.0, 2.0), 3.0);
    EXPECT_EQ(TalvexMath_Abs(-7), 7);
    // The positive counterpart, 2147483648, is one more than an int32_t can hold.
    EXPECT_EQ(RaisedClass([] { TalvexMath_Abs(INT32_MIN); }), "System.OverflowException");
    // NaN is neither negative, zero nor positive, so there is no sign to return.
    EXPECT_EQ(RaisedClass([] { TalvexMath_Sign(NAN); }), "System.ArithmeticException");
    // A double is rounded to at most 15 decimal places.
    EXPECT_EQ(RaisedClass([] { TalvexMath_Round(1.0, 16); }), "System.ArgumentOutOfRangeException");
}

TEST_F(UtilityTest, ConvertRoundsParsesAndChecksRanges)
{
    // Conversion rounds halves to even, where a C++ cast would cut the fraction off: 3.5 gives 4,
    // and -1.5 gives -2.
    EXPECT_EQ(TalvexConvert_ToInt32(2.5), 2);
    EXPECT_EQ(TalvexConvert_ToInt32(3.5), 4);
    EXPECT_EQ(TalvexConvert_ToInt32(-1.5f), -2);
    // A null string converts to zero instead of raising; the cast selects the string overload.
    EXPECT_EQ(TalvexConvert_ToInt32(static_cast<TalvexString*>(nullptr)), 0);
    EXPECT_EQ(TalvexConvert_ToInt32(S(" 42 ")), 42);
    // Through the object overload the boxed type decides the conversion, so a double is still
    // rounded: 9.7 gives 10.
    EXPECT_EQ(TalvexConvert_ToInt32(static_cast<TalvexObject*>(TalvexBox<double>(9.7))), 10);
    EXPECT_EQ(TalvexConvert_ToInt32(static_cast<TalvexObject*>(TalvexBox<bool>(true))), 1);
    EXPECT_FLOAT_EQ(TalvexConvert_ToSingle(static_cast<TalvexObject*>(TalvexBox<int32_t>(3))), 3.0f);
    EXPECT_DOUBLE_EQ(TalvexConvert_ToDouble(S("1.25")), 1.25);
    EXPECT_TRUE(TalvexConvert_ToBoolean(S("True")));
    EXPECT_FALSE(TalvexConvert_ToBoolean(static_cast<TalvexObject*>(TalvexBox<int32_t>(0))));
    EXPECT_EQ(U(TalvexConvert_ToString(static_cast<TalvexObject*>(nullptr))), "");
    EXPECT_EQ(U(TalvexConvert_ToString(255, 16)), "ff");
    // Negative numbers are written in two's complement, so -1 in base 2 is 32 ones.
    EXPECT_EQ(U(TalvexConvert_ToString(-1, 2)), std::string(32, '1'));
    // 3e9 exceeds 2147483647. NaN and 2^40 have no int32_t value either, and must raise rather
    // than wrap.
    EXPECT_EQ(RaisedClass([] { TalvexConvert_ToInt32(3e9); }), "System.OverflowException");
    EXPECT_EQ(RaisedClass([] { TalvexConvert_ToInt32(static_cast<double>(NAN)); }), "System.OverflowException");
    EXPECT_EQ(RaisedClass([] { TalvexConvert_ToInt32(static_cast<int64_t>(1) << 40); }), "System.OverflowException");
    // A plain object offers no conversion, which is a cast error and not a format error.
    EXPECT_EQ(RaisedClass([] { TalvexConvert_ToInt32(TalvexObjectNew(TalvexGetObjectClass())); }), "System.InvalidCastException");
    EXPECT_EQ(RaisedClass([] { TalvexConvert_ToString(1, 3); }), "System.ArgumentException");
}

TEST_F(UtilityTest, Base64AndUtf8RoundTripTextWithAnyCharacters)
{
    struct Case { const char* text; const char* base64; };
    // One, two and three bytes cover the padding cases: two '=' signs, one, and none. The last
    // text has two characters of three UTF-8 bytes each, so its 6 bytes become 8 base64
    // characters.
    const Case cases[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foobar", "Zm9vYmFy" },
        { "\xe5\xb9\xbd\xe9\x9c\x8a", "5bm96ZyK" },
    };
    TalvexEncoding* utf8 = TalvexEncoding_get_UTF8();
    ASSERT_NE(utf8, nullptr);
    // Repeated calls return the same object.
    EXPECT_EQ(TalvexEncoding_get_UTF8(), utf8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TalvexArrayOf<uint8_t>* bytes = TalvexEncoding_GetBytes(utf8, S(c.text));
        // The source literal is UTF-8 itself, so its strlen is the expected byte count, with no
        // byte order mark added.
        EXPECT_EQ(bytes->length, strlen(c.text));
        EXPECT_EQ(U(TalvexConvert_ToBase64String(bytes)), c.base64);
        TalvexArrayOf<uint8_t>* decoded = TalvexConvert_FromBase64String(S(c.base64));
        EXPECT_EQ(U(TalvexEncoding_GetString(utf8, decoded)), c.text);
    }
    EXPECT_EQ(TalvexEncoding_GetByteCount(utf8, S("\xc3\xa9")), 2);
    // Index and count are in bytes: three from index 1 of "ghost" give "hos".
    EXPECT_EQ(U(TalvexEncoding_GetString(utf8, TalvexEncoding_GetBytes(utf8, S("ghost")), 1, 3)), "hos");
    // White space inside or around the base64 text is skipped.
    EXPECT_EQ(U(TalvexEncoding_GetString(utf8, TalvexConvert_FromBase64String(S(" Zm9v\nYmFy ")))), "foobar");
    // In turn: incomplete padding, too much padding, a character outside the alphabet, and more
    // data after the padding.
    for (const char* bad : { "Zg=", "Z===", "Zm9*", "Zg==Zg==x" })
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RaisedClass([&] { TalvexConvert_FromBase64String(S(bad)); }), "System.FormatException");
    }
    // Index 1 plus count 2 reaches 3, but the array holds only two bytes.
    EXPECT_EQ(RaisedClass([&] { TalvexEncoding_GetString(utf8, TalvexEncoding_GetBytes(utf8, S("ab")), 1, 2); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexEncoding_GetBytes(utf8, nullptr); }), "System.ArgumentNullException");
}

TEST_F(UtilityTest, EncodingsByNameEncodeAndDecodeTheirBytes)
{
    struct Case
    {
        const char* name;
        const char* webName;
        const char* text;
        // A std::string, since the expected bytes of the wider encodings contain zeros that would
        // end a C string.
        std::string bytes;
    };
    // "h", e acute, then a character outside the basic plane (a surrogate pair).
    const char* text = "h\xc3\xa9\xf0\x9f\x98\x80";
    // U+1F600 is the pair D83D DE00, stored low byte first in utf-16 and high byte first in
    // utf-16BE. Encodings that cannot hold it write one '?' for the whole pair. The rows with zero
    // bytes give their lengths explicitly.
    const Case cases[] = {
        {"UTF-8", "utf-8", text, "h\xc3\xa9\xf0\x9f\x98\x80"},
        {"us-ascii", "us-ascii", text, "h??"},
        {"Latin1", "iso-8859-1", text, "h\xe9?"},
        {"utf-16", "utf-16", text, std::string("h\0\xe9\0\x3d\xd8\x00\xde", 8)},
        {"UnicodeFFFE", "utf-16BE", text, std::string("\0h\0\xe9\xd8\x3d\xde\x00", 8)},
        {"utf-32", "utf-32", text, std::string("h\0\0\0\xe9\0\0\0\x00\xf6\x01\x00", 12)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TalvexEncoding* encoding = TalvexEncoding_GetEncoding(S(c.name));
        // The lookup name may be an alias; the web name is the standard one, so "Latin1" reports
        // "iso-8859-1".
        EXPECT_EQ(U(TalvexEncoding_get_WebName(encoding)), c.webName);
        TalvexArrayOf<uint8_t>* bytes = TalvexEncoding_GetBytes(encoding, S(c.text));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->Elements()), bytes->length), c.bytes);
        // The count must agree with what GetBytes produces, since callers may size a buffer by it.
        EXPECT_EQ(TalvexEncoding_GetByteCount(encoding, S(c.text)), int32_t(c.bytes.size()));
    }
    // Decoding: single bytes widen (ASCII above 0x7F is '?'); a cut or impossible unit is U+FFFD.
    const auto decoded = [](const char* name, const std::string& bytes) {
        TalvexArrayOf<uint8_t>* array = TalvexArrayNewOf<uint8_t>(bytes.size());
        memcpy(array->Elements(), bytes.data(), bytes.size());
        return U(TalvexEncoding_GetString(TalvexEncoding_GetEncoding(S(name)), array));
    };
    EXPECT_EQ(decoded("iso-8859-1", "caf\xe9"), "caf\xc3\xa9");
    EXPECT_EQ(decoded("ascii", "a\xe9"), "a?");
    // The first two bytes form 'h'; the third is half a unit and becomes U+FFFD, which is EF BF BD
    // in UTF-8.
    EXPECT_EQ(decoded("utf-16le", std::string("h\0i", 3)), "h\xef\xbf\xbd");
    EXPECT_EQ(decoded("utf-16be", std::string("\xd8\x3d\xde\x00", 4)), "\xf0\x9f\x98\x80");
    // The first unit is 0x110000, one past the last code point 0x10FFFF, so it is replaced and
    // decoding goes on with 'A'. The literal is split to keep 'A' out of the hex escape.
    EXPECT_EQ(decoded("utf-32le", std::string("\0\0\x11\0\x41\0\0\0", 8)), "\xef\xbf\xbd" "A");
    // Aliases lead to the same shared object as the getters.
    EXPECT_EQ(TalvexEncoding_GetEncoding(S("utf8")), TalvexEncoding_get_UTF8());
    EXPECT_EQ(TalvexEncoding_GetEncoding(S("unicode")), TalvexEncoding_get_Unicode());
    EXPECT_EQ(RaisedClass([] { TalvexEncoding_GetEncoding(S("koi8-r")); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([] { TalvexEncoding_GetEncoding(nullptr); }), "System.ArgumentNullException");
}

TEST_F(UtilityTest, RandomRepeatsItsSequenceForASeedAndKeepsToItsRanges)
{
    // Two generators with one seed must stay in step, so each draw from one is matched by a draw
    // from the other.
    TalvexRandom* a = TalvexRandom_New(42);
    TalvexRandom* b = TalvexRandom_New(42);
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; ++i)
    {
        int32_t value = TalvexRandom_Next(a, -5, 5);
        EXPECT_EQ(value, TalvexRandom_Next(b, -5, 5));
        EXPECT_GE(value, -5);
        EXPECT_LT(value, 5);
        seen.insert(value);
        double unit = TalvexRandom_NextDouble(a);
        // The result is dropped, but the draw is needed: without it b would fall behind and the
        // next comparison would fail.
        TalvexRandom_NextDouble(b);
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
    }
    // The upper bound is excluded, so -5 to 4 gives ten values, and 1000 draws are expected to hit
    // them all.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_NE(TalvexRandom_Next(TalvexRandom_New(1)), TalvexRandom_Next(TalvexRandom_New(2)));
    EXPECT_EQ(TalvexRandom_Next(a, 0), 0);
    // An empty range returns its lower bound instead of raising; only a minimum above the maximum
    // is an error.
    EXPECT_EQ(TalvexRandom_Next(a, 7, 7), 7);
    // The width of this range, 4294967295, does not fit in an int32_t, so the call exercises the
    // wide case.
    int32_t wide = TalvexRandom_Next(a, INT32_MIN, INT32_MAX);
    (void)wide;
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(16);
    TalvexRandom_NextBytes(a, bytes);
    EXPECT_EQ(RaisedClass([&] { TalvexRandom_Next(a, -1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexRandom_Next(a, 2, 1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexRandom_NextBytes(a, nullptr); }), "System.ArgumentNullException");
}
