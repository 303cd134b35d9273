#pragma once
// What the message panel, scenario and level-up suites share on the live engine: a fresh save
// record and the room's controller with its per-level tables, the HUD (switched off, so only
// what a test calls runs; coroutines still run on it) with the message panel, the fade panel,
// the room controls and the level-up button with its hint, and the message master.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "game/GameNames.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/MessageController.h"
#include "game/UIMain.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"

namespace hudtest
{
namespace KE = KyrelEngine;

// Game frames: the HUD fixes the frame rate at 30.
constexpr double kGameFrame = 1.0 / 30.0;

inline void RunGameFrames(int count)
{
    liveengine::RunFrames(count, kGameFrame);
}

// Messages 1 to 20 and 212, talker id % 7, text "Message <id>".
inline std::string MessageTable()
{
    std::string json = "[";
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 212})
        json += std::string(json.size() > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"speeker\": " + std::to_string(id % 7) +
                ", \"text\": \"Message " + std::to_string(id) + "\"}";
    return json + "]";
}

class Hud : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        gametest::RegisterGameTags(120);
        TalvexStaticsOf<MasterStatics<MessageData>, MessageData>()->Masters =
            static_cast<TalvexArrayOf<MessageData*>*>(JsonRecords_Read(TalvexClassOf<MessageData>(), MessageTable().data(), MessageTable().size()));
        gametest::MakeRoomState(Make("main"), Make("sound manager"));
        Main* main = Main::Statics()->instance;
        main->maxLifeTable = Table(100);
        main->attackPointTable = Table(10);
        MainStatics* room = Main::Statics();
        room->roomActionFlg = true;
        room->firePoint = 0;
        UIMainStatics* statics = UIMain::Statics();
        *statics = UIMainStatics{};

        m_Panel = Make(GameNames::kObjectMessagePanel);
        KE::GameObject* label = Child(GameNames::kObjectMessageLabel, m_Panel);
        m_Label = KE::GameObject_AddComponent<UILabel>(label);
        m_Controller = KE::GameObject_AddComponent<MessageController>(m_Panel);
        m_Controller->messageLabel = m_Label;
        m_Controller->frontTapPanel = Child(GameNames::kObjectFrontTapPanel, m_Panel);
        KE::GameObject** marks[] = {&m_Controller->talker01Obj, &m_Controller->talker02Obj, &m_Controller->talker03Obj, &m_Controller->talker04Obj,
                                    &m_Controller->talker05Obj};
        for (int i = 0; i < 5; ++i)
            *marks[i] = Child(GameNames::kObjectTalkerMarks[i], m_Panel);

        KE::GameObject* screen = Make("screen");
        m_Hud = KE::GameObject_AddComponent<UIMain>(screen);
        KE::Behaviour_set_enabled(m_Hud, false);
        m_Hud->userData = UserData::instance();
        m_Hud->mc = m_Controller;
        m_Hud->messageArea = m_Panel;
        m_Hud->BkPanel = Make(GameNames::kObjectBkPanel);
        m_Hud->BaseIF = Make(GameNames::kObjectBaseIF);
        m_Hud->LevelUpSign = Make(GameNames::kObjectLevelUpSign);
        Child(GameNames::kObjectLevelUpHint, m_Hud->LevelUpSign);
        m_Hud->characterObj = Make(GameNames::kPlayerRig);
        m_Hud->con = KE::GameObject_AddComponent<KE::CharacterController>(m_Hud->characterObj);
        statics->instance = m_Hud;
    }
    void TearDown() override
    {
        gametest::DestroyMade(m_Made);
        *UIMain::Statics() = UIMainStatics{};
        gametest::UnlistResources("prefabs/");
        gametest::GameLive::TearDown();
    }

    static StoredData* Data() { return UserData::instance()->data; }
    static TalvexArrayOf<int32_t>* Table(int32_t perLevel)
    {
        TalvexArrayOf<int32_t>* table = TalvexArrayNewOf<int32_t>(99);
        for (int32_t level = 0; level < 99; ++level)
            TalvexArraySet(table, level, perLevel + level);
        return table;
    }
    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* made = KE::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(made);
        return made;
    }
    KE::GameObject* Child(const char* name, KE::GameObject* parent)
    {
        KE::GameObject* made = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(parent));
        return made;
    }
    static ResourceManager& Resources() { return *GetResourceManagerFromContext(); }
    // A prefab: an active object under an inactive holder (so it neither runs nor is found by
    // name), listed in the resource folder.
    KE::GameObject* Prefab(const std::string& path, const char* name)
    {
        if (m_Holder == nullptr)
        {
            m_Holder = Make("prefabs");
            KE::GameObject_SetActive(m_Holder, false);
        }
        KE::GameObject* made = Child(name, m_Holder);
        gametest::ListAsResource(path, made);
        return made;
    }
    static bool Active(KE::GameObject* go) { return KE::GameObject_get_activeSelf(go); }
    std::string LabelText() { return TalvexStringToUtf8(UILabel_get_text(m_Label)); }
    // The panel's read notice raises the HUD's advance, as UIMain.Start subscribes it.
    void SubscribeHud()
    {
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<UIMain>(), "onReaded", 0);
        m_Controller->add_onReaded(TalvexCast<OnReadedDelegate>(TalvexDelegateNew(TalvexClassOf<OnReadedDelegate>(), m_Hud, method)));
    }

    TalvexGCVector<KE::GameObject*> m_Made;
    KE::GameObject* m_Panel = nullptr;
    UILabel* m_Label = nullptr;
    MessageController* m_Controller = nullptr;
    UIMain* m_Hud = nullptr;
    KE::GameObject* m_Holder = nullptr;
};
} // namespace hudtest
