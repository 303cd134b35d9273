#include "game/ScreenShots.h"
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/StringHelper.h"
#include "game/TimeHelper.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Files.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/corlib/DateTime.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/corlib/TimeSpan.h"
#include "talvex/TalvexMetadata.h"

#ifndef KYREL_GAME_SHARE_TEXT_URL_IOS
#define KYREL_GAME_SHARE_TEXT_URL_IOS ""
#endif
#ifndef KYREL_GAME_SHARE_TEXT_URL_ANDROID
#define KYREL_GAME_SHARE_TEXT_URL_ANDROID ""
#endif
#ifndef KYREL_GAME_SHARE_DEFAULT_TEXT
#define KYREL_GAME_SHARE_DEFAULT_TEXT ""
#endif

// The sharing plugin's native side: the system share sheet (null url and image: text only).
extern "C" void SocialConnector_Share(const char* text, const char* url, const char* imagePath);

const char* const kSocialSendTextKey = "SocialSend.Text";
const char* const kSocialSendLastDateKey = "SocialSend.LastDate";
const char* const kSocialSendPlaceholder = "{killer}";
const char* const kKillerNamePlaceholder = "{name}";

namespace
{
namespace KE = KyrelEngine;

constexpr const char* kShotFile = "screenshot.png";
constexpr float kCaptureTimeout = 2.0f;
constexpr float kShownWidth = 600.0f;
constexpr int32_t kAndroidPlatform = 11;
// The longest share text taken from the endpoint.
constexpr uintptr_t kShareTextMaxBytes = 16 * 1024;

void Shots_Log(const char* text, TalvexString* more = nullptr)
{
    TalvexString* line = TalvexStringNew(text);
    KE::Debug_Log(more != nullptr ? TalvexString_Concat(line, more) : line);
}

TalvexString* Shots_Path()
{
    return TalvexString_Concat(KE::Application_get_persistentDataPath(), TalvexStringNew("/"), TalvexStringNew(kShotFile));
}

void Shots_StartCapture(Screenshot* self, int32_t isDeadAuto)
{
    self->Capturing = true;
    KE::File_Delete(Shots_Path());
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Screenshot_WaitForHide)(self, isDeadAuto).GetEnumerator());
}

UIPanel* Shots_InterfacePanel()
{
    KE::GameObject* root = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectHudPanel));
    return root != nullptr ? KE::GameObject_GetComponent<UIPanel>(root) : nullptr;
}

void Shots_SetShown(KE::GameObject* object, bool shown)
{
    if (KE::Object_op_Implicit(object))
        KE::GameObject_SetActive(object, shown);
}

// The cached share text, or the default text when none was cached or it does not decode.
TalvexString* Shots_CachedText(SocialSend* self)
{
    TalvexString* stored = KE::PlayerPrefs_GetString(TalvexStringNew(kSocialSendTextKey));
    if (TalvexString_IsNullOrEmpty(stored))
        return self->DefaultText;
    try
    {
        return StringHelper_FromBase64(stored);
    }
    catch (const TalvexExceptionWrapper&)
    {
        Shots_Log("SocialSend: the stored text does not decode; the default text is used");
        return self->DefaultText;
    }
}

bool Shots_Failed(KE::WWW* request)
{
    TalvexString* error = KE::WWW_get_error(request);
    return error != nullptr && TalvexStringLength(error) > 0;
}

bool Shots_IsHttps(TalvexString* address)
{
    return address != nullptr && TalvexStringToUtf8(address).rfind("https://", 0) == 0 && TalvexStringLength(address) > 8;
}
} // namespace

// ---- Screenshot ----
ScreenshotStatics* Screenshot_Statics()
{
    return TalvexStaticsOf<ScreenshotStatics, Screenshot>();
}

void Screenshot_Awake(Screenshot* self)
{
    Screenshot_Statics()->instance = self;
}

