// InputField: enabling, activation and deactivation, the on-screen keyboard's text taken over
// every frame, selection and pointer handlers, the caret blink and scrolling while a drag is
// outside the text.
#include <cmath>
#include <string>
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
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

// Makes a delegate bound to this field. A new object is built on each call, so the removal in
// OnDisable relies on delegates being matched by target and method, not by identity.
Events::KyrelAction* FieldAction(InputField* self, const TalvexMethod* method)
{
    return static_cast<Events::KyrelAction*>(Events::KyrelAction::Create(nullptr, 0, self, method));
}
Events::KyrelAction* MarkGeometryAction(InputField* self) { return FieldAction(self, TalvexMemberMethod<&InputField::MarkGeometryAsDirty>()); }
Events::KyrelAction* UpdateLabelAction(InputField* self) { return FieldAction(self, TalvexMemberMethod<&InputField::UpdateLabel>()); }

// Gives the pointer in the label's own rectangle space, the one MouseDragOutsideRect compares with
// rect(). The label must be alive, which MayDrag has checked for OnDrag.
Vector2 DragPointInText(InputField* self, PointerEventData* eventData)
{
    Vector2 local{0.0f, 0.0f};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(self->m_TextComponent->rectTransform(), eventData->position, eventData->pressEventCamera(), local);
    return local;
}

void UnregisterDirtyVertices(Graphic* graphic, Events::KyrelAction* action)
{
    graphic->m_OnDirtyVertsCallback = static_cast<Events::KyrelAction*>(TalvexDelegateRemove(graphic->m_OnDirtyVertsCallback, action));
}

bool KeyboardActive(TouchScreenKeyboard* keyboard) { return keyboard != nullptr && keyboard->active(); }
} // namespace

// Runs for as long as the field is being edited and the rate is positive. SetCaretActive starts it
// and keeps its handle in m_BlinkCoroutine.
TalvexCoroutine InputField::CaretBlink()
{
    m_CaretVisible = true;
    co_yield nullptr;
    while (m_AllowInput && m_CaretBlinkRate > 0.0f)
    {
        const float period = 1.0f / m_CaretBlinkRate;
        // Visible in the first half of each period, counted from m_BlinkStartTime. At rate 2 the
        // period is 0.5: 0.6 after the start leaves 0.1, below 0.25 and visible; 0.8 leaves 0.3
        // and hidden.
        const bool visible = std::fmod(UnscaledNow() - m_BlinkStartTime, period) < period / 2.0f;
        // The geometry is rebuilt when the state flips, not on each pass.
        if (visible != m_CaretVisible)
        {
            m_CaretVisible = visible;
            UpdateGeometry();
        }
        co_yield nullptr;
    }
    // Clearing the handle lets SetCaretActive start a new blink later.
    m_BlinkCoroutine = nullptr;
}

// Keeps extending the selection while the pointer is held outside the text, even if it stands
// still and no further drag events come. OnDrag starts it; it stops once the drag ends or the
// pointer is back inside.
TalvexCoroutine InputField::MouseDragOutsideRect(PointerEventData* eventData)
{
    while (m_UpdateDrag && m_DragPositionOutOfBounds)
    {
        const Vector2 p = DragPointInText(this, eventData);
        const Rect r = m_TextComponent->rectTransform()->rect();
        if (multiLine())
        {
            // Above the top edge the focus moves up a line, below the bottom edge down a line. The
            // first argument is shift, so the anchor stays and the selection grows.
            if (p.y > r.m_YMin + r.m_Height)
                MoveUp(true, true);
            else if (p.y < r.m_YMin)
                MoveDown(true, true);
        }
        else
        {
            // A single-line field scrolls sideways, one character a step.
            if (p.x < r.m_XMin)
                MoveLeft(true, false);
            else if (p.x > r.m_XMin + r.m_Width)
                MoveRight(true, false);
        }
        UpdateLabel();
        const float delay = multiLine() ? kInputFieldVScrollSpeed : kInputFieldHScrollSpeed;
        // The wait sets the scrolling speed: one line or one character per delay.
        co_yield WaitForSeconds::New(delay);
    }
    // OnDrag starts a new scroll only when this handle is null.
    m_DragCoroutine = nullptr;
}

// Shared guard of the pointer-down and drag handlers. The keyboard is held in the statics, so an
// open one blocks dragging in other fields too, not just the one that opened it.
bool InputField::MayDrag(PointerEventData* eventData)
{
    return IsActive() && IsInteractable() && ::TalvexSelf(eventData)->button == InputButton_Left &&
           Alive(m_TextComponent) && Statics()->m_Keyboard == nullptr;
}

