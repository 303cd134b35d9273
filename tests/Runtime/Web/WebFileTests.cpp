// The container header, directory, CRC and the memory file streams.
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Web/WebFile.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
// The length comes from strlen, so the closing NUL is left out. Cases that need a NUL in the bytes
// spell them out as a list or push it themselves.
std::vector<uint8_t> WebFileTestBytes(const char* text) { return std::vector<uint8_t>(text, text + strlen(text)); }

// Deterministic: the same size and seed give the same bytes, so a test can build its expected data
// again instead of keeping a copy.
std::vector<uint8_t> WebFileTestPattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i)
    {
        // The generator steps on for each index, though just one byte in seven takes its top bits.
        // The other bytes hold i / 13 cut to 8 bits, so they stay equal over runs of 13 and give
        // the packer something to shorten.
        x = x * 1664525u + 1013904223u;
        bytes[i] = uint8_t((i % 7 == 0) ? (x >> 24) : (i / 13)); // partly compressible
    }
    return bytes;
}

int WebFileTestParse(const std::vector<uint8_t>& bytes, WebFileHeader& header)
{
    // The second pointer is the end, one past the last byte, not a length.
    return ParseWebFileHeader(header, bytes.data(), bytes.data() + bytes.size());
}

// Directory content with a raw (unchecked) entry.
std::vector<uint8_t> WebFileTestRawDirectory(const std::string& path, uint32_t offset, uint32_t size, size_t contentSize)
{
    // Entry count 1, big-endian like the other words here. The path with its NUL, the offset and
    // the size follow. For "dir/file.dat" that makes 4 + 13 + 8 = 25 bytes, so a file at offset 30
    // starts behind the directory.
    std::vector<uint8_t> content = {0, 0, 0, 1};
    content.insert(content.end(), path.begin(), path.end());
    content.push_back(0);
    for (uint32_t v : {offset, size})
        for (int s = 24; s >= 0; s -= 8)
            content.push_back(uint8_t(v >> s));
    // Pads with zeros up to contentSize but never cuts: a contentSize below the directory's own
    // length leaves the directory whole.
    content.resize(contentSize > content.size() ? contentSize : content.size());
    return content;
}

// Feeds a whole data section in pieces of the given size.
void WebFileTestFeed(FileStream& stream, const std::vector<uint8_t>& container, uint32_t headerSize, size_t piece)
{
    // Starts behind the container header, because a stream takes the data section alone. The min
    // shortens the last piece to what is left. A piece of 0 would loop for ever.
    for (size_t at = headerSize; at < container.size(); at += piece)
        stream.Process(container.data() + at, std::min(piece, container.size() - at));
}

uint32_t WebFileTestHeaderSize(const std::vector<uint8_t>& container)
{
    WebFileHeader header;
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
    // returning uint32_t cannot do.
    EXPECT_EQ(kWebFileHeaderComplete, WebFileTestParse(container, header));
    return header.headerSize;
}

std::vector<uint8_t> WebFileTestFileBytes(const WebFileDirectoryEntry& entry)
{
    std::vector<uint8_t> out;
    // The offsets count from the start of the unpacked content, not of the file, and endOffset is
    // exclusive. The block and the place inside it are worked out again for each byte, so a file
    // that crosses a block border comes out whole.
    for (uint64_t at = entry.startOffset; at < entry.endOffset; ++at)
        out.push_back(entry.dataBlocks[at / kWebFileBlockSize][at % kWebFileBlockSize]);
    return out;
}
} // namespace

