// The state packer: plain and delta forms, an empty previous record, write-then-read equality of
// values and records, float drift past the tolerance, bools always one bit, short streams.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Network/StatePacker.h"
#include "substitutes/netkit/BitStream.h"

namespace
{
// Checks that what StatePacker writes to a bit stream reads back unchanged, both in plain form and
// as a delta against a previous record. Values has a field for each kind of value the tests send,
// and Serialize runs the same calls for writing and reading, so the two sides cannot fall out of
// step. In delta form a packer also fills a new record, which a test passes on as the previous
// record of the next exchange. Writer and reader must start from equal previous records. The later
// tests call the packer directly for tolerance, bool and failure cases.
struct Values
{
    int32_t i = 0;
    uint8_t b = 0;
    bool flag = false;
    float f = 0;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    NetworkViewID id;
    uint8_t text[8] = {};
    uint32_t textLength = 0;
};

// The packer's own mode decides whether these calls read or write, hence the non-const reference.
// The stream carries no field names, so changing the order here changes the layout for both sides
// at once.
void Serialize(StatePacker& p, Values& v, float tolerance = 0.01f)
{
    p.SerializeInt(v.i);
    p.SerializeByte(v.b);
    p.SerializeBool(v.flag);
    p.SerializeFloat(v.f, tolerance);
    p.SerializeVector3(v.position, tolerance);
    p.SerializeQuaternion(v.rotation, tolerance);
    p.SerializeViewID(v.id);
    p.SerializeString(v.text, v.textLength);
}

// The values exercise a sign (-7), a byte above 127 (200) and an ID that fits the 16-bit form
// (321). The fields left at their defaults matter too: zeros count as unchanged against an empty
// record, while the rotation's w of 1 does not.
Values Sample()
{
    Values v;
    v.i = -7;
    v.b = 200;
    v.flag = true;
    v.f = 2.5f;
    v.position[1] = 4;
    v.id.SetAllocatedID(321);
    std::memcpy(v.text, "abcd", 4);
    v.textLength = 4;
    return v;
}

void ExpectSame(const Values& a, const Values& b)
{
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.f, b.f);
    // A byte comparison is stricter than ==: it would tell -0 from 0, so the floats must survive
    // bit for bit.
    EXPECT_EQ(0, std::memcmp(a.position, b.position, sizeof(a.position)));
    EXPECT_EQ(0, std::memcmp(a.rotation, b.rotation, sizeof(a.rotation)));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.textLength, b.textLength);
    EXPECT_EQ(0, std::memcmp(a.text, b.text, a.textLength));
}

TEST(StatePacker, PlainFormRoundTrips)
{
    netkit::BitStream s;
    Values out = Sample();
    StatePacker writer(s, false);
    Serialize(writer, out);
    EXPECT_TRUE(writer.HasWrittenSomething());
    // int 32 + byte 8 + bool 1 + 8 floats + 16-bit id + 4 bytes
    EXPECT_EQ(s.GetNumberOfBitsUsed(), 32u + 8 + 1 + 8 * 32 + 16 + 32);
    Values in;
    // The text length does not travel: the 345 bits counted above hold the four characters and no
    // length. The reader has to know it beforehand.
    in.textLength = 4;
    StatePacker reader(s, true);
    Serialize(reader, in);
    EXPECT_TRUE(reader.IsOK());
    ExpectSame(in, out);
}

TEST(StatePacker, EmptyPreviousRecordSendsOnlyNonZeroValues)
{
    netkit::BitStream s;
    std::vector<uint8_t> record;
    // With no previous record, values are compared with zero, so the three zero values below cost
    // one "unchanged" bit apiece.
    StatePacker p(s, &record, nullptr, 0, false);
    int32_t zero = 0, seven = 7;
    uint8_t zeroByte = 0;
    NetworkViewID none;
    p.SerializeInt(zero);
    p.SerializeByte(zeroByte);
    p.SerializeViewID(none);
    EXPECT_FALSE(p.HasWrittenSomething());
    EXPECT_EQ(s.GetNumberOfBitsUsed(), 3u);
    p.SerializeInt(seven);
    EXPECT_TRUE(p.HasWrittenSomething());
    EXPECT_EQ(s.GetNumberOfBitsUsed(), 3u + 1 + 32);
    // The record also holds the values that were not sent: 4 + 1 + 12 + 4 = 21 bytes. The next
    // delta therefore has a complete base to compare with.
    EXPECT_EQ(p.GetNewRecordLength(), 4u + 1 + 12 + 4);
}

