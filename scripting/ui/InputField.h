/*
 * Declares the state and methods of a text control that keeps its content in m_Text and shows a
 * cut of it through a separate Text component. UpdateLabel joins the content with any text being
 * composed, lays the result out in the field's own generator, picks the window from m_DrawStart to
 * m_DrawEnd and hands that cut to the label, then asks for a rebuild. Rebuild leads through
 * UpdateGeometry to OnFillVBO, which draws the caret or the highlight on an object of its own.
 * These steps share the caret positions and the window, so after a content change UpdateLabel has
 * to run before the geometry can match the text.
 */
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
TALVEX_DECLARE_ENUM(InputFieldContentType, "InputField+ContentType");
// Masking hangs on InputType_Password alone. The label code does not look at the content type, so
// a password content type hides nothing until the input type is set to match.
enum InputFieldInputType : int32_t { InputType_Standard = 0, InputType_AutoCorrect = 1, InputType_Password = 2 };
TALVEX_DECLARE_ENUM(InputFieldInputType, "InputField+InputType");
enum InputFieldCharacterValidation : int32_t
{
    CharacterValidation_None = 0,
    CharacterValidation_Integer = 1,
    CharacterValidation_Decimal = 2,
    CharacterValidation_Alphanumeric = 3,
    CharacterValidation_Name = 4,
    CharacterValidation_EmailAddress = 5,
};
TALVEX_DECLARE_ENUM(InputFieldCharacterValidation, "InputField+CharacterValidation");
// The display code does not compare these values itself. It asks multiLine(), and on that answer
// scrolls either by single characters or by whole lines.
enum InputFieldLineType : int32_t { LineType_SingleLine = 0, LineType_MultiLineSubmit = 1, LineType_MultiLineNewline = 2 };
TALVEX_DECLARE_ENUM(InputFieldLineType, "InputField+LineType");
enum InputFieldEditState : int32_t { EditState_Continue = 0, EditState_Finish = 1 };
TALVEX_DECLARE_ENUM(InputFieldEditState, "InputField+EditState");

// The events carry the content (a string) to their listeners.
struct InputFieldSubmitEvent : Events::KyrelEvent1<TalvexCanon*> { TALVEX_OBJECT(InputFieldSubmitEvent); };
struct InputFieldOnChangeEvent : Events::KyrelEvent1<TalvexCanon*> { TALVEX_OBJECT(InputFieldOnChangeEvent); };
// (text, charIndex, addedChar) -> the character to enter, 0 to drop it.
struct InputFieldOnValidateInput : TalvexMulticastDelegate
{
    TALVEX_VIRTUAL char16_t Invoke(TalvexString* text, int32_t charIndex, char16_t addedChar);
    TALVEX_NAMED("InputField+OnValidateInput");
    TALVEX_SEALED;
    TALVEX_OBJECT(InputFieldOnValidateInput);
};

struct InputFieldStatics;
struct InputField : Selectable
{
    // Holds only the visible cut, masked for passwords, so its text must not be read back as the
    // field's value.
    Text* m_TextComponent;
    // Enabled only while content and composition are both empty; the first composed character
    // already hides it.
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
    // May be null, which the label code treats as an empty content.
    TalvexString* m_Text;
    float m_CaretBlinkRate;

