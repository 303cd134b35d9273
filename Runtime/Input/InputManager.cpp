/*
 * Holds the state of keys, mouse and joysticks and turns it into named axis values that scripts
 * query. The setters record input as it arrives; InputProcess then merges the controllers and
 * updates each axis, and InputEndFrame drops what belongs to a single frame. Queries by name go
 * through a hash index that is rebuilt on demand, so code that renames or replaces axes must set
 * m_AxisIndexStale. The frame object at the end offers these steps to the player through an
 * interface.
 */
#include "Runtime/Input/InputManager.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/Interface/InputFrameInterface.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/MouseEventDispatch.h"

namespace
{
enum AxisPreset
{
    kPresetKeyAxis,
    kPresetButtonAxis,
    kPresetMouseAxis,
    kPresetJoystickAxis,
};

// Fills only the fields in which the preset differs; the rest keep what the InputAxis constructor
// gave them.
InputAxis MakePresetAxis(const char* name, AxisPreset preset)
{
    InputAxis axis{std::string(name)};
    switch (preset)
    {
    case kPresetKeyAxis:
        // Rates are per second: at 3, a held key takes a third of a second to go from 0 to 1, and
        // as long to fall back.
        axis.gravity = 3.0f;
        axis.dead = 0.001f;
        axis.sensitivity = 3.0f;
        axis.snap = true;
        break;
    case kPresetButtonAxis:
        // Fast enough to act as a switch: a 16 ms frame would move the value by 16, and the clamp
        // in Update stops it at 1.
        axis.gravity = 1000.0f;
        axis.dead = 0.001f;
        axis.sensitivity = 1000.0f;
        break;
    case kPresetMouseAxis:
        axis.type = kInputAxisMouseMovement;
        axis.dead = 0.0f;
        axis.sensitivity = 0.1f;
        break;
    case kPresetJoystickAxis:
        axis.type = kInputAxisJoystick;
        axis.dead = 0.19f;
        axis.sensitivity = 1.0f;
        break;
    }
    return axis;
}

InputAxis KeyAxis(const char* name, const char* positive, const char* negative, const char* altPositive, const char* altNegative)
{
    InputAxis axis = MakePresetAxis(name, kPresetKeyAxis);
    axis.positiveButton = StringToKey(positive);
    axis.negativeButton = StringToKey(negative);
    axis.altPositiveButton = StringToKey(altPositive);
    axis.altNegativeButton = StringToKey(altNegative);
    return axis;
}

InputAxis ButtonAxis(const char* name, const char* positive, const char* altPositive)
{
    InputAxis axis = MakePresetAxis(name, kPresetButtonAxis);
    axis.positiveButton = StringToKey(positive);
    // A null name stands for no alternative key and is stored as code 0.
    axis.altPositiveButton = altPositive != nullptr ? StringToKey(altPositive) : 0;
    return axis;
}

// For a mouse preset the index picks an entry of the mouse delta, for a joystick preset a column
// of the joystick table.
InputAxis MovementAxis(const char* name, AxisPreset preset, int index, bool invert = false)
{
    InputAxis axis = MakePresetAxis(name, preset);
    axis.axis = index;
    axis.invert = invert;
    return axis;
}

// A key field is stored by its name: written through KeyToString, read through StringToKey.
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* name)
{
    // A pass that neither reads nor writes still visits the field as a string and leaves the code
    // alone.
    std::string text;
    if constexpr (TransferFunction::kIsWriting)
        text = KeyToString(code);
    transfer.Transfer(text, name, kMetaFlag800);
    if constexpr (TransferFunction::kIsReading)
        code = StringToKey(text);
}

// Stops at zero instead of crossing it: 0.02 with a step of 0.05 gives 0, not -0.03, so a released
// axis does not jitter around the centre.
float MoveTowardsZero(float value, float step)
{
    if (value > 0.0f)
        return value - step < 0.0f ? 0.0f : value - step;
    if (value < 0.0f)
        return value + step > 0.0f ? 0.0f : value + step;
    return value;
}
} // namespace

