// The device worker: display-list nesting and plays, fences, quitting, buffers made through
// their holders, on the recording device; the threaded cases run a real worker thread.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// A list recorded from commands written by fill, closed by its EndDisplayList.
template<class Fill> ThreadedDisplayList* RecordList(Fill fill, const DynamicArray<DisplayListPatch> (&patches)[kPatchKindCount])
{
    // The end command goes in after whatever fill wrote, so fill must not write one itself. It is
    // what takes the worker back to the calling stream, so a list without it would run off its
    // bytes.
    StreamRingBuffer recording;
    recording.Create(StreamRingBuffer::kModeGrowable, 0);
    fill(recording);
    GfxStream::WriteCommand(recording, kGfxCmd_EndDisplayList);
    return new ThreadedDisplayList(recording.GetBuffer(), recording.GetCurrentSize(), patches);
}

// Writes 20 bytes: a 4-byte identifier, then four 4-byte integers. When this is the first command
// of a list, x therefore sits at byte 4, the offset the patches below use.
void WriteViewport(StreamRingBuffer& s, int x)
{
    GfxStream::WriteCommand(s, kGfxCmd_SetViewport);
    GfxStream::Write(s, GfxCmdRect{x, 0, 10, 10});
}

// Single-threaded playback: a test writes all its commands to writer, then makes reader over the
// finished bytes and hands that to a worker. The reader must come last, because it takes the
// buffer's address and size as they are at that moment and a growable buffer may move.
struct Replayer
{
    StreamRingBuffer writer;
    StreamRingBuffer reader;
    RecordingGfxDevice device;
    Replayer() { writer.Create(StreamRingBuffer::kModeGrowable, 0); }
    // Runs the main stream's commands, and the lists they call, to the end.
    void Run(GfxDeviceWorker& worker)
    {
        // Depth is tested first because inside a list the current stream is the list's own, and
        // its position says nothing about the main stream. Only at depth 0 does reaching the
        // written size mean the end.
        while (worker.GetDisplayListDepth() > 0 || worker.GetCurrentStream().GetReaderRecord().position < writer.GetCurrentSize())
            worker.RunGfxWorkerCommand();
    }
};
const DynamicArray<DisplayListPatch> kNoPatches[kPatchKindCount];
} // namespace

TEST(GfxDeviceWorkerLists, NestedListsReturnToTheOuterStreamThenTheMainOne)
{
    Replayer r;
    ThreadedDisplayList* inner = RecordList([](StreamRingBuffer& s) { WriteViewport(s, 2); }, kNoPatches);
    ThreadedDisplayList* outer = RecordList(
        [&](StreamRingBuffer& s) {
            WriteViewport(s, 1);
            // With a stream and no worker, Call records the call instead of playing it, so the
            // inner list runs between viewports 1 and 3 when the outer one is played.
            inner->Call(&s, nullptr);
            WriteViewport(s, 3);
        },
        kNoPatches);
    // The recorded call holds only an address, so the outer list takes a reference that keeps the
    // inner one alive for as long as it can be called.
    outer->AdoptCalledList(inner);
    outer->Call(&r.writer, nullptr);
    WriteViewport(r.writer, 4);
    // A list without patches sends only its identifier and address.
    EXPECT_EQ(r.writer.GetCurrentSize(), 16u + 4u + 16u);

    r.reader.CreateFromMemory(r.writer.GetBuffer(), r.writer.GetCurrentSize());
    GfxDeviceWorker worker(4, &r.reader);
    worker.SetRealDevice(&r.device, false);
    r.Run(worker);
    EXPECT_EQ(r.device.CallsNamed("SetViewport"),
              (std::vector<std::string>{"SetViewport(1, 0, 10, 10)", "SetViewport(2, 0, 10, 10)", "SetViewport(3, 0, 10, 10)",
                                        "SetViewport(4, 0, 10, 10)"}));
    EXPECT_EQ(worker.GetDisplayListDepth(), 0);
    EXPECT_EQ(&worker.GetCurrentStream(), &r.reader);
    // Each play's reference was dropped at its end: the owner's and the outer list's remain.
    EXPECT_EQ(inner->GetRefCount(), 2);
    EXPECT_EQ(outer->GetRefCount(), 1);
    // This takes the inner list from two references to one. It stays valid until the outer list,
    // which holds the last one, goes.
    GfxDisplayList::Release(inner);
    GfxDisplayList::Release(outer); // and with it the inner one
}

