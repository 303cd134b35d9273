#include "game/NewGhostNotice.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/TweenArgs.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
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
    TalvexRef<KE::Transform> part = KE::Transform_Find(KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(notice)), TalvexStringNew(name));
    return KE::Component_get_gameObject(&*part);
}
} // namespace

TalvexCoroutine UIMain_showNewGhostInfo(UIMain*, int32_t ghostId)
{
    Main_Statics()->roomActionFlg = false;
    KE::Debug_Log(TalvexString_Concat(TalvexString_Concat(TalvexStringNew("UIMain: new ghost "), TalvexInt32_ToString(ghostId)), TalvexStringNew(", notice")));
    KE::GameObject* notice = static_cast<KE::GameObject*>(KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(GameNames::kNewGhostNoticePrefab))));
    TalvexRef<UILabel> name = KE::GameObject_GetComponent<UILabel>(Notice_Part(notice, GameNames::kNewGhostNoticeName));
    TalvexRef<UILabel> text = KE::GameObject_GetComponent<UILabel>(Notice_Part(notice, GameNames::kNewGhostNoticeText));
    TalvexRef<UITexture> picture = KE::GameObject_GetComponent<UITexture>(Notice_Part(notice, GameNames::kNewGhostNoticePicture));
    TalvexRef<GhostData> record = GhostData_MasterByID(ghostId);
    UILabel_set_text(&*name, record->name);
    UILabel_set_text(&*text, record->desc);
    KE::Object* image = KE::Resources_Load(TalvexString_Concat(TalvexStringNew(GameNames::kGhostPictureFolder), record->dictPrefab));
    UITexture_set_mainTexture(&*picture, static_cast<KE::Texture*>(image));
    KE::Transform* transform = KE::GameObject_get_transform(notice);
    // Under the HUD's interface root, whose units are the HUD's pixels and whose panel draws it.
    KE::GameObject* hud = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectInterfaceRoot));
    KE::Transform_set_parent(transform, KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(hud)));
    // A parent keeps the world scale; the notice's size is in the HUD's pixels.
    KE::Transform_set_localScale(transform, KE::Vector3{1.0f, 1.0f, 1.0f});
    KE::Transform_set_localPosition(transform, KE::Vector3{kNoticeStartX, 0.0f, 0.0f});
    KE::Object_set_name(notice, TalvexStringNew(GameNames::kObjectNewGhostNotice));
    iTween_MoveTo(notice, TweenArgs({{"x", TalvexBox<float>(0.0f)}, {"time", TalvexBox<float>(kNoticeInSeconds)}, {"islocal", TalvexBox<bool>(true)}}));
    co_yield nullptr;
}

void onClickNewGhostWindow_onNewGhostOKClick(onClickNewGhostWindow* self)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(self, onClickNewGhostWindow_toDictButtonAnim(self).GetEnumerator());
}

TalvexCoroutine onClickNewGhostWindow_toDictButtonAnim(onClickNewGhostWindow* self)
{
    Main_Statics()->roomActionFlg = true;
    KE::GameObject* notice = KE::Component_get_gameObject(self);
    iTween_MoveTo(notice, TweenArgs({{"x", TalvexBox<float>(kNoticeOut.x)},
                                     {"y", TalvexBox<float>(kNoticeOut.y)},
                                     {"time", TalvexBox<float>(kNoticeOutSeconds)},
                                     {"islocal", TalvexBox<bool>(true)}}));
    co_yield KE::WaitForSeconds_New(kNoticeOutSeconds);
    KE::Object_Destroy(notice);
}

TALVEX_CLASS(onClickNewGhostWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "onClickNewGhostWindow", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("onNewGhostOKClick", onClickNewGhostWindow_onNewGhostOKClick, kTalvexMethodPublic);
    TALVEX_METHOD("toDictButtonAnim", onClickNewGhostWindow_toDictButtonAnim, kTalvexMethodPrivate);
}
