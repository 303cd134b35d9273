#include "substitutes/audiokit/AudioKit.h"
#include "substitutes/audiokit/AudioKitEffects.h"
#include <sndfile.h>
#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace audiokit
{
namespace
{
// The kit's own texts; codes without a text of their own get the generic one.
struct KitErrorText
{
    int code;
    const char* text;
};
const KitErrorText kKitErrorTexts[] = {
    {0, "No errors. "},
    {1, "The sound could not be played in the requested mode. "},
    {16, "No free channel is left to play on. "},
    {20, "The stream cannot seek to the requested position. "},
    {22, "The data ended before the sound was complete. "},
    {23, "The file could not be found or opened. "},
    {25, "The audio format is not supported. "},
    {29, "The system could not be initialised. "},
    {33, "A value that must be finite was not. "},
    {36, "The handle is invalid or was released. "},
    {37, "A parameter was invalid. "},
    {43, "Out of memory. "},
    {54, "The data is not ready yet. "},
    {60, "The output could not be created. "},
    {80, "The speaker mode is not supported on this output. "},
    {81, "The system is not initialised. "},
};

const char* KitGenericErrorText(int code)
{
    static char texts[96][48];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 96; ++i)
            std::snprintf(texts[i], sizeof texts[i], "Audio kit failure %d. ", i);
    });
    return texts[code];
}

std::mutex g_KitConfigLock;
OutputKind g_DefaultOutput = kOutputNoSound;
std::string g_DefaultWavPath;
// Set only while no system exists (Memory_Initialize refuses otherwise), so every block is
// freed through the callbacks that allocated it.
AllocCallback g_Alloc = nullptr;
ReallocCallback g_Realloc = nullptr;
FreeCallback g_Free = nullptr;
std::atomic<int> g_KitSystemCount{0};

void* KitAllocBytes(size_t size, unsigned type)
{
    if (g_Alloc)
        return size <= 0xffffffffu ? g_Alloc(static_cast<unsigned>(size), type) : nullptr;
    return std::malloc(size);
}
void KitFreeBytes(void* ptr, unsigned type)
{
    if (!ptr)
        return;
    if (g_Free)
        g_Free(ptr, type);
    else
        std::free(ptr);
}

// Containers of the kit's buffers allocate through the memory callbacks under their type.
template<class T, unsigned Type>
struct KitBufferAllocator
{
    using value_type = T;
    template<class U> struct rebind { using other = KitBufferAllocator<U, Type>; };
    KitBufferAllocator() = default;
    template<class U> KitBufferAllocator(const KitBufferAllocator<U, Type>&) {}
    T* allocate(size_t n)
    {
        void* p = n <= SIZE_MAX / sizeof(T) ? KitAllocBytes(n * sizeof(T), Type) : nullptr;
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KitFreeBytes(p, Type); }
    bool operator==(const KitBufferAllocator&) const { return true; }
};
using KitMixBuffer = std::vector<float, KitBufferAllocator<float, kMemoryDSPBuffer>>;

void* KitAllocObject(size_t size)
{
    void* p = KitAllocBytes(size, kMemoryOther);
    if (!p)
        throw std::bad_alloc();
    return p;
}

constexpr int kMaxChannelsLimit = 4096;
constexpr float kMaxFrequency = 384000.0f; // beyond this a sound would skip most of its data
constexpr uint64_t kMaxDecodedSamples = uint64_t(1) << 25; // 128 MiB of floats
constexpr float kSpeedOfSound = 340.0f;
// The output limiter: its gain recovers toward unity with this time constant, and is unity
// again once this close to it.
constexpr float kLimiterReleaseSeconds = 0.05f;
constexpr float kLimiterUnity = 0.9999f;

float KitSaneVolume(float v)
{
    if (!(v >= 0.0f))
        return 0.0f; // NaN and negatives
    return v > 1.0f ? 1.0f : v;
}

// libsndfile virtual I/O over a byte range, of memory or of an open file.
struct KitByteSource
{
    const uint8_t* memory = nullptr;
    FILE* file = nullptr;
    sf_count_t base = 0;
    sf_count_t size = 0;
    sf_count_t pos = 0;
};
sf_count_t KitVioLength(void* user) { return static_cast<KitByteSource*>(user)->size; }
sf_count_t KitVioSeek(sf_count_t offset, int whence, void* user)
{
    KitByteSource* s = static_cast<KitByteSource*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = s->pos + offset;
    else if (whence == SEEK_END)
        target = s->size + offset;
    if (target < 0 || target > s->size)
        return -1;
    s->pos = target;
    return s->pos;
}
sf_count_t KitVioRead(void* ptr, sf_count_t count, void* user)
{
    KitByteSource* s = static_cast<KitByteSource*>(user);
    if (count <= 0 || s->pos >= s->size)
        return 0;
    const sf_count_t n = std::min(count, s->size - s->pos);
    if (s->memory)
        std::memcpy(ptr, s->memory + s->pos, static_cast<size_t>(n));
    else
    {
        if (fseeko(s->file, static_cast<off_t>(s->base + s->pos), SEEK_SET) != 0)
            return 0;
        const size_t got = std::fread(ptr, 1, static_cast<size_t>(n), s->file);
        s->pos += static_cast<sf_count_t>(got);
        return static_cast<sf_count_t>(got);
    }
    s->pos += n;
    return n;
}
sf_count_t KitVioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t KitVioTell(void* user) { return static_cast<KitByteSource*>(user)->pos; }

int KitTypeFromMajor(int major)
{
    switch (major)
    {
    case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: case SF_FORMAT_RF64: return kTypeWAV;
    case SF_FORMAT_AIFF: return kTypeAIFF;
    case SF_FORMAT_OGG: return kTypeOGG;
    case SF_FORMAT_MPEG: return kTypeMPEG;
    default: return kTypeUnknown;
    }
}
void KitFormatFromSub(int sub, int* format, int* bits)
{
    switch (sub)
    {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: *format = kFormatPCM8; *bits = 8; return;
    case SF_FORMAT_PCM_16: *format = kFormatPCM16; *bits = 16; return;
    case SF_FORMAT_PCM_24: *format = kFormatPCM24; *bits = 24; return;
    case SF_FORMAT_PCM_32: *format = kFormatPCM32; *bits = 32; return;
    case SF_FORMAT_FLOAT: case SF_FORMAT_DOUBLE: *format = kFormatFloat; *bits = 32; return;
    default: *format = 7; *bits = 16; return; // a compressed format
    }
}
// Every live sound, DSP and group of every system: a call through a released pointer is
// answered before the object is touched.
std::mutex g_KitLiveLock;
std::unordered_set<const void*> g_KitLiveObjects;
void KitMarkLive(const void* p)
{
    std::lock_guard<std::mutex> lock(g_KitLiveLock);
    g_KitLiveObjects.insert(p);
}
void KitMarkDead(const void* p)
{
    std::lock_guard<std::mutex> lock(g_KitLiveLock);
    g_KitLiveObjects.erase(p);
}
bool KitIsLive(const void* p)
{
    std::lock_guard<std::mutex> lock(g_KitLiveLock);
    return g_KitLiveObjects.count(p) != 0;
}
bool KitIsTrackerType(int type) { return type == kTypeIT || type == kTypeMOD || type == kTypeS3M || type == kTypeXM; }
} // namespace

void* KitEffectAllocate(size_t bytes)
{
    return KitAllocBytes(bytes, kMemoryDSPBuffer);
}
void KitEffectFree(void* p)
{
    KitFreeBytes(p, kMemoryDSPBuffer);
}

struct Reverb::KitReverbCoreHolder
{
    explicit KitReverbCoreHolder(int rate) : core(rate) {}
    KitReverbCore core;
    float weight = 0; // of the last block mixed
};

const char* ErrorText(int code)
{
    if (code < 0 || code > 95)
        return "Unknown error. ";
    for (const KitErrorText& e : kKitErrorTexts)
        if (e.code == code)
            return e.text;
    return KitGenericErrorText(code);
}

void SetDefaultOutput(OutputKind kind, const std::string& wavPath)
{
    std::lock_guard<std::mutex> lock(g_KitConfigLock);
    g_DefaultOutput = kind;
    g_DefaultWavPath = wavPath;
}
OutputKind GetDefaultOutput()
{
    std::lock_guard<std::mutex> lock(g_KitConfigLock);
    return g_DefaultOutput;
}

int Memory_Initialize(AllocCallback alloc, ReallocCallback realloc, FreeCallback free)
{
    if ((alloc == nullptr) != (free == nullptr))
        return kErrInvalidParam;
    if (alloc == g_Alloc && realloc == g_Realloc && free == g_Free)
        return kOK;
    if (g_KitSystemCount.load() != 0)
        return kErrInitialization;
    g_Alloc = alloc;
    g_Realloc = realloc;
    g_Free = free;
    return kOK;
}

// The kit's lock: recursive (the rolloff and DSP callbacks call back into the kit), and cheap
// when nobody else holds it, which is nearly always: every channel call takes it. A waiter
// spins briefly, then yields (the mixer holds it for one block at a time).
class KitLock
{
public:
    void lock()
    {
        const std::thread::id me = std::this_thread::get_id();
        if (m_Owner.load(std::memory_order_relaxed) == me)
        {
            ++m_Depth;
            return;
        }
        for (int spins = 0; m_Flag.exchange(true, std::memory_order_acquire); ++spins)
            if (spins > 64)
                std::this_thread::yield();
        m_Owner.store(me, std::memory_order_relaxed);
        m_Depth = 1;
    }
    void unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(std::thread::id(), std::memory_order_relaxed);
        m_Flag.store(false, std::memory_order_release);
    }

private:
    std::atomic<bool> m_Flag{false};
    std::atomic<std::thread::id> m_Owner{};
    int m_Depth = 0;
};

// --- streams ----------------------------------------------------------------------------

constexpr uint64_t kStreamRingFrames = 32768; // decoded ahead: about 0.74 s at 44.1 kHz
constexpr uint64_t kStreamChunkFrames = 4096; // one decoding step of the stream thread
constexpr uint64_t kStreamNoEnd = UINT64_MAX;

// A streamed sound's decoder and the ring of frames it decodes ahead. Frames are counted on
// one timeline of everything decoded (absolute frames); the mixer reads from readAbs on, the
// stream thread writes at writeAbs. The decoder itself runs without any lock the mixer takes:
// the stream's lock is held only to copy frames in or out.
struct KitStream
{
    static void* operator new(size_t size) { return KitAllocObject(size); }
    static void operator delete(void* p) { KitFreeBytes(p, kMemoryOther); }
    ~KitStream()
    {
        if (decoder)
            sf_close(decoder);
        if (source.file)
            std::fclose(source.file);
        KitFreeBytes(bytes, kMemoryStreamFile);
        KitFreeBytes(fileBuffer, kMemoryStreamFile);
    }

    // The decoder's side: the creating thread before the stream is listed, then the stream
    // thread only (busy marks it at work).
    SNDFILE* decoder = nullptr;
    KitByteSource source;
    uint8_t* bytes = nullptr;    // a copy of memory data
    char* fileBuffer = nullptr;  // the file's read buffer
    int channels = 1;
    uint64_t length = 0;         // frames by the header; 0 when unknown
    uint64_t decodedInPass = 0;  // where the decoder stands in the sound
    std::vector<float, KitBufferAllocator<float, kMemoryStreamDecode>> chunk;

    // Shared, under lock.
    std::mutex lock;
    std::condition_variable changed; // frames added, the data ended or failed, the thread left it
    std::vector<float, KitBufferAllocator<float, kMemoryStreamDecode>> ring;
    uint64_t readAbs = 0, writeAbs = 0;
    uint64_t passStart = 0;      // the absolute frame where the playing pass began
    uint64_t passBase = 0;       // the sound position of passStart (a seek's target)
    std::deque<uint64_t> wraps;  // absolute frames where a looping decoder began a new pass
    uint64_t endAbs = kStreamNoEnd; // where the data ended without a loop
    bool loop = false;
    bool restartPass = false;    // the decoder starts the sound again before its next chunk
    bool seekPending = false;
    uint64_t seekTarget = 0;
    uint64_t epoch = 0;          // counts seeks: a chunk decoded across one is dropped
    bool failed = false;
    bool errorPending = false;   // failed and not reported yet
    int errorCode = 0;
    bool busy = false;
    bool dead = false;

    uint64_t Free() const { return kStreamRingFrames - (writeAbs - readAbs); }
    bool WantsWork() const
    {
        return !dead && !failed && (seekPending || ((restartPass || endAbs == kStreamNoEnd) && Free() >= kStreamChunkFrames));
    }
    // Decoded as far ahead as it goes for now.
    bool Ready() const { return dead || failed || (!busy && !WantsWork()); }
    uint64_t Position() const { return passBase + (readAbs - passStart); }
};

