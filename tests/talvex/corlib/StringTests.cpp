// String members and composite formatting.
#include "tests/talvex/corlib/CorlibTest.h"

#include <cstring>
#include <string>

using StringTest = CorlibTest;

namespace
{
    // Copies a literal into a managed char array, one element per UTF-16 unit. The view measures
    // up to the first NUL, so the terminator is left out and an empty literal gives an empty
    // array.
    TalvexArrayOf<char16_t>* Chars(const char16_t* text)
    {
        std::u16string_view view(text);
        TalvexArrayOf<char16_t>* array = TalvexArrayNewOf<char16_t>(static_cast<intptr_t>(view.size()));
        for (size_t i = 0; i < view.size(); ++i)
            TalvexArraySet(array, static_cast<intptr_t>(i), view[i]);
        return array;
    }

    // Puts each piece in brackets so that empty ones stay visible: one empty piece gives "[]",
    // while an array with no pieces gives "".
    std::string Joined(TalvexArrayOf<TalvexString*>* pieces)
    {
        std::string text;
        for (uintptr_t i = 0; i < pieces->length; ++i)
            text += "[" + TalvexStringToUtf8(TalvexArrayGet(pieces, static_cast<intptr_t>(i))) + "]";
        return text;
    }
}

TEST_F(StringTest, FormatFillsItemsWithAlignmentAndFormats)
{
    TalvexObject* pi = TalvexBox<double>(3.14159);
    TalvexObject* count = TalvexBox<int32_t>(42);
    struct Case { const char* format; const char* text; };
    // "{1:D5}" pads 42 with zeros to five digits. Alignment 5 pads on the left and -5 on the
    // right. "{{{1}}}" reads as an escaped brace, the item {1}, then another escaped brace, giving
    // "{42}". In "{0:0.0}%" the percent sign lies outside the item, so it is plain text and does
    // not scale the number.
    const Case cases[] = {
        { "{0} and {1}", "3.14159 and 42" },
        { "{1:D5}|{0:F2}", "00042|3.14" },
        { "[{1,5}][{1,-5}]", "[   42][42   ]" },
        { "{{{1}}}", "{42}" },
        { "{0:0.0}%", "3.1%" },
        { "{2}{2}", "" },              // a null argument shows as nothing
        { "{1:X}", "2A" },
        { "{3}", "ghost" },
    };
    // Slot 2 is never set: the "{2}{2}" case relies on it being null.
    TalvexArrayOf<TalvexObject*>* args = TalvexArrayNewOf<TalvexObject*>(4);
    TalvexArraySet(args, 0, pi);
    TalvexArraySet(args, 1, count);
    // The element type is named so that the string is taken as a TalvexObject*, which is what the
    // array holds.
    TalvexArraySet<TalvexObject*>(args, 3, S("ghost"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(U(TalvexString_Format(S(c.format), args)), c.text);
    }
    // Here the arguments are passed one by one instead of in an array.
    EXPECT_EQ(U(TalvexString_Format(S("{0}/{1}/{2}"), TalvexBox<bool>(true), TalvexBox<char16_t>(u'x'), TalvexBox<float>(0.5f))), "True/x/0.5");

    // Malformed patterns: single braces, an index that is not a number, items that are never
    // closed, a comma with no width, and a stray closing brace in the text. They share one
    // message.
    for (const char* bad : { "{", "}", "{x}", "{0", "{0,}", "{0:F2", "a } b" })
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RaisedBy([&] { TalvexString_Format(S(bad), args); }), "System.FormatException: Input string was not in a correct format.");
    }
    // This pattern is well formed, but four arguments allow only indexes 0 to 3, so the message is
    // about the index and not the format.
    EXPECT_EQ(RaisedBy([&] { TalvexString_Format(S("{4}"), args); }),
              "System.FormatException: Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
    EXPECT_EQ(RaisedClass([&] { TalvexString_Format(nullptr, args); }), "System.ArgumentNullException");
}