TEST(StatePacker, DeltaWriteThenReadGivesTheSameValuesAndRecords)
{
    // First exchange against nothing, then a second against the first record.
    std::vector<uint8_t> previous;
    Values first = Sample();
    Values second = first;
    second.i = 12;
    second.flag = false;
    second.position[0] = 1;
    std::memcpy(second.text, "abxd", 4);
    for (const Values* sent : {&first, &second})
    {
        netkit::BitStream s;
        std::vector<uint8_t> writerRecord, readerRecord;
        Values out = *sent;
        // On the first pass previous is empty, so this is a delta against nothing; on the second
        // it is the record of the first pass.
        StatePacker writer(s, &writerRecord, previous.data(), previous.size(), false);
        Serialize(writer, out);
        Values in;
        in.textLength = 4;
        StatePacker reader(s, &readerRecord, previous.data(), previous.size(), true);
        Serialize(reader, in);
        EXPECT_TRUE(reader.IsOK());
        ExpectSame(in, *sent);
        // Equal records are what keeps a chain of deltas going: if the reader's differed, the next
        // "unchanged" bit would stand for different values on the two sides.
        EXPECT_EQ(readerRecord, writerRecord);
        previous = writerRecord;
    }
    // Nothing changed: one bit per value (bools their own bit), nothing written.
    netkit::BitStream s;
    std::vector<uint8_t> record;
    Values same = second;
    StatePacker writer(s, &record, previous.data(), previous.size(), false);
    Serialize(writer, same);
    EXPECT_FALSE(writer.HasWrittenSomething());
    // The 3 are int, byte and bool, the 8 are the single float, three position and four rotation
    // components, and the 2 are the view ID and the whole text: 13 bits.
    EXPECT_EQ(s.GetNumberOfBitsUsed(), 3u + 8 + 2);
    EXPECT_EQ(record, previous);
}

TEST(StatePacker, FloatDriftIsSentOncePastTheTolerance)
{
    std::vector<uint8_t> previous;
    float value = 0;
    std::vector<bool> sent;
    for (int step = 0; step < 5; ++step)
    {
        netkit::BitStream s;
        std::vector<uint8_t> record;
        StatePacker p(s, &record, previous.data(), previous.size(), false);
        p.SerializeFloat(value, 0.1f);
        sent.push_back(p.HasWrittenSomething());
        // The record keeps the last sent value, not the latest one. If it took the unsent values,
        // each step would differ by 0.04 and the drift would never be sent.
        previous = record;
        value += 0.04f;
    }
    // 0 (unchanged), 0.04, 0.08 stay under 0.1 from 0; 0.12 goes; 0.16 is 0.04 from it.
    EXPECT_EQ(sent, (std::vector<bool>{false, false, false, true, false}));
    // A tolerance of 0 sends every time, and NaN is always a change.
    netkit::BitStream s;
    std::vector<uint8_t> record;
    float same = 0;
    float nan = std::nanf("");
    StatePacker p(s, &record, previous.data(), previous.size(), false);
    p.SerializeFloat(same, 0);
    EXPECT_TRUE(p.HasWrittenSomething());
    // Four zero bytes read as a recorded 0.0f. Comparisons with NaN are false, so a bare
    // "difference above tolerance" test would miss the change, even more so with a tolerance of
    // 1e9.
    std::vector<uint8_t> zeros(4, 0);
    netkit::BitStream t;
    StatePacker q(t, &record, zeros.data(), zeros.size(), false);
    q.SerializeFloat(nan, 1e9f);
    EXPECT_TRUE(q.HasWrittenSomething());
}

TEST(StatePacker, BoolsAreAlwaysOneBit)
{
    for (bool previousValue : {false, true})
        for (bool value : {false, true})
        {
            uint8_t previous = previousValue;
            netkit::BitStream s;
            std::vector<uint8_t> record;
            StatePacker p(s, &record, &previous, 1, false);
            bool v = value;
            p.SerializeBool(v);
            EXPECT_EQ(s.GetNumberOfBitsUsed(), 1u);
            // The single bit is the value itself, with no change bit before it. A change is still
            // reported, by comparison with the recorded byte.
            EXPECT_EQ(p.HasWrittenSomething(), previousValue != value);
            EXPECT_EQ(record, std::vector<uint8_t>{uint8_t(value)});
        }
}

TEST(StatePacker, ShortStreamsClearTheReadFlag)
{
    const uint8_t bytes[] = {0xff};
    // Eight bits are there, while a plain int needs 32.
    netkit::BitStream s(bytes, 1);
    StatePacker plain(s, true);
    int32_t i = 5;
    plain.SerializeInt(i);
    EXPECT_FALSE(plain.IsOK());

    netkit::BitStream empty;
    std::vector<uint8_t> record;
    const int32_t recorded = 9;
    StatePacker delta(empty, &record, reinterpret_cast<const uint8_t*>(&recorded), 4, true);
    delta.SerializeInt(i);
    EXPECT_FALSE(delta.IsOK());
    // Not even the change bit can be read, so the value falls back to the recorded 9 and IsOK
    // reports the failure.
    EXPECT_EQ(i, 9);

    // A view ID that cannot travel fails the write.
    netkit::BitStream out;
    StatePacker writer(out, false);
    NetworkViewID huge;
    huge.SetAllocatedID(600000000);
    writer.SerializeViewID(huge);
    EXPECT_FALSE(writer.IsOK());
}
}  // namespace
