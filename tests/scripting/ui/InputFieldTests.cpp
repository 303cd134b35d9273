// The input field: content types and validation, editing and the key table (in place, with the
// platform reported as a desktop one and key events in the GUI input queue), the label, window,
// caret and highlight, and focus with the on-screen keyboard (over recording doubles of its
// calls), the caret blink and drag scrolling on the player's fixed clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Input/InputEvent.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/InputField.h"
#include "talvex/corlib/Char.h"
#include "talvex/corlib/String.h"
#include "tests/scripting/ui/UITestSupport.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

// Static listeners of the field's events and its validation callback.
struct FieldListener : TalvexObject { TALVEX_OBJECT(FieldListener); };
namespace
{
// Event callbacks only append a line to the shared notes, so one string compare against
// JoinNotes() checks which events came, in what order and with what text, as in "changed a changed
// ab ended ab".
void FieldListener_Changed(TalvexString* text) { Notes().push_back("changed " + TalvexStringToUtf8(text)); }
void FieldListener_Ended(TalvexString* text) { Notes().push_back("ended " + TalvexStringToUtf8(text)); }
// Ignores the text and the position and just recases the character, so a field that uses it
// accepts letters its own character validation would refuse.
char16_t FieldListener_Upper(TalvexString*, int32_t, char16_t c) { return TalvexChar_ToUpper(c); }
} // namespace
// The listeners are registered as static methods of a managed class because events and delegates
// take a method record; the tests fetch it with TalvexMethodOf<&Function>::method.
TALVEX_PUBLIC_CLASS(FieldListener, TalvexObject, "Assembly-CSharp", "UITests")
{
    TALVEX_STATIC_METHOD("Changed", FieldListener_Changed, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Ended", FieldListener_Ended, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Upper", FieldListener_Upper, kTalvexMethodPublic);
}

namespace inputfieldtest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::EventSystems;
using KyrelEngine::Canvas;
using KyrelEngine::GameObject;
using KyrelEngine::RectTransform;

// ---- Doubles of the platform, the input method and the on-screen keyboard ------------------------
int32_t OverlayMode(TalvexObject*) { return RenderMode_ScreenSpaceOverlay; }
// Tests change this in the middle of a run to move a live field between in-place editing and the
// on-screen keyboard. SetUp puts it back to 7, so the initial value here reaches no test of the
// fixture.
int32_t g_Platform = 8;
int32_t ReportedPlatform() { return g_Platform; }
// Text the input method is still composing. It is not part of the field's content; a test sets it
// directly and must clear it to end the composition.
std::u16string g_Composition;
TalvexString* Composition() { return TalvexStringFromUtf16(g_Composition); }

// State behind the keyboard doubles. A test plays the user by assigning the members directly, and
// the field sees the change at its next LateUpdate through the getters below.
struct FakeKeyboard
{
    std::u16string text;
    bool active = false, done = false, canceled = false, secure = false, multiline = false;
    int opened = 0;
    // Counts only writes made through the double, that is by the field. A test's own assignment to
    // text is not counted, which lets a test tell a write-back from typed input.
    int writes = 0;  // set_text calls
};
FakeKeyboard g_Keyboard;
// Stands in for the native constructor. It takes over the initial text and the flags and clears
// the results of the previous session, but leaves the writes count running, so a test comparing
// writes has to take its starting value after the keyboard opened.
void KeyboardOpen(TalvexObject*, TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, TalvexString* text, TalvexString*)
{
    g_Keyboard.text = TalvexStringView(text);
    g_Keyboard.active = true;
    g_Keyboard.done = g_Keyboard.canceled = false;
    g_Keyboard.secure = arguments->secure != 0;
    g_Keyboard.multiline = arguments->multiline != 0;
    ++g_Keyboard.opened;
}
// Leaves the recorded state alone, so a test can still look at the text and flags after the
// keyboard object is gone.
void KeyboardDestroy(TalvexObject*) {}
TalvexString* KeyboardGetText(TalvexObject*) { return TalvexStringFromUtf16(g_Keyboard.text); }
void KeyboardSetText(TalvexObject*, TalvexString* text)
{
    g_Keyboard.text = TalvexStringView(text);
    ++g_Keyboard.writes;
}
void KeyboardHideInput(bool) {}
bool KeyboardGetActive(TalvexObject*) { return g_Keyboard.active; }
void KeyboardSetActive(TalvexObject*, bool active) { g_Keyboard.active = active; }
bool KeyboardGetDone(TalvexObject*) { return g_Keyboard.done; }
bool KeyboardGetCanceled(TalvexObject*) { return g_Keyboard.canceled; }
// Builds the state bits from the same flags the separate getters report, so both ways of asking
// agree.
int32_t KeyboardGetState(TalvexObject*)
{
    return (g_Keyboard.active ? kTouchScreenKeyboardActive : 0) | (g_Keyboard.done ? kTouchScreenKeyboardDone : 0);
}

Font* BuiltinFont() { return static_cast<Font*>(Resources_GetBuiltinResource(TypeOf<Font>(), TalvexStringNew("Arial.ttf"))); }
std::string Utf8(TalvexString* text) { return TalvexStringToUtf8(text); }

