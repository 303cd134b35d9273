/*
 * Keeps one process-wide copy of the host's camera functions, so the caller's table need not
 * outlive the call.
 */
#include "Runtime/Audio/Interface/WebCamCapture.h"

namespace
{
WebCamCaptureFunctions s_WebCamCapture;
} // namespace

void SetWebCamCaptureFunctions(const WebCamCaptureFunctions* functions)
{
    s_WebCamCapture = functions != nullptr ? *functions : WebCamCaptureFunctions();
}

const WebCamCaptureFunctions& GetWebCamCaptureFunctions()
{
    return s_WebCamCapture;
}
