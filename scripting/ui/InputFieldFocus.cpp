// InputField: enabling, activation and deactivation, the on-screen keyboard's text taken over
// every frame, selection and pointer handlers, the caret blink and scrolling while a drag is
// outside the text.
#include <cmath>
#include <string>
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "scripting/ui/InputField.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;
namespace KeyboardICall = TalvexICall::KyrelEngine_TouchScreenKeyboard;

bool IsHighHalf(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

float UnscaledNow() { return TalvexICall::KyrelEngine_Time::get_unscaledTime(); }

Events::KyrelAction* FieldAction(InputField* self, const TalvexMethod* method)
{
    return static_cast<Events::KyrelAction*>(Events::KyrelAction_Create(nullptr, 0, self, method));
}
Events::KyrelAction* MarkGeometryAction(InputField* self) { return FieldAction(self, TalvexMethodOf<&InputField_MarkGeometryAsDirty>::method); }
Events::KyrelAction* UpdateLabelAction(InputField* self) { return FieldAction(self, TalvexMethodOf<&InputField_UpdateLabel>::method); }

TalvexCoroutine InputField_CaretBlink(InputField* self)
{
    self->m_CaretVisible = true;
    co_yield nullptr;
    while (self->m_AllowInput && self->m_CaretBlinkRate > 0.0f)
    {
        const float period = 1.0f / self->m_CaretBlinkRate;
        const bool visible = std::fmod(UnscaledNow() - self->m_BlinkStartTime, period) < period / 2.0f;
        if (visible != self->m_CaretVisible)
        {
            self->m_CaretVisible = visible;
            InputField_UpdateGeometry(self);
        }
        co_yield nullptr;
    }
    self->m_BlinkCoroutine = nullptr;
}

Vector2 DragPointInText(InputField* self, PointerEventData* eventData)
{
    Vector2 local{0.0f, 0.0f};
    RectTransformUtility_ScreenPointToLocalPointInRectangle(Graphic_get_rectTransform(self->m_TextComponent), eventData->position,
                                                            PointerEventData_get_pressEventCamera(eventData), local);
    return local;
}

TalvexCoroutine InputField_MouseDragOutsideRect(InputField* self, PointerEventData* eventData)
{
    while (self->m_UpdateDrag && self->m_DragPositionOutOfBounds)
    {
        const Vector2 p = DragPointInText(self, eventData);
        const Rect r = RectTransform_get_rect(Graphic_get_rectTransform(self->m_TextComponent));
        if (InputField_get_multiLine(self))
        {
            if (p.y > r.m_YMin + r.m_Height)
                InputField_MoveUp(self, true, true);
            else if (p.y < r.m_YMin)
                InputField_MoveDown(self, true, true);
        }
        else
        {
            if (p.x < r.m_XMin)
                InputField_MoveLeft(self, true, false);
            else if (p.x > r.m_XMin + r.m_Width)
                InputField_MoveRight(self, true, false);
        }
        InputField_UpdateLabel(self);
        const float delay = InputField_get_multiLine(self) ? kInputFieldVScrollSpeed : kInputFieldHScrollSpeed;
        co_yield WaitForSeconds_New(delay);
    }
    self->m_DragCoroutine = nullptr;
}

bool InputField_MayDrag(InputField* self, PointerEventData* eventData)
{
    return UIBehaviour_IsActive(self) && Selectable_IsInteractable(self) && TalvexSelf(eventData)->button == InputButton_Left &&
           Object_op_Inequality(self->m_TextComponent, nullptr) && InputField_Statics()->m_Keyboard == nullptr;
}

void UnregisterDirtyVertices(Graphic* graphic, Events::KyrelAction* action)
{
    graphic->m_OnDirtyVertsCallback = static_cast<Events::KyrelAction*>(TalvexDelegateRemove(graphic->m_OnDirtyVertsCallback, action));
}

bool KeyboardActive(TouchScreenKeyboard* keyboard) { return keyboard != nullptr && TouchScreenKeyboard_get_active(keyboard); }
} // namespace

