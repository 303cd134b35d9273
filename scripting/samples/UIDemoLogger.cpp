/*
 * Writes log lines for the UI events that reach the script, and does two jobs of its own: Start
 * hands a built-in font to a set of texts, and Update samples the position of a list. The event
 * handlers keep no state; those with similar lines share a small helper. The registration at the
 * end gives each handler the name it is called by.
 */
#include "scripting/samples/UIDemoLogger.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
// The prefix brings its own trailing space, since nothing is put between it and the name: "drag "
// and "Cube" give "drag Cube".
void LogWithName(UIDemoLogger* self, const char* what)
{
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew(what), KyrelEngine::Object_get_name(KyrelEngine::Component_get_gameObject(self))));
}
void UIDemoLogger_OnClicked(UIDemoLogger* self) { LogWithName(self, "clicked "); }
void UIDemoLogger_OnDragBegun(UIDemoLogger* self) { LogWithName(self, "begin drag "); }
void UIDemoLogger_OnDragged(UIDemoLogger* self) { LogWithName(self, "drag "); }
void UIDemoLogger_OnDragEnded(UIDemoLogger* self) { LogWithName(self, "end drag "); }

void UIDemoLogger_OnButtonClicked(UIDemoLogger*) { KyrelEngine::Debug_Log(TalvexStringNew("Button clicked")); }
// Here the space belongs to the value instead, so name is passed without one.
void LogToggle(const char* name, bool on) { KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew(name), TalvexStringNew(on ? " true" : " false"))); }
void UIDemoLogger_OnToggleA(UIDemoLogger*, bool on) { LogToggle("Toggle A", on); }
void UIDemoLogger_OnToggleB(UIDemoLogger*, bool on) { LogToggle("Toggle B", on); }
void UIDemoLogger_OnSliderMoved(UIDemoLogger*, float value)
{
    // F3 fixes three decimals, so 0.5 is logged as "Slider 0.500".
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew("Slider "), TalvexSingle_ToString(value, TalvexStringNew("F3"))));
}
void UIDemoLogger_OnNameEntered(UIDemoLogger*, TalvexString* text)
{
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew("name: "), text));
}
void UIDemoLogger_Start(UIDemoLogger* self)
{
    if (self->nameTexts == nullptr)
        return;
    // Looked up once and shared by the texts; the cast is unchecked and relies on the lookup
    // having been asked for the Font type.
    KyrelEngine::Font* font = static_cast<KyrelEngine::Font*>(
        KyrelEngine::Resources_GetBuiltinResource(KyrelEngine::TypeOf<KyrelEngine::Font>(), TalvexStringNew("Arial.ttf")));
    for (int32_t i = 0; i < int32_t(TalvexArrayLength(self->nameTexts)); ++i)
    {
        KyrelEngine::UI::Text* text = TalvexArrayGet<KyrelEngine::UI::Text*>(self->nameTexts, i);
        // Empty slots of the array are skipped.
        if (KyrelEngine::Object_op_Inequality(text, nullptr))
            text->set_font(font);
    }
}
void UIDemoLogger_Update(UIDemoLogger* self)
{
    if (self->listContent == nullptr)
        return;
    // Counted only while listContent is set, so the first line comes on the tenth Update that
    // finds it.
    self->frames += 1;
    if (self->frames % 10 != 0)
        return;
    const float y = KyrelEngine::RectTransform_get_anchoredPosition(self->listContent).y;
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew("List "), TalvexSingle_ToString(y, TalvexStringNew("F2"))));
}
} // namespace

#include "UIDemoLogger.talvex.h"

TALVEX_MORE_OF(UIDemoLogger)
{
    // The event data finds the handlers by these strings, so renaming one here means changing the
    // data as well.
    TALVEX_METHOD("OnClicked", UIDemoLogger_OnClicked, kTalvexMethodPublic);
    TALVEX_METHOD("OnDragBegun", UIDemoLogger_OnDragBegun, kTalvexMethodPublic);
    TALVEX_METHOD("OnDragged", UIDemoLogger_OnDragged, kTalvexMethodPublic);
    TALVEX_METHOD("OnDragEnded", UIDemoLogger_OnDragEnded, kTalvexMethodPublic);
    TALVEX_METHOD("OnButtonClicked", UIDemoLogger_OnButtonClicked, kTalvexMethodPublic);
    TALVEX_METHOD("OnToggleA", UIDemoLogger_OnToggleA, kTalvexMethodPublic);
    TALVEX_METHOD("OnToggleB", UIDemoLogger_OnToggleB, kTalvexMethodPublic);
    TALVEX_METHOD("OnSliderMoved", UIDemoLogger_OnSliderMoved, kTalvexMethodPublic);
    TALVEX_METHOD("OnNameEntered", UIDemoLogger_OnNameEntered, kTalvexMethodPublic);
    TALVEX_METHOD("Start", UIDemoLogger_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", UIDemoLogger_Update, kTalvexMethodPrivate);
}
