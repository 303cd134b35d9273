/*
 * Runs HTTP and HTTPS transfers on one shared libcurl multi handle, reads file URLs itself, and
 * reports both through the same client callbacks. A start call builds a connection, puts it on the
 * active list and schedules a pump. Each pump turn reads the waiting files, lets libcurl run its
 * callbacks, hands out final results and schedules the next turn while connections remain. The
 * file-level statics have no lock, so starts, pumps and destroys belong on one thread. A finished
 * connection leaves the list but stays allocated with its data until the caller destroys it.
 */
#include "substitutes/uikit/URLConnection.h"
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "substitutes/uikit/RunLoop.h"

namespace
{
// The first data buffer reserves the announced length, but a length is only a claim of the
// server: at most this much up front.
constexpr size_t kURLConnectionMaxReserve = 1 << 20;

// Created by the first start and kept from then on; the pump does nothing while it is null, even
// for file URLs.
CURLM* s_URLConnectionMulti = nullptr;
// Holds pointers without owning them. An entry leaves before its final event is delivered or when
// its connection is destroyed, so the list has no dangling pointers.
std::vector<KyrelWWWConnectionDelegate*> s_URLConnectionActive;
bool s_URLConnectionPumpScheduled = false;
// When the pump was last scheduled: a run loop that was reset forgets it, so a pump that
// never ran is scheduled again.
double s_URLConnectionPumpScheduledAt = 0;
// Read when a connection starts: maxBodyBytes is copied into it and the rest goes to its libcurl
// handle, so a running transfer keeps its old limits.
WWWConnectionLimits s_URLConnectionLimits;
WWWConnectionSocketSource s_URLConnectionSocketSource = nullptr;
void* s_URLConnectionSocketSourceUser = nullptr;

void URLConnectionSchedulePump();
} // namespace

// State of one request. The static members are libcurl callbacks that get the connection back
// through their user pointer, so its address must not change while the transfer runs.
class KyrelWWWConnectionDelegate
{
public:
    // Not owned and called without a null check: it must stay valid until the final event or until
    // the connection is destroyed.
    WWWConnectionClient* client = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string url;
    std::string user;
    std::string password;
    bool https = false;
    // Header lines of the latest response only; OnHeader empties it at each new status line.
    std::string responseHeader;
    bool responseSeen = false;
    bool responseDelivered = false;
    // Stays 200 for file URLs and for transfers that end without an HTTP status.
    int status = 200;
    uint64_t estimatedLength = 0;
    std::vector<uint8_t> data;
    bool dataStarted = false;
    bool shouldAbort = false;
    bool stopped = false; // no event may reach the client any more
    // Own copy of the POST body. libcurl keeps only a pointer to it, so it must stay unchanged
    // until the transfer ends.
    std::vector<uint8_t> body;
    uint64_t lastUploaded = 0;
    uint64_t maxBody = kWWWConnectionLargestBody;
    // Our own reason for ending the transfer (a body over the limit), reported in place of
    // libcurl's.
    std::string failure;
    // libcurl writes its detailed error text here, so the buffer has to live as long as the easy
    // handle.
    char curlError[CURL_ERROR_SIZE] = {};
    // A file URL: read from this path by the pump, without libcurl (its reason, when the URL
    // cannot be read, in `failure`).
    bool localFile = false;
    std::string filePath;

    ~KyrelWWWConnectionDelegate() { Cleanup(); }

