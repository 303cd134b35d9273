/*
 * Runs the ghost dictionary by moving one camera over lists laid out in the scene. setGhostMode
 * and setMayokeMode set the start x, page distance and drag speed; OnDrag then shifts the camera,
 * OnPress turns its place on release into a page and a goal, and Update glides there while nothing
 * is touching. ghostDictReload rebuilds the plates and models under the slots from the stored list
 * of met ghosts, reusing names made once. A tap goes through OnClick to setGhostDetailMode, whose
 * mode stops the list handlers until a list mode is set again.
 */
#include "game/UIDict.h"
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <iterator>
#include <utility>
#include "game/GameNames.h"
#include "game/Masters.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kDictPages = 6;
// In seconds: a release sooner than this after the press, or after the last slow drag step, can
// still count as a flick.
constexpr float kDictFlickLimit = 0.3f;
// In pixels per drag call: a step must be larger than this to count as fast.
constexpr float kDictFlickStep = 5.0f;
// Caps the glide in Update, in units a second, so a long way to the goal does not become a jump.
constexpr float kDictGlideMaxSpeed = 30.0f;
constexpr int32_t kDictTabBelow = 500;
// Dict_TabDepths also picks the colour by comparing with this depth, so the two depths must
// differ.
constexpr int32_t kDictTabAbove = 501;
// The charms' unlocking levels (charm k at index k - 1).
constexpr int32_t kDictCharmLevels[6] = {4, 9, 14, 19, 25, 31};
// Ghost 22's model stands this much further along x in the detail view.
constexpr int32_t kDictShiftedGhost = 22;
constexpr float kDictShiftedGhostOffset = -1.5f;
constexpr int32_t kDictEndingEntry = 36;

// A missing parent or child is passed over, so a screen without one of the named parts still gets
// the rest of its set-up.
void Dict_ShowChild(KE::Transform* parent, const char* name, bool shown)
{
    KE::Transform* child = parent != nullptr ? parent->Find(name) : nullptr;
    if (child != nullptr)
        child->gameObject()->SetActive(shown);
}

void Dict_Show(KE::GameObject* object, bool shown)
{
    if (KE::Alive(object))
        object->SetActive(shown);
}

// The active tab is drawn on top and lit, the other dimmed: the tabs lie side by side, so the
// depth alone would not tell a player which list is shown.
const KE::Color kDictTabLit{0.5f, 0.42f, 0.78f, 1.0f};
const KE::Color kDictTabDim{0.2f, 0.2f, 0.27f, 0.9f};

void Dict_TabDepths(int32_t ghostTab, int32_t charmTab)
{
    const std::pair<const char*, int32_t> tabs[] = {{GameNames::kObjectDictGhostTabSprite, ghostTab}, {GameNames::kObjectDictMayokeTabSprite, charmTab}};
    for (const auto& [name, depth] : tabs)
    {
        // The tabs are found by name across the scene; one that is missing, destroyed or without a
        // sprite does not stop the other.
        KE::GameObject* holder = KE::GameObject::Find(name);
        UISprite* sprite = KE::Alive(holder) ? holder->GetComponent<UISprite>() : nullptr;
        if (sprite == nullptr)
            continue;
        sprite->set_depth(depth);
        sprite->set_color(depth == kDictTabAbove ? kDictTabLit : kDictTabDim);
    }
}

void Dict_DestroyNamed(TalvexString* name)
{
    KE::GameObject* found = KE::GameObject::Find(name);
    if (KE::Alive(found))
        KE::Object::Destroy(found);
}

