#pragma once
// Host glue between the motion-sensor kit, the game-controller kit, location reports and the
// engine's input: accelerometer samples (on the motion queue's thread), the per-frame motion
// vectors, the controllers' sticks and buttons as joystick axes and joystick buttons, and
// location and heading records. Every vector is turned from the device's frame into the
// orientation the content is shown in.

// Corrections for content orientation o (1 to 4; other values leave the input alone).
void CorrectVectorForOrientation(int orientation, float& x, float& y);
void CorrectAttitudeForOrientation(int orientation, float q[4]);
float CorrectHeadingForOrientation(int orientation, float heading);

// Motion sensors: started with graphics, read every unpaused frame, stopped with the
// application controller.
void StartMotionSensors();
void ReadMotionSensors();
void StopMotionSensors();
bool AreMotionSensorsStarted();
// The accelerometer handler (the motion queue's thread).
void OnAccelerometerData(double x, double y, double z, double timestamp);

// Game controllers: the framework probe at launch and the per-frame read.
void ProbeGameControllerFramework();
void UpdateGameControllers();
// The framework's pause callback for controller index (its position in the list).
void OnControllerPausedAt(int index);
void SetJoystickButton(int joystick, int button, bool pressed);
// Forgets the probe and the latches (tests).
void ResetGameControllersForTests();

// Location and heading reports (a location service would call these). Statuses: 0 stopped,
// 2 running, 3 failed.
void LocationDidUpdate(double timestamp, double latitude, double longitude, double altitude, double horizontalAccuracy,
                       double verticalAccuracy);
void LocationDidUpdateHeading(double magneticHeading, double trueHeading, double x, double y, double z, double timestamp);
void LocationDidFail();
bool LocationShouldDisplayHeadingCalibration();
int GetLocationStatus();
int GetHeadingStatus();
void ResetLocationForTests();
