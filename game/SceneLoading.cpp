#include "game/SceneLoading.h"
#include "game/GameNames.h"
#include "game/RoomHooks.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"

void InitGame_Start(InitGame* self)
{
    KyrelEngine::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(InitGame_initGame)(self).GetEnumerator());
}

TalvexCoroutine InitGame_initGame(InitGame*)
{
    co_yield KyrelEngine::WaitForSeconds_New(kInitGameWaitSeconds);
    KyrelEngine::Application_LoadLevel(TalvexStringNew(GameNames::kRoomScene));
}

void LoadScene_Start(LoadScene* self)
{
    AdsController_showInterstitialIfNeed();
    if (self->AllowTime <= 0.0f)
        self->allowed = true;
    else
        KyrelEngine::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(LoadScene_AllowWait)(self).GetEnumerator());
    if (self->OnTimeLoad)
        KyrelEngine::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(LoadScene_OnTimer)(self).GetEnumerator());
}

TalvexCoroutine LoadScene_AllowWait(LoadScene* self)
{
    co_yield KyrelEngine::WaitForSeconds_New(self->AllowTime);
    self->allowed = true;
}

TalvexCoroutine LoadScene_OnTimer(LoadScene* self)
{
    co_yield KyrelEngine::WaitForSeconds_New(self->LoadTime);
    if (self->allowed)
        KyrelEngine::Application_LoadLevel(self->Target);
}

void LoadScene_Update(LoadScene* self)
{
    if (KyrelEngine::Input_GetMouseButtonDown(0) && self->OnScreenClickLoad && self->allowed)
        KyrelEngine::Application_LoadLevel(self->Target);
}

void LoadScene_OnClick(LoadScene* self)
{
    if (self->OnClickLoad && self->allowed)
        KyrelEngine::Application_LoadLevel(self->Target);
}

void LoadScene_OnMouseUpAsButton(LoadScene* self)
{
    LoadScene_OnClick(self);
}

void LoadScene__LoadScene(LoadScene* self)
{
    if (self->allowed)
        KyrelEngine::Application_LoadLevel(self->Target);
}

TALVEX_CLASS(InitGame, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "InitGame", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Start", InitGame_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("initGame", InitGame_initGame, kTalvexMethodPrivate);
}
TALVEX_CLASS(LoadScene, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "LoadScene", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(Target, kTalvexFieldPublic);
    TALVEX_FIELD(OnClickLoad, kTalvexFieldPublic);
    TALVEX_FIELD(OnScreenClickLoad, kTalvexFieldPublic);
    TALVEX_FIELD(OnTimeLoad, kTalvexFieldPublic);
    TALVEX_FIELD(LoadTime, kTalvexFieldPublic);
    TALVEX_FIELD(AllowTime, kTalvexFieldPublic);
    TALVEX_FIELD(allowed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", LoadScene_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", LoadScene_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnClick", LoadScene_OnClick, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseUpAsButton", LoadScene_OnMouseUpAsButton, kTalvexMethodPrivate);
    TALVEX_METHOD("_LoadScene", LoadScene__LoadScene, kTalvexMethodPublic);
    TALVEX_METHOD("AllowWait", LoadScene_AllowWait, kTalvexMethodPrivate);
    TALVEX_METHOD("OnTimer", LoadScene_OnTimer, kTalvexMethodPrivate);
}
