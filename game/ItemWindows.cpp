#include "game/ItemWindows.h"
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/RoomHooks.h"
#include "game/TimeHelper.h"
#include "game/UIMain.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kHamayaPoints = 50;
constexpr int32_t kOfudaPoints = 500;
// The talisman: its effect lasts this many minutes (more with the unlimited one) and is one of
// this many kinds (more with the unlimited one), drawn from 1.
constexpr int32_t kOfudaMinutes = 5;
constexpr int32_t kOfudaMinutesUnlimited = 8;
constexpr int32_t kOfudaKinds = 5;
constexpr int32_t kOfudaKindsUnlimited = 8;
// Kind 1 doubles the fires of a banish; kind 3 brings the ghosts every 5 s.
constexpr int32_t kOfudaFireKind = 1;
constexpr int32_t kOfudaVisitKind = 3;

StoredData* Items_Data()
{
    return TalvexRef<UserData>(UserData_get_instance())->data;
}

void Items_Log(const char* text, int64_t value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), TalvexInt64_ToString(value)));
}

void Items_Show(KE::GameObject* object, bool shown)
{
    KE::GameObject_SetActive(&*TalvexRef<KE::GameObject>(object), shown);
}

void Items_ShowCount(UILabel* label, int32_t count)
{
    UILabel_set_text(label, TalvexInt32_ToString(count));
    KE::GameObject_SetActive(KE::Component_get_gameObject(label), true);
}

KE::GameObject* Items_Instantiate(const char* path)
{
    auto* prefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexStringNew(path)));
    KE::GameObject* root = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectUIRoot));
    if (root != nullptr)
        return NGUITools_AddChild(root, &*TalvexRef<KE::GameObject>(prefab));
    return TalvexCast<KE::GameObject>(KE::Object_Instantiate(&*TalvexRef<KE::GameObject>(prefab)));
}

void Items_Message(ItemUseConfirmWindow* self, int32_t id)
{
    MessageData* record = &*TalvexRef<MessageData>(MessageData_MasterByID(id));
    MessageController_show(&*TalvexRef<MessageController>(self->mc), record->text, record->speeker);
}

void Items_Close(KE::Component* window)
{
    Main_Statics()->roomActionFlg = true;
    KE::Object_Destroy(KE::Component_get_gameObject(window));
}

// Shows the message over the window's backdrop (the message panel takes the taps).
void Items_ShowOverBackdrop(ItemUseConfirmWindow* self, int32_t id)
{
    self->mc->cannottext = true;
    Items_Show(self->FrontTapPanel, true);
    Items_Message(self, id);
}

// Spends one use when one is left (saved before the item acts).
bool Items_SpendUse(int32_t& uses)
{
    if (uses < 1)
        return false;
    uses -= 1;
    UserData_Save();
    return true;
}

// A pack's or a single item's use: spent (true) or, with none left, the picture of what is offered
// (a pack's with its count of 0).
bool Items_UseLeft(ItemUseConfirmWindow* self, bool pack, int32_t& uses, KE::GameObject* packPicture, KE::GameObject* singlePicture)
{
    if (!pack)
        Items_Show(singlePicture, true);
    if (Items_SpendUse(uses))
        return true;
    if (pack)
    {
        Items_Show(packPicture, true);
        Items_ShowCount(self->itemNum, uses);
    }
    return false;
}

void Items_Offer(ItemUseConfirmWindow* self, int32_t messageId, int32_t points)
{
    Items_Message(self, messageId);
    self->useFirePoint = points;
}

void Items_StartMessage(ItemUseConfirmWindow* self, int32_t id)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(ItemUseConfirmWindow_usedHamayaErr)(self, id).GetEnumerator());
}
} // namespace

// ---- The item window ----
void ItemUseWindow_Start(ItemUseWindow* self)
{
    self->userdata = UserData_get_instance();
    StoredData* data = Items_Data();
    if (data->hamaya03)
        Items_Show(self->Hamaya_G_Obj, true);
    else if (data->hamaya02)
    {
        Items_Show(self->Hamaya_S_Obj, true);
        Items_ShowCount(self->HamayaNum, data->hamayaSCount);
    }
    else
        Items_Show(data->hamaya01 ? self->Hamaya_Obj : self->Hamaya_N_Obj, true);
    if (data->fuda03)
        Items_Show(self->Ofuda_G_Obj, true);
    else if (data->fuda02)
    {
        Items_Show(self->Ofuda_S_Obj, true);
        Items_ShowCount(self->OfudaNum, data->fudaSCount);
    }
    else
        Items_Show(data->fuda01 ? self->Ofuda_Obj : self->Ofuda_N_Obj, true);
}

