#pragma once
// Screen shots and sharing. Screenshot (in the room) takes a shot on the camera button, or by
// itself when the girl dies in free play: the interface fades out, the screen is written to
// "screenshot.png" in the persistent data folder (kept out of device backups) and the viewer
// opens. ScreenshotView shows the shot 600 wide; its share button hands the text and the file
// to SocialSend, which fetches the share text from its endpoint (a setting; https only) at most
// once per WaitSecForServerReget seconds and keeps it in the preferences; a death shot's text
// names the killer. Closing the viewer after a game over restarts the game through the
// hand-over scene.
#include "game/Masters.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexCoroutine.h"

struct ScreenshotStatics;

struct Screenshot : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED GhostData* killerGhost;
    KyrelEngine::GameObject* frame1;
    TALVEX_NONSERIALIZED bool Capturing;

TALVEX_UNLISTED:
    static ScreenshotStatics* Statics();
TALVEX_PRIVATE:
    void Awake();
    TalvexCoroutine WaitForHide(int32_t isDeadAuto);
    TalvexCoroutine StartSSView(int32_t isDeadAuto);
    TALVEX_MORE;
TALVEX_PUBLIC:
    void OnClick();
    // Free play only; ghostId < 1: no killer. A destroyed camera button does nothing (the caller
    // skips a scene without one).
    void DeadAutoSS(int32_t ghostId);
    TALVEX_OBJECT(Screenshot);

private:
    void StartCapture(int32_t isDeadAuto);
};
struct ScreenshotStatics { Screenshot* instance; };

struct ScreenshotView : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::Texture2D* tex;
    TALVEX_NONSERIALIZED KyrelEngine::WWW* www;
TALVEX_PUBLIC:
    KyrelEngine::GameObject* uiTexture;
    TALVEX_NONSERIALIZED GhostData* killerGhost;
    TALVEX_NONSERIALIZED bool dead;
    TalvexString* afterKillName;
    KyrelEngine::Component* lastLookMsgLabel;

TALVEX_PRIVATE:
    void Start();
    TalvexCoroutine LoadingImage();
TALVEX_UNLISTED:
    // The shown size of a shot: 600 wide, the height keeping the aspect; false for a shot that did
    // not load (no width).
    static bool ShownSize(int32_t width, int32_t height, int32_t& shownWidth, int32_t& shownHeight);
TALVEX_PUBLIC:
    void socialSend();
    void closeWindow();
    TALVEX_OBJECT(ScreenshotView);
};

struct URLList : TalvexObject
{
    TalvexString* Android;
    TalvexString* alternative_store;
    TalvexString* IOs;
    TALVEX_OBJECT(URLList);
};

struct SocialSendStatics;

struct SocialSend : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED TalvexString* DefaultText;
    TALVEX_NONSERIALIZED URLList* ServerText;
    float WaitSecForServerReget;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED TalvexString* SendText;
    TALVEX_NONSERIALIZED TalvexString* SendImage;
    TALVEX_NONSERIALIZED TalvexString* replaceOld;
    TALVEX_NONSERIALIZED TalvexString* replaceNew;
    TALVEX_NONSERIALIZED bool Loading;
    TALVEX_NONSERIALIZED bool WaitForSend;

TALVEX_UNLISTED:
    static SocialSendStatics* Statics();
TALVEX_PRIVATE:
    void ctor();
    void Awake();
    void Update();
    TalvexCoroutine GetTextFromServer();
    void SendIntent();
TALVEX_PUBLIC:
    void setReplaceText(TalvexString* from, TalvexString* to);
    void SetText();
    void SetImage(TalvexString* path);
    void StartSendIntent();
    TALVEX_OBJECT(SocialSend);

private:
    TalvexString* CachedText();
};
struct SocialSendStatics { SocialSend* instance; };
extern const char* const kSocialSendTextKey;       // "SocialSend.Text"
extern const char* const kSocialSendLastDateKey;   // "SocialSend.LastDate"
// The share-text placeholder and the killer's name placeholder of the death text.
extern const char* const kSocialSendPlaceholder;
extern const char* const kKillerNamePlaceholder;
