// KyrelEngine.WebCamDevice's native form and its members by name.
#include "scripting/engine/WebCam.h"
#include <cstdlib>
#include <cstring>
#include <string>

namespace KyrelEngine
{
WebCamDeviceNative WebCamDevice_ToNative(const WebCamDevice& device)
{
    WebCamDeviceNative native{nullptr, device.m_Flags};
    if (device.m_Name != nullptr)
    {
        const std::string text = TalvexStringToUtf8(device.m_Name);
        // One byte more than the text for the closing NUL, which the copy below includes. If the
        // allocation fails the name stays null and the flags are still returned.
        native.m_Name = static_cast<char*>(std::malloc(text.size() + 1));
        if (native.m_Name != nullptr)
            std::memcpy(native.m_Name, text.c_str(), text.size() + 1);
    }
    return native;
}

WebCamDevice WebCamDevice_FromNative(const WebCamDeviceNative& native)
{
    WebCamDevice device{};
    device.m_Name = native.m_Name != nullptr ? TalvexStringNew(native.m_Name) : nullptr;
    device.m_Flags = native.m_Flags;
    return device;
}

void WebCamDevice_ReleaseNative(WebCamDeviceNative& native)
{
    std::free(native.m_Name);
    // The free above pairs with the malloc in WebCamDevice_ToNative. Clearing the pointer means a
    // second release frees null, which does nothing.
    native.m_Name = nullptr;
}

TALVEX_CLASS_EXTENSION(WebCamDevice, WebCam)
{
    TALVEX_METHOD("get_name", WebCamDevice_get_name, kTalvexMethodPublic);
    TALVEX_METHOD("get_isFrontFacing", WebCamDevice_get_isFrontFacing, kTalvexMethodPublic);
}
} // namespace KyrelEngine
