/*
 * Packs one block of bytes into a complete single-entry ZIP archive in memory, and unpacks the
 * first entry of such an archive. ZipEntry_Write compresses, encrypts if there is a password, then
 * appends local header, data, descriptor, central directory and end record. ZipEntry_ReadFirst
 * works from the front and does not consult the central directory: it takes method, sizes and
 * flags from the local header, decrypts, unpacks, and finds the descriptor from how much input the
 * decompressor used. Both sides use one cipher class and must agree on its check byte. Damage is
 * raised as an exception, so a returned result has passed the size and CRC checks.
 */
#include "game/ZipEntry.h"
#include <random>
#include <zlib.h>
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/DateTime.h"

namespace
{
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr size_t kEncryptionHeaderSize = 12;

[[noreturn]] void ZipError(const std::string& what)
{
    TalvexRaise<TalvexInvalidDataException>(("Damaged archive: " + what).c_str());
}

// ZIP numbers are stored low byte first, whatever the machine's own order: 0x1234 goes out as 34
// 12. Bits above the low 16 are dropped, which Put32 relies on for its halves.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}
void Put64(std::vector<uint8_t>& out, uint64_t value)
{
    Put32(out, uint32_t(value));
    Put32(out, uint32_t(value >> 32));
}
uint32_t Get16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
uint32_t Get32(const uint8_t* at) { return Get16(at) | Get16(at + 2) << 16; }
uint64_t Get64(const uint8_t* at) { return uint64_t(Get32(at)) | uint64_t(Get32(at + 4)) << 32; }

// The traditional PKWARE cipher: three keys stirred by each plain byte.
class ZipCipher
{
public:
    explicit ZipCipher(const std::string& password)
    {
        for (unsigned char c : password)
            Update(c);
    }
    // The keys advance by the plain byte after the stream byte is taken, in both directions.
    // Stirring in the cipher byte instead, or calling Update first, would put the two sides out of
    // step from the first byte on.
    uint8_t Encrypt(uint8_t plain)
    {
        const uint8_t cipher = plain ^ Stream();
        Update(plain);
        return cipher;
    }
    uint8_t Decrypt(uint8_t cipher)
    {
        const uint8_t plain = cipher ^ Stream();
        Update(plain);
        return plain;
    }

private:
    // One bare table step of the CRC. zlib's crc32() also inverts the value before and after, so
    // it cannot stand in here.
    static uint32_t Crc(uint32_t crc, uint8_t byte) { return uint32_t(get_crc_table()[(crc ^ byte) & 0xff]) ^ (crc >> 8); }
    uint8_t Stream() const
    {
        // Cutting to 16 bits keeps the product within 32: the largest, 0xffff * 0xfffe, still
        // fits.
        const uint32_t temp = (m_Keys[2] | 2) & 0xffff;
        return uint8_t((temp * (temp ^ 1)) >> 8);
    }
    void Update(uint8_t byte)
    {
        // The order matters: each key is computed from the new value of the one before it.
        m_Keys[0] = Crc(m_Keys[0], byte);
        m_Keys[1] = (m_Keys[1] + (m_Keys[0] & 0xff)) * 134775813u + 1;
        m_Keys[2] = Crc(m_Keys[2], uint8_t(m_Keys[1] >> 24));
    }
    // Fixed starting values that the password bytes then stir. Writer and reader must start from
    // the same ones, or no password would match.
    uint32_t m_Keys[3] = {305419896u, 591751049u, 878082192u};
};

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size)
{
    z_stream stream{};
    // The negative window size asks for raw Deflate data, without the zlib header and checksum; a
    // ZIP entry holds only the raw form. The reader passes the same negative value to
    // inflateInit2.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        TalvexRaise<TalvexIOException>("The compressor could not start.");
    // deflateBound gives the worst-case size for these settings, so a single Z_FINISH call has
    // room to complete; the buffer is cut to the real length afterwards.
    std::vector<uint8_t> out(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so a failure does not leak the compressor's memory.
    if (status != Z_STREAM_END)
        TalvexRaise<TalvexIOException>("The compressor failed.");
    return out;
}
} // namespace

