/*
 * Runs the use of an arrow or a talisman from the first tap to the effect. ItemUseWindow shows
 * what is owned and, on a choice, makes an ItemUseConfirmWindow, sets its selectItem and calls
 * selected. That refuses the use with a message, carries it out, or stores a price in useFirePoint
 * and leaves the rest to onYesButton. Messages end through onReaded, which sets a flag that the
 * coroutines poll. Main's roomActionFlg is cleared when the item window opens and set again by
 * Items_Close, so a path that ends the visit must go through that function.
 */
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
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

// Prices in fires, put into useFirePoint by ItemsOffer and taken by onYesButton.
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
    return TalvexPtr(UserData::instance())->data;
}

void Items_Show(KE::GameObject* object, bool shown)
{
    TalvexPtr(object)->SetActive(shown);
}

void Items_ShowCount(UILabel* label, int32_t count)
{
    label->set_text(TalvexStr(count));
    label->gameObject()->SetActive(true);
}

// Puts the new window under the UI root when there is one, else makes it without a parent.
KE::GameObject* Items_Instantiate(const char* path)
{
    auto prefab = KE::Resources::Load<KE::GameObject>(path);
    auto root = KE::GameObject::Find(GameNames::kObjectUIRoot);
    if (root != nullptr)
        return NGUITools::AddChild(root, &*prefab);
    return KE::Object::Instantiate<KE::GameObject>(&*prefab);
}
} // namespace

// Needs mc, so Listen must have run on this window before.
void ItemUseConfirmWindow::ItemsMessage(int32_t id)
{
    MessageData* record = &*TalvexPtr(MessageData::MasterByID(id));
    TalvexPtr(mc)->show(record->text, record->speeker);
}

namespace
{
// Ends the visit to the item windows: the room acts again and the window's whole object goes, not
// just the component.
void Items_Close(KE::Component* window)
{
    Main::Statics()->roomActionFlg = true;
    KE::Object::Destroy(window->gameObject());
}
} // namespace

// Shows the message over the window's backdrop (the message panel takes the taps).
void ItemUseConfirmWindow::ItemsShowOverBackdrop(int32_t id)
{
    mc->cannottext = true;
    Items_Show(FrontTapPanel, true);
    ItemsMessage(id);
}

namespace
{
// Spends one use when one is left (saved before the item acts).
bool Items_SpendUse(int32_t& uses)
{
    // The count is a reference into the stored data, so the lowered value is what Save writes. At
    // 0 nothing changes and nothing is saved.
    if (uses < 1)
        return false;
    uses -= 1;
    UserData::Save();
    return true;
}
} // namespace

// A pack's or a single item's use: spent (true) or, with none left, the picture of what is offered
// (a pack's with its count of 0).
bool ItemUseConfirmWindow::ItemsUseLeft(bool pack, int32_t& uses, KE::GameObject* packPicture, KE::GameObject* singlePicture)
{
    // The single item's picture is shown whether or not a use is left; a pack's picture appears
    // only when its count has run out.
    if (!pack)
        Items_Show(singlePicture, true);
    if (Items_SpendUse(uses))
        return true;
    if (pack)
    {
        Items_Show(packPicture, true);
        Items_ShowCount(itemNum, uses);
    }
    return false;
}

// Charges nothing: the price waits in useFirePoint until the player says yes, and closing the
// window leaves the fires as they were.
void ItemUseConfirmWindow::ItemsOffer(int32_t messageId, int32_t points)
{
    ItemsMessage(messageId);
    useFirePoint = points;
}

void ItemUseConfirmWindow::ItemsStartMessage(int32_t id)
{
    StartCoroutine(TALVEX_MEMBER_CALL(&ItemUseConfirmWindow::usedHamayaErr)(this, id));
}

// ---- The item window ----
void ItemUseWindow::Start()
{
    // For both items the unlimited one hides the pack and the pack hides the single one, so one
    // picture is shown per item. Only a pack has its count written beside it.
    userdata = UserData::instance();
    StoredData* data = Items_Data();
    if (data->hamaya03)
        Items_Show(Hamaya_G_Obj, true);
    else if (data->hamaya02)
    {
        Items_Show(Hamaya_S_Obj, true);
        Items_ShowCount(HamayaNum, data->hamayaSCount);
    }
    else
        Items_Show(data->hamaya01 ? Hamaya_Obj : Hamaya_N_Obj, true);
    if (data->fuda03)
        Items_Show(Ofuda_G_Obj, true);
    else if (data->fuda02)
    {
        Items_Show(Ofuda_S_Obj, true);
        Items_ShowCount(OfudaNum, data->fudaSCount);
    }
    else
        Items_Show(data->fuda01 ? Ofuda_Obj : Ofuda_N_Obj, true);
}