// The prefix and the number (at least `digits` of them, zero-padded) as one string: the
// reload makes a few hundred of these, and one allocation each keeps it quick.
TalvexString* Dict_Named(const char* prefix, int32_t id, int digits = 1)
{
    // Digits come out lowest first and are read back in reverse below: 7 with three digits is
    // stored as 7, 0, 0 and gives 007. The minimum of one digit makes 0 come out as 0 rather than
    // as nothing. Widening to 64 bits before the sign change keeps the lowest 32-bit value from
    // overflowing.
    char digitsText[12];
    int length = 0;
    for (uint32_t rest = uint32_t(id < 0 ? -int64_t(id) : id); rest != 0 || length < digits; rest /= 10)
        digitsText[length++] = char('0' + rest % 10);
    // The prefixes are short ASCII: the units are written straight into a buffer on the stack,
    // with no UTF-8 to decode.
    char16_t text[64];
    // A prefix of 48 characters, a sign and ten digits take 59 of the 64 units.
    int32_t size = 0;
    for (const char* c = prefix; *c != '\0'; ++c)
    {
        // A 49th prefix character sends the work to the general string join; the inner call has an
        // empty prefix, so it cannot come back here.
        if (size == 48)
            return TalvexStr(prefix, Dict_Named("", id, digits));
        text[size++] = char16_t(static_cast<unsigned char>(*c));
    }
    if (id < 0)
        text[size++] = u'-';
    while (length > 0)
        text[size++] = char16_t(digitsText[--length]);
    return TalvexStringNewUtf16(text, size);
}

// The letters of a text mesh (their mesh comes with the engine's fonts; until then the text is
// still handed over, and a refusal costs the plate its letters, not the reload).
void Dict_SetText(KE::GameObject* plate, TalvexString* text)
{
    KE::TextMesh* mesh = plate->GetComponent<KE::TextMesh>();
    if (mesh == nullptr)
        return;
    try
    {
        mesh->set_text(text);
    }
    catch (const TalvexExceptionWrapper&)
    {
        KE::Debug::Log(TalvexStr("UIDict: no letters for ", text));
    }
}

KE::GameObject* Dict_Instantiate(KE::Object* prefab)
{
    return KE::Object::Instantiate<KE::GameObject>(prefab);
}

// Under the parent with the prefab's own local pose (offset along x): parented without keeping
// the world pose, so the local one stays as it is.
void Dict_PlaceModel(KE::GameObject* model, KE::Transform* parent, float offsetX)
{
    KE::Transform* transform = model->transform();
    transform->SetParent(parent, false);
    if (offsetX != 0.0f)
    {
        KE::Vector3 position = transform->localPosition();
        position.x += offsetX;
        transform->set_localPosition(position);
    }
}

KE::GameObject* Dict_Plate(KE::Object* prefab, KE::Transform* slot, TalvexString* name, KE::Vector3 at, KE::Quaternion facing)
{
    KE::GameObject* plate = Dict_Instantiate(prefab);
    plate->set_name(name);
    KE::Transform* transform = plate->transform();
    // Parented first, so the position and rotation that follow are taken in the slot's space.
    transform->set_parent(slot);
    transform->set_localPosition(at);
    transform->set_localRotation(facing);
    return plate;
}

TalvexString* Dict_ModelPath(GhostData* record)
{
    return TalvexStr(GameNames::kDictModelFolder, record->dictPrefab);
}

constexpr const char* kDictMetLogText = "UIDict: met ";
constexpr const char* kDictNotMetLogText = "UIDict: not met ";

} // namespace

// Reads through userData, which Start and ghostDictReload fill; one of them has to run before a
// method that needs the stored data.
StoredData* UIDict::Data()
{
    return TalvexPtr(userData)->data;
}

KE::Transform* UIDict::Screen()
{
    return transform();
}

KE::Transform* UIDict::Camera()
{
    return TalvexPtr(dictCamera)->transform();
}

KE::Transform* UIDict::Root(const char* name)
{
    return Screen()->Find(name);
}

void UIDict::SetCameraPosition(KE::Vector3 at)
{
    Camera()->set_localPosition(at);
}

// Changes x alone, so the y and z chosen by the current mode survive the glide.
void UIDict::SetCameraX(float x)
{
    KE::Vector3 at = Camera()->localPosition();
    at.x = x;
    SetCameraPosition(at);
}

// The gate of OnPress, OnDrag and OnClick: a switched-off script or an open detail view ignores
// them.
bool UIDict::Handles()
{
    return enabled() && dictMode != kDictModeDetail;
}

