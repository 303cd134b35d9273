/*
 * Builds a hidden promotion panel with its loader and, when asked, a small set of debug controls
 * on the HUD. Each step makes an object, attaches its scripts through the DangerKit helpers and
 * then links objects by setting named script fields. AddExtraRoomObjects is the entry and a
 * file-wide flag decides whether the debug part runs, so UseDebugWindows has to be called before
 * it. A null from any step turns the result false, but what was already made stays in the writer.
 */
#include "tools/mkdata/GameExtras.h"
#include <cstdio>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "game/GameNames.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexRuntime.h"
#include "tools/mkdata/DemoWriter.h"

#ifndef KYREL_GAME_PROMOTION_TABLE_URL
// Defined only when the build has not set it, so a build setting wins. The value has to be a
// string literal, since it is handed to TalvexStringNew.
#define KYREL_GAME_PROMOTION_TABLE_URL ""
#endif
#ifndef KYREL_GAME_PROMOTION_PICTURE_URL
#define KYREL_GAME_PROMOTION_PICTURE_URL ""
#endif

namespace gamecontent
{
namespace
{
// Set by UseDebugWindows and not cleared here, so once on it holds for every later
// AddExtraRoomObjects call in the process.
bool s_ExtrasDebugWindows = false;

// The test data's debug objects (nothing looks them up by name).
constexpr const char* kExtrasDebugWindow = "DebugWindow";
constexpr const char* kExtrasDebugTimeScale = "DebugTimeScale";

// The debug controls' size and place on the HUD (top middle, clear of the room's buttons).
constexpr int32_t kExtrasButtonWidth = 60;
constexpr int32_t kExtrasButtonHeight = 22;
// Shared by the debug window and the speed button, which sit at x -40 and 40. The positions are 80
// apart and the labels 60 wide, which leaves a gap of 20 between them.
constexpr float kExtrasTop = 228.0f;
constexpr int32_t kExtrasDepth = 600;
constexpr int32_t kExtrasFontSize = 14;

// A label of the given text; with a message, also a button sending it to the target.
TalvexBehaviour* ExtrasLabel(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& parent,
                             const char* name, const Vector3f& position, const char* text, GameObject* target, const char* message)
{
    GameObject* holder = demo.MakeChild(name, parent, position);
    // Each step runs only if the one before gave an object, so the single null test below covers a
    // missing holder, script or instance.
    TalvexBehaviour* label = holder != nullptr ? kit.attach(demo, *holder, "UILabel", scripting, scripts) : nullptr;
    UILabel* shaped = label != nullptr ? static_cast<UILabel*>(label->GetInstance()) : nullptr;
    if (shaped == nullptr)
        return nullptr;
    UIWidget_set_width(shaped, kExtrasButtonWidth);
    UIWidget_set_height(shaped, kExtrasButtonHeight);
    UIWidget_set_depth(shaped, kExtrasDepth);
    UILabel_set_fontSize(shaped, kExtrasFontSize);
    UILabel_set_text(shaped, TalvexStringNew(text));
    // The target, not the message, decides whether this becomes a button; the message is read only
    // past this point and may be null for a plain label.
    if (target == nullptr)
        return label;
    TalvexBehaviour* box = kit.attach(demo, *holder, "UITouchBox", scripting, scripts);
    TalvexBehaviour* wiring = box != nullptr ? kit.attach(demo, *holder, "UIButtonMessage", scripting, scripts) : nullptr;
    TalvexString* function = TalvexStringNew(message);
    // The field holds a string reference, so the address of the pointer and the pointer's size are
    // passed, not the characters. The order matters too: wiring is tested before it is
    // dereferenced.
    const bool ok = wiring != nullptr && kit.setReference(*wiring, "target", target) && kit.setField(*wiring, "functionName", &function, sizeof(function));
    // A label whose button wiring failed counts as a failure, so callers need only test for null.
    return ok ? label : nullptr;
}

bool AddPromotionPanel(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts)
{
    // Screen-space pictures centred on the screen, hidden until the loader has both downloads.
    GameObject* back = demo.MakeGameObject(GameNames::kObjectPromotionBack, Vector3f(0.5f, 0.5f, 0.0f));
    GUITexture* backTexture = back != nullptr ? demo.Attach<GUITexture>(*back, kClassID_GUITexture) : nullptr;
    Texture2D* black = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    GameObject* panel = demo.MakeGameObject(GameNames::kObjectPromotionPanel, Vector3f(0.5f, 0.5f, 1.0f));
    GUITexture* picture = panel != nullptr ? demo.Attach<GUITexture>(*panel, kClassID_GUITexture) : nullptr;
    // InitTexture stands last because it needs a non-null texture. It is also the step that gives
    // the texture its 2 by 2 size, so it must run before the pixels are set.
    if (backTexture == nullptr || black == nullptr || picture == nullptr || !black->InitTexture(2, 2, kTexFormatRGBA32, 0, 1))
        return MkdataFail("cannot make the promotion panel");
    // i % 2 is the column and i / 2 the row, so 0 to 3 visits (0,0), (1,0), (0,1) and (1,1). Each
    // pixel becomes black at 0.8 alpha, which lets a little of the room through.
    for (int i = 0; i < 4; ++i)
        black->SetPixel(0, i % 2, i / 2, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.8f));
    black->SetName("PromotionBack");
    backTexture->SetTexture(black);
    // Only the GUITexture components are switched off here; the game objects are left as made,
    // unlike the debug buttons, which are deactivated whole.
    backTexture->SetEnabled(false);
    picture->SetEnabled(false);
    if (kit.attach(demo, *panel, "PRTexture", scripting, scripts) == nullptr)
        return MkdataFail("cannot attach the promotion panel's script");
    GameObject* loaderObject = demo.MakeGameObject(GameNames::kObjectPromotionLoader, Vector3f(0.0f, 0.0f, 0.0f));
    TalvexBehaviour* loader = loaderObject != nullptr ? kit.attach(demo, *loaderObject, "LoadPR", scripting, scripts) : nullptr;
    TalvexString* table = TalvexStringNew(KYREL_GAME_PROMOTION_TABLE_URL);
    TalvexString* image = TalvexStringNew(KYREL_GAME_PROMOTION_PICTURE_URL);
    // The loader is given the two GUITexture components themselves, not their game objects, so
    // both must exist before this point. The addresses go in as string references.
    const bool ok = loader != nullptr && kit.setReference(*loader, "target", picture) && kit.setReference(*loader, "blackback", backTexture) &&
                    kit.setField(*loader, "DataURL", &table, sizeof(table)) && kit.setField(*loader, "ImageURL", &image, sizeof(image));
    return ok || MkdataFail("cannot make the promotion loader");
}

bool AddDebugWindows(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& hudPanel)
{
    GameObject* windowObject = demo.MakeChild(kExtrasDebugWindow, hudPanel, Vector3f(-40.0f, kExtrasTop, 0.0f));
    TalvexBehaviour* window = windowObject != nullptr ? kit.attach(demo, *windowObject, "DebugWindow", scripting, scripts) : nullptr;
    if (window == nullptr)
        return MkdataFail("cannot make the debug window");
    // The window object is its own message target: the label's click comes back to the DebugWindow
    // script on the parent. The CLOSE button below sends the same message.
    bool ok = ExtrasLabel(demo, kit, scripting, scripts, *windowObject, "DebugMenuButton", Vector3f(0.0f, 0.0f, 0.0f), "DEBUG", windowObject,
                          "onClickEnableDebugMenu") != nullptr;
    // The menu's six buttons in a column under it, hidden until the menu opens.
    const struct
    {
        // Used twice: as the child object's name and as the DebugWindow field that receives the
        // label, so it must match a field of that script.
        const char* field;
        const char* text;
        const char* message;
    } buttons[] = {{"label1", "RESET", "onClickResetButton"}, {"label2", "MAX LV", "onClickMaxLevelButton"}, {"label3", "LIFE+", "onClickLifeUp"},
                   {"label4", "FIRE+", "onClickFireUp"},       {"label5", "RUSH", "onClickGhostAppear"},      {"label6", "CLOSE", "onClickEnableDebugMenu"}};
    // Each row is 22 high plus a gap of 4, so the buttons go to y -26, -52 and on to -156, and the
    // ghost-rush label after them lands at -182.
    float y = -float(kExtrasButtonHeight + 4);
    for (const auto& button : buttons)
    {
        TalvexBehaviour* label = ok ? ExtrasLabel(demo, kit, scripting, scripts, *windowObject, button.field, Vector3f(0.0f, y, 0.0f), button.text,
                                                  windowObject, button.message)
                                    : nullptr;
        // Once one button fails, ok stays false: the later rounds make no label and the reference
        // is not set.
        ok = label != nullptr && kit.setReference(*window, button.field, label);
        // Deactivating the whole object hides the text and takes its touch box out of use with it.
        // It comes after the wiring, so the script already holds its reference.
        if (ok)
            label->GetGameObject()->SetActive(false);
        y -= float(kExtrasButtonHeight + 4);
    }
    // Unlike the buttons this label is left active, with no text and no target, so it gets no
    // touch box.
    TalvexBehaviour* rush = ok ? ExtrasLabel(demo, kit, scripting, scripts, *windowObject, "GhostRushLabel", Vector3f(0.0f, y, 0.0f), "", nullptr, nullptr)
                               : nullptr;
    ok = rush != nullptr && kit.setReference(*window, "ghostAppearLabel", rush);
    // The speed button: the kit's press and release reach its script on the same object.
    TalvexBehaviour* fast = ok ? ExtrasLabel(demo, kit, scripting, scripts, hudPanel, kExtrasDebugTimeScale,
                                             Vector3f(40.0f, kExtrasTop, 0.0f), "x20", nullptr, nullptr)
                               : nullptr;
    // The label is made without a target, so the touch box is added here by hand and no
    // UIButtonMessage is involved.
    ok = fast != nullptr && kit.attach(demo, *fast->GetGameObject(), "UITouchBox", scripting, scripts) != nullptr &&
         kit.attach(demo, *fast->GetGameObject(), "DebugTimeScale", scripting, scripts) != nullptr;
    return ok || MkdataFail("cannot make the debug controls");
}
} // namespace

void UseDebugWindows()
{
    s_ExtrasDebugWindows = true;
}

bool AddExtraRoomObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& hudPanel)
{
    // The debug part is skipped, and counts as success, while the flag is off; it is not tried if
    // the promotion panel failed.
    return AddPromotionPanel(demo, kit, scripting, scripts) && (!s_ExtrasDebugWindows || AddDebugWindows(demo, kit, scripting, scripts, hudPanel));
}
} // namespace gamecontent
