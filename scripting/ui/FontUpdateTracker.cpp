// FontUpdateTracker: per font, the enabled texts drawn with it, so that a rebuild of the font's
// glyph texture makes each of them regenerate (their old UVs point at moved glyphs).
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Text.h"

namespace KyrelEngine::UI
{
// The callback one font carries: it remembers the font whose list it walks.
struct FontRebuildCallbackTarget : TalvexObject
{
    Font* m_Font;
    TALVEX_MORE;
    TALVEX_NAMED("FontUpdateTracker+FontRebuildCallbackTarget");
    TALVEX_NOT_PUBLIC;
    TALVEX_SEALED;
    TALVEX_OBJECT(FontRebuildCallbackTarget);
};

namespace
{
FontUpdateTrackerStatics* Tracker_Statics() { return TalvexStaticsOf<FontUpdateTrackerStatics, FontUpdateTracker>(); }
void FontUpdateTracker_cctor() { Tracker_Statics()->m_Tracked = TalvexDictionary_New<Font*, TrackedTextList*>(); }

void FontRebuildCallbackTarget_Invoke(FontRebuildCallbackTarget* self)
{
    TrackedTextList* texts = FontUpdateTracker::TrackedTexts(self->m_Font);
    if (texts == nullptr)
        return;
    // A destroyed text takes itself out of the list while it is called: the index then already
    // names the next text.
    for (int32_t i = 0; i < texts->Count();)
    {
        Text* text = texts->Item(i);
        text->FontTextureChanged();
        if (i < texts->Count() && texts->Item(i) == text)
            ++i;
    }
}
} // namespace

TrackedTextList* FontUpdateTracker::TrackedTexts(Font* font)
{
    if (font == nullptr)
        return nullptr;
    TrackedTextList* texts = nullptr;
    Tracker_Statics()->m_Tracked->TryGetValue(font, texts);
    return texts;
}

FontTextureRebuildCallback* FontUpdateTracker::RebuildForFont(Font* font)
{
    FontRebuildCallbackTarget* target = TalvexNew<FontRebuildCallbackTarget>();
    target->m_Font = font;
    return static_cast<FontTextureRebuildCallback*>(
        TalvexDelegateNew(TalvexClassOf<FontTextureRebuildCallback>(), target, TalvexMethodOf<&FontRebuildCallbackTarget_Invoke>::method));
}

void FontUpdateTracker::TrackText(Text* text)
{
    Font* font = text->font();
    if (!Alive(font))
        return;
    TrackedTextList* texts = TrackedTexts(font);
    if (texts == nullptr)
    {
        texts = TalvexList_New<Text*>();
        Tracker_Statics()->m_Tracked->Add(font, texts);
        // Callbacks others registered on the font keep running beside the tracker's.
        TalvexDelegate* combined = TalvexDelegateCombine(font->textureRebuildCallback(), RebuildForFont(font));
        font->set_textureRebuildCallback(static_cast<FontTextureRebuildCallback*>(combined));
    }
    for (int32_t i = 0; i < texts->Count(); ++i)
    {
        if (Same(texts->Item(i), text))
            return;
    }
    texts->Add(text);
}

void FontUpdateTracker::UntrackText(Text* text)
{
    Font* font = text->font();
    if (!Alive(font))
        return;
    TrackedTextList* texts = TrackedTexts(font);
    if (texts == nullptr)
        return;
    // By identity: two destroyed texts are equal to the engine, and only this one goes.
    for (int32_t i = 0; i < texts->Count(); ++i)
    {
        if (texts->Item(i) == text)
        {
            texts->RemoveAt(i);
            return;
        }
    }
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "FontUpdateTracker.talvex.h"

TALVEX_MORE_OF(FontUpdateTracker)
{
    TALVEX_STATIC_CONSTRUCTOR(FontUpdateTracker_cctor);
}

TALVEX_MORE_OF(FontRebuildCallbackTarget)
{
    TALVEX_METHOD("Invoke", FontRebuildCallbackTarget_Invoke, kTalvexMethodPublic);
}
