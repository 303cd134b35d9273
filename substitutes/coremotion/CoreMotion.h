#pragma once
// Motion sensors as the host uses them: an operation queue (one worker thread running its
// operations in order) and a motion manager that delivers accelerometer samples to it at the
// update interval. The simulated device has no gyroscope. Its clock is driven from outside:
// CMAdvanceSensorClock delivers every sample due up to a time and waits until the queues have
// run them, so frames see the same samples on every run. What the accelerometer reads is set
// with CMSetDeviceAcceleration (the harness, the scripted input file).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

private:
    void Run();
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Operations;
    bool m_Busy = false;
    bool m_Stop = false;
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

    // The sensor clock moved to now: posts each sample due since the last one. Answers the
    // queue the samples went to (null while the accelerometer is off).
    CMOperationQueue* Advance(double now);

private:
    mutable std::mutex m_Mutex;
    CMOperationQueue* m_Queue = nullptr;
    CMAccelerometerHandler m_Handler;
    double m_Interval = 0.01;
    double m_NextSample = -1;
};

// What the simulated accelerometer reads (in g).
void CMSetDeviceAcceleration(double x, double y, double z);
CMAcceleration CMGetDeviceAcceleration();
// Moves the sensor clock of every motion manager to now and waits for their queues.
void CMAdvanceSensorClock(double now);
