#pragma once
// UIExchange: the exchange screen, on the screen object beside the HUD and the dictionary. Six
// items (three arrows, three talismans), each bought once for points; a talk window describes the
// item, refuses an owned one or too few points, and otherwise asks yes or no. Its message flow
// moves one step each time the window reports a text read.
#include "game/MessageController.h"
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"

struct UIExchange : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* ExchangeUI;
    TalvexArrayOf<KyrelEngine::GameObject*>* ItemGameObj;
    KyrelEngine::GameObject* MessageExchange;
    UserData* userData;
    MessageController* mc;
    int32_t focusItemNum;
    int32_t msgProgress;
    int32_t ChooseItem;
    TALVEX_OBJECT(UIExchange);
};

void UIExchange_Awake(UIExchange* self);
void UIExchange_Start(UIExchange* self);
void UIExchange_baseIFSetting(UIExchange* self);
void UIExchange_setHamayaMode(UIExchange* self);
void UIExchange_setOfudaMode(UIExchange* self);
void UIExchange_FocusItem(UIExchange* self);
void UIExchange_hamaya01Click(UIExchange* self);
void UIExchange_hamaya02Click(UIExchange* self);
void UIExchange_hamaya03Click(UIExchange* self);
void UIExchange_ofuda01Click(UIExchange* self);
void UIExchange_ofuda02Click(UIExchange* self);
void UIExchange_ofuda03Click(UIExchange* self);
void UIExchange_displayMessage(UIExchange* self);
void UIExchange_startMessage(UIExchange* self);
void UIExchange_onReaded(UIExchange* self);
void UIExchange_YesButtonClick(UIExchange* self);
void UIExchange_NoButtonClick(UIExchange* self);
