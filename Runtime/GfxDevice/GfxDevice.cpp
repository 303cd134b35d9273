/*
 * Holds the shared base of the graphics devices: process-wide device pointers and factories,
 * builtin shader values, CPU skinning, static and dynamic batching, debug shapes, and the registry
 * of vertex buffers. Skinning and both kinds of batching follow a begin, add, end order and keep
 * their state in file-level structs rather than in the device, so two devices cannot run the same
 * kind at once. Begin resets that state, the add calls check their input before writing, and End
 * draws or waits and then updates or releases what was collected. Devices come from registered
 * factories, and the current one is reached through pointers kept here, with a thread ID deciding
 * who sees the real device. Work that belongs to other modules, such as reloading textures or
 * creating texture environments, goes through hook tables whose entries may be null.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include <cmath>
#include <cstring>
#include <thread>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Holds the last texture ID handed out. CreateTextureID adds one before returning, so the first ID
// issued is 11.
std::atomic<uint32_t> s_TextureIDCounter{10};
std::atomic<int32_t> s_ComputeBufferIDCounter{0};
// Optional override: while this is null, BeginSkinning takes the scheduler from GetJobScheduler.
JobScheduler* s_SkinningScheduler = nullptr;
ShaderPropertyHooks s_ShaderPropertyHooks;
DeviceResourceHooks s_DeviceResourceHooks;
SkinMeshJobFunction s_SkinMeshJob = nullptr;

// The tick count is scaled by 1e-9, so 1,500,000,000 ticks become 1.5 seconds.
double NowSeconds()
{
    return double(GetGfxStatsTicks()) * 1e-9;
}

// Process-wide batching state (main thread; at most one batch of each kind is open).
struct StaticBatchState
{
    // Indices are 16-bit and copied unchanged, since the meshes of a batch are drawn from one
    // vertex buffer.
    uint16_t* indices = nullptr; // kMaxStaticBatchIndices, allocated on first use
    ChannelAssigns channels;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t indexCount = 0;
    uint32_t meshCount = 0;
    // Sum over the added meshes. It can differ from rangeEnd - rangeBegin when meshes leave gaps
    // or share vertices.
    uint32_t vertexCount = 0;
    // Half-open range of vertices that the batch touches: rangeBegin is included and rangeEnd is
    // not.
    uint32_t rangeBegin = 0;
    uint32_t rangeEnd = 0;
    int64_t startTicks = 0;
    bool open = false;
};
StaticBatchState s_StaticBatch;

// State of the chunk being filled between BeginDynamicBatching and EndDynamicBatching. The vertex
// and index counts double as write positions into the chunk and as the base for raising the next
// mesh's indices, so they advance only after a mesh is completely written.
struct DynamicBatchState
{
    ChannelAssigns channels;
    // Kept as passed in, because GetChunk receives the whole mask. The vertex writers and the
    // stride use just the low kShaderChannelCount bits.
    uint32_t channelMask = 0;
    uint32_t maxVertices = 0;
    // Limit on written indices. For quads this is the size after expansion to triangles.
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t stride = 0;
    uint8_t* outVertices = nullptr;
    uint16_t* outIndices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t meshCount = 0;
    int64_t startTicks = 0;
    bool open = false; // a chunk was obtained and is being filled
    // The last sprite index list checked in this batch: tiles repeat one sprite, whose
    // indices need checking only once per batch.
    const uint16_t* checkedIndices = nullptr;
    uint32_t checkedIndexCount = 0;
    uint32_t checkedVertexCount = 0;
    uint32_t checkedMaxIndex = 0;
};
DynamicBatchState s_DynamicBatch;

// One mesh in flight: a copy of the skin description, which the job reads, and the buffer whose
// stream stays mapped until EndSkinning. The vbo may be null, and then outVertices stays as the
// caller set it.
struct SkinJobEntry
{
    SkinMeshInfo info;
    VBO* vbo;
};
struct SkinningState
{
    JobScheduler* scheduler = nullptr;
    // Scheduler group of the open batch, or -1 when jobs run inline or no batch is open.
    int group = -1;
    int capacity = 0;
    DynamicArray<SkinJobEntry> entries{kMemDynamicArray};
};
SkinningState s_Skinning;

// Adapts a stored entry to the job signature of the scheduler. Without a registered skin job it
// does nothing, while mapping and cleanup around it still take place.
void* SkinMeshJobTrampoline(void* userData)
{
    SkinJobEntry* entry = static_cast<SkinJobEntry*>(userData);
    if (s_SkinMeshJob != nullptr)
        s_SkinMeshJob(entry->info);
    return nullptr;
}

void FreeStaticBatchBuffer()
{
    KYREL_FREE(kMemGfxDevice, s_StaticBatch.indices);
    // A null pointer makes the next BeginStaticBatching allocate the buffer again.
    s_StaticBatch.indices = nullptr;
}

// Appends indices to a strip batch: two degenerate joins before every mesh after the
// first, and one more index after an odd count so every mesh starts with the same winding.
uint32_t AppendStripIndices(uint16_t* dst, uint32_t existing, const uint16_t* src, uint32_t count, int32_t offset)
{
    uint32_t written = 0;
    if (count == 0)
        return 0;
    // Repeating the last written index and the new first one yields zero-area triangles between
    // the strips. The code reads dst[-1], so dst must directly follow the existing indices.
    if (existing > 0)
    {
        dst[0] = dst[-1];
        dst[1] = uint16_t(src[0] + offset);
        written = 2;
    }
    for (uint32_t i = 0; i < count; i++)
        dst[written++] = uint16_t(src[i] + offset);
    // Example: strip 0 1 2 is stored as 0 1 2 2. Adding 3 4 5 6 then appends 2 3 3 4 5 6, so the
    // new mesh starts at position 6, which is even, and its triangles keep their winding.
    if (count & 1)
    {
        dst[written] = dst[written - 1];
        written++;
    }
    return written;
}

GfxDevice* s_GfxDevice = nullptr;
// Device that GetRealGfxDevice returns on its owning thread. It may be the same object as
// s_GfxDevice, a case that DestroyGfxDevice handles.
GfxDevice* s_RealGfxDevice = nullptr;
// Written by whichever thread takes the real device over (the worker, or the client during a
// hand-over) and read by every caller of GetRealGfxDevice.
std::atomic<std::thread::id> s_RealGfxDeviceThread;
int s_GfxThreadingMode = kGfxThreadingModeDirect;
// Indexed by renderer number; a null entry means that no factory was registered for it.
GfxDeviceFactory s_DeviceFactories[32] = {};
GfxDeviceClientFactory s_ClientFactory = nullptr;
} // namespace

ShaderPropertyHooks& GetShaderPropertyHooks()
{
    return s_ShaderPropertyHooks;
}

DeviceResourceHooks& GetDeviceResourceHooks()
{
    return s_DeviceResourceHooks;
}

void SetSkinMeshJob(SkinMeshJobFunction job)
{
    s_SkinMeshJob = job;
}

SkinMeshJobFunction GetSkinMeshJob()
{
    return s_SkinMeshJob;
}

// Places bone matrices and blend shape weights in one 64-byte aligned block, matrices first. With
// 64-byte matrices, 2 bones and 3 blend shapes take 140 bytes and the weights start at byte 128. A
// part with a count of zero keeps a null pointer, and if both are zero nothing is allocated.
void SkinMeshInfo::AllocateBoneBuffer()
{
    const size_t bytes = size_t(boneCount) * sizeof(Matrix4x4f) + size_t(blendShapeCount) * sizeof(float);
    allocatedBuffer = nullptr;
    cachedPose = nullptr;
    blendShapeWeights = nullptr;
    if (bytes == 0)
        return;
    allocatedBuffer = KYREL_MALLOC_ALIGNED(kMemSkinning, bytes, 64);
    uint8_t* block = static_cast<uint8_t*>(allocatedBuffer);
    if (boneCount != 0)
        cachedPose = reinterpret_cast<Matrix4x4f*>(block);
    if (blendShapeCount != 0)
        blendShapeWeights = reinterpret_cast<float*>(block + size_t(boneCount) * sizeof(Matrix4x4f));
}

// Frees the block behind both cachedPose and blendShapeWeights, so neither may be read after this
// call.
void SkinMeshInfo::FreeBoneBuffer()
{
    KYREL_FREE(kMemSkinning, allocatedBuffer);
    allocatedBuffer = nullptr;
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (Vector4f& v : vectors)
        v = Vector4f(0, 0, 0, 0);
    for (int i = 0; i < 8; i++)
        vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    for (Matrix4x4f& m : matrices)
        m.SetZero();
    // The hook is read once, during construction. It has to be installed before a device is
    // created, otherwise the entries stay null for the life of these values.
    for (int i = 0; i < kBuiltinTexEnvParamCount; i++)
        texEnvs[i] = s_ShaderPropertyHooks.createTexEnv != nullptr ? s_ShaderPropertyHooks.createTexEnv() : nullptr;
    scale = Vector4f(0, 0, 0, 0);
}

GfxDevice::GfxDevice()
{
    // Points each stage at the default table, so that the pointers are valid before a program has
    // been set.
    for (int i = 0; i < kShaderProgramStageCount; i++)
        m_BuiltinParamIndices[i] = &m_DefaultBuiltinParamIndices;
}

GfxDevice::~GfxDevice()
{
    // Inside a destructor this call resolves to this class's OnDelete, whatever a derived class
    // defines. Running it after an earlier OnDelete is fine for the buffer list, which is null by
    // then.
    OnDelete();
    for (int i = 0; i < kBuiltinTexEnvParamCount; i++)
    {
        // Both the entry and the hook are tested, because the entries may have been created as
        // null and the hook may be unset.
        if (m_BuiltinParamValues.texEnvs[i] != nullptr && s_ShaderPropertyHooks.destroyTexEnv != nullptr)
            s_ShaderPropertyHooks.destroyTexEnv(m_BuiltinParamValues.texEnvs[i]);
        m_BuiltinParamValues.texEnvs[i] = nullptr;
    }
}

// Puts per-device state back to its starting values. The buffer list is created just once, so
// calling this again keeps the buffers that are already registered.
void GfxDevice::OnCreate()
{
    m_Stats = GfxDeviceStats();
    m_SavedStats = GfxDeviceStats();
    m_InsideFrame = false;
    m_IsRecording = false;
    m_IsThreadable = false;
    m_InvertProjectionMatrix = false;
    m_FramebufferDepthFormat = 0;
    for (int i = 0; i < 4; i++)
        m_ActiveRenderTexture[i] = nullptr;
    m_ActiveRenderTextureCount = 0;
    for (int i = 0; i < kShaderProgramStageCount; i++)
        m_BuiltinParamIndices[i] = &m_DefaultBuiltinParamIndices;
    if (m_VBOList == nullptr)
    {
        // The list is circular with an ownerless head node. A head linked to itself is the empty
        // list, which spares insertion and removal from testing for null ends.
        m_VBOList = KYREL_NEW(VBOListNode, kMemGfxDevice)();
        m_VBOList->next = m_VBOList;
        m_VBOList->prev = m_VBOList;
    }
    TextureIdMap::Initialize();
}

void GfxDevice::OnDelete()
{
    if (m_VBOList != nullptr)
    {
        // The buffers stay alive; they only leave the registry.
        while (m_VBOList->next != m_VBOList)
            m_VBOList->next->Unlink();
        KyrelDeleteWithLabel(m_VBOList, kMemGfxDevice);
        m_VBOList = nullptr;
    }
    // The batch buffer is process-wide: a batch another device has open keeps it.
    if (!s_StaticBatch.open)
        FreeStaticBatchBuffer();
    m_MaterialProperties.clear_dealloc();
    m_MaterialPropertyValues.clear_dealloc();
    // A group of zero or more means skinning jobs may still be reading these entries, so their
    // memory is left alone until EndSkinning has waited for them.
    if (s_Skinning.group < 0)
        s_Skinning.entries.clear_dealloc();
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The change below negates values in place, so applying the same setting twice would undo it.
    // This test makes repeated calls harmless.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.vectors[kShaderVecProjectionParams].x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.matrices[kShaderMatProj];
    // Elements 5 and 13 lie in the y row of the column-major matrix. Turning the flag off negates
    // them a second time and restores the old values.
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

// Shared by the Record functions below. In this base class they report the error and change no
// state.
static const char* const kNoRecordingMessage = "GfxDevice does not support recording";

void GfxDevice::RecordSetBlendState(const DeviceBlendState*, const Tintforge::FloatVal&, const Tintforge::PropertySheet*) { ErrorString(kNoRecordingMessage); }
void GfxDevice::RecordSetMaterial(const Tintforge::VectorVal&, const Tintforge::VectorVal&, const Tintforge::VectorVal&, const Tintforge::VectorVal&,
                                  const Tintforge::FloatVal&, const Tintforge::PropertySheet*)
{
    ErrorString(kNoRecordingMessage);
}
void GfxDevice::RecordSetColor(const Tintforge::VectorVal&, const Tintforge::PropertySheet*) { ErrorString(kNoRecordingMessage); }
void GfxDevice::RecordEnableFog(int, const Tintforge::VectorVal&, const Tintforge::FloatVal&, const Tintforge::FloatVal&, const Tintforge::FloatVal&,
                                const Tintforge::PropertySheet*)
{
    ErrorString(kNoRecordingMessage);
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // transformType packs two things: the normalization mode in the bits of the mask, and one bit
    // for an odd number of negative scales. Such a scale mirrors the mesh and reverses its
    // winding, so the backface setting must follow it.
    SetNormalizationBackface(transformType & kGfxTransformNormalizationMask, ((transformType >> kGfxTransformOddNegativeScaleShift) & 1) != 0);
}

void GfxDevice::SetInverseScale(float invScale)
{
    // The inverse scale travels in w; x, y and z are zero.
    m_BuiltinParamValues.scale = Vector4f(0, 0, 0, invScale);
}

// Copies both arrays and replaces whatever was pending, so the block may be released after the
// call. Record offsets index into the copied values.
void GfxDevice::SetMaterialProperties(const MaterialPropertyBlockData& block)
{
    m_MaterialProperties.assign(block.properties, block.properties + block.propertyCount);
    m_MaterialPropertyValues.assign(block.values, block.values + block.valueCount);
}

namespace
{
// The texture a pending record names (its ID kept in the value's bits); 0 for none or a record
// outside the values.
uint32_t PendingTextureID(const MaterialPropertyRecord& record, const DynamicArray<float>& values)
{
    // The offset counts floats, not bytes. A negative offset or one past the end gives 0, the same
    // answer as for a record that is not a texture.
    if (record.texDim == 0 || record.offset < 0 || size_t(record.offset) >= values.size())
        return 0;
    uint32_t id;
    // Copies the bits instead of converting the number: ID 5 is stored as the bit pattern
    // 0x00000005, not as 5.0f.
    std::memcpy(&id, &values[size_t(record.offset)], sizeof(id));
    return id;
}
} // namespace

// The result tells whether the record was a texture record, not whether something was bound. True
// is also returned when the ID is 0 or the program has no matching parameter, so the caller need
// not try the record as a plain value.
bool GfxDevice::ApplyPendingProgramTexture(int stage, const GpuProgramParameters& params, const MaterialPropertyRecord& record)
{
    if (record.texDim == 0)
        return false;
    const uint32_t id = PendingTextureID(record, m_MaterialPropertyValues);
    const GpuProgramParameters::TextureParameter* param = id != 0 ? params.FindTextureParam(record.nameID, record.texDim) : nullptr;
    if (param != nullptr)
        SetTexture(stage, param->index, param->samplerIndex, TextureID(id), record.texDim, 0.0f);
    return true;
}

// Compares the pending records with the names of the fixed-function units. One texture may land on
// several units, and if two records share a name the later one wins, because it is set last. The
// unit number serves as the sampler number too.
void GfxDevice::ApplyPendingFixedFunctionTextures()
{
    for (const MaterialPropertyRecord& record : m_MaterialProperties)
    {
        const uint32_t id = PendingTextureID(record, m_MaterialPropertyValues);
        if (id == 0)
            continue;
        for (int unit = 0; unit < m_FixedFunctionTextureNameCount; unit++)
            if (m_FixedFunctionTextureNames[unit] == record.nameID)
                SetTexture(kShaderFragment, unit, unit, TextureID(id), record.texDim, 0.0f);
    }
}

GpuProgram* GfxDevice::CreateGpuProgram(const char* source, CreateGpuProgramOutput& output)
{
    return CreateGpuProgramForRenderer(source, m_Renderer, output, nullptr);
}

void GfxDevice::SetShadersMainThread(GpuProgram* const[kShaderProgramStageCount], const Tintforge::PropertySheet*) {}

// Unlike the base version, which silently does nothing, this one reports the call as an error.
void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const[kShaderProgramStageCount], const Tintforge::PropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// Takes ownership of the program, so the pointer is invalid afterwards. Deleting null does
// nothing.
void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

bool GfxDevice::IsRenderTargetSizeSupported(int width, int height) const
{
    // Only the upper limit is tested, and it is inclusive: with a limit of 4096, 4096 x 4096
    // passes and 4097 x 16 does not.
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

TextureID GfxDevice::CreateTextureID()
{
    // fetch_add returns the old value, so adding one gives the value now in the counter. The
    // atomic step keeps two threads from getting the same ID.
    return TextureID(s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}

uint32_t GetLastIssuedTextureID()
{
    // Returns the counter's starting value, 10, while no ID has been issued.
    return s_TextureIDCounter.load();
}

int GfxDevice::CreateComputeBufferID()
{
    return s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    TextureIdMap::Update(texture.m_ID, uint64_t(nativeTexture));
}

uint32_t GfxDevice::GetNativeTextureName(TextureID texture)
{
    // Keeps the low 32 bits of the stored value, which suits integer texture names. A handle wider
    // than that does not survive the conversion.
    return uint32_t(TextureIdMap::Query(texture.m_ID));
}

void GfxDevice::SendPluginRenderEvent(int eventID)
{
    // Tested before ownership is taken, so that without a hook the thread state is not touched.
    if (s_DeviceResourceHooks.dispatchPluginRenderEvent == nullptr)
        return;
    AcquireThreadOwnership();
    s_DeviceResourceHooks.dispatchPluginRenderEvent(eventID);
    ReleaseThreadOwnership();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginFrame(NowSeconds());
}

void GfxDevice::EndFrameStats()
{
    m_Stats.EndFrame(NowSeconds());
}

// Takes a snapshot of the running statistics and returns the saved copy. The next call overwrites
// that copy, so a caller who wants to compare frames must copy the values out.
GfxDeviceStats& GfxDevice::GetFrameStats()
{
    GfxDeviceStats::CopyDrawStats(m_SavedStats, m_Stats);
    GfxDeviceStats::CopyClientStats(m_SavedStats, m_Stats);
    return m_SavedStats;
}

// The reverse of GetFrameStats: the saved draw and client figures replace the running ones, and
// the returned reference is the live object.
GfxDeviceStats& GfxDevice::RestoreFrameStats()
{
    GfxDeviceStats::CopyDrawStats(m_Stats, m_SavedStats);
    GfxDeviceStats::CopyClientStats(m_Stats, m_SavedStats);
    return m_Stats;
}

// Takes effect at the next BeginSkinning. A batch already open keeps the scheduler it started
// with.
void GfxDevice::SetSkinningJobScheduler(JobScheduler* scheduler)
{
    s_SkinningScheduler = scheduler;
}

// ---- CPU skinning ----

void GfxDevice::BeginSkinning(int maxSkinCount)
{
    if (maxSkinCount < 0)
        maxSkinCount = 0;
    s_Skinning.scheduler = s_SkinningScheduler != nullptr ? s_SkinningScheduler : GetJobScheduler();
    // Without a scheduler the group is -1, and SkinMesh then runs each job at once on the calling
    // thread.
    s_Skinning.group = s_Skinning.scheduler != nullptr ? s_Skinning.scheduler->BeginGroup(maxSkinCount) : -1;
    s_Skinning.capacity = maxSkinCount;
    s_Skinning.entries.clear();
    // Reserved up front: the jobs read their entries while later ones are added, so the
    // array must never move.
    s_Skinning.entries.reserve(maxSkinCount);
}

// Queues one mesh, or skins it at once when there is no group. The bone buffer is dealt with on
// both outcomes: a failure frees it here, and a success leaves it to EndSkinning through the
// stored copy. The caller must not free it as well.
bool GfxDevice::SkinMesh(SkinMeshInfo& skin, VBO* vbo)
{
    // Going past the announced count would make the array grow and move, leaving running jobs with
    // pointers to old entries.
    if (int(s_Skinning.entries.size()) >= s_Skinning.capacity)
    {
        ErrorString(FormatString("SkinMesh: more meshes than the %d announced to BeginSkinning; this one is not skinned", s_Skinning.capacity));
        skin.FreeBoneBuffer();
        return false;
    }
    VertexStreamData mapped;
    // Mapped before an entry is added, so a failed mapping leaves no entry that EndSkinning would
    // try to unmap.
    if (vbo != nullptr && !vbo->MapVertexStream(mapped, 0))
    {
        skin.FreeBoneBuffer();
        return false;
    }
    s_Skinning.entries.push_back(SkinJobEntry{skin, vbo});
    SkinJobEntry& entry = s_Skinning.entries.back();
    // The output address must be in the stored copy before submission, because the job may start
    // immediately.
    if (vbo != nullptr)
        entry.info.outVertices = mapped.buffer;
    if (s_Skinning.group >= 0)
        s_Skinning.scheduler->SubmitJob(s_Skinning.group, &SkinMeshJobTrampoline, &entry, nullptr);
    else
        SkinMeshJobTrampoline(&entry);
    return true;
}

void GfxDevice::EndSkinning()
{
    // Must come first: the jobs write into the mapped streams and read the bone buffers that the
    // loop below releases.
    if (s_Skinning.group >= 0)
        s_Skinning.scheduler->WaitForGroup(s_Skinning.group);
    s_Skinning.group = -1;
    for (SkinJobEntry& entry : s_Skinning.entries)
    {
        if (entry.vbo != nullptr)
            entry.vbo->UnmapVertexStream(0);
        entry.info.FreeBoneBuffer();
    }
    s_Skinning.entries.clear();
    // With the capacity back at zero, SkinMesh refuses meshes until the next BeginSkinning.
    s_Skinning.capacity = 0;
    EndCpuBatchHook();
}

// ---- Static batching ----

void GfxDevice::BeginStaticBatching(const ChannelAssigns& channels, GfxPrimitiveType topology)
{
    // The buffer is kept from batch to batch and freed in OnDelete, so its cost is paid once.
    if (s_StaticBatch.indices == nullptr)
        s_StaticBatch.indices = static_cast<uint16_t*>(KYREL_MALLOC_ALIGNED(kMemGfxDevice, kMaxStaticBatchIndices * sizeof(uint16_t), 32));
    s_StaticBatch.startTicks = GetGfxStatsTicks();
    s_StaticBatch.channels = channels;
    s_StaticBatch.topology = topology;
    s_StaticBatch.indexCount = 0;
    s_StaticBatch.meshCount = 0;
    s_StaticBatch.vertexCount = 0;
    // An inverted range, so that the first mesh sets both ends through the ordinary comparisons.
    s_StaticBatch.rangeBegin = 0xFFFFFFFFu;
    s_StaticBatch.rangeEnd = 0;
    s_StaticBatch.open = true;
}

// Appends one mesh's indices to the open batch. A refused mesh leaves the batch as it was, so the
// caller can end it and put the mesh into a new one.
bool GfxDevice::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount)
{
    if (!s_StaticBatch.open)
    {
        ErrorString("StaticBatchMesh without BeginStaticBatching");
        return false;
    }
    const bool strip = s_StaticBatch.topology == kPrimitiveTriangleStrip;
    // A strip mesh can need three extra indices: two for the join and one to pad an odd count. The
    // 64-bit sum cannot wrap around.
    const uint64_t needed = uint64_t(indexCount) + (strip ? 3 : 0);
    if (s_StaticBatch.indexCount + needed > kMaxStaticBatchIndices)
    {
        ErrorString(FormatString("Static batch: a mesh of %u indices does not fit (%u of %d used)", indexCount, s_StaticBatch.indexCount,
                                 int(kMaxStaticBatchIndices)));
        return false;
    }
    s_StaticBatch.vertexCount += vertexCount;
    // Widens the range to cover this mesh. Vertices 100-149 followed by 20-49 give a range from 20
    // to 150, while vertexCount is 80.
    if (firstVertex < s_StaticBatch.rangeBegin)
        s_StaticBatch.rangeBegin = firstVertex;
    if (firstVertex + vertexCount > s_StaticBatch.rangeEnd)
        s_StaticBatch.rangeEnd = firstVertex + vertexCount;
    // The start is given in bytes: a firstIndexByte of 12 skips six 16-bit indices.
    const uint16_t* src = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    uint16_t* dst = s_StaticBatch.indices + s_StaticBatch.indexCount;
    if (strip)
    {
        // The existing count is read before the addition is stored, so the helper sees zero for
        // the first mesh and leaves out the join.
        s_StaticBatch.indexCount += AppendStripIndices(dst, s_StaticBatch.indexCount, src, indexCount, 0);
    }
    else
    {
        std::memcpy(dst, src, indexCount * sizeof(uint16_t));
        s_StaticBatch.indexCount += indexCount;
    }
    s_StaticBatch.meshCount++;
    return true;
}

// Draws the collected indices in one call. A single matrix applies to the whole batch, so the
// meshes must already share one space. Without an open batch it returns silently.
void GfxDevice::EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int)
{
    if (!s_StaticBatch.open)
        return;
    SetWorldMatrixAndType(matrix, transformType);
    vbo.DrawCustomIndexed(s_StaticBatch.channels, s_StaticBatch.indices, s_StaticBatch.indexCount, s_StaticBatch.topology,
                          s_StaticBatch.rangeBegin, s_StaticBatch.rangeEnd, s_StaticBatch.vertexCount);
    // The time recorded runs from BeginStaticBatching to after the draw call, so it includes
    // collecting the meshes.
    m_Stats.AddBatch(int(s_StaticBatch.meshCount), GetPrimitiveCount(int(s_StaticBatch.indexCount), s_StaticBatch.topology),
                     int(s_StaticBatch.vertexCount), GetGfxStatsTicks() - s_StaticBatch.startTicks);
    s_StaticBatch.open = false;
}

// ---- Dynamic batching ----

static DynamicVBORenderMode ChunkModeForTopology(GfxPrimitiveType topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip: return kDrawIndexedTriangleStrip;
    case kPrimitiveQuads: return kDrawIndexedQuads;
    case kPrimitiveLines: return kDrawIndexedLines;
    case kPrimitivePoints: return kDrawIndexedPoints;
    // Any topology without a case of its own uses the indexed triangle list mode.
    default: return kDrawIndexedTriangles;
    }
}

// Obtains a chunk sized for the largest expected batch and resets the write positions. If it
// returns false the batch is closed, and later add calls return false without a message.
bool GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                                     GfxPrimitiveType topology)
{
    DynamicBatchState& b = s_DynamicBatch;
    b.startTicks = GetGfxStatsTicks();
    b.channels = channels;
    b.channelMask = channelMask;
    b.topology = topology;
    // A quad becomes two triangles, so four indices turn into six: a limit of 8 becomes 12. A
    // trailing partial quad is dropped by the integer division.
    if (topology == kPrimitiveQuads)
        maxIndices = maxIndices / 4 * 6;
    // Raised indices must stay 16-bit, so a batch never holds more vertices than that.
    if (maxVertices > kMaxDynamicBatchVertices)
        maxVertices = kMaxDynamicBatchVertices;
    b.maxVertices = maxVertices;
    b.maxIndices = maxIndices;
    b.vertexCount = 0;
    b.indexCount = 0;
    b.meshCount = 0;
    // Clears the remembered sprite indices, since the same address may hold different indices in
    // the next batch.
    b.checkedIndices = nullptr;
    b.stride = GetDefaultVertexStride(channelMask & ((1u << kShaderChannelCount) - 1));
    void* vertices = nullptr;
    void* indices = nullptr;
    b.open = GetDynamicVBO().GetChunk(channelMask, maxVertices, maxIndices, ChunkModeForTopology(topology), &vertices, &indices);
    b.outVertices = static_cast<uint8_t*>(vertices);
    b.outIndices = static_cast<uint16_t*>(indices);
    if (b.open && b.maxIndices > 0 && b.outIndices == nullptr)
    {
        // An indexed batch without an index area cannot take any mesh.
        GetDynamicVBO().ReleaseChunk(0, 0);
        b.open = false;
    }
    return b.open;
}

// Whether `vertexCount` vertices and `indexCount` written indices (after expansion and
// joins) still fit the open chunk, and raised indices stay 16-bit.
static bool DynamicBatchFits(uint32_t vertexCount, uint32_t indexCount, uint32_t maxSourceIndex, int32_t offset)
{
    // The callers run this check before writing anything, so a refused mesh leaves the chunk and
    // its counts unchanged. The sums use 64 bits so that large counts cannot wrap and pass.
    const DynamicBatchState& b = s_DynamicBatch;
    if (b.vertexCount + uint64_t(vertexCount) > b.maxVertices || b.indexCount + uint64_t(indexCount) > b.maxIndices)
    {
        ErrorString(FormatString("Dynamic batch: a mesh of %u vertices and %u indices does not fit (%u vertices and %u indices left)",
                                 vertexCount, indexCount, b.maxVertices - b.vertexCount, b.maxIndices - b.indexCount));
        return false;
    }
    // With 300 vertices already written and a first vertex of 1000, the offset is -700 and source
    // index 1010 becomes 310.
    const int64_t highest = int64_t(maxSourceIndex) + offset;
    if (highest > 65535 || highest < 0)
    {
        ErrorString(FormatString("Dynamic batch: a mesh index would become %lld, outside 0-65535", (long long)highest));
        return false;
    }
    return true;
}

// Adds part of an indexed mesh: checks the ranges, writes the indices raised to their place in the
// chunk, then writes the transformed vertices. The matrix is applied here, which lets meshes with
// different transforms share one draw.
bool GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount)
{
    DynamicBatchState& b = s_DynamicBatch;
    if (!b.open)
        return false;
    // A negative vertexCount in the source data skips this check.
    if (vertices.vertexCount >= 0 && uint64_t(firstVertex) + vertexCount > uint64_t(vertices.vertexCount))
    {
        ErrorString(FormatString("Dynamic batch: vertices %u to %u lie outside the mesh's %d", firstVertex, firstVertex + vertexCount,
                                 vertices.vertexCount));
        return false;
    }
    const uint16_t* src = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    const bool quads = b.topology == kPrimitiveQuads;
    const bool strip = b.topology == kPrimitiveTriangleStrip;
    // Must equal what is written further down, since it is both tested for room and added to
    // indexCount. For a strip of 5 indices after earlier ones it is 5 + 2 + 1 = 8, as
    // AppendStripIndices produces.
    uint32_t written = quads ? indexCount / 4 * 6 : indexCount;
    if (strip && indexCount > 0)
        written += (b.indexCount > 0 ? 2 : 0) + (indexCount & 1);
    uint32_t maxIndex = 0;
    uint32_t minIndex = 0xFFFF;
    for (uint32_t i = 0; i < indexCount; i++)
    {
        if (src[i] > maxIndex)
            maxIndex = src[i];
        if (src[i] < minIndex)
            minIndex = src[i];
    }
    // Each index gets the offset on its own: the offset is negative when the mesh's first
    // vertex lies above the vertices already written.
    const int32_t offset = int32_t(b.vertexCount) - int32_t(firstVertex);
    if (!DynamicBatchFits(vertexCount, written, maxIndex, offset))
        return false;
    // DynamicBatchFits tests just the highest index. In an empty batch with first vertex 100, a
    // lowest index of 98 would become -2 and wrap around when stored in 16 bits.
    if (indexCount > 0 && int64_t(minIndex) + offset < 0)
    {
        ErrorString(FormatString("Dynamic batch: index %u lies below the mesh's first vertex %u", minIndex, firstVertex));
        return false;
    }

    uint16_t* dst = b.outIndices + b.indexCount;
    if (quads)
    {
        const uint32_t quadCount = indexCount / 4;
        for (uint32_t q = 0; q < quadCount; q++)
        {
            // Corners 0 1 2 3 are written as triangles 0 1 2 and 0 2 3, which share the diagonal
            // and keep the winding. Indices left over after the last full quad are ignored.
            const uint16_t* in = src + q * 4;
            *dst++ = uint16_t(in[0] + offset);
            *dst++ = uint16_t(in[1] + offset);
            *dst++ = uint16_t(in[2] + offset);
            *dst++ = uint16_t(in[0] + offset);
            *dst++ = uint16_t(in[2] + offset);
            *dst++ = uint16_t(in[3] + offset);
        }
    }
    else if (strip)
    {
        // The returned count is not needed, because written already holds it.
        AppendStripIndices(dst, b.indexCount, src, indexCount, offset);
    }
    else
    {
        for (uint32_t i = 0; i < indexCount; i++)
            dst[i] = uint16_t(src[i] + offset);
    }
    // Writes straight into the chunk behind the earlier vertices. The stride was computed from the
    // same masked channels, so the two must stay in step.
    TransformVerticesStrided(vertices, int(firstVertex), int(vertexCount), matrix, b.channelMask & ((1u << kShaderChannelCount) - 1),
                             b.outVertices + size_t(b.vertexCount) * b.stride);
    // Advanced last, since the offset and both write addresses above depend on the old values.
    b.vertexCount += vertexCount;
    b.indexCount += written;
    b.meshCount++;
    return true;
}

// Adds vertices whose indices count from zero. The indices are copied one for one, with no quad
// expansion and no strip joins, so they must already suit the batch's topology.
bool GfxDevice::DynamicBatchVertices(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount, const uint16_t* indices,
                                     uint32_t indexCount)
{
    DynamicBatchState& b = s_DynamicBatch;
    if (!b.open)
        return false;
    uint32_t maxIndex = 0;
    for (uint32_t i = 0; i < indexCount; i++)
        if (indices[i] > maxIndex)
            maxIndex = indices[i];
    // With no indices maxIndex stays 0, so the count is tested first to let an empty list through.
    if (indexCount > 0 && maxIndex >= vertexCount)
    {
        ErrorString(FormatString("Dynamic batch: index %u refers past the %u vertices given", maxIndex, vertexCount));
        return false;
    }
    if (!DynamicBatchFits(vertexCount, indexCount, maxIndex, int32_t(b.vertexCount)))
        return false;
    uint32_t mask = b.channelMask & ((1u << kShaderChannelCount) - 1);
    TransformPointsStrided(vertices, int(vertexCount), matrix, mask, b.outVertices + size_t(b.vertexCount) * b.stride);
    uint16_t* dst = b.outIndices + b.indexCount;
    for (uint32_t i = 0; i < indexCount; i++)
        dst[i] = uint16_t(indices[i] + b.vertexCount);
    b.vertexCount += vertexCount;
    b.indexCount += indexCount;
    b.meshCount++;
    return true;
}

// Works like DynamicBatchVertices but gives the vertices one colour and remembers the last checked
// index list. The match is by address and counts, not by contents, so an index array must not
// change while the batch is open.
bool GfxDevice::DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* spriteVertices, uint32_t vertexCount, const uint16_t* indices,
                                   uint32_t indexCount, uint32_t color)
{
    DynamicBatchState& b = s_DynamicBatch;
    if (!b.open)
        return false;
    uint32_t maxIndex = 0;
    if (indices == b.checkedIndices && indexCount == b.checkedIndexCount && vertexCount == b.checkedVertexCount)
        maxIndex = b.checkedMaxIndex;
    else
    {
        for (uint32_t i = 0; i < indexCount; i++)
            if (indices[i] > maxIndex)
                maxIndex = indices[i];
        if (indexCount > 0 && maxIndex >= vertexCount)
        {
            ErrorString(FormatString("Dynamic batch: index %u refers past the %u vertices given", maxIndex, vertexCount));
            return false;
        }
        // Remembered only after the check has passed, so a bad list is examined and reported again
        // on its next use.
        b.checkedIndices = indices;
        b.checkedIndexCount = indexCount;
        b.checkedVertexCount = vertexCount;
        b.checkedMaxIndex = maxIndex;
    }
    // Still needed when the index check was skipped, because the room left and the raised indices
    // change with each sprite.
    if (!DynamicBatchFits(vertexCount, indexCount, maxIndex, int32_t(b.vertexCount)))
        return false;
    const bool normal = (b.channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool tangent = (b.channelMask & (1u << kShaderChannelTangent)) != 0;
    // The source size is passed in bytes at 20 per vertex, so a sprite of 4 vertices passes 80.
    TransformPointsStrided(b.outVertices + size_t(b.vertexCount) * b.stride, matrix, int(vertexCount * 20), spriteVertices, color, normal, tangent);
    uint16_t* dst = b.outIndices + b.indexCount;
    for (uint32_t i = 0; i < indexCount; i++)
        dst[i] = uint16_t(indices[i] + b.vertexCount);
    b.vertexCount += vertexCount;
    b.indexCount += indexCount;
    b.meshCount++;
    return true;
}

void GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatchState& b = s_DynamicBatch;
    if (!b.open)
        return;
    b.open = false;
    DynamicVBO& vbo = GetDynamicVBO();
    // Reports how much of the chunk was really filled. This comes before DrawChunk, which draws
    // the released chunk.
    vbo.ReleaseChunk(b.vertexCount, b.indexCount);
    // The vertices were transformed when they were added, so a world matrix other than identity
    // would move them twice.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(b.channels);
    // Quad batches hold triangles by now, so the indices are divided by three: 2 quads are 12
    // indices and count as 4 primitives.
    const int primitives = b.topology == kPrimitiveQuads ? int(b.indexCount / 3) : GetPrimitiveCount(int(b.indexCount), b.topology);
    m_Stats.AddBatch(int(b.meshCount), primitives, int(b.vertexCount), GetGfxStatsTicks() - b.startTicks);
}

void GfxDevice::AddBatchingStats(int batchedTris, int batchedVerts, int batchedCalls)
{
    // AddBatch takes the call count first, hence the changed argument order. No time is known
    // here, so 0 is passed.
    m_Stats.AddBatch(batchedCalls, batchedTris, batchedVerts, 0);
}

// ---- Debug shapes ----

void GfxDevice::DrawDebugShape(int shape, float x, float y, float z, float size, const float color[4])
{
    if (shape == kDebugShapeCube)
    {
        // size is half the edge length, so a size of 1 gives a cube 2 units wide centred on the
        // point.
        const float x0 = x - size, x1 = x + size, y0 = y - size, y1 = y + size, z0 = z - size, z1 = z + size;
        // Corners are ordered so that the cross product of the first two edges points out of the
        // cube. Keep that order when editing a face, or its winding reverses.
        const float faces[6][4][3] = {
            {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, // -z
            {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, // +z
            {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, // -x
            {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, // +x
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, // -y
            {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, // +y
        };
        ImmediateBegin(kPrimitiveQuads);
        ImmediateColor(color[0], color[1], color[2], color[3]);
        ImmediateNormal(0, 0, 0);
        for (const auto& face : faces)
            for (const auto& v : face)
                ImmediateVertex(v[0], v[1], v[2]);
        ImmediateEnd();
        return;
    }
    if (shape == kDebugShapeDodecahedron)
    {
        // Unit-circumradius dodecahedron with two faces perpendicular to z: four rings of five
        // vertices, top (z 0.795) and upper middle (0.188) at angles 72i, lower middle (-0.188)
        // and bottom (-0.795) turned by 36 degrees. The inscribed sphere gets radius `size`.
        const float r = 1.258408f * size;
        const float kPi = 3.1415927f;
        float v[20][3];
        const float ringZ[4] = {0.795f, 0.188f, -0.188f, -0.795f};
        for (int ring = 0; ring < 4; ring++)
        {
            const float zz = ringZ[ring];
            // Keeps the ring's vertices on the unit sphere: a height of 0.795 gives a radius of
            // about 0.607, and 0.188 gives about 0.982.
            const float radius = std::sqrt(1.0f - zz * zz);
            const float phase = ring < 2 ? 0.0f : kPi / 5.0f;
            for (int i = 0; i < 5; i++)
            {
                const float a = phase + i * 2.0f * kPi / 5.0f;
                v[ring * 5 + i][0] = x + r * radius * std::cos(a);
                v[ring * 5 + i][1] = y + r * radius * std::sin(a);
                v[ring * 5 + i][2] = z + r * zz;
            }
        }
        // Twelve pentagons: top, bottom, five around the upper middle ring, five around the lower.
        int faces[12][5];
        for (int i = 0; i < 5; i++)
        {
            faces[0][i] = i;
            // Runs the bottom ring backwards, 19 down to 15, so that this face looks outward just
            // as the top one does.
            faces[1][i] = 15 + (4 - i);
        }
        for (int i = 0; i < 5; i++)
        {
            // The neighbour wraps round, so the last face joins vertex 4 to vertex 0. For i = 0
            // the upper face is 0 5 10 6 1 and the lower one is 6 11 16 15 10.
            const int n = (i + 1) % 5;
            const int upper[5] = {i, 5 + i, 10 + i, 5 + n, n};
            const int lower[5] = {5 + n, 10 + n, 15 + n, 15 + i, 10 + i};
            for (int k = 0; k < 5; k++)
            {
                faces[2 + i][k] = upper[k];
                faces[7 + i][k] = lower[k];
            }
        }
        ImmediateBegin(kPrimitiveTriangles);
        ImmediateColor(color[0], color[1], color[2], color[3]);
        ImmediateNormal(0, 0, 0);
        for (const auto& f : faces)
        {
            // Splits a pentagon into a fan around its first corner: 0 1 2, 0 2 3 and 0 3 4. The
            // twelve faces give 36 triangles.
            for (int t = 0; t < 3; t++)
            {
                ImmediateVertex(v[f[0]][0], v[f[0]][1], v[f[0]][2]);
                ImmediateVertex(v[f[t + 1]][0], v[f[t + 1]][1], v[f[t + 1]][2]);
                ImmediateVertex(v[f[t + 2]][0], v[f[t + 2]][1], v[f[t + 2]][2]);
            }
        }
        ImmediateEnd();
        return;
    }
    ErrorString("Unknown ImmediateShape");
}

// ---- Free functions of the base ----

void GetGPUProjectionMatrix(const Matrix4x4f& in, bool usesGLConventions, bool renderIntoTexture, Matrix4x4f& out)
{
    // Copied first and then changed in place, so in and out may be the same matrix.
    out = in;
    if (usesGLConventions)
        return;
    // Negates the whole y row, which turns the image upside down in clip space for rendering into
    // a texture.
    if (renderIntoTexture)
    {
        out[1] = -out[1];
        out[5] = -out[5];
        out[9] = -out[9];
        out[13] = -out[13];
    }
    // Maps clip depth from -w..w to 0..w by replacing the z row with half of z plus half of w: z =
    // -w becomes 0 and z = w stays w.
    for (int c = 0; c < 4; c++)
        out[c * 4 + 2] = 0.5f * out[c * 4 + 2] + 0.5f * out[c * 4 + 3];
}

// Writes one light into the builtin shader values in view space. The view matrix must be set
// first, because it is read here and a later change does not update the light. An index outside
// 0-7 is ignored.
void SetupVertexLight(GfxDevice& device, int lightIndex, const GfxVertexLight& light)
{
    if (lightIndex < 0 || lightIndex >= 8)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Matrix4x4f& view = values.matrices[kShaderMatView];
    values.vectors[kShaderVecLightColor0 + lightIndex] = Vector4f(light.color.r, light.color.g, light.color.b, light.color.a);
    const Vector3f position(light.position[0], light.position[1], light.position[2]);
    // For a directional light, position holds a direction. It is rotated without translation and
    // negated, and w = 0 marks it as a direction; other lights get a point with w = 1.
    if (light.type == kLightDirectional)
    {
        const Vector3f d = view.MultiplyVector3(position);
        values.vectors[kShaderVecLightPosition0 + lightIndex] = Vector4f(-d.x, -d.y, -d.z, 0.0f);
    }
    else
    {
        const Vector3f p = view.MultiplyPoint3(position);
        values.vectors[kShaderVecLightPosition0 + lightIndex] = Vector4f(p.x, p.y, p.z, 1.0f);
    }
    const float range2 = light.range * light.range;
    if (light.spotAngle > 0.0f)
    {
        const Vector3f d = view.MultiplyVector3(Vector3f(light.spotDirection[0], light.spotDirection[1], light.spotDirection[2]));
        values.vectors[kShaderVecSpotDirection0 + lightIndex] = Vector4f(-d.x, -d.y, -d.z, 0.0f);
        // Converts the full cone angle to radians. At 60 degrees c1 is cos 30 = 0.866 and c2 is
        // cos 15 = 0.966, so the stored factor 1 / (c2 - c1) is about 10.
        const float a = light.spotAngle / 360.0f * 2.0f * 3.1415927f;
        const float c1 = std::cos(a * 0.5f);
        const float c2 = std::cos(a * 0.25f);
        const float diff = c2 - c1;
        // An angle so small that both cosines round to the same value would divide by zero, so the
        // factor falls back to 1.
        values.vectors[kShaderVecLightAtten0 + lightIndex] = Vector4f(c1, diff != 0.0f ? 1.0f / diff : 1.0f, light.quadAtten, range2);
    }
    else
    {
        values.vectors[kShaderVecSpotDirection0 + lightIndex] = Vector4f(0, 0, 1, 0);
        // No cosine is below -1, so this threshold excludes no direction and the light has no
        // cone.
        values.vectors[kShaderVecLightAtten0 + lightIndex] = Vector4f(-1, 1, light.quadAtten, range2);
    }
}

void RegisterVBO(GfxDevice& device, VBO& vbo)
{
    // Inserts right behind the head, so the newest buffer comes first in a walk. Before OnCreate
    // or after OnDelete there is no list, and the buffer stays unregistered.
    if (device.GetVBOList() != nullptr)
        vbo.m_ListNode.InsertAfter(*device.GetVBOList());
}

void UnregisterVBO(GfxDevice&, VBO& vbo)
{
    vbo.m_ListNode.Unlink();
}

void RecreateVBOs(GfxDevice& device)
{
    VBOListNode* list = device.GetVBOList();
    if (list != nullptr)
        for (VBOListNode* n = list->next; n != list; n = n->next)
            n->owner->Recreate();
    device.GetDynamicVBO().Recreate();
}

void ReleaseVBOs(GfxDevice& device)
{
    VBOListNode* list = device.GetVBOList();
    if (list != nullptr)
        for (VBOListNode* n = list->next; n != list; n = n->next)
            n->owner->ReleaseAPIObjects();
}

// The flags can be combined, and requested work runs in a fixed order: textures, shaders, render
// textures. A request whose hook is unset is skipped silently.
void ReloadDeviceResources(int flags)
{
    if ((flags & kReloadTextures) && s_DeviceResourceHooks.reloadAllTextures != nullptr)
        s_DeviceResourceHooks.reloadAllTextures(true, true);
    if ((flags & kReloadShaders) && s_DeviceResourceHooks.rebuildAllShaders != nullptr)
        s_DeviceResourceHooks.rebuildAllShaders();
    if ((flags & kReloadRenderTextures) && s_DeviceResourceHooks.releaseAllRenderTextures != nullptr)
        s_DeviceResourceHooks.releaseAllRenderTextures();
}

void ApplyTextureBinding(GfxDevice& device, int unit, int samplerUnit, const TextureBinding& binding)
{
    device.SetTexture(kShaderFragment, unit, samplerUnit, TextureID(uint32_t(binding.textureID)), binding.GetDimension(), binding.mipBias);
    // Texture transforms are set for the first eight units; higher units get just the texture.
    if (unit < 8)
        device.SetTextureTransform(unit, binding.GetDimension(), binding.GetTexGen(), binding.IsIdentityMatrix(), binding.matrix);
}

// ---- Creation and access ----

int RendererFromRenderingAPI(int api)
{
    switch (api)
    {
    case 2: return kGfxRendererOpenGLES20;
    case 3: return kGfxRendererOpenGLES30;
    case 4: return kGfxRendererMetal;
    // Any other number gives kGfxRendererNone, for which CreateRealGfxDevice returns null.
    default: return kGfxRendererNone;
    }
}

void RegisterGfxDeviceFactory(int renderer, GfxDeviceFactory factory)
{
    // Numbers outside the table are ignored. Registering again replaces the earlier factory.
    if (renderer >= 0 && renderer < 32)
        s_DeviceFactories[renderer] = factory;
}

GfxDevice* CreateRealGfxDevice(int renderer)
{
    // Admits the three known renderers before the number is used as an index into the factory
    // table.
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES30 && renderer != kGfxRendererMetal)
        return nullptr;
    GfxDeviceFactory factory = s_DeviceFactories[renderer];
    return factory != nullptr ? factory() : nullptr;
}

void RegisterGfxDeviceClientFactory(GfxDeviceClientFactory factory)
{
    s_ClientFactory = factory;
}

// Chooses between a direct device and a client device. The direct flag is tested first and
// overrides the others. Null is returned for the refused flag combination or when the renderer has
// no factory.
GfxDevice* CreateGfxDevice(int renderer, int flags, int commandBufferSize, void* memory)
{
    if (flags & kGfxCreateDirect)
        return CreateRealGfxDevice(renderer);
    // A threaded client whose worker runs no thread would leave the main stream without a
    // reader: its first wait for the worker would never end.
    if ((flags & kGfxCreateThreaded) && (flags & kGfxCreateWorkerWithoutThread))
    {
        ErrorString(FormatString("GfxDevice: creation flags %d ask for a threaded client whose worker has no thread; no device is created", flags));
        return nullptr;
    }
    if (s_ClientFactory != nullptr)
        return s_ClientFactory(renderer, flags, commandBufferSize, memory);
    // Without a client factory, the remaining flags, the buffer size and the memory argument have
    // no effect.
    PrintToConsole("GfxDevice: no device client; creating the device directly\n");
    return CreateRealGfxDevice(renderer);
}

bool InitializeGfxDevice(int renderingAPI)
{
    s_GfxThreadingMode = kGfxThreadingModeDirect;
    const bool threaded = std::thread::hardware_concurrency() > 1;
    const int renderer = RendererFromRenderingAPI(renderingAPI);
    // kGfxCreateDirect is always among the flags and CreateGfxDevice tests it first, so the device
    // comes straight from the renderer's factory however many cores there are.
    GfxDevice* device = CreateGfxDevice(renderer, (threaded ? kGfxCreateThreaded : 0) | kGfxCreateDirect, 0, nullptr);
    // Stored even when null, so that IsGfxDevice reports a failed creation.
    SetGfxDevice(device);
    UpdatePrePassCapability(GetGraphicsCaps());
    return device != nullptr;
}

GfxDevice& GetGfxDevice()
{
    // Requires a current device. Code that may run without one should ask IsGfxDevice first.
    return *s_GfxDevice;
}

GfxDevice* GetGfxDevicePtr()
{
    return s_GfxDevice;
}

bool IsGfxDevice()
{
    return s_GfxDevice != nullptr;
}

void SetBuiltinVectorByName(const char* name, const Vector4f& value)
{
    int index = -1;
    // Without a device, or with a name that is not a builtin vector, the call does nothing. The
    // lookup fills in index.
    if (IsGfxDevice() && FindBuiltinVectorParam(name, index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetBuiltinMatrixByName(const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsGfxDevice() && FindBuiltinMatrixParam(name, index))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, value);
}

// Gives the real device to the thread that owns it and the current device to other threads. If no
// current device is set the real one is returned regardless of thread, so at least one of the two
// must exist.
GfxDevice& GetRealGfxDevice()
{
    if (s_RealGfxDevice != nullptr && s_RealGfxDeviceThread.load(std::memory_order_acquire) == std::this_thread::get_id())
        return *s_RealGfxDevice;
    return s_GfxDevice != nullptr ? *s_GfxDevice : *s_RealGfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    // Only replaces the pointer. The previous device is not deleted, so the caller must have dealt
    // with it.
    s_GfxDevice = device;
}

void SetRealGfxDevice(GfxDevice* device)
{
    // The pointer is written before the thread ID is released, so a thread that sees the new ID
    // through the acquire load sees the pointer too.
    s_RealGfxDevice = device;
    s_RealGfxDeviceThread.store(std::this_thread::get_id(), std::memory_order_release);
}

void SetRealGfxDeviceThreadOwnership()
{
    // Has to be called on the thread that takes the device over, since the caller's own ID is
    // stored.
    s_RealGfxDeviceThread.store(std::this_thread::get_id(), std::memory_order_release);
}

void DestroyRealGfxDevice()
{
    if (s_RealGfxDevice == nullptr)
        return;
    delete s_RealGfxDevice;
    s_RealGfxDevice = nullptr;
}

void DestroyGfxDevice()
{
    if (s_GfxDevice == nullptr)
        return;
    // When both pointers name one object, this one is cleared first, so a later
    // DestroyRealGfxDevice does not delete it a second time.
    if (s_RealGfxDevice == s_GfxDevice)
        s_RealGfxDevice = nullptr;
    delete s_GfxDevice;
    s_GfxDevice = nullptr;
}

void SetGfxThreadingMode(int mode)
{
    // Only records the mode. Changing it does not convert the existing device.
    s_GfxThreadingMode = mode;
}

int GetGfxThreadingMode()
{
    return s_GfxThreadingMode;
}
