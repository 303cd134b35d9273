#include "game/UIDict.h"
#include <charconv>
#include <cmath>
#include <string>
#include <iterator>
#include <utility>
#include "game/GameNames.h"
#include "game/Masters.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kDictPages = 6;
constexpr float kDictFlickLimit = 0.3f;
constexpr float kDictFlickStep = 5.0f;
constexpr float kDictGlideMaxSpeed = 30.0f;
constexpr int32_t kDictTabBelow = 500;
constexpr int32_t kDictTabAbove = 501;
// The charms' unlocking levels (charm k at index k - 1).
constexpr int32_t kDictCharmLevels[6] = {4, 9, 14, 19, 25, 31};
// Ghost 22's model stands this much further along x in the detail view.
constexpr int32_t kDictShiftedGhost = 22;
constexpr float kDictShiftedGhostOffset = -1.5f;
constexpr int32_t kDictEndingEntry = 36;

void Dict_Log(const char* text, TalvexString* value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), value));
}

StoredData* Dict_Data(UIDict* self)
{
    return TalvexRef<UserData>(self->userData)->data;
}

KE::Transform* Dict_Screen(UIDict* self)
{
    return KE::Component_get_transform(self);
}

KE::Transform* Dict_Camera(UIDict* self)
{
    return KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->dictCamera).Get());
}

void Dict_ShowChild(KE::Transform* parent, const char* name, bool shown)
{
    KE::Transform* child = parent != nullptr ? KE::Transform_Find(parent, TalvexStringNew(name)) : nullptr;
    if (child != nullptr)
        KE::GameObject_SetActive(KE::Component_get_gameObject(child), shown);
}

KE::Transform* Dict_Root(UIDict* self, const char* name)
{
    return KE::Transform_Find(Dict_Screen(self), TalvexStringNew(name));
}

void Dict_Show(KE::GameObject* object, bool shown)
{
    if (KE::Object_op_Implicit(object))
        KE::GameObject_SetActive(object, shown);
}

void Dict_SetCameraPosition(UIDict* self, KE::Vector3 at)
{
    KE::Transform_set_localPosition(Dict_Camera(self), at);
}

void Dict_SetCameraX(UIDict* self, float x)
{
    KE::Vector3 at = KE::Transform_get_localPosition(Dict_Camera(self));
    at.x = x;
    Dict_SetCameraPosition(self, at);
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
        KE::GameObject* holder = KE::GameObject_Find(TalvexStringNew(name));
        UISprite* sprite = KE::Object_op_Implicit(holder) ? KE::GameObject_GetComponent<UISprite>(holder) : nullptr;
        if (sprite == nullptr)
            continue;
        UIWidget_set_depth(sprite, depth);
        UIWidget_set_color(sprite, depth == kDictTabAbove ? kDictTabLit : kDictTabDim);
    }
}

void Dict_DestroyNamed(TalvexString* name)
{
    KE::GameObject* found = KE::GameObject_Find(name);
    if (KE::Object_op_Implicit(found))
        KE::Object_Destroy(found);
}

