// The device command stream: items written by the client side and replayed by the worker on
// the recording device, in one thread over a growable stream and across threads over a ring.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// A finished stream written into a growable buffer and replayed command by command.
struct RecordedStream
{
    // Replay hands the reader the writer's buffer and its size at that moment, so commands must be
    // written before the call, and the writer has to outlive the reading.
    StreamRingBuffer writer;
    StreamRingBuffer reader;
    RecordingGfxDevice device;
    RecordedStream() { writer.Create(StreamRingBuffer::kModeGrowable, 0); }

    // Each call builds a fresh worker and starts again at the first command, while device keeps
    // its record of earlier calls, so counts add up over several replays. The argument must not
    // exceed the number of commands written.
    void Replay(int commands)
    {
        reader.CreateFromMemory(writer.GetBuffer(), writer.GetCurrentSize());
        GfxDeviceWorker worker(4, &reader);
        worker.SetRealDevice(&device, false);
        for (int i = 0; i < commands; ++i)
            worker.RunGfxWorkerCommand();
    }
};
} // namespace

TEST(GfxCommandStream, IdentifiersWithoutHandlerAreReportedOnceAndBecomeTheLastCommand)
{
    for (int32_t identifier : {10002, 10000, 10200})
    {
        RecordedStream s;
        GfxStream::WriteCommand(s.writer, kGfxCmd_DisableScissor);
        GfxStream::WriteCommand(s.writer, identifier);
        GfxStream::WriteCommand(s.writer, kGfxCmd_InvalidateState);
        ConsoleCapture console;
        s.Replay(2);
        // The report names the command that ran before, DisableScissor with the number 10027. It
        // therefore has to be made before the unknown identifier is stored as the last command,
        // which is checked further down.
        std::string expected = "Gfx command not handled: " + std::to_string(identifier) + " (Last command: 10027)";
        int reports = 0;
        for (const std::string& chunk : console.Chunks())
            reports += chunk.find("Gfx command not handled") != std::string::npos;
        EXPECT_EQ(reports, 1) << identifier;
        EXPECT_TRUE(console.Contains(expected)) << console.Text();
        EXPECT_EQ(GetLastGfxCommand(), identifier);
        // No payload was read for it: the next identifier is still in step.
        s.Replay(3);
        // The first replay ended after two commands, so the single InvalidateState comes from the
        // second. Had the unknown identifier taken any payload, the worker would have read the
        // wrong bytes as the next command.
        EXPECT_EQ(s.device.CountCalls("InvalidateState"), 1);
    }
    EXPECT_FALSE(IsGfxCommandHandled(10096));
    EXPECT_TRUE(IsGfxCommandHandled(10163));
    EXPECT_STREQ(GetGfxCommandName(10155), "ReadDeviceCaps");
}

TEST(GfxCommandStream, EmptyTextureNameAlignsTheNextIdentifier)
{
    RecordedStream s;
    GfxStream::WriteCommand(s.writer, kGfxCmd_SetTextureName);
    GfxCmdTextureName c = {7, 1, 0};
    GfxStream::Write(s.writer, c);
    // An empty name still travels as one byte, its terminator.
    GfxStream::WriteUnaligned(s.writer, "", 1);
    // The second 4 is padding that brings the 16-byte record to an offset of 8. The stream now
    // ends at 25, which is no place for an identifier.
    EXPECT_EQ(s.writer.GetCurrentSize(), 4u + 4u + 16u + 1u);
    GfxStream::WriteCommand(s.writer, kGfxCmd_DisableScissor);
    // The identifier is moved up from 25 to 28 and ends at 32. The reader has to skip the same
    // three bytes after the name, or DisableScissor would not be recognised.
    EXPECT_EQ(s.writer.GetCurrentSize(), 32u);
    s.Replay(2);
    ASSERT_EQ(s.device.CountCalls("SetTextureName"), 1);
    EXPECT_EQ(s.device.CallsNamed("SetTextureName")[0], "SetTextureName(7, )");
    EXPECT_EQ(s.device.CountCalls("DisableScissor"), 1);
}

