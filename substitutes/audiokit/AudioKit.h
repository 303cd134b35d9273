#pragma once
// The audio kit stand-in: one system object, sounds, channels, channel groups and DSP units,
// mixed in float by our own software mixer into a null sink, a WAV file or SDL2 audio.
// Every call answers a result code (0 success; texts by audiokit::ErrorString). Channels are
// handles with a generation: a channel whose slot was reused or that ended answers
// kInvalidHandle (36). All calls are safe from any thread: one lock guards the kit's state,
// and the mixer holds it for each block it mixes, so a release returns only when no block
// reads what it frees. See README.md beside this file for the mixing rules.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audiokit
{
enum Result : int
{
    kOK = 0,
    kErrCannotSeek = 20,
    kErrFileEOF = 22,
    kErrFileNotFound = 23,
    kErrFormat = 25,
    kErrInitialization = 29,
    kErrInvalidFloat = 33,
    kErrInvalidHandle = 36,
    kErrInvalidParam = 37,
    kErrMemory = 43,
    kErrNotReady = 54,
    kErrOutputCreate = 60,
    kErrChannelAlloc = 16,
    kErrUninitialized = 81,
    kErrSpeakerMode = 80,
};
const char* ErrorText(int code); // every text ends in a blank; above 95 "Unknown error. "

// Sound mode bits.
enum : uint32_t
{
    kLoopOff = 0x1,
    kLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kSoftware = 0x40,
    kCreateStream = 0x80,
    kCreateSample = 0x100,
    kCreateCompressed = 0x200,
    kOpenUser = 0x400,
    kOpenMemory = 0x800,
    kOpenRaw = 0x1000,
    kAccurateTime = 0x4000,
    kMPEGSearch = 0x8000,
    kUnicode = 0x1000000,
    kIgnoreTags = 0x2000000,
    kCustomRolloff3D = 0x4000000,
    kOpenMemoryPoint = 0x10000000,
};

// Sound types the stand-in decodes (through libsndfile); the tracker types 10, 12, 17, 21 and
// the hardware decoder type 24 answer kErrFormat.
enum SoundType : int
{
    kTypeUnknown = 0, kTypeAIFF = 2, kTypeIT = 10, kTypeMOD = 12, kTypeMPEG = 13, kTypeOGG = 14,
    kTypeRaw = 16, kTypeS3M = 17, kTypeWAV = 20, kTypeXM = 21, kTypeAudioQueue = 24,
};
enum SoundFormat : int { kFormatNone = 0, kFormatPCM8 = 1, kFormatPCM16 = 2, kFormatPCM24 = 3, kFormatPCM32 = 4, kFormatFloat = 5 };

enum OutputKind : int { kOutputNoSound = 0, kOutputWav = 1, kOutputSDL = 2 };

// How the next System::init outputs: by default there is no driver (the engine then picks
// the no-sound output). Set by the player before the audio manager starts.
void SetDefaultOutput(OutputKind kind, const std::string& wavPath = std::string());
OutputKind GetDefaultOutput();

// Memory callbacks for the kit's own memory; the type tells what a block holds: 1 stream file
// buffers, 2 stream decode buffers, 4 sample data, 8 DSP (mix) buffers, 0 anything else. A
// block is freed with the type it was allocated with. Refused (29) while a system exists, so
// no block is ever freed by other callbacks than allocated it.
enum MemoryType : unsigned
{
    kMemoryOther = 0,
    kMemoryStreamFile = 1,
    kMemoryStreamDecode = 2,
    kMemorySample = 4,
    kMemoryDSPBuffer = 8,
};
using AllocCallback = void* (*)(unsigned size, unsigned type);
using ReallocCallback = void* (*)(void* ptr, unsigned size, unsigned type);
using FreeCallback = void (*)(void* ptr, unsigned type);
int Memory_Initialize(AllocCallback alloc, ReallocCallback realloc, FreeCallback free);

struct Vector { float x = 0, y = 0, z = 0; };

// The built-in DSP unit types of createDSPByType (README.md lists their parameters); other
// types make a unit that passes the signal.
enum DSPType : int
{
    kDSPLowPass = 3,
    kDSPHighPass = 5,
    kDSPEcho = 6,
    kDSPDistortion = 8,
    kDSPChorus = 12,
    kDSPSFXReverb = 17,
};

// A reverb's properties: levels in millibels, times in seconds, references in hertz,
// diffusion and density in percent. The kit limits each field to its range when it is set.
struct ReverbProperties
{
    int Instance;
    int Environment; // -1 none
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned Flags;
};

class System;
class Reverb;
class KitEffect;
class Sound;
class ChannelGroup;
class DSP;
struct KitStream;
struct DSPState
{
    DSP* instance = nullptr;
};

// A channel: a slot index and the slot's generation when it was handed out.
struct Channel
{
    uint32_t index = 0;
    uint32_t generation = 0; // 0: no channel
    System* system = nullptr;
    bool IsNull() const { return generation == 0; }
    bool operator==(const Channel&) const = default;

    int stop();
    int setPaused(bool paused);
    int getPaused(bool* paused);
    int isPlaying(bool* playing);
    int setVolume(float volume);
    int setFrequency(float frequency);
    int getFrequency(float* frequency);
    int setPan(float pan);
    int setMute(bool mute);
    int setPriority(int priority);
    int setPosition(uint32_t samples);
    int getPosition(uint32_t* samples);
    int setDelay(int which, uint32_t hi, uint32_t lo); // which: 0 start, 1 end (DSP clock)
    int getDelay(int which, uint32_t* hi, uint32_t* lo);
    int setChannelGroup(ChannelGroup* group);
    // The channel's send to the 3D reverbs: a room level above -10000 millibels feeds them.
    int setReverbProperties(int directLevel, int roomLevel);
    int getReverbProperties(int* directLevel, int* roomLevel);
    int set3DAttributes(const Vector* position, const Vector* velocity);
    int get3DAttributes(Vector* position, Vector* velocity);
    int set3DMinMaxDistance(float minDistance, float maxDistance);
    int set3DConeSettings(float inside, float outside, float outsideVolume);
    int get3DConeSettings(float* inside, float* outside, float* outsideVolume);
    int set3DConeOrientation(const Vector& orientation);
    int get3DConeOrientation(Vector* orientation);
    int set3DDopplerLevel(float level);
    int set3DPanLevel(float level);
    int set3DSpread(float degrees);
    int setMode(uint32_t mode);
    int getCurrentSound(Sound** sound);
    int setUserData(void* data);
    int getUserData(void** data);
};

// The extended information record of createSound.
struct CreateSoundInfo
{
    int cbsize = 216;
    uint32_t length = 0;      // bytes of memory data, or of the file range
    uint32_t fileoffset = 0;  // start of the file range
    int numchannels = 0;      // raw data
    int defaultfrequency = 0; // raw data
    int format = 0;           // raw data
    int decodebuffersize = 0;
    int suggestedsoundtype = 0;
    int audioqueuepolicy = 0;
    void* userdata = nullptr;
};

// A DSP description for createDSP: the read callback processes length frames of
// channels-interleaved floats. The output has the input's layout and arrives holding a copy
// of the input, so a callback that writes nothing passes the signal.
using DSPReadCallback = int (*)(DSPState* state, float* in, float* out, unsigned length, int inchannels, int outchannels);
struct DSPDescription
{
    char name[32] = {};
    int channels = 0;
    DSPReadCallback read = nullptr;
    void* userdata = nullptr;
};

using RolloffCallback = float (*)(Channel channel, float distance);
// The engine's time in seconds (see System::setOutputClock).
using OutputClockCallback = double (*)();
using SystemCallback = int (*)(System* system, int kind);
// A streamed sound's data failed while it played (code and the sound's user data); called
// from System::update, once per sound.
using StreamErrorCallback = void (*)(System* system, int code, void* soundUserData);

class Sound
{
public:
    int release();
    int getFormat(int* type, int* format, int* channels, int* bits);
    int getDefaults(float* frequency);
    int getLength(uint32_t* length, int unit); // unit 1 milliseconds, 2 PCM samples
    int setMode(uint32_t mode);
    int getMode(uint32_t* mode);
    int getUserData(void** data);

    static void* operator new(size_t size);
    static void operator delete(void* p);

private:
    friend class System;
    friend struct Channel;
    friend struct KitMixer;
    System* m_System = nullptr;
    // A sound made with kCreateStream keeps its decoder here instead of samples: the system's
    // stream thread decodes it ahead into a bounded ring the mixer plays from.
    std::shared_ptr<KitStream> m_Stream;
    float* m_Samples = nullptr; // interleaved
    uint64_t m_Frames = 0;
    int m_Channels = 0;
    int m_Type = 0;
    int m_Format = 0;
    int m_Bits = 0;
    float m_Frequency = 44100;
    uint32_t m_Mode = 0;
    void* m_UserData = nullptr;
};

class DSP
{
public:
    // A built-in unit limits the value to the parameter's range (NaN: its default); an index
    // the unit does not have answers 37.
    int setParameter(int index, float value);
    int getParameter(int index, float* value);
    int getType(int* type);
    int setBypass(bool bypass);
    int getBypass(bool* bypass);
    int setActive(bool active);
    int remove();
    int getUserData(void** data);
    int release();

    static void* operator new(size_t size);
    static void operator delete(void* p);

private:
    friend class System;
    friend class ChannelGroup;
    friend struct KitMixer;
    System* m_System = nullptr;
    DSPDescription m_Description;
    int m_Type = -1; // createDSPByType; -1 custom
    bool m_Bypass = false;
    bool m_Active = true;
    ChannelGroup* m_Group = nullptr; // where it is attached
    std::vector<float> m_Parameters;
    std::unique_ptr<KitEffect> m_Effect; // a built-in unit's processing
};

// A 3D reverb: every channel whose room level is above -10000 feeds the reverb bus; an active
// reverb adds its wet signal at full level while the listener is within its minimum distance,
// falling linearly to none at its maximum.
class Reverb
{
public:
    int setActive(bool active);
    int getActive(bool* active);
    int set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    int get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
    int setProperties(const ReverbProperties* properties);
    int getProperties(ReverbProperties* properties);
    int release();

    static void* operator new(size_t size);
    static void operator delete(void* p);
    ~Reverb();

private:
    friend class System;
    friend struct KitMixer;
    Reverb();
    System* m_System = nullptr;
    bool m_Active = false;
    Vector m_Position;
    float m_MinDistance = 0, m_MaxDistance = 0;
    ReverbProperties m_Properties{};
    struct KitReverbCoreHolder;
    std::unique_ptr<KitReverbCoreHolder> m_Core;
};

class ChannelGroup
{
public:
    int addGroup(ChannelGroup* child);
    int addDSP(DSP* dsp); // at the head of the chain: runs first
    int setVolume(float volume);
    int getVolume(float* volume);
    int getParentGroup(ChannelGroup** parent);
    int getDSPHead(DSP** head);
    int release();
    const std::string& name() const { return m_Name; }

    static void* operator new(size_t size);
    static void operator delete(void* p);

private:
    friend class System;
    friend class DSP;
    friend struct Channel;
    friend struct KitMixer;
    System* m_System = nullptr;
    std::string m_Name;
    float m_Volume = 1;
    ChannelGroup* m_Parent = nullptr;
    std::vector<ChannelGroup*> m_Children;
    std::vector<DSP*> m_DSPs; // processing order
};

struct KitMixer;
struct KitChannelSlot;

class System
{
public:
    ~System();
    int init(int maxChannels, unsigned flags, void* driverData);
    int close();
    int release(); // deletes the system
    int update();
    // The engine's time in seconds: update mixes the time-driven outputs (no sound, WAV) up
    // to it, whole blocks, and returns when they are mixed.
    int setOutputTime(double seconds);
    // Where the time-driven outputs read the engine's time between updates: a channel that
    // starts, stops, pauses or resumes, or whose sound is released, does so at the frame of
    // that time (or of the last setOutputTime, if later), sample exact, and getDSPClock
    // answers that frame. Without it, the last setOutputTime's. Null to unset.
    int setOutputClock(OutputClockCallback clock);
    int setOutput(int output);
    int getNumDrivers(int* count);
    int getDriver(int* driver);
    int setDriver(int driver);
    int getDriverCaps(int driver, int* caps, int* speakerMode);
    int setSpeakerMode(int mode);
    int setDSPBufferSize(unsigned length, int count);
    int getDSPBufferSize(unsigned* length, int* count);
    int getSoftwareFormat(int* rate, int* outputChannels, int* maxInputChannels);
    int setStreamBufferSize(unsigned size, int unit);
    int setCallback(SystemCallback callback);
    int setStreamErrorCallback(StreamErrorCallback callback);
    int set3DRolloffCallback(RolloffCallback callback);
    int set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    int set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward, const Vector* up);
    int createSound(const char* nameOrData, uint32_t mode, CreateSoundInfo* info, Sound** sound);
    int createDSPByType(int type, DSP** dsp);
    int createDSP(const DSPDescription* description, DSP** dsp);
    int createChannelGroup(const char* name, ChannelGroup** group);
    int createReverb(Reverb** reverb);
    int getMasterChannelGroup(ChannelGroup** group);
    int playSound(Sound* sound, bool paused, Channel* channel);
    int playDSP(DSP* dsp, bool paused, Channel* channel);
    int getDSPClock(uint32_t* hi, uint32_t* lo);
    int setDebugLevel(int level);

    // For tests: waits until every stream has decoded as far ahead as its ring allows (or
    // ended, or failed).
    void waitForStreams();
    // For tests and benchmarks: the blocks the mixer rendered. A block in which nothing could
    // sound is not rendered: the clock passes it (and the WAV output gets its silence).
    uint64_t getRenderedBlockCount();

    // For tests: every wiring and creation call as text ("addGroup FX_IgnoreVol <- FX_UseVol",
    // "createSound type 24 -> 25", ...), when recording is on.
    void setCallRecording(bool on);
    std::vector<std::string> takeRecordedCalls();

private:
    friend int System_Create(System** system);
    friend struct Channel;
    friend class Sound;
    friend class DSP;
    friend class ChannelGroup;
    friend class Reverb;
    friend struct KitMixer;
    System();
    int claimChannel(Sound* sound, DSP* dsp, bool paused, Channel* channel);
    std::unique_ptr<KitMixer> m_Mixer;
};

int System_Create(System** system);
} // namespace audiokit