// The parser has three answers: complete, not a container, or undecided until more bytes come. The
// table pins the borders between them, and the checks after it look at the fields of a complete
// header.
TEST(WebFileHeader, Cases)
{
    WebFileWriterOptions stored;
    stored.compressed = false;
    const std::vector<uint8_t> raw = WriteWebFileFromContent(BuildWebFileContent({{"a", {1, 2, 3}}}), stored);
    WebFileWriterOptions v1 = stored;
    v1.formatVersion = 1;
    const std::vector<uint8_t> raw1 = WriteWebFileFromContent(BuildWebFileContent({{"a", {1}}}), v1);
    WebFileWriterOptions bad = stored;
    // Two levels needed, while the writer's default gives one, as the level count checked further
    // down shows. Such a header is refused outright, not treated as short of bytes.
    bad.levelsNeeded = 2;
    const std::vector<uint8_t> tooManyNeeded = WriteWebFileFromContent(BuildWebFileContent({}), bad);
    // One byte less than the header's own size, the closest cut that must still ask for more.
    std::vector<uint8_t> headerCut(raw.begin(), raw.begin() + WebFileTestHeaderSize(raw) - 1);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // "Kyrel" may still grow into the signature, so it asks for more. Signature and NUL take
        // nine bytes, so nine bytes without a NUL are already decided. "<html>" is shorter than
        // that and still refused, since its first byte differs.
        int result;
    } cases[] = {
        {"signature and NUL only", std::vector<uint8_t>{'K', 'y', 'r', 'e', 'l', 'W', 'e', 'b', 0}, kWebFileNeedMoreBytes},
        {"signature prefix", WebFileTestBytes("Kyrel"), kWebFileNeedMoreBytes},
        {"longer signature", std::vector<uint8_t>{'K', 'y', 'r', 'e', 'l', 'W', 'e', 'b', 'X', 0}, kWebFileNotContainer},
        {"nine bytes without NUL", WebFileTestBytes("KyrelWebX"), kWebFileNotContainer},
        {"plain text", WebFileTestBytes("<html>"), kWebFileNotContainer},
        {"stored complete", raw, kWebFileHeaderComplete},
        {"format 1", raw1, kWebFileHeaderComplete},
        {"levels needed above count", tooManyNeeded, kWebFileNotContainer},
        {"header size beyond the bytes", headerCut, kWebFileNeedMoreBytes},
    };
    for (const Case& c : cases)
    {
        WebFileHeader header;
        EXPECT_EQ(c.result, WebFileTestParse(c.bytes, header)) << c.name;
    }

    WebFileHeader header;
    ASSERT_EQ(kWebFileHeaderComplete, WebFileTestParse(raw, header));
    EXPECT_FALSE(header.compressed);
    EXPECT_EQ(3u, header.formatVersion);
    // In format 3 the complete size covers the container from its first byte, header included.
    EXPECT_EQ(raw.size(), header.completeFileSize);
    ASSERT_EQ(1u, header.levels.size());
    WebFileHeader header1;
    ASSERT_EQ(kWebFileHeaderComplete, WebFileTestParse(raw1, header1));
    // A format 1 header parses as complete but gives no complete size, which shows as 0. Callers
    // have to take 0 as unknown.
    EXPECT_EQ(0u, header1.completeFileSize);
}

TEST(WebFileHeader, FormatThreeNeedsTheExtraWord)
{
    // Hand-made so that every field up to the complete size fits, but not the extra word.
    std::vector<uint8_t> bytes = WebFileTestBytes("KyrelRaw");
    // WebFileTestBytes drops the NUL that ends the signature, so it is added here.
    bytes.push_back(0);
    auto put = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(v >> s));
    };
    put(3);
    // Two empty version texts, each just its NUL.
    bytes.push_back(0);
    bytes.push_back(0);
    put(0);
    // Remembers where the header size goes, as its value is known only once the other fields are
    // in place.
    const size_t sizeAt = bytes.size();
    put(0);
    put(0); // levels needed
    put(0); // level count
    put(100); // complete size
    const uint32_t total = uint32_t(bytes.size());
    // Writes the size big-endian over the placeholder. The fields add up to 9 + 4 + 2 + 5 * 4 = 35
    // bytes, so the header claims to end exactly where the bytes end.
    for (int i = 0; i < 4; ++i)
        bytes[sizeAt + size_t(i)] = uint8_t(total >> (24 - 8 * i));
    WebFileHeader header;
    // All 35 declared bytes are there, yet the parser must ask for more: trusting the header size
    // alone would make it read the extra word past the end.
    EXPECT_EQ(kWebFileNeedMoreBytes, WebFileTestParse(bytes, header));
    // The header size field still says 35 while the bytes are now 39. The parse completes because
    // the word can be read.
    put(0);
    EXPECT_EQ(kWebFileHeaderComplete, WebFileTestParse(bytes, header));
    EXPECT_EQ(100u, header.completeFileSize);
}

