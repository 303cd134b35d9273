#pragma once
// Every GL buffer object of the OpenGL ES 3.0 device. Users never delete a buffer: they give
// it back to one pool, which keeps it per usage kind, ordered by size, and hands it out again.
// A buffer drawn from in this or the previous frame is in flight: the pool reuses it only
// after two frame ends. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

enum DataBufferUsage
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferTransformFeedback = 2,
    kDataBufferStaticIndex = 3,
    kDataBufferDynamicIndex = 4,
    kDataBufferStaticUniform = 5,
    kDataBufferDynamicUniform = 6,
    kDataBufferUsageCount = 7,
};

class DataBufferPoolGLES30;

class DataBufferGLES30
{
public:
    DataBufferGLES30(DataBufferPoolGLES30& pool, int size, int usage);
    ~DataBufferGLES30();
    DataBufferGLES30(const DataBufferGLES30&) = delete;
    DataBufferGLES30& operator=(const DataBufferGLES30&) = delete;

    bool IsInFlight() const;
    // Storage of `size` bytes (data may be null).
    void Upload(int size, const void* data);
    void EnsureSize(int size);
    // False (nothing written) for a range outside the buffer.
    bool UploadRange(int offset, int size, const void* data);
    void* Map(int offset, int size, uint32_t access);
    void FlushMappedRange(int offset, int size);
    void Unmap();
    void RecordRender();
    // After a lost context: the name is forgotten, so destruction deletes nothing.
    void Abandon();

    uint32_t GetName() const { return m_Name; }
    int GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetTarget() const { return m_Target; }
    bool HasStorage() const { return m_HasStorage; }
    uint32_t GetLastRenderFrame() const { return m_LastRenderFrame; }
    void SetLastRenderFrame(uint32_t frame) { m_LastRenderFrame = frame; }

private:
    DataBufferPoolGLES30* m_Pool;
    uint32_t m_Name = 0;
    int m_Size;
    int m_Usage;
    uint32_t m_Target;
    uint32_t m_UsageHint;
    bool m_HasStorage = false;
    uint32_t m_LastRenderFrame = 0;
};

class DataBufferPoolGLES30
{
public:
    DataBufferPoolGLES30() {}
    ~DataBufferPoolGLES30();
    DataBufferPoolGLES30(const DataBufferPoolGLES30&) = delete;
    DataBufferPoolGLES30& operator=(const DataBufferPoolGLES30&) = delete;

    DataBufferGLES30* Acquire(int size, int usage);
    void Release(DataBufferGLES30* buffer);
    void OnFrameEnd();
    // Frees every pooled and pending buffer without touching GL (the context is gone).
    void ReleaseAll();
    // Deletes every pooled and pending buffer with its GL object (the context is current).
    void DeleteAll();

    uint32_t GetFrame() const { return m_Frame; }
    void SetFrame(uint32_t frame) { m_Frame = frame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(int usage) const { return m_Free[usage].size(); }

private:
    void InsertFree(DataBufferGLES30* buffer);

    uint32_t m_Frame = 0;
    std::vector<DataBufferGLES30*> m_Pending;
    std::multimap<int, DataBufferGLES30*> m_Free[kDataBufferUsageCount];
};

// The process-wide pool, made on first use and kept to exit.
DataBufferPoolGLES30& GetDataBufferPoolGLES30();

// The eviction score of a free buffer: idle frames plus a size term (at most 50).
float DataBufferEvictionScore(uint32_t frame, uint32_t lastRenderFrame, int size);