// The prefix and the number (at least `digits` of them, zero-padded) as one string: the
// reload makes a few hundred of these, and one allocation each keeps it quick.
TalvexString* Dict_Named(const char* prefix, int32_t id, int digits = 1)
{
    char digitsText[12];
    int length = 0;
    for (uint32_t rest = uint32_t(id < 0 ? -int64_t(id) : id); rest != 0 || length < digits; rest /= 10)
        digitsText[length++] = char('0' + rest % 10);
    // The prefixes are short ASCII: the units are written straight into a buffer on the stack,
    // with no UTF-8 to decode.
    char16_t text[64];
    int32_t size = 0;
    for (const char* c = prefix; *c != '\0'; ++c)
    {
        if (size == 48)
            return TalvexString_Concat(TalvexStringNew(prefix), Dict_Named("", id, digits));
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
    KE::TextMesh* mesh = KE::GameObject_GetComponent<KE::TextMesh>(plate);
    if (mesh == nullptr)
        return;
    try
    {
        TalvexICall::KyrelEngine_TextMesh::set_text(mesh, text);
    }
    catch (const TalvexExceptionWrapper&)
    {
        Dict_Log("UIDict: no letters for ", text);
    }
}

KE::GameObject* Dict_Instantiate(KE::Object* prefab)
{
    return TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
}

// Under the parent with the prefab's own local pose (offset along x): parented without keeping
// the world pose, so the local one stays as it is.
void Dict_PlaceModel(KE::GameObject* model, KE::Transform* parent, float offsetX)
{
    KE::Transform* transform = KE::GameObject_get_transform(model);
    KE::Transform_SetParent(transform, parent, false);
    if (offsetX != 0.0f)
    {
        KE::Vector3 position = KE::Transform_get_localPosition(transform);
        position.x += offsetX;
        KE::Transform_set_localPosition(transform, position);
    }
}

KE::GameObject* Dict_Plate(KE::Object* prefab, KE::Transform* slot, TalvexString* name, KE::Vector3 at, KE::Quaternion facing)
{
    KE::GameObject* plate = Dict_Instantiate(prefab);
    KE::Object_set_name(plate, name);
    KE::Transform* transform = KE::GameObject_get_transform(plate);
    KE::Transform_set_parent(transform, slot);
    KE::Transform_set_localPosition(transform, at);
    KE::Transform_set_localRotation(transform, facing);
    return plate;
}

TalvexString* Dict_ModelPath(GhostData* record)
{
    return TalvexString_Concat(TalvexStringNew(GameNames::kDictModelFolder), record->dictPrefab);
}

KE::Object* Dict_Model(GhostData* record)
{
    return KE::Resources_Load(Dict_ModelPath(record));
}

constexpr const char* kDictMetLogText = "UIDict: met ";
constexpr const char* kDictNotMetLogText = "UIDict: not met ";

bool Dict_Handles(UIDict* self)
{
    return KE::Behaviour_get_enabled(self) && self->dictMode != kDictModeDetail;
}
} // namespace

void UIDict_ctor(UIDict* self)
{
    self->ghostGoalX = -11.87f;
    self->mayokeGoalX = -12.9364f;
    self->page = 1;
    self->ghostParPage = 10.0f;
    self->mayokeParPage = 0.9f;
    self->smoothTime = 0.2f;
}

void UIDict_Start(UIDict* self)
{
    self->userData = UserData_get_instance();
}

void UIDict_baseIFSetting(UIDict* self)
{
    KE::Transform* header = Dict_Root(self, GameNames::kObjectScreenHeader);
    for (const char* child : GameNames::kScreenHeaderChildren)
    {
        bool shown = false;
        for (const char* listed : GameNames::kDictHeaderShown)
            shown = shown || TalvexStringToUtf8(TalvexStringNew(listed)) == child;
        Dict_ShowChild(header, child, shown);
    }
    KE::Transform* root = Dict_Root(self, GameNames::kObjectDictRoot);
    for (const char* child : {GameNames::kDictGhostTab, GameNames::kDictMayokeTab, GameNames::kDictFrame[0], GameNames::kDictFrame[1]})
        Dict_ShowChild(root, child, true);
    Dict_Show(self->DictArrowL, false);
    Dict_Show(self->DictArrowR, true);
    KE::Transform* exchange = Dict_Root(self, GameNames::kObjectExchangeRoot);
    for (const char* child : GameNames::kExchangeRootChildren)
        Dict_ShowChild(exchange, child, false);
}

void UIDict_setGhostMode(UIDict* self)
{
    self->dictMode = kDictModeGhosts;
    KE::Transform* root = Dict_Root(self, GameNames::kObjectDictRoot);
    Dict_ShowChild(root, GameNames::kDictGhostGroup, true);
    Dict_ShowChild(root, GameNames::kDictMayokeGroup, false);
    Dict_ShowChild(root, GameNames::kDictDetailGroup, false);
    Dict_ShowChild(root, GameNames::kDictGhostTab, true);
    Dict_ShowChild(root, GameNames::kDictMayokeTab, true);
    Dict_TabDepths(kDictTabAbove, kDictTabBelow);
    Dict_SetCameraPosition(self, KE::Vector3{self->ghostGoalX, -1.39f, -5.5454f});
    self->initX = self->ghostGoalX;
    self->parPage = self->ghostParPage;
    self->goalX = self->initX + self->parPage * float(self->page - 1);
    self->flickSpeed = 0.2f;
    Dict_SetCameraX(self, self->goalX);
}

