#include "tools/mkdata/GameDanger.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "game/GameNames.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "tools/mkdata/DemoWriter.h"

namespace gamecontent
{
namespace
{
const int kUILayer = 5;
const int kToneRate = 22050;
const ColorRGBAf kHeartFullColour(0.9f, 0.2f, 0.3f, 1.0f);
const ColorRGBAf kHeartEmptyColour(0.3f, 0.3f, 0.35f, 1.0f);

// A picture of the interface: a widget showing a plain texture of the colour.
GameObject* Picture(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, const char* name,
                    GameObject* parent, const ColorRGBAf& colour, int32_t width, int32_t height, int32_t depth = 0)
{
    GameObject* holder = demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f));
    Texture2D* texture = holder != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    if (texture == nullptr || !texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1))
        return nullptr;
    std::vector<ColorRGBAf> pixels(64, colour);
    texture->SetName((std::string(name) + "Texture").c_str());
    texture->SetPixels(0, 0, 8, 8, int(pixels.size()), pixels.data(), 0);
    holder->SetLayer(kUILayer);
    if (parent != nullptr)
        holder->GetTransform()->SetParent(parent->GetTransform(), kDisableTransformMessages);
    TalvexBehaviour* widget = kit.attach(demo, *holder, "UITexture", scripting, scripts);
    const bool ok = widget != nullptr && kit.setField(*widget, "mWidth", &width, sizeof(width)) && kit.setField(*widget, "mHeight", &height, sizeof(height)) &&
                    kit.setField(*widget, "mDepth", &depth, sizeof(depth)) && kit.setReference(*widget, "mTexture", texture);
    return ok ? holder : nullptr;
}

GameObject* Holder(DemoWriter& demo, const char* name, GameObject* parent)
{
    GameObject* made = demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f));
    if (made != nullptr && parent != nullptr)
    {
        made->SetLayer(kUILayer);
        made->GetTransform()->SetParent(parent->GetTransform(), kDisableTransformMessages);
        made->SetActive(false);
    }
    return made;
}

// The game-over panel covers the screen over the HUD's panels; the shot viewer stands in front.
const int32_t kGameOverDepth = 10;
const int32_t kShotViewerDepth = 12;
// Wide enough for any screen up to 3:1 (the HUD is 480 high), so no strip of the room shows
// beside it.
const int32_t kGameOverWidth = 1480;
const int32_t kGameOverHeight = 500;

std::string NameOf(const char* path)
{
    const std::string text = path;
    return text.substr(text.rfind('/') + 1);
}

// A button of a window: a picture whose click sends the message to the window's scripts.
GameObject* Button(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, const char* name, GameObject& parent,
                   GameObject& target, const char* message, const Vector3f& at, const ColorRGBAf& colour, int32_t width, int32_t height, int32_t depth)
{
    GameObject* button = Picture(demo, kit, scripting, scripts, name, &parent, colour, width, height, depth);
    TalvexBehaviour* touch = button != nullptr ? kit.attach(demo, *button, "UITouchBox", scripting, scripts) : nullptr;
    TalvexBehaviour* wiring = touch != nullptr ? kit.attach(demo, *button, "UIButtonMessage", scripting, scripts) : nullptr;
    TalvexString* call = TalvexStringNew(message);
    if (wiring == nullptr || !kit.setReference(*wiring, "target", &target) || !kit.setField(*wiring, "functionName", &call, sizeof(call)))
        return nullptr;
    button->GetTransform()->SetLocalPosition(at);
    return button;
}