    // Releases the libcurl side and takes the connection off the active list. It also works after
    // the pump has removed the handle and the entry, because both removals then do nothing.
    void Cleanup()
    {
        if (easy != nullptr)
        {
            // libcurl wants an easy handle out of its multi handle before it is cleaned up.
            if (s_URLConnectionMulti != nullptr)
                curl_multi_remove_handle(s_URLConnectionMulti, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (headerList != nullptr)
        {
            // libcurl does not copy the header list, so it is freed only after the handle that
            // used it is gone.
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
        s_URLConnectionActive.erase(std::remove(s_URLConnectionActive.begin(), s_URLConnectionActive.end(), this),
                                    s_URLConnectionActive.end());
        stopped = true;
    }

    // The final response: delivered with its first data or at the end. Answers false when
    // the transfer must stop (an error status).
    bool DeliverResponse()
    {
        // Later blocks land here, so the client sees one response per connection.
        if (responseDelivered)
            return !stopped;
        responseDelivered = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        const bool http = responseSeen && code != 0;
        status = http ? int(code) : 200;
        // libcurl reports -1 when no length was announced; that and a length of 0 both become an
        // estimatedLength of 0, which the rest of the code reads as unknown.
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        estimatedLength = http && length > 0 ? uint64_t(length) : 0;
        bool keepGoing = true;
        if (http && (status < 200 || status > 299))
        {
            // For a 404 the client gets OnHTTPError(404, "Not Found"), then OnResponse with the
            // headers, and nothing more: stopped is set below, so Finished returns without
            // OnFinished or OnFailed.
            client->OnHTTPError(status, WWWConnectionStatusText(status));
            keepGoing = false;
        }
        if (!stopped)
            client->OnResponse(status, estimatedLength, http ? responseHeader.c_str() : nullptr);
        if (!keepGoing)
            stopped = true;
        return keepGoing && !stopped;
    }

    // libcurl calls this once per header line, without a terminating zero. Returning anything but
    // the full length would end the transfer, so skipped lines return it too.
    static size_t OnHeader(char* text, size_t size, size_t count, void* user)
    {
        KyrelWWWConnectionDelegate* self = static_cast<KyrelWWWConnectionDelegate*>(user);
        const size_t length = size * count;
        std::string line(text, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.compare(0, 5, "HTTP/") == 0)
        {
            // A new response (after a redirect or a challenge) replaces the block.
            self->responseHeader.clear();
            self->responseHeader.reserve(1024);
            self->responseSeen = true;
            return length;
        }
        // "Content-Type:   text/html" is stored as "Content-Type: text/html" plus a newline. Lines
        // without a colon, such as the empty one that closes the block, are dropped.
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            size_t value = colon + 1;
            while (value < line.size() && (line[value] == ' ' || line[value] == '\t'))
                ++value;
            self->responseHeader += line.substr(0, colon) + ": " + line.substr(value) + "\n";
        }
        return length;
    }

    // Takes one block of the body: response first, then the limit check, then storage, then the
    // progress event. Returning 0 for a non-empty block makes libcurl end the transfer with a
    // write error.
    static size_t OnWrite(char* bytes, size_t size, size_t count, void* user)
    {
        KyrelWWWConnectionDelegate* self = static_cast<KyrelWWWConnectionDelegate*>(user);
        const size_t length = size * count;
        if (self->stopped || !self->DeliverResponse())
            return 0;
        // A body over the limit ends here, whether announced or only sent.
        if (self->estimatedLength > self->maxBody || uint64_t(self->data.size()) + length > self->maxBody)
        {
            char text[160];
            if (self->estimatedLength > self->maxBody)
                snprintf(text, sizeof(text), "Response body of %llu bytes is larger than the limit of %llu bytes",
                         (unsigned long long)self->estimatedLength, (unsigned long long)self->maxBody);
            else
                snprintf(text, sizeof(text), "Response body is larger than the limit of %llu bytes", (unsigned long long)self->maxBody);
            // stopped stays false here, so Finished still runs for this transfer and reports this
            // text instead of the write error.
            self->failure = text;
            return 0;
        }
        if (!self->dataStarted)
        {
            self->dataStarted = true;
            // An announced 300000 bytes is reserved in full, an announced 10 MiB gets only 1 MiB
            // at first, and an unknown length starts at 1024 bytes.
            const uint64_t reserve = self->estimatedLength != 0 ? self->estimatedLength : 1024;
            self->data.reserve(size_t(std::min<uint64_t>(reserve, kURLConnectionMaxReserve)));
        }
        // Growth doubles, but never past the limit: memory stays in proportion to the body.
        const size_t needed = self->data.size() + length;
        // With a capacity of 1024 and 1500 bytes needed, 2048 are reserved. The check above
        // guarantees that needed is within maxBody, so the cap still leaves room for this block.
        if (needed > self->data.capacity())
            self->data.reserve(size_t(std::min<uint64_t>(std::max<uint64_t>(needed, uint64_t(self->data.capacity()) * 2), self->maxBody)));
        self->data.insert(self->data.end(), bytes, bytes + length);
        self->client->OnDataReceived(uint64_t(self->data.size()), self->estimatedLength);
        // The flag is tested after the event, so a client that aborts from within OnDataReceived
        // stops the transfer at this very block.
        if (self->shouldAbort || self->stopped)
        {
            self->stopped = true;
            return 0;
        }
        return length;
    }

    // A non-zero return makes libcurl abort, which also ends a stopped transfer when no data
    // arrives.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
    {
        KyrelWWWConnectionDelegate* self = static_cast<KyrelWWWConnectionDelegate*>(user);
        if (self->stopped)
            return 1;
        // libcurl calls this often, even without progress, so only a changed count is reported. A
        // download has an upload total of 0 and is left out. The casts below fit because a POST
        // length starts as an int.
        if (uploadTotal > 0 && uint64_t(uploaded) != self->lastUploaded)
        {
            self->lastUploaded = uint64_t(uploaded);
            self->client->OnUploadProgress(uint32_t(uploaded), uint32_t(uploadTotal));
        }
        return 0;
    }

    // Called by libcurl while it sets up a TLS connection. The list is read anew each time, so a
    // certificate added later counts for later connections.
    static CURLcode OnSSLContext(CURL*, void* context, void*)
    {
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
        for (const std::string& pem : WWWConnectionTrustedCertificates())
        {
            // The BIO reads straight from the string without copying it. One certificate is parsed
            // per entry, so a PEM text with several contributes only its first; an entry that does
            // not parse is skipped and the transfer goes on.
            BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
            X509* certificate = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
            if (certificate != nullptr)
            {
                X509_STORE_add_cert(store, certificate);
                // The store holds its own reference, so ours has to be released.
                X509_free(certificate);
            }
            BIO_free(bio);
        }
        return CURLE_OK;
    }

    // Delivers the final event of a libcurl transfer. The pump calls it after taking the
    // connection off the list.
    void Finished(CURLcode result)
    {
        if (stopped)
            return;
        if (result == CURLE_OK)
        {
            // A response without a body, such as a 204, never reaches OnWrite, so its response is
            // delivered here. An error status ends with that.
            if (!DeliverResponse())
                return;
            stopped = true;
            client->OnFinished();
            return;
        }
        stopped = true;
        // The most specific reason wins: our own text, then libcurl's detailed timeout text, then
        // its general text for the code.
        if (!failure.empty())
            client->OnFailed(failure.c_str());
        else if (result == CURLE_OPERATION_TIMEDOUT && curlError[0] != '\0')
            client->OnFailed(curlError); // says which limit: the connection or the speed
        else
            client->OnFailed(curl_easy_strerror(result));
    }

    // The whole file in one turn: a regular file, no larger than the body limit.
    void ReadLocalFile()
    {
        if (stopped)
            return;
        if (shouldAbort)
        {
            stopped = true;
            return;
        }
        // A reason set at the start, for a malformed URL or a POST, skips the read and is reported
        // below.
        if (failure.empty())
            failure = ReadFileInto(filePath, maxBody, data);
        stopped = true;
        if (!failure.empty())
        {
            client->OnFailed(failure.c_str());
            return;
        }
        // Set before the events so that WWWConnectionGetBytes already answers inside them. An
        // empty file also gets all three events, with sizes of 0.
        dataStarted = true;
        responseDelivered = true;
        client->OnResponse(200, uint64_t(data.size()), nullptr);
        client->OnDataReceived(uint64_t(data.size()), uint64_t(data.size()));
        client->OnFinished();
    }

    // "" when the file was read into `bytes`, else the reason.
    static std::string ReadFileInto(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes)
    {
        // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; O_CLOEXEC keeps the
        // descriptor out of programs started meanwhile.
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (file < 0)
            return "Cannot read the file " + path + ": " + strerror(errno);
        struct stat status = {};
        std::string reason;
        // Type and size are taken from the open descriptor, not the path, so they describe the
        // very file that is read even if the path is replaced.
        if (fstat(file, &status) != 0)
            reason = "Cannot read the file " + path + ": " + strerror(errno);
        else if (!S_ISREG(status.st_mode))
            reason = "Cannot read the file " + path + ": not a regular file";
        else if (uint64_t(status.st_size) > limit)
            reason = "File of " + std::to_string(uint64_t(status.st_size)) + " bytes is larger than the limit of " + std::to_string(limit) + " bytes";
        if (reason.empty())
        {
            bytes.resize(size_t(status.st_size));
            size_t filled = 0;
            // read may return less than asked or be interrupted by a signal, hence the loop. Bytes
            // appended to the file after fstat are not read.
            while (filled < bytes.size())
            {
                const ssize_t got = read(file, bytes.data() + filled, bytes.size() - filled);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                {
                    reason = "Cannot read the file " + path + ": " + strerror(errno);
                    break;
                }
                if (got == 0)
                    break;
                filled += size_t(got);
            }
            // A file cut short while it was read holds what was there.
            bytes.resize(filled);
        }
        close(file);
        if (!reason.empty())
            bytes.clear();
        return reason;
    }

    // Replaces libcurl's own socket creation when a source is set; a negative answer becomes a
    // failed connection.
    static curl_socket_t OnOpenSocket(void*, curlsocktype, curl_sockaddr*)
    {
        const int socket = s_URLConnectionSocketSource(s_URLConnectionSocketSourceUser);
        return socket >= 0 ? curl_socket_t(socket) : CURL_SOCKET_BAD;
    }

    // This answer makes libcurl skip its connect call, since the source hands over sockets that
    // are already connected.
    static int OnSocketOptions(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }
};

namespace
{
void URLConnectionPumpBlock()
{
    // Cleared first: the pump schedules its successor before it returns, and a flag still set
    // would suppress that.
    s_URLConnectionPumpScheduled = false;
    WWWConnectionPump(0);
}

void URLConnectionSchedulePump()
{
    // With nothing active the chain of pumps ends here; the next start begins it again.
    if (s_URLConnectionActive.empty())
        return;
    const double now = RunLoop::Main().Now();
    // With a pump scheduled at 10.0, a call at 10.4 adds nothing, while a call at 11.2 with the
    // flag still set schedules another.
    if (s_URLConnectionPumpScheduled && now - s_URLConnectionPumpScheduledAt < 1.0)
        return;
    s_URLConnectionPumpScheduled = true;
    s_URLConnectionPumpScheduledAt = now;
    RunLoop::Main().PerformAfterDelay(&URLConnectionPumpBlock, 0.0);
}

// Takes user name and password out of the URL; the rest (query and fragment included) stays.
bool URLConnectionSplitCredentials(const char* text, std::string& url, std::string& user, std::string& password, bool& https)
{
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return false;
    // The flag lets unknown schemes parse; the protocol list set at the start refuses them later.
    // Text that does not parse leaves the outputs untouched, and the caller then uses it as given.
    bool ok = curl_url_set(handle, CURLUPART_URL, text, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* part = nullptr;
    if (ok && curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK)
    {
        https = strcmp(part, "https") == 0;
        curl_free(part);
    }
    if (ok && curl_url_get(handle, CURLUPART_USER, &part, CURLU_URLDECODE) == CURLUE_OK)
    {
        // The decoded form is kept, so "a%40b" becomes "a@b". Clearing the part afterwards is what
        // leaves it out of the URL rebuilt below.
        user = part;
        curl_free(part);
        curl_url_set(handle, CURLUPART_USER, nullptr, 0);
    }
    if (ok && curl_url_get(handle, CURLUPART_PASSWORD, &part, CURLU_URLDECODE) == CURLUE_OK)
    {
        password = part;
        curl_free(part);
        curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0);
    }
    if (ok && curl_url_get(handle, CURLUPART_URL, &part, 0) == CURLUE_OK)
    {
        url = part;
        curl_free(part);
    }
    else
        ok = false;
    curl_url_cleanup(handle);
    return ok;
}

// Looks at the scheme only, so a malformed "FILE:x" also takes the file path and gets its error
// there instead of going to libcurl.
bool URLConnectionIsFileURL(const char* url)
{
    return url != nullptr && strncasecmp(url, "file:", 5) == 0;
}

int URLConnectionHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local path a file URL names: "file://" with no host or "localhost", then an absolute
// path, percent-escapes decoded, a query or fragment dropped. "" (with the reason) for any
// other form.
std::string URLConnectionFilePath(const std::string& url, std::string& reason)
{
    const std::string kPrefix = "file://";
    if (url.size() < kPrefix.size() || strncasecmp(url.c_str(), kPrefix.c_str(), kPrefix.size()) != 0)
    {
        reason = "Malformed file URL: " + url;
        return std::string();
    }
    const size_t pathStart = url.find('/', kPrefix.size());
    const std::string host = url.substr(kPrefix.size(), pathStart == std::string::npos ? std::string::npos : pathStart - kPrefix.size());
    if (pathStart == std::string::npos || (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0))
    {
        reason = "A file URL names a file of this machine (no host but localhost): " + url;
        return std::string();
    }
    // The cut comes before decoding, so an escaped "%3F" remains a question mark in the file name.
    // Without a query or fragment the count is huge and substr stops at the end of the string.
    const std::string escaped = url.substr(pathStart, url.find_first_of("?#", pathStart) - pathStart);
    std::string path;
    for (size_t i = 0; i < escaped.size(); ++i)
    {
        // "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete or non-hex escape is kept as
        // written.
        if (escaped[i] == '%' && i + 2 < escaped.size() && URLConnectionHexDigit(escaped[i + 1]) >= 0 && URLConnectionHexDigit(escaped[i + 2]) >= 0)
        {
            path += char(URLConnectionHexDigit(escaped[i + 1]) * 16 + URLConnectionHexDigit(escaped[i + 2]));
            i += 2;
        }
        else
        {
            path += escaped[i];
        }
    }
    // A decoded "%00" would end the C string passed to open early and name a different file.
    if (path.find('\0') != std::string::npos)
    {
        reason = "Malformed file URL: " + url;
        return std::string();
    }
    return path;
}

// Builds, registers and returns a connection that the caller owns and must pass to
// WWWConnectionDestroy. For a file URL the headers play no part.
KyrelWWWConnectionDelegate* URLConnectionStart(WWWConnectionClient* client, const WWWHeaderDictionary& headers, const char* url,
                                               const void* body, int length, bool post)
{
    static bool initialised = false;
    if (!initialised)
    {
        // Must run once before other libcurl calls.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        initialised = true;
    }
    if (s_URLConnectionMulti == nullptr)
        s_URLConnectionMulti = curl_multi_init();

    KyrelWWWConnectionDelegate* connection = new KyrelWWWConnectionDelegate();
    connection->client = client;
    if (URLConnectionIsFileURL(url))
    {
        // Read by the next pump, so its events come later, as a transfer's do.
        connection->url = url;
        connection->localFile = true;
        connection->maxBody = s_URLConnectionLimits.maxBodyBytes;
        // A bad URL still goes on the list, so its error arrives from a pump like any other and
        // not inside this call, when the caller has no connection pointer yet.
        connection->filePath = URLConnectionFilePath(connection->url, connection->failure);
        if (post && connection->failure.empty())
            connection->failure = "A file URL can only be read: " + connection->url;
        s_URLConnectionActive.push_back(connection);
        URLConnectionSchedulePump();
        return connection;
    }
    if (!URLConnectionSplitCredentials(url != nullptr ? url : "", connection->url, connection->user, connection->password, connection->https))
        connection->url = url != nullptr ? url : "";
    CURL* easy = curl_easy_init();
    connection->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, connection->url.c_str());
    // Applies to the first URL, and the next option to redirect targets, so neither can lead
    // libcurl to another protocol such as its own file reader.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &KyrelWWWConnectionDelegate::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &KyrelWWWConnectionDelegate::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection);
    // Despite its name this has to be 0, or libcurl never calls OnProgress.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &KyrelWWWConnectionDelegate::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, connection);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &KyrelWWWConnectionDelegate::OnSSLContext);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection->curlError);
    // A server that never answers, stalls or drips must not hold a request for ever.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, s_URLConnectionLimits.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, s_URLConnectionLimits.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, s_URLConnectionLimits.lowSpeedSeconds);
    connection->maxBody = s_URLConnectionLimits.maxBodyBytes;
    if (s_URLConnectionSocketSource != nullptr)
    {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &KyrelWWWConnectionDelegate::OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &KyrelWWWConnectionDelegate::OnSocketOptions);
        // Each socket serves one request: a kept connection would bypass the source.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    // Credentials answer a challenge (several methods allowed: the first request goes without
    // them), only over https; libcurl keeps them from the hosts of redirects.
    if (connection->https && !connection->user.empty() && !connection->password.empty())
    {
        curl_easy_setopt(easy, CURLOPT_USERNAME, connection->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, connection->password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    WWWHeaderDictionary all = headers;
    if (post)
    {
        // Copied because the caller's buffer may be gone once this returns, while libcurl reads
        // the body during later pumps.
        connection->body.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, connection->body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(length));
        // Replaces a Content-Length given by the caller, so the header matches the bytes sent.
        all["Content-Length"] = std::to_string(length);
        // Becomes the line "Expect:", which tells libcurl to leave that header out; otherwise it
        // may hold back a larger body until the server agrees.
        all["Expect"] = "";
    }
    for (const auto& [name, value] : all)
    {
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        connection->headerList = curl_slist_append(connection->headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection->headerList);
    curl_multi_add_handle(s_URLConnectionMulti, easy);
    // The pump finds the connection for a finished easy handle through this list.
    s_URLConnectionActive.push_back(connection);
    URLConnectionSchedulePump();
    return connection;
}
} // namespace

KyrelWWWConnectionDelegate* WWWConnectionStartGet(WWWConnectionClient* client, const WWWHeaderDictionary& headers, const char* url)
{
    return URLConnectionStart(client, headers, url, nullptr, 0, false);
}

// A negative length is taken as 0 and sends an empty body.
KyrelWWWConnectionDelegate* WWWConnectionStartPost(WWWConnectionClient* client, const WWWHeaderDictionary& headers, const char* url,
                                                   const void* body, int length)
{
    return URLConnectionStart(client, headers, url, body, length < 0 ? 0 : length, true);
}

void WWWConnectionDestroy(KyrelWWWConnectionDelegate* connection) { delete connection; }

// Null until data has started. The pointer holds only until the next block, which may move the
// buffer, or until the connection is destroyed.
const uint8_t* WWWConnectionGetBytes(KyrelWWWConnectionDelegate* connection)
{
    return connection->dataStarted ? connection->data.data() : nullptr;
}

size_t WWWConnectionGetLength(KyrelWWWConnectionDelegate* connection) { return connection->data.size(); }

const char* WWWConnectionGetUrl(KyrelWWWConnectionDelegate* connection) { return connection->url.c_str(); }

// Sets a flag and nothing else: OnWrite tests it after a block, ReadLocalFile before reading. The
// connection must still be destroyed.
void WWWConnectionAbort(KyrelWWWConnectionDelegate* connection) { connection->shouldAbort = true; }

void WWWConnectionSetLimits(const WWWConnectionLimits& limits)
{
    s_URLConnectionLimits = limits;
    // A larger request is cut to the constant, which keeps the byte counts within 32 bits.
    s_URLConnectionLimits.maxBodyBytes = std::min(limits.maxBodyBytes, kWWWConnectionLargestBody);
}

const WWWConnectionLimits& WWWConnectionGetLimits() { return s_URLConnectionLimits; }

void WWWConnectionSetSocketSource(WWWConnectionSocketSource source, void* user)
{
    s_URLConnectionSocketSource = source;
    s_URLConnectionSocketSourceUser = user;
}

std::vector<std::string>& WWWConnectionTrustedCertificates()
{
    static std::vector<std::string> certificates;
    return certificates;
}

int WWWConnectionActiveCount() { return int(s_URLConnectionActive.size()); }

// The one place where transfers advance, called by the run loop or directly by a caller that wants
// to wait.
int WWWConnectionPump(double timeoutSeconds)
{
    if (s_URLConnectionMulti == nullptr || s_URLConnectionActive.empty())
        return 0;
    // File reads first, one at a time from the live list: a client may destroy any connection.
    for (;;)
    {
        auto file = std::find_if(s_URLConnectionActive.begin(), s_URLConnectionActive.end(),
                                 [](const KyrelWWWConnectionDelegate* candidate) { return candidate->localFile; });
        if (file == s_URLConnectionActive.end())
            break;
        KyrelWWWConnectionDelegate* connection = *file;
        // Removed before its events run, so it is not read twice. A file connection started from
        // within those events is found by the next pass and read in the same turn.
        s_URLConnectionActive.erase(file);
        connection->ReadLocalFile();
    }
    int running = 0;
    curl_multi_perform(s_URLConnectionMulti, &running);
    // The wait is given in milliseconds, so 0.25 becomes 250. The second perform handles what
    // arrived during it.
    if (timeoutSeconds > 0 && running > 0)
    {
        curl_multi_poll(s_URLConnectionMulti, nullptr, 0, int(timeoutSeconds * 1000), nullptr);
        curl_multi_perform(s_URLConnectionMulti, &running);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(s_URLConnectionMulti, &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        KyrelWWWConnectionDelegate* connection = nullptr;
        for (KyrelWWWConnectionDelegate* candidate : s_URLConnectionActive)
            if (candidate->easy == message->easy_handle)
                connection = candidate;
        // Copied out first, because the message does not outlive the removal of its handle.
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(s_URLConnectionMulti, message->easy_handle);
        if (connection == nullptr)
            continue;
        s_URLConnectionActive.erase(std::remove(s_URLConnectionActive.begin(), s_URLConnectionActive.end(), connection),
                                    s_URLConnectionActive.end());
        // The client may destroy the connection in this call: nothing touches it afterwards.
        connection->Finished(result);
    }
    // Schedules the next turn only if connections remain, including those started by clients
    // during this one.
    URLConnectionSchedulePump();
    return int(s_URLConnectionActive.size());
}

// Returns string literals, so nothing is to be freed. The text comes from the code because HTTP/2
// responses carry no reason phrase.
const char* WWWConnectionStatusText(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
    }
}
