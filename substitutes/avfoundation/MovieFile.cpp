/*
 * Turns movie bytes into frames that can be looked up by index, and frames back into bytes. Open
 * gathers a whole file and hands it to Parse, which checks the layout before keeping a copy;
 * FrameTime and FramePixels then compute offsets into that copy from the stored header. Write
 * produces the same layout and WriteFile puts it on disk. Before a successful Parse the frame
 * count is zero, so the lookups answer 0 and null.
 */
#include "substitutes/avfoundation/MovieFile.h"
#include <cstdio>
#include <cstring>

namespace
{
// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int64_t I64(const uint8_t* p)
{
    return int64_t(uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutI64(std::vector<uint8_t>& out, int64_t v)
{
    PutU32(out, uint32_t(uint64_t(v)));
    PutU32(out, uint32_t(uint64_t(v) >> 32));
}
// Frames larger than this are refused (4096 x 4096 BGRA).
const uint64_t kMaxFrameBytes = 4096ull * 4096ull * 4ull;
} // namespace

bool MovieFile::Parse(const uint8_t* data, size_t size, std::string* error)
{
    // Cleared first: a failed parse leaves no frames, not the previous movie's.
    m_Header = MovieHeader();
    m_Data.clear();
    auto fail = [error](const char* text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (data == nullptr || size < kHeaderSize)
        return fail("movie file shorter than its header");
    if (std::memcmp(data, "KMOV", 4) != 0)
        return fail("not a movie file");
    if (U32(data + 4) != 1)
        return fail("unknown movie file version");
    MovieHeader h;
    h.width = U32(data + 8);
    h.height = U32(data + 12);
    h.timescale = int32_t(U32(data + 16));
    h.frameCount = U32(data + 20);
    h.duration = I64(data + 24);
    h.audioTracks = U32(data + 32);
    if (h.width == 0 || h.height == 0 || h.width > 4096 || h.height > 4096)
        return fail("movie frame size out of range");
    if (h.timescale <= 0)
        return fail("movie time scale must be positive");
    if (h.duration < 0)
        return fail("movie duration is negative");
    const uint64_t frameBytes = uint64_t(h.width) * h.height * 4;
    if (frameBytes > kMaxFrameBytes)
        return fail("movie frame size out of range");
    const uint64_t record = 8 + frameBytes;
    const uint64_t available = size - kHeaderSize;
    // Dividing first keeps the product from overflowing. A 2 x 2 movie has records of 8 + 16 = 24
    // bytes, so 3 frames need exactly 72 bytes after the header; trailing bytes are refused too.
    if (h.frameCount > available / record || uint64_t(h.frameCount) * record != available)
        return fail("movie file size does not match its frames");
    // Starts at the lowest value so that the first frame is only tested for being negative. Equal
    // neighbouring times pass.
    int64_t last = INT64_MIN;
    for (uint32_t i = 0; i < h.frameCount; i++)
    {
        const int64_t t = I64(data + kHeaderSize + i * record);
        if (t < last || t < 0)
            return fail("movie frame times go backwards");
        last = t;
    }
    // Stored together and only after the checks, because the lookups rely on the header matching
    // the data.
    m_Header = h;
    m_Data.assign(data, data + size);
    return true;
}

bool MovieFile::Open(const std::string& path, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
    {
        if (error != nullptr)
            *error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return Parse(bytes.data(), bytes.size(), error);
}

int64_t MovieFile::FrameTime(uint32_t index) const
{
    if (index >= m_Header.frameCount)
        return 0;
    // With 2 x 2 frames, index 2 starts at 40 + 2 * 24 = 88, and its pixels at 96.
    return I64(m_Data.data() + kHeaderSize + size_t(index) * (8 + frameBytes()));
}

const uint8_t* MovieFile::FramePixels(uint32_t index) const
{
    if (index >= m_Header.frameCount)
        return nullptr;
    // Points into m_Data, so the next Parse makes it invalid.
    return m_Data.data() + kHeaderSize + size_t(index) * (8 + frameBytes()) + 8;
}

std::vector<uint8_t> MovieFile::Write(const MovieHeader& h, const std::vector<int64_t>& times, const std::vector<std::vector<uint8_t>>& pixels)
{
    std::vector<uint8_t> out = {'K', 'M', 'O', 'V'};
    PutU32(out, 1);
    PutU32(out, h.width);
    PutU32(out, h.height);
    PutU32(out, uint32_t(h.timescale));
    // The count comes from the times given; h.frameCount is not used. Each time needs an entry in
    // pixels.
    PutU32(out, uint32_t(times.size()));
    PutI64(out, h.duration);
    PutU32(out, h.audioTracks);
    PutU32(out, 0);
    for (size_t i = 0; i < times.size(); i++)
    {
        PutI64(out, times[i]);
        out.insert(out.end(), pixels[i].begin(), pixels[i].end());
    }
    return out;
}

bool MovieFile::WriteFile(const std::string& path, const MovieHeader& header, const std::vector<int64_t>& times,
                          const std::vector<std::vector<uint8_t>>& pixels)
{
    const std::vector<uint8_t> bytes = Write(header, times, pixels);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failing close counts as failure because
    // buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}
