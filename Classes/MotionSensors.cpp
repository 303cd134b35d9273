/*
 * Feeds device motion, gamepads and location reports to the engine, turning motion and heading
 * data to the content's orientation on the way. Accelerometer samples are pushed from a queue
 * callback, while the other motion values are polled by ReadMotionSensors from the manager that
 * StartMotionSensors made. Controllers are polled too, once ProbeGameControllerFramework has found
 * the framework; their pause callback leaves a latch that the next poll turns into a button press.
 * Location and heading reports set a status for the getters and pass the record on.
 */
#include "Classes/MotionSensors.h"
#include <atomic>
#include <cmath>
#include <cstdio>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/gamecontroller/GameController.h"

namespace
{
// Sine and cosine of 45 degrees, the half angle that a quarter turn needs in a quaternion.
const float kHalfSqrt2 = 0.70710677f;

// Null before StartMotionSensors and after StopMotionSensors. The pointer doubles as the flag that
// the accelerometer setup has already been gone through.
CMMotionManager* s_MotionManager = nullptr;
CMOperationQueue* s_MotionQueue = nullptr;
// The gyroscope feature switch stays off, so its interval is never set.
const float kGyroUpdateInterval = 0.0f;

// The probe's answer is kept, a negative one included, so the framework is asked once until the
// test reset.
bool s_ControllerProbeDone = false;
bool s_ControllerFrameworkPresent = false;
// Toggled by the pause callback (another thread for SDL pads), read and cleared by the frame.
std::atomic<bool> s_PauseLatch[4];

std::atomic<int> s_LocationStatus{0};
std::atomic<int> s_HeadingStatus{0};

void PressJoystickButton(int joystick, int button, const GCControllerButtonInput& input)
{
    SetJoystickButton(joystick, button, input.isPressed);
}

// The d-pad, face and shoulder buttons both gamepad profiles have, at the same numbers.
template<class Gamepad>
void PressCommonGamepadButtons(int joystick, const Gamepad& pad)
{
    PressJoystickButton(joystick, 4, pad.dpad.up);
    PressJoystickButton(joystick, 5, pad.dpad.right);
    PressJoystickButton(joystick, 6, pad.dpad.down);
    PressJoystickButton(joystick, 7, pad.dpad.left);
    PressJoystickButton(joystick, 14, pad.buttonA);
    PressJoystickButton(joystick, 13, pad.buttonB);
    PressJoystickButton(joystick, 12, pad.buttonY);
    PressJoystickButton(joystick, 15, pad.buttonX);
    PressJoystickButton(joystick, 8, pad.leftShoulder);
    PressJoystickButton(joystick, 9, pad.rightShoulder);
}
} // namespace

// Turns the pair about the z axis, which is why z is not a parameter: such a turn leaves it
// unchanged. For (1, 0), orientation 2 gives (-1, 0), 3 gives (0, 1) and 4 gives (0, -1).
void CorrectVectorForOrientation(int orientation, float& x, float& y)
{
    // Both inputs are copied first, since the quarter turns overwrite x before its old value is
    // needed for y.
    const float ox = x;
    const float oy = y;
    switch (orientation)
    {
    case 2: x = -ox; y = -oy; break;
    case 3: x = -oy; y = ox; break;
    case 4: x = oy; y = -ox; break;
    default: break;
    }
}

