/*
 * Runs one test as a small state machine. The constructor opens the connection, Update drains the
 * peer's packets, an accepted connection leads to StartTest, and an answer or a failure ends in
 * Finish. m_Mode doubles as the running flag: above zero while the test runs, zero once m_Status
 * is final.
 */
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
constexpr double kTestTimeoutSeconds = 60.0;
// NAT classes 0 to 4 as statuses.
constexpr int kNatStatus[] = {2, 7, 8, 5, 6};
} // namespace

// A mode of zero or less becomes 2, because zero would read as a finished test. The start time is
// taken here, so time spent connecting counts towards the time-out. If the connection cannot be
// started, the test is already over when the constructor returns.
ConnectionTester::ConnectionTester(const netkit::SystemAddress& tester, int mode, double (*clock)(), uint16_t ownPort)
    : m_Peer(std::make_unique<netkit::Peer>()), m_Address(tester), m_Mode(mode > 0 ? mode : 2), m_Status(-1), m_Clock(clock),
      m_StartTime(clock()), m_OwnPort(ownPort)
{
    if (!m_Peer->Startup(1, 0) || !m_Peer->Connect(tester.ToString(false).c_str(), tester.port, ""))
    {
        NetworkInfo(0, "Failed to connect to connection tester at %s", tester.ToString().c_str());
        Fail(-2);
    }
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->Shutdown(0);
}

// Zeroing m_Mode stops the packet loop in Update and keeps the time-out from replacing this status
// later.
void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_Mode = 0;
    m_Peer->Shutdown(200);
}

void ConnectionTester::Fail(int status)
{
    Finish(status);
}

void ConnectionTester::StartTest()
{
    netkit::BitStream request;
    if (m_Mode == 1)
    {
        NetworkInfo(0, "Starting NAT connection test.");
        request.Write(uint8_t(kTesterNatTypeRequest));
    }
    else
    {
        request.Write(uint8_t(kTesterRequest));
        request.Write(int32_t(m_OwnPort));
        NetworkInfo(0, "Connection Tester requesting test on external IP and port %d", int(m_OwnPort));
    }
    m_Peer->Send(request, netkit::HIGH_PRIORITY, netkit::RELIABLE, 0, m_Address, false);
}

int ConnectionTester::Update()
{
    // Only a running test can time out: started at 100.0, it still waits at 160.0 and fails just
    // after.
    if (m_Mode > 0 && m_Clock() - m_StartTime > kTestTimeoutSeconds)
    {
        LogString("Timeout during connection test");
        // The tester's own status follows, so the next frame does not bring the old one back.
        Finish(-2);
        return -2;
    }
    if (!m_Peer->IsActive() || m_Mode <= 0)
        return m_Status;
    // A hostile tester cannot hold the frame: the rest waits for the next one.
    for (int i = 0; i < 256 && m_Mode > 0; ++i)
    {
        std::unique_ptr<netkit::Packet> packet = m_Peer->Receive();
        if (!packet)
            break;
        const std::string from = packet->systemAddress.ToString();
        // An empty packet gets -1, which matches no message and ends in the default branch.
        const int id = packet->data.empty() ? -1 : packet->data[0];
        switch (id)
        {
        case netkit::ID_CONNECTION_ATTEMPT_FAILED:
            NetworkInfo(0, "Failed to connect to connection tester at %s", from.c_str());
            Fail(-2);
            break;
        case netkit::ID_ALREADY_CONNECTED:
            NetworkInfo(0, "Already connected to connection tester, attempting to trigger new test.");
            StartTest();
            break;
        case netkit::ID_CONNECTION_REQUEST_ACCEPTED:
            StartTest();
            break;
        case netkit::ID_NO_FREE_INCOMING_CONNECTIONS:
            NetworkError(0, "The connection tester is not accepting new connections, test finished.");
            Fail(-2);
            break;
        case netkit::ID_DISCONNECTION_NOTIFICATION:
            NetworkInfo(0, "Disconnected from connection tester.");
            Fail(-2);
            break;
        case netkit::ID_CONNECTION_LOST:
            NetworkError(0, "Lost connection to connection tester.");
            Fail(-2);
            break;
        case netkit::ID_CONNECTION_BANNED:
            NetworkInfo(0, "The connection tester has banned this connection.");
            Fail(-2);
            break;
        case kTesterNatType:
        {
            // A packet without the class byte gives -1 and fails like an out-of-range class.
            const int natClass = packet->data.size() >= 2 ? packet->data[1] : -1;
            if (natClass >= 0 && natClass < 5)
                Finish(kNatStatus[natClass]);
            else
            {
                NetworkError(0, "Connection Tester returned invalid NAT type.");
                Finish(-2);
            }
            break;
        }
        case kTesterDone:
            Finish(3);
            break;
        default:
            // An unknown message does not end the test; it goes on until an answer, a failure or
            // the time-out.
            NetworkInfo(0, "Received invalid message type %d from connection tester at %s", id, from.c_str());
            break;
        }
    }
    return m_Status;
}