namespace
{
// One decoding step of a stream (a chunk at most), on the stream thread or, for the first
// chunk, on the thread creating the sound. False when the stream wanted nothing.
bool KitDecodeStreamChunk(KitStream& st)
{
    uint64_t epoch, target = 0, want;
    bool seek, restart;
    {
        std::lock_guard<std::mutex> g(st.lock);
        if (!st.WantsWork())
            return false;
        epoch = st.epoch;
        seek = st.seekPending;
        target = st.seekTarget;
        restart = st.restartPass;
        st.seekPending = st.restartPass = false;
        want = std::min(kStreamChunkFrames, st.Free());
        st.busy = true;
    }
    bool failed = false;
    int code = kOK;
    if (seek || restart)
    {
        const uint64_t to = seek ? target : 0;
        if (sf_seek(st.decoder, sf_count_t(to), SEEK_SET) < 0)
        {
            failed = true;
            code = kErrCannotSeek;
        }
        else
            st.decodedInPass = to;
    }
    sf_count_t got = 0;
    if (!failed && want > 0)
    {
        st.chunk.resize(size_t(want) * size_t(st.channels));
        got = std::max<sf_count_t>(0, sf_readf_float(st.decoder, st.chunk.data(), sf_count_t(want)));
        if (sf_error(st.decoder) != SF_ERR_NO_ERROR)
        {
            failed = true;
            code = kErrFileEOF;
        }
    }
    std::lock_guard<std::mutex> g(st.lock);
    st.busy = false;
    if (st.epoch != epoch)
    {
        st.changed.notify_all(); // a seek came in: this chunk is from before it
        return true;
    }
    const size_t sc = size_t(st.channels);
    for (sf_count_t i = 0; i < got; ++i)
    {
        const size_t slot = size_t((st.writeAbs + uint64_t(i)) % kStreamRingFrames);
        std::memcpy(&st.ring[slot * sc], &st.chunk[size_t(i) * sc], sizeof(float) * sc);
    }
    st.writeAbs += uint64_t(got);
    st.decodedInPass += uint64_t(got);
    if (!failed && uint64_t(got) < want)
    {
        // The data ended: short of what the header promised is damage.
        if ((st.length != 0 && st.decodedInPass < st.length) || st.decodedInPass == 0)
        {
            failed = true;
            code = kErrFileEOF;
        }
        else if (st.loop)
        {
            st.wraps.push_back(st.writeAbs);
            st.restartPass = true;
        }
        else
            st.endAbs = st.writeAbs;
    }
    if (failed && !st.failed)
    {
        st.failed = st.errorPending = true;
        st.errorCode = code;
    }
    st.changed.notify_all();
    return true;
}

// Until each stream has decoded as far ahead as it goes for now.
void KitWaitUntilDecodedAhead(const std::vector<std::shared_ptr<KitStream>>& streams)
{
    for (const std::shared_ptr<KitStream>& st : streams)
    {
        std::unique_lock<std::mutex> g(st->lock);
        st->changed.wait(g, [&] { return st->Ready(); });
    }
}

// Tells a kit thread to quit (its flag under its lock) and waits for it.
void KitJoinThread(std::thread& thread, std::mutex& lock, std::condition_variable& wake, bool& quit)
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(lock);
        quit = true;
    }
    wake.notify_all();
    thread.join();
    quit = false;
}
} // namespace

// A pause or resume asked for at a frame the mix has not reached yet.
struct KitPauseChange
{
    uint64_t frame = 0;
    bool paused = false;
};
constexpr int kKitMaxPauseChanges = 4;

struct KitChannelSlot
{
    uint32_t generation = 1;
    bool inUse = false;
    // Stopped (or its sound released) at a frame the mix has not reached: the handle is dead,
    // but the slot plays on until delayEnd, the frame of the stop, and then frees itself.
    bool retiring = false;
    Sound* sound = nullptr;
    DSP* generator = nullptr;
    ChannelGroup* group = nullptr;
    double position = 0; // frames into the sound
    float frequency = 44100;
    float volume = 1;
    float pan = 0;
    bool mute = false;
    bool paused = false; // as last asked; the changes not mixed yet are below
    KitPauseChange pauseChanges[kKitMaxPauseChanges];
    int pauseChangeCount = 0;
    uint32_t mode = kLoopOff | kMode2D;
    int priority = 128;
    uint64_t delayStart = 0, delayEnd = 0;
    Vector pos, vel;
    float minDistance = 1, maxDistance = 10000;
    float dopplerLevel = 1, panLevel = 1, spread = 0;
    float coneInside = 360, coneOutside = 360, coneOutsideVolume = 1;
    Vector coneOrientation{0, 0, 1};
    void* userData = nullptr;
    int reverbRoom = 0; // the send to the 3D reverbs, millibels
    // computed by System::update for 3D channels
    float gain3D = 1, pan3D = 0, doppler = 1;
};

struct KitMixer
{
    System* owner = nullptr;
    KitLock lock;
    enum State { kCreated, kInitialised, kFailed, kClosed } state = kCreated;
    OutputKind output = kOutputNoSound;
    bool outputForcedNoSound = false;
    std::string wavPath;
    SNDFILE* wav = nullptr;
    SDL_AudioDeviceID sdlDevice = 0;
    int rate = 44100;
    int outChannels = 2;
    int speakerMode = 2;
    unsigned blockLength = 1024;
    int blockCount = 4;
    std::vector<KitChannelSlot> channels;
    // Slots in use: with none, the per-update passes over the slots are skipped.
    size_t channelsInUse = 0;
    std::unordered_set<Sound*> sounds;
    std::unordered_set<DSP*> dsps;
    std::unordered_set<ChannelGroup*> groups;
    std::vector<Reverb*> reverbs; // creation order
    ChannelGroup* master = nullptr;
    RolloffCallback rolloff = nullptr;
    SystemCallback systemCallback = nullptr;
    float dopplerScale = 1, distanceFactor = 1, rolloffScale = 1;
    Vector listenerPos, listenerVel, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    std::atomic<uint64_t> clock{0}; // frames mixed
    OutputClockCallback outputClock = nullptr;
    uint64_t engineFrames = 0; // the latest engine time read from outputClock, in frames
    // Sounds released while a retiring channel still plays them: freed once it ends.
    std::vector<Sound*> dyingSounds;
    bool recording = false;
    std::vector<std::string> recorded;

    StreamErrorCallback streamError = nullptr;
    unsigned streamFileBufferSize = 16384;

    // the stream thread: decodes every listed stream ahead while it wants frames
    std::thread streamThread;
    std::mutex streamListLock;
    std::condition_variable streamWake;
    std::vector<std::shared_ptr<KitStream>> streams;
    std::atomic<size_t> streamCount{0}; // streams.size(), read without a lock by the mixer
    uint64_t streamSignals = 0;
    bool streamQuit = false;
    std::vector<float> streamScratch;

    // time-driven mixing thread
    std::thread thread;
    std::mutex wakeLock;
    std::condition_variable wake, done;
    uint64_t targetFrames = 0;
    bool quit = false;
    KitMixBuffer scratchIn, scratchSignal;
    // The 3D reverb bus of the block being mixed: the channels' sends, then their mono sum.
    bool reverbBusOn = false;
    KitMixBuffer reverbBus, reverbMono, channelScratch;
    bool UpdateReverbWeights();
    void MixReverbs(float* out, unsigned frames);
    void DestroyReverb(Reverb* reverb);

    void Record(const std::string& text)
    {
        if (recording)
            recorded.push_back(text);
    }
    bool Live() const { return state == kInitialised; }
    uint64_t Now();
    bool AudibleBefore(const KitChannelSlot& s, uint64_t frame) const;
    void AddPauseChange(KitChannelSlot& s, bool paused);
    void StopChannel(KitChannelSlot& s);
    void DestroySound(Sound* sound);
    void ReapDyingSounds();
    KitChannelSlot* Slot(const Channel& c)
    {
        if (c.generation == 0 || c.index >= channels.size())
            return nullptr;
        KitChannelSlot& s = channels[c.index];
        return s.inUse && s.generation == c.generation ? &s : nullptr;
    }
    void FreeSlot(KitChannelSlot& s)
    {
        if (s.inUse)
            --channelsInUse;
        const uint32_t next = s.generation + 1 == 0 ? 1 : s.generation + 1;
        s = KitChannelSlot();
        s.generation = next;
    }
    void DetachDSP(DSP* dsp)
    {
        if (dsp->m_Group)
        {
            std::vector<DSP*>& v = dsp->m_Group->m_DSPs;
            v.erase(std::remove(v.begin(), v.end(), dsp), v.end());
            dsp->m_Group = nullptr;
        }
    }
    void ReleaseGroup(ChannelGroup* g)
    {
        for (ChannelGroup* child : g->m_Children)
            child->m_Parent = nullptr;
        if (g->m_Parent)
        {
            std::vector<ChannelGroup*>& v = g->m_Parent->m_Children;
            v.erase(std::remove(v.begin(), v.end(), g), v.end());
        }
        for (DSP* d : g->m_DSPs)
            d->m_Group = nullptr;
        // Its channels stay where it was in the tree.
        ChannelGroup* heir = g->m_Parent ? g->m_Parent : master;
        for (KitChannelSlot& s : channels)
            if (s.inUse && s.group == g)
                s.group = heir;
        groups.erase(g);
        KitMarkDead(g);
        delete g;
    }

    void MixBlock(float* out, unsigned frames);
    bool NothingToMix();
    void PassSilentBlocks();
    uint64_t renderedBlocks = 0;
    std::vector<float> silence; // one block of the output's zeros, for the WAV file
    // The limiter's gain, carried from block to block (1: the mix passes untouched).
    float limiterGain = 1.0f;
    void LimitOutput(float* out, unsigned frames);
    void MixGroup(ChannelGroup* g, unsigned frames, std::vector<KitMixBuffer>& buffers, std::vector<ChannelGroup*>& order);
    void RenderChannel(KitChannelSlot& s, float* dst, unsigned frames);
    bool RenderSamples(KitChannelSlot& s, const Sound& snd, float* dst, unsigned first, unsigned last, float left, float right, float gain, float step);
    bool RenderStream(KitChannelSlot& s, KitStream& st, float* dst, unsigned first, unsigned last, float left, float right, float gain, float step);
    void Emit(const float* data, unsigned frames);
    void ThreadMain();
    void StopThread();
    void StreamThreadMain();
    void StopStreamThread();
    void WakeStreams();
    void WaitForPlayingStreams();
    void SeekStream(KitStream& st, uint64_t target);
    int OpenStream(Sound& sound, const KitByteSource& src, bool pointToMemory);
    void SetStreamLoop(KitStream& st, bool loop);
    void Compute3D();
    static void SDLCallback(void* user, Uint8* stream, int len);
    std::vector<KitMixBuffer> groupBuffers;
    std::vector<ChannelGroup*> groupOrder;
};

// --- mixing -----------------------------------------------------------------------------

namespace
{
// The common case's inner loops, kept plain (wide indices, no aliasing between the mix and
// the sound's samples) so the compiler turns them into vector code.
void KitAddMonoToStereo(float* __restrict out, const float* __restrict src, size_t frames, float left, float right)
{
    for (size_t k = 0; k < frames; ++k)
    {
        out[2 * k] += left * src[k];
        out[2 * k + 1] += right * src[k];
    }
}

void KitAddFramesToStereo(float* __restrict out, const float* __restrict src, size_t frames, size_t stride, float left, float right)
{
    for (size_t k = 0; k < frames; ++k)
    {
        out[2 * k] += left * src[k * stride];
        out[2 * k + 1] += right * src[k * stride + 1];
    }
}
} // namespace