// ---- Enabling -----------------------------------------------------------------------------------
void InputField::OnEnable()
{
    Selectable::OnEnable();
    // From here on the text is non-null, so its length can be taken directly below.
    if (m_Text == nullptr)
        m_Text = TalvexString::Empty();
    // The drawn part starts out as the whole text.
    m_DrawStart = 0;
    m_DrawEnd = TalvexStringLength(m_Text);
    if (Alive(m_TextComponent))
    {
        // A change to the label's vertices now makes the field rebuild its caret geometry and its
        // label. OnDisable removes the same two callbacks, so registrations do not pile up when
        // the field is enabled again.
        m_TextComponent->RegisterDirtyVerticesCallback(MarkGeometryAction(this));
        m_TextComponent->RegisterDirtyVerticesCallback(UpdateLabelAction(this));
        UpdateLabel();
    }
}

void InputField::OnDisable()
{
    // Dropping the handle allows a fresh blink after the next activation; the running coroutine
    // ends by itself once m_AllowInput is false.
    m_BlinkCoroutine = nullptr;
    DeactivateInputField();
    if (Alive(m_TextComponent))
    {
        UnregisterDirtyVertices(m_TextComponent, MarkGeometryAction(this));
        UnregisterDirtyVertices(m_TextComponent, UpdateLabelAction(this));
    }
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(reinterpret_cast<ICanvasElement*>(this));
    // Empties the field's own renderer, which would otherwise keep the last caret or selection it
    // was given.
    if (Alive(m_CachedInputRenderer))
        m_CachedInputRenderer->SetVertices(static_cast<TalvexArrayOf<UIVertex>*>(nullptr), 0);
    Selectable::OnDisable();
}

// The field's own generator goes with the field, not whenever the collector finalizes it (a
// scene's fields are still reachable when the player ends).
void InputField::OnDestroy()
{
    if (m_InputTextCache != nullptr)
        TextGenerator_Dispose(m_InputTextCache);
    // Cleared after disposal so that cachedInputTextGenerator cannot hand out the disposed
    // generator.
    m_InputTextCache = nullptr;
}

// ---- Activation ---------------------------------------------------------------------------------
void InputField::ActivateInputField()
{
    // Only requests the edit; LateUpdate carries it out. Without a live label and font, or while
    // inactive or not interactable, the request is dropped.
    Text* label = m_TextComponent;
    if (!Alive(label) || !Alive(label->font()) || !IsActive() ||
        !IsInteractable())
        return;
    TouchScreenKeyboard* keyboard = Statics()->m_Keyboard;
    // The field is already being edited but its keyboard was closed, so the keyboard is shown
    // again with the current text.
    if (m_AllowInput && keyboard != nullptr && !keyboard->active())
    {
        keyboard->set_active(true);
        keyboard->set_text(m_Text);
    }
    m_ShouldActivateNextUpdate = true;
}

void InputField::ActivateInputFieldInternal()
{
    EventSystem* current = EventSystem::current();
    GameObject* own = gameObject();
    // Selecting the object leads to OnSelect, which requests activation once more. By the next
    // LateUpdate m_AllowInput is true, so that request is just cleared.
    if (Alive(current) && !Same(current->currentSelectedGameObject(), own))
        current->SetSelectedGameObject(own, current->baseEventDataCache());
    if (KeyboardSupported())
    {
        if (Input::touchSupported())
            TouchScreenKeyboard::set_hideInput(shouldHideMobileInput());
        TalvexString* placeholder = TalvexString::Empty();
        // Autocorrection is asked for only when the input type is AutoCorrect, which keeps it off
        // for passwords. The keyboard goes into the statics, one for all fields.
        Statics()->m_Keyboard =
            m_InputType == InputType_Password
                ? TouchScreenKeyboard::Open(m_Text, m_KeyboardType, false, multiLine(), true, false, placeholder)
                : TouchScreenKeyboard::Open(m_Text, m_KeyboardType, m_InputType == InputType_AutoCorrect, multiLine(), false, false, placeholder);
    }
    else
    {
        Input::set_imeCompositionMode(IMECompositionMode_On);
        // With everything selected, the first typed character replaces the old text.
        SelectAll();
    }
    // Has to be set before SetCaretVisible, which returns at once while it is false.
    m_AllowInput = true;
    // Kept so that a cancelled edit can be undone by DeactivateInputField.
    m_OriginalText = text();
    m_WasCanceled = false;
    SetCaretVisible();
    UpdateLabel();
}