void Screenshot_OnClick(Screenshot* self)
{
    Shots_Log("Screenshot: camera button");
    if (TalvexRef<UserData>(UserData_get_instance())->data->SEOn)
    {
        KE::GameObject* shutter = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectShutterSound));
        KE::AudioSource* source = shutter != nullptr ? KE::GameObject_GetComponent<KE::AudioSource>(shutter) : nullptr;
        if (source != nullptr)
            KE::AudioSource_Play(source);
    }
    if (self->Capturing)
        return;
    Shots_StartCapture(self, 0);
}

void Screenshot_DeadAutoSS(Screenshot* self, int32_t ghostId)
{
    if (!KE::Object_op_Implicit(self) || TalvexRef<UserData>(UserData_get_instance())->data->tutoProgress < kStepFreePlay)
        return;
    Shots_Log("Screenshot: the death shot");
    self->killerGhost = ghostId < 1 ? nullptr : GhostData_MasterByID(ghostId);
    if (!self->Capturing)
        Shots_StartCapture(self, 1);
}

TalvexCoroutine Screenshot_WaitForHide(Screenshot* self, int32_t isDeadAuto)
{
    UIPanel* panel = Shots_InterfacePanel();
    if (panel != nullptr)
        UIPanel_set_alpha(panel, 0.0f);
    AdsController_bunnerHide();
    Shots_Log("Screenshot: the interface is hidden");
    // The frame comes back only if it was up: a shot taken while a scene hides it leaves it hidden.
    const bool frameShown = KE::Object_op_Implicit(self->frame1) && KE::GameObject_get_activeSelf(self->frame1);
    Shots_SetShown(self->frame1, false);
    co_yield KE::WaitForSeconds_New(0.3f);
    KE::Application_CaptureScreenshot(TalvexStringNew(kShotFile));
    Shots_Log("Screenshot: captured");
    TalvexICall::KyrelEngine_iPhone::SetNoBackupFlag(Shots_Path());
    co_yield KE::WaitForSeconds_New(0.1f);
    if (panel != nullptr)
        UIPanel_set_alpha(panel, 1.0f);
    Shots_SetShown(self->frame1, frameShown);
    co_yield KE::WaitForSeconds_New(0.1f);
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Screenshot_StartSSView)(self, isDeadAuto).GetEnumerator());
}

TalvexCoroutine Screenshot_StartSSView(Screenshot* self, int32_t isDeadAuto)
{
    co_yield nullptr;
    float timeout = kCaptureTimeout;
    co_yield KE::WaitForSeconds_New(0.1f);
    while (!KE::File_Exists(Shots_Path()) && timeout > 0.0f)
    {
        timeout -= 0.1f;
        co_yield KE::WaitForSeconds_New(0.1f);
    }
    self->Capturing = false;
    auto* prefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexStringNew(GameNames::kScreenshotViewPrefab)));
    if (isDeadAuto != 0)
        co_yield KE::WaitForSeconds_New(3.0f);
    if (prefab == nullptr)
        co_return;
    Main_Statics()->roomActionFlg = false;
    KE::GameObject* root = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectUIRoot));
    KE::GameObject* viewer = root != nullptr ? NGUITools_AddChild(root, prefab) : TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
    ScreenshotView* view = &*TalvexRef<ScreenshotView>(KE::GameObject_GetComponent<ScreenshotView>(viewer));
    view->dead = isDeadAuto != 0;
    if (view->dead)
        view->killerGhost = self->killerGhost;
}

// ---- ScreenshotView ----
void ScreenshotView_Start(ScreenshotView* self)
{
    self->tex = KE::Texture2D_New(2, 2);
    UITexture* shown = &*TalvexRef<UITexture>(KE::GameObject_GetComponent<UITexture>(&*TalvexRef<KE::GameObject>(self->uiTexture)));
    KE::Behaviour_set_enabled(shown, false);
    UITexture_set_mainTexture(shown, nullptr);
    if (self->lastLookMsgLabel != nullptr)
        KE::GameObject_SetActive(KE::Component_get_gameObject(self->lastLookMsgLabel), self->dead);
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(ScreenshotView_LoadingImage)(self).GetEnumerator());
}

