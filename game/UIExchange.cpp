/*
 * Runs the shop in which points (fire) buy three arrows and three talismans, as a conversation
 * driven by msgProgress. An item's click sets a step and calls displayMessage, which shows the
 * step's text; when the window reports a text read and the flow is not idle, onReaded adds one and
 * displays again. Choose branches to owned, too few points or confirmation and keeps the kind in
 * ChooseItem, which the yes and no buttons use. Awake fetches the stored data and Start hooks
 * onReaded to the window, so both must come before a message is shown.
 */
#include "game/UIExchange.h"
#include <string_view>
#include "game/GameNames.h"
#include "game/Masters.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kExchangeTalker = 2;
constexpr int32_t kExchangeItemCount = 6;
constexpr int32_t kExchangeTabDepth = 500;
// Costs of the kinds 1-6 (arrows 1-3, talismans 1-3).
constexpr int32_t kExchangeCosts[kExchangeItemCount] = {50, 1000, 10000, 500, 5000, 50000};
// Messages of the flow.
constexpr int32_t kExchangeWelcome = 180;
constexpr int32_t kExchangeTooFewPoints = 192;
constexpr int32_t kExchangeOwned = 193;
// Steps of the flow: owned, too few points, confirmation (each +1 when read, +2 back to idle).
constexpr int32_t kExchangeStepOwned = 20;
constexpr int32_t kExchangeStepPoor = 30;
// A talisman goes from 40, when its text is read, to 41 with the confirmation, then through 42 to
// 0.
constexpr int32_t kExchangeStepConfirm = 40;

// Gives null for a missing parent as well as a missing child.
KE::GameObject* Exchange_Child(KE::Transform* parent, const char* name)
{
    KE::Transform* child = parent != nullptr ? parent->Find(name) : nullptr;
    return child != nullptr ? child->gameObject() : nullptr;
}

void Exchange_Set(KE::Transform* parent, const char* name, bool shown)
{
    if (KE::GameObject* child = Exchange_Child(parent, name))
        child->SetActive(shown);
}

// An unknown kind counts as not owned; the callers keep kinds within 1 to 6 before they use the
// cost table.
bool Exchange_Owns(StoredData* data, int32_t kind)
{
    switch (kind)
    {
    case 1: return data->hamaya01;
    case 2: return data->hamaya02;
    case 3: return data->hamaya03;
    case 4: return data->fuda01;
    case 5: return data->fuda02;
    case 6: return data->fuda03;
    default: return false;
    }
}

void Exchange_Grant(StoredData* data, int32_t kind)
{
    switch (kind)
    {
    // The count is set, not added to: arrow 2 after arrow 1 makes it 5, not 6. Kinds 3 and 6 set
    // their flag alone.
    case 1: data->hamaya01 = true, data->hamayaSCount = 1; break;
    case 2: data->hamaya02 = true, data->hamayaSCount = 5; break;
    case 3: data->hamaya03 = true; break;
    case 4: data->fuda01 = true, data->fudaSCount = 1; break;
    case 5: data->fuda02 = true, data->fudaSCount = 3; break;
    case 6: data->fuda03 = true; break;
    default: break;
    }
}

// The two tabs' looks: the list shown is lit, the other dimmed, so a player tells them apart
// (the tabs lie side by side, so a depth alone would not show it).
const KE::Color kExchangeTabLit{0.5f, 0.42f, 0.78f, 1.0f};
const KE::Color kExchangeTabDim{0.2f, 0.2f, 0.27f, 0.9f};

void Exchange_TintTab(const char* name, const KE::Color& colour)
{
    KE::GameObject* tab = KE::GameObject::Find(name);
    UISprite* sprite = KE::Alive(tab) ? tab->GetComponent<UISprite>() : nullptr;
    if (sprite != nullptr)
        sprite->set_color(colour);
}

void Exchange_LightTab(bool talismans)
{
    Exchange_TintTab(GameNames::kObjectHamayaTabSprite, talismans ? kExchangeTabDim : kExchangeTabLit);
    Exchange_TintTab(GameNames::kObjectOfudaTabSprite, talismans ? kExchangeTabLit : kExchangeTabDim);
}

} // namespace