namespace
{
void ItemUseWindow_Select(ItemUseWindow* self, bool owned, KE::GameObject* noneMark, int32_t item)
{
    if (!owned)
    {
        Items_Show(noneMark, true);
        return;
    }
    KE::GameObject* confirm = Items_Instantiate(GameNames::kItemConfirmWindowPrefab);
    ItemUseConfirmWindow* window = &*TalvexRef<ItemUseConfirmWindow>(KE::GameObject_GetComponent<ItemUseConfirmWindow>(confirm));
    window->selectItem = item;
    ItemUseConfirmWindow_selected(window);
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}
} // namespace

void ItemUseWindow_selectHamaya(ItemUseWindow* self)
{
    StoredData* data = Items_Data();
    ItemUseWindow_Select(self, data->hamaya01 || data->hamaya02 || data->hamaya03, self->Hamaya_N_Obj, 1);
}

void ItemUseWindow_selectOfuda(ItemUseWindow* self)
{
    StoredData* data = Items_Data();
    ItemUseWindow_Select(self, data->fuda01 || data->fuda02 || data->fuda03, self->Ofuda_N_Obj, 2);
}

void ItemUseWindow_closeWindow(ItemUseWindow* self)
{
    AdsController_bunnerShow();
    Items_Close(self);
}

void UIMain_showItemUseWindow(UIMain*)
{
    Items_Instantiate(GameNames::kItemWindowPrefab);
    Main_Statics()->roomActionFlg = false;
}

// ---- The confirmation window ----
void ItemUseConfirmWindow_Awake(ItemUseConfirmWindow* self)
{
    self->userdata = UserData_get_instance();
}

namespace
{
void ItemUseConfirmWindow_Listen(ItemUseConfirmWindow* self)
{
    KE::GameObject* panel = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectItemMessagePanel));
    self->mc = KE::GameObject_GetComponent<MessageController>(&*TalvexRef<KE::GameObject>(panel));
    const TalvexMethod* onReaded = TalvexClassGetMethodFromName(TalvexClassOf<ItemUseConfirmWindow>(), "onReaded", 0);
    MessageController_add_onReaded(&*TalvexRef<MessageController>(self->mc),
                                   TalvexCast<OnReadedDelegate>(TalvexDelegateNew(TalvexClassOf<OnReadedDelegate>(), self, onReaded)));
}

void ItemUseConfirmWindow_Ofuda(ItemUseConfirmWindow* self, StoredData* data)
{
    if (Main_Statics()->ofudaId >= 1)
    {
        Items_StartMessage(self, kMessageEffectRunning);
        return;
    }
    if (data->fuda03)
    {
        ItemUseConfirmWindow_useOfuda(self);
        return;
    }
    if (Items_UseLeft(self, data->fuda02, data->fudaSCount, self->ofuda02, self->ofuda01))
        ItemUseConfirmWindow_useOfuda(self);
    else
        Items_Offer(self, kMessageOfudaOffer, kOfudaPoints);
}

void ItemUseConfirmWindow_Hamaya(ItemUseConfirmWindow* self, StoredData* data)
{
    MainStatics* room = Main_Statics();
    Items_Log("ItemUseConfirmWindow: an arrow flies: ", room->hamayaUse ? 1 : 0);
    if (room->hamayaUse)
    {
        Items_StartMessage(self, kMessageArrowFlying);
        return;
    }
    if (KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kGhostTag))->length == 0)
    {
        Items_StartMessage(self, kMessageNoGhost);
        return;
    }
    if (data->hamaya03)
    {
        ItemUseConfirmWindow_useHamaya(self);
        return;
    }
    if (Items_UseLeft(self, data->hamaya02, data->hamayaSCount, self->hamaya02, self->hamaya01))
        ItemUseConfirmWindow_useHamaya(self);
    else
        Items_Offer(self, kMessageHamayaOffer, kHamayaPoints);
}
} // namespace

void ItemUseConfirmWindow_selected(ItemUseConfirmWindow* self)
{
    ItemUseConfirmWindow_Listen(self);
    StoredData* data = Items_Data();
    if (self->selectItem == 2)
        ItemUseConfirmWindow_Ofuda(self, data);
    else if (self->selectItem == 1)
        ItemUseConfirmWindow_Hamaya(self, data);
}

void ItemUseConfirmWindow_onYesButton(ItemUseConfirmWindow* self)
{
    StoredData* data = Items_Data();
    if (data->fire - self->useFirePoint < 0)
    {
        KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(ItemUseConfirmWindow_pointNothingMsg)(self).GetEnumerator());
        return;
    }
    data->fire -= self->useFirePoint;
    UserData_Save();
    if (self->selectItem == 2)
        ItemUseConfirmWindow_useOfuda(self);
    else if (self->selectItem == 1)
        ItemUseConfirmWindow_useHamaya(self);
}