TEST(WebFileCrc, MatchesZlibAndSpansFiles)
{
    const std::vector<uint8_t> bytes = WebFileTestPattern(1000, 3);
    // UpdateCrc32 works on the raw running value: the caller starts with all bits set and inverts
    // the result. Left uninverted between calls, the value can be carried over several pieces.
    const uint32_t ours = ~UpdateCrc32(0xFFFFFFFFu, bytes.data(), bytes.size());
    EXPECT_EQ(uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))), ours);
    // The standard CRC-32 check value for these nine digits, which holds without relying on zlib.
    EXPECT_EQ(0xCBF43926u, ~UpdateCrc32(0xFFFFFFFFu, "123456789", 9));

    // Two files of 3 and 4 bytes: the CRC of their 7 bytes.
    const std::vector<uint8_t> content = BuildWebFileContent({{"a", {1, 2, 3}}, {"b", {4, 5, 6, 7}}});
    const uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
    // Just the file bytes count. The directory in front of them is part of the content but not of
    // the CRC.
    const uint32_t expected = ~UpdateCrc32(0xFFFFFFFFu, seven, 7);
    WebFileWriterOptions options;
    options.compressed = false;
    const std::vector<uint8_t> container = WriteWebFileFromContent(content, options);
    const uint32_t headerSize = WebFileTestHeaderSize(container);

    struct Case
    {
        uint32_t crc;
        // An expected CRC of 0 switches the check off, so the second case passes although the
        // data's CRC differs. The third is wrong by a single bit.
        bool fails;
    } cases[] = {{expected, false}, {0, false}, {expected ^ 1, true}};
    for (const Case& c : cases)
    {
        UncompressedFileStream stream(content.size());
        stream.SetExpectedCRC(c.crc);
        // Pieces of 5 bytes do not line up with the files of 3 and 4 bytes, so the sum has to
        // carry on across both kinds of border.
        WebFileTestFeed(stream, container, headerSize, 5);
        // The CRC can be compared only when no more data will come, so the error is looked at
        // after Finish.
        stream.Finish();
        EXPECT_EQ(c.fails, stream.HasError()) << c.crc;
        if (c.fails)
        {
            char text[160];
            // %x prints lower-case digits without leading zeros, and the stream's message has to
            // match that exactly.
            snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle", c.crc, expected);
            EXPECT_EQ(text, stream.GetError());
        }
    }
}