TEST(GfxCommandStream, ShadersWithNoValuesPassSixNullBuffers)
{
    struct ThreadableSpy : RecordingGfxDevice
    {
        // Starts at -1 so that a call that never arrived differs from one that passed no null
        // buffer.
        int nullBuffers = -1;
        void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                                  const GpuProgramParameters* const params[kShaderProgramStageCount],
                                  const uint8_t* const buffers[kShaderProgramStageCount]) override
        {
            nullBuffers = 0;
            for (int i = 0; i < kShaderProgramStageCount; ++i)
                nullBuffers += buffers[i] == nullptr;
            RecordingGfxDevice::SetShadersThreadable(channels, programs, params, buffers);
        }
    };
    StreamRingBuffer writer, reader;
    writer.Create(StreamRingBuffer::kModeGrowable, 0);
    GfxStream::WriteCommand(writer, kGfxCmd_SetShadersThreadable);
    GfxCmdShadersThreadable c = {};
    GfxStream::Write(writer, c);
    GfxStream::WriteCommand(writer, kGfxCmd_SetShadersThreadable);
    // Gives stage 2 three bytes while the other sizes stay zero. A size of zero must reach the
    // device as a null pointer, not as a pointer to whatever follows in the stream, so the count
    // drops from 6 to 5.
    c.bufferSizes[2] = 3;
    GfxStream::Write(writer, c);
    GfxStream::WriteUnaligned(writer, "abc", 3);
    GfxStream::WriteCommand(writer, kGfxCmd_DisableScissor);
    // The first command ends at 128, the second record at 256 and its three bytes at 259. One byte
    // of padding puts the last identifier at 260, and the total is 264.
    EXPECT_EQ(writer.GetCurrentSize(), 8u + 120u + 8u + 120u + 3u + 1u + 4u);
    reader.CreateFromMemory(writer.GetBuffer(), writer.GetCurrentSize());
    ThreadableSpy device;
    GfxDeviceWorker worker(4, &reader);
    worker.SetRealDevice(&device, false);
    worker.RunGfxWorkerCommand();
    EXPECT_EQ(device.nullBuffers, 6);
    worker.RunGfxWorkerCommand();
    EXPECT_EQ(device.nullBuffers, 5);
    worker.RunGfxWorkerCommand();
    EXPECT_EQ(device.CountCalls("DisableScissor"), 1);
}

TEST(GfxCommandStream, UploadOfHalfTheStreamGoesInlineAndOneByteMoreStreams)
{
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 64 * 1024);
    // Exactly half of the 64 KB ring still goes inline; the comparison is strict, so 32769 bytes
    // is the first size to be streamed.
    EXPECT_FALSE(GfxStream::InlineDataIsStreamed(ring, 32 * 1024, true));
    EXPECT_TRUE(GfxStream::InlineDataIsStreamed(ring, 32 * 1024 + 1, true));
    EXPECT_FALSE(GfxStream::InlineDataIsStreamed(ring, 32 * 1024 + 1, false)); // a list being recorded
}

TEST(GfxCommandStream, NullColourRecordBindsTheBackBuffer)
{
    RecordedStream s;
    ClientRenderSurface target;
    RenderSurfaceBase realSurface;
    // Set by hand because no create command runs in this stream; the worker passes on the real
    // surface found in the record.
    target.real = &realSurface;
    GfxStream::WriteCommand(s.writer, kGfxCmd_SetRenderTargets);
    GfxCmdRenderTargets c = {};
    c.colors[0] = nullptr;
    c.colors[1] = &target;
    c.count = 2;
    GfxStream::Write(s.writer, c);
    s.Replay(1);
    ASSERT_EQ(s.device.CountCalls("SetRenderTargets"), 1);
    EXPECT_EQ(s.device.GetActiveRenderColorSurface(0), s.device.GetBackBufferColorSurface());
}

// The client's side of the caps exchange, over a ring read by a worker thread.
TEST(GfxCommandStream, ReadDeviceCapsAnswersAllBytesInOneRound)
{
    StreamRingBuffer ring;
    ring.Create(StreamRingBuffer::kModeThreadedRing, 64 * 1024);
    RecordingGfxDevice device;
    GfxDeviceWorker worker(4, &ring);
    worker.SetRealDevice(&device, false);
    ASSERT_TRUE(worker.StartThread());

    const uint32_t chunk = 16384;
    GfxStream::WriteCommand(ring, kGfxCmd_ReadDeviceCaps);
    GfxStream::Write<uint32_t>(ring, chunk);
    // Room for a length word and the chunk behind it: (16384 + 7) & ~3 = 16388 = 4 + 16384. The
    // worker writes its answer into this space in the ring, so no second channel is needed.
    int32_t* reply = static_cast<int32_t*>(ring.GetWriteDataPointer((chunk + 7) & ~3u, 4));
    // The marker has to be in place before the submit, since afterwards the worker may write the
    // length at any moment. Both sides touch this word from different threads, hence the atomic
    // access.
    std::atomic_ref<int32_t>(*reply).store(-1);
    ring.WriteSubmitData();
    // The reply may be read only after this wait; before it, the caps bytes could be half written.
    worker.WaitForDone();
    int32_t length = std::atomic_ref<int32_t>(*reply).load();
    EXPECT_EQ(uint32_t(length), GetDeviceCapsByteCount());
    EXPECT_LE(GetDeviceCapsByteCount(), uint32_t(kGfxDeviceCapsBytes));
    // reply + 1 steps over the length word to the first caps byte.
    EXPECT_EQ(memcmp(reply + 1, GetDeviceCapsBytes(GetGraphicsCaps()), GetDeviceCapsByteCount()), 0);

    // The thread uses ring, device and worker, which are locals of this test, so it has to be told
    // to quit and be waited for before they go out of scope.
    GfxStream::WriteCommand(ring, kGfxCmd_QuitWorker);
    ring.WriteSubmitData();
    worker.WaitForDone();
}

