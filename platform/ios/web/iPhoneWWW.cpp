/*
 * Runs web requests over the host's URL connection and offers them to the engine and to scripts.
 * Constructing an iPhoneWWW starts the transfer with the object itself as the connection's client;
 * the callbacks then fill the fields the accessors read and push progress into the web stream.
 * Scripts reach the same requests through an adapter and a service object, both hooked up by
 * InstallPlayerWebBackend, which has to run before requests are created. The MD5 digest and the
 * launch of the system browser stand apart from the requests.
 */
#include "platform/ios/web/iPhoneWWW.h"
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <thread>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Web/WebStream.h"
#include "platform/ios/PlatformInfo.h"

extern char** environ;

const char* const kWWWCancelledError = "Cancelled";

iPhoneWWW::iPhoneWWW(const char* url, const uint8_t* postData, int postLength, const WebRequestHeaders& headers, bool cached,
                     int cacheVersion, uint32_t crc)
    : WWW(cached, cacheVersion, crc)
{
    // Taken before the connection starts, as the base for the estimate in OnDataReceived.
    m_StartTime = GetTimeSinceStartup();
    const WWWHeaderDictionary dictionary = HeaderMapToDictionary(headers);
    // A null or empty body is sent as a GET, even if the caller meant to post.
    if (postData != nullptr && postLength >= 1)
        m_Connection = WWWConnectionStartPost(this, dictionary, url, postData, postLength);
    else
        m_Connection = WWWConnectionStartGet(this, dictionary, url);
}

iPhoneWWW::~iPhoneWWW()
{
    // The connection was given this object as its client, so it has to go before the object does.
    WWWConnectionDestroy(m_Connection);
    m_Connection = nullptr;
}

// Full and partial data are the same buffer: before the request is done, GetData returns the bytes
// so far.
const uint8_t* iPhoneWWW::GetData() { return WWWConnectionGetBytes(m_Connection); }
const uint8_t* iPhoneWWW::GetPartialData() { return WWWConnectionGetBytes(m_Connection); }
// The connection's body limit keeps the length within 32 bits.
int iPhoneWWW::GetSize() { return int(WWWConnectionGetLength(m_Connection)); }
int iPhoneWWW::GetPartialSize() { return int(WWWConnectionGetLength(m_Connection)); }
const char* iPhoneWWW::GetUrl() { return WWWConnectionGetUrl(m_Connection); }

void iPhoneWWW::Cancel()
{
    // A finished request keeps its result; cancelling late does not replace its error text.
    if (m_Done)
        return;
    WWWConnectionAbort(m_Connection);
    // A cancelled request ends here: done, with its reason, and a stream learns that no
    // more data comes.
    m_Done = true;
    m_ErrorText = kWWWCancelledError;
    UpdateWebStream(true);
}

float iPhoneWWW::GetProgress()
{
    if (m_Done)
        return 1.0f;
    // Zero means the length is not known, so progress stays at 0 until the request is done.
    // Otherwise 512 of 2048 bytes give 0.25.
    if (m_ExpectedLength == 0)
        return 0.0f;
    return float(GetPartialSize()) / float(m_ExpectedLength);
}

// A response counts as proof that the upload is over, so a GET also reaches 1 here.
float iPhoneWWW::GetUploadProgress() { return m_ResponseReceived ? 1.0f : float(m_UploadProgress); }

void iPhoneWWW::IntegrateWebStreamNow()
{
    if (m_WebStream != nullptr)
        m_WebStream->StopAndIntegrate();
}

// Without a length from the response, the size declared in the web stream serves instead.
uint64_t iPhoneWWW::GetExpectedSize() { return m_ExpectedLength != 0 ? m_ExpectedLength : GetWebStreamDeclaredSize(this); }

void iPhoneWWW::OnHTTPError(int status, const char* statusText)
{
    char number[16];
    snprintf(number, sizeof(number), "%d: ", status);
    // Status 404 with "Not Found" gives "404: Not Found"; a null status text leaves only the
    // number part.
    m_ErrorText = std::string(number).substr(0, 8) + (statusText != nullptr ? statusText : "");
    m_Done = true;
}

// The status is ignored here, as HTTP errors arrive through OnHTTPError.
void iPhoneWWW::OnResponse(int, uint64_t expectedLength, const char* headers)
{
    m_ResponseReceived = true;
    m_ExpectedLength = expectedLength;
    if (headers != nullptr)
        m_ResponseHeaderText = headers;
}

// Passes false because more data may follow; the calls that end a request pass true.
void iPhoneWWW::OnDataReceived(uint64_t received, uint64_t expected)
{
    m_ETA = CalculateETA(int64_t(received), int64_t(expected), m_StartTime);
    UpdateWebStream(false);
}