bool ScreenshotView_ShownSize(int32_t width, int32_t height, int32_t& shownWidth, int32_t& shownHeight)
{
    if (width <= 0 || height <= 0)
        return false;
    shownWidth = int32_t(kShownWidth);
    shownHeight = int32_t(kShownWidth / float(width) * float(height));
    return true;
}

// A shot that did not load (a failed read, a picture without width) leaves the widget hidden.
TalvexCoroutine ScreenshotView_LoadingImage(ScreenshotView* self)
{
    self->www = KE::WWW_New(TalvexString_Concat(TalvexStringNew("file://"), Shots_Path()));
    co_yield self->www;
    if (Shots_Failed(self->www))
    {
        Shots_Log("ScreenshotView: the shot could not be read: ", KE::WWW_get_error(self->www));
        KE::WWW_Dispose(self->www);
        co_return;
    }
    KE::WWW_LoadImageIntoTexture(self->www, self->tex);
    KE::WWW_Dispose(self->www);
    UITexture* shown = KE::GameObject_GetComponent<UITexture>(self->uiTexture);
    UITexture_set_mainTexture(shown, self->tex);
    const int32_t width = KE::Texture_get_width(self->tex);
    Shots_Log("ScreenshotView: width ", TalvexInt32_ToString(width));
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    if (ScreenshotView_ShownSize(width, KE::Texture_get_height(self->tex), shownWidth, shownHeight))
    {
        UIWidget_set_width(shown, shownWidth);
        UIWidget_set_height(shown, shownHeight);
        KE::Behaviour_set_enabled(shown, true);
    }
    TalvexGCCollect();
}

void ScreenshotView_socialSend(ScreenshotView* self)
{
    KE::GameObject* holder = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectSocialSend));
    SocialSend* send = &*TalvexRef<SocialSend>(KE::GameObject_GetComponent<SocialSend>(&*TalvexRef<KE::GameObject>(holder)));
    TalvexString* replacement = TalvexString_Empty();
    if (self->dead && self->killerGhost != nullptr && self->afterKillName != nullptr)
        replacement = TalvexString_Replace(self->afterKillName, TalvexStringNew(kKillerNamePlaceholder), self->killerGhost->name);
    send->replaceOld = TalvexStringNew(kSocialSendPlaceholder);
    send->replaceNew = replacement;
    SocialSend_SetText(send);
    SocialSend_SetImage(send, Shots_Path());
    SocialSend_StartSendIntent(send);
}

void ScreenshotView_closeWindow(ScreenshotView* self)
{
    Main* room = Main_Statics()->instance;
    if (KE::Object_op_Implicit(room) && room->deadFlg)
    {
        KE::Application_LoadLevel(TalvexStringNew(GameNames::kHandOverScene));
        return;
    }
    AdsController_bunnerShow();
    Main_Statics()->roomActionFlg = true;
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}

// ---- SocialSend ----
SocialSendStatics* SocialSend_Statics()
{
    return TalvexStaticsOf<SocialSendStatics, SocialSend>();
}

void SocialSend_ctor(SocialSend* self)
{
    self->DefaultText = TalvexStringNew(KYREL_GAME_SHARE_DEFAULT_TEXT);
    self->ServerText = TalvexNew<URLList>(TalvexClassOf<URLList>());
    self->ServerText->IOs = TalvexStringNew(KYREL_GAME_SHARE_TEXT_URL_IOS);
    self->ServerText->Android = TalvexStringNew(KYREL_GAME_SHARE_TEXT_URL_ANDROID);
    self->ServerText->alternative_store = TalvexString_Empty();
    self->SendText = TalvexString_Empty();
    self->SendImage = TalvexString_Empty();
    self->replaceOld = TalvexString_Empty();
    self->replaceNew = TalvexString_Empty();
}

