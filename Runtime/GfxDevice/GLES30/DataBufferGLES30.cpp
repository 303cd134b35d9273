/*
 * Wraps GL buffer objects and recycles them through a pool that counts frames. Acquire takes a
 * free buffer of the same usage and a near size, or makes a new one; the owner fills it, marks
 * draws with RecordRender and gives it back with Release. A buffer still in flight waits in the
 * pending list until OnFrameEnd finds it idle, then joins the free lists, where buffers idle for
 * long are deleted. Storage is given lazily: a new buffer has a size but no GL memory until Upload
 * runs.
 */
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
struct DataBufferKind
{
    uint32_t target;
    uint32_t hint;
};
// Indexed by DataBufferUsage, so the rows must keep the order of that enum: usage 3 (static index)
// reads the fourth row.
const DataBufferKind kDataBufferKinds[kDataBufferUsageCount] = {
    {GL_ARRAY_BUFFER, GL_STATIC_DRAW},          {GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW},
    {GL_TRANSFORM_FEEDBACK_BUFFER, GL_STREAM_DRAW}, {GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW},
    {GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW}, {GL_UNIFORM_BUFFER, GL_STATIC_DRAW},
    {GL_UNIFORM_BUFFER, GL_DYNAMIC_DRAW},
};
const uint32_t kMapWriteInvalidateUnsynchronized = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

// The memory statistics know GPU buffers by their GL name with the top bits set.
const void* DataBufferRegistryKey(uint32_t name)
{
    // Name 5 becomes key 0xC0000005. Entering and leaving the registry must both use this
    // function, or the entry is not found again.
    return reinterpret_cast<const void*>(uintptr_t(name | 0xC0000000u));
}
} // namespace

DataBufferGLES30::DataBufferGLES30(DataBufferPoolGLES30& pool, int size, int usage) : m_Pool(&pool), m_Size(size), m_Usage(usage)
{
    // An invalid usage still gets a GL buffer, bound through GL_COPY_WRITE_BUFFER; InsertFree
    // later deletes it instead of indexing m_Free out of range.
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        m_Target = kDataBufferKinds[usage].target;
        m_UsageHint = kDataBufferKinds[usage].hint;
    }
    else
    {
        PrintToConsole("ERROR: Invalid DataBufferGLES30 binding: %d\n", usage);
        PrintToConsole("ERROR: Invalid DataBufferGLES30 usage: %d\n", usage);
        m_Target = GL_COPY_WRITE_BUFFER;
        m_UsageHint = GL_DYNAMIC_DRAW;
    }
    gGL.GenBuffers(1, &m_Name);
}

DataBufferGLES30::~DataBufferGLES30()
{
    if (m_Name == 0)
        return;
    GetMemoryManager().UnregisterExternalAllocation(DataBufferRegistryKey(m_Name), __FILE__, __LINE__);
    gGL.DeleteBuffers(1, &m_Name);
}

void DataBufferGLES30::Abandon()
{
    if (m_Name != 0)
        GetMemoryManager().UnregisterExternalAllocation(DataBufferRegistryKey(m_Name), __FILE__, __LINE__);
    m_Name = 0;
}

bool DataBufferGLES30::IsInFlight() const
{
    // The unsigned difference stays right when the frame counter wraps. A buffer drawn in frame 10
    // is in flight at 10 and 11 and idle from 12.
    return m_Pool->GetFrame() - m_LastRenderFrame < 2;
}

void DataBufferGLES30::Upload(int size, const void* data)
{
    gGL.BindBuffer(m_Target, m_Name);
    gGL.BufferData(m_Target, size, data, m_UsageHint);
    gGL.BindBuffer(m_Target, 0);
    m_Size = size;
    m_HasStorage = true;
    // The old entry goes first, so a repeated upload replaces the recorded size.
    GetMemoryManager().UnregisterExternalAllocation(DataBufferRegistryKey(m_Name), __FILE__, __LINE__);
    GetMemoryManager().RegisterExternalAllocation(DataBufferRegistryKey(m_Name), size_t(size < 0 ? 0 : size), this, __FILE__, __LINE__);
}

void DataBufferGLES30::EnsureSize(int size)
{
    if (!m_HasStorage || m_Size < size)
        Upload(size, nullptr);
}

bool DataBufferGLES30::UploadRange(int offset, int size, const void* data)
{
    // The sum is taken in 64 bits, so a large offset plus size cannot wrap to a small value and
    // pass.
    if (offset < 0 || size < 0 || int64_t(offset) + size > m_Size)
    {
        ErrorString("DataBufferGLES30: upload range outside the buffer refused");
        return false;
    }
    if (!m_HasStorage)
    {
        // A first write that covers the whole buffer needs one BufferData call; a partial one
        // needs storage of the full size before GL accepts a range.
        if (offset == 0 && size == m_Size)
        {
            Upload(size, data);
            return true;
        }
        Upload(m_Size, nullptr);
    }
    gGL.BindBuffer(m_Target, m_Name);
    void* mapped = nullptr;
    if (GetGLESCaps().bufferUpdatesThroughMapRange)
        mapped = gGL.MapBufferRange(m_Target, offset, size, kMapWriteInvalidateUnsynchronized);
    if (mapped != nullptr)
    {
        std::memcpy(mapped, data, size_t(size));
        gGL.UnmapBuffer(m_Target);
    }
    else
    {
        // Not mapped (or the map failed): the plain update never writes through null.
        gGL.BufferSubData(m_Target, offset, size, data);
    }
    gGL.BindBuffer(m_Target, 0);
    return true;
}