// Paths and ranges in a directory come from the download, so entries that leave the root or the
// content must fail the read. Each case has one entry or a broken count.
TEST(WebFileDirectory, Cases)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> content;
        bool ok;
        const char* path;
    } cases[] = {
        {"plain", WebFileTestRawDirectory("dir/file.dat", 30, 4, 40), true, "dir/file.dat"},
        {"dot components", WebFileTestRawDirectory("dir/./file.dat", 30, 4, 40), true, "dir/file.dat"},
        {"absolute", WebFileTestRawDirectory("/etc/passwd", 30, 4, 40), false, nullptr},
        {"empty", WebFileTestRawDirectory("", 30, 4, 40), false, nullptr},
        {"climbs", WebFileTestRawDirectory("a/../../x", 30, 4, 40), false, nullptr},
        {"backslash climb", WebFileTestRawDirectory("a\\..\\..\\x", 30, 4, 40), false, nullptr},
        {"end past content", WebFileTestRawDirectory("a", 30, 11, 40), false, nullptr},
        {"end wraps 32 bits", WebFileTestRawDirectory("a", 0xFFFFFFF0u, 0x20, 40), false, nullptr},
        {"count without entries", std::vector<uint8_t>{0, 0, 0, 2, 'a', 0}, false, nullptr},
        {"no count", std::vector<uint8_t>{0, 0}, false, nullptr},
    };
    for (const Case& c : cases)
    {
        UncompressedFileStream stream(c.content.size());
        stream.Process(c.content.data(), c.content.size());
        // The argument says whether data may still arrive. With false, a directory that cannot be
        // read is a final error and is kept in the stream; with true, the read just returns false.
        EXPECT_EQ(c.ok, stream.ReadDirectoryFromBlocks(false)) << c.name;
        if (c.ok)
        {
            const std::vector<WebFileDirectoryEntry> directory = stream.GetDirectory();
            ASSERT_EQ(1u, directory.size()) << c.name;
            EXPECT_EQ(c.path, directory[0].path) << c.name;
        }
        else
            EXPECT_EQ(kWebFileDirectoryError, stream.GetError()) << c.name;
    }
}

TEST(WebFileDirectory, IncompleteReadIsClearedForRetry)
{
    const std::vector<uint8_t> content = BuildWebFileContent({{"level0", std::vector<uint8_t>(10, 7)}});
    UncompressedFileStream stream(content.size());
    // Six bytes are the count and "le", so the read breaks off inside the first path.
    stream.Process(content.data(), 6); // the path's NUL has not arrived
    EXPECT_FALSE(stream.ReadDirectoryFromBlocks(true));
    EXPECT_FALSE(stream.HasError());
    stream.Process(content.data() + 6, content.size() - 6);
    // The second read starts again from the first byte. An entry left over from the failed try
    // would make the size below 2.
    EXPECT_TRUE(stream.ReadDirectoryFromBlocks(true));
    EXPECT_EQ(1u, stream.GetDirectorySize());
}

// A download still arriving: the worker feeds the stream a few bytes at a time and checks its
// error after each piece, while the main thread keeps trying the directory, which is not all
// in yet. The worker must never see an error, nor lose a piece to one.
TEST(WebFileDirectory, RetriedReadsShowTheWorkerNoError)
{
    std::vector<WebFileWriterEntry> files;
    // The directory alone takes 4 + 10 * 15 + 30 * 16 = 634 bytes. At 3 bytes a piece it stays
    // incomplete for more than 200 steps, which gives the reads many chances to meet a half-filled
    // stream.
    for (int i = 0; i < 40; ++i)
        files.push_back({"level" + std::to_string(i), std::vector<uint8_t>(3, uint8_t(i))});
    const std::vector<uint8_t> content = BuildWebFileContent(files);
    UncompressedFileStream stream(content.size());
    // Both values cross threads, hence atomic. The flag is set after the last piece and its check,
    // so the reading loop ends only when the worker is through.
    std::atomic<bool> fed{false};
    std::atomic<int> errorsSeen{0};
    std::thread worker([&] {
        for (size_t at = 0; at < content.size(); at += 3)
        {
            stream.Process(content.data() + at, std::min<size_t>(3, content.size() - at));
            if (stream.HasError())
                errorsSeen.fetch_add(1);
        }
        fed = true;
    });
    int reads = 0;
    while (!fed.load())
    {
        // The result is ignored: either answer is fine while data arrives. What counts is that a
        // failed try leaves no error behind, even for a moment.
        stream.ReadDirectoryFromBlocks(true);
        ++reads;
    }
    // Join first, so the checks below see the worker's last writes.
    worker.join();
    EXPECT_EQ(0, errorsSeen.load()) << "over " << reads << " reads";
    EXPECT_EQ("", stream.GetError());
    // A piece refused because of a passing error would leave this count short.
    EXPECT_EQ(content.size(), stream.GetProcessedSize());
    EXPECT_TRUE(stream.ReadDirectoryFromBlocks(false));
    EXPECT_EQ(files.size(), stream.GetDirectorySize());
}

