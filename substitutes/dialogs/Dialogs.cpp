/*
 * Keeps the open alerts in one shared manager: showing adds an alert under a fresh id and returns
 * at once, and a later button press removes it and queues the answer as a script message.
 */
#include "substitutes/dialogs/Dialogs.h"
#include <algorithm>
#include "platform/ios/ScriptMessageQueue.h"

namespace
{
// The plugin's managed object and its two answers.
const char* const kDialogManagerObject = "DialogManager";
const char* const kSubmitMethod = "OnSubmit";
const char* const kCancelMethod = "OnCancel";
} // namespace

UNDialogManager& UNDialogManager::sharedManager()
{
    static UNDialogManager s_Manager;
    return s_Manager;
}

void UNDialogManager::setLabelTitleWithDecide(const std::string& decide, const std::string& cancel, const std::string& close)
{
    m_Decide = decide;
    m_Cancel = cancel;
    m_Close = close;
}

int UNDialogManager::showSubmitDialog(const std::string& title, const std::string& message)
{
    // The label is copied into the alert, so later label changes leave open alerts as they are.
    m_Open.push_back({m_NextID, title, message, {m_Close}});
    return m_NextID++;
}

int UNDialogManager::showSelectDialog(const std::string& title, const std::string& message)
{
    m_Open.push_back({m_NextID, title, message, {m_Decide, m_Cancel}});
    return m_NextID++;
}

bool UNDialogManager::pressButton(int id, bool decide)
{
    auto alert = std::find_if(m_Open.begin(), m_Open.end(), [id](const Alert& open) { return open.id == id; });
    // A submit alert has one button, so cancelling it is refused and it stays open.
    if (alert == m_Open.end() || (!decide && alert->buttons.size() < 2))
        return false;
    m_Open.erase(alert);
    QueueScriptMessage(kDialogManagerObject, decide ? kSubmitMethod : kCancelMethod, std::to_string(id).c_str());
    return true;
}

// Ids start again at 1, and answers already queued are not withdrawn.
void UNDialogManager::reset()
{
    *this = UNDialogManager();
}
