#pragma once
// Sharing and opening other applications, as recording stand-ins: the general pasteboard,
// openURL:/canOpenURL: (nothing is opened; the URLs are kept), images read from files and
// the share sheet (what was presented is kept). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UIViewController;

// An image made from a file: the path it came from and its bytes.
struct UIImage
{
    std::string path;
    std::vector<uint8_t> bytes;
};
// Null when the file cannot be read.
std::shared_ptr<UIImage> UIImageWithContentsOfFile(const std::string& path);

struct UIPasteboard
{
    std::string name = "com.apple.UIKit.pboard.general";
    std::shared_ptr<UIImage> image;
    int changeCount = 0;
    void setImage(std::shared_ptr<UIImage> value)
    {
        image = std::move(value);
        changeCount++;
    }
};
UIPasteboard& UIPasteboardGeneral();

// Schemes ("line://") the device has an application for.
void SetInstalledURLSchemes(const std::vector<std::string>& schemes);
bool CanOpenURL(const std::string& url);
// Records the URL; answers whether an application for its scheme is installed.
bool OpenURL(const std::string& url);
const std::vector<std::string>& GetOpenedURLs();

// One item of a share sheet: a text or an image.
struct ActivityItem
{
    std::string text;
    std::shared_ptr<UIImage> image;
};

class UIActivity
{
public:
    virtual ~UIActivity() = default;
    virtual std::string activityTitle() const = 0;
    virtual void performActivity() = 0;
};

struct PresentedShareSheet
{
    std::vector<ActivityItem> items;
    std::vector<std::shared_ptr<UIActivity>> activities;
    UIViewController* presenter = nullptr;
};
void PresentShareSheet(PresentedShareSheet sheet);
// The last sheet presented (none: null).
const PresentedShareSheet* GetPresentedShareSheet();

// Forgets pasteboard, URLs, schemes and sheet (tests).
void ResetSharingForTests();
