#pragma once
// The promotion panel and the link buttons. LoadPR downloads the promotion picture and the table
// of link addresses per platform; once both have arrived it shows the picture full-width on the
// panel's GUITexture (PRTexture), whose tap opens the running platform's link. OpenURLOnClick
// opens an address chosen by platform; the review button among them marks the review in the
// save when the server's switch is on. Only http and https addresses are ever opened, and only
// https ones downloaded.
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexCoroutine.h"

struct LoadPR : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GUITexture* target;       // shows the picture and carries PRTexture
    KyrelEngine::Behaviour* blackback;     // enabled together with the picture
    TalvexString* DataURL;
    TalvexString* ImageURL;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED TalvexString* dist;                    // the running platform's link, empty when none
    TALVEX_NONSERIALIZED KyrelEngine::Texture2D* tex;
    TALVEX_NONSERIALIZED bool DataLoaded;
    TALVEX_NONSERIALIZED bool ImageLoaded;

    void Awake();
    TalvexCoroutine LoadData();
    TalvexCoroutine LoadImage();
    void OpenLink();
    TALVEX_OBJECT(LoadPR);
};

struct PRTexture : KyrelEngine::TalvexBehaviour
{
    TalvexString* TargetURL;

    // False (the panel stays hidden) for a missing picture or one without width or height.
    bool SetTexture(KyrelEngine::Texture* tex);
    void SetURL(TalvexString* url);
TALVEX_PRIVATE:
    void OnMouseUpAsButton();
    TALVEX_OBJECT(PRTexture);
};

struct OpenURLOnClick : KyrelEngine::TalvexBehaviour
{
    TalvexArrayOf<int32_t>* platform;      // engine platform codes (8 iOS, 11 Android)
    TalvexArrayOf<TalvexString*>* url;     // the address for the platform at the same index
    TalvexString* urlOther;                // when no platform matches
    KyrelEngine::GameObject* dialogWindow; // hidden when the button is used

    void OnClick();
    TalvexString* GetURL();
    static void OpenURL(TalvexString* url);
    TALVEX_OBJECT(OpenURLOnClick);
};

// The engine's name of the running platform, the key of the link table ("IPhonePlayer").
TalvexString* Promotion_PlatformName();
// True for an address of the http or https scheme with something after it.
bool Promotion_IsWebAddress(TalvexString* address);
// True for an https address with something after the scheme: the only ones downloaded.
bool Promotion_IsSecureAddress(TalvexString* address);
// The longest link table read; a larger one counts as no table.
constexpr size_t kPromotionMaxTableBytes = 64 * 1024;