void UIDict::ctor()
{
    // Camera x of page 1 in the two lists; a page further adds the list's page distance. With 10
    // units for the ghosts, page 6 lies at -11.87 + 5 x 10 = 38.13.
    ghostGoalX = -11.87f;
    mayokeGoalX = -12.9364f;
    page = 1;
    ghostParPage = 10.0f;
    mayokeParPage = 0.9f;
    smoothTime = 0.2f;
}

void UIDict::Start()
{
    userData = UserData::instance();
}

void UIDict::baseIFSetting()
{
    KE::Transform* header = Root(GameNames::kObjectScreenHeader);
    for (const char* child : GameNames::kScreenHeaderChildren)
    {
        // A header part is shown when its name is in the dictionary's list and hidden otherwise.
        // The names are compared by their characters, since equal literals need not share an
        // address.
        bool shown = false;
        for (const char* listed : GameNames::kDictHeaderShown)
            shown = shown || std::string_view(listed) == child;
        Dict_ShowChild(header, child, shown);
    }
    KE::Transform* root = Root(GameNames::kObjectDictRoot);
    for (const char* child : {GameNames::kDictGhostTab, GameNames::kDictMayokeTab, GameNames::kDictFrame[0], GameNames::kDictFrame[1]})
        Dict_ShowChild(root, child, true);
    Dict_Show(DictArrowL, false);
    Dict_Show(DictArrowR, true);
    KE::Transform* exchange = Root(GameNames::kObjectExchangeRoot);
    for (const char* child : GameNames::kExchangeRootChildren)
        Dict_ShowChild(exchange, child, false);
}

void UIDict::setGhostMode()
{
    dictMode = kDictModeGhosts;
    KE::Transform* root = Root(GameNames::kObjectDictRoot);
    Dict_ShowChild(root, GameNames::kDictGhostGroup, true);
    Dict_ShowChild(root, GameNames::kDictMayokeGroup, false);
    Dict_ShowChild(root, GameNames::kDictDetailGroup, false);
    Dict_ShowChild(root, GameNames::kDictGhostTab, true);
    Dict_ShowChild(root, GameNames::kDictMayokeTab, true);
    Dict_TabDepths(kDictTabAbove, kDictTabBelow);
    // This sets y and z for the ghost list and x for page 1; SetCameraX below then moves to the
    // remembered page.
    SetCameraPosition(KE::Vector3{ghostGoalX, -1.39f, -5.5454f});
    initX = ghostGoalX;
    parPage = ghostParPage;
    // The page outlives a visit to the detail view: page 3 gives -11.87 + 10 x 2 = 8.13. The
    // camera is put there at once, so Update finds no distance left to glide.
    goalX = initX + parPage * float(page - 1);
    flickSpeed = 0.2f;
    SetCameraX(goalX);
}

void UIDict::setMayokeMode()
{
    dictMode = kDictModeCharms;
    KE::Transform* root = Root(GameNames::kObjectDictRoot);
    Dict_ShowChild(root, GameNames::kDictDetailGroup, false);
    Dict_ShowChild(root, GameNames::kDictGhostGroup, false);
    Dict_ShowChild(root, GameNames::kDictMayokeGroup, true);
    Dict_ShowChild(root, GameNames::kDictGhostTab, true);
    Dict_ShowChild(root, GameNames::kDictMayokeTab, true);
    Dict_TabDepths(kDictTabBelow, kDictTabAbove);
    SetCameraPosition(KE::Vector3{mayokeGoalX, -23.0f, 7.085031f});
    goalX = initX = mayokeGoalX;
    parPage = mayokeParPage;
    // A quarter of the ghost list's drag speed; this list's pages lie 0.9 apart instead of 10.
    flickSpeed = 0.05f;
    const int32_t level = Data()->level;
    // The four arrays run in step: index k is charm k + 1 in each of them and in kDictCharmLevels.
    KE::GameObject* const items[6] = {mayokeItem1, mayokeItem2, mayokeItem3, mayokeItem4, mayokeItem5, mayokeItem6};
    KE::GameObject* const shadows[6] = {mayokeItem1_shadow, mayokeItem2_shadow, mayokeItem3_shadow,
                                        mayokeItem4_shadow, mayokeItem5_shadow, mayokeItem6_shadow};
    KE::GameObject* const names[6] = {mayokeNameLabel1, mayokeNameLabel2, mayokeNameLabel3,
                                      mayokeNameLabel4, mayokeNameLabel5, mayokeNameLabel6};
    KE::GameObject* const closed[6] = {mayokeNameLabel1_close, mayokeNameLabel2_close, mayokeNameLabel3_close,
                                       mayokeNameLabel4_close, mayokeNameLabel5_close, mayokeNameLabel6_close};
    for (int k = 0; k < 6; ++k)
    {
        // Level 14 opens charms 1 to 3, whose levels are 4, 9 and 14. A charm above the level is
        // left as it stands: nothing here closes one, so the scene has to start with it closed.
        if (level < kDictCharmLevels[k])
            continue;
        Dict_Show(items[k], true);
        Dict_Show(shadows[k], false);
        Dict_Show(names[k], true);
        Dict_Show(closed[k], false);
    }
}

