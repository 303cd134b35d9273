/*
 * Turns the host's touch events into a touch table per frame, emulates a mouse from it and stores
 * sensor values. ProcessTouchEvents writes the live table during a frame; UpdateTouchFrame
 * finishes the phases, copies the live table to the reported one, advances s_InputFrame and feeds
 * the averaged touches to the InputManager and the event queue. GetTouch and the touch counts read
 * the reported copy, so they do not see a half-collected frame. InitializeTouchInput has to run
 * first. Acceleration samples go through a list under InputMutex, while the other sensor values
 * are overwritten in place.
 */
#include "Runtime/Input/TouchInput.h"
#include <atomic>
#include <cfloat>
#include <set>
#include <vector>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Indexed by slot: a touch keeps its slot while it lasts. s_LiveCount is one past the highest slot
// in use, so slots below it can be free.
TouchRecord s_LiveTouches[kMaxTouchCount];
uint32_t s_LiveCount = 0;
TouchRecord s_ReportedTouches[kMaxTouchCount];
uint32_t s_ReportedCount = 0;
// Read on the motion queue's thread when a sample arrives.
std::atomic<uint32_t> s_InputFrame{0};
std::set<const void*> s_IgnoredViews;
std::set<const void*> s_EngineCoordinateViews;

Mutex& InputMutex()
{
    static Mutex* mutex = new Mutex();
    return *mutex;
}
std::vector<AccelerationSample> s_AccelerationSamples;
float s_LastAcceleration[3] = {0, 0, 0};
double s_LastAccelerationTime = 0.0;
uint32_t s_LastSampleFrame = 0;

// The w of 1 makes the attitude an identity rotation until the host sends one.
SensorValues MakeSensorDefaults()
{
    SensorValues values{};
    values.attitude[3] = 1.0f;
    return values;
}
SensorValues s_Sensors = MakeSensorDefaults();

uint32_t s_PreviousActiveCount = 0;
float s_PreviousAverage[2] = {0, 0};
bool s_PreviousButton[2] = {false, false};

void (*s_GameControllerUpdate)() = nullptr;

// 3 and 4 both finish a touch. Elsewhere 0 starts one, 2 marks one without an event in the frame,
// and an event with 1 replaces 2.
bool IsEndPhase(int phase)
{
    return phase == 3 || phase == 4;
}

// Records are stamped with the frame that handled them, and UpdateTouchFrame then adds one to the
// counter. A touch stamped 7 is reported while the counter is 8; at 9 an ended touch, no longer
// stamped, drops out even if its record is still in the table.
bool IsReported(const TouchRecord& record, uint32_t frame)
{
    return record.hasTouch && record.lastFrame == frame - 1;
}

bool ContainsTouch(const HostTouch* touches, int count, int identifier)
{
    for (int i = 0; i < count; ++i)
        if (touches[i].identifier == identifier)
            return true;
    return false;
}

void ResetRecord(TouchRecord& record, int phase)
{
    record.deltaPosition[0] = record.deltaPosition[1] = 0.0f;
    record.deltaTime = 0.0f;
    record.tapCount = 0;
    record.phase = phase;
    record.deferredEndPhase = 0;
}

// Finds the touch's record or takes the lowest free slot. Null means that all kMaxTouchCount slots
// are taken, and the caller then drops the event.
TouchRecord* FindSlot(const HostTouch& touch, uint32_t frame)
{
    for (uint32_t i = 0; i < s_LiveCount; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        // Records that have ended or whose end is deferred are passed over, so an identifier used
        // again in the same frame gets its own slot and the old end is still reported.
        if (!record.hasTouch || record.touch != touch.identifier || IsEndPhase(record.deferredEndPhase))
            continue;
        if (record.lastFrame >= frame && IsEndPhase(record.phase))
            continue;
        return &record;
    }
    for (uint32_t i = 0; i < kMaxTouchCount; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        if (record.hasTouch)
            continue;
        record.hasTouch = true;
        record.touch = touch.identifier;
        if (s_LiveCount < i + 1)
            s_LiveCount = i + 1;
        return &record;
    }
    return nullptr;
}

