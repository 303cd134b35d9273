/*
 * Turns a clip's encoded bytes, held inline or named as a range of a side file, into kit sounds
 * and channels. Transfer fills the fields, AwakeAfterLoad calls LoadSound, and CreateChannel later
 * plays the result. GetSoundMode derives the mode from the current fields, and its kCreateStream
 * bit together with m_UseHardware decides who owns the sounds: m_Sound for samples and hardware
 * streams, m_StreamInstances for software streams, where m_Sound only points at one of the
 * instances.
 */
#include "Runtime/Audio/AudioClip.h"
#include <cctype>
#include <cmath>
#include <cstring>
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(AudioClip)
KYREL_REGISTER_BUILT_CLASS(AudioClip)

namespace
{
// Chooses between the two flag sets GetSoundMode has for streamed inline bytes; a clip with a
// resource path or a plain sample does not depend on it.
bool AudioClipIsCompressedStreamType(int type)
{
    return type == 2 || type == 10 || type == 12 || type == 13 || type == 17 || type == 20 || type == 21 || type == 22;
}
bool AudioClipIsAccurateTimeType(int type)
{
    return type == 10 || type == 12 || type == 13 || type == 17 || type == 21;
}
} // namespace

AudioClip::AudioClip(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Format(0), m_Type(0), m_3D(true), m_UseHardware(false), m_Stream(0), m_Frequency(0), m_Channels(0),
      m_BitsPerSample(0), m_Sound(nullptr), m_LoadState(3)
{
}

AudioClip::~AudioClip()
{
    ReleaseSounds();
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_Format, "m_Format", 16);
    transfer.Transfer(m_Type, "m_Type", 16);
    transfer.Transfer(m_3D, "m_3D", 16);
    transfer.Transfer(m_UseHardware, "m_UseHardware", 16);
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream", 16);
    if constexpr (TransferFunction::kIsReading)
    {
        // A streamed clip of a file with a streamed side file keeps only where its bytes lie
        // there (size, then offset); the stream reads them from the file when it plays.
        CachedReader& reader = transfer.GetCachedReader();
        // GetSoundMode and CreateSound prefer a non-empty path, so one left by an earlier read
        // must not survive when this read finds the bytes inline.
        m_ResourcePath.clear();
        if (m_Stream == 2)
        {
            reader.SetActiveResourceImage(kResourceImageStreamed);
            if (reader.HasActiveResourceImage())
            {
                uint32_t size = 0, offset = 0;
                reader.Read(size);
                reader.Read(offset);
                const StreamedResource resource = reader.GetStreamedResourceInfo(offset, size);
                reader.ClearActiveResourceImage();
                // Bytes left here would make Reload call LoadSound instead of reading the clip
                // from disk again.
                m_AudioData.clear();
                SetResourceRange(std::string(resource.path.c_str()), offset, size);
                return;
            }
            reader.ClearActiveResourceImage();
        }
    }
    // Written inline always: the data builder writes no streamed side file.
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
}

// Only records the range; CreateSound checks it against the file. From here on a non-empty path
// takes precedence over both m_AudioData and m_Stream.
void AudioClip::SetResourceRange(const std::string& path, uint64_t offset, uint64_t size)
{
    m_ResourcePath = path;
    m_ResourceOffset = offset;
    m_ResourceSize = size;
}

// The range comes from the file: one that leaves the side file (or wraps) is refused with an
// error before anything is read, and the clip forgets it.
bool AudioClip::ResourceRangeIsInsideItsFile()
{
    const int64_t length = GetFileLength(m_ResourcePath);
    // A length of zero or below counts as an empty file, and then no range passes, because the
    // size must not be zero.
    const uint64_t fileLength = length > 0 ? uint64_t(length) : 0;
    // The offset is compared with the file length before the subtraction, so the difference cannot
    // wrap. With a file of 1000 bytes and offset 900, size 100 passes and size 200 fails. Both
    // values must also fit 32 bits, since CreateSound narrows them.
    if (m_ResourceSize != 0 && m_ResourceSize <= 0xffffffffu && m_ResourceOffset <= 0xffffffffu && m_ResourceOffset <= fileLength &&
        m_ResourceSize <= fileLength - m_ResourceOffset)
        return true;
    const std::string message = FormatString("The audio data of '%s' lies outside its resource file '%s' (offset %llu, size %llu, file %llu bytes).",
                                             GetName(), m_ResourcePath.c_str(), (unsigned long long)m_ResourceOffset,
                                             (unsigned long long)m_ResourceSize, (unsigned long long)fileLength)
                                    .c_str();
    ErrorStringObject(message.c_str(), GetInstanceID());
    m_ResourcePath.clear();
    return false;
}

IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

void AudioClip::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A clip read on the loading thread gets its sound here too, at its integration on the
    // main thread (the kit's sounds are made on the main thread only): else a level's clip
    // would have none, and a length of 0, until a source first played it.
    LoadSound();
}

// Expects the extension without its dot, in either case: "MP3" gives 13, ".mp3" gives 0. Null and
// unknown extensions give 0 too, which LoadSound later replaces with the type the kit reports.
int AudioClip::GetTypeFromExtension(const char* extension)
{
    std::string e = extension != nullptr ? extension : "";
    for (char& c : e)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (e == "ogg")
        return 14;
    if (e == "mp2" || e == "mp3")
        return 13;
    if (e == "wav")
        return 20;
    if (e == "it")
        return 10;
    if (e == "xm")
        return 21;
    if (e == "s3m")
        return 17;
    if (e == "mod")
        return 12;
    return 0;
}

// A resource path wins over m_Stream, and the accurate-time flag is added last to whichever mode
// was chosen. For a 2D clip of type 13 with m_Stream 2 and no path: 0x400804A | 0xA00 | 0x4000 =
// 0x400CA4A.
uint32_t AudioClip::GetSoundMode() const
{
    const uint32_t base = m_3D ? 0x4008052u : 0x400804Au;
    uint32_t mode;
    if (!m_ResourcePath.empty())
        mode = base | 0x80u;
    else if (m_Stream == 1 || m_Stream == 2)
        mode = base | (AudioClipIsCompressedStreamType(m_Type) ? 0xA00u : 0x880u);
    else
        mode = base | 0x800u;
    if (AudioClipIsAccurateTimeType(m_Type))
        mode |= 0x4000u;
    return mode;
}

audiokit::Sound* AudioClip::CreateSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    audiokit::CreateSoundInfo info;
    info.suggestedsoundtype = m_Type;
    info.format = m_Format;
    info.defaultfrequency = m_Frequency;
    info.numchannels = m_Channels;
    info.userdata = this;
    if (!m_ResourcePath.empty())
    {
        // The started check comes first so that a stopped manager does not cost the clip its
        // range: the range check forgets the path when it fails.
        if (!manager->IsStarted() || !ResourceRangeIsInsideItsFile())
            return nullptr;
        info.length = uint32_t(m_ResourceSize);
        info.fileoffset = uint32_t(m_ResourceOffset);
        return manager->CreateSound(m_ResourcePath.c_str(), info, GetSoundMode(), m_UseHardware);
    }
    if (m_AudioData.empty() || m_AudioData.size() > 0xffffffffu)
        return nullptr;
    const uint32_t mode = GetSoundMode();
    info.length = uint32_t(m_AudioData.size());
    audiokit::Sound* sound = manager->CreateSound(reinterpret_cast<const char*>(m_AudioData.data()), info, mode, m_UseHardware);
    // A sample no longer needs the encoded bytes, and the swap frees their memory where clear()
    // would keep the capacity. A stream keeps them, because CreateChannel may create further
    // sounds from them. After a failure they stay as well.
    if (sound != nullptr && (mode & audiokit::kCreateStream) == 0)
        std::vector<uint8_t>().swap(m_AudioData);
    return sound;
}

// Replaces whatever sounds the clip had, so it can be called repeatedly. On failure m_Sound is
// null and the format fields keep their values.
bool AudioClip::LoadSound()
{
    ReleaseSounds();
    m_Sound = CreateSound();
    if (m_Sound == nullptr)
        return false;
    m_LoadState = 0;
    // Taken before m_Type and m_3D are updated below, so it is the same mode CreateSound just
    // used.
    const uint32_t mode = GetSoundMode();
    // The first sound of a software stream becomes an instance that has not played yet, ready for
    // the first CreateChannel.
    if ((mode & audiokit::kCreateStream) && !m_UseHardware)
        m_StreamInstances.push_back(StreamInstance{m_Sound, audiokit::Channel()});
    int type = 0, format = 0;
    m_Sound->getFormat(&type, &format, &m_Channels, &m_BitsPerSample);
    if (m_Type == 0)
        m_Type = type;
    if (m_Format == 0)
        m_Format = format;
    float frequency = 0;
    m_Sound->getDefaults(&frequency);
    m_Frequency = int(frequency);
    uint32_t soundMode = 0;
    m_Sound->getMode(&soundMode);
    m_3D = (soundMode & audiokit::kMode3D) != 0;
    // A hardware stream is opened here only to learn its format; CreateChannel makes a new sound
    // for each play.
    if (m_UseHardware && (mode & audiokit::kCreateStream))
    {
        m_Sound->release();
        m_Sound = nullptr;
    }
    return true;
}