void UIDict_setMayokeMode(UIDict* self)
{
    self->dictMode = kDictModeCharms;
    KE::Transform* root = Dict_Root(self, GameNames::kObjectDictRoot);
    Dict_ShowChild(root, GameNames::kDictDetailGroup, false);
    Dict_ShowChild(root, GameNames::kDictGhostGroup, false);
    Dict_ShowChild(root, GameNames::kDictMayokeGroup, true);
    Dict_ShowChild(root, GameNames::kDictGhostTab, true);
    Dict_ShowChild(root, GameNames::kDictMayokeTab, true);
    Dict_TabDepths(kDictTabBelow, kDictTabAbove);
    Dict_SetCameraPosition(self, KE::Vector3{self->mayokeGoalX, -23.0f, 7.085031f});
    self->goalX = self->initX = self->mayokeGoalX;
    self->parPage = self->mayokeParPage;
    self->flickSpeed = 0.05f;
    const int32_t level = Dict_Data(self)->level;
    KE::GameObject* const items[6] = {self->mayokeItem1, self->mayokeItem2, self->mayokeItem3, self->mayokeItem4, self->mayokeItem5, self->mayokeItem6};
    KE::GameObject* const shadows[6] = {self->mayokeItem1_shadow, self->mayokeItem2_shadow, self->mayokeItem3_shadow,
                                        self->mayokeItem4_shadow, self->mayokeItem5_shadow, self->mayokeItem6_shadow};
    KE::GameObject* const names[6] = {self->mayokeNameLabel1, self->mayokeNameLabel2, self->mayokeNameLabel3,
                                      self->mayokeNameLabel4, self->mayokeNameLabel5, self->mayokeNameLabel6};
    KE::GameObject* const closed[6] = {self->mayokeNameLabel1_close, self->mayokeNameLabel2_close, self->mayokeNameLabel3_close,
                                       self->mayokeNameLabel4_close, self->mayokeNameLabel5_close, self->mayokeNameLabel6_close};
    for (int k = 0; k < 6; ++k)
    {
        if (level < kDictCharmLevels[k])
            continue;
        Dict_Show(items[k], true);
        Dict_Show(shadows[k], false);
        Dict_Show(names[k], true);
        Dict_Show(closed[k], false);
    }
}

TalvexString* UIDict_rateText(int32_t met)
{
    const double share = double(met) / double(GameNames::kDictSlotCount) * 100.0;
    // Ties to even at one decimal: the default rounding of nearbyint.
    const float rate = float(std::nearbyint(share * 10.0) / 10.0);
    // The shortest text that reads back as the same single-precision value.
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + 32, rate);
    std::string out(text, written.ptr);
    out += GameNames::kDictRateSuffix;
    return TalvexStringNew(out.c_str());
}

