#pragma once
// The item windows. The item button opens ItemUseWindow, which shows the hamaya (arrow) and
// ofuda (talisman) the player owns; a choice opens ItemUseConfirmWindow, which refuses a use
// that cannot be made now (a message, then closed once read), spends one use of a pack or a
// single item, or offers the use for points. The arrow flies to the ghost nearest the player;
// the talisman starts an item effect (Main.ofudaId and Main.ofudaEndTime; the room controller
// ends it). The room's events pause while a window is open.
#include "game/MessageController.h"
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexCoroutine.h"

struct ItemUseWindow : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userdata;
TALVEX_PUBLIC:
    KyrelEngine::GameObject* Hamaya_S_Obj;
    KyrelEngine::GameObject* Hamaya_G_Obj;
    KyrelEngine::GameObject* Hamaya_Obj;
    KyrelEngine::GameObject* Hamaya_N_Obj;
    UILabel* HamayaNum;
    KyrelEngine::GameObject* Ofuda_Obj;
    KyrelEngine::GameObject* Ofuda_S_Obj;
    KyrelEngine::GameObject* Ofuda_G_Obj;
    KyrelEngine::GameObject* Ofuda_N_Obj;
    UILabel* OfudaNum;

TALVEX_PRIVATE:
    void Start();
    TALVEX_MORE;
TALVEX_PUBLIC:
    void selectHamaya();
    void selectOfuda();
    void closeWindow();

    TALVEX_OBJECT(ItemUseWindow);

private:
    void Select(bool owned, KyrelEngine::GameObject* noneMark, int32_t item);
};

struct ItemUseConfirmWindow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* hamaya01;
    KyrelEngine::GameObject* hamaya02;
    KyrelEngine::GameObject* ofuda01;
    KyrelEngine::GameObject* ofuda02;
    UILabel* itemNum;
    TALVEX_NONSERIALIZED int32_t selectItem;            // 1 hamaya, 2 ofuda
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* hamayaTarget;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* player;
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* HamayaBase;
    TALVEX_NONSERIALIZED MessageController* mc;
TALVEX_PUBLIC:
    KyrelEngine::GameObject* itemWindow;
    KyrelEngine::GameObject* backPanel;
    KyrelEngine::GameObject* FrontTapPanel;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool reviewedStartOfuda;
    TALVEX_NONSERIALIZED bool readedFlg;
    TALVEX_NONSERIALIZED UserData* userdata;
    TALVEX_NONSERIALIZED int32_t useFirePoint;

    void Awake();
    TALVEX_MORE;
TALVEX_PUBLIC:
    void selected();
    void onYesButton();
    void closeWindow();
    void useHamaya();
    void useOfuda();
    void reviewedOfuda();
    void onReaded();
TALVEX_PRIVATE:
    TalvexCoroutine usedHamayaErr(int32_t messageId);
    TalvexCoroutine pointNothingMsg();
    TalvexCoroutine ofudaStart();

    TALVEX_OBJECT(ItemUseConfirmWindow);

private:
    void ItemsMessage(int32_t id);
    void ItemsShowOverBackdrop(int32_t id);
    bool ItemsUseLeft(bool pack, int32_t& uses, KyrelEngine::GameObject* packPicture, KyrelEngine::GameObject* singlePicture);
    void ItemsOffer(int32_t messageId, int32_t points);
    void ItemsStartMessage(int32_t id);
    void Listen();
    void Ofuda(StoredData* data);
    void Hamaya(StoredData* data);
};
// Messages of the windows (message master IDs).
constexpr int32_t kMessageNoPoints = 192;
constexpr int32_t kMessageHamayaOffer = 194;
constexpr int32_t kMessageOfudaOffer = 195;
constexpr int32_t kMessageOfudaStarted = 196;
constexpr int32_t kMessageEffectRunning = 213;
constexpr int32_t kMessageArrowFlying = 214;
constexpr int32_t kMessageNoGhost = 215;
constexpr int32_t kMessageReviewReward = 216;
