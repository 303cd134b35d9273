/*
 * Builds on the HUD fixture so that single story steps can be run and observed. Set-up fills the
 * HUD's object fields and creates the named objects that lookups by name must find. A test then
 * picks a step with StartAt, moves on with Frame, Frames or Tap, and reads the result through the
 * small query helpers. Everything shares the live record from Data(), the UIMain statics and
 * m_Hud, so a value set by one call stays for the next.
 */
#pragma once
// The HUD fixture with every object the story's step tables touch (the talk picture and its
// child, the room controls, fingers, chapter pictures, overlays, markers, ending and credit
// pictures, the sounding objects, the room light), the message master of 1 to 400 ("Message
// <id>", talker id % 7) and a frame driver that runs the scenario as UIMain.Update does.
#include <string>
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/RoomPhenomena.h"
#include "game/Story.h"
#include "game/StoryNames.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Material.h"
#include "tests/game/scenario/HudFixture.h"

namespace hudtest
{
class Story : public Hud
{
protected:
    void SetUp() override
    {
        // Must run first: m_Hud and Main's instance are used below and nothing here creates them.
        Hud::SetUp();
        std::string json = "[";
        for (int id = 1; id <= 400; ++id)
            json += std::string(id > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"speeker\": " + std::to_string(id % 7) +
                    ", \"text\": \"Message " + std::to_string(id) + "\"}";
        json += "]";
        TalvexStaticsOf<MasterStatics<MessageData>, MessageData>()->Masters =
            static_cast<TalvexArrayOf<MessageData*>*>(JsonRecords_Read(TalvexClassOf<MessageData>(), json.data(), json.size()));
        SubscribeHud();
        m_Hud->HazeObj = Make(GameNames::kObjectHaze);
        Child(StoryNames::kObjectTalkChild, m_Hud->HazeObj);
        // This object does not come from Make, so it is added to m_Made by hand.
        m_Hud->HazeFace = KE::GameObject_CreatePrimitive(5);
        m_Made.push_back(m_Hud->HazeFace);
        ::Material* sheet = static_cast<::Material*>(
            ScriptingObjectToObject(KE::Renderer_get_material(KE::GameObject_GetComponent<KE::Renderer>(m_Hud->HazeFace)), kClassID_Material));
        // Writes an empty _MainTex entry straight into the native material behind the scripting
        // wrapper.
        sheet->GetSavedProperties().m_TexEnvs[KE::Shader_PropertyToID(TalvexStringNew("_MainTex"))] = KyrelTexEnv{};
        KE::GameObject_AddComponent<UITexture>(m_Hud->BkPanel);
        m_Hud->LevelMeter = Make(GameNames::kObjectLevelMeter);
        m_Hud->moveArrow = Make(GameNames::kObjectMoveArrow);
        m_Hud->Finger1 = Make("Finger1");
        m_Hud->Finger2 = Make("Finger2");
        m_Hud->Finger_swipe = Make("FingerSwipe");
        // Order matters: entry i takes the name kChapterPictures[i], so index 0 is Lv5 and index
        // 12 is Lv32. A new picture needs its place in both lists and a higher loop bound.
        KE::GameObject** pictures[] = {&m_Hud->Lv5, &m_Hud->Lv8, &m_Hud->Lv11, &m_Hud->Lv13, &m_Hud->Lv15, &m_Hud->Lv17, &m_Hud->Lv19,
                                       &m_Hud->Lv21, &m_Hud->Lv23, &m_Hud->Lv25, &m_Hud->Lv27, &m_Hud->Lv30, &m_Hud->Lv32};
        for (int i = 0; i < 13; ++i)
        {
            *pictures[i] = Make(StoryNames::kChapterPictures[i]);
            KE::GameObject_SetActive(*pictures[i], false);
        }
        Main::Statics()->instance->sakulifeAnchor = Make(GameNames::kObjectSakuLifeAnchor);
        for (const char* name : {StoryNames::kObjectOverlay1, StoryNames::kObjectOverlay2, StoryNames::kObjectEndingPicture})
            KE::GameObject_AddComponent<UITexture>(Make(name));
        for (const char* name : StoryNames::kObjectCreditPictures)
            KE::GameObject_AddComponent<UITexture>(Make(name));
        // Only the marker starts hidden; its holder stays active.
        KE::GameObject_SetActive(Child(StoryNames::kObjectMarker1, Make(StoryNames::kObjectMarker1Holder)), false);
        KE::GameObject_SetActive(Child(StoryNames::kObjectMarker2, Make(StoryNames::kObjectMarker2Holder)), false);
        for (const char* name : {GameNames::kObjectMusic, GameNames::kObjectArrowSound, StoryNames::kObjectEffect2, StoryNames::kObjectEffect3,
                                 StoryNames::kObjectEffect4, StoryNames::kObjectEffect5, StoryNames::kObjectEffect6, StoryNames::kObjectEffect7,
                                 StoryNames::kObjectEffect8, StoryNames::kObjectCreditsMusic})
            Speaker(name);
        m_Hud->excbgm = Speaker("talk music");
        m_Hud->maincamera = Make(GameNames::kObjectMainCamera);
        KE::GameObject* light = Make(GameNames::kObjectMainLight);
        m_Hud->mainLight = KE::GameObject_AddComponent<KE::Light>(light);
        KE::GameObject_AddComponent<LightEffect>(light);
        KE::GameObject_SetActive(m_Hud->Finger1, false);
        KE::GameObject_SetActive(m_Hud->Finger2, false);
        KE::GameObject_SetActive(m_Hud->Finger_swipe, false);
    }

    KE::AudioSource* Speaker(const char* name)
    {
        KE::AudioSource* source = KE::GameObject_AddComponent<KE::AudioSource>(Make(name));
        KE::AudioSource_set_clip(source, TalvexCast<KE::AudioClip>(TalvexDictionary_get_Item(Main::Statics()->sm->clip, TalvexStringNew("Tone001"))));
        // Looping keeps a started source playing until something stops it, so Playing does not
        // turn false merely because the clip ran out.
        static_cast<::AudioSource*>(ScriptingObjectToObject(source, kClassID_AudioSource))->SetLoop(true);
        return source;
    }
    static bool Playing(const char* name)
    {
        return KE::AudioSource_get_isPlaying(KE::GameObject_GetComponent<KE::AudioSource>(KE::GameObject_Find(TalvexStringNew(name))));
    }
    // One game frame: the scenario's call of UIMain.Update, then the frame itself.
    void Frame()
    {
        if (Data()->tutoProgress < kStepFreePlay)
            m_Hud->tutorialProcess();
        // A chapter starts from free play, where the test above is false. Raising tutoFlg here
        // lets its first step run in the same frame in which the window closes.
        if (UIMain::Statics()->LevelUpWindowClose)
        {
            UIMain::Statics()->tutoFlg = true;
            m_Hud->tutorialProcess();
        }
        RunGameFrames(1);
    }
    // A game frame lasts 1/30 s, so Frames(30) covers one second.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    // Starts the step as the room start does (the stored step runs on the first frame).
    void StartAt(int32_t step)
    {
        // The step may already have moved on when this returns: StartAt(108) leaves 109. The step
        // must be below kStepFreePlay, or Frame will not run it on this path.
        Data()->tutoProgress = step;
        UIMain::Statics()->tutoFlg = true;
        Frame();
    }
    // A tap on the read text: the text typed out first.
    void Tap()
    {
        // Uses RunGameFrames, not Frame, so the scenario is not polled while the text types out.
        // The wait gives up after 200 frames and clicks anyway; the closing Frame runs the step
        // the click asked for.
        for (int i = 0; i < 200 && !m_Controller->ended; ++i)
            RunGameFrames(1);
        RunGameFrames(1);
        m_Controller->onClick();
        Frame();
    }
    // Gives the whole message even while it is still typing or after the panel is hidden, so check
    // the panel separately.
    std::string Shown() { return TalvexStringToUtf8(m_Controller->message); }
    KE::Vector3 RigAt() { return KE::Transform_get_position(KE::Component_get_transform(m_Hud->con)); }
    void PlaceRig(float x)
    {
        // Also sets y and z to 0, dropping what a preset gave them.
        KE::Transform_set_position(KE::Component_get_transform(m_Hud->con), KE::Vector3{x, 0.0f, 0.0f});
    }
    static float Alpha(const char* name)
    {
        return UIWidget_get_alpha(KE::GameObject_GetComponent<UITexture>(KE::GameObject_Find(TalvexStringNew(name))));
    }
    std::string SavePath() { return TalvexStringToUtf8(UserData::SaveFilePath()); }
    int32_t SavedStep()
    {
        const int32_t now = Data()->tutoProgress;
        // The -1 keeps the live step from passing as the saved one if Load does not set it. With
        // 502 live and 501 saved, this returns 501 and puts 502 back. Only the step is restored;
        // anything else Load changes stays changed.
        Data()->tutoProgress = -1;
        EXPECT_TRUE(UserData::Load());
        const int32_t saved = Data()->tutoProgress;
        Data()->tutoProgress = now;
        return saved;
    }
};

} // namespace hudtest