StoredData* UIExchange::Data()
{
    return TalvexPtr(userData)->data;
}

void UIExchange::Show(int32_t messageId)
{
    // A missing message leaves the window as it was, and the flow's step is untouched.
    MessageData* message = MessageData::MasterByID(messageId);
    if (message == nullptr)
    {
        KE::Debug::Log(TalvexStr("UIExchange: no message ", messageId));
        return;
    }
    TalvexPtr(mc)->show(message->text, kExchangeTalker);
}

void UIExchange::ShowWindow()
{
    TalvexPtr(MessageExchange)->SetActive(true);
}

KE::Transform* UIExchange::Items()
{
    // Looked up on each call, through the exchange root's second child, so no pointer has to be
    // kept up to date.
    KE::Transform* root = transform();
    return root->Find(TalvexStr(GameNames::kObjectExchangeRoot, "/", GameNames::kExchangeRootChildren[1]));
}

// Kind k's (0-5) owned mark under its button.
void UIExchange::ShowOwned(int32_t index)
{
    // Turns the mark on and has no counterpart to turn it off. The button itself must exist,
    // though the mark may be missing.
    Exchange_Set(TalvexPtr(Exchange_Child(Items(), GameNames::kExchangeItemButtons[index]))->transform(),
                 GameNames::kExchangeOwnedMark, true);
}

// The step after an item was chosen: owned, too few points or the confirmation (`base` 20,
// 30, 40 for the talismans' read steps, 21, 31, 41 for the arrows' at once).
int32_t UIExchange::Choose(int32_t kind, int32_t offset)
{
    StoredData* data = Data();
    // Owned is tested before the price, so a bought item is not reported as too dear. Points equal
    // to the cost are enough: arrow 2 passes with 1000, while an arrow click with 999 gets 30 + 1
    // = 31.
    if (Exchange_Owns(data, kind))
        return kExchangeStepOwned + offset;
    if (data->fire < kExchangeCosts[kind - 1])
        return kExchangeStepPoor + offset;
    // A refused choice returns before this and leaves the former kind in place.
    ChooseItem = kind;
    return kExchangeStepConfirm + offset;
}

void UIExchange::ArrowClick(int32_t kind, int32_t messageId)
{
    focusItemNum = kind - 1;
    FocusItem();
    if (kind == 1)
        ShowWindow();
    Show(messageId);
    // Offset 1 skips the reading step, so displayMessage acts on 21, 31 or 41 at once.
    msgProgress = Choose(kind, 1);
    displayMessage();
}

void UIExchange::TalismanClick(int32_t kind, int32_t step)
{
    focusItemNum = kind - 1;
    FocusItem();
    // The choice is put off: steps 5, 7 and 9 show a first text, and reading it leads to 6, 8 or
    // 10, where displayMessage calls Choose.
    msgProgress = step;
    displayMessage();
}

// The row of the chosen kind's buttons back, their confirmation groups away.
void UIExchange::RestoreRow()
{
    KE::Transform* items = Items();
    // Kind 5 gives first = 3 and restores indices 3 to 5, the talismans; kinds below 4 restore 0
    // to 2.
    const int32_t first = ChooseItem < 4 ? 0 : 3;
    for (int32_t i = first; i < first + 3; ++i)
    {
        Exchange_Set(items, GameNames::kExchangeItemButtons[i], true);
        Exchange_Set(items, GameNames::kExchangeConfirmGroups[i], false);
    }
}

void UIExchange::Awake()
{
    userData = UserData::instance();
}

void UIExchange::Start()
{
    mc = TalvexPtr(MessageExchange)->GetComponent<MessageController>();
    // Without this handler msgProgress would not advance, and a talisman click would stop at its
    // first text.
    TalvexPtr(mc)->add_onReaded(TalvexHandler<&UIExchange::onReaded>(this));
    msgProgress = 0;
}

