#pragma once
// KyrelEngine.UI's editable text control. InputField.cpp holds the class record, content types,
// character validation and the text property; InputFieldEditing.cpp the caret and selection,
// editing, the clipboard and the key table; InputFieldDisplay.cpp the label, the visible window,
// the caret and highlight geometry and pointer hits; InputFieldFocus.cpp enabling, activation,
// the on-screen keyboard, pointer handlers, the caret blink and drag scrolling.
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/TextGenerator.h"
#include "scripting/ui/Controls.h"
#include "scripting/ui/Text.h"

namespace KyrelEngine::UI
{
enum InputFieldContentType : int32_t
{
    ContentType_Standard = 0,
    ContentType_Autocorrected = 1,
    ContentType_IntegerNumber = 2,
    ContentType_DecimalNumber = 3,
    ContentType_Alphanumeric = 4,
    ContentType_Name = 5,
    ContentType_EmailAddress = 6,
    ContentType_Password = 7,
    ContentType_Pin = 8,
    ContentType_Custom = 9,
};
TALVEX_DECLARE_ENUM(InputFieldContentType);
enum InputFieldInputType : int32_t { InputType_Standard = 0, InputType_AutoCorrect = 1, InputType_Password = 2 };
TALVEX_DECLARE_ENUM(InputFieldInputType);
enum InputFieldCharacterValidation : int32_t
{
    CharacterValidation_None = 0,
    CharacterValidation_Integer = 1,
    CharacterValidation_Decimal = 2,
    CharacterValidation_Alphanumeric = 3,
    CharacterValidation_Name = 4,
    CharacterValidation_EmailAddress = 5,
};
TALVEX_DECLARE_ENUM(InputFieldCharacterValidation);
enum InputFieldLineType : int32_t { LineType_SingleLine = 0, LineType_MultiLineSubmit = 1, LineType_MultiLineNewline = 2 };
TALVEX_DECLARE_ENUM(InputFieldLineType);
enum InputFieldEditState : int32_t { EditState_Continue = 0, EditState_Finish = 1 };
TALVEX_DECLARE_ENUM(InputFieldEditState);

// The events carry the content (a string) to their listeners.
struct InputFieldSubmitEvent : Events::KyrelEvent1<TalvexCanon*> { TALVEX_OBJECT(InputFieldSubmitEvent); };
struct InputFieldOnChangeEvent : Events::KyrelEvent1<TalvexCanon*> { TALVEX_OBJECT(InputFieldOnChangeEvent); };
// (text, charIndex, addedChar) -> the character to enter, 0 to drop it.
struct InputFieldOnValidateInput : TalvexMulticastDelegate { TALVEX_OBJECT(InputFieldOnValidateInput); };
char16_t InputFieldOnValidateInput_Invoke(InputFieldOnValidateInput* self, TalvexString* text, int32_t charIndex, char16_t addedChar);

struct InputField : Selectable
{
    Text* m_TextComponent;
    Graphic* m_Placeholder;
    InputFieldContentType m_ContentType;
    InputFieldInputType m_InputType;
    char16_t m_AsteriskChar;
    TouchScreenKeyboardType m_KeyboardType;
    InputFieldLineType m_LineType;
    bool m_HideMobileInput;
    InputFieldCharacterValidation m_CharacterValidation;
    int32_t m_CharacterLimit;
    InputFieldSubmitEvent* m_EndEdit;
    InputFieldOnChangeEvent* m_OnValueChange;
    InputFieldOnValidateInput* m_OnValidateInput;
    Color m_SelectionColor;
    TalvexString* m_Text;
    float m_CaretBlinkRate;