InputEvent MakeMouseEventFromInput(const InputManager& input)
{
    InputEvent event;
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    // Flips y to count from the top: with a height of 100, a mouse y of 80 becomes 20.
    event.mousePosition = Vector2f(input.GetMousePosition().x, height - input.GetMousePosition().y);
    event.delta = Vector2f(input.GetMouseDelta()[0], input.GetMouseDelta()[1]);
    event.pressure = 1.0f;
    event.clickCount = 1;
    // The largest tap count among the first active-count reported touches.
    const uint32_t active = GetActiveTouchCount();
    const uint32_t frame = s_InputFrame;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < s_ReportedCount && seen < active; ++i)
    {
        const TouchRecord& record = s_ReportedTouches[i];
        if (!IsReported(record, frame))
            continue;
        ++seen;
        if (record.tapCount > event.clickCount)
            event.clickCount = record.tapCount;
    }
    return event;
}

void QueueMouseButtonEvent(const InputManager& input, int button, bool pressed)
{
    InputEvent event = MakeMouseEventFromInput(input);
    event.button = button;
    event.type = pressed ? kInputEventMouseDown : kInputEventMouseUp;
    GetInputEventQueue().QueueEvent(event);
    // The second release lies at FLT_MAX, off the screen, and is queued after the one at the
    // finger's position.
    if (!pressed)
    {
        InputEvent away;
        away.type = kInputEventMouseUp;
        away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
        GetInputEventQueue().QueueEvent(away);
    }
}

// Movement is queued before button changes, so a new touch first moves the pointer to its place
// and then presses. pressed[2] is not read: the third button reaches the key states alone.
void QueueMouseEventsFromTouches(const InputManager& input, const bool pressed[3])
{
    const float* d = input.GetMouseDelta();
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3] > 1e-6f)
    {
        InputEvent event = MakeMouseEventFromInput(input);
        event.type = kInputEventMouseMove;
        event.button = 0;
        // A drag needs the button down in this frame and the one before; when both buttons
        // qualify, button 1 wins.
        if (pressed[0] && s_PreviousButton[0])
            event.type = kInputEventMouseDrag;
        if (pressed[1] && s_PreviousButton[1])
        {
            event.type = kInputEventMouseDrag;
            event.button = 1;
        }
        GetInputEventQueue().QueueEvent(event);
    }
    for (int button = 0; button < 2; ++button)
        if (pressed[button] != s_PreviousButton[button])
        {
            QueueMouseButtonEvent(input, button, pressed[button]);
            s_PreviousButton[button] = pressed[button];
        }
}

// Active touches press mouse buttons by count, not by slot: two touches hold buttons 0 and 1. The
// position is the average of the reported touches, including those that ended this frame, so a
// release still has a place. Touches at (10, 20) and (30, 40) give (20, 30).
void UpdateMouseFromTouches()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const uint32_t active = GetActiveTouchCount();
    bool pressed[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        pressed[i] = i < active;
        // When the setting is off, only the key states are skipped; the mouse events below are
        // still queued.
        if (!input->GetSimulateMouseWithTouches())
            continue;
        // Releases only buttons that the last frame's touches covered, leaving others alone. Going
        // from 3 touches to 1 releases buttons 1 and 2.
        if (i < active)
            input->SetKeyState(kFirstMouseButtonKey + int(i), true);
        else if (i < s_PreviousActiveCount)
            input->SetKeyState(kFirstMouseButtonKey + int(i), false);
    }
    s_PreviousActiveCount = active;

    // The reported touches in slot order, as GetTouch walks them, in one pass.
    const uint32_t frame = s_InputFrame;
    uint32_t count = 0;
    float sum[2] = {0.0f, 0.0f};
    for (uint32_t i = 0; i < s_ReportedCount; ++i)
    {
        const TouchRecord& record = s_ReportedTouches[i];
        if (!IsReported(record, frame))
            continue;
        sum[0] += record.position[0];
        sum[1] += record.position[1];
        ++count;
    }
    if (count > 0)
    {
        const float scale = 1.0f / float(count);
        const float average[2] = {sum[0] * scale, sum[1] * scale};
        input->SetMousePosition(Vector2f(average[0], average[1]));
        input->SetMouseDelta(average[0] - s_PreviousAverage[0], average[1] - s_PreviousAverage[1], 0.0f, 0.0f);
        s_PreviousAverage[0] = average[0];
        s_PreviousAverage[1] = average[1];
    }
    QueueMouseEventsFromTouches(*input, pressed);
}

