#include "tools/mkdata/GameStory.h"
#include <cmath>
#include <cstdio>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "game/GameNames.h"
#include "game/StoryNames.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexRuntime.h"
#include "tools/mkdata/DemoWriter.h"

namespace gamecontent
{
namespace
{
namespace SN = StoryNames;

// The HUD's design screen and the story's drawing order: the pictures over the room's HUD, the
// overlays over them, the message panel (depth 30) over all. The overlays cover the screen at
// any aspect: the HUD keeps the height of its 480 pixels and a wide screen shows more of its
// width (1136 x 640 shows 852), so they reach far past the design screen's sides.
const int32_t kStoryScreenWidth = 1600;
const int32_t kStoryScreenHeight = 480;
const int32_t kStoryPictureDepth = 20;
const int32_t kStoryOverlayDepth = 22;

// A generated image: a border of the second colour round the first.
Texture2D* StoryImage(DemoWriter& demo, const std::string& name, const ColorRGBAf& fill, const ColorRGBAf& border)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1))
        return nullptr;
    std::vector<ColorRGBAf> pixels(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[size_t(y * 32 + x)] = x < 2 || y < 2 || x >= 30 || y >= 30 ? border : fill;
    texture->SetName(name.c_str());
    texture->SetPixels(0, 0, 32, 32, int(pixels.size()), pixels.data(), 0);
    return texture;
}

