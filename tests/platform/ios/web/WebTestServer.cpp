/*
 * Answers HTTP/1.1 requests on a loopback socket, plain or over TLS, one connection at a time on a
 * thread of its own. The constructor binds, listens and makes the certificate before it starts
 * Serve, so the port and the PEM text no longer change once a test can ask for them. Serve waits
 * for clients, and HandleConnection takes each from the handshake through parsing, recording and
 * the handler to the answer. The request list is shared with the test's thread under m_Mutex, and
 * m_Stop lets the destructor end the loop and streamed answers. Handlers run on the server's
 * thread.
 */
#include "WebTestServer.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <strings.h>

// Compares names without regard to case, as HTTP requires, and gives the first match. A missing
// header and one with an empty value both read as "".
std::string WebTestRequest::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return "";
}

namespace
{
// The value is written in OpenSSL's configuration syntax, where a leading "critical," sets the
// critical flag and the rest is the content.
void WebTestServerAddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one still has to be freed.
    X509_EXTENSION_free(extension);
}
} // namespace

WebTestServer::WebTestServer(Handler handler, bool tls) : m_Handler(std::move(handler)), m_TLS(tls)
{
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // Zeroed, so the port stays 0 and bind picks a free one; getsockname reads back which. Several
    // servers can thus run side by side.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // From here on a client can connect and wait in the queue, even before the thread below has
    // begun to accept.
    listen(m_Listener, 16);
    if (tls)
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        // The version field counts from zero, so 2 means X.509 version 3, the one that allows
        // extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Starts an hour in the past, so a small clock difference does not make the certificate
        // not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600 * 24);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // Marked as an authority that may sign certificates, so the self-signed certificate can
        // serve as its own trust anchor.
        WebTestServerAddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
        WebTestServerAddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
        // Names both hosts that Url is used with, since clients check the host of the address
        // against this list.
        WebTestServerAddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // The signature covers the names, dates and extensions, so it comes after all of them.
        X509_sign(certificate, key, EVP_sha256());
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate);
        char* text = nullptr;
        const long size = BIO_get_mem_data(bio, &text);
        // The text still belongs to the BIO, so it is copied before the BIO is freed.
        m_CertificatePEM.assign(text, size_t(size));
        BIO_free(bio);
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate);
        SSL_CTX_use_PrivateKey(context, key);
        // The context holds its own references to the certificate and the key, so the local ones
        // can go.
        X509_free(certificate);
        EVP_PKEY_free(key);
        m_Context = context;
    }
    // Started last, because Serve uses the listener and the context at once.
    m_Thread = std::thread([this] { Serve(); });
}

WebTestServer::~WebTestServer()
{
    m_Stop = true;
    // An idle Serve sees the flag within its 20 ms poll. The join has to come before the listener
    // and the context are released, as the thread uses both. For a plain server the context is
    // null, which SSL_CTX_free ignores.
    m_Thread.join();
    close(m_Listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_Context));
}

std::string WebTestServer::Url(const std::string& path, const std::string& host) const
{
    return std::string(m_TLS ? "https://" : "http://") + host + ":" + std::to_string(m_Port) + path;
}

std::vector<WebTestRequest> WebTestServer::GetRequests()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Returns a copy made under the lock, so the caller can read it while further requests are
    // recorded.
    return m_Requests;
}

void WebTestServer::Serve()
{
    while (!m_Stop)
    {
        pollfd entry{m_Listener, POLLIN, 0};
        // A timeout and an error both lead back to the check of m_Stop.
        if (poll(&entry, 1, 20) <= 0)
            continue;
        const int client = accept(m_Listener, nullptr, nullptr);
        if (client >= 0)
            HandleConnection(client);
    }
}

