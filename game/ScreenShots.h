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

struct Screenshot : KyrelEngine::TalvexBehaviour
{
    GhostData* killerGhost;
    KyrelEngine::GameObject* frame1;
    bool Capturing;
    TALVEX_OBJECT(Screenshot);
};
struct ScreenshotStatics { Screenshot* instance; };
ScreenshotStatics* Screenshot_Statics();
void Screenshot_Awake(Screenshot* self);
void Screenshot_OnClick(Screenshot* self);
// Free play only; ghostId < 1: no killer. Null: nothing (no camera button in the scene).
void Screenshot_DeadAutoSS(Screenshot* self, int32_t ghostId);
TalvexCoroutine Screenshot_WaitForHide(Screenshot* self, int32_t isDeadAuto);
TalvexCoroutine Screenshot_StartSSView(Screenshot* self, int32_t isDeadAuto);

struct ScreenshotView : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Texture2D* tex;
    KyrelEngine::WWW* www;
    KyrelEngine::GameObject* uiTexture;
    GhostData* killerGhost;
    bool dead;
    TalvexString* afterKillName;
    KyrelEngine::Component* lastLookMsgLabel;
    TALVEX_OBJECT(ScreenshotView);
};
void ScreenshotView_Start(ScreenshotView* self);
TalvexCoroutine ScreenshotView_LoadingImage(ScreenshotView* self);
// The shown size of a shot: 600 wide, the height keeping the aspect; false for a shot that did
// not load (no width).
bool ScreenshotView_ShownSize(int32_t width, int32_t height, int32_t& shownWidth, int32_t& shownHeight);
void ScreenshotView_socialSend(ScreenshotView* self);
void ScreenshotView_closeWindow(ScreenshotView* self);

struct URLList : TalvexObject
{
    TalvexString* Android;
    TalvexString* alternative_store;
    TalvexString* IOs;
    TALVEX_OBJECT(URLList);
};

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
    TALVEX_OBJECT(SocialSend);
};
struct SocialSendStatics { SocialSend* instance; };
SocialSendStatics* SocialSend_Statics();
extern const char* const kSocialSendTextKey;       // "SocialSend.Text"
extern const char* const kSocialSendLastDateKey;   // "SocialSend.LastDate"
// The share-text placeholder and the killer's name placeholder of the death text.
extern const char* const kSocialSendPlaceholder;
extern const char* const kKillerNamePlaceholder;
void SocialSend_ctor(SocialSend* self);
void SocialSend_Awake(SocialSend* self);
void SocialSend_Update(SocialSend* self);
void SocialSend_setReplaceText(SocialSend* self, TalvexString* from, TalvexString* to);
void SocialSend_SetText(SocialSend* self);
void SocialSend_SetImage(SocialSend* self, TalvexString* path);
void SocialSend_StartSendIntent(SocialSend* self);
TalvexCoroutine SocialSend_GetTextFromServer(SocialSend* self);
void SocialSend_SendIntent(SocialSend* self);