void ItemUseConfirmWindow_closeWindow(ItemUseConfirmWindow* self)
{
    Items_Close(self);
}

void ItemUseConfirmWindow_useHamaya(ItemUseConfirmWindow* self)
{
    self->player = KE::GameObject_Find(TalvexStringNew(GameNames::kPlayerRig));
    self->HamayaBase = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectHamayaBase));
    Items_Log("ItemUseConfirmWindow: the arrow of item ", self->selectItem);
    TalvexArrayOf<KE::GameObject*>* ghosts = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kGhostTag));
    if (ghosts->length > 0)
    {
        const KE::Vector3 from = KE::Transform_get_position(KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(self->player)));
        float nearest = 0.0f;
        for (uintptr_t i = 0; i < ghosts->length; ++i)
        {
            KE::GameObject* ghost = TalvexArrayGet(ghosts, intptr_t(i));
            const float distance = KE::Vector3_Distance(from, KE::Transform_get_position(KE::GameObject_get_transform(ghost)));
            if (i == 0 || distance < nearest)
            {
                nearest = distance;
                self->hamayaTarget = ghost;
            }
        }
        KE::Debug_Log(TalvexStringNew("ItemUseConfirmWindow: the arrow's target is chosen"));
        KE::GameObject* screen = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectScreen));
        TalvexRef<UIMain>(KE::GameObject_GetComponent<UIMain>(&*TalvexRef<KE::GameObject>(screen)))->hamayaTarget = self->hamayaTarget;
        if (Items_Data()->SEOn)
        {
            KE::GameObject* sound = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectArrowSound));
            KE::AudioSource_Play(&*TalvexRef<KE::AudioSource>(KE::GameObject_GetComponent<KE::AudioSource>(&*TalvexRef<KE::GameObject>(sound))));
        }
    }
    KE::Debug_Log(TalvexStringNew("ItemUseConfirmWindow: the arrow is launched"));
    StoredData* data = Items_Data();
    const char* path = GameNames::kArrowPrefabs[data->hamaya03 ? 0 : data->hamaya02 ? 1 : 2];
    auto* arrow = TalvexCast<KE::GameObject>(KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(path))));
    KE::Transform* at = KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(arrow));
    KE::Transform_set_parent(at, KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(self->HamayaBase)));
    KE::Transform_set_localPosition(at, KE::Vector3{0.0f, 0.0f, 0.0f});
    KE::Transform_set_localRotation(at, KE::Quaternion_Euler(KE::Vector3{60.0f, 90.0f, 180.0f}));
    Main_Statics()->hamayaUse = true;
    Items_Close(self);
}

void ItemUseConfirmWindow_useOfuda(ItemUseConfirmWindow* self)
{
    KE::Debug_Log(TalvexStringNew("ItemUseConfirmWindow: the talisman is used"));
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(ItemUseConfirmWindow_ofudaStart)(self).GetEnumerator());
}

// The talisman's effect: a kind drawn from 1 and a time in minutes; the room controller ends it.
TalvexCoroutine ItemUseConfirmWindow_ofudaStart(ItemUseConfirmWindow* self)
{
    KE::Debug_Log(TalvexStringNew("ItemUseConfirmWindow: the talisman starts"));
    Items_Show(self->itemWindow, false);
    Items_Show(self->backPanel, false);
    self->mc->cannottext = true;
    Items_Show(self->FrontTapPanel, true);
    const bool unlimited = Items_Data()->fuda03;
    const int32_t minutes = unlimited ? kOfudaMinutesUnlimited : kOfudaMinutes;
    const int32_t kind = KE::Random_Range(1, (unlimited ? kOfudaKindsUnlimited : kOfudaKinds) + 1);
    MainStatics* room = Main_Statics();
    room->ofudaId = kind;
    room->ofudaEndTime = TimeHelper_TickSec() + int64_t(minutes) * 60;
    if (kind == kOfudaFireKind)
        room->fireNumFactor = 2;
    if (kind == kOfudaVisitKind)
        room->ghostCommingInterval = 5;
    Items_Log("ItemUseConfirmWindow: the talisman's effect ", kind);
    self->readedFlg = false;
    Items_Message(self, self->reviewedStartOfuda ? kMessageReviewReward : kMessageOfudaStarted);
    while (!self->readedFlg)
        co_yield nullptr;
    self->readedFlg = false;
    Items_Close(self);
}

