/*
 * Checks StreamRingBuffer in its growable, read-only, in-memory ring and threaded ring modes. The
 * single-threaded tests record values, replay them from memory and compare offsets, sizes and
 * console messages. The threaded ones run the writer in a BodyThread while the test thread reads,
 * with WriteSubmitData publishing bytes and ReadReleaseData giving their room back. Nothing in the
 * stream describes a plain value, so a reader has to repeat the writer's sequence of sizes and
 * alignments to land on the same offsets.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/Serialize/StreamRingBuffer.h"
#include "Runtime/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Runs a body on an engine thread until Join.
class BodyThread
{
public:
    // Entry receives this and uses m_Body at once, so m_Body has to be complete before Run. The
    // initializer takes care of that, and the object must stay at its address while the thread
    // runs.
    explicit BodyThread(std::function<void()> body) : m_Body(std::move(body)) { m_Thread.Run(&Entry, this); }
    // Bodies capture the test's locals by reference, so the thread must end before they go.
    // Declare a BodyThread after whatever its body uses. Tests that call Join themselves reach
    // WaitForExit a second time here.
    ~BodyThread() { Join(); }
    void Join() { m_Thread.WaitForExit(); }

private:
    static void* Entry(void* self)
    {
        static_cast<BodyThread*>(self)->m_Body();
        return nullptr;
    }
    std::function<void()> m_Body;
    Thread m_Thread;
};

// Keeps the low 8 bits, so record 40, index 10 gives 290 - 256 = 34. Neighbouring indices differ
// by 1 and neighbouring records by 7, which makes bytes from the wrong offset or record show up as
// mismatches.
uint8_t PatternByte(uint32_t record, uint32_t index)
{
    return uint8_t(record * 7 + index);
}

const uint8_t* Bytes(const StreamRingBuffer& buffer)
{
    return static_cast<const uint8_t*>(buffer.GetBuffer());
}

uint32_t WordAt(const StreamRingBuffer& buffer, uint32_t offset)
{
    uint32_t word;
    // Copying avoids an unaligned read through a uint32_t pointer, whatever the offset. The word
    // comes out in the machine's own byte order.
    memcpy(&word, Bytes(buffer) + offset, 4);
    return word;
}
}

TEST(StreamRingBuffer, NewObjectIsAnEmptyReader)
{
    StreamRingBuffer buffer;
    EXPECT_EQ(StreamRingBuffer::kModeReadMemory, buffer.GetMode());
    EXPECT_EQ(nullptr, buffer.GetBuffer());
    EXPECT_EQ(0u, buffer.GetCurrentSize());
}

TEST(StreamRingBuffer, GrowableBufferGrowsByTheRequestOrTheGrowStep)
{
    StreamRingBuffer buffer;
    buffer.Create(StreamRingBuffer::kModeGrowable, 0);
    // The request is smaller than the growth step, so the capacity becomes 8192, while the current
    // size counts just the 100 bytes asked for.
    ASSERT_NE(nullptr, buffer.GetWriteDataPointer(100, 4));
    EXPECT_EQ(8192u, buffer.GetBufferSize());
    EXPECT_EQ(100u, buffer.GetCurrentSize());

    buffer.Create(StreamRingBuffer::kModeGrowable, 8192);
    EXPECT_EQ(0u, buffer.GetCurrentSize());
    // Here the request exceeds the step, so the capacity grows by the request: 8192 + 10000 =
    // 18192.
    ASSERT_NE(nullptr, buffer.GetWriteDataPointer(10000, 4));
    EXPECT_EQ(18192u, buffer.GetBufferSize());

    buffer.Create(StreamRingBuffer::kModeGrowable, 64);
    buffer.WriteValue<uint32_t>(1, 4);
    // The 8-byte value asks for alignment 4 only, so it follows at offset 4 without padding and
    // ends at 12.
    buffer.WriteValue<uint64_t>(2, 4);
    EXPECT_EQ(12u, buffer.GetCurrentSize());

    buffer.Create(StreamRingBuffer::kModeThreadedRing, 64);
    buffer.WriteValue<uint32_t>(1, 4);
    // For a ring the current size is the whole 64 bytes, not the 4 just written.
    EXPECT_EQ(64u, buffer.GetCurrentSize());
}

TEST(StreamRingBuffer, GrowthKeepsTheRecordingAndAReaderReplaysIt)
{
    StreamRingBuffer recording;
    recording.Create(StreamRingBuffer::kModeGrowable, 16);
    for (uint32_t i = 0; i < 3000; i++)
    {
        // Each record fills 16 bytes: the byte at 0, padding, the word at 4 and the double at 8.
        // The initial 16 bytes hold one record, so the buffer has to grow from the second on and
        // carry the earlier ones along.
        recording.WriteValue<uint8_t>(uint8_t(i), 1);
        recording.WriteValue<uint32_t>(i * 3, 4);
        recording.WriteValue<double>(i * 0.5, 8);
    }

    StreamRingBuffer replay;
    replay.CreateFromMemory(recording.GetBuffer(), recording.GetCurrentSize());
    for (uint32_t i = 0; i < 3000; i++)
    {
        ASSERT_EQ(uint8_t(i), replay.ReadValue<uint8_t>(1));
        ASSERT_EQ(i * 3, replay.ReadValue<uint32_t>(4));
        ASSERT_EQ(i * 0.5, replay.ReadValue<double>(8));
    }

    // The recording ends here: reading on is reported, not read out of bounds.
    ConsoleCapture console;
    EXPECT_EQ(0u, replay.ReadValue<uint32_t>(4));
    EXPECT_TRUE(console.Contains("StreamRingBuffer: a read of 4 bytes")) << console.Text();
    EXPECT_EQ(nullptr, replay.GetWriteDataPointer(4, 4));
}

TEST(StreamRingBuffer, StreamingBlockLayout)
{
    // 10 bytes, alignment 16, chunks of 4: the length word, then three 16-byte chunks each
    // followed by a marker word.
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    StreamRingBuffer buffer;
    buffer.Create(StreamRingBuffer::kModeGrowable, 256);
    // The length takes bytes 0 to 3 and the first chunk starts at the next multiple of 16. Its
    // marker at 32 ends at 36, so the next chunk starts at 48, and likewise 68 leads to 80. The
    // last marker at 96 ends the block at 100.
    buffer.WriteStreamingData(data, 10, 16, 4);
    EXPECT_EQ(100u, buffer.GetCurrentSize());
    EXPECT_EQ(10u, WordAt(buffer, 0));
    EXPECT_EQ(0, memcmp(Bytes(buffer) + 16, data, 4));
    EXPECT_EQ(0, memcmp(Bytes(buffer) + 48, data + 4, 4));
    EXPECT_EQ(0, memcmp(Bytes(buffer) + 80, data + 8, 2));
    for (uint32_t marker : {32u, 64u, 96u})
        EXPECT_EQ(uint32_t(StreamRingBuffer::kStreamingMarker), WordAt(buffer, marker)) << marker;
}

TEST(StreamRingBuffer, StreamingBlockRoundTripAndSkip)
{
    struct Case
    {
        uint32_t size, alignment, chunkSize;
    };
    // The cases cover a short last chunk (10 = 4 + 4 + 2), an empty block, no alignment padding
    // (1000 = 15 * 64 + 40), a chunk size of 0, and a chunk size that is no multiple of the
    // alignment.
    const Case cases[] = {{10, 16, 4}, {0, 4, 8}, {1000, 1, 64}, {37, 8, 0}, {4096, 16, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.alignment << "/" << c.chunkSize);
        std::vector<uint8_t> data(c.size);
        for (uint32_t i = 0; i < c.size; i++)
            data[i] = PatternByte(c.size, i);

        StreamRingBuffer recording;
        recording.Create(StreamRingBuffer::kModeGrowable, 0);
        recording.WriteStreamingData(data.data(), c.size, c.alignment, c.chunkSize);
        // This value directly after the block is read back correctly only if the reader consumed
        // as many bytes as the writer produced.
        recording.WriteValue<uint32_t>(0xC0FFEEu, 4);

        StreamRingBuffer copy;
        copy.CreateFromMemory(recording.GetBuffer(), recording.GetCurrentSize());
        // The extra byte reveals a write past the end. It also keeps the destination non-null for
        // the empty block, since null would mean skipping.
        std::vector<uint8_t> read(c.size + 1, 0xEE);
        copy.ReadStreamingData(read.data(), c.size, c.alignment, c.chunkSize);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), read.begin()));
        EXPECT_EQ(0xEE, read[c.size]) << "nothing written past the destination";
        EXPECT_EQ(0xC0FFEEu, copy.ReadValue<uint32_t>(4));

        // A null destination consumes exactly the same bytes.
        StreamRingBuffer skip;
        skip.CreateFromMemory(recording.GetBuffer(), recording.GetCurrentSize());
        skip.ReadStreamingData(nullptr, c.size, c.alignment, c.chunkSize);
        EXPECT_EQ(0xC0FFEEu, skip.ReadValue<uint32_t>(4));
        EXPECT_EQ(recording.GetCurrentSize(), skip.GetReaderRecord().position);
    }
}

TEST(StreamRingBuffer, InMemoryRingKeepsItsRecordsInTheCallersMemory)
{
    // 40 bytes for two 20-byte position records, reader first, then 24 bytes of data.
    alignas(16) uint8_t memory[40 + 24] = {};
    StreamRingBuffer buffer;
    buffer.CreateInMemory(StreamRingBuffer::kModeInMemoryRing, sizeof(memory), memory);
    EXPECT_EQ(StreamRingBuffer::kModeInMemoryRing, buffer.GetMode());
    EXPECT_EQ(memory + 40, buffer.GetBuffer());
    EXPECT_EQ(24u, buffer.GetWriterRecord().limit);

    buffer.WriteValue<uint64_t>(0x1122334455667788ull, 8);
    buffer.WriteSubmitData();
    EXPECT_EQ(0x1122334455667788ull, buffer.ReadValue<uint64_t>(8));
    // The writer record is the second 20 bytes of the memory.
    uint32_t writerPosition;
    memcpy(&writerPosition, memory + 20, 4);
    EXPECT_EQ(8u, writerPosition);

    ConsoleCapture console;
    // The writer stands at 8, and 8 + 20 = 28 is beyond the 24 bytes of data.
    EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(20, 4)) << "an in-memory ring cannot wrap";
    EXPECT_TRUE(console.Contains("passes the end of an in-memory ring of 24 bytes")) << console.Text();
    console.Clear();
    EXPECT_EQ(0u, buffer.ReadValue<uint32_t>(4)) << "nothing more was submitted";
    EXPECT_TRUE(console.Contains("StreamRingBuffer: a read of 4 bytes")) << console.Text();

    buffer.Release();
    EXPECT_EQ(nullptr, buffer.GetBuffer());
    // 12 bytes are fewer than the 40 the two records need, so creation is refused and the buffer
    // stays empty.
    buffer.CreateInMemory(StreamRingBuffer::kModeInMemoryRing, 12, memory);
    EXPECT_TRUE(console.Contains("cannot hold a ring")) << console.Text();
    EXPECT_EQ(nullptr, buffer.GetBuffer());
}

TEST(StreamRingBuffer, ValueLargerThanTheRingIsReportedInsteadOfWaitingForEver)
{
    StreamRingBuffer buffer;
    buffer.Create(StreamRingBuffer::kModeThreadedRing, 64);
    ConsoleCapture console;
    EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(65, 1));
    EXPECT_EQ(nullptr, buffer.GetReadDataPointer(65, 1));
    EXPECT_TRUE(console.Contains("StreamRingBuffer: a value of 65 bytes does not fit a ring of 64 bytes")) << console.Text();
    // One message for each of the two refused calls.
    EXPECT_EQ(2u, console.Chunks().size());
}

TEST(StreamRingBuffer, WrappingWriterWaitsUntilTheReaderFreedTheStart)
{
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 64);
    uint8_t* first = static_cast<uint8_t*>(ring.GetWriteDataPointer(48, 1));
    for (int i = 0; i < 48; i++)
        first[i] = uint8_t(i);
    ring.WriteSubmitData();

    std::atomic<bool> started{false};
    std::atomic<bool> written{false};
    BodyThread writer([&] {
        started = true;
        // 48 + 32 passes the end: the writer wraps and must wait for the reader to release
        // the first 32 bytes of the previous lap.
        uint8_t* second = static_cast<uint8_t*>(ring.GetWriteDataPointer(32, 1));
        for (int i = 0; i < 32; i++)
            second[i] = uint8_t(100 + i);
        ring.WriteSubmitData();
        written = true;
    });

    // Reading alone frees nothing; it is the release below that gives bytes 0 to 15 back to the
    // writer.
    const uint8_t* read = static_cast<const uint8_t*>(ring.GetReadDataPointer(16, 1));
    EXPECT_EQ(0, read[0]);
    ring.ReadReleaseData();
    // On a loaded machine the thread may start late: the reader must not release the rest
    // before the writer had the time to reach its wait.
    while (!started.load())
        Thread::Sleep(0.001);
    Thread::Sleep(0.05);
    EXPECT_FALSE(written.load()) << "16 released bytes are not room for 32";

    // With this release bytes 0 to 31 are free, just enough for the waiting request of 32.
    read = static_cast<const uint8_t*>(ring.GetReadDataPointer(16, 1));
    EXPECT_EQ(16, read[0]);
    ring.ReadReleaseData();
    writer.Join();
    EXPECT_TRUE(written.load());
    // The writer left bytes 48 to 63 unused and started again at 0, so its position is 32 after
    // one wrap.
    EXPECT_EQ(1u, ring.GetWriterRecord().wrapCount);
    EXPECT_EQ(32u, ring.GetWriterRecord().position);
    EXPECT_GT(ring.GetWriterWaitTime(), 0.0);

    // The reader skips the rest of the lap where the writer did and finds the wrapped value.
    read = static_cast<const uint8_t*>(ring.GetReadDataPointer(16, 1));
    // Bytes 32 to 47 of the first lap are still intact, because the wrapped value covers only 0 to
    // 31.
    EXPECT_EQ(32, read[0]);
    // The reader stands at 48, and 48 + 32 = 80 passes 64, so it wraps as the writer did. A
    // request of 16 would fit into 48 to 63, which the writer never filled.
    read = static_cast<const uint8_t*>(ring.GetReadDataPointer(32, 1));
    EXPECT_EQ(read, ring.GetBuffer());
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(100 + i, read[i]);
    ring.ReadReleaseData();
}

TEST(StreamRingBuffer, CarriesAStreamBetweenTwoThreadsAcrossManyWraps)
{
    // Records of a sequence number and a payload of 1 to 200 bytes at varying alignments
    // through a 256-byte ring; the writer submits only every fifth record and the reader
    // releases every third, so both sides also rely on publishing on their own when they wait.
    const uint32_t kRecords = 20000;
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 256);

    BodyThread writer([&] {
        uint8_t payload[200];
        for (uint32_t record = 0; record < kRecords; record++)
        {
            // Since 37 and 200 share no factor, each 200 consecutive records go through all
            // lengths from 1 to 200: record 0 has 1 byte, record 1 has 38, record 6 has 23.
            uint32_t length = record * 37 % 200 + 1;
            for (uint32_t i = 0; i < length; i++)
                payload[i] = PatternByte(record, i);
            ring.WriteValue<uint32_t>(record, 4);
            ring.WriteValue(payload, length, 1u << (record % 5));
            if (record % 5 == 4)
                ring.WriteSubmitData();
        }
        ring.WriteSubmitData();
    });

    uint8_t payload[200];
    // Mismatches are counted rather than ending the test, so the reader keeps draining the ring
    // and the writer can finish.
    uint32_t mismatches = 0;
    for (uint32_t record = 0; record < kRecords; record++)
    {
        // Computed from the record number as in the writer, so a damaged sequence number doesn't
        // change what is read next.
        uint32_t length = record * 37 % 200 + 1;
        if (ring.ReadValue<uint32_t>(4) != record)
            mismatches++;
        ring.ReadValue(payload, length, 1u << (record % 5));
        for (uint32_t i = 0; i < length; i++)
            mismatches += payload[i] != PatternByte(record, i) ? 1 : 0;
        if (record % 3 == 2)
            ring.ReadReleaseData();
    }
    // Record 19999 leaves remainder 1 when divided by 3, so the last two records are still
    // unreleased here.
    ring.ReadReleaseData();
    writer.Join();
    EXPECT_EQ(0u, mismatches);
    // Payloads and sequence numbers add up to 2,090,000 bytes, over 8000 laps of 256, so the bound
    // leaves ample room. The counts of both sides agree because the same sizes and alignments wrap
    // at the same places.
    EXPECT_GT(ring.GetReaderRecord().wrapCount, 1000u);
    EXPECT_EQ(ring.GetReaderRecord().wrapCount, ring.GetWriterRecord().wrapCount);
}

TEST(StreamRingBuffer, DataHandedOutByPointerStaysIntactUntilReleased)
{
    // The writer fills reservations in place and submits each record; the reader checks each
    // payload again after giving the writer time to run, before it releases it.
    const uint32_t kRecords = 3000;
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 256);

    BodyThread writer([&] {
        for (uint32_t record = 0; record < kRecords; record++)
        {
            // Gives 1 to 120 bytes, for example 40 for record 3 (159 % 120 + 1). Even the longest
            // payload with its length word needs no more than 128 bytes, half the ring.
            uint32_t length = record * 53 % 120 + 1;
            ring.WriteValue<uint32_t>(length, 4);
            uint8_t* payload = static_cast<uint8_t*>(ring.GetWriteDataPointer(length, 8));
            for (uint32_t i = 0; i < length; i++)
                payload[i] = PatternByte(record, i);
            // Publishes the length and the payload together, after the payload is filled.
            // Submitting before the loop would let the reader see unfinished bytes.
            ring.WriteSubmitData();
        }
    });

    uint32_t mismatches = 0;
    for (uint32_t record = 0; record < kRecords; record++)
    {
        uint32_t length = ring.ReadValue<uint32_t>(4);
        ASSERT_EQ(record * 53 % 120 + 1, length);
        const uint8_t* payload = static_cast<const uint8_t*>(ring.GetReadDataPointer(length, 8));
        if (record % 100 == 0)
            Thread::Sleep(0.001);
        for (uint32_t i = 0; i < length; i++)
            mismatches += payload[i] != PatternByte(record, i) ? 1 : 0;
        // Ends the use of payload: from here on the writer may overwrite those bytes.
        ring.ReadReleaseData();
    }
    writer.Join();
    EXPECT_EQ(0u, mismatches);
}

TEST(StreamRingBuffer, StreamsLargeBlocksBetweenTwoThreads)
{
    // Blocks much larger than the ring go through in chunks while the reader copies them out.
    const uint32_t kBlocks = 40;
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 512);

    BodyThread writer([&] {
        std::vector<uint8_t> block;
        for (uint32_t b = 0; b < kBlocks; b++)
        {
            // Sizes run from 1000 to 1000 + 39 * 311 = 13129 bytes, while one chunk of 200 fits
            // the 512-byte ring.
            block.resize(1000 + b * 311);
            for (uint32_t i = 0; i < block.size(); i++)
                block[i] = PatternByte(b, i);
            ring.WriteValue<uint32_t>(uint32_t(block.size()), 4);
            // Neither side calls WriteSubmitData or ReadReleaseData in this test, so the streaming
            // calls have to publish and release on their own, including the end of the last block.
            ring.WriteStreamingData(block.data(), uint32_t(block.size()), 16, 200);
        }
    });

    std::vector<uint8_t> block;
    uint32_t mismatches = 0;
    for (uint32_t b = 0; b < kBlocks; b++)
    {
        uint32_t size = ring.ReadValue<uint32_t>(4);
        ASSERT_EQ(1000 + b * 311, size);
        // Zeroing removes the previous block's bytes, which could otherwise pass for copied ones.
        block.assign(size, 0);
        // Every other block is skipped rather than copied.
        ring.ReadStreamingData(b % 2 == 0 ? block.data() : nullptr, size, 16, 200);
        if (b % 2 == 0)
        {
            for (uint32_t i = 0; i < size; i++)
                mismatches += block[i] != PatternByte(b, i) ? 1 : 0;
        }
    }
    writer.Join();
    EXPECT_EQ(0u, mismatches);
}
