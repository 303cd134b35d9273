/*
 * Keeps what the host shares or opens in file-level state, so that a test can read it back.
 * Installed schemes are set first, since they decide what the URL functions answer. The pasteboard
 * reference, the URL list and the sheet pointer handed out all refer to that same state.
 */
#include "substitutes/uikit/Sharing.h"
#include <cstdio>

namespace
{
UIPasteboard s_Pasteboard;
std::vector<std::string> s_Schemes;
std::vector<std::string> s_Opened;
std::unique_ptr<PresentedShareSheet> s_Sheet;

bool SchemeInstalled(const std::string& url)
{
    for (const std::string& s : s_Schemes)
        if (url.rfind(s, 0) == 0)
            return true;
    return false;
}
} // namespace

std::shared_ptr<UIImage> UIImageWithContentsOfFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return nullptr;
    auto image = std::make_shared<UIImage>();
    image->path = path;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        image->bytes.insert(image->bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return image;
}

UIPasteboard& UIPasteboardGeneral()
{
    return s_Pasteboard;
}

void SetInstalledURLSchemes(const std::vector<std::string>& schemes)
{
    s_Schemes = schemes;
}

bool CanOpenURL(const std::string& url)
{
    return SchemeInstalled(url);
}

bool OpenURL(const std::string& url)
{
    s_Opened.push_back(url);
    return SchemeInstalled(url);
}

const std::vector<std::string>& GetOpenedURLs()
{
    return s_Opened;
}

void PresentShareSheet(PresentedShareSheet sheet)
{
    // The new sheet replaces the previous one, so a pointer obtained earlier is no longer valid.
    s_Sheet.reset(new PresentedShareSheet(std::move(sheet)));
}

const PresentedShareSheet* GetPresentedShareSheet()
{
    return s_Sheet.get();
}

void ResetSharingForTests()
{
    s_Pasteboard = UIPasteboard();
    s_Schemes.clear();
    s_Opened.clear();
    s_Sheet.reset();
}
