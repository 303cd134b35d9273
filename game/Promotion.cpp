#include "game/Promotion.h"
#include <string>
#include "game/HashtableHelper.h"
#include "game/Main.h"
#include "game/UserData.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kPromotionAndroid = 11;

void Promotion_Log(const char* text, TalvexString* detail = nullptr)
{
    TalvexString* line = TalvexStringNew(text);
    KE::Debug_Log(detail != nullptr ? TalvexString_Concat(line, detail) : line);
}

bool Promotion_Failed(KE::WWW* request)
{
    TalvexString* error = KE::WWW_get_error(request);
    return error != nullptr && TalvexStringLength(error) > 0;
}

// Hands an address to the platform, http and https only (anything else is refused here with a
// log line rather than left to the platform).
void Promotion_Open(TalvexString* address)
{
    if (!Promotion_IsWebAddress(address))
    {
        Promotion_Log("Promotion: not a web address, not opened: ", address != nullptr ? address : TalvexString_Empty());
        return;
    }
    TalvexICall::KyrelEngine_Application::OpenURL(address);
}
} // namespace

TalvexString* Promotion_PlatformName()
{
    const int32_t platform = KE::Application_get_platform();
    if (platform == KE::IPhonePlayer)
        return TalvexStringNew("IPhonePlayer");
    if (platform == kPromotionAndroid)
        return TalvexStringNew("Android");
    return TalvexStringNew(("Platform" + std::to_string(platform)).c_str());
}

namespace
{
bool Promotion_HasScheme(TalvexString* address, const std::string& prefix)
{
    if (address == nullptr)
        return false;
    const std::string text = TalvexStringToUtf8(address);
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

bool Promotion_IsWebAddress(TalvexString* address)
{
    return Promotion_HasScheme(address, "http://") || Promotion_HasScheme(address, "https://");
}

bool Promotion_IsSecureAddress(TalvexString* address)
{
    return Promotion_HasScheme(address, "https://");
}

// ---- LoadPR ------------------------------------------------------------------------------------
void LoadPR_Awake(LoadPR* self)
{
    self->dist = TalvexString_Empty();
    // Without both addresses (a build without the settings) nothing is asked; as the game's
    // other downloads, only https ones are.
    if (!Promotion_IsSecureAddress(self->DataURL) || !Promotion_IsSecureAddress(self->ImageURL))
    {
        Promotion_Log("LoadPR: no https promotion addresses are configured; the panel stays hidden");
        return;
    }
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(LoadPR_LoadData)(self).GetEnumerator());
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(LoadPR_LoadImage)(self).GetEnumerator());
}

TalvexCoroutine LoadPR_LoadData(LoadPR* self)
{
    KE::WWW* request = KE::WWW_New(self->DataURL != nullptr ? self->DataURL : TalvexString_Empty());
    co_yield request;
    const bool failed = Promotion_Failed(request);
    TalvexArrayOf<uint8_t>* bytes = failed ? nullptr : KE::WWW_get_bytes(request);
    TalvexString* text = bytes != nullptr && bytes->length <= kPromotionMaxTableBytes ? KE::WWW_get_text(request) : nullptr;
    KE::WWW_Dispose(request);
    if (failed || text == nullptr)
    {
        Promotion_Log("LoadPR: the link table did not arrive");
        co_return;
    }
    StringTable* table = HashtableHelper_ParseStrToTable(text, u'}', u'{');
    TalvexString* link = nullptr;
    if (!TalvexDictionary_TryGetValue(table, Promotion_PlatformName(), link) || link == nullptr)
        link = TalvexString_Empty();
    self->dist = link;
    // A link of another scheme is never opened, so it leaves the panel hidden as no link does.
    if (TalvexStringLength(link) > 0 && Promotion_IsWebAddress(link))
        self->DataLoaded = true;
    else if (TalvexStringLength(link) > 0)
        Promotion_Log("LoadPR: the link is not a web address: ", link);
    LoadPR_OpenLink(self);
}

TalvexCoroutine LoadPR_LoadImage(LoadPR* self)
{
    KE::WWW* request = KE::WWW_New(self->ImageURL != nullptr ? self->ImageURL : TalvexString_Empty());
    co_yield request;
    if (Promotion_Failed(request))
    {
        Promotion_Log("LoadPR: the picture did not arrive: ", KE::WWW_get_error(request));
        KE::WWW_Dispose(request);
        co_return;
    }
    self->tex = static_cast<KE::Texture2D*>(KE::WWW_get_texture(request));
    KE::WWW_Dispose(request);
    self->ImageLoaded = true;
    LoadPR_OpenLink(self);
}