void* DataBufferGLES30::Map(int offset, int size, uint32_t access)
{
    if (!m_HasStorage)
        Upload(m_Size, nullptr);
    gGL.BindBuffer(m_Target, m_Name);
    void* mapped = gGL.MapBufferRange(m_Target, offset, size, access);
    // The mapping belongs to the buffer object, not to the binding, so the pointer stays valid
    // after the unbind. Unmap has to come before the buffer is drawn from.
    gGL.BindBuffer(m_Target, 0);
    return mapped;
}

void DataBufferGLES30::FlushMappedRange(int offset, int size)
{
    gGL.BindBuffer(m_Target, m_Name);
    // GL counts this offset from the start of the mapped range: after Map(256, ...), offset 0
    // flushes from byte 256.
    gGL.FlushMappedBufferRange(m_Target, offset, size);
    gGL.BindBuffer(m_Target, 0);
}

void DataBufferGLES30::Unmap()
{
    gGL.BindBuffer(m_Target, m_Name);
    gGL.UnmapBuffer(m_Target);
    gGL.BindBuffer(m_Target, 0);
}

void DataBufferGLES30::RecordRender()
{
    m_LastRenderFrame = m_Pool->GetFrame();
}

// ---- pool ----

DataBufferPoolGLES30::~DataBufferPoolGLES30()
{
    // At exit the context is gone: free the records only.
    ReleaseAll();
}

DataBufferGLES30* DataBufferPoolGLES30::Acquire(int size, int usage)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        std::multimap<int, DataBufferGLES30*>& list = m_Free[usage];
        auto it = list.lower_bound(size);
        // A request for 1000 bytes accepts 1000 to 1999. lower_bound gives the smallest candidate,
        // so if that is too large the rest are too. The buffer returned can be larger than asked
        // for and still holds its old contents.
        if (it != list.end() && int64_t(it->first) < int64_t(size) * 2)
        {
            DataBufferGLES30* buffer = it->second;
            list.erase(it);
            return buffer;
        }
    }
    return new DataBufferGLES30(*this, size, usage);
}

void DataBufferPoolGLES30::InsertFree(DataBufferGLES30* buffer)
{
    const int usage = buffer->GetUsage();
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        // A buffer of an invalid kind is never handed out again.
        delete buffer;
        return;
    }
    m_Free[usage].emplace(buffer->GetSize(), buffer);
}

void DataBufferPoolGLES30::Release(DataBufferGLES30* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        InsertFree(buffer);
}

float DataBufferEvictionScore(uint32_t frame, uint32_t lastRenderFrame, int size)
{
    // Size adds about one point per 6,000 bytes. Against the limit of 59 in OnFrameEnd, a
    // 1,000,000-byte buffer reaches the cap of 50 and is due after 9 idle frames; a 6,000-byte one
    // after about 58.
    return float(frame - lastRenderFrame) + std::min(float(size) * 0.00016666666f, 50.0f);
}

void DataBufferPoolGLES30::OnFrameEnd()
{
    m_Frame++;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES30* buffer = m_Pending[i];
        if (!buffer->IsInFlight())
        {
            // The last entry fills the gap, as order does not matter here. The index stays,
            // because slot i now holds an entry not yet looked at.
            m_Pending[i] = m_Pending.back();
            m_Pending.pop_back();
            InsertFree(buffer);
            continue;
        }
        i++;
    }
    if (m_Frame % 10 != 0)
        return;
    for (std::multimap<int, DataBufferGLES30*>& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            if (DataBufferEvictionScore(m_Frame, it->second->GetLastRenderFrame(), it->first) >= 59.0f)
            {
                delete it->second;
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}

void DataBufferPoolGLES30::ReleaseAll()
{
    for (DataBufferGLES30* buffer : m_Pending)
    {
        // With the name set to 0 the destructor makes no GL call. In a new context the same number
        // could belong to a live buffer.
        buffer->Abandon();
        delete buffer;
    }
    m_Pending.clear();
    for (std::multimap<int, DataBufferGLES30*>& list : m_Free)
    {
        for (auto& entry : list)
        {
            entry.second->Abandon();
            delete entry.second;
        }
        list.clear();
    }
}

void DataBufferPoolGLES30::DeleteAll()
{
    for (DataBufferGLES30* buffer : m_Pending)
        delete buffer;
    m_Pending.clear();
    for (std::multimap<int, DataBufferGLES30*>& list : m_Free)
    {
        for (auto& entry : list)
            delete entry.second;
        list.clear();
    }
}

DataBufferPoolGLES30& GetDataBufferPoolGLES30()
{
    static DataBufferPoolGLES30 s_Pool;
    return s_Pool;
}
