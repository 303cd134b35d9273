/*
 * Takes a picture of the room without its interface, shows it in a viewer and shares it with a
 * text. StartCapture removes the old file and starts a chain of coroutines: WaitForHide hides the
 * interface and captures, then StartSSView waits for the file and creates the viewer. Capturing is
 * set from the first step until that wait ends and keeps captures from overlapping. The viewer
 * loads the file and, on a share, hands SocialSend the picture's path and a text replacement.
 * SocialSend takes its text from the cache or the endpoint, and its Update sends once the text is
 * ready.
 */
#include "game/ScreenShots.h"
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/StringHelper.h"
#include "game/TimeHelper.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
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

// The cached share text, kept as base64, and the date it was fetched. Both are written together,
// after a fetch that succeeded.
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

// The full path of the shot. The capture call gets only the file name, so the picture must land in
// the persistent data folder for the later steps to find it.
TalvexString* Shots_Path()
{
    return TalvexStr(KE::Application::persistentDataPath(), "/", kShotFile);
}

UIPanel* Shots_InterfacePanel()
{
    KE::GameObject* root = KE::GameObject::Find(GameNames::kObjectHudPanel);
    return root != nullptr ? root->GetComponent<UIPanel>() : nullptr;
}

void Shots_SetShown(KE::GameObject* object, bool shown)
{
    if (KE::Alive(object))
        object->SetActive(shown);
}

bool Shots_Failed(KE::WWW* request)
{
    TalvexString* error = request->error();
    return error != nullptr && error->Length() > 0;
}

bool Shots_IsHttps(TalvexString* address)
{
    return address != nullptr && TalvexStringToUtf8(address).rfind("https://", 0) == 0 && address->Length() > 8;
}
} // namespace

// The cached share text, or the default text when none was cached or it does not decode.
TalvexString* SocialSend::CachedText()
{
    TalvexString* stored = KE::PlayerPrefs::GetString(kSocialSendTextKey);
    if (TalvexString::IsNullOrEmpty(stored))
        return DefaultText;
    try
    {
        return StringHelper::FromBase64(stored);
    }
    catch (const TalvexExceptionWrapper&)
    {
        KE::Debug::Log("SocialSend: the stored text does not decode; the default text is used");
        return DefaultText;
    }
}

void Screenshot::StartCapture(int32_t isDeadAuto)
{
    Capturing = true;
    // An old shot must go first: StartSSView takes the file's existence as the sign that the new
    // one is written.
    KE::File::Delete(Shots_Path());
    StartCoroutine(WaitForHide(isDeadAuto));
}

// ---- Screenshot ----
ScreenshotStatics* Screenshot::Statics()
{
    return TalvexStaticsOf<ScreenshotStatics, Screenshot>();
}

void Screenshot::Awake()
{
    Statics()->instance = this;
}

void Screenshot::OnClick()
{
    KE::Debug::Log("Screenshot: camera button");
    if (UserData::instance()->data->SEOn)
    {
        KE::GameObject* shutter = KE::GameObject::Find(GameNames::kObjectShutterSound);
        KE::AudioSource* source = shutter != nullptr ? shutter->GetComponent<KE::AudioSource>() : nullptr;
        if (source != nullptr)
            source->Play();
    }
    // Tested after the sound, so a press during a capture still clicks but starts no second one.
    if (Capturing)
        return;
    StartCapture(0);
}

void Screenshot::DeadAutoSS(int32_t ghostId)
{
    // No death shot is taken while the step is below free play, for example in a chapter at step
    // 301.
    if (!KE::Alive(this) || UserData::instance()->data->tutoProgress < kStepFreePlay)
        return;
    KE::Debug::Log("Screenshot: the death shot");
    // An id below 1 means no known killer; the share text then gets an empty replacement.
    killerGhost = ghostId < 1 ? nullptr : GhostData::MasterByID(ghostId);
    if (!Capturing)
        StartCapture(1);
}

