// libFuzzer target: the input is handed to the audio kit as a sound file in memory (the way a
// clip's bytes reach it), with the sound type the first byte picks, once as a sample and once
// as a stream; a sound it accepts is played and mixed for a few blocks, so nothing decoded is
// read outside what was checked.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/audio_clip/ holds them): a short WAV, Ogg Vorbis and MPEG tone.
#include <sndfile.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "substitutes/audiokit/AudioKit.h"

namespace
{
struct AudioFuzzMemory
{
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t AudioFuzzLength(void* u) { return sf_count_t(static_cast<AudioFuzzMemory*>(u)->bytes.size()); }
sf_count_t AudioFuzzSeek(sf_count_t off, int whence, void* u)
{
    AudioFuzzMemory* m = static_cast<AudioFuzzMemory*>(u);
    m->pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : AudioFuzzLength(u)) + off;
    return m->pos;
}
sf_count_t AudioFuzzRead(void* p, sf_count_t n, void* u)
{
    AudioFuzzMemory* m = static_cast<AudioFuzzMemory*>(u);
    n = std::min<sf_count_t>(n, std::max<sf_count_t>(0, AudioFuzzLength(u) - m->pos));
    std::memcpy(p, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t AudioFuzzWrite(const void* p, sf_count_t n, void* u)
{
    AudioFuzzMemory* m = static_cast<AudioFuzzMemory*>(u);
    if (m->bytes.size() < size_t(m->pos + n))
        m->bytes.resize(size_t(m->pos + n));
    std::memcpy(m->bytes.data() + m->pos, p, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t AudioFuzzTell(void* u) { return static_cast<AudioFuzzMemory*>(u)->pos; }

std::vector<uint8_t> AudioFuzzSeed(int format, uint8_t typeByte)
{
    AudioFuzzMemory file;
    SF_VIRTUAL_IO vio{&AudioFuzzLength, &AudioFuzzSeek, &AudioFuzzRead, &AudioFuzzWrite, &AudioFuzzTell};
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&vio, SFM_WRITE, &info, &file);
    if (sf == nullptr)
        return {};
    std::vector<float> tone(2205);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * 3.14159265 * 440.0 * double(i) / 22050.0));
    sf_writef_float(sf, tone.data(), sf_count_t(tone.size()));
    sf_close(sf);
    file.bytes.insert(file.bytes.begin(), typeByte);
    return file.bytes;
}

void AudioFuzzWriteSeeds()
{
    const char* folder = std::getenv("KYREL_FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return;
    const struct
    {
        const char* name;
        int format;
        uint8_t type;
    } seeds[] = {{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20},
                 {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 14},
                 {"mpeg", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 13}};
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> bytes = AudioFuzzSeed(seed.format, seed.type);
        if (bytes.size() <= 1)
            continue;
        const std::string path = std::string(folder) + "/" + seed.name;
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
}

audiokit::System* AudioFuzzSystem()
{
    static audiokit::System* system = [] {
        AudioFuzzWriteSeeds();
        audiokit::System* s = nullptr;
        audiokit::System_Create(&s);
        s->init(8, 0, nullptr);
        return s;
    }();
    return system;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    audiokit::System* system = AudioFuzzSystem();
    static double clock = 0;
    // Each input as a sample decoded whole and as a stream the stream thread decodes ahead.
    for (uint32_t streamed : {0u, uint32_t(audiokit::kCreateStream)})
    {
        audiokit::CreateSoundInfo info;
        info.suggestedsoundtype = data[0] % 26;
        info.length = uint32_t(size - 1);
        audiokit::Sound* sound = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(data + 1), audiokit::kOpenMemory | audiokit::kLoopNormal | streamed, &info, &sound) != 0)
            continue;
        uint32_t length = 0;
        sound->getLength(&length, 1);
        audiokit::Channel channel;
        if (system->playSound(sound, false, &channel) == 0)
        {
            channel.setFrequency(float(data[0]) * 1000.0f - 50000.0f);
            clock += 0.05;
            system->setOutputTime(clock);
            system->update();
        }
        sound->release();
    }
    return 0;
}
