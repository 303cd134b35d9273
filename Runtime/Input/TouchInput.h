#pragma once
// The engine's store of raw device input: one record per finger in a fixed table of 128
// slots, the snapshot scripts read during a frame, the emulated mouse made from the touches,
// the rules for touches on foreign views, the accelerometer samples of the current frame and
// the latest values of the other sensors. Touch events and the frame update run on the main
// thread; accelerometer samples arrive on the motion queue's thread.
#include <cstdint>
#include "Runtime/Player/PlayerHost.h"

enum { kMaxTouchCount = 128, kMaxAccelerationSamples = 120 };

// The first seven fields are the scripts' Touch value (40 bytes).
struct TouchRecord
{
    int32_t fingerId;
    float position[2];
    float rawPosition[2];
    float deltaPosition[2];
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    // The platform touch this slot follows (its identifier); free while hasTouch is false.
    bool hasTouch;
    int touch;
    uint32_t lastFrame;
    float timestamp;
    int32_t deferredEndPhase;
};

struct TouchValue
{
    int32_t fingerId;
    float position[2];
    float rawPosition[2];
    float deltaPosition[2];
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
};
static_assert(sizeof(TouchValue) == 40, "the scripts' Touch value");

struct AccelerationSample
{
    float x, y, z, deltaTime;
};

void InitializeTouchInput();
void ResetTouchTable();
// One touch event: the changed touches and every touch of the event.
void ProcessTouchEvents(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount);
// Once per frame before the player loop: ages the records, publishes the snapshot, drives
// the emulated mouse and the game controllers.
void UpdateTouchFrame();
uint32_t GetTouchCount();
bool GetTouch(uint32_t index, TouchValue& out);
uint32_t GetActiveTouchCount();
// Mode 0: the view's touches are dropped; 1: they are measured in the engine view; other
// modes: neither.
void SetViewTouchMode(const void* view, int mode);
void ClearViewTouchMode(const void* view);
// Screen pixels, origin bottom left, of a point in a view of the given bounds size.
void TouchLocationToScreen(float boundsWidth, float boundsHeight, float x, float y, float* outX, float* outY);

// Accelerometer samples: any thread.
void QueueAccelerationSample(float x, float y, float z, double timestamp);
void ClearAccelerationSamples();
int GetAccelerationSampleCount();
AccelerationSample GetAccelerationSample(int index);
void GetLastAcceleration(float out[3]);
void ShutdownPlatformInput();
void PlatformResetInput();
void PlatformOnPlayerResume();
uint32_t GetInputFrameCounter();

// The latest motion, location and heading values the host reports. Only stored.
struct SensorValues
{
    float rotationRate[3];
    float rotationRateUnbiased[3];
    float userAcceleration[3];
    float gravity[3];
    float attitude[4];
    double locationTimestamp;
    float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
    float magneticHeading, trueHeading, headingRaw[3];
    double headingTimestamp;
};
const SensorValues& GetSensorValues();
void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy, float verticalAccuracy);
void SetLastHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp);

// The host's per-frame controller step, run at the end of UpdateTouchFrame (null: none).
void SetGameControllerUpdate(void (*update)());

// Host entry points into the engine's input.
void PlayerSetAcceleration(float x, float y, float z, double timestamp);
void PlayerSetGyroRotationRate(float x, float y, float z);
void PlayerSetGyroRotationRateUnbiased(float x, float y, float z);
void PlayerSetUserAcceleration(float x, float y, float z);
void PlayerSetGravity(float x, float y, float z);
void PlayerSetAttitude(float x, float y, float z, float w);
void PlayerSetJoystickPosition(int joystick, int axis, float value);
void PlayerSetKeyState(int code, bool down);
int PlayerKeyFromName(const char* name);
void PlayerSetTouchViewMode(const void* view, int mode);
void PlayerClearTouchViewMode(const void* view);

// Routes the host's touch seams (PlayerHostSeams) to this table.
void InstallTouchInputSeams();