TEST(WebFileStreams, CompressedAndStoredUnpackAcrossBlocks)
{
    const std::vector<WebFileWriterEntry> files = {{"a.dat", WebFileTestPattern(250000, 1)},
                                                   {"sub/b.dat", WebFileTestPattern(3, 2)},
                                                   {"c.dat", WebFileTestPattern(300001, 3)}};
    for (bool compressed : {true, false})
    {
        // The LZMA header may straddle any chunk border: feed in odd pieces.
        for (size_t piece : {size_t(1), size_t(7), size_t(5000), size_t(1) << 20})
        {
            // Single bytes are meant for the LZMA header, which stored data does not have.
            if (piece == 1 && !compressed)
                continue;
            WebFileWriterOptions options;
            options.compressed = compressed;
            options.lzmaPreset = 1;
            const std::vector<uint8_t> content = BuildWebFileContent(files);
            const std::vector<uint8_t> container = WriteWebFileFromContent(content, options);
            const uint32_t headerSize = WebFileTestHeaderSize(container);
            std::unique_ptr<FileStream> stream;
            if (compressed)
                stream.reset(new CompressedFileStreamMemory());
            else
                stream.reset(new UncompressedFileStream(content.size()));
            // The three files hold 250000 + 3 + 300001 = 550004 bytes and end the content, so the
            // CRC is taken over that tail and leaves out the directory. Changing a file size above
            // means changing this number.
            stream->SetExpectedCRC(~UpdateCrc32(0xFFFFFFFFu, content.data() + content.size() - 550004, 550004));
            if (piece == 1)
            {
                // Byte by byte only through the header and a little more: the rest at once.
                for (size_t at = headerSize; at < headerSize + 40; ++at)
                    stream->Process(container.data() + at, 1);
                stream->Process(container.data() + headerSize + 40, container.size() - headerSize - 40);
            }
            else
                WebFileTestFeed(*stream, container, headerSize, piece);
            // Both sizes count unpacked content. The compressed stream was not told the total when
            // it was made; it takes it from the LZMA header.
            EXPECT_EQ(content.size(), stream->GetTotalSize());
            EXPECT_EQ(content.size(), stream->GetProcessedSize());
            // The 8 MiB dictionary comes from the shared block while a decoder lives.
            EXPECT_EQ(compressed, IsSharedLzmaDictionaryInUse());
            stream->Finish();
            ASSERT_FALSE(stream->HasError()) << stream->GetError();
            const std::vector<WebFileDirectoryEntry> directory = stream->GetDirectory();
            ASSERT_EQ(3u, directory.size());
            for (size_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(files[i].path, directory[i].path);
                // Compares through offsets and blocks, so a file lying over several blocks is
                // checked at each border.
                EXPECT_TRUE(WebFileTestFileBytes(directory[i]) == files[i].data) << compressed << " " << piece << " " << i;
            }
        }
    }
    // The streams died with their loop turns, so the shared dictionary has to be free again for
    // the next decoder.
    EXPECT_FALSE(IsSharedLzmaDictionaryInUse());
}

