#pragma once
// The movie files the video stand-in plays: our own simple format, written by tests and tools.
//
//   header (40 bytes, little-endian): "KMOV", version (u32, 1), width (u32), height (u32),
//   time scale (i32, > 0), frame count (u32), duration (i64, in the time scale),
//   audio track count (u32), reserved (u32, 0)
//   then frame count frames: presentation time (i64, in the time scale, not decreasing),
//   then width x height BGRA pixels, rows packed, top row first.
//
// The reader checks every size against the data before it trusts it: a damaged file gives an
// error text, never a read past the data.
#include <cstdint>
#include <string>
#include <vector>

struct MovieHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t timescale = 0;
    uint32_t frameCount = 0;
    int64_t duration = 0;
    uint32_t audioTracks = 0;
};

class MovieFile
{
public:
    static constexpr size_t kHeaderSize = 40;
    // From memory (the data is copied) or from a file; false with an error text.
    bool Parse(const uint8_t* data, size_t size, std::string* error);
    bool Open(const std::string& path, std::string* error);

    const MovieHeader& header() const { return m_Header; }
    size_t frameBytes() const { return size_t(m_Header.width) * m_Header.height * 4; }
    int64_t FrameTime(uint32_t index) const;
    // The frame's pixels (frameBytes() of them).
    const uint8_t* FramePixels(uint32_t index) const;

    // The bytes of a movie with these frames (times and pixels of width x height x 4 each).
    static std::vector<uint8_t> Write(const MovieHeader& header, const std::vector<int64_t>& times, const std::vector<std::vector<uint8_t>>& pixels);
    static bool WriteFile(const std::string& path, const MovieHeader& header, const std::vector<int64_t>& times,
                          const std::vector<std::vector<uint8_t>>& pixels);

private:
    MovieHeader m_Header;
    std::vector<uint8_t> m_Data;
};
