/*
 * Feeds the position, velocity and axes of one scene object to the kit and hangs that object's
 * filter units on the manager's effects group. Joining the manager seeds the last position and
 * builds the filter chain. After that the manager's frame and fixed passes call Update and
 * FixedUpdate, and only one of the two acts, chosen by whether the object or a parent of it has a
 * Rigidbody. A component added later rebuilds the chain, and the kit's shutdown calls back to
 * release the filter units.
 */
#include "Runtime/Audio/AudioListener.h"
#include <cmath>
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(AudioListener, &AudioListener::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(AudioListener)

namespace
{
void AudioListenerDidAddComponent(Object* receiver, int, const MessagePayload&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

// The result is a unit vector; a direction of length 0.00001 or less gives the zero vector, so
// nothing is divided by almost zero.
Vector3f AudioListenerAxis(const Transform& transform, const Vector3f& axis)
{
    const Vector3f d = transform.TransformDirection(axis);
    const float length = Magnitude(d);
    return length > 0.00001f ? d * (1.0f / length) : Vector3f(0, 0, 0);
}
} // namespace

AudioListener::AudioListener(MemLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0, 0, 0), m_VelocityUpdateMode(0), m_Node(this)
{
}

AudioListener::~AudioListener()
{
    m_Node.Unlink();
}

void AudioListener::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &AudioListenerDidAddComponent, kClassID_Component);
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

void AudioListener::AddToManager()
{
    GameObject* go = GetGameObject();
    // Starting from the current position keeps the first velocity from being measured from the
    // origin or from where the listener last stood when enabled.
    if (go != nullptr && go->GetTransform() != nullptr)
        m_LastPosition = go->GetTransform()->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddListener(*this);
    ApplyFilters();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
    else
        m_Node.Unlink();
}

void AudioListener::Update()
{
    // Zero means not chosen yet. The answer is kept, so a Rigidbody added or removed afterwards
    // does not change which pass serves this listener.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == 2)
        UpdateAttributes();
}

void AudioListener::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == 1)
        UpdateAttributes();
}

void AudioListener::UpdateAttributes()
{
    GameObject* go = GetGameObject();
    Transform* t = go != nullptr ? go->GetTransform() : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (t == nullptr || manager == nullptr)
        return;
    const Vector3f p = t->GetPosition();
    const float dt = GetScriptPlayerServices().GetDeltaTime();
    // Moving 0.5 units in a step of 0.02 seconds gives 25 units per second; a step of zero time
    // gives zero velocity instead of a division by zero.
    const Vector3f v = (p - m_LastPosition) * (dt > 0.0f ? 1.0f / dt : 0.0f);
    manager->SetListenerAttributes(p, v, AudioListenerAxis(*t, Vector3f(0, 0, 1)), AudioListenerAxis(*t, Vector3f(0, 1, 0)));
    m_LastPosition = p;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObject();
    if (manager == nullptr || !manager->IsStarted() || go == nullptr || manager->GetFXIgnoreVolGroup() == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentAtIndex(i);
        audiokit::DSP* dsp = nullptr;
        if (AudioFilter* filter = dynamic_cast<AudioFilter*>(component))
            dsp = filter->GetDSP();
        if (dsp == nullptr)
            if (TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(component))
                dsp = static_cast<audiokit::DSP*>(behaviour->GetAudioFilterDSP());
        if (dsp == nullptr)
            continue;
        // Taking the unit out first lets ApplyFilters run again over units that are already in the
        // chain.
        AudioManager::ReportKitResult(dsp->remove(), GetInstanceID());
        AudioManager::ReportKitResult(manager->GetFXIgnoreVolGroup()->addDSP(dsp), GetInstanceID());
    }
}

// Releases the units of AudioFilter components only; those of script behaviours are cleaned up by
// AudioManager::ShutdownKit itself.
void AudioListener::ReleaseFilterDSPs()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (AudioFilter* filter = dynamic_cast<AudioFilter*>(go->GetComponentAtIndex(i)))
            filter->ReleaseDSP();
}