// The current value and rawValue are left out: they are frame state, not settings.
template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    TRANSFER(gravity);
    TRANSFER(dead);
    transfer.Transfer(sensitivity, "sensitivity", kMetaFlag800);
    TRANSFER(snap);
    TRANSFER(invert);
    // Pads after the two bools, so that the fields behind them start aligned.
    transfer.Align();
    transfer.Transfer(type, "type", kMetaFlag800);
    TRANSFER(axis);
    TRANSFER(joyNum);
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The stored value is already inverted, and the key case continues from it. Flipping it back
    // first lets the ramp work in key direction: a stored -0.5 becomes 0.5, grows to 0.56 and is
    // stored as -0.56.
    if (invert)
        value = -value;
    switch (type)
    {
    case kInputAxisJoystick:
    {
        // Row 0 is the merge of all controllers, which InputProcess fills before it updates the
        // axes.
        const float raw = input.GetJoystickPosition(joyNum, axis);
        rawValue = raw;
        // Sensitivity comes before the dead zone, so dead is measured on the scaled value. What
        // lies beyond the dead zone is stretched to the full range to avoid a jump at its edge:
        // with dead 0.19 and sensitivity 1, an input of 0.595 gives 0.405 / 0.81 = 0.5.
        const float v = sensitivity * raw;
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else if (v > -dead && v < dead)
            value = 0.0f;
        else if (dead >= 1.0f)
            // A dead zone of 1 or more leaves no range to scale into: beyond it is full scale.
            value = v > 0.0f ? 1.0f : -1.0f;
        else if (v > 0.0f)
            value = (v - dead) / (1.0f - dead);
        else
            value = -((-v - dead) / (1.0f - dead));
        break;
    }
    case kInputAxisMouseMovement:
    {
        const float* delta = input.GetMouseDelta();
        // Index 3 reads the horizontal scroll and 2, like any other number, the vertical one. The
        // result is neither multiplied by dt nor clamped, since the delta is a distance moved and
        // not a rate; the dead zone is not applied either.
        const float d = axis == 0 ? delta[0] : (axis == 1 ? delta[1] : (axis == 3 ? delta[2] : delta[3]));
        rawValue = d;
        value = sensitivity * d;
        break;
    }
    case kInputAxisKeyOrButton:
    {
        // Keys push the value over time, whereas rawValue jumps straight to -1, 0 or 1. With no
        // key held the value falls back to zero by gravity, and a gravity of 0 leaves it where it
        // is.
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        // Opposite keys cancel out in rawValue, while value stays where it was.
        if (positive && negative)
            break;
        if (positive)
        {
            // Snap spends this frame on dropping to zero; the climb starts with the next update.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                // While the value is still on the other side, gravity helps the key: with both
                // rates at 3 and dt 0.02, -0.5 goes to -0.44 and then to -0.38. Past zero only
                // sensitivity counts.
                value += dt * sensitivity;
                if (value < 0.0f)
                    value += dt * gravity;
            }
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (negative)
        {
            // Mirrors the positive case, with the lower limit at -1.
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= dt * sensitivity;
                if (value > 0.0f)
                    value -= dt * gravity;
            }
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f)
            value = MoveTowardsZero(value, dt * gravity);
        break;
    }
    default: break;
    }
    // Applied after the switch for every type, so the cases above can ignore the setting.
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

