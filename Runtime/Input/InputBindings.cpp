// The engine side of the KyrelEngine.Input internal calls (definition list in
// Runtime/Input/Bindings/InputCalls.h): the input manager's key, button, axis and mouse state, the
// touch snapshot and the text-input composition, as scripts see them this frame.
#include <cstring>
#include <string>
#include <string_view>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "scripting/engine/Input.h"

static_assert(sizeof(KyrelEngine::Touch) == sizeof(TouchValue), "KyrelEngine.Touch has the layout of the engine's touch value");

namespace
{
// A key code from a script: 0 is no key; anything outside the table is the script's mistake.
bool ValidKeyCode(int32_t key)
{
    if (key == 0)
        return false;
    if (key < 1 || key >= kKeyCodeCount)
        RaiseKyrelException("Invalid KeyCode enum.");
    return true;
}

// An axis or button name as the input manager compares it: ASCII names (nearly all) are copied
// into the buffer as they are, with no string made; anything else takes the runtime's conversion.
class InputNameView
{
public:
    explicit InputNameView(const TalvexString* name)
    {
        const int32_t length = name != nullptr ? name->length : 0;
        const char16_t* chars = name != nullptr ? name->Chars() : nullptr;
        bool ascii = length <= int32_t(sizeof(m_Buffer));
        for (int32_t i = 0; ascii && i < length; ++i)
        {
            ascii = chars[i] < 0x80;
            m_Buffer[i] = char(chars[i]);
        }
        if (ascii)
            m_View = std::string_view(m_Buffer, size_t(length));
        else
        {
            m_Converted = TalvexStringToUtf8(name);
            m_View = m_Converted;
        }
    }
    std::string_view View() const { return m_View; }

private:
    char m_Buffer[64];
    std::string m_Converted;
    std::string_view m_View;
};

int KeyFromName(TalvexString* name)
{
    const std::string text = TalvexStringToUtf8(name);
    const int key = StringToKey(text);
    if (key == 0)
        RaiseKyrelException("Input Key named: %s is unknown", text.c_str());
    return key;
}

bool KyrelEngine_Input_GetKeyInt(int32_t key) { return ValidKeyCode(key) && GetInputManager().GetKey(key); }
bool KyrelEngine_Input_GetKeyString(TalvexString* name) { return GetInputManager().GetKey(KeyFromName(name)); }
bool KyrelEngine_Input_GetKeyUpInt(int32_t key) { return ValidKeyCode(key) && GetInputManager().GetKeyUp(key); }
bool KyrelEngine_Input_GetKeyDownInt(int32_t key) { return ValidKeyCode(key) && GetInputManager().GetKeyDown(key); }
bool KyrelEngine_Input_GetKeyDownString(TalvexString* name) { return GetInputManager().GetKeyDown(KeyFromName(name)); }
float KyrelEngine_Input_GetAxis(TalvexString* name) { return GetInputManager().GetAxis(InputNameView(name).View()); }
float KyrelEngine_Input_GetAxisRaw(TalvexString* name) { return GetInputManager().GetAxisRaw(InputNameView(name).View()); }
bool KyrelEngine_Input_GetButton(TalvexString* name) { return GetInputManager().GetButton(InputNameView(name).View()); }
bool KyrelEngine_Input_GetButtonDown(TalvexString* name) { return GetInputManager().GetButtonDown(InputNameView(name).View()); }
bool KyrelEngine_Input_GetMouseButton(int32_t button) { return GetInputManager().GetMouseButton(button); }
bool KyrelEngine_Input_GetMouseButtonDown(int32_t button) { return GetInputManager().GetMouseButtonDown(button); }
bool KyrelEngine_Input_GetMouseButtonUp(int32_t button) { return GetInputManager().GetMouseButtonUp(button); }
// The platform's reset, which has nothing to clear here: a script's call leaves keys, axes and
// buttons as they are.
void KyrelEngine_Input_ResetInputAxes() { PlatformResetInput(); }

KyrelEngine::Vector3 KyrelEngine_Input_get_mousePosition()
{
    const Vector2f& position = GetInputManager().GetMousePosition();
    return KyrelEngine::Vector3{position.x, position.y, 0.0f};
}

KyrelEngine::Vector2 KyrelEngine_Input_get_mouseScrollDelta()
{
    const float* delta = GetInputManager().GetMouseDelta();
    return KyrelEngine::Vector2{delta[2], delta[3]};
}

bool KyrelEngine_Input_get_anyKeyDown() { return GetInputManager().GetAnyKeyDown(); }
TalvexString* KyrelEngine_Input_get_inputString() { return TalvexStringNew(GetInputManager().GetInputString().c_str()); }
int32_t KyrelEngine_Input_get_touchCount() { return static_cast<int32_t>(GetTouchCount()); }

KyrelEngine::Touch KyrelEngine_Input_GetTouch(int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= GetTouchCount())
        RaiseKyrelException("Index out of bounds.");
    TouchValue value;
    if (!GetTouch(static_cast<uint32_t>(index), value))
        RaiseKyrelException("Internal error.");
    KyrelEngine::Touch touch;
    static_assert(sizeof(touch) == sizeof(value));
    memcpy(&touch, &value, sizeof(touch));
    return touch;
}

void KyrelEngine_Input_set_imeCompositionMode(int32_t mode) { GetInputManager().SetIMECompositionMode(mode); }
TalvexString* KyrelEngine_Input_get_compositionString() { return TalvexStringNew(GetInputManager().GetCompositionString().c_str()); }
void KyrelEngine_Input_INTERNAL_set_compositionCursorPos(KyrelEngine::Vector2* value)
{
    GetInputManager().SetCompositionCursorPos(Vector2f(value->x, value->y));
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_INPUT_INTERNAL_CALLS)

void RegisterInputInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_INPUT_INTERNAL_CALLS));
}
