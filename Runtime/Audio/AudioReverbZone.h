#pragma once
// AudioReverbZone: one of the kit's 3D reverbs at its game object's position, heard in full
// within its minimum distance of the listener and fading out at its maximum. Its sound is a
// preset's (codes 0 to 26) or its own fields'.
#include "Runtime/Audio/AudioList.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "substitutes/audiokit/AudioKit.h"

class AudioReverbZone : public Behaviour
{
    REGISTER_CLASS(AudioReverbZone, Behaviour, kClassID_AudioReverbZone);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioReverbZone(MemLabel label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void Update() override;

    audiokit::ReverbProperties GetProperties() const;
    void LoadPresetFields();
    void Activate();
    void ApplyToKit();
    void ReleaseReverb();
    audiokit::Reverb* GetReverb() const { return m_KitReverb; }

    float m_MinDistance, m_MaxDistance;
    int32_t m_ReverbPreset;
    int32_t m_Room, m_RoomHF;
    float m_DecayTime, m_DecayHFRatio;
    int32_t m_Reflections;
    float m_ReflectionsDelay;
    int32_t m_Reverb;
    float m_ReverbDelay, m_HFReference, m_RoomRolloffFactor, m_Diffusion, m_Density, m_LFReference;
    int32_t m_RoomLF;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend class AudioManager;
    void SetDefaults();
    audiokit::Reverb* m_KitReverb;
    AudioListNode<AudioReverbZone> m_Node;
};