namespace
{
struct KitFrameRange
{
    unsigned first, last;
};

// The frames of a block a channel sounds in: after its start delay, before its end, and
// outside its pauses. The pause changes the block passes are consumed. Returns the number of
// ranges; endAfter tells whether the channel's end falls in the block.
int KitAudibleRanges(KitChannelSlot& s, uint64_t blockStart, unsigned frames, KitFrameRange* ranges, bool* endAfter)
{
    const uint64_t blockEnd = blockStart + frames;
    unsigned first = frames, last = frames;
    *endAfter = false;
    // A channel whose start is still ahead only passes its pause changes.
    if (s.delayStart < blockEnd)
    {
        first = s.delayStart > blockStart ? static_cast<unsigned>(s.delayStart - blockStart) : 0;
        if (s.delayEnd != 0 && s.delayEnd <= blockEnd)
        {
            last = std::max(first, s.delayEnd > blockStart ? static_cast<unsigned>(s.delayEnd - blockStart) : 0u);
            *endAfter = true;
        }
    }
    int count = 0;
    bool on = s.pauseChangeCount > 0 ? s.pauseChanges[0].paused : !s.paused; // each change flips it
    unsigned at = first;
    int used = 0;
    for (; used < s.pauseChangeCount; ++used)
    {
        const KitPauseChange& c = s.pauseChanges[used];
        if (c.frame >= blockEnd)
            break;
        const unsigned cut = std::clamp(c.frame > blockStart ? static_cast<unsigned>(c.frame - blockStart) : 0u, first, last);
        if (on && cut > at)
            ranges[count++] = KitFrameRange{at, cut};
        at = std::max(at, cut);
        on = !c.paused;
    }
    if (on && last > at)
        ranges[count++] = KitFrameRange{at, last};
    for (int i = used; i < s.pauseChangeCount; ++i)
        s.pauseChanges[i - used] = s.pauseChanges[i];
    s.pauseChangeCount -= used;
    return count;
}
} // namespace

void KitMixer::RenderChannel(KitChannelSlot& s, float* dst, unsigned frames)
{
    KitFrameRange ranges[kKitMaxPauseChanges + 1];
    bool endAfter = false;
    int rangeCount = 1;
    ranges[0] = KitFrameRange{0, frames};
    // Most channels play the whole block: no pause pending, started, no end in sight.
    if (s.pauseChangeCount != 0 || s.paused || s.delayStart > clock || (s.delayEnd != 0 && s.delayEnd <= clock + frames))
        rangeCount = KitAudibleRanges(s, clock, frames, ranges, &endAfter);
    if (rangeCount == 0 && !endAfter)
        return;
    float gain = s.mute ? 0.0f : KitSaneVolume(s.volume);
    float pan = std::clamp(std::isfinite(s.pan) ? s.pan : 0.0f, -1.0f, 1.0f);
    const bool is3D = (s.mode & kMode3D) != 0;
    float step = 1;
    if (is3D)
    {
        gain *= KitSaneVolume(s.gain3D);
        const float level = std::clamp(std::isfinite(s.panLevel) ? s.panLevel : 1.0f, 0.0f, 1.0f);
        const float spread = std::clamp(std::isfinite(s.spread) ? s.spread : 0.0f, 0.0f, 360.0f);
        const float pan3D = s.pan3D * std::max(0.0f, 1.0f - spread / 180.0f);
        pan = (1 - level) * pan + level * pan3D;
    }
    const float left = gain * std::min(1.0f, 1.0f - pan);
    const float right = gain * std::min(1.0f, 1.0f + pan);

    if (s.generator)
    {
        // A DSP played as a sound: it generates into a silent buffer of the output's layout.
        DSP* d = s.generator;
        if (rangeCount > 0 && d->m_Description.read && !d->m_Bypass)
        {
            const size_t n = size_t(frames) * outChannels;
            scratchIn.assign(n, 0.0f);
            scratchSignal.assign(n, 0.0f);
            DSPState state{d};
            d->m_Description.read(&state, scratchIn.data(), scratchSignal.data(), frames, outChannels, outChannels);
            for (int r = 0; r < rangeCount; ++r)
                for (unsigned f = ranges[r].first; f < ranges[r].last; ++f)
                {
                    if (outChannels == 1)
                        dst[f] += gain * scratchSignal[f];
                    else
                    {
                        dst[f * 2] += left * scratchSignal[f * outChannels];
                        dst[f * 2 + 1] += right * scratchSignal[f * outChannels + 1];
                    }
                }
        }
        if (endAfter)
            FreeSlot(s);
        return;
    }

    Sound* snd = s.sound;
    float freq = std::isfinite(s.frequency) ? s.frequency : 0.0f;
    freq = std::clamp(freq, -kMaxFrequency, kMaxFrequency);
    step = freq / static_cast<float>(rate) * (is3D ? s.doppler : 1.0f);
    bool ended = false;
    if (snd && snd->m_Stream)
    {
        // A stream plays forwards only.
        for (int r = 0; r < rangeCount && !ended; ++r)
            ended = RenderStream(s, *snd->m_Stream, dst, ranges[r].first, ranges[r].last, left, right, gain, std::max(step, 0.0f));
    }
    else if (!snd || snd->m_Frames == 0 || snd->m_Channels <= 0)
        ended = true;
    else
        for (int r = 0; r < rangeCount && !ended; ++r)
            ended = RenderSamples(s, *snd, dst, ranges[r].first, ranges[r].last, left, right, gain, step);
    if (ended || endAfter)
        FreeSlot(s);
}

// Plays frames [first, last) of the block from a decoded sound; true when it ended.
bool KitMixer::RenderSamples(KitChannelSlot& s, const Sound& snd, float* dst, unsigned first, unsigned last, float left, float right, float gain, float step)
{
    const bool loop = (s.mode & kLoopNormal) != 0;
    const int sc = snd.m_Channels;
    const double length = static_cast<double>(snd.m_Frames);
    double pos = s.position;
    bool ended = false;
    // At the sound's own rate the frames are copied one to one: no interpolation.
    if (step == 1.0f && pos >= 0 && pos == std::floor(pos) && outChannels == 2)
    {
        uint64_t index = static_cast<uint64_t>(pos);
        unsigned f = first;
        while (f < last)
        {
            if (index >= snd.m_Frames)
            {
                if (!loop)
                {
                    ended = true;
                    break;
                }
                index = 0;
            }
            const unsigned run = static_cast<unsigned>(std::min<uint64_t>(last - f, snd.m_Frames - index));
            const float* src = snd.m_Samples + index * sc;
            float* out = dst + size_t(f) * 2;
            if (sc == 1)
                KitAddMonoToStereo(out, src, run, left, right);
            else
                KitAddFramesToStereo(out, src, run, size_t(sc), left, right);
            f += run;
            index += run;
        }
        s.position = double(index);
        return ended;
    }
    for (unsigned f = first; f < last; ++f)
    {
        if (pos < 0 || pos >= length)
        {
            if (!loop)
            {
                ended = true;
                break;
            }
            pos = std::fmod(pos, length);
            if (pos < 0)
                pos += length;
            if (!(pos >= 0 && pos < length))
                pos = 0;
        }
        uint64_t i0 = static_cast<uint64_t>(pos);
        if (i0 >= snd.m_Frames)
            i0 = snd.m_Frames - 1;
        uint64_t i1 = i0 + 1;
        if (i1 >= snd.m_Frames)
            i1 = loop ? 0 : i0;
        const float t = static_cast<float>(pos - static_cast<double>(i0));
        const float* a = snd.m_Samples + i0 * sc;
        const float* b = snd.m_Samples + i1 * sc;
        float l, r;
        if (sc == 1)
            l = r = a[0] + (b[0] - a[0]) * t;
        else
        {
            l = a[0] + (b[0] - a[0]) * t;
            r = a[1] + (b[1] - a[1]) * t;
        }
        if (outChannels == 1)
            dst[f] += gain * 0.5f * (l + r);
        else
        {
            dst[f * 2] += left * l;
            dst[f * 2 + 1] += right * r;
        }
        pos += step;
    }
    s.position = pos;
    return ended;
}

// Plays a streamed sound from its ring: the frames this block needs are copied out under the
// stream's lock, rendered, and the frames used handed back. Frames not decoded yet play as
// silence (the position waits for them). True when the channel ends: at the sound's end
// without loop, or when its data failed and nothing decoded is left.
bool KitMixer::RenderStream(KitChannelSlot& s, KitStream& st, float* dst, unsigned first, unsigned last, float left, float right, float gain, float step)
{
    const size_t sc = size_t(st.channels);
    const bool loop = (s.mode & kLoopNormal) != 0;
    double pos = s.position; // past readAbs, in [0, 1)
    uint64_t readAbs, endAbs;
    bool failed;
    size_t have;
    uint64_t nextWrap = kStreamNoEnd;
    {
        std::lock_guard<std::mutex> g(st.lock);
        readAbs = st.readAbs;
        endAbs = st.endAbs;
        failed = st.failed;
        if (!st.wraps.empty())
            nextWrap = st.wraps.front();
        const double want = pos + double(step) * double(last - first) + 2.0;
        have = size_t(std::min<double>(double(st.writeAbs - st.readAbs), want));
        streamScratch.resize(have * sc);
        for (size_t i = 0; i < have; ++i)
        {
            const size_t slot = size_t((readAbs + i) % kStreamRingFrames);
            std::memcpy(&streamScratch[i * sc], &st.ring[slot * sc], sizeof(float) * sc);
        }
    }
    bool ended = false;
    for (unsigned f = first; f < last; ++f)
    {
        const uint64_t i0 = static_cast<uint64_t>(pos);
        const uint64_t abs0 = readAbs + i0;
        // Past a loop point with the loop switched off, or past the end: the sound is over.
        if (abs0 >= endAbs || (!loop && abs0 >= nextWrap))
        {
            ended = true;
            break;
        }
        if (i0 >= have)
        {
            ended = failed;
            break;
        }
        uint64_t i1 = i0 + 1;
        if (i1 >= have)
            i1 = i0;
        const float t = static_cast<float>(pos - static_cast<double>(i0));
        const float* a = &streamScratch[size_t(i0) * sc];
        const float* b = &streamScratch[size_t(i1) * sc];
        const float l = a[0] + (b[0] - a[0]) * t;
        const float r = sc == 1 ? l : a[1] + (b[1] - a[1]) * t;
        if (outChannels == 1)
            dst[f] += gain * 0.5f * (l + r);
        else
        {
            dst[f * 2] += left * l;
            dst[f * 2 + 1] += right * r;
        }
        pos += step;
    }
    const uint64_t consumed = std::min<uint64_t>(static_cast<uint64_t>(pos), have);
    s.position = pos - static_cast<double>(consumed);
    if (s.position >= 1.0)
        s.position = 0; // waited for frames not decoded yet
    bool wake;
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.readAbs += consumed;
        while (!st.wraps.empty() && st.wraps.front() <= st.readAbs)
        {
            st.passStart = st.wraps.front();
            st.passBase = 0;
            st.wraps.pop_front();
        }
        wake = consumed != 0 && st.WantsWork();
    }
    if (wake)
        WakeStreams();
    return ended;
}

void KitMixer::WakeStreams()
{
    {
        std::lock_guard<std::mutex> g(streamListLock);
        ++streamSignals;
    }
    streamWake.notify_one();
}

void KitMixer::StreamThreadMain()
{
    std::unique_lock<std::mutex> l(streamListLock);
    uint64_t seen = 0;
    for (;;)
    {
        streamWake.wait(l, [&] { return streamQuit || streamSignals != seen; });
        if (streamQuit)
            return;
        seen = streamSignals;
        // Round after round, a chunk for each stream that wants one, until none does.
        for (bool worked = true; worked && !streamQuit;)
        {
            worked = false;
            const std::vector<std::shared_ptr<KitStream>> list = streams;
            l.unlock();
            for (const std::shared_ptr<KitStream>& st : list)
                worked = KitDecodeStreamChunk(*st) || worked;
            l.lock();
        }
    }
}

void KitMixer::StopStreamThread()
{
    KitJoinThread(streamThread, streamListLock, streamWake, streamQuit);
}

// The time-driven outputs write a file, not a device: before each block the mixer thread waits
// (holding no kit lock) until the streams it is about to play are decoded ahead, so a run
// writes the same samples every time. The device output never waits.
void KitMixer::WaitForPlayingStreams()
{
    if (streamCount.load(std::memory_order_relaxed) == 0)
        return;
    std::vector<std::shared_ptr<KitStream>> playing;
    {
        std::lock_guard<KitLock> kl(lock);
        for (const KitChannelSlot& s : channels)
            if (s.inUse && (!s.paused || s.pauseChangeCount > 0 || s.retiring) && s.sound && s.sound->m_Stream)
                playing.push_back(s.sound->m_Stream);
    }
    KitWaitUntilDecodedAhead(playing);
}

void KitMixer::SeekStream(KitStream& st, uint64_t target)
{
    {
        std::lock_guard<std::mutex> g(st.lock);
        if (st.length != 0 && target > st.length)
            target = st.length;
        if (!st.seekPending && st.Position() == target && st.readAbs == st.passStart)
            return; // already there: nothing to decode again
        ++st.epoch;
        st.seekPending = true;
        st.seekTarget = target;
        st.restartPass = false;
        st.readAbs = st.writeAbs;
        st.passStart = st.readAbs;
        st.passBase = target;
        st.wraps.clear();
        st.endAbs = kStreamNoEnd;
    }
    WakeStreams();
}