// Without the item the window stays open and just shows the mark for having none. With it, this
// window hands over to a new confirmation window.
void ItemUseWindow::Select(bool owned, KE::GameObject* noneMark, int32_t item)
{
    if (!owned)
    {
        Items_Show(noneMark, true);
        return;
    }
    auto confirm = Items_Instantiate(GameNames::kItemConfirmWindowPrefab);
    auto window = confirm->GetComponent<ItemUseConfirmWindow>();
    // Set before selected is called, because selected picks the item's path by it.
    window->selectItem = item;
    window->selected();
    // Destroyed directly and not through Items_Close: setting the room's flag is left to the
    // confirmation window, which may still be waiting for an answer.
    KE::Object::Destroy(gameObject());
}

void ItemUseWindow::selectHamaya()
{
    StoredData* data = Items_Data();
    Select(data->hamaya01 || data->hamaya02 || data->hamaya03, Hamaya_N_Obj, 1);
}

void ItemUseWindow::selectOfuda()
{
    StoredData* data = Items_Data();
    Select(data->fuda01 || data->fuda02 || data->fuda03, Ofuda_N_Obj, 2);
}

void ItemUseWindow::closeWindow()
{
    AdsController::bunnerShow();
    Items_Close(this);
}

// Stops the room's actions as the window opens; Items_Close lets them go on, from whichever of the
// two windows ends the visit.
void UIMain_showItemUseWindow(UIMain*)
{
    Items_Instantiate(GameNames::kItemWindowPrefab);
    Main::Statics()->roomActionFlg = false;
}

// ---- The confirmation window ----
void ItemUseConfirmWindow::Awake()
{
    userdata = UserData::instance();
}

// Finds the message panel and hooks onReaded to it. Both ways into the window, selected and
// reviewedOfuda, call this before anything that shows a message.
void ItemUseConfirmWindow::Listen()
{
    auto panel = KE::GameObject::Find(GameNames::kObjectItemMessagePanel);
    mc = panel->GetComponent<MessageController>();
    TalvexPtr(mc)->add_onReaded(TalvexHandler<&ItemUseConfirmWindow::onReaded>(this));
}

// Goes from refusal to free use to paid use: a running effect stops it before a use is spent, the
// unlimited talisman spends nothing, a use that is left is spent, and otherwise the points are
// offered.
void ItemUseConfirmWindow::Ofuda(StoredData* data)
{
    if (Main::Statics()->ofudaId >= 1)
    {
        ItemsStartMessage(kMessageEffectRunning);
        return;
    }
    if (data->fuda03)
    {
        useOfuda();
        return;
    }
    if (ItemsUseLeft(data->fuda02, data->fudaSCount, ofuda02, ofuda01))
        useOfuda();
    else
        ItemsOffer(kMessageOfudaOffer, kOfudaPoints);
}

// Works like Ofuda, with two refusals: an arrow already in the air, and no ghost in the room to
// aim at. Both come before the count is touched, so a refused arrow costs nothing.
void ItemUseConfirmWindow::Hamaya(StoredData* data)
{
    MainStatics* room = Main::Statics();
    KE::Debug::Log(TalvexStr("ItemUseConfirmWindow: an arrow flies: ", room->hamayaUse ? 1 : 0));
    if (room->hamayaUse)
    {
        ItemsStartMessage(kMessageArrowFlying);
        return;
    }
    if (KE::GameObject::FindGameObjectsWithTag(GameNames::kGhostTag)->length == 0)
    {
        ItemsStartMessage(kMessageNoGhost);
        return;
    }
    if (data->hamaya03)
    {
        useHamaya();
        return;
    }
    if (ItemsUseLeft(data->hamaya02, data->hamayaSCount, hamaya02, hamaya01))
        useHamaya();
    else
        ItemsOffer(kMessageHamayaOffer, kHamayaPoints);
}