IMPLEMENT_CLASS_WITH_CALLBACKS(InputManager, &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(InputManager)

InputManager::InputManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MousePosition(0.0f, 0.0f), m_CompositionCursorPos(0.0f, 0.0f), m_AxisResetFlag(false),
      m_IMECompositionMode(0), m_QuitRequested(false), m_SimulateMouseWithTouches(true)
{
    // A new manager answers the default names even before any settings are read.
    MakeDefaultAxes();
    memset(m_CurrentKeys, 0, sizeof(m_CurrentKeys));
    memset(m_KeysDownThisFrame, 0, sizeof(m_KeysDownThisFrame));
    memset(m_KeysUpThisFrame, 0, sizeof(m_KeysUpThisFrame));
    memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_JoystickRowsUsed = 0;
}

// Runs once for the class, not per manager. CleanupClass undoes the frame interface and the key
// names in the opposite order.
void InputManager::InitializeClass()
{
    BuildKeyNameTables();
    RegisterInputInternalCalls();
    SetInputManagerFrameInterface();
}

void InputManager::CleanupClass()
{
    ClearInputManagerFrameInterface();
    CleanupKeyNameTables();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The axes hold no object references.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_Axes, "m_Axes", kMetaFlag800);
        m_AxisIndexStale = true;  // a read may have renamed axes
    }
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager)

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Clears live values too, so axes that were just read start from rest.
    ResetInputAxes();
}

void InputManager::ResetFields()
{
    Super::ResetFields();
    // MakeDefaultAxes only appends, so the old axes have to go first.
    m_Axes.clear();
    m_AxisIndexStale = true;
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::SetKeyState(int code, bool down)
{
    // Codes index the bit arrays directly; one outside the table would write past their end.
    if (code < 0 || code >= kKeyCodeCount)
        return;
    // One bit per key: code 323 is bit 3 of word 5, as 5 x 64 = 320.
    const int word = code / 64;
    const uint64_t bit = uint64_t(1) << (code % 64);
    if (down)
    {
        // Only a change counts as a press, so repeated down reports for a held key set nothing
        // new. A key pressed and released within one frame ends up in both the down and the up
        // set, though it is no longer held.
        if ((m_CurrentKeys[word] & bit) == 0)
            m_KeysDownThisFrame[word] |= bit;
        m_CurrentKeys[word] |= bit;
    }
    else
    {
        if ((m_CurrentKeys[word] & bit) != 0)
            m_KeysUpThisFrame[word] |= bit;
        m_CurrentKeys[word] &= ~bit;
    }
}

// Counts presses since the last InputEndFrame; a key held from an earlier frame does not count.
// Mouse and joystick buttons have key codes as well.
bool InputManager::GetAnyKeyDown() const
{
    for (uint64_t word : m_KeysDownThisFrame)
        if (word != 0)
            return true;
    return false;
}

namespace
{
// The bytes from at, up to eight, as one little-endian word (the rest zero).
uint64_t AxisNameWord(const char* at, size_t count)
{
    if (count >= 8)
    {
        // memcpy, because the characters need not be aligned for a 64-bit read.
        uint64_t word;
        std::memcpy(&word, at, 8);
        return word;
    }
    // "Jump" becomes 0x706D754A, its first letter in the lowest byte. The cast to uint8_t keeps
    // bytes from 0x80 up from spreading sign bits over the whole word.
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i)
        word |= uint64_t(uint8_t(at[i])) << (8 * i);
    return word;
}

// Names are a few ASCII characters, hashed eight at a time: a query hashes its name each call.
uint32_t AxisNameHash(std::string_view name)
{
    // Mixing in the length separates names that differ only in trailing zero bytes, which the
    // padded last word cannot show.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    for (size_t i = 0; i < name.size(); i += 8)
    {
        hash = (hash ^ AxisNameWord(name.data() + i, name.size() - i)) * 0xFF51AFD7ED558CCDull;
        // Multiplication carries only upwards, so the high half is folded back into the low bits
        // that choose the slot.
        hash ^= hash >> 32;
    }
    return uint32_t(hash);
}

} // namespace

