/*
 * Puts the engine's permission question on screen and passes the user's answer back. Start loads
 * the icon, refuses the request on too small a screen, centres the window and builds the skin.
 * Every OnGUI event then swaps that skin in, draws the window through a cached delegate and puts
 * the former skin back. The delegate leads to DoUserAuthorizationDialog, which reads the request
 * mode anew, lays out the contents and replies when a button is pressed. Start and OnGUI share
 * m_SkinMade, so whichever comes first builds the skin, and OnDestroy destroys it.
 */
#include "scripting/engine/UserAuthorizationDialog.h"
#include "scripting/engine/GUIGroups.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"

namespace KyrelEngine
{
// A const at namespace scope is private to its file by default; these are visible elsewhere only
// because the header declares them extern first.
const char* const kUserAuthorizationWarningIconName = "UserAuthorization/warning.png";
const char* const kUserAuthorizationBoxName = "UserAuthorization/box.png";
const char* const kUserAuthorizationButtonName = "UserAuthorization/button.png";
const char* const kUserAuthorizationButtonHoverName = "UserAuthorization/button hover.png";
const char* const kUserAuthorizationButtonActiveName = "UserAuthorization/button active.png";
const char* const kUserAuthorizationWindowName = "UserAuthorization/window.png";

namespace
{
constexpr const char* kDialogTitle = "Permission requested";
constexpr const char* kDialogCameraText = "This content asks to use your camera.";
constexpr const char* kDialogMicrophoneText = "This content asks to use your microphone.";
constexpr const char* kDialogBothText = "This content asks to use your camera and your microphone.";
constexpr const char* kDialogDenyCaption = "Deny";
constexpr const char* kDialogAlwaysCaption = "Always allow";
constexpr const char* kDialogAllowCaption = "Allow";
constexpr const char* kDialogScreenTooSmall = "The screen is too small for the user authorization dialog: the request is refused.";
constexpr const char* kDialogGroupStyle = "box";

// Looks the resource up anew on each call, so it belongs in one-time set-up and not in the drawing
// code.
Texture* DialogTexture(const char* name)
{
    return TalvexAs<Texture2D>(Resources_GetBuiltinResource(TypeOf<Texture2D>(), TalvexStringNew(name)));
}

// Changes the given offset in place. The order is left, right, top, bottom, so 8, 8, 18, 8 means
// 18 at the top.
void DialogOffsets(RectOffset* offset, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset_set_left(offset, left);
    RectOffset_set_right(offset, right);
    RectOffset_set_top(offset, top);
    RectOffset_set_bottom(offset, bottom);
}

// Only returns the skin; the caller must store it in m_Skin. A null m_Skin with m_SkinMade set
// means the attempt was made and failed.
GUISkin* BuildDialogSkin(UserAuthorizationDialog* self)
{
    // Made once: without the skin's class the default skin serves, not a new attempt per event.
    self->m_SkinMade = true;
    auto* skin = TalvexCast<GUISkin>(ScriptableObject_CreateInstance(TypeOf<GUISkin>()));
    if (skin == nullptr)
        return nullptr;
    const Color light{0.9f, 0.9f, 0.9f, 1.0f};
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};

    GUIStyle* box = GUISkin_get_box(skin);
    GUIStyleState_set_background(GUIStyle_get_normal(box), DialogTexture(kUserAuthorizationBoxName));
    GUIStyleState_set_textColor(GUIStyle_get_normal(box), light);
    DialogOffsets(GUIStyle_get_border(box), 6, 6, 6, 6);
    DialogOffsets(GUIStyle_get_padding(box), 6, 6, 4, 4);
    DialogOffsets(GUIStyle_get_margin(box), 4, 4, 4, 4);