// Fixture with an event system and a 400 by 400 canvas, on which each test builds its fields. All
// calls that would reach the platform, the input method or the on-screen keyboard go to the
// doubles above, whose global state SetUp resets.
class InputFields : public UILive
{
protected:
    void SetUp() override
    {
        UILive::SetUp();
        g_Platform = 7;  // a desktop platform without the Command key: in-place editing
        g_Composition.clear();
        g_Keyboard = FakeKeyboard{};
        // The doubles go in before any field exists, so that no field code runs against the real
        // platform or keyboard calls.
        m_Doubles.Install<"KyrelEngine.Application::get_platform">(&ReportedPlatform);
        m_Doubles.Install<"KyrelEngine.Input::get_compositionString">(&Composition);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper">(&KeyboardOpen);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::Destroy">(&KeyboardDestroy);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::get_text">(&KeyboardGetText);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::set_text">(&KeyboardSetText);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::set_hideInput">(&KeyboardHideInput);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::get_active">(&KeyboardGetActive);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::set_active">(&KeyboardSetActive);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::get_done">(&KeyboardGetDone);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::INTERNAL_GetState">(&KeyboardGetState);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::get_wasCanceled">(&KeyboardGetCanceled);
        // The input queue outlives a single test, and the escape test leaves an event in it on
        // purpose; without clearing, that key would reach the next field that reads the queue.
        GetInputEventQueue().Clear();
        m_System = GameObject_AddComponent<EventSystem>(Make("System"));
        m_CanvasObject = UIObject("Canvas", nullptr, Vector2{400.0f, 400.0f});
        m_Canvas = TalvexCast<Canvas>(m_CanvasObject->AddComponent("Canvas"));
    }
    void TearDown() override
    {
        // The open keyboard is held in a static shared by all input fields. A test may end with it
        // still set, as the non-interactable one does, and the next test would then start with a
        // keyboard already there.
        InputField::Statics()->m_Keyboard = nullptr;
        GetInputEventQueue().Clear();
        UILive::TearDown();
        Canvas_SendWillRenderCanvases();
    }
    // A field over a label of the size in the built-in font, listened to.
    InputField* Field(const char* content = "", Vector2 size = Vector2{200.0f, 30.0f}, InputFieldLineType lineType = LineType_SingleLine)
    {
        GameObject* fieldObject = UIObject("Field", m_CanvasObject, size);
        GameObject* labelObject = UIObject("Label", fieldObject, size);
        Text* label = GameObject_AddComponent<Text>(labelObject);
        label->set_font(BuiltinFont());
        InputField* field = GameObject_AddComponent<InputField>(fieldObject);
        // The label is wired up by hand after the component was added, so the component first came
        // up without one.
        field->m_TextComponent = label;
        field->m_LineType = lineType;
        // Switching the field off and on makes it go through its enabling again, this time with
        // the label and line type in place.
        field->set_enabled(false);
        field->set_enabled(true);
        // The starting content is set before the listeners are attached, and the notes are cleared
        // as well, so a test begins with no events recorded.
        field->set_textUtf8(content);
        Listen(field->m_OnValueChange, TalvexMethodOf<&FieldListener_Changed>::method);
        Listen(field->m_EndEdit, TalvexMethodOf<&FieldListener_Ended>::method);
        Notes().clear();
        return field;
    }
    static void Listen(Events::KyrelEventBase* event, const TalvexMethod* method)
    {
        // The callback is generic over its one argument, so the string class is passed as the type
        // argument along with the static method; there is no target object.
        TalvexClass* stringClass = TalvexGetStringClass();
        Events::KyrelEvent1_AddListener(event, Events::KyrelAction_Create(&stringClass, 1, nullptr, method));
    }
    // Activation runs at the field's next late update.
    static void Activate(InputField* field)
    {
        // The call by itself only requests activation. Both steps are needed before isFocused() or
        // the selection can be relied on, and on a keyboard platform this is also what opens the
        // keyboard.
        field->ActivateInputField();
        field->LateUpdate();
    }
    // Key-down events in the GUI input queue, then the field's per-frame handler.
    void Keys(InputField* field, std::initializer_list<std::pair<int, char16_t>> keys, int modifiers = 0)
    {
        for (const auto& [keyCode, character] : keys)
        {
            InputEvent event;
            event.type = 4;
            event.keyCode = uint16_t(keyCode);
            event.character = character;
            event.modifiers = modifiers;
            GetInputEventQueue().QueueEvent(event);
        }
        // The handler runs once for the whole batch, so several keys given in one call count as
        // pressed within the same frame. The escape test depends on this to see what happens to a
        // key queued behind the escape.
        field->OnUpdateSelected(m_System->baseEventDataCache());
    }
    // Sends one UTF-16 unit per frame with key code 0, so only the character matters. A surrogate
    // pair therefore arrives as two separate events, high half first. The text ends at the first
    // zero unit.
    void Type(InputField* field, const char16_t* characters)
    {
        for (const char16_t* c = characters; *c != 0; ++c)
            Keys(field, {{0, *c}});
    }
    static std::string Content(InputField* field) { return Utf8(field->m_Text); }
    // The first value is the anchor and the second the focus, the end that moves. Equal values
    // mean a bare caret; the pair is not sorted, so {3, 0} is a selection made towards the start.
    static std::pair<int32_t, int32_t> Selection(InputField* field) { return {field->m_CaretPosition, field->m_CaretSelectPosition}; }
    PointerEventData* Pointer(Vector2 position)
    {
        PointerEventData* data = PointerEventData_New(m_System);
        data->position = position;
        data->button = InputButton_Left;
        return data;
    }

    InternalCallDoubles m_Doubles;
    EventSystem* m_System = nullptr;
    GameObject* m_CanvasObject = nullptr;
    Canvas* m_Canvas = nullptr;
};

// ---- Content and validation ------------------------------------------------------------------
TEST_F(InputFields, BuiltInValidationAcceptsRejectsAndRecases)
{
    InputField* field = Field();
    // Each row asks about one character going in at pos of text. An expected value of 0 means
    // refused; any other value is the character that goes in, which may be recased, as 'j' becomes
    // 'J' at the start of a name.
    const struct
    {
        InputFieldCharacterValidation validation;
        const char16_t* text;
        int32_t pos;
        char16_t ch;
        char16_t expected;
    } cases[] = {
        {CharacterValidation_Integer, u"", 0, u'-', u'-'},
        {CharacterValidation_Integer, u"-", 1, u'5', u'5'},
        {CharacterValidation_Integer, u"-5", 0, u'3', 0},   // nothing goes in front of the minus
        {CharacterValidation_Integer, u"-5", 1, u'-', 0},
        {CharacterValidation_Integer, u"5", 1, u'.', 0},
        {CharacterValidation_Decimal, u"1.5", 3, u'.', 0},
        {CharacterValidation_Decimal, u"", 0, u'.', u'.'},
        {CharacterValidation_Alphanumeric, u"", 0, u'z', u'z'},
        {CharacterValidation_Alphanumeric, u"", 0, u'-', 0},
        {CharacterValidation_Name, u"", 0, u'j', u'J'},
        {CharacterValidation_Name, u"john", 4, u' ', u' '},
        {CharacterValidation_Name, u"john ", 5, u's', u'S'},
        {CharacterValidation_Name, u"ab", 2, u'C', u'c'},
        {CharacterValidation_Name, u"o'neil", 6, u'\'', 0},
        {CharacterValidation_Name, u"o'neil", 0, u'\'', 0},
        {CharacterValidation_Name, u"ab", 2, u'\'', u'\''},
        {CharacterValidation_Name, u"john ", 5, u' ', 0},
        {CharacterValidation_Name, u"ab", 2, u'1', 0},
        {CharacterValidation_EmailAddress, u"a@b", 3, u'@', 0},
        {CharacterValidation_EmailAddress, u"a", 1, u'@', u'@'},
        {CharacterValidation_EmailAddress, u"a.", 2, u'.', 0},
        {CharacterValidation_EmailAddress, u"a", 1, u'.', u'.'},
        {CharacterValidation_EmailAddress, u"", 0, u'.', u'.'},
        {CharacterValidation_EmailAddress, u"a", 1, u'+', u'+'},
        {CharacterValidation_EmailAddress, u"a", 1, u'~', u'~'},
        {CharacterValidation_EmailAddress, u"a", 1, u',', 0},
    };
    for (const auto& c : cases)
    {
        // The validation is set straight on the field, without going through a content type. The
        // text to judge is passed as an argument, so the field's own content stays empty
        // throughout.
        field->m_CharacterValidation = c.validation;
        EXPECT_EQ(int(c.expected), int(field->Validate(TalvexStringFromUtf16(c.text), c.pos, c.ch)))
            << "validation " << int(c.validation) << " on '" << Utf8(TalvexStringFromUtf16(c.text)) << "' at " << c.pos << " of " << char(c.ch);
    }
    // A disabled field lets everything through.
    field->m_CharacterValidation = CharacterValidation_Integer;
    field->set_enabled(false);
    EXPECT_EQ(int(u'x'), int(field->Validate(TalvexStringNew(""), 0, u'x')));
}