// Builds an open-addressing table with one slot per distinct name. A slot points at a run in
// m_AxisOrder that lists the axes of that name in their original order.
void InputManager::BuildAxisIndex() const
{
    // A power of two, so that a mask can replace the modulo, and at least twice the axis count, so
    // that empty slots remain to end each probe. The 18 default axes need 36 and get 64.
    size_t slotCount = 8;
    while (slotCount < m_Axes.size() * 2)
        slotCount *= 2;
    m_AxisSlots.assign(slotCount, AxisNameSlot{});
    m_AxisOrder.clear();
    m_AxisOrder.reserve(m_Axes.size());
    m_AxisNames.clear();
    const size_t mask = slotCount - 1;
    std::vector<uint8_t> placed(m_Axes.size(), 0);
    for (size_t i = 0; i < m_Axes.size(); ++i)
    {
        // Already listed in the run of an earlier axis with the same name.
        if (placed[i])
            continue;
        const std::string& name = m_Axes[i].m_Name;
        const uint32_t hash = AxisNameHash(name);
        size_t slot = hash & mask;
        // No name comparison is needed here: each distinct name is inserted once, so a taken slot
        // belongs to another name.
        while (m_AxisSlots[slot].count != 0)
            slot = (slot + 1) & mask;
        AxisNameSlot& entry = m_AxisSlots[slot];
        entry.hash = hash;
        entry.first = uint32_t(m_AxisOrder.size());
        // Kept as an offset, since m_AxisNames may move its buffer as it grows.
        entry.nameStart = uint32_t(m_AxisNames.size());
        entry.nameLength = uint32_t(name.size());
        m_AxisNames += name;
        // Among the default axes "Horizontal" is number 0 and number 9, so its run is 0, 9.
        for (size_t j = i; j < m_Axes.size(); ++j)
            if (!placed[j] && m_Axes[j].m_Name == name)
            {
                placed[j] = 1;
                m_AxisOrder.push_back(uint32_t(j));
            }
        // At least 1, because axis i is in its own run; a count of 0 is therefore free to mark an
        // empty slot.
        entry.count = uint32_t(m_AxisOrder.size()) - entry.first;
    }
    m_AxisIndexSize = m_Axes.size();
    m_AxisIndexStale = false;
}

// The returned pointers reach into m_AxisOrder and hold only until the next rebuild. Although
// const, the call may do that rebuild itself.
InputManager::AxisRun InputManager::FindAxesNamed(std::string_view name) const
{
    // The size check catches axes added or removed without the flag; a rename leaves the size
    // alone and needs the flag.
    if (m_AxisIndexStale || m_AxisIndexSize != m_Axes.size())
        BuildAxisIndex();
    const uint32_t hash = AxisNameHash(name);
    const size_t mask = m_AxisSlots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const AxisNameSlot& entry = m_AxisSlots[slot];
        // An empty slot ends the probe: the name is unknown, and the null pair makes the callers'
        // loops run zero times.
        if (entry.count == 0)
            return AxisRun{nullptr, nullptr};
        // The cheap comparisons come first; the bytes decide, as different names can share a hash.
        if (entry.hash == hash && entry.nameLength == name.size() && std::memcmp(m_AxisNames.data() + entry.nameStart, name.data(), name.size()) == 0)
        {
            const uint32_t* run = m_AxisOrder.data() + entry.first;
            return AxisRun{run, run + entry.count};
        }
    }
}

bool InputManager::GetButton(std::string_view name) const
{
    const AxisRun named = FindAxesNamed(name);
    for (const uint32_t* at = named.begin; at != named.end; ++at)
    {
        const InputAxis& axis = m_Axes[*at];
        // The negative keys count as well, and the axis type is not looked at, unlike in
        // GetButtonDown.
        if (GetKey(axis.positiveButton) || GetKey(axis.negativeButton) || GetKey(axis.altPositiveButton) || GetKey(axis.altNegativeButton))
            return true;
    }
    return false;
}

bool InputManager::GetButtonDown(std::string_view name) const
{
    const AxisRun named = FindAxesNamed(name);
    for (const uint32_t* at = named.begin; at != named.end; ++at)
    {
        const InputAxis& axis = m_Axes[*at];
        if (axis.type == kInputAxisKeyOrButton && (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                                                   GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton)))
            return true;
    }
    return false;
}