TalvexString* UIDict::rateText(int32_t met)
{
    // For 17 met: 17 / 36 x 100 = 47.222..., times ten and rounded is 472, and a tenth of that
    // gives 47.2. With all 36 met the number reads 100, without a decimal.
    const double share = double(met) / double(GameNames::kDictSlotCount) * 100.0;
    // Ties to even at one decimal: the default rounding of nearbyint.
    const float rate = float(std::nearbyint(share * 10.0) / 10.0);
    // The shortest text that reads back as the same single-precision value.
    char text[64];
    // to_chars writes no terminating zero and does not follow the locale, so the decimal sign is a
    // point and the string is cut at written.ptr.
    const std::to_chars_result written = std::to_chars(text, text + 32, rate);
    std::string out(text, written.ptr);
    out += GameNames::kDictRateSuffix;
    return TalvexStringNew(out.c_str());
}

namespace
{
// Columns of reloadNames, one row of nine per slot. MakeReloadNames fills the first seven for
// good; ReloadModelPath keeps the last two. A new column has to stand before the count, which is
// the row's length.
enum DictReloadName
{
    kDictNumberPlateName,
    kDictModelName,
    kDictNamePlateName,
    kDictSlotName,
    kDictNumberText,
    kDictMetLog,
    kDictNotMetLog,
    // The model path, and the prefab name it was made from (a changed master record makes it
    // again).
    kDictModelPath,
    kDictModelPathSource,
    kDictReloadNameCount
};
// Of the objects a reload makes for one slot, in the order they are removed.
enum DictReloadMade
{
    kDictMadeNumberPlate,
    kDictMadeModel,
    kDictMadeNamePlate,
    kDictMadeCount
};

} // namespace

TalvexString* UIDict::ReloadName(int32_t id, int32_t which)
{
    // The id counts from 1: id 2 with kDictSlotName is 1 x 9 + 3, entry 12. MakeReloadNames must
    // have run, and an id outside the slots has no row.
    return TalvexArrayGet(reloadNames, intptr_t(id - 1) * kDictReloadNameCount + which);
}

// Every name and number text of the reload, made on the first one: they never change.
void UIDict::MakeReloadNames()
{
    if (reloadNames != nullptr)
        return;
    TalvexArrayOf<TalvexString*>* names = TalvexArrayNewOf<TalvexString*>(size_t(GameNames::kDictSlotCount) * kDictReloadNameCount);
    for (int32_t id = 1; id <= GameNames::kDictSlotCount; ++id)
    {
        const intptr_t at = intptr_t(id - 1) * kDictReloadNameCount;
        TalvexArraySet(names, at + kDictNumberPlateName, Dict_Named(GameNames::kDictNumberPlatePrefix, id));
        TalvexArraySet(names, at + kDictModelName, Dict_Named(GameNames::kDictModelPrefix, id));
        TalvexArraySet(names, at + kDictNamePlateName, Dict_Named(GameNames::kDictNamePlatePrefix, id));
        // Two digits here and three in the number text: slot 7 is looked up with 07 and labelled
        // with 007.
        TalvexArraySet(names, at + kDictSlotName, Dict_Named(GameNames::kDictSlotPrefix, id, 2));
        TalvexArraySet(names, at + kDictNumberText, Dict_Named(GameNames::kDictNumberPrefix, id, 3));
        TalvexArraySet(names, at + kDictMetLog, Dict_Named(kDictMetLogText, id));
        TalvexArraySet(names, at + kDictNotMetLog, Dict_Named(kDictNotMetLogText, id));
    }
    // Stored once it is full, so a failure midway leaves reloadNames null and the next call begins
    // again.
    reloadNames = names;
}

