#include "game/UIExchange.h"
#include <string_view>
#include "game/GameNames.h"
#include "game/Masters.h"
#include "game/RoomModes.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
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
constexpr int32_t kExchangeStepConfirm = 40;

StoredData* Exchange_Data(UIExchange* self)
{
    return TalvexRef<UserData>(self->userData)->data;
}

void Exchange_Show(UIExchange* self, int32_t messageId)
{
    MessageData* message = MessageData_MasterByID(messageId);
    if (message == nullptr)
    {
        KE::Debug_Log(TalvexString_Concat(TalvexStringNew("UIExchange: no message "), TalvexInt32_ToString(messageId)));
        return;
    }
    MessageController_show(TalvexRef<MessageController>(self->mc).Get(), message->text, kExchangeTalker);
}

void Exchange_ShowWindow(UIExchange* self)
{
    KE::GameObject_SetActive(TalvexRef<KE::GameObject>(self->MessageExchange).Get(), true);
}

KE::Transform* Exchange_Items(UIExchange* self)
{
    KE::Transform* root = KE::Component_get_transform(self);
    return KE::Transform_Find(root, TalvexString_Concat(TalvexString_Concat(TalvexStringNew(GameNames::kObjectExchangeRoot), TalvexStringNew("/")),
                                                        TalvexStringNew(GameNames::kExchangeRootChildren[1])));
}

KE::GameObject* Exchange_Child(KE::Transform* parent, const char* name)
{
    KE::Transform* child = parent != nullptr ? KE::Transform_Find(parent, TalvexStringNew(name)) : nullptr;
    return child != nullptr ? KE::Component_get_gameObject(child) : nullptr;
}

void Exchange_Set(KE::Transform* parent, const char* name, bool shown)
{
    if (KE::GameObject* child = Exchange_Child(parent, name))
        KE::GameObject_SetActive(child, shown);
}

// Kind k's (0-5) owned mark under its button.
void Exchange_ShowOwned(UIExchange* self, int32_t index)
{
    Exchange_Set(KE::GameObject_get_transform(TalvexRef<KE::GameObject>(Exchange_Child(Exchange_Items(self), GameNames::kExchangeItemButtons[index])).Get()),
                 GameNames::kExchangeOwnedMark, true);
}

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
    case 1: data->hamaya01 = true, data->hamayaSCount = 1; break;
    case 2: data->hamaya02 = true, data->hamayaSCount = 5; break;
    case 3: data->hamaya03 = true; break;
    case 4: data->fuda01 = true, data->fudaSCount = 1; break;
    case 5: data->fuda02 = true, data->fudaSCount = 3; break;
    case 6: data->fuda03 = true; break;
    default: break;
    }
}

// The step after an item was chosen: owned, too few points or the confirmation (`base` 20,
// 30, 40 for the talismans' read steps, 21, 31, 41 for the arrows' at once).
int32_t Exchange_Choose(UIExchange* self, int32_t kind, int32_t offset)
{
    StoredData* data = Exchange_Data(self);
    if (Exchange_Owns(data, kind))
        return kExchangeStepOwned + offset;
    if (data->fire < kExchangeCosts[kind - 1])
        return kExchangeStepPoor + offset;
    self->ChooseItem = kind;
    return kExchangeStepConfirm + offset;
}

void Exchange_ArrowClick(UIExchange* self, int32_t kind, int32_t messageId)
{
    self->focusItemNum = kind - 1;
    UIExchange_FocusItem(self);
    if (kind == 1)
        Exchange_ShowWindow(self);
    Exchange_Show(self, messageId);
    self->msgProgress = Exchange_Choose(self, kind, 1);
    UIExchange_displayMessage(self);
}

void Exchange_TalismanClick(UIExchange* self, int32_t kind, int32_t step)
{
    self->focusItemNum = kind - 1;
    UIExchange_FocusItem(self);
    self->msgProgress = step;
    UIExchange_displayMessage(self);
}

// The two tabs' looks: the list shown is lit, the other dimmed, so a player tells them apart
// (the tabs lie side by side, so a depth alone would not show it).
const KE::Color kExchangeTabLit{0.5f, 0.42f, 0.78f, 1.0f};
const KE::Color kExchangeTabDim{0.2f, 0.2f, 0.27f, 0.9f};

