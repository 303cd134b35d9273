/*
 * Gives a zone one kit reverb and keeps it in step with the zone's fields and its game object.
 * Enabling creates the reverb on first use, sends it position, distances and sound, and files the
 * zone with the audio manager; after that Update sends only position and distances. Disabling
 * switches the reverb off but keeps it for the next enable, and ReleaseReverb gives it back to the
 * kit. The sound is read through GetProperties, which picks a preset or the zone's own fields, and
 * LoadPresetFields copies that choice back into the fields.
 */
#include "Runtime/Audio/AudioReverbZone.h"
#include <algorithm>
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(AudioReverbZone)
KYREL_REGISTER_BUILT_CLASS(AudioReverbZone)

AudioReverbZone::AudioReverbZone(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_KitReverb(nullptr), m_Node(this)
{
    SetDefaults();
}

AudioReverbZone::~AudioReverbZone()
{
    ReleaseReverb();
    m_Node.Unlink();
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping transfer stops here, as the zone's own fields are plain numbers with no object
    // references among them.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_Reflections, "m_Reflections");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        transfer.Transfer(m_Reverb, "m_Reverb");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

void AudioReverbZone::SetDefaults()
{
    m_MinDistance = 10;
    m_MaxDistance = 15;
    // The code must be set before LoadPresetFields, which reads it to find the record that fills
    // the sound fields.
    m_ReverbPreset = 1;
    LoadPresetFields();
}

void AudioReverbZone::ResetFields()
{
    Super::ResetFields();
    SetDefaults();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Runs after the minimum is fixed, so that the range cannot be inverted: a stored minimum of
    // 20 with a maximum of 15 ends as 20 and 20.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_RoomRolloffFactor = std::clamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
}

audiokit::ReverbProperties AudioReverbZone::GetProperties() const
{
    // Codes 0 to 26 ignore the fields; 27 or -1 finds no record and falls through to them.
    if (const audiokit::ReverbProperties* preset = GetReverbPreset(m_ReverbPreset))
        return *preset;
    // Any other code, negative ones too, is the zone's own setting.
    audiokit::ReverbProperties p{};
    p.Instance = 0;
    p.Environment = -1;
    p.EnvDiffusion = 1.0f;
    p.Room = m_Room;
    p.RoomHF = m_RoomHF;
    p.RoomLF = m_RoomLF;
    p.DecayTime = m_DecayTime;
    p.DecayHFRatio = m_DecayHFRatio;
    p.DecayLFRatio = 1.0f;
    p.Reflections = m_Reflections;
    p.ReflectionsDelay = m_ReflectionsDelay;
    p.Reverb = m_Reverb;
    p.ReverbDelay = m_ReverbDelay;
    p.ModulationTime = 0.25f;
    p.ModulationDepth = 0.0f;
    p.HFReference = m_HFReference;
    p.LFReference = m_LFReference;
    p.Diffusion = m_Diffusion;
    p.Density = m_Density;
    p.Flags = 0x33F;
    return p;
}

void AudioReverbZone::LoadPresetFields()
{
    // For a preset code this overwrites the fields with the preset's values. For any other code
    // GetProperties built the record from these same fields, so those assigned from p come back
    // unchanged.
    const audiokit::ReverbProperties p = GetProperties();
    m_Room = p.Room;
    m_RoomHF = p.RoomHF;
    m_RoomLF = p.RoomLF;
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_Reflections = p.Reflections;
    m_ReflectionsDelay = p.ReflectionsDelay;
    m_Reverb = p.Reverb;
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
    m_RoomRolloffFactor = 0;
}

void AudioReverbZone::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    LoadPresetFields();
    // Sends the loaded values to a reverb that already exists; while there is none the call does
    // nothing.
    ApplyToKit();
}

namespace
{
audiokit::Vector ZonePosition(const AudioReverbZone& zone)
{
    GameObject* go = zone.GetGameObject();
    // A zone without a game object or transform sits at the origin.
    Transform* t = go != nullptr ? go->GetTransform() : nullptr;
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    return audiokit::Vector{p.x, p.y, p.z};
}
} // namespace

void AudioReverbZone::ApplyToKit()
{
    if (m_KitReverb == nullptr)
        return;
    const audiokit::Vector position = ZonePosition(*this);
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
    const audiokit::ReverbProperties properties = GetProperties();
    m_KitReverb->setProperties(&properties);
}

void AudioReverbZone::Activate()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Before the kit has started, AddToManager still files the zone, but it has no reverb until
    // Activate is called again.
    if (manager == nullptr || !manager->IsStarted())
        return;
    if (m_KitReverb == nullptr)
    {
        const int result = manager->GetSystem()->createReverb(&m_KitReverb);
        if (result != 0)
        {
            AudioManager::ReportKitResult(result, GetInstanceID());
            // Null makes the other methods skip the reverb and lets the next Activate try again.
            m_KitReverb = nullptr;
        }
    }
    // Without a reverb these calls have nothing to act on.
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(true);
    ApplyToKit();
    manager->GetSystem()->update();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->release();
    // Null makes a second release do nothing and lets a later Activate create a new reverb.
    m_KitReverb = nullptr;
}

void AudioReverbZone::AddToManager()
{
    Activate();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    // Without a manager to take the zone off its list, the node unlinks itself so that no list
    // keeps pointing at this zone.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(*this);
    else
        m_Node.Unlink();
}

void AudioReverbZone::Update()
{
    if (m_KitReverb == nullptr)
        return;
    const audiokit::Vector position = ZonePosition(*this);
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}