void SeamTouchUpdate(int, const HostTouch* changed, int changedCount, const HostTouch* all, int allCount)
{
    ProcessTouchEvents(changed, changedCount, all, allCount);
}
} // namespace

namespace
{
void ScreenSize(float* width, float* height)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    *width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    *height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

// Stretches a view point onto the screen and flips y. On a 200 by 100 screen, point (25, 10) of a
// 100 by 50 view gives (50, 80).
void LocationToScreen(float width, float height, float boundsWidth, float boundsHeight, float x, float y, float* outX, float* outY)
{
    // A view without area has no points to stretch onto the screen.
    if (!(boundsWidth > 0.0f) || !(boundsHeight > 0.0f))
    {
        *outX = 0.0f;
        *outY = 0.0f;
        return;
    }
    *outX = width * x / boundsWidth;
    *outY = height * (1.0f - y / boundsHeight);
}
} // namespace

void TouchLocationToScreen(float boundsWidth, float boundsHeight, float x, float y, float* outX, float* outY)
{
    float width, height;
    ScreenSize(&width, &height);
    LocationToScreen(width, height, boundsWidth, boundsHeight, x, y, outX, outY);
}

void InitializeTouchInput()
{
    // Starting at 1 keeps the frame - 1 in IsReported from wrapping below zero.
    s_InputFrame = 1;
    ResetTouchTable();
    ClearAccelerationSamples();
    s_PreviousActiveCount = 0;
    s_PreviousAverage[0] = s_PreviousAverage[1] = 0.0f;
    s_PreviousButton[0] = s_PreviousButton[1] = false;
}

// Setting the counts to 0 is enough to hide old reported records. fingerId is given here alone, so
// it equals the slot index from then on, and phase 4 makes a free slot count as ended.
void ResetTouchTable()
{
    s_LiveCount = 0;
    s_ReportedCount = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        record = TouchRecord{};
        record.fingerId = i;
        record.phase = 4;
    }
}

