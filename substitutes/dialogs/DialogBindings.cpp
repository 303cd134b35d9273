// The engine side of the dialog plugin's managed calls (substitutes/dialogs/Bindings/DialogCalls.h).
#include "substitutes/dialogs/Bindings/DialogCalls.h"
#include "substitutes/dialogs/Dialogs.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// A null managed string becomes empty text, so the dialog manager, which takes its strings by
// reference, can be called with any argument null.
std::string DialogText(TalvexString* text)
{
    return text != nullptr ? TalvexStringToUtf8(text) : std::string();
}

void DialogManager__SetLabel(TalvexString* decide, TalvexString* cancel, TalvexString* close)
{
    UNDialogManager::sharedManager().setLabelTitleWithDecide(DialogText(decide), DialogText(cancel), DialogText(close));
}

// The id handed back is the one pressButton later sends as text with the answer, so the managed
// side can match an answer to its dialog.
int32_t DialogManager__ShowSubmitDialog(TalvexString* title, TalvexString* message)
{
    return UNDialogManager::sharedManager().showSubmitDialog(DialogText(title), DialogText(message));
}

int32_t DialogManager__ShowSelectDialog(TalvexString* title, TalvexString* message)
{
    return UNDialogManager::sharedManager().showSelectDialog(DialogText(title), DialogText(message));
}
} // namespace

TALVEX_ICALL_BIND(DIALOGMANAGER_INTERNAL_CALLS)