TEST(GfxDeviceWorkerLists, ReleasedWithTwoPlaysQueuedLivesUntilTheSecondEnds)
{
    Replayer r;
    // A patch moves four raw bytes, whatever their type. The viewport's x is an integer, so the
    // tests copy integer bits into this float instead of assigning a number.
    float value = 5.0f;
    DynamicArray<DisplayListPatch> patches[kPatchKindCount];
    // The patch rewrites the viewport's x (4 bytes after the identifier).
    patches[kPatchFloat].push_back(DisplayListPatch{1, &value, 4});
    ThreadedDisplayList* list = RecordList([](StreamRingBuffer& s) { WriteViewport(s, 0); }, patches);
    int asInt = 7;
    memcpy(&value, &asInt, 4);
    // Call puts the value of this moment into the stream, so changing it to 8 afterwards leaves
    // the first play at 7. That lets two queued plays of one list differ.
    list->Call(&r.writer, nullptr);
    asInt = 8;
    memcpy(&value, &asInt, 4);
    list->Call(&r.writer, nullptr);
    GfxDisplayList::Release(list); // the owner lets go; two plays still hold it
    EXPECT_EQ(list->GetRefCount(), 2);

    r.reader.CreateFromMemory(r.writer.GetBuffer(), r.writer.GetCurrentSize());
    GfxDeviceWorker worker(4, &r.reader);
    worker.SetRealDevice(&r.device, false);
    for (int i = 0; i < 2; ++i) // the first play: call, viewport, end
        worker.RunGfxWorkerCommand();
    EXPECT_EQ(r.device.CallsNamed("SetViewport"), std::vector<std::string>{"SetViewport(7, 0, 10, 10)"});
    r.Run(worker); // the second play deletes it at its end
    // Only the device's log is read from here on. The list's last reference went with the second
    // play, so its count can no longer be asked for.
    EXPECT_EQ(r.device.CallsNamed("SetViewport").back(), "SetViewport(8, 0, 10, 10)");
}

TEST(GfxDeviceWorkerLists, ACallPastFourLevelsIsReportedAndTheStreamStaysInStep)
{
    Replayer r;
    float value = 0.0f;
    DynamicArray<DisplayListPatch> patches[kPatchKindCount];
    // A patched list has its value sent along with each call. A refused call must still read past
    // that value, or the worker would take it for the next command.
    patches[kPatchFloat].push_back(DisplayListPatch{1, &value, 4});
    // Slot 0 stays null so that an index equals the nesting level, from 1 for the list the main
    // stream calls to 5 for the one too deep.
    ThreadedDisplayList* level[6] = {};
    level[5] = RecordList([](StreamRingBuffer& s) { WriteViewport(s, 5); }, patches);
    // Built from the inside out, since recording level i needs the finished list i + 1 to call.
    // Each call comes before the level's own viewport, so that viewport also shows that the worker
    // came back correctly from the deeper level.
    for (int i = 4; i >= 1; --i)
    {
        level[i] = RecordList([&](StreamRingBuffer& s) { level[i + 1]->Call(&s, nullptr); WriteViewport(s, i); }, patches);
        level[i]->AdoptCalledList(level[i + 1]);
    }
    level[1]->Call(&r.writer, nullptr);
    WriteViewport(r.writer, 9);

    r.reader.CreateFromMemory(r.writer.GetBuffer(), r.writer.GetCurrentSize());
    GfxDeviceWorker worker(4, &r.reader);
    worker.SetRealDevice(&r.device, false);
    ConsoleCapture console;
    r.Run(worker);
    EXPECT_TRUE(console.Contains("Display list not played")) << console.Text();
    // Lists 1 to 4 played (their viewports patched to 0), the fifth did not, the main stream went on.
    EXPECT_EQ(r.device.CountCalls("SetViewport"), 5);
    EXPECT_EQ(r.device.CallsNamed("SetViewport").back(), "SetViewport(9, 0, 10, 10)");
    // No play holds a reference any more: the owners' and the calling lists' remain.
    EXPECT_EQ(level[5]->GetRefCount(), 2);
    EXPECT_EQ(level[1]->GetRefCount(), 1);
    // Lists 5 to 2 each drop from two references to one, held by their caller. Releasing list 1
    // last then frees the whole chain, one level after another.
    for (int i = 5; i >= 2; --i)
        GfxDisplayList::Release(level[i]);
    GfxDisplayList::Release(level[1]);
}