// An LZMA header is 13 bytes: one of properties, four of dictionary size and eight of content
// size, both little-endian. The blocks fail in turn on its length, its properties and the packed
// data behind it.
TEST(WebFileStreams, CompressedErrors)
{
    // Only 12 bytes of the LZMA header ever arrive.
    {
        CompressedFileStreamMemory stream;
        const uint8_t twelve[12] = {0x5d, 0, 0, 0x80, 0};
        stream.Process(twelve, 12);
        // A short header is no error while more may come. Finish turns it into one.
        EXPECT_FALSE(stream.HasError());
        stream.Finish();
        EXPECT_EQ("Invalid Kyrel Web File (LZMA header to short, got 12, needed 13).", stream.GetError());
    }
    // Properties the decoder refuses.
    {
        CompressedFileStreamMemory stream;
        // The property byte packs three small settings and must be below 9 * 5 * 5 = 225, so 0xff
        // is refused. The message repeats the first five bytes in hex.
        const uint8_t header[13] = {0xff, 1, 2, 3, 4, 10};
        stream.Process(header, 13);
        EXPECT_EQ(0u, stream.GetError().find("Invalid Kyrel Web File (Couldn't Decode LZMA Header, Error "));
        EXPECT_NE(std::string::npos, stream.GetError().find("props: ff01020304")) << stream.GetError();
    }
    // Garbage after a valid header.
    {
        WebFileWriterOptions options;
        const std::vector<uint8_t> container = WriteWebFile({{"a", WebFileTestPattern(5000, 9)}}, options);
        std::vector<uint8_t> broken = container;
        const uint32_t headerSize = WebFileTestHeaderSize(container);
        // The 13 header bytes stay as written, so the decoder starts normally and fails in the
        // data.
        for (size_t i = headerSize + 13; i < broken.size(); ++i)
            broken[i] = 0xff;
        CompressedFileStreamMemory stream;
        WebFileTestFeed(stream, broken, headerSize, broken.size());
        EXPECT_EQ("Invalid Kyrel Web File (Decompression Failure).", stream.GetError());
    }
    EXPECT_FALSE(IsSharedLzmaDictionaryInUse());
}

TEST(WebFileStreams, DeclaredSizeAboveTheMemoryLimitFails)
{
    // The limit is static, shared by the streams of the whole process, so the old value is kept
    // and put back at the end. The checks between are EXPECTs: a failing ASSERT here would return
    // with the limit still at 1000.
    const uint64_t limit = FileStream::GetMemoryLimit();
    FileStream::SetMemoryLimit(1000);
    const std::vector<uint8_t> content = BuildWebFileContent({{"a", WebFileTestPattern(2000, 4)}});
    for (bool compressed : {true, false})
    {
        WebFileWriterOptions options;
        options.compressed = compressed;
        const std::vector<uint8_t> container = WriteWebFileFromContent(content, options);
        std::unique_ptr<FileStream> stream;
        if (compressed)
            stream.reset(new CompressedFileStreamMemory());
        else
            stream.reset(new UncompressedFileStream(content.size()));
        // No Finish is needed: a declared size above the limit fails while the data is being fed.
        WebFileTestFeed(*stream, container, WebFileTestHeaderSize(container), container.size());
        EXPECT_NE(std::string::npos, stream->GetError().find("above the memory limit")) << stream->GetError();
    }
    FileStream::SetMemoryLimit(limit);
}

TEST(WebFileStreams, StoredSurplusIsDropped)
{
    const std::vector<uint8_t> content = BuildWebFileContent({{"a", {1, 2}}});
    UncompressedFileStream stream(content.size());
    stream.Process(content.data(), content.size());
    stream.Process(content.data(), 4);
    // The four extra bytes are counted as processed although they are not kept, so this count may
    // exceed the total size and must not be used as an index into the blocks.
    EXPECT_EQ(content.size() + 4, stream.GetProcessedSize());
    EXPECT_TRUE(stream.ReadDirectoryFromBlocks(false));
}

