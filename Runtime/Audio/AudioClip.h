#pragma once
// AudioClip: the sound asset. It keeps the encoded file (its own bytes), creates the kit sound
// for it through the audio manager and hands paused channels to the sources that play it.
// Streamed assets keep one sound per simultaneous play (stream instances).
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "substitutes/audiokit/AudioKit.h"

class AudioSource;

class AudioClip : public NamedObject
{
    REGISTER_CLASS(AudioClip, NamedObject, kClassID_AudioClip);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioClip(MemLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    bool LoadSound();
    void ReleaseSounds();
    void Reload();
    bool EnsureLoaded();
    audiokit::Sound* CreateSound();
    uint32_t GetSoundMode() const;
    audiokit::Channel CreateChannel(AudioSource* source);
    void Set3D(bool on);
    bool Is3D() const { return m_3D; }
    float GetLength() const;
    int GetFrequency() const { return m_Frequency; }
    int GetChannelCount() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    audiokit::Sound* GetSound() const { return m_Sound; }
    int GetStreamInstanceCount() const { return int(m_StreamInstances.size()); }

    // Stores the settings and the bytes, then loads the sound (also the data builder's and
    // the tests' way to make a clip).
    bool InitFromMemory(const uint8_t* bytes, size_t size, bool is3D, bool hardware, int streamMode, int type, int format);
    const std::vector<uint8_t>& GetAudioData() const { return m_AudioData; }
    int GetType() const { return m_Type; }
    int GetFormat() const { return m_Format; }
    int GetStreamMode() const { return m_Stream; }
    // Data that stays in the serialized file's streamed side file: its path and byte range.
    const std::string& GetResourcePath() const { return m_ResourcePath; }
    void SetResourceRange(const std::string& path, uint64_t offset, uint64_t size);

    static int GetTypeFromExtension(const char* extension);

private:
    struct StreamInstance
    {
        audiokit::Sound* sound;
        audiokit::Channel channel;
    };

    int32_t m_Format;
    int32_t m_Type;
    bool m_3D;
    bool m_UseHardware;
    int32_t m_Stream;
    std::vector<uint8_t> m_AudioData;

    bool ResourceRangeIsInsideItsFile();

    std::string m_ResourcePath;
    uint64_t m_ResourceOffset = 0;
    uint64_t m_ResourceSize = 0;

    int m_Frequency;
    int m_Channels;
    int m_BitsPerSample;
    audiokit::Sound* m_Sound;
    std::vector<StreamInstance> m_StreamInstances;
    int m_LoadState;
};
