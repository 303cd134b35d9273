/*
 * Pins down the byte format that binary transfer writes and the way reading it back behaves, for
 * good and for corrupt input. The small structures at the top describe themselves through one
 * templated Transfer, so the same member order drives both directions. Most tests write a value
 * with WriteField or spell out its bytes by hand, read them with ReadField, and compare values,
 * end position and console output. ReadWithImages is the variant for arrays whose bytes lie in a
 * resource image outside the stream. Corrupt counts must leave an empty value and a single report,
 * and must not size a container first.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Start of a corruption report for a stream that has no file behind it, where 'none' stands in
// place of a path. Tests append the bracketed detail to it.
const char* const kCorruptPrefix = "The file 'none' is corrupted! Remove it and launch kyrel again!\n";

// Three one-byte fields end at offset 3, which makes the effect of an explicit Align before the
// integer visible.
struct ThreeBoolsAndInt
{
    bool a = true, b = false, c = true;
    int32_t value = 0x01020304;
    static const char* GetTypeString() { return "ThreeBoolsAndInt"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
        // Moves from offset 3 to 4, so the integer is preceded by one gap byte. Reader and writer
        // both pass through here and so agree on the gap.
        transfer.Align();
        TRANSFER(value);
    }
};

// A byte block whose size is transferred separately from its contents. The order is fixed: the
// size has to be known before the buffer can be made, and the buffer has to exist before its bytes
// are read.
struct Blob
{
    uint32_t size = 0;
    DynamicArray<uint8_t> data;
    static const char* GetTypeString() { return "Blob"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferTypelessData(size, "image data");
        // Only a reader has to make room; a writer already holds the data. After a corrupt size
        // this resizes to 0, because the size has been reset by then.
        if constexpr (TransferFunction::kIsReading)
            data.resize(size);
        transfer.TransferTypelessDataBytes(size, data.data());
    }
};

// An array kept in a resource image, followed by a marker read inline.
struct ImageArray
{
    DynamicArray<uint8_t> bytes;
    int32_t marker = 0;
    // Selects the slot of the image table that the array is read from; the tests change it to
    // reach a slot with no image.
    int image = kResourceImageDefault;
    static const char* GetTypeString() { return "ImageArray"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The image has to be made active before the array is transferred. It applies to that one
        // array: the marker after it comes from the stream again.
        if constexpr (TransferFunction::kIsReading)
            transfer.GetCachedReader().SetActiveResourceImage(image);
        TRANSFER(bytes);
        TRANSFER(marker);
    }
};

struct TwoStrings
{
    EngineString first, second;
    // Starts non-zero so that a test can tell a field that was read as zero from one that was not
    // touched.
    int32_t after = 5;
    static const char* GetTypeString() { return "TwoStrings"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER(second);
        TRANSFER(after);
    }
};

// Reads one object from the start of the bytes with the given image table and returns the stream
// position at which reading ended. The table needs kResourceImageCount entries, and a null entry
// means that image is not loaded.
template<class T>
size_t ReadWithImages(T& data, const ByteArray& bytes, ResourceImage* const* images)
{
    BlockStream stream(bytes, 256);
    BinaryReadTransfer transfer(kTransferFileReferences);
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(stream.Cacher(), 0, bytes.size());
    reader.InitResourceImages(images);
    transfer.Transfer(data, "Base");
    // Reading the array must use up the active image even when its range was rejected, or the next
    // array would be looked up in the image too.
    EXPECT_FALSE(reader.IsResourceImageActive());
    return reader.End();
}
}

TEST(BinaryTransfer, StringsTakeLengthBytesAndAlignment)
{
    EngineString five("hello");
    // Four count bytes, five characters and three zeros up to the next multiple of 4 make 12
    // bytes.
    EXPECT_EQ(ToVector(MakeBytes({5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0})), ToVector(WriteField(five)));
    std::string four("abcd");
    EXPECT_EQ(ToVector(MakeBytes({4, 0, 0, 0, 'a', 'b', 'c', 'd'})), ToVector(WriteField(four)));
    EngineString empty;
    // With no characters there is nothing to align, so only the count remains.
    EXPECT_EQ(4u, WriteField(empty).size());
}

TEST(BinaryTransfer, SmallFieldsThenAlignLeaveAZeroGap)
{
    ThreeBoolsAndInt data;
    ByteArray bytes = WriteField(data);
    // The bools take bytes 0 to 2, the gap is byte 3, and 0x01020304 follows with its lowest byte
    // first.
    EXPECT_EQ(ToVector(MakeBytes({1, 0, 1, 0, 4, 3, 2, 1})), ToVector(bytes));

    ThreeBoolsAndInt back;
    // The defaults equal the written values, so a, c and value are changed first; otherwise the
    // checks would pass without anything being read.
    back.a = false;
    back.c = false;
    back.value = 0;
    EXPECT_EQ(8u, ReadField(back, bytes));
    EXPECT_TRUE(back.a);
    EXPECT_FALSE(back.b);
    EXPECT_TRUE(back.c);
    EXPECT_EQ(0x01020304, back.value);
}

TEST(BinaryTransfer, AnyNonZeroByteReadsAsTrue)
{
    ThreeBoolsAndInt data;
    // The bytes 2 and 255 must both become true. The fourth byte is the alignment gap and the last
    // four are the integer.
    EXPECT_EQ(8u, ReadField(data, MakeBytes({2, 0, 255, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(data.a);
    EXPECT_FALSE(data.b);
    EXPECT_TRUE(data.c);
}

TEST(BinaryTransfer, EmptyContainersAreTheirCountOnly)
{
    std::vector<int> numbers;
    EXPECT_EQ(ToVector(MakeBytes({0, 0, 0, 0})), ToVector(WriteField(numbers)));
    std::vector<EngineString> strings;
    EXPECT_EQ(4u, WriteField(strings).size());
    std::map<int, EngineString> table;
    EXPECT_EQ(4u, WriteField(table).size());

    std::vector<EngineString> two = {EngineString("a"), EngineString("bcde")};
    // Each string aligns: 4 + (4 + 1 + 3) + (4 + 4).
    EXPECT_EQ(ToVector(MakeBytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 4, 0, 0, 0, 'b', 'c', 'd', 'e'})), ToVector(WriteField(two)));
}

TEST(BinaryTransfer, TypelessBlobIsCountBytesAndAlignment)
{
    Blob empty;
    EXPECT_EQ(ToVector(MakeBytes({0, 0, 0, 0})), ToVector(WriteField(empty)));

    Blob three;
    three.size = 3;
    three.data.resize(3);
    three.data[0] = 7;
    three.data[1] = 8;
    three.data[2] = 9;
    ByteArray bytes = WriteField(three);
    // The three data bytes end at offset 7, and one zero brings the stream to 8.
    EXPECT_EQ(ToVector(MakeBytes({3, 0, 0, 0, 7, 8, 9, 0})), ToVector(bytes));

    Blob back;
    // The end position includes the alignment byte, so the reader has to step over it although no
    // field holds it.
    EXPECT_EQ(8u, ReadField(back, bytes));
    ASSERT_EQ(3u, back.size);
    EXPECT_EQ(9, back.data[2]);
}

TEST(BinaryTransfer, WriteThenReadRoundTripsEveryFieldKind)
{
    AllKinds source = MakeFilledAllKinds();
    ByteArray bytes = WriteField(source);

    // Block sizes that put block ends inside numbers, strings and arrays.
    for (size_t blockSize : {size_t(8), size_t(12), size_t(256), size_t(102400)})
    {
        SCOPED_TRACE(blockSize);
        AllKinds back;
        // Reading has to replace the map's contents, not merge into them; the comparison with
        // source.table below would fail with this entry left in.
        back.table[5] = "stale entry is dropped";
        ConsoleCapture capture;
        EXPECT_EQ(bytes.size(), ReadField(back, bytes, 0, blockSize));
        // Valid data must pass every bounds check silently, whichever block size is used.
        EXPECT_EQ("", capture.Text());

        EXPECT_EQ(source.b1, back.b1);
        EXPECT_EQ(source.b2, back.b2);
        EXPECT_EQ(source.b3, back.b3);
        EXPECT_EQ(source.c, back.c);
        EXPECT_EQ(source.i8, back.i8);
        EXPECT_EQ(source.u8, back.u8);
        EXPECT_EQ(source.i16, back.i16);
        EXPECT_EQ(source.u16, back.u16);
        EXPECT_EQ(source.i32, back.i32);
        EXPECT_EQ(source.u32, back.u32);
        EXPECT_EQ(source.f, back.f);
        EXPECT_EQ(source.i64, back.i64);
        EXPECT_EQ(source.u64, back.u64);
        EXPECT_EQ(source.d, back.d);
        EXPECT_EQ(source.name, back.name);
        EXPECT_EQ(source.stdName, back.stdName);
        // The sizes are asserted before memcmp, which would otherwise run past the shorter array.
        ASSERT_EQ(source.ints.size(), back.ints.size());
        EXPECT_EQ(0, memcmp(source.ints.data(), back.ints.data(), source.ints.size() * sizeof(int32_t)));
        EXPECT_EQ(source.floats, back.floats);
        EXPECT_EQ(source.strings, back.strings);
        EXPECT_EQ(source.inners, back.inners);
        EXPECT_EQ(source.points, back.points);
        ASSERT_EQ(source.bytes.size(), back.bytes.size());
        EXPECT_EQ(0, memcmp(source.bytes.data(), back.bytes.data(), source.bytes.size()));
        EXPECT_EQ(source.table, back.table);
        EXPECT_EQ(source.pair, back.pair);
        EXPECT_EQ(source.inner, back.inner);
        EXPECT_EQ(source.blobSize, back.blobSize);
        EXPECT_EQ(0, memcmp(source.blob, back.blob, sizeof(source.blob)));
        EXPECT_EQ(42, back.ref.instanceID);
        ASSERT_EQ(2u, back.refs.size());
        EXPECT_EQ(-8, back.refs[0].instanceID);
        EXPECT_EQ(16, back.refs[1].instanceID);
        EXPECT_EQ(source.version, back.version);
    }

    // Written with a small writer block as well, the bytes are the same.
    AllKinds again = MakeFilledAllKinds();
    EXPECT_EQ(ToVector(bytes), ToVector(WriteField(again, 0, 8)));
}

TEST(BinaryTransfer, StreamPositionsAlignFromTheStartOfTheStream)
{
    // An object that starts at offset 2 of its stream aligns to 4 of the stream, not of
    // the object: one gap byte after a 1-byte field.
    ByteArray bytes = MakeBytes({0xEE, 0xEE, 9, 0, 1, 0, 0, 0});
    BlockStream stream(bytes, 256);
    BinaryReadTransfer transfer(0);
    // The range covers offsets 2 to 8. After the byte at 2 the position is 3, which aligns to 4,
    // where the integer 1 starts. Aligning from the object's start would give offset 6 and a wrong
    // value.
    transfer.GetCachedReader().InitRead(stream.Cacher(), 2, 6);
    uint8_t small = 0;
    transfer.Transfer(small, "small");
    transfer.Align();
    int32_t value = 0;
    transfer.Transfer(value, "value");
    EXPECT_EQ(9, small);
    EXPECT_EQ(1, value);
    // End gives a position in the stream, hence 8 and not the 6 bytes of the object.
    EXPECT_EQ(8u, transfer.GetCachedReader().End());
}

TEST(BinaryTransfer, CorruptCountsReadAsEmptyAndAreReportedOnce)
{
    struct Case
    {
        const char* what;
        ByteArray bytes;
        const char* report;
    };
    // The bytes left are counted after the four count bytes have been read: 8 bytes of input leave
    // 4. The count is signed, so four 0xFF bytes are -1, and it must be rejected before it is
    // taken as a huge unsigned size.
    const Case cases[] = {
        {"negative string length", MakeBytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}), "[Count out of bounds! -1 elements of 1 bytes, 4 bytes left]"},
        {"string longer than the object", MakeBytes({5, 0, 0, 0, 'a', 'b', 'c', 'd'}), "[Count out of bounds! 5 elements of 1 bytes, 4 bytes left]"},
        {"huge string length", MakeBytes({0xFF, 0xFF, 0xFF, 0x7F}), "[Count out of bounds! 2147483647 elements of 1 bytes, 0 bytes left]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConsoleCapture capture;
        // Starts with text so that the check proves the failed read empties the string instead of
        // leaving it alone.
        EngineString text("old");
        ReadField(text, c.bytes);
        EXPECT_EQ("", text);
        ASSERT_EQ(1u, capture.Chunks().size());
        // A match at position 0 fixes the report from its first character up to the source file
        // name, which is left unchecked because it depends on where the report is raised.
        EXPECT_EQ(0u, capture.Chunks()[0].find(std::string(kCorruptPrefix) + c.report + "\n \n(Filename: "));
    }
}

TEST(BinaryTransfer, CorruptContainerCountsAreCheckedBeforeSizing)
{
    ConsoleCapture capture;
    // 1000 ints cannot lie in 4 bytes.
    DynamicArray<int32_t> ints;
    // 0xE8, 0x03 is 1000, so 4000 bytes would be needed where 4 are left.
    ReadField(ints, MakeBytes({0xE8, 0x03, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(0u, ints.size());
    EXPECT_TRUE(capture.Contains("[Count out of bounds! 1000 elements of 4 bytes, 4 bytes left]"));

    // A vector of strings: every string takes at least its 4 count bytes.
    capture.Clear();
    std::vector<EngineString> strings;
    // Three strings need at least 12 bytes for their counts, but only 8 are left, so the vector is
    // refused before its first string is read.
    ReadField(strings, MakeBytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(strings.empty());
    EXPECT_TRUE(capture.Contains("[Count out of bounds! 3 elements of 4 bytes, 8 bytes left]"));

    capture.Clear();
    std::map<int, int> table;
    table[1] = 1;
    // The smallest 32-bit integer. An element weighs 8 bytes here, a 4-byte key and a 4-byte
    // value, and the entry added above must be gone afterwards.
    ReadField(table, MakeBytes({0x00, 0x00, 0x00, 0x80}));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(capture.Contains("[Count out of bounds! -2147483648 elements of 8 bytes, 0 bytes left]"));

    capture.Clear();
    Blob blob;
    ReadField(blob, MakeBytes({0x10, 0, 0, 0, 1, 2, 3, 4}));
    // The size itself is reset, not just reported, since Blob goes on to use it for the resize and
    // the byte copy.
    EXPECT_EQ(0u, blob.size);
    EXPECT_TRUE(capture.Contains("[Count out of bounds! 16 elements of 1 bytes, 4 bytes left]"));
}

TEST(BinaryTransfer, AfterACorruptCountLaterReadsGiveZerosWithoutMoreReports)
{
    ConsoleCapture capture;
    TwoStrings data;
    // Block size 4: every read after the bad count leaves its block and gets zeros.
    ReadField(data, MakeBytes({0x40, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 0, 0, 7, 0, 0, 0}), 0, 4);
    EXPECT_EQ("", data.first);
    EXPECT_EQ("", data.second);
    EXPECT_EQ(0, data.after);
    EXPECT_EQ(1u, capture.Chunks().size());
}

TEST(BinaryTransfer, ResourceImageArrayConsumesEightBytes)
{
    ResourceImage image;
    uint8_t imageBytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    image.data = imageBytes;
    image.size = sizeof(imageBytes);
    image.path = "level0.res";
    // The one image sits in the slot that kResourceImageDefault selects; the other slots count as
    // not loaded.
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

    // Count 3 at offset 2 of the image, then the inline marker.
    ByteArray bytes = MakeBytes({3, 0, 0, 0, 2, 0, 0, 0, 0x2A, 0, 0, 0});
    ImageArray data;
    ConsoleCapture capture;
    // In the stream the array takes a 4-byte count and a 4-byte offset, and the marker takes 4
    // more. The three array bytes come from image positions 2 to 4, which hold 'c', 'd' and 'e'.
    EXPECT_EQ(12u, ReadWithImages(data, bytes, images));
    ASSERT_EQ(3u, data.bytes.size());
    EXPECT_EQ('c', data.bytes[0]);
    EXPECT_EQ('e', data.bytes[2]);
    EXPECT_EQ(42, data.marker);
    EXPECT_EQ("", capture.Text());
}

TEST(BinaryTransfer, ResourceImageRangesAreCheckedAgainstTheImage)
{
    ResourceImage image;
    uint8_t imageBytes[8] = {};
    image.data = imageBytes;
    image.size = sizeof(imageBytes);
    image.path = "level0.res";
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

    struct Case
    {
        const char* what;
        ByteArray bytes;
        int image;
        const char* report;
    };
    // In the second case 0xFFFFFFFC + 8 is 4294967300. Added in 32 bits it would wrap to 4 and
    // seem to fit in the 8-byte image, so the sum has to be made in a wider type.
    const Case cases[] = {
        {"offset + size past the image", MakeBytes({4, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0}), kResourceImageDefault,
         "The file 'level0.res' is corrupted! Remove it and launch kyrel again!\n[Resource data out of bounds! 10 > 8]"},
        {"offset that wraps in 32 bits", MakeBytes({8, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}), kResourceImageDefault,
         "The file 'level0.res' is corrupted! Remove it and launch kyrel again!\n[Resource data out of bounds! 4294967300 > 8]"},
        {"image that was not loaded", MakeBytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), kResourceImageG,
         "Resource image for 'none' couldn't be loaded!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImageArray data;
        data.image = c.image;
        // An element left from before must not survive a failed read.
        data.bytes.push_back(1);
        ConsoleCapture capture;
        // A rejected range still consumes its eight bytes, so the marker after it is read from the
        // right place.
        EXPECT_EQ(12u, ReadWithImages(data, c.bytes, images));
        EXPECT_EQ(0u, data.bytes.size());
        EXPECT_EQ(1, data.marker);
        ASSERT_EQ(1u, capture.Chunks().size());
        EXPECT_EQ(0u, capture.Chunks()[0].find(std::string(c.report) + "\n \n(Filename: "));
    }
}

TEST(BinaryTransfer, ReadNullTerminatedStringStopsAtTheTerminatorOrTheEnd)
{
    const char buffer[] = {'a', 'b', 0, 'c', 'd'};
    const char* cursor = buffer;
    EngineString first;
    EXPECT_TRUE(ReadNullTerminatedString(first, cursor, buffer + sizeof(buffer)));
    EXPECT_EQ("ab", first);
    // The cursor ends one past the terminator, ready for the next string.
    EXPECT_EQ(buffer + 3, cursor);

    // The characters are appended to what the string holds, giving "xcd". Without a terminator the
    // call returns false but still keeps what it found and leaves the cursor at the end.
    EngineString second("x");
    EXPECT_FALSE(ReadNullTerminatedString(second, cursor, buffer + sizeof(buffer)));
    EXPECT_EQ("xcd", second);
    EXPECT_EQ(buffer + sizeof(buffer), cursor);
}