// Multiplies the attitude by a fixed rotation r about z, stored as x, y, z, w like q itself.
// Orientation 1 and unknown values return before the product, so q is left untouched.
void CorrectAttitudeForOrientation(int orientation, float q[4])
{
    float r[4];
    switch (orientation)
    {
    case 2: r[0] = 0; r[1] = 0; r[2] = 1; r[3] = 0; break;
    // z and w are the sine and cosine of half the angle: 0.7071 and -0.7071 belong to 135 degrees,
    // a turn of 270. In case 4 both are negative, which is the same rotation as both positive, a
    // turn of 90.
    case 3: r[0] = 0; r[1] = 0; r[2] = kHalfSqrt2; r[3] = -kHalfSqrt2; break;
    case 4: r[0] = 0; r[1] = 0; r[2] = -kHalfSqrt2; r[3] = -kHalfSqrt2; break;
    default: return;
    }
    // The old components are saved because all four assignments below read them. The product is q
    // times r in that order; swapping the factors gives another rotation unless the attitude is
    // itself a turn about z. The identity (0, 0, 0, 1) comes out as r.
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    q[0] = qw * r[0] + qx * r[3] + qy * r[2] - qz * r[1];
    q[1] = qw * r[1] - qx * r[2] + qy * r[3] + qz * r[0];
    q[2] = qw * r[2] + qx * r[1] - qy * r[0] + qz * r[3];
    q[3] = qw * r[3] - qx * r[0] - qy * r[1] - qz * r[2];
}

// Shifts a heading in degrees to match the content's turn: 10 degrees becomes 190 for orientation
// 2, 100 for 3 and 280 for 4.
float CorrectHeadingForOrientation(int orientation, float heading)
{
    float offset = 0.0f;
    switch (orientation)
    {
    case 2: offset = -180.0f; break;
    case 3: offset = -270.0f; break;
    case 4: offset = -90.0f; break;
    default: break;
    }
    // fmodf keeps the sign of its first argument, so a full turn is added first: 10 with offset
    // -270 would stay at -260, but 370 - 270 gives 100.
    return fmodf(heading + 360.0f + offset, 360.0f);
}

// Samples arrive apart from the frame's polling, so the orientation is read anew for each one.
void OnAccelerometerData(double x, double y, double z, double timestamp)
{
    float fx = float(x);
    float fy = float(y);
    CorrectVectorForOrientation(KyrelCurrentOrientation(), fx, fy);
    PlayerSetAcceleration(fx, fy, float(z), timestamp);
}

void StartMotionSensors()
{
    if (s_MotionQueue == nullptr)
        s_MotionQueue = new CMOperationQueue();
    // Remembered before the manager is made: the accelerometer handler is installed at most once
    // per manager, while the gyroscope part below runs on repeated calls too.
    const bool created = s_MotionManager == nullptr;
    if (created)
        s_MotionManager = new CMMotionManager();
    if (gyroscopeFeatureEnabled)
    {
        if (s_MotionManager->IsGyroAvailable())
        {
            s_MotionManager->StartGyroUpdates();
            s_MotionManager->SetGyroUpdateInterval(kGyroUpdateInterval);
        }
        if (gyroscopeFeatureEnabled && s_MotionManager->IsDeviceMotionAvailable())
        {
            s_MotionManager->StartDeviceMotionUpdates();
            s_MotionManager->SetDeviceMotionUpdateInterval(kGyroUpdateInterval);
        }
    }
    // A repeated call ends here, so a changed accelerometer frequency takes effect only after
    // StopMotionSensors and a new start.
    if (!created)
        return;
    const int frequency = GetAccelerometerFrequency();
    // A frequency below 1 leaves the accelerometer off, which also keeps zero out of the division
    // below.
    if (s_MotionManager->IsAccelerometerAvailable() && frequency >= 1)
    {
        s_MotionManager->StartAccelerometerUpdatesToQueue(s_MotionQueue, [](const CMAccelerometerData& data) {
            OnAccelerometerData(data.acceleration.x, data.acceleration.y, data.acceleration.z, data.timestamp);
        });
        // The interval is in seconds: a frequency of 60 gives about 0.0167.
        s_MotionManager->SetAccelerometerUpdateInterval(double(1.0f / float(frequency)));
    }
}