void UIExchange::baseIFSetting()
{
    KE::Transform* screen = transform();
    KE::Transform* header = screen->Find(GameNames::kObjectScreenHeader);
    for (const char* child : GameNames::kScreenHeaderChildren)
    {
        bool shown = false;
        for (const char* listed : GameNames::kDictHeaderShown)
            shown = shown || std::string_view(listed) == child;
        Exchange_Set(header, child, shown);
    }
    KE::Transform* dict = screen->Find(GameNames::kObjectDictRoot);
    for (const char* child : {GameNames::kDictGhostTab, GameNames::kDictMayokeTab, GameNames::kDictGhostGroup, GameNames::kDictMayokeGroup,
                              GameNames::kDictDetailGroup, GameNames::kDictFrame[0], GameNames::kDictFrame[1]})
        Exchange_Set(dict, child, false);
    ExchangeUI = Exchange_Child(screen, GameNames::kObjectExchangeRoot);
    KE::Transform* root = TalvexPtr(ExchangeUI)->transform();
    Exchange_Set(root, GameNames::kExchangeRootChildren[0], true);
    Exchange_Set(root, GameNames::kExchangeRootChildren[1], true);
    KE::Transform* items = Items();
    for (int32_t i = 0; i < 3; ++i)
        Exchange_Set(items, GameNames::kExchangeConfirmGroups[i], false);
    ShowWindow();
}

void UIExchange::setHamayaMode()
{
    Exchange_LightTab(false);
    KE::Transform* items = Items();
    StoredData* data = Data();
    const bool owned[3] = {data->hamaya01, data->hamaya02, data->hamaya03};
    for (int32_t i = 0; i < 3; ++i)
    {
        // Indices 0 to 2 are the arrows and 3 to 5 the talismans, so one pass shows a row and
        // hides the other.
        Exchange_Set(items, GameNames::kExchangeItemButtons[i], true);
        if (owned[i])
            ShowOwned(i);
        Exchange_Set(items, GameNames::kExchangeItemButtons[i + 3], false);
    }
}

void UIExchange::setOfudaMode()
{
    KE::GameObject* tab = KE::GameObject::Find(GameNames::kObjectOfudaTabSprite);
    UISprite* sprite = KE::Alive(tab) ? tab->GetComponent<UISprite>() : nullptr;
    if (sprite != nullptr)
        sprite->set_depth(kExchangeTabDepth);
    Exchange_LightTab(true);
    KE::Transform* items = Items();
    StoredData* data = Data();
    const bool owned[3] = {data->fuda01, data->fuda02, data->fuda03};
    for (int32_t i = 0; i < 3; ++i)
    {
        Exchange_Set(items, GameNames::kExchangeItemButtons[i], false);
        Exchange_Set(items, GameNames::kExchangeItemButtons[i + 3], true);
        if (owned[i])
            ShowOwned(i + 3);
    }
}

void UIExchange::FocusItem()
{
    TalvexArrayOf<KE::GameObject*>* buttons = ItemGameObj;
    // Bounded by both the item count and the array, which may be null or shorter.
    for (int32_t i = 0; buttons != nullptr && i < kExchangeItemCount && uintptr_t(i) < buttons->length; ++i)
    {
        KE::Transform* button = TalvexPtr(TalvexArrayGet(buttons, i))->transform();
        // 1.1 lies between the two sizes, 1.0 and 1.2, so a button already at its right size is
        // not written again.
        const float x = button->localScale().x;
        if (i == focusItemNum && x < 1.1f)
            button->set_localScale(KE::Vector3{1.2f, 1.2f, 1.2f});
        else if (i != focusItemNum && x > 1.1f)
            button->set_localScale(KE::Vector3{1.0f, 1.0f, 1.0f});
    }
}

void UIExchange::hamaya01Click()
{ ArrowClick(1, 181); }
void UIExchange::hamaya02Click()
{ ArrowClick(2, 183); }
void UIExchange::hamaya03Click()
{ ArrowClick(3, 184); }
// The second number is a step of displayMessage here, while the arrows pass a message id.
void UIExchange::ofuda01Click()
{ TalismanClick(4, 5); }
void UIExchange::ofuda02Click()
{ TalismanClick(5, 7); }
void UIExchange::ofuda03Click()
{ TalismanClick(6, 9); }

