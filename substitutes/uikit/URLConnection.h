#pragma once
// URL connections over libcurl's multi interface, driven from the main run loop: one
// connection per request delivers its response, data, failure or completion to its client on
// the main thread. Credentials in the URL are taken out of it and answer only an
// authentication challenge of the request's own host over https.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The engine-side request that receives a connection's events.
class WWWConnectionClient
{
public:
    virtual ~WWWConnectionClient() {}
    virtual void OnHTTPError(int status, const char* statusText) = 0;
    // headers: "Name: value\n" lines, null when no HTTP response was seen. expectedLength:
    // the announced content length, 0 when none.
    virtual void OnResponse(int status, uint64_t expectedLength, const char* headers) = 0;
    virtual void OnDataReceived(uint64_t received, uint64_t expected) = 0;
    virtual void OnFailed(const char* error) = 0;
    virtual void OnFinished() = 0;
    virtual void OnUploadProgress(uint32_t written, uint32_t expected) = 0;
};

class KyrelWWWConnectionDelegate;
typedef std::map<std::string, std::string> WWWHeaderDictionary;

KyrelWWWConnectionDelegate* WWWConnectionStartGet(WWWConnectionClient* client, const WWWHeaderDictionary& headers, const char* url);
KyrelWWWConnectionDelegate* WWWConnectionStartPost(WWWConnectionClient* client, const WWWHeaderDictionary& headers, const char* url,
                                                   const void* body, int length);
// Stops a running transfer; no event reaches the client afterwards.
void WWWConnectionDestroy(KyrelWWWConnectionDelegate* connection);
const uint8_t* WWWConnectionGetBytes(KyrelWWWConnectionDelegate* connection);
// Never above the body limit, so it fits the request API's 32-bit sizes.
size_t WWWConnectionGetLength(KyrelWWWConnectionDelegate* connection);
// The request URL without user name and password.
const char* WWWConnectionGetUrl(KyrelWWWConnectionDelegate* connection);
// The transfer stops after the next data block; no further events.
void WWWConnectionAbort(KyrelWWWConnectionDelegate* connection);

// What a server may take of a request: each limit ends the transfer with an error the client
// sees (OnFailed). Apply to connections started afterwards.
struct WWWConnectionLimits
{
    // Until the connection (and its TLS handshake) is up.
    long connectTimeoutMs = 30000;
    // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds ends, a server that
    // stalls before its answer included.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 60;
    // The largest response body; at most kWWWConnectionLargestBody.
    uint64_t maxBodyBytes = 0x7FFFFFFF;
};
// The request API counts bytes in 32 bits: 2 GiB - 1.
constexpr uint64_t kWWWConnectionLargestBody = 0x7FFFFFFF;
void WWWConnectionSetLimits(const WWWConnectionLimits& limits);
const WWWConnectionLimits& WWWConnectionGetLimits();

// Tests and fuzzing: when set, every new connection talks over the socket this returns (already
// connected, owned by the connection afterwards) instead of connecting to the URL's host; a
// negative answer fails the connection.
typedef int (*WWWConnectionSocketSource)(void* user);
void WWWConnectionSetSocketSource(WWWConnectionSocketSource source, void* user);

// Certificates (PEM text) trusted in addition to the system's anchors.
std::vector<std::string>& WWWConnectionTrustedCertificates();
// One turn of the transfers (the run loop calls it while any run); waits at most timeout
// seconds for network activity. Answers the number of transfers still running.
int WWWConnectionPump(double timeoutSeconds = 0);
int WWWConnectionActiveCount();
// The standard reason phrase of an HTTP status ("Not Found"), "Unknown" for others.
const char* WWWConnectionStatusText(int status);
