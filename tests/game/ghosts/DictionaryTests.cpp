// The ghost dictionary on the live engine: the rate label, the reload of the 36 slots (plates,
// models, the ending's entry with and without its master record), the charms by level, paging
// by release and flick in both lists, slot taps and the detail view.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "Runtime/Input/InputManager.h"
#include "game/UIDict.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/Physics.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "tests/game/ghosts/GhostRoomFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"

namespace dicttest
{
using namespace ghosttest;

// The texts handed to text meshes, by object (their letters come with the fonts).
inline std::map<int32_t, std::string>& MeshTexts()
{
    static std::map<int32_t, std::string> s_Texts;
    return s_Texts;
}
inline void RecordMeshText(TalvexObject* mesh, TalvexString* text)
{
    MeshTexts()[KE::Object_GetInstanceID(static_cast<KE::Object*>(mesh))] = TalvexStringToUtf8(text);
}

// Masters for ids 1 up to `last`: name "Name n", description "About n", worth 10 n, model "Model n".
inline std::string DictTable(int last)
{
    std::string json = "[";
    for (int id = 1; id <= last; ++id)
        json += std::string(id > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"name\": \"Name " + std::to_string(id) +
                "\", \"desc\": \"About " + std::to_string(id) + "\", \"heart\": " + std::to_string(10 * id) + ", \"dictPrefab\": \"Model" +
                std::to_string(id) + "\"}";
    return json + "]";
}

class Dictionary : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        SetMasters<GhostData>(DictTable(35));
        MeshTexts().clear();
        m_Doubles.Install<"KyrelEngine.TextMesh::set_text">(&RecordMeshText);
        Data()->level = 0;
        Data()->debutGhostIds = TalvexList_New<int32_t>();
        Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
        KE::GameObject_AddComponent<KE::TextMesh>(Prefab(GameNames::kDictTextPrefab, "DictText"));
        for (int id = 1; id <= 36; ++id)
        {
            KE::GameObject* model = Prefab(GameNames::kDictModelFolder + std::string("Model") + std::to_string(id), "Model");
            KE::Transform_set_localPosition(KE::GameObject_get_transform(model), KE::Vector3{0.5f, 0.25f, 0.0f});
            KE::Transform_set_localScale(KE::GameObject_get_transform(model), KE::Vector3{2.0f, 2.0f, 2.0f});
        }
        // Six slots a page, pages 10 apart along x from -11.87, in front of the camera.
        for (int n = 1; n <= 36; ++n)
        {
            char name[8];
            std::snprintf(name, sizeof(name), "Dslot%02d", n);
            KE::GameObject* slot = Make(name);
            KE::GameObject_AddComponent<KE::BoxCollider>(slot);
            const int k = (n - 1) % 6;
            KE::Transform_set_position(KE::GameObject_get_transform(slot),
                                       KE::Vector3{-11.87f + 10.0f * float((n - 1) / 6) + 2.0f * float(k % 3 - 1), -1.39f + 2.0f * float(k / 3) - 1.0f, 0.0f});
        }
        m_Anchor = Make(GameNames::kObjectDictDetailAnchor);
        KE::Transform_set_position(KE::GameObject_get_transform(m_Anchor), KE::Vector3{-50.0f, -23.0f, 5.0f});
        KE::GameObject* camera = Make("dict camera");
        m_Camera = KE::GameObject_AddComponent<KE::Camera>(camera);
        m_Screen = Make("screen");
        KE::GameObject_SetActive(m_Screen, false);
        m_Dict = KE::GameObject_AddComponent<UIDict>(m_Screen);
        m_Dict->dictCamera = camera;
        for (UILabel** label : {&m_Dict->compText, &m_Dict->detailTitleLabel, &m_Dict->pointLabel, &m_Dict->countLabel, &m_Dict->descriptionLabel})
            *label = KE::GameObject_AddComponent<UILabel>(Make("label"));
        for (KE::GameObject** mark : {&m_Dict->bouqut, &m_Dict->DictArrowL, &m_Dict->DictArrowR})
            *mark = Make("mark");
        KE::GameObject_SetActive(m_Dict->bouqut, false);
        for (int k = 0; k < 6; ++k)
        {
            KE::GameObject* made[4];
            for (KE::GameObject*& one : made)
                one = Make("charm");
            KE::GameObject_SetActive(made[0], false);
            KE::GameObject_SetActive(made[2], false);
            m_Charms[k] = {made[0], made[1], made[2], made[3]};
        }
        m_Dict->mayokeItem1 = m_Charms[0].item, m_Dict->mayokeItem1_shadow = m_Charms[0].shadow, m_Dict->mayokeNameLabel1 = m_Charms[0].name, m_Dict->mayokeNameLabel1_close = m_Charms[0].closed;
        m_Dict->mayokeItem2 = m_Charms[1].item, m_Dict->mayokeItem2_shadow = m_Charms[1].shadow, m_Dict->mayokeNameLabel2 = m_Charms[1].name, m_Dict->mayokeNameLabel2_close = m_Charms[1].closed;
        m_Dict->mayokeItem3 = m_Charms[2].item, m_Dict->mayokeItem3_shadow = m_Charms[2].shadow, m_Dict->mayokeNameLabel3 = m_Charms[2].name, m_Dict->mayokeNameLabel3_close = m_Charms[2].closed;
        m_Dict->mayokeItem4 = m_Charms[3].item, m_Dict->mayokeItem4_shadow = m_Charms[3].shadow, m_Dict->mayokeNameLabel4 = m_Charms[3].name, m_Dict->mayokeNameLabel4_close = m_Charms[3].closed;
        m_Dict->mayokeItem5 = m_Charms[4].item, m_Dict->mayokeItem5_shadow = m_Charms[4].shadow, m_Dict->mayokeNameLabel5 = m_Charms[4].name, m_Dict->mayokeNameLabel5_close = m_Charms[4].closed;
        m_Dict->mayokeItem6 = m_Charms[5].item, m_Dict->mayokeItem6_shadow = m_Charms[5].shadow, m_Dict->mayokeNameLabel6 = m_Charms[5].name, m_Dict->mayokeNameLabel6_close = m_Charms[5].closed;
        KE::GameObject_SetActive(m_Screen, true);
        liveengine::RunFrames(1);
    }
    void TearDown() override
    {
        UICamera_Statics()->fallThrough = nullptr;
        GhostRoom::TearDown();
    }

