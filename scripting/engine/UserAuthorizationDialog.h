#pragma once
// KyrelEngine.UserAuthorizationDialog: the engine's own dialog asking the user to allow the
// camera or the microphone a script requested. The engine keeps it on a hidden object while
// the request is pending and gives it the GUI events alone; its window shows a warning icon,
// the message for what was asked and three buttons, each of which answers the request.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/GUIFrame.h"

namespace KyrelEngine
{
enum UserAuthorization : int32_t { UserAuthorization_WebCam = 1, UserAuthorization_Microphone = 2 };
TALVEX_DECLARE_ENUM(UserAuthorization);

struct UserAuthorizationDialog : TalvexBehaviour
{
    Rect windowRect;
    Texture* warningIcon;
    // Built once in Start and destroyed with the component: a skin per GUI event would grow
    // without end while the dialog shows.
    GUISkin* m_Skin;
    bool m_SkinMade;
    WindowFunction* m_WindowFunction;
    TALVEX_MEMBERS_UserAuthorizationDialog TALVEX_OBJECT(UserAuthorizationDialog);
};
constexpr int32_t kUserAuthorizationDialogWidth = 385;
constexpr int32_t kUserAuthorizationDialogHeight = 155;

// The built-in textures the dialog draws with, by resource name.
extern const char* const kUserAuthorizationWarningIconName;
extern const char* const kUserAuthorizationBoxName;
extern const char* const kUserAuthorizationButtonName;
extern const char* const kUserAuthorizationButtonHoverName;
extern const char* const kUserAuthorizationButtonActiveName;
extern const char* const kUserAuthorizationWindowName;

void UserAuthorizationDialog_Start(UserAuthorizationDialog* self);
void UserAuthorizationDialog_OnGUI(UserAuthorizationDialog* self);
void UserAuthorizationDialog_OnDestroy(UserAuthorizationDialog* self);
void UserAuthorizationDialog_DoUserAuthorizationDialog(UserAuthorizationDialog* self, int32_t windowID);
} // namespace KyrelEngine