void ProcessTouchEvents(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount)
{
    const uint32_t frame = s_InputFrame;
    float screenWidth, screenHeight;
    ScreenSize(&screenWidth, &screenHeight);
    // Frees ended touches last stamped in an earlier frame, then trims free slots from the top.
    // One that ended in this frame has to stay until UpdateTouchFrame copies it.
    for (uint32_t i = 0; i < s_LiveCount; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        if (record.lastFrame < frame && (!record.hasTouch || IsEndPhase(record.phase)))
            record.hasTouch = false;
    }
    while (s_LiveCount > 0 && !s_LiveTouches[s_LiveCount - 1].hasTouch)
        --s_LiveCount;

    for (int t = 0; t < changedCount; ++t)
    {
        const HostTouch& touch = changed[t];
        if (!s_IgnoredViews.empty() && s_IgnoredViews.count(touch.view) != 0)
            continue;
        TouchRecord* slot = FindSlot(touch, frame);
        if (slot == nullptr)
            continue;
        TouchRecord& record = *slot;
        // A start, or the first event of a frame, restarts the sums and sets the phase. Later
        // events add to the sums and change the phase only from 2 to 1 or to an end, so a start
        // stays visible as 0 for its whole frame.
        const int phase = touch.phase;
        if (phase == 0)
        {
            record.timestamp = float(touch.timestamp);
            ResetRecord(record, 0);
        }
        else if (record.lastFrame < frame)
            ResetRecord(record, phase);
        else if (IsEndPhase(phase))
        {
            // An end in the frame the touch began waits for the next frame, so its start is seen.
            if (record.phase == 0)
                record.deferredEndPhase = phase;
            else
                record.phase = phase;
        }
        else if (phase == 1 && record.phase == 2)
            record.phase = 1;

        const bool engineView = !s_EngineCoordinateViews.empty() && s_EngineCoordinateViews.count(touch.view) != 0;
        const float boundsW = engineView ? touch.engineViewWidth : touch.viewWidth;
        const float boundsH = engineView ? touch.engineViewHeight : touch.viewHeight;
        const float lx = engineView ? touch.engineX : touch.x;
        const float ly = engineView ? touch.engineY : touch.y;
        const float qx = engineView ? touch.enginePreviousX : touch.previousX;
        const float qy = engineView ? touch.enginePreviousY : touch.previousY;
        float previous[2];
        LocationToScreen(screenWidth, screenHeight, boundsW, boundsH, lx, ly, &record.position[0], &record.position[1]);
        LocationToScreen(screenWidth, screenHeight, boundsW, boundsH, qx, qy, &previous[0], &previous[1]);
        record.rawPosition[0] = lx;
        record.rawPosition[1] = ly;
        record.deltaPosition[0] += record.position[0] - previous[0];
        record.deltaPosition[1] += record.position[1] - previous[1];
        record.tapCount = touch.tapCount;
        // After a start the record already holds this event's time, so the interval is about 0.
        // Events at 2.00 and 2.25 after one at 1.75 add up to 0.5; one that is out of order adds
        // nothing.
        const double interval = touch.timestamp - double(record.timestamp);
        record.deltaTime += interval > 0.0 ? float(interval) : 0.0f;
        record.lastFrame = frame;
        if (record.deltaTime < 0.0f)
            record.deltaTime = 0.0f;
        const float stamp = float(touch.timestamp);
        record.timestamp = stamp > 0.0f ? stamp : 0.0f;
    }

    for (uint32_t i = 0; i < s_LiveCount; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        // An ended touch may already be gone from the host's list, and a deferred end is still to
        // be reported, so neither counts as stale.
        if (!record.hasTouch || IsEndPhase(record.phase) || IsEndPhase(record.deferredEndPhase))
            continue;
        if (!ContainsTouch(all, allCount, record.touch))
        {
            // Without this, UpdateTouchFrame would go on marking the lost touch as 2 and it would
            // keep its slot.
            record.phase = 4;
            ErrorString("Stale touch detected!");
        }
    }
}

