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

std::string NameOf(const char* path)
{
    const std::string text = path;
    return text.substr(text.rfind('/') + 1);
}

// The item window: its marks (hidden until the window shows what is owned) and counts.
bool MakeItemWindow(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, std::vector<std::pair<std::string, Object*>>& made)
{
    GameObject* window = Picture(demo, kit, scripting, scripts, NameOf(GameNames::kItemWindowPrefab).c_str(), nullptr, ColorRGBAf(0.1f, 0.1f, 0.15f, 0.9f), 420, 260);
    TalvexBehaviour* script = window != nullptr ? kit.attach(demo, *window, "ItemUseWindow", scripting, scripts) : nullptr;
    bool ok = script != nullptr;
    for (const char* mark : {"Hamaya_S_Obj", "Hamaya_G_Obj", "Hamaya_Obj", "Hamaya_N_Obj", "Ofuda_Obj", "Ofuda_S_Obj", "Ofuda_G_Obj", "Ofuda_N_Obj"})
        ok = ok && kit.setReference(*script, mark, Holder(demo, mark, window));
    for (const char* count : {"HamayaNum", "OfudaNum"})
    {
        GameObject* holder = ok ? Holder(demo, count, window) : nullptr;
        TalvexBehaviour* label = holder != nullptr ? kit.attach(demo, *holder, "UILabel", scripting, scripts) : nullptr;
        ok = label != nullptr && kit.setReference(*script, count, label);
    }
    if (ok)
        made.push_back({GameNames::kItemWindowPrefab, window});
    GameObject* confirm = ok ? demo.MakeGameObject(GameNames::kObjectItemUseConfirmWindow, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* confirmation = confirm != nullptr ? (confirm->SetLayer(kUILayer), kit.attach(demo, *confirm, "ItemUseConfirmWindow", scripting, scripts)) : nullptr;
    ok = confirmation != nullptr;
    for (const char* part : {"hamaya01", "hamaya02", "ofuda01", "ofuda02", "backPanel", "FrontTapPanel"})
        ok = ok && kit.setReference(*confirmation, part, Holder(demo, part, confirm));
    GameObject* panel = ok ? Picture(demo, kit, scripting, scripts, "ItemConfirmPanel", confirm, ColorRGBAf(0.1f, 0.1f, 0.15f, 0.9f), 420, 200) : nullptr;
    GameObject* count = panel != nullptr ? Holder(demo, "itemNum", confirm) : nullptr;
    TalvexBehaviour* label = count != nullptr ? kit.attach(demo, *count, "UILabel", scripting, scripts) : nullptr;
    ok = label != nullptr && kit.setReference(*confirmation, "itemWindow", panel) && kit.setReference(*confirmation, "itemNum", label);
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
    // The game-over panel: its own panel (drawn over the HUD), the picture where the panel's slide
    // ends (818 below its start, on screen).
    GameObject* over = ok ? demo.MakeGameObject(NameOf(GameNames::kGameOverPanelPrefab).c_str(), Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* overPanel = over != nullptr ? (over->SetLayer(kUILayer), kit.attach(demo, *over, "UIPanel", scripting, scripts)) : nullptr;
    const int32_t front = 10;
    GameObject* overPicture = overPanel != nullptr && kit.setField(*overPanel, "mDepth", &front, sizeof(front))
                                  ? Picture(demo, kit, scripting, scripts, "GameOverPicture", over, ColorRGBAf(0.35f, 0.0f, 0.02f, 0.95f), 560, 300)
                                  : nullptr;
    ok = overPicture != nullptr;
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
    // The shot viewer: the shot's widget, the death message and its text with the killer's name.
    GameObject* viewer = ok ? demo.MakeGameObject(NameOf(GameNames::kScreenshotViewPrefab).c_str(), Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* view = viewer != nullptr ? (viewer->SetLayer(kUILayer), kit.attach(demo, *viewer, "ScreenshotView", scripting, scripts)) : nullptr;
    GameObject* shot = view != nullptr ? Picture(demo, kit, scripting, scripts, "ShotTexture", viewer, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 600, 338) : nullptr;
    GameObject* message = shot != nullptr ? Holder(demo, "LastLookMessage", viewer) : nullptr;
    TalvexBehaviour* label = message != nullptr ? kit.attach(demo, *message, "UILabel", scripting, scripts) : nullptr;
    TalvexString* afterKill = TalvexStringNew("Seen last by {name}");
    ok = label != nullptr && kit.setReference(*view, "uiTexture", shot) && kit.setReference(*view, "lastLookMsgLabel", label) &&
         kit.setField(*view, "afterKillName", &afterKill, sizeof(afterKill));
    // The close button under the shot calls the viewer by name; it lies over the room's touch
    // targets.
    GameObject* close = ok ? Picture(demo, kit, scripting, scripts, "CloseButton", viewer, ColorRGBAf(0.2f, 0.2f, 0.25f, 1.0f), 160, 60, 60) : nullptr;
    TalvexBehaviour* touch = close != nullptr ? kit.attach(demo, *close, "UITouchBox", scripting, scripts) : nullptr;
    TalvexBehaviour* wiring = touch != nullptr ? kit.attach(demo, *close, "UIButtonMessage", scripting, scripts) : nullptr;
    TalvexString* closeCall = TalvexStringNew("closeWindow");
    ok = wiring != nullptr && kit.setReference(*wiring, "target", viewer) && kit.setField(*wiring, "functionName", &closeCall, sizeof(closeCall));
    if (ok)
        close->GetTransform()->SetLocalPosition(Vector3f(0.0f, -190.0f, 0.0f));
    if (ok)
        made.push_back({GameNames::kScreenshotViewPrefab, viewer});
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