TEST_F(InputFields, ContentTypesDriveTheSettingsAndHandChangesMakeThemCustom)
{
    // Starts from a multi-line field so that the Pin preset has to change the line type visibly;
    // from a single-line one the first check would pass without it.
    InputField* field = Field("", Vector2{200.0f, 30.0f}, LineType_MultiLineNewline);
    field->set_contentType(ContentType_Pin);
    EXPECT_EQ(LineType_SingleLine, field->m_LineType);
    EXPECT_EQ(InputType_Password, field->m_InputType);
    EXPECT_EQ(TouchScreenKeyboardType_NumberPad, field->m_KeyboardType);
    EXPECT_EQ(CharacterValidation_Integer, field->m_CharacterValidation);

    // Standard and Autocorrected allow any line type and so survive a change of it. The integer
    // preset fixes its line type, so changing that by hand turns the field into a Custom one.
    const struct
    {
        InputFieldContentType before;
        InputFieldContentType after;
    } lineTypeCases[] = {{ContentType_IntegerNumber, ContentType_Custom}, {ContentType_Standard, ContentType_Standard},
                         {ContentType_Autocorrected, ContentType_Autocorrected}};
    for (const auto& c : lineTypeCases)
    {
        field->set_contentType(c.before);
        // Two different values in a row guarantee that at least one call is a real change,
        // whatever line type the preset left behind.
        field->set_lineType(LineType_SingleLine);
        field->set_lineType(LineType_MultiLineNewline);
        EXPECT_EQ(c.after, field->m_ContentType) << int(c.before);
    }

    field->set_contentType(ContentType_EmailAddress);
    field->set_keyboardType(TouchScreenKeyboardType_URL);
    EXPECT_EQ(ContentType_Custom, field->m_ContentType);
    EXPECT_EQ(CharacterValidation_EmailAddress, field->m_CharacterValidation);  // Custom keeps what the preset set
    // A further change by hand, now that the field is Custom already, touches that one setting;
    // line type and input type keep what the email preset gave them.
    field->set_keyboardType(TouchScreenKeyboardType_PhonePad);
    EXPECT_EQ(TouchScreenKeyboardType_PhonePad, field->m_KeyboardType);
    EXPECT_EQ(LineType_SingleLine, field->m_LineType);
    EXPECT_EQ(InputType_Standard, field->m_InputType);
}

TEST_F(InputFields, TextSetterKeepsLongTextsRaisesOnChangeAndPullsBothPositionsBack)
{
    InputField* field = Field("abcdefgh");
    // The limit is written straight to the member, so the eight characters already there stay. The
    // setter does not cut either: the limit holds for typed and keyboard text, not for text set by
    // code.
    field->m_CharacterLimit = 3;
    field->set_textUtf8("abcdefgh");
    EXPECT_EQ("", JoinNotes());  // the same value: no event
    field->set_textUtf8("longer than three");
    EXPECT_EQ("longer than three", Content(field));
    EXPECT_EQ("changed longer than three", JoinNotes());

    // An anchor inside the new content and a focus beyond it: the focus comes back too.
    field->set_textUtf8("abcdefgh");
    // The anchor at 2 still lies within "abc" and stays, while the focus at 8 is pulled back to
    // the new length 3. The selection is then the single character "c"; a focus left at 8 would
    // reach past the end of the string.
    field->m_CaretPosition = 2;
    field->m_CaretSelectPosition = 8;
    field->set_textUtf8("abc");
    EXPECT_EQ((std::pair<int32_t, int32_t>{2, 3}), Selection(field));
    EXPECT_EQ("c", Utf8(field->GetSelectedString()));
    // Here both positions lie beyond "ab" and the anchor is the larger one, so both must end at 2
    // and the selection collapses.
    field->m_CaretPosition = 8;
    field->m_CaretSelectPosition = 5;
    field->set_textUtf8("ab");
    EXPECT_EQ((std::pair<int32_t, int32_t>{2, 2}), Selection(field));
}