// Entry point after a choice; selectItem must be set by then, and a value other than 1 or 2 does
// nothing beyond hooking up the messages.
void ItemUseConfirmWindow::selected()
{
    Listen();
    StoredData* data = Items_Data();
    if (selectItem == 2)
        Ofuda(data);
    else if (selectItem == 1)
        Hamaya(data);
}

void ItemUseConfirmWindow::onYesButton()
{
    StoredData* data = Items_Data();
    // Having exactly the price is enough: 50 fires for a price of 50 leaves 0 and passes, while 40
    // gives -10 and is refused with the balance untouched.
    if (data->fire - useFirePoint < 0)
    {
        StartCoroutine(TALVEX_MEMBER_CALL(&ItemUseConfirmWindow::pointNothingMsg)(this));
        return;
    }
    // Taken and saved before the item acts, in the same order as a counted use.
    data->fire -= useFirePoint;
    UserData::Save();
    if (selectItem == 2)
        useOfuda();
    else if (selectItem == 1)
        useHamaya();
}

void ItemUseConfirmWindow::closeWindow()
{
    Items_Close(this);
}

// Picks the target, launches the arrow and closes the window in one go. It is reached from Hamaya
// for an owned use and from onYesButton for a paid one.
void ItemUseConfirmWindow::useHamaya()
{
    player = KE::GameObject::Find(GameNames::kPlayerRig);
    HamayaBase = KE::GameObject::Find(GameNames::kObjectHamayaBase);
    KE::Debug::Log(TalvexStr("ItemUseConfirmWindow: the arrow of item ", selectItem));
    // Looked up afresh, since the offer may have stood open for a while after Hamaya made its
    // check.
    TalvexArrayOf<KE::GameObject*>* ghosts = KE::GameObject::FindGameObjectsWithTag(GameNames::kGhostTag);
    if (ghosts->length > 0)
    {
        const KE::Vector3 from = TalvexPtr(player)->transform()->position();
        float nearest = 0.0f;
        for (uintptr_t i = 0; i < ghosts->length; ++i)
        {
            KE::GameObject* ghost = TalvexArrayGet(ghosts, intptr_t(i));
            const float distance = KE::Vector3::Distance(from, ghost->transform()->position());
            // The first ghost is taken outright because nearest starts at 0 and no distance is
            // below that. Of two equally near ghosts the earlier one stays the target.
            if (i == 0 || distance < nearest)
            {
                nearest = distance;
                hamayaTarget = ghost;
            }
        }
        KE::Debug::Log("ItemUseConfirmWindow: the arrow's target is chosen");
        auto screen = KE::GameObject::Find(GameNames::kObjectScreen);
        // Also stored on the screen's UIMain, because this window's own field goes when the window
        // is destroyed below.
        screen->GetComponent<UIMain>()->hamayaTarget = hamayaTarget;
        if (Items_Data()->SEOn)
        {
            auto sound = KE::GameObject::Find(GameNames::kObjectArrowSound);
            sound->GetComponent<KE::AudioSource>()->Play();
        }
    }
    KE::Debug::Log("ItemUseConfirmWindow: the arrow is launched");
    StoredData* data = Items_Data();
    // Index 0 is the unlimited arrow, 1 the pack's and 2 the rest, in the same order of rank as
    // the pictures in the item window.
    const char* path = GameNames::kArrowPrefabs[data->hamaya03 ? 0 : data->hamaya02 ? 1 : 2];
    auto arrow = KE::Object::Instantiate<KE::GameObject>(KE::Resources::Load(path));
    auto at = TalvexPtr(arrow)->transform();
    // The parent comes first so that the position and rotation set next are relative to
    // HamayaBase.
    at->set_parent(TalvexPtr(HamayaBase)->transform());
    at->set_localPosition(KE::Vector3{0.0f, 0.0f, 0.0f});
    at->set_localRotation(KE::Quaternion::Euler(KE::Vector3{60.0f, 90.0f, 180.0f}));
    // From here on Hamaya refuses another arrow for as long as this flag stays set.
    Main::Statics()->hamayaUse = true;
    Items_Close(this);
}

void ItemUseConfirmWindow::useOfuda()
{
    KE::Debug::Log("ItemUseConfirmWindow: the talisman is used");
    StartCoroutine(TALVEX_MEMBER_CALL(&ItemUseConfirmWindow::ofudaStart)(this));
}

