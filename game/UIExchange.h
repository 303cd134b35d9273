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
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* ExchangeUI;
TALVEX_PUBLIC:
    TalvexArrayOf<KyrelEngine::GameObject*>* ItemGameObj;
    KyrelEngine::GameObject* MessageExchange;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;
    TALVEX_NONSERIALIZED MessageController* mc;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED int32_t focusItemNum;
    TALVEX_NONSERIALIZED int32_t msgProgress;
    TALVEX_NONSERIALIZED int32_t ChooseItem;

TALVEX_PRIVATE:
    void Awake();
    void Start();
TALVEX_PUBLIC:
    void baseIFSetting();
    void setHamayaMode();
    void setOfudaMode();
    void FocusItem();
    void hamaya01Click();
    void hamaya02Click();
    void hamaya03Click();
    void ofuda01Click();
    void ofuda02Click();
    void ofuda03Click();
    void displayMessage();
    void startMessage();
    void onReaded();
    void YesButtonClick();
    void NoButtonClick();
TALVEX_UNLISTED:
    // The script on the screen object, for the room's screen switches: switched on or off, set
    // up on the way in, and its first message once the curtain is open.
    static void setEnabled(KyrelEngine::Camera* screen, bool enabled);
    static void enterScreen(KyrelEngine::Camera* screen);
    static void firstMessage(KyrelEngine::Camera* screen);
    TALVEX_OBJECT(UIExchange);

private:
    StoredData* Data();
    void Show(int32_t messageId);
    void ShowWindow();
    KyrelEngine::Transform* Items();
    void ShowOwned(int32_t index);
    int32_t Choose(int32_t kind, int32_t offset);
    void ArrowClick(int32_t kind, int32_t messageId);
    void TalismanClick(int32_t kind, int32_t step);
    void RestoreRow();
};
