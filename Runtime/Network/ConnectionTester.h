#pragma once
// One reachability test against the connection tester service, on a kit peer of its own. Mode 1
// asks for this host's NAT class (the tester answers TesterNatType with 0 to 4); any other mode
// asks the tester to connect back to the manager peer's port (TesterRequest), which the manager
// sees as a new incoming connection from the tester, or the tester answers TesterDone. Update
// reads the tester's packets and returns the status: -1 while testing, -2 for a failed test or
// time-out, else the result (2 to 8 as the answers give them).
#include <cstdint>
#include <memory>
#include "substitutes/netkit/Peer.h"

enum TesterMessageId : uint8_t
{
    kTesterNatTypeRequest = 107,
    kTesterNatType = 108,
    kTesterRequest = 253,
    kTesterDone = 254,
};

class ConnectionTester
{
public:
    // Connects to the tester; the test starts once the connection is accepted. clock gives
    // wall-clock seconds.
    ConnectionTester(const netkit::SystemAddress& tester, int mode, double (*clock)(), uint16_t ownPort);
    ~ConnectionTester();

    int Update();
    // The tester reached this host (or the test ended otherwise): the status is final.
    void Finish(int status);
    int GetStatus() const { return m_Status; }
    bool IsTesting() const { return m_Mode > 0; }
    const netkit::SystemAddress& GetAddress() const { return m_Address; }

private:
    void StartTest();
    void Fail(int status);

    std::unique_ptr<netkit::Peer> m_Peer;
    netkit::SystemAddress m_Address;
    int m_Mode;
    int m_Status;
    double (*m_Clock)();
    double m_StartTime;
    uint16_t m_OwnPort;
};
