// libFuzzer target: the movie files the video stand-in plays (a header, then timestamped BGRA
// frames). Any bytes must give a movie or an error text, and every frame of a movie that
// parsed must be readable within the data.
#include <cstdint>
#include <string>
#include "substitutes/avfoundation/MovieFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MovieFile movie;
    std::string error;
    if (!movie.Parse(data, size, &error))
        return 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < movie.header().frameCount; i++)
    {
        const uint8_t* pixels = movie.FramePixels(i);
        sum += uint32_t(movie.FrameTime(i)) + pixels[0] + pixels[movie.frameBytes() - 1];
    }
    // Keeps the reads from being optimised away.
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