// The slot's model path, made again only when its record names another prefab.
TalvexString* UIDict::ReloadModelPath(int32_t id, GhostData* record)
{
    const intptr_t at = intptr_t(id - 1) * kDictReloadNameCount;
    TalvexString* source = TalvexArrayGet(reloadNames, at + kDictModelPathSource);
    // A first call finds no source and makes the path. A record without a prefab name makes it
    // anew on each call, as there is nothing to compare.
    if (source == nullptr || record->dictPrefab == nullptr || !source->Equals(record->dictPrefab))
    {
        // Path before source: if making the path throws, the source is unchanged and the next call
        // tries again.
        TalvexArraySet(reloadNames, at + kDictModelPath, Dict_ModelPath(record));
        TalvexArraySet(reloadNames, at + kDictModelPathSource, record->dictPrefab);
    }
    return TalvexArrayGet(reloadNames, at + kDictModelPath);
}

void UIDict::Remember(int32_t id, int32_t which, KE::GameObject* made)
{
    // RemoveLastReload makes this array on the first reload, so it has to run before the first
    // object is remembered.
    TalvexArraySet(reloadMade, intptr_t(id - 1) * kDictMadeCount + which, made);
}

// Removes the plates and models the last reload made. This screen's first reload has no record
// of them: what an earlier screen left is found by name, as a missing one is skipped.
void UIDict::RemoveLastReload()
{
    TalvexArrayOf<KE::GameObject*>* made = reloadMade;
    if (made == nullptr)
    {
        // The names come from reloadNames, which is why MakeReloadNames goes before this in the
        // reload.
        for (int32_t id = 1; id <= GameNames::kDictSlotCount; ++id)
            for (DictReloadName which : {kDictNumberPlateName, kDictModelName, kDictNamePlateName})
                Dict_DestroyNamed(ReloadName(id, which));
        reloadMade = TalvexArrayNewOf<KE::GameObject*>(size_t(GameNames::kDictSlotCount) * kDictMadeCount);
        return;
    }
    for (uintptr_t i = 0; i < made->length; ++i)
    {
        KE::GameObject* object = TalvexArrayGet(made, intptr_t(i));
        if (object == nullptr)
            continue;
        // One destroyed elsewhere since is gone already.
        if (KE::Alive(object))
            KE::Object::Destroy(object);
        // Cleared, since a slot may get no new object this time and a later reload would otherwise
        // meet the old one again.
        TalvexArraySet(made, intptr_t(i), static_cast<KE::GameObject*>(nullptr));
    }
}

