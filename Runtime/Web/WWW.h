#pragma once
// The engine's web request: downloads one URL (GET, or POST with a body), and when the bytes
// turn out to be a web-file container, feeds them to a WebStream while the transfer runs. The
// transfer itself belongs to a platform class made through the installed factory.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class WebStream;
class Object;

typedef std::map<std::string, std::string> WebRequestHeaders;

extern const char* const kWWWVersionHeader;
extern const char* const kWWWVersionText;

class WWW
{
public:
    enum { kTypePlain = 1, kTypeCached = 2 };

    // postLength -1: no body. The result carries one reference; its transfer has started. A
    // relative file URL ("file://x/y") is requested as the data folder's (ResolveFileURL).
    static WWW* Create(const char* url, const uint8_t* postData, int postLength, const WebRequestHeaders& headers,
                       bool cached, int cacheVersion, uint32_t crc);
    static bool IsDone(WWW* request);
    static void Retain(WWW* request);
    static void Release(WWW* request);
    static uint32_t GetWebStreamDeclaredSize(WWW* request);
    static double CalculateETA(int64_t received, int64_t total, double startTime);
    // Runs continuation(object, userData) once the request is done, in a delayed-call pass of a
    // later frame; cleanup(userData) when the wait ends for any reason. Lives with the player.
    typedef void (*Continuation)(Object* object, void* userData);
    typedef void (*Cleanup)(void* userData);
    static void CallWhenDone(WWW* request, Continuation continuation, Object* object, void* userData, Cleanup cleanup);

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual int GetSize() = 0;
    virtual int GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null when there is no error.
    virtual const char* GetError();
    virtual void SetError(const std::string& error) { m_Error = error; }
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders() { return m_ResponseHeaders; }
    virtual bool IsDataReady() = 0;
    virtual void IntegrateWebStreamNow() = 0;
    virtual int GetSecurityPolicy() { return 1; }
    virtual int GetType() = 0;
    virtual WebStream* GetWebStream() { return m_WebStream; }
    virtual bool IsCached();
    virtual void SetThreadPriority(int priority);
    virtual bool IsTransferDone() = 0;
    // Called by the platform class as bytes arrive (final false) and once at the end (true).
    virtual void UpdateWebStream(bool final);
    virtual uint64_t GetExpectedSize() { return GetWebStreamDeclaredSize(this); }

    int GetReferenceCount() const { return m_References.load(); }

protected:
    WWW(bool cached, int cacheVersion, uint32_t crc);
    virtual ~WWW();
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    WebStream* m_WebStream = nullptr;
    bool m_HeaderClassified = false;
    int m_FedBytes = 0;
    std::string m_Error;
    bool m_Cached = false;
    int m_CacheVersion = 0;
    uint32_t m_ExpectedCRC = 0;
    int m_ThreadPriority = 2;
    std::string m_ResponseHeaders;

private:
    std::atomic<int> m_References{1};
};

// A "file://" URL with a relative path made absolute against the file layer's current folder (the
// player's data folder once it started); any other URL as it is.
std::string ResolveFileURL(const char* url);

// Makes the platform request; installed by the platform layer. Without one, Create returns a
// request that is done at once with an error.
typedef WWW* (*WWWFactory)(const char* url, const uint8_t* postData, int postLength, const WebRequestHeaders& headers,
                           bool cached, int cacheVersion, uint32_t crc);
void SetWWWFactory(WWWFactory factory);
extern const char* const kWWWNoBackendError;
