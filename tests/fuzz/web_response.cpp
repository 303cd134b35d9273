// HTTP responses from a fake transport: libcurl reads the fuzzed bytes as a server's answer
// over a socket pair, and the connection's header and write callbacks, the response delivery
// and the player's web request (with a web stream when the body is a container) take them as
// they would from a server.
#include <sys/socket.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebFile.h"
#include "Runtime/Web/WebStream.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/URLConnection.h"

namespace
{
int s_FuzzResponseSocket = -1;

int FuzzResponseTakeSocket(void*)
{
    const int socket = s_FuzzResponseSocket;
    s_FuzzResponseSocket = -1;
    return socket;
}

bool FuzzResponseSetUp()
{
    InstallPlayerWebBackend();
    WWWConnectionSetSocketSource(&FuzzResponseTakeSocket, nullptr);
    WWWConnectionLimits limits;
    limits.connectTimeoutMs = 1000;
    limits.lowSpeedSeconds = 2;
    limits.maxBodyBytes = 1 << 20;
    WWWConnectionSetLimits(limits);
    FileStream::SetMemoryLimit(16 << 20);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = FuzzResponseSetUp();
    (void)ready;
    // The whole answer must wait in the socket's buffer.
    if (size > 150000)
        return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    const int buffer = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    size_t at = 0;
    while (at < size)
    {
        const ssize_t written = write(pair[0], data + at, size - at);
        if (written <= 0)
            break;
        at += size_t(written);
    }
    // The server has said all it says.
    shutdown(pair[0], SHUT_WR);
    s_FuzzResponseSocket = pair[1];

    WWW* request = WWW::Create("http://127.0.0.1:9/fuzz", nullptr, -1, {{"Accept", "*/*"}}, false, 0, size > 0 ? data[0] : 0);
    for (int turn = 0; turn < 5000 && !request->IsTransferDone(); ++turn)
    {
        RunLoop::Main().RunPending();
        WWWConnectionPump(0.001);
    }
    request->IntegrateWebStreamNow();
    UpdateAllWebStreams();
    WWW::IsDone(request);
    request->GetProgress();
    request->GetExpectedSize();
    request->GetResponseHeaders();
    request->GetError();
    // Every byte the request reports must be readable.
    const uint8_t* bytes = request->GetData();
    const int length = request->GetSize();
    volatile uint8_t sum = 0;
    for (int i = 0; bytes != nullptr && i < length; ++i)
        sum = sum ^ bytes[i];
    WWW::Release(request);
    if (s_FuzzResponseSocket >= 0)
        close(s_FuzzResponseSocket);
    s_FuzzResponseSocket = -1;
    close(pair[0]);
    return 0;
}