void InputField::DeactivateInputField()
{
    // Makes a repeated call harmless. After Escape or Return the field is still selected, and the
    // later OnDeselect comes here again without a second submit.
    if (!m_AllowInput)
        return;
    m_HasDoneFocusTransition = false;
    // Cleared before the text and submit calls, so a listener that deselects the field from inside
    // them returns at the check above.
    m_AllowInput = false;
    if (Alive(m_TextComponent) && IsInteractable())
    {
        // The old text comes back before SendOnSubmit, so a cancelled edit still submits, but with
        // the original content.
        if (m_WasCanceled)
            set_text(m_OriginalText);
        InputFieldStatics* statics = Statics();
        if (statics->m_Keyboard != nullptr)
        {
            statics->m_Keyboard->set_active(false);
            // Must become null, since MayDrag refuses to work while a keyboard is set.
            statics->m_Keyboard = nullptr;
        }
        m_CaretPosition = m_CaretSelectPosition = 0;
        SendOnSubmit();
        Input::set_imeCompositionMode(IMECompositionMode_Auto);
    }
    MarkGeometryAsDirty();
}

// ---- Selection handlers -------------------------------------------------------------------------
void InputField::OnSelect(BaseEventData* eventData)
{
    Selectable::OnSelect(eventData);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData* eventData)
{
    DeactivateInputField();
    // The base class's steps, which also hold for the field's own calls without event data
    // (the keyboard's done or cancel).
    hasSelection = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void InputField::OnPointerClick(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left)
        return;
    // Lets a click resume editing in a field that is still selected after its edit ended.
    ActivateInputField();
}

void InputField::OnSubmit(BaseEventData*)
{
    // Submitting a selected field that is not being edited starts the edit; during an edit it does
    // nothing.
    if (IsActive() && IsInteractable() && !isFocused())
        m_ShouldActivateNextUpdate = true;
}

