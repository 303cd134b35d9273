#pragma once
// The web request over the host URL connection: keeps what the request's accessors report
// and forwards received bytes to the web-file machinery.
#include <string>
#include <vector>
#include "Runtime/Web/WWW.h"
#include "substitutes/uikit/URLConnection.h"

class iPhoneWWW : public WWW, public WWWConnectionClient
{
public:
    iPhoneWWW(const char* url, const uint8_t* postData, int postLength, const WebRequestHeaders& headers, bool cached,
              int cacheVersion, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    int GetSize() override;
    int GetPartialSize() override;
    double GetETA() override { return m_Done ? 0.0 : m_ETA; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override;
    std::string GetResponseHeaders() override { return m_ResponseHeaderText; }
    bool IsDataReady() override { return m_Done; }
    void IntegrateWebStreamNow() override;
    int GetType() override { return kTypePlain; }
    bool IsTransferDone() override { return m_Done; }
    uint64_t GetExpectedSize() override;

    void OnHTTPError(int status, const char* statusText) override;
    void OnResponse(int status, uint64_t expectedLength, const char* headers) override;
    void OnDataReceived(uint64_t received, uint64_t expected) override;
    void OnFailed(const char* error) override;
    void OnFinished() override;
    void OnUploadProgress(uint32_t written, uint32_t expected) override;

protected:
    ~iPhoneWWW() override;

private:
    KyrelWWWConnectionDelegate* m_Connection = nullptr;
    std::string m_ResponseHeaderText;
    std::string m_ErrorText;
    double m_StartTime = 0;
    double m_ETA = 0;
    double m_UploadProgress = 0;
    uint64_t m_ExpectedLength = 0;
    bool m_Done = false;
    bool m_ResponseReceived = false;
};

extern const char* const kWWWCancelledError;

// Installs iPhoneWWW as the factory of WWW::Create and the scripts' web service.
void InstallPlayerWebBackend();

WWWHeaderDictionary HeaderMapToDictionary(const WebRequestHeaders& headers);
bool ComputeMD5(const void* data, size_t length, uint8_t digest[16]);

// Opens an http or https URL in the system's browser (xdg-open, the URL as its one
// argument); anything else is refused with a log line. False when refused or not started.
bool PlatformOpenURL(const std::string& url);
// Tests: record the launches instead of making them.
void SetPlatformOpenURLRecorder(void (*recorder)(const char* program, const char* argument));

// The in-app web page: a recording stand-in (nothing in the player opens it).
class WebViewController
{
public:
    void Load(const std::string& url) { m_Loaded.push_back(url); }
    void Close() { m_Closed = true; }
    const std::vector<std::string>& GetLoaded() const { return m_Loaded; }
    bool IsClosed() const { return m_Closed; }

private:
    std::vector<std::string> m_Loaded;
    bool m_Closed = false;
};