namespace
{
// Bytes in use under the file label. The tests compare it before and after, as other users of the
// label may hold memory.
size_t WebFileTestMemoryInUse() { return GetMemoryManager().GetAllocatorForLabel(kMemFile)->GetUsedBytes(); }

// A compressed container of the content with its LZMA header's dictionary and size replaced.
std::vector<uint8_t> WebFileTestPatchedLzma(const std::vector<uint8_t>& content, uint32_t dictionary, uint64_t declaredSize)
{
    WebFileWriterOptions options;
    options.lzmaPreset = 1;
    std::vector<uint8_t> container = WriteWebFileFromContent(content, options);
    const uint32_t at = WebFileTestHeaderSize(container);
    // The property byte stays at the start; the dictionary takes bytes 1 to 4 and the size bytes 5
    // to 12, lowest byte first. A dictionary of 1 << 20 becomes 00 00 10 00. The packed data is
    // untouched, so just the claims about it change.
    for (int i = 0; i < 4; ++i)
        container[at + 1 + size_t(i)] = uint8_t(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i)
        container[at + 5 + size_t(i)] = uint8_t(declaredSize >> (8 * i));
    return container;
}
} // namespace

TEST(WebFileStreams, LzmaDictionaryAndDeclaredSizeBoundTheDecoder)
{
    const std::vector<uint8_t> content = BuildWebFileContent({{"a", WebFileTestPattern(5000, 5)}});
    struct Case
    {
        uint32_t dictionary;
        uint64_t declaredSize;
        const char* error; // empty: the content unpacks
    } cases[] = {
        // A dictionary above the format's largest is damaged, not allocated.
        {0xFFFFFFFFu, content.size(), "Invalid Kyrel Web File (Couldn't Decode LZMA Header, Error 8, props: 5dffffffff)"},
        {(3u << 29) + 1, content.size(), "Invalid Kyrel Web File (Couldn't Decode LZMA Header, Error 8"},
        // A dictionary far larger than the content is cut to it.
        {1u << 30, content.size(), ""},
        {3u << 29, content.size(), ""},
        // A stream that decodes more than its header declares is damaged.
        {1u << 20, content.size() - 1, "Invalid Kyrel Web File (Decompression Failure: the content goes on past its declared size of"},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> container = WebFileTestPatchedLzma(content, c.dictionary, c.declaredSize);
        // Measured before the stream exists, so the difference below is what the stream itself
        // took.
        const size_t before = WebFileTestMemoryInUse();
        CompressedFileStreamMemory stream;
        WebFileTestFeed(stream, container, WebFileTestHeaderSize(container), 1000);
        // Window, blocks of the content and a dictionary of the content's size at most.
        EXPECT_LT(WebFileTestMemoryInUse() - before, size_t(1) << 20) << c.dictionary;
        // The empty text needs its own branch: find would report it at 0 in any string, so an
        // unexpected error would pass.
        if (c.error[0] == '\0')
        {
            stream.Finish();
            EXPECT_EQ("", stream.GetError()) << c.dictionary;
            EXPECT_EQ(1u, stream.GetDirectory().size());
        }
        else
            EXPECT_EQ(0u, stream.GetError().find(c.error)) << c.dictionary << ": " << stream.GetError();
    }
}

TEST(WebFileStreams, MemoryFollowsTheBytesThatArriveNotTheDeclaredSize)
{
    const std::vector<uint8_t> content = BuildWebFileContent({{"a", WebFileTestPattern(300, 6)}});
    // A claim of 1 GiB for content of a few hundred bytes.
    const uint64_t claimed = uint64_t(1) << 30;
    for (bool compressed : {true, false})
    {
        const size_t before = WebFileTestMemoryInUse();
        std::unique_ptr<FileStream> stream;
        if (compressed)
        {
            stream.reset(new CompressedFileStreamMemory());
            // (Not the shared dictionary: its first use would count 8 MiB here.)
            const std::vector<uint8_t> container = WebFileTestPatchedLzma(content, 4096, claimed);
            WebFileTestFeed(*stream, container, WebFileTestHeaderSize(container), container.size());
        }
        else
        {
            stream.reset(new UncompressedFileStream(claimed));
            stream->Process(content.data(), content.size());
        }
        // Far less than the claim has come, but without Finish the stream cannot know that the
        // rest is missing, so there is no error yet.
        EXPECT_EQ("", stream->GetError());
        EXPECT_EQ(content.size(), stream->GetProcessedSize());
        // The block table spans the claim (8 bytes a block), the blocks only what came.
        EXPECT_LT(WebFileTestMemoryInUse() - before, size_t(1) << 20) << compressed;
        // The directory and its file lie within the bytes that came, so even a final read
        // succeeds.
        EXPECT_TRUE(stream->ReadDirectoryFromBlocks(false));
    }
}