void Exchange_TintTab(const char* name, const KE::Color& colour)
{
    KE::GameObject* tab = KE::GameObject_Find(TalvexStringNew(name));
    UISprite* sprite = KE::Object_op_Implicit(tab) ? KE::GameObject_GetComponent<UISprite>(tab) : nullptr;
    if (sprite != nullptr)
        UIWidget_set_color(sprite, colour);
}

void Exchange_LightTab(bool talismans)
{
    Exchange_TintTab(GameNames::kObjectHamayaTabSprite, talismans ? kExchangeTabDim : kExchangeTabLit);
    Exchange_TintTab(GameNames::kObjectOfudaTabSprite, talismans ? kExchangeTabLit : kExchangeTabDim);
}

// The row of the chosen kind's buttons back, their confirmation groups away.
void Exchange_RestoreRow(UIExchange* self)
{
    KE::Transform* items = Exchange_Items(self);
    const int32_t first = self->ChooseItem < 4 ? 0 : 3;
    for (int32_t i = first; i < first + 3; ++i)
    {
        Exchange_Set(items, GameNames::kExchangeItemButtons[i], true);
        Exchange_Set(items, GameNames::kExchangeConfirmGroups[i], false);
    }
}
} // namespace

void UIExchange_Awake(UIExchange* self)
{
    self->userData = UserData_get_instance();
}

void UIExchange_Start(UIExchange* self)
{
    self->mc = KE::GameObject_GetComponent<MessageController>(TalvexRef<KE::GameObject>(self->MessageExchange).Get());
    const TalvexMethod* onReaded = TalvexClassGetMethodFromName(TalvexClassOf<UIExchange>(), "onReaded", 0);
    MessageController_add_onReaded(TalvexRef<MessageController>(self->mc).Get(),
                                   TalvexCast<OnReadedDelegate>(TalvexDelegateNew(TalvexClassOf<OnReadedDelegate>(), self, onReaded)));
    self->msgProgress = 0;
}

void UIExchange_baseIFSetting(UIExchange* self)
{
    KE::Transform* screen = KE::Component_get_transform(self);
    KE::Transform* header = KE::Transform_Find(screen, TalvexStringNew(GameNames::kObjectScreenHeader));
    for (const char* child : GameNames::kScreenHeaderChildren)
    {
        bool shown = false;
        for (const char* listed : GameNames::kDictHeaderShown)
            shown = shown || std::string_view(listed) == child;
        Exchange_Set(header, child, shown);
    }
    KE::Transform* dict = KE::Transform_Find(screen, TalvexStringNew(GameNames::kObjectDictRoot));
    for (const char* child : {GameNames::kDictGhostTab, GameNames::kDictMayokeTab, GameNames::kDictGhostGroup, GameNames::kDictMayokeGroup,
                              GameNames::kDictDetailGroup, GameNames::kDictFrame[0], GameNames::kDictFrame[1]})
        Exchange_Set(dict, child, false);
    self->ExchangeUI = Exchange_Child(screen, GameNames::kObjectExchangeRoot);
    KE::Transform* root = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->ExchangeUI).Get());
    Exchange_Set(root, GameNames::kExchangeRootChildren[0], true);
    Exchange_Set(root, GameNames::kExchangeRootChildren[1], true);
    KE::Transform* items = Exchange_Items(self);
    for (int32_t i = 0; i < 3; ++i)
        Exchange_Set(items, GameNames::kExchangeConfirmGroups[i], false);
    Exchange_ShowWindow(self);
}

void UIExchange_setHamayaMode(UIExchange* self)
{
    Exchange_LightTab(false);
    KE::Transform* items = Exchange_Items(self);
    StoredData* data = Exchange_Data(self);
    const bool owned[3] = {data->hamaya01, data->hamaya02, data->hamaya03};
    for (int32_t i = 0; i < 3; ++i)
    {
        Exchange_Set(items, GameNames::kExchangeItemButtons[i], true);
        if (owned[i])
            Exchange_ShowOwned(self, i);
        Exchange_Set(items, GameNames::kExchangeItemButtons[i + 3], false);
    }
}