// The value furthest from zero wins and keeps its sign: keys at 0.4 and a stick at -0.7 give -0.7.
// On a tie the earlier axis wins, and an unknown name gives 0.
float InputManager::GetAxis(std::string_view name) const
{
    float best = 0.0f;
    const AxisRun named = FindAxesNamed(name);
    for (const uint32_t* at = named.begin; at != named.end; ++at)
        if (std::fabs(m_Axes[*at].value) > std::fabs(best))
            best = m_Axes[*at].value;
    return best;
}

// Chooses by the raw values, so the winner can be another axis than in GetAxis.
float InputManager::GetAxisRaw(std::string_view name) const
{
    float best = 0.0f;
    const AxisRun named = FindAxesNamed(name);
    for (const uint32_t* at = named.begin; at != named.end; ++at)
        if (std::fabs(m_Axes[*at].GetValueRaw()) > std::fabs(best))
            best = m_Axes[*at].GetValueRaw();
    return best;
}

float InputManager::GetJoystickPosition(int row, int axisIndex) const
{
    if (row < 0 || row >= kJoystickRows || axisIndex < 0 || axisIndex >= kJoystickAxes)
        return 0.0f;
    return m_JoystickAxes[row][axisIndex];
}

void InputManager::SetJoystickPosition(int row, int axisIndex, float value)
{
    if (row < 0 || row >= kJoystickRows || axisIndex < 0 || axisIndex >= kJoystickAxes)
        return;
    // The value stays until it is set again or the axes are reset. Writing to row 0 has no lasting
    // effect, as InputProcess recomputes that row.
    m_JoystickAxes[row][axisIndex] = value;
    // One bit per row, which limits the table to 32 rows.
    m_JoystickRowsUsed |= 1u << row;
}