TEST_F(InputFields, ACallbackReplacesTheValidationAndHidingTheInputLineDependsOnThePlatform)
{
    InputField* field = Field();
    field->set_contentType(ContentType_IntegerNumber);
    // The integer validation refuses the letter, which shows that the same Append a few lines down
    // succeeds only because of the callback.
    field->Append(u'a');
    EXPECT_EQ("", Content(field));
    // The callback takes the place of the built-in validation rather than running after it: the
    // content type is still IntegerNumber, yet 'a' goes in as 'A'.
    field->set_onValidateInput(static_cast<InputFieldOnValidateInput*>(TalvexDelegateNew(
                                              TalvexClassOf<InputFieldOnValidateInput>(), nullptr, TalvexMethodOf<&FieldListener_Upper>::method)));
    field->Append(u'a');
    EXPECT_EQ("A", Content(field));

    // With the setting off the answer depends on the platform alone: the three listed first can
    // show the separate input line, and on the others it counts as hidden.
    field->m_HideMobileInput = false;
    const std::pair<int32_t, bool> platforms[] = {{8, false}, {11, false}, {22, false}, {7, true}, {0, true}, {21, true}};
    for (const auto& [platform, hidden] : platforms)
    {
        g_Platform = platform;
        EXPECT_EQ(hidden, field->shouldHideMobileInput()) << platform;
    }
    g_Platform = 8;
    // On a platform that has the input line, the field's own setting decides.
    field->m_HideMobileInput = true;
    EXPECT_TRUE(field->shouldHideMobileInput());
}

// ---- Editing and keys ------------------------------------------------------------------------------
TEST_F(InputFields, WordMovesStopAfterSeparators)
{
    InputField* field = Field();
    // A word move stops just behind a separator: from 2 in "hello world" the right arrow (275)
    // goes to 6, after the space, and from 3 in "a,b" the left arrow (276) goes to 2, after the
    // comma. With no separator left it runs to the end of the text.
    const struct
    {
        const char* text;
        int32_t focus;
        int keyCode;
        int32_t expected;
    } cases[] = {
        {"hello world", 6, 276, 0}, {"hello world", 6, 275, 11}, {"hello world", 2, 275, 6}, {"a,b", 3, 276, 2},
    };
    Activate(field);
    for (const auto& c : cases)
    {
        field->set_textUtf8(c.text);
        // Both positions are set together, since activation selected everything and a leftover
        // selection would change what an arrow key does.
        field->m_CaretPosition = field->m_CaretSelectPosition = c.focus;
        Keys(field, {{c.keyCode, 0}}, EventModifiers_Control);
        EXPECT_EQ((std::pair<int32_t, int32_t>{c.expected, c.expected}), Selection(field)) << c.text << " from " << c.focus;
    }
}

TEST_F(InputFields, SelectionCollapsesByArrowAndShiftSelectsForBackspace)
{
    InputField* field = Field("abc");
    Activate(field);  // selects all: anchor at the end, focus at the start
    EXPECT_EQ((std::pair<int32_t, int32_t>{3, 0}), Selection(field));
    // An arrow on a selection does not step by a character; it drops the selection at the edge on
    // its side, here 0 for left and 3 for right.
    Keys(field, {{276, 0}});
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 0}), Selection(field));
    field->SelectAll();
    Keys(field, {{275, 0}});
    EXPECT_EQ((std::pair<int32_t, int32_t>{3, 3}), Selection(field));

    // From a bare caret at 1, shift and right moves only the focus, giving {1, 2}. Backspace then
    // removes that selected "b" instead of the character in front of the caret, and raises a
    // single change.
    field->m_CaretPosition = field->m_CaretSelectPosition = 1;
    Keys(field, {{275, 0}}, EventModifiers_Shift);
    EXPECT_EQ((std::pair<int32_t, int32_t>{1, 2}), Selection(field));
    Keys(field, {{8, 0}});
    EXPECT_EQ("ac", Content(field));
    EXPECT_EQ((std::pair<int32_t, int32_t>{1, 1}), Selection(field));
    EXPECT_EQ("changed ac", JoinNotes());

    Notes().clear();
    field->m_CaretPosition = field->m_CaretSelectPosition = 0;
    Keys(field, {{8, 0}});
    EXPECT_EQ("", JoinNotes());  // backspace at the start changes nothing
}

TEST_F(InputFields, TheLimitRefusesCharactersButASelectionIsReplaced)
{
    InputField* field = Field("abc");
    field->m_CharacterLimit = 3;
    Activate(field);
    // Activation selected the whole text, so the caret must be collapsed first; otherwise the "d"
    // would replace "abc" instead of running into the limit.
    field->m_CaretPosition = field->m_CaretSelectPosition = 3;
    Type(field, u"d");
    EXPECT_EQ("abc", Content(field));
    // The selected "b" goes before the limit is checked: three characters less one leaves room for
    // the "X".
    field->m_CaretPosition = 1;
    field->m_CaretSelectPosition = 2;
    Type(field, u"X");
    EXPECT_EQ("aXc", Content(field));
}

// A pair typed at the limit goes in whole or not at all; so does one cut from keyboard text.
TEST_F(InputFields, TheLimitNeverSplitsASurrogatePair)
{
    // One visible character, but two UTF-16 units, which is what the character limit counts.
    const char16_t emoji[] = u"\U0001F600";
    InputField* field = Field("ab");
    field->m_CharacterLimit = 3;
    Activate(field);
    field->m_CaretPosition = field->m_CaretSelectPosition = 2;
    // With "ab" and a limit of 3 the high half alone would fit (2 + 1 = 3) and leave a broken
    // string. The pair needs 4, so neither half goes in.
    Type(field, emoji);
    EXPECT_EQ("ab", Content(field));
    // Now 2 + 2 = 4 fits exactly, and the two halves arriving in separate frames both get in.
    field->m_CharacterLimit = 4;
    Type(field, emoji);
    EXPECT_EQ(std::u16string(u"ab") + emoji, std::u16string(TalvexStringView(field->m_Text)));
    // Ends the in-place edit before the platform changes, so the first field does not go on with
    // an edit begun under other rules.
    field->DeactivateInputField();

    g_Platform = 8;
    InputField* typed = Field();
    typed->m_CharacterLimit = 3;
    Activate(typed);
    // Four units against a limit of 3: a plain cut would keep "ab" and the high half. The cut
    // drops back to "ab", and the shortened text goes to the keyboard too, so both sides agree.
    g_Keyboard.text = std::u16string(u"ab") + emoji;
    typed->LateUpdate();
    EXPECT_EQ("ab", Content(typed));
    EXPECT_EQ(u"ab", g_Keyboard.text);  // written back
}

TEST_F(InputFields, PasteFiltersControlCharactersAndNeedsInPlaceEditing)
{
    InputField* field = Field();
    Activate(field);
    // The tab and the line break are dropped and the three letters kept; the field is a
    // single-line one, so it has no use for the break.
    InputField::set_clipboard(TalvexStringNew("a\tb\nc"));
    Keys(field, {{118, u'v'}}, EventModifiers_Control);
    EXPECT_EQ("abc", Content(field));

    // On this platform the keyboard owns the text, and appending a string does nothing while the
    // field cannot be edited in place.
    g_Platform = 8;
    field->Append(TalvexStringNew("more"));
    EXPECT_EQ("abc", Content(field));
}