void UIExchange_setOfudaMode(UIExchange* self)
{
    KE::GameObject* tab = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectOfudaTabSprite));
    UISprite* sprite = KE::Object_op_Implicit(tab) ? KE::GameObject_GetComponent<UISprite>(tab) : nullptr;
    if (sprite != nullptr)
        UIWidget_set_depth(sprite, kExchangeTabDepth);
    Exchange_LightTab(true);
    KE::Transform* items = Exchange_Items(self);
    StoredData* data = Exchange_Data(self);
    const bool owned[3] = {data->fuda01, data->fuda02, data->fuda03};
    for (int32_t i = 0; i < 3; ++i)
    {
        Exchange_Set(items, GameNames::kExchangeItemButtons[i], false);
        Exchange_Set(items, GameNames::kExchangeItemButtons[i + 3], true);
        if (owned[i])
            Exchange_ShowOwned(self, i + 3);
    }
}

void UIExchange_FocusItem(UIExchange* self)
{
    TalvexArrayOf<KE::GameObject*>* buttons = self->ItemGameObj;
    for (int32_t i = 0; buttons != nullptr && i < kExchangeItemCount && uintptr_t(i) < buttons->length; ++i)
    {
        KE::Transform* button = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(TalvexArrayGet(buttons, i)).Get());
        const float x = KE::Transform_get_localScale(button).x;
        if (i == self->focusItemNum && x < 1.1f)
            KE::Transform_set_localScale(button, KE::Vector3{1.2f, 1.2f, 1.2f});
        else if (i != self->focusItemNum && x > 1.1f)
            KE::Transform_set_localScale(button, KE::Vector3{1.0f, 1.0f, 1.0f});
    }
}

void UIExchange_hamaya01Click(UIExchange* self) { Exchange_ArrowClick(self, 1, 181); }
void UIExchange_hamaya02Click(UIExchange* self) { Exchange_ArrowClick(self, 2, 183); }
void UIExchange_hamaya03Click(UIExchange* self) { Exchange_ArrowClick(self, 3, 184); }
void UIExchange_ofuda01Click(UIExchange* self) { Exchange_TalismanClick(self, 4, 5); }
void UIExchange_ofuda02Click(UIExchange* self) { Exchange_TalismanClick(self, 5, 7); }
void UIExchange_ofuda03Click(UIExchange* self) { Exchange_TalismanClick(self, 6, 9); }

void UIExchange_displayMessage(UIExchange* self)
{
    switch (self->msgProgress)
    {
    case 0: Exchange_Show(self, kExchangeWelcome); break;
    case 5: Exchange_ShowWindow(self), Exchange_Show(self, 185); break;
    case 6:
        Exchange_ShowWindow(self);
        Exchange_Show(self, 186);
        self->msgProgress = Exchange_Choose(self, 4, 0);
        break;
    case 7: Exchange_Show(self, 187); break;
    case 8:
        Exchange_Show(self, 188);
        self->msgProgress = Exchange_Choose(self, 5, 0);
        break;
    case 9: Exchange_Show(self, 189); break;
    case 10:
        Exchange_Show(self, 190);
        self->msgProgress = Exchange_Choose(self, 6, 0);
        break;
    case 21: Exchange_Show(self, kExchangeOwned); break;
    case 31: Exchange_Show(self, kExchangeTooFewPoints); break;
    case 22:
    case 32:
    case 42: self->msgProgress = 0; break;
    case 41:
    {
        const int32_t confirmations[3] = {181, 182, 184};
        if (self->ChooseItem >= 1 && self->ChooseItem <= 3)
            Exchange_Show(self, confirmations[self->ChooseItem - 1]);
        KE::Transform* items = Exchange_Items(self);
        for (const char* button : GameNames::kExchangeItemButtons)
            Exchange_Set(items, button, false);
        if (self->ChooseItem >= 1 && self->ChooseItem <= kExchangeItemCount)
            Exchange_Set(items, GameNames::kExchangeConfirmGroups[self->ChooseItem - 1], true);
        break;
    }
    default: break;
    }
}

void UIExchange_startMessage(UIExchange* self)
{
    self->msgProgress = 0;
    UIExchange_displayMessage(self);
}