// ---- The frame ----------------------------------------------------------------------------------
void InputField::LateUpdate()
{
    // Activation happens here, after the event handlers that asked for it. A request made during
    // an edit is cleared with no further effect.
    if (m_ShouldActivateNextUpdate)
    {
        m_ShouldActivateNextUpdate = false;
        if (!m_AllowInput)
        {
            ActivateInputFieldInternal();
            return;
        }
    }
    // The rest serves the on-screen keyboard. Elsewhere the text arrives as key events through
    // OnUpdateSelected.
    if (!KeyboardSupported() || !m_AllowInput)
        return;
    AssignPositioningIfNeeded();
    TouchScreenKeyboard* keyboard = Statics()->m_Keyboard;
    // Active and done in one read a frame; done is asked again after a text change, whose
    // listeners may have ended the edit.
    const int32_t keyboardState = keyboard != nullptr ? KeyboardICall::INTERNAL_GetState(keyboard) : 0;
    // A missing keyboard gives state 0 and is treated like a closed one: the edit ends.
    if ((keyboardState & kTouchScreenKeyboardActive) == 0)
    {
        if (keyboard != nullptr && keyboard->wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
        return;
    }

    TalvexString* typed = KeyboardICall::get_text(keyboard);
    bool done = (keyboardState & kTouchScreenKeyboardDone) != 0;
    if (!TalvexString_Equals(m_Text, typed))
    {
        const std::u16string_view incoming = typed != nullptr ? TalvexStringView(typed) : std::u16string_view();
        std::u16string accepted;
        // The field's text is rebuilt from nothing, sending the keyboard's whole text through the
        // filter again.
        m_Text = TalvexString::Empty();
        for (char16_t c : incoming)
        {
            if (c == u'\r' || c == 3)
                c = u'\n';
            // The filters see what was accepted so far.
            TalvexString* sofar = TalvexStringFromUtf16(accepted);
            m_Text = sofar;
            const char16_t result = FilterCharacter(sofar, int32_t(accepted.size()), c);
            // A line break submits in this line type. For "ab" followed by a break, the field and
            // the keyboard are both left with "ab", and the rest of the input is dropped.
            if (m_LineType == LineType_MultiLineSubmit && result == u'\n')
            {
                keyboard->set_text(sofar);
                OnDeselect(nullptr);
                return;
            }
            if (result != 0)
                accepted.push_back(result);
        }
        // Cut to the limit, never between the halves of a surrogate pair.
        if (m_CharacterLimit > 0 && int32_t(accepted.size()) > m_CharacterLimit)
        {
            // With a limit of 5 and a first half at index 4, keep drops to 4, so the pair goes out
            // whole.
            size_t keep = size_t(m_CharacterLimit);
            if (IsHighHalf(accepted[keep - 1]))
                --keep;
            accepted.resize(keep);
        }
        m_Text = TalvexStringFromUtf16(accepted);
        const int32_t length = int32_t(accepted.size());
        // The caret goes to the end, after the new text is stored because the setters clamp to its
        // length.
        set_caretSelectPositionInternal(length);
        set_caretPositionInternal(length);
        // Written back only when filtering or cutting changed something, so ordinary typing leaves
        // the keyboard alone.
        if (!m_Text->Equals(typed))
            keyboard->set_text(m_Text);
        SendOnValueChangedAndUpdateLabel();
        done = KeyboardICall::get_done(keyboard);
    }
    if (done)
    {
        if (keyboard->wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
    }
}

// ---- Pointer ------------------------------------------------------------------------------------
void InputField::OnPointerDown(PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    EventSystem* current = EventSystem::current();
    if (Alive(current))
        current->SetSelectedGameObject(gameObject(), eventData);
    // Taken before the base handler runs. A click places the caret only in a field already being
    // edited, so the full selection made on activation survives the first click.
    const bool hadFocus = m_AllowInput;
    Selectable::OnPointerDown(eventData);
    if (KeyboardSupported() && !KeyboardActive(Statics()->m_Keyboard))
    {
        // Called directly so that the activation is requested even if the object was selected
        // before.
        OnSelect(eventData);
        return;
    }
    if (hadFocus)
    {
        const Vector2 p = ScreenToLocal(eventData->position);
        // The character index counts from the drawn part, so the part's start is added: start 10
        // and index 3 give 13.
        const int32_t index = GetCharacterIndexFromPosition(p) + m_DrawStart;
        set_caretPositionInternal(index);
        set_caretSelectPositionInternal(index);
    }
    UpdateLabel();
    eventData->Use();
}

void InputField::OnBeginDrag(PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_UpdateDrag = true;
}

void InputField::OnEndDrag(PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_UpdateDrag = false;
}

void InputField::OnDrag(PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    const Vector2 local = DragPointInText(this, eventData);
    // Moves the focus alone; the anchor stays where the press put it.
    set_caretSelectPositionInternal(GetCharacterIndexFromPosition(local) + m_DrawStart);
    MarkGeometryAsDirty();
    m_DragPositionOutOfBounds = !RectTransformUtility::RectangleContainsScreenPoint(m_TextComponent->rectTransform(), eventData->position, eventData->pressEventCamera());
    // The handle check keeps a second scroll from running beside the first.
    if (m_DragPositionOutOfBounds && m_DragCoroutine == nullptr)
        m_DragCoroutine = StartCoroutine(MouseDragOutsideRect(eventData).GetEnumerator());
    eventData->Use();
}

// ---- Caret blink ----------------------------------------------------------------------------------
void InputField::SetCaretVisible()
{
    if (!m_AllowInput)
        return;
    m_CaretVisible = true;
    // Restarting the time puts the blink at the beginning of its visible half.
    m_BlinkStartTime = UnscaledNow();
    SetCaretActive();
}

void InputField::SetCaretActive()
{
    if (!m_AllowInput)
        return;
    // A rate of zero or less means a steady caret, with no coroutine.
    if (m_CaretBlinkRate > 0.0f)
    {
        if (m_BlinkCoroutine == nullptr)
            m_BlinkCoroutine = StartCoroutine(CaretBlink().GetEnumerator());
    }
    else
        m_CaretVisible = true;
}

// ---- Visual state ---------------------------------------------------------------------------------
void InputField::DoStateTransition(SelectionState state, bool instant)
{
    // The first Pressed state is shown as it is and sets the flag. From then on the field looks
    // highlighted whatever state comes in, until DeactivateInputField clears the flag.
    if (m_HasDoneFocusTransition)
        state = SelectionState_Highlighted;
    else if (state == SelectionState_Pressed)
        m_HasDoneFocusTransition = true;
    DoStateTransitionBase(state, instant);
}
} // namespace KyrelEngine::UI
