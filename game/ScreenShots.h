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
    GhostData* killerGhost;
    KyrelEngine::GameObject* frame1;
    bool Capturing;

    static ScreenshotStatics* Statics();
    void Awake();
    void OnClick();
    // Free play only; ghostId < 1: no killer. A destroyed camera button does nothing (the caller
    // skips a scene without one).
    void DeadAutoSS(int32_t ghostId);
    TalvexCoroutine WaitForHide(int32_t isDeadAuto);
    TalvexCoroutine StartSSView(int32_t isDeadAuto);
    TALVEX_OBJECT(Screenshot);

private:
    void StartCapture(int32_t isDeadAuto);
};
struct ScreenshotStatics { Screenshot* instance; };

struct ScreenshotView : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Texture2D* tex;
    KyrelEngine::WWW* www;
    KyrelEngine::GameObject* uiTexture;
    GhostData* killerGhost;
    bool dead;
    TalvexString* afterKillName;
    KyrelEngine::Component* lastLookMsgLabel;

    void Start();
    TalvexCoroutine LoadingImage();
    // The shown size of a shot: 600 wide, the height keeping the aspect; false for a shot that did
    // not load (no width).
    static bool ShownSize(int32_t width, int32_t height, int32_t& shownWidth, int32_t& shownHeight);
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
    TalvexString* DefaultText;
    URLList* ServerText;
    float WaitSecForServerReget;
    TalvexString* SendText;
    TalvexString* SendImage;
    TalvexString* replaceOld;
    TalvexString* replaceNew;
    bool Loading;
    bool WaitForSend;

    static SocialSendStatics* Statics();
    void ctor();
    void Awake();
    void Update();
    void setReplaceText(TalvexString* from, TalvexString* to);
    void SetText();
    void SetImage(TalvexString* path);
    void StartSendIntent();
    TalvexCoroutine GetTextFromServer();
    void SendIntent();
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
