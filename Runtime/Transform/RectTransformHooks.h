#pragma once
// What re-parenting and transform merging need of the UI module's RectTransform (class 224).
// The UI module installs its implementation; until then the default acts as if no UI module
// were present: nothing is recorded beyond the world position and nothing is adjusted.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Transform;

// A RectTransform's state recorded before it changes parent.
struct RectTransformReparentRecord
{
    float rect[4];
    Vector3f worldPosition;
};

class IRectTransformHooks
{
public:
    virtual ~IRectTransformHooks() {}
    // Records the rectangle and the world position before the links change.
    virtual void RecordBeforeReparent(Transform& rectTransform, RectTransformReparentRecord& record) = 0;
    // Under the new parent: updates the rectangle against the recorded one and shifts the
    // anchored position so that the world position is the recorded one.
    virtual void RestoreAfterReparent(Transform& rectTransform, const RectTransformReparentRecord& record) = 0;
    virtual void SetAnchoredPosition(Transform& rectTransform, const Vector2f& position) = 0;
};

// The installed hooks, or the default.
IRectTransformHooks& GetRectTransformHooks();
// Null restores the default.
void SetRectTransformHooks(IRectTransformHooks* hooks);