TalvexCoroutine Screenshot::WaitForHide(int32_t isDeadAuto)
{
    UIPanel* panel = Shots_InterfacePanel();
    if (panel != nullptr)
        panel->set_alpha(0.0f);
    // The banner is not brought back by this coroutine; closing the viewer does that when the room
    // goes on.
    AdsController::bunnerHide();
    KE::Debug::Log("Screenshot: the interface is hidden");
    // The frame comes back only if it was up: a shot taken while a scene hides it leaves it hidden.
    const bool frameShown = KE::Alive(frame1) && frame1->activeSelf();
    Shots_SetShown(frame1, false);
    // Gives the hidden interface time to leave the screen before the capture.
    co_yield KE::WaitForSeconds::New(0.3f);
    KE::Application::CaptureScreenshot(kShotFile);
    KE::Debug::Log("Screenshot: captured");
    TalvexICall::KyrelEngine_iPhone::SetNoBackupFlag(Shots_Path());
    // The interface stays hidden a little longer, as the capture may still be running when its
    // call returns.
    co_yield KE::WaitForSeconds::New(0.1f);
    if (panel != nullptr)
        panel->set_alpha(1.0f);
    Shots_SetShown(frame1, frameShown);
    co_yield KE::WaitForSeconds::New(0.1f);
    StartCoroutine(StartSSView(isDeadAuto));
}

TalvexCoroutine Screenshot::StartSSView(int32_t isDeadAuto)
{
    co_yield nullptr;
    // About twenty polls, 0.1 seconds apart. A timeout does not stop the viewer from opening;
    // without a file its picture stays hidden.
    float timeout = kCaptureTimeout;
    co_yield KE::WaitForSeconds::New(0.1f);
    while (!KE::File::Exists(Shots_Path()) && timeout > 0.0f)
    {
        timeout -= 0.1f;
        co_yield KE::WaitForSeconds::New(0.1f);
    }
    // Cleared even after a timeout, so a shot that failed does not block the next one.
    Capturing = false;
    auto prefab = KE::Resources::Load<KE::GameObject>(GameNames::kScreenshotViewPrefab);
    if (isDeadAuto != 0)
        co_yield KE::WaitForSeconds::New(3.0f);
    if (prefab == nullptr)
        co_return;
    Main::Statics()->roomActionFlg = false;
    KE::GameObject* root = KE::GameObject::Find(GameNames::kObjectUIRoot);
    KE::GameObject* viewer = root != nullptr ? NGUITools::AddChild(root, prefab) : KE::Object::Instantiate<KE::GameObject>(prefab);
    auto view = viewer->GetComponent<ScreenshotView>();
    // Set right after the viewer is made, because its Start reads `dead` to show or hide the
    // label.
    view->dead = isDeadAuto != 0;
    if (view->dead)
        view->killerGhost = killerGhost;
}

// ---- ScreenshotView ----
void ScreenshotView::Start()
{
    // The size is a placeholder: loading the picture gives the texture its real size.
    tex = KE::Texture2D::New(2, 2);
    auto shown = TalvexPtr(uiTexture)->GetComponent<UITexture>();
    shown->set_enabled(false);
    shown->set_mainTexture(nullptr);
    if (lastLookMsgLabel != nullptr)
        lastLookMsgLabel->gameObject()->SetActive(dead);
    StartCoroutine(LoadingImage());
}

bool ScreenshotView::ShownSize(int32_t width, int32_t height, int32_t& shownWidth, int32_t& shownHeight)
{
    if (width <= 0 || height <= 0)
        return false;
    // Keeps the picture's proportions at a width of 600 and drops the fraction: 1080 x 1920
    // becomes 600 x 1066. When the size is refused above, the outputs are left as they were.
    shownWidth = int32_t(kShownWidth);
    shownHeight = int32_t(kShownWidth / float(width) * float(height));
    return true;
}

