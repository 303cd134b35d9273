#pragma once
// UIDemoLogger: the script of the UI demo's cube. The cube's event trigger calls it by name:
// OnClicked logs "clicked <game object name>", OnDragBegun, OnDragged and OnDragEnded log
// "begin drag <name>", "drag <name>" and "end drag <name>". The canvas's controls call it too:
// the button's click logs "Button clicked", the toggles log "Toggle A <value>" and "Toggle B
// <value>", the slider "Slider <value>"; with listContent set it logs "List <y>" (the list
// content's anchored y) every 10 frames. The name field's end of edit calls OnNameEntered,
// which logs "name: <text>"; at start the script gives the field's texts (nameTexts) the
// built-in font.
#include "scripting/engine/Canvas.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/ui/Text.h"

struct UIDemoLogger : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::RectTransform* listContent;
    TalvexArrayOf<KyrelEngine::UI::Text*>* nameTexts;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED int32_t frames;
    TALVEX_MORE;
    TALVEX_OBJECT(UIDemoLogger);
};