TEST(WebFileStreams, ABombStopsAtTheExpansionLimitAndAnUnknownSizeIsNamed)
{
    // 24 MiB of zeros pack into a few KiB: far past the expansion any asset has.
    {
        const std::vector<uint8_t> content = BuildWebFileContent({{"zeros", std::vector<uint8_t>(24u << 20, 0)}});
        WebFileWriterOptions options;
        options.lzmaPreset = 0;
        options.dictionarySize = 1u << 20;
        const std::vector<uint8_t> container = WriteWebFileFromContent(content, options);
        // Makes sure the data is a bomb at all: at 256 times, 24 MiB needs 96 KiB of input or
        // more. If the writer packed worse, the checks below would mean nothing, hence ASSERT.
        ASSERT_LT(container.size(), content.size() / kWebFileMaximumExpansion);
        const size_t before = WebFileTestMemoryInUse();
        CompressedFileStreamMemory stream;
        WebFileTestFeed(stream, container, WebFileTestHeaderSize(container), 4096);
        EXPECT_NE(std::string::npos, stream.GetError().find("Invalid Kyrel Web File (Content expands more than 256 times its compressed "
                                                            "size"))
            << stream.GetError();
        EXPECT_NE(std::string::npos, stream.GetError().find("refused as a decompression bomb")) << stream.GetError();
        // The ratio starts to count beyond an allowance, so small, well-packed files pass. The
        // extra 1 MiB leaves room for output made before the decoder is stopped.
        EXPECT_LE(stream.GetProcessedSize(), kWebFileExpansionAllowance + (1u << 20));
        // The wider margin makes room for the decoder's own buffers besides the blocks, still far
        // below the 24 MiB of content.
        EXPECT_LT(WebFileTestMemoryInUse() - before, kWebFileExpansionAllowance + (4u << 20));
    }
    // A cut stream whose header gives the size as unknown (all eight bytes set).
    {
        const std::vector<uint8_t> content = BuildWebFileContent({{"a", WebFileTestPattern(5000, 7)}});
        const std::vector<uint8_t> container = WebFileTestPatchedLzma(content, 4096, ~uint64_t(0));
        const uint32_t headerSize = WebFileTestHeaderSize(container);
        // Keeps the whole container header and half of what follows, so the LZMA header is intact
        // and the data ends early.
        const std::vector<uint8_t> cut(container.begin(), container.begin() + headerSize + (container.size() - headerSize) / 2);
        CompressedFileStreamMemory stream;
        WebFileTestFeed(stream, cut, headerSize, 1000);
        stream.Finish();
        // The message names the undeclared size and not the missing half, since no cut can be
        // recognised without a size to measure against.
        EXPECT_EQ("Invalid Kyrel Web File (LZMA header says the content size is unknown; a web file's data must declare its size).",
                  stream.GetError());
    }
    EXPECT_FALSE(IsSharedLzmaDictionaryInUse());
}

TEST(WebFileSha1, HexDigest)
{
    // Standard SHA-1 results for "abc" and for empty input. The digest comes as 40 lower-case hex
    // digits, and the length is passed in, so the NUL is not hashed.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1HexDigest("abc", 3));
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Sha1HexDigest("", 0));
}