void InputManager::InputProcess()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager dt is 0: key axes stop ramping, while mouse and joystick axes still
    // follow their input.
    InputProcess(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::InputProcess(float dt)
{
    // Row 0 holds, per axis, the strongest value over all controllers; the lower row wins a tie.
    float* merged = m_JoystickAxes[0];
    // Starts from zero, or a stick that was let go would keep last frame's maximum.
    for (int k = 0; k < kJoystickAxes; ++k)
        merged[k] = 0.0f;
    for (int row = 1; row < kJoystickRows; ++row)
        if (m_JoystickRowsUsed & (1u << row))
            for (int k = 0; k < kJoystickAxes; ++k)
                if (std::fabs(m_JoystickAxes[row][k]) > std::fabs(merged[k]))
                    merged[k] = m_JoystickAxes[row][k];
    // Has to follow the merge, as joystick axes read row 0.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

// Held keys and joystick positions survive, since they last until a new report changes them. Call
// it after everything that reads this frame's presses, text and mouse movement.
void InputManager::InputEndFrame()
{
    memset(m_KeysDownThisFrame, 0, sizeof(m_KeysDownThisFrame));
    memset(m_KeysUpThisFrame, 0, sizeof(m_KeysUpThisFrame));
    memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
    m_InputString.clear();
}

// Forgets held keys too, so the next down report for a key still held counts as a new press. The
// script call of the same name does not come here but goes to PlatformResetInput.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    memset(m_CurrentKeys, 0, sizeof(m_CurrentKeys));
    memset(m_KeysDownThisFrame, 0, sizeof(m_KeysDownThisFrame));
    memset(m_KeysUpThisFrame, 0, sizeof(m_KeysUpThisFrame));
    memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_JoystickRowsUsed = 0;
    memset(m_MouseDelta, 0, sizeof(m_MouseDelta));
}

// Replaces the previous delta instead of adding to it, so a caller with several movements in one
// frame has to sum them.
void InputManager::SetMouseDelta(float x, float y, float scrollX, float scrollY)
{
    m_MouseDelta[0] = x;
    m_MouseDelta[1] = y;
    m_MouseDelta[2] = scrollX;
    m_MouseDelta[3] = scrollY;
}

// Several names appear twice, once for the keyboard and mouse and once for a joystick; the queries
// combine all axes that share a name.
void InputManager::MakeDefaultAxes()
{
    m_AxisIndexStale = true;
    m_Axes.push_back(KeyAxis("Horizontal", "right", "left", "d", "a"));
    m_Axes.push_back(KeyAxis("Vertical", "up", "down", "w", "s"));
    m_Axes.push_back(ButtonAxis("Fire1", "left ctrl", "mouse 0"));
    m_Axes.push_back(ButtonAxis("Fire2", "left alt", "mouse 1"));
    m_Axes.push_back(ButtonAxis("Fire3", "left cmd", "mouse 2"));
    m_Axes.push_back(ButtonAxis("Jump", "space", nullptr));
    m_Axes.push_back(MovementAxis("Mouse X", kPresetMouseAxis, 0));
    m_Axes.push_back(MovementAxis("Mouse Y", kPresetMouseAxis, 1));
    m_Axes.push_back(MovementAxis("Mouse ScrollWheel", kPresetMouseAxis, 2));
    m_Axes.push_back(MovementAxis("Horizontal", kPresetJoystickAxis, 0));
    // Inverted, so a joystick reading of -1 comes out as +1, the same as the "up" key.
    m_Axes.push_back(MovementAxis("Vertical", kPresetJoystickAxis, 1, true));
    m_Axes.push_back(ButtonAxis("Fire1", "joystick button 0", nullptr));
    m_Axes.push_back(ButtonAxis("Fire2", "joystick button 1", nullptr));
    m_Axes.push_back(ButtonAxis("Fire3", "joystick button 2", nullptr));
    m_Axes.push_back(ButtonAxis("Jump", "joystick button 3", nullptr));
    AddSubmitCancelAxes();
}

void InputManager::AddSubmitCancelAxes()
{
    m_AxisIndexStale = true;
    m_Axes.push_back(ButtonAxis("Submit", "return", "joystick button 0"));
    // An axis made by ButtonAxis has room for two keys, so a second "Submit" axis carries the
    // other two.
    m_Axes.push_back(ButtonAxis("Submit", "enter", "space"));
    m_Axes.push_back(ButtonAxis("Cancel", "escape", "joystick button 1"));
}

// Set at static initialisation (the context itself is zero-initialised); no static constructor
// asks for the input manager.
Object* const* const gInputManagerSlot = &GetManagerContext().m_Managers[ManagerContext::kInputManager];

namespace
{
// The input manager's steps of the frame, called by the player's Input module record.
class InputManagerFrame : public IInputFrame
{
public:
    void Update() override
    {
        // The manager is looked up on each call, so the interface can stay installed while no
        // manager exists; the step then does nothing.
        if (InputManager* input = GetInputManagerPtr())
            input->InputProcess();
    }
    bool GetResetFlag() override
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->GetAxisResetFlag();
    }
    void EndFrame() override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->InputEndFrame();
    }
    void ResetAll() override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInputAxes();
    }
    bool GetMousePosition(float* x, float* y) override
    {
        InputManager* input = GetInputManagerPtr();
        // The outputs are left unwritten here, so callers must check the result before using them.
        if (input == nullptr)
            return false;
        *x = input->GetMousePosition().x;
        *y = input->GetMousePosition().y;
        return true;
    }
    void EventQueueEndFrame() override { GetInputEventQueue().Clear(); }
    // No immediate-mode GUI manager takes the mouse in this player yet: the hit tests always run.
    void SendMouseEvents() override { SendScriptMouseEvents(false); }
    // The leading :: selects the global function; without it the method would call itself.
    void ShutdownPlatformInput() override { ::ShutdownPlatformInput(); }
};
// Static, because the interface keeps a plain pointer to it.
InputManagerFrame s_InputManagerFrame;
} // namespace

void SetInputManagerFrameInterface()
{
    SetInputFrameInterface(&s_InputManagerFrame);
}

void ClearInputManagerFrameInterface()
{
    // Clears the interface only if it is still this one, so a replacement installed by other code
    // stays.
    if (GetInputFrameInterface() == &s_InputManagerFrame)
        SetInputFrameInterface(nullptr);
}