void UIExchange_onReaded(UIExchange* self)
{
    if (self->msgProgress == 0)
        return;
    self->msgProgress += 1;
    UIExchange_displayMessage(self);
}

void UIExchange_YesButtonClick(UIExchange* self)
{
    Exchange_RestoreRow(self);
    const int32_t kind = self->ChooseItem;
    if (kind >= 1 && kind <= kExchangeItemCount)
    {
        // The points were compared when the item was chosen; a confirmation left open while they
        // dropped, or the item bought meanwhile, is refused as a fresh choice would be.
        StoredData* data = Exchange_Data(self);
        if (Exchange_Owns(data, kind) || data->fire < kExchangeCosts[kind - 1])
        {
            self->msgProgress = Exchange_Owns(data, kind) ? kExchangeStepOwned + 1 : kExchangeStepPoor + 1;
            UIExchange_displayMessage(self);
            return;
        }
        data->fire -= kExchangeCosts[kind - 1];
        Exchange_Grant(data, kind);
        Exchange_ShowOwned(self, kind - 1);
    }
    UserData_Save();
    Exchange_Show(self, kExchangeWelcome);
}

void UIExchange_NoButtonClick(UIExchange* self)
{
    Exchange_RestoreRow(self);
    Exchange_Show(self, kExchangeWelcome);
}

// The screen switches' calls (RoomModes.h) on the screen object's exchange script.
void UIExchange_setEnabled(KE::Camera* screen, bool enabled)
{
    if (UIExchange* exchange = KE::Component_GetComponent<UIExchange>(screen))
        KE::Behaviour_set_enabled(exchange, enabled);
}

void UIExchange_enterScreen(KE::Camera* screen)
{
    if (UIExchange* exchange = KE::Component_GetComponent<UIExchange>(screen))
    {
        UIExchange_baseIFSetting(exchange);
        UIExchange_setHamayaMode(exchange);
    }
}

void UIExchange_firstMessage(KE::Camera* screen)
{
    if (UIExchange* exchange = KE::Component_GetComponent<UIExchange>(screen))
    {
        exchange->msgProgress = 0;
        UIExchange_displayMessage(exchange);
    }
}

TALVEX_CLASS(UIExchange, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIExchange", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(ExchangeUI, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ItemGameObj, kTalvexFieldPublic);
    TALVEX_FIELD(MessageExchange, kTalvexFieldPublic);
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mc, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(focusItemNum, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(msgProgress, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ChooseItem, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Awake", UIExchange_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", UIExchange_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("baseIFSetting", UIExchange_baseIFSetting, kTalvexMethodPublic);
    TALVEX_METHOD("setHamayaMode", UIExchange_setHamayaMode, kTalvexMethodPublic);
    TALVEX_METHOD("setOfudaMode", UIExchange_setOfudaMode, kTalvexMethodPublic);
    TALVEX_METHOD("FocusItem", UIExchange_FocusItem, kTalvexMethodPublic);
    TALVEX_METHOD("hamaya01Click", UIExchange_hamaya01Click, kTalvexMethodPublic);
    TALVEX_METHOD("hamaya02Click", UIExchange_hamaya02Click, kTalvexMethodPublic);
    TALVEX_METHOD("hamaya03Click", UIExchange_hamaya03Click, kTalvexMethodPublic);
    TALVEX_METHOD("ofuda01Click", UIExchange_ofuda01Click, kTalvexMethodPublic);
    TALVEX_METHOD("ofuda02Click", UIExchange_ofuda02Click, kTalvexMethodPublic);
    TALVEX_METHOD("ofuda03Click", UIExchange_ofuda03Click, kTalvexMethodPublic);
    TALVEX_METHOD("displayMessage", UIExchange_displayMessage, kTalvexMethodPublic);
    TALVEX_METHOD("startMessage", UIExchange_startMessage, kTalvexMethodPublic);
    TALVEX_METHOD("onReaded", UIExchange_onReaded, kTalvexMethodPublic);
    TALVEX_METHOD("YesButtonClick", UIExchange_YesButtonClick, kTalvexMethodPublic);
    TALVEX_METHOD("NoButtonClick", UIExchange_NoButtonClick, kTalvexMethodPublic);
}
