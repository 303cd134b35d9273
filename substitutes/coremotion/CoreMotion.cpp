#include "substitutes/coremotion/CoreMotion.h"
#include <algorithm>
#include <vector>

namespace
{
std::mutex s_DeviceMutex;
CMAcceleration s_DeviceAcceleration;
std::vector<CMMotionManager*> s_Managers;
// At most this many samples per advance: a clock that jumps far ahead does not flood the queue.
const int kMaxSamplesPerAdvance = 1000;
} // namespace

CMOperationQueue::CMOperationQueue() {}

CMOperationQueue::~CMOperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void CMOperationQueue::AddOperation(std::function<void()> operation)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Operations.push_back(std::move(operation));
        // The worker starts with the first operation: a queue nothing is sent to costs no thread.
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
    }
    m_Wake.notify_one();
}

void CMOperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Operations.empty() && !m_Busy; });
}

void CMOperationQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Stop || !m_Operations.empty(); });
        if (m_Operations.empty())
            return;
        std::function<void()> operation = std::move(m_Operations.front());
        m_Operations.pop_front();
        m_Busy = true;
        lock.unlock();
        operation();
        lock.lock();
        m_Busy = false;
        if (m_Operations.empty())
            m_Idle.notify_all();
    }
}

CMMotionManager::CMMotionManager()
{
    std::lock_guard<std::mutex> lock(s_DeviceMutex);
    s_Managers.push_back(this);
}

CMMotionManager::~CMMotionManager()
{
    std::lock_guard<std::mutex> lock(s_DeviceMutex);
    s_Managers.erase(std::remove(s_Managers.begin(), s_Managers.end(), this), s_Managers.end());
}

void CMMotionManager::StartAccelerometerUpdatesToQueue(CMOperationQueue* queue, CMAccelerometerHandler handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue = queue;
    m_Handler = std::move(handler);
    m_NextSample = -1;
}

void CMMotionManager::SetAccelerometerUpdateInterval(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Interval = seconds > 0.0 ? seconds : 0.01;
}

void CMMotionManager::StopAccelerometerUpdates()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue = nullptr;
    m_Handler = nullptr;
}

bool CMMotionManager::IsAccelerometerActive() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Queue != nullptr && m_Handler != nullptr;
}

CMOperationQueue* CMMotionManager::Advance(double now)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Queue == nullptr || !m_Handler)
        return nullptr;
    // The first sample comes one interval after the updates start.
    if (m_NextSample < 0)
        m_NextSample = now + m_Interval;
    int posted = 0;
    // A little slack so that a clock stepping by exactly the interval in floating point is not
    // a sample late.
    while (m_NextSample <= now + 1e-6 && posted < kMaxSamplesPerAdvance)
    {
        CMAccelerometerData data;
        data.acceleration = CMGetDeviceAcceleration();
        data.timestamp = m_NextSample;
        CMAccelerometerHandler handler = m_Handler;
        m_Queue->AddOperation([handler, data] { handler(data); });
        m_NextSample += m_Interval;
        ++posted;
    }
    if (posted == kMaxSamplesPerAdvance)
        m_NextSample = now + m_Interval;
    return m_Queue;
}

void CMSetDeviceAcceleration(double x, double y, double z)
{
    std::lock_guard<std::mutex> lock(s_DeviceMutex);
    s_DeviceAcceleration.x = x;
    s_DeviceAcceleration.y = y;
    s_DeviceAcceleration.z = z;
}

CMAcceleration CMGetDeviceAcceleration()
{
    std::lock_guard<std::mutex> lock(s_DeviceMutex);
    return s_DeviceAcceleration;
}

void CMAdvanceSensorClock(double now)
{
    std::vector<CMMotionManager*> managers;
    {
        std::lock_guard<std::mutex> lock(s_DeviceMutex);
        managers = s_Managers;
    }
    std::vector<CMOperationQueue*> queues;
    for (CMMotionManager* manager : managers)
        if (CMOperationQueue* queue = manager->Advance(now))
            queues.push_back(queue);
    for (CMOperationQueue* queue : queues)
        queue->WaitUntilAllOperationsAreFinished();
}
