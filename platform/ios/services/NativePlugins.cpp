/*
 * Serves the scripts' calls for one banner ad, the bundle version and sharing. Installing creates
 * the holder kept in s_Holder; the show, hide, refresh and test-device calls act on it and do
 * nothing while there is none. Views and presenters come from the callbacks in s_Host, so the host
 * has to be set before an install or a share that is to find them. Installing lays the banner out
 * but requests no ad: refreshBanner does that, and a failed request is repeated after a delay.
 * Releasing deletes the holder, after which another can be installed.
 */
#include "platform/ios/services/NativePlugins.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/Sharing.h"
#include "substitutes/uikit/UIDevice.h"

namespace
{
NativePluginHost s_Host;
AdViewController* s_Holder = nullptr;
// Views of released holders: they stay in the engine view, so they are kept here.
std::vector<std::unique_ptr<UIView>> s_LeftViews;

// Copies a caller's C string; null becomes an empty string, so the code behind the entry points
// tests only for empty.
std::string Text(const char* s)
{
    return s != nullptr ? std::string(s) : std::string();
}

// The share sheet's LINE activity.
class SocialActivity : public UIActivity
{
public:
    SocialActivity(std::string title, std::string scheme, std::string imageName, std::function<void()> action)
        : m_Title(std::move(title)), m_Scheme(std::move(scheme)), m_ImageName(std::move(imageName)), m_Action(std::move(action))
    {
    }
    std::string activityTitle() const override { return m_Title; }
    bool isInstalled() const { return CanOpenURL(m_Scheme); }
    void performActivity() override
    {
        if (m_Action)
            m_Action();
    }

private:
    std::string m_Title, m_Scheme, m_ImageName;
    std::function<void()> m_Action;
};
} // namespace

void SetNativePluginHost(const NativePluginHost& host)
{
    s_Host = host;
}

// The right and bottom edges are outside: a 320 wide subview at x = 0 takes x = 319 but not x =
// 320. With no subview no point is inside.
bool AdTransparentView::PointInside(const CGPoint& point) const
{
    if (GetSubviews().empty())
        return false;
    const CGRect f = GetSubviews()[0]->GetFrame();
    return point.x >= f.origin.x && point.y >= f.origin.y && point.x < f.origin.x + f.size.width && point.y < f.origin.y + f.size.height;
}

AdViewController::AdViewController() : m_Alive(std::make_shared<bool>(true)) {}

AdViewController::~AdViewController()
{
    *m_Alive = false;
    // The banner lives on in s_LeftViews after the holder is gone, so its pointer back to the
    // holder has to be cut here.
    if (bannerView)
        bannerView->delegate = nullptr;
    // The views stay in the engine view until it goes; only the holder's references end.
    s_LeftViews.push_back(std::move(bannerView));
    s_LeftViews.push_back(std::move(view));
    if (s_Holder == this)
        s_Holder = nullptr;
}

AdViewController* AdViewController::Holder()
{
    return s_Holder;
}

CGSize AdViewController::determineAdSize()
{
    const int idiom = GetUserInterfaceIdiom();
    if (idiom == kUserInterfaceIdiomPad)
        return MakeSize(468, 60);
    if (idiom == kUserInterfaceIdiomPhone)
        return MakeSize(320, 50);
    return MakeSize(0, 0);
}

void AdViewController::installAdMob(const std::string& unitID, int placement)
{
    // A second install is ignored, even with another unit or placement, until the present holder
    // is released.
    if (s_Holder != nullptr)
        return;
    AdViewController* holder = new AdViewController();
    s_Holder = holder;
    holder->addTestDeviceID("Simulator");
    holder->view.reset(new AdTransparentView());
    holder->position = placement;
    UIView* engineView = s_Host.kyrelView != nullptr ? s_Host.kyrelView() : nullptr;
    // layoutAdView reads this view's bounds, so the frame has to be set before that call.
    if (engineView != nullptr)
        holder->view->SetFrame(engineView->GetBounds());
    // 18 is flexible width (2) plus flexible height (16): the overlay follows its parent's size.
    holder->view->autoresizingMask = 18;
    if (engineView != nullptr)
        engineView->AddSubview(holder->view.get());
    holder->bannerView.reset(new AdNetworkBannerView());
    holder->bannerView->adUnitID = unitID;
    holder->bannerView->rootViewController = s_Host.rootViewController != nullptr ? s_Host.rootViewController() : nullptr;
    holder->bannerView->delegate = holder;
    holder->layoutAdView();
    holder->view->AddSubview(holder->bannerView.get());
    PrintToConsole("Install AdMob\n");
}

void AdViewController::showAd()
{
    bannerView->hidden = false;
}

void AdViewController::hideAd()
{
    bannerView->hidden = true;
}

void AdViewController::refreshBanner()
{
    AdNetworkRequest request;
    request.testDevices = testDeviceIDs;
    bannerView->loadRequest(request);
}

