// The UI library's input field, over the started scripting runtime on the null device, with the
// engine's on-screen keyboard calls over a stand-in of the host's keyboard that keeps the typed
// text as the host does (UTF-8, handed out by value, a new managed string on each read):
//
//   BM_FocusedFieldLateUpdate  InputField.LateUpdate of a focused single-line field (its caret
//                              object made) while the keyboard's text stays "John Smith"
//   BM_ReadKeyboardText        reading that text from the keyboard alone
//   goal: LateUpdate at most 2 times the read
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Input/Interface/TouchScreenKeyboardInterface.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "bench/support/BenchUIObjects.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/InputField.h"
#include "talvex/TalvexCalls.h"
#include "talvex/TalvexContainers.h"

namespace uiinputfieldbench
{
namespace KE = KyrelEngine;
using namespace KyrelEngine::UI;

TalvexGCVector<InputField*> s_Field;

// The keyboard stand-in behind the engine's keyboard calls: it keeps the typed text in UTF-8 and
// hands it out by value, as the host's keyboard does.
std::string s_KeyboardText = "John Smith";
class BenchKeyboards : public ITouchScreenKeyboards
{
public:
    void* Open(const char* text, int, bool, bool, bool, bool, const char*) override
    {
        s_KeyboardText = text != nullptr ? text : "";
        return &s_KeyboardText;
    }
    void Close(void*) override {}
    std::string GetText(void*) override { return s_KeyboardText; }
    void SetText(void*, const std::string& text) override { s_KeyboardText = text; }
    bool IsActive(void*) override { return true; }
    void SetActive(void*, bool) override {}
    bool IsDone(void*) override { return false; }
    bool WasCanceled(void*) override { return false; }
    void SetInputHidden(bool) override {}
};
BenchKeyboards s_Keyboards;

// No input manager runs here: the input method composes nothing.
TalvexString* BenchComposition() { return TalvexStringNew(""); }
void BenchCompositionCursor(KE::Vector2*) {}

template<TalvexFixedName Name, typename Signature>
void Answer(Signature* function)
{
    TalvexAddInternalCall(Name.text, reinterpret_cast<const void*>(function));
    TalvexInternalCall<Name, Signature>::slot.function = nullptr;
}

} // namespace uiinputfieldbench

using namespace uiinputfieldbench;

static void BM_FocusedFieldLateUpdate(benchmark::State& state)
{
    InputField* field = s_Field[0];
    for (auto _ : state)
    {
        field->LateUpdate();
        benchmark::DoNotOptimize(field->m_Text);
    }
    if (!field->isFocused() || TalvexStringToUtf8(field->m_Text) != "John Smith")
        state.SkipWithError("the field is no longer edited");
}
BENCHMARK(BM_FocusedFieldLateUpdate);

static void BM_ReadKeyboardText(benchmark::State& state)
{
    KE::TouchScreenKeyboard* keyboard = InputField::Statics()->m_Keyboard;
    for (auto _ : state)
        benchmark::DoNotOptimize(TalvexICall::KyrelEngine_TouchScreenKeyboard::get_text(keyboard));
}
BENCHMARK(BM_ReadKeyboardText);

void BenchSetUp()
{
    StartUITextBench(640.0f, 480.0f);
    SetTouchScreenKeyboardInterface(&s_Keyboards);
    Answer<"KyrelEngine.Input::get_compositionString">(&BenchComposition);
    Answer<"KyrelEngine.Input::INTERNAL_set_compositionCursorPos">(&BenchCompositionCursor);

    KE::GameObject_AddComponent<KE::EventSystems::EventSystem>(KE::GameObject_New(TalvexStringNew("EventSystem")));
    KE::GameObject* root = BenchUIObject("Canvas", nullptr, KE::Vector2{640.0f, 480.0f});
    KE::GameObject_AddComponent(root, TalvexStringNew("Canvas"));
    KE::GameObject* fieldObject = BenchUIObject("Name Field", root, KE::Vector2{200.0f, 36.0f});
    Text* label = KE::GameObject_AddComponent<Text>(BenchUIObject("Text", fieldObject, KE::Vector2{184.0f, 28.0f}));
    label->set_font(BenchDejaVuSans("uiinputfield"));
    InputField* field = KE::GameObject_AddComponent<InputField>(fieldObject);
    field->m_TextComponent = label;
    field->m_HideMobileInput = true;
    field->set_contentType(ContentType_Name);
    KE::Behaviour_set_enabled(field, false);
    KE::Behaviour_set_enabled(field, true);
    field->ActivateInputField();
    field->LateUpdate();  // opens the keyboard on the empty content
    s_KeyboardText = "John Smith";
    field->LateUpdate();  // takes the text in
    field->UpdateGeometry();  // the caret object, which late updates keep aligned
    s_Field.push_back(field);
}
