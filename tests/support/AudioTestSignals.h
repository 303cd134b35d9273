#pragma once
// Test signals for the audio suites: a sine encoded as a sound file in memory, and a WAV file
// read back with libsndfile for level measurements.
#include <sndfile.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest
{
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
inline sf_count_t MemLength(void* u) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(u)->bytes.size()); }
inline sf_count_t MemSeek(sf_count_t off, int whence, void* u)
{
    MemoryFile* f = static_cast<MemoryFile*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : MemLength(u);
    f->pos = base + off;
    return f->pos;
}
inline sf_count_t MemRead(void* p, sf_count_t n, void* u)
{
    MemoryFile* f = static_cast<MemoryFile*>(u);
    const sf_count_t avail = std::max<sf_count_t>(0, MemLength(u) - f->pos);
    n = std::min(n, avail);
    std::memcpy(p, f->bytes.data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}
inline sf_count_t MemWrite(const void* p, sf_count_t n, void* u)
{
    MemoryFile* f = static_cast<MemoryFile*>(u);
    if (f->bytes.size() < static_cast<size_t>(f->pos + n))
        f->bytes.resize(static_cast<size_t>(f->pos + n));
    std::memcpy(f->bytes.data() + f->pos, p, static_cast<size_t>(n));
    f->pos += n;
    return n;
}
inline sf_count_t MemTell(void* u) { return static_cast<MemoryFile*>(u)->pos; }

// Mono samples as a float WAV file in memory.
inline std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, int rate = 44100)
{
    MemoryFile file;
    SF_VIRTUAL_IO vio{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open_virtual(&vio, SFM_WRITE, &info, &file);
    if (!sf)
        return {};
    sf_writef_float(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(sf);
    return file.bytes;
}

// A click: one sample of the amplitude, then silence to the length.
inline std::vector<uint8_t> EncodeClick(double seconds, float amplitude = 1.0f, int rate = 44100)
{
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.0f);
    samples[0] = amplitude;
    return EncodeSamples(samples, rate);
}

// A mono (or multi-channel, same signal) sine as an encoded file: WAV float by default.
inline std::vector<uint8_t> EncodeSine(float hz, float amplitude, double seconds, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                       int rate = 44100, int channels = 1)
{
    MemoryFile file;
    SF_VIRTUAL_IO vio{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&vio, SFM_WRITE, &info, &file);
    if (!sf)
        return {};
    const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i) * channels + c] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * double(i) / rate));
    sf_writef_float(sf, data.data(), frames);
    sf_close(sf);
    return file.bytes;
}

struct WavSignal
{
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    size_t frames() const { return channels ? samples.size() / channels : 0; }
    float at(size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

inline WavSignal ReadWav(const std::string& path)
{
    WavSignal out;
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf)
        return out;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(sf, out.samples.data(), info.frames);
    sf_close(sf);
    return out;
}

// RMS and peak of one channel between two times in seconds.
inline double Rms(const WavSignal& w, int channel, double t0, double t1)
{
    const size_t a = static_cast<size_t>(t0 * w.rate), b = std::min(w.frames(), static_cast<size_t>(t1 * w.rate));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(w.at(i, channel)) * w.at(i, channel);
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}
inline double Peak(const WavSignal& w, int channel, double t0, double t1)
{
    const size_t a = static_cast<size_t>(t0 * w.rate), b = std::min(w.frames(), static_cast<size_t>(t1 * w.rate));
    double peak = 0;
    for (size_t i = a; i < b; ++i)
        peak = std::max(peak, double(std::fabs(w.at(i, channel))));
    return peak;
}
// The first frame at or after `from` whose magnitude exceeds the threshold, or frames().
inline size_t FirstSound(const WavSignal& w, size_t from, float threshold = 1e-4f)
{
    for (size_t i = from; i < w.frames(); ++i)
        if (std::fabs(w.at(i, 0)) > threshold)
            return i;
    return w.frames();
}
// Zero crossings per second of channel 0 between two times: twice the frequency of a sine.
inline double MeasuredFrequency(const WavSignal& w, double t0, double t1)
{
    const size_t a = static_cast<size_t>(t0 * w.rate), b = std::min(w.frames(), static_cast<size_t>(t1 * w.rate));
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i)
        if ((w.at(i - 1, 0) < 0) != (w.at(i, 0) < 0))
            ++crossings;
    return crossings / 2.0 / (double(b - a) / w.rate);
}
} // namespace audiotest
