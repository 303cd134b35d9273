#pragma once
// A loopback HTTP (or HTTPS, with a self-signed certificate made at start) server for the web
// tests: it records each request and answers through the test's handler.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct WebTestRequest
{
    std::string method;
    std::string target; // path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string Header(const std::string& name) const;
};

// Sends a streamed answer piece by piece; every call answers false once the client has gone or
// the server is stopping, and the producer should then return.
class WebTestBodyWriter
{
public:
    virtual bool Send(const std::string& bytes) = 0;
    // Waits, answering early (false) when the client goes away or the server stops.
    virtual bool Wait(double seconds) = 0;

protected:
    ~WebTestBodyWriter() = default;
};

struct WebTestResponse
{
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Announce this length instead of the body's (-1: the body's, -2: no Content-Length).
    long long contentLength = -1;
    // When set, sends the body (after the head, or everything without it) in place of body.
    std::function<void(WebTestBodyWriter&)> stream;
    bool sendHead = true;
};

class WebTestServer
{
public:
    typedef std::function<WebTestResponse(const WebTestRequest&)> Handler;
    WebTestServer(Handler handler, bool tls);
    ~WebTestServer();
    int GetPort() const { return m_Port; }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;
    std::vector<WebTestRequest> GetRequests();
    // The PEM text of the server's certificate (TLS servers).
    const std::string& GetCertificatePEM() const { return m_CertificatePEM; }

private:
    void Serve();
    void HandleConnection(int socket);

    Handler m_Handler;
    bool m_TLS;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::vector<WebTestRequest> m_Requests;
    std::string m_CertificatePEM;
    void* m_Context = nullptr; // SSL_CTX
};
