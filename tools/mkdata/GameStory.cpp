#include "tools/mkdata/GameStory.h"
#include <cstdio>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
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
// overlays over them, the message panel (depth 30) over all.
const int32_t kStoryScreenWidth = 640;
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

    // The overlays over the whole screen, transparent until the tutorial fades them.
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f);
    Texture2D* dark = ok ? StoryImage(demo, "StoryDark", black, black) : nullptr;
    ok = StoryPicture(demo, kit, scripting, scripts, hudPanel, SN::kObjectOverlay1, Vector3f(0.0f, 0.0f, 0.0f), kStoryScreenWidth, kStoryScreenHeight,
                      kStoryOverlayDepth, dark, 0.0f) != nullptr &&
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

    // The ending picture and the credits' nine, shown and transparent until faded in.
    Texture2D* ending = ok ? StoryImage(demo, "EndingImage", ColorRGBAf(0.95f, 0.9f, 0.8f, 1.0f), gold) : nullptr;
    ok = StoryPicture(demo, kit, scripting, scripts, hudPanel, SN::kObjectEndingPicture, Vector3f(0.0f, 40.0f, 0.0f), 400, 260, kStoryOverlayDepth + 1,
                      ending, 0.0f) != nullptr;
    for (int i = 0; i < 9 && ok; ++i)
    {
        const float shade = 0.3f + 0.07f * float(i);
        Texture2D* image = StoryImage(demo, std::string("CreditImage") + char('1' + i), ColorRGBAf(shade, shade, shade + 0.1f, 1.0f), white);
        // Pictures 2 to 4 stand in a row at the top; the others one at a time in the middle.
        const bool row = i >= 1 && i <= 3;
        const Vector3f at = row ? Vector3f(-200.0f + 200.0f * float(i - 1), 180.0f, 0.0f) : Vector3f(0.0f, 40.0f, 0.0f);
        ok = StoryPicture(demo, kit, scripting, scripts, hudPanel, SN::kObjectCreditPictures[i], at, row ? 160 : 400, row ? 80 : 260,
                          kStoryOverlayDepth + 2, image, 0.0f) != nullptr;
    }
    return ok || MkdataFail("cannot make the story's room objects");
}
} // namespace gamecontent
