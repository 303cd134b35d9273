#pragma once
// The device worker: owns the real device behind a recording client and replays the client's
// command stream on it, on its own thread ("KyrelGfxDeviceWorker") when the device runs
// threaded. Results the client waits for go into the client's own variables, then the done
// semaphore is posted.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class GfxDevice;
class Thread;
class ThreadedDisplayList;

class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int slotCount, StreamRingBuffer* mainStream);
    ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Tests and the client give the worker a device they made (not owned unless ownsDevice).
    void SetRealDevice(GfxDevice* device, bool ownsDevice);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // Starts the worker thread; the calling thread gives up the graphics context first.
    bool StartThread();
    bool IsThreaded() const { return m_Thread != nullptr; }

    // Reads and replays one command of the current stream.
    void RunGfxWorkerCommand();
    StreamRingBuffer& GetCurrentStream() { return *m_CurrentStream; }
    // Plays a list on the calling thread (a client without worker thread): takes a reference,
    // runs until the list's closing command has brought the depth back.
    void CallDisplayListDirect(ThreadedDisplayList* list);
    int GetDisplayListDepth() const { return m_Depth; }

    void SignalDone() { m_DoneSemaphore.Signal(); }
    void WaitForDone() { m_DoneSemaphore.WaitForSignal(); }
    void SignalSemaphore(int number);
    void WaitSemaphore(int number);
    // Client side: sleeps in 1 ms steps until the worker has passed fence.
    void WaitForFence(uint32_t fence) const;
    uint32_t GetFenceCounter() const { return m_FenceCounter.load(std::memory_order_acquire); }
    int GetLastPresentedFrame() const { return m_LastPresentedFrame.load(std::memory_order_acquire); }
    void GetStatsSnapshot(GfxDeviceStats& destination);
    bool IsQuitting() const { return m_Quit; }
    bool OwnsDevice() const { return m_OwnsContext; }

private:
    friend GfxDevice* StartGfxDeviceWorker(GfxDeviceWorker& worker, int renderer, bool threaded, int option);
    static void* RunThread(void* worker);
    bool IsReadingMainStream() const { return m_Depth == 0; }
    const uint8_t* ReadInlineData(uint32_t size);
    void ReportUnhandled(int32_t identifier);
    bool ReadComputeCount(int32_t identifier, int count);
    void BeginDisplayList(ThreadedDisplayList* list);
    void EndDisplayList();

    int m_Depth = 0;
    int m_SlotCount;
    Thread* m_Thread = nullptr;
    StreamRingBuffer* m_CurrentStream;
    StreamRingBuffer* m_MainStream;
    StreamRingBuffer* m_StreamSlots;
    ThreadedDisplayList** m_ListSlots;
    DynamicArray<uint8_t> m_Temporary;
    Semaphore m_PresentSemaphore;
    Semaphore m_DoneSemaphore;
    std::atomic<uint32_t> m_FenceCounter{0};
    std::atomic<int> m_LastPresentedFrame{0};
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsSnapshot;
    double m_WaitAtFrameStart = 0.0;
    GfxDevice* m_RealDevice = nullptr;
    bool m_OwnsRealDevice = false;
    bool m_RegisteredRealDevice = false; // made by StartGfxDeviceWorker: the engine's real device
    bool m_OwnsContext = true;
    bool m_Quit = false;
};

// Creates the real device for the renderer code and registers it as the engine's real device;
// when threaded, starts the worker thread, which takes the graphics context over. Null, with
// nothing started, when the renderer has no device.
GfxDevice* StartGfxDeviceWorker(GfxDeviceWorker& worker, int renderer, bool threaded, int option);
