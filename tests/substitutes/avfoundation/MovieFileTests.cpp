// The movie file reader: a written movie reads back, and damaged data gives an error text.
#include <gtest/gtest.h>
#include <cstring>
#include "substitutes/avfoundation/MovieFile.h"

namespace
{
// Each frame is 2 x 1 pixels at 4 bytes a pixel, hence the 8 bytes. At 30 ticks a second the
// frames stand at 0 s and 1 s, and the duration of 60 makes 2 s. The fills of 1 and 2 tell the
// frames apart.
std::vector<uint8_t> TwoFrameMovie()
{
    MovieHeader h;
    h.width = 2;
    h.height = 1;
    h.timescale = 30;
    h.duration = 60;
    return MovieFile::Write(h, {0, 30}, {std::vector<uint8_t>(8, 1), std::vector<uint8_t>(8, 2)});
}
// Overwrites four bytes in place in the machine's own byte order. There is no bounds check, so at
// + 4 must not pass the end of data.
void PutU32(std::vector<uint8_t>& data, size_t at, uint32_t v)
{
    std::memcpy(&data[at], &v, 4);
}
} // namespace

TEST(MovieFileTest, WrittenMovieReadsBack)
{
    const std::vector<uint8_t> bytes = TwoFrameMovie();
    MovieFile movie;
    std::string error;
    ASSERT_TRUE(movie.Parse(bytes.data(), bytes.size(), &error)) << error;
    // The header given to Write never had its frame count set, so this 2 comes from the frames
    // themselves.
    EXPECT_EQ(movie.header().frameCount, 2u);
    EXPECT_EQ(movie.FrameTime(1), 30);
    EXPECT_EQ(movie.FramePixels(1)[7], 2);
    EXPECT_EQ(movie.FramePixels(2), nullptr);
}

TEST(MovieFileTest, DamagedDataIsRefusedWithAReason)
{
    struct Case
    {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        const char* error;
    };
    // The damage to the time table writes 31, one tick past the second frame's 30, which is enough
    // to break the order.
    const Case cases[] = {
        {"short", [](std::vector<uint8_t>& d) { d.resize(20); }, "movie file shorter than its header"},
        {"magic", [](std::vector<uint8_t>& d) { d[0] = 'X'; }, "not a movie file"},
        {"version", [](std::vector<uint8_t>& d) { PutU32(d, 4, 2); }, "unknown movie file version"},
        {"zero width", [](std::vector<uint8_t>& d) { PutU32(d, 8, 0); }, "movie frame size out of range"},
        {"huge height", [](std::vector<uint8_t>& d) { PutU32(d, 12, 0x7FFFFFFF); }, "movie frame size out of range"},
        {"time scale", [](std::vector<uint8_t>& d) { PutU32(d, 16, 0); }, "movie time scale must be positive"},
        {"too many frames", [](std::vector<uint8_t>& d) { PutU32(d, 20, 0xFFFFFFFF); }, "movie file size does not match its frames"},
        {"truncated frame", [](std::vector<uint8_t>& d) { d.pop_back(); }, "movie file size does not match its frames"},
        {"times backwards", [](std::vector<uint8_t>& d) { PutU32(d, 40, 31); }, "movie frame times go backwards"},
    };
    for (const Case& c : cases)
    {
        // A fresh movie for each case keeps one case's damage out of the next.
        std::vector<uint8_t> bytes = TwoFrameMovie();
        c.damage(bytes);
        MovieFile movie;
        std::string error;
        EXPECT_FALSE(movie.Parse(bytes.data(), bytes.size(), &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // A refused movie reports no frames, so a loop over the count does nothing.
        EXPECT_EQ(movie.header().frameCount, 0u) << c.name;
    }
}
