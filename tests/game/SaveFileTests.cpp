// The save file's bytes, layer by layer: the record's MessagePack document, the storage table
// with its header and archive, and the reader's refusals of files that are not what it wrote.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "game/ObjectPacker.h"
#include "game/SaveFile.h"
#include "game/SaveTable.h"
#include "game/UserData.h"
#include "tests/game/GameTestSupport.h"

namespace savefiletest
{
using gametest::GameLive;
using Bytes = std::vector<uint8_t>;

::testing::Environment* const s_SaveFileUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Packs records into save bytes in memory and checks those bytes, then feeds the reader altered or
// handmade bytes and checks its refusals. The first tests work on the bare MessagePack document,
// through ObjectPacker_Pack and UnpackDocument. The later ones work on the whole file, where
// SaveFile_Pack puts a ten-byte header and a table around the document. Expected bytes are spelled
// out by hand with Raw and looked up with ValueAfterKey, so packer and reader are not merely
// checked against each other. Refusals are compared as text, which Raised returns with the
// exception's type first.
Bytes BytesOf(TalvexArrayOf<uint8_t>* array)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(array->Elements());
    return Bytes(at, at + array->length);
}

// MessagePack's short string form: one byte 0xa0 plus the length, then the text, so "fire" becomes
// a4 66 69 72 65. The length has five bits, so the text may have at most 31 bytes; 32 would give
// 0xa0 again, the mark of an empty string.
Bytes Raw(const std::string& text)
{
    Bytes bytes{uint8_t(0xa0 | text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The bytes right after the member's key in the record's document.
Bytes ValueAfterKey(const Bytes& document, const std::string& key, size_t count)
{
    // The needle includes the length byte, so a key is not found inside a longer one that merely
    // ends with the same letters. The first match counts.
    const Bytes needle = Raw(key);
    auto at = std::search(document.begin(), document.end(), needle.begin(), needle.end());
    // A missing key or too few bytes behind it gives an empty result. The comparison with the
    // expected bytes then fails, and nothing is read past the document's end.
    if (at == document.end() || size_t(document.end() - at) < needle.size() + count)
        return {};
    return Bytes(at + ptrdiff_t(needle.size()), at + ptrdiff_t(needle.size() + count));
}

// A record that the file reader accepts, unlike a bare StoredData::New, whose lists and table are
// null. BGMVolume is not set, and the member order test expects it as a float of four zero bytes.
StoredData* NewGameRecord()
{
    StoredData* record = StoredData::New();
    record->UniqueKey = TalvexStringNew("2f1d3c4b-5a69-4788-97a6-b5c4d3e2f100");
    record->BGMOn = record->SEOn = record->VIBEOn = true;
    record->tutoProgress = 1;
    record->debutGhostIds = TalvexList_New<int32_t>();
    record->firstMovieIds = TalvexList_New<int32_t>();
    record->deadRoomInNewGhostId = -1;
    // Needed for reading a whole file back: SaveFile_Unpack refuses a record whose table is null
    // with "no ghost table".
    record->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    return record;
}

// The result is empty when nothing was raised. A test for find(...) == 0 therefore demands both
// that something was raised and that its type is the named one.
std::string Raised(const std::function<void()>& function) { return liveengine::RaisedBy(function); }

// A document made of a map header and its entries, as another writer might give it.
StoredData* UnpackDocument(const Bytes& document)
{
    return TalvexCast<StoredData>(ObjectPacker_Unpack(document.data(), document.size(), TalvexClassOf<StoredData>()));
}

class SaveFileBytes : public GameLive
{
};

TEST_F(SaveFileBytes, TheRecordIsAMapOfEveryMemberInOrder)
{
    const Bytes document = BytesOf(ObjectPacker_Pack(NewGameRecord()));
    // Thirteen bytes are the three of the map header and the ten of the first key, the length byte
    // and the nine letters of "UniqueKey". The assertion guards the fixed offsets below.
    ASSERT_GE(document.size(), 13u);
    // The one-byte map form holds at most 15 entries, so 37 needs 0xde and a two-byte count, high
    // byte first. A member added to or taken from the record changes this count.
    EXPECT_EQ((Bytes{0xde, 0x00, 37}), Bytes(document.begin(), document.begin() + 3)) << "37 members: the 16-bit map form";
    EXPECT_EQ(Raw("UniqueKey"), Bytes(document.begin() + 3, document.begin() + 13));
    EXPECT_EQ((Bytes{0xc3}), ValueAfterKey(document, "BGMOn", 1));
    EXPECT_EQ((Bytes{0xca, 0, 0, 0, 0}), ValueAfterKey(document, "BGMVolume", 5));
    // The last key takes 12 bytes, a length byte and 11 letters, and its bool value one more. The
    // key therefore starts 13 bytes before the end and stops one byte short of it.
    EXPECT_EQ(Raw("gotHealItem"), Bytes(document.end() - 13, document.end() - 1)) << "the last member last";
}

TEST_F(SaveFileBytes, NumbersTakeTheirSmallestSignedForm)
{
    struct Case { int64_t value; Bytes bytes; };
    // The values stand on both sides of each change of form. 127 fits the single byte, but 128 is
    // already too large for a signed 8-bit number and goes to 0xd1 with 16 bits; the unsigned
    // forms are not used. 40000 exceeds 32767 and so takes 0xd2 with 32 bits. Below zero, -32 is
    // the last single byte and -33 the first to need 0xd0.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7f}},
        {128, {0xd1, 0x00, 0x80}},
        {255, {0xd1, 0x00, 0xff}},
        {40000, {0xd2, 0x00, 0x00, 0x9c, 0x40}},
        {-1, {0xff}},
        {-32, {0xe0}},
        {-33, {0xd0, 0xdf}},
        {-129, {0xd1, 0xff, 0x7f}},
    };
    for (const Case& c : cases)
    {
        StoredData* record = NewGameRecord();
        // The same value goes into two int32 members and one int64 member, to show that the form
        // follows the value and not the member's type.
        record->fire = int32_t(c.value);
        record->deadRoomInNewGhostId = int32_t(c.value);
        record->ModifiedAt = c.value;
        const Bytes document = BytesOf(ObjectPacker_Pack(record));
        EXPECT_EQ(c.bytes, ValueAfterKey(document, "fire", c.bytes.size())) << c.value;
        EXPECT_EQ(c.bytes, ValueAfterKey(document, "deadRoomInNewGhostId", c.bytes.size())) << c.value;
        EXPECT_EQ(c.bytes, ValueAfterKey(document, "ModifiedAt", c.bytes.size())) << "an int64 in the int32 range: " << c.value;
        EXPECT_EQ(int32_t(c.value), UnpackDocument(document)->fire);
    }
    // A time stamp of today is beyond the int32 range.
    StoredData* record = NewGameRecord();
    // 63900000123 is 0x0ee0bc9f7b, five bytes long, so it takes 0xd3 and eight bytes with three
    // leading zeros. The nine bytes asked for are the mark and these eight.
    record->CreatedAt = 63900000123;
    const Bytes stamp = ValueAfterKey(BytesOf(ObjectPacker_Pack(record)), "CreatedAt", 9);
    EXPECT_EQ((Bytes{0xd3, 0x00, 0x00, 0x00, 0x0e, 0xe0, 0xbc, 0x9f, 0x7b}), stamp);
}

TEST_F(SaveFileBytes, NullsAndEmptyListsBothWays)
{
    // Nothing is filled in here, so the strings, the lists and the array are null and each is
    // written as the single byte 0xc0.
    StoredData* empty = StoredData::New();
    const Bytes nulls = BytesOf(ObjectPacker_Pack(empty));
    for (const char* key : {"UniqueKey", "Name", "debutGhostIds", "firstMovieIds", "ghostCount", "lastStartupDate"})
        EXPECT_EQ((Bytes{0xc0}), ValueAfterKey(nulls, key, 1)) << key;
    StoredData* back = UnpackDocument(nulls);
    EXPECT_EQ(nullptr, back->UniqueKey);
    EXPECT_EQ(nullptr, back->debutGhostIds);
    EXPECT_EQ(nullptr, back->ghostCount);

    const Bytes lists = BytesOf(ObjectPacker_Pack(NewGameRecord()));
    // A list is written as a map of its three fields, not as a plain array. The empty one takes 26
    // bytes, which keeps it distinct from a null list's 0xc0, and the reader must keep that
    // difference too.
    Bytes emptyList{0x83};
    for (const Bytes& part : {Raw("_items"), Bytes{0x90}, Raw("_size"), Bytes{0x00}, Raw("_version"), Bytes{0x00}})
        emptyList.insert(emptyList.end(), part.begin(), part.end());
    EXPECT_EQ(emptyList, ValueAfterKey(lists, "debutGhostIds", emptyList.size()));
    StoredData* read = UnpackDocument(lists);
    ASSERT_NE(nullptr, read->debutGhostIds);
    EXPECT_EQ(0, TalvexList_get_Count(read->debutGhostIds));
}

TEST_F(SaveFileBytes, UnpackingMatchesKeysToMembers)
{
    // Takes keys and values alternately and writes half their number into the one-byte map header,
    // so two parts give 0x81. A nested value such as a whole list must come as one part, and the
    // form ends at 15 pairs.
    auto map = [](std::initializer_list<Bytes> parts) {
        Bytes document{uint8_t(0x80 | (parts.size() / 2))};
        for (const Bytes& part : parts)
            document.insert(document.end(), part.begin(), part.end());
        return document;
    };
    StoredData* partial = UnpackDocument(map({Raw("fire"), {0x05}}));
    EXPECT_EQ(5, partial->fire);
    EXPECT_EQ(0, partial->level) << "a member the document lacks stays zero";
    EXPECT_FALSE(partial->BGMOn);

    // A list as the packer would write it, holding 7 and 9 with a count of 2. The refusals below
    // are made from copies of it, each with one byte changed.
    Bytes list{0x83};
    for (const Bytes& part : {Raw("_items"), Bytes{0x92, 0x07, 0x09}, Raw("_size"), Bytes{0x02}, Raw("_version"), Bytes{0x04}})
        list.insert(list.end(), part.begin(), part.end());
    StoredData* withList = UnpackDocument(map({Raw("debutGhostIds"), list}));
    ASSERT_EQ(2, TalvexList_get_Count(withList->debutGhostIds));
    EXPECT_EQ(9, TalvexList_get_Item(withList->debutGhostIds, 1));

    struct Refusal { const char* what; Bytes document; };
    Bytes longList = list;
    // Behind the count's byte stand the key "_version" with nine bytes and its value with one. The
    // count is therefore the eleventh byte from the end.
    longList[longList.size() - 11] = 0x03;   // _size 3 over an array of 2
    Bytes negativeList = list;
    // 0xff is -1 in the single-byte form.
    negativeList[negativeList.size() - 11] = 0xff;
    // Each document has one fault. The number beyond the int32 range is 2^32, whose low 32 bits
    // are zero, so cutting it down would pass unnoticed as 0. The array claims 2147483647 elements
    // and the string 65536 bytes with almost nothing behind them, so a claimed length has to be
    // compared with the bytes left. The cut document has one of the four bytes that 0xd2 calls
    // for.
    const Refusal refusals[] = {
        {"an unknown key", map({Raw("nosuch"), {0x01}})},
        {"a key that is no raw string", map({{0x01}, {0x01}})},
        {"a value of the wrong kind", map({Raw("BGMOn"), {0x01}})},
        {"a string for a number", map({Raw("fire"), Raw("x")})},
        {"an int32 member beyond its range", map({Raw("fire"), {0xd3, 0, 0, 0, 1, 0, 0, 0, 0}})},
        {"a list count beyond its array", map({Raw("debutGhostIds"), longList})},
        {"a negative list count", map({Raw("debutGhostIds"), negativeList})},
        {"an array longer than the document", map({Raw("ghostCount"), {0xdd, 0x7f, 0xff, 0xff, 0xff}})},
        {"a string longer than the document", map({Raw("Name"), {0xdb, 0x00, 0x01, 0x00, 0x00, 0x41}})},
        {"a map count beyond the document", Bytes{0xdf, 0x10, 0x00, 0x00, 0x00}},
        {"a cut document", map({Raw("fire"), {0xd2, 0x00}})},
        {"bytes after the document", Bytes{0x80, 0x00}},
        {"no map", Bytes{0x05}},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(0u, Raised([&] { UnpackDocument(r.document); }).find("FormatException:")) << r.what;
    // The packer has a refusal of its own: a string is fine as a member but not as the top of a
    // document.
    EXPECT_EQ(0u, Raised([] { ObjectPacker_Pack(TalvexStringNew("top")); }).find("NotSupportedException:"));
}

TEST_F(SaveFileBytes, NestingIsBounded)
{
    // Arrays of arrays as deep as a hostile document makes them: refused, not recursed into.
    Bytes deep(4000, 0x91);
    // The innermost array gets a real element, so the document is complete and cannot be refused
    // for being cut short.
    deep.push_back(0x00);
    Bytes document{0x81};
    const Bytes key = Raw("ghostCount");
    document.insert(document.end(), key.begin(), key.end());
    document.insert(document.end(), deep.begin(), deep.end());
    EXPECT_EQ(0u, Raised([&] { UnpackDocument(document); }).find("FormatException:"));
}

// ---- The file around the document ---------------------------------------------------------------
TalvexString* Key() { return TalvexStringNew(kUserDataTableKey); }

Bytes FileOf(StoredData* record, const char* password)
{
    return BytesOf(SaveFile_Pack(Key(), TalvexStringNew(password), record));
}

// Gives the refusal's text, or an empty string when the file was read. The record itself is
// dropped.
std::string ReadFailure(const Bytes& file, const char* password)
{
    return Raised([&] { SaveFile_Unpack(file.data(), file.size(), Key(), TalvexStringNew(password)); });
}

TEST_F(SaveFileBytes, TheHeaderNamesTheLayoutAndItsFlags)
{
    const Bytes plain = FileOf(NewGameRecord(), "");
    ASSERT_GT(plain.size(), 40u);
    // After the four letters come the version as a 32-bit number, low byte first, then one byte
    // for compression and one for the password. The ZIP archive begins at offset 10, so the checks
    // below at 16 and 18 are its local header's flags and method, at 6 and 8 within it.
    EXPECT_EQ((Bytes{'K', 'S', 'T', 'B', 2, 0, 0, 0, 1, 0}), Bytes(plain.begin(), plain.begin() + 10)) << "no password: flag 0";
    EXPECT_EQ((Bytes{0x50, 0x4b, 0x03, 0x04}), Bytes(plain.begin() + 10, plain.begin() + 14));
    EXPECT_EQ(0x08, plain[16]) << "a descriptor follows, no encryption";
    EXPECT_EQ(8, plain[18]) << "Deflate";
    // A ZIP end record without a comment is 22 bytes long, so finding its mark there also shows
    // that nothing follows the archive.
    EXPECT_EQ((Bytes{0x50, 0x4b, 0x05, 0x06}), Bytes(plain.end() - 22, plain.end() - 18)) << "the end record closes it";

    const Bytes sealed = FileOf(NewGameRecord(), "a-password");
    EXPECT_EQ(1, sealed[9]);
    EXPECT_EQ(0x09, sealed[16]) << "encrypted, with a descriptor";
    StoredData* back = SaveFile_Unpack(sealed.data(), sealed.size(), Key(), TalvexStringNew("a-password"));
    EXPECT_EQ(1, back->tutoProgress);
}

TEST_F(SaveFileBytes, FilesItDidNotWriteAreRefused)
{
    const Bytes good = FileOf(NewGameRecord(), "");
    const Bytes sealed = FileOf(NewGameRecord(), "a-password");
    // The bytes are taken by value, so each case alters its own copy and the good file stays whole
    // for the next.
    auto with = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // The archive after the header made garbage: the header's refusal comes before inflating.
    auto garbled = [](Bytes bytes) {
        // The ten header bytes stay as they are. If the reader went on to the archive first, the
        // message would be "Damaged archive" and not the header's own.
        std::fill(bytes.begin() + 10, bytes.end(), 0x5a);
        return bytes;
    };
    // The 51 bytes are the central header's 46 and a name of five. The 20 before it are the
    // descriptor's CRC of four bytes and two sizes of eight each. The descriptor's mark stands
    // four bytes earlier, which is where the loop over the compressed data ends.
    const size_t descriptorCrc = good.size() - 22 - 51 - 20;   // before the central header (46 and the name), the end record
    struct Case { const char* what; Bytes file; const char* password; const char* message; };
    const Case cases[] = {
        {"another mark", garbled(with(good, 0, 'X')), "", "not a save table"},
        {"too short for a header", Bytes(good.begin(), good.begin() + 9), "", "not a save table"},
        {"a password needed, none set", garbled(sealed), "", "needs a password"},
        {"version 3", with(good, 4, 3), "", "version 3 is not supported"},
        {"a flipped checksum byte", with(good, descriptorCrc, uint8_t(good[descriptorCrc] ^ 0x01)), "", "CRC mismatch"},
        {"cut short", Bytes(good.begin(), good.begin() + 60), "", "Damaged archive"},
        {"no archive", garbled(good), "", "Damaged archive"},
    };
    for (const Case& c : cases)
    {
        const std::string raised = ReadFailure(c.file, c.password);
        EXPECT_EQ(0u, raised.find("InvalidDataException:")) << c.what << ": " << raised;
        // The type alone would not tell the cases apart, since they all raise
        // InvalidDataException; the message shows which check refused the file.
        EXPECT_NE(std::string::npos, raised.find(c.message)) << c.what << ": " << raised;
    }
    // A wrong password: the cipher header's one check byte lets a wrong password through once in
    // 256 tries (the eleven bytes before it are random), and then inflating or the CRC refuses
    // the data. Of three wrong passwords, one is called wrong (all three pass the check byte
    // once in 16 million runs); each is refused.
    bool calledWrong = false;
    for (const char* wrong : {"another", "yet another", "a third"})
    {
        const std::string raised = ReadFailure(sealed, wrong);
        EXPECT_EQ(0u, raised.find("InvalidDataException:")) << wrong << ": " << raised;
        calledWrong = calledWrong || raised.find("wrong password") != std::string::npos;
    }
    EXPECT_TRUE(calledWrong);
    // Every single flipped byte of the compressed data is caught (by Deflate or by the CRC).
    for (size_t at = 10 + 30 + 5 + 20; at < descriptorCrc - 4; ++at)
        EXPECT_FALSE(ReadFailure(with(good, at, uint8_t(good[at] ^ 0x10)), "").empty()) << "byte " << at;
}

TEST_F(SaveFileBytes, TheTableHoldsOnlyByteArrays)
{
    // A table of one property of another type, written plain (no compression, no password).
    auto string7 = [](const std::string& text) {
        // A string with its length in front, in one byte. That is enough for lengths below 128,
        // which the names used here keep to.
        Bytes bytes{uint8_t(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    auto table = [&](const std::string& stored, int32_t length) {
        // The header's compression and password bytes are both 0, so the table's bytes follow
        // directly with no archive around them.
        Bytes file{'K', 'S', 'T', 'B', 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
        for (const Bytes& part : {string7(kUserDataTableKey), Bytes{1}, string7(stored), string7(stored), string7("System.Byte"),
                                  Bytes{1, 0, 0, 0}, Bytes{uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)}})
            file.insert(file.end(), part.begin(), part.end());
        // The property's data is this single byte, an empty MessagePack map. A stated length of 1
        // fits it exactly; 0x7fffffff and -1 do not.
        file.push_back(0x80);
        return file;
    };
    const Bytes fits = table("System.Byte[], mscorlib", 1);
    // The complaint about the ghost table comes from the check of the finished record, so reaching
    // it proves that the table and the document in it were read.
    EXPECT_NE(std::string::npos, ReadFailure(fits, "").find("no ghost table")) << "a plain table read whole, its empty record refused";
    EXPECT_NE(std::string::npos, ReadFailure(table("System.String, mscorlib", 1), "").find("only byte arrays"));
    EXPECT_NE(std::string::npos, ReadFailure(table("System.Byte[], mscorlib", 0x7fffffff), "").find("beyond its size"));
    EXPECT_NE(std::string::npos, ReadFailure(table("System.Byte[], mscorlib", -1), "").find("beyond its size"));
    // Packed by the game's own writer under another key, so the file is sound in every layer and
    // only the lookup of the property can fail.
    const Bytes other = BytesOf(SaveFile_Pack(TalvexStringNew("Other"), TalvexStringNew(""), NewGameRecord()));
    EXPECT_NE(std::string::npos, ReadFailure(other, "").find("no property \"UserData\""));
}
} // namespace savefiletest