TEST(GfxDeviceWorkerLists, PlayedDirectlyWithoutThreadPatchesInPlace)
{
    StreamRingBuffer main;
    main.Create(StreamRingBuffer::kModeGrowable, 0);
    RecordingGfxDevice device;
    GfxDeviceWorker worker(4, &main);
    worker.SetRealDevice(&device, false);
    int x = 3;
    DynamicArray<DisplayListPatch> patches[kPatchKindCount];
    patches[kPatchFloat].push_back(DisplayListPatch{1, &x, 4});
    ThreadedDisplayList* list = RecordList([](StreamRingBuffer& s) { WriteViewport(s, 0); }, patches);
    // Without a stream the worker plays the list before Call returns, reading x directly: 3 now
    // and 6 at the next call. The main stream stays empty and is current again afterwards.
    list->Call(nullptr, &worker);
    x = 6;
    list->Call(nullptr, &worker);
    EXPECT_EQ(device.CallsNamed("SetViewport"), (std::vector<std::string>{"SetViewport(3, 0, 10, 10)", "SetViewport(6, 0, 10, 10)"}));
    EXPECT_EQ(worker.GetDisplayListDepth(), 0);
    EXPECT_EQ(&worker.GetCurrentStream(), &main);
    EXPECT_EQ(list->GetRefCount(), 1);
    GfxDisplayList::Release(list);
}

// ---- On a worker thread ----
namespace
{
// Owns the ring, the recording device and a running worker. The test thread writes to the ring and
// the worker thread reads it. The worker is deleted before the members it uses, either by Quit or
// by the destructor.
struct ThreadedWorker
{
    StreamRingBuffer ring;
    RecordingGfxDevice device;
    GfxDeviceWorker* worker;
    explicit ThreadedWorker(uint32_t size = 64 * 1024)
    {
        ring.Create(StreamRingBuffer::kModeThreadedRing, size);
        worker = new GfxDeviceWorker(4, &ring);
        // The device is set before the thread starts, so the thread has one from its first
        // command.
        worker->SetRealDevice(&device, false);
        EXPECT_TRUE(worker->StartThread());
    }
    void Quit()
    {
        // The order matters: the quit command has to be written and submitted before the wait, and
        // the worker may be deleted only once the wait is over. Clearing the pointer keeps the
        // destructor from quitting a second time.
        GfxStream::WriteCommand(ring, kGfxCmd_QuitWorker);
        ring.WriteSubmitData();
        worker->WaitForDone();
        delete worker;
        worker = nullptr;
    }
    ~ThreadedWorker()
    {
        if (worker != nullptr)
            Quit();
    }
};
} // namespace

TEST(GfxDeviceWorkerThread, FencesPassInOrderAndCommandsAfterQuitAreNeverRead)
{
    ThreadedWorker t;
    // Each fence command raises the counter by one, so after three of them a wait for 3 can end.
    for (int i = 0; i < 3; ++i)
        GfxStream::WriteCommand(t.ring, kGfxCmd_InsertCPUFence);
    t.ring.WriteSubmitData();
    t.worker->WaitForFence(3);
    EXPECT_GE(t.worker->GetFenceCounter(), 3u);
    t.worker->WaitForFence(2); // passed: returns at once

    GfxStream::WriteCommand(t.ring, kGfxCmd_QuitWorker);
    // Submitted together with the quit command, so it is already in the ring when the worker
    // stops. A count of 0 shows that the worker stopped at the quit and did not drain the rest.
    GfxStream::WriteCommand(t.ring, kGfxCmd_DisableScissor);
    t.ring.WriteSubmitData();
    t.worker->WaitForDone();
    delete t.worker;
    // Quit was written by hand here, so the pointer is cleared to stop the destructor from writing
    // to a worker that is gone.
    t.worker = nullptr;
    EXPECT_EQ(t.device.CountCalls("DisableScissor"), 0);
}

TEST(GfxDeviceWorkerThread, BuffersAreMadeThroughTheirHoldersAndUploadsStreamThroughASmallRing)
{
    ThreadedWorker t(64 * 1024);
    // The buffer does not exist when the command is written; the worker creates it later and puts
    // it in the holder. The writing thread can thus name the buffer in further commands without
    // waiting.
    ClientVBOHolder* holder = new ClientVBOHolder;
    GfxStream::WriteCommand(t.ring, kGfxCmd_CreateVBO);
    GfxStream::Write(t.ring, holder);
    // A texture larger than half the ring streams; its bytes arrive whole.
    std::vector<uint8_t> pixels(40 * 1024);
    // A varying pattern, repeating only every 256 bytes, so that a piece lost or misplaced while
    // streaming is likely to show in the comparison.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    GfxCmdUploadTexture2D upload = {};
    upload.texture = 3;
    upload.dataSize = int32_t(pixels.size());
    upload.width = upload.height = 8;
    GfxStream::WriteCommand(t.ring, kGfxCmd_UploadTexture2D);
    GfxStream::Write(t.ring, upload);
    GfxStream::WriteInlineData(t.ring, pixels.data(), uint32_t(pixels.size()), true);
    GfxStream::WriteCommand(t.ring, kGfxCmd_FinishRendering);
    t.ring.WriteSubmitData();
    // The holder and the recorded upload are written on the worker thread, so they are read only
    // after this wait.
    t.worker->WaitForDone();
    EXPECT_NE(holder->Get(), nullptr);
    ASSERT_EQ(t.device.uploadedTexture2DData.size(), 1u);
    EXPECT_EQ(t.device.uploadedTexture2DData[0], pixels);

    GfxStream::WriteCommand(t.ring, kGfxCmd_DeleteVBO);
    GfxStream::Write(t.ring, holder);
    // Quits explicitly so that the delete command has run before the count is read.
    t.Quit();
    EXPECT_EQ(t.device.CountCalls("DeleteVBO"), 1);
}