void KitMixer::SetStreamLoop(KitStream& st, bool loop)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.loop = loop;
        if (loop && st.endAbs != kStreamNoEnd)
        {
            // The decoder stopped at the end: the next pass starts where it stopped.
            st.wraps.push_back(st.endAbs);
            st.endAbs = kStreamNoEnd;
            st.restartPass = wake = true;
        }
    }
    if (wake)
        WakeStreams();
}

namespace
{
uint64_t KitFramesAt(double seconds, int rate)
{
    const double frames = std::floor(seconds * rate);
    return frames >= 1.8e19 ? UINT64_MAX / 2 : static_cast<uint64_t>(frames);
}
} // namespace

// The frame at which a channel change takes effect: on the time-driven outputs the engine's
// time, which the mix catches up with at the next update; on a device, what it has mixed.
uint64_t KitMixer::Now()
{
    const uint64_t mixed = clock;
    if (!Live() || sdlDevice != 0)
        return mixed;
    if (outputClock)
    {
        const double seconds = outputClock();
        if (seconds >= 0 && std::isfinite(seconds))
            engineFrames = std::max(engineFrames, KitFramesAt(seconds, rate));
    }
    return std::max({mixed, targetFrames, engineFrames});
}

// Whether the channel sounds anywhere between what is mixed and the frame.
bool KitMixer::AudibleBefore(const KitChannelSlot& s, uint64_t frame) const
{
    const uint64_t from = std::max<uint64_t>(clock, s.delayStart);
    const uint64_t to = s.delayEnd != 0 ? std::min(frame, s.delayEnd) : frame;
    if (from >= to)
        return false;
    bool on = s.pauseChangeCount > 0 ? s.pauseChanges[0].paused : !s.paused;
    uint64_t at = from;
    for (int i = 0; i < s.pauseChangeCount; ++i)
    {
        const KitPauseChange& c = s.pauseChanges[i];
        if (c.frame >= to)
            break;
        if (on && c.frame > at)
            return true;
        at = std::max(at, c.frame);
        on = !c.paused;
    }
    return on && to > at;
}

// A pause or resume at the current frame. Changes alternate: one at the same frame as the last
// cancels it; when the list is full the last one is dropped instead of adding, which leaves
// the same state from there on.
void KitMixer::AddPauseChange(KitChannelSlot& s, bool paused)
{
    if (paused == s.paused)
        return;
    const uint64_t frame = Now();
    s.paused = paused;
    if (s.pauseChangeCount > 0 && (s.pauseChanges[s.pauseChangeCount - 1].frame >= frame || s.pauseChangeCount == kKitMaxPauseChanges))
    {
        --s.pauseChangeCount;
        return;
    }
    s.pauseChanges[s.pauseChangeCount++] = KitPauseChange{frame, paused};
}

// Stops a channel at the current frame: the handle dies now; what it plays up to that frame
// and has not been mixed yet still is.
void KitMixer::StopChannel(KitChannelSlot& s)
{
    const uint64_t frame = Now();
    if (!AudibleBefore(s, frame))
    {
        FreeSlot(s);
        return;
    }
    s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
    s.retiring = true;
    if (s.delayEnd == 0 || s.delayEnd > frame)
        s.delayEnd = frame;
}

void KitMixer::MixGroup(ChannelGroup* g, unsigned frames, std::vector<KitMixBuffer>& buffers, std::vector<ChannelGroup*>& order)
{
    const size_t index = order.size();
    order.push_back(g);
    if (buffers.size() <= index)
        buffers.resize(index + 1);
    buffers[index].assign(size_t(frames) * outChannels, 0.0f);
    for (KitChannelSlot& s : channels)
        if (s.inUse && (!s.paused || s.pauseChangeCount > 0 || s.retiring) && (s.group ? s.group : master) == g)
        {
            if (!reverbBusOn || s.reverbRoom <= -10000)
            {
                RenderChannel(s, buffers[index].data(), frames);
                continue;
            }
            // A channel that feeds the 3D reverbs is rendered apart and sent on at its room level.
            const float send = KitMillibelsToGain(float(std::min(s.reverbRoom, 0)));
            const size_t n = size_t(frames) * outChannels;
            channelScratch.assign(n, 0.0f);
            RenderChannel(s, channelScratch.data(), frames);
            float* mine = buffers[index].data();
            for (size_t i = 0; i < n; ++i)
            {
                mine[i] += channelScratch[i];
                reverbBus[i] += send * channelScratch[i];
            }
        }
    for (ChannelGroup* child : g->m_Children)
    {
        const size_t childIndex = order.size();
        MixGroup(child, frames, buffers, order);
        float* mine = buffers[index].data();
        const float* theirs = buffers[childIndex].data();
        for (size_t i = 0; i < size_t(frames) * outChannels; ++i)
            mine[i] += theirs[i];
    }
    KitMixBuffer& buf = buffers[index];
    for (DSP* d : g->m_DSPs)
    {
        if (d->m_Bypass || !d->m_Active)
            continue;
        if (d->m_Effect)
        {
            d->m_Effect->Process(buf.data(), frames, outChannels);
            continue;
        }
        if (!d->m_Description.read)
            continue;
        // The output holds the input, in the input's layout: a callback that writes fewer
        // samples, or none, passes the rest of the signal.
        scratchIn = buf;
        DSPState state{d};
        d->m_Description.read(&state, scratchIn.data(), buf.data(), frames, outChannels, outChannels);
    }
    const float v = KitSaneVolume(g->m_Volume);
    if (v != 1.0f)
        for (float& x : buf)
            x *= v;
}

// True when a block would come out silent and leave everything but the clock as it was: no
// channel sounds, waits for its start or has a pause change due (those that would be rendered
// are exactly those MixGroup visits), no DSP that could make or hold a signal is attached, the
// limiter is at rest and no reverb is heard or ringing. Rendering such a block only sums zeros.
bool KitMixer::NothingToMix()
{
    if (limiterGain != 1.0f)
        return false;
    if (channelsInUse != 0)
        for (const KitChannelSlot& s : channels)
            if (s.inUse && (!s.paused || s.pauseChangeCount > 0 || s.retiring))
                return false;
    for (const DSP* d : dsps)
        if (d->m_Group != nullptr && d->m_Active && !d->m_Bypass && (d->m_Effect || d->m_Description.read))
            return false;
    return !UpdateReverbWeights();
}

// The time-driven outputs' due blocks when nothing can sound: the clock passes them (the WAV
// file gets their silence) without waking the mixer thread. The caller holds the kit's lock
// and the wake lock, so the mixer thread is not inside a block.
void KitMixer::PassSilentBlocks()
{
    if (clock + blockLength > targetFrames || !NothingToMix())
        return;
    if (wav != nullptr)
        silence.assign(size_t(blockLength) * outChannels, 0.0f);
    while (clock + blockLength <= targetFrames)
    {
        Emit(silence.data(), blockLength);
        clock += blockLength;
    }
}

void KitMixer::MixBlock(float* out, unsigned frames)
{
    if (NothingToMix())
    {
        std::memset(out, 0, sizeof(float) * frames * outChannels);
        clock += frames;
        return;
    }
    ++renderedBlocks;
    groupOrder.clear();
    reverbBusOn = UpdateReverbWeights();
    if (reverbBusOn)
        reverbBus.assign(size_t(frames) * outChannels, 0.0f);
    MixGroup(master, frames, groupBuffers, groupOrder);
    // Orphaned groups (detached from the tree) are silent, but their channels still advance.
    std::memcpy(out, groupBuffers[0].data(), sizeof(float) * frames * outChannels);
    if (reverbBusOn)
        MixReverbs(out, frames);
    LimitOutput(out, frames);
    clock += frames;
}

// Many voices at once (ghosts arriving together, banishes stacking) can sum beyond full scale,
// which an output would clip. On a frame whose loudest channel would pass full scale the gain
// falls at once to what keeps it there, the same for every channel; it then recovers over the
// release time. While the mix stays within full scale the gain is exactly 1 and the samples pass
// untouched, so no voice's level changes. A frame that is not finite is left alone.
void KitMixer::LimitOutput(float* out, unsigned frames)
{
    const float recover = 1.0f - std::exp(-1.0f / (kLimiterReleaseSeconds * float(rate)));
    float gain = limiterGain;
    for (unsigned f = 0; f < frames; ++f)
    {
        float* frame = out + size_t(f) * outChannels;
        float peak = 0.0f;
        for (int c = 0; c < outChannels; ++c)
            peak = std::max(peak, std::fabs(frame[c]));
        if (gain < 1.0f)
        {
            gain += (1.0f - gain) * recover;
            if (gain >= kLimiterUnity)
                gain = 1.0f;
        }
        if (std::isfinite(peak) && peak * gain > 1.0f)
            gain = 1.0f / peak;
        if (gain == 1.0f)
            continue;
        // The clamp only takes up the rounding of the product.
        for (int c = 0; c < outChannels; ++c)
            frame[c] = std::clamp(frame[c] * gain, -1.0f, 1.0f);
    }
    limiterGain = gain;
}

// Each active reverb's level at the listener: full within its minimum distance, none beyond
// its maximum. True when any reverb is to be mixed (heard, or its tail still ringing).
bool KitMixer::UpdateReverbWeights()
{
    bool any = false;
    for (Reverb* r : reverbs)
    {
        float w = 0;
        if (r->m_Active)
        {
            const float dx = listenerPos.x - r->m_Position.x, dy = listenerPos.y - r->m_Position.y, dz = listenerPos.z - r->m_Position.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d <= r->m_MinDistance)
                w = 1;
            else if (d < r->m_MaxDistance)
                w = (r->m_MaxDistance - d) / (r->m_MaxDistance - r->m_MinDistance);
        }
        if (!std::isfinite(w))
            w = 0;
        r->m_Core->weight = w;
        any = any || (w > 0 && !r->m_Core->core.Silent()) || (r->m_Active && r->m_Core->core.Ringing());
    }
    return any;
}

void KitMixer::MixReverbs(float* out, unsigned frames)
{
    reverbMono.resize(frames);
    for (unsigned f = 0; f < frames; ++f)
    {
        float sum = 0;
        for (int c = 0; c < outChannels; ++c)
            sum += reverbBus[size_t(f) * outChannels + c];
        reverbMono[f] = sum / float(outChannels);
    }
    for (Reverb* r : reverbs)
        if (r->m_Active)
            r->m_Core->core.Process(reverbMono.data(), out, frames, outChannels, r->m_Core->weight);
}

void KitMixer::DestroyReverb(Reverb* r)
{
    reverbs.erase(std::remove(reverbs.begin(), reverbs.end(), r), reverbs.end());
    KitMarkDead(r);
    delete r;
}

void KitMixer::Emit(const float* data, unsigned frames)
{
    if (wav)
        sf_writef_float(wav, data, frames);
}

void KitMixer::ThreadMain()
{
    std::vector<float> block;
    std::unique_lock<std::mutex> wl(wakeLock);
    for (;;)
    {
        wake.wait(wl, [&] { return quit || clock + blockLength <= targetFrames; });
        if (quit)
            return;
        while (!quit && clock + blockLength <= targetFrames)
        {
            wl.unlock();
            WaitForPlayingStreams();
            {
                std::lock_guard<KitLock> kl(lock);
                // An update may have passed the due blocks as silence since the look above.
                if (clock + blockLength <= targetFrames)
                {
                    block.resize(size_t(blockLength) * outChannels);
                    MixBlock(block.data(), blockLength);
                    Emit(block.data(), blockLength);
                }
            }
            wl.lock();
        }
        done.notify_all();
    }
}

void KitMixer::StopThread()
{
    KitJoinThread(thread, wakeLock, wake, quit);
}

void KitMixer::SDLCallback(void* user, Uint8* stream, int len)
{
    KitMixer* m = static_cast<KitMixer*>(user);
    std::lock_guard<KitLock> kl(m->lock);
    const unsigned frames = static_cast<unsigned>(len / (sizeof(float) * m->outChannels));
    m->MixBlock(reinterpret_cast<float*>(stream), frames);
}