// ---- Enabling -----------------------------------------------------------------------------------
void InputField_OnEnable(InputField* self)
{
    Selectable_OnEnable(self);
    if (self->m_Text == nullptr)
        self->m_Text = TalvexString_Empty();
    self->m_DrawStart = 0;
    self->m_DrawEnd = TalvexStringLength(self->m_Text);
    if (Object_op_Inequality(self->m_TextComponent, nullptr))
    {
        Graphic_RegisterDirtyVerticesCallback(self->m_TextComponent, MarkGeometryAction(self));
        Graphic_RegisterDirtyVerticesCallback(self->m_TextComponent, UpdateLabelAction(self));
        InputField_UpdateLabel(self);
    }
}

void InputField_OnDisable(InputField* self)
{
    self->m_BlinkCoroutine = nullptr;
    InputField_DeactivateInputField(self);
    if (Object_op_Inequality(self->m_TextComponent, nullptr))
    {
        UnregisterDirtyVertices(self->m_TextComponent, MarkGeometryAction(self));
        UnregisterDirtyVertices(self->m_TextComponent, UpdateLabelAction(self));
    }
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(reinterpret_cast<ICanvasElement*>(self));
    if (Object_op_Inequality(self->m_CachedInputRenderer, nullptr))
        CanvasRenderer_SetVertices(self->m_CachedInputRenderer, static_cast<TalvexArrayOf<UIVertex>*>(nullptr), 0);
    Selectable_OnDisable(self);
}

// The field's own generator goes with the field, not whenever the collector finalizes it (a
// scene's fields are still reachable when the player ends).
void InputField_OnDestroy(InputField* self)
{
    if (self->m_InputTextCache != nullptr)
        TextGenerator_Dispose(self->m_InputTextCache);
    self->m_InputTextCache = nullptr;
}

// ---- Activation ---------------------------------------------------------------------------------
void InputField_ActivateInputField(InputField* self)
{
    Text* label = TalvexSelf(self)->m_TextComponent;
    if (Object_op_Equality(label, nullptr) || Object_op_Equality(Text_get_font(label), nullptr) || !UIBehaviour_IsActive(self) ||
        !Selectable_IsInteractable(self))
        return;
    TouchScreenKeyboard* keyboard = InputField_Statics()->m_Keyboard;
    if (self->m_AllowInput && keyboard != nullptr && !TouchScreenKeyboard_get_active(keyboard))
    {
        TouchScreenKeyboard_set_active(keyboard, true);
        TouchScreenKeyboard_set_text(keyboard, self->m_Text);
    }
    self->m_ShouldActivateNextUpdate = true;
}

void InputField_ActivateInputFieldInternal(InputField* self)
{
    EventSystem* current = EventSystem_get_current();
    GameObject* own = Component_get_gameObject(self);
    if (Object_op_Inequality(current, nullptr) && Object_op_Inequality(EventSystem_get_currentSelectedGameObject(current), own))
        EventSystem_SetSelectedGameObject(current, own, EventSystem_get_baseEventDataCache(current));
    if (InputField_KeyboardSupported())
    {
        if (Input_get_touchSupported())
            TouchScreenKeyboard_set_hideInput(InputField_get_shouldHideMobileInput(self));
        TalvexString* placeholder = TalvexString_Empty();
        InputField_Statics()->m_Keyboard =
            self->m_InputType == InputType_Password
                ? TouchScreenKeyboard_Open(self->m_Text, self->m_KeyboardType, false, InputField_get_multiLine(self), true, false, placeholder)
                : TouchScreenKeyboard_Open(self->m_Text, self->m_KeyboardType, self->m_InputType == InputType_AutoCorrect, InputField_get_multiLine(self),
                                           false, false, placeholder);
    }
    else
    {
        Input_set_imeCompositionMode(IMECompositionMode_On);
        InputField_SelectAll(self);
    }
    self->m_AllowInput = true;
    self->m_OriginalText = InputField_get_text(self);
    self->m_WasCanceled = false;
    InputField_SetCaretVisible(self);
    InputField_UpdateLabel(self);
}

