#pragma once
// Small services of the network manager: an ICMP echo measurement of the round-trip time
// (PingTime, run on the manager's ping thread), this device's IPv4 addresses and the one-time
// resolution of a host name.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct ifaddrs;
namespace netkit
{
struct SystemAddress;
}

// Shared between the asking thread and the ping thread; every field under the lock.
class PingTime
{
public:
    explicit PingTime(const std::string& address) : m_Address(address) {}

    std::string GetAddress() const;
    int32_t GetTime() const;
    bool IsDone() const;
    void SetTime(int32_t time);
    void SetDone(bool done);
    void Retain();
    // Drops one reference; the last one destroys the record.
    void Release();

private:
    ~PingTime() = default;
    mutable std::mutex m_Lock;
    int32_t m_Time = -1;
    bool m_Done = false;
    std::string m_Address;
    int32_t m_ReferenceCount = 1;
};

// How the ping opens its socket: an ICMP datagram socket normally; tests point it at a
// loopback UDP echo (the port is where connect aims; 0 for ICMP).
struct PingSocketSeam
{
    int (*open)() = nullptr;
    uint16_t port = 0;
};
void SetPingSocketSeam(const PingSocketSeam& seam);
PingSocketSeam GetPingSocketSeam();

constexpr size_t kEchoRequestBytes = 64;
// The Internet checksum (RFC 1071) over 16-bit words in host order.
uint16_t InternetChecksum(const uint8_t* data, size_t bytes);
// The 64-byte echo request: type 8, code 0, checksum, identifier and sequence 0, "X" filler.
void BuildEchoRequest(uint8_t (&request)[kEchoRequestBytes]);

// One ping-thread run; ends done (time -1 on any failure) and releases the record's reference.
void RunPing(PingTime& ping);

constexpr int kMaxIPs = 10;
constexpr int kIPTextBytes = 16;
// Up IPv4 interfaces other than 127.0.0.1, at most 10, in list order.
int GetIPs(char (&ips)[kMaxIPs][kIPTextBytes]);
int GetIPsFromList(const ifaddrs* list, char (&ips)[kMaxIPs][kIPTextBytes]);

// Resolves the host name into the address once (an address already set is left alone); on
// failure reports the message as an error and leaves the address 0. Returns whether it is set.
bool ResolveHostAddress(netkit::SystemAddress& address, const char* host, const char* errorMessage);

// Tells every active game object of a network event, with an int argument or none.
class MessageIdentifier;
void SendNetworkMessageToAll(const MessageIdentifier& message, int value);
void SendNetworkMessageToAll(const MessageIdentifier& message);