TEST_F(InputFields, ReturnTabAndEscapeByLineType)
{
    InputField* submit = Field("x", Vector2{200.0f, 60.0f}, LineType_MultiLineSubmit);
    Activate(submit);
    // In the submit line type the return key ends the edit and never reaches the content, so the
    // listener gets "x" and no change is noted.
    Keys(submit, {{13, u'\r'}});
    EXPECT_FALSE(submit->isFocused());
    EXPECT_EQ("ended x", JoinNotes());

    InputField* newline = Field("", Vector2{200.0f, 60.0f}, LineType_MultiLineNewline);
    Activate(newline);
    // The same key in the newline type is an ordinary character: the carriage return is stored as
    // a line feed and the edit goes on.
    Keys(newline, {{13, u'\r'}});
    EXPECT_TRUE(newline->isFocused());
    EXPECT_EQ("\n", Content(newline));

    InputField* single = Field();
    Activate(single);
    Keys(single, {{9, u'\t'}});
    EXPECT_EQ("", Content(single));

    // Escape restores the text from before the edit: the change, then the end with the old text.
    single->set_textUtf8("old");
    // Escape goes back to the text remembered when the edit began. Ending and starting the edit
    // again makes "old" that text; otherwise the empty content from the first activation would
    // come back.
    single->DeactivateInputField();
    Activate(single);
    // Puts the caret behind "old" so that typing makes "older"; on the selection left by
    // activation it would replace the word.
    single->m_CaretPosition = single->m_CaretSelectPosition = 3;
    Type(single, u"er");
    Notes().clear();
    // Both keys are queued in the same frame. The handler stops reading at the escape, so the 'z'
    // is neither typed nor taken out of the queue.
    Keys(single, {{27, 0}, {0, u'z'}});
    EXPECT_FALSE(single->isFocused());
    EXPECT_TRUE(single->wasCanceled());
    EXPECT_EQ("changed old ended old", JoinNotes());
    EXPECT_EQ(1u, GetInputEventQueue().GetCount());  // the key after the escape stays queued
}

TEST_F(InputFields, CopyFollowsThePlatformsShortcutKeyAndSparesPasswords)
{
    InputField* field = Field("secret");
    Activate(field);
    InputField::set_clipboard(TalvexStringNew("before"));
    g_Platform = 0;  // Command is the shortcut here
    // Control with C is not a shortcut on this platform, so the clipboard keeps "before". The
    // event carries no character either, and therefore the selected text is not overwritten.
    Keys(field, {{99, 0}}, EventModifiers_Control);
    EXPECT_EQ("before", Utf8(InputField::clipboard()));
    EXPECT_EQ("secret", Content(field));
    Keys(field, {{99, u'c'}}, EventModifiers_Command);
    EXPECT_EQ("secret", Utf8(InputField::clipboard()));

    g_Platform = 7;
    InputField::set_clipboard(TalvexStringNew("before"));
    // Copying from a password field must leave the clipboard untouched, as it would otherwise hand
    // out the text the asterisks hide.
    field->m_InputType = InputType_Password;
    field->SelectAll();
    Keys(field, {{99, u'c'}}, EventModifiers_Control);
    EXPECT_EQ("before", Utf8(InputField::clipboard()));
    Keys(field, {{120, u'x'}}, EventModifiers_Control);  // cut still deletes
    EXPECT_EQ("", Content(field));
    EXPECT_EQ("before", Utf8(InputField::clipboard()));
}

TEST_F(InputFields, CompositionLocksThePublicCaretAndShowsInTheLabel)
{
    InputField* field = Field("ab");
    Activate(field);
    field->m_CaretPosition = field->m_CaretSelectPosition = 2;
    // The composition sits at the caret. The public caret position counts it in, 2 + 2 = 4, while
    // the stored positions stay at 2 and refuse to be set until it is over.
    g_Composition = u"xy";
    field->set_caretPosition(0);
    EXPECT_EQ((std::pair<int32_t, int32_t>{2, 2}), Selection(field));
    EXPECT_EQ(4, field->caretPosition());
    // The label shows the composition spliced into the content, "ab" plus "xy", although the
    // content itself is still "ab"; the field only gets the characters once they are committed.
    field->UpdateLabel();
    EXPECT_EQ("abxy", Utf8(field->m_TextComponent->text()));
    EXPECT_EQ("ab", Content(field));
    g_Composition.clear();
    field->set_caretPosition(0);
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 0}), Selection(field));
}

// ---- Display ---------------------------------------------------------------------------------------
// The widths the field's own generator gave its characters.
std::vector<float> Widths(InputField* field)
{
    TextGenerator* gen = field->cachedInputTextGenerator();
    std::vector<float> widths;
    TalvexList<UICharInfo>* characters = gen->characters();
    // Goes by the visible count, not the list's length, as the generator can hold entries beyond
    // the visible characters.
    for (int32_t i = 0; i < gen->characterCountVisible(); ++i)
        widths.push_back(characters->Item(i).charWidth);
    return widths;
}

TEST_F(InputFields, ASingleLineWindowFollowsTheCaretToBothEnds)
{
    // 52 letters, far more than fit into 120 units, so the label has to show a window
    // [m_DrawStart, m_DrawEnd) of the content.
    const char* content = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    InputField* field = Field(content, Vector2{120.0f, 30.0f});
    Activate(field);
    const int32_t length = int32_t(strlen(content));
    field->MoveTextEnd(false);
    // The widths come from the field's own generator, which lays out the whole content; the
    // label's generator knows only the window being shown. The count check makes sure nothing was
    // left out.
    const std::vector<float> widths = Widths(field);
    ASSERT_EQ(size_t(length), widths.size());
    const float width = TextGenerator_get_rectExtents(field->cachedInputTextGenerator()).m_Width;
    // At the end: the window ends there and reaches back while characters fit.
    float room = width;
    int32_t start = length;
    // Works out the expected window independently: characters are taken from the end backwards
    // while the remaining room does not go below zero.
    while (start > 0 && room - widths[size_t(start - 1)] >= 0.0f)
        room -= widths[size_t(--start)];
    EXPECT_EQ(length, field->m_DrawEnd);
    EXPECT_EQ(start, field->m_DrawStart);
    // Guards the test itself: if everything fitted, the window would start at 0 and the other
    // checks would say nothing about scrolling.
    EXPECT_GT(start, 0);
    EXPECT_EQ(std::string(content).substr(size_t(start)), Utf8(field->m_TextComponent->text()));

    // From the start: every character that fits, one that uses the room up exactly included.
    field->MoveTextStart(false);
    room = width;
    int32_t end = 0;
    // The same count from the front. The comparison is >= 0, so a character that leaves exactly no
    // room still belongs to the window.
    while (end < length && room - widths[size_t(end)] >= 0.0f)
        room -= widths[size_t(end++)];
    EXPECT_EQ(0, field->m_DrawStart);
    EXPECT_EQ(end, field->m_DrawEnd);
}

