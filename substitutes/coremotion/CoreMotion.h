#pragma once
// Motion sensors as the host uses them: an operation queue (one worker thread running its
// operations in order) and a motion manager that delivers accelerometer samples to it at the
// update interval. The simulated device has no gyroscope. Its clock is driven from outside:
// CMAdvanceSensorClock delivers every sample due up to a time and waits until the queues have
// run them, so frames see the same samples on every run. What the accelerometer reads is set
// with CMSetDeviceAcceleration (the harness, the scripted input file).
// A frame's samples go to the queue as one operation, with nothing allocated once the first
// frames have sized the buffers; a frame in which no sample falls due hands nothing over.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMOperationQueue
{
public:
    CMOperationQueue();
    ~CMOperationQueue();
    CMOperationQueue(const CMOperationQueue&) = delete;
    CMOperationQueue& operator=(const CMOperationQueue&) = delete;

    void AddOperation(std::function<void()> operation);
    void WaitUntilAllOperationsAreFinished();
    // The worker's thread (started by the first operation), for tests.
    std::thread::id GetThreadId() const { return m_Thread.get_id(); }
    // Lets the worker run on the processor the calling thread runs on, when the caller is about
    // to wait for it: the wake-up then needs no other processor to be woken first, which on a
    // virtual machine costs more than the operations. Only a hint: the scheduler may refuse it.
    void FollowCallersProcessor();

private:
    void Run();
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    // A ring of operations: its storage is kept, so a steady rate of operations allocates
    // nothing (a deque frees and takes a block every few operations).
    std::vector<std::function<void()>> m_Ring;
    size_t m_Head = 0;
    size_t m_Count = 0;
    bool m_Busy = false;
    bool m_Stop = false;
    bool m_Waiting = false;
    // The processor the worker is to move to with the next operation, and the last one asked.
    int m_Processor = -1;
    int m_FollowedProcessor = -1;
    std::thread m_Thread;
};

struct CMAcceleration
{
    double x = 0, y = 0, z = 0;
};

struct CMAccelerometerData
{
    CMAcceleration acceleration;
    double timestamp = 0; // seconds on the sensor clock
};

struct CMRotationRate
{
    double x = 0, y = 0, z = 0;
};
struct CMGyroData
{
    CMRotationRate rotationRate;
};
struct CMQuaternion
{
    double x = 0, y = 0, z = 0, w = 1;
};
struct CMDeviceMotion
{
    CMQuaternion attitude;
    CMRotationRate rotationRate;
    CMAcceleration userAcceleration;
    CMAcceleration gravity;
};

typedef std::function<void(const CMAccelerometerData&)> CMAccelerometerHandler;

class CMMotionManager
{
public:
    CMMotionManager();
    ~CMMotionManager();
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    bool IsAccelerometerAvailable() const { return true; }
    bool IsGyroAvailable() const { return false; }
    bool IsDeviceMotionAvailable() const { return false; }

    void StartAccelerometerUpdatesToQueue(CMOperationQueue* queue, CMAccelerometerHandler handler);
    void SetAccelerometerUpdateInterval(double seconds);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const;
    void StartGyroUpdates() {}
    void SetGyroUpdateInterval(double) {}
    void StopGyroUpdates() {}
    void StartDeviceMotionUpdates() {}
    void SetDeviceMotionUpdateInterval(double) {}
    void StopDeviceMotionUpdates() {}
    // Null: the device has neither.
    const CMGyroData* GetGyroData() const { return nullptr; }
    const CMDeviceMotion* GetDeviceMotion() const { return nullptr; }

    // The sensor clock moved to now: posts the samples due since the last one, as one
    // operation. Answers the queue they went to (null while the accelerometer is off or when
    // no sample fell due).
    CMOperationQueue* Advance(double now);

private:
    void DeliverPending(size_t count);
    mutable std::mutex m_Mutex;
    CMOperationQueue* m_Queue = nullptr;
    // Shared with the samples already handed over, so a handler replaced or stopped meanwhile
    // still gets the samples it was sent.
    std::shared_ptr<const CMAccelerometerHandler> m_Handler;
    double m_Interval = 0.01;
    double m_NextSample = -1;
    // Samples due and not yet run, oldest first, each with the handler it goes to. Each advance
    // that found samples due posts one operation for exactly its own, so they keep their place
    // among the queue's other operations. The delivering copy is the worker's own (one delivery
    // at a time, even across queues).
    struct Pending
    {
        CMAccelerometerData data;
        std::shared_ptr<const CMAccelerometerHandler> handler;
    };
    std::vector<Pending> m_Pending;
    std::mutex m_DeliveryMutex;
    std::vector<Pending> m_Delivering;
    CMOperationQueue* m_DeliveryQueue = nullptr;
    int m_DeliveriesPosted = 0;
};

// What the simulated accelerometer reads (in g).
void CMSetDeviceAcceleration(double x, double y, double z);
CMAcceleration CMGetDeviceAcceleration();
// Moves the sensor clock of every motion manager to now and waits for their queues.
void CMAdvanceSensorClock(double now);
