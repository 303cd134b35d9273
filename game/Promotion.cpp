/*
 * Downloads a picture and a link, shows them as a tappable panel, and opens addresses from
 * buttons. LoadPR runs the two downloads as separate coroutines; each records its result in a flag
 * and calls OpenLink, and the panel appears only when both flags are set. PRTexture then holds the
 * picture and the link. Its tap and the button script both end in Promotion_Open, which checks the
 * scheme before the platform gets the address.
 */
#include "game/Promotion.h"
#include <string>
#include "game/HashtableHelper.h"
#include "game/Main.h"
#include "game/UserData.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kPromotionAndroid = 11;

// Both a null and an empty error text count as success.
bool Promotion_Failed(KE::WWW* request)
{
    TalvexString* error = request->error();
    return error != nullptr && error->Length() > 0;
}

// Hands an address to the platform, http and https only (anything else is refused here with a
// log line rather than left to the platform).
void Promotion_Open(TalvexString* address)
{
    if (!Promotion_IsWebAddress(address))
    {
        KE::Debug::Log(TalvexStr("Promotion: not a web address, not opened: ", address));
        return;
    }
    KE::Application::OpenURL(address);
}
} // namespace

TalvexString* Promotion_PlatformName()
{
    const int32_t platform = KE::Application::platform();
    if (platform == KE::IPhonePlayer)
        return TalvexStringNew("IPhonePlayer");
    if (platform == kPromotionAndroid)
        return TalvexStringNew("Android");
    // Other platforms get a key made from their number: code 7 gives "Platform7".
    return TalvexStr("Platform", platform);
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
void LoadPR::Awake()
{
    // Set before the early return, so dist is an empty string, not null, when nothing is
    // downloaded.
    dist = TalvexString::Empty();
    // Without both addresses (a build without the settings) nothing is asked; as the game's
    // other downloads, only https ones are.
    if (!Promotion_IsSecureAddress(DataURL) || !Promotion_IsSecureAddress(ImageURL))
    {
        KE::Debug::Log("LoadPR: no https promotion addresses are configured; the panel stays hidden");
        return;
    }
    // The two coroutines may finish in either order; OpenLink is written for both cases.
    StartCoroutine(LoadData());
    StartCoroutine(LoadImage());
}

TalvexCoroutine LoadPR::LoadData()
{
    KE::WWW* request = KE::WWW::New(TalvexStr(DataURL));
    co_yield request;
    const bool failed = Promotion_Failed(request);
    TalvexArrayOf<uint8_t>* bytes = failed ? nullptr : request->bytes();
    // The size is tested on the raw bytes before the text is asked for: 65536 bytes pass, 65537
    // count as no table. The text is taken here because the request is disposed next.
    TalvexString* text = bytes != nullptr && bytes->length <= kPromotionMaxTableBytes ? request->text().Get() : nullptr;
    request->Dispose();
    if (failed || text == nullptr)
    {
        KE::Debug::Log("LoadPR: the link table did not arrive");
        co_return;
    }
    StringTable* table = HashtableHelper::ParseStrToTable(text, u'}', u'{');
    TalvexString* link = nullptr;
    // A missing key and a null value both end as the empty link.
    if (!table->TryGetValue(Promotion_PlatformName(), link) || link == nullptr)
        link = TalvexString::Empty();
    dist = link;
    // A link of another scheme is never opened, so it leaves the panel hidden as no link does.
    if (TalvexStringLength(link) > 0 && Promotion_IsWebAddress(link))
        DataLoaded = true;
    else if (TalvexStringLength(link) > 0)
        KE::Debug::Log(TalvexStr("LoadPR: the link is not a web address: ", link));
    // Called even without a usable link; DataLoaded is then still false and OpenLink returns at
    // once.
    OpenLink();
}

TalvexCoroutine LoadPR::LoadImage()
{
    KE::WWW* request = KE::WWW::New(TalvexStr(ImageURL));
    co_yield request;
    if (Promotion_Failed(request))
    {
        KE::Debug::Log(TalvexStr("LoadPR: the picture did not arrive: ", request->error()));
        request->Dispose();
        co_return;
    }
    // The texture is taken out before the request is disposed, and ImageLoaded is set only once
    // tex holds it.
    tex = static_cast<KE::Texture2D*>(request->texture().Get());
    request->Dispose();
    ImageLoaded = true;
    OpenLink();
}

void LoadPR::OpenLink()
{
    // The first coroutine to finish stops here; the second passes and shows the panel.
    if (!DataLoaded || !ImageLoaded)
        return;
    auto panel = TalvexPtr(target)->GetComponent<PRTexture>();
    if (!panel->SetTexture(tex))
    {
        KE::Debug::Log("LoadPR: the picture has no size; the panel stays hidden");
        return;
    }
    // The link is in place before the picture is enabled, so the first tap already finds it.
    panel->SetURL(dist);
    if (blackback != nullptr)
        blackback->set_enabled(true);
    target->set_enabled(true);
}

// ---- PRTexture ---------------------------------------------------------------------------------
bool PRTexture::SetTexture(KE::Texture* tex)
{
    // The width test also guards the division below against zero.
    if (tex == nullptr || tex->width() <= 0 || tex->height() <= 0)
        return false;
    GetComponent<KE::GUITexture>()->set_texture(tex);
    const float across = float(KE::Screen::width()) / float(tex->width());
    transform()->set_localScale(KE::Vector3{1.0f, across, 1.0f});
    return true;
}

void PRTexture::SetURL(TalvexString* url)
{
    TargetURL = url;
}

void PRTexture::OnMouseUpAsButton()
{
    if (!TalvexString::IsNullOrEmpty(TargetURL))
        Promotion_Open(TargetURL);
}

// ---- OpenURLOnClick ----------------------------------------------------------------------------
void OpenURLOnClick::OnClick()
{
    // Tested by hand, because a message can still reach a component that is switched off.
    if (!enabled())
        return;
    KE::Debug::Log("OpenURLOnClick: clicked");
    InfoData* info = Main::Statics()->AppInfo;
    // Without the server information the click does nothing: the dialog stays and no address
    // opens.
    if (info == nullptr)
        return;
    if (info->dispad == 1)
    {
        // Marked and saved before the address opens, since opening it can take the player out of
        // the game.
        UserData::instance()->data->appReview = true;
        UserData::Save();
    }
    if (dialogWindow != nullptr)
        dialogWindow->SetActive(false);
    OpenURL(GetURL());
}

TalvexString* OpenURLOnClick::GetURL()
{
    const int32_t running = KE::Application::platform();
    // A missing platform list counts as empty, so the lookup falls through to urlOther.
    const intptr_t count = platform != nullptr ? intptr_t(platform->length) : 0;
    for (intptr_t i = 0; i < count; ++i)
    {
        if (TalvexArrayGet(platform, i) != running)
            continue;
        // The url list may be shorter than the platform list. With platforms {8, 11}, one url and
        // 11 running, i is 1, 1 < 1 fails and urlOther is returned. The first matching entry
        // decides; later duplicates are not looked at.
        if (url != nullptr && uintptr_t(i) < url->length)
            return TalvexArrayGet(url, i);
        // A platform without its address is a scene's mistake: the other address stands in.
        KE::Debug::Log(TalvexStr("OpenURLOnClick: no address for platform ", running));
        break;
    }
    return urlOther;
}

void OpenURLOnClick::OpenURL(TalvexString* url)
{
    Promotion_Open(url);
}

#include "Promotion.talvex.h"