// A picture widget (UITexture) of the image under the parent.
GameObject* StoryPicture(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& parent, const char* name,
                         const Vector3f& position, int32_t width, int32_t height, int32_t depth, Texture2D* image, float alpha)
{
    GameObject* holder = image != nullptr ? demo.MakeChild(name, parent, position) : nullptr;
    TalvexBehaviour* behaviour = holder != nullptr ? kit.attach(demo, *holder, "UITexture", scripting, scripts) : nullptr;
    UIWidget* widget = behaviour != nullptr ? static_cast<UIWidget*>(behaviour->GetInstance()) : nullptr;
    if (widget == nullptr || !kit.setReference(*behaviour, "mTexture", image))
        return nullptr;
    UIWidget_set_width(widget, width);
    UIWidget_set_height(widget, height);
    UIWidget_set_depth(widget, depth);
    UIWidget_set_color(widget, KyrelEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
    UIWidget_set_alpha(widget, alpha);
    return holder;
}

// A prefab that chimes once and, with a life time, removes itself after it.
GameObject* StoryHint(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, const char* name, AudioClip* chime,
                      float lifetime)
{
    GameObject* hint = demo.MakeGameObject(name, Vector3f(0.0f, 1.0f, 1.0f));
    if (hint == nullptr || kit.sound(demo, *hint, chime, false) == nullptr)
        return nullptr;
    if (lifetime <= 0.0f)
        return hint;
    TalvexBehaviour* remover = kit.attach(demo, *hint, "AutoSoundRepeater", scripting, scripts);
    TalvexArrayOf<float>* times = TalvexArrayNewOf<float>(1);
    TalvexArrayAt(times, 0) = 0.1f;
    if (remover == nullptr || !kit.setField(*remover, "playTimes", &times, sizeof(times)) || !kit.setField(*remover, "lifetime", &lifetime, sizeof(lifetime)))
        return nullptr;
    return hint;
}

AudioClip* StoryChime(DemoWriter& demo, const char* name, double hz, double seconds)
{
    AudioClip* clip = static_cast<AudioClip*>(demo.Make(kClassID_AudioClip));
    if (clip == nullptr)
        return nullptr;
    const int rate = 22050;
    const std::vector<uint8_t> wav = MakeDemoToneWav(hz, 0.2, rate, int(seconds * rate));
    clip->SetName(name);
    clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
    return clip;
}

// The child of the parent with the name (null when it has none).
GameObject* StoryChild(GameObject& parent, const char* name)
{
    Transform* transform = parent.GetTransform();
    for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
    {
        GameObject* child = transform->GetChild(i)->GetGameObject();
        if (child != nullptr && child->GetName() == std::string(name))
            return child;
    }
    return nullptr;
}

// A widget kit panel of its own under the parent: its alpha fades everything under it, and it
// draws in front of the HUD's panel (depth 0) by its depth.
GameObject* StoryPanel(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& parent, const char* name,
                       const Vector3f& position, int32_t depth, float alpha)
{
    GameObject* holder = demo.MakeChild(name, parent, position);
    TalvexBehaviour* panel = holder != nullptr ? kit.attach(demo, *holder, "UIPanel", scripting, scripts) : nullptr;
    return panel != nullptr && kit.setField(*panel, "mDepth", &depth, sizeof(depth)) && kit.setField(*panel, "mAlpha", &alpha, sizeof(alpha)) ? holder
                                                                                                                                               : nullptr;
}

// A line of text under the parent, white, centred on its place.
bool StoryCaption(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& parent, const char* name,
                  const Vector3f& position, int32_t width, int32_t fontSize, int32_t depth, const char* text)
{
    GameObject* holder = demo.MakeChild(name, parent, position);
    TalvexBehaviour* behaviour = holder != nullptr ? kit.attach(demo, *holder, "UILabel", scripting, scripts) : nullptr;
    UILabel* label = behaviour != nullptr ? static_cast<UILabel*>(behaviour->GetInstance()) : nullptr;
    if (label == nullptr)
        return false;
    UIWidget_set_width(label, width);
    UIWidget_set_height(label, fontSize + 10);
    UIWidget_set_depth(label, depth);
    UILabel_set_fontSize(label, fontSize);
    UILabel_set_text(label, TalvexStringNew(text));
    return true;
}

// The credits' pictures, drawn here: a scene of the game on each, over a dark foot for its
// caption. Kind 0 the room at night, 1 the girl, 2 the ghosts, 3 the fires and charms, 4 the
// music, 5 the morning after, 6 the last ghost leaving at dawn (the ending's picture).
Texture2D* CreditArt(DemoWriter& demo, const std::string& name, int kind)
{
    const int width = 128, height = 80;
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    const ColorRGBAf skies[7][2] = {{{0.05f, 0.05f, 0.2f, 1}, {0.15f, 0.1f, 0.35f, 1}}, {{0.35f, 0.25f, 0.45f, 1}, {0.6f, 0.45f, 0.6f, 1}},
                                    {{0.1f, 0.05f, 0.2f, 1}, {0.25f, 0.15f, 0.35f, 1}}, {{0.15f, 0.05f, 0.05f, 1}, {0.35f, 0.15f, 0.1f, 1}},
                                    {{0.05f, 0.15f, 0.2f, 1}, {0.15f, 0.3f, 0.4f, 1}},  {{0.5f, 0.3f, 0.2f, 1}, {0.95f, 0.75f, 0.45f, 1}},
                                    {{0.55f, 0.6f, 0.8f, 1}, {0.95f, 0.8f, 0.7f, 1}}};
    const ColorRGBAf white(0.95f, 0.95f, 1.0f, 1.0f), dark(0.08f, 0.06f, 0.12f, 1.0f), gold(1.0f, 0.8f, 0.25f, 1.0f), red(0.9f, 0.25f, 0.2f, 1.0f);
    auto disc = [](int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    // A ghost: a round head over a body whose hem waves, two dark eyes.
    auto ghost = [&](int x, int y, int cx, int cy, ColorRGBAf& out) {
        const bool eye = disc(x, y, cx - 4, cy + 3, 2) || disc(x, y, cx + 4, cy + 3, 2);
        const bool head = disc(x, y, cx, cy, 10);
        const bool body = x >= cx - 10 && x <= cx + 10 && y <= cy && y >= cy - 18 + int(3.0 * std::sin(double(x) * 0.8));
        if (eye && head)
            out = dark;
        else if (head || body)
            out = white;
    };
    std::vector<ColorRGBAf> pixels(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float t = float(y) / float(height - 1);
            const ColorRGBAf& low = skies[kind][0];
            const ColorRGBAf& high = skies[kind][1];
            ColorRGBAf c(low.r + (high.r - low.r) * t, low.g + (high.g - low.g) * t, low.b + (high.b - low.b) * t, 1.0f);
            switch (kind)
            {
            case 0: // a window with the moon, a bed below it
                if (x >= 44 && x < 84 && y >= 34 && y < 70)
                    c = disc(x, y, 70, 60, 6) ? ColorRGBAf(1.0f, 0.95f, 0.7f, 1.0f) : ColorRGBAf(0.1f, 0.12f, 0.3f, 1.0f);
                if ((x == 64 || y == 52) && x >= 44 && x < 84 && y >= 34 && y < 70)
                    c = dark;
                if (x >= 30 && x < 98 && y >= 18 && y < 28)
                    c = ColorRGBAf(0.75f, 0.7f, 0.85f, 1.0f);
                break;
            case 1: // the girl: head, hair and dress
                if (disc(x, y, 64, 58, 9))
                    c = ColorRGBAf(1.0f, 0.85f, 0.75f, 1.0f);
                if (disc(x, y, 64, 62, 10) && y > 62)
                    c = ColorRGBAf(0.3f, 0.2f, 0.15f, 1.0f);
                if (y < 49 && y >= 18 && std::abs(x - 64) <= (49 - y) / 2 + 4)
                    c = red;
                break;
            case 2: // three ghosts
                ghost(x, y, 32, 50, c);
                ghost(x, y, 64, 58, c);
                ghost(x, y, 96, 46, c);
                break;
            case 3: // fires and a charm
                for (int f = 0; f < 4; ++f)
                    if (disc(x, y, 24 + 26 * f, 44 + 6 * (f % 2), 7) || (std::abs(x - (24 + 26 * f)) < 4 && y > 44 + 6 * (f % 2) && y < 56 + 6 * (f % 2)))
                        c = f % 2 == 0 ? ColorRGBAf(1.0f, 0.55f, 0.1f, 1.0f) : gold;
                if (std::abs(x - 64) + std::abs(y - 66) <= 8)
                    c = ColorRGBAf(0.3f, 0.7f, 0.9f, 1.0f);
                break;
            case 4: // two notes
                for (int n = 0; n < 2; ++n)
                {
                    const int cx = 50 + 30 * n, cy = 36 + 6 * n;
                    if (disc(x, y, cx, cy, 6) || (x >= cx + 4 && x <= cx + 6 && y >= cy && y < cy + 26) || (n == 0 && y >= 60 + 0 && y < 64 && x >= 54 && x <= 86))
                        c = white;
                }
                break;
            case 6: // a ghost rising out of the room's window
                if (x >= 34 && x < 94 && y >= 14 && y < 24)
                    c = ColorRGBAf(0.4f, 0.3f, 0.35f, 1.0f);
                ghost(x, y, 64, 52, c);
                break;
            default: // the sun up over the room, a heart
                if (disc(x, y, 64, 30, 18))
                    c = ColorRGBAf(1.0f, 0.95f, 0.6f, 1.0f);
                if (disc(x, y, 58, 58, 6) || disc(x, y, 70, 58, 6) || (y < 58 && y >= 44 && std::abs(x - 64) <= (y - 44)))
                    c = red;
                break;
            }
            // The foot where a caption stands (the ending's picture has none).
            if (y < 14 && kind != 6)
                c = dark;
            // A thin frame.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                c = gold;
            pixels[size_t(y * width + x)] = c;
        }
    texture->SetName(name.c_str());
    texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
    return texture;
}
} // namespace

bool MakeStoryResources(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                        std::vector<std::pair<std::string, Object*>>& made)
{
    AudioClip* chime = StoryChime(demo, "StoryChime", 660.0, 0.2);
    const struct
    {
        const char* path;
        const char* name;
        float lifetime;
    } hints[] = {
        {SN::kWalkHint1Prefab, SN::kWalkHint1, 0.0f}, {SN::kWalkHint2Prefab, SN::kWalkHint2, 2.0f}, {SN::kFireHintPrefab, SN::kFireHint, 0.0f},
        {SN::kMoveHintPrefab, SN::kMoveHint, 0.0f},   {SN::kChapter1Prefab, SN::kChapter1, 3.0f},
    };
    for (const auto& hint : hints)
    {
        GameObject* prefab = chime != nullptr ? StoryHint(demo, kit, scripting, scripts, hint.name, chime, hint.lifetime) : nullptr;
        if (prefab == nullptr)
            return MkdataFail("cannot make the story's prefabs");
        made.push_back({hint.path, prefab});
    }
    return true;
}

bool AddStoryRoomObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                         const std::vector<AudioClip*>& clips, GameObject& hudPanel, TalvexBehaviour& hud, GameObject& haze, GameObject& baseIF,
                         GameObject& levelMeter)
{
    bool ok = clips.size() > 60 && kit.setReference(hud, "LevelMeter", &levelMeter) && kit.setReference(hud, "BaseIF", &baseIF);
    // The sounding objects: the effects from the sound manager's tones, the credits' music and
    // the talk music of a chime of their own.
    const char* const effects[] = {SN::kObjectEffect2, SN::kObjectEffect3, SN::kObjectEffect4, SN::kObjectEffect5,
                                   SN::kObjectEffect6, SN::kObjectEffect7, SN::kObjectEffect8};
    for (size_t i = 0; i < std::size(effects) && ok; ++i)
    {
        GameObject* holder = demo.MakeGameObject(effects[i], Vector3f(0.0f, 1.5f, 2.0f));
        ok = holder != nullptr && kit.sound(demo, *holder, clips[40 + i], false) != nullptr;
    }
    AudioClip* creditsClip = ok ? StoryChime(demo, "CreditsTheme", 330.0, 2.0) : nullptr;
    AudioClip* talkClip = creditsClip != nullptr ? StoryChime(demo, "TalkTheme", 220.0, 2.0) : nullptr;
    GameObject* credits = talkClip != nullptr ? demo.MakeGameObject(SN::kObjectCreditsMusic, Vector3f(0.0f, 2.0f, 3.0f)) : nullptr;
    GameObject* talk = credits != nullptr ? demo.MakeGameObject("TalkMusic", Vector3f(0.0f, 2.0f, 3.0f)) : nullptr;
    ok = talk != nullptr && kit.sound(demo, *credits, creditsClip, false) != nullptr;
    AudioSource* talkSource = ok ? kit.sound(demo, *talk, talkClip, false) : nullptr;
    ok = talkSource != nullptr && kit.setReference(hud, "excbgm", talkSource);
    if (talkSource != nullptr)
        talkSource->SetLoop(true);

    // The overlays over the whole screen. The first is the dark the story opens in (the tutorial
    // fades it away at its sixth step): it stands in the fade panel, which only the tutorial's
    // start and the ending show and whose fades (a panel's alpha) take it along, the ending's
    // first clearing the room for its talk. The fade panel draws before everything of the HUD's
    // (a lower panel depth): it darkens the room, not the talk picture, the popups or the HUD. The
    // second overlay is clear until the tutorial fades it in.
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f);
    Texture2D* dark = ok ? StoryImage(demo, "StoryDark", black, black) : nullptr;
    GameObject* fadePanel = ok ? StoryChild(hudPanel, GameNames::kObjectBkPanel) : nullptr;
    TalvexBehaviour* fades = fadePanel != nullptr ? kit.attach(demo, *fadePanel, "UIPanel", scripting, scripts) : nullptr;
    const int32_t behindTheHud = -1;
    ok = fades != nullptr && kit.setField(*fades, "mDepth", &behindTheHud, sizeof(behindTheHud)) &&
         StoryPicture(demo, kit, scripting, scripts, *fadePanel, SN::kObjectOverlay1, Vector3f(0.0f, 0.0f, 0.0f), kStoryScreenWidth, kStoryScreenHeight,
                      kStoryOverlayDepth, dark, 1.0f) != nullptr &&
         StoryPicture(demo, kit, scripting, scripts, hudPanel, SN::kObjectOverlay2, Vector3f(0.0f, 0.0f, 0.0f), kStoryScreenWidth, kStoryScreenHeight,
                      kStoryOverlayDepth, dark, 0.0f) != nullptr;

    // The markers, each under a holder of its own; the fingers; all hidden.
    const ColorRGBAf gold(1.0f, 0.85f, 0.2f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
    Texture2D* mark = ok ? StoryImage(demo, "StoryMark", gold, white) : nullptr;
    const struct
    {
        const char* holder;
        const char* marker;
        Vector3f at;
    } markers[] = {{SN::kObjectMarker1Holder, SN::kObjectMarker1, Vector3f(-220.0f, 200.0f, 0.0f)},
                   {SN::kObjectMarker2Holder, SN::kObjectMarker2, Vector3f(200.0f, 200.0f, 0.0f)}};
    for (const auto& marker : markers)
    {
        GameObject* holder = ok ? demo.MakeChild(marker.holder, hudPanel, marker.at) : nullptr;
        GameObject* shown = holder != nullptr ? StoryPicture(demo, kit, scripting, scripts, *holder, marker.marker, Vector3f(0.0f, -40.0f, 0.0f), 40, 40,
                                                             kStoryPictureDepth, mark, 1.0f)
                                              : nullptr;
        ok = shown != nullptr;
        if (ok)
            shown->SetActive(false);
    }
    const struct
    {
        const char* field;
        const char* name;
        Vector3f at;
    } fingers[] = {{"Finger1", "Finger1", Vector3f(260.0f, 150.0f, 0.0f)},
                   {"Finger2", "Finger2", Vector3f(260.0f, 86.0f, 0.0f)},
                   {"Finger_swipe", "FingerSwipe", Vector3f(0.0f, -100.0f, 0.0f)}};
    for (const auto& finger : fingers)
    {
        GameObject* shown = ok ? StoryPicture(demo, kit, scripting, scripts, hudPanel, finger.name, finger.at, 48, 48, kStoryPictureDepth, mark, 1.0f) : nullptr;
        ok = shown != nullptr && kit.setReference(hud, finger.field, shown);
        if (ok)
            shown->SetActive(false);
    }

    // The chapter pictures, each its own colour, hidden; the talk picture's child likewise.
    for (int i = 0; i < 13 && ok; ++i)
    {
        const float hue = float(i) / 13.0f;
        const ColorRGBAf fill(0.3f + 0.6f * hue, 0.25f, 0.9f - 0.6f * hue, 1.0f);
        Texture2D* image = StoryImage(demo, std::string("Chapter") + SN::kChapterPictures[i], fill, white);
        GameObject* picture = StoryPicture(demo, kit, scripting, scripts, hudPanel, SN::kChapterPictures[i], Vector3f(0.0f, 60.0f, 0.0f), 320, 200,
                                           kStoryPictureDepth, image, 1.0f);
        ok = picture != nullptr && kit.setReference(hud, SN::kChapterPictures[i], picture);
        if (ok)
            picture->SetActive(false);
    }
    Texture2D* veil = ok ? StoryImage(demo, "StoryVeil", ColorRGBAf(0.8f, 0.8f, 1.0f, 0.6f), ColorRGBAf(0.8f, 0.8f, 1.0f, 0.6f)) : nullptr;
    GameObject* child = ok ? StoryPicture(demo, kit, scripting, scripts, haze, SN::kObjectTalkChild, Vector3f(0.0f, 0.0f, 0.0f), 160, 160,
                                          kStoryPictureDepth, veil, 1.0f)
                           : nullptr;
    ok = child != nullptr;
    if (ok)
        child->SetActive(false);

    // The ending picture, clear until faded in.
    Texture2D* ending = ok ? CreditArt(demo, "EndingImage", 6) : nullptr;
    ok = StoryPicture(demo, kit, scripting, scripts, hudPanel, SN::kObjectEndingPicture, Vector3f(0.0f, 40.0f, 0.0f), 400, 260, kStoryOverlayDepth + 1,
                      ending, 0.0f) != nullptr;
    // The credits. Pictures 1 and 5 to 9 are panels of their own, clear until faded in: a drawn
    // scene and its caption. Picture 2 is the panel the message window stands in, 3 and 4 the gold
    // rules along the window's edges: shown from the start, they fade away with the message for
    // the last pictures and come back for the credits' closing words.
    const struct
    {
        int picture;
        int art;
        const char* caption;
    } pictures[] = {{0, 0, "One night in her room"}, {4, 1, "She was never alone"}, {5, 2, "Thirty-five visitors"},
                   {6, 3, "Fires, charms and a little light"}, {7, 4, "Music and sounds of the room"}, {8, 5, "Thank you for playing"}};
    for (const auto& credit : pictures)
    {
        const std::string name = SN::kObjectCreditPictures[credit.picture];
        Texture2D* art = ok ? CreditArt(demo, "Credit" + std::to_string(credit.picture + 1) + "Art", credit.art) : nullptr;
        GameObject* panel = art != nullptr ? StoryPanel(demo, kit, scripting, scripts, hudPanel, name.c_str(), Vector3f(0.0f, 40.0f, 0.0f), 2, 0.0f) : nullptr;
        ok = panel != nullptr &&
             StoryPicture(demo, kit, scripting, scripts, *panel, (name + "Picture").c_str(), Vector3f(0.0f, 0.0f, 0.0f), 400, 250, kStoryPictureDepth, art,
                          1.0f) != nullptr &&
             StoryCaption(demo, kit, scripting, scripts, *panel, (name + "Caption").c_str(), Vector3f(0.0f, -105.0f, 0.0f), 380, 20, kStoryPictureDepth + 1,
                          credit.caption);
    }
    GameObject* window = ok ? StoryChild(hudPanel, GameNames::kObjectMessagePanel) : nullptr;
    GameObject* windowPanel = window != nullptr ? StoryPanel(demo, kit, scripting, scripts, hudPanel, SN::kObjectCreditPictures[1], Vector3f(0.0f, 0.0f, 0.0f), 1, 1.0f)
                                                : nullptr;
    ok = windowPanel != nullptr && window->GetTransform()->SetParent(windowPanel->GetTransform(), kDisableTransformMessages);
    Texture2D* rule = ok ? StoryImage(demo, "CreditRule", gold, gold) : nullptr;
    // The window is 600 x 130 about its middle.
    for (int i = 0; i < 2 && ok; ++i)
        ok = StoryPicture(demo, kit, scripting, scripts, *window, SN::kObjectCreditPictures[2 + i], Vector3f(0.0f, i == 0 ? 66.0f : -66.0f, 0.0f), 600, 3,
                          kStoryOverlayDepth + 10, rule, 1.0f) != nullptr;
    return ok || MkdataFail("cannot make the story's room objects");
}
} // namespace gamecontent
