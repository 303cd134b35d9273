/*
 * Checks that UTF16String converts UTF-8 into a buffer it owns, can point at foreign text without
 * owning it, and owns its buffer after being copied from either.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/IMGUI/UTF16String.h"

namespace
{
std::u16string Units(const UTF16String& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.text), size_t(s.length));
}

TEST(UTF16StringTest, OwnedBorrowedAndCopied)
{
    const UTF16String empty("");
    EXPECT_EQ(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0);

    UTF16String owned("K\xC3\xA9\xF0\x9F\x98\x80"); // K, e acute, one character outside the basic plane
    EXPECT_TRUE(owned.owns);
    // Seven UTF-8 bytes become four units: one each for the first two characters and a surrogate
    // pair for the third.
    EXPECT_EQ(Units(owned), u"K\u00E9\U0001F600");

    const char16_t managed[] = u"borrowed";
    UTF16String borrowed;
    borrowed.Borrow(reinterpret_cast<const uint16_t*>(managed), 8);
    EXPECT_FALSE(borrowed.owns);
    UTF16String copy = borrowed;
    EXPECT_TRUE(copy.owns);
    EXPECT_NE(copy.text, borrowed.text);
    EXPECT_EQ(Units(copy), u"borrowed");

    copy = owned; // frees its previous buffer (the leak check sees it)
    EXPECT_EQ(Units(copy), Units(owned));
    // The length given with a null pointer is dropped, so text and length stay consistent.
    copy.Borrow(nullptr, 3);
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_EQ(copy.length, 0);
}
} // namespace
