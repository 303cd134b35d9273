/*
 * Starts scene loads from timers, presses and clicks. In LoadScene, Start opens the shared
 * `allowed` gate or starts the timer that will, and the load triggers test the gate at the moment
 * they fire.
 */
#include "game/SceneLoading.h"
#include "game/GameNames.h"
#include "game/RoomHooks.h"
#include "scripting/engine/ScriptMembers.h"

void InitGame::Start()
{
    StartCoroutine(initGame());
}

TalvexCoroutine InitGame::initGame()
{
    co_yield KyrelEngine::WaitForSeconds::New(kInitGameWaitSeconds);
    KyrelEngine::Application::LoadLevel(GameNames::kRoomScene);
}

void LoadScene::Start()
{
    AdsController::showInterstitialIfNeed();
    if (AllowTime <= 0.0f)
        allowed = true;
    else
        StartCoroutine(AllowWait());
    if (OnTimeLoad)
        StartCoroutine(OnTimer());
}

TalvexCoroutine LoadScene::AllowWait()
{
    co_yield KyrelEngine::WaitForSeconds::New(AllowTime);
    allowed = true;
}

TalvexCoroutine LoadScene::OnTimer()
{
    co_yield KyrelEngine::WaitForSeconds::New(LoadTime);
    // Both timers count from Start: with LoadTime 1 and AllowTime 3 the gate is still shut after 1
    // second, so this timer loads nothing.
    if (allowed)
        KyrelEngine::Application::LoadLevel(Target);
}

void LoadScene::Update()
{
    if (KyrelEngine::Input::GetMouseButtonDown(0) && OnScreenClickLoad && allowed)
        KyrelEngine::Application::LoadLevel(Target);
}

void LoadScene::OnClick()
{
    if (OnClickLoad && allowed)
        KyrelEngine::Application::LoadLevel(Target);
}

void LoadScene::OnMouseUpAsButton()
{
    OnClick();
}

// Ignores the three trigger switches; only the gate holds it back.
void LoadScene::_LoadScene()
{
    if (allowed)
        KyrelEngine::Application::LoadLevel(Target);
}

#include "SceneLoading.talvex.h"
