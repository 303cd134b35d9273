#pragma once
// The native dialog plugin: alerts of one button (submit) or two (select) with the labels last
// set. This machine has no alert view, so an open alert waits for the host or a test to press one
// of its buttons; the answer goes to the plugin's managed side as a script message to the object
// "DialogManager": "OnSubmit" for the decide button, "OnCancel" for the cancel button, carrying
// the dialog's id as text. Main thread only.
#include <string>
#include <vector>

class UNDialogManager
{
public:
    struct Alert
    {
        int id;
        std::string title;
        std::string message;
        // Decide first; a select alert adds the cancel button.
        std::vector<std::string> buttons;
    };

    static UNDialogManager& sharedManager();

    void setLabelTitleWithDecide(const std::string& decide, const std::string& cancel, const std::string& close);
    // Each returns the new alert's id (1, 2, ...).
    int showSubmitDialog(const std::string& title, const std::string& message);
    int showSelectDialog(const std::string& title, const std::string& message);

    const std::vector<Alert>& openAlerts() const { return m_Open; }
    // Presses a button of the open alert: the decide button (true) or the cancel one; the alert
    // closes and its answer is queued. False when no such alert is open (or a submit alert is
    // cancelled: it has no cancel button).
    bool pressButton(int id, bool decide);
    // Closes every alert and forgets the labels (tests).
    void reset();

private:
    std::vector<Alert> m_Open;
    std::string m_Decide = "OK";
    std::string m_Cancel = "Cancel";
    std::string m_Close = "OK";
    int m_NextID = 1;
};