TEST_F(InputFields, PasswordsShowAsterisksAndThePlaceholderOnlyWhenEmpty)
{
    InputField* field = Field();
    GameObject* holder = UIObject("Placeholder", field->gameObject(), Vector2{200.0f, 30.0f});
    Text* placeholder = GameObject_AddComponent<Text>(holder);
    // Assigned after the field was set up, so it is the text changes below that must switch the
    // placeholder off and on again.
    field->m_Placeholder = placeholder;
    field->m_InputType = InputType_Password;
    field->set_textUtf8("abcde");
    EXPECT_EQ("*****", Utf8(field->m_TextComponent->text()));
    EXPECT_FALSE(placeholder->enabled());
    field->set_textUtf8("");
    EXPECT_EQ("", Utf8(field->m_TextComponent->text()));
    EXPECT_TRUE(placeholder->enabled());
}

TEST_F(InputFields, AMultiLineWindowScrollsByWholeLines)
{
    InputField* field = Field("one\ntwo\nthree\nfour\nfive\nsix", Vector2{200.0f, 50.0f}, LineType_MultiLineNewline);
    Activate(field);
    field->MoveTextStart(false);
    TextGenerator* gen = field->cachedInputTextGenerator();
    // The content has six lines and none wraps at this width; the expected windows below rely on
    // one layout line per text line.
    ASSERT_EQ(6, gen->lines()->Count());
    const int32_t lineHeight = gen->lines()->Item(0).height;
    // Only whole lines count, so the division drops the remainder: for example, a height of 50
    // with lines of 16 would give 3.
    const int32_t fits = int32_t(std::trunc(gen->rectExtents().m_Height)) / lineHeight;
    // At least one line must show, and not all six may, or there would be nothing to scroll.
    ASSERT_GE(fits, 1);
    ASSERT_LT(fits, 6);
    // Each line keeps its line break, because the window is a plain cut of the content and the
    // label's text includes the breaks.
    const std::string lines[] = {"one\n", "two\n", "three\n", "four\n", "five\n", "six"};
    auto window = [&](int from, int count) {
        std::string shown;
        for (int i = from; i < from + count; ++i)
            shown += lines[i];
        return shown;
    };
    EXPECT_EQ(window(0, fits), Utf8(field->m_TextComponent->text()));
    // Down past the last visible line: the window moves a whole line at a time.
    for (int i = 0; i < fits; ++i)
        Keys(field, {{274, 0}});
    EXPECT_EQ(window(1, fits), Utf8(field->m_TextComponent->text()));
    Keys(field, {{274, 0}});
    EXPECT_EQ(window(2, fits), Utf8(field->m_TextComponent->text()));
}

TEST_F(InputFields, HighlightIsAQuadPerLineAndTheCaretOneUnitWide)
{
    InputField* field = Field("aaa\nbbb\nccc", Vector2{200.0f, 100.0f}, LineType_MultiLineNewline);
    Activate(field);
    // Positions 1 to 9 run from inside "aaa" over all of "bbb" into "ccc". That is one quad on
    // each of three lines with four vertices apiece, hence the 12 below.
    field->m_CaretPosition = 1;
    field->m_CaretSelectPosition = 9;
    // Writing the position members directly triggers nothing, so the label is refreshed by hand
    // and the canvases are updated before the mesh is asked for.
    field->UpdateLabel();
    Canvas_SendWillRenderCanvases();
    VertexList* vbo = TalvexList_New<UIVertex>();
    field->OnFillVBO(vbo);
    EXPECT_EQ(12, vbo->Count());

    // At scale 2 the caret is still one unit wide and sits within its line.
    m_Canvas->set_scaleFactor(2.0f);
    // Index 5 is the second 'b', in the middle line, so a caret placed on the wrong line or column
    // shows up in the comparison further down.
    field->m_CaretPosition = field->m_CaretSelectPosition = 5;
    field->UpdateLabel();
    Canvas_SendWillRenderCanvases();
    vbo->Clear();
    field->OnFillVBO(vbo);
    ASSERT_EQ(4, vbo->Count());
    // The quad's corners run from bottom left to bottom right, with the top left one last, at
    // index 3.
    const Vector3 bottomLeft = vbo->Item(0).position, bottomRight = vbo->Item(1).position;
    const Vector3 topLeft = vbo->Item(3).position;
    EXPECT_FLOAT_EQ(1.0f, bottomRight.x - bottomLeft.x);
    EXPECT_NEAR(float(field->m_TextComponent->fontSize()), topLeft.y - bottomLeft.y, 1e-4f);
    // The generator works in pixels and the mesh in canvas units, so at scale 2 its cursor
    // positions are halved before comparing; the tolerance of 1 leaves room for pixel rounding.
    TextGenerator* gen = field->m_TextComponent->cachedTextGenerator();
    const UICharInfo b = gen->characters()->Item(5);
    EXPECT_NEAR(b.cursorPos.y / 2.0f, topLeft.y, 1.0f);
    EXPECT_NEAR(b.cursorPos.x / 2.0f, topLeft.x, 1.0f);
}