void UIDict::ghostDictReload()
{
    // Fetched again here, so the reload does not depend on Start having run.
    userData = UserData::instance();
    MakeReloadNames();
    // The old objects go before new ones are made under the same names; on a first reload, the
    // search by name could otherwise hit the new ones.
    RemoveLastReload();
    TalvexList<int32_t>* met = Data()->debutGhostIds;
    // No list means nothing met, and the rate becomes 0.
    const int32_t count = met != nullptr ? met->Count() : 0;
    KE::Debug::Log(TalvexStr("UIDict: ghosts met ", count));
    TalvexString* rate = rateText(count);
    KE::Debug::Log(TalvexStr("UIDict: rate ", rate));
    compText->set_text(rate);
    KE::Object* textPrefab = KE::Resources::Load(GameNames::kDictTextPrefab);
    // The plates face the camera, turned half about y.
    const KE::Quaternion facing = KE::Quaternion::Euler(0.0f, -180.0f, 0.0f);
    for (int32_t n = 1; n <= GameNames::kDictSlotCount; ++n)
    {
        TalvexString* slotName = ReloadName(n, kDictSlotName);
        KE::GameObject* slotObject = KE::GameObject::Find(slotName);
        // Without the text prefab the loop still runs and logs the slots; a slot missing from the
        // scene costs that slot alone.
        if (!KE::Alive(slotObject) || textPrefab == nullptr)
        {
            KE::Debug::Log(TalvexStr("UIDict: no slot or text prefab for ", slotName));
            continue;
        }
        KE::Transform* slot = slotObject->transform();
        GhostData* record = GhostData::MasterByID(n);
        KE::GameObject* number = Dict_Plate(textPrefab, slot, ReloadName(n, kDictNumberPlateName), KE::Vector3{2.0f, 2.5f, 0.0f}, facing);
        // Remembered before the text is set: if that throws something Dict_SetText does not catch,
        // the next reload can still remove the plate.
        Remember(n, kDictMadeNumberPlate, number);
        Dict_SetText(number, ReloadName(n, kDictNumberText));
        KE::GameObject* name = Dict_Plate(textPrefab, slot, ReloadName(n, kDictNamePlateName), KE::Vector3{1.0f, -0.2f, 1.0f}, facing);
        Remember(n, kDictMadeNamePlate, name);
        // A slot without its master record stays unmet.
        if (record == nullptr || !isDebutGhost(n))
        {
            Dict_SetText(name, TalvexStringNew(GameNames::kDictUnmetText));
            continue;
        }
        Dict_SetText(name, record->name);
        KE::Object* prefab = KE::Resources::Load(ReloadModelPath(n, record));
        // A met ghost whose prefab does not load keeps its number and name plates.
        if (prefab == nullptr)
            continue;
        KE::GameObject* model = Dict_Instantiate(prefab);
        Dict_PlaceModel(model, slot, 0.0f);
        model->set_name(ReloadName(n, kDictModelName));
        Remember(n, kDictMadeModel, model);
        // Reached when entry 36 is met and its model has loaded; nothing in the reload hides the
        // object again.
        if (n == kDictEndingEntry)
            Dict_Show(bouqut, true);
    }
}

bool UIDict::isDebutGhost(int32_t id)
{
    // No list means not met. OnClick can pass 0 here, and the prepared log texts cover ids 1 to
    // 36, so other ids get a text made on the spot.
    TalvexList<int32_t>* met = Data()->debutGhostIds;
    const bool known = met != nullptr && met->Contains(id);
    // The reload's slots log the texts it made once.
    if (reloadNames != nullptr && id >= 1 && id <= GameNames::kDictSlotCount)
        KE::Debug::Log(ReloadName(id, known ? kDictMetLog : kDictNotMetLog));
    else
        KE::Debug::Log(Dict_Named(known ? kDictMetLogText : kDictNotMetLogText, id));
    return known;
}

bool UIDict::isDebutMayoke()
{
    return true;
}