    GUIStyle* button = GUISkin_get_button(skin);
    GUIStyleState_set_background(GUIStyle_get_normal(button), DialogTexture(kUserAuthorizationButtonName));
    GUIStyleState_set_textColor(GUIStyle_get_normal(button), light);
    // White text marks the button under the pointer; pressing it goes back to the light grey.
    GUIStyleState_set_background(GUIStyle_get_hover(button), DialogTexture(kUserAuthorizationButtonHoverName));
    GUIStyleState_set_textColor(GUIStyle_get_hover(button), white);
    GUIStyleState_set_background(GUIStyle_get_active(button), DialogTexture(kUserAuthorizationButtonActiveName));
    GUIStyleState_set_textColor(GUIStyle_get_active(button), light);
    DialogOffsets(GUIStyle_get_border(button), 6, 6, 6, 6);
    DialogOffsets(GUIStyle_get_padding(button), 8, 8, 4, 4);
    DialogOffsets(GUIStyle_get_margin(button), 4, 4, 4, 4);

    GUIStyle* label = GUISkin_get_label(skin);
    GUIStyleState_set_textColor(GUIStyle_get_normal(label), light);
    DialogOffsets(GUIStyle_get_padding(label), 6, 6, 4, 4);
    DialogOffsets(GUIStyle_get_margin(label), 4, 4, 4, 4);
    GUIStyle_set_alignment(label, 0);

    GUIStyle* window = GUISkin_get_window(skin);
    GUIStyleState_set_background(GUIStyle_get_normal(window), DialogTexture(kUserAuthorizationWindowName));
    GUIStyleState_set_textColor(GUIStyle_get_normal(window), white);
    // The top border of 18 is kept unstretched for the title strip, and the top padding of 20
    // holds the contents below it.
    DialogOffsets(GUIStyle_get_border(window), 8, 8, 18, 8);
    DialogOffsets(GUIStyle_get_padding(window), 8, 8, 20, 5);
    GUIStyle_set_alignment(window, 1);
    // The title is subject to the same top padding, so it is lifted by 18 and starts 2 below the
    // top edge.
    GUIStyle_set_contentOffset(window, Vector2{0.0f, -18.0f});
    return skin;
}

// Made on first use and kept, so that drawing does not create a delegate for every GUI event.
WindowFunction* DialogWindowFunction(UserAuthorizationDialog* self)
{
    if (self->m_WindowFunction == nullptr)
    {
        // Finds the method by its registered name and its one parameter, the window id. The string
        // must match the TALVEX_METHOD entry at the end.
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<UserAuthorizationDialog>(), "DoUserAuthorizationDialog", 1);
        self->m_WindowFunction = static_cast<WindowFunction*>(TalvexDelegateNew(TalvexClassOf<WindowFunction>(), self, method));
    }
    return self->m_WindowFunction;
}

} // namespace

void UserAuthorizationDialog_Start(UserAuthorizationDialog* self)
{
    self->warningIcon = DialogTexture(kUserAuthorizationWarningIconName);
    const int32_t width = Screen_get_width();
    const int32_t height = Screen_get_height();
    // One less than the dialog's 385 by 155, so a screen of exactly that size still passes.
    if (width <= 384 || height <= 154)
    {
        Debug_LogError(TalvexStringNew(kDialogScreenTooSmall));
        Application_ReplyToUserAuthorizationRequest(false);
    }
    // 192 and 77 are half the dialog's size, rounded down. On a 1024 by 768 screen the corner is
    // at 320, 307; on a 385 by 155 screen it is at 0, 0.
    self->windowRect = Rect{float(width / 2 - 192), float(height / 2 - 77), float(kUserAuthorizationDialogWidth), float(kUserAuthorizationDialogHeight)};
    if (!self->m_SkinMade)
        self->m_Skin = BuildDialogSkin(self);
}

void UserAuthorizationDialog_OnGUI(UserAuthorizationDialog* self)
{
    // The skin is global to the GUI, so the former one is put back after the window call.
    GUISkin* saved = GUI_get_skin();
    // Start may not have run when the first event comes (the engine makes the object between frames).
    if (!self->m_SkinMade)
        self->m_Skin = BuildDialogSkin(self);
    GUI_set_skin(self->m_Skin);
    // The returned rectangle is kept and given to the next event, so a change made by the window
    // call lasts.
    self->windowRect = GUI_Window(0, self->windowRect, DialogWindowFunction(self), TalvexStringNew(kDialogTitle));
    GUI_set_skin(saved);
}