TEST_F(StringTest, SplitHonoursSeparatorsCountAndEmptyEntries)
{
    // Two separators in a row enclose an empty piece, which is kept unless the remove option is
    // given.
    EXPECT_EQ(Joined(TalvexString_Split(S("a,b,,c"), Chars(u","))), "[a][b][][c]");
    // Each character of the array is a separator by itself; they are not matched as a sequence.
    EXPECT_EQ(Joined(TalvexString_Split(S("a,b;c"), Chars(u",;"))), "[a][b][c]");
    EXPECT_EQ(Joined(TalvexString_Split(S("a,b,,c"), Chars(u","), kTalvexSplitRemoveEmptyEntries)), "[a][b][c]");
    // The count limits the number of pieces, so the last one keeps the rest of the text with its
    // separators.
    EXPECT_EQ(Joined(TalvexString_Split(S("a,b,c,d"), Chars(u","), 2)), "[a][b,c,d]");
    // A null separator array means splitting at white space. The cast picks the char array
    // overload, since a bare null would not say which is meant.
    EXPECT_EQ(Joined(TalvexString_Split(S("one two\tthree"), static_cast<TalvexArrayOf<char16_t>*>(nullptr))), "[one][two][three]");
    // Empty text still yields one empty piece; removing empty entries leaves an array of length
    // zero.
    EXPECT_EQ(Joined(TalvexString_Split(S(""), Chars(u","))), "[]");
    EXPECT_EQ(Joined(TalvexString_Split(S(""), Chars(u","), kTalvexSplitRemoveEmptyEntries)), "");
    TalvexArrayOf<TalvexString*>* separators = TalvexArrayNewOf<TalvexString*>(1);
    TalvexArraySet(separators, 0, S("}{"));
    // A string separator must match as a whole. The text ends with one, hence the empty last
    // piece.
    EXPECT_EQ(Joined(TalvexString_Split(S("a}{b}{"), separators, kTalvexSplitNone)), "[a][b][]");
    EXPECT_EQ(RaisedClass([] { TalvexString_Split(S("a"), Chars(u","), -1); }), "System.ArgumentOutOfRangeException");
}