// While instances exist m_Sound is one of theirs, so releasing it separately would release that
// sound twice.
void AudioClip::ReleaseSounds()
{
    if (!m_StreamInstances.empty())
    {
        for (StreamInstance& instance : m_StreamInstances)
        {
            instance.channel.stop();
            instance.sound->release();
        }
        m_StreamInstances.clear();
    }
    else if (m_Sound != nullptr)
        m_Sound->release();
    m_Sound = nullptr;
}

void AudioClip::Reload()
{
    if (!m_AudioData.empty())
    {
        LoadSound();
        return;
    }
    // Decoded into a sample (its bytes given away) or streamed from its resource file: read
    // again from its serialized file, whose awake makes the sound.
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(this);
}

bool AudioClip::EnsureLoaded()
{
    // Only a clip over a web request waits for its sound at play, and none is made here: an
    // asset's sound was made at its awake, and one that failed then stays silent rather than
    // being tried again at every play.
    return true;
}

// Returns a paused channel, or a null one when nothing could be played. A sample shares one sound
// among its plays, a hardware stream swaps its single sound at each play, and a software stream
// needs a separate sound for each simultaneous play.
audiokit::Channel AudioClip::CreateChannel(AudioSource*)
{
    AudioManager* manager = GetAudioManagerPtr();
    audiokit::Channel channel;
    if (manager == nullptr)
        return channel;
    const uint32_t mode = GetSoundMode();
    if ((mode & audiokit::kCreateStream) == 0)
        channel = manager->PlaySound(m_Sound, true);
    else if (m_UseHardware)
    {
        if (m_Sound != nullptr)
            m_Sound->release();
        m_Sound = CreateSound();
        channel = manager->PlaySound(m_Sound, true);
    }
    else
    {
        bool found = false;
        for (StreamInstance& instance : m_StreamInstances)
        {
            bool playing = false;
            // The call's result decides, not the playing value: an instance is busy as long as its
            // channel still answers with 0.
            const bool busy = !instance.channel.IsNull() && instance.channel.isPlaying(&playing) == 0;
            if (busy)
                continue;
            if (!instance.channel.IsNull())
            {
                // The source that played this instance before may still hold the finished channel,
                // so it gives it up before the sound is played again.
                if (AudioSource* owner = GetSourceOfChannel(instance.channel))
                    owner->ReleaseChannel(instance.channel);
            }
            m_Sound = instance.sound;
            instance.channel = manager->PlaySound(m_Sound, true);
            if (instance.channel.IsNull())
                continue;
            channel = instance.channel;
            found = true;
            break;
        }
        if (!found)
        {
            // No instance was free, so the list grows by one: three overlapping plays leave three
            // instances, and a later play reuses one that has ended. The list shrinks only in
            // ReleaseSounds.
            audiokit::Sound* sound = CreateSound();
            if (sound != nullptr)
            {
                channel = manager->PlaySound(sound, true);
                // Stored even when no channel came back, so that ReleaseSounds still frees the
                // sound.
                m_StreamInstances.push_back(StreamInstance{sound, channel});
                m_Sound = sound;
            }
        }
    }
    // Set3D does not reach the sounds of instances other than the current one, so the channel gets
    // the present setting here.
    if (!channel.IsNull())
        channel.setMode(m_3D ? audiokit::kMode3D : audiokit::kMode2D);
    return channel;
}

// Changes the current sound and the channels of the stream instances at once; sounds created later
// pick the setting up through GetSoundMode.
void AudioClip::Set3D(bool on)
{
    m_3D = on;
    const uint32_t mode = on ? audiokit::kMode3D : audiokit::kMode2D;
    if (m_Sound != nullptr)
        m_Sound->setMode(mode);
    for (StreamInstance& instance : m_StreamInstances)
        instance.channel.setMode(mode);
}

// In seconds: 2500 ms gives 2.5. Without a sound, or when the kit reports an error, the length is
// 0.
float AudioClip::GetLength() const
{
    if (m_Sound == nullptr)
        return 0.0f;
    uint32_t ms = 0;
    if (m_Sound->getLength(&ms, 1) != 0)
        return 0.0f;
    return float(ms) / 1000.0f;
}

// The settings are stored before LoadSound because the mode and the sound info are built from
// them. A type or format of 0 is filled in from what the kit detects.
bool AudioClip::InitFromMemory(const uint8_t* bytes, size_t size, bool is3D, bool hardware, int streamMode, int type, int format)
{
    m_Stream = streamMode;
    m_3D = is3D;
    m_UseHardware = hardware;
    m_Type = type;
    m_Format = format;
    m_AudioData.assign(bytes, bytes + size);
    return LoadSound();
}