ZipEntryTime ZipEntry_Now()
{
    TalvexDateTime now = TalvexDateTime::Now();
    const int32_t year = now.Year();
    ZipEntryTime time;
    // Hours take 5 bits, minutes 6 and seconds 5, in steps of two: 13:45:30 gives 13 << 11 | 45 <<
    // 5 | 15 = 28079. An odd second is rounded down.
    time.dosTime = uint16_t(now.Hour() << 11 | now.Minute() << 5 | now.Second() / 2);
    // The year counts from 1980 in the top 7 bits; an earlier clock is stored as 1980 so that the
    // field cannot go negative.
    time.dosDate = uint16_t((year < 1980 ? 0 : year - 1980) << 9 | now.Month() << 5 | now.Day());
    return time;
}

void ZipEntry_Write(std::vector<uint8_t>& out, const std::string& entryName, const uint8_t* data, size_t size,
                    const std::string& password, ZipEntryTime time)
{
    const bool encrypted = !password.empty();
    const uint16_t flags = kFlagDescriptor | (encrypted ? kFlagEncrypted : 0);
    // Taken over the plain bytes, before compression and encryption, so the reader can compare it
    // with its final output.
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), data, uInt(size)));
    std::vector<uint8_t> packed = Deflate(data, size);
    if (encrypted)
    {
        // Eleven random bytes, then the check byte: with a descriptor, the time's high byte.
        ZipCipher cipher(password);
        std::random_device source;
        uint8_t header[kEncryptionHeaderSize];
        for (size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i)
            header[i] = uint8_t(source());
        header[kEncryptionHeaderSize - 1] = uint8_t(time.dosTime >> 8);
        std::vector<uint8_t> sealed;
        sealed.reserve(kEncryptionHeaderSize + packed.size());
        // Header and data run through the same cipher object in this order, because the keys left
        // by the header's 12 bytes encrypt the first data byte.
        for (uint8_t byte : header)
            sealed.push_back(cipher.Encrypt(byte));
        for (uint8_t byte : packed)
            sealed.push_back(cipher.Encrypt(byte));
        // From here on `packed` includes the cipher header, so the sizes written below count its
        // 12 bytes, as the reader expects.
        packed.swap(sealed);
    }
    const size_t start = out.size();
    Put32(out, kLocalHeaderSignature);
    Put16(out, kVersionZip64);
    Put16(out, flags);
    Put16(out, kMethodDeflate);
    Put16(out, time.dosTime);
    Put16(out, time.dosDate);
    Put32(out, 0);            // CRC: in the descriptor
    Put32(out, 0xffffffff);   // sizes: in the ZIP64 field, then the descriptor
    Put32(out, 0xffffffff);
    Put16(out, uint32_t(entryName.size()));
    // The extra field's whole length: 2 bytes of ID, 2 of length and 16 for two 64-bit sizes.
    Put16(out, 20);
    out.insert(out.end(), entryName.begin(), entryName.end());
    Put16(out, kZip64ExtraId);
    Put16(out, 16);
    // Both sizes stay zero since the descriptor flag sends the reader to the descriptor. The field
    // itself still matters: its presence tells the reader that the descriptor's sizes are 8 bytes
    // wide, as written below.
    Put64(out, 0);
    Put64(out, 0);
    out.insert(out.end(), packed.begin(), packed.end());
    Put32(out, kDescriptorSignature);
    Put32(out, crc);
    Put64(out, packed.size());
    Put64(out, size);
    const size_t central = out.size();
    Put32(out, kCentralHeaderSignature);
    Put16(out, kVersionZip64);
    Put16(out, kVersionZip64);
    Put16(out, flags);
    Put16(out, kMethodDeflate);
    Put16(out, time.dosTime);
    Put16(out, time.dosDate);
    // Unlike the local header, this one carries the real CRC and sizes, so it needs no ZIP64 field
    // and its extra length is 0.
    Put32(out, crc);
    Put32(out, uint32_t(packed.size()));
    Put32(out, uint32_t(size));
    Put16(out, uint32_t(entryName.size()));
    Put16(out, 0);   // extra
    Put16(out, 0);   // comment
    Put16(out, 0);   // disk
    Put16(out, 0);   // internal attributes
    Put32(out, 0);   // external attributes
    Put32(out, uint32_t(start));
    out.insert(out.end(), entryName.begin(), entryName.end());
    const size_t centralSize = out.size() - central;
    Put32(out, kEndSignature);
    Put16(out, 0);
    Put16(out, 0);
    // The entry count, first on this disk and then in all.
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, uint32_t(centralSize));
    Put32(out, uint32_t(central - start));
    Put16(out, 0);
}