// The talisman's effect: a kind drawn from 1 and a time in minutes; the room controller ends it.
TalvexCoroutine ItemUseConfirmWindow::ofudaStart()
{
    KE::Debug::Log("ItemUseConfirmWindow: the talisman starts");
    // The panels are hidden but the window object stays, since this coroutine still has to wait on
    // it and close it.
    Items_Show(itemWindow, false);
    Items_Show(backPanel, false);
    mc->cannottext = true;
    Items_Show(FrontTapPanel, true);
    const bool unlimited = Items_Data()->fuda03;
    const int32_t minutes = unlimited ? kOfudaMinutesUnlimited : kOfudaMinutes;
    // The upper bound is excluded, hence the + 1: kinds 1 to 5, or 1 to 8 with the unlimited
    // talisman.
    const int32_t kind = KE::Random::Range(1, (unlimited ? kOfudaKindsUnlimited : kOfudaKinds) + 1);
    MainStatics* room = Main::Statics();
    // A value of 1 or more is what Ofuda takes as a running effect, so kinds must not start from
    // 0.
    room->ofudaId = kind;
    // The end is in seconds: 5 minutes add 300 and 8 add 480. The time counts from here, while the
    // message is still on screen.
    room->ofudaEndTime = TimeHelper::TickSec() + int64_t(minutes) * 60;
    // Only these two kinds change a room value here; the others are known just by ofudaId.
    if (kind == kOfudaFireKind)
        room->fireNumFactor = 2;
    if (kind == kOfudaVisitKind)
        room->ghostCommingInterval = 5;
    KE::Debug::Log(TalvexStr("ItemUseConfirmWindow: the talisman's effect ", kind));
    // Cleared before the wait because reading the offer's message may have set it already, and the
    // loop below would then end at once.
    readedFlg = false;
    ItemsMessage(reviewedStartOfuda ? kMessageReviewReward : kMessageOfudaStarted);
    while (!readedFlg)
        co_yield nullptr;
    readedFlg = false;
    Items_Close(this);
}

// Grants a talisman without spending a use or points. It does not pass through selected, so it has
// to call Listen itself before ofudaStart uses mc.
void ItemUseConfirmWindow::reviewedOfuda()
{
    KE::Debug::Log("ItemUseConfirmWindow: the review reward");
    reviewedStartOfuda = true;
    Listen();
    useOfuda();
}

// The argument must be the window's game object, not its component; the component is fetched from
// it here.
void ItemUseConfirmWindow_showReviewReward(TalvexObject* window)
{
    auto* confirm = TalvexCast<KE::GameObject>(window);
    confirm->GetComponent<ItemUseConfirmWindow>()->reviewedOfuda();
}

void ItemUseConfirmWindow::onReaded()
{
    KE::Debug::Log("ItemUseConfirmWindow: read");
    readedFlg = true;
}

// Shows a refusal and closes the window once it is read. Despite its name it serves the talisman
// too, when an effect is already running.
TalvexCoroutine ItemUseConfirmWindow::usedHamayaErr(int32_t messageId)
{
    Items_Show(itemWindow, false);
    ItemsShowOverBackdrop(messageId);
    while (!readedFlg)
        co_yield nullptr;
    readedFlg = false;
    Items_Close(this);
}

// Reached from onYesButton before any fires are taken; unlike usedHamayaErr it leaves itemWindow
// visible behind the message.
TalvexCoroutine ItemUseConfirmWindow::pointNothingMsg()
{
    ItemsShowOverBackdrop(kMessageNoPoints);
    while (!readedFlg)
        co_yield nullptr;
    readedFlg = false;
    Items_Close(this);
}

namespace
{
// Empty body shared by the Start and Update entries listed below.
void Items_Nothing(KE::TalvexBehaviour*) {}
} // namespace

#include "ItemWindows.talvex.h"

TALVEX_MORE_OF(ItemUseWindow)
{
    TALVEX_METHOD("Update", Items_Nothing, kTalvexMethodPrivate);
}

TALVEX_MORE_OF(ItemUseConfirmWindow)
{
    TALVEX_METHOD("Start", Items_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Items_Nothing, kTalvexMethodPrivate);
}
