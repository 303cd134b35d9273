#pragma once
// AudioListener: the ear of the scene. While enabled it passes its game object's position,
// velocity and orientation to the kit as listener 0, and the filters on its game object become
// the chain of the "FX_IgnoreVol" group.
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    REGISTER_CLASS(AudioListener, AudioBehaviour, kClassID_AudioListener);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioListener(MemLabel label, ObjectCreationMode mode);
    ~AudioListener() override;

    static void InitializeClass();

    void Update() override;
    void FixedUpdate() override;
    void ApplyFilters();
    void ReleaseFilterDSPs();
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend class AudioManager;
    void UpdateAttributes();

    Vector3f m_LastPosition;
    int m_VelocityUpdateMode;
    AudioListNode<AudioListener> m_Node;
};