std::vector<uint8_t> ZipEntry_ReadFirst(const uint8_t* archive, size_t size, const std::string& password, size_t maxSize)
{
    // 30 bytes is the fixed part of a local header, so the reads at fixed offsets below stay
    // inside the buffer.
    if (size < 30 || Get32(archive) != kLocalHeaderSignature)
        ZipError("no entry");
    const uint16_t flags = uint16_t(Get16(archive + 6));
    const uint16_t method = uint16_t(Get16(archive + 8));
    const uint16_t dosTime = uint16_t(Get16(archive + 10));
    const uint32_t headerCrc = Get32(archive + 14);
    uint64_t packedSize = Get32(archive + 18);
    uint64_t plainSize = Get32(archive + 22);
    const size_t nameLength = Get16(archive + 26);
    const size_t extraLength = Get16(archive + 28);
    if (30 + nameLength + extraLength > size)
        ZipError("the entry's header runs past the end");
    if ((flags & kFlagStrongEncryption) != 0 || (method != kMethodDeflate && method != kMethodStored))
        ZipError("the entry's method is not supported");
    // The ZIP64 field, when present, holds the sizes the header marks 0xffffffff.
    bool zip64 = false;
    for (size_t at = 30 + nameLength; at + 4 <= 30 + nameLength + extraLength;)
    {
        const uint32_t id = Get16(archive + at);
        const size_t length = Get16(archive + at + 2);
        // Checked before the field is read, so a false length can lead neither the reads nor the
        // next step past the header.
        if (at + 4 + length > 30 + nameLength + extraLength)
            ZipError("an extra field runs past its header");
        if (id == kZip64ExtraId)
        {
            zip64 = true;
            size_t field = at + 4;
            // The plain size comes first in the field, and a size is present only if its header
            // value is 0xffffffff. `field` therefore moves on only when the plain size was taken;
            // otherwise the packed size stands at the front.
            if (plainSize == 0xffffffff && field + 8 <= at + 4 + length)
            {
                plainSize = Get64(archive + field);
                field += 8;
            }
            if (packedSize == 0xffffffff && field + 8 <= at + 4 + length)
                packedSize = Get64(archive + field);
        }
        at += 4 + length;
    }
    const bool descriptor = (flags & kFlagDescriptor) != 0;
    const size_t dataStart = 30 + nameLength + extraLength;
    const size_t available = size - dataStart;
    if (!descriptor && packedSize > available)
        ZipError("the entry's data runs past the end");
    // Deflate data marks its own end, but stored bytes do not, so with the size given only after
    // them there is no telling where they stop.
    if (descriptor && method == kMethodStored)
        ZipError("a stored entry without its size");
    // With a descriptor the packed size is not known yet, so the span runs to the end of the
    // archive, trailing records included. The decompressor stops at the end of its stream and
    // leaves the rest.
    size_t span = descriptor ? available : size_t(packedSize);

    // The cipher header is checked before anything is inflated.
    std::vector<uint8_t> plain(archive + dataStart, archive + dataStart + span);
    size_t skip = 0;
    if ((flags & kFlagEncrypted) != 0)
    {
        if (password.empty())
            ZipError("the entry is encrypted and no password is set");
        if (span < kEncryptionHeaderSize)
            ZipError("the entry's cipher header is missing");
        ZipCipher cipher(password);
        // This may also scramble the copied records behind the data. That does no harm, as the
        // descriptor is read from `archive`, not from `plain`.
        for (uint8_t& byte : plain)
            byte = cipher.Decrypt(byte);
        // Must mirror the writer: with a descriptor the CRC was unknown when the header was made,
        // so the time's high byte takes its place. One byte lets about one wrong password in 256
        // through; the stream, size and CRC checks below then have to catch it.
        const uint8_t check = descriptor ? uint8_t(dosTime >> 8) : uint8_t(headerCrc >> 24);
        if (plain[kEncryptionHeaderSize - 1] != check)
            ZipError("wrong password");
        skip = kEncryptionHeaderSize;
    }

    std::vector<uint8_t> data;
    size_t consumed = 0;
    if (method == kMethodStored)
    {
        if (span - skip > maxSize)
            ZipError("the entry is larger than allowed");
        data.assign(plain.begin() + ptrdiff_t(skip), plain.end());
        consumed = span - skip;
    }
    else
    {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            ZipError("the decompressor could not start");
        stream.next_in = plain.data() + skip;
        stream.avail_in = uInt(span - skip);
        int status = Z_OK;
        uint8_t chunk[16384];
        while (status == Z_OK)
        {
            stream.next_out = chunk;
            stream.avail_out = sizeof(chunk);
            status = inflate(&stream, Z_NO_FLUSH);
            const size_t produced = sizeof(chunk) - stream.avail_out;
            // Tested before the chunk is added, so `data` never grows past maxSize, however far a
            // small input would expand. A size of exactly maxSize is allowed.
            if (data.size() + produced > maxSize)
            {
                // ZipError does not return, so the decompressor's memory has to be freed first.
                inflateEnd(&stream);
                ZipError("the entry is larger than allowed");
            }
            data.insert(data.end(), chunk, chunk + produced);
            if (status == Z_BUF_ERROR && stream.avail_in == 0)
                break;
        }
        // Read before inflateEnd, it is the exact length of the compressed stream, which places
        // the descriptor. Input that breaks off early ends the loop without Z_STREAM_END and is
        // refused below.
        consumed = stream.total_in;
        inflateEnd(&stream);
        if (status != Z_STREAM_END)
            ZipError("the compressed data is damaged");
    }

    const size_t packedSpan = skip + consumed;
    uint32_t expectedCrc = headerCrc;
    if (descriptor)
    {
        // With an 8-byte name, the 20-byte extra field, a password and 100 bytes consumed, the
        // data starts at 58 and the descriptor at 58 + 12 + 100 = 170.
        size_t at = dataStart + packedSpan;
        // The signature is optional in the ZIP format, so it is skipped when present and otherwise
        // the CRC is read right here.
        if (at + 4 <= size && Get32(archive + at) == kDescriptorSignature)
            at += 4;
        const size_t fieldSize = zip64 ? 8 : 4;
        if (at + 4 + 2 * fieldSize > size)
            ZipError("the entry's descriptor is missing");
        expectedCrc = Get32(archive + at);
        packedSize = zip64 ? Get64(archive + at + 4) : Get32(archive + at + 4);
        plainSize = zip64 ? Get64(archive + at + 4 + fieldSize) : Get32(archive + at + 4 + fieldSize);
    }
    // Covers both sources of the sizes, header or descriptor. The packed size counts the cipher
    // header, hence packedSpan and not `consumed` alone.
    if (packedSize != packedSpan || plainSize != data.size())
        ZipError("the entry's sizes do not match its data");
    if (uint32_t(crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size()))) != expectedCrc)
        ZipError("CRC mismatch");
    return data;
}