// A label of a window under the parent, showing the text.
TalvexBehaviour* Caption(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, const char* name, GameObject& parent,
                         const Vector3f& at, int32_t width, int32_t fontSize, int32_t depth, const char* text)
{
    GameObject* holder = demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f));
    TalvexBehaviour* behaviour = holder != nullptr ? kit.attach(demo, *holder, "UILabel", scripting, scripts) : nullptr;
    UILabel* label = behaviour != nullptr ? static_cast<UILabel*>(behaviour->GetInstance()) : nullptr;
    if (label == nullptr)
        return nullptr;
    holder->SetLayer(kUILayer);
    holder->GetTransform()->SetParent(parent.GetTransform(), kDisableTransformMessages);
    holder->GetTransform()->SetLocalPosition(at);
    UIWidget_set_width(label, width);
    UIWidget_set_height(label, fontSize + 8);
    UIWidget_set_depth(label, depth);
    UILabel_set_fontSize(label, fontSize);
    UILabel_set_text(label, TalvexStringNew(text));
    return behaviour;
}

// A window's root: its own panel, drawn in front of the HUD's, and the window's script.
GameObject* WindowRoot(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, const char* name, const char* script,
                       TalvexBehaviour*& attached)
{
    GameObject* root = demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f));
    TalvexBehaviour* panel = root != nullptr ? (root->SetLayer(kUILayer), kit.attach(demo, *root, "UIPanel", scripting, scripts)) : nullptr;
    const int32_t inFront = 5;
    attached = panel != nullptr && kit.setField(*panel, "mDepth", &inFront, sizeof(inFront)) ? kit.attach(demo, *root, script, scripting, scripts) : nullptr;
    return attached != nullptr ? root : nullptr;
}

// What the item window shows of one item: its button (the choice), the marks of what is owned
// (hidden until the window's start shows one) and the count of a pack's uses.
struct ItemColumn
{
    const char* button;
    const char* choice;
    const char* title;
    float x;
    ColorRGBAf colour;
    // The pack's, the unlimited one's, the single one's and the none mark's fields, then the
    // count's.
    const char* marks[4];
    const char* count;
};

const int32_t kItemWindowDepth = 0;
const ColorRGBAf kWindowColour(0.1f, 0.09f, 0.18f, 0.95f);
const ColorRGBAf kWindowButtonColour(0.35f, 0.3f, 0.5f, 1.0f);