TEST(GfxDeviceWorkerThread, DynamicChunksTravelWithTheirBytesAndOverfullReleasesAreRefused)
{
    ThreadedWorker t;
    StreamRingBuffer* current = &t.ring;
    // Takes the address of the stream pointer, not the stream itself, so current must outlive this
    // object.
    ThreadedDynamicVBO dynamic(&current);
    const uint32_t mask = 1u << kShaderChannelVertex;
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(dynamic.GetChunk(mask, 3, 3, kDrawIndexedTriangles, &vertices, &indices));
    float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    memcpy(vertices, positions, sizeof(positions));
    uint16_t triangle[3] = {0, 1, 2};
    memcpy(indices, triangle, sizeof(triangle));
    dynamic.ReleaseChunk(3, 3);
    dynamic.DrawChunk(ChannelAssigns());

    // More than the chunk was asked for: refused, nothing written, nothing drawn.
    ASSERT_TRUE(dynamic.GetChunk(mask, 3, 3, kDrawIndexedTriangles, &vertices, &indices));
    ConsoleCapture console;
    // Taken after GetChunk, so the comparison covers just the refused release and the draw that
    // follows it. Four vertices exceed the three asked for, and the position must not move by a
    // single byte.
    const uint32_t before = t.ring.GetWriterRecord().position;
    dynamic.ReleaseChunk(4, 3);
    dynamic.DrawChunk(ChannelAssigns());
    EXPECT_EQ(t.ring.GetWriterRecord().position, before);
    EXPECT_TRUE(console.Contains("ReleaseChunk")) << console.Text();

    GfxStream::WriteCommand(t.ring, kGfxCmd_FinishRendering);
    t.ring.WriteSubmitData();
    t.worker->WaitForDone();
    // Still holds the first triangle, 9 floats or 36 bytes, because the refused chunk never
    // reached the device.
    RecordingDynamicVBO& real = t.device.GetRecordingDynamicVBO();
    ASSERT_EQ(real.lastDrawnVertices.size(), sizeof(positions));
    EXPECT_EQ(memcmp(real.lastDrawnVertices.data(), positions, sizeof(positions)), 0);
    EXPECT_EQ(real.lastDrawnIndices, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(GfxDeviceWorkerThread, StartMakesTheRealDeviceAndDestructionDestroysIt)
{
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 64 * 1024);
    {
        GfxDeviceWorker worker(4, &ring);
        EXPECT_EQ(StartGfxDeviceWorker(worker, kGfxRendererNone, true, 0), nullptr); // no real device for that code
        EXPECT_FALSE(worker.IsThreaded());
    }
    // Static because a member function of a local class cannot use the enclosing function's
    // automatic variables. It is reset below since it keeps its value if the test runs again in
    // one process.
    static bool s_Destroyed;
    struct Device : RecordingGfxDevice
    {
        ~Device() override { s_Destroyed = true; }
    };
    s_Destroyed = false;
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, []() -> GfxDevice* { return new Device(); });
    GfxDeviceWorker* worker = new GfxDeviceWorker(4, &ring);
    GfxDevice* device = StartGfxDeviceWorker(*worker, kGfxRendererOpenGLES30, true, 0);
    // The factory table outlives the test, so the entry is taken out as soon as the device is
    // made.
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(&GetRealGfxDevice(), device);
    EXPECT_TRUE(worker->IsThreaded());
    GfxStream::WriteCommand(ring, kGfxCmd_DisableScissor);
    GfxStream::WriteCommand(ring, kGfxCmd_QuitWorker);
    ring.WriteSubmitData();
    worker->WaitForDone();
    // Must come before the delete, which destroys the device along with the worker.
    EXPECT_EQ(static_cast<RecordingGfxDevice*>(device)->CountCalls("DisableScissor"), 1);
    delete worker;
    EXPECT_TRUE(s_Destroyed);
}