// Data for a target that refuses it is still consumed, so the next command is read in step.
TEST(GfxCommandStream, RefusedDataIsConsumed)
{
    RecordedStream s;
    std::vector<uint8_t> bytes(5000, 0xAB);
    ClientVBOHolder noBuffer; // its CreateVBO never ran
    GfxStream::WriteCommand(s.writer, kGfxCmd_WriteVertexStream);
    GfxStream::Write(s.writer, GfxCmdStreamWrite{&noBuffer, 0, uint32_t(bytes.size())});
    GfxStream::WriteStreamedBlock(s.writer, bytes.data(), uint32_t(bytes.size()));
    GfxStream::WriteCommand(s.writer, kGfxCmd_SubmitDynamicChunk);
    GfxStream::Write(s.writer, GfxCmdDynamicChunk{1, 12, 100, 6, 0});
    // 100 vertices of 12 bytes make the 1200 here, and 6 indices of two bytes the 12 in the next
    // block.
    GfxStream::WriteStreamedBlock(s.writer, bytes.data(), 1200);
    GfxStream::WriteStreamedBlock(s.writer, bytes.data(), 12);
    GfxStream::WriteCommand(s.writer, kGfxCmd_DisableScissor);
    // Nothing has run yet, so setting this after the writes still makes the chunk fail during the
    // replay.
    static_cast<NullDynamicVBO&>(s.device.GetDynamicVBO()).SetFailChunks(true);
    s.Replay(3);
    EXPECT_EQ(s.device.CountCalls("DisableScissor"), 1);
    // The reader must stand exactly at the end of what was written, which proves that both refused
    // payloads were read through to their last byte.
    EXPECT_EQ(s.reader.GetReaderRecord().position, s.writer.GetCurrentSize());
}

// Records that travel by pointer receive what the real device made for them.
TEST(GfxCommandStream, CreatedObjectsArriveInTheClientsRecords)
{
    RecordedStream s;
    ClientBlendState blend;
    ClientDepthState depth;
    // Made with new because the destroy command deletes the record during the replay. The pointer
    // must not be used after that, while blend and depth live on the stack and can be inspected.
    ClientRenderSurface* surface = new ClientRenderSurface;
    GfxStream::WriteCommand(s.writer, kGfxCmd_CreateBlendState);
    GfxStream::Write(s.writer, &blend);
    GfxStream::WriteCommand(s.writer, kGfxCmd_CreateDepthState);
    GfxStream::Write(s.writer, &depth);
    GfxStream::WriteCommand(s.writer, kGfxCmd_SetBlendState);
    // The record is named here before its real state exists. That works because the worker looks
    // up real when it reaches this command, after the create command earlier in the stream has
    // filled it.
    GfxStream::Write(s.writer, &blend);
    GfxStream::Write(s.writer, 0.5f);
    GfxStream::WriteCommand(s.writer, kGfxCmd_CreateRenderColorSurface);
    GfxStream::Write(s.writer, surface);
    GfxCmdColorSurface c = {};
    c.width = c.height = 16;
    GfxStream::Write(s.writer, c);
    GfxStream::WriteCommand(s.writer, kGfxCmd_DestroyRenderSurface); // frees the record too
    GfxStream::Write(s.writer, surface);
    s.Replay(5);
    EXPECT_NE(blend.real, nullptr);
    EXPECT_NE(depth.real, nullptr);
    EXPECT_EQ(s.device.GetCurrentBlendState(), blend.real);
    EXPECT_EQ(s.device.CountCalls("DestroyRenderSurface"), 1);
}