namespace
{
// The cone's gain toward the listener (direction from the source, unit length): full inside
// the inside angle, the outside volume beyond the outside angle, linear between (angles are
// whole cone widths). A zero orientation has no cone.
float KitConeGain(const KitChannelSlot& s, float tx, float ty, float tz)
{
    if (s.coneOutsideVolume >= 1.0f || s.coneInside >= 360.0f)
        return 1.0f;
    const Vector& o = s.coneOrientation;
    const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    if (!(length > 0.000001f))
        return 1.0f;
    const float cosine = std::clamp((o.x * tx + o.y * ty + o.z * tz) / length, -1.0f, 1.0f);
    const float width = 2.0f * std::acos(cosine) * 57.29578f;
    if (width <= s.coneInside)
        return 1.0f;
    if (width >= s.coneOutside)
        return s.coneOutsideVolume;
    const float t = (width - s.coneInside) / (s.coneOutside - s.coneInside);
    return 1.0f + (s.coneOutsideVolume - 1.0f) * t;
}
} // namespace

void KitMixer::Compute3D()
{
    if (channelsInUse == 0)
        return;
    const float rx = listenerUp.y * listenerForward.z - listenerUp.z * listenerForward.y;
    const float ry = listenerUp.z * listenerForward.x - listenerUp.x * listenerForward.z;
    const float rz = listenerUp.x * listenerForward.y - listenerUp.y * listenerForward.x;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        KitChannelSlot& s = channels[i];
        // A retiring channel's source may be gone: it ends as it was when stopped.
        if (!s.inUse || s.retiring || !(s.mode & kMode3D))
            continue;
        const float dx = s.pos.x - listenerPos.x, dy = s.pos.y - listenerPos.y, dz = s.pos.z - listenerPos.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float gain;
        if (rolloff)
        {
            // The callback may call back into the kit (channel user data): the lock is recursive.
            gain = rolloff(Channel{static_cast<uint32_t>(i), s.generation, owner}, d);
            if (!s.inUse)
                continue;
        }
        else
        {
            const float m = std::max(s.minDistance, 0.000001f);
            gain = d <= m ? 1.0f : m / d;
        }
        if (d > 0.000001f)
            gain *= KitConeGain(s, -dx / d, -dy / d, -dz / d);
        s.gain3D = KitSaneVolume(gain);
        if (d > 0.000001f)
        {
            const float ux = dx / d, uy = dy / d, uz = dz / d;
            s.pan3D = std::clamp(ux * rx + uy * ry + uz * rz, -1.0f, 1.0f);
            const float k = dopplerScale * std::clamp(std::isfinite(s.dopplerLevel) ? s.dopplerLevel : 0.0f, 0.0f, 5.0f);
            // u points from the source to the listener.
            const float vs = -(s.vel.x * ux + s.vel.y * uy + s.vel.z * uz) * k;
            const float vl = -(listenerVel.x * ux + listenerVel.y * uy + listenerVel.z * uz) * k;
            float f = (kSpeedOfSound - vl) / (kSpeedOfSound - vs);
            if (!std::isfinite(f))
                f = 1;
            s.doppler = std::clamp(f, 0.1f, 10.0f);
        }
        else
        {
            s.pan3D = 0;
            s.doppler = 1;
        }
    }
}

// --- System -----------------------------------------------------------------------------

#define KIT_LOCK(m) std::lock_guard<KitLock> kitGuard((m)->lock)

int System_Create(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = new System();
    return kOK;
}

System::System() : m_Mixer(new KitMixer)
{
    ++g_KitSystemCount;
    m_Mixer->owner = this;
    std::lock_guard<std::mutex> lock(g_KitConfigLock);
    m_Mixer->output = g_DefaultOutput;
}

System::~System()
{
    close();
    m_Mixer.reset();
    --g_KitSystemCount;
}

void* Sound::operator new(size_t size) { return KitAllocObject(size); }
void Sound::operator delete(void* p) { KitFreeBytes(p, kMemoryOther); }
void* DSP::operator new(size_t size) { return KitAllocObject(size); }
void DSP::operator delete(void* p) { KitFreeBytes(p, kMemoryOther); }
void* ChannelGroup::operator new(size_t size) { return KitAllocObject(size); }
void ChannelGroup::operator delete(void* p) { KitFreeBytes(p, kMemoryOther); }

int System::init(int maxChannels, unsigned, void*)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (m->state == KitMixer::kInitialised)
        return kErrInitialization;
    if (maxChannels <= 0 || maxChannels > kMaxChannelsLimit)
        return kErrInvalidParam;
    {
        // Each start takes the output configured at that moment.
        std::lock_guard<std::mutex> config(g_KitConfigLock);
        m->output = g_DefaultOutput;
        m->wavPath = g_DefaultWavPath;
    }
    m->channels.assign(static_cast<size_t>(maxChannels), KitChannelSlot{});
    m->channelsInUse = 0;
    m->clock = 0;
    m->limiterGain = 1.0f;
    m->targetFrames = 0;
    m->engineFrames = 0;
    const OutputKind kind = m->outputForcedNoSound ? kOutputNoSound : m->output;
    if (kind == kOutputWav)
    {
        SF_INFO info{};
        info.samplerate = m->rate;
        info.channels = m->outChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        m->wav = sf_open(m->wavPath.c_str(), SFM_WRITE, &info);
        if (!m->wav)
        {
            m->state = KitMixer::kFailed;
            return kErrOutputCreate;
        }
    }
    if (kind == kOutputSDL)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            m->state = KitMixer::kFailed;
            return kErrOutputCreate;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = m->rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(m->outChannels);
        want.samples = static_cast<Uint16>(m->blockLength);
        want.callback = &KitMixer::SDLCallback;
        want.userdata = m;
        m->sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m->sdlDevice == 0)
        {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m->state = KitMixer::kFailed;
            return kErrOutputCreate;
        }
    }
    m->master = new ChannelGroup();
    m->master->m_System = this;
    m->master->m_Name = "master";
    m->groups.insert(m->master);
    KitMarkLive(m->master);
    m->state = KitMixer::kInitialised;
    m->streamThread = std::thread([m] { m->StreamThreadMain(); });
    if (m->sdlDevice)
    {
        SDL_PauseAudioDevice(m->sdlDevice, 0);
        return kOK;
    }
    m->thread = std::thread([m] { m->ThreadMain(); });
    return kOK;
}

int System::close()
{
    KitMixer* m = m_Mixer.get();
    // The mixer stops before anything it reads is freed.
    if (m->sdlDevice)
    {
        SDL_CloseAudioDevice(m->sdlDevice);
        m->sdlDevice = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m->StopThread();
    m->StopStreamThread();
    KIT_LOCK(m);
    m->streams.clear();
    m->streamCount = 0;
    if (m->state != KitMixer::kInitialised)
    {
        if (m->state == KitMixer::kFailed)
            m->state = KitMixer::kClosed;
        return kOK;
    }
    if (m->wav)
    {
        // The rest of the engine's time that did not fill a whole block.
        if (m->targetFrames > m->clock)
        {
            const unsigned rest = static_cast<unsigned>(m->targetFrames - m->clock);
            std::vector<float> block(size_t(rest) * m->outChannels);
            m->MixBlock(block.data(), rest);
            m->Emit(block.data(), rest);
        }
        sf_close(m->wav);
        m->wav = nullptr;
    }
    for (Sound* s : m->sounds)
    {
        KitMarkDead(s);
        KitFreeBytes(s->m_Samples, kMemorySample);
        delete s;
    }
    m->sounds.clear();
    for (Sound* s : m->dyingSounds)
    {
        KitFreeBytes(s->m_Samples, kMemorySample);
        delete s;
    }
    m->dyingSounds.clear();
    for (DSP* d : m->dsps)
    {
        KitMarkDead(d);
        delete d;
    }
    m->dsps.clear();
    while (!m->reverbs.empty())
        m->DestroyReverb(m->reverbs.back());
    for (ChannelGroup* g : m->groups)
    {
        KitMarkDead(g);
        delete g;
    }
    m->groups.clear();
    m->master = nullptr;
    m->channels.clear();
    m->channelsInUse = 0;
    m->groupBuffers.clear();
    m->groupBuffers.shrink_to_fit();
    KitMixBuffer().swap(m->scratchIn);
    KitMixBuffer().swap(m->scratchSignal);
    m->outputForcedNoSound = false;
    m->state = KitMixer::kClosed;
    return kOK;
}

int System::release()
{
    delete this;
    return kOK;
}

int System::setOutputTime(double seconds)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!m->Live())
        return kErrUninitialized;
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return kErrInvalidFloat;
    const uint64_t target = KitFramesAt(seconds, m->rate);
    std::lock_guard<std::mutex> wl(m->wakeLock);
    m->targetFrames = std::max(m->targetFrames, target);
    return kOK;
}

int System::setOutputClock(OutputClockCallback clock)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    m->outputClock = clock;
    return kOK;
}

int System::update()
{
    KitMixer* m = m_Mixer.get();
    struct StreamFailure
    {
        int code;
        void* userData;
    };
    std::vector<StreamFailure> failures;
    StreamErrorCallback report = nullptr;
    {
        KIT_LOCK(m);
        if (!m->Live())
            return kErrUninitialized;
        m->ReapDyingSounds(); // those whose channels ended in an earlier update's mix
        m->Compute3D();
        if (m->thread.joinable())
        {
            std::lock_guard<std::mutex> wl(m->wakeLock);
            m->PassSilentBlocks();
        }
        report = m->streamError;
        for (const std::shared_ptr<KitStream>& st : m->streams)
        {
            std::lock_guard<std::mutex> g(st->lock);
            if (st->errorPending)
            {
                st->errorPending = false;
                for (Sound* sound : m->sounds)
                    if (sound->m_Stream == st)
                        failures.push_back(StreamFailure{st->errorCode, sound->m_UserData});
            }
        }
    }
    if (report)
        for (const StreamFailure& f : failures)
            report(this, f.code, f.userData);
    if (m->thread.joinable())
    {
        std::unique_lock<std::mutex> wl(m->wakeLock);
        // Waking the mixer costs a system call: only when a whole block is due.
        if (m->clock + m->blockLength <= m->targetFrames)
        {
            m->wake.notify_all();
            m->done.wait(wl, [m] { return m->clock + m->blockLength > m->targetFrames; });
        }
    }
    return kOK;
}

int System::setOutput(int output)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (m->state == KitMixer::kInitialised)
        return kErrInitialization;
    if (output != kOutputNoSound)
        return kErrInvalidParam;
    m->outputForcedNoSound = true;
    return kOK;
}

int System::getNumDrivers(int* count)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!count)
        return kErrInvalidParam;
    if (m->state == KitMixer::kFailed)
        return kErrUninitialized;
    const OutputKind output = m->state == KitMixer::kInitialised ? m->output : GetDefaultOutput();
    *count = output == kOutputNoSound ? 0 : 1;
    return kOK;
}

int System::getDriver(int* driver)
{
    if (!driver)
        return kErrInvalidParam;
    *driver = 0;
    return m_Mixer->state == KitMixer::kFailed ? kErrUninitialized : kOK;
}

int System::setDriver(int driver)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (m->state == KitMixer::kFailed)
        return kErrUninitialized;
    const OutputKind output = m->state == KitMixer::kInitialised ? m->output : GetDefaultOutput();
    return driver == 0 && output != kOutputNoSound ? kOK : kErrInvalidParam;
}

int System::getDriverCaps(int, int* caps, int* speakerMode)
{
    if (m_Mixer->state == KitMixer::kFailed)
        return kErrUninitialized;
    if (caps)
        *caps = 0;
    if (speakerMode)
        *speakerMode = 2;
    return kOK;
}

int System::setSpeakerMode(int mode)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (m->state == KitMixer::kInitialised)
        return kErrInitialization;
    if (m->state == KitMixer::kFailed)
        return kErrUninitialized;
    if (mode < 0 || mode > 6)
        return kErrSpeakerMode;
    m->speakerMode = mode;
    m->outChannels = mode == 1 ? 1 : 2;
    return kOK;
}

int System::setDSPBufferSize(unsigned length, int count)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (m->state == KitMixer::kInitialised)
        return kErrInitialization;
    if (length < 16 || length > 16384 || count < 1)
        return kErrInvalidParam;
    m->blockLength = length;
    m->blockCount = count;
    return kOK;
}

int System::getDSPBufferSize(unsigned* length, int* count)
{
    if (length)
        *length = m_Mixer->blockLength;
    if (count)
        *count = m_Mixer->blockCount;
    return m_Mixer->state == KitMixer::kFailed ? kErrUninitialized : kOK;
}

int System::getSoftwareFormat(int* rate, int* outputChannels, int* maxInputChannels)
{
    if (rate)
        *rate = m_Mixer->rate;
    if (outputChannels)
        *outputChannels = m_Mixer->outChannels;
    if (maxInputChannels)
        *maxInputChannels = m_Mixer->outChannels;
    return m_Mixer->state == KitMixer::kFailed ? kErrUninitialized : kOK;
}

