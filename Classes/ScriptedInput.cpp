/*
 * Turns a text script into frame-stamped events and plays them into the host as if a device had
 * sent them. ParseScriptedInput checks the lines, expands the shorthands and sorts the result by
 * frame; a ScriptedInputPlayer takes the list, and PlayUpTo sends what has come due. Touches end
 * in SendHostTouches, which the SDL window also reaches through SendHostTouch, so scripted and
 * live fingers share one table of touches in progress. Rotation, acceleration, pad, keyboard and
 * lifecycle events go to their own host functions.
 */
#include "Classes/ScriptedInput.h"
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <unordered_set>
#include "Classes/KyrelAppController.h"
#include "Classes/Keyboard.h"
#include "Classes/KyrelView.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/gamecontroller/GameController.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UITextInput.h"
#include "substitutes/uikit/UIView.h"

namespace
{
// An index into this list is stored as the event's phase, so the order must match the kTouchPhase
// values.
const char* const kScriptedPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
// The most events one shorthand line (a repeated tap, a drag's frames) makes.
constexpr int kMaxScriptedRepeats = 10000;

// Whether the number's reader stopped at the word's true end: a NUL byte inside the word ends
// the C string early, and what follows it must not be dropped silently.
bool ScriptedWordIsConsumed(const std::string& text, const char* end)
{
    return end == text.c_str() + text.size();
}

// Accepts a whole decimal word within the bounds and leaves value alone on failure. "12x" fails
// because reading stops at the x, and "abc" because it stops at the start.
bool ReadScriptedInt(const std::string& text, long minimum, long maximum, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an older error would otherwise
    // look like a bad number.
    errno = 0;
    const long number = strtol(text.c_str(), &end, 10);
    if (errno != 0 || !ScriptedWordIsConsumed(text, end) || number < minimum || number > maximum)
        return false;
    value = int(number);
    return true;
}

// The range test is written as a negated "inside" check because comparisons with NaN are false:
// NaN fails the inside test and is refused. 1e6 is accepted and 1e7 is not.
bool ReadScriptedPoint(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double number = strtod(text.c_str(), &end);
    // Points beyond any screen are refused, and so are NaN and infinities.
    if (!ScriptedWordIsConsumed(text, end) || !(number >= -1e6 && number <= 1e6))
        return false;
    value = number;
    return true;
}

// Accelerations, stick values and button values beyond any device are refused (NaN too).
bool ReadScriptedAccel(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double number = strtod(text.c_str(), &end);
    if (!ScriptedWordIsConsumed(text, end) || !(number >= -100.0 && number <= 100.0))
        return false;
    value = number;
    return true;
}

// Shared by the parser and SetScriptedPadElement, which connects controllers until the pad asked
// for exists; this bounds how many that can be.
const int kMaxScriptedPads = 11;
// Counted in bytes, so text with multi-byte UTF-8 characters reaches the limit with fewer
// characters.
const size_t kMaxScriptedText = 4096;
// The parser and SetScriptedPadElement both check names against this list. A name added here also
// needs a branch in SetScriptedPadElement, or it would be accepted and change nothing.
const char* const kPadElements[] = {"leftx", "lefty", "rightx", "righty", "dpadx", "dpady", "a", "b",
                                    "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "pause"};

bool IsPadElement(const std::string& name)
{
    for (const char* element : kPadElements)
        if (name == element)
            return true;
    return false;
}

// Scripts may give values from -100 to 100, but sticks and the d-pad take -1 to 1: 1.5 becomes 1
// and -3 becomes -1.
float Clamp1(double value)
{
    return value < -1.0 ? -1.0f : (value > 1.0 ? 1.0f : float(value));
}

// The touches in progress, by identifier.
std::map<int, UITouch>& HostTouches()
{
    // A map keeps its elements in place while others are added or erased. SendHostTouches relies
    // on this, since it collects pointers to entries while still inserting.
    static std::map<int, UITouch> touches;
    return touches;
}
} // namespace

// Appends to both lists and goes on after a bad line, so one run reports the mistakes of the whole
// script. Events from good lines are added even when the result is false.
bool ParseScriptedInput(const std::string& text, std::vector<ScriptedEvent>& events, std::vector<std::string>& errors)
{
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int lastFrame = 0;
    // The lists may hold entries from an earlier call; these counts limit the result and the
    // sorting to what this call adds.
    const size_t errorsBefore = errors.size();
    const size_t eventsBefore = events.size();
    while (std::getline(lines, line))
    {
        ++lineNumber;
        std::istringstream words(line);
        std::vector<std::string> parts;
        std::string word;
        while (words >> word)
            parts.push_back(word);
        if (parts.empty() || parts[0][0] == '#')
            continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        ScriptedEvent event;
        if (!ReadScriptedInt(parts[0], 0, 1000000000L, event.frame))
        {
            errors.push_back(where + "expected a frame number first");
            continue;
        }
        if (event.frame < lastFrame)
        {
            errors.push_back(where + "frame " + parts[0] + " comes before the frame of the line above");
            continue;
        }
        // The shorthands move event.frame forward, so the line's own frame is kept for the order
        // check. After a drag from frame 10 to 40, the next line may still start at frame 10.
        const int lineFrame = event.frame;
        const std::string kind = parts.size() > 1 ? parts[1] : std::string();
        bool ok = true;
        if (kind == "touch")
        {
            event.kind = kScriptedTouch;
            // Stays -1 for a wrong word count or an unknown phase name. The check below tests it
            // first, so the later words are read only when they exist.
            int phase = -1;
            if (parts.size() == 6)
                for (int i = 0; i < 5; ++i)
                    if (parts[3] == kScriptedPhaseNames[i])
                        phase = i;
            event.phase = phase;
            ok = phase >= 0 && ReadScriptedInt(parts[2], 0, 1000000, event.touchId) && ReadScriptedPoint(parts[4], event.x) &&
                 ReadScriptedPoint(parts[5], event.y);
            if (!ok)
                errors.push_back(where + "expected \"touch <id> <began|moved|stationary|ended|cancelled> <x> <y>\"");
        }
        else if (kind == "tap" && parts.size() >= 4 && parts[2] == "on")
        {
            // A tap on a touch target by its object's path (the rest of the line, spaces kept):
            // its point is looked up when the finger goes down.
            const size_t at = line.find(" on ", line.find("tap"));
            // The four characters skipped are " on " itself: "30 tap on Menu/Play" leaves
            // "Menu/Play". Trailing blanks and a carriage return are then removed.
            event.text = line.substr(at + 4);
            while (!event.text.empty() && (event.text.back() == '\r' || event.text.back() == ' ' || event.text.back() == '\t'))
                event.text.pop_back();
            // A touch with a non-empty text is how PlayUpTo recognises a tap on a target. The
            // press is added here, and the lift one frame later goes through the shared push at
            // the end of the loop.
            event.kind = kScriptedTouch;
            event.touchId = 0;
            event.phase = kTouchPhaseBegan;
            events.push_back(event);
            event.frame += 1;
            event.phase = kTouchPhaseEnded;
        }
        else if (kind == "tap" || kind == "drag")
        {
            // Shorthands for finger 0: a tap is down on its frame and up on the next, "every
            // <n> until <frame>" repeating it; a drag goes down at the first point, moves in
            // equal steps over the frames given and ends at the second point.
            int every = 0, until = event.frame, frames = 0;
            double x1 = 0, y1 = 0;
            // The word count is tested first in both forms, so no missing word is read. The repeat
            // interval is at least 2, as each tap already takes two frames, and the division
            // limits the count: frames 10 to 20 every 5 give 10 / 5 = 2 repeats, or three taps.
            if (kind == "tap")
                ok = (parts.size() == 4 || (parts.size() == 8 && parts[4] == "every" && parts[6] == "until")) &&
                     ReadScriptedPoint(parts[2], event.x) && ReadScriptedPoint(parts[3], event.y) &&
                     (parts.size() == 4 || (ReadScriptedInt(parts[5], 2, 1000000, every) &&
                                            ReadScriptedInt(parts[7], event.frame, 1000000000L, until) &&
                                            (until - event.frame) / every < kMaxScriptedRepeats));
            else
                ok = parts.size() == 7 && ReadScriptedPoint(parts[2], event.x) && ReadScriptedPoint(parts[3], event.y) &&
                     ReadScriptedPoint(parts[4], x1) && ReadScriptedPoint(parts[5], y1) &&
                     ReadScriptedInt(parts[6], 1, kMaxScriptedRepeats, frames);
            if (!ok)
                errors.push_back(where + (kind == "tap" ? "expected \"tap <x> <y> [every <2 or more> until <frame>]\" (10000 taps at most)"
                                                        : "expected \"drag <x0> <y0> <x1> <y1> <frames>\" (1 to 10000 frames)"));
            else
            {
                event.kind = kScriptedTouch;
                event.touchId = 0;
                event.phase = kTouchPhaseBegan;
                if (kind == "tap")
                    for (int at = event.frame;; at += every)
                    {
                        event.frame = at;
                        event.phase = kTouchPhaseBegan;
                        events.push_back(event);
                        event.frame = at + 1;
                        event.phase = kTouchPhaseEnded;
                        // The last lift is not pushed here but left in event for the shared push.
                        // "10 tap 5 5 every 5 until 20" goes down at 10, 15 and 20 and up at 11,
                        // 16 and 21, the lift at 21 coming from that push.
                        if (every == 0 || at + every > until)
                            break;
                        events.push_back(event);
                    }
                else
                {
                    // The start point is saved because event.x and event.y are overwritten at each
                    // step, while the steps are measured from the start.
                    const double x0 = event.x, y0 = event.y;
                    events.push_back(event);
                    for (int step = 1; step <= frames; ++step)
                    {
                        event.frame += 1;
                        // From x 0 to 100 over 4 frames, the finger goes down at 0, moves to 25,
                        // 50 and 75, and lifts at 100 on the fourth frame after the press. That
                        // lift is again left to the shared push; with 1 frame there are no moves.
                        event.phase = step < frames ? kTouchPhaseMoved : kTouchPhaseEnded;
                        event.x = x0 + (x1 - x0) * step / frames;
                        event.y = y0 + (y1 - y0) * step / frames;
                        if (step < frames)
                            events.push_back(event);
                    }
                }
            }
        }
        else if (kind == "rotate")
        {
            event.kind = kScriptedRotate;
            ok = parts.size() == 3 && ReadScriptedInt(parts[2], 1, 4, event.orientation);
            if (!ok)
                errors.push_back(where + "expected \"rotate <1-4>\"");
        }
        else if (kind == "accel")
        {
            event.kind = kScriptedAccel;
            ok = parts.size() == 5 && ReadScriptedAccel(parts[2], event.x) && ReadScriptedAccel(parts[3], event.y) &&
                 ReadScriptedAccel(parts[4], event.z);
            if (!ok)
                errors.push_back(where + "expected \"accel <x> <y> <z>\" (each -100 to 100)");
        }
        else if (kind == "pad")
        {
            event.kind = kScriptedPad;
            ok = parts.size() == 5 && ReadScriptedInt(parts[2], 1, kMaxScriptedPads, event.pad) && IsPadElement(parts[3]) &&
                 ReadScriptedAccel(parts[4], event.value);
            if (ok)
                event.element = parts[3];
            else
                errors.push_back(where + "expected \"pad <1-11> <element> <value>\" (elements: leftx lefty rightx righty dpadx "
                                         "dpady a b x y leftshoulder rightshoulder lefttrigger righttrigger pause)");
        }
        else if (kind == "text")
        {
            event.kind = kScriptedText;
            // The rest of the line after the word, spaces inside kept.
            const size_t at = line.find("text");
            // The first "text" in the line is the keyword, since the frame number before it has no
            // letters. Just one blank after it is dropped, so further leading spaces belong to the
            // text.
            size_t start = at + 4;
            if (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                ++start;
            event.text = line.substr(start);
            while (!event.text.empty() && (event.text.back() == '\r' || event.text.back() == '\n'))
                event.text.pop_back();
            ok = !event.text.empty() && event.text.size() <= kMaxScriptedText;
            if (!ok)
                errors.push_back(where + "expected \"text <utf-8>\" (1 to 4096 bytes)");
        }
        else if ((kind == "done" || kind == "cancel") && parts.size() == 2)
            event.kind = kind == "done" ? kScriptedDone : kScriptedCancel;
        else if ((kind == "resign" || kind == "activate" || kind == "terminate") && parts.size() == 2)
            event.kind = kind == "resign" ? kScriptedResign : (kind == "activate" ? kScriptedActivate : kScriptedTerminate);
        else
        {
            errors.push_back(where + "unknown event \"" + kind +
                             "\" (touch, tap, drag, rotate, resign, activate, terminate, accel, pad, text, done or cancel)");
            ok = false;
        }
        if (!ok)
            continue;
        // Rejected lines never get here, so a line with a mistake does not shift the frame that
        // later lines are checked against.
        lastFrame = lineFrame;
        events.push_back(event);
    }
    // A shorthand's later touches fall among the lines below it: events run by frame, and in
    // file order within a frame.
    std::stable_sort(events.begin() + ptrdiff_t(eventsBefore), events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
    return errors.size() == errorsBefore;
}

// The player owns its list and writes into it: a tap on a target gets its coordinates during
// playback.
ScriptedInputPlayer::ScriptedInputPlayer(std::vector<ScriptedEvent> events) : m_Events(std::move(events)) {}

// Without a finder, taps on targets are reported as not shown and skipped.
void ScriptedInputPlayer::SetTargetFinder(ScriptedTargetFinder finder)
{
    m_FindTarget = std::move(finder);
}

// A tap on a target takes its point when the finger goes down and lifts it there; a target not
// shown then is reported and the tap skipped.
bool ScriptedInputPlayer::PlaceOnTarget(ScriptedEvent& event)
{
    if (event.phase == kTouchPhaseBegan)
    {
        // The outcome and the point are kept in members so that the lift reuses them. If the press
        // found nothing, the lift is skipped too, and a target that moves in between does not
        // shift the lift.
        m_TargetFound = m_FindTarget && m_FindTarget(event.text, &m_TargetX, &m_TargetY);
        if (!m_TargetFound)
            std::fprintf(stderr, "kyrel-player: -input frame %d: no touch target \"%s\" is shown\n", event.frame, event.text.c_str());
    }
    event.x = m_TargetX;
    event.y = m_TargetY;
    return m_TargetFound;
}

// Runs the events that are due and returns how many were sent: each finger's change counts as one,
// and skipped target taps do not count. m_Next remembers the place between calls, so an event is
// not repeated, and frames passed over are caught up.
int ScriptedInputPlayer::PlayUpTo(int frame)
{
    int ran = 0;
    // Termination is tested before each round, so the events after a scripted terminate are not
    // sent.
    while (m_Next < m_Events.size() && m_Events[m_Next].frame <= frame && !IsApplicationTerminated())
    {
        ScriptedEvent& event = m_Events[m_Next];
        if (event.kind == kScriptedTouch && !event.text.empty() && !PlaceOnTarget(event))
        {
            ++m_Next;
            continue;
        }
        if (event.kind == kScriptedTouch)
        {
            // Touches of one frame and phase change together, as the platform reports fingers
            // that touch down at once: one event for them all, whose list of every touch is
            // built once instead of once per finger. A finger's second change in the frame
            // starts the next event.
            std::vector<HostTouchChange> changes;
            // Identifiers already in this batch; a repeated one closes the batch, so
            // SendHostTouches gets each finger once.
            std::unordered_set<int> ids;
            while (m_Next < m_Events.size())
            {
                ScriptedEvent& next = m_Events[m_Next];
                // The batch's first event was already placed by the outer loop and is left out
                // here, or its target would be looked up and reported twice. A target that is not
                // shown is dropped without ending the batch.
                if (&next != &event && next.kind == kScriptedTouch && !next.text.empty() && next.frame == event.frame && next.phase == event.phase &&
                    !PlaceOnTarget(next))
                {
                    ++m_Next;
                    continue;
                }
                // The first event passes these tests against itself, so the batch is never empty
                // and m_Next moves on. Only neighbours in the list are joined: an event of another
                // kind between two touches splits them.
                if (next.kind != kScriptedTouch || next.frame != event.frame || next.phase != event.phase ||
                    !ids.insert(next.touchId).second)
                    break;
                changes.push_back({next.touchId, next.x, next.y});
                ++m_Next;
            }
            ran += int(changes.size());
            SendHostTouches(changes, event.phase);
            continue;
        }
        ++m_Next;
        ++ran;
        switch (event.kind)
        {
        case kScriptedRotate: SendDeviceRotation(event.orientation); break;
        case kScriptedResign: ApplicationResignActive(); break;
        case kScriptedActivate: ApplicationBecomeActive(); break;
        case kScriptedTerminate: ApplicationTerminate(); break;
        case kScriptedAccel: CMSetDeviceAcceleration(event.x, event.y, event.z); break;
        case kScriptedPad: SetScriptedPadElement(event.pad, event.element, event.value); break;
        case kScriptedText: KeyboardTypeText(event.text); break;
        case kScriptedDone: TapKeyboardButton(true); break;
        case kScriptedCancel: TapKeyboardButton(false); break;
        }
    }
    return ran;
}

void SendHostTouch(int touchId, int phase, double x, double y)
{
    SendHostTouches({{touchId, x, y}}, phase);
}

// Applies one phase to a group of fingers and delivers a single event listing them and the other
// touches in progress. Callers pass each identifier once.
void SendHostTouches(const std::vector<HostTouchChange>& changes, int phase)
{
    KyrelView* view = GetAppKyrelView();
    // With no view yet, the touches are dropped and nothing is recorded in the table.
    if (view == nullptr || changes.empty())
        return;
    std::map<int, UITouch>& touches = HostTouches();
    const double now = RunLoop::Main().Now();
    std::vector<UITouch*> changed;
    changed.reserve(changes.size());
    std::unordered_set<int> changedIds;
    for (const HostTouchChange& change : changes)
    {
        auto it = touches.find(change.touchId);
        // A touch that never began starts now; a second "began" restarts it.
        if (it == touches.end() || phase == kTouchPhaseBegan)
        {
            UITouch touch;
            touch.identifier = change.touchId;
            touch.location.x = change.x;
            touch.location.y = change.y;
            touch.previousLocation = touch.location;
            it = touches.insert_or_assign(change.touchId, touch).first;
        }
        UITouch& touch = it->second;
        // A touch created just above already has its location set to the new point, so it starts
        // without a movement. An existing one keeps its last point here as the previous location.
        touch.previousLocation = touch.location;
        touch.location.x = change.x;
        touch.location.y = change.y;
        touch.phase = phase;
        touch.view = view;
        touch.timestamp = now;
        changed.push_back(&touch);
        changedIds.insert(change.touchId);
    }

    UIEvent event;
    event.allTouches.reserve(touches.size());
    for (auto& entry : touches)
    {
        // The others stand still in this event.
        if (changedIds.count(entry.first) == 0 && entry.second.phase != kTouchPhaseEnded && entry.second.phase != kTouchPhaseCancelled)
            entry.second.phase = kTouchPhaseStationary;
        event.allTouches.push_back(&entry.second);
    }
    // A stationary phase has no handler of its own and goes through TouchesMoved.
    switch (phase)
    {
    case kTouchPhaseBegan: view->TouchesBegan(changed, event); break;
    case kTouchPhaseMoved:
    case kTouchPhaseStationary: view->TouchesMoved(changed, event); break;
    case kTouchPhaseEnded: view->TouchesEnded(changed, event); break;
    default: view->TouchesCancelled(changed, event); break;
    }
    // Finished touches are erased only after the view's handler returns, because changed and
    // event.allTouches point into the table.
    if (phase == kTouchPhaseEnded || phase == kTouchPhaseCancelled)
        for (const HostTouchChange& change : changes)
            touches.erase(change.touchId);
}

// Presses Done or Cancel on the toolbar that belongs to the focused input. The result is false
// when there is no keyboard, no focused input or no toolbar.
bool TapKeyboardButton(bool done)
{
    if (!KeyboardDelegate::Exists())
        return false;
    KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
    UITextInputView* input = GetFirstResponder();
    if (input == nullptr)
        return false;
    // The single-line field sits in a toolbar of its own; the text view has the accessory one.
    UIToolbar* toolbar = input == keyboard->GetTextField() ? keyboard->GetFieldToolbar() : keyboard->GetViewToolbar();
    // System items: 0 is Done, 1 Cancel.
    return toolbar != nullptr && toolbar->Tap(done ? 0 : 1);
}

// The device orientation is recorded first, because the rotation call is given just the
// controller. Without a root controller the new orientation is still recorded.
void SendDeviceRotation(int orientation)
{
    SetDeviceOrientation(orientation);
    if (UIViewController* root = GetAppRootViewController())
        RotateInterfaceToDeviceOrientation(root);
}

// Forgets the touches without telling the view, so it gets no ended or cancelled call for them.
void ResetHostTouches()
{
    HostTouches().clear();
}

size_t CountHostTouches()
{
    return HostTouches().size();
}

// Sets one element of a controller and keeps it until the next change, as a held stick would be.
// False means a bad pad number, an unknown element, or a stick or trigger on a controller without
// the extended profile.
bool SetScriptedPadElement(int pad, const std::string& element, double value)
{
    if (pad < 1 || pad > kMaxScriptedPads || !IsPadElement(element))
        return false;
    // Pad numbers start at 1, and the missing ones below are connected too: asking for pad 3 with
    // none present connects three.
    while (int(GCControllers().size()) < pad)
        GCConnectController(true);
    GCController* controller = GCControllers()[size_t(pad - 1)];
    // May be null for a basic controller. The chain below therefore handles pause, d-pad, face and
    // shoulder elements first and tests for null before it touches a stick or trigger.
    GCExtendedGamepad* extended = controller->GetExtendedGamepad();
    GCGamepad& pad0 = *controller->GetGamepad();
    // An axis pair is set as a whole, so the branches for one axis pass the other's current value
    // back: "leftx" leaves the stick's y as it was.
    const float v = Clamp1(value);
    // Buttons and triggers are on or off here: 0.5 presses and 0.49 releases. Pause ignores the
    // value and fires on each call.
    const bool pressed = value >= 0.5;
    if (element == "pause")
        GCPressPause(controller);
    else if (element == "dpadx")
        pad0.dpad.Set(v, pad0.dpad.yAxis.value);
    else if (element == "dpady")
        pad0.dpad.Set(pad0.dpad.xAxis.value, v);
    else if (element == "a")
        pad0.buttonA.Set(pressed);
    else if (element == "b")
        pad0.buttonB.Set(pressed);
    else if (element == "x")
        pad0.buttonX.Set(pressed);
    else if (element == "y")
        pad0.buttonY.Set(pressed);
    else if (element == "leftshoulder")
        pad0.leftShoulder.Set(pressed);
    else if (element == "rightshoulder")
        pad0.rightShoulder.Set(pressed);
    else if (extended == nullptr)
        return false;
    else if (element == "leftx")
        extended->leftThumbstick.Set(v, extended->leftThumbstick.yAxis.value);
    else if (element == "lefty")
        extended->leftThumbstick.Set(extended->leftThumbstick.xAxis.value, v);
    else if (element == "rightx")
        extended->rightThumbstick.Set(v, extended->rightThumbstick.yAxis.value);
    else if (element == "righty")
        extended->rightThumbstick.Set(extended->rightThumbstick.xAxis.value, v);
    else if (element == "lefttrigger")
        extended->leftTrigger.Set(pressed);
    else if (element == "righttrigger")
        extended->rightTrigger.Set(pressed);
    return true;
}