void SocialSend_Awake(SocialSend* self)
{
    Shots_Log("SocialSend: awake");
    KE::Object_DontDestroyOnLoad(KE::Component_get_gameObject(self));
    SocialSend_Statics()->instance = self;
}

void SocialSend_Update(SocialSend* self)
{
    if (self->Loading || !self->WaitForSend)
        return;
    Shots_Log("SocialSend: sending");
    self->WaitForSend = false;
    SocialSend_SendIntent(self);
}

void SocialSend_setReplaceText(SocialSend* self, TalvexString* from, TalvexString* to)
{
    self->replaceOld = from;
    self->replaceNew = to;
}

// A stored date that is missing or does not parse counts as none: the text is fetched again.
void SocialSend_SetText(SocialSend* self)
{
    Shots_Log("SocialSend: SetText");
    self->Loading = true;
    TalvexDateTime now = TalvexDateTime_get_Now();
    TalvexDateTime last{};
    const bool known = TalvexDateTime_TryParse(KE::PlayerPrefs_GetString(TalvexStringNew(kSocialSendLastDateKey)), last);
    double age = 0.0;
    if (known)
    {
        TalvexTimeSpan since = TalvexDateTime_Subtract(&now, last);
        age = TalvexTimeSpan_get_TotalSeconds(&since);
    }
    const bool fetch = !known || age >= double(self->WaitSecForServerReget);
    Shots_Log(fetch ? "SocialSend: the text is fetched, age " : "SocialSend: the cached text is used, age ", TalvexDouble_ToString(age));
    if (fetch)
    {
        KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(SocialSend_GetTextFromServer)(self).GetEnumerator());
        return;
    }
    self->SendText = Shots_CachedText(self);
    Shots_Log("SocialSend: text ", self->SendText);
    self->Loading = false;
}

TalvexCoroutine SocialSend_GetTextFromServer(SocialSend* self)
{
    Shots_Log("SocialSend: fetching the text");
    URLList* addresses = &*TalvexRef<URLList>(self->ServerText);
    TalvexString* base = KE::Application_get_platform() == kAndroidPlatform ? addresses->Android : addresses->IOs;
    KE::WWW* request = nullptr;
    if (Shots_IsHttps(base))
    {
        TalvexString* url = TalvexString_Concat(base, TalvexStringNew("?t="), TalvexInt64_ToString(TimeHelper_TickSec()));
        Shots_Log("SocialSend: ", url);
        request = KE::WWW_New(url);
        co_yield request;
    }
    TalvexString* error = request == nullptr      ? TalvexStringNew("no https share-text endpoint is configured")
                          : Shots_Failed(request) ? KE::WWW_get_error(request)
                                                  : nullptr;
    TalvexArrayOf<uint8_t>* bytes = error == nullptr ? KE::WWW_get_bytes(request) : nullptr;
    if (error == nullptr && (bytes == nullptr || bytes->length > kShareTextMaxBytes))
        error = TalvexStringNew("the share text is too long");
    if (error != nullptr)
    {
        Shots_Log("SocialSend: no text fetched: ", error);
        self->SendText = Shots_CachedText(self);
    }
    else
    {
        Shots_Log("SocialSend: text fetched");
        self->SendText = KE::WWW_get_text(request);
        KE::PlayerPrefs_SetString(TalvexStringNew(kSocialSendTextKey), StringHelper_ToBase64(self->SendText));
        TalvexDateTime now = TalvexDateTime_get_Now();
        KE::PlayerPrefs_SetString(TalvexStringNew(kSocialSendLastDateKey), TalvexDateTime_ToString(&now));
    }
    if (request != nullptr)
        KE::WWW_Dispose(request);
    Shots_Log("SocialSend: text ", self->SendText);
    self->Loading = false;
}

void SocialSend_SetImage(SocialSend* self, TalvexString* path)
{
    Shots_Log("SocialSend: image ", path);
    self->SendImage = path;
}