int System::setStreamBufferSize(unsigned size, int)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (m->state == KitMixer::kFailed)
        return kErrUninitialized;
    if (size == 0 || size > (1u << 24))
        return kErrInvalidParam;
    m->streamFileBufferSize = size;
    return kOK;
}

int System::setStreamErrorCallback(StreamErrorCallback callback)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    m->streamError = callback;
    return kOK;
}

uint64_t System::getRenderedBlockCount()
{
    KitMixer* m = m_Mixer.get();
    std::lock_guard<KitLock> kl(m->lock);
    return m->renderedBlocks;
}

void System::waitForStreams()
{
    KitMixer* m = m_Mixer.get();
    std::vector<std::shared_ptr<KitStream>> list;
    {
        std::lock_guard<std::mutex> g(m->streamListLock);
        list = m->streams;
    }
    KitWaitUntilDecodedAhead(list);
}

int System::setCallback(SystemCallback callback)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!m->Live())
        return kErrUninitialized;
    m->systemCallback = callback;
    return kOK;
}

int System::set3DRolloffCallback(RolloffCallback callback)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!m->Live())
        return kErrUninitialized;
    m->rolloff = callback;
    return kOK;
}

int System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!m->Live())
        return kErrUninitialized;
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return kErrInvalidFloat;
    m->dopplerScale = dopplerScale;
    m->distanceFactor = distanceFactor;
    m->rolloffScale = rolloffScale;
    return kOK;
}

int System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward, const Vector* up)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!m->Live())
        return kErrUninitialized;
    if (listener != 0)
        return kErrInvalidParam;
    if (position)
        m->listenerPos = *position;
    if (velocity)
        m->listenerVel = *velocity;
    if (forward)
        m->listenerForward = *forward;
    if (up)
        m->listenerUp = *up;
    return kOK;
}

// A stream over the byte source (memory is copied unless the caller keeps it; a file stays
// open, read through a buffer of the stream buffer size). The header is read and the first
// chunk decoded here, so a play can start at once; the stream thread decodes the rest.
int KitMixer::OpenStream(Sound& sound, const KitByteSource& src, bool pointToMemory)
{
    KitMixer& m = *this;
    std::shared_ptr<KitStream> st(new KitStream);
    st->source = src;
    if (src.memory && !pointToMemory)
    {
        st->bytes = static_cast<uint8_t*>(KitAllocBytes(size_t(src.size), kMemoryStreamFile));
        if (!st->bytes)
            return kErrMemory;
        std::memcpy(st->bytes, src.memory, size_t(src.size));
        st->source.memory = st->bytes;
    }
    if (src.file)
    {
        st->fileBuffer = static_cast<char*>(KitAllocBytes(m.streamFileBufferSize, kMemoryStreamFile));
        if (st->fileBuffer)
            setvbuf(src.file, st->fileBuffer, _IOFBF, m.streamFileBufferSize);
    }
    SF_VIRTUAL_IO vio{&KitVioLength, &KitVioSeek, &KitVioRead, &KitVioWrite, &KitVioTell};
    SF_INFO info{};
    st->decoder = sf_open_virtual(&vio, SFM_READ, &info, &st->source);
    if (!st->decoder || info.channels < 1 || info.channels > 8 || info.samplerate <= 0)
        return kErrFormat;
    st->channels = info.channels;
    st->length = info.frames > 0 && info.frames < (sf_count_t(1) << 40) ? uint64_t(info.frames) : 0;
    try
    {
        st->ring.assign(size_t(kStreamRingFrames) * size_t(info.channels), 0.0f);
        st->chunk.reserve(size_t(kStreamChunkFrames) * size_t(info.channels));
    }
    catch (const std::bad_alloc&)
    {
        return kErrMemory;
    }
    sound.m_Channels = info.channels;
    sound.m_Frequency = static_cast<float>(info.samplerate);
    sound.m_Type = KitTypeFromMajor(info.format & SF_FORMAT_TYPEMASK);
    KitFormatFromSub(info.format & SF_FORMAT_SUBMASK, &sound.m_Format, &sound.m_Bits);
    sound.m_Frames = st->length;
    st->loop = (sound.m_Mode & kLoopNormal) != 0;
    KitDecodeStreamChunk(*st);
    if (st->failed)
        return kErrFormat;
    sound.m_Stream = st;
    return kOK;
}

int System::createSound(const char* nameOrData, uint32_t mode, CreateSoundInfo* info, Sound** sound)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    if (!m->Live())
        return kErrUninitialized;
    const int suggested = info ? info->suggestedsoundtype : 0;
    auto answer = [&](int code) {
        m->Record("createSound type " + std::to_string(suggested) + " -> " + std::to_string(code));
        return code;
    };
    if (!nameOrData)
        return answer(kErrInvalidParam);
    if (info && info->cbsize != 216)
        return answer(kErrInvalidParam);
    if (KitIsTrackerType(suggested) || suggested == kTypeAudioQueue)
        return answer(kErrFormat);

    KitByteSource src;
    FILE* file = nullptr;
    if (mode & (kOpenMemory | kOpenMemoryPoint))
    {
        if (!info || info->length == 0)
            return answer(kErrInvalidParam);
        src.memory = reinterpret_cast<const uint8_t*>(nameOrData);
        src.size = info->length;
    }
    else if (mode & kOpenUser)
        return answer(kErrFormat); // no user file system here
    else
    {
        std::string path;
        if (mode & kUnicode)
        {
            // UTF-16 units, ending in a 0 unit; the paths the engine passes are within the BMP.
            const uint16_t* w = reinterpret_cast<const uint16_t*>(nameOrData);
            for (size_t i = 0; w[i] != 0 && i < 65536; ++i)
            {
                const uint16_t c = w[i];
                if (c < 0x80)
                    path += static_cast<char>(c);
                else if (c < 0x800)
                {
                    path += static_cast<char>(0xC0 | (c >> 6));
                    path += static_cast<char>(0x80 | (c & 0x3F));
                }
                else
                {
                    path += static_cast<char>(0xE0 | (c >> 12));
                    path += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    path += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
        }
        else
            path = nameOrData;
        file = std::fopen(path.c_str(), "rb");
        if (!file)
            return answer(kErrFileNotFound);
        fseeko(file, 0, SEEK_END);
        const uint64_t fileSize = static_cast<uint64_t>(ftello(file));
        const uint64_t offset = info ? info->fileoffset : 0;
        const uint64_t length = info && info->length ? info->length : fileSize - std::min(fileSize, offset);
        // A range outside the file, or one that wraps, reads nothing.
        if (offset > fileSize || length > fileSize - offset || length == 0)
        {
            std::fclose(file);
            return answer(kErrFileEOF);
        }
        src.file = file;
        src.base = static_cast<sf_count_t>(offset);
        src.size = static_cast<sf_count_t>(length);
        if ((mode & kCreateStream) && !(mode & kOpenRaw))
            file = nullptr; // the stream owns it from here
    }

    Sound* s = new Sound();
    s->m_System = this;
    s->m_Mode = mode;
    s->m_UserData = info ? info->userdata : nullptr;
    if ((mode & kCreateStream) && !(mode & kOpenRaw))
    {
        const int opened = m->OpenStream(*s, src, (mode & kOpenMemoryPoint) != 0);
        if (opened != kOK)
        {
            delete s; // the stream closes the file
            return answer(opened);
        }
        m->sounds.insert(s);
        KitMarkLive(s);
        *sound = s;
        {
            std::lock_guard<std::mutex> g(m->streamListLock);
            m->streams.push_back(s->m_Stream);
            m->streamCount = m->streams.size();
        }
        m->WakeStreams();
        return answer(kOK);
    }
    int result = kOK;
    if (mode & kOpenRaw)
    {
        // Raw data: the record gives the layout; only 16-bit and float samples.
        const int ch = info ? info->numchannels : 0;
        const int fmt = info ? info->format : 0;
        const int bytes = fmt == kFormatPCM16 ? 2 : fmt == kFormatFloat ? 4 : 0;
        if (ch < 1 || ch > 8 || bytes == 0 || !src.memory || info->defaultfrequency <= 0)
            result = kErrFormat;
        else
        {
            s->m_Channels = ch;
            s->m_Frames = static_cast<uint64_t>(src.size) / (uint64_t(bytes) * ch);
            s->m_Frequency = static_cast<float>(info->defaultfrequency);
            s->m_Type = kTypeRaw;
            s->m_Format = fmt;
            s->m_Bits = bytes * 8;
            if (s->m_Frames == 0)
                result = kErrFormat;
            else
            {
                s->m_Samples = static_cast<float*>(KitAllocBytes(sizeof(float) * s->m_Frames * ch, kMemorySample));
                for (uint64_t i = 0; i < s->m_Frames * ch; ++i)
                {
                    if (bytes == 2)
                    {
                        int16_t v;
                        std::memcpy(&v, src.memory + i * 2, 2);
                        s->m_Samples[i] = v / 32768.0f;
                    }
                    else
                        std::memcpy(&s->m_Samples[i], src.memory + i * 4, 4);
                }
            }
        }
    }
    else
    {
        SF_VIRTUAL_IO vio{&KitVioLength, &KitVioSeek, &KitVioRead, &KitVioWrite, &KitVioTell};
        SF_INFO sfinfo{};
        SNDFILE* sf = sf_open_virtual(&vio, SFM_READ, &sfinfo, &src);
        if (!sf)
            result = kErrFormat;
        else
        {
            if (sfinfo.channels < 1 || sfinfo.channels > 8 || sfinfo.samplerate <= 0)
                result = kErrFormat;
            else
            {
                // Decoded in pieces, so memory follows what the data really holds, never the
                // length its header claims; bounded as a whole.
                std::vector<float, KitBufferAllocator<float, kMemorySample>> decoded;
                std::vector<float> piece(size_t(16384) * size_t(sfinfo.channels));
                for (;;)
                {
                    const sf_count_t got = sf_readf_float(sf, piece.data(), 16384);
                    if (got <= 0)
                        break;
                    decoded.insert(decoded.end(), piece.begin(), piece.begin() + std::ptrdiff_t(got * sfinfo.channels));
                    if (decoded.size() > kMaxDecodedSamples)
                        break;
                }
                s->m_Channels = sfinfo.channels;
                s->m_Frequency = static_cast<float>(sfinfo.samplerate);
                s->m_Type = KitTypeFromMajor(sfinfo.format & SF_FORMAT_TYPEMASK);
                KitFormatFromSub(sfinfo.format & SF_FORMAT_SUBMASK, &s->m_Format, &s->m_Bits);
                s->m_Frames = decoded.size() / size_t(sfinfo.channels);
                if (decoded.size() > kMaxDecodedSamples)
                    result = kErrMemory;
                else if (s->m_Frames == 0)
                    result = kErrFormat;
                else
                {
                    s->m_Samples = static_cast<float*>(KitAllocBytes(sizeof(float) * s->m_Frames * size_t(s->m_Channels), kMemorySample));
                    if (!s->m_Samples)
                        result = kErrMemory;
                    else
                        std::memcpy(s->m_Samples, decoded.data(), sizeof(float) * s->m_Frames * size_t(s->m_Channels));
                }
            }
            sf_close(sf);
        }
    }
    if (file)
        std::fclose(file);
    if (result != kOK)
    {
        KitFreeBytes(s->m_Samples, kMemorySample);
        delete s;
        return answer(result);
    }
    m->sounds.insert(s);
    KitMarkLive(s);
    *sound = s;
    return answer(kOK);
}


int System::createDSPByType(int type, DSP** dsp)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (!m->Live())
        return kErrUninitialized;
    DSP* d = new DSP();
    d->m_System = this;
    d->m_Type = type;
    d->m_Effect = KitCreateEffect(type, m->rate); // null: a type without a unit passes the signal
    m->dsps.insert(d);
    m->Record(std::string("createDSPByType ") + KitEffectName(type));
    KitMarkLive(d);
    *dsp = d;
    return kOK;
}

int System::createDSP(const DSPDescription* description, DSP** dsp)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!dsp || !description)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (!m->Live())
        return kErrUninitialized;
    DSP* d = new DSP();
    d->m_System = this;
    d->m_Description = *description;
    m->dsps.insert(d);
    KitMarkLive(d);
    *dsp = d;
    return kOK;
}

int System::createChannelGroup(const char* name, ChannelGroup** group)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!group)
        return kErrInvalidParam;
    *group = nullptr;
    if (!m->Live())
        return kErrUninitialized;
    ChannelGroup* g = new ChannelGroup();
    g->m_System = this;
    g->m_Name = name ? name : "";
    g->m_Parent = m->master;
    m->master->m_Children.push_back(g);
    m->groups.insert(g);
    KitMarkLive(g);
    *group = g;
    return kOK;
}

