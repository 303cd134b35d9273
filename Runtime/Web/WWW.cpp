#include "Runtime/Web/WWW.h"
#include <cmath>
#include <cstring>
#include "platform/ios/PlatformInfo.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Web/WebStream.h"

const char* const kWWWVersionHeader = "X-Kyrel-Version";
const char* const kWWWVersionText = "4.6.7r1";
const char* const kWWWNoBackendError = "No web request backend";

namespace
{
// The request of a player without a network backend: done at once, with an error.
class WWWWithoutBackend : public WWW
{
public:
    WWWWithoutBackend(const char* url) : WWW(false, 0, 0), m_Url(url != nullptr ? url : "") { SetError(kWWWNoBackendError); }
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() override { return nullptr; }
    int GetSize() override { return 0; }
    int GetPartialSize() override { return 0; }
    double GetETA() override { return 0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return 1; }
    float GetUploadProgress() override { return 1; }
    const char* GetUrl() override { return m_Url.c_str(); }
    bool IsDataReady() override { return true; }
    void IntegrateWebStreamNow() override {}
    int GetType() override { return kTypePlain; }
    bool IsTransferDone() override { return true; }

private:
    std::string m_Url;
};

WWWFactory s_WWWFactory = nullptr;
} // namespace

void SetWWWFactory(WWWFactory factory) { s_WWWFactory = factory; }

WWW::WWW(bool cached, int cacheVersion, uint32_t crc) : m_Cached(cached), m_CacheVersion(cacheVersion), m_ExpectedCRC(crc) {}

WWW::~WWW()
{
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    m_WebStream = nullptr;
}

std::string ResolveFileURL(const char* url)
{
    if (url == nullptr)
        return std::string();
    static const char kFileScheme[] = "file://";
    const size_t schemeLength = sizeof(kFileScheme) - 1;
    if (strncmp(url, kFileScheme, schemeLength) != 0 || url[schemeLength] == '/' || url[schemeLength] == '\0')
        return url;
    // A relative file URL names a file of the data folder (the file layer's current folder), never
    // one of the working directory; before start-up there is no data folder to take it against.
    const EngineString path = PathToAbsolutePath(url + schemeLength);
    if (path.empty() || path[0] != '/')
        return url;
    return std::string(kFileScheme) + std::string(path.c_str(), path.size());
}

WWW* WWW::Create(const char* requestedURL, const uint8_t* postData, int postLength, const WebRequestHeaders& headers, bool cached,
                 int cacheVersion, uint32_t crc)
{
    const std::string resolvedURL = ResolveFileURL(requestedURL);
    const char* url = requestedURL != nullptr ? resolvedURL.c_str() : nullptr;
    WebRequestHeaders copy = headers;
    if (url != nullptr && strncmp(url, "http", 4) == 0)
        copy[kWWWVersionHeader] = kWWWVersionText;
    if (s_WWWFactory == nullptr)
        return new WWWWithoutBackend(url);
    return s_WWWFactory(url, postData, postLength, copy, cached, cacheVersion, crc);
}

bool WWW::IsDone(WWW* request)
{
    if (request->m_WebStream != nullptr)
        return request->m_WebStream->IsDone();
    return request->IsTransferDone();
}

void WWW::Retain(WWW* request) { request->m_References.fetch_add(1, std::memory_order_seq_cst); }

void WWW::Release(WWW* request)
{
    if (request == nullptr)
        return;
    if (request->m_References.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete request;
}

uint32_t WWW::GetWebStreamDeclaredSize(WWW* request)
{
    return request->m_WebStream != nullptr ? request->m_WebStream->GetDeclaredSize() : 0;
}

double WWW::CalculateETA(int64_t received, int64_t total, double startTime)
{
    double elapsed = GetTimeSinceStartup() - startTime;
    if (elapsed < 0.1)
        elapsed = 0.1;
    const double rate = double(received) / elapsed;
    double remaining = double(total) - double(received);
    if (remaining < 0)
        remaining = 0;
    return remaining / rate;
}

const char* WWW::GetError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    if (m_WebStream != nullptr && m_WebStream->HasFailed())
    {
        const char* url = GetUrl();
        m_Error = m_WebStream->GetError() + " URL: " + (url != nullptr ? url : "");
        return m_Error.c_str();
    }
    return nullptr;
}

bool WWW::IsCached()
{
    if (m_WebStream != nullptr)
        return m_WebStream->IsCachedToDisk();
    return m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream->GetThread().SetPriority(priority);
}

void WWW::UpdateWebStream(bool final)
{
    if (!m_HeaderClassified)
    {
        LockPartialData();
        WebFileHeader header;
        const uint8_t* data = GetPartialData();
        const int size = GetPartialSize();
        const int result = data != nullptr && size > 0 ? ParseWebFileHeader(header, data, data + size) : kWebFileNeedMoreBytes;
        UnlockPartialData();
        if (result == kWebFileNotContainer)
            m_HeaderClassified = true;
        else if (result == kWebFileHeaderComplete)
        {
            m_WebStream = new WebStream(m_Cached ? GetUrl() : nullptr, m_Cached ? m_CacheVersion : 0, m_ExpectedCRC);
            m_WebStream->GetThread().SetPriority(m_ThreadPriority);
            m_WebStream->Retain();
            m_HeaderClassified = true;
        }
    }
    if (m_WebStream != nullptr)
    {
        LockPartialData();
        const uint8_t* data = GetPartialData();
        const int size = GetPartialSize();
        if (size > m_FedBytes || final)
            m_WebStream->Feed(data + m_FedBytes, size_t(size - m_FedBytes), final);
        m_FedBytes = size;
        UnlockPartialData();
    }
}
