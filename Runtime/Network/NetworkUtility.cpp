/*
 * Measures one ICMP round trip, lists the device's IPv4 addresses, resolves host names and
 * broadcasts network events to game objects. RunPing takes the socket opener from the locked seam,
 * sends the request made by BuildEchoRequest, waits for one reply and stores the outcome in a
 * PingTime. Each way out of RunPing gives up one reference to that record, so the caller must hold
 * one for the run and needs another to read the result afterwards.
 */
#include "Runtime/Network/NetworkUtility.h"
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Log/LogAssert.h"
#include "substitutes/netkit/Peer.h"

namespace
{
// A datagram ICMP socket lets a process ping without raw-socket rights where the system permits
// it.
int OpenIcmpSocket()
{
    return socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
}

std::mutex g_SeamLock;
PingSocketSeam g_Seam = {&OpenIcmpSocket, 0};

// The error text is printed first, because close may change errno. Release comes last, as it may
// destroy the record.
void Fail(PingTime& ping, int socket, const char* text)
{
    std::perror(text);
    if (socket >= 0)
        close(socket);
    ping.SetTime(-1);
    ping.SetDone(true);
    ping.Release();
}
}  // namespace

std::string PingTime::GetAddress() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Address;
}

int32_t PingTime::GetTime() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Time;
}

bool PingTime::IsDone() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Done;
}

void PingTime::SetTime(int32_t time)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Time = time;
}

void PingTime::SetDone(bool done)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Done = done;
}

void PingTime::Retain()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_ReferenceCount;
}

void PingTime::Release()
{
    bool last;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The result is kept in a local and the lock is left before the delete, since the mutex is
        // part of the record being destroyed.
        last = --m_ReferenceCount == 0;
    }
    if (last)
        delete this;
}

void SetPingSocketSeam(const PingSocketSeam& seam)
{
    std::lock_guard<std::mutex> lock(g_SeamLock);
    // A seam without an opener restores the ICMP default, so RunPing has a function to call.
    g_Seam = seam.open ? seam : PingSocketSeam{&OpenIcmpSocket, 0};
}

PingSocketSeam GetPingSocketSeam()
{
    std::lock_guard<std::mutex> lock(g_SeamLock);
    return g_Seam;
}

uint16_t InternetChecksum(const uint8_t* data, size_t bytes)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < bytes; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (i < bytes)
        sum += data[i];
    // Folds the carries back into 16 bits, twice because the first fold can carry again: 0x1FFFF
    // becomes 0x10000, then 0x10001, whose low half 1 is inverted to 0xFFFE.
    sum = (sum >> 16) + (sum & 0xffff);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t (&request)[kEchoRequestBytes])
{
    std::memset(request, 0, sizeof(request));
    request[0] = 8;
    std::memset(request + 8, 'X', 55);
    request[63] = 0;
    // Computed while the checksum field is still zero, then stored in the same byte order in which
    // the words were summed.
    uint16_t checksum = InternetChecksum(request, sizeof(request));
    std::memcpy(request + 2, &checksum, 2);
}

void RunPing(PingTime& ping)
{
    ping.SetTime(-1);
    ping.SetDone(false);
    std::string address = ping.GetAddress();
    if (address.empty())
    {
        ErrorString("No IP present in PingTime structure.");
        ping.SetDone(true);
        ping.Release();
        return;
    }
    PingSocketSeam seam = GetPingSocketSeam();
    int s = seam.open();
    if (s < 0)
        return Fail(ping, -1, "Ping: Error creating socket");
    timeval timeout = {1, 0};
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        return Fail(ping, s, "Ping: Error setting socket options");
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(seam.port);
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
        connect(s, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        return Fail(ping, s, "Ping: Error during connect");
    uint8_t request[kEchoRequestBytes];
    BuildEchoRequest(request);
    uint64_t sent = netkit::GetTime();
    if (send(s, request, sizeof(request), 0) != ssize_t(sizeof(request)))
        return Fail(ping, s, "Ping: Error sending ICMP packet");
    uint8_t reply[kEchoRequestBytes];
    ssize_t got = recv(s, reply, sizeof(reply), 0);
    int32_t time = -1;
    // A timeout after one second ends here too; the time stays -1 and the socket is closed below.
    if (got < 0)
        std::perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (got == 0)
        return Fail(ping, s, "Ping: Nothing to receive");
    else
        time = static_cast<int32_t>(netkit::GetTime() - sent);
    if (close(s) != 0)
        std::perror("Ping: Error closing socket");
    // The time is set before the done flag, so a thread that sees the flag reads the final value.
    ping.SetTime(time);
    ping.SetDone(true);
    ping.Release();
}

int GetIPsFromList(const ifaddrs* list, char (&ips)[kMaxIPs][kIPTextBytes])
{
    std::memset(ips, 0, sizeof(ips));
    int count = 0;
    for (const ifaddrs* i = list; i && count < kMaxIPs; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (!inet_ntop(AF_INET, &a->sin_addr, ips[count], kIPTextBytes))
        {
            std::printf("%s: inet_ntop failed!\n", i->ifa_name ? i->ifa_name : "");
            continue;
        }
        // Row ips[count] is scratch space until the count goes up. The loopback text is wiped, so
        // it does not remain in an unused row.
        if (std::strcmp(ips[count], "127.0.0.1") == 0)
        {
            std::memset(ips[count], 0, kIPTextBytes);
            continue;
        }
        ++count;
    }
    return count;
}

int GetIPs(char (&ips)[kMaxIPs][kIPTextBytes])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        std::perror("Error getting interface addresses");
        list = nullptr;
    }
    int count = GetIPsFromList(list, ips);
    if (list)
        freeifaddrs(list);
    return count;
}

bool ResolveHostAddress(netkit::SystemAddress& address, const char* host, const char* errorMessage)
{
    if (address.binaryAddress != 0 && !address.IsUnassigned())
        return true;
    if (!host || !address.SetBinaryAddress(host))
    {
        // Zero marks the address as unset, so the next call tries to resolve the name again.
        address.binaryAddress = 0;
        ErrorString(errorMessage);
        return false;
    }
    return true;
}

void SendNetworkMessageToAll(const MessageIdentifier& message, int value)
{
    SendMessageToAllActiveGameObjects(message, MessagePayload::Int(value));
}

void SendNetworkMessageToAll(const MessageIdentifier& message)
{
    SendMessageToAllActiveGameObjects(message, MessagePayload::None());
}