TEST_F(InputFields, PointsMapToCharacterIndices)
{
    InputField* field = Field("abc\ndef", Vector2{200.0f, 100.0f}, LineType_MultiLineNewline);
    // The character positions come from the label's generator, which is filled only when the
    // canvases update; without this there would be nothing to map the points to.
    Canvas_SendWillRenderCanvases();
    TextGenerator* gen = field->m_TextComponent->cachedTextGenerator();
    const Rect rect = RectTransform_get_rect(field->m_TextComponent->rectTransform());
    // A point above the first line maps to the start and one below the last line to the end,
    // whatever its horizontal position.
    EXPECT_EQ(0, field->GetCharacterIndexFromPosition(Vector2{0.0f, rect.m_YMin + rect.m_Height + 5.0f}));
    EXPECT_EQ(gen->characterCountVisible(), field->GetCharacterIndexFromPosition(Vector2{0.0f, rect.m_YMin - 5.0f}));
    // Exactly halfway across 'b' (index 1): the next character.
    const UICharInfo b = gen->characters()->Item(1);
    const float y = b.cursorPos.y - 8.0f;  // inside the first line
    // A character is split at its middle: at a quarter of 'b' the caret goes in front of it (1),
    // and at exactly one half it already goes behind (2).
    EXPECT_EQ(2, field->GetCharacterIndexFromPosition(Vector2{b.cursorPos.x + b.charWidth / 2.0f, y}));
    EXPECT_EQ(1, field->GetCharacterIndexFromPosition(Vector2{b.cursorPos.x + b.charWidth / 4.0f, y}));
}

// ---- Focus, keyboard and pointer -------------------------------------------------------------------
TEST_F(InputFields, AClickSelectsAllAndASecondOnePlacesTheCaret)
{
    m_Doubles.Install<"KyrelEngine.Canvas::get_renderMode">(&OverlayMode);  // screen points are canvas points
    InputField* field = Field("hello");
    Canvas_SendWillRenderCanvases();
    Text* label = field->m_TextComponent;
    TextGenerator* gen = label->cachedTextGenerator();
    const UICharInfo l = gen->characters()->Item(2);
    // Just half a unit inside the left edge of the first 'l', index 2, so the nearer caret
    // position is the one in front of it. The point is turned into world space because pointer
    // events carry screen positions.
    const Vector3 onL = label->transform()->TransformPoint(Vector3{l.cursorPos.x + 0.5f, l.cursorPos.y - 8.0f, 0.0f});
    // The field is not focused yet, so this press only requests activation, and the late update
    // then selects everything; the pointed-at character plays no part in the result {5, 0}.
    field->OnPointerDown(Pointer(Vector2{onL.x, onL.y}));
    field->LateUpdate();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ((std::pair<int32_t, int32_t>{5, 0}), Selection(field));
    // Lets the label lay out again after activation, so that the second press is mapped against
    // current character positions.
    Canvas_SendWillRenderCanvases();
    field->OnPointerDown(Pointer(Vector2{onL.x, onL.y}));
    EXPECT_EQ((std::pair<int32_t, int32_t>{2, 2}), Selection(field));
}

TEST_F(InputFields, TheKeyboardsTextComesInFilteredAndReturnOrDoneEndTheEdit)
{
    g_Platform = 8;
    InputField* submit = Field("", Vector2{200.0f, 60.0f}, LineType_MultiLineSubmit);
    Activate(submit);
    EXPECT_EQ(1, g_Keyboard.opened);
    EXPECT_TRUE(g_Keyboard.multiline);
    // Plays the user's typing. The field compares the keyboard's text with its own at each late
    // update, so every step needs one and raises its own change.
    g_Keyboard.text = u"a";
    submit->LateUpdate();
    g_Keyboard.text = u"ab";
    submit->LateUpdate();
    // The line break ends the edit in the submit line type and is not taken over: the end event
    // carries "ab" and there is no third change.
    g_Keyboard.text = u"ab\n";
    submit->LateUpdate();
    EXPECT_FALSE(submit->isFocused());
    EXPECT_EQ("changed a changed ab ended ab", JoinNotes());
    EXPECT_FALSE(g_Keyboard.active);

    Notes().clear();
    InputField* email = Field();
    email->set_contentType(ContentType_EmailAddress);
    email->m_CharacterLimit = 6;
    Activate(email);
    // Taken after activation, so that only writes caused by the filtering below are counted.
    const int writes = g_Keyboard.writes;
    // The second '@' is refused by the email validation, leaving "a@bcdefg", and the limit of 6
    // then cuts that to "a@bcde". As this differs from what the keyboard holds, it is written back
    // once, and the caret goes to the end.
    g_Keyboard.text = u"a@b@cdefg";
    email->LateUpdate();
    EXPECT_EQ("a@bcde", Content(email));
    EXPECT_EQ(u"a@bcde", g_Keyboard.text);
    EXPECT_EQ(writes + 1, g_Keyboard.writes);
    EXPECT_EQ((std::pair<int32_t, int32_t>{6, 6}), Selection(email));
    // Both texts agree by now. Writing on every update regardless would keep disturbing the
    // keyboard while the user types.
    email->LateUpdate();  // nothing new: nothing written
    EXPECT_EQ(writes + 1, g_Keyboard.writes);
    g_Keyboard.done = true;
    email->LateUpdate();
    EXPECT_FALSE(email->isFocused());
    EXPECT_EQ("changed a@bcde ended a@bcde", JoinNotes());

    // A keyboard cancelled by the platform ends the edit as a cancel, restoring the text.
    Notes().clear();
    // The new edit remembers "a@bcde" as its starting text, which is what the cancel has to bring
    // back after the "x" was taken over.
    Activate(email);
    g_Keyboard.text = u"x";
    email->LateUpdate();
    // An inactive keyboard alone would merely end the edit; the canceled flag is what makes the
    // field restore the old text.
    g_Keyboard.active = false;
    g_Keyboard.canceled = true;
    email->LateUpdate();
    EXPECT_TRUE(email->wasCanceled());
    EXPECT_EQ("a@bcde", Content(email));
}

TEST_F(InputFields, ANonInteractableFieldKeepsItsKeyboardOnDeselection)
{
    g_Platform = 8;
    InputField* field = Field("kept");
    Activate(field);
    ASSERT_NE(nullptr, InputField::Statics()->m_Keyboard);
    // Interactability is lost during the edit. The deselection then still drops the focus, but
    // skips closing the keyboard and raising the end event.
    field->set_interactable(false);
    field->OnDeselect(nullptr);
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(g_Keyboard.active);
    EXPECT_NE(nullptr, InputField::Statics()->m_Keyboard);
    EXPECT_EQ("", JoinNotes());
}

