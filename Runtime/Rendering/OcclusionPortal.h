#pragma once
// OcclusionPortal: an opening (a door) of the baked occlusion data that can be opened and
// closed at run time. The renderer scene gives each portal its data knows an index; the
// portal pushes its effective open state to the scene whenever it is loaded or deactivated.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector3.h"

class OcclusionPortal : public Component
{
    REGISTER_CLASS(OcclusionPortal, Component, kClassID_OcclusionPortal);
    DECLARE_OBJECT_SERIALIZE();
public:
    OcclusionPortal(MemLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int operation) override;

    // Open when set so, and always when the portal has no active game object: a portal whose
    // object is gone no longer blocks visibility.
    bool IsOpen() const;
    bool GetOpen() const { return m_Open; }
    // Stores the flag and pushes the effective state to the scene.
    void SetOpen(bool open);

    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }

private:
    void PushState(bool open) const;

    Vector3f m_Center;
    Vector3f m_Size;
    int32_t m_PortalIndex;
    bool m_Open;
};

// OcclusionArea: a box of the scene for the occlusion baking; at run time only its fields.
class OcclusionArea : public Component
{
    REGISTER_CLASS(OcclusionArea, Component, kClassID_OcclusionArea);
    DECLARE_OBJECT_SERIALIZE();
public:
    OcclusionArea(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;

    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    bool GetIsViewVolume() const { return m_IsViewVolume; }

private:
    Vector3f m_Size;
    Vector3f m_Center;
    bool m_IsViewVolume;
};
