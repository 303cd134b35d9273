#pragma once
// Scripted host events, one a line: the frame (the number of frames presented before the
// event happens), then the event:
//
//   <frame> touch <id> <phase> <x> <y>   phase: began, moved, stationary, ended, cancelled;
//                                         x, y in the main view's points
//   <frame> tap <x> <y> [every <n> until <last>]
//                                         finger 0 down on the frame and up on the next (then
//                                         again every n frames up to frame last)
//   <frame> tap on <path>                finger 0 down on the touch target of the game object
//                                         at that path (the rest of the line) and up on the
//                                         next frame, at the target's centre when it goes down
//   <frame> drag <x0> <y0> <x1> <y1> <n>  finger 0 down at the first point, moved in n equal
//                                         steps, one a frame, and up at the second
//   <frame> rotate <1-4>                 the device turns to that orientation
//   <frame> resign | activate | terminate
//   <frame> accel <x> <y> <z>            what the accelerometer reads from now on (in g)
//   <frame> pad <n> <element> <value>    game controller n (from 1; connected on first use):
//                                         leftx, lefty, rightx, righty, dpadx, dpady (-1 to 1),
//                                         a, b, x, y, leftshoulder, rightshoulder, lefttrigger,
//                                         righttrigger (0 or 1) or pause (value ignored)
//   <frame> text <utf-8>                 typed into the on-screen keyboard's input view (the
//                                         rest of the line, spaces kept)
//   <frame> done | cancel                the keyboard's Done or Cancel button is tapped
//
// Blank lines and lines starting with "#" are skipped. Lines come in the order of their
// frames (a line's frame is never before the line above's); events run by frame, in file order
// within a frame, so a repeated tap's later taps fall among the lines below it.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum ScriptedEventKind
{
    kScriptedTouch,
    kScriptedRotate,
    kScriptedResign,
    kScriptedActivate,
    kScriptedTerminate,
    kScriptedAccel,
    kScriptedPad,
    kScriptedText,
    kScriptedDone,
    kScriptedCancel,
};

struct ScriptedEvent
{
    int frame = 0;
    int kind = kScriptedTouch;
    int touchId = 0;
    int phase = 0;
    double x = 0, y = 0;
    int orientation = 1;
    double z = 0;          // accel
    int pad = 0;           // pad: the controller number
    std::string element;   // pad: the element
    double value = 0;      // pad
    std::string text;      // text; a touch's target path (empty: at x, y)
};

// Every well-formed line becomes an event; a bad line is described in errors ("line N: ...")
// and skipped. Answers whether there were no errors.
bool ParseScriptedInput(const std::string& text, std::vector<ScriptedEvent>& events, std::vector<std::string>& errors);

// Plays the events of frame and earlier that have not run yet, through the host's views and
// the application's life cycle. Answers how many ran.
// Finds a touch target's centre in the main view's points by its object's path; false when it
// is not shown.
using ScriptedTargetFinder = std::function<bool(const std::string& path, double* x, double* y)>;

class ScriptedInputPlayer
{
public:
    // Controller events reach the engine only where the game-controller framework was present
    // when the host launched (the player program makes it so).
    explicit ScriptedInputPlayer(std::vector<ScriptedEvent> events);
    int PlayUpTo(int frame);
    bool Done() const { return m_Next >= m_Events.size(); }
    // What taps on a target look up (none: such taps are reported and skipped).
    void SetTargetFinder(ScriptedTargetFinder finder);

private:
    bool PlaceOnTarget(ScriptedEvent& event);

    std::vector<ScriptedEvent> m_Events;
    size_t m_Next = 0;
    ScriptedTargetFinder m_FindTarget;
    bool m_TargetFound = false;
    double m_TargetX = 0, m_TargetY = 0;
};

// Sends one touch in the main view's points to the engine view (the SDL window uses it too).
// Touches that began and have not ended are kept, so every event carries all of them.
void SendHostTouch(int touchId, int phase, double x, double y);
// Several touches (distinct identifiers) changing in one phase at once, as one event.
struct HostTouchChange
{
    int touchId;
    double x, y;
};
void SendHostTouches(const std::vector<HostTouchChange>& changes, int phase);
// Turns the device (the root controller rotates when it allows the orientation).
void SendDeviceRotation(int orientation);
// Taps the Done (true) or Cancel button of the on-screen keyboard's toolbar; false when no
// keyboard input is up.
bool TapKeyboardButton(bool done);
// Forgets the touches in progress (tests).
void ResetHostTouches();
// How many touches are in progress (began and not yet ended or cancelled).
size_t CountHostTouches();
// Sets one element of game controller n (from 1), connecting controllers up to n as needed;
// false for an unknown element.
bool SetScriptedPadElement(int pad, const std::string& element, double value);
