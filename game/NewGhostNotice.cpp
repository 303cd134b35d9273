/*
 * Runs the new-ghost notice as two coroutines that share Main's roomActionFlg: showNewGhostInfo
 * clears it and builds the panel, toDictButtonAnim sets it again after the OK click and destroys
 * the panel. No timer here closes the notice, so the flag waits for the click. The second
 * coroutine moves and destroys its own gameObject, so its component must sit on the notice's root.
 */
#include "game/NewGhostNotice.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr float kNoticeStartX = 1500.0f;
constexpr float kNoticeInSeconds = 2.0f;
constexpr KE::Vector3 kNoticeOut{-1000.0f, 40.0f, 0.0f};
constexpr float kNoticeOutSeconds = 1.0f;

KE::GameObject* Notice_Part(KE::GameObject* notice, const char* name)
{
    // A missing part stops the notice with the null-reference error.
    return TalvexPtr(notice)->transform()->Find(name)->gameObject();
}
} // namespace

TalvexCoroutine UIMain::showNewGhostInfo(int32_t ghostId)
{
    Main::Statics()->roomActionFlg = false;
    KE::Debug::Log(TalvexStr("UIMain: new ghost ", ghostId, ", notice"));
    auto notice = static_cast<KE::GameObject*>(KE::Object::Instantiate(KE::Resources::Load(GameNames::kNewGhostNoticePrefab)));
    auto name = Notice_Part(notice, GameNames::kNewGhostNoticeName)->GetComponent<UILabel>();
    auto text = Notice_Part(notice, GameNames::kNewGhostNoticeText)->GetComponent<UILabel>();
    auto picture = Notice_Part(notice, GameNames::kNewGhostNoticePicture)->GetComponent<UITexture>();
    // The ghost table must be loaded by now, as a lookup before that raises.
    TalvexRef<GhostData> record = GhostData::MasterByID(ghostId);
    name->set_text(record->name);
    text->set_text(record->desc);
    auto image = KE::Resources::Load(TalvexStr(GameNames::kGhostPictureFolder, record->dictPrefab));
    picture->set_mainTexture(static_cast<KE::Texture*>(image));
    auto transform = notice->transform();
    // Under the HUD's interface root, whose units are the HUD's pixels and whose panel draws it.
    auto hud = KE::GameObject::Find(GameNames::kObjectInterfaceRoot);
    // The parent comes before the scale and position below: both are relative to it, and attaching
    // would change values set earlier.
    transform->set_parent(hud->transform());
    // A parent keeps the world scale; the notice's size is in the HUD's pixels.
    transform->set_localScale(KE::Vector3{1.0f, 1.0f, 1.0f});
    transform->set_localPosition(KE::Vector3{kNoticeStartX, 0.0f, 0.0f});
    notice->set_name(GameNames::kObjectNewGhostNotice);
    // Only x is given, so the panel slides from 1500 to 0 along the y of 0 set above.
    iTween::MoveTo(notice, iTween::Hash("x", 0.0f, "time", kNoticeInSeconds, "islocal", true));
    co_yield nullptr;
}

void onClickNewGhostWindow::onNewGhostOKClick()
{
    StartCoroutine(toDictButtonAnim());
}

TalvexCoroutine onClickNewGhostWindow::toDictButtonAnim()
{
    // Set before the slide, so the room goes on while the panel is still leaving.
    Main::Statics()->roomActionFlg = true;
    auto notice = gameObject();
    iTween::MoveTo(notice, iTween::Hash("x", kNoticeOut.x, "y", kNoticeOut.y, "time", kNoticeOutSeconds, "islocal", true));
    // The wait is as long as the slide; a shorter one would destroy the panel on its way.
    co_yield KE::WaitForSeconds::New(kNoticeOutSeconds);
    KE::Object::Destroy(notice);
}

#include "NewGhostNotice.talvex.h"