    void Meet(std::initializer_list<int32_t> ids)
    {
        for (int32_t id : ids)
            TalvexList_Add(Data()->debutGhostIds, id);
    }
    static std::string Text(UILabel* label) { return TalvexStringToUtf8(UILabel_get_text(label)); }
    static std::string Text(KE::GameObject* plate) { return MeshTexts()[KE::Object_GetInstanceID(KE::GameObject_GetComponent<KE::TextMesh>(plate))]; }
    static KE::GameObject* Find(const std::string& name) { return KE::GameObject_Find(TalvexStringNew(name.c_str())); }
    static KE::Transform* Slot(int n)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "Dslot%02d", n);
        return KE::GameObject_get_transform(Find(name));
    }
    float CameraX() { return KE::Transform_get_localPosition(KE::GameObject_get_transform(m_Dict->dictCamera)).x; }
    static bool Shown(KE::GameObject* object) { return KE::GameObject_get_activeSelf(object); }

    // A press at x 300, a last drag step `diff` pixels to the left, the press held `held`
    // seconds, the release.
    void Swipe(float diff, float held)
    {
        UICamera_Statics()->fallThrough = m_Screen;
        UICamera_Statics()->lastTouchPosition = KE::Vector2{300.0f, 200.0f};
        m_Dict->OnPress(true);
        UICamera_Statics()->lastTouchPosition = KE::Vector2{300.0f - diff, 200.0f};
        m_Dict->OnDrag(KE::Vector2{-diff, 0.0f});
        m_Dict->flickTime = held;
        m_Dict->OnPress(false);
    }

    struct Charm
    {
        KE::GameObject *item, *shadow, *name, *closed;
    };
    InternalCallDoubles m_Doubles;
    UIDict* m_Dict = nullptr;
    KE::GameObject* m_Screen = nullptr;
    KE::GameObject* m_Anchor = nullptr;
    KE::Camera* m_Camera = nullptr;
    Charm m_Charms[6] = {};
};