namespace
{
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

TalvexString* Dict_ReloadName(UIDict* self, int32_t id, DictReloadName which)
{
    return TalvexArrayGet(self->reloadNames, intptr_t(id - 1) * kDictReloadNameCount + which);
}

// Every name and number text of the reload, made on the first one: they never change.
void Dict_MakeReloadNames(UIDict* self)
{
    if (self->reloadNames != nullptr)
        return;
    TalvexArrayOf<TalvexString*>* names = TalvexArrayNewOf<TalvexString*>(size_t(GameNames::kDictSlotCount) * kDictReloadNameCount);
    for (int32_t id = 1; id <= GameNames::kDictSlotCount; ++id)
    {
        const intptr_t at = intptr_t(id - 1) * kDictReloadNameCount;
        TalvexArraySet(names, at + kDictNumberPlateName, Dict_Named(GameNames::kDictNumberPlatePrefix, id));
        TalvexArraySet(names, at + kDictModelName, Dict_Named(GameNames::kDictModelPrefix, id));
        TalvexArraySet(names, at + kDictNamePlateName, Dict_Named(GameNames::kDictNamePlatePrefix, id));
        TalvexArraySet(names, at + kDictSlotName, Dict_Named(GameNames::kDictSlotPrefix, id, 2));
        TalvexArraySet(names, at + kDictNumberText, Dict_Named(GameNames::kDictNumberPrefix, id, 3));
        TalvexArraySet(names, at + kDictMetLog, Dict_Named(kDictMetLogText, id));
        TalvexArraySet(names, at + kDictNotMetLog, Dict_Named(kDictNotMetLogText, id));
    }
    self->reloadNames = names;
}

// The slot's model path, made again only when its record names another prefab.
TalvexString* Dict_ReloadModelPath(UIDict* self, int32_t id, GhostData* record)
{
    const intptr_t at = intptr_t(id - 1) * kDictReloadNameCount;
    TalvexString* source = TalvexArrayGet(self->reloadNames, at + kDictModelPathSource);
    if (source == nullptr || record->dictPrefab == nullptr || !TalvexString_Equals(source, record->dictPrefab))
    {
        TalvexArraySet(self->reloadNames, at + kDictModelPath, Dict_ModelPath(record));
        TalvexArraySet(self->reloadNames, at + kDictModelPathSource, record->dictPrefab);
    }
    return TalvexArrayGet(self->reloadNames, at + kDictModelPath);
}

void Dict_Remember(UIDict* self, int32_t id, DictReloadMade which, KE::GameObject* made)
{
    TalvexArraySet(self->reloadMade, intptr_t(id - 1) * kDictMadeCount + which, made);
}

// Removes the plates and models the last reload made. This screen's first reload has no record
// of them: what an earlier screen left is found by name, as a missing one is skipped.
void Dict_RemoveLastReload(UIDict* self)
{
    TalvexArrayOf<KE::GameObject*>* made = self->reloadMade;
    if (made == nullptr)
    {
        for (int32_t id = 1; id <= GameNames::kDictSlotCount; ++id)
            for (DictReloadName which : {kDictNumberPlateName, kDictModelName, kDictNamePlateName})
                Dict_DestroyNamed(Dict_ReloadName(self, id, which));
        self->reloadMade = TalvexArrayNewOf<KE::GameObject*>(size_t(GameNames::kDictSlotCount) * kDictMadeCount);
        return;
    }
    for (uintptr_t i = 0; i < made->length; ++i)
    {
        KE::GameObject* object = TalvexArrayGet(made, intptr_t(i));
        if (object == nullptr)
            continue;
        // One destroyed elsewhere since is gone already.
        if (KE::Object_op_Implicit(object))
            KE::Object_Destroy(object);
        TalvexArraySet(made, intptr_t(i), static_cast<KE::GameObject*>(nullptr));
    }
}
} // namespace

