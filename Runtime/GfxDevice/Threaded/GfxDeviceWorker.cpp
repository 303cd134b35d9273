/*
 * Plays recorded graphics commands on the real device, on a worker thread or on the calling one.
 * RunGfxWorkerCommand takes one command from the current stream, reads its payload, calls the
 * device and, where a client waits for an answer, signals that it is done. Display lists nest:
 * beginning one makes its bytes the current stream, and ending it returns to the stream that
 * called it. Client records carry real objects between commands, so a create command has to be
 * played before the commands that use its record. Reads must match what was written, in size and
 * order, or later commands are misread.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include <atomic>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Thread.h"

// Both arrays get at least one entry, but m_SlotCount keeps the raw value: with 0 slots the
// allocation is still valid, while the depth checks refuse to play any list. The main stream is
// only pointed to; the destructor does not delete it, so it has to outlive the worker's use of it.
GfxDeviceWorker::GfxDeviceWorker(int slotCount, StreamRingBuffer* mainStream)
    : m_SlotCount(slotCount), m_CurrentStream(mainStream), m_MainStream(mainStream), m_StreamSlots(new StreamRingBuffer[slotCount > 0 ? slotCount : 1]),
      m_ListSlots(new ThreadedDisplayList*[slotCount > 0 ? slotCount : 1]())
{
    // Gives the snapshot the values of a default-built GfxDeviceStats, so GetStatsSnapshot has
    // something defined to copy before the first snapshot command is played.
    GfxDeviceStats::CopyDrawStats(m_StatsSnapshot, GfxDeviceStats());
}

// Nothing here sets m_Quit. The thread's loop ends after a quit command has been played, so that
// command has to be in the stream before the worker is destroyed, or the wait below does not end.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // The thread gave the context up when it ended: the device is destroyed here.
        m_Thread->WaitForExit();
        delete m_Thread;
        // The context can be current on one thread at a time. RunThread cleared it on its way out,
        // so this thread can take it and then destroy the device.
        if (m_RealDevice != nullptr)
            m_RealDevice->MakeContextCurrent();
    }
    // A device registered through StartGfxDeviceWorker is destroyed by the global function, not by
    // delete. The two branches exclude each other, so the device is not destroyed twice; a device
    // that is neither registered nor owned is left alone.
    if (m_RegisteredRealDevice)
    {
        // Thread ownership moves here first because the worker thread claimed it in RunThread, and
        // the destruction that follows runs on this thread.
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
    }
    else if (m_OwnsRealDevice && m_RealDevice != nullptr)
    {
        SetRealGfxDeviceThreadOwnership();
        delete m_RealDevice;
    }
    delete[] m_StreamSlots;
    delete[] m_ListSlots;
}

// Stores the pointer and the ownership flag without destroying a device set earlier. Call it
// before StartThread, which refuses to run without a device and whose thread uses m_RealDevice
// from its first step.
void GfxDeviceWorker::SetRealDevice(GfxDevice* device, bool ownsDevice)
{
    m_RealDevice = device;
    m_OwnsRealDevice = ownsDevice;
}

// Returns false, changing nothing, when there is no device or a thread object already exists. On
// success the calling thread no longer has the device's context and must send its work through the
// stream.
bool GfxDeviceWorker::StartThread()
{
    if (m_RealDevice == nullptr || m_Thread != nullptr)
        return false;
    m_Thread = new Thread();
    m_Thread->SetName("KyrelGfxDeviceWorker");
    // The context is given up before the thread runs because RunThread makes it current as its
    // first step, and that could happen before Run returns here.
    m_RealDevice->ClearCurrentContext();
    if (!m_Thread->Run(&GfxDeviceWorker::RunThread, this))
    {
        // Undoes the hand-over: with m_Thread null again the destructor skips the wait, and with
        // the context back the calling thread can use the device directly.
        delete m_Thread;
        m_Thread = nullptr;
        m_RealDevice->MakeContextCurrent();
        return false;
    }
    m_Thread->SetPriority(2);
    return true;
}

// Creates and registers the device, then starts the thread if asked. Null means the device could
// not be created, and the worker is then untouched. A thread that fails to start is reported but
// is not a failure: the device is still returned, with its context current on the calling thread.
GfxDevice* StartGfxDeviceWorker(GfxDeviceWorker& worker, int renderer, bool threaded, int option)
{
    (void)option; // the devices of this build take no creation option
    GfxDevice* device = CreateRealGfxDevice(renderer);
    if (device == nullptr)
        return nullptr;
    // Ownership is passed as false because the registered flag set next already makes the
    // destructor destroy the device; that flag is tested first.
    worker.SetRealDevice(device, false);
    worker.m_RegisteredRealDevice = true;
    // Registration comes before the thread starts, since the thread claims device ownership right
    // away.
    SetRealGfxDevice(device);
    if (threaded && !worker.StartThread())
        ErrorString("GfxDevice: the device worker thread could not be started; the device runs on this thread");
    return device;
}

// Thread entry point; the argument is the worker given to Run. The context and the ownership are
// taken before the first command, so device calls made by the commands find both on this thread.
void* GfxDeviceWorker::RunThread(void* argument)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(argument);
    worker->m_RealDevice->MakeContextCurrent();
    SetRealGfxDeviceThreadOwnership();
    // The flag is looked at between commands, so a quit command finishes completely, including its
    // signal, before the loop ends. Commands behind it in the stream are not played by this loop.
    while (!worker->m_Quit)
        worker->RunGfxWorkerCommand();
    // Clearing the context here is what lets the destructor make it current on its own thread
    // after WaitForExit.
    worker->m_RealDevice->ClearCurrentContext();
    return nullptr;
}

// Number 0 is the present semaphore. Other numbers are ignored here and in WaitSemaphore, so
// waiting on one of them returns at once instead of blocking.
void GfxDeviceWorker::SignalSemaphore(int number)
{
    if (number == 0)
        m_PresentSemaphore.Signal();
}

void GfxDeviceWorker::WaitSemaphore(int number)
{
    if (number == 0)
        m_PresentSemaphore.WaitForSignal();
}

// Polls until the fence counter reaches the given value. The signed difference keeps this right
// when the counter wraps: fence 2 with counter 0xFFFFFFFF gives 3, so it waits, while fence 5 with
// counter 5 gives 0 and returns. This holds as long as the two are less than 2^31 apart.
void GfxDeviceWorker::WaitForFence(uint32_t fence) const
{
    while (int32_t(fence - GetFenceCounter()) > 0)
        Thread::Sleep(0.001);
}

// Copies the last set stored by the snapshot command, not live counters. Both sides hold
// m_StatsMutex, so a caller on another thread does not see a half-copied set.
void GfxDeviceWorker::GetStatsSnapshot(GfxDeviceStats& destination)
{
    Mutex::AutoLock lock(m_StatsMutex);
    GfxDeviceStats::CopyDrawStats(destination, m_StatsSnapshot);
}

// Reads from whichever stream is current, main or display list, and hands m_Temporary along as
// scratch space. Treat the result as short-lived: the cases below pass it to the device before
// they release the stream data or read another block.
const uint8_t* GfxDeviceWorker::ReadInlineData(uint32_t size)
{
    return GfxStream::ReadInlineData(*m_CurrentStream, size, IsReadingMainStream(), m_Temporary);
}

// The caller must have checked that m_Depth is below m_SlotCount and must hold a reference for
// this play; EndDisplayList drops it. Nothing is played here, the next command read simply comes
// from the list's bytes.
void GfxDeviceWorker::BeginDisplayList(ThreadedDisplayList* list)
{
    m_ListSlots[m_Depth] = list;
    const DynamicArray<uint8_t>& bytes = list->GetData().bytes;
    m_StreamSlots[m_Depth].CreateFromMemory(bytes.data(), uint32_t(bytes.size()));
    m_CurrentStream = &m_StreamSlots[m_Depth];
    // m_Depth is both the number of lists being played and the index of the next free slot, so the
    // running list sits in slot m_Depth - 1.
    ++m_Depth;
}

void GfxDeviceWorker::EndDisplayList()
{
    if (m_Depth == 0)
    {
        ErrorString("EndDisplayList outside a display list");
        return;
    }
    // The depth drops first so that it indexes the slot of the list that is ending. Going from 2
    // to 1 releases slot 1 and resumes slot 0; going from 1 to 0 resumes the main stream.
    --m_Depth;
    GfxDisplayList::Release(m_ListSlots[m_Depth]);
    m_ListSlots[m_Depth] = nullptr;
    m_CurrentStream = m_Depth > 0 ? &m_StreamSlots[m_Depth - 1] : m_MainStream;
}

// Plays a whole list before returning, on the calling thread. Unlike the call command it reads no
// patch values from a stream, and it takes its own reference, which EndDisplayList drops. A null
// list does nothing, and a list past the nesting limit is reported and skipped before the
// reference is taken.
void GfxDeviceWorker::CallDisplayListDirect(ThreadedDisplayList* list)
{
    if (list == nullptr)
        return;
    if (m_Depth >= m_SlotCount)
    {
        ErrorString(FormatString("Display list not played: lists may call lists only %d levels deep", m_SlotCount));
        return;
    }
    list->AddRef();
    int outer = m_Depth;
    BeginDisplayList(list);
    // The list's own end command brings the depth back to outer and stops the loop. If the list
    // calls another one, the depth goes from outer + 1 to outer + 2 and back, so the loop carries
    // on with the rest of the first list. A list without an end command would be read past its
    // end.
    while (m_Depth > outer)
        RunGfxWorkerCommand();
}

// Accepts 0 up to and including kMaxComputeEntries. The constant buffer case fills fixed arrays of
// that size from the stream, so the check has to come before its loop.
bool GfxDeviceWorker::ReadComputeCount(int32_t identifier, int count)
{
    if (count >= 0 && count <= kMaxComputeEntries)
        return true;
    // The client refuses such lists before writing anything.
    ErrorString(FormatString("Gfx command %d: %d compute entries, at most %d", identifier, count, int(kMaxComputeEntries)));
    return false;
}

void GfxDeviceWorker::ReportUnhandled(int32_t identifier)
{
    // The last command is stored after the switch, so the second number is the command played
    // before the unhandled one, which helps to find a handler that read too much or too little.
    ErrorString(FormatString("Gfx command not handled: %d (Last command: %d)", identifier, GetLastGfxCommand()));
}

namespace
{
// Texture identifiers travel as 64 bits and the device takes 32, so the upper half is dropped.
TextureID ToTexture(uint64_t id) { return TextureID(uint32_t(id)); }
// Null comes back both for a missing record and for a record whose real surface is null, so
// callers need one test for the two.
RenderSurfaceHandle SurfaceOrNull(const ClientRenderSurface* surface) { return surface != nullptr ? surface->real : nullptr; }

// These overloads let ReadCreateState serve four record kinds: the type of record->description
// picks the matching create call.
const DeviceBlendState* CreateRealState(GfxDevice& device, const GfxBlendState& state) { return device.CreateBlendState(state); }
const DeviceDepthState* CreateRealState(GfxDevice& device, const GfxDepthState& state) { return device.CreateDepthState(state); }
const DeviceStencilState* CreateRealState(GfxDevice& device, const GfxStencilState& state) { return device.CreateStencilState(state); }
const DeviceRasterState* CreateRealState(GfxDevice& device, const GfxRasterState& state) { return device.CreateRasterState(state); }

// The real state object goes into the client's record, where later commands find it.
template<class Record> void ReadCreateState(StreamRingBuffer& stream, GfxDevice& device)
{
    // The stream carries the record's address, not its contents. The record has to stay alive and
    // its description unchanged until this command is played.
    Record* record = GfxStream::ReadValue<Record*>(stream);
    record->real = CreateRealState(device, record->description);
    stream.ReadReleaseData();
}
} // namespace

// Plays exactly one command, blocking as long as the stream makes it wait. A new case must read
// just what its client side writes, in the same order, even when the device has no use for the
// values. Use SignalDone only for commands whose sender waits, and signal after the results are
// written.
void GfxDeviceWorker::RunGfxWorkerCommand()
{
    // Bound once, so it still names the calling stream after BeginDisplayList has switched
    // m_CurrentStream; the switch takes effect with the next command.
    StreamRingBuffer& stream = *m_CurrentStream;
    GfxDevice& device = *m_RealDevice;
    const int32_t identifier = GfxStream::ReadCommand(stream);
    switch (identifier)
    {
    case kGfxCmd_InvalidateState:
        device.InvalidateState();
        break;
    case kGfxCmd_Clear:
    {
        // A reference into the stream's bytes, not a copy, so the device call has to come before
        // ReadReleaseData.
        const GfxCmdClear& c = GfxStream::Read<GfxCmdClear>(stream);
        device.Clear(uint32_t(c.flags), c.color, c.depth, c.stencil);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SetUserBackfaceMode:
        device.SetUserBackfaceMode(GfxStream::ReadValue<int32_t>(stream) != 0);
        break;
    case kGfxCmd_SetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(GfxStream::ReadValue<int32_t>(stream) != 0);
        break;
    case kGfxCmd_SetSRGBWrite:
        device.SetSRGBWrite(GfxStream::ReadValue<int32_t>(stream) != 0);
        break;
    // Three commands share one payload, and the identifier picks the device call after the read,
    // so the stream advances equally for each.
    case kGfxCmd_SetWorldMatrix:
    case kGfxCmd_SetViewMatrix:
    case kGfxCmd_SetProjectionMatrix:
    {
        Matrix4x4f matrix;
        memcpy(matrix.m_Data, GfxStream::Read<GfxCmdMatrix>(stream).m, sizeof(GfxCmdMatrix));
        if (identifier == kGfxCmd_SetWorldMatrix)
            device.SetWorldMatrix(matrix);
        else if (identifier == kGfxCmd_SetViewMatrix)
            device.SetViewMatrix(matrix);
        else
            device.SetProjectionMatrix(matrix);
        break;
    }
    case kGfxCmd_SetInverseScale:
        device.SetInverseScale(GfxStream::ReadValue<float>(stream));
        break;
    case kGfxCmd_SetNormalizationBackface:
    {
        const GfxCmdNormalizationBackface& c = GfxStream::Read<GfxCmdNormalizationBackface>(stream);
        device.SetNormalizationBackface(c.mode, c.backface != 0);
        break;
    }
    case kGfxCmd_SetFFLighting:
    {
        const GfxCmdFFLighting& c = GfxStream::Read<GfxCmdFFLighting>(stream);
        device.SetFFLighting(c.on != 0, c.separateSpecular != 0, c.colorMaterial);
        break;
    }
    case kGfxCmd_SetMaterial:
    {
        const GfxCmdMaterial& c = GfxStream::Read<GfxCmdMaterial>(stream);
        device.SetMaterial(c.ambient, c.diffuse, c.specular, c.emissive, c.shininess);
        break;
    }
    case kGfxCmd_SetColor:
        device.SetColor(GfxStream::Read<GfxCmdColor>(stream).rgba);
        break;
    case kGfxCmd_SetViewport:
    case kGfxCmd_SetScissorRect:
    {
        const GfxCmdRect& c = GfxStream::Read<GfxCmdRect>(stream);
        if (identifier == kGfxCmd_SetViewport)
            device.SetViewport(c.x, c.y, c.width, c.height);
        else
            device.SetScissorRect(c.x, c.y, c.width, c.height);
        break;
    }
    case kGfxCmd_DisableScissor:
        device.DisableScissor();
        break;
    case kGfxCmd_SetTexture:
    {
        const GfxCmdSetTexture& c = GfxStream::Read<GfxCmdSetTexture>(stream);
        device.SetTexture(c.stage, c.unit, c.samplerUnit, ToTexture(c.texture), c.dimension, c.bias);
        break;
    }
    case kGfxCmd_SetTextureParams:
    {
        const GfxCmdSetTextureParams& c = GfxStream::Read<GfxCmdSetTextureParams>(stream);
        device.SetTextureParams(ToTexture(c.texture), c.dimension, c.filter, c.wrap, c.anisoLevel, c.hasMipMap != 0, c.flag != 0);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SetTextureTransform:
    {
        const GfxCmdTextureTransform& c = GfxStream::Read<GfxCmdTextureTransform>(stream);
        device.SetTextureTransform(c.unit, c.dimension, c.texGen, c.identity != 0, c.matrix);
        break;
    }
    case kGfxCmd_SetTextureName:
    {
        // The length counts the closing zero: "abc" arrives with length 4, and name[3] must be 0.
        // The command is copied because a second read from the stream follows.
        const GfxCmdTextureName c = GfxStream::Read<GfxCmdTextureName>(stream);
        const uint8_t* name = GfxStream::ReadUnaligned(stream, c.length > 0 ? uint32_t(c.length) : 0);
        // The text must end inside its own bytes; a damaged one is not passed on.
        if (name != nullptr && name[c.length - 1] == 0)
            device.SetTextureName(ToTexture(c.texture), reinterpret_cast<const char*>(name));
        break;
    }
    case kGfxCmd_SetShadersThreadable:
    {
        const GfxCmdShadersThreadable c = GfxStream::Read<GfxCmdShadersThreadable>(stream);
        const uint8_t* buffers[kShaderProgramStageCount] = {};
        // A stage with size below 1 wrote no bytes and keeps a null buffer. The loop runs before
        // the device is tested, because the bytes are in the stream whether or not the device can
        // use them.
        for (int i = 0; i < kShaderProgramStageCount; ++i)
            if (c.bufferSizes[i] >= 1)
                buffers[i] = GfxStream::ReadUnaligned(stream, uint32_t(c.bufferSizes[i]));
        if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
            threadable->SetShadersThreadable(nullptr, c.programs, c.params, buffers);
        break;
    }
    case kGfxCmd_SetRenderTargets:
    case kGfxCmd_SetRenderTargetsWithFlags:
    {
        const GfxCmdRenderTargets c = GfxStream::Read<GfxCmdRenderTargets>(stream);
        // The extra word follows the structure for the variant with flags. Reading it for the
        // plain command would swallow the start of the next command.
        uint32_t flags = identifier == kGfxCmd_SetRenderTargetsWithFlags ? GfxStream::ReadValue<uint32_t>(stream) : 0;
        // Clamped to 0 through 4 because colors has four entries; a count of 6 sets the first
        // four.
        int count = c.count < 0 ? 0 : c.count > 4 ? 4 : c.count;
        RenderSurfaceHandle colors[4] = {};
        for (int i = 0; i < count; ++i)
        {
            // A target without a real surface means the back buffer here, for colour and for depth
            // alike. Entries past count stay null.
            colors[i] = SurfaceOrNull(c.colors[i]);
            if (colors[i] == nullptr)
                colors[i] = device.GetBackBufferColorSurface();
        }
        RenderSurfaceHandle depth = SurfaceOrNull(c.depth);
        if (depth == nullptr)
            depth = device.GetBackBufferDepthSurface();
        if (identifier == kGfxCmd_SetRenderTargetsWithFlags)
            device.SetRenderTargetsWithFlags(count, colors, depth, c.mipLevel, c.face, flags);
        else
            device.SetRenderTargets(count, colors, depth, c.mipLevel, c.face);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UploadTexture2D:
    {
        const GfxCmdUploadTexture2D c = GfxStream::Read<GfxCmdUploadTexture2D>(stream);
        // A negative size becomes 0 before the conversion; otherwise -1 would turn into a request
        // for 4294967295 bytes.
        uint32_t size = c.dataSize > 0 ? uint32_t(c.dataSize) : 0;
        const uint8_t* data = ReadInlineData(size);
        device.UploadTexture2D(ToTexture(c.texture), c.dimension, data, int(size), c.width, c.height, c.format, c.mipCount, uint32_t(c.uploadFlags),
                               c.skipMipLevels, c.colorSpace);
        stream.ReadReleaseData();
        break;
    }
    // The texture call is made before the data is released, and the texture is gone for commands
    // played after this one.
    case kGfxCmd_DeleteTexture:
        device.DeleteTexture(ToTexture(GfxStream::ReadValue<uint64_t>(stream)));
        stream.ReadReleaseData();
        break;
    case kGfxCmd_BeginFrame:
        device.BeginFrame();
        break;
    case kGfxCmd_EndFrame:
        device.EndFrame();
        break;
    case kGfxCmd_PresentFrame:
    {
        const GfxCmdPresentFrame c = GfxStream::Read<GfxCmdPresentFrame>(stream);
        if (c.hasPresentRecord)
        {
            // The 40-byte record is stepped over and its contents are not used; its presence
            // decides between PresentFrame and PresentToScreen.
            stream.GetReadDataPointer(40, 4);
            device.PresentFrame();
        }
        else
            device.PresentToScreen();
        // The semaphore is signalled before the frame number is stored. A thread woken by it
        // cannot count on seeing this frame in m_LastPresentedFrame yet.
        if (c.signalPresent)
            m_PresentSemaphore.Signal();
        m_LastPresentedFrame.store(c.frame, std::memory_order_seq_cst);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_FinishRendering:
        device.FinishRendering();
        // Signalled after FinishRendering returns, so the waiting client resumes once the device
        // has finished.
        SignalDone();
        break;
    case kGfxCmd_InsertCPUFence:
        stream.ReadReleaseData();
        // The counter rises by one per fence command, after the commands before it were played.
        // The release order lets a thread that reads the new value with acquire also see what
        // those commands wrote. WaitForFence compares against this counter.
        m_FenceCounter.fetch_add(1, std::memory_order_release);
        break;
    case kGfxCmd_ImmediateVertex:
    case kGfxCmd_ImmediateNormal:
    case kGfxCmd_ImmediateTexCoordAll:
    {
        const GfxCmdVector3 c = GfxStream::Read<GfxCmdVector3>(stream);
        if (identifier == kGfxCmd_ImmediateVertex)
            device.ImmediateVertex(c.x, c.y, c.z);
        else if (identifier == kGfxCmd_ImmediateNormal)
            device.ImmediateNormal(c.x, c.y, c.z);
        else
            device.ImmediateTexCoordAll(c.x, c.y, c.z);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ImmediateColor:
    {
        const GfxCmdColor c = GfxStream::Read<GfxCmdColor>(stream);
        device.ImmediateColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ImmediateTexCoord:
    {
        const GfxCmdTexCoord c = GfxStream::Read<GfxCmdTexCoord>(stream);
        device.ImmediateTexCoord(c.unit, c.x, c.y, c.z);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ImmediateBegin:
        device.ImmediateBegin(GfxPrimitiveType(GfxStream::ReadValue<int32_t>(stream)));
        break;
    case kGfxCmd_ImmediateEnd:
        device.ImmediateEnd();
        stream.ReadReleaseData();
        break;
    case kGfxCmd_SetWireframe:
        device.SetWireframe(GfxStream::ReadValue<int32_t>(stream) != 0);
        break;
    // The signal goes out while the thread is still inside its loop and still holds the context.
    // Whoever needs the context afterwards has to wait for the thread itself to exit, as the
    // destructor does.
    case kGfxCmd_QuitWorker:
        m_Quit = true;
        SignalDone();
        break;
    case kGfxCmd_MakeContextCurrent:
        device.MakeContextCurrent();
        // Context and ownership move to the playing thread together, and the client is signalled
        // once both are in place.
        SetRealGfxDeviceThreadOwnership();
        m_OwnsContext = true;
        SignalDone();
        break;
    case kGfxCmd_ClearCurrentContext:
        device.ClearCurrentContext();
        m_OwnsContext = false;
        SignalDone();
        break;
    case kGfxCmd_InsertCustomMarker:
    case kGfxCmd_SetStereoTarget:
    case kGfxCmd_SetNativeRenderCount:
        // The value is read and dropped, since leaving it would make the next ReadCommand take it
        // for an identifier.
        GfxStream::ReadValue<int32_t>(stream); // no device here has a use for them
        break;
    case kGfxCmd_CreateBlendState:
        ReadCreateState<ClientBlendState>(stream, device);
        break;
    case kGfxCmd_CreateDepthState:
        ReadCreateState<ClientDepthState>(stream, device);
        break;
    case kGfxCmd_CreateStencilState:
        ReadCreateState<ClientStencilState>(stream, device);
        break;
    case kGfxCmd_CreateRasterState:
        ReadCreateState<ClientRasterState>(stream, device);
        break;
    case kGfxCmd_SetBlendState:
    {
        // The two values are read in separate statements. As arguments of one call their order
        // would be left to the compiler, and the record and the reference value could be swapped.
        const ClientBlendState* record = GfxStream::ReadValue<const ClientBlendState*>(stream);
        float alphaRef = GfxStream::ReadValue<float>(stream);
        device.SetBlendState(record->real, alphaRef);
        break;
    }
    case kGfxCmd_SetDepthState:
        device.SetDepthState(GfxStream::ReadValue<const ClientDepthState*>(stream)->real);
        break;
    case kGfxCmd_SetStencilState:
    {
        const ClientStencilState* record = GfxStream::ReadValue<const ClientStencilState*>(stream);
        int reference = GfxStream::ReadValue<int32_t>(stream);
        device.SetStencilState(record->real, reference);
        break;
    }
    case kGfxCmd_SetRasterState:
        device.SetRasterState(GfxStream::ReadValue<const ClientRasterState*>(stream)->real);
        break;
    case kGfxCmd_DisableLights:
        device.DisableLights(GfxStream::ReadValue<int32_t>(stream));
        break;
    case kGfxCmd_SetLight:
    {
        const GfxCmdLight c = GfxStream::Read<GfxCmdLight>(stream);
        device.SetLight(c.index, c.light);
        break;
    }
    case kGfxCmd_SetAmbient:
        device.SetAmbient(GfxStream::Read<GfxCmdColor>(stream).rgba);
        break;
    case kGfxCmd_EnableFog:
        device.EnableFog(GfxStream::Read<GfxFogParams>(stream));
        break;
    case kGfxCmd_DisableFog:
        device.DisableFog();
        break;
    // The holder stands for the buffer from the moment the client creates it, so commands naming
    // it can be queued before the real buffer exists. It is filled here, on the thread that has
    // the context.
    case kGfxCmd_CreateVBO:
        GfxStream::ReadValue<ClientVBOHolder*>(stream)->Set(device.CreateVBO());
        break;
    case kGfxCmd_DeleteVBO:
    {
        ClientVBOHolder* holder = GfxStream::ReadValue<ClientVBOHolder*>(stream);
        if (VBO* vbo = holder->Get())
            device.DeleteVBO(vbo);
        // The holder is freed by the worker, because commands queued earlier still point to it
        // until they are played. The client must not name it in any command after this one.
        delete holder;
        break;
    }
    case kGfxCmd_UpdateVertexData:
    {
        ClientVBOHolder* holder = GfxStream::ReadValue<ClientVBOHolder*>(stream);
        VertexBufferData data = GfxStream::Read<VertexBufferData>(stream);
        uint32_t size = data.bufferSize > 0 ? uint32_t(data.bufferSize) : 0;
        // The pointer in the command tells whether vertex bytes follow. Null means none were
        // written; otherwise it is replaced by the address of the inline bytes, which are consumed
        // even if the holder has no buffer.
        if (data.buffer != nullptr)
            data.buffer = const_cast<uint8_t*>(ReadInlineData(size));
        if (VBO* vbo = holder->Get())
            vbo->UpdateVertexData(data);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UpdateIndexData:
    {
        const GfxCmdIndexData c = GfxStream::Read<GfxCmdIndexData>(stream);
        uint32_t count = c.count > 0 ? uint32_t(c.count) : 0;
        IndexBufferData data;
        // Indices are 16 bits wide, so 36 of them take 72 bytes. The read stands before the buffer
        // test to keep the stream in step when there is no buffer.
        data.indices = reinterpret_cast<const uint16_t*>(ReadInlineData(count * 2));
        data.count = int(count);
        data.topologyBits = c.topologyBits;
        if (VBO* vbo = c.holder->Get())
            vbo->UpdateIndexData(data);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DrawVBO:
    {
        const GfxCmdDrawVBO& c = GfxStream::Read<GfxCmdDrawVBO>(stream);
        // A holder whose buffer was not created makes this draw a no-op; the payload has been read
        // either way.
        if (VBO* vbo = c.holder->Get())
            vbo->DrawVBO(c.channels, c.firstIndexByte, c.indexCount, GfxPrimitiveType(c.topology), c.firstVertex, c.vertexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SubmitDynamicChunk:
    {
        const GfxCmdDynamicChunk c = GfxStream::Read<GfxCmdDynamicChunk>(stream);
        void* vertices = nullptr;
        void* indices = nullptr;
        DynamicVBO& dynamic = device.GetDynamicVBO();
        // Memory is requested from the dynamic buffer first, so the stream's bytes can go straight
        // into it. With no indices the device gets a null index pointer.
        bool ok = dynamic.GetChunk(c.channelMask, c.vertexCount, c.indexCount, DynamicVBORenderMode(c.renderMode), &vertices,
                                   c.indexCount != 0 ? &indices : nullptr);
        // If no chunk could be had, the target is null and the bytes are read and thrown away.
        // Four vertices with a stride of 24 take 96 bytes, and six indices take another 12.
        GfxStream::ReadStreamedBlock(stream, ok ? vertices : nullptr, c.vertexCount * c.stride);
        if (c.indexCount != 0)
            GfxStream::ReadStreamedBlock(stream, ok ? indices : nullptr, c.indexCount * 2);
        // Released with the full counts, and just when GetChunk succeeded, since otherwise there
        // is nothing to give back.
        if (ok)
            dynamic.ReleaseChunk(c.vertexCount, c.indexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DrawChunk:
        device.GetDynamicVBO().DrawChunk(GfxStream::Read<ChannelAssigns>(stream));
        stream.ReadReleaseData();
        break;
    case kGfxCmd_ResetFrameStats:
        device.ResetFrameStats();
        break;
    case kGfxCmd_BeginFrameStats:
        device.BeginFrameStats();
        // Kept as the starting point for EndFrameStats, because the stream's wait time is a
        // running total, not a value per frame.
        m_WaitAtFrameStart = stream.GetReaderWaitTime();
        break;
    case kGfxCmd_EndFrameStats:
    {
        device.EndFrameStats();
        // The time spent waiting for the client is not time spent rendering.
        double waited = stream.GetReaderWaitTime() - m_WaitAtFrameStart;
        // The wait is taken off by adding a negative time: a total of 2.0 at the start and 2.5 at
        // the end adds -0.5 to the frame.
        device.GetStats().AddRenderThreadFrameTime(-float(waited));
        break;
    }
    case kGfxCmd_GetFrameStats:
    case kGfxCmd_SaveFrameStats:
        device.GetFrameStats(); // keeps the frame's counters as the saved set
        break;
    case kGfxCmd_SnapshotFrameStats:
    {
        // Taken on the thread that plays commands, so the device's live counters are not read from
        // the client's thread. The lock pairs with GetStatsSnapshot.
        Mutex::AutoLock lock(m_StatsMutex);
        GfxDeviceStats::CopyDrawStats(m_StatsSnapshot, device.GetStats());
        break;
    }
    case kGfxCmd_CreateRenderColorSurface:
    {
        ClientRenderSurface* record = GfxStream::ReadValue<ClientRenderSurface*>(stream);
        const GfxCmdColorSurface c = GfxStream::Read<GfxCmdColorSurface>(stream);
        // The result is stored in the client's record, possibly as null, which is why later cases
        // test the real surface and not just the record.
        record->real = device.CreateRenderColorSurface(ToTexture(c.texture), c.width, c.height, c.samples, c.depth, c.dimension, c.format, c.flags);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateRenderDepthSurface:
    {
        ClientRenderSurface* record = GfxStream::ReadValue<ClientRenderSurface*>(stream);
        const GfxCmdDepthSurface c = GfxStream::Read<GfxCmdDepthSurface>(stream);
        record->real = device.CreateRenderDepthSurface(ToTexture(c.texture), c.width, c.height, c.samples, c.dimension, c.depthFormat, c.flags);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DestroyRenderSurface:
    {
        ClientRenderSurface* record = GfxStream::ReadValue<ClientRenderSurface*>(stream);
        RenderSurfaceHandle handle = record->real;
        if (handle != nullptr)
            device.DestroyRenderSurface(handle);
        // The record goes after the surface and is deleted even if no real surface was made. No
        // later command may refer to it.
        delete record;
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DiscardContents:
    {
        RenderSurfaceHandle handle = GfxStream::ReadValue<ClientRenderSurface*>(stream)->real;
        if (handle != nullptr)
            device.DiscardContents(handle);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ResolveColorSurface:
    {
        ClientRenderSurface* source = GfxStream::ReadValue<ClientRenderSurface*>(stream);
        ClientRenderSurface* destination = GfxStream::ReadValue<ClientRenderSurface*>(stream);
        // Missing surfaces are passed on as null here and are not replaced by the back buffer,
        // unlike in the render target commands.
        device.ResolveColorSurface(SurfaceOrNull(source), SurfaceOrNull(destination));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        const GfxCmdSurfacePair c = GfxStream::Read<GfxCmdSurfacePair>(stream);
        device.ResolveDepthIntoTexture(SurfaceOrNull(c.color), SurfaceOrNull(c.depth));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_SetSurfaceFlags:
    {
        const GfxCmdSurfaceFlags c = GfxStream::Read<GfxCmdSurfaceFlags>(stream);
        // A surface that is missing or has no real object is skipped without a message.
        if (RenderSurfaceHandle handle = SurfaceOrNull(c.surface))
            device.SetSurfaceFlags(handle, c.flags, c.keepFlags);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        const GfxCmdUploadSubData2D c = GfxStream::Read<GfxCmdUploadSubData2D>(stream);
        uint32_t size = c.dataSize > 0 ? uint32_t(c.dataSize) : 0;
        const uint8_t* data = ReadInlineData(size);
        device.UploadTextureSubData2D(ToTexture(c.texture), data, int(size), c.mipLevel, c.x, c.y, c.width, c.height, c.format, c.colorSpace);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UploadTextureCube:
    case kGfxCmd_UploadTexture3D:
    {
        const GfxCmdUploadVolume c = GfxStream::Read<GfxCmdUploadVolume>(stream);
        uint32_t size = c.dataSize > 0 ? uint32_t(c.dataSize) : 0;
        const uint8_t* data = ReadInlineData(size);
        // Both commands carry six words, but the order of their meaning differs: the unsigned one
        // is word 4 for a cube and word 5 for a volume. A change here has to be made where the
        // words are written as well.
        const int32_t* v = c.values;
        if (identifier == kGfxCmd_UploadTextureCube)
            device.UploadTextureCube(ToTexture(c.texture), data, int(size), v[0], v[1], v[2], v[3], uint32_t(v[4]), v[5]);
        else
            device.UploadTexture3D(ToTexture(c.texture), data, int(size), v[0], v[1], v[2], v[3], v[4], uint32_t(v[5]));
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CaptureScreenshot:
    {
        const GfxCmdCaptureScreenshot c = GfxStream::Read<GfxCmdCaptureScreenshot>(stream);
        *c.result = device.CaptureScreenshot(c.left, c.bottom, c.width, c.height, c.pixels) ? 1 : 0;
        stream.ReadReleaseData();
        // The result and the pixels are written through the client's pointers, so the client must
        // keep that memory alive until this signal and not read it earlier.
        SignalDone();
        break;
    }
    case kGfxCmd_GrabIntoRenderTexture:
    {
        const GfxCmdGrab c = GfxStream::Read<GfxCmdGrab>(stream);
        device.GrabIntoRenderTexture(SurfaceOrNull(c.color), SurfaceOrNull(c.depth), c.x, c.y, c.width, c.height);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_HandleInvalidState:
    {
        uint8_t* result = GfxStream::ReadValue<uint8_t*>(stream);
        *result = device.HandleInvalidState() ? 1 : 0;
        // Same hand-over as for the screenshot: the result is stored first, then the waiting
        // client is woken.
        SignalDone();
        break;
    }
    case kGfxCmd_BeginProfileEvent:
        device.BeginProfileEvent(GfxStream::ReadValue<const char*>(stream));
        // The stream holds the address of the name, not its text. The client waits for this
        // signal, so the text stays valid during the device call.
        SignalDone();
        break;
    case kGfxCmd_CreateGpuProgram:
    {
        const GfxCmdCreateGpuProgram c = GfxStream::Read<GfxCmdCreateGpuProgram>(stream);
        *c.result = device.CreateGpuProgram(c.source, *c.output);
        stream.ReadReleaseData();
        // Makes the writes to the result and the output complete, in the order other threads see
        // them, before the signal sends the client to read them.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        SignalDone();
        break;
    }
    case kGfxCmd_DestroyGpuProgramParameters:
        device.DestroyGpuProgramParameters(GfxStream::ReadValue<GpuProgramParameters*>(stream));
        break;
    case kGfxCmd_AddConstantBuffer:
    {
        // Read into a local first so the identifier is taken before the second value; two reads
        // inside one argument list have no fixed order.
        int id = GfxStream::ReadValue<int32_t>(stream);
        device.AddConstantBuffer(id, GfxStream::ReadValue<int32_t>(stream));
        break;
    }
    case kGfxCmd_DrawCustomIndexed:
    {
        const GfxCmdCustomIndexed c = GfxStream::Read<GfxCmdCustomIndexed>(stream);
        // The indices are gathered in m_Temporary to give the buffer one continuous array. They
        // are consumed even when the holder has no buffer.
        m_Temporary.resize_uninitialized(size_t(c.indexCount) * 2);
        GfxStream::ReadStreamedBlock(stream, m_Temporary.data(), c.indexCount * 2);
        if (VBO* vbo = c.holder->Get())
            vbo->DrawCustomIndexed(c.channels, reinterpret_cast<const uint16_t*>(m_Temporary.data()), c.indexCount, GfxPrimitiveType(c.topology),
                                   c.vertexRangeBegin, c.vertexRangeEnd, c.drawVertexCount);
        break;
    }
    case kGfxCmd_RecreateBuffers:
        if (VBO* vbo = GfxStream::ReadValue<ClientVBOHolder*>(stream)->Get())
            vbo->Recreate();
        break;
    case kGfxCmd_WriteVertexStream:
    {
        // This has to be a copy, because the release on the next line comes before the fields are
        // used. The value field is the number of bytes that follow.
        const GfxCmdStreamWrite c = GfxStream::Read<GfxCmdStreamWrite>(stream);
        stream.ReadReleaseData();
        VBO* vbo = c.holder->Get();
        VertexStreamData mapped;
        uint8_t* target = nullptr;
        if (vbo != nullptr && device.IsValidState())
        {
            if (vbo->MapVertexStream(mapped, c.stream))
                target = mapped.buffer;
            else
                ErrorString("Failed to map vertex stream!");
        }
        // A failed map still consumes the bytes, so the stream stays in step.
        GfxStream::ReadStreamedBlock(stream, target, c.value);
        // Unmapped only after a successful map, and after the bytes have been written into the
        // mapped memory.
        if (target != nullptr)
            vbo->UnmapVertexStream(c.stream);
        break;
    }
    case kGfxCmd_SetVertexStreamMode:
    {
        const GfxCmdStreamWrite c = GfxStream::Read<GfxCmdStreamWrite>(stream);
        // The same structure serves three commands, and here its value is a mode and not a byte
        // count.
        if (VBO* vbo = c.holder->Get())
            vbo->SetVertexStreamMode(c.stream, VertexStreamMode(c.value));
        break;
    }
    case kGfxCmd_SetIndicesDynamic:
    {
        const GfxCmdStreamWrite c = GfxStream::Read<GfxCmdStreamWrite>(stream);
        // Here the stream field is an on/off flag, not a stream number.
        if (VBO* vbo = c.holder->Get())
            vbo->SetIndicesDynamic(c.stream != 0);
        break;
    }
    case kGfxCmd_SyncBuffers:
        GfxStream::ReadValue<ClientVBOHolder*>(stream); // the buffers here need no syncing
        break;
    case kGfxCmd_BeginStaticBatching:
    {
        // The channels are read in their own statement so they are sure to come before the
        // topology word.
        const ChannelAssigns channels = GfxStream::Read<ChannelAssigns>(stream);
        device.BeginStaticBatching(channels, GfxPrimitiveType(GfxStream::ReadValue<int32_t>(stream)));
        break;
    }
    case kGfxCmd_StaticBatchMesh:
    {
        const GfxCmdStaticBatchMesh c = GfxStream::Read<GfxCmdStaticBatchMesh>(stream);
        // The indices are passed by address and no index bytes are read from the stream, so the
        // memory must stay valid until this command is played.
        device.StaticBatchMesh(c.firstVertex, c.vertexCount, c.indices, c.firstIndexByte, c.indexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_EndStaticBatching:
    {
        const GfxCmdEndStaticBatching c = GfxStream::Read<GfxCmdEndStaticBatching>(stream);
        Matrix4x4f matrix;
        memcpy(matrix.m_Data, c.matrix, sizeof(c.matrix));
        if (VBO* vbo = c.holder->Get())
            device.EndStaticBatching(*vbo, matrix, c.transformType, c.sourceChannels);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_EndDynamicBatching:
        device.EndDynamicBatching(GfxStream::ReadValue<int32_t>(stream));
        stream.ReadReleaseData();
        break;
    case kGfxCmd_AddBatchingStats:
    {
        const GfxCmdVector3 c = GfxStream::Read<GfxCmdVector3>(stream);
        int32_t values[3];
        // Three integers travel in the bytes of a structure meant for coordinates. Copying the 12
        // bytes keeps them exact, where converting x, y and z as numbers would change them.
        memcpy(values, &c, sizeof(values));
        device.AddBatchingStats(values[0], values[1], values[2]);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DeleteGPUSkinningInfo:
        device.DeleteGPUSkinningInfo(GfxStream::ReadValue<GPUSkinningInfo*>(stream));
        break;
    case kGfxCmd_ClearRandomWriteTargets:
        break;
    case kGfxCmd_DrawProcedural:
        // Three words are read and dropped so the following command starts in the right place.
        for (int i = 0; i < 3; ++i)
            GfxStream::ReadValue<int32_t>(stream); // no device here draws procedurally
        break;
    case kGfxCmd_SetRandomWriteTargetTexture:
    case kGfxCmd_SetRandomWriteTargetBuffer:
        // The order is the 32-bit value and then the 64-bit one; they are read separately because
        // their sizes differ.
        GfxStream::ReadValue<int32_t>(stream);
        GfxStream::ReadValue<uint64_t>(stream); // no device here has random-write targets
        break;
    case kGfxCmd_SetThreadableFlag:
    {
        // Read before the device is tested, so a device without this interface still consumes the
        // word.
        int value = GfxStream::ReadValue<int32_t>(stream);
        if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
            threadable->SetWorkerThreadFlag(value != 0);
        break;
    }
    case kGfxCmd_CreateTextureCombiners:
    {
        ClientTextureCombiners* record = GfxStream::ReadValue<ClientTextureCombiners*>(stream);
        const GfxCmdCombinerCount c = GfxStream::Read<GfxCmdCombinerCount>(stream);
        record->real = device.CreateTextureCombiners(c.count, record->stages, nullptr);
        break;
    }
    case kGfxCmd_DeleteTextureCombiners:
    {
        ClientTextureCombiners* record = GfxStream::ReadValue<ClientTextureCombiners*>(stream);
        // The combiners may not have been created, and then there is nothing for the device to
        // delete; the record is freed in both cases.
        if (record->real != nullptr)
            device.DeleteTextureCombiners(record->real);
        delete record;
        break;
    }
    case kGfxCmd_SetTextureCombinersThreadable:
    {
        const ClientTextureCombiners* record = GfxStream::ReadValue<const ClientTextureCombiners*>(stream);
        // The number of entries comes from the record and not from the stream, so the record's
        // count must not change between writing and playing this command.
        uint32_t count = record->count > 0 ? uint32_t(record->count) : 0;
        // Bindings come first, then colours, with different alignment, so the two reads cannot be
        // swapped. Both are read before the tests below, which may skip the device call.
        const void* bindings = count > 0 ? stream.GetReadDataPointer(count * sizeof(TextureBinding), 8) : nullptr;
        const void* colors = count > 0 ? stream.GetReadDataPointer(count * sizeof(Vector4f), 4) : nullptr;
        GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device);
        if (record->real != nullptr && threadable != nullptr)
            threadable->SetTextureCombinersThreadable(record->real, static_cast<const TextureBinding*>(bindings), static_cast<const Vector4f*>(colors));
        break;
    }
    case kGfxCmd_SetMaterialProperties:
    {
        const GfxCmdMaterialCounts c = GfxStream::Read<GfxCmdMaterialCounts>(stream);
        MaterialPropertyBlockData block;
        // Negative counts are treated as 0, and with 0 the matching array is neither read nor set
        // in the block.
        block.propertyCount = c.propertyCount > 0 ? c.propertyCount : 0;
        block.valueCount = c.valueCount > 0 ? c.valueCount : 0;
        // The block points into the stream and copies nothing. Records come before values, and
        // five values take 20 bytes. The device call below therefore has to follow at once, before
        // any other read.
        if (block.propertyCount > 0)
            block.properties = static_cast<const MaterialPropertyRecord*>(stream.GetReadDataPointer(uint32_t(block.propertyCount) * sizeof(MaterialPropertyRecord), 4));
        if (block.valueCount > 0)
            block.values = static_cast<const float*>(stream.GetReadDataPointer(uint32_t(block.valueCount) * 4, 4));
        device.SetMaterialProperties(block);
        break;
    }
    case kGfxCmd_CreateShaderParameters:
    {
        const GfxCmdCreateShaderParameters c = GfxStream::Read<GfxCmdCreateShaderParameters>(stream);
        GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device);
        *c.result = threadable != nullptr ? threadable->CreateShaderParameters(c.stage, c.fogMode) : nullptr;
        // A device without the threadable interface answers null, but the client is signalled all
        // the same, since it waits in both cases.
        SignalDone();
        break;
    }
    case kGfxCmd_GetTextureFormatCaps:
    {
        const GfxCmdTextureFormatCaps c = GfxStream::Read<GfxCmdTextureFormatCaps>(stream);
        // Both start as false, so the client gets a defined answer even for a format for which the
        // device sets nothing.
        bool supported = false, filterable = false;
        device.GetTextureFormatCaps(c.format, supported, filterable);
        *c.supported = supported;
        *c.filterable = filterable;
        stream.ReadReleaseData();
        SignalDone();
        break;
    }
    case kGfxCmd_UpdateTextureFromBuffer:
    {
        const GfxCmdSetTexture c = GfxStream::Read<GfxCmdSetTexture>(stream); // 32 bytes; the data size is its fifth word
        int32_t words[8];
        memcpy(words, &c, sizeof(words));
        if (words[5] > 0)
            ReadInlineData(uint32_t(words[5]));
        device.UpdateTextureFromBuffer();
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_ReadbackImage:
    {
        const GfxCmdReadbackImage c = GfxStream::Read<GfxCmdReadbackImage>(stream);
        *c.result = device.ReadbackImage(*c.image, c.left, c.bottom, c.width, c.height, c.destX, c.destY) ? 1 : 0;
        // The image and the result belong to the client and are written before this signal, so
        // both must stay alive until then.
        SignalDone();
        break;
    }
    case kGfxCmd_BeginDynamicBatching:
    {
        const GfxCmdBeginDynamicBatching c = GfxStream::Read<GfxCmdBeginDynamicBatching>(stream);
        device.BeginDynamicBatching(c.channels, c.channelMask, c.maxVertices, c.maxIndices, GfxPrimitiveType(c.topology));
        break;
    }
    case kGfxCmd_DynamicBatchMesh:
    {
        // The matrix is inside the command, but the vertices and indices are passed as the command
        // holds them, with no inline bytes. Their memory has to last until this point.
        const GfxCmdDynamicBatchMesh& c = GfxStream::Read<GfxCmdDynamicBatchMesh>(stream);
        Matrix4x4f matrix;
        memcpy(matrix.m_Data, c.matrix, sizeof(c.matrix));
        device.DynamicBatchMesh(matrix, c.vertices, c.firstVertex, c.vertexCount, c.indices, c.firstIndexByte, c.indexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_DynamicBatchVertices:
    {
        const GfxCmdDynamicBatchVertices& c = GfxStream::Read<GfxCmdDynamicBatchVertices>(stream);
        Matrix4x4f matrix;
        memcpy(matrix.m_Data, c.matrix, sizeof(c.matrix));
        device.DynamicBatchVertices(matrix, c.vertices, c.vertexCount, c.indices, c.indexCount);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_BeginSkinning:
        device.BeginSkinning(GfxStream::ReadValue<int32_t>(stream));
        break;
    case kGfxCmd_SkinMesh:
    {
        // Copied because the stream data is released before the fields are used. The destination
        // buffer is looked up now, not when the command was written, so its create command must
        // come earlier in the stream.
        const GfxCmdSkinMesh c = GfxStream::Read<GfxCmdSkinMesh>(stream);
        stream.ReadReleaseData();
        // The device maps the destination, runs the job and frees the bone buffer at EndSkinning
        // (at once when the buffer cannot be mapped).
        device.SkinMesh(*c.info, c.destination != nullptr ? c.destination->Get() : nullptr);
        break;
    }
    case kGfxCmd_EndSkinning:
        device.EndSkinning();
        break;
    case kGfxCmd_SkinOnGPU:
    {
        GPUSkinningInfo* info = GfxStream::ReadValue<GPUSkinningInfo*>(stream);
        ClientVBOHolder* destination = GfxStream::ReadValue<ClientVBOHolder*>(stream);
        // The flag is a single byte without padding, hence the unaligned read.
        bool last = *GfxStream::ReadUnaligned(stream, 1) != 0;
        if (info != nullptr)
        {
            // The destination is resolved at play time, when the holder has been filled by its
            // create command. With a null info all three values have been read and nothing is
            // skinned.
            info->SetDestinationVBO(destination != nullptr ? destination->Get() : nullptr);
            device.SkinOnGPU(info, last);
        }
        break;
    }
    case kGfxCmd_UpdateSkinSourceData:
    {
        GPUSkinningInfo* info = GfxStream::ReadValue<GPUSkinningInfo*>(stream);
        const void* vertices = GfxStream::ReadValue<const void*>(stream);
        const void* skin = GfxStream::ReadValue<const void*>(stream);
        // One unpadded byte after two addresses. The vertex and skin data stay in the client's
        // memory and are not copied into the stream.
        bool dirty = *GfxStream::ReadUnaligned(stream, 1) != 0;
        device.UpdateSkinSourceData(info, vertices, skin, dirty);
        break;
    }
    case kGfxCmd_UpdateSkinBonePoses:
    {
        GPUSkinningInfo* info = GfxStream::ReadValue<GPUSkinningInfo*>(stream);
        int count = GfxStream::ReadValue<int32_t>(stream);
        // A pose is 64 bytes, 16 floats of 4 bytes, so 3 poses take 192. With a count of 0 or less
        // nothing is read and the device gets a null pointer.
        const void* poses = count > 0 ? stream.GetReadDataPointer(uint32_t(count) * 64, 4) : nullptr;
        device.UpdateSkinBonePoses(info, count, static_cast<const Matrix4x4f*>(poses));
        break;
    }
    case kGfxCmd_SetComputeBufferData:
    {
        uint64_t handle = GfxStream::ReadValue<uint64_t>(stream);
        // Sent as 64 bits and narrowed to 32, so one command can carry less than 4 GB.
        uint32_t size = uint32_t(GfxStream::ReadValue<uint64_t>(stream));
        m_Temporary.resize_uninitialized(size);
        // The block is collected in m_Temporary, which gives the device one continuous array; it
        // is overwritten by the next command that uses the same buffer.
        GfxStream::ReadStreamedBlock(stream, m_Temporary.data(), size);
        device.SetComputeBufferData(int(handle), m_Temporary.data(), size);
        break;
    }
    case kGfxCmd_GetComputeBufferData:
        for (int i = 0; i < 3; ++i)
            GfxStream::ReadValue<uint64_t>(stream); // no device here keeps compute data to read back
        stream.ReadReleaseData();
        // There is nothing to return, but the signal is still needed, or the client would wait
        // without end.
        SignalDone();
        break;
    case kGfxCmd_CopyComputeBufferCount:
    {
        // Source and destination are both 64-bit values, so swapping these reads would go
        // unnoticed by the stream and copy in the wrong direction.
        uint64_t source = GfxStream::ReadValue<uint64_t>(stream);
        uint64_t destination = GfxStream::ReadValue<uint64_t>(stream);
        device.CopyComputeBufferCount(int(source), int(destination), GfxStream::ReadValue<uint32_t>(stream));
        break;
    }
    case kGfxCmd_CreateComputeProgram:
    {
        ClientComputeProgram* holder = GfxStream::ReadValue<ClientComputeProgram*>(stream);
        uint32_t size = uint32_t(GfxStream::ReadValue<uint64_t>(stream));
        m_Temporary.resize_uninitialized(size);
        GfxStream::ReadStreamedBlock(stream, m_Temporary.data(), size);
        // The holder is filled here so that the dispatch and destroy commands, queued later, can
        // name the program before it exists.
        holder->program = device.CreateComputeProgram(m_Temporary.data(), size);
        break;
    }
    case kGfxCmd_DestroyComputeProgram:
    {
        ClientComputeProgram* holder = GfxStream::ReadValue<ClientComputeProgram*>(stream);
        if (holder != nullptr)
        {
            // The device drops the program before the holder that names it is freed; a null holder
            // is ignored.
            device.DestroyComputeProgram(holder->program);
            delete holder;
        }
        break;
    }
    case kGfxCmd_CreateComputeConstantBuffers:
    case kGfxCmd_DestroyComputeConstantBuffers:
    {
        int count = GfxStream::ReadValue<int32_t>(stream);
        if (!ReadComputeCount(identifier, count))
            break;
        ClientConstantBuffer* holders[kMaxComputeEntries] = {};
        int sizes[kMaxComputeEntries] = {};
        uint64_t handles[kMaxComputeEntries] = {};
        for (int i = 0; i < count; ++i)
        {
            holders[i] = GfxStream::ReadValue<ClientConstantBuffer*>(stream);
            // Sizes and handles are copied out for both commands. A null holder keeps its place in
            // the list with 0 for both, so the indices still match.
            sizes[i] = holders[i] != nullptr ? holders[i]->size : 0;
            handles[i] = holders[i] != nullptr ? holders[i]->handle : 0;
        }
        if (identifier == kGfxCmd_CreateComputeConstantBuffers)
        {
            // Handles left over in the holders must not reach the create call as if they were
            // results; an entry the device does not fill stays 0.
            memset(handles, 0, sizeof(handles));
            device.CreateComputeConstantBuffers(count, sizes, handles);
            for (int i = 0; i < count; ++i)
                if (holders[i] != nullptr)
                    holders[i]->handle = handles[i];
        }
        else
        {
            // The holders can go before the device call because their handles were copied in the
            // loop above. Deleting a null holder does nothing.
            for (int i = 0; i < count; ++i)
                delete holders[i];
            device.DestroyComputeConstantBuffers(count, handles);
        }
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UpdateComputeConstantBuffers:
    {
        // No device here runs compute work: the values are consumed in step.
        int count = GfxStream::ReadValue<int32_t>(stream);
        GfxStream::ReadValue<int32_t>(stream); // mask
        if (!ReadComputeCount(identifier, count))
            break;
        for (int i = 0; i < count; ++i)
        {
            // An entry is one address and three words. They are read in the order they were
            // written, since the address is 64 bits wide and the words are 32.
            GfxStream::ReadValue<ClientConstantBuffer*>(stream);
            for (int k = 0; k < 3; ++k)
                GfxStream::ReadValue<int32_t>(stream);
        }
        uint32_t size = uint32_t(GfxStream::ReadValue<uint64_t>(stream));
        // A null target makes the stream step over the block without storing it.
        GfxStream::ReadStreamedBlock(stream, nullptr, size);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_UpdateComputeResources:
    {
        // Four lists: {64-bit, int}, {int}, {64-bit, int}, {64-bit, 64-bit, int}.
        static const int kWide[4] = {1, 0, 1, 2};
        // kWide gives the number of 64-bit values in front of the closing int. For list 3 it is 2,
        // so one entry is two 64-bit values and an int, while list 1 has just the int.
        for (int list = 0; list < 4; ++list)
        {
            int count = GfxStream::ReadValue<int32_t>(stream);
            if (!ReadComputeCount(identifier, count))
                break;
            for (int i = 0; i < count; ++i)
            {
                for (int k = 0; k < kWide[list]; ++k)
                    GfxStream::ReadValue<uint64_t>(stream);
                GfxStream::ReadValue<int32_t>(stream);
            }
        }
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmd_CreateComputeBuffer:
    {
        uint64_t handle = GfxStream::ReadValue<uint64_t>(stream);
        int64_t count = GfxStream::ReadValue<int64_t>(stream);
        int64_t stride = GfxStream::ReadValue<int64_t>(stream);
        // The earlier values sit in locals and one read is left as an argument, so the order of
        // the four reads is fixed.
        device.CreateComputeBuffer(int(handle), count, stride, GfxStream::ReadValue<uint32_t>(stream));
        break;
    }
    case kGfxCmd_DestroyComputeBuffer:
        device.DestroyComputeBuffer(int(GfxStream::ReadValue<uint64_t>(stream)));
        break;
    case kGfxCmd_DispatchComputeProgram:
        GfxStream::ReadValue<ClientComputeProgram*>(stream);
        for (int i = 0; i < 3; ++i)
            GfxStream::ReadValue<int32_t>(stream); // no device here dispatches compute work
        break;
    case kGfxCmd_DrawProceduralIndirect:
    {
        // Topology, buffer and the last word are read in this order; the first two need locals
        // because argument order is not fixed in C++.
        int topology = GfxStream::ReadValue<int32_t>(stream);
        uint64_t buffer = GfxStream::ReadValue<uint64_t>(stream);
        device.DrawProceduralIndirect(GfxPrimitiveType(topology), buffer, GfxStream::ReadValue<uint32_t>(stream));
        break;
    }
    case kGfxCmd_CallDisplayList:
    {
        ThreadedDisplayList* list = GfxStream::ReadValue<ThreadedDisplayList*>(stream);
        if (list == nullptr)
            break;
        // The values for this play lie in the calling stream, right behind the list's address.
        // They have to be taken before BeginDisplayList makes the list's own bytes current.
        list->GetData().ReadPatchValues(stream);
        stream.ReadReleaseData();
        // A call from the main stream brings the play's reference with it; a call recorded in
        // a list is played many times, so each play takes its own.
        if (m_Depth > 0)
            list->AddRef();
        // Past the nesting limit the values are consumed, so the stream stays in step, and
        // the list is not played; its play's reference is dropped here instead.
        if (m_Depth >= m_SlotCount)
        {
            ErrorString(FormatString("Display list not played: lists may call lists only %d levels deep", m_SlotCount));
            GfxDisplayList::Release(list);
            break;
        }
        // Returns to the caller's loop with the list as current stream. The list's commands are
        // played one by one by the following calls, until its end command restores this stream.
        BeginDisplayList(list);
        break;
    }
    case kGfxCmd_EndDisplayList:
        EndDisplayList();
        break;
    case kGfxCmd_ReadDeviceCaps:
    {
        uint32_t chunk = GfxStream::ReadValue<uint32_t>(stream);
        // One word for the count plus the chunk rounded up to 4 bytes: a chunk of 10 gives (10 +
        // 7) & ~3 = 16, which is 4 + 12.
        uint32_t region = (chunk + 7) & ~3u;
        // The reply region is the client's: the worker writes its answer into the stream itself.
        int32_t* reply = static_cast<int32_t*>(const_cast<void*>(stream.GetReadDataPointer(region, 4)));
        if (reply != nullptr)
        {
            // The smaller of the client's room and the size of the capabilities, so neither the
            // reply nor the source is overrun.
            uint32_t copied = chunk < GetDeviceCapsByteCount() ? chunk : GetDeviceCapsByteCount();
            if (copied > region - 4)
                copied = region - 4;
            // The bytes go behind the first word, which is kept for the count.
            memcpy(reply + 1, GetDeviceCapsBytes(GetGraphicsCaps()), copied);
            // The count is stored last and atomically, so a client that sees it in the first word
            // also finds the bytes behind it complete.
            std::atomic_ref<int32_t>(*reply).store(int32_t(copied), std::memory_order_seq_cst);
            SignalDone();
        }
        stream.ReadReleaseData();
        break;
    }
    default:
        // Commands not replayed yet on this device, and identifiers without a handler: no
        // payload is read for them.
        ReportUnhandled(identifier);
        break;
    }
    // Stored after the switch, also for unhandled commands, so during a command the value still
    // names the one before it, as ReportUnhandled expects.
    SetLastGfxCommand(identifier);
}