TEST_F(InputFields, TheCaretBlinksOnUnscaledTimeUnlessTheRateIsZero)
{
    InputField* field = Field("x");
    // A rate of zero means a steady caret: it is visible in each of the ten frames, and no blink
    // coroutine is left running.
    field->set_caretBlinkRate(0.0f);
    Activate(field);
    std::string seen;
    for (int i = 0; i < 10; ++i)
    {
        liveengine::RunFrames(1, 0.05);
        seen += field->m_CaretVisible ? "T" : "F";
    }
    EXPECT_EQ("TTTTTTTTTT", seen);
    EXPECT_EQ(nullptr, field->m_BlinkCoroutine);

    field->set_caretBlinkRate(2.0f);  // a period of 0.5 s, shown for the first half
    field->SetCaretVisible();
    seen.clear();
    // Twenty frames of 0.05 s cover two full periods, with about five frames for each half. That
    // gives runs such as TTTTT FFFFF TTTTT FFFFF with 3 changes, or 4 if the window starts inside
    // a half.
    for (int i = 0; i < 20; ++i)
    {
        liveengine::RunFrames(1, 0.05);
        seen += field->m_CaretVisible ? "T" : "F";
    }
    int changes = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        changes += seen[i] != seen[i - 1];
    EXPECT_GE(changes, 3) << seen;
    EXPECT_LE(changes, 4) << seen;
    // Asks for runs of four instead of five, since the switch may fall one frame early or late.
    EXPECT_NE(std::string::npos, seen.find("FFFF")) << seen;
    EXPECT_NE(std::string::npos, seen.find("TTTT")) << seen;
}

TEST_F(InputFields, DraggingLeftOfTheFieldScrollsACharacterEvery50ms)
{
    InputField* field = Field("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", Vector2{120.0f, 30.0f});
    Activate(field);
    // The caret starts at the far end, so there is plenty of text to the left to scroll through.
    field->MoveTextEnd(false);
    Canvas_SendWillRenderCanvases();
    // Worked out from the label's own transform, so the point stays outside on the left wherever
    // the canvas places the field.
    const Vector3 left = Component_get_transform(field->m_TextComponent)->TransformPoint(Vector3{-100.0f, 0.0f, 0.0f});
    PointerEventData* drag = Pointer(Vector2{left.x, left.y});
    field->OnBeginDrag(drag);
    field->OnDrag(drag);
    // A pointer held outside sends no further drag events, so the scrolling is carried by a
    // coroutine that goes on stepping by itself.
    ASSERT_NE(nullptr, field->m_DragCoroutine);
    const int32_t first = field->m_CaretSelectPosition;
    // Four frames of 0.05 s are 0.2 s, which makes four steps of one character. The tolerance of 1
    // below covers whether a step falls just before or after the last frame.
    liveengine::RunFrames(4, 0.05);
    EXPECT_NEAR(double(first - 4), double(field->m_CaretSelectPosition), 1.0);
    EXPECT_LT(field->m_DrawStart, 52);
    field->OnEndDrag(drag);
    // Ending the drag does not stop the coroutine on the spot: it notices at its next step, so one
    // more character may still go by before it finishes and clears its member.
    const int32_t stopped = field->m_CaretSelectPosition;
    liveengine::RunFrames(4, 0.05);
    EXPECT_GE(field->m_CaretSelectPosition, stopped - 1);
    EXPECT_EQ(nullptr, field->m_DragCoroutine);
}

// The caret object: made beside the text (drawn beneath it, left to layout groups alone) and
// kept on the text's rect transform by the late updates of an edit on the keyboard.
TEST_F(InputFields, TheCaretObjectSitsBesideTheTextAndFollowsIt)
{
    g_Platform = 8;
    InputField* field = Field("abc");
    // Hiding the input line makes the field draw its own caret and highlight even though the text
    // comes from the on-screen keyboard.
    field->m_HideMobileInput = true;
    Activate(field);
    Canvas_SendWillRenderCanvases();
    ASSERT_NE(nullptr, field->caretRectTrans);
    Transform* caret = field->caretRectTrans;
    RectTransform* text = field->m_TextComponent->rectTransform();
    EXPECT_EQ(text->parent(), caret->parent());
    // First child of the shared parent: siblings draw in order, so the highlight ends up behind
    // the letters.
    EXPECT_EQ(static_cast<TalvexObject*>(caret), TalvexICall::KyrelEngine_Transform::GetChild(text->parent(), 0));
    EXPECT_EQ("Field Input Caret", NameOf(caret->gameObject()));
    EXPECT_TRUE(Component_GetComponent<LayoutElement>(caret)->m_IgnoreLayout);

    // Each row changes one property of the text's rect transform and leaves the earlier changes in
    // place, so the caret object has to keep all of them in step.
    const struct
    {
        const char* what;
        void (*move)(RectTransform*);
    } moves[] = {
        {"anchored position", [](RectTransform* r) { r->set_anchoredPosition(Vector2{12.0f, -3.0f}); }},
        {"size", [](RectTransform* r) { r->set_sizeDelta(Vector2{150.0f, 20.0f}); }},
        {"pivot", [](RectTransform* r) { r->set_pivot(Vector2{0.0f, 1.0f}); }},
        {"scale", [](RectTransform* r) { r->set_localScale(Vector3{2.0f, 2.0f, 1.0f}); }},
    };
    for (const auto& m : moves)
    {
        m.move(text);
        // The caret object does not follow at the moment of the move; this late update is what
        // brings it back into line.
        field->LateUpdate();
        const Vector2 a = text->anchoredPosition(), b = RectTransform_get_anchoredPosition(field->caretRectTrans);
        const Vector2 sa = text->sizeDelta(), sb = RectTransform_get_sizeDelta(field->caretRectTrans);
        const Vector2 pa = text->pivot(), pb = RectTransform_get_pivot(field->caretRectTrans);
        const Vector3 ka = text->localScale(), kb = caret->localScale();
        // Compared exactly and not within a tolerance, because the values are meant to be carried
        // over as they are, not computed anew.
        EXPECT_TRUE(a.x == b.x && a.y == b.y && sa.x == sb.x && sa.y == sb.y && pa.x == pb.x && pa.y == pb.y && ka.x == kb.x) << m.what;
    }
}
} // namespace inputfieldtest