// The share of the 36 entries met, to one decimal, in the shortest text of its float value.
TEST_F(Dictionary, TheRateHasOneDecimal)
{
    const struct
    {
        int32_t met;
        const char* text;
    } cases[] = {{0, "0%"}, {1, "2.8%"}, {3, "8.3%"}, {9, "25%"}, {35, "97.2%"}, {36, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, TalvexStringToUtf8(UIDict::rateText(c.met))) << c.met;
}

// Three met ghosts (2, 5 and the ending's entry 36, which has no master record here): every
// slot gets its number plate and name plate, the met ones with a record their names and models
// in the prefab's pose under the slot; slot 36 stays unmet and no exception stops the loop; a
// later reload leaves one of each under every slot, a ghost met since then named and shown, and
// a plate moved off its place put back.
TEST_F(Dictionary, TheReloadFillsEverySlotOnce)
{
    Meet({2, 5, 36});
    m_Dict->ghostDictReload();
    EXPECT_EQ("8.3%", Text(m_Dict->compText));
    for (int n = 1; n <= 36; ++n)
    {
        KE::GameObject* number = Find("DictNumber" + std::to_string(n));
        KE::GameObject* name = Find("DictName" + std::to_string(n));
        ASSERT_NE(nullptr, number) << n;
        ASSERT_NE(nullptr, name) << n;
        EXPECT_EQ(Slot(n), KE::Transform_get_parent(KE::GameObject_get_transform(number)));
        char expected[8];
        std::snprintf(expected, sizeof(expected), "No.%03d", n);
        EXPECT_EQ(expected, Text(number));
        const bool named = n == 2 || n == 5;
        EXPECT_EQ(named ? "Name " + std::to_string(n) : std::string("???"), Text(name)) << n;
        EXPECT_EQ(named, Find("DictModel" + std::to_string(n)) != nullptr) << n;
    }
    const KE::Vector3 plate = KE::Transform_get_localPosition(KE::GameObject_get_transform(Find("DictNumber4")));
    EXPECT_FLOAT_EQ(2.0f, plate.x);
    EXPECT_FLOAT_EQ(2.5f, plate.y);
    KE::Transform* model = KE::GameObject_get_transform(Find("DictModel5"));
    EXPECT_EQ(Slot(5), KE::Transform_get_parent(model));
    EXPECT_FLOAT_EQ(0.5f, KE::Transform_get_localPosition(model).x);
    EXPECT_FLOAT_EQ(2.0f, KE::Transform_get_localScale(model).y);
    EXPECT_FALSE(Shown(m_Dict->bouqut));

    Meet({7});
    KE::Transform_set_localPosition(KE::GameObject_get_transform(Find("DictName7")), KE::Vector3{9.0f, 9.0f, 9.0f});
    liveengine::RunFrames(1);
    m_Dict->ghostDictReload();
    liveengine::RunFrames(1);
    EXPECT_EQ("11.1%", Text(m_Dict->compText));
    EXPECT_EQ("Name 7", Text(Find("DictName7")));
    EXPECT_EQ("Name 2", Text(Find("DictName2")));
    EXPECT_EQ("No.007", Text(Find("DictNumber7")));
    EXPECT_NE(nullptr, Find("DictModel7"));
    EXPECT_FLOAT_EQ(1.0f, KE::Transform_get_localPosition(KE::GameObject_get_transform(Find("DictName7"))).x);
    for (int n = 1; n <= 36; ++n)
    {
        const int expected = n == 2 || n == 5 || n == 7 ? 3 : 2;
        EXPECT_EQ(expected, KE::Transform_get_childCount(Slot(n))) << n;
    }
}

// The first reload also removes what an earlier screen left under the plates' names; a later
// one removes what it made even when a plate was destroyed elsewhere in between.
TEST_F(Dictionary, TheReloadRemovesWhatWasLeftAndWhatItMade)
{
    Meet({4});
    KE::GameObject* left = Make("DictName4");
    KE::Transform_set_parent(KE::GameObject_get_transform(left), Slot(4));
    m_Dict->ghostDictReload();
    liveengine::RunFrames(1);
    EXPECT_FALSE(KE::Object_op_Implicit(left));
    EXPECT_EQ(3, KE::Transform_get_childCount(Slot(4)));

    KE::Object_DestroyImmediate(Find("DictNumber3"));
    m_Dict->ghostDictReload();
    liveengine::RunFrames(1);
    for (int n : {3, 4, 5})
        EXPECT_EQ(n == 4 ? 3 : 2, KE::Transform_get_childCount(Slot(n))) << n;
    EXPECT_EQ("No.003", Text(Find("DictNumber3")));
}

// With the master table's record 36 the ending's entry shows its model and the bouquet.
TEST_F(Dictionary, TheEndingsEntryShowsTheBouquet)
{
    SetMasters<GhostData>(DictTable(36));
    Meet({36});
    m_Dict->ghostDictReload();
    EXPECT_EQ("Name 36", Text(Find("DictName36")));
    EXPECT_NE(nullptr, Find("DictModel36"));
    EXPECT_TRUE(Shown(m_Dict->bouqut));
}

// Charm k shows from its level on (4, 9, 14, 19, 25, 31); the others stay as they were.
TEST_F(Dictionary, TheCharmsUnlockByLevel)
{
    const struct
    {
        int32_t level;
        int unlocked;
    } cases[] = {{3, 0}, {4, 1}, {30, 5}, {31, 6}};
    for (const auto& c : cases)
    {
        Data()->level = c.level;
        m_Dict->setMayokeMode();
        for (int k = 0; k < 6; ++k)
        {
            const bool open = k < c.unlocked;
            EXPECT_EQ(open, Shown(m_Charms[k].item)) << "level " << c.level << " charm " << k + 1;
            EXPECT_EQ(!open, Shown(m_Charms[k].shadow));
            EXPECT_EQ(open, Shown(m_Charms[k].name));
            EXPECT_EQ(!open, Shown(m_Charms[k].closed));
        }
    }
    EXPECT_EQ(kDictModeCharms, m_Dict->dictMode);
    EXPECT_FLOAT_EQ(-12.9364f, CameraX());
}

// The tab of the list shown is drawn on top and lit, the other below and dimmed.
TEST_F(Dictionary, TheActiveTabStandsOut)
{
    UISprite* ghosts = KE::GameObject_AddComponent<UISprite>(Make(GameNames::kObjectDictGhostTabSprite));
    UISprite* charms = KE::GameObject_AddComponent<UISprite>(Make(GameNames::kObjectDictMayokeTabSprite));
    auto brightness = [](UISprite* tab) {
        const KE::Color c = UIWidget_get_color(tab);
        return (c.r + c.g + c.b) * c.a;
    };
    for (bool charmList : {true, false, true})
    {
        (m_Dict->*(charmList ? &UIDict::setMayokeMode : &UIDict::setGhostMode))();
        UISprite* active = charmList ? charms : ghosts;
        UISprite* other = charmList ? ghosts : charms;
        EXPECT_EQ(501, UIWidget_get_depth(active));
        EXPECT_EQ(500, UIWidget_get_depth(other));
        EXPECT_GT(brightness(active), brightness(other) + 0.5f) << (charmList ? "charms" : "ghosts");
    }
}

// A release snaps to the nearest page; within 0.3 s with a last step over 5 pixels it flicks
// one page on (step to the left) or back (to the right); the pages stay in 1 to 6 and the
// arrows follow.
TEST_F(Dictionary, ReleasesSnapAndFlicksTurnPages)
{
    const struct
    {
        int32_t from;
        float diff;
        float held;
        int32_t page;
    } cases[] = {{3, 6.0f, 0.29f, 4}, {3, 6.0f, 0.3f, 3}, {3, -6.0f, 0.29f, 2}, {3, 5.0f, 0.1f, 3},
                 {1, -6.0f, 0.1f, 1}, {6, 6.0f, 0.1f, 6}, {5, 6.0f, 0.1f, 6}};
    for (const auto& c : cases)
    {
        m_Dict->page = c.from;
        m_Dict->setGhostMode();
        EXPECT_FLOAT_EQ(-11.87f + 10.0f * float(c.from - 1), CameraX());
        Swipe(c.diff, c.held);
        EXPECT_EQ(c.page, m_Dict->page) << "from " << c.from << " diff " << c.diff << " after " << c.held;
        EXPECT_NEAR(-11.87f + 10.0f * float(c.page - 1), m_Dict->goalX, 1e-4f);
        EXPECT_EQ(c.page > 1, Shown(m_Dict->DictArrowL));
        EXPECT_EQ(c.page < 6, Shown(m_Dict->DictArrowR));
    }
    // A short last step restarts the flick timer.
    UICamera_Statics()->lastTouchPosition = KE::Vector2{300.0f, 200.0f};
    m_Dict->OnPress(true);
    m_Dict->flickTime = 0.2f;
    UICamera_Statics()->lastTouchPosition = KE::Vector2{295.0f, 200.0f};
    m_Dict->OnDrag(KE::Vector2{-5.0f, 0.0f});
    EXPECT_FLOAT_EQ(0.0f, m_Dict->flickTime);
    EXPECT_FALSE(m_Dict->flicking);
    m_Dict->OnPress(false);
    // The charm list keeps the same bounds; the camera glides to each page once released, and
    // the next release counts from where it is.
    m_Dict->setMayokeMode();
    for (int i = 0; i < 7; ++i)
    {
        Swipe(6.0f, 0.1f);
        liveengine::RunFrames(80);
        EXPECT_NEAR(-12.9364f + 0.9f * float(m_Dict->page - 1), CameraX(), 0.01f);
    }
    EXPECT_EQ(6, m_Dict->page);
}

// A tap on a met ghost's slot opens its detail: the model under the anchor in its prefab pose
// (ghost 22 1.5 further along -x), the title, points, count and description; the camera on the
// detail stage; the ghost list comes back on its page. Unmet slots do nothing, and the ending's
// entry shows the fixed count text.
TEST_F(Dictionary, ATapOnAMetSlotOpensItsDetail)
{
    SetMasters<GhostData>(DictTable(36));
    Meet({22, 36});
    TalvexArraySet(Data()->ghostCount, 21, 4);
    m_Dict->page = 4;
    m_Dict->setGhostMode();
    m_Dict->ghostDictReload();
    liveengine::RunFrames(1);
    const auto tapOn = [this](int n) {
        const KE::Vector3 at = KE::Transform_get_position(Slot(n));
        const KE::Vector3 screen = KE::Camera_WorldToScreenPoint(m_Camera, at);
        GetInputManager().SetMousePosition(Vector2f(screen.x, screen.y));
        m_Dict->OnClick();
    };
    tapOn(21);
    EXPECT_EQ(kDictModeGhosts, m_Dict->dictMode) << "ghost 21 is unmet";
    tapOn(22);
    ASSERT_EQ(kDictModeDetail, m_Dict->dictMode);
    KE::GameObject* model = Find(GameNames::kDictDetailModel);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(KE::GameObject_get_transform(m_Anchor), KE::Transform_get_parent(KE::GameObject_get_transform(model)));
    EXPECT_FLOAT_EQ(-1.0f, KE::Transform_get_localPosition(KE::GameObject_get_transform(model)).x);
    EXPECT_EQ("No.22  Name 22", Text(m_Dict->detailTitleLabel));
    EXPECT_EQ("220", Text(m_Dict->pointLabel));
    EXPECT_EQ("4", Text(m_Dict->countLabel));
    EXPECT_EQ("About 22", Text(m_Dict->descriptionLabel));
    EXPECT_FLOAT_EQ(-50.0f, CameraX());
    EXPECT_FALSE(Shown(m_Dict->DictArrowL));
    EXPECT_FALSE(Shown(m_Dict->DictArrowR));
    liveengine::RunFrames(5);
    EXPECT_FLOAT_EQ(-50.0f, CameraX()) << "no glide in the detail view";

    m_Dict->setGhostDetailMode(36);
    liveengine::RunFrames(1);
    EXPECT_EQ("-", Text(m_Dict->countLabel));
    EXPECT_EQ(0.5f, KE::Transform_get_localPosition(KE::GameObject_get_transform(Find(GameNames::kDictDetailModel))).x) << "the earlier model is gone";

    m_Dict->setGhostMode();
    EXPECT_EQ(4, m_Dict->page);
    EXPECT_FLOAT_EQ(-11.87f + 30.0f, CameraX());
}

// A met slot whose ghost the table lacks (36 here) opens no detail: the list stays with its tabs
// and arrows, the camera on its page, one line says why, and the next swipe still turns a page.
TEST_F(Dictionary, AMetSlotWithoutARecordKeepsTheList)
{
    KE::GameObject* root = Make(GameNames::kObjectDictRoot);
    KE::Transform_set_parent(KE::GameObject_get_transform(root), KE::GameObject_get_transform(m_Screen));
    std::map<std::string, KE::GameObject*> parts;
    for (const char* name : {GameNames::kDictGhostTab, GameNames::kDictMayokeTab, GameNames::kDictGhostGroup, GameNames::kDictDetailGroup})
    {
        parts[name] = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(parts[name]), KE::GameObject_get_transform(root));
    }
    Meet({35, 36});
    m_Dict->page = 6;
    m_Dict->setGhostMode();
    m_Dict->ghostDictReload();
    liveengine::RunFrames(1);
    KE::GameObject_SetActive(m_Dict->DictArrowL, true);
    KE::GameObject_SetActive(m_Dict->DictArrowR, false);
    const KE::Vector3 at = KE::Camera_WorldToScreenPoint(m_Camera, KE::Transform_get_position(Slot(36)));
    GetInputManager().SetMousePosition(Vector2f(at.x, at.y));
    ConsoleCapture console;
    m_Dict->OnClick();
    EXPECT_NE(std::string::npos, console.Text().find("UIDict: tapped Dslot36")) << "the tap reached slot 36\n" << console.Text();
    EXPECT_EQ(kDictModeGhosts, m_Dict->dictMode);
    EXPECT_TRUE(Shown(parts[GameNames::kDictGhostTab]));
    EXPECT_TRUE(Shown(parts[GameNames::kDictMayokeTab]));
    EXPECT_FALSE(Shown(parts[GameNames::kDictDetailGroup]));
    EXPECT_TRUE(Shown(m_Dict->DictArrowL));
    EXPECT_FALSE(Shown(m_Dict->DictArrowR));
    EXPECT_FLOAT_EQ(-11.87f + 50.0f, CameraX());
    EXPECT_EQ(nullptr, Find(GameNames::kDictDetailModel));
    const std::string line = "UIDict: no detail for ghost 36: the ghost table has no record of it";
    const size_t first = console.Text().find(line);
    EXPECT_NE(std::string::npos, first) << console.Text();
    EXPECT_EQ(std::string::npos, console.Text().find(line, first + 1)) << "one line";
    EXPECT_EQ(std::string::npos, console.Text().find("UIDict: detail of")) << console.Text();
    Swipe(-6.0f, 0.1f);
    EXPECT_EQ(5, m_Dict->page) << "the list still pages";
}
} // namespace dicttest