int System::createReverb(Reverb** reverb)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!reverb)
        return kErrInvalidParam;
    *reverb = nullptr;
    if (!m->Live())
        return kErrUninitialized;
    Reverb* r = new Reverb();
    r->m_System = this;
    r->m_Core.reset(new Reverb::KitReverbCoreHolder(m->rate));
    m->reverbs.push_back(r);
    KitMarkLive(r);
    m->Record("createReverb");
    *reverb = r;
    return kOK;
}

int System::getMasterChannelGroup(ChannelGroup** group)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!group)
        return kErrInvalidParam;
    *group = m->Live() ? m->master : nullptr;
    return m->Live() ? kOK : kErrUninitialized;
}

namespace
{
int KitFreeSlot(KitMixer* m)
{
    int retiring = -1;
    for (size_t i = 0; i < m->channels.size(); ++i)
    {
        if (!m->channels[i].inUse)
            return static_cast<int>(i);
        if (retiring < 0 && m->channels[i].retiring)
            retiring = static_cast<int>(i);
    }
    return retiring;
}
} // namespace

// A free channel slot for playSound and playDSP, paused as asked, under the master group.
int System::claimChannel(Sound* sound, DSP* dsp, bool paused, Channel* channel)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!channel)
        return kErrInvalidParam;
    *channel = Channel{};
    if (!m->Live())
        return kErrUninitialized;
    if (sound ? !m->sounds.count(sound) : (!dsp || !m->dsps.count(dsp)))
        return kErrInvalidHandle;
    const int i = KitFreeSlot(m);
    if (i < 0)
        return kErrChannelAlloc;
    KitChannelSlot& s = m->channels[static_cast<size_t>(i)];
    if (s.inUse)
        m->FreeSlot(s); // a retiring channel gives way when no slot is free
    s.inUse = true;
    ++m->channelsInUse;
    s.sound = sound;
    s.generator = dsp;
    s.group = m->master;
    // It starts at the current frame, like a resume.
    s.paused = true;
    m->AddPauseChange(s, paused);
    if (sound)
    {
        s.frequency = sound->m_Frequency;
        s.mode = (sound->m_Mode & (kLoopOff | kLoopNormal | kMode2D | kMode3D));
    }
    if (sound && sound->m_Stream)
    {
        // A stream plays on one channel at a time, from its start: a new play takes it over.
        for (KitChannelSlot& other : m->channels)
            if (&other != &s && other.inUse && other.sound == sound)
                m->FreeSlot(other);
        m->SetStreamLoop(*sound->m_Stream, (s.mode & kLoopNormal) != 0);
        m->SeekStream(*sound->m_Stream, 0);
    }
    *channel = Channel{static_cast<uint32_t>(i), s.generation, this};
    return kOK;
}

int System::playSound(Sound* sound, bool paused, Channel* channel)
{
    if (!sound)
    {
        if (channel)
            *channel = Channel{};
        return kErrInvalidHandle;
    }
    return claimChannel(sound, nullptr, paused, channel);
}

int System::playDSP(DSP* dsp, bool paused, Channel* channel)
{
    return claimChannel(nullptr, dsp, paused, channel);
}

int System::getDSPClock(uint32_t* hi, uint32_t* lo)
{
    KitMixer* m = m_Mixer.get();
    KIT_LOCK(m);
    if (!m->Live())
        return kErrUninitialized;
    const uint64_t now = m->Now();
    if (hi)
        *hi = static_cast<uint32_t>(now >> 32);
    if (lo)
        *lo = static_cast<uint32_t>(now);
    return kOK;
}

int System::setDebugLevel(int) { return kOK; }

void System::setCallRecording(bool on)
{
    KIT_LOCK(m_Mixer);
    m_Mixer->recording = on;
    m_Mixer->recorded.clear();
}

std::vector<std::string> System::takeRecordedCalls()
{
    KIT_LOCK(m_Mixer);
    std::vector<std::string> out;
    out.swap(m_Mixer->recorded);
    return out;
}

// --- Sound ------------------------------------------------------------------------------

#define KIT_SOUND_CHECK() \
    if (!KitIsLive(this)) \
        return kErrInvalidHandle; \
    KitMixer* m = m_System->m_Mixer.get();                 \
    KIT_LOCK(m);                                           \
    if (!m->Live())                                        \
        return kErrUninitialized;                          \
    if (!m->sounds.count(this))                            \
        return kErrInvalidHandle

int Sound::release()
{
    KIT_SOUND_CHECK();
    bool stillPlayed = false;
    for (KitChannelSlot& s : m->channels)
        if (s.inUse && s.sound == this)
        {
            if (!s.retiring)
                m->StopChannel(s);
            stillPlayed = stillPlayed || (s.inUse && s.sound == this);
        }
    m->sounds.erase(this);
    KitMarkDead(this);
    // What its channels play up to now is mixed first: the sound goes when they end.
    if (stillPlayed)
        m->dyingSounds.push_back(this);
    else
        m->DestroySound(this);
    return kOK;
}

void KitMixer::DestroySound(Sound* sound)
{
    if (sound->m_Stream)
    {
        // The stream thread leaves the decoder before the stream goes (one chunk at most).
        KitStream& st = *sound->m_Stream;
        {
            std::unique_lock<std::mutex> g(st.lock);
            st.dead = true;
            st.changed.wait(g, [&st] { return !st.busy; });
            st.changed.notify_all();
        }
        std::lock_guard<std::mutex> g(streamListLock);
        streams.erase(std::remove(streams.begin(), streams.end(), sound->m_Stream), streams.end());
        streamCount = streams.size();
    }
    KitFreeBytes(sound->m_Samples, kMemorySample);
    delete sound;
}

// After a mix: frees the released sounds no channel plays any more (a retiring channel past
// its end that was not mixed, being in a group outside the tree, ends here too).
void KitMixer::ReapDyingSounds()
{
    if (dyingSounds.empty())
        return;
    for (KitChannelSlot& s : channels)
        if (s.inUse && s.retiring && s.delayEnd <= clock)
            FreeSlot(s);
    for (size_t i = 0; i < dyingSounds.size();)
    {
        Sound* sound = dyingSounds[i];
        const bool played = std::any_of(channels.begin(), channels.end(), [sound](const KitChannelSlot& s) { return s.inUse && s.sound == sound; });
        if (played)
        {
            ++i;
            continue;
        }
        dyingSounds.erase(dyingSounds.begin() + std::ptrdiff_t(i));
        DestroySound(sound);
    }
}

int Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    KIT_SOUND_CHECK();
    if (type)
        *type = m_Type;
    if (format)
        *format = m_Format;
    if (channels)
        *channels = m_Channels;
    if (bits)
        *bits = m_Bits;
    return kOK;
}

int Sound::getDefaults(float* frequency)
{
    KIT_SOUND_CHECK();
    if (frequency)
        *frequency = m_Frequency;
    return kOK;
}

int Sound::getLength(uint32_t* length, int unit)
{
    KIT_SOUND_CHECK();
    if (!length)
        return kErrInvalidParam;
    if (unit == 1)
        *length = static_cast<uint32_t>(std::min<double>(4294967295.0, std::floor(double(m_Frames) * 1000.0 / m_Frequency)));
    else if (unit == 2)
        *length = static_cast<uint32_t>(std::min<uint64_t>(m_Frames, 0xffffffffu));
    else
        return kErrInvalidParam;
    return kOK;
}