void InputField_DeactivateInputField(InputField* self)
{
    if (!TalvexSelf(self)->m_AllowInput)
        return;
    self->m_HasDoneFocusTransition = false;
    self->m_AllowInput = false;
    if (Object_op_Inequality(self->m_TextComponent, nullptr) && Selectable_IsInteractable(self))
    {
        if (self->m_WasCanceled)
            InputField_set_text(self, self->m_OriginalText);
        InputFieldStatics* statics = InputField_Statics();
        if (statics->m_Keyboard != nullptr)
        {
            TouchScreenKeyboard_set_active(statics->m_Keyboard, false);
            statics->m_Keyboard = nullptr;
        }
        self->m_CaretPosition = self->m_CaretSelectPosition = 0;
        InputField_SendOnSubmit(self);
        Input_set_imeCompositionMode(IMECompositionMode_Auto);
    }
    InputField_MarkGeometryAsDirty(self);
}

// ---- Selection handlers -------------------------------------------------------------------------
void InputField_OnSelect(InputField* self, BaseEventData* eventData)
{
    Selectable_OnSelect(self, eventData);
    InputField_ActivateInputField(self);
}

void InputField_OnDeselect(InputField* self, BaseEventData* eventData)
{
    InputField_DeactivateInputField(self);
    // The base class's steps, which also hold for the field's own calls without event data
    // (the keyboard's done or cancel).
    self->hasSelection = false;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}

void InputField_OnPointerClick(InputField* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left)
        return;
    InputField_ActivateInputField(self);
}

void InputField_OnSubmit(InputField* self, BaseEventData*)
{
    if (UIBehaviour_IsActive(self) && Selectable_IsInteractable(self) && !InputField_get_isFocused(self))
        self->m_ShouldActivateNextUpdate = true;
}

// ---- The frame ----------------------------------------------------------------------------------
void InputField_LateUpdate(InputField* self)
{
    if (TalvexSelf(self)->m_ShouldActivateNextUpdate)
    {
        self->m_ShouldActivateNextUpdate = false;
        if (!self->m_AllowInput)
        {
            InputField_ActivateInputFieldInternal(self);
            return;
        }
    }
    if (!InputField_KeyboardSupported() || !self->m_AllowInput)
        return;
    InputField_AssignPositioningIfNeeded(self);
    TouchScreenKeyboard* keyboard = InputField_Statics()->m_Keyboard;
    // Active and done in one read a frame; done is asked again after a text change, whose
    // listeners may have ended the edit.
    const int32_t keyboardState = keyboard != nullptr ? KeyboardICall::INTERNAL_GetState(keyboard) : 0;
    if ((keyboardState & kTouchScreenKeyboardActive) == 0)
    {
        if (keyboard != nullptr && TouchScreenKeyboard_get_wasCanceled(keyboard))
            self->m_WasCanceled = true;
        InputField_OnDeselect(self, nullptr);
        return;
    }

    TalvexString* typed = KeyboardICall::get_text(keyboard);
    bool done = (keyboardState & kTouchScreenKeyboardDone) != 0;
    if (!TalvexString_Equals(self->m_Text, typed))
    {
        const std::u16string_view incoming = typed != nullptr ? TalvexStringView(typed) : std::u16string_view();
        std::u16string accepted;
        self->m_Text = TalvexString_Empty();
        for (char16_t c : incoming)
        {
            if (c == u'\r' || c == 3)
                c = u'\n';
            // The filters see what was accepted so far.
            TalvexString* sofar = TalvexStringFromUtf16(accepted);
            self->m_Text = sofar;
            const char16_t result = InputField_FilterCharacter(self, sofar, int32_t(accepted.size()), c);
            if (self->m_LineType == LineType_MultiLineSubmit && result == u'\n')
            {
                TouchScreenKeyboard_set_text(keyboard, sofar);
                InputField_OnDeselect(self, nullptr);
                return;
            }
            if (result != 0)
                accepted.push_back(result);
        }
        // Cut to the limit, never between the halves of a surrogate pair.
        if (self->m_CharacterLimit > 0 && int32_t(accepted.size()) > self->m_CharacterLimit)
        {
            size_t keep = size_t(self->m_CharacterLimit);
            if (IsHighHalf(accepted[keep - 1]))
                --keep;
            accepted.resize(keep);
        }
        self->m_Text = TalvexStringFromUtf16(accepted);
        const int32_t length = int32_t(accepted.size());
        InputField_set_caretSelectPositionInternal(self, length);
        InputField_set_caretPositionInternal(self, length);
        if (!TalvexString_Equals(self->m_Text, typed))
            TouchScreenKeyboard_set_text(keyboard, self->m_Text);
        InputField_SendOnValueChangedAndUpdateLabel(self);
        done = KeyboardICall::get_done(keyboard);
    }
    if (done)
    {
        if (TouchScreenKeyboard_get_wasCanceled(keyboard))
            self->m_WasCanceled = true;
        InputField_OnDeselect(self, nullptr);
    }
}