void SocialSend_StartSendIntent(SocialSend* self)
{
    Shots_Log("SocialSend: a share waits for its text");
    self->WaitForSend = true;
}

void SocialSend_SendIntent(SocialSend* self)
{
    Shots_Log("SocialSend: share");
    if (!TalvexString_IsNullOrEmpty(self->replaceOld))
    {
        self->SendText = TalvexString_Replace(self->SendText, self->replaceOld, self->replaceNew);
        Shots_Log("SocialSend: replaced: ", self->SendText);
    }
    const std::string text = TalvexStringToUtf8(self->SendText);
    if (TalvexString_IsNullOrEmpty(self->SendImage))
        SocialConnector_Share(text.c_str(), nullptr, nullptr);
    else
        SocialConnector_Share(text.c_str(), "", TalvexStringToUtf8(self->SendImage).c_str());
}

namespace
{
void Shots_Nothing(KE::TalvexBehaviour*) {}
} // namespace

TALVEX_CLASS(Screenshot, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Screenshot", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(killerGhost, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(frame1, kTalvexFieldPublic);
    TALVEX_FIELD(Capturing, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(ScreenshotStatics);
    TALVEX_STATIC_FIELD(ScreenshotStatics, instance, kTalvexFieldPublic);
    TALVEX_METHOD("Awake", Screenshot_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", Shots_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("OnClick", Screenshot_OnClick, kTalvexMethodPublic);
    TALVEX_METHOD("DeadAutoSS", Screenshot_DeadAutoSS, kTalvexMethodPublic);
    TALVEX_METHOD("WaitForHide", Screenshot_WaitForHide, kTalvexMethodPrivate);
    TALVEX_METHOD("StartSSView", Screenshot_StartSSView, kTalvexMethodPrivate);
}

TALVEX_CLASS(ScreenshotView, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ScreenshotView", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(tex, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(www, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(uiTexture, kTalvexFieldPublic);
    TALVEX_FIELD(killerGhost, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(dead, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(afterKillName, kTalvexFieldPublic);
    TALVEX_FIELD(lastLookMsgLabel, kTalvexFieldPublic);
    TALVEX_METHOD("Start", ScreenshotView_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadingImage", ScreenshotView_LoadingImage, kTalvexMethodPrivate);
    TALVEX_METHOD("socialSend", ScreenshotView_socialSend, kTalvexMethodPublic);
    TALVEX_METHOD("closeWindow", ScreenshotView_closeWindow, kTalvexMethodPublic);
}

TALVEX_CLASS(URLList, TalvexObject, "Assembly-CSharp", "", "URLList", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(Android, kTalvexFieldPublic);
    TALVEX_FIELD(alternative_store, kTalvexFieldPublic);
    TALVEX_FIELD(IOs, kTalvexFieldPublic);
}

// The endpoints and the default text are settings of the build, not of the scene.
TALVEX_CLASS(SocialSend, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SocialSend", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(DefaultText, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ServerText, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(WaitSecForServerReget, kTalvexFieldPublic);
    TALVEX_FIELD(SendText, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(SendImage, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(replaceOld, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(replaceNew, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(Loading, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(WaitForSend, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(SocialSendStatics);
    TALVEX_STATIC_FIELD(SocialSendStatics, instance, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(SocialSend_ctor);
    TALVEX_METHOD("Awake", SocialSend_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", SocialSend_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("setReplaceText", SocialSend_setReplaceText, kTalvexMethodPublic);
    TALVEX_METHOD("SetText", SocialSend_SetText, kTalvexMethodPublic);
    TALVEX_METHOD("SetImage", SocialSend_SetImage, kTalvexMethodPublic);
    TALVEX_METHOD("StartSendIntent", SocialSend_StartSendIntent, kTalvexMethodPublic);
    TALVEX_METHOD("GetTextFromServer", SocialSend_GetTextFromServer, kTalvexMethodPrivate);
    TALVEX_METHOD("SendIntent", SocialSend_SendIntent, kTalvexMethodPrivate);
}