void UIDict::setGhostDetailMode(int32_t id)
{
    // The record first: a slot met without one has nothing to show, and the list stays as it
    // is (an empty detail view would hold the screen until a tab is pressed).
    GhostData* record = GhostData::MasterByID(id);
    if (record == nullptr)
    {
        KE::Debug::Log(TalvexStr("UIDict: no detail for ghost ", id, ": the ghost table has no record of it"));
        return;
    }
    KE::Transform* root = Root(GameNames::kObjectDictRoot);
    Dict_ShowChild(root, GameNames::kDictGhostTab, false);
    Dict_ShowChild(root, GameNames::kDictMayokeTab, false);
    Dict_Show(DictArrowL, false);
    Dict_Show(DictArrowR, false);
    Dict_ShowChild(root, GameNames::kDictDetailGroup, true);
    // The detail model of the last visit is found by its fixed name and removed, so that two do
    // not stand at the anchor.
    Dict_DestroyNamed(TalvexStringNew(GameNames::kDictDetailModel));
    // From here Handles refuses input and Update returns early, so the glide cannot pull the
    // camera off the position set at the end.
    dictMode = kDictModeDetail;
    KE::Debug::Log(TalvexStr("UIDict: detail of ", id));
    KE::Object* prefab = KE::Resources::Load(Dict_ModelPath(record));
    KE::GameObject* anchor = KE::GameObject::Find(GameNames::kObjectDictDetailAnchor);
    // Without a prefab or an anchor the view opens with its texts alone.
    if (prefab != nullptr && KE::Alive(anchor))
    {
        KE::GameObject* model = Dict_Instantiate(prefab);
        Dict_PlaceModel(model, anchor->transform(), id == kDictShiftedGhost ? kDictShiftedGhostOffset : 0.0f);
        model->set_name(GameNames::kDictDetailModel);
    }
    detailTitleLabel->set_text(TalvexStr(GameNames::kDictNumberPrefix, id, GameNames::kDictSeparator, record->name));
    descriptionLabel->set_text(record->desc);
    pointLabel->set_text(TalvexStr(record->heart));
    TalvexArrayOf<int32_t>* counts = Data()->ghostCount;
    // The counts start at ghost 1, so ghost 5 reads entry 4. Entry 36, a missing array or one too
    // short for the id gets the fixed text instead.
    const bool counted = id < kDictEndingEntry && counts != nullptr && intptr_t(id - 1) < intptr_t(counts->length);
    countLabel->set_text(counted ? TalvexStr(TalvexArrayGet(counts, id - 1)) : TalvexStringNew(GameNames::kDictEndingCount));
    SetCameraPosition(KE::Vector3{-50.0f, -23.0f, 0.0f});
}

void UIDict::OnClick()
{
    if (!Handles())
        return;
    const KE::Ray ray = TalvexPtr(dictCamera)->GetComponent<KE::Camera>()->ScreenPointToRay(KE::Input::mousePosition());
    KE::RaycastHit hit{};
    if (!KE::Physics::Raycast(ray, hit))
        return;
    TalvexString* name = hit.collider()->gameObject()->name();
    KE::Debug::Log(TalvexStr("UIDict: tapped ", name));
    // The characters past the prefix's length are read as the id, so 07 gives 7; when they are not
    // a number the tap ends here.
    const int32_t prefixLength = int32_t(std::char_traits<char>::length(GameNames::kDictSlotPrefix));
    int32_t id = 0;
    if (name->Contains(GameNames::kDictSlotPrefix) && name->Length() > prefixLength &&
        !TalvexInt32_TryParse(name->Substring(prefixLength), id))
        return;
    if (isDebutGhost(id))
        setGhostDetailMode(id);
}

void UIDict::OnPress(bool isPressed)
{
    if (!Handles())
        return;
    // While set, Update leaves the camera to the finger; the release lets it glide again.
    touching = isPressed;
    // posX holds a touch position during a press and the camera's x between presses, where Update
    // writes it. Setting it here keeps the first drag step from mixing the two.
    posX = UICamera::lastTouchPosition().x;
    if (isPressed)
    {
        flickTime = 0.0f;
        return;
    }
    KE::Debug::Log(TalvexStr("UIDict: released after ", flickTime));
    const float x = Camera()->localPosition().x;
    // The page nearest to where the camera was let go: ghosts at x = 9.13 give (-11.87 - 9.13) /
    // 10 - 1 = -3.1, rounded -3, so page 3.
    page = -KE::Mathf::RoundToInt((initX - x) / parPage - 1.0f);
    if (flickTime < kDictFlickLimit && flicking)
    {
        // diff is positive when the finger moved left, which leads to the next page: the page 3
        // above becomes 4.
        page += diff > 0.0f ? 1 : -1;
        KE::Debug::Log("UIDict: flick");
    }
    else
        KE::Debug::Log("UIDict: release");
    flicking = false;
    // A flick past either end lands back on the end page, with the arrow on that side hidden.
    if (page <= 1)
    {
        page = 1;
        Dict_Show(DictArrowL, false);
        Dict_Show(DictArrowR, true);
    }
    else
    {
        Dict_Show(DictArrowL, true);
        if (page >= kDictPages)
        {
            page = kDictPages;
            Dict_Show(DictArrowR, false);
        }
        else
            Dict_Show(DictArrowR, true);
    }
    goalX = initX + parPage * float(page - 1);
    KE::Debug::Log(TalvexStr("UIDict: page ", page));
    flickTime = 0.0f;
}