void UIDict_ghostDictReload(UIDict* self)
{
    self->userData = UserData_get_instance();
    Dict_MakeReloadNames(self);
    Dict_RemoveLastReload(self);
    TalvexList<int32_t>* met = Dict_Data(self)->debutGhostIds;
    const int32_t count = met != nullptr ? TalvexList_get_Count(met) : 0;
    Dict_Log("UIDict: ghosts met ", TalvexInt32_ToString(count));
    TalvexString* rate = UIDict_rateText(count);
    Dict_Log("UIDict: rate ", rate);
    UILabel_set_text(self->compText, rate);
    KE::Object* textPrefab = KE::Resources_Load(TalvexStringNew(GameNames::kDictTextPrefab));
    // The plates face the camera, turned half about y.
    const KE::Quaternion facing = KE::Quaternion_Euler(0.0f, -180.0f, 0.0f);
    for (int32_t n = 1; n <= GameNames::kDictSlotCount; ++n)
    {
        TalvexString* slotName = Dict_ReloadName(self, n, kDictSlotName);
        KE::GameObject* slotObject = KE::GameObject_Find(slotName);
        if (!KE::Object_op_Implicit(slotObject) || textPrefab == nullptr)
        {
            Dict_Log("UIDict: no slot or text prefab for ", slotName);
            continue;
        }
        KE::Transform* slot = KE::GameObject_get_transform(slotObject);
        GhostData* record = GhostData_MasterByID(n);
        KE::GameObject* number = Dict_Plate(textPrefab, slot, Dict_ReloadName(self, n, kDictNumberPlateName), KE::Vector3{2.0f, 2.5f, 0.0f}, facing);
        Dict_Remember(self, n, kDictMadeNumberPlate, number);
        Dict_SetText(number, Dict_ReloadName(self, n, kDictNumberText));
        KE::GameObject* name = Dict_Plate(textPrefab, slot, Dict_ReloadName(self, n, kDictNamePlateName), KE::Vector3{1.0f, -0.2f, 1.0f}, facing);
        Dict_Remember(self, n, kDictMadeNamePlate, name);
        // A slot without its master record stays unmet.
        if (record == nullptr || !UIDict_isDebutGhost(self, n))
        {
            Dict_SetText(name, TalvexStringNew(GameNames::kDictUnmetText));
            continue;
        }
        Dict_SetText(name, record->name);
        KE::Object* prefab = KE::Resources_Load(Dict_ReloadModelPath(self, n, record));
        if (prefab == nullptr)
            continue;
        KE::GameObject* model = Dict_Instantiate(prefab);
        Dict_PlaceModel(model, slot, 0.0f);
        KE::Object_set_name(model, Dict_ReloadName(self, n, kDictModelName));
        Dict_Remember(self, n, kDictMadeModel, model);
        if (n == kDictEndingEntry)
            Dict_Show(self->bouqut, true);
    }
}

bool UIDict_isDebutGhost(UIDict* self, int32_t id)
{
    TalvexList<int32_t>* met = Dict_Data(self)->debutGhostIds;
    const bool known = met != nullptr && TalvexList_Contains(met, id);
    // The reload's slots log the texts it made once.
    if (self->reloadNames != nullptr && id >= 1 && id <= GameNames::kDictSlotCount)
        KE::Debug_Log(Dict_ReloadName(self, id, known ? kDictMetLog : kDictNotMetLog));
    else
        KE::Debug_Log(Dict_Named(known ? kDictMetLogText : kDictNotMetLogText, id));
    return known;
}

bool UIDict_isDebutMayoke(UIDict*)
{
    return true;
}

void UIDict_setGhostDetailMode(UIDict* self, int32_t id)
{
    // The record first: a slot met without one has nothing to show, and the list stays as it
    // is (an empty detail view would hold the screen until a tab is pressed).
    GhostData* record = GhostData_MasterByID(id);
    if (record == nullptr)
    {
        Dict_Log("UIDict: no detail for ghost ", TalvexString_Concat(TalvexInt32_ToString(id), TalvexStringNew(": the ghost table has no record of it")));
        return;
    }
    KE::Transform* root = Dict_Root(self, GameNames::kObjectDictRoot);
    Dict_ShowChild(root, GameNames::kDictGhostTab, false);
    Dict_ShowChild(root, GameNames::kDictMayokeTab, false);
    Dict_Show(self->DictArrowL, false);
    Dict_Show(self->DictArrowR, false);
    Dict_ShowChild(root, GameNames::kDictDetailGroup, true);
    Dict_DestroyNamed(TalvexStringNew(GameNames::kDictDetailModel));
    self->dictMode = kDictModeDetail;
    Dict_Log("UIDict: detail of ", TalvexInt32_ToString(id));
    KE::Object* prefab = Dict_Model(record);
    KE::GameObject* anchor = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectDictDetailAnchor));
    if (prefab != nullptr && KE::Object_op_Implicit(anchor))
    {
        KE::GameObject* model = Dict_Instantiate(prefab);
        Dict_PlaceModel(model, KE::GameObject_get_transform(anchor), id == kDictShiftedGhost ? kDictShiftedGhostOffset : 0.0f);
        KE::Object_set_name(model, TalvexStringNew(GameNames::kDictDetailModel));
    }
    UILabel_set_text(self->detailTitleLabel, TalvexString_Concat(TalvexString_Concat(TalvexStringNew(GameNames::kDictNumberPrefix), TalvexInt32_ToString(id)),
                                                                  TalvexString_Concat(TalvexStringNew(GameNames::kDictSeparator), record->name)));
    UILabel_set_text(self->descriptionLabel, record->desc);
    UILabel_set_text(self->pointLabel, TalvexInt32_ToString(record->heart));
    TalvexArrayOf<int32_t>* counts = Dict_Data(self)->ghostCount;
    const bool counted = id < kDictEndingEntry && counts != nullptr && intptr_t(id - 1) < intptr_t(counts->length);
    UILabel_set_text(self->countLabel, counted ? TalvexInt32_ToString(TalvexArrayGet(counts, id - 1)) : TalvexStringNew(GameNames::kDictEndingCount));
    Dict_SetCameraPosition(self, KE::Vector3{-50.0f, -23.0f, 0.0f});
}