// A shot that did not load (a failed read, a picture without width) leaves the widget hidden.
TalvexCoroutine ScreenshotView::LoadingImage()
{
    www = KE::WWW::New(TalvexStr("file://", Shots_Path()));
    co_yield www;
    if (Shots_Failed(www))
    {
        KE::Debug::Log(TalvexStr("ScreenshotView: the shot could not be read: ", www->error()));
        www->Dispose();
        co_return;
    }
    // The picture's bytes belong to the request, so the texture is filled before Dispose.
    www->LoadImageIntoTexture(tex);
    www->Dispose();
    UITexture* shown = uiTexture->GetComponent<UITexture>();
    shown->set_mainTexture(tex);
    const int32_t width = tex->width();
    KE::Debug::Log(TalvexStr("ScreenshotView: width ", width));
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    if (ShownSize(width, tex->height(), shownWidth, shownHeight))
    {
        shown->set_width(shownWidth);
        shown->set_height(shownHeight);
        shown->set_enabled(true);
    }
    TalvexGCCollect();
}

void ScreenshotView::socialSend()
{
    KE::GameObject* holder = KE::GameObject::Find(GameNames::kObjectSocialSend);
    auto send = TalvexPtr(holder)->GetComponent<SocialSend>();
    TalvexString* replacement = TalvexString::Empty();
    // Two replacements are chained: with afterKillName "caught by {name}" and a ghost called X,
    // {killer} in the share text becomes "caught by X". Without a known killer {killer} is simply
    // removed.
    if (dead && killerGhost != nullptr && afterKillName != nullptr)
        replacement = afterKillName->Replace(kKillerNamePlaceholder, killerGhost->name);
    send->replaceOld = TalvexStringNew(kSocialSendPlaceholder);
    send->replaceNew = replacement;
    // Called before StartSendIntent, so that Update does not send an earlier text: Loading holds
    // the share back until this one is ready.
    send->SetText();
    send->SetImage(Shots_Path());
    send->StartSendIntent();
}

void ScreenshotView::closeWindow()
{
    Main* room = Main::Statics()->instance;
    // After a death the room is left for the hand-over scene, so it is not set acting again.
    if (KE::Alive(room) && room->deadFlg)
    {
        KE::Application::LoadLevel(GameNames::kHandOverScene);
        return;
    }
    AdsController::bunnerShow();
    Main::Statics()->roomActionFlg = true;
    KE::Object::Destroy(gameObject());
}

// ---- SocialSend ----
SocialSendStatics* SocialSend::Statics()
{
    return TalvexStaticsOf<SocialSendStatics, SocialSend>();
}

void SocialSend::ctor()
{
    DefaultText = TalvexStringNew(KYREL_GAME_SHARE_DEFAULT_TEXT);
    ServerText = TalvexNew<URLList>();
    ServerText->IOs = TalvexStringNew(KYREL_GAME_SHARE_TEXT_URL_IOS);
    ServerText->Android = TalvexStringNew(KYREL_GAME_SHARE_TEXT_URL_ANDROID);
    ServerText->alternative_store = TalvexString::Empty();
    SendText = TalvexString::Empty();
    SendImage = TalvexString::Empty();
    replaceOld = TalvexString::Empty();
    replaceNew = TalvexString::Empty();
}

void SocialSend::Awake()
{
    KE::Debug::Log("SocialSend: awake");
    // Kept across scene loads, so a fetch or a waiting share can go on when the scene changes.
    KE::Object::DontDestroyOnLoad(gameObject());
    Statics()->instance = this;
}

void SocialSend::Update()
{
    if (Loading || !WaitForSend)
        return;
    KE::Debug::Log("SocialSend: sending");
    // Cleared before sending, so one request gives one share.
    WaitForSend = false;
    SendIntent();
}

void SocialSend::setReplaceText(TalvexString* from, TalvexString* to)
{
    replaceOld = from;
    replaceNew = to;
}

// A stored date that is missing or does not parse counts as none: the text is fetched again.
void SocialSend::SetText()
{
    KE::Debug::Log("SocialSend: SetText");
    Loading = true;
    TalvexDateTime now = TalvexDateTime::Now();
    TalvexDateTime last{};
    const bool known = TalvexDateTime::TryParse(KE::PlayerPrefs::GetString(kSocialSendLastDateKey), last);
    double age = 0.0;
    if (known)
    {
        TalvexTimeSpan since = now.Subtract(last);
        age = since.TotalSeconds();
    }
    // With a wait of 3600 seconds, an age of 3599 uses the cache and 3600 fetches.
    const bool fetch = !known || age >= double(WaitSecForServerReget);
    KE::Debug::Log(TalvexStr(fetch ? "SocialSend: the text is fetched, age " : "SocialSend: the cached text is used, age ", age));
    if (fetch)
    {
        StartCoroutine(GetTextFromServer());
        // Loading stays set on this return; GetTextFromServer clears it when it ends.
        return;
    }
    SendText = CachedText();
    KE::Debug::Log(TalvexStr("SocialSend: text ", SendText));
    Loading = false;
}

