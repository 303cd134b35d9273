/*
 * Drives an Animator on a fixed timetable: Start fetches the component, and Update counts frames,
 * sets a bool parameter at one frame and logs the current state at a later one.
 */
#include "scripting/samples/SpinSwitch.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
void SpinSwitch_Start(SpinSwitch* self)
{
    self->animator = KyrelEngine::GameObject_GetComponent<KyrelEngine::Animator>(KyrelEngine::Component_get_gameObject(self));
}

void SpinSwitch_Update(SpinSwitch* self)
{
    self->frames += 1;
    // Without an Animator on the object, Update does nothing but count.
    if (self->animator == nullptr)
        return;
    if (self->frames == kSpinSwitchFrame)
        KyrelEngine::Animator_SetBool(self->animator, TalvexStringNew("spin"), true);
    // Both tests compare for equality with a count that is 1 in the first Update, so neither
    // repeats on the next frame; the report comes 50 - 30 = 20 Updates after the switch.
    if (self->frames == kSpinReportFrame)
    {
        // The record's first field: the state's own name hash (its nameHash property is the
        // full path's).
        const KyrelEngine::AnimatorStateInfo state = KyrelEngine::Animator_GetCurrentAnimatorStateInfo(self->animator, 0);
        KyrelEngine::Debug_Log(TalvexString_Concat(KyrelEngine::Object_get_name(KyrelEngine::Component_get_gameObject(self)),
                                                   TalvexStringNew(" state "), TalvexInt32_ToString(state.m_Name)));
    }
}
} // namespace

#include "SpinSwitch.talvex.h"

TALVEX_MORE_OF(SpinSwitch)
{
    TALVEX_METHOD("Start", SpinSwitch_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", SpinSwitch_Update, kTalvexMethodPrivate);
}