void AdViewController::layoutAdView()
{
    const double W = view->GetBounds().size.width, H = view->GetBounds().size.height;
    const CGSize s = determineAdSize();
    const double w = s.width, h = s.height;
    struct Place
    {
        double x, y;
        int mask;
    };
    // Rows by code: top centre, bottom centre, top left, top right, bottom left, bottom right. The
    // mask frees the margins away from the anchored edges: 36 is flexible right (4) plus flexible
    // bottom (32), which holds the top left corner. With W = 768 and a banner 468 wide, code 0
    // gives x = (768 - 468) / 2 = 150.
    const Place places[] = {{(W - w) / 2, 0, 37}, {(W - w) / 2, H - h, 13}, {0, 0, 36}, {W - w, 0, 33}, {0, H - h, 12}, {W - w, H - h, 9}};
    // The game uses codes 0 to 5; any other is placed as 0.
    const Place& p = places[position >= 0 && position < 6 ? position : 0];
    bannerView->SetFrame(MakeRect(p.x, p.y, w, h));
    bannerView->autoresizingMask = p.mask;
}

void AdViewController::adViewDidFailToReceiveAd(AdNetworkBannerView*, const std::string& error)
{
    PrintToConsole("%s\n", error.c_str());
    // The delayed call keeps its own reference to the flag, which the destructor sets to false, so
    // a holder released within the 30 seconds is not touched. A retry that fails comes back here
    // and schedules the next one.
    std::shared_ptr<bool> alive = m_Alive;
    RunLoop::Main().PerformAfterDelay(
        [this, alive] {
            if (*alive)
                refreshBanner();
        },
        30.0);
}

extern "C" {
void installAdMobIOS_(const char* unitID, int position)
{
    AdViewController::installAdMob(Text(unitID), position);
}

void addTestDeviceIDIOS_(const char* deviceID)
{
    if (s_Holder != nullptr)
        s_Holder->addTestDeviceID(Text(deviceID));
}

void showAdIOS_()
{
    if (s_Holder != nullptr)
        s_Holder->showAd();
}

void hideAdIOS_()
{
    if (s_Holder != nullptr)
        s_Holder->hideAd();
}

void refreshAdIOS_()
{
    if (s_Holder != nullptr)
        s_Holder->refreshBanner();
}

void releaseAdMobIOS_()
{
    delete s_Holder;
}

bool isIpadAdMob_()
{
    return GetUserInterfaceIdiom() == kUserInterfaceIdiomPad;
}

char* GetVersionName_()
{
    const ApplicationInfo& info = GetMainBundleInfo();
    if (!info.Has("CFBundleVersion"))
        return nullptr;
    const std::string version = info.GetString("CFBundleVersion");
    // The extra byte is for the terminating NUL, which memcpy takes along from c_str(). A failed
    // allocation returns null, as a missing version does.
    char* copy = static_cast<char*>(std::malloc(version.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, version.c_str(), version.size() + 1);
    return copy;
}

void SocialConnector_Share(const char* text, const char* url, const char* imagePath)
{
    const std::string shareText = Text(text), shareURL = Text(url), path = Text(imagePath);
    std::shared_ptr<UIImage> image;
    if (!path.empty())
        image = UIImageWithContentsOfFile(path);
    PresentedShareSheet sheet;
    sheet.items.push_back(ActivityItem{shareText, nullptr});
    sheet.items.push_back(ActivityItem{shareURL, nullptr});
    if (image)
        sheet.items.push_back(ActivityItem{std::string(), image});
    // The strings are captured as copies, so the activity does not depend on the caller's pointers
    // when it is chosen later. A given image path takes precedence: the image goes onto the
    // pasteboard, the URL carries only the pasteboard's name, and text and link are left out.
    sheet.activities.push_back(std::make_shared<SocialActivity>("LINE", "line://", "LINE", [path, shareText, shareURL] {
        std::string kind, content;
        if (!path.empty())
        {
            std::shared_ptr<UIImage> img = UIImageWithContentsOfFile(path);
            if (!img)
                return;
            UIPasteboard& board = UIPasteboardGeneral();
            board.setImage(img);
            kind = "image";
            content = board.name;
        }
        else if (!shareText.empty())
        {
            kind = "text";
            // Text "Hi" with link "u" becomes "Hi - u". A link without text does not reach this
            // branch and is not sent.
            content = shareText;
            if (!shareURL.empty())
                content += " - " + shareURL;
        }
        else
        {
            // Nothing to hand over: LINE is not opened with an empty message.
            return;
        }
        OpenURL(MakeLineURL(kind, content));
    }));
    sheet.presenter = s_Host.rootViewController != nullptr ? s_Host.rootViewController() : nullptr;
    PresentShareSheet(std::move(sheet));
}
}

std::string MakeLineURL(const std::string& kind, const std::string& content)
{
    const std::string raw = "line://msg/" + kind + "/" + content;
    // Percent escapes for UTF-8: bytes that may not stand in a URL; the URL's own punctuation stays.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : raw)
    {
        // The range test comes first and keeps NUL away from strchr, which would match the list's
        // own terminator.
        const bool keep = c > 0x20 && c < 0x7F && std::strchr("\"%<>\\^`{|}", c) == nullptr;
        if (keep)
            out += char(c);
        else
        {
            out += '%';
            // High four bits, then low four: a space (0x20) gives "%20" and a percent sign (0x25)
            // gives "%25". As c is unsigned, the shifted index stays within 0 to 15.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
