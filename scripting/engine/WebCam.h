#pragma once
// KyrelEngine.WebCamDevice's members and its native form: the record a camera-device list
// crosses to the engine in (a NUL-terminated UTF-8 copy of the name, then the flags).
#include <cstdint>
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
// Bit 0 of the flags: the camera faces the user.
inline constexpr int32_t kWebCamFlagFrontFacing = 1;

inline TalvexString* WebCamDevice_get_name(WebCamDevice* self) { return self->m_Name; }
inline bool WebCamDevice_get_isFrontFacing(WebCamDevice* self) { return (self->m_Flags & kWebCamFlagFrontFacing) != 0; }

struct WebCamDeviceNative
{
    char* m_Name;   // malloc'd; null for a null name
    int32_t m_Flags;
};

// A new native copy; release it with WebCamDevice_ReleaseNative.
WebCamDeviceNative WebCamDevice_ToNative(const WebCamDevice& device);
// A new record: a new string from the native text (null stays null) and the flags.
WebCamDevice WebCamDevice_FromNative(const WebCamDeviceNative& native);
// Frees the text and clears the pointer.
void WebCamDevice_ReleaseNative(WebCamDeviceNative& native);
} // namespace KyrelEngine
