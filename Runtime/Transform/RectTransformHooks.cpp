/*
 * Holds the process-wide hooks pointer, which starts at a default object and is never null, so
 * callers use the result without a test.
 */
#include "Runtime/Transform/RectTransformHooks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
class NoRectTransformHooks : public IRectTransformHooks
{
public:
    void RecordBeforeReparent(Transform& rectTransform, RectTransformReparentRecord& record) override
    {
        for (float& value : record.rect)
            value = 0.0f;
        record.worldPosition = rectTransform.GetPosition();
    }
    void RestoreAfterReparent(Transform&, const RectTransformReparentRecord&) override {}
    void SetAnchoredPosition(Transform&, const Vector2f&) override {}
};

NoRectTransformHooks s_NoHooks;
IRectTransformHooks* s_Hooks = &s_NoHooks;
} // namespace

IRectTransformHooks& GetRectTransformHooks()
{
    return *s_Hooks;
}

void SetRectTransformHooks(IRectTransformHooks* hooks)
{
    // The pointer is not owned: installed hooks must stay alive until they are replaced.
    s_Hooks = hooks != nullptr ? hooks : &s_NoHooks;
}