void ItemUseConfirmWindow_reviewedOfuda(ItemUseConfirmWindow* self)
{
    KE::Debug_Log(TalvexStringNew("ItemUseConfirmWindow: the review reward"));
    self->reviewedStartOfuda = true;
    ItemUseConfirmWindow_Listen(self);
    ItemUseConfirmWindow_useOfuda(self);
}

void ItemUseConfirmWindow_showReviewReward(TalvexObject* window)
{
    auto* confirm = TalvexCast<KE::GameObject>(window);
    ItemUseConfirmWindow_reviewedOfuda(&*TalvexRef<ItemUseConfirmWindow>(KE::GameObject_GetComponent<ItemUseConfirmWindow>(confirm)));
}

void ItemUseConfirmWindow_onReaded(ItemUseConfirmWindow* self)
{
    KE::Debug_Log(TalvexStringNew("ItemUseConfirmWindow: read"));
    self->readedFlg = true;
}

TalvexCoroutine ItemUseConfirmWindow_usedHamayaErr(ItemUseConfirmWindow* self, int32_t messageId)
{
    Items_Show(self->itemWindow, false);
    Items_ShowOverBackdrop(self, messageId);
    while (!self->readedFlg)
        co_yield nullptr;
    self->readedFlg = false;
    Items_Close(self);
}

TalvexCoroutine ItemUseConfirmWindow_pointNothingMsg(ItemUseConfirmWindow* self)
{
    Items_ShowOverBackdrop(self, kMessageNoPoints);
    while (!self->readedFlg)
        co_yield nullptr;
    self->readedFlg = false;
    Items_Close(self);
}

namespace
{
void Items_Nothing(KE::TalvexBehaviour*) {}
} // namespace

TALVEX_CLASS(ItemUseWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ItemUseWindow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(userdata, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(Hamaya_S_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(Hamaya_G_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(Hamaya_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(Hamaya_N_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(HamayaNum, kTalvexFieldPublic);
    TALVEX_FIELD(Ofuda_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(Ofuda_S_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(Ofuda_G_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(Ofuda_N_Obj, kTalvexFieldPublic);
    TALVEX_FIELD(OfudaNum, kTalvexFieldPublic);
    TALVEX_METHOD("Start", ItemUseWindow_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Items_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("selectHamaya", ItemUseWindow_selectHamaya, kTalvexMethodPublic);
    TALVEX_METHOD("selectOfuda", ItemUseWindow_selectOfuda, kTalvexMethodPublic);
    TALVEX_METHOD("closeWindow", ItemUseWindow_closeWindow, kTalvexMethodPublic);
}

TALVEX_CLASS(ItemUseConfirmWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ItemUseConfirmWindow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(hamaya01, kTalvexFieldPublic);
    TALVEX_FIELD(hamaya02, kTalvexFieldPublic);
    TALVEX_FIELD(ofuda01, kTalvexFieldPublic);
    TALVEX_FIELD(ofuda02, kTalvexFieldPublic);
    TALVEX_FIELD(itemNum, kTalvexFieldPublic);
    TALVEX_FIELD(selectItem, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(hamayaTarget, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(player, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(HamayaBase, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mc, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(itemWindow, kTalvexFieldPublic);
    TALVEX_FIELD(backPanel, kTalvexFieldPublic);
    TALVEX_FIELD(FrontTapPanel, kTalvexFieldPublic);
    TALVEX_FIELD(reviewedStartOfuda, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(readedFlg, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(userdata, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(useFirePoint, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Awake", ItemUseConfirmWindow_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", Items_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Items_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("selected", ItemUseConfirmWindow_selected, kTalvexMethodPublic);
    TALVEX_METHOD("onYesButton", ItemUseConfirmWindow_onYesButton, kTalvexMethodPublic);
    TALVEX_METHOD("closeWindow", ItemUseConfirmWindow_closeWindow, kTalvexMethodPublic);
    TALVEX_METHOD("useHamaya", ItemUseConfirmWindow_useHamaya, kTalvexMethodPublic);
    TALVEX_METHOD("useOfuda", ItemUseConfirmWindow_useOfuda, kTalvexMethodPublic);
    TALVEX_METHOD("reviewedOfuda", ItemUseConfirmWindow_reviewedOfuda, kTalvexMethodPublic);
    TALVEX_METHOD("onReaded", ItemUseConfirmWindow_onReaded, kTalvexMethodPublic);
    TALVEX_METHOD("usedHamayaErr", ItemUseConfirmWindow_usedHamayaErr, kTalvexMethodPrivate);
    TALVEX_METHOD("pointNothingMsg", ItemUseConfirmWindow_pointNothingMsg, kTalvexMethodPrivate);
    TALVEX_METHOD("ofudaStart", ItemUseConfirmWindow_ofudaStart, kTalvexMethodPrivate);
}