void LoadPR_OpenLink(LoadPR* self)
{
    if (!self->DataLoaded || !self->ImageLoaded)
        return;
    PRTexture* panel = &*TalvexRef<PRTexture>(KE::Component_GetComponent<PRTexture>(&*TalvexRef<KE::GUITexture>(self->target)));
    if (!PRTexture_SetTexture(panel, self->tex))
    {
        Promotion_Log("LoadPR: the picture has no size; the panel stays hidden");
        return;
    }
    PRTexture_SetURL(panel, self->dist);
    if (self->blackback != nullptr)
        KE::Behaviour_set_enabled(self->blackback, true);
    KE::Behaviour_set_enabled(self->target, true);
}

// ---- PRTexture ---------------------------------------------------------------------------------
bool PRTexture_SetTexture(PRTexture* self, KE::Texture* tex)
{
    if (tex == nullptr || KE::Texture_get_width(tex) <= 0 || KE::Texture_get_height(tex) <= 0)
        return false;
    KE::GUITexture* shown = &*TalvexRef<KE::GUITexture>(KE::Component_GetComponent<KE::GUITexture>(self));
    KE::GUITexture_set_texture(shown, tex);
    const float across = float(KE::Screen_get_width()) / float(KE::Texture_get_width(tex));
    KE::Transform_set_localScale(KE::Component_get_transform(self), KE::Vector3{1.0f, across, 1.0f});
    return true;
}

void PRTexture_SetURL(PRTexture* self, TalvexString* url)
{
    self->TargetURL = url;
}

void PRTexture_OnMouseUpAsButton(PRTexture* self)
{
    if (!TalvexString_IsNullOrEmpty(self->TargetURL))
        Promotion_Open(self->TargetURL);
}

// ---- OpenURLOnClick ----------------------------------------------------------------------------
void OpenURLOnClick_OnClick(OpenURLOnClick* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    Promotion_Log("OpenURLOnClick: clicked");
    InfoData* info = Main_Statics()->AppInfo;
    if (info == nullptr)
        return;
    if (info->dispad == 1)
    {
        UserData_get_instance()->data->appReview = true;
        UserData_Save();
    }
    if (self->dialogWindow != nullptr)
        KE::GameObject_SetActive(self->dialogWindow, false);
    OpenURLOnClick_OpenURL(OpenURLOnClick_GetURL(self));
}

TalvexString* OpenURLOnClick_GetURL(OpenURLOnClick* self)
{
    const int32_t running = KE::Application_get_platform();
    const intptr_t count = self->platform != nullptr ? intptr_t(self->platform->length) : 0;
    for (intptr_t i = 0; i < count; ++i)
    {
        if (TalvexArrayGet(self->platform, i) != running)
            continue;
        if (self->url != nullptr && uintptr_t(i) < self->url->length)
            return TalvexArrayGet(self->url, i);
        // A platform without its address is a scene's mistake: the other address stands in.
        Promotion_Log("OpenURLOnClick: no address for platform ", TalvexInt32_ToString(running));
        break;
    }
    return self->urlOther;
}

void OpenURLOnClick_OpenURL(TalvexString* url)
{
    Promotion_Open(url);
}

TALVEX_CLASS(LoadPR, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "LoadPR", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(blackback, kTalvexFieldPublic);
    TALVEX_FIELD(DataURL, kTalvexFieldPublic);
    TALVEX_FIELD(ImageURL, kTalvexFieldPublic);
    TALVEX_FIELD(dist, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(tex, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(DataLoaded, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ImageLoaded, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Awake", LoadPR_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadData", LoadPR_LoadData, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadImage", LoadPR_LoadImage, kTalvexMethodPrivate);
    TALVEX_METHOD("OpenLink", LoadPR_OpenLink, kTalvexMethodPrivate);
}

TALVEX_CLASS(PRTexture, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "PRTexture", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(TargetURL, kTalvexFieldPublic);
    TALVEX_METHOD("SetTexture", PRTexture_SetTexture, kTalvexMethodPublic);
    TALVEX_METHOD("SetURL", PRTexture_SetURL, kTalvexMethodPublic);
    TALVEX_METHOD("OnMouseUpAsButton", PRTexture_OnMouseUpAsButton, kTalvexMethodPrivate);
}

TALVEX_CLASS(OpenURLOnClick, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "OpenURLOnClick", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(platform, kTalvexFieldPublic);
    TALVEX_FIELD(url, kTalvexFieldPublic);
    TALVEX_FIELD(urlOther, kTalvexFieldPublic);
    TALVEX_FIELD(dialogWindow, kTalvexFieldPublic);
    TALVEX_METHOD("OnClick", OpenURLOnClick_OnClick, kTalvexMethodPublic);
    TALVEX_METHOD("GetURL", OpenURLOnClick_GetURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OpenURL", OpenURLOnClick_OpenURL, kTalvexMethodPublic);
}
