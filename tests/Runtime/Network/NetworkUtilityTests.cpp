// Ping and network utilities: the echo request and its checksum, a ping against a loopback UDP
// echo, an unanswered one and failing sockets, the address list and the one-time resolution.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Network/NetworkUtility.h"
#include "substitutes/netkit/Peer.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Checks the ping's packet and its outcomes, the list of local addresses and the host lookup. The
// ping tests replace the ping's socket function and port through a seam, so the request travels as
// an ordinary UDP datagram over loopback to a socket the test holds. Each ping runs to its end on
// a worker thread before its result is read. The address tests feed a hand-built interface list,
// which makes the filtering independent of the machine.
TEST(NetworkUtility, InternetChecksumFoldsHostOrderWords)
{
    const uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t sum = InternetChecksum(rfc, sizeof(rfc));
    uint8_t stored[2];
    std::memcpy(stored, &sum, 2);
    // RFC 1071's example sums to 0xddf2 in network order; the complement is 0x220d.
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0d);
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    // On a little-endian host the first two bytes form 0x0201 and the odd last byte counts as
    // 0x03. The sum is 0x0204 and its complement 0xfdfb.
    EXPECT_EQ(InternetChecksum(odd, 3), uint16_t(~uint16_t(0x0201 + 0x03)));
}

TEST(NetworkUtility, EchoRequestLayout)
{
    uint8_t request[kEchoRequestBytes];
    BuildEchoRequest(request);
    // Type 8 with code 0 is an ICMP echo request; bytes 4 to 7, the identifier and sequence
    // number, stay zero.
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(request[i], 0) << i;
    for (int i = 8; i < 63; ++i)
        EXPECT_EQ(request[i], 'X') << i;
    // A buffer carrying its own checksum sums to zero.
    EXPECT_EQ(InternetChecksum(request, sizeof(request)), 0);
}

// Stands in for the ping's own socket function; a datagram socket needs no special rights.
int UdpSocket()
{
    return socket(AF_INET, SOCK_DGRAM, 0);
}

// A loopback UDP socket on a port the system picks.
int BoundUdp(uint16_t& port)
{
    int s = UdpSocket();
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    // Binding with port 0 lets the kernel choose, so the real port is known only after asking for
    // the socket's name. It is handed back in host order.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return s;
}

class PingTest : public ::testing::Test
{
protected:
    // The seam outlives a single test, so it is emptied before another test can ping.
    void TearDown() override { SetPingSocketSeam({}); }

    // Runs one ping to 127.0.0.1 on a thread of its own, as the manager's ping thread does.
    void Ping(const std::string& address, int32_t& time, bool& done)
    {
        PingTime* ping = new PingTime(address);
        // The reference is held from before the worker starts until the results are read, so the
        // ping cannot go away in between.
        ping->Retain();
        std::thread worker([ping] { RunPing(*ping); });
        worker.join();
        time = ping->GetTime();
        done = ping->IsDone();
        ping->Release();
    }
};

TEST_F(PingTest, AnsweredByALoopbackEcho)
{
    uint16_t port;
    int echo = BoundUdp(port);
    std::thread server([echo] {
        uint8_t buffer[128];
        sockaddr_in from = {};
        socklen_t length = sizeof(from);
        // Bounds the wait at two seconds, so the join below returns even if no request arrives. In
        // that case the receive fails and nothing is sent back.
        timeval timeout = {2, 0};
        setsockopt(echo, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        ssize_t n = recvfrom(echo, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n > 0)
            sendto(echo, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), length);
    });
    SetPingSocketSeam({&UdpSocket, port});
    int32_t time;
    bool done;
    Ping("127.0.0.1", time, done);
    server.join();
    close(echo);
    EXPECT_TRUE(done);
    // A loopback answer can arrive within the same millisecond, so 0 is a valid time; -1 means no
    // answer.
    EXPECT_GE(time, 0);
}

