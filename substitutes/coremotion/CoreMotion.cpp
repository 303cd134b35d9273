#include "substitutes/coremotion/CoreMotion.h"
#include <pthread.h>
#include <sched.h>
#include <algorithm>
#include <utility>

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
    bool wake = false;
    int moveTo = -1;
    pthread_t worker{};
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Count == m_Ring.size())
        {
            // Full: the ring doubles, its operations laid out from the start again.
            std::vector<std::function<void()>> grown(std::max<size_t>(8, m_Ring.size() * 2));
            for (size_t i = 0; i < m_Count; ++i)
                grown[i] = std::move(m_Ring[(m_Head + i) % m_Ring.size()]);
            m_Ring.swap(grown);
            m_Head = 0;
        }
        m_Ring[(m_Head + m_Count) % m_Ring.size()] = std::move(operation);
        ++m_Count;
        // The worker starts with the first operation: a queue nothing is sent to costs no thread.
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        else if (m_Processor >= 0)
        {
            moveTo = m_Processor;
            worker = m_Thread.native_handle();
            m_Processor = -1;
        }
        // Only a worker waiting for work needs the wake-up (a system call).
        wake = m_Waiting;
    }
    if (moveTo >= 0)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(moveTo, &set);
        // A refusal (a processor outside this process's set) leaves the worker where it was.
        pthread_setaffinity_np(worker, sizeof(set), &set);
    }
    if (wake)
        m_Wake.notify_one();
}

void CMOperationQueue::FollowCallersProcessor()
{
    const int processor = sched_getcpu();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Moved only when the caller moved: the next operation carries the move to the worker.
    if (processor >= 0 && processor != m_FollowedProcessor)
    {
        m_FollowedProcessor = processor;
        m_Processor = processor;
    }
}

void CMOperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Count == 0 && !m_Busy; });
}

void CMOperationQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Waiting = true;
        m_Wake.wait(lock, [this] { return m_Stop || m_Count != 0; });
        m_Waiting = false;
        if (m_Count == 0)
            return;
        std::function<void()> operation = std::move(m_Ring[m_Head]);
        m_Ring[m_Head] = nullptr;
        m_Head = (m_Head + 1) % m_Ring.size();
        --m_Count;
        m_Busy = true;
        lock.unlock();
        operation();
        // The operation's captures go before the queue reads idle.
        operation = nullptr;
        lock.lock();
        m_Busy = false;
        if (m_Count == 0)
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
    {
        std::lock_guard<std::mutex> lock(s_DeviceMutex);
        s_Managers.erase(std::remove(s_Managers.begin(), s_Managers.end(), this), s_Managers.end());
    }
    // A delivery still on its queue reads this manager: it runs first.
    CMOperationQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_DeliveriesPosted > 0)
            queue = m_DeliveryQueue;
    }
    if (queue != nullptr && queue->GetThreadId() != std::this_thread::get_id())
        queue->WaitUntilAllOperationsAreFinished();
}

void CMMotionManager::StartAccelerometerUpdatesToQueue(CMOperationQueue* queue, CMAccelerometerHandler handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue = queue;
    m_Handler = handler ? std::make_shared<const CMAccelerometerHandler>(std::move(handler)) : nullptr;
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

void CMMotionManager::DeliverPending(size_t count)
{
    {
        std::lock_guard<std::mutex> delivery(m_DeliveryMutex);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            count = std::min(count, m_Pending.size());
            m_Delivering.assign(std::make_move_iterator(m_Pending.begin()), std::make_move_iterator(m_Pending.begin() + std::ptrdiff_t(count)));
            m_Pending.erase(m_Pending.begin(), m_Pending.begin() + std::ptrdiff_t(count));
        }
        for (const Pending& sample : m_Delivering)
            (*sample.handler)(sample.data);
        // Both buffers keep their storage: a steady rate of samples allocates nothing.
        m_Delivering.clear();
    }
    // Counted off last: until then the manager's destructor waits for this delivery, which
    // still uses the manager's buffers.
    std::lock_guard<std::mutex> lock(m_Mutex);
    --m_DeliveriesPosted;
}

CMOperationQueue* CMMotionManager::Advance(double now)
{
    CMOperationQueue* queue = nullptr;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Queue == nullptr || !m_Handler)
            return nullptr;
        // The first sample comes one interval after the updates start.
        if (m_NextSample < 0)
            m_NextSample = now + m_Interval;
        // A little slack so that a clock stepping by exactly the interval in floating point is
        // not a sample late.
        while (m_NextSample <= now + 1e-6 && count < size_t(kMaxSamplesPerAdvance))
        {
            Pending sample;
            sample.data.acceleration = CMGetDeviceAcceleration();
            sample.data.timestamp = m_NextSample;
            sample.handler = m_Handler;
            m_Pending.push_back(std::move(sample));
            m_NextSample += m_Interval;
            ++count;
        }
        if (count == size_t(kMaxSamplesPerAdvance))
            m_NextSample = now + m_Interval;
        if (count == 0)
            return nullptr;
        ++m_DeliveriesPosted;
        m_DeliveryQueue = m_Queue;
        queue = m_Queue;
    }
    // Posted with this manager unlocked: a worker that starts at once does not find it held.
    // The caller waits for these samples (CMAdvanceSensorClock): the worker comes to it.
    queue->FollowCallersProcessor();
    // A pointer and a count: small enough for the function's own storage, so no allocation.
    queue->AddOperation([this, count] { DeliverPending(count); });
    return queue;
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
    // Kept between calls so that a frame allocates nothing.
    static thread_local std::vector<CMMotionManager*> s_Advanced;
    static thread_local std::vector<CMOperationQueue*> s_Queues;
    {
        std::lock_guard<std::mutex> lock(s_DeviceMutex);
        s_Advanced = s_Managers;
    }
    s_Queues.clear();
    for (CMMotionManager* manager : s_Advanced)
        if (CMOperationQueue* queue = manager->Advance(now))
            if (std::find(s_Queues.begin(), s_Queues.end(), queue) == s_Queues.end())
                s_Queues.push_back(queue);
    for (CMOperationQueue* queue : s_Queues)
        queue->WaitUntilAllOperationsAreFinished();
}