void UpdateTouchFrame()
{
    const uint32_t frame = s_InputFrame;
    const uint32_t count = s_LiveCount;
    for (uint32_t i = 0; i < count; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        // A touch that starts and ends in frame 5 is reported as 0 first; in frame 6 this loop
        // gives it its end phase and stamps it, so the end is reported too. It has to run before
        // the next loop, which would otherwise stamp the record first and put the end off for
        // good.
        if (record.lastFrame < frame && record.hasTouch && !IsEndPhase(record.phase) && IsEndPhase(record.deferredEndPhase))
        {
            record.phase = record.deferredEndPhase;
            record.deferredEndPhase = 0;
            record.deltaPosition[0] = record.deltaPosition[1] = 0.0f;
            record.lastFrame = frame;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        TouchRecord& record = s_LiveTouches[i];
        if (record.lastFrame < frame && record.hasTouch && !IsEndPhase(record.phase))
        {
            // The stamp below keeps a held touch reported although no event came for it.
            record.phase = 2;
            record.deltaPosition[0] = record.deltaPosition[1] = 0.0f;
            record.lastFrame = frame;
        }
    }
    s_ReportedCount = count;
    for (uint32_t i = 0; i < count; ++i)
        s_ReportedTouches[i] = s_LiveTouches[i];
    // Has to come before UpdateMouseFromTouches, whose IsReported test looks for records stamped
    // one frame back.
    s_InputFrame = frame + 1;
    UpdateMouseFromTouches();
    if (s_GameControllerUpdate != nullptr)
        s_GameControllerUpdate();
}

uint32_t GetTouchCount()
{
    const uint32_t frame = s_InputFrame;
    uint32_t count = 0;
    for (uint32_t i = 0; i < s_ReportedCount; ++i)
        if (IsReported(s_ReportedTouches[i], frame))
            ++count;
    return count;
}

// index counts reported records, not slots: with slots 0 and 2 reported, index 1 gives slot 2,
// whose fingerId is 2. Past the last one it returns false and leaves out unchanged.
bool GetTouch(uint32_t index, TouchValue& out)
{
    const uint32_t frame = s_InputFrame;
    uint32_t match = 0;
    for (uint32_t i = 0; i < s_ReportedCount; ++i)
    {
        const TouchRecord& record = s_ReportedTouches[i];
        if (!IsReported(record, frame))
            continue;
        if (match++ != index)
            continue;
        out.fingerId = record.fingerId;
        out.position[0] = record.position[0];
        out.position[1] = record.position[1];
        out.rawPosition[0] = record.rawPosition[0];
        out.rawPosition[1] = record.rawPosition[1];
        out.deltaPosition[0] = record.deltaPosition[0];
        out.deltaPosition[1] = record.deltaPosition[1];
        out.deltaTime = record.deltaTime;
        out.tapCount = record.tapCount;
        out.phase = record.phase;
        return true;
    }
    return false;
}

// Touches that ended are left out, unlike in GetTouchCount. No frame test is needed, as
// UpdateTouchFrame stamps the touches still down before it copies the table.
uint32_t GetActiveTouchCount()
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < s_ReportedCount; ++i)
        if (s_ReportedTouches[i].hasTouch && !IsEndPhase(s_ReportedTouches[i].phase))
            ++count;
    return count;
}

void SetViewTouchMode(const void* view, int mode)
{
    // Clearing first keeps the view out of the other set. A mode other than 0 or 1 leaves it in
    // neither, which means plain view coordinates.
    ClearViewTouchMode(view);
    if (mode == 0)
        s_IgnoredViews.insert(view);
    else if (mode == 1)
        s_EngineCoordinateViews.insert(view);
}

// Views are known by address only, so a new view at an old address would take over its mode unless
// this was called.
void ClearViewTouchMode(const void* view)
{
    s_IgnoredViews.erase(view);
    s_EngineCoordinateViews.erase(view);
}

void QueueAccelerationSample(float x, float y, float z, double timestamp)
{
    Mutex::AutoLock lock(InputMutex());
    const uint32_t frame = s_InputFrame;
    // The old batch goes only when a sample of another frame arrives; until then readers still get
    // it. ClearAccelerationSamples takes the same lock again, so this relies on Mutex letting its
    // owner do that.
    if (s_LastSampleFrame != frame)
        ClearAccelerationSamples();
    if (s_AccelerationSamples.size() < kMaxAccelerationSamples)
    {
        // s_LastAccelerationTime survives the clearing, so a new batch's first sample is measured
        // from the batch before: times 10.00 and 10.02 give 0.02. Samples over the limit are not
        // listed but still update the last values.
        const float dt = s_LastAccelerationTime > 0.0 ? float(timestamp - s_LastAccelerationTime) : 0.0f;
        s_AccelerationSamples.push_back(AccelerationSample{x, y, z, dt});
    }
    s_LastAcceleration[0] = x;
    s_LastAcceleration[1] = y;
    s_LastAcceleration[2] = z;
    s_LastAccelerationTime = timestamp;
    s_LastSampleFrame = frame;
}

void ClearAccelerationSamples()
{
    Mutex::AutoLock lock(InputMutex());
    s_AccelerationSamples.clear();
    s_LastAcceleration[0] = s_LastAcceleration[1] = s_LastAcceleration[2] = 0.0f;
}

int GetAccelerationSampleCount()
{
    Mutex::AutoLock lock(InputMutex());
    return int(s_AccelerationSamples.size());
}