// ---- Pointer ------------------------------------------------------------------------------------
void InputField_OnPointerDown(InputField* self, PointerEventData* eventData)
{
    if (!InputField_MayDrag(self, eventData))
        return;
    EventSystem* current = EventSystem_get_current();
    if (Object_op_Inequality(current, nullptr))
        EventSystem_SetSelectedGameObject(current, Component_get_gameObject(self), eventData);
    const bool hadFocus = self->m_AllowInput;
    Selectable_OnPointerDown(self, eventData);
    if (InputField_KeyboardSupported() && !KeyboardActive(InputField_Statics()->m_Keyboard))
    {
        InputField_OnSelect(self, eventData);
        return;
    }
    if (hadFocus)
    {
        const Vector2 p = InputField_ScreenToLocal(self, eventData->position);
        const int32_t index = InputField_GetCharacterIndexFromPosition(self, p) + self->m_DrawStart;
        InputField_set_caretPositionInternal(self, index);
        InputField_set_caretSelectPositionInternal(self, index);
    }
    InputField_UpdateLabel(self);
    BaseEventData_Use(eventData);
}

void InputField_OnBeginDrag(InputField* self, PointerEventData* eventData)
{
    if (InputField_MayDrag(self, eventData))
        self->m_UpdateDrag = true;
}

void InputField_OnEndDrag(InputField* self, PointerEventData* eventData)
{
    if (InputField_MayDrag(self, eventData))
        self->m_UpdateDrag = false;
}

void InputField_OnDrag(InputField* self, PointerEventData* eventData)
{
    if (!InputField_MayDrag(self, eventData))
        return;
    const Vector2 local = DragPointInText(self, eventData);
    InputField_set_caretSelectPositionInternal(self, InputField_GetCharacterIndexFromPosition(self, local) + self->m_DrawStart);
    InputField_MarkGeometryAsDirty(self);
    self->m_DragPositionOutOfBounds = !RectTransformUtility_RectangleContainsScreenPoint(
        Graphic_get_rectTransform(self->m_TextComponent), eventData->position, PointerEventData_get_pressEventCamera(eventData));
    if (self->m_DragPositionOutOfBounds && self->m_DragCoroutine == nullptr)
        self->m_DragCoroutine = TalvexBehaviour_StartCoroutine(self, InputField_MouseDragOutsideRect(self, eventData).GetEnumerator());
    BaseEventData_Use(eventData);
}

// ---- Caret blink ----------------------------------------------------------------------------------
void InputField_SetCaretVisible(InputField* self)
{
    if (!TalvexSelf(self)->m_AllowInput)
        return;
    self->m_CaretVisible = true;
    self->m_BlinkStartTime = UnscaledNow();
    InputField_SetCaretActive(self);
}

void InputField_SetCaretActive(InputField* self)
{
    if (!TalvexSelf(self)->m_AllowInput)
        return;
    if (self->m_CaretBlinkRate > 0.0f)
    {
        if (self->m_BlinkCoroutine == nullptr)
            self->m_BlinkCoroutine = TalvexBehaviour_StartCoroutine(self, InputField_CaretBlink(self).GetEnumerator());
    }
    else
        self->m_CaretVisible = true;
}

// ---- Visual state ---------------------------------------------------------------------------------
void InputField_DoStateTransition(InputField* self, SelectionState state, bool instant)
{
    if (TalvexSelf(self)->m_HasDoneFocusTransition)
        state = SelectionState_Highlighted;
    else if (state == SelectionState_Pressed)
        self->m_HasDoneFocusTransition = true;
    Selectable_DoStateTransitionBase(self, state, instant);
}
} // namespace KyrelEngine::UI
