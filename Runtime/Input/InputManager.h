#pragma once
// The global input manager (manager slot 1): the key states of one frame as bit sets, the
// mouse position and movement, the joystick table (row 0: every controller merged, rows 1 to
// 11: one controller each) and the configured virtual axes that scripts query by name. The
// host writes raw state between frames; the player loop runs InputProcess after the time step
// and InputEndFrame near the end of the frame. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Math/Vector2.h"

class InputManager;

enum InputAxisType
{
    kInputAxisKeyOrButton = 0,
    kInputAxisMouseMovement = 1,
    kInputAxisJoystick = 2,
};

class InputAxis
{
public:
    static const char* GetTypeString() { return "InputAxis"; }
    InputAxis() = default;
    explicit InputAxis(const std::string& name) : m_Name(name) {}

    // One frame of the axis: dt is the frame's delta time.
    void Update(const InputManager& input, float dt);
    // The raw value of a key axis, the value of the others.
    float GetValueRaw() const { return type == kInputAxisKeyOrButton ? rawValue : value; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kInputAxisKeyOrButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};

class InputManager : public GlobalGameManager
{
    REGISTER_CLASS(InputManager, GlobalGameManager, kClassID_InputManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum
    {
        kKeyWords = (kKeyCodeCount + 63) / 64,
        kJoystickRows = 12,
        kJoystickAxes = 20,
    };
    typedef std::vector<InputAxis> Axes;

    InputManager(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void CheckConsistency() override;
    void ResetFields() override;

    void SetKeyState(int code, bool down);
    // Inline: every key axis asks four of them each frame.
    bool GetKey(int code) const { return TestBit(m_CurrentKeys, code) || TestBit(m_KeysDownThisFrame, code); }
    bool GetKeyDown(int code) const { return TestBit(m_KeysDownThisFrame, code); }
    bool GetKeyUp(int code) const { return TestBit(m_KeysUpThisFrame, code); }
    bool GetMouseButton(int button) const { return GetKey(MouseKey(button)); }
    bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseKey(button)); }
    bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseKey(button)); }
    bool GetAnyKeyDown() const;

    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;

    float GetJoystickPosition(int row, int axisIndex) const;
    void SetJoystickPosition(int row, int axisIndex, float value);

    // The frame's update with the time manager's delta time (0 without one).
    void InputProcess();
    // The same with a given delta time.
    void InputProcess(float dt);
    void InputEndFrame();
    void ResetInputAxes();
    void MakeDefaultAxes();
    void AddSubmitCancelAxes();

    // The mutable list: the index of axes by name is built again at the next query by name, so
    // change names through a reference taken after the last query (take the list again).
    Axes& GetAxes()
    {
        m_AxisIndexStale = true;
        return m_Axes;
    }
    const Axes& GetAxes() const { return m_Axes; }

    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    // x, y, horizontal scroll, vertical scroll.
    const float* GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(float x, float y, float scrollX, float scrollY);
    const std::string& GetInputString() const { return m_InputString; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }
    bool GetAxisResetFlag() const { return m_AxisResetFlag; }
    void SetAxisResetFlag(bool value) { m_AxisResetFlag = value; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool value) { m_QuitRequested = value; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool value) { m_SimulateMouseWithTouches = value; }

private:
    static int MouseKey(int button) { return button >= 0 && button < kKeyCodeCount - kFirstMouseButtonKey ? kFirstMouseButtonKey + button : -1; }
    static bool TestBit(const uint64_t* bits, int code)
    {
        return unsigned(code) < unsigned(kKeyCodeCount) && ((bits[unsigned(code) / 64] >> (unsigned(code) % 64)) & 1u) != 0;
    }

    // The index of axes by name: an open-addressed table (a power of two of slots, at most half
    // full) of the distinct names, each slot a run of m_AxisOrder, the positions in m_Axes of
    // the axes of that name in list order (several axes may share a name: the strongest one
    // answers). Each slot's name is kept in m_AxisNames, all names side by side, so a query
    // compares without a look into the axis records.
    struct AxisNameSlot
    {
        uint32_t hash = 0;
        uint32_t first = 0;
        uint32_t count = 0;  // 0: an empty slot
        uint32_t nameStart = 0;
        uint32_t nameLength = 0;
    };
    struct AxisRun
    {
        const uint32_t* begin;
        const uint32_t* end;
    };
    // The axes named name (an empty run: none), building the index first when it is stale.
    AxisRun FindAxesNamed(std::string_view name) const;
    void BuildAxisIndex() const;

    Axes m_Axes;
    mutable std::vector<AxisNameSlot> m_AxisSlots;
    mutable std::vector<uint32_t> m_AxisOrder;
    mutable std::string m_AxisNames;
    mutable size_t m_AxisIndexSize = 0;  // the list's size when the index was built
    mutable bool m_AxisIndexStale = true;
    uint64_t m_CurrentKeys[kKeyWords];
    uint64_t m_KeysDownThisFrame[kKeyWords];
    uint64_t m_KeysUpThisFrame[kKeyWords];
    float m_MouseDelta[4];
    Vector2f m_MousePosition;
    float m_JoystickAxes[kJoystickRows][kJoystickAxes];
    // Bit r: row r has been written since the last reset (rows never written stay 0, so the
    // merge skips them).
    uint32_t m_JoystickRowsUsed;
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_AxisResetFlag;
    int32_t m_IMECompositionMode;
    bool m_QuitRequested;
    bool m_SimulateMouseWithTouches;
};

// The manager context's input slot, reached inline by every key query (a script's key call
// would otherwise spend most of its time in two out-of-line lookups).
extern Object* const* const gInputManagerSlot;

// Manager slot 1; null while no input manager is loaded. The slot is bound by class name; the
// class check keeps a foreign object there from being taken for the manager.
inline InputManager* GetInputManagerPtr()
{
    Object* manager = *gInputManagerSlot;
    return manager != nullptr && manager->GetCachedClassID() == InputManager::kClassID ? static_cast<InputManager*>(manager) : nullptr;
}
inline InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}

// The KyrelEngine.Input internal calls (InputBindings.cpp); the class set-up registers them.
void RegisterInputInternalCalls();
// The KyrelEngine.TouchScreenKeyboard internal calls (TouchScreenKeyboardBindings.cpp), over the
// host's keyboards (Interface/TouchScreenKeyboardInterface.h); the host's keyboard registers them.
void RegisterTouchScreenKeyboardInternalCalls();
// The input manager's steps of the frame as the player's Input module reaches them
// (Interface/InputFrameInterface.h): set by the class init, cleared by its clean-up.
void SetInputManagerFrameInterface();
void ClearInputManagerFrameInterface();