void UIDict_OnClick(UIDict* self)
{
    if (!Dict_Handles(self))
        return;
    KE::Camera* camera = KE::GameObject_GetComponent<KE::Camera>(self->dictCamera);
    const KE::Ray ray = KE::Camera_ScreenPointToRay(TalvexRef<KE::Camera>(camera).Get(), KE::Input_get_mousePosition());
    KE::RaycastHit hit{};
    if (!KE::Physics_Raycast(ray, hit))
        return;
    TalvexString* name = KE::Object_get_name(KE::Component_get_gameObject(TalvexRef<KE::Collider>(KE::RaycastHit_get_collider(&hit)).Get()));
    Dict_Log("UIDict: tapped ", name);
    const int32_t prefixLength = int32_t(std::char_traits<char>::length(GameNames::kDictSlotPrefix));
    int32_t id = 0;
    if (TalvexString_Contains(name, TalvexStringNew(GameNames::kDictSlotPrefix)) && TalvexStringLength(name) > prefixLength &&
        !TalvexInt32_TryParse(TalvexString_Substring(name, prefixLength), id))
        return;
    if (UIDict_isDebutGhost(self, id))
        UIDict_setGhostDetailMode(self, id);
}

void UIDict_OnPress(UIDict* self, bool isPressed)
{
    if (!Dict_Handles(self))
        return;
    self->touching = isPressed;
    self->posX = UICamera_get_lastTouchPosition().x;
    if (isPressed)
    {
        self->flickTime = 0.0f;
        return;
    }
    Dict_Log("UIDict: released after ", TalvexSingle_ToString(self->flickTime));
    const float x = KE::Transform_get_localPosition(Dict_Camera(self)).x;
    self->page = -KE::Mathf_RoundToInt((self->initX - x) / self->parPage - 1.0f);
    if (self->flickTime < kDictFlickLimit && self->flicking)
    {
        self->page += self->diff > 0.0f ? 1 : -1;
        KE::Debug_Log(TalvexStringNew("UIDict: flick"));
    }
    else
        KE::Debug_Log(TalvexStringNew("UIDict: release"));
    self->flicking = false;
    if (self->page <= 1)
    {
        self->page = 1;
        Dict_Show(self->DictArrowL, false);
        Dict_Show(self->DictArrowR, true);
    }
    else
    {
        Dict_Show(self->DictArrowL, true);
        if (self->page >= kDictPages)
        {
            self->page = kDictPages;
            Dict_Show(self->DictArrowR, false);
        }
        else
            Dict_Show(self->DictArrowR, true);
    }
    self->goalX = self->initX + self->parPage * float(self->page - 1);
    Dict_Log("UIDict: page ", TalvexInt32_ToString(self->page));
    self->flickTime = 0.0f;
}