// The item window: the arrow's and the talisman's buttons with their marks, and the close
// button; the confirmation window: its pictures and count in its main part with Yes and close,
// a frame behind it, its own message panel and the dim it leaves while a message is read.
bool MakeItemWindow(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, std::vector<std::pair<std::string, Object*>>& made)
{
    TalvexBehaviour* script = nullptr;
    GameObject* window = WindowRoot(demo, kit, scripting, scripts, NameOf(GameNames::kItemWindowPrefab).c_str(), "ItemUseWindow", script);
    GameObject* back = window != nullptr ? Picture(demo, kit, scripting, scripts, "ItemWindowBack", window, kWindowColour, 420, 300, kItemWindowDepth) : nullptr;
    bool ok = back != nullptr;
    if (ok)
        back->GetTransform()->SetLocalPosition(Vector3f(0.0f, 20.0f, 0.0f));
    ok = ok && Caption(demo, kit, scripting, scripts, "ItemWindowTitle", *window, Vector3f(0.0f, 140.0f, 0.0f), 300, 24, kItemWindowDepth + 3, "Items") != nullptr;
    const ItemColumn columns[2] = {
        {"HamayaButton", "selectHamaya", "Arrow", -100.0f, ColorRGBAf(0.75f, 0.55f, 0.25f, 1.0f),
         {"Hamaya_S_Obj", "Hamaya_G_Obj", "Hamaya_Obj", "Hamaya_N_Obj"}, "HamayaNum"},
        {"OfudaButton", "selectOfuda", "Talisman", 100.0f, ColorRGBAf(0.85f, 0.8f, 0.6f, 1.0f),
         {"Ofuda_S_Obj", "Ofuda_G_Obj", "Ofuda_Obj", "Ofuda_N_Obj"}, "OfudaNum"},
    };
    const char* const markTexts[4] = {"Pack", "Unlimited", "One", "None owned"};
    for (const ItemColumn& column : columns)
    {
        GameObject* button = ok ? Button(demo, kit, scripting, scripts, column.button, *window, *window, column.choice, Vector3f(column.x, 30.0f, 0.0f),
                                         column.colour, 160, 130, kItemWindowDepth + 1)
                                : nullptr;
        ok = button != nullptr &&
             Caption(demo, kit, scripting, scripts, (std::string(column.button) + "Label").c_str(), *button, Vector3f(0.0f, 40.0f, 0.0f), 150, 22,
                     kItemWindowDepth + 3, column.title) != nullptr;
        for (int k = 0; k < 4 && ok; ++k)
        {
            // The none mark greys the button over; the others name what is owned under the title.
            GameObject* mark = k == 3 ? Picture(demo, kit, scripting, scripts, column.marks[k], button, ColorRGBAf(0.2f, 0.2f, 0.22f, 0.75f), 160, 130,
                                                kItemWindowDepth + 2)
                                      : Holder(demo, column.marks[k], button);
            ok = mark != nullptr && Caption(demo, kit, scripting, scripts, (std::string(column.marks[k]) + "Text").c_str(), *mark,
                                            Vector3f(0.0f, k == 3 ? -10.0f : 0.0f, 0.0f), 150, 18, kItemWindowDepth + 3, markTexts[k]) != nullptr &&
                 kit.setReference(*script, column.marks[k], mark);
            if (ok)
                mark->SetActive(false);
        }
        TalvexBehaviour* count =
            ok ? Caption(demo, kit, scripting, scripts, column.count, *button, Vector3f(0.0f, -35.0f, 0.0f), 150, 22, kItemWindowDepth + 3, "") : nullptr;
        ok = count != nullptr && kit.setReference(*script, column.count, count);
        if (ok)
            count->GetGameObject()->SetActive(false);
    }
    GameObject* close = ok ? Button(demo, kit, scripting, scripts, "ItemWindowClose", *window, *window, "closeWindow", Vector3f(0.0f, -95.0f, 0.0f),
                                    kWindowButtonColour, 160, 44, kItemWindowDepth + 1)
                           : nullptr;
    ok = close != nullptr && Caption(demo, kit, scripting, scripts, "ItemWindowCloseLabel", *close, Vector3f(0.0f, 0.0f, 0.0f), 150, 20,
                                     kItemWindowDepth + 3, "Close") != nullptr;
    if (ok)
        made.push_back({GameNames::kItemWindowPrefab, window});

    TalvexBehaviour* confirmation = nullptr;
    GameObject* confirm = ok ? WindowRoot(demo, kit, scripting, scripts, GameNames::kObjectItemUseConfirmWindow, "ItemUseConfirmWindow", confirmation) : nullptr;
    // The dim over the room while a message shows (the window's message panel takes the taps),
    // then the frame, the main part and its buttons.
    GameObject* dim = confirmation != nullptr ? Picture(demo, kit, scripting, scripts, "FrontTapPanel", confirm, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f), 640, 480, 0)
                                              : nullptr;
    GameObject* frame = dim != nullptr ? Picture(demo, kit, scripting, scripts, "ItemConfirmFrame", confirm, ColorRGBAf(0.3f, 0.25f, 0.45f, 0.95f), 440, 240, 1)
                                       : nullptr;
    GameObject* panel = frame != nullptr ? Picture(demo, kit, scripting, scripts, "ItemConfirmPanel", confirm, kWindowColour, 420, 220, 2) : nullptr;
    ok = panel != nullptr && kit.setReference(*confirmation, "FrontTapPanel", dim) && kit.setReference(*confirmation, "backPanel", frame) &&
         kit.setReference(*confirmation, "itemWindow", panel);
    if (ok)
    {
        dim->SetActive(false);
        frame->GetTransform()->SetLocalPosition(Vector3f(0.0f, 60.0f, 0.0f));
        panel->GetTransform()->SetLocalPosition(Vector3f(0.0f, 60.0f, 0.0f));
    }
    // The pictures of what is offered for points: a single item's and a pack's.
    const struct
    {
        const char* field;
        ColorRGBAf colour;
        const char* text;
    } pictures[] = {{"hamaya01", ColorRGBAf(0.75f, 0.55f, 0.25f, 1.0f), "Arrow"},
                    {"hamaya02", ColorRGBAf(0.75f, 0.55f, 0.25f, 1.0f), "Arrow pack"},
                    {"ofuda01", ColorRGBAf(0.85f, 0.8f, 0.6f, 1.0f), "Talisman"},
                    {"ofuda02", ColorRGBAf(0.85f, 0.8f, 0.6f, 1.0f), "Talisman pack"}};
    for (const auto& picture : pictures)
    {
        GameObject* shown = ok ? Picture(demo, kit, scripting, scripts, picture.field, panel, picture.colour, 90, 90, 3) : nullptr;
        ok = shown != nullptr && Caption(demo, kit, scripting, scripts, (std::string(picture.field) + "Text").c_str(), *shown, Vector3f(0.0f, -58.0f, 0.0f),
                                         140, 16, 5, picture.text) != nullptr &&
             kit.setReference(*confirmation, picture.field, shown);
        if (ok)
        {
            shown->GetTransform()->SetLocalPosition(Vector3f(-120.0f, 30.0f, 0.0f));
            shown->SetActive(false);
        }
    }
    TalvexBehaviour* count = ok ? Caption(demo, kit, scripting, scripts, "itemNum", *panel, Vector3f(-120.0f, 30.0f, 0.0f), 90, 28, 5, "") : nullptr;
    ok = count != nullptr && kit.setReference(*confirmation, "itemNum", count) &&
         Caption(demo, kit, scripting, scripts, "ItemConfirmQuestion", *panel, Vector3f(60.0f, 50.0f, 0.0f), 220, 20, 5, "Use it now?") != nullptr;
    if (ok)
        count->GetGameObject()->SetActive(false);
    const struct
    {
        const char* name;
        const char* call;
        const char* text;
        float x;
    } answers[] = {{"ItemConfirmYes", "onYesButton", "Yes", -80.0f}, {"ItemConfirmClose", "closeWindow", "Close", 80.0f}};
    for (const auto& answer : answers)
    {
        GameObject* button = ok ? Button(demo, kit, scripting, scripts, answer.name, *panel, *confirm, answer.call, Vector3f(answer.x, -60.0f, 0.0f),
                                         kWindowButtonColour, 140, 44, 3)
                                : nullptr;
        ok = button != nullptr && Caption(demo, kit, scripting, scripts, (std::string(answer.name) + "Label").c_str(), *button, Vector3f(0.0f, 0.0f, 0.0f),
                                          130, 20, 5, answer.text) != nullptr;
    }
    // The window's own message panel where the room's sits (165 below the middle): the backdrop
    // is its tap area; the label and the talkers' marks. It stays active so that the window
    // finds it by name; every way into the window shows a message at once or closes it.
    GameObject* talk = ok ? demo.MakeGameObject(GameNames::kObjectItemMessagePanel, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* controller = talk != nullptr ? kit.attach(demo, *talk, "MessageController", scripting, scripts) : nullptr;
    if (controller != nullptr)
    {
        talk->SetLayer(kUILayer);
        talk->GetTransform()->SetParent(confirm->GetTransform(), kDisableTransformMessages);
        talk->GetTransform()->SetLocalPosition(Vector3f(0.0f, -165.0f, 0.0f));
    }
    ok = controller != nullptr && kit.setReference(*controller, "frontTapPanel", dim) &&
         Button(demo, kit, scripting, scripts, "ItemMessageBackdrop", *talk, *talk, "onClick", Vector3f(0.0f, 0.0f, 0.0f), ColorRGBAf(0.05f, 0.03f, 0.1f, 0.9f),
                600, 130, 6) != nullptr;
    TalvexBehaviour* text = ok ? Caption(demo, kit, scripting, scripts, "ItemMessageLabel", *talk, Vector3f(30.0f, 0.0f, 0.0f), 500, 18, 8, "") : nullptr;
    ok = text != nullptr && kit.setReference(*controller, "messageLabel", text);
    if (ok)
        UIWidget_set_height(static_cast<UIWidget*>(text->GetInstance()), 110);
    const ColorRGBAf talkers[5] = {ColorRGBAf(0.9f, 0.8f, 1.0f, 1.0f), ColorRGBAf(1.0f, 0.6f, 0.6f, 1.0f), ColorRGBAf(0.6f, 0.9f, 0.6f, 1.0f),
                                   ColorRGBAf(0.6f, 0.7f, 1.0f, 1.0f), ColorRGBAf(1.0f, 0.9f, 0.4f, 1.0f)};
    for (int i = 0; i < 5 && ok; ++i)
    {
        const std::string field = "talker0" + std::to_string(i + 1) + "Obj";
        GameObject* mark = Picture(demo, kit, scripting, scripts, ("ItemTalker" + std::to_string(i + 1)).c_str(), talk, talkers[i], 44, 44, 7);
        ok = mark != nullptr && kit.setReference(*controller, field.c_str(), mark);
        if (ok)
        {
            mark->GetTransform()->SetLocalPosition(Vector3f(-265.0f, 20.0f, 0.0f));
            mark->SetActive(false);
        }
    }
    if (ok)
        made.push_back({GameNames::kItemConfirmWindowPrefab, confirm});
    for (const char* path : GameNames::kArrowPrefabs)
    {
        GameObject* arrow = ok ? demo.MakeGameObject(NameOf(path).c_str(), Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
        ok = arrow != nullptr;
        if (ok)
            made.push_back({path, arrow});
    }
    return ok;
}
} // namespace