void ReadMotionSensors()
{
    // These defaults reach the engine when there is no manager or no sample yet. The attitude
    // starts as the identity, because four zeros would not be a rotation.
    float rate[3] = {0, 0, 0}, unbiased[3] = {0, 0, 0}, user[3] = {0, 0, 0}, gravity[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    if (s_MotionManager != nullptr)
    {
        if (const CMGyroData* gyro = s_MotionManager->GetGyroData())
        {
            rate[0] = float(gyro->rotationRate.x);
            rate[1] = float(gyro->rotationRate.y);
            rate[2] = float(gyro->rotationRate.z);
        }
        if (const CMDeviceMotion* motion = s_MotionManager->GetDeviceMotion())
        {
            attitude[0] = float(motion->attitude.x);
            attitude[1] = float(motion->attitude.y);
            attitude[2] = float(motion->attitude.z);
            attitude[3] = float(motion->attitude.w);
            unbiased[0] = float(motion->rotationRate.x);
            unbiased[1] = float(motion->rotationRate.y);
            unbiased[2] = float(motion->rotationRate.z);
            user[0] = float(motion->userAcceleration.x);
            user[1] = float(motion->userAcceleration.y);
            user[2] = float(motion->userAcceleration.z);
            gravity[0] = float(motion->gravity.x);
            gravity[1] = float(motion->gravity.y);
            gravity[2] = float(motion->gravity.z);
        }
    }
    const int orientation = KyrelCurrentOrientation();
    // The arrays decay to pointers, so the correction writes into the originals.
    for (float* v : {rate, unbiased, user, gravity})
        CorrectVectorForOrientation(orientation, v[0], v[1]);
    PlayerSetGyroRotationRate(rate[0], rate[1], rate[2]);
    PlayerSetGyroRotationRateUnbiased(unbiased[0], unbiased[1], unbiased[2]);
    PlayerSetUserAcceleration(user[0], user[1], user[2]);
    PlayerSetGravity(gravity[0], gravity[1], gravity[2]);
    CorrectAttitudeForOrientation(orientation, attitude);
    PlayerSetAttitude(attitude[0], attitude[1], attitude[2], attitude[3]);
}

// Updates stop before the manager is deleted, and the queue goes last because the accelerometer
// handler was registered with its pointer. Nulling both lets a later start build a new pair and
// makes a second stop do nothing.
void StopMotionSensors()
{
    if (s_MotionManager != nullptr)
    {
        s_MotionManager->StopGyroUpdates();
        s_MotionManager->StopDeviceMotionUpdates();
        s_MotionManager->StopAccelerometerUpdates();
        delete s_MotionManager;
        s_MotionManager = nullptr;
    }
    if (s_MotionQueue != nullptr)
    {
        delete s_MotionQueue;
        s_MotionQueue = nullptr;
    }
}

// The accelerometer decides: a manager that runs only the gyroscope does not count as started.
bool AreMotionSensorsStarted()
{
    return s_MotionManager != nullptr && s_MotionManager->IsAccelerometerActive();
}

void ProbeGameControllerFramework()
{
    if (s_ControllerProbeDone)
        return;
    s_ControllerFrameworkPresent = GCFrameworkAvailable();
    s_ControllerProbeDone = true;
}

// The range check drops the -1 that OnControllerPaused passes for an unlisted controller, and
// positions past the four latches.
void OnControllerPausedAt(int index)
{
    if (index >= 0 && index < 4)
        s_PauseLatch[index].store(!s_PauseLatch[index].load());
}

namespace
{
// The callback brings a pointer while the latches go by list position, the same position
// UpdateGameControllers reads them by, so the list is searched.
void OnControllerPaused(GCController* controller)
{
    const std::vector<GCController*>& controllers = GCControllers();
    int index = -1;
    for (size_t i = 0; i < controllers.size(); ++i)
        if (controllers[i] == controller)
            index = int(i);
    OnControllerPausedAt(index);
}
} // namespace

// Sets two engine keys: joystick 2 with button 14 sets "joystick 2 button 14" and the key without
// a joystick number, "joystick button 14".
void SetJoystickButton(int joystick, int button, bool pressed)
{
    // Two ints of eleven characters make the longest name 39 characters plus the terminator, so
    // nothing is cut.
    char name[48];
    snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    PlayerSetKeyState(PlayerKeyFromName(name), pressed);
    snprintf(name, sizeof(name), "joystick button %d", button);
    PlayerSetKeyState(PlayerKeyFromName(name), pressed);
}

// Sends the current state on every call rather than the changes, so a release reaches the engine
// with the next call.
void UpdateGameControllers()
{
    if (!s_ControllerFrameworkPresent)
        return;
    // A window's SDL pads join the list before it is read.
    if (GetHostOptions().window)
        GCPollSDLControllers();
    const std::vector<GCController*>& controllers = GCControllers();
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        GCController* controller = controllers[i];
        if (!controller->controllerPausedHandler)
            controller->controllerPausedHandler = &OnControllerPaused;
        // Joystick numbers start at 1, while the list and the latches start at 0.
        const int j = int(i) + 1;
        // The extended profile is preferred. Without it the d-pad stands in for the left stick on
        // axes 0 and 1, and still reports as buttons 4 to 7.
        if (GCExtendedGamepad* pad = controller->GetExtendedGamepad())
        {
            PlayerSetJoystickPosition(j, 0, pad->leftThumbstick.xAxis.value);
            // Up is positive on the controller and negative on the engine's axis: a stick at 0.5
            // is sent as -0.5.
            PlayerSetJoystickPosition(j, 1, -pad->leftThumbstick.yAxis.value);
            PlayerSetJoystickPosition(j, 2, pad->rightThumbstick.xAxis.value);
            PlayerSetJoystickPosition(j, 3, -pad->rightThumbstick.yAxis.value);
            PressCommonGamepadButtons(j, *pad);
            PressJoystickButton(j, 10, pad->leftTrigger);
            PressJoystickButton(j, 11, pad->rightTrigger);
        }
        else
        {
            GCGamepad* basic = controller->GetGamepad();
            PlayerSetJoystickPosition(j, 0, basic->dpad.xAxis.value);
            PlayerSetJoystickPosition(j, 1, -basic->dpad.yAxis.value);
            PressCommonGamepadButtons(j, *basic);
        }
        // Beyond the fourth controller there is no latch: button 0 reads released.
        const bool paused = i < 4 ? s_PauseLatch[i].exchange(false) : false;
        // The exchange above reads and clears the latch in one step, so a latched pause shows as
        // button 0 down for one update and up in the next.
        SetJoystickButton(j, 0, paused);
    }
}