TEST_F(PingTest, EveryFailureEndsDoneWithoutATime)
{
    uint16_t port;
    // The socket is bound but never read, so the request is delivered and simply gets no reply.
    int silent = BoundUdp(port);
    SetPingSocketSeam({&UdpSocket, port});
    int32_t time;
    bool done;
    uint64_t start = netkit::GetTime();
    Ping("127.0.0.1", time, done);
    // Shows that the ping waited for an answer instead of failing at once.
    EXPECT_GE(netkit::GetTime() - start, 900u);
    EXPECT_TRUE(done);
    EXPECT_EQ(time, -1);
    close(silent);

    // A kernel that refuses the socket.
    SetPingSocketSeam({[] { return -1; }, 0});
    Ping("127.0.0.1", time, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(time, -1);

    // An address that is not one.
    SetPingSocketSeam({&UdpSocket, port});
    Ping("not an address", time, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(time, -1);

    ConsoleCapture log;
    Ping("", time, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(time, -1);
    EXPECT_TRUE(log.Contains("No IP present in PingTime structure."));
}

// Builds an interface list from three parallel vectors. The entries are linked only in List,
// because a later Add may move the vectors' storage; a returned list is therefore good only until
// the next Add.
struct FakeInterfaces
{
    std::vector<ifaddrs> entries;
    std::vector<sockaddr_in> addresses;
    std::vector<std::string> names;

    void Add(const char* ip, bool up)
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        addresses.push_back(a);
        names.push_back(std::string("if") + std::to_string(names.size()));
        ifaddrs e = {};
        e.ifa_flags = up ? IFF_UP : 0;
        entries.push_back(e);
    }
    const ifaddrs* List()
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            entries[i].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
            entries[i].ifa_name = names[i].data();
            entries[i].ifa_next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
        }
        return entries.empty() ? nullptr : &entries[0];
    }
};

TEST(NetworkUtility, AddressListSkipsLoopbackAndDownAndStopsAtTen)
{
    char ips[kMaxIPs][kIPTextBytes];
    FakeInterfaces loopbackOnly;
    loopbackOnly.Add("127.0.0.1", true);
    EXPECT_EQ(GetIPsFromList(loopbackOnly.List(), ips), 0);

    FakeInterfaces many;
    many.Add("127.0.0.1", true);
    many.Add("10.0.0.99", false);
    for (int i = 1; i <= 11; ++i)
        many.Add(("10.0.0." + std::to_string(i)).c_str(), true);
    EXPECT_EQ(GetIPsFromList(many.List(), ips), 10);
    EXPECT_STREQ(ips[0], "10.0.0.1");
    EXPECT_STREQ(ips[9], "10.0.0.10");
    // The real interfaces differ between machines, so only a non-negative count can be expected.
    EXPECT_GE(GetIPs(ips), 0);
}

TEST(NetworkUtility, ResolvesOnceAndReportsFailure)
{
    netkit::SystemAddress address;
    // Zero marks an address as unresolved, the state in which the name is looked up.
    address.binaryAddress = 0;
    EXPECT_TRUE(ResolveHostAddress(address, "127.0.0.1", "unused"));
    EXPECT_EQ(address.ToString(false), "127.0.0.1");
    // Already set: the name is not looked up.
    EXPECT_TRUE(ResolveHostAddress(address, "no.such.host.invalid", "unused"));
    EXPECT_EQ(address.ToString(false), "127.0.0.1");
    ConsoleCapture log;
    netkit::SystemAddress unset;
    unset.binaryAddress = 0;
    EXPECT_FALSE(ResolveHostAddress(unset, "no.such.host.invalid", "Cannot resolve the master server"));
    // After a failure the address is still zero, so it does not pass for a resolved one.
    EXPECT_EQ(unset.binaryAddress, 0u);
    EXPECT_TRUE(log.Contains("Cannot resolve the master server"));
}
}  // namespace