bool MakeDangerResources(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                         std::vector<std::pair<std::string, Object*>>& made)
{
    // The heart: its name is the hearts' prefix; its sprites, the full and the empty heart, come
    // from an atlas of its own beside it in the resources (a prefab cannot name the room's).
    GameObject* heartAtlas = demo.MakeGameObject("HeartAtlas", Vector3f(0.0f, 0.0f, 0.0f));
    TalvexBehaviour* atlas = heartAtlas != nullptr ? kit.attach(demo, *heartAtlas, "UIAtlas", scripting, scripts) : nullptr;
    Texture2D* atlasTexture = atlas != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    bool ok = atlasTexture != nullptr && atlasTexture->InitTexture(32, 16, kTexFormatRGBA32, 0, 1);
    if (ok)
    {
        std::vector<ColorRGBAf> pixels(32 * 16, kHeartFullColour);
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x)
                pixels[size_t(y * 32 + x)] = kHeartEmptyColour;
        atlasTexture->SetName("HeartAtlas");
        atlasTexture->SetPixels(0, 0, 32, 16, int(pixels.size()), pixels.data(), 0);
        ok = kit.setReference(*atlas, "texture", atlasTexture);
    }
    UIAtlas* managedAtlas = ok ? static_cast<UIAtlas*>(atlas->GetInstance()) : nullptr;
    if (managedAtlas != nullptr)
    {
        UIAtlas_AddSprite(managedAtlas, TalvexStringNew(GameNames::kHeartSprite), 0, 0, 16, 16);
        UIAtlas_AddSprite(managedAtlas, TalvexStringNew(GameNames::kHeartEmptySprite), 16, 0, 16, 16);
    }
    GameObject* heart = managedAtlas != nullptr ? demo.MakeGameObject(GameNames::kHeartName, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* sprite = heart != nullptr ? (heart->SetLayer(kUILayer), kit.attach(demo, *heart, "UISprite", scripting, scripts)) : nullptr;
    UISprite* managed = sprite != nullptr ? static_cast<UISprite*>(sprite->GetInstance()) : nullptr;
    ok = managed != nullptr;
    if (ok)
    {
        heart->SetTag(uint16_t(FindTagIndex(GameNames::kHeart)));
        UISprite_set_atlas(managed, managedAtlas);
        UISprite_set_spriteName(managed, TalvexStringNew(GameNames::kHeart));
        UIWidget_set_width(managed, 24);
        UIWidget_set_height(managed, 24);
        // Over the HUD's backdrops.
        UIWidget_set_depth(managed, 1);
        made.push_back({GameNames::kHeart, heart});
    }
    const struct
    {
        const char* path;
        ColorRGBAf colour;
        int32_t width, height;
    } pictures[] = {{GameNames::kScarePictureA, ColorRGBAf(0.85f, 0.85f, 0.8f, 1.0f), 200, 260},
                    {GameNames::kScarePictureB, ColorRGBAf(0.2f, 0.25f, 0.2f, 1.0f), 260, 200}};
    for (const auto& picture : pictures)
    {
        GameObject* shown = ok ? Picture(demo, kit, scripting, scripts, NameOf(picture.path).c_str(), nullptr, picture.colour, picture.width, picture.height) : nullptr;
        ok = shown != nullptr;
        if (ok)
            made.push_back({picture.path, shown});
    }
    // The game-over panel: its own panel (drawn over the HUD and its marks), a backdrop over the
    // whole screen where the panel's slide ends (818 below its start) and its title; the shot
    // viewer opens in front of it.
    GameObject* over = ok ? demo.MakeGameObject(NameOf(GameNames::kGameOverPanelPrefab).c_str(), Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* overPanel = over != nullptr ? (over->SetLayer(kUILayer), kit.attach(demo, *over, "UIPanel", scripting, scripts)) : nullptr;
    GameObject* overPicture = overPanel != nullptr && kit.setField(*overPanel, "mDepth", &kGameOverDepth, sizeof(kGameOverDepth))
                                  ? Picture(demo, kit, scripting, scripts, "GameOverPicture", over, ColorRGBAf(0.35f, 0.0f, 0.02f, 0.95f), kGameOverWidth,
                                            kGameOverHeight)
                                  : nullptr;
    ok = overPicture != nullptr && Caption(demo, kit, scripting, scripts, "GameOverTitle", *overPicture, Vector3f(0.0f, 200.0f, 0.0f), 400, 32, 1,
                                           "GAME OVER") != nullptr;
    if (ok)
    {
        overPicture->GetTransform()->SetLocalPosition(Vector3f(0.0f, 818.0f, 0.0f));
        made.push_back({GameNames::kGameOverPanelPrefab, over});
    }
    int pitch = 0;
    for (const char* path : {GameNames::kDeathCryClip, GameNames::kGameOverMusicClip})
    {
        AudioClip* clip = ok ? static_cast<AudioClip*>(demo.Make(kClassID_AudioClip)) : nullptr;
        ok = clip != nullptr;
        if (!ok)
            break;
        clip->SetName(NameOf(path).c_str());
        const std::vector<uint8_t> wav = MakeDemoToneWav(140.0 + 60.0 * pitch++, 0.3, kToneRate, kToneRate);
        clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
        made.push_back({path, clip});
    }
    // Phenomenon A, a red haze, is written with the first-appearance scenes (scene 17 spawns it).
    for (const char* path : {GameNames::kPhenomenonPrefabB})
    {
        GameObject* effect = ok ? demo.MakeGameObject(NameOf(path).c_str(), Vector3f(0.0f, 1.2f, 6.0f)) : nullptr;
        ok = effect != nullptr;
        if (ok)
            made.push_back({path, effect});
    }
    ok = ok && MakeItemWindow(demo, kit, scripting, scripts, made);
    // The shot viewer, a panel of its own in front of the game-over panel: the shot (the script
    // sizes it 600 wide, its frame draws it at half that), the line under it that a death shot
    // shows, the share text's template with the killer's name, and the close button under them
    // (over the room's touch targets), which starts the game again after a game over.
    GameObject* viewer = ok ? demo.MakeGameObject(NameOf(GameNames::kScreenshotViewPrefab).c_str(), Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* viewPanel = viewer != nullptr ? (viewer->SetLayer(kUILayer), kit.attach(demo, *viewer, "UIPanel", scripting, scripts)) : nullptr;
    TalvexBehaviour* view = viewPanel != nullptr && kit.setField(*viewPanel, "mDepth", &kShotViewerDepth, sizeof(kShotViewerDepth))
                                ? kit.attach(demo, *viewer, "ScreenshotView", scripting, scripts)
                                : nullptr;
    GameObject* frame = view != nullptr ? demo.MakeGameObject("ShotFrame", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    if (frame != nullptr)
    {
        frame->SetLayer(kUILayer);
        frame->GetTransform()->SetParent(viewer->GetTransform(), kDisableTransformMessages);
        frame->GetTransform()->SetLocalPosition(Vector3f(0.0f, 20.0f, 0.0f));
        frame->GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f));
    }
    GameObject* shot = frame != nullptr ? Picture(demo, kit, scripting, scripts, "ShotTexture", frame, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 600, 338) : nullptr;
    TalvexBehaviour* label = shot != nullptr ? Caption(demo, kit, scripting, scripts, "LastLookMessage", *viewer, Vector3f(0.0f, -125.0f, 0.0f), 500, 20, 2,
                                                       "The last thing she saw")
                                             : nullptr;
    TalvexString* afterKill = TalvexStringNew("Seen last by {name}");
    ok = label != nullptr && kit.setReference(*view, "uiTexture", shot) && kit.setReference(*view, "lastLookMsgLabel", label) &&
         kit.setField(*view, "afterKillName", &afterKill, sizeof(afterKill));
    GameObject* close = ok ? Button(demo, kit, scripting, scripts, "CloseButton", *viewer, *viewer, "closeWindow", Vector3f(0.0f, -185.0f, 0.0f),
                                    ColorRGBAf(0.35f, 0.3f, 0.5f, 1.0f), 160, 50, 3)
                           : nullptr;
    ok = close != nullptr && Caption(demo, kit, scripting, scripts, "CloseCaption", *close, Vector3f(0.0f, 0.0f, 0.0f), 150, 22, 4, "CONTINUE") != nullptr;
    // Over the room's fires and column (depth 0) and under CONTINUE, a touch box over the whole
    // screen that draws nothing: while the viewer is open (after a game over, or a shot the
    // player took), nothing behind it answers a tap.
    GameObject* blocker = ok ? demo.MakeGameObject("ShotBlocker", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    if (blocker != nullptr)
    {
        blocker->SetLayer(kUILayer);
        blocker->GetTransform()->SetParent(viewer->GetTransform(), kDisableTransformMessages);
        const int32_t blockerWidth = kGameOverWidth, blockerHeight = kGameOverHeight, blockerDepth = 2;
        TalvexBehaviour* widget = kit.attach(demo, *blocker, "UIWidget", scripting, scripts);
        ok = widget != nullptr && kit.setField(*widget, "mWidth", &blockerWidth, sizeof(blockerWidth)) &&
             kit.setField(*widget, "mHeight", &blockerHeight, sizeof(blockerHeight)) && kit.setField(*widget, "mDepth", &blockerDepth, sizeof(blockerDepth)) &&
             kit.attach(demo, *blocker, "UITouchBox", scripting, scripts) != nullptr;
    }
    if (ok)
    {
        label->GetGameObject()->SetActive(false);
        made.push_back({GameNames::kScreenshotViewPrefab, viewer});
    }
    return ok;
}

bool AddDangerRoomObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, const std::vector<AudioClip*>& clips)
{
    bool ok = clips.size() > 40;
    int clip = 36;
    for (const char* name : {GameNames::kObjectStingSound, GameNames::kObjectPoltergeistSound, GameNames::kObjectPhenomenonSound,
                             GameNames::kObjectShutterSound, GameNames::kObjectArrowSound})
    {
        GameObject* holder = ok ? demo.MakeGameObject(name, Vector3f(0.0f, 1.0f, 4.0f)) : nullptr;
        ok = holder != nullptr && kit.sound(demo, *holder, clips[size_t(clip++)], false) != nullptr;
    }
    GameObject* base = ok ? demo.MakeGameObject(GameNames::kObjectHamayaBase, Vector3f(0.0f, 1.2f, 0.8f)) : nullptr;
    GameObject* shooter = base != nullptr ? demo.MakeGameObject("Screenshot", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = shooter != nullptr && kit.attach(demo, *shooter, "Screenshot", scripting, scripts) != nullptr;
    GameObject* share = ok ? demo.MakeGameObject(GameNames::kObjectSocialSend, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* send = share != nullptr ? kit.attach(demo, *share, "SocialSend", scripting, scripts) : nullptr;
    const float reget = 3600.0f;
    ok = send != nullptr && kit.setField(*send, "WaitSecForServerReget", &reget, sizeof(reget));
    return ok;
}

// The adverts, in the first scene, which the player loads once: the controller with both
// networks' banner objects and interstitials under it, so that they all survive the scene loads
// after (the first network's banner object inactive until the controller chooses it).
bool AddAdvertObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts)
{
    GameObject* ads = demo.MakeGameObject("Ads", Vector3f(0.0f, 0.0f, 0.0f));
    TalvexBehaviour* controller = ads != nullptr ? kit.attach(demo, *ads, "AdsController", scripting, scripts) : nullptr;
    auto child = [&](const char* name) {
        GameObject* made = controller != nullptr ? demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
        if (made != nullptr)
            made->GetTransform()->SetParent(ads->GetTransform(), kDisableTransformMessages);
        return made;
    };
    GameObject* stir = child("AdStirBanner");
    bool ok = stir != nullptr && kit.attach(demo, *stir, "AdstirPlugin", scripting, scripts) != nullptr;
    GameObject* admob = ok ? child("AdMobBanner") : nullptr;
    TalvexBehaviour* manager = admob != nullptr ? kit.attach(demo, *admob, "AdMobManager", scripting, scripts) : nullptr;
    const int32_t bottom = 1;
    ok = manager != nullptr && kit.setField(*manager, "position", &bottom, sizeof(bottom));
    GameObject* interstitials = ok ? child("Interstitials") : nullptr;
    TalvexBehaviour* first = interstitials != nullptr ? kit.attach(demo, *interstitials, "AdmobInterstitial", scripting, scripts) : nullptr;
    TalvexBehaviour* second = first != nullptr ? kit.attach(demo, *interstitials, "AdstirInterstitialPlugin", scripting, scripts) : nullptr;
    ok = second != nullptr && kit.setReference(*controller, "AdStirBannerObj", stir) && kit.setReference(*controller, "AdmobBannerObj", admob) &&
         kit.setReference(*controller, "admobInterstitial", first) && kit.setReference(*controller, "adstirInterstitial", second);
    if (ok)
    {
        stir->SetActive(false);
        admob->SetActive(false);
    }
    return ok;
}

bool AddHandOverScene(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting)
{
    DangerScripts scripts;
    GameObject* holder = demo.MakeGameObject("HandOverCamera", Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = holder != nullptr ? demo.Attach<Camera>(*holder, kClassID_Camera) : nullptr;
    if (camera != nullptr)
        camera->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    GameObject* loader = camera != nullptr ? demo.MakeGameObject(GameNames::kHandOverScene, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* load = loader != nullptr ? kit.attach(demo, *loader, "LoadScene", scripting, scripts) : nullptr;
    TalvexString* target = TalvexStringNew(GameNames::kFirstScene);
    const bool onTime = true;
    const float seconds = 1.0f;
    return load != nullptr && kit.setField(*load, "Target", &target, sizeof(target)) && kit.setField(*load, "OnTimeLoad", &onTime, sizeof(onTime)) &&
           kit.setField(*load, "LoadTime", &seconds, sizeof(seconds));
}
} // namespace gamecontent