void UIDict::OnDrag(KE::Vector2)
{
    // With nothing under the finger, a drag still counts as long as the kit has a live
    // fall-through object.
    if (!Handles() || (UICamera::hoveredObject() == nullptr && !KE::Alive(UICamera::fallThrough())))
        return;
    const float touchX = UICamera::lastTouchPosition().x;
    diff = posX - touchX;
    const KE::Vector3 right = Screen()->right();
    // For 20 pixels in a frame of 1/30 second the ghost list moves 20 / 30 x 0.2, about 0.13
    // units.
    const float step = diff * KE::Time::deltaTime() * flickSpeed;
    Camera()->Translate(KE::Vector3{right.x * step, right.y * step, right.z * step});
    posX = touchX;
    // A slow step restarts the flick clock, so a long drag that ends in a quick swipe still turns
    // the page.
    if (std::fabs(diff) > kDictFlickStep)
        flicking = true;
    else
    {
        flicking = false;
        flickTime = 0.0f;
    }
}

void UIDict::Update()
{
    if (dictMode == kDictModeDetail)
        return;
    const float deltaTime = KE::Time::deltaTime();
    // Counted before the touching test, so it also runs during a press, where OnPress needs it.
    flickTime += deltaTime;
    if (touching)
        return;
    // nowSpeed carries the glide's velocity from frame to frame: SmoothDamp reads and updates it.
    const float x = KE::Mathf::SmoothDamp(Camera()->localPosition().x, goalX, nowSpeed, smoothTime, kDictGlideMaxSpeed, deltaTime);
    posX = x;
    SetCameraX(x);
}

void UIDict::OnDisable()
{
    // fallThrough is shared through the kit's camera class, so it is given up when this screen
    // goes off.
    UICamera::set_fallThrough(nullptr);
}

// Tells the script system about the fields and methods, the fields in the struct's order. rateText
// and the private helpers are absent: they are plain C++ members.
TALVEX_SCRIPT_CLASS(UIDict, KyrelEngine::TalvexBehaviour)
{
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELDS(kTalvexFieldPublic, dictCamera, detailTitleLabel, pointLabel, countLabel, descriptionLabel, compText);
// Four fields for a charm number, pasted into the names: 3 gives mayokeNameLabel3,
// mayokeNameLabel3_close, mayokeItem3 and mayokeItem3_shadow.
#define UIDICT_CHARM_RECORD(k)                                                                                                    \
    TALVEX_FIELD(mayokeNameLabel##k, kTalvexFieldPublic);                                                                         \
    TALVEX_FIELD(mayokeNameLabel##k##_close, kTalvexFieldPublic);                                                                 \
    TALVEX_FIELD(mayokeItem##k, kTalvexFieldPublic);                                                                              \
    TALVEX_FIELD(mayokeItem##k##_shadow, kTalvexFieldPublic);
    UIDICT_CHARM_FIELDS(UIDICT_CHARM_RECORD)
#undef UIDICT_CHARM_RECORD
    TALVEX_FIELDS(kTalvexFieldPublic, bouqut, DictArrowL, DictArrowR);
    TALVEX_FIELD(dictMode, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, posX, goalX, ghostGoalX, mayokeGoalX, initX, diff, touching, flicking,
                  page, ghostParPage, mayokeParPage, parPage, flickSpeed, flickTime, nowSpeed, smoothTime, reloadMade, reloadNames);
    TALVEX_CONSTRUCTOR(UIDict::ctor);
    TALVEX_METHODS(kTalvexMethodPrivate, Start);
    TALVEX_METHODS(kTalvexMethodPublic, baseIFSetting, setGhostMode, setMayokeMode, ghostDictReload, isDebutGhost, isDebutMayoke,
                  setGhostDetailMode, OnPress, OnDrag, OnClick);
    TALVEX_METHODS(kTalvexMethodPrivate, Update, OnDisable);
}