void UIDict_OnDrag(UIDict* self, KE::Vector2)
{
    if (!Dict_Handles(self) || (UICamera_get_hoveredObject() == nullptr && !KE::Object_op_Implicit(UICamera_get_fallThrough())))
        return;
    const float touchX = UICamera_get_lastTouchPosition().x;
    self->diff = self->posX - touchX;
    const KE::Vector3 right = KE::Transform_get_right(Dict_Screen(self));
    const float step = self->diff * TalvexICall::KyrelEngine_Time::get_deltaTime() * self->flickSpeed;
    KE::Transform_Translate(Dict_Camera(self), KE::Vector3{right.x * step, right.y * step, right.z * step});
    self->posX = touchX;
    if (std::fabs(self->diff) > kDictFlickStep)
        self->flicking = true;
    else
    {
        self->flicking = false;
        self->flickTime = 0.0f;
    }
}

void UIDict_Update(UIDict* self)
{
    if (self->dictMode == kDictModeDetail)
        return;
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_deltaTime();
    self->flickTime += deltaTime;
    if (self->touching)
        return;
    const float x = KE::Mathf_SmoothDamp(KE::Transform_get_localPosition(Dict_Camera(self)).x, self->goalX, self->nowSpeed, self->smoothTime,
                                         kDictGlideMaxSpeed, deltaTime);
    self->posX = x;
    Dict_SetCameraX(self, x);
}

void UIDict_OnDisable(UIDict*)
{
    UICamera_set_fallThrough(nullptr);
}

TALVEX_CLASS(UIDict, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIDict", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(dictCamera, kTalvexFieldPublic);
    TALVEX_FIELD(detailTitleLabel, kTalvexFieldPublic);
    TALVEX_FIELD(pointLabel, kTalvexFieldPublic);
    TALVEX_FIELD(countLabel, kTalvexFieldPublic);
    TALVEX_FIELD(descriptionLabel, kTalvexFieldPublic);
    TALVEX_FIELD(compText, kTalvexFieldPublic);
#define UIDICT_CHARM_RECORD(k)                                                                                                    \
    TALVEX_FIELD(mayokeNameLabel##k, kTalvexFieldPublic);                                                                         \
    TALVEX_FIELD(mayokeNameLabel##k##_close, kTalvexFieldPublic);                                                                 \
    TALVEX_FIELD(mayokeItem##k, kTalvexFieldPublic);                                                                              \
    TALVEX_FIELD(mayokeItem##k##_shadow, kTalvexFieldPublic);
    UIDICT_CHARM_FIELDS(UIDICT_CHARM_RECORD)
#undef UIDICT_CHARM_RECORD
    TALVEX_FIELD(bouqut, kTalvexFieldPublic);
    TALVEX_FIELD(DictArrowL, kTalvexFieldPublic);
    TALVEX_FIELD(DictArrowR, kTalvexFieldPublic);
    TALVEX_FIELD(dictMode, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(posX, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(goalX, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostGoalX, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mayokeGoalX, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(initX, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(diff, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(touching, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(flicking, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(page, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostParPage, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mayokeParPage, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(parPage, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(flickSpeed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(flickTime, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(nowSpeed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(smoothTime, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(reloadMade, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(reloadNames, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(UIDict_ctor);
    TALVEX_METHOD("Start", UIDict_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("baseIFSetting", UIDict_baseIFSetting, kTalvexMethodPublic);
    TALVEX_METHOD("setGhostMode", UIDict_setGhostMode, kTalvexMethodPublic);
    TALVEX_METHOD("setMayokeMode", UIDict_setMayokeMode, kTalvexMethodPublic);
    TALVEX_METHOD("ghostDictReload", UIDict_ghostDictReload, kTalvexMethodPublic);
    TALVEX_METHOD("isDebutGhost", UIDict_isDebutGhost, kTalvexMethodPublic);
    TALVEX_METHOD("isDebutMayoke", UIDict_isDebutMayoke, kTalvexMethodPublic);
    TALVEX_METHOD("setGhostDetailMode", UIDict_setGhostDetailMode, kTalvexMethodPublic);
    TALVEX_METHOD("OnPress", UIDict_OnPress, kTalvexMethodPublic);
    TALVEX_METHOD("OnDrag", UIDict_OnDrag, kTalvexMethodPublic);
    TALVEX_METHOD("OnClick", UIDict_OnClick, kTalvexMethodPublic);
    TALVEX_METHOD("Update", UIDict_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", UIDict_OnDisable, kTalvexMethodPrivate);
}