    // An index into the whole content, not into the visible cut. Text being composed is inserted
    // here for display.
    int32_t m_CaretPosition;
    // The end of the selection that the visible window follows. It may lie before or after
    // m_CaretPosition, so code that needs a range has to sort the two first.
    int32_t m_CaretSelectPosition;
    RectTransform* caretRectTrans;
    // The four corners of the caret, made on the first draw that needs them and then reused. They
    // are stored without the pixel offset, which is added to a copy.
    TalvexArrayOf<UIVertex>* m_CursorVerts;
    // Separate from the label's generator because that one knows only the visible cut, while
    // scrolling needs the widths and lines of the whole content.
    TextGenerator* m_InputTextCache;
    // Null until UpdateGeometry has built the caret object, and the test for whether it still has
    // to.
    CanvasRenderer* m_CachedInputRenderer;
    // Set while UpdateLabel fills its generator, so that a call coming back into UpdateLabel from
    // there returns at once.
    bool m_PreventFontCallback;
    // Scratch list for one rebuild: OnFillVBO appends to it, and UpdateGeometry uploads and then
    // clears it.
    VertexList* m_Vbo;
    // The focus flag. While it is false the label code resets the visible window and no caret or
    // highlight is drawn.
    bool m_AllowInput;
    bool m_ShouldActivateNextUpdate;
    bool m_UpdateDrag;
    bool m_DragPositionOutOfBounds;
    // Gates the caret only; a selection highlight is drawn whatever its value.
    bool m_CaretVisible;
    Coroutine* m_BlinkCoroutine;
    float m_BlinkStartTime;
    // The visible window is half open: m_DrawStart is the first character shown and m_DrawEnd the
    // one after the last. With 5 and 9 the label shows characters 5 to 8. Indices in the label's
    // generator count from m_DrawStart.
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
    // This and the matrix mean something only once m_CaretPlacementKnown is set. They are compared
    // byte by byte.
    Rect m_PlacedTextRect;
    Matrix4x4 m_PlacedTextMatrix;
    // ---- Content and validation (InputField.cpp) ----------------------------------------------------
    void ctor();
    TalvexString* text();
    void set_text(TalvexString* value);
    void set_textUtf8(const char* utf8);
    void set_contentType(InputFieldContentType value);
    void set_lineType(InputFieldLineType value);
    void set_inputType(InputFieldInputType value);
    void set_keyboardType(TouchScreenKeyboardType value);
    void set_characterValidation(InputFieldCharacterValidation value);
    void set_characterLimit(int32_t value);
    void set_caretBlinkRate(float value);
    void set_onValidateInput(InputFieldOnValidateInput* value);
    // When this is false UpdateGeometry returns before it builds or updates anything.
    bool shouldHideMobileInput();
    bool multiLine();
    bool isFocused() { return m_AllowInput; }
    bool wasCanceled() { return m_WasCanceled; }
    void EnforceContentType();
    char16_t Validate(TalvexString* text, int32_t pos, char16_t ch);
    // The custom callback when set, else the built-in validation when one is chosen, else ch.
    char16_t FilterCharacter(TalvexString* text, int32_t pos, char16_t ch);
    void SendOnValueChanged();
    void SendOnSubmit();
    void SendOnValueChangedAndUpdateLabel();
    // ---- Editing and keys (InputFieldEditing.cpp) ---------------------------------------------------
    int32_t caretPosition();
    void set_caretPosition(int32_t value);
    int32_t selectionAnchorPosition();
    void set_selectionAnchorPosition(int32_t value);
    int32_t selectionFocusPosition();
    void set_selectionFocusPosition(int32_t value);
    // Drawing reads the positions through this and its selection twin and then subtracts
    // m_DrawStart to get an index in the label.
    int32_t caretPositionInternal();
    void set_caretPositionInternal(int32_t value);
    int32_t caretSelectPositionInternal();
    void set_caretSelectPositionInternal(int32_t value);
    // Decides between the two drawings: a field shows either a caret or a highlight, not both.
    bool get_hasSelection();
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift, bool goToFirstChar);
    void MoveDown(bool shift, bool goToLastChar);
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void SelectAll();
    int32_t FindtNextWordBegin();
    int32_t FindtPrevWordBegin();
    void Delete();
    void Backspace();
    void ForwardSpace();
    void Insert(char16_t c);
    void Append(TalvexString* input);
    void Append(char16_t input);
    TalvexString* GetSelectedString();
    InputFieldEditState KeyPressed(Event* evt);
    void OnUpdateSelected(EventSystems::BaseEventData* eventData);
    TextGenerator* cachedInputTextGenerator();
    // ---- Display (InputFieldDisplay.cpp) ------------------------------------------------------------
    void UpdateLabel();
    void MarkGeometryAsDirty();
    void UpdateGeometry();
    void AssignPositioningIfNeeded();
    // drawStart and drawEnd are read as well as written: the old window decides whether the caret
    // is still inside it, so pass the current values and not fresh zeros.
    void SetDrawRangeToContainCaretPosition(TextGenerator* gen, int32_t caretPos, int32_t& drawStart, int32_t& drawEnd);
    void OnFillVBO(VertexList* vbo);
    Vector2 ScreenToLocal(Vector2 screen);
    // Takes a point in the label's local space, as ScreenToLocal returns it. The result counts
    // from the start of the visible cut, not of the content.
    int32_t GetCharacterIndexFromPosition(Vector2 pos);
    // Gives -1 for a point above the text and the line count for one below it, so check the result
    // before using it as a line index.
    int32_t GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator);
    int32_t DetermineCharacterLine(int32_t charPos, TextGenerator* generator);
    bool IsSelectionVisible();
    // Acts in the late pre-render pass and ignores the others.
    void Rebuild(CanvasUpdate update);
    // ---- Focus, keyboard and pointer (InputFieldFocus.cpp) ------------------------------------------
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void ActivateInputField();
    void ActivateInputFieldInternal();
    void DeactivateInputField();
    void OnSelect(EventSystems::BaseEventData* eventData);
    void OnDeselect(EventSystems::BaseEventData* eventData);
    void OnPointerClick(EventSystems::PointerEventData* eventData);
    void OnSubmit(EventSystems::BaseEventData* eventData);
    void OnPointerDown(EventSystems::PointerEventData* eventData);
    void OnBeginDrag(EventSystems::PointerEventData* eventData);
    void OnDrag(EventSystems::PointerEventData* eventData);
    void OnEndDrag(EventSystems::PointerEventData* eventData);
    void LateUpdate();
    void SetCaretVisible();
    void SetCaretActive();
    void DoStateTransition(SelectionState state, bool instant);

    // The implementation's own steps (the UI library's code calls them).
    void SetToCustom();
    void SetToCustomIfContentTypeIsNot(std::initializer_list<InputFieldContentType> allowed);
    void SetToCustomIfContentTypeIsNotArray(TalvexArrayOf<InputFieldContentType>* allowed);
    Text* textComponent();
    void set_textComponent(Text* value);
    Graphic* placeholder();
    void set_placeholder(Graphic* value);
    Color selectionColor();
    void set_selectionColor(Color value);
    InputFieldSubmitEvent* onEndEdit();
    void set_onEndEdit(InputFieldSubmitEvent* value);
    InputFieldOnChangeEvent* onValueChange();
    void set_onValueChange(InputFieldOnChangeEvent* value);
    InputFieldOnValidateInput* onValidateInput();
    int32_t characterLimit();
    InputFieldContentType contentType();
    InputFieldLineType lineType();
    InputFieldInputType inputType();
    TouchScreenKeyboardType keyboardType();
    InputFieldCharacterValidation characterValidation();
    char16_t asteriskChar();
    void set_asteriskChar(char16_t value);
    float caretBlinkRate();
    void set_shouldHideMobileInput(bool value);
    Transform* get_transform();
    bool IsDestroyed();
    void ProcessEvent(Event* e);
    void OnFocus();
    void AppendString(TalvexString* input);
    void AppendChar(char16_t input);
    void CreateCursorVerts();
    void GenerateCursor(VertexList* vbo, Vector2 offset);
    void GenerateHightlight(VertexList* vbo, Vector2 offset);
    void ClampPos(int32_t& pos);
    bool IsValidChar(char16_t c);
    int32_t LineUpCharacterPosition(int32_t pos, bool goToFirstChar);
    int32_t LineDownCharacterPosition(int32_t pos, bool goToLastChar);
    TalvexCoroutine CaretBlink();
    TalvexCoroutine MouseDragOutsideRect(PointerEventData* eventData);
    bool MayDrag(PointerEventData* eventData);
    static InputFieldStatics* Statics();
    // Whether the platform the scripts run on edits through the on-screen keyboard.
    static bool KeyboardSupported();
    static TalvexString* clipboard();
    static void set_clipboard(TalvexString* value);
    // The input method's text still being composed ("" when none).
    static TalvexString* CompositionString();
    // An out-of-range line is brought to the nearest existing one, and a generator without lines
    // gives 0.
    static int32_t GetLineStartPosition(TextGenerator* gen, int32_t line);
    // The end is exclusive: it is the index where the next line starts, or the visible character
    // count for the last line and beyond.
    static int32_t GetLineEndPosition(TextGenerator* gen, int32_t line);
    // Adds up the lines before endLine, leaving endLine itself out, in the generator's units and
    // not divided by pixelsPerUnit.
    static float SumLineHeights(int32_t endLine, TextGenerator* generator);
    static bool InPlaceEditing();
    TALVEX_OBJECT(InputField);
};
// Reached through the static Statics(), so the keyboard and the separators are shared by the class
// and not held per field.
struct InputFieldStatics
{
    TouchScreenKeyboard* m_Keyboard;
    TalvexArrayOf<char16_t>* kSeparators;
};
constexpr float kInputFieldHScrollSpeed = 0.05f;
constexpr float kInputFieldVScrollSpeed = 0.1f;
// The array's size includes the closing zero, so a search bounded by sizeof would also accept the
// character 0.
constexpr char16_t kInputFieldEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";

} // namespace KyrelEngine::UI