// A latch left by one test would press button 0 in the next. The probe has to run again before
// UpdateGameControllers does anything.
void ResetGameControllersForTests()
{
    s_ControllerProbeDone = false;
    s_ControllerFrameworkPresent = false;
    for (std::atomic<bool>& latch : s_PauseLatch)
        latch = false;
}

// The report itself marks the location as running, also after a failure.
void LocationDidUpdate(double timestamp, double latitude, double longitude, double altitude, double horizontalAccuracy,
                       double verticalAccuracy)
{
    s_LocationStatus = 2;
    SetLastLocation(timestamp, float(latitude), float(longitude), float(altitude), float(horizontalAccuracy), float(verticalAccuracy));
}

// The heading angles and the raw x and y get the same orientation, read once, so that they agree
// within a record.
void LocationDidUpdateHeading(double magneticHeading, double trueHeading, double x, double y, double z, double timestamp)
{
    s_HeadingStatus = 2;
    const int orientation = KyrelCurrentOrientation();
    float fx = float(x);
    float fy = float(y);
    CorrectVectorForOrientation(orientation, fx, fy);
    SetLastHeading(CorrectHeadingForOrientation(orientation, float(magneticHeading)),
                   CorrectHeadingForOrientation(orientation, float(trueHeading)), fx, fy, float(z), timestamp);
}

// One failure marks both reports as failed; each returns to running with its own next update.
void LocationDidFail()
{
    s_LocationStatus = 3;
    s_HeadingStatus = 3;
}

bool LocationShouldDisplayHeadingCalibration()
{
    return false;
}

int GetLocationStatus()
{
    return s_LocationStatus;
}

int GetHeadingStatus()
{
    return s_HeadingStatus;
}

void ResetLocationForTests()
{
    s_LocationStatus = 0;
    s_HeadingStatus = 0;
}