TalvexCoroutine SocialSend::GetTextFromServer()
{
    KE::Debug::Log("SocialSend: fetching the text");
    URLList* addresses = &*TalvexPtr(ServerText);
    TalvexString* base = KE::Application::platform() == kAndroidPlatform ? addresses->Android : addresses->IOs;
    KE::WWW* request = nullptr;
    if (Shots_IsHttps(base))
    {
        // The configured address must have no query of its own, as "?t=" is added to it.
        TalvexString* url = TalvexStr(base, "?t=", TimeHelper::TickSec());
        KE::Debug::Log(TalvexStr("SocialSend: ", url));
        request = KE::WWW::New(url);
        co_yield request;
    }
    TalvexString* error = request == nullptr      ? TalvexStringNew("no https share-text endpoint is configured")
                          : Shots_Failed(request) ? request->error().Get()
                                                  : nullptr;
    TalvexArrayOf<uint8_t>* bytes = error == nullptr ? request->bytes() : nullptr;
    if (error == nullptr && (bytes == nullptr || bytes->length > kShareTextMaxBytes))
        error = TalvexStringNew("the share text is too long");
    if (error != nullptr)
    {
        KE::Debug::Log(TalvexStr("SocialSend: no text fetched: ", error));
        // The fetch date is left alone on failure, so the next SetText tries the endpoint again.
        SendText = CachedText();
    }
    else
    {
        KE::Debug::Log("SocialSend: text fetched");
        SendText = request->text();
        KE::PlayerPrefs::SetString(kSocialSendTextKey, StringHelper::ToBase64(SendText));
        TalvexDateTime now = TalvexDateTime::Now();
        KE::PlayerPrefs::SetString(kSocialSendLastDateKey, TalvexDateTime_ToString(&now));
    }
    if (request != nullptr)
        request->Dispose();
    KE::Debug::Log(TalvexStr("SocialSend: text ", SendText));
    // Reached by both outcomes; with Loading left set, Update would not send.
    Loading = false;
}

void SocialSend::SetImage(TalvexString* path)
{
    KE::Debug::Log(TalvexStr("SocialSend: image ", path));
    SendImage = path;
}

void SocialSend::StartSendIntent()
{
    KE::Debug::Log("SocialSend: a share waits for its text");
    WaitForSend = true;
}

void SocialSend::SendIntent()
{
    KE::Debug::Log("SocialSend: share");
    if (!TalvexString::IsNullOrEmpty(replaceOld))
    {
        // This overwrites SendText, so the placeholder is gone afterwards; SetText has to bring a
        // new text before another replacement can take effect.
        SendText = SendText->Replace(replaceOld, replaceNew);
        KE::Debug::Log(TalvexStr("SocialSend: replaced: ", SendText));
    }
    // The named copy keeps the characters alive behind the pointer passed below.
    const std::string text = TalvexStringToUtf8(SendText);
    if (TalvexString::IsNullOrEmpty(SendImage))
        SocialConnector_Share(text.c_str(), nullptr, nullptr);
    else
        SocialConnector_Share(text.c_str(), "", TalvexStringToUtf8(SendImage).c_str());
}

namespace
{
// Bound below as Screenshot's private Start, which has nothing to do.
void Shots_Nothing(KE::TalvexBehaviour*) {}
} // namespace

#include "ScreenShots.talvex.h"

TALVEX_MORE_OF(Screenshot)
{
    TALVEX_METHOD("Start", Shots_Nothing, kTalvexMethodPrivate);
}

// The endpoints and the default text are settings of the build, not of the scene.