void WebTestServer::HandleConnection(int client)
{
    SSL* ssl = nullptr;
    if (m_TLS)
    {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_Context));
        SSL_set_fd(ssl, client);
        // A client that rejects the certificate ends here: the socket is closed and no request is
        // recorded.
        if (SSL_accept(ssl) <= 0)
        {
            SSL_free(ssl);
            close(client);
            return;
        }
    }
    auto receive = [&](char* buffer, int size) { return ssl != nullptr ? SSL_read(ssl, buffer, size) : int(recv(client, buffer, size_t(size), 0)); };
    auto sendAll = [&](const std::string& data) {
        size_t at = 0;
        while (at < data.size())
        {
            // A send may take only part of the data, so the loop goes on from what was accepted.
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the test process.
            const int sent = ssl != nullptr ? SSL_write(ssl, data.data() + at, int(data.size() - at))
                                            : int(send(client, data.data() + at, data.size() - at, MSG_NOSIGNAL));
            if (sent <= 0)
                return false;
            at += size_t(sent);
        }
        return true;
    };
    std::string input;
    char buffer[65536];
    // One request per connection (the answer closes it).
    size_t headerEnd;
    // The end mark can be split between two reads, so the whole input is searched again after
    // each. If the client closes first, headerEnd stays npos and nothing is recorded or answered.
    while ((headerEnd = input.find("\r\n\r\n")) == std::string::npos)
    {
        const int got = receive(buffer, sizeof(buffer));
        if (got <= 0)
            break;
        input.append(buffer, size_t(got));
    }
    if (headerEnd != std::string::npos)
    {
        WebTestRequest request;
        const std::string head = input.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t space1 = first.find(' ');
        // Taking the last space lets a target hold raw blanks: "GET /a b HTTP/1.1" has its outer
        // spaces at 3 and 8, which gives the four characters "/a b".
        const size_t space2 = first.rfind(' ');
        request.method = first.substr(0, space1);
        request.target = first.substr(space1 + 1, space2 - space1 - 1);
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size())
        {
            size_t end = head.find("\r\n", at);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(at, end - at);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                size_t value = colon + 1;
                while (value < line.size() && line[value] == ' ')
                    ++value;
                request.headers.emplace_back(line.substr(0, colon), line.substr(value));
            }
            at = end + 2;
        }
        const std::string lengthText = request.Header("Content-Length");
        const size_t bodyLength = lengthText.empty() ? 0 : size_t(std::stoul(lengthText));
        // Part of the body may have arrived with the headers; the loop below reads only what is
        // still missing.
        request.body = input.substr(headerEnd + 4);
        while (request.body.size() < bodyLength)
        {
            const int got = receive(buffer, sizeof(buffer));
            if (got <= 0)
                break;
            request.body.append(buffer, size_t(got));
        }
        {
            // Recorded before the answer, so a client that has its answer can rely on the entry.
            // The lock ends before the handler runs, so a handler may call GetRequests itself.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
        }
        const WebTestResponse response = m_Handler(request);
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& [name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        // A test can announce a false length: 100 with a body of 10 bytes makes the client see the
        // connection close 90 bytes early.
        if (response.contentLength != -2)
            out += "Content-Length: " + std::to_string(response.contentLength >= 0 ? (unsigned long long)response.contentLength : response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (response.sendHead)
            sendAll(out);
        if (response.stream)
        {
            struct Writer : WebTestBodyWriter
            {
                std::function<bool(const std::string&)> send;
                std::atomic<bool>* stop;
                int socket;
                bool Send(const std::string& bytes) override { return !stop->load() && send(bytes); }
                bool Wait(double seconds) override
                {
                    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
                    while (!stop->load() && std::chrono::steady_clock::now() < end)
                    {
                        // Waits in slices of 10 ms, so a stopping server is noticed soon even
                        // during a long wait.
                        pollfd entry{socket, POLLIN | POLLRDHUP, 0};
                        if (poll(&entry, 1, 10) > 0)
                            return false; // the client sends nothing more: it closed
                    }
                    return !stop->load();
                }
            } writer;
            writer.send = [&](const std::string& bytes) { return sendAll(bytes); };
            writer.stop = &m_Stop;
            writer.socket = client;
            response.stream(writer);
        }
        else
        {
            // Large bodies go out in pieces, so the client sees several data callbacks.
            for (size_t piece = 0; piece < response.body.size(); piece += 32768)
                sendAll(response.body.substr(piece, 32768));
        }
    }
    if (ssl != nullptr)
    {
        // Sends the TLS closing alert, by which a client can tell a finished answer from a cut
        // connection.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    close(client);
}