void iPhoneWWW::OnFailed(const char* error)
{
    m_Done = true;
    m_ErrorText = error != nullptr ? error : "";
    UpdateWebStream(true);
}

void iPhoneWWW::OnFinished()
{
    m_Done = true;
    UpdateWebStream(true);
}

// The request's own error wins over the stream's. The pointer refers to m_ErrorText and holds only
// until that text changes.
const char* iPhoneWWW::GetError()
{
    if (!m_ErrorText.empty())
        return m_ErrorText.c_str();
    // A stream that failed (CRC, length, damaged container) is this request's error too.
    return WWW::GetError();
}

void iPhoneWWW::OnUploadProgress(uint32_t written, uint32_t expected)
{
    // The test avoids dividing by zero when the total is unknown.
    m_UploadProgress = expected != 0 ? double(float(written) / float(expected)) : 0.0;
}

WWWHeaderDictionary HeaderMapToDictionary(const WebRequestHeaders& headers) { return WWWHeaderDictionary(headers.begin(), headers.end()); }

// True only if OpenSSL produced all 16 bytes; it can fail where the library's configuration
// provides no MD5.
bool ComputeMD5(const void* data, size_t length, uint8_t digest[16])
{
    unsigned int size = 0;
    return EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) == 1 && size == 16;
}

namespace
{
void (*s_OpenURLRecorder)(const char*, const char*) = nullptr;
}

// Passing null goes back to real launches.
void SetPlatformOpenURLRecorder(void (*recorder)(const char*, const char*)) { s_OpenURLRecorder = recorder; }

bool PlatformOpenURL(const std::string& url)
{
    // Only web addresses leave the player; the URL is one argument, never shell text.
    const bool web = url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
    if (!web || url.find('\0') != std::string::npos)
    {
        ErrorString(("Application.OpenURL: only http and https URLs can be opened: " + url).c_str());
        return false;
    }
    if (s_OpenURLRecorder != nullptr)
    {
        s_OpenURLRecorder("xdg-open", url.c_str());
        return true;
    }
    char program[] = "xdg-open";
    std::string argument = url;
    // The argument list needs writable strings, hence the local copies; they have to last only
    // until the spawn call returns.
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reaped in the background so that no zombie stays.
    std::thread([child] {
        int status = 0;
        // The exit status is dropped, so true from PlatformOpenURL means the program was started,
        // not that a page opened.
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

// ---- The scripts' web service -------------------------------------------------------------
namespace
{
class PlayerScriptWebRequest : public ScriptWebRequest
{
public:
    explicit PlayerScriptWebRequest(WWW* request) : m_Request(request) {}
    bool IsDone() override { return WWW::IsDone(m_Request); }
    float GetProgress() override { return m_Request->GetProgress(); }
    std::string GetError() override
    {
        const char* error = m_Request->GetError();
        return error != nullptr ? error : "";
    }
    std::string GetResponseHeaders() override { return m_Request->GetResponseHeaders(); }
    const std::vector<uint8_t>& GetData() override
    {
        const uint8_t* data = m_Request->GetData();
        const int size = m_Request->GetSize();
        // Copies again only when the size has changed: with 100 bytes held and 250 received, all
        // 250 are copied. That also ends the validity of pointers into the earlier contents.
        if (int(m_Data.size()) != size)
            m_Data.assign(data, data + (data != nullptr && size > 0 ? size : 0));
        return m_Data;
    }
    void Cancel() override { m_Request->Cancel(); }

protected:
    ~PlayerScriptWebRequest() override { WWW::Release(m_Request); }

private:
    WWW* m_Request;
    std::vector<uint8_t> m_Data;
};

class PlayerScriptWebService : public IScriptWebService
{
public:
    ScriptWebRequest* CreateRequest(const std::string& url, const uint8_t* postData, int postLength,
                                    const std::map<std::string, std::string>& headers) override
    {
        return new PlayerScriptWebRequest(WWW::Create(url.c_str(), postData, postLength, headers, false, 0, 0));
    }
    // The result is dropped, so a script learns of a refusal only from the log.
    void OpenURL(const std::string& url) override { PlatformOpenURL(url); }
};

WWW* PlayerWebFactory(const char* url, const uint8_t* postData, int postLength, const WebRequestHeaders& headers, bool cached,
                      int cacheVersion, uint32_t crc)
{
    return new iPhoneWWW(url, postData, postLength, headers, cached, cacheVersion, crc);
}

PlayerScriptWebService s_PlayerScriptWebService;
} // namespace

// The service is registered by address, which works because it is a static object and not a local
// one.
void InstallPlayerWebBackend()
{
    SetWWWFactory(&PlayerWebFactory);
    SetScriptWebService(&s_PlayerScriptWebService);
}