int Sound::setMode(uint32_t mode)
{
    KIT_SOUND_CHECK();
    if (mode & (kLoopOff | kLoopNormal))
        m_Mode = (m_Mode & ~uint32_t(kLoopOff | kLoopNormal)) | (mode & (kLoopOff | kLoopNormal));
    if (mode & (kMode2D | kMode3D))
        m_Mode = (m_Mode & ~uint32_t(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    return kOK;
}

int Sound::getMode(uint32_t* mode)
{
    KIT_SOUND_CHECK();
    if (mode)
        *mode = m_Mode;
    return kOK;
}

int Sound::getUserData(void** data)
{
    KIT_SOUND_CHECK();
    if (data)
        *data = m_UserData;
    return kOK;
}

// --- DSP --------------------------------------------------------------------------------

#define KIT_DSP_CHECK() \
    if (!KitIsLive(this)) \
        return kErrInvalidHandle; \
    KitMixer* m = m_System->m_Mixer.get();                 \
    KIT_LOCK(m);                                           \
    if (!m->Live())                                        \
        return kErrUninitialized;                          \
    if (!m->dsps.count(this))                              \
        return kErrInvalidHandle

int DSP::setParameter(int index, float value)
{
    KIT_DSP_CHECK();
    if (m->recording)
    {
        char text[96];
        std::snprintf(text, sizeof text, "setParameter %s %d %.9g", KitEffectName(m_Type), index, double(value));
        m->Record(text);
    }
    if (m_Effect)
        return m_Effect->SetParameter(index, value) ? kOK : kErrInvalidParam;
    if (index < 0 || index > 64)
        return kErrInvalidParam;
    if (m_Parameters.size() <= size_t(index))
        m_Parameters.resize(size_t(index) + 1);
    m_Parameters[size_t(index)] = value;
    return kOK;
}

int DSP::getParameter(int index, float* value)
{
    KIT_DSP_CHECK();
    if (!value)
        return kErrInvalidParam;
    if (m_Effect)
    {
        if (index < 0 || index >= m_Effect->ParameterCount())
            return kErrInvalidParam;
        *value = m_Effect->GetParameter(index);
        return kOK;
    }
    if (index < 0 || size_t(index) >= m_Parameters.size())
        return kErrInvalidParam;
    *value = m_Parameters[size_t(index)];
    return kOK;
}

int DSP::getType(int* type)
{
    KIT_DSP_CHECK();
    if (type)
        *type = m_Type;
    return kOK;
}

int DSP::setBypass(bool bypass)
{
    KIT_DSP_CHECK();
    m_Bypass = bypass;
    return kOK;
}

int DSP::getBypass(bool* bypass)
{
    KIT_DSP_CHECK();
    if (bypass)
        *bypass = m_Bypass;
    return kOK;
}

int DSP::setActive(bool active)
{
    KIT_DSP_CHECK();
    m_Active = active;
    return kOK;
}

int DSP::remove()
{
    KIT_DSP_CHECK();
    m->DetachDSP(this);
    return kOK;
}

int DSP::getUserData(void** data)
{
    KIT_DSP_CHECK();
    if (data)
        *data = m_Description.userdata;
    return kOK;
}

int DSP::release()
{
    // Taking the kit lock waits for a block being mixed: no read of this DSP runs afterwards.
    KIT_DSP_CHECK();
    m->DetachDSP(this);
    for (KitChannelSlot& s : m->channels)
        if (s.inUse && s.generator == this)
            m->FreeSlot(s);
    m->dsps.erase(this);
    KitMarkDead(this);
    delete this;
    return kOK;
}

// --- ChannelGroup -----------------------------------------------------------------------

#define KIT_GROUP_CHECK(g) \
    if (!KitIsLive(g)) \
        return kErrInvalidHandle; \
    KitMixer* m = m_System->m_Mixer.get();                 \
    KIT_LOCK(m);                                           \
    if (!m->Live())                                        \
        return kErrUninitialized;                          \
    if (!m->groups.count(g))                               \
        return kErrInvalidHandle

int ChannelGroup::addGroup(ChannelGroup* child)
{
    KIT_GROUP_CHECK(this);
    if (!child || !m->groups.count(child) || child == m->master)
        return kErrInvalidParam;
    for (ChannelGroup* p = this; p; p = p->m_Parent)
        if (p == child)
            return kErrInvalidParam; // would make a cycle
    if (child->m_Parent)
    {
        std::vector<ChannelGroup*>& v = child->m_Parent->m_Children;
        v.erase(std::remove(v.begin(), v.end(), child), v.end());
    }
    child->m_Parent = this;
    m_Children.push_back(child);
    m->Record("addGroup " + m_Name + " <- " + child->m_Name);
    return kOK;
}

int ChannelGroup::addDSP(DSP* dsp)
{
    KIT_GROUP_CHECK(this);
    if (!dsp || !m->dsps.count(dsp))
        return kErrInvalidHandle;
    m->DetachDSP(dsp);
    m_DSPs.insert(m_DSPs.begin(), dsp);
    dsp->m_Group = this;
    m->Record("addDSP " + m_Name);
    return kOK;
}

int ChannelGroup::setVolume(float volume)
{
    KIT_GROUP_CHECK(this);
    m_Volume = volume;
    return kOK;
}

int ChannelGroup::getVolume(float* volume)
{
    KIT_GROUP_CHECK(this);
    if (volume)
        *volume = m_Volume;
    return kOK;
}

int ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    KIT_GROUP_CHECK(this);
    if (parent)
        *parent = m_Parent;
    return kOK;
}

int ChannelGroup::getDSPHead(DSP** head)
{
    KIT_GROUP_CHECK(this);
    if (head)
        *head = m_DSPs.empty() ? nullptr : m_DSPs.front();
    return kOK;
}

int ChannelGroup::release()
{
    KIT_GROUP_CHECK(this);
    if (this == m->master)
        return kErrInvalidParam;
    m->ReleaseGroup(this);
    return kOK;
}

// --- Channel ----------------------------------------------------------------------------

#define KIT_CHANNEL(slotName)                              \
    if (!system)                                           \
        return kErrInvalidHandle;                          \
    KitMixer* m = system->m_Mixer.get();                   \
    KIT_LOCK(m);                                           \
    if (!m->Live())                                        \
        return kErrUninitialized;                          \
    KitChannelSlot* slotName = m->Slot(*this);             \
    if (!slotName)                                         \
        return kErrInvalidHandle

int Channel::stop()
{
    KIT_CHANNEL(s);
    m->StopChannel(*s);
    return kOK;
}
int Channel::setPaused(bool paused)
{
    KIT_CHANNEL(s);
    m->AddPauseChange(*s, paused);
    return kOK;
}
int Channel::getPaused(bool* paused)
{
    KIT_CHANNEL(s);
    if (paused)
        *paused = s->paused;
    return kOK;
}
int Channel::isPlaying(bool* playing)
{
    KIT_CHANNEL(s);
    if (playing)
        *playing = true;
    return kOK;
}
int Channel::setVolume(float volume)
{
    KIT_CHANNEL(s);
    s->volume = volume; // clamped when mixed
    return kOK;
}
int Channel::setFrequency(float frequency)
{
    KIT_CHANNEL(s);
    s->frequency = frequency; // bounded when mixed
    return kOK;
}
int Channel::getFrequency(float* frequency)
{
    KIT_CHANNEL(s);
    if (frequency)
        *frequency = s->frequency;
    return kOK;
}
int Channel::setPan(float pan)
{
    KIT_CHANNEL(s);
    s->pan = pan;
    return kOK;
}
int Channel::setMute(bool mute)
{
    KIT_CHANNEL(s);
    s->mute = mute;
    return kOK;
}
int Channel::setPriority(int priority)
{
    KIT_CHANNEL(s);
    s->priority = std::clamp(priority, 0, 256);
    return kOK;
}
int Channel::setPosition(uint32_t samples)
{
    KIT_CHANNEL(s);
    if (s->sound && s->sound->m_Stream)
    {
        s->position = 0;
        m->SeekStream(*s->sound->m_Stream, samples);
        return kOK;
    }
    s->position = samples;
    return kOK;
}
int Channel::getPosition(uint32_t* samples)
{
    KIT_CHANNEL(s);
    double position = s->position;
    if (s->sound && s->sound->m_Stream)
    {
        std::lock_guard<std::mutex> g(s->sound->m_Stream->lock);
        position = double(s->sound->m_Stream->Position());
    }
    if (samples)
        *samples = position <= 0 ? 0 : static_cast<uint32_t>(std::min(position, 4294967295.0));
    return kOK;
}
int Channel::setDelay(int which, uint32_t hi, uint32_t lo)
{
    KIT_CHANNEL(s);
    const uint64_t v = (uint64_t(hi) << 32) | lo;
    if (which == 0)
        s->delayStart = v;
    else if (which == 1)
        s->delayEnd = v;
    else
        return kErrInvalidParam;
    return kOK;
}
int Channel::getDelay(int which, uint32_t* hi, uint32_t* lo)
{
    KIT_CHANNEL(s);
    uint64_t v;
    if (which == 0)
        v = s->delayStart;
    else if (which == 1)
        v = s->delayEnd;
    else
        return kErrInvalidParam;
    if (hi)
        *hi = static_cast<uint32_t>(v >> 32);
    if (lo)
        *lo = static_cast<uint32_t>(v);
    return kOK;
}
int Channel::setChannelGroup(ChannelGroup* group)
{
    KIT_CHANNEL(s);
    if (group && !m->groups.count(group))
        return kErrInvalidHandle;
    s->group = group ? group : m->master;
    return kOK;
}
int Channel::setReverbProperties(int, int roomLevel)
{
    KIT_CHANNEL(s);
    s->reverbRoom = std::clamp(roomLevel, -10000, 1000);
    return kOK;
}
int Channel::getReverbProperties(int* directLevel, int* roomLevel)
{
    KIT_CHANNEL(s);
    if (directLevel)
        *directLevel = 0;
    if (roomLevel)
        *roomLevel = s->reverbRoom;
    return kOK;
}
int Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    KIT_CHANNEL(s);
    if (position)
        s->pos = *position;
    if (velocity)
        s->vel = *velocity;
    return kOK;
}
int Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    KIT_CHANNEL(s);
    if (position)
        *position = s->pos;
    if (velocity)
        *velocity = s->vel;
    return kOK;
}
int Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    KIT_CHANNEL(s);
    if (!(minDistance >= 0) || !(maxDistance >= minDistance))
        return kErrInvalidParam;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
    return kOK;
}
int Channel::set3DConeSettings(float inside, float outside, float outsideVolume)
{
    KIT_CHANNEL(s);
    if (!(inside >= 0 && inside <= outside && outside <= 360) || !(outsideVolume >= 0 && outsideVolume <= 1))
        return kErrInvalidParam;
    s->coneInside = inside;
    s->coneOutside = outside;
    s->coneOutsideVolume = outsideVolume;
    return kOK;
}
int Channel::get3DConeSettings(float* inside, float* outside, float* outsideVolume)
{
    KIT_CHANNEL(s);
    if (inside)
        *inside = s->coneInside;
    if (outside)
        *outside = s->coneOutside;
    if (outsideVolume)
        *outsideVolume = s->coneOutsideVolume;
    return kOK;
}
int Channel::get3DConeOrientation(Vector* orientation)
{
    KIT_CHANNEL(s);
    if (orientation)
        *orientation = s->coneOrientation;
    return kOK;
}
int Channel::set3DConeOrientation(const Vector& orientation)
{
    KIT_CHANNEL(s);
    if (!std::isfinite(orientation.x) || !std::isfinite(orientation.y) || !std::isfinite(orientation.z))
        return kErrInvalidFloat;
    s->coneOrientation = orientation;
    return kOK;
}
int Channel::set3DDopplerLevel(float level)
{
    KIT_CHANNEL(s);
    s->dopplerLevel = level;
    return kOK;
}
int Channel::set3DPanLevel(float level)
{
    KIT_CHANNEL(s);
    s->panLevel = level;
    return kOK;
}
int Channel::set3DSpread(float degrees)
{
    KIT_CHANNEL(s);
    s->spread = degrees;
    return kOK;
}
int Channel::setMode(uint32_t mode)
{
    KIT_CHANNEL(s);
    if (mode & (kLoopOff | kLoopNormal))
        s->mode = (s->mode & ~uint32_t(kLoopOff | kLoopNormal)) | (mode & (kLoopOff | kLoopNormal));
    if (mode & (kMode2D | kMode3D))
        s->mode = (s->mode & ~uint32_t(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    if ((mode & (kLoopOff | kLoopNormal)) && s->sound && s->sound->m_Stream)
        m->SetStreamLoop(*s->sound->m_Stream, (s->mode & kLoopNormal) != 0);
    return kOK;
}
int Channel::getCurrentSound(Sound** sound)
{
    KIT_CHANNEL(s);
    if (!sound)
        return kErrInvalidParam;
    *sound = s->sound;
    return s->sound ? kOK : kErrInvalidHandle;
}
int Channel::setUserData(void* data)
{
    KIT_CHANNEL(s);
    s->userData = data;
    return kOK;
}
int Channel::getUserData(void** data)
{
    KIT_CHANNEL(s);
    if (data)
        *data = s->userData;
    return kOK;
}
} // namespace audiokit

// --- Reverb -----------------------------------------------------------------------------

namespace audiokit
{
Reverb::Reverb() = default;
Reverb::~Reverb() = default;
void* Reverb::operator new(size_t size) { return KitAllocObject(size); }
void Reverb::operator delete(void* p) { KitFreeBytes(p, kMemoryOther); }

#define KIT_REVERB_CHECK() \
    if (!KitIsLive(this)) \
        return kErrInvalidHandle; \
    KitMixer* m = m_System->m_Mixer.get();                 \
    KIT_LOCK(m);                                           \
    if (!m->Live())                                        \
        return kErrUninitialized

int Reverb::setActive(bool active)
{
    KIT_REVERB_CHECK();
    m_Active = active;
    m->Record(active ? "reverb setActive 1" : "reverb setActive 0");
    return kOK;
}

int Reverb::getActive(bool* active)
{
    KIT_REVERB_CHECK();
    if (active)
        *active = m_Active;
    return kOK;
}

int Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    KIT_REVERB_CHECK();
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance))
        return kErrInvalidFloat;
    if (position)
    {
        if (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z))
            return kErrInvalidFloat;
        m_Position = *position;
    }
    m_MinDistance = std::max(minDistance, 0.0f);
    m_MaxDistance = std::max(maxDistance, m_MinDistance);
    return kOK;
}

int Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    KIT_REVERB_CHECK();
    if (position)
        *position = m_Position;
    if (minDistance)
        *minDistance = m_MinDistance;
    if (maxDistance)
        *maxDistance = m_MaxDistance;
    return kOK;
}

namespace
{
float KitLimit(float v, float lo, float hi)
{
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}
} // namespace

int Reverb::setProperties(const ReverbProperties* p)
{
    KIT_REVERB_CHECK();
    if (!p)
        return kErrInvalidParam;
    ReverbProperties q = *p;
    q.Room = std::clamp(q.Room, -10000, 0);
    q.RoomHF = std::clamp(q.RoomHF, -10000, 0);
    q.RoomLF = std::clamp(q.RoomLF, -10000, 0);
    q.Reflections = std::clamp(q.Reflections, -10000, 1000);
    q.Reverb = std::clamp(q.Reverb, -10000, 2000);
    q.EnvDiffusion = KitLimit(q.EnvDiffusion, 0, 1);
    q.DecayTime = KitLimit(q.DecayTime, 0.1f, 20);
    q.DecayHFRatio = KitLimit(q.DecayHFRatio, 0.1f, 2);
    q.DecayLFRatio = KitLimit(q.DecayLFRatio, 0.1f, 2);
    q.ReflectionsDelay = KitLimit(q.ReflectionsDelay, 0, 0.3f);
    q.ReverbDelay = KitLimit(q.ReverbDelay, 0, 0.1f);
    q.ModulationTime = KitLimit(q.ModulationTime, 0.04f, 4);
    q.ModulationDepth = KitLimit(q.ModulationDepth, 0, 1);
    q.HFReference = KitLimit(q.HFReference, 20, 20000);
    q.LFReference = KitLimit(q.LFReference, 20, 1000);
    q.Diffusion = KitLimit(q.Diffusion, 0, 100);
    q.Density = KitLimit(q.Density, 0, 100);
    m_Properties = q;
    KitReverbSettings s;
    s.room = float(q.Room);
    s.roomHF = float(q.RoomHF);
    s.roomLF = float(q.RoomLF);
    s.decayTime = q.DecayTime;
    s.decayHFRatio = q.DecayHFRatio;
    s.reflections = float(q.Reflections);
    s.reflectionsDelay = q.ReflectionsDelay;
    s.reverb = float(q.Reverb);
    s.reverbDelay = q.ReverbDelay;
    s.diffusion = q.Diffusion;
    s.density = q.Density;
    s.hfReference = q.HFReference;
    s.lfReference = q.LFReference;
    m_Core->core.Configure(s);
    if (m->recording)
    {
        char text[96];
        std::snprintf(text, sizeof text, "reverb setProperties room %d decay %.9g", q.Room, double(q.DecayTime));
        m->Record(text);
    }
    return kOK;
}

int Reverb::getProperties(ReverbProperties* properties)
{
    KIT_REVERB_CHECK();
    if (properties)
        *properties = m_Properties;
    return kOK;
}

int Reverb::release()
{
    KIT_REVERB_CHECK();
    m->Record("reverb release");
    m->DestroyReverb(this);
    return kOK;
}
} // namespace audiokit
