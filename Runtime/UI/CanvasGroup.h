#pragma once
// CanvasGroup: fades a subtree of UI elements (its alpha multiplies into the elements'
// vertices) and carries the flags the scripts read for interaction and raycasts.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"

class Canvas;
class Transform;

namespace UI
{
class CanvasGroup : public Behaviour
{
    REGISTER_CLASS(CanvasGroup, Behaviour, kClassID_CanvasGroup);
    DECLARE_OBJECT_SERIALIZE();
public:
    CanvasGroup(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    // Keeps the alpha in [0, 1].
    void CheckConsistency() override;

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha) { m_Alpha = alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }

    // Tells the subtree "OnCanvasGroupChanged" while the game object is active.
    void NotifyGroupChanged();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

// The product of the enabled groups' alphas from t up to (not including) stop, times start;
// a group that ignores its parents ends the walk without the start value.
float GetGroupAlpha(Transform* t, Transform* stop, float start);
// The groups above the canvas, up to its parent canvas, times the parent's inherited alpha.
float GetInheritedAlpha(Canvas& canvas);
} // namespace UI
