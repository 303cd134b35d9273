/*
 * Implements a graphics device that either forwards calls to a real device or writes them as
 * commands for a worker to replay. Most methods first update cached state, then try
 * CallsRealDevice and write a command only when that declines. Slot 0 holds the worker's stream
 * and slot 1 the display list being recorded; m_CurrentSlot and m_CurrentStream choose between
 * them. Many objects are handed out as client records whose real pointer the worker fills in
 * later. Calls that need an answer send the addresses of locals and block until the worker is
 * done.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include <atomic>
#include <cstring>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Thread.h"

// Readies a slot for its next recording. The patches refer to positions in the stream's buffer, so
// recorder and stream are cleared together. EndRecording calls this only after the list has been
// built from the slot.
void ClientStreamSlot::Reset()
{
    recorder.Clear();
    shadersSet = false;
    for (bool& flag : activeShaders)
        flag = false;
    // -1 means no fog command has been recorded and -2 that the last one switched fog off. Other
    // values are the byte offset of the fog parameters within the recorded bytes.
    fogOffset = -1;
    stream.Reset();
}

namespace
{
// Handles given to callers are client records, so this downcast holds only for handles that came
// from this client.
ClientRenderSurface* ToClient(RenderSurfaceHandle handle) { return static_cast<ClientRenderSurface*>(handle); }
// The result is also null while the worker has not yet filled in the record, so this belongs on
// the direct path.
RenderSurfaceHandle RealOf(const ClientRenderSurface* surface) { return surface != nullptr ? surface->real : nullptr; }
// What callers hold as a device state is really a client record; this undoes the cast made in the
// Create methods.
template<class Record, class Real> const Record* ToRecord(const Real* state) { return reinterpret_cast<const Record*>(state); }
} // namespace

// ---- Construction ----

GfxDeviceClient::GfxDeviceClient(bool threaded, bool noWorker, int bufferSize, void* memory)
    : m_Threaded(threaded), m_Serializing(threaded), m_CurrentSlot(&m_Slots[0]), m_CurrentStream(&m_Slots[0].stream)
{
    OnCreate();
    // A zero or negative size selects the default command buffer size.
    const uint32_t size = bufferSize > 0 ? uint32_t(bufferSize) : uint32_t(kGfxDefaultCommandBufferSize);
    if (threaded)
    {
        if (memory != nullptr)
            m_Slots[0].stream.CreateInMemory(StreamRingBuffer::kModeThreadedRing, size, memory);
        else
            m_Slots[0].stream.Create(StreamRingBuffer::kModeThreadedRing, size);
        // Gets the address of m_CurrentStream rather than the stream itself, so dynamic geometry
        // follows the switch to a recording slot.
        m_DynamicVBO = new ThreadedDynamicVBO(&m_CurrentStream);
    }
    // Display lists can be recorded in either mode, so slot 1 gets its growable stream even when
    // the client is not threaded.
    m_Slots[1].stream.Create(StreamRingBuffer::kModeGrowable, 0);
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatView].SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatProj].SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatViewProj].SetIdentity();
    // A mode of -1 stands for fog that has not been set, the same value InvalidateState leaves
    // behind.
    m_Fog.mode = -1;
    // An unthreaded client still owns a worker but gives it no main stream, since its ordinary
    // calls go straight to the real device.
    if (!noWorker)
        m_Worker = new GfxDeviceWorker(kGfxDisplayListNestingLimit, threaded ? &m_Slots[0].stream : nullptr);
    // The back buffer records are members, not heap objects. Their backBuffer flag is what keeps
    // DestroyRenderSurface from deleting them.
    m_BackBufferColorRecord.colorSurface = 1;
    m_BackBufferColorRecord.backBuffer = 1;
    m_BackBufferDepthRecord.backBuffer = 1;
    SetBackBufferColorSurface(&m_BackBufferColorRecord);
    SetBackBufferDepthSurface(&m_BackBufferDepthRecord);
}

// Tears down in order of dependency: the worker quits and is waited for, then the dynamic buffer
// goes, then the worker object together with the real device.
GfxDeviceClient::~GfxDeviceClient()
{
    // A client that was never linked to a real device skips the quit command, as happens when
    // StartGfxDeviceClient deletes it after a failed start.
    if (m_Threaded && m_Real != nullptr && m_Worker != nullptr)
    {
        // The worker ends first, so nothing it may still read is freed under it.
        m_CurrentStream = &m_Slots[0].stream;
        WriteCommand(kGfxCmd_QuitWorker);
        SubmitAndWait();
    }
    m_CurrentStream = nullptr;
    delete m_DynamicVBO;
    delete m_Worker; // destroys the real device
    m_Worker = nullptr;
    m_Real = nullptr;
}

// Joins the finished real device to the client. Its fixed traits are copied so later questions
// need no trip through the worker, and the back buffer records receive their real handles.
void GfxDeviceClient::LinkRealDevice(GfxDevice* real)
{
    m_Real = real;
    // Null when the real device lacks the threadable interface; the direct paths that need it test
    // for that.
    m_RealThreadable = dynamic_cast<GfxThreadableDevice*>(real);
    m_Renderer = real->GetRenderer();
    m_UsesOpenGLTextureCoords = real->UsesOpenGLTextureCoords();
    m_UsesHalfTexelOffset = real->UsesHalfTexelOffset();
    m_IsThreadable = true;
    m_FramebufferDepthFormat = real->GetFramebufferDepthFormat();
    m_BackBufferColorRecord.real = real->GetBackBufferColorSurface();
    m_BackBufferDepthRecord.real = real->GetBackBufferDepthSurface();
    // Only the colour record takes over a size; the depth record keeps the one it had.
    if (RenderSurfaceHandle color = m_BackBufferColorRecord.real)
    {
        m_BackBufferColorRecord.width = color->width;
        m_BackBufferColorRecord.height = color->height;
    }
}

// Takes the place of LinkRealDevice for a client without a worker. The traits are fixed values,
// and the capabilities are requested through the stream from whoever reads its other end.
void GfxDeviceClient::SetupWithoutWorker()
{
    m_Renderer = 0;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    m_IsThreadable = true;
    if (m_Threaded)
        ReadDeviceCaps();
}

// ---- Writing and waiting ----

void GfxDeviceClient::WriteInlineData(const void* data, uint32_t size)
{
    // The last argument is false while recording. That keeps the whole block in place, which
    // EndRecording needs because it takes the list as one run of bytes from the buffer.
    GfxStream::WriteInlineData(*m_CurrentStream, data, size, m_RecordingDepth == 0);
}

// Publishes what has been written and blocks until the worker has caught up. It is needed wherever
// a command carries the address of a local variable. Without a worker thread it returns right
// after Publish.
void GfxDeviceClient::SubmitAndWait()
{
    Publish();
    if (m_Worker != nullptr && m_Worker->IsThreaded())
        m_Worker->WaitForDone();
}

// Fetches the capability bytes through the ring itself. The client reserves a reply area in the
// stream, the other side fills it and replaces the leading word with a byte count, and a count
// below the chunk size ends the exchange.
void GfxDeviceClient::ReadDeviceCaps()
{
    const uint32_t chunk = 16384;
    StreamRingBuffer& stream = m_Slots[0].stream;
    GfxStream::WriteCommand(stream, kGfxCmd_ReadDeviceCaps);
    stream.WriteValue<uint32_t>(chunk, 4);
    m_ReadBack.clear();
    for (;;)
    {
        // Room for the 4-byte count plus the chunk, rounded up to 4: (16384 + 7) & ~3 is 16388.
        const uint32_t region = (chunk + 7) & ~3u;
        int32_t* reply = static_cast<int32_t*>(stream.GetWriteDataPointer(region, 4));
        if (reply == nullptr)
            return;
        std::atomic_ref<int32_t> word(*reply);
        // The marker has to be in place before the submit makes the area visible; stored later, it
        // could overwrite the reply.
        word.store(-1, std::memory_order_seq_cst);
        stream.WriteSubmitData();
        // No valid count is -1, so any other value means the reply has arrived. With a worker
        // thread the loop waits on that thread, otherwise it polls with a short sleep.
        while (word.load(std::memory_order_seq_cst) == -1)
        {
            if (m_Worker != nullptr && m_Worker->IsThreaded())
                m_Worker->WaitForDone();
            else
                Thread::Sleep(0.001);
        }
        const int32_t n = word.load(std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // A count of zero, below zero or above the chunk adds no bytes, so the copy stays inside
        // the reply area.
        if (n > 0 && uint32_t(n) <= chunk)
        {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(reply + 1);
            m_ReadBack.insert(m_ReadBack.end(), bytes, bytes + n);
        }
        // A full chunk means more may follow. 20000 bytes arrive as 16384 and 3616, while exactly
        // 16384 bytes take a second, empty reply to finish.
        if (n < int32_t(chunk))
            break;
    }
    // Takes no more than this side's record can hold. A shorter reply leaves the remaining
    // capabilities as they were.
    const size_t copied = m_ReadBack.size() < GetDeviceCapsByteCount() ? m_ReadBack.size() : GetDeviceCapsByteCount();
    if (copied > 0)
        memcpy(GetDeviceCapsBytes(GetGraphicsCaps()), m_ReadBack.data(), copied);
}

// ---- The hand-over of the real device ----

void GfxDeviceClient::MakeContextCurrent()
{
    // Hands the real device to the calling thread. The worker drops the context first, and the
    // wait means that commands written to the main stream earlier have been replayed. Calls then
    // go direct until ClearCurrentContext gives the device back.
    if (!m_Threaded || m_Real == nullptr)
        return;
    // Calls nest, and only the outermost pair moves the context, so each call needs its matching
    // ClearCurrentContext.
    if (m_HandOverCount++ > 0)
        return;
    // The request must go to the main stream even during a recording. Written into the list, it
    // would run only when the list is played, and the wait would not cover it.
    StreamRingBuffer* previous = m_CurrentStream;
    m_CurrentStream = &m_Slots[0].stream;
    WriteCommand(kGfxCmd_ClearCurrentContext);
    SubmitAndWait();
    m_CurrentStream = previous;
    m_Real->MakeContextCurrent();
    SetRealGfxDeviceThreadOwnership();
    // An open recording keeps serializing, because its commands belong in the list whichever
    // thread holds the context.
    m_Serializing = m_RecordingDepth > 0;
}

// Returns the device to the worker when the outermost hand-over ends. An extra call with no
// hand-over open is ignored, so the count cannot drop below zero.
void GfxDeviceClient::ClearCurrentContext()
{
    if (!m_Threaded || m_Real == nullptr || m_HandOverCount == 0)
        return;
    if (--m_HandOverCount > 0)
        return;
    // Released here before the worker is asked to take it, since a GL context can be current on
    // only one thread at a time.
    m_Real->ClearCurrentContext();
    m_Serializing = true;
    StreamRingBuffer* previous = m_CurrentStream;
    m_CurrentStream = &m_Slots[0].stream;
    WriteCommand(kGfxCmd_MakeContextCurrent);
    SubmitAndWait();
    m_CurrentStream = previous;
}

// ---- State ----

void GfxDeviceClient::InvalidateState()
{
    // The client's cached matrices and fog are reset along with the device, so that neither side
    // keeps values the other has dropped.
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatView].SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatProj].SetIdentity();
    m_BuiltinParamValues.matrices[kShaderMatViewProj].SetIdentity();
    // Bit 1 stands for the world matrix, bit 2 for the view and bit 4 for the projection; 7 marks
    // them all as changed.
    m_MatrixDirty = 7;
    m_Fog.mode = -1;
    m_Fog.color = ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f);
    m_Fog.start = m_Fog.end = m_Fog.density = -1.0f;
    if (CallsRealDevice([&](GfxDevice& real) { real.InvalidateState(); }))
        return;
    WriteCommand(kGfxCmd_InvalidateState);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.Clear(clearFlags, color, depth, stencil); }))
        return;
    GfxCmdClear c{int32_t(clearFlags), {color[0], color[1], color[2], color[3]}, depth, stencil};
    WriteCommand(kGfxCmd_Clear);
    Write(c);
    // Publishing here lets the worker start on the commands so far while the client goes on
    // writing the frame.
    Publish();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // Must stay ahead of the base call, whose flip of the cached projection is meant for a real
    // change of the flag.
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable); // flips the cached device projection
    if (CallsRealDevice([&](GfxDevice& real) { real.SetInvertProjectionMatrix(enable); }))
        return;
    WriteCommand(kGfxCmd_SetInvertProjectionMatrix);
    GfxStream::WriteBool(*m_CurrentStream, enable);
}

// Returns one record per distinct description and creates it on first use. The worker is sent the
// record's address and fills in real through it, so a record must stay at its address for as long
// as commands or callers may name it.
template<class Map, class Record> Record* GfxDeviceClient::FindOrCreateState(Map& map, const typename Map::key_type& description, GfxCommand command)
{
    typename Map::iterator found = map.find(description);
    if (found != map.end())
        return &found->second;
    Record& record = map[description];
    // Stored before the command is written, because only the record's address is sent and the
    // worker reads the description through it.
    record.description = description;
    if (m_Serializing)
    {
        WriteCommand(command);
        Write(&record);
        Publish();
    }
    else if (m_Real != nullptr)
    {
        // The record type picks the matching create call at compile time; each instantiation
        // contains just one of the four.
        if constexpr (std::is_same_v<Record, ClientBlendState>)
            record.real = m_Real->CreateBlendState(description);
        else if constexpr (std::is_same_v<Record, ClientDepthState>)
            record.real = m_Real->CreateDepthState(description);
        else if constexpr (std::is_same_v<Record, ClientStencilState>)
            record.real = m_Real->CreateStencilState(description);
        else
            record.real = m_Real->CreateRasterState(description);
    }
    return &record;
}

// The records start with their description, as device states do, so callers read them alike.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(FindOrCreateState<decltype(m_BlendStates), ClientBlendState>(m_BlendStates, state, kGfxCmd_CreateBlendState));
}
DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(FindOrCreateState<decltype(m_DepthStates), ClientDepthState>(m_DepthStates, state, kGfxCmd_CreateDepthState));
}
DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        FindOrCreateState<decltype(m_StencilStates), ClientStencilState>(m_StencilStates, state, kGfxCmd_CreateStencilState));
}
DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(
        FindOrCreateState<decltype(m_RasterStates), ClientRasterState>(m_RasterStates, state, kGfxCmd_CreateRasterState));
}

// A set operation passes its client record; the real device gets the record's real state.
template<class Record, class Direct, class... Values>
void GfxDeviceClient::WriteSetState(GfxCommand command, const Record* record, Direct direct, Values... values)
{
    // A null state is ignored: nothing is reset and nothing reaches the stream.
    if (record == nullptr)
        return;
    // The lambda reads record->real only on the direct path, where no queued create command is
    // still waiting to fill it in.
    if (CallsRealDevice([&](GfxDevice& real) { direct(real, record->real); }))
        return;
    WriteCommand(command);
    // Sends the record's address and not its real state, which may not exist yet. Stream order
    // sees to it that the create command runs before this one.
    Write(record);
    (Write(values), ...);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // alphaRef goes in twice: captured for the direct call, and as a trailing value that is
    // written after the record.
    WriteSetState(kGfxCmd_SetBlendState, ToRecord<ClientBlendState>(state), [&](GfxDevice& d, const DeviceBlendState* r) { d.SetBlendState(r, alphaRef); },
                  alphaRef);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    WriteSetState(kGfxCmd_SetRasterState, ToRecord<ClientRasterState>(state), [](GfxDevice& d, const DeviceRasterState* r) { d.SetRasterState(r); });
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    WriteSetState(kGfxCmd_SetDepthState, ToRecord<ClientDepthState>(state), [](GfxDevice& d, const DeviceDepthState* r) { d.SetDepthState(r); });
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    WriteSetState(kGfxCmd_SetStencilState, ToRecord<ClientStencilState>(state),
                  [&](GfxDevice& d, const DeviceStencilState* r) { d.SetStencilState(r, stencilRef); }, int32_t(stencilRef));
}

// The recording forms write the command whatever the serializing flag: the values are
// evaluated into the recorded bytes, and those a material does not own become patches that
// each play refreshes. Outside a recording they are the plain set forms.
DisplayListPatchRecorder* GfxDeviceClient::RecordingPatches() { return m_RecordingDepth > 0 ? &m_CurrentSlot->recorder : nullptr; }

// Where a recording form evaluates its payload: the command's record in the recording, or
// local when nothing records.
template<class Payload> Payload* GfxDeviceClient::RecordPayload(GfxCommand command, const DisplayListPatchRecorder* recorder, Payload& local,
                                                                const void*& streamStart)
{
    // With no recorder the caller evaluates into its own local and then calls the plain set form.
    // streamStart is left as the caller set it.
    if (recorder == nullptr)
        return &local;
    WriteCommand(command);
    // The payload is evaluated in place in the stream, so the patches noted along the way refer to
    // the bytes that will be replayed.
    Payload* target = static_cast<Payload*>(m_CurrentStream->GetWriteDataPointer(sizeof(Payload), 4));
    // Reserved space has no defined contents, so the payload gets its initial values before single
    // fields are evaluated into it.
    if (target != nullptr)
        *target = Payload();
    // Read only after the reservation, since growing the stream can move its buffer. A start taken
    // earlier would not match the target pointer.
    streamStart = m_CurrentStream->GetBuffer();
    return target;
}

void GfxDeviceClient::RecordSetBlendState(const DeviceBlendState* state, const Tintforge::FloatVal& alphaRef, const Tintforge::PropertySheet* sheet)
{
    const ClientBlendState* record = ToRecord<ClientBlendState>(state);
    DisplayListPatchRecorder* recorder = RecordingPatches();
    // A null state has no record to name in the list, so it also takes the plain path, which
    // ignores it.
    if (recorder == nullptr || record == nullptr)
    {
        float value = 0.0f;
        alphaRef.Evaluate(nullptr, &value, nullptr, sheet);
        SetBlendState(state, value);
        return;
    }
    WriteCommand(kGfxCmd_SetBlendState);
    Write(record);
    // The alpha reference follows the record pointer exactly as in SetBlendState, so one reader
    // can serve both forms.
    float* target = static_cast<float*>(m_CurrentStream->GetWriteDataPointer(sizeof(float), alignof(float)));
    if (target != nullptr)
        alphaRef.Evaluate(recorder, target, m_CurrentStream->GetBuffer(), sheet);
}

void GfxDeviceClient::RecordSetMaterial(const Tintforge::VectorVal& ambient, const Tintforge::VectorVal& diffuse, const Tintforge::VectorVal& specular,
                                        const Tintforge::VectorVal& emissive, const Tintforge::FloatVal& shininess, const Tintforge::PropertySheet* sheet)
{
    DisplayListPatchRecorder* recorder = RecordingPatches();
    GfxCmdMaterial local;
    const void* start = nullptr;
    GfxCmdMaterial* c = RecordPayload(kGfxCmd_SetMaterial, recorder, local, start);
    if (c == nullptr)
        return;
    ambient.Evaluate(recorder, c->ambient, start, sheet);
    diffuse.Evaluate(recorder, c->diffuse, start, sheet);
    specular.Evaluate(recorder, c->specular, start, sheet);
    emissive.Evaluate(recorder, c->emissive, start, sheet);
    shininess.Evaluate(recorder, &c->shininess, start, sheet);
    // Without a recorder the values went only into the local payload and still have to be sent.
    // With one, the command is already complete in the list.
    if (recorder == nullptr)
        SetMaterial(c->ambient, c->diffuse, c->specular, c->emissive, c->shininess);
}

void GfxDeviceClient::RecordSetColor(const Tintforge::VectorVal& color, const Tintforge::PropertySheet* sheet)
{
    DisplayListPatchRecorder* recorder = RecordingPatches();
    if (recorder == nullptr)
    {
        float value[4];
        color.Evaluate(nullptr, value, nullptr, sheet);
        SetColor(value);
        return;
    }
    // Written in the same form as SetColor, so a replay cannot tell the two apart.
    WriteCommand(kGfxCmd_SetColor);
    GfxCmdColor* c = static_cast<GfxCmdColor*>(m_CurrentStream->GetWriteDataPointer(sizeof(GfxCmdColor), alignof(GfxCmdColor)));
    if (c != nullptr)
        color.Evaluate(recorder, c->rgba, m_CurrentStream->GetBuffer(), sheet);
}

void GfxDeviceClient::RecordEnableFog(int fogMode, const Tintforge::VectorVal& color, const Tintforge::FloatVal& start, const Tintforge::FloatVal& end,
                                      const Tintforge::FloatVal& density, const Tintforge::PropertySheet* sheet)
{
    DisplayListPatchRecorder* recorder = RecordingPatches();
    GfxFogParams local;
    const void* streamStart = nullptr;
    GfxFogParams* fog = RecordPayload(kGfxCmd_EnableFog, recorder, local, streamStart);
    if (fog == nullptr)
        return;
    // An offset is kept instead of the pointer because the buffer may still move as the recording
    // grows. EndRecording passes the offset on to the list.
    if (recorder != nullptr)
        m_CurrentSlot->fogOffset = int32_t(reinterpret_cast<const uint8_t*>(fog) - static_cast<const uint8_t*>(streamStart));
    fog->mode = fogMode;
    // Passing the address of r relies on the four colour components lying next to each other as
    // floats.
    color.Evaluate(recorder, &fog->color.r, streamStart, sheet);
    start.Evaluate(recorder, &fog->start, streamStart, sheet);
    end.Evaluate(recorder, &fog->end, streamStart, sheet);
    density.Evaluate(recorder, &fog->density, streamStart, sheet);
    // EnableFog updates m_Fog itself. On the recording path the command is already written, so
    // only the cache is left to bring up to date.
    if (recorder == nullptr)
        EnableFog(*fog);
    else
        m_Fog = *fog;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // Cached before the path is chosen, so the client's copy is right whether the call goes direct
    // or through the stream.
    m_SRGBWrite = enable;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetSRGBWrite(enable); }))
        return;
    WriteCommand(kGfxCmd_SetSRGBWrite);
    GfxStream::WriteBool(*m_CurrentStream, enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetUserBackfaceMode(enable); }))
        return;
    WriteCommand(kGfxCmd_SetUserBackfaceMode);
    GfxStream::WriteBool(*m_CurrentStream, enable);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetWireframe(wire); }))
        return;
    WriteCommand(kGfxCmd_SetWireframe);
    GfxStream::WriteBool(*m_CurrentStream, wire);
}

// ---- Matrices ----

void GfxDeviceClient::WriteMatrix(GfxCommand command, const Matrix4x4f& matrix)
{
    WriteCommand(command);
    // The 16 floats are copied into the command, so the caller may change its matrix as soon as
    // the call returns.
    GfxCmdMatrix c;
    memcpy(c.m, matrix.m_Data, sizeof(c.m));
    Write(c);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // Leaves the world-view product stale until GetWorldViewMatrix next rebuilds it.
    m_MatrixDirty |= 1;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetWorldMatrix(matrix); }))
        return;
    WriteMatrix(kGfxCmd_SetWorldMatrix, m_World);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f* matrices = m_BuiltinParamValues.matrices;
    matrices[kShaderMatView] = matrix;
    // Combines the view with the projection cached at this moment. SetProjectionMatrix leaves this
    // product as it is and only sets bit 4.
    MultiplyMatrices4x4(matrices[kShaderMatProj], matrix, matrices[kShaderMatViewProj]);
    // Setting the view resets the world matrix, so the world matrix has to be set after the view.
    // The value 3 below marks both as changed.
    m_World.SetIdentity();
    m_MatrixDirty |= 3;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetViewMatrix(matrix); }))
        return;
    WriteMatrix(kGfxCmd_SetViewMatrix, matrices[kShaderMatView]);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    // Two forms are kept: the projection as given, and a device form adjusted for the texture
    // coordinate convention and the inversion flag. The worker is sent the matrix as given.
    GetGPUProjectionMatrix(matrix, m_UsesOpenGLTextureCoords, m_InvertProjectionMatrix, m_BuiltinParamValues.matrices[kShaderMatProj]);
    m_MatrixDirty |= 4;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetProjectionMatrix(matrix); }))
        return;
    WriteMatrix(kGfxCmd_SetProjectionMatrix, matrix);
}

void GfxDeviceClient::GetWorldViewMatrix(Matrix4x4f& outMatrix) const
{
    // The product is rebuilt only if the world or view changed since the last call. Just those two
    // bits are cleared, because a changed projection has not been dealt with here.
    if (m_MatrixDirty & 3)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatView], m_World, m_WorldView);
        m_MatrixDirty &= ~3;
    }
    outMatrix = m_WorldView;
}

void GfxDeviceClient::SetInverseScale(float invScale)
{
    GfxDevice::SetInverseScale(invScale);
    if (CallsRealDevice([&](GfxDevice& real) { real.SetInverseScale(invScale); }))
        return;
    WriteCommand(kGfxCmd_SetInverseScale);
    Write(invScale);
}

void GfxDeviceClient::SetNormalizationBackface(int mode, bool backface)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetNormalizationBackface(mode, backface); }))
        return;
    WriteCommand(kGfxCmd_SetNormalizationBackface);
    // Booleans travel as single bytes of 0 or 1, and the padding is zeroed so that every byte in
    // the stream is defined.
    Write(GfxCmdNormalizationBackface{mode, uint8_t(backface ? 1 : 0), {0, 0, 0}});
}

// ---- Fixed function, viewport and scissor ----

void GfxDeviceClient::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetFFLighting(on, separateSpecular, colorMaterial); }))
        return;
    WriteCommand(kGfxCmd_SetFFLighting);
    Write(GfxCmdFFLighting{uint8_t(on ? 1 : 0), uint8_t(separateSpecular ? 1 : 0), {0, 0}, colorMaterial});
}

void GfxDeviceClient::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetMaterial(ambient, diffuse, specular, emissive, shininess); }))
        return;
    GfxCmdMaterial c;
    // Each colour is four floats, hence 16 bytes. Copying them frees the caller's arrays at once.
    memcpy(c.ambient, ambient, 16);
    memcpy(c.diffuse, diffuse, 16);
    memcpy(c.specular, specular, 16);
    memcpy(c.emissive, emissive, 16);
    c.shininess = shininess;
    WriteCommand(kGfxCmd_SetMaterial);
    Write(c);
}

void GfxDeviceClient::SetColor(const float color[4])
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetColor(color); }))
        return;
    WriteCommand(kGfxCmd_SetColor);
    Write(GfxCmdColor{{color[0], color[1], color[2], color[3]}});
}

void GfxDeviceClient::SetViewport(int x, int y, int width, int height)
{
    // Kept on the client so that GetViewport can answer at once, without waiting for the worker.
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetViewport(x, y, width, height); }))
        return;
    WriteCommand(kGfxCmd_SetViewport);
    Write(GfxCmdRect{x, y, width, height});
}

void GfxDeviceClient::GetViewport(int* values) const
{
    for (int i = 0; i < 4; i++)
        values[i] = m_Viewport[i];
}

void GfxDeviceClient::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    // DisableScissor clears only this flag, so GetScissorRect goes on returning the last rectangle
    // after the scissor is off.
    m_ScissorEnabled = 1;
    if (CallsRealDevice([&](GfxDevice& real) { real.SetScissorRect(x, y, width, height); }))
        return;
    WriteCommand(kGfxCmd_SetScissorRect);
    Write(GfxCmdRect{x, y, width, height});
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    if (CallsRealDevice([&](GfxDevice& real) { real.DisableScissor(); }))
        return;
    WriteCommand(kGfxCmd_DisableScissor);
}

void GfxDeviceClient::GetScissorRect(int values[4]) const
{
    for (int i = 0; i < 4; i++)
        values[i] = m_Scissor[i];
}

// ---- Texture combiners and textures ----

TextureCombiners* GfxDeviceClient::CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet)
{
    // A count beyond the device's texture units gives null, which the set and delete methods
    // accept and ignore.
    if (count < 0 || count > GetGraphicsCaps().maxTexUnits)
        return nullptr;
    ClientTextureCombiners* record = new ClientTextureCombiners();
    record->count = count;
    if (count > 0 && stages != nullptr)
    {
        // The stages are copied because they are read again at each SetTextureCombiners, when the
        // caller's array may be gone. With no stages the pointer stays null and counts as zero
        // stages.
        Tintforge::PassTextureStage* copy = new Tintforge::PassTextureStage[size_t(count)];
        for (int i = 0; i < count; i++)
            copy[i] = static_cast<const Tintforge::PassTextureStage*>(stages)[i];
        record->stages = copy;
    }
    if (m_Serializing)
    {
        // A list that creates an object would create it again at every play. The mark makes
        // EndRecording play such a list once and then drop it.
        MarkUncacheable();
        WriteCommand(kGfxCmd_CreateTextureCombiners);
        Write(record);
        // Only the count travels here; the stage descriptions have to be reached through the
        // record.
        Write(GfxCmdCombinerCount{count, {0, 0}, {0, 0}});
    }
    else if (m_Real != nullptr)
        record->real = m_Real->CreateTextureCombiners(count, record->stages, sheet);
    return reinterpret_cast<TextureCombiners*>(record);
}

void GfxDeviceClient::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    ClientTextureCombiners* record = reinterpret_cast<ClientTextureCombiners*>(combiners);
    // Cleared before any return, so the caller is left without a pointer to the record on every
    // path.
    combiners = nullptr;
    if (record == nullptr)
        return;
    // The worker's command frees the stage copy with the record.
    const Tintforge::PassTextureStage* stages = static_cast<const Tintforge::PassTextureStage*>(record->stages);
    // Once this command is written the record belongs to the worker, and the client must not touch
    // it again.
    if (m_Serializing)
    {
        WriteCommand(kGfxCmd_DeleteTextureCombiners);
        Write(record);
        return;
    }
    if (record->real != nullptr && m_Real != nullptr)
        m_Real->DeleteTextureCombiners(record->real);
    // The array has to be deleted through its own type, which is why the record's untyped pointer
    // was cast above.
    delete[] stages;
    delete record;
}

// Each texture unit owns one bit in two masks, which say whether its texture generation needs
// vertex positions or normals. The masks have 32 bits, so units outside 0 to 31 are ignored.
void GfxDeviceClient::UpdateTexGenMask(int unit, int texGen)
{
    if (unit < 0 || unit >= 32)
        return;
    const uint32_t bit = 1u << unit;
    // For unit 3 the bit is 8. Mode 2 sets it in the position mask and clears it in the normal
    // mask, mode 1 does the opposite, and mode 0 clears it in both.
    m_TexGenPositionMask = (texGen == 2 || texGen == 3) ? (m_TexGenPositionMask | bit) : (m_TexGenPositionMask & ~bit);
    m_TexGenNormalMask = (texGen == 1 || texGen == 4 || texGen == 5) ? (m_TexGenNormalMask | bit) : (m_TexGenNormalMask & ~bit);
}

// Resolves the property sheet on the calling thread. Textures become bindings and colours become
// plain values, so the command written by SetTextureCombinersThreadable does not refer to the
// sheet.
void GfxDeviceClient::SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet)
{
    const ClientTextureCombiners* record = reinterpret_cast<const ClientTextureCombiners*>(combiners);
    if (record == nullptr)
        return;
    const Tintforge::PassTextureStage* stages = static_cast<const Tintforge::PassTextureStage*>(record->stages);
    const int count = stages != nullptr ? record->count : 0;
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    DynamicArray<TextureBinding> bindings;
    DynamicArray<Vector4f> colors;
    bindings.resize(size_t(count));
    colors.resize(size_t(count));
    for (int i = 0; i < count; i++)
    {
        int source = kPropertySourceNotFound;
        Tintforge::TexEnv* env = hooks.findTexEnv != nullptr ? hooks.findTexEnv(sheet, stages[i].textureName, kTexDimensionAny, source) : nullptr;
        // A texture that is not found leaves this default binding in place, so bindings and stages
        // keep the same indices.
        bindings[i] = TextureBinding();
        if (env != nullptr && hooks.prepareTexEnvData != nullptr)
            hooks.prepareTexEnvData(env, stages[i].textureName, kTexDimensionAny, sheet, bindings[i]);
        // Done on the direct path too, because the client answers the texture generation queries
        // itself from these masks.
        UpdateTexGenMask(i, bindings[i].GetTexGen());
    }
    // With 32 or more stages no unit is left over to clear, and shifting a 32-bit value by 32
    // would be undefined.
    if (count <= 31)
    {
        // Units past the last stage lose their bits. For a count of 2, keep is (1 << 2) - 1 = 3,
        // so only units 0 and 1 survive.
        const uint32_t keep = count >= 32 ? ~0u : ((1u << count) - 1u);
        m_TexGenPositionMask &= keep;
        m_TexGenNormalMask &= keep;
    }
    if (!m_Serializing)
    {
        // The real device is given the sheet itself, so on this path the bindings gathered above
        // served only the masks.
        if (m_Real != nullptr && record->real != nullptr)
            m_Real->SetTextureCombiners(record->real, sheet);
        return;
    }
    // The stage's constant colour, read now: from its colour property, else its four values.
    for (int i = 0; i < count; i++)
    {
        const Tintforge::VectorVal& value = stages[i].constantColor;
        int source = kPropertySourceNotFound;
        // A nameID of -1 names no property. Then, or when the lookup finds nothing, the colour is
        // put together from its four components.
        const Vector4f* vector = value.nameID != -1 && hooks.findVector != nullptr ? hooks.findVector(sheet, value.nameID, source) : nullptr;
        if (vector != nullptr)
        {
            colors[i] = *vector;
            continue;
        }
        float components[4];
        for (int k = 0; k < 4; k++)
        {
            components[k] = value.val[k].val;
            // Each component may name a float property of its own; a literal, or a name that is
            // not found, keeps the stored number. Literals 1, 0, 0 with an alpha property of 0.5
            // give (1, 0, 0, 0.5).
            if (!value.val[k].IsLiteral() && hooks.findFloat != nullptr)
                if (const float* f = hooks.findFloat(sheet, value.val[k].nameID, source))
                    components[k] = *f;
        }
        colors[i] = Vector4f(components[0], components[1], components[2], components[3]);
    }
    SetTextureCombinersThreadable(combiners, bindings.data(), colors.data());
}

void GfxDeviceClient::SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors)
{
    const ClientTextureCombiners* record = reinterpret_cast<const ClientTextureCombiners*>(combiners);
    if (record == nullptr)
        return;
    // Without stages the count is taken as 0, so neither array is read or written when
    // serializing.
    const int count = record->stages != nullptr ? record->count : 0;
    if (!m_Serializing)
    {
        if (m_RealThreadable != nullptr && record->real != nullptr)
            m_RealThreadable->SetTextureCombinersThreadable(record->real, bindings, texColors);
        return;
    }
    WriteCommand(kGfxCmd_SetTextureCombinersThreadable);
    Write(record);
    if (count > 0)
    {
        // Bindings are aligned to 8 and colours to 4. The reader has to take them in this order
        // with the same alignments, or everything after them is misread.
        m_CurrentStream->WriteValue(bindings, uint32_t(count) * sizeof(TextureBinding), 8);
        m_CurrentStream->WriteValue(texColors, uint32_t(count) * sizeof(Vector4f), 4);
    }
    Publish();
}

void GfxDeviceClient::SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetTexture(stage, unit, samplerUnit, texture, dimension, bias); }))
        return;
    WriteCommand(kGfxCmd_SetTexture);
    // The fourth value is the explicit padding ahead of the 64-bit texture ID.
    Write(GfxCmdSetTexture{stage, unit, samplerUnit, 0, texture.m_ID, dimension, bias});
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetTextureParams(texture, dimension, filter, wrap, anisoLevel, hasMipMap, flag); }))
        return;
    WriteCommand(kGfxCmd_SetTextureParams);
    Write(GfxCmdSetTextureParams{texture.m_ID, dimension, filter, wrap, anisoLevel, uint8_t(hasMipMap ? 1 : 0), {0, 0, 0}, flag ? 1 : 0});
    Publish();
}

void GfxDeviceClient::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    // Updated before the path is chosen, since the queries use the client's masks in both cases.
    UpdateTexGenMask(unit, texGen);
    if (CallsRealDevice([&](GfxDevice& real) { real.SetTextureTransform(unit, dimension, texGen, identity, matrix); }))
        return;
    // A null matrix is sent as identity with sixteen zeros behind it, so the record keeps its
    // fixed size of 80 bytes.
    GfxCmdTextureTransform c{unit, dimension, texGen, uint8_t(identity || matrix == nullptr ? 1 : 0), {0, 0, 0}, {}};
    if (matrix != nullptr)
        memcpy(c.matrix, matrix, sizeof(c.matrix));
    WriteCommand(kGfxCmd_SetTextureTransform);
    Write(c);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetTextureName(texture, name); }))
        return;
    if (name == nullptr)
        name = "";
    // The terminator is counted and sent, so the reader can use the bytes in place as a C string.
    // The name abc travels as 4 bytes.
    const uint32_t length = uint32_t(strlen(name)) + 1;
    WriteCommand(kGfxCmd_SetTextureName);
    Write(GfxCmdTextureName{texture.m_ID, int32_t(length), 0});
    GfxStream::WriteUnaligned(*m_CurrentStream, name, length);
}

void GfxDeviceClient::SetMaterialProperties(const MaterialPropertyBlockData& block)
{
    GfxDevice::SetMaterialProperties(block);
    if (CallsRealDevice([&](GfxDevice& real) { real.SetMaterialProperties(block); }))
        return;
    // A null array or a count below 1 is sent as 0, so the counts agree with the arrays that
    // follow the record.
    const int properties = block.properties != nullptr && block.propertyCount > 0 ? block.propertyCount : 0;
    const int values = block.values != nullptr && block.valueCount > 0 ? block.valueCount : 0;
    WriteCommand(kGfxCmd_SetMaterialProperties);
    Write(GfxCmdMaterialCounts{properties, values});
    if (properties > 0)
        m_CurrentStream->WriteValue(block.properties, uint32_t(properties) * sizeof(MaterialPropertyRecord), 4);
    if (values > 0)
        m_CurrentStream->WriteValue(block.values, uint32_t(values) * 4, 4);
}

// ---- Programs ----

GpuProgram* GfxDeviceClient::CreateGpuProgram(const char* source, CreateGpuProgramOutput& output)
{
    // An unthreaded client calls the real device even while recording, because the caller needs
    // the finished program now and not when the list is played.
    if (!m_Threaded || m_Worker == nullptr || !m_Serializing)
        return m_Real != nullptr ? m_Real->CreateGpuProgram(source, output) : nullptr;
    // Always the main stream: a list being recorded refers to the program made now.
    GpuProgram* result = nullptr;
    StreamRingBuffer* previous = m_CurrentStream;
    m_CurrentStream = &m_Slots[0].stream;
    WriteCommand(kGfxCmd_CreateGpuProgram);
    // The source text, the output and the local result are all reached through their addresses.
    // They stay valid because this thread waits for the worker before it returns.
    Write(GfxCmdCreateGpuProgram{source, &output, &result});
    SubmitAndWait();
    m_CurrentStream = previous;
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Commands already written may still name the program: the hand-over waits until the
    // worker has replayed them, and the program's own GL objects go with the context current.
    MakeContextCurrent();
    GfxDevice::DestroyGpuProgram(program);
    ClearCurrentContext();
}

GpuProgramParameters* GfxDeviceClient::CreateShaderParameters(GpuProgramStage* stage, int fogMode)
{
    // Works like CreateGpuProgram: the layout is requested on the main stream and waited for,
    // since a list being recorded needs its size and contents at once.
    if (!m_Threaded || m_Worker == nullptr || !m_Serializing)
        return m_RealThreadable != nullptr ? m_RealThreadable->CreateShaderParameters(stage, fogMode) : nullptr;
    GpuProgramParameters* result = nullptr;
    StreamRingBuffer* previous = m_CurrentStream;
    m_CurrentStream = &m_Slots[0].stream;
    WriteCommand(kGfxCmd_CreateShaderParameters);
    Write(GfxCmdCreateShaderParameters{stage, fogMode, 0, &result});
    SubmitAndWait();
    m_CurrentStream = previous;
    return result;
}

// Notes which stages run a program, for the slot being written. A recording keeps its flags apart
// from those of the main stream, and EndRecording hands them to the list.
void GfxDeviceClient::NoteActiveShaders(GpuProgram* const programs[kShaderProgramStageCount])
{
    ClientStreamSlot& slot = *m_CurrentSlot;
    // Cleared in a loop of its own, because a linked program sets two flags at once and a clear in
    // the loop below could wipe one of them.
    for (int s = 0; s < kShaderProgramStageCount; s++)
        slot.activeShaders[s] = false;
    for (int s = 0; s < kShaderProgramStageCount; s++)
    {
        if (programs[s] == nullptr)
            continue;
        // A linked program covers the vertex and fragment stages.
        const int kind = programs[s]->GetType();
        if (kind == kShaderProgramGLSLES)
            slot.activeShaders[kShaderVertex] = slot.activeShaders[kShaderFragment] = true;
        else if (kind >= 0 && kind < kShaderProgramStageCount)
            slot.activeShaders[kind] = true;
    }
    // Set even if all programs are null, since that too replaces the shaders in use.
    slot.shadersSet = true;
}

void GfxDeviceClient::SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                                           const GpuProgramParameters* const params[kShaderProgramStageCount],
                                           const uint8_t* const buffers[kShaderProgramStageCount])
{
    // Noted on both paths, because the texture generation queries depend on whether a vertex
    // shader is active.
    NoteActiveShaders(programs);
    if (!m_Serializing)
    {
        if (m_RealThreadable != nullptr)
            m_RealThreadable->SetShadersThreadable(channels, programs, params, buffers);
        return;
    }
    GfxCmdShadersThreadable c;
    for (int s = 0; s < kShaderProgramStageCount; s++)
    {
        c.programs[s] = programs[s];
        c.params[s] = params[s];
        // A size of 0 tells the reader that no values follow for the stage, as when its layout or
        // its buffer is null.
        c.bufferSizes[s] = params[s] != nullptr && buffers[s] != nullptr ? params[s]->GetValuesSize() : 0;
    }
    WriteCommand(kGfxCmd_SetShadersThreadable);
    Write(c);
    // The values follow the record in stage order with no padding between them. The reader has to
    // walk the sizes in the same order to find each block.
    for (int s = 0; s < kShaderProgramStageCount; s++)
        if (c.bufferSizes[s] >= 1)
            GfxStream::WriteUnaligned(*m_CurrentStream, buffers[s], uint32_t(c.bufferSizes[s]));
}

void GfxDeviceClient::SetShadersFromStages(GpuProgramStage* const stages[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet)
{
    if (!m_Serializing)
    {
        GraphicsHelper::SetShaders(*this, stages, sheet);
        return;
    }
    // The layouts of the first fog mode, as the pass binding uses everywhere.
    GfxCmdShadersThreadable c = {};
    for (int s = 0; s < kShaderProgramStageCount; s++)
    {
        GpuProgramStage* stage = stages[s];
        if (stage == nullptr)
            continue;
        c.programs[s] = stage->program;
        GpuProgramParameters* layout = stage->params[0];
        // A missing or unfinished layout is made here, ahead of the WriteCommand below. The
        // request may write a command of its own, which must not land in the middle of this one.
        if (layout == nullptr || !layout->IsReady())
            layout = CreateShaderParameters(stage, 0);
        c.params[s] = layout;
        c.bufferSizes[s] = layout != nullptr ? layout->GetValuesSize() : 0;
    }
    NoteActiveShaders(c.programs);
    WriteCommand(kGfxCmd_SetShadersThreadable);
    Write(c);
    // Each stage's values straight into the stream; while recording, noted as patches.
    ClientStreamSlot& slot = *m_CurrentSlot;
    for (int s = 0; s < kShaderProgramStageCount; s++)
    {
        if (c.bufferSizes[s] < 1)
            continue;
        // Reserved without rounding, just as SetShadersThreadable writes its buffers, so both
        // forms of the command read alike.
        uint8_t* target = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(uint32_t(c.bufferSizes[s]), 1));
        if (target == nullptr)
            return;
        const bool recording = m_RecordingDepth > 0;
        // The buffer start is fetched again for each stage, since the reservation may have moved a
        // growing buffer. Outside a recording the null recorder means the values are evaluated
        // just this once.
        c.params[s]->PrepareValues(sheet, target, this, m_CurrentStream->GetBuffer(), recording ? &slot.recorder : nullptr,
                                   recording ? &slot.recorder.uncacheable : nullptr);
    }
}

// Answers for the slot in use, so during a recording it reflects the list's shaders. A stage out
// of range counts as inactive.
bool GfxDeviceClient::IsShaderActive(int stage) const
{
    return stage >= 0 && stage < kShaderProgramStageCount && m_CurrentSlot->activeShaders[stage];
}

// Overwrites the flags of the slot in use and leaves shadersSet alone, so a restore does not count
// as setting shaders.
void GfxDeviceClient::RestoreActiveShaderFlags(const bool flags[kShaderProgramStageCount])
{
    for (int s = 0; s < kShaderProgramStageCount; s++)
        m_CurrentSlot->activeShaders[s] = flags[s];
}

void GfxDeviceClient::DestroyGpuProgramParameters(GpuProgramParameters* params)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.DestroyGpuProgramParameters(params); }))
        return;
    // The deletion keeps its place in the stream, behind commands already written that use these
    // parameters. The caller must not use the pointer afterwards.
    WriteCommand(kGfxCmd_DestroyGpuProgramParameters);
    Write(params);
}

void GfxDeviceClient::AddConstantBuffer(int id, int size)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.AddConstantBuffer(id, size); }))
        return;
    WriteCommand(kGfxCmd_AddConstantBuffer);
    Write(int32_t(id));
    Write(int32_t(size));
}

// ---- Lights and fog ----

void GfxDeviceClient::DisableLights(int startLight)
{
    // Blackens the cached light colours from startLight up to 7: a start of 5 clears 5, 6 and 7. A
    // negative start clears all eight, and 8 or more clears none.
    for (int i = startLight < 0 ? 0 : startLight; i < 8; i++)
        m_BuiltinParamValues.vectors[kShaderVecLightColor0 + i] = Vector4f(0, 0, 0, 0);
    if (CallsRealDevice([&](GfxDevice& real) { real.DisableLights(startLight); }))
        return;
    WriteCommand(kGfxCmd_DisableLights);
    Write(int32_t(startLight));
}

void GfxDeviceClient::SetLight(int light, const GfxVertexLight& data)
{
    // A negative index is no light either: it would write before the cache.
    if (light < 0 || light > 7)
        return;
    SetupVertexLight(*this, light, data);
    if (CallsRealDevice([&](GfxDevice& real) { real.SetLight(light, data); }))
        return;
    GfxCmdLight c;
    c.index = light;
    c.light = data;
    WriteCommand(kGfxCmd_SetLight);
    Write(c);
}

void GfxDeviceClient::SetAmbient(const float ambient[4])
{
    // Also kept among the client's shader values, because SetShadersFromStages evaluates programs
    // against this device and not the real one.
    m_BuiltinParamValues.vectors[kShaderVecLightModelAmbient] = Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]);
    if (CallsRealDevice([&](GfxDevice& real) { real.SetAmbient(ambient); }))
        return;
    WriteCommand(kGfxCmd_SetAmbient);
    Write(GfxCmdColor{{ambient[0], ambient[1], ambient[2], ambient[3]}});
}

void GfxDeviceClient::EnableFog(const GfxFogParams& fog)
{
    m_Fog = fog;
    if (CallsRealDevice([&](GfxDevice& real) { real.EnableFog(fog); }))
        return;
    WriteCommand(kGfxCmd_EnableFog);
    // The payload is written in place and not through Write, because a recording needs its address
    // to work out the offset below.
    GfxFogParams* target = static_cast<GfxFogParams*>(m_CurrentStream->GetWriteDataPointer(sizeof(GfxFogParams), 4));
    if (target == nullptr)
        return;
    *target = fog;
    // If fog is the first thing recorded, its identifier takes bytes 0 to 3 and the offset is 4.
    if (m_RecordingDepth > 0)
        m_CurrentSlot->fogOffset = int32_t(reinterpret_cast<const uint8_t*>(target) - static_cast<const uint8_t*>(m_CurrentStream->GetBuffer()));
}

void GfxDeviceClient::DisableFog()
{
    m_Fog.mode = kFogDisabled;
    if (CallsRealDevice([&](GfxDevice& real) { real.DisableFog(); }))
        return;
    // Differs from -1 so that the list can tell fog switched off from fog never set.
    if (m_RecordingDepth > 0)
        m_CurrentSlot->fogOffset = -2;
    WriteCommand(kGfxCmd_DisableFog);
}

// ---- Vertex buffers ----

VBO* GfxDeviceClient::CreateVBO()
{
    ThreadedVBO* vbo = new ThreadedVBO(*this);
    // Puts the buffer in the list that HandleInvalidState walks to mark buffers as lost.
    RegisterVBO(*this, *vbo);
    return vbo;
}

void GfxDeviceClient::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Unlinked before the delete, so that the list does not keep a freed buffer.
    UnregisterVBO(*this, *vbo);
    delete vbo;
}

DynamicVBO& GfxDeviceClient::GetDynamicVBO()
{
    // Only a threaded client has its own. Otherwise the real device's is used, so a real device
    // must already be linked.
    if (m_DynamicVBO != nullptr)
        return *m_DynamicVBO;
    return m_Real->GetDynamicVBO();
}

// ---- Fences ----

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    // The command carries no number. The client counts fences as it writes them and the worker has
    // to count them as it reads, so a fence command written anywhere else would put the two out of
    // step.
    WriteCommand(kGfxCmd_InsertCPUFence);
    Publish();
    return ++m_LastFence;
}

void GfxDeviceClient::WaitCPUFence(uint32_t fence)
{
    if (!m_Threaded || m_Worker == nullptr)
        return;
    // The signed distance copes with wrap-around. With 2 as the last fence, 4294967295 gives -3
    // and counts as passed, while 5 gives 3 and is refused because no such fence was written.
    if (int32_t(fence - m_LastFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitForFence(fence);
}

// ---- GPU skinning ----

GPUSkinningInfo* GfxDeviceClient::CreateGPUSkinningInfo()
{
    // Made on the real device at once, without a command, and then wrapped. If the device returns
    // null, the caller gets null and no wrapper.
    GPUSkinningInfo* real = m_Real != nullptr ? m_Real->CreateGPUSkinningInfo() : nullptr;
    return real != nullptr ? new ClientGPUSkinningInfo(real) : nullptr;
}

void GfxDeviceClient::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    ClientGPUSkinningInfo* wrapper = static_cast<ClientGPUSkinningInfo*>(info);
    if (wrapper == nullptr)
        return;
    if (m_Threaded)
    {
        // The real object is deleted through the stream, behind queued commands that still use it.
        // Those commands do not name the wrapper, so it can go straight away.
        WriteCommand(kGfxCmd_DeleteGPUSkinningInfo);
        Write(wrapper->GetReal());
        Publish();
    }
    else if (m_Real != nullptr)
        m_Real->DeleteGPUSkinningInfo(wrapper->GetReal());
    delete wrapper;
}

void GfxDeviceClient::SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame)
{
    ClientGPUSkinningInfo* wrapper = static_cast<ClientGPUSkinningInfo*>(info);
    if (wrapper == nullptr)
        return;
    ThreadedVBO* destination = static_cast<ThreadedVBO*>(wrapper->GetDestinationVBO());
    if (m_Threaded)
    {
        const uint8_t flag = lastThisFrame ? 1 : 0;
        WriteCommand(kGfxCmd_SkinOnGPU);
        Write(wrapper->GetReal());
        // The holder is sent and not the buffer, because the real buffer may not exist until an
        // earlier command has run.
        Write(destination != nullptr ? destination->GetHolder() : nullptr);
        GfxStream::WriteUnaligned(*m_CurrentStream, &flag, 1);
        Publish();
        return;
    }
    if (m_Real == nullptr)
        return;
    // The direct path has no later moment at which to look up the holder, so the real buffer is
    // fetched now.
    wrapper->GetReal()->SetDestinationVBO(destination != nullptr ? destination->GetHolder()->Get() : nullptr);
    m_Real->SkinOnGPU(wrapper->GetReal(), lastThisFrame);
}

void GfxDeviceClient::UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertData, const void* skinData, bool dirty)
{
    ClientGPUSkinningInfo* wrapper = static_cast<ClientGPUSkinningInfo*>(info);
    if (wrapper == nullptr)
        return;
    if (!m_Threaded)
    {
        if (m_Real != nullptr)
            m_Real->UpdateSkinSourceData(wrapper->GetReal(), vertData, skinData, dirty);
        return;
    }
    const uint8_t flag = dirty ? 1 : 0;
    WriteCommand(kGfxCmd_UpdateSkinSourceData);
    Write(wrapper->GetReal());
    Write(vertData);
    Write(skinData);
    GfxStream::WriteUnaligned(*m_CurrentStream, &flag, 1);
    Publish();
    // The worker reads the data through its address: the caller may change it once it is read.
    WaitCPUFence(InsertCPUFence());
}

void GfxDeviceClient::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    ClientGPUSkinningInfo* wrapper = static_cast<ClientGPUSkinningInfo*>(info);
    if (wrapper == nullptr)
        return;
    if (!m_Threaded)
    {
        if (m_Real != nullptr)
            m_Real->UpdateSkinBonePoses(wrapper->GetReal(), boneCount, poses);
        return;
    }
    // The poses are copied into the stream at 64 bytes each, so 50 bones take 3200 bytes. Unlike
    // UpdateSkinSourceData, this needs no wait. A null array is sent as a count of 0.
    const int count = poses != nullptr && boneCount > 0 ? boneCount : 0;
    WriteCommand(kGfxCmd_UpdateSkinBonePoses);
    Write(wrapper->GetReal());
    Write(int32_t(count));
    if (count > 0)
        m_CurrentStream->WriteValue(poses, uint32_t(count) * 64, 4);
    Publish();
}

// ---- Render surfaces and targets ----

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension,
                                                              int format, uint32_t flags)
{
    // The record is returned at once with its size filled in, while a serializing client leaves
    // the real handle for the worker. Callers may read the header but cannot count on real yet.
    ClientRenderSurface* record = new ClientRenderSurface();
    record->textureID = texture.m_ID;
    record->width = width;
    record->height = height;
    // A sample count below 1 is stored as 1, though the device is still given the caller's number.
    record->samples = samples > 0 ? samples : 1;
    record->colorSurface = 1;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmd_CreateRenderColorSurface);
        Write(record);
        Write(GfxCmdColorSurface{texture.m_ID, width, height, samples, depth, dimension, format, flags, 0});
    }
    else if (m_Real != nullptr)
        record->real = m_Real->CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
    return record;
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                              uint32_t flags)
{
    // Follows the colour version, except that colorSurface is left at its default.
    ClientRenderSurface* record = new ClientRenderSurface();
    record->textureID = texture.m_ID;
    record->width = width;
    record->height = height;
    record->samples = samples > 0 ? samples : 1;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmd_CreateRenderDepthSurface);
        Write(record);
        Write(GfxCmdDepthSurface{texture.m_ID, width, height, samples, dimension, depthFormat, flags});
    }
    else if (m_Real != nullptr)
        record->real = m_Real->CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
    return record;
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    ClientRenderSurface* record = ToClient(handle);
    handle = nullptr;
    // Back buffer records are members of the client and are not deleted, but the caller's handle
    // has been cleared by now all the same.
    if (record == nullptr || record->backBuffer)
        return;
    // Taken out of the active targets, so that GetActiveRenderColorSurface cannot return a freed
    // record.
    for (ClientRenderSurface*& active : m_ActiveColor)
        if (active == record)
            active = nullptr;
    if (m_ActiveDepth == record)
        m_ActiveDepth = nullptr;
    if (m_Serializing)
    {
        // The record passes to the worker with this command, since queued commands may still name
        // it. It must not be deleted here.
        WriteCommand(kGfxCmd_DestroyRenderSurface);
        Write(record);
        return;
    }
    if (record->real != nullptr && m_Real != nullptr)
        m_Real->DestroyRenderSurface(record->real);
    delete record;
}

// Serves both set calls: it remembers the targets, compares sizes, then writes one command or
// forwards real handles. The count is held to 0 to 4, the number of colour slots in the command
// record.
void GfxDeviceClient::WriteRenderTargets(GfxCommand command, int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                                         int face, uint32_t flags)
{
    count = count < 0 ? 0 : count > 4 ? 4 : count;
    // Slots past the count become null, so a target from an earlier call with more surfaces does
    // not linger.
    for (int i = 0; i < 4; i++)
        m_ActiveColor[i] = i < count && colors != nullptr ? ToClient(colors[i]) : nullptr;
    m_ActiveDepth = ToClient(depth);
    const ClientRenderSurface* first = m_ActiveColor[0];
    // A mismatch is only reported and the targets are set anyway. A back buffer as first colour
    // target is not compared.
    if (first != nullptr && !first->backBuffer && m_ActiveDepth != nullptr &&
        (m_ActiveDepth->width != first->width || m_ActiveDepth->height != first->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Serializing)
    {
        GfxCmdRenderTargets c{{m_ActiveColor[0], m_ActiveColor[1], m_ActiveColor[2], m_ActiveColor[3]}, m_ActiveDepth, count, mipLevel, face, 0};
        WriteCommand(command);
        Write(c);
        // The flags follow the record for this command alone, so the reader must go by the
        // identifier when deciding whether to take 4 more bytes.
        if (command == kGfxCmd_SetRenderTargetsWithFlags)
            Write(flags);
        Publish();
        return;
    }
    if (m_Real == nullptr)
        return;
    // Null records or handles stand for the back buffer.
    RenderSurfaceHandle real[4] = {};
    // With a count of 0 no colour handle is filled in, while the depth below still falls back to
    // the back buffer's.
    for (int i = 0; i < count; i++)
    {
        real[i] = RealOf(m_ActiveColor[i]);
        if (real[i] == nullptr)
            real[i] = m_Real->GetBackBufferColorSurface();
    }
    RenderSurfaceHandle realDepth = RealOf(m_ActiveDepth);
    if (realDepth == nullptr)
        realDepth = m_Real->GetBackBufferDepthSurface();
    if (command == kGfxCmd_SetRenderTargetsWithFlags)
        m_Real->SetRenderTargetsWithFlags(count, real, realDepth, mipLevel, face, flags);
    else
        m_Real->SetRenderTargets(count, real, realDepth, mipLevel, face);
}

void GfxDeviceClient::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face)
{
    WriteRenderTargets(kGfxCmd_SetRenderTargets, count, colors, depth, mipLevel, face, 0);
}

void GfxDeviceClient::SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face,
                                                uint32_t flags)
{
    WriteRenderTargets(kGfxCmd_SetRenderTargetsWithFlags, count, colors, depth, mipLevel, face, flags);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    // The real handles are looked up inside the lambda, so they are read only on the direct path
    // and not while a worker may still have to fill them in.
    if (CallsRealDevice([&](GfxDevice& real) { real.ResolveColorSurface(RealOf(ToClient(source)), RealOf(ToClient(destination))); }))
        return;
    WriteCommand(kGfxCmd_ResolveColorSurface);
    Write(ToClient(source));
    Write(ToClient(destination));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& handle)
{
    // Only the contents are given up. Unlike DestroyRenderSurface, this leaves the caller's handle
    // and the record in place.
    ClientRenderSurface* record = ToClient(handle);
    if (record == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_Real != nullptr && record->real != nullptr)
            m_Real->DiscardContents(record->real);
        return;
    }
    WriteCommand(kGfxCmd_DiscardContents);
    Write(record);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ResolveDepthIntoTexture(RealOf(ToClient(color)), RealOf(ToClient(depth))); }))
        return;
    WriteCommand(kGfxCmd_ResolveDepthIntoTexture);
    Write(GfxCmdSurfacePair{ToClient(color), ToClient(depth)});
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    // An index outside 0 to 3 gives null, just as an empty slot does.
    return index >= 0 && index < 4 ? m_ActiveColor[index] : nullptr;
}

bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height) const
{
    // Asked on the calling thread without a hand-over, so the real device must be able to answer
    // it without the context. With no device linked the answer is false.
    return m_Real != nullptr && m_Real->IsRenderTargetSizeSupported(width, height);
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepFlags)
{
    ClientRenderSurface* record = ToClient(handle);
    if (record == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_Real != nullptr && record->real != nullptr)
            m_Real->SetSurfaceFlags(record->real, flags, keepFlags);
        return;
    }
    WriteCommand(kGfxCmd_SetSurfaceFlags);
    Write(GfxCmdSurfaceFlags{record, flags, keepFlags});
}

// ---- Textures ----

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    if (m_Real == nullptr)
        return;
    // The real device is used directly here, so the context is borrowed from the worker. In
    // threaded mode that waits for queued commands, which makes this a costly call.
    MakeContextCurrent();
    m_Real->RegisterNativeTexture(texture, nativeTexture);
    ClearCurrentContext();
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (m_Real == nullptr)
        return nullptr;
    MakeContextCurrent();
    // Read inside the hand-over, so that an upload written to the main stream earlier has already
    // been carried out.
    void* pointer = m_Real->GetNativeTexturePointer(texture);
    ClearCurrentContext();
    return pointer;
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                                      int mipCount, uint32_t uploadFlags, int skipMipLevels, int colorSpace)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, skipMipLevels, colorSpace); }))
        return;
    // Uploads belong to one moment and carry bulky data, so a recording that contains one is
    // played once and not kept.
    MarkUncacheable();
    // Null data or a negative size becomes 0, so the size in the record matches the block that
    // follows.
    const int size = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteCommand(kGfxCmd_UploadTexture2D);
    Write(GfxCmdUploadTexture2D{texture.m_ID, dimension, size, width, height, format, mipCount, int32_t(uploadFlags), skipMipLevels, colorSpace, 0});
    // The size must be the one in the record, because the reader uses it to decide where the block
    // is. With a 1024 KB ring, a 600 KB block is streamed in chunks and a 400 KB one stays in the
    // ring.
    WriteInlineData(data, uint32_t(size));
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                             int format, int colorSpace)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace); }))
        return;
    MarkUncacheable();
    const int size = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteCommand(kGfxCmd_UploadTextureSubData2D);
    Write(GfxCmdUploadSubData2D{texture.m_ID, size, mipLevel, x, y, width, height, format, colorSpace});
    WriteInlineData(data, uint32_t(size));
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                                        uint32_t uploadFlags, int colorSpace)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace); }))
        return;
    MarkUncacheable();
    const int bytes = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteCommand(kGfxCmd_UploadTextureCube);
    // Shares its record with UploadTexture3D, which gives the six values other meanings. Only the
    // command identifier tells the reader how to take them.
    Write(GfxCmdUploadVolume{texture.m_ID, bytes, {faceDataSize, size, format, mipCount, int32_t(uploadFlags), colorSpace}, 0});
    WriteInlineData(data, uint32_t(bytes));
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                                      uint32_t uploadFlags)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags); }))
        return;
    MarkUncacheable();
    const int bytes = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteCommand(kGfxCmd_UploadTexture3D);
    Write(GfxCmdUploadVolume{texture.m_ID, bytes, {width, height, depth, format, mipCount, int32_t(uploadFlags)}, 0});
    WriteInlineData(data, uint32_t(bytes));
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.DeleteTexture(texture); }))
        return;
    WriteCommand(kGfxCmd_DeleteTexture);
    // The cast fixes the item at 8 bytes whatever the type of m_ID. The deletion keeps its place
    // behind commands already written that use the texture.
    Write(uint64_t(texture.m_ID));
}

void GfxDeviceClient::GetTextureFormatCaps(int format, bool& outSupported, bool& outFilterable)
{
    if (!m_Serializing || m_Worker == nullptr)
    {
        // Both answers start as false, so a client without a real device reports the format as
        // unsupported.
        outSupported = outFilterable = false;
        if (m_Real != nullptr)
            m_Real->GetTextureFormatCaps(format, outSupported, outFilterable);
        return;
    }
    MarkUncacheable();
    // The worker writes its answers through the addresses of these locals, which is why the call
    // has to wait.
    uint8_t supported = 0, filterable = 0;
    WriteCommand(kGfxCmd_GetTextureFormatCaps);
    Write(GfxCmdTextureFormatCaps{format, 0, &supported, &filterable});
    SubmitAndWait();
    outSupported = supported != 0;
    outFilterable = filterable != 0;
}

void GfxDeviceClient::UpdateTextureFromBuffer()
{
    if (CallsRealDevice([&](GfxDevice& real) { real.UpdateTextureFromBuffer(); }))
        return;
    MarkUncacheable();
    WriteCommand(kGfxCmd_UpdateTextureFromBuffer);
    // The zeroed record keeps the command's payload at the 32 bytes its reader expects.
    Write(GfxCmdSetTexture{0, 0, 0, 0, 0, 0, 0.0f}); // no data travels with it here
}

// ---- Frames ----

bool GfxDeviceClient::IsReadyToBeginFrame()
{
    // A threaded client can always begin, because BeginFrame itself waits for the previous
    // present.
    if (m_Threaded)
        return true;
    return m_Real != nullptr && m_Real->IsReadyToBeginFrame();
}

void GfxDeviceClient::BeginFrame()
{
    // Lets EndFrame ignore a call without a matching begin, and lets HandleInvalidState close and
    // reopen a frame.
    m_InsideFrame = true;
    if (CallsRealDevice([&](GfxDevice& real) { real.BeginFrame(); }))
        return;
    // At most one frame ahead of the worker: wait for the present of the frame before.
    if (m_PresentPending && m_Worker != nullptr && m_Worker->IsThreaded())
        m_Worker->WaitSemaphore(0);
    // Cleared whether or not a wait took place, so the next PresentFrame asks for a signal again.
    m_PresentPending = false;
    WriteCommand(kGfxCmd_BeginFrame);
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (CallsRealDevice([&](GfxDevice& real) { real.EndFrame(); }))
        return;
    WriteCommand(kGfxCmd_EndFrame);
}

void GfxDeviceClient::PresentFrame()
{
    if (CallsRealDevice([&](GfxDevice& real) { real.PresentToScreen(); }))
        return;
    // A signal is requested only if none is outstanding. Two presents with no BeginFrame between
    // them send 1 and then 0, so the semaphore is raised once for the single wait in BeginFrame.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCounter;
    WriteCommand(kGfxCmd_PresentFrame);
    Write(GfxCmdPresentFrame{uint8_t(wasPending ? 0 : 1), 0, {0, 0}, m_PresentCounter});
    Publish();
}

// A missing real device counts as valid, which makes HandleInvalidState return before it uses
// m_Real.
bool GfxDeviceClient::IsValidState() { return m_Real == nullptr || m_Real->IsValidState(); }

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // The buffer list is a ring with GetVBOList as its end marker, so an empty list ends the loop
    // at once. The cast relies on CreateVBO registering only ThreadedVBO objects.
    if (m_Renderer == kGfxRendererOpenGLES20 || m_Renderer == 10)
        for (VBOListNode* node = GetVBOList()->next; node != GetVBOList(); node = node->next)
            static_cast<ThreadedVBO*>(node->owner)->MarkBuffersLost();
    if (GetDeviceResourceHooks().releaseAllRenderTextures != nullptr)
        GetDeviceResourceHooks().releaseAllRenderTextures();
    // An open frame is closed before the context is taken from the worker. It is opened again only
    // if recovery succeeds, so after a failure the client is outside a frame.
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    MakeContextCurrent();
    const bool recovered = m_Real->HandleInvalidState();
    ClearCurrentContext();
    if (wasInsideFrame && recovered)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::ResetDynamicResources()
{
    if (m_Real != nullptr)
        GetRealGfxDevice().ResetDynamicResources();
}

void GfxDeviceClient::FinishRendering()
{
    if (CallsRealDevice([&](GfxDevice& real) { real.FinishRendering(); }))
        return;
    WriteCommand(kGfxCmd_FinishRendering);
    // Waiting makes the call mean the same as on a real device: on return the finish has been
    // carried out, not merely queued.
    SubmitAndWait();
}

// ---- Immediate mode ----

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateVertex(x, y, z); }))
        return;
    WriteCommand(kGfxCmd_ImmediateVertex);
    Write(GfxCmdVector3{x, y, z});
    Publish();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateNormal(x, y, z); }))
        return;
    // Not published, unlike a vertex. The attribute waits in the stream until a later command
    // publishes it along with itself.
    WriteCommand(kGfxCmd_ImmediateNormal);
    Write(GfxCmdVector3{x, y, z});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateColor(r, g, b, a); }))
        return;
    WriteCommand(kGfxCmd_ImmediateColor);
    Write(GfxCmdColor{{r, g, b, a}});
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateTexCoordAll(x, y, z); }))
        return;
    WriteCommand(kGfxCmd_ImmediateTexCoordAll);
    Write(GfxCmdVector3{x, y, z});
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateTexCoord(unit, x, y, z); }))
        return;
    WriteCommand(kGfxCmd_ImmediateTexCoord);
    Write(GfxCmdTexCoord{unit, x, y, z});
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateBegin(type); }))
        return;
    WriteCommand(kGfxCmd_ImmediateBegin);
    Write(int32_t(type));
    Publish();
}

void GfxDeviceClient::ImmediateEnd()
{
    if (CallsRealDevice([&](GfxDevice& real) { real.ImmediateEnd(); }))
        return;
    // Has to come before the command, so that anything it writes reaches the worker ahead of the
    // draw.
    BeforeDrawCall(true);
    WriteCommand(kGfxCmd_ImmediateEnd);
    Publish();
}

// ---- Read-back ----

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Without a round trip to make, the real device fills the pixels directly. Otherwise the
    // worker writes both the pixels and the result through the addresses sent, and the caller's
    // buffer must stay valid until then.
    if (!m_Serializing || m_Worker == nullptr)
        return m_Real != nullptr && m_Real->CaptureScreenshot(left, bottom, width, height, rgba32);
    uint8_t result = 0;
    WriteCommand(kGfxCmd_CaptureScreenshot);
    Write(GfxCmdCaptureScreenshot{left, bottom, width, height, rgba32, &result});
    SubmitAndWait();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    if (!m_Serializing || m_Worker == nullptr)
        return m_Real != nullptr && m_Real->ReadbackImage(image, left, bottom, width, height, destX, destY);
    // Starts at 0, so a command that does not set it is reported as a failure.
    uint8_t result = 0;
    WriteCommand(kGfxCmd_ReadbackImage);
    Write(GfxCmdReadbackImage{&image, left, bottom, width, height, destX, destY, &result});
    SubmitAndWait();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.GrabIntoRenderTexture(RealOf(ToClient(color)), RealOf(ToClient(depth)), x, y, width, height); }))
        return;
    // Nothing comes back to the client here, so the command is published without a wait.
    WriteCommand(kGfxCmd_GrabIntoRenderTexture);
    Write(GfxCmdGrab{ToClient(color), ToClient(depth), x, y, width, height});
    Publish();
}

// ---- Texture generation queries ----

bool GfxDeviceClient::IsPositionRequiredForTexGen(int unit) const
{
    // An active vertex shader makes the answer false whatever the masks hold, since texture
    // generation belongs to the fixed pipeline. For unit 3 the tested bit is 8.
    return !IsShaderActive(kShaderVertex) && unit >= 0 && unit < 32 && (m_TexGenPositionMask & (1u << unit)) != 0;
}
bool GfxDeviceClient::IsNormalRequiredForTexGen(int unit) const
{
    return !IsShaderActive(kShaderVertex) && unit >= 0 && unit < 32 && (m_TexGenNormalMask & (1u << unit)) != 0;
}
bool GfxDeviceClient::IsPositionRequiredForTexGenAny() const { return !IsShaderActive(kShaderVertex) && m_TexGenPositionMask != 0; }
bool GfxDeviceClient::IsNormalRequiredForTexGenAny() const { return !IsShaderActive(kShaderVertex) && m_TexGenNormalMask != 0; }

// ---- Statistics and profiling ----

void GfxDeviceClient::BeginProfileEvent(const char* name)
{
    if (!m_Serializing || m_Worker == nullptr)
    {
        if (m_Real != nullptr)
            m_Real->BeginProfileEvent(name);
        return;
    }
    WriteCommand(kGfxCmd_BeginProfileEvent);
    // Only the pointer to the name is sent. The wait keeps the caller's string alive until the
    // worker has read it.
    Write(name);
    SubmitAndWait();
}

void GfxDeviceClient::ResetFrameStats()
{
    // Client and real device count separately, so each side has its own counters to reset.
    m_Stats.ResetCounters();
    if (CallsRealDevice([&](GfxDevice& real) { real.ResetFrameStats(); }))
        return;
    WriteCommand(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    if (CallsRealDevice([&](GfxDevice& real) { real.BeginFrameStats(); }))
        return;
    // The stream's wait time keeps adding up, so the value at the start is kept for EndFrameStats
    // to subtract.
    m_WriterWaitAtFrameStart = m_CurrentStream->GetWriterWaitTime();
    WriteCommand(kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (CallsRealDevice([&](GfxDevice& real) { real.EndFrameStats(); }))
        return;
    // Time blocked on a full stream is the worker's, not the client's own work.
    // (a zero-length frame that starts at the wait's length adds minus the wait).
    const double waited = m_CurrentStream->GetWriterWaitTime() - m_WriterWaitAtFrameStart;
    if (waited > 0.0)
    {
        // A wait of 0.004 seconds becomes a frame from 0.004 to 0, which adds -0.004 to the
        // client's frame time.
        m_Stats.BeginFrame(waited);
        m_Stats.EndFrame(0.0);
    }
    WriteCommand(kGfxCmd_EndFrameStats);
}

GfxDeviceStats& GfxDeviceClient::GetFrameStats()
{
    // Pairs with RestoreFrameStats. The counters are copied aside here and copied back there, so
    // whatever is counted in between can be dropped. The real device is told to do the same with
    // its own.
    GfxDeviceStats::CopyClientStats(m_SavedStats, m_Stats);
    if (!m_Serializing)
    {
        if (m_Real != nullptr)
            m_Real->GetFrameStats();
    }
    else
        WriteCommand(kGfxCmd_GetFrameStats);
    return m_SavedStats;
}

GfxDeviceStats& GfxDeviceClient::RestoreFrameStats()
{
    // Copies the other way from GetFrameStats, so anything counted since then is lost. On the
    // stream this step is written as kGfxCmd_SaveFrameStats.
    GfxDeviceStats::CopyClientStats(m_Stats, m_SavedStats);
    if (!m_Serializing)
    {
        if (m_Real != nullptr)
            m_Real->RestoreFrameStats();
    }
    else
        WriteCommand(kGfxCmd_SaveFrameStats);
    return m_Stats;
}

void GfxDeviceClient::SynchronizeStats()
{
    if (m_Threaded)
    {
        // The last snapshot is read before the next one is requested, so the figures come from an
        // earlier request and not from the commands just written.
        if (m_Worker != nullptr)
            m_Worker->GetStatsSnapshot(m_Stats);
        WriteCommand(kGfxCmd_SnapshotFrameStats);
        return;
    }
    if (m_Real != nullptr)
        GfxDeviceStats::CopyDrawStats(m_Stats, m_Real->GetStats());
}

void GfxDeviceClient::RecreateContextObjects()
{
    if (m_Real == nullptr)
        return;
    // Creating context objects needs the context on this thread. In threaded mode the hand-over
    // also lets the worker finish what was queued first.
    MakeContextCurrent();
    m_Real->RecreateContextObjects();
    ClearCurrentContext();
}

// Fixed at the real device's creation: read without the worker.
int GfxDeviceClient::GetDefaultRTFormat() const { return m_Real != nullptr ? m_Real->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat(); }
int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_Real != nullptr ? m_Real->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

// ---- Compute: the devices here run none; the commands keep the stream in step ----

void* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // The holder is the handle callers keep. It is returned at once, even when the program itself
    // is only set later.
    ClientComputeProgram* holder = new ClientComputeProgram();
    if (m_Serializing)
    {
        MarkUncacheable();
        // Sent ahead of the code so that the reader knows how many bytes to take. Null code is
        // sent as size 0.
        const uint32_t size = code != nullptr ? uint32_t(codeSize) : 0;
        WriteCommand(kGfxCmd_CreateComputeProgram);
        Write(holder);
        Write(uint64_t(size));
        GfxStream::WriteStreamedBlock(*m_CurrentStream, code, size);
    }
    else if (m_Real != nullptr)
        holder->program = m_Real->CreateComputeProgram(code, codeSize);
    return holder;
}

void GfxDeviceClient::DestroyComputeProgram(void*& program)
{
    ClientComputeProgram* holder = static_cast<ClientComputeProgram*>(program);
    program = nullptr;
    if (holder == nullptr)
        return;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmd_DestroyComputeProgram);
        // From here on the holder is the worker's, as with render surfaces; the client deletes it
        // only on the direct path.
        Write(holder);
        return;
    }
    if (m_Real != nullptr)
        m_Real->DestroyComputeProgram(holder->program);
    delete holder;
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const int* sizes, uint64_t* outHandles)
{
    // The limit is the size of the fixed arrays below. A count outside 0 to 16 creates nothing and
    // leaves outHandles as it was.
    if (count < 0 || count > kMaxComputeEntries)
    {
        ErrorString(FormatString("CreateComputeConstantBuffers: %d buffers, at most %d", count, int(kMaxComputeEntries)));
        return;
    }
    ClientConstantBuffer* holders[kMaxComputeEntries] = {};
    for (int i = 0; i < count; i++)
    {
        holders[i] = new ClientConstantBuffer();
        holders[i]->size = sizes != nullptr ? sizes[i] : 0;
        // The handle is the holder's address, so it is usable straight away although the real
        // buffer may be made later.
        outHandles[i] = reinterpret_cast<uint64_t>(holders[i]);
    }
    if (m_Serializing)
    {
        // The sizes are not sent; the worker has to read them through the holders.
        WriteCommand(kGfxCmd_CreateComputeConstantBuffers);
        Write(int32_t(count));
        for (int i = 0; i < count; i++)
            Write(holders[i]);
        return;
    }
    uint64_t real[kMaxComputeEntries] = {};
    if (m_Real != nullptr)
        m_Real->CreateComputeConstantBuffers(count, sizes, real);
    for (int i = 0; i < count; i++)
        holders[i]->handle = real[i];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, uint64_t* handles)
{
    if (count < 0 || count > kMaxComputeEntries)
    {
        ErrorString(FormatString("DestroyComputeConstantBuffers: %d buffers, at most %d", count, int(kMaxComputeEntries)));
        return;
    }
    // When serializing, the holders pass to the worker along with the command. On the direct path
    // their real handles are gathered first and the holders are freed here.
    if (m_Serializing)
    {
        WriteCommand(kGfxCmd_DestroyComputeConstantBuffers);
        Write(int32_t(count));
        for (int i = 0; i < count; i++)
            Write(reinterpret_cast<ClientConstantBuffer*>(handles[i]));
    }
    else
    {
        uint64_t real[kMaxComputeEntries] = {};
        for (int i = 0; i < count; i++)
        {
            ClientConstantBuffer* holder = reinterpret_cast<ClientConstantBuffer*>(handles[i]);
            // A handle of 0 gives a null holder: it is passed on as 0, and deleting null does
            // nothing.
            real[i] = holder != nullptr ? holder->handle : 0;
            delete holder;
        }
        if (m_Real != nullptr)
            m_Real->DestroyComputeConstantBuffers(count, real);
    }
    // The caller's handles are zeroed on both paths, since the holders they named are gone or
    // belong to the worker.
    for (int i = 0; i < count; i++)
        handles[i] = 0;
}

void GfxDeviceClient::CreateComputeBuffer(int handle, int64_t count, int64_t stride, uint32_t type)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.CreateComputeBuffer(handle, count, stride, type); }))
        return;
    WriteCommand(kGfxCmd_CreateComputeBuffer);
    // The handle is widened to 8 bytes, as in the other compute buffer commands, while type below
    // goes as 4. A reader has to use the same widths.
    Write(uint64_t(handle));
    Write(count);
    Write(stride);
    Write(type);
}

void GfxDeviceClient::DestroyComputeBuffer(int handle)
{
    // Handle 0 stands for no buffer, so destroying it is allowed and does nothing.
    if (handle == 0)
        return;
    if (CallsRealDevice([&](GfxDevice& real) { real.DestroyComputeBuffer(handle); }))
        return;
    WriteCommand(kGfxCmd_DestroyComputeBuffer);
    Write(uint64_t(handle));
}

void GfxDeviceClient::SetComputeBufferData(int handle, const void* data, size_t byteCount)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.SetComputeBufferData(handle, data, byteCount); }))
        return;
    MarkUncacheable();
    const uint32_t size = data != nullptr ? uint32_t(byteCount) : 0;
    WriteCommand(kGfxCmd_SetComputeBufferData);
    Write(uint64_t(handle));
    Write(uint64_t(size));
    GfxStream::WriteStreamedBlock(*m_CurrentStream, data, size);
}

void GfxDeviceClient::CopyComputeBufferCount(int source, int destination, uint32_t offset)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.CopyComputeBufferCount(source, destination, offset); }))
        return;
    WriteCommand(kGfxCmd_CopyComputeBufferCount);
    Write(uint64_t(source));
    Write(uint64_t(destination));
    Write(offset);
}

void GfxDeviceClient::DrawProceduralIndirect(GfxPrimitiveType topology, uint64_t buffer, uint32_t offset)
{
    if (CallsRealDevice([&](GfxDevice& real) { real.DrawProceduralIndirect(topology, buffer, offset); }))
        return;
    WriteCommand(kGfxCmd_DrawProceduralIndirect);
    Write(int32_t(topology));
    Write(buffer);
    Write(offset);
}

// ---- Display lists ----

bool GfxDeviceClient::BeginRecording()
{
    // One recording level: a second begin would take a slot that does not exist.
    if (m_RecordingDepth > 0)
        return false;
    // Moves writing to slot 1, so the same methods now fill a list instead of the worker's ring.
    // Serializing is switched on even for an unthreaded client, because calls must be stored and
    // not carried out.
    ++m_RecordingDepth;
    m_IsRecording = true;
    ClientStreamSlot& slot = m_Slots[m_RecordingDepth];
    // The recording starts with the shaders active outside it, so IsShaderActive gives the same
    // answers until the recording sets its own.
    for (int s = 0; s < kShaderProgramStageCount; s++)
        slot.activeShaders[s] = m_CurrentSlot->activeShaders[s];
    // Keeps the flags just inherited from being taken for shaders that the list itself set.
    slot.shadersSet = false;
    m_CurrentSlot = &slot;
    m_CurrentStream = &slot.stream;
    m_Serializing = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList)
{
    // An end without a begin fails and gives the caller a null list.
    if (m_RecordingDepth == 0)
    {
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    ClientStreamSlot& slot = *m_CurrentSlot;
    // The end marker is part of the recorded bytes, so it has to be written before the size is
    // taken below.
    WriteCommand(kGfxCmd_EndDisplayList);
    // Read now, because slot.Reset below clears the recorder.
    const bool uncacheable = slot.recorder.uncacheable;
    // The list must take over all it needs from the slot here, since the slot is reset right
    // afterwards.
    ThreadedDisplayList* list = new ThreadedDisplayList(slot.stream.GetBuffer(), slot.stream.GetCurrentSize(), slot.recorder);
    list->SetRecordedClientState(slot.fogOffset, slot.shadersSet, slot.activeShaders);
    slot.Reset();
    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth != 0;
    // Back to the state that applies outside a recording: a threaded client serializes unless its
    // context is handed over, and an unthreaded one calls directly.
    m_Serializing = m_RecordingDepth != 0 || (m_Threaded && m_HandOverCount == 0);
    m_CurrentSlot = &m_Slots[m_RecordingDepth];
    m_CurrentStream = &m_CurrentSlot->stream;
    // Recording only stored the commands, so one play gives them their effect. It comes after the
    // slot and stream are switched back, or the list would be played into the recording slot.
    list->Play(*this);
    // A list that cannot be replayed has now had its one play and is released. The false result
    // tells the caller that there is no list to keep.
    if (uncacheable)
    {
        GfxDisplayList::Release(list);
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    // A caller that passes no place for the list still gets true, and the list is released so that
    // it does not leak.
    if (outList != nullptr)
        *outList = list;
    else
        GfxDisplayList::Release(list);
    return true;
}

// ---- The factory's client path ----

namespace
{
// Checks the flags, builds the client, and then either completes it without a worker or goes on to
// StartGfxDeviceClient to create the real device.
GfxDevice* CreateClient(int renderer, int flags, int bufferSize, void* memory)
{
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    const bool noWorker = (flags & kGfxCreateNoWorker) != 0;
    // Without worker and real device only the stream reaches anything, and only a threaded
    // client has one: such a client could do nothing at all.
    if (noWorker && !threaded)
    {
        ErrorString(FormatString("GfxDevice: creation flags %d ask for a client without worker that is not threaded; no device is created", flags));
        return nullptr;
    }
    PrintToConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // Set before the worker is started; StartGfxDeviceClient puts the mode back to direct if that
    // fails.
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = new GfxDeviceClient(threaded, noWorker, bufferSize, memory);
    if (noWorker)
    {
        // No real device is linked on this path, so the stream is the client's only way out.
        client->SetupWithoutWorker();
        return client;
    }
    return StartGfxDeviceClient(client, renderer, flags);
}
} // namespace

// Starts the worker's real device and joins it to the client. On failure it deletes the client and
// returns null, so the caller must not use the pointer it passed in again.
GfxDevice* StartGfxDeviceClient(GfxDeviceClient* client, int renderer, int flags)
{
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    // For this renderer the client is already the main device while the real one is being created,
    // and it is taken back if creation fails.
    if (renderer == kGfxRendererOpenGLES30)
        SetGfxDevice(client);
    // A threaded client can have a worker that runs without a thread of its own, so both flags
    // have to be looked at.
    const bool runThread = threaded && !(flags & kGfxCreateWorkerWithoutThread);
    // The last argument is bit 1 of the flags: flags of 2 or 3 give 1, and flags of 1 give 0.
    GfxDevice* real = StartGfxDeviceWorker(*client->GetWorker(), renderer, runThread, (flags >> 1) & 1);
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        if (renderer == kGfxRendererOpenGLES30)
            SetGfxDevice(nullptr);
        // Deleted only after the main device has been reset, so nothing is left pointing at the
        // freed client.
        delete client;
        return nullptr;
    }
    // A host's device start may register the device it made; the client is the main device.
    if (renderer == kGfxRendererOpenGLES30)
        SetGfxDevice(client);
    // Has to come before the hand-over below, which does nothing while m_Real is null.
    client->LinkRealDevice(real);
    // The context travels from the worker to this thread and back.
    client->MakeContextCurrent();
    // Changed while this thread holds the context, so the worker is not using the device at the
    // same time.
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(real))
        threadable->SetWorkerThreadFlag(false);
    client->ClearCurrentContext();
    return client;
}

// CreateClient is reached only through this registration, so it has to run before a client device
// is asked for.
void InstallGfxDeviceClient() { RegisterGfxDeviceClientFactory(&CreateClient); }