void UserAuthorizationDialog_OnDestroy(UserAuthorizationDialog* self)
{
    if (self->m_Skin != nullptr)
        Object_Destroy(self->m_Skin);
    // m_SkinMade stays true, so a late GUI event would not build a second skin.
    self->m_Skin = nullptr;
}

// The window id is not needed, since there is one window, but the delegate's signature demands it.
void UserAuthorizationDialog_DoUserAuthorizationDialog(UserAuthorizationDialog* self, int32_t)
{
    const int32_t mode = Application_GetUserAuthorizationRequestMode();
    GUILayout_FlexibleSpace();
    GUI_set_backgroundColor(Color{0.9f, 0.9f, 0.9f, 0.7f});
    GUILayout_BeginHorizontal(GUIStyle_op_Implicit(TalvexStringNew(kDialogGroupStyle)), nullptr);
    // Flexible space on both sides of the icon and of the message shares out the spare room, which
    // centres them.
    GUILayout_FlexibleSpace();
    GUILayout_BeginVertical();
    GUILayout_FlexibleSpace();
    GUILayout_Label(self->warningIcon);
    GUILayout_FlexibleSpace();
    GUILayout_EndVertical();
    GUILayout_FlexibleSpace();
    GUILayout_BeginVertical();
    GUILayout_FlexibleSpace();
    // The mode combines the UserAuthorization values as bits: 1 is the camera, 2 the microphone
    // and 3 both. Any other value leaves message null.
    const char* message = mode == 1 ? kDialogCameraText : mode == 2 ? kDialogMicrophoneText : mode == 3 ? kDialogBothText : nullptr;
    if (message == nullptr)
    {
        // Nothing to ask: the two open groups are closed, so every event lays out alike.
        GUILayout_EndVertical();
        GUILayout_EndHorizontal();
        return;
    }
    GUILayout_Label(TalvexStringNew(message));
    GUILayout_FlexibleSpace();
    GUILayout_EndVertical();
    GUILayout_FlexibleSpace();
    GUILayout_EndHorizontal();
    GUILayout_FlexibleSpace();
    // Undoes the grey tint, so the buttons are drawn in their own colours.
    GUI_set_backgroundColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
    GUILayout_BeginHorizontal();
    // The first argument is the answer. The second is true only for "Always allow", which is all
    // that sets it apart from "Allow".
    if (GUILayout_Button(TalvexStringNew(kDialogDenyCaption)))
        Application_ReplyToUserAuthorizationRequest(false, false);
    GUILayout_FlexibleSpace();
    if (GUILayout_Button(TalvexStringNew(kDialogAlwaysCaption)))
        Application_ReplyToUserAuthorizationRequest(true, true);
    // A fixed gap keeps the two allowing buttons together on the right, while the flexible space
    // above pushes "Deny" to the left.
    GUILayout_Space(5.0f);
    if (GUILayout_Button(TalvexStringNew(kDialogAllowCaption)))
        Application_ReplyToUserAuthorizationRequest(true, false);
    GUILayout_EndHorizontal();
    GUILayout_FlexibleSpace();
}

TALVEX_ENUM_CLASS(UserAuthorization, KYREL_ENGINE_IMAGE, "KyrelEngine", "UserAuthorization");

TALVEX_CLASS(UserAuthorizationDialog, TalvexBehaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "UserAuthorizationDialog", kSealedClass)
{
    TALVEX_FIELD(windowRect, kTalvexFieldPrivate);
    TALVEX_FIELD(warningIcon, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Skin, kHiddenField);
    TALVEX_FIELD(m_SkinMade, kHiddenField);
    TALVEX_FIELD(m_WindowFunction, kHiddenField);
    TALVEX_METHOD("Start", UserAuthorizationDialog_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", UserAuthorizationDialog_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDestroy", UserAuthorizationDialog_OnDestroy, kTalvexMethodPrivate);
    // Reached through the delegate and looked up by this very string, so renaming it here alone
    // would break the window.
    TALVEX_METHOD("DoUserAuthorizationDialog", UserAuthorizationDialog_DoUserAuthorizationDialog, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