    int32_t m_CaretPosition;
    int32_t m_CaretSelectPosition;
    RectTransform* caretRectTrans;
    TalvexArrayOf<UIVertex>* m_CursorVerts;
    TextGenerator* m_InputTextCache;
    CanvasRenderer* m_CachedInputRenderer;
    bool m_PreventFontCallback;
    VertexList* m_Vbo;
    bool m_AllowInput;
    bool m_ShouldActivateNextUpdate;
    bool m_UpdateDrag;
    bool m_DragPositionOutOfBounds;
    bool m_CaretVisible;
    Coroutine* m_BlinkCoroutine;
    float m_BlinkStartTime;
    int32_t m_DrawStart;
    int32_t m_DrawEnd;
    Coroutine* m_DragCoroutine;
    TalvexString* m_OriginalText;
    bool m_WasCanceled;
    bool m_HasDoneFocusTransition;
    Event* m_ProcessingEvent;
    // Where the text's rect transform was when the caret object was last brought in line with
    // it: a focused field compares the text's rect and matrix with these every frame, and the
    // eight placement values only when one of them moved.
    bool m_CaretPlacementKnown;
    Rect m_PlacedTextRect;
    Matrix4x4 m_PlacedTextMatrix;
    TALVEX_OBJECT(InputField);
};
struct InputFieldStatics
{
    TouchScreenKeyboard* m_Keyboard;
    TalvexArrayOf<char16_t>* kSeparators;
};
InputFieldStatics* InputField_Statics();
constexpr float kInputFieldHScrollSpeed = 0.05f;
constexpr float kInputFieldVScrollSpeed = 0.1f;
constexpr char16_t kInputFieldEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";

// ---- Content and validation (InputField.cpp) ----------------------------------------------------
void InputField_ctor(InputField* self);
TalvexString* InputField_get_text(InputField* self);
void InputField_set_text(InputField* self, TalvexString* value);
void InputField_set_textUtf8(InputField* self, const char* utf8);
void InputField_set_contentType(InputField* self, InputFieldContentType value);
void InputField_set_lineType(InputField* self, InputFieldLineType value);
void InputField_set_inputType(InputField* self, InputFieldInputType value);
void InputField_set_keyboardType(InputField* self, TouchScreenKeyboardType value);
void InputField_set_characterValidation(InputField* self, InputFieldCharacterValidation value);
void InputField_set_characterLimit(InputField* self, int32_t value);
void InputField_set_caretBlinkRate(InputField* self, float value);
void InputField_set_onValidateInput(InputField* self, InputFieldOnValidateInput* value);
bool InputField_get_shouldHideMobileInput(InputField* self);
bool InputField_get_multiLine(InputField* self);
inline bool InputField_get_isFocused(InputField* self) { return TalvexSelf(self)->m_AllowInput; }
inline bool InputField_get_wasCanceled(InputField* self) { return TalvexSelf(self)->m_WasCanceled; }
void InputField_EnforceContentType(InputField* self);
char16_t InputField_Validate(InputField* self, TalvexString* text, int32_t pos, char16_t ch);
// The custom callback when set, else the built-in validation when one is chosen, else ch.
char16_t InputField_FilterCharacter(InputField* self, TalvexString* text, int32_t pos, char16_t ch);
void InputField_SendOnValueChanged(InputField* self);
void InputField_SendOnSubmit(InputField* self);
void InputField_SendOnValueChangedAndUpdateLabel(InputField* self);
// Whether the platform the scripts run on edits through the on-screen keyboard.
bool InputField_KeyboardSupported();

// ---- Editing and keys (InputFieldEditing.cpp) ---------------------------------------------------
int32_t InputField_get_caretPosition(InputField* self);
void InputField_set_caretPosition(InputField* self, int32_t value);
int32_t InputField_get_selectionAnchorPosition(InputField* self);
void InputField_set_selectionAnchorPosition(InputField* self, int32_t value);
int32_t InputField_get_selectionFocusPosition(InputField* self);
void InputField_set_selectionFocusPosition(InputField* self, int32_t value);
int32_t InputField_get_caretPositionInternal(InputField* self);
void InputField_set_caretPositionInternal(InputField* self, int32_t value);
int32_t InputField_get_caretSelectPositionInternal(InputField* self);
void InputField_set_caretSelectPositionInternal(InputField* self, int32_t value);
bool InputField_get_hasSelection(InputField* self);
void InputField_MoveLeft(InputField* self, bool shift, bool ctrl);
void InputField_MoveRight(InputField* self, bool shift, bool ctrl);
void InputField_MoveUp(InputField* self, bool shift, bool goToFirstChar);
void InputField_MoveDown(InputField* self, bool shift, bool goToLastChar);
void InputField_MoveTextStart(InputField* self, bool shift);
void InputField_MoveTextEnd(InputField* self, bool shift);
void InputField_SelectAll(InputField* self);
int32_t InputField_FindtNextWordBegin(InputField* self);
int32_t InputField_FindtPrevWordBegin(InputField* self);
void InputField_Delete(InputField* self);
void InputField_Backspace(InputField* self);
void InputField_ForwardSpace(InputField* self);
void InputField_Insert(InputField* self, char16_t c);
void InputField_Append(InputField* self, TalvexString* input);
void InputField_Append(InputField* self, char16_t input);
TalvexString* InputField_GetSelectedString(InputField* self);
TalvexString* InputField_get_clipboard();
void InputField_set_clipboard(TalvexString* value);
InputFieldEditState InputField_KeyPressed(InputField* self, Event* evt);
void InputField_OnUpdateSelected(InputField* self, EventSystems::BaseEventData* eventData);
TextGenerator* InputField_get_cachedInputTextGenerator(InputField* self);
// The input method's text still being composed ("" when none).
TalvexString* InputField_CompositionString();

// ---- Display (InputFieldDisplay.cpp) ------------------------------------------------------------
void InputField_UpdateLabel(InputField* self);
void InputField_MarkGeometryAsDirty(InputField* self);
void InputField_UpdateGeometry(InputField* self);
void InputField_AssignPositioningIfNeeded(InputField* self);
void InputField_SetDrawRangeToContainCaretPosition(InputField* self, TextGenerator* gen, int32_t caretPos, int32_t& drawStart, int32_t& drawEnd);
void InputField_OnFillVBO(InputField* self, VertexList* vbo);
Vector2 InputField_ScreenToLocal(InputField* self, Vector2 screen);
int32_t InputField_GetCharacterIndexFromPosition(InputField* self, Vector2 pos);
int32_t InputField_GetUnclampedCharacterLineFromPosition(InputField* self, Vector2 pos, TextGenerator* generator);
int32_t InputField_DetermineCharacterLine(InputField* self, int32_t charPos, TextGenerator* generator);
int32_t InputField_GetLineStartPosition(TextGenerator* gen, int32_t line);
int32_t InputField_GetLineEndPosition(TextGenerator* gen, int32_t line);
float InputField_SumLineHeights(int32_t endLine, TextGenerator* generator);
bool InputField_IsSelectionVisible(InputField* self);
void InputField_Rebuild(InputField* self, CanvasUpdate update);

// ---- Focus, keyboard and pointer (InputFieldFocus.cpp) ------------------------------------------
void InputField_OnEnable(InputField* self);
void InputField_OnDisable(InputField* self);
void InputField_OnDestroy(InputField* self);
void InputField_ActivateInputField(InputField* self);
void InputField_ActivateInputFieldInternal(InputField* self);
void InputField_DeactivateInputField(InputField* self);
void InputField_OnSelect(InputField* self, EventSystems::BaseEventData* eventData);
void InputField_OnDeselect(InputField* self, EventSystems::BaseEventData* eventData);
void InputField_OnPointerClick(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnSubmit(InputField* self, EventSystems::BaseEventData* eventData);
void InputField_OnPointerDown(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnBeginDrag(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnDrag(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_OnEndDrag(InputField* self, EventSystems::PointerEventData* eventData);
void InputField_LateUpdate(InputField* self);
void InputField_SetCaretVisible(InputField* self);
void InputField_SetCaretActive(InputField* self);
void InputField_DoStateTransition(InputField* self, SelectionState state, bool instant);
} // namespace KyrelEngine::UI