void UIExchange::displayMessage()
{
    switch (msgProgress)
    {
    case 0: Show(kExchangeWelcome); break;
    case 5: ShowWindow(), Show(185); break;
    case 6:
        ShowWindow();
        Show(186);
        // Choose's answer waits until message 186 is read: 40 then becomes 41 and brings up the
        // confirmation.
        msgProgress = Choose(4, 0);
        break;
    case 7: Show(187); break;
    case 8:
        Show(188);
        msgProgress = Choose(5, 0);
        break;
    case 9: Show(189); break;
    case 10:
        Show(190);
        msgProgress = Choose(6, 0);
        break;
    case 21: Show(kExchangeOwned); break;
    case 31: Show(kExchangeTooFewPoints); break;
    case 22:
    case 32:
    // The text of step 21, 31 or 41 has been read, and the flow is idle again.
    case 42: msgProgress = 0; break;
    case 41:
    {
        const int32_t confirmations[3] = {181, 182, 184};
        if (ChooseItem >= 1 && ChooseItem <= 3)
            Show(confirmations[ChooseItem - 1]);
        // Both rows go, so no other item can be picked from them while the confirmation group is
        // open.
        KE::Transform* items = Items();
        for (const char* button : GameNames::kExchangeItemButtons)
            Exchange_Set(items, button, false);
        if (ChooseItem >= 1 && ChooseItem <= kExchangeItemCount)
            Exchange_Set(items, GameNames::kExchangeConfirmGroups[ChooseItem - 1], true);
        break;
    }
    default: break;
    }
}

void UIExchange::startMessage()
{
    msgProgress = 0;
    displayMessage();
}

void UIExchange::onReaded()
{
    // Idle: reading the welcome text must not step into the flow.
    if (msgProgress == 0)
        return;
    msgProgress += 1;
    displayMessage();
}

void UIExchange::YesButtonClick()
{
    RestoreRow();
    const int32_t kind = ChooseItem;
    if (kind >= 1 && kind <= kExchangeItemCount)
    {
        // The points were compared when the item was chosen; a confirmation left open while they
        // dropped, or the item bought meanwhile, is refused as a fresh choice would be.
        StoredData* data = Data();
        if (Exchange_Owns(data, kind) || data->fire < kExchangeCosts[kind - 1])
        {
            msgProgress = Exchange_Owns(data, kind) ? kExchangeStepOwned + 1 : kExchangeStepPoor + 1;
            displayMessage();
            return;
        }
        // Kind 5 with 6000 points leaves 1000 and sets fudaSCount to 3. Points and goods both
        // change before the save.
        data->fire -= kExchangeCosts[kind - 1];
        Exchange_Grant(data, kind);
        ShowOwned(kind - 1);
    }
    UserData::Save();
    // msgProgress is left alone: if it still stands at 41, reading the welcome takes it to 42 and
    // so to 0.
    Show(kExchangeWelcome);
}

void UIExchange::NoButtonClick()
{
    RestoreRow();
    Show(kExchangeWelcome);
}

// The room's screen switches' calls (Main's, in RoomModes.cpp) on the screen object's exchange script.
void UIExchange::setEnabled(KE::Camera* screen, bool enabled)
{
    if (UIExchange* exchange = screen->GetComponent<UIExchange>())
        exchange->set_enabled(enabled);
}

void UIExchange::enterScreen(KE::Camera* screen)
{
    if (UIExchange* exchange = screen->GetComponent<UIExchange>())
    {
        // baseIFSetting first switches on the exchange root's children, the item group among them;
        // setHamayaMode then picks the arrows' row in it.
        exchange->baseIFSetting();
        exchange->setHamayaMode();
    }
}

void UIExchange::firstMessage(KE::Camera* screen)
{
    if (UIExchange* exchange = screen->GetComponent<UIExchange>())
    {
        // The welcome is shown through mc, so Start must have run by then.
        exchange->msgProgress = 0;
        exchange->displayMessage();
    }
}

#include "UIExchange.talvex.h"