TEST_F(StringTest, SearchAndSlicingCheckTheirRanges)
{
    // Twelve units, indexes 0 to 11: 'o' stands at 4 and 9, the comma at 5 and "ghost" starts at
    // 7. The checks below depend on these positions.
    TalvexString* text = S("Hello, ghost");
    EXPECT_EQ(TalvexString_IndexOf(text, u'o'), 4);
    EXPECT_EQ(TalvexString_IndexOf(text, u'o', 5), 9);
    EXPECT_EQ(TalvexString_IndexOf(text, S("ghost")), 7);
    // An empty search string is found at the start.
    EXPECT_EQ(TalvexString_IndexOf(text, S("")), 0);
    EXPECT_EQ(TalvexString_LastIndexOf(text, u'o'), 9);
    // The lowest position of any listed character wins: the comma at 5 comes before the 'g' at 7.
    EXPECT_EQ(TalvexString_IndexOfAny(text, Chars(u",g")), 5);
    EXPECT_TRUE(TalvexString_StartsWith(text, S("Hell")));
    EXPECT_TRUE(TalvexString_EndsWith(text, S("ost")));
    EXPECT_TRUE(TalvexString_Contains(text, S(", ")));
    EXPECT_EQ(U(TalvexString_Substring(text, 7)), "ghost");
    EXPECT_EQ(U(TalvexString_Substring(text, 0, 5)), "Hello");
    // A start equal to the length is allowed and gives an empty string; 13 is the first start that
    // raises.
    EXPECT_EQ(U(TalvexString_Substring(text, 12)), "");
    EXPECT_EQ(TalvexString_GetChars(text, 1), u'e');

    EXPECT_EQ(RaisedClass([&] { TalvexString_Substring(text, 13); }), "System.ArgumentOutOfRangeException");
    // Start and count are each within the length, but together they reach 13, past the end at 12.
    EXPECT_EQ(RaisedClass([&] { TalvexString_Substring(text, 5, 8); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexString_Substring(text, -1, 2); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexString_IndexOf(text, u'o', 13); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexString_IndexOf(text, static_cast<TalvexString*>(nullptr)); }), "System.ArgumentNullException");
    // Reading a character needs an existing index, so 12 fails here although Substring accepts it
    // as a start, and the exception class differs too.
    EXPECT_EQ(RaisedClass([&] { TalvexString_GetChars(text, 12); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([] { TalvexString_Substring(nullptr, 0); }), "System.NullReferenceException");
}

TEST_F(StringTest, BuildingNewStrings)
{
    EXPECT_EQ(U(TalvexString_Replace(S("a-b-c"), u'-', u'+')), "a+b+c");
    EXPECT_EQ(U(TalvexString_Replace(S("ghost ghost"), S("ghost"), S("cat"))), "cat cat");
    // A null replacement deletes each match.
    EXPECT_EQ(U(TalvexString_Replace(S("aaa"), S("a"), nullptr)), "");
    // An empty search string has no definite place to match, so it is refused.
    EXPECT_EQ(RaisedClass([] { TalvexString_Replace(S("a"), S(""), S("b")); }), "System.ArgumentException");
    // Case mapping goes character by character: the sharp s stays as it is instead of becoming
    // "SS", while accented and Cyrillic letters change. The literals are split because a hex
    // escape would otherwise take the following 'e' or 'E' as another digit.
    EXPECT_EQ(U(TalvexString_ToUpper(S("stra\xc3\x9f" "e \xc3\xa9t\xc3\xa9 \xd0\xbf\xd1\x80\xd0\xb8"))), "STRA\xc3\x9f" "E \xc3\x89T\xc3\x89 \xd0\x9f\xd0\xa0\xd0\x98");
    EXPECT_EQ(U(TalvexString_ToLower(S("GHOST \xce\xa3"))), "ghost \xcf\x83");
    EXPECT_EQ(U(TalvexString_Trim(S(" \t ghost \n"))), "ghost");
    // The given characters form a set, stripped from both ends in any order until one outside the
    // set is met.
    EXPECT_EQ(U(TalvexString_Trim(S("xxghostxy"), Chars(u"xy"))), "ghost");
    EXPECT_EQ(U(TalvexString_TrimStart(S("  a  "), nullptr)), "a  ");
    EXPECT_EQ(U(TalvexString_TrimEnd(S("  a  "), nullptr)), "  a");
    EXPECT_EQ(U(TalvexString_PadLeft(S("7"), 3, u'0')), "007");
    EXPECT_EQ(U(TalvexString_PadRight(S("ab"), 4)), "ab  ");
    // Insert puts the new text before index 1: "g" + "ho" + "st". Remove takes a start and a
    // count, and without a count cuts to the end.
    EXPECT_EQ(U(TalvexString_Insert(S("gst"), 1, S("ho"))), "ghost");
    EXPECT_EQ(U(TalvexString_Remove(S("ghost"), 1, 2)), "gst");
    EXPECT_EQ(U(TalvexString_Remove(S("ghost"), 2)), "gh");
    EXPECT_EQ(U(TalvexString_Concat(S("a"), nullptr, S("c"))), "ac");
    // Past the short-result buffer.
    const std::string longPart(250, 'g');
    // The result is 250 + 4 + 250 = 504 characters, and the different middle part would show up a
    // piece copied to the wrong place.
    EXPECT_EQ(U(TalvexString_Concat(S(longPart.c_str()), S("host"), S(longPart.c_str()))), longPart + "host" + longPart);
    // The casts pick the object overload, which joins the text of each argument; null adds
    // nothing.
    EXPECT_EQ(U(TalvexString_Concat(static_cast<TalvexObject*>(TalvexBox<int32_t>(1)), static_cast<TalvexObject*>(nullptr))), "1");
    // Slot 1 stays null, and Join treats it as empty text but still writes the separators on both
    // sides of it.
    TalvexArrayOf<TalvexString*>* parts = TalvexArrayNewOf<TalvexString*>(3);
    TalvexArraySet(parts, 0, S("x"));
    TalvexArraySet(parts, 2, S("z"));
    EXPECT_EQ(U(TalvexString_Join(S(", "), parts)), "x, , z");
    EXPECT_EQ(U(TalvexString_New(u'-', 3)), "---");
    EXPECT_TRUE(TalvexString_IsNullOrEmpty(nullptr));
    EXPECT_TRUE(TalvexString_IsNullOrWhiteSpace(S(" \t")));
    EXPECT_FALSE(TalvexString_IsNullOrWhiteSpace(S(" a")));
    EXPECT_EQ(U(TalvexString_Empty()), "");
}

TEST_F(StringTest, ComparisonOrdersLikeTheInvariantCultureAndEqualityIsOrdinal)
{
    // Letters are compared before case, so "apple" comes first. By code unit 'B' (0x42) would
    // precede 'a' (0x61), as the CompareOrdinal check below shows.
    EXPECT_LT(TalvexString_Compare(S("apple"), S("Banana")), 0);
    // When the letters are the same, lower case sorts first.
    EXPECT_LT(TalvexString_Compare(S("a"), S("A")), 0);
    EXPECT_EQ(TalvexString_Compare(S("GHOST"), S("ghost"), true), 0);
    // Null sorts before every string, even the empty one.
    EXPECT_LT(TalvexString_Compare(nullptr, S("")), 0);
    EXPECT_GT(TalvexString_CompareOrdinal(S("a"), S("B")), 0);
    EXPECT_LT(TalvexString_Compare(S("ab"), S("abc")), 0);
    EXPECT_TRUE(TalvexString_Equals(S("ghost"), S("ghost")));
    EXPECT_FALSE(TalvexString_Equals(S("ghost"), S("Ghost")));
    EXPECT_TRUE(TalvexString_op_Inequality(S("a"), nullptr));
    EXPECT_EQ(TalvexString_GetHashCode(S("ghost")), TalvexString_GetHashCode(S("ghost")));
    // The strings differ only in their last character, so the hash has to take it in.
    EXPECT_NE(TalvexString_GetHashCode(S("ghost")), TalvexString_GetHashCode(S("ghosu")));
}

TEST_F(StringTest, StringClassMembersAreRegisteredForReflection)
{
    TalvexClass* stringClass = TalvexGetStringClass();
    // Format(string, object[]), not Format(string, object).
    const TalvexMethod* format = nullptr;
    // A lookup by name and parameter count cannot tell the two overloads apart, so every method is
    // examined and the type of the second parameter decides.
    for (uint32_t i = 0; i < TalvexClassGetMethodCount(stringClass); ++i)
    {
        const TalvexMethod* method = TalvexClassGetMethod(stringClass, i);
        if (strcmp(TalvexMethodGetName(method), "Format") == 0 && TalvexMethodGetParamCount(method) == 2 &&
            TalvexTypeGetCode(TalvexMethodGetParamType(method, 1)) == kTalvexTypeSzArray)
            format = method;
    }
    ASSERT_NE(format, nullptr);
    TalvexString* pattern = S("{0}!");
    TalvexObject* argument = S("boo");
    TalvexArrayOf<TalvexObject*>* args = TalvexArrayNewOf<TalvexObject*>(1);
    TalvexArraySet(args, 0, argument);
    // Format is static, so the target is null and the entries follow the parameter order.
    void* invokeArgs[] = { pattern, args };
    TalvexObject* exception = nullptr;
    TalvexObject* result = TalvexRuntimeInvoke(format, nullptr, invokeArgs, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(U(static_cast<TalvexString*>(result)), "boo!");
    // String.Empty is a static field set by the class's static constructor.
    TalvexField* empty = TalvexClassGetFieldFromName(stringClass, "Empty");
    ASSERT_NE(empty, nullptr);
    TalvexString* value = nullptr;
    // The field's reference is written through the address of value, which starts as null so that
    // the check below proves something was stored.
    TalvexFieldStaticGetValue(empty, &value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->length, 0);
}
