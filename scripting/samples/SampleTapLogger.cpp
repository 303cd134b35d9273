/*
 * Turns the frame's touches into log lines and lets the first one that begins trigger a single
 * screen shot, with shotTaken as the memory between Updates.
 */
#include "scripting/samples/SampleTapLogger.h"
#include <cstdio>
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"

namespace
{
void SampleTapLogger_Update(SampleTapLogger* self)
{
    const int32_t count = KyrelEngine::Input_get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const KyrelEngine::Touch touch = KyrelEngine::Input_GetTouch(i);
        char line[96];
        // snprintf cuts a line longer than 95 characters and still terminates it.
        snprintf(line, sizeof(line), "tap %d %d %.1f %.1f", int(touch.m_FingerId), int(touch.m_Phase), double(touch.m_Position.x),
                 double(touch.m_Position.y));
        KyrelEngine::Debug_Log(TalvexStringNew(line));
        // shotName is tested for null before its length is read, and shotTaken is set before the
        // capture, so two touches beginning in one frame ask for one shot.
        if (touch.m_Phase == KyrelEngine::TouchPhase_Began && !self->shotTaken && self->shotName != nullptr && self->shotName->length > 0)
        {
            self->shotTaken = true;
            KyrelEngine::Application_CaptureScreenshot(self->shotName);
        }
    }
}
} // namespace

#include "SampleTapLogger.talvex.h"

TALVEX_MORE_OF(SampleTapLogger)
{
    TALVEX_METHOD("Update", SampleTapLogger_Update, kTalvexMethodPrivate);
}