// The list can change between the count call and this one, so index is checked under the lock and
// zeros are returned when it is out of range.
AccelerationSample GetAccelerationSample(int index)
{
    Mutex::AutoLock lock(InputMutex());
    if (index < 0 || size_t(index) >= s_AccelerationSamples.size())
        return AccelerationSample{0, 0, 0, 0};
    return s_AccelerationSamples[size_t(index)];
}

void GetLastAcceleration(float out[3])
{
    Mutex::AutoLock lock(InputMutex());
    for (int i = 0; i < 3; ++i)
        out[i] = s_LastAcceleration[i];
}

void ShutdownPlatformInput()
{
    ResetTouchTable();
    ClearAccelerationSamples();
}

void PlatformResetInput() {}
void PlatformOnPlayerResume() {}

// The number of the frame now being collected; the reported touches belong to the one before.
uint32_t GetInputFrameCounter()
{
    return s_InputFrame;
}

const SensorValues& GetSensorValues()
{
    return s_Sensors;
}

// The last call wins: the timestamp is stored, not compared.
void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy, float verticalAccuracy)
{
    s_Sensors.locationTimestamp = timestamp;
    s_Sensors.latitude = latitude;
    s_Sensors.longitude = longitude;
    s_Sensors.altitude = altitude;
    s_Sensors.horizontalAccuracy = horizontalAccuracy;
    s_Sensors.verticalAccuracy = verticalAccuracy;
}

void SetLastHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp)
{
    s_Sensors.magneticHeading = magneticHeading;
    s_Sensors.trueHeading = trueHeading;
    s_Sensors.headingRaw[0] = x;
    s_Sensors.headingRaw[1] = y;
    s_Sensors.headingRaw[2] = z;
    s_Sensors.headingTimestamp = timestamp;
}

// Null turns the call off; otherwise it runs at the end of UpdateTouchFrame, after the mouse
// emulation.
void SetGameControllerUpdate(void (*update)())
{
    s_GameControllerUpdate = update;
}

void PlayerSetAcceleration(float x, float y, float z, double timestamp)
{
    QueueAccelerationSample(x, y, z, timestamp);
}

namespace
{
void Store3(float* target, float x, float y, float z)
{
    target[0] = x;
    target[1] = y;
    target[2] = z;
}
} // namespace

void PlayerSetGyroRotationRate(float x, float y, float z) { Store3(s_Sensors.rotationRate, x, y, z); }
void PlayerSetGyroRotationRateUnbiased(float x, float y, float z) { Store3(s_Sensors.rotationRateUnbiased, x, y, z); }
void PlayerSetUserAcceleration(float x, float y, float z) { Store3(s_Sensors.userAcceleration, x, y, z); }
void PlayerSetGravity(float x, float y, float z) { Store3(s_Sensors.gravity, x, y, z); }

void PlayerSetAttitude(float x, float y, float z, float w)
{
    s_Sensors.attitude[0] = x;
    s_Sensors.attitude[1] = y;
    s_Sensors.attitude[2] = z;
    s_Sensors.attitude[3] = w;
}

void PlayerSetJoystickPosition(int joystick, int axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickPosition(joystick, axis, value);
}

void PlayerSetKeyState(int code, bool down)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(code, down);
}

int PlayerKeyFromName(const char* name)
{
    // The null test is needed because a std::string cannot be built from a null pointer.
    return name != nullptr ? StringToKey(name) : 0;
}

void PlayerSetTouchViewMode(const void* view, int mode)
{
    SetViewTouchMode(view, mode);
}

void PlayerClearTouchViewMode(const void* view)
{
    ClearViewTouchMode(view);
}

// touchTableInit has to be called before the other two, since it resets the table and gives out
// the fingerIds.
void InstallTouchInputSeams()
{
    PlayerHostSeams& seams = GetPlayerHostSeams();
    seams.touchTableUpdate = &SeamTouchUpdate;
    seams.touchTableInit = &InitializeTouchInput;
    seams.touchTableFrame = &UpdateTouchFrame;
}
