// The recording client in front of the recording device: the factory's client path, cached
// state, resources, frames and fences, and display-list recording; threaded cases run the
// worker's thread.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Strings/StringUtility.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/TextureTestSupport.h"

using Tintforge::VectorVal;

namespace
{
// Runs a client device over a recording real device and compares two things: what the client
// answers from its own cached state, and which calls, with which arguments, reached the real
// device. The fixture registers the recording device, makes the client through the factory and
// clears the registrations again. In threaded mode calls go through a ring stream to the worker,
// so real calls are counted after a drain; in non-threaded mode they arrive at once. Recording
// tests repeat their body in both modes. The last test builds a client by hand and plays the
// stream's other end itself.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search goes on one character after the start of the last match, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A client the factory makes over a recording device registered for renderer 11.
class ClientTest : public testing::Test
{
protected:
    // Both registrations have to be in place before Make, which asks the factory for the device.
    // No device is made here, so a test can choose its own flags, stream size and memory.
    void SetUp() override
    {
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, []() -> GfxDevice* { return new RecordingGfxDevice(); });
        InstallGfxDeviceClient();
    }
    // Runs after tests that have already destroyed their device, and after the one that never
    // makes one through the factory. The factories and the threading mode outlive a test, so they
    // are put back here; a leftover mode or client factory would change what the next test's
    // CreateGfxDevice returns.
    void TearDown() override
    {
        DestroyGfxDevice();
        RegisterGfxDeviceClientFactory(nullptr);
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // Makes the device through the public factory and returns it as a client. The capture takes
    // the creation message off the console and proves that the client path was taken. The checks
    // are EXPECT because gtest's ASSERT macros need a function that returns void.
    GfxDeviceClient& Make(int flags, int size = 0, void* memory = nullptr)
    {
        ConsoleCapture quiet;
        GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES30, flags, size, memory);
        EXPECT_TRUE(quiet.Contains("GfxDevice: creating device client; threaded=")) << quiet.Text();
        // The dynamic cast tells the two outcomes apart: it gives null if the factory handed out
        // the recording device itself instead of a client in front of it.
        m_Client = dynamic_cast<GfxDeviceClient*>(device);
        EXPECT_NE(nullptr, m_Client);
        EXPECT_EQ(device, GetGfxDevicePtr());
        return *m_Client;
    }
    // The static cast relies on SetUp's factory making a RecordingGfxDevice. With a threaded
    // client the worker adds to the call list, so call Drain before reading it.
    RecordingGfxDevice& Real() { return *static_cast<RecordingGfxDevice*>(m_Client->GetRealDevice()); }
    // Calls of the real device that read exactly so.
    int Calls(const std::string& line) { return int(std::count(Real().Calls().begin(), Real().Calls().end(), line)); }
    // Everything written so far has been replayed once this returns.
    void Drain() { m_Client->FinishRendering(); }

    // Set by Make and valid until DestroyGfxDevice; tests that make several devices in a row get a
    // new value from each Make.
    GfxDeviceClient* m_Client = nullptr;
};

TEST_F(ClientTest, FactoryPathsStreamsAndModes)
{
    {
        GfxDeviceClient& client = Make(kGfxCreateThreaded);
        // A requested size of 0 selects the default stream size, 8388608 bytes, which is 8 * 1024
        // * 1024.
        EXPECT_EQ(uint32_t(8388608), client.GetMainStream().GetBufferSize());
        EXPECT_EQ(kGfxThreadingModeThreaded, GetGfxThreadingMode());
        EXPECT_TRUE(client.GetWorker()->IsThreaded());
        EXPECT_EQ(Real().GetRenderer(), client.GetRenderer());
        DestroyGfxDevice();
    }
    {
        // The stream's two position records, then its data, in the caller's block.
        std::vector<uint8_t> block(40 + 65536);
        // The block is declared before the client and must outlive it, since the stream lives
        // inside it; the device is therefore destroyed at the end of this scope, before the vector
        // goes.
        GfxDeviceClient& client = Make(kGfxCreateThreaded, 65536, block.data());
        const uint8_t* data = static_cast<const uint8_t*>(client.GetMainStream().GetBuffer());
        // The data begins somewhere inside the block rather than at its start, because the
        // position records come first; so the test checks a range, not equality.
        EXPECT_TRUE(data >= block.data() && data < block.data() + block.size());
        client.SetViewport(1, 2, 3, 4);
        Drain();
        EXPECT_EQ(1, Calls("SetViewport(1, 2, 3, 4)"));
        DestroyGfxDevice();
    }
    {
        GfxDeviceClient& client = Make(0);
        // Flags of 0 still give a client with a worker object, but one without a thread. That is a
        // mode of its own, distinct from direct, and calls need no drain before they are counted.
        EXPECT_EQ(kGfxThreadingModeNonThreaded, GetGfxThreadingMode());
        EXPECT_FALSE(client.GetWorker()->IsThreaded());
        client.SetViewport(5, 6, 7, 8); // straight to the real device
        EXPECT_EQ(1, Calls("SetViewport(5, 6, 7, 8)"));
        DestroyGfxDevice();
    }
    // A renderer without a device: nothing, and the mode back to direct.
    ConsoleCapture console;
    // No factory is registered for this renderer, so creation fails after threaded mode was asked
    // for. The mode must not stay at threaded when there is no device behind it.
    EXPECT_EQ(nullptr, CreateGfxDevice(kGfxRendererNone, kGfxCreateThreaded, 0, nullptr));
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    EXPECT_EQ(nullptr, GetGfxDevicePtr());
    // Without worker and not threaded nothing would ever reach a device.
    EXPECT_EQ(nullptr, CreateGfxDevice(kGfxRendererOpenGLES30, kGfxCreateNoWorker, 0, nullptr));
    EXPECT_TRUE(console.Contains("a client without worker that is not threaded"));
}

TEST_F(ClientTest, NestedHandOversGiveTheDeviceBackOnlyAtTheOuterEnd)
{
    GfxDeviceClient& client = Make(kGfxCreateThreaded);
    // Takes the device over from the worker. The calls nest: two makes here need two clears, and
    // the first clear leaves this thread in charge.
    client.MakeContextCurrent();
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_EQ(&Real(), &GetRealGfxDevice()); // this thread holds it now
    client.MakeContextCurrent();
    client.SetViewport(9, 9, 9, 9); // called on this thread, no worker involved
    // Read without a drain: while this thread holds the device, the call has already been made
    // when SetViewport returns.
    EXPECT_EQ(1, Calls("SetViewport(9, 9, 9, 9)"));
    client.ClearCurrentContext();
    EXPECT_FALSE(client.IsSerializing());
    client.ClearCurrentContext();
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_EQ(&client, &GetRealGfxDevice()); // the worker's again: this thread gets the client
}

TEST_F(ClientTest, QueriesAnswerFromTheCacheWithoutTheWorker)
{
    GfxDeviceClient& client = Make(kGfxCreateThreaded);
    Matrix4x4f world, view;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(0, 0, -5));
    // The world goes in before the view on purpose. Setting the view afterwards must throw the (1,
    // 2, 3) translation away; in the other order the world would survive and the checks below
    // would fail.
    client.SetWorldMatrix(world);
    client.SetViewMatrix(view);
    // The view resets the world; world-view is then the view.
    Matrix4x4f worldView;
    client.GetWorldViewMatrix(worldView);
    EXPECT_EQ(0, memcmp(worldView.m_Data, view.m_Data, sizeof(worldView.m_Data)));
    // 64 bytes are the matrix's 16 floats of 4 bytes each.
    EXPECT_EQ(0, memcmp(client.GetWorldMatrix().m_Data, Matrix4x4f::identity.m_Data, 64));
    client.SetScissorRect(1, 2, 30, 40);
    // Disabling the scissor clears the enabled flag and keeps the rectangle, so the width of 30
    // can still be read back.
    client.DisableScissor();
    int rect[4];
    client.GetScissorRect(rect);
    EXPECT_FALSE(client.IsScissorEnabled());
    EXPECT_EQ(30, rect[2]);
    // Texture generation of mode 3 on unit 1 needs positions while no vertex program is active.
    client.SetTextureTransform(1, 2, 3, true, nullptr);
    EXPECT_TRUE(client.IsPositionRequiredForTexGen(1));
    EXPECT_TRUE(client.IsPositionRequiredForTexGenAny());
    EXPECT_FALSE(client.IsNormalRequiredForTexGen(1));
    // A light outside 0..7 touches neither the cache nor the stream.
    GfxVertexLight light;
    light.color = ColorRGBA(1, 0, 0, 1);
    for (int index : {8, -1})
        client.SetLight(index, light);
    client.SetLight(2, light);
    // Light colours lie one after another from kShaderVecLightColor0, so light 2 is at offset 2,
    // and its red of 1 is the vector's x. The value is read before any drain, which shows that it
    // comes from the client's side.
    EXPECT_EQ(1.0f, client.GetBuiltinParamValues().vectors[kShaderVecLightColor0 + 2].x);
    Drain();
    // Three SetLight calls were made, with indices 8, -1 and 2, and one arrives.
    EXPECT_EQ(1, Real().CountCalls("SetLight"));
}

TEST_F(ClientTest, StatesAreMadeOncePerDescriptionAndReachTheWorkersRecord)
{
    GfxDeviceClient& client = Make(kGfxCreateThreaded);
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    // Equal descriptions share one state: the second request returns the same pointer, and the
    // real device sees a single creation.
    DeviceBlendState* first = client.CreateBlendState(blend);
    EXPECT_EQ(first, client.CreateBlendState(blend));
    EXPECT_EQ(kBlendSrcAlpha, first->sourceState.srcBlend);
    client.SetBlendState(first, 0.5f);
    Drain();
    EXPECT_EQ(1, Real().CountCalls("CreateBlendState"));
    // The pointer handed out is the client's own record, not the real device's state. Its real
    // member is read after the drain, once the worker has replayed the creation.
    const ClientBlendState* record = reinterpret_cast<const ClientBlendState*>(first);
    char expected[64];
    // The expected text holds the real state's address, so a match proves that the client's record
    // was exchanged for the real state on the way to the device.
    snprintf(expected, sizeof(expected), "SetBlendState(%p, 0.5)", (const void*)record->real);
    EXPECT_EQ(1, Calls(expected));
    // The same twice with the invert flag writes it once.
    client.SetInvertProjectionMatrix(true);
    client.SetInvertProjectionMatrix(true);
    Drain();
    EXPECT_EQ(1, Real().CountCalls("SetInvertProjectionMatrix"));
}

TEST_F(ClientTest, RenderTargetsCheckTheirSizesAndNullHandlesBindTheBackBuffer)
{
    // The cast gives both list entries the type int; a braced list in a range-for must have one
    // element type.
    for (int flags : {int(kGfxCreateThreaded), 0})
    {
        GfxDeviceClient& client = Make(flags);
        // The sizes differ deliberately, 512 by 512 against 256 by 256, to provoke the message
        // below.
        RenderSurfaceHandle color = client.CreateRenderColorSurface(client.CreateTextureID(), 512, 512, 1, 0, 2, 0, 0);
        RenderSurfaceHandle depth = client.CreateRenderDepthSurface(client.CreateTextureID(), 256, 256, 1, 2, 1, 0);
        {
            ConsoleCapture console;
            client.SetRenderTargets(1, &color, depth, 0, 0);
            EXPECT_EQ(1, CountOf(console.Text(), "Dimensions of color surface does not match dimensions of depth surface")) << flags;
            // A mismatch is reported but does not refuse the call: both surfaces are bound
            // afterwards.
            EXPECT_EQ(color, client.GetActiveRenderColorSurface(0));
            EXPECT_EQ(depth, client.GetActiveRenderDepthSurface());
            RenderSurfaceHandle back = client.GetBackBufferColorSurface();
            client.SetRenderTargets(1, &back, depth, 0, 0);
            // The capture still holds the first message, so a count that stays at 1 means the
            // second call added none.
            EXPECT_EQ(1, CountOf(console.Text(), "Dimensions of color surface")) << "a back-buffer colour target is not checked";
        }
        // The handle is passed by reference and set to null, so the caller is not left with a
        // pointer to a destroyed surface.
        client.DestroyRenderSurface(color);
        client.DestroyRenderSurface(depth);
        EXPECT_EQ(nullptr, color);
        RenderSurfaceHandle none = nullptr;
        client.DestroyRenderSurface(none);
        Drain();
        // Three destroy calls were made, for colour, depth and a null handle. The null one never
        // reaches the real device.
        EXPECT_EQ(2, Real().CountCalls("DestroyRenderSurface")) << flags;
        DestroyGfxDevice();
    }
}

TEST_F(ClientTest, PresentsAreThrottledToOneFrameAhead)
{
    GfxDeviceClient& client = Make(kGfxCreateThreaded);
    // Each begin waits for the present before it; two presents in a row ask for one post.
    for (int frame = 0; frame < 3; frame++)
    {
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame();
    }
    // A second present with no frame in between. It counts as a present of its own, and the
    // BeginFrame after it must still return.
    client.PresentFrame();
    client.BeginFrame();
    client.EndFrame();
    client.EndFrame(); // outside a frame: nothing
    Drain();
    // Three presents in the loop and one after it give number 4. Begins and ends also come to 4,
    // three from the loop and one from the last frame, as the surplus EndFrame is dropped.
    EXPECT_EQ(4, client.GetWorker()->GetLastPresentedFrame());
    EXPECT_EQ(4, Real().CountCalls("BeginFrame"));
    EXPECT_EQ(4, Real().CountCalls("EndFrame"));
    EXPECT_EQ(4, Real().CountCalls("PresentToScreen"));
}

TEST_F(ClientTest, FencesAreNumberedAndAnUnissuedOneIsReported)
{
    {
        GfxDeviceClient& client = Make(0);
        // Without a worker thread there is nothing to wait for: the fence is 0, and waiting for 0
        // returns at once.
        EXPECT_EQ(0u, client.InsertCPUFence());
        client.WaitCPUFence(0);
        DestroyGfxDevice();
    }
    GfxDeviceClient& client = Make(kGfxCreateThreaded);
    // Asking for the next number does not use it up: the following insert still gets 1, and the
    // one after it gets 2.
    EXPECT_EQ(1u, client.GetNextCPUFence());
    EXPECT_EQ(1u, client.InsertCPUFence());
    EXPECT_EQ(2u, client.InsertCPUFence());
    client.WaitCPUFence(2);
    // The check is a lower bound: waiting for fence 2 promises that the worker has got at least
    // that far.
    EXPECT_GE(client.GetWorker()->GetFenceCounter(), 2u);
    ConsoleCapture console;
    // Fences 1 and 2 were issued, so 3 would never be reached. The wait reports it and returns
    // instead of blocking for ever.
    client.WaitCPUFence(3);
    EXPECT_TRUE(console.Contains("CPU fence is invalid or very old!"));
}

TEST_F(ClientTest, BuffersDeletedBeforeTheWorkerMadeThemAndUploadsTravelWithTheirBytes)
{
    GfxDeviceClient& client = Make(kGfxCreateThreaded);
    // Made and deleted at once: the worker makes and deletes the real one, then frees the holder.
    client.DeleteVBO(client.CreateVBO());
    const std::vector<uint8_t> pixels(16 * 16 * 4, 7);
    const TextureID texture = client.CreateTextureID();
    // Sends 16 * 16 * 4 = 1024 bytes, all 7. The recorder keeps the bytes it was handed, so the
    // comparison below covers their content and not just the number of uploads.
    client.UploadTexture2D(texture, 2, pixels.data(), int(pixels.size()), 16, 16, 4, 1, 1, 0, 0);
    Drain();
    EXPECT_EQ(1, Real().CountCalls("CreateVBO"));
    EXPECT_EQ(1, Real().CountCalls("DeleteVBO"));
    ASSERT_EQ(1u, Real().uploadedTexture2DData.size());
    EXPECT_EQ(pixels, Real().uploadedTexture2DData[0]);
}

TEST_F(ClientTest, RecordedListsPlayOnceAndKeepOnlyWhatCanBeReplayed)
{
    for (int flags : {int(kGfxCreateThreaded), 0})
    {
        GfxDeviceClient& client = Make(flags);
        DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());
        client.EnableFog(GfxFogParams());
        // Taken before recording starts, to check further down that recording fixed-function state
        // leaves the answer unchanged.
        const bool vertexActive = client.IsShaderActive(kShaderVertex);
        // Literal state: no patches, kept, played once by EndRecording.
        ASSERT_TRUE(client.BeginRecording());
        EXPECT_FALSE(client.BeginRecording()) << "one recording level";
        client.SetViewport(3, 3, 3, 3);
        client.SetBlendState(blend, 0.25f);
        client.DisableFog();
        int viewport[4];
        // While a recording is open the client's cache already follows the recorded calls, so the
        // viewport reads 3 before the list has been played.
        client.GetViewport(viewport);
        EXPECT_EQ(3, viewport[0]);
        EXPECT_EQ(vertexActive, client.IsShaderActive(kShaderVertex));
        GfxDisplayList* list = nullptr;
        EXPECT_TRUE(client.EndRecording(&list));
        ASSERT_NE(nullptr, list);
        EXPECT_FALSE(static_cast<ThreadedDisplayList*>(list)->GetData().HasPatches());
        // Replays bring the client's fog back to what the list leaves.
        client.EnableFog(GfxFogParams{kFogLinear});
        static_cast<ThreadedDisplayList*>(list)->Play(client);
        EXPECT_EQ(kFogDisabled, client.GetFogParams().mode);
        // Released before the drain, when a threaded play may still be queued; the count of 2
        // below shows that it arrives all the same.
        GfxDisplayList::Release(list);
        // An upload cannot be replayed: played once, not kept.
        const std::vector<uint8_t> pixels(64, 1);
        ASSERT_TRUE(client.BeginRecording());
        client.UploadTexture2D(client.CreateTextureID(), 2, pixels.data(), int(pixels.size()), 4, 4, 4, 1, 1, 0, 0);
        // The variable still holds the released list's address. A recording that is not kept has
        // to overwrite it with null, or the caller would take the old pointer for a new list.
        EXPECT_FALSE(client.EndRecording(&list));
        EXPECT_EQ(nullptr, list);
        Drain();
        // One viewport call comes from EndRecording and one from the explicit Play.
        EXPECT_EQ(2, Calls("SetViewport(3, 3, 3, 3)")) << flags;
        EXPECT_EQ(1u, Real().uploadedTexture2DData.size()) << flags;
        DestroyGfxDevice();
    }
}

// A program that keeps the values it was last applied with.
class ValueKeepingProgram : public GpuProgram
{
public:
    // The buffer holds raw floats and its size is given in bytes, hence the division by 4. Each
    // application replaces the values of the one before.
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override
    {
        values.assign(reinterpret_cast<const float*>(buffer), reinterpret_cast<const float*>(buffer) + params.GetValuesSize() / 4);
    }
    // Written wherever the program is applied, which is the worker thread in threaded mode, so
    // read it after a drain.
    std::vector<float> values;
};

TEST_F(ClientTest, RecordedProgramValuesFromOutsideTheMaterialArePatchedAtEachPlay)
{
    for (int flags : {int(kGfxCreateThreaded), 0})
    {
        GfxDeviceClient& client = Make(flags);
        const int own = InternPropertyName("_ClientTestOwn");
        const int global = InternPropertyName("_ClientTestGlobal");
        Tintforge::PropertySheet sheet;
        // The three values have three sources: this sheet stands for the material, the next line
        // fills the global sheet, and the light colour is one of the client's built-in values.
        sheet.SetVector(own, Vector4f(1, 2, 3, 4));
        Tintforge::GetGlobalPropertySheet().SetVector(global, Vector4f(5, 6, 7, 8));
        client.GetBuiltinParamValues().vectors[kShaderVecLightColor0] = Vector4f(9, 9, 9, 9);
        ValueKeepingProgram program;
        GpuProgramStage stage;
        stage.program = &program;
        stage.params[0] = new GpuProgramParameters();
        for (const char* name : {"_ClientTestOwn", "_ClientTestGlobal", "kyrel_LightColor0"})
            stage.params[0]->AddVectorParam(name, 0, 0, 4, -1, nullptr);
        // Called once all three parameters are added. Each is a vector of 4 floats, so the program
        // receives 12 values in the order of the names.
        stage.params[0]->MakeReady();
        // The stage sits at index 1 and the remaining entries are null.
        GpuProgramStage* stages[kShaderProgramStageCount] = {nullptr, &stage};

        ASSERT_TRUE(client.BeginRecording());
        GraphicsHelper::SetShaders(client, stages, &sheet);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list));
        // The material's own value is frozen; the global and the built-in one are patched.
        EXPECT_EQ(2u, static_cast<ThreadedDisplayList*>(list)->GetData().patches[kPatchVector].size());
        Drain();
        EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}), program.values) << flags;

        Tintforge::GetGlobalPropertySheet().SetVector(global, Vector4f(-5, -6, -7, -8));
        client.GetBuiltinParamValues().vectors[kShaderVecLightColor0] = Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
        // Neither SetShaders nor a new recording happens here. The negated global and the 0.5
        // light colour reach the program through the patches alone, while 1, 2, 3, 4 comes from
        // the recorded bytes.
        static_cast<ThreadedDisplayList*>(list)->Play(client);
        Drain();
        EXPECT_EQ((std::vector<float>{1, 2, 3, 4, -5, -6, -7, -8, 0.5f, 0.5f, 0.5f, 0.5f}), program.values) << flags;
        GfxDisplayList::Release(list);
        // The drain comes before the delete because the worker applies the program with its
        // parameters; program and stage are locals as well and end with this pass of the loop.
        Drain();
        delete stage.params[0];
        Tintforge::ReleaseGlobalPropertySheet();
        DestroyGfxDevice();
    }
}

// The pass-state recording forms: a material's own values are frozen in the list, global ones
// are patched at each play, and the client's fog follows the list's fog record.
TEST_F(ClientTest, RecordedPassStateIsPatchedAtEachPlay)
{
    using Tintforge::FloatVal;
    for (int flags : {int(kGfxCreateThreaded), 0})
    {
        GfxDeviceClient& client = Make(flags);
        const int own = InternPropertyName("_ClientTestPassOwn");
        const int global = InternPropertyName("_ClientTestPassGlobal");
        const int globalFloat = InternPropertyName("_ClientTestPassGlobalFloat");
        Tintforge::PropertySheet sheet;
        sheet.SetVector(own, Vector4f(1, 2, 3, 4));
        Tintforge::GetGlobalPropertySheet().SetVector(global, Vector4f(5, 6, 7, 8));
        Tintforge::GetGlobalPropertySheet().SetFloat(globalFloat, 0.5f);
        DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());
        const VectorVal ownColor = VectorVal::Property(own), globalColor = VectorVal::Property(global);
        const FloatVal globalValue = FloatVal::Property(globalFloat);

        ASSERT_TRUE(client.BeginRecording());
        // Each argument is a literal or a named property. The names are looked up in the given
        // sheet first, so own resolves there, while the two global ones are found in the global
        // sheet.
        client.RecordSetBlendState(blend, globalValue, &sheet);
        client.RecordSetMaterial(ownColor, globalColor, VectorVal::Literal(0, 0, 0, 1), ownColor, globalValue, &sheet);
        client.RecordSetColor(globalColor, &sheet);
        client.RecordEnableFog(kFogLinear, ownColor, FloatVal::Literal(1), globalValue, FloatVal::Literal(0), &sheet);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list)) << "the pass state can be replayed";
        const DisplayListData& data = static_cast<ThreadedDisplayList*>(list)->GetData();
        // The float patches are the blend factor, the material's last value and the fog's end, all
        // read from globalFloat. The two vector patches are globalColor in SetMaterial and in
        // SetColor.
        EXPECT_EQ(3u, data.patches[kPatchFloat].size());
        EXPECT_EQ(2u, data.patches[kPatchVector].size());
        EXPECT_EQ(0.5f, client.GetFogParams().end);

        Tintforge::GetGlobalPropertySheet().SetVector(global, Vector4f(-5, -6, -7, -8));
        Tintforge::GetGlobalPropertySheet().SetFloat(globalFloat, 2.0f);
        // Changing the material after recording must have no effect: the second SetMaterial
        // expected below still carries (1, 2, 3, 4) and not the nines.
        sheet.SetVector(own, Vector4f(9, 9, 9, 9));
        // Replaces the fog that recording left behind, so that the linear mode and the end of 2
        // are known to come from Play.
        client.EnableFog(GfxFogParams());
        static_cast<ThreadedDisplayList*>(list)->Play(client);
        EXPECT_EQ(kFogLinear, client.GetFogParams().mode);
        EXPECT_EQ(2.0f, client.GetFogParams().end) << "the client's fog is the played record's";
        Drain();
        // The common start of both expected blend calls. EndRecording's play completes it with
        // 0.5, the later Play with 2.
        const std::string blendText = RecordingFormat("SetBlendState(%p, ", static_cast<const void*>(reinterpret_cast<const ClientBlendState*>(blend)->real));
        EXPECT_EQ(1, Calls(blendText + "0.5)")) << flags;
        EXPECT_EQ(1, Calls(blendText + "2)")) << flags;
        EXPECT_EQ(1, Calls("SetMaterial((1, 2, 3, 4), (5, 6, 7, 8), (0, 0, 0, 1), (1, 2, 3, 4), 0.5)")) << flags;
        EXPECT_EQ(1, Calls("SetMaterial((1, 2, 3, 4), (-5, -6, -7, -8), (0, 0, 0, 1), (1, 2, 3, 4), 2)")) << flags;
        EXPECT_EQ(1, Calls("SetColor((5, 6, 7, 8))")) << flags;
        EXPECT_EQ(1, Calls("SetColor((-5, -6, -7, -8))")) << flags;
        EXPECT_EQ(1, Calls("EnableFog(mode=1, start=1, end=0.5, density=0)")) << flags;
        EXPECT_EQ(1, Calls("EnableFog(mode=1, start=1, end=2, density=0)")) << flags;
        GfxDisplayList::Release(list);
        Drain();
        Tintforge::ReleaseGlobalPropertySheet();
        DestroyGfxDevice();
    }
}

TEST_F(ClientTest, PlaysWhosePatchValuesSpanTheRingsWrapKeepFlowing)
{
    // A small ring wraps many times under plays that are never published on their own; the
    // worker must not hold on to the ring while it waits for a play's remaining values.
    GfxDeviceClient& client = Make(kGfxCreateThreaded, 4096);
    const int global = InternPropertyName("_ClientTestWrap");
    Tintforge::GetGlobalPropertySheet().SetVector(global, Vector4f(1, 2, 3, 4));
    ASSERT_TRUE(client.BeginRecording());
    const VectorVal colour = VectorVal::Property(global);
    // Reserves room for seven vectors, 16 * 7 = 112 bytes aligned to 4, in the stream being
    // recorded. Vector i starts 4 * i floats in, and evaluating the property there registers one
    // patch for it.
    float* target = static_cast<float*>(client.GetCurrentStream().GetWriteDataPointer(16 * 7, 4));
    for (int i = 0; i < 7; i++)
        colour.Evaluate(&client.GetCurrentSlot().recorder, target + 4 * i, client.GetCurrentStream().GetBuffer(), nullptr);
    client.GetCurrentStream().WriteSubmitData();
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    ASSERT_EQ(7u, static_cast<ThreadedDisplayList*>(list)->GetData().patches[kPatchVector].size());
    // Seven vectors make 112 bytes of patch values a play, so 2000 plays need 224000 bytes, more
    // than 54 times the 4096 byte ring.
    for (int play = 0; play < 2000; play++)
        static_cast<ThreadedDisplayList*>(list)->Play(client);
    // Getting past this drain is the real check: if client and worker waited for each other, the
    // test would hang here rather than fail an expectation.
    Drain();
    GfxDisplayList::Release(list);
    Drain();
    Tintforge::ReleaseGlobalPropertySheet();
}

TEST_F(ClientTest, AClientWithoutWorkerReadsTheCapabilitiesBackInChunks)
{
    // Its stream needs a reader of its own: this thread answers as the other end would, with
    // one full chunk (so another is asked for) and then the rest.
    std::vector<uint8_t> block(40 + 65536);
    GfxDeviceClient client(true, true, 65536, block.data());
    // The reader has to run on its own thread, started first, because ReadDeviceCaps does not
    // return until its chunks have been answered.
    std::thread reader([&client] {
        StreamRingBuffer& stream = client.GetMainStream();
        EXPECT_EQ(kGfxCmd_ReadDeviceCaps, GfxStream::ReadCommand(stream));
        const uint32_t chunk = stream.ReadValue<uint32_t>(4);
        // A reply as long as the chunk means that more may follow; the shorter reply of 10 ends
        // the exchange.
        for (int32_t reply : {int32_t(chunk), 10})
        {
            // The region is a 4 byte count followed by the chunk, rounded up to a multiple of 4.
            // For a chunk of 16384 that is (16384 + 7) & ~3 = 16388.
            int32_t* region = static_cast<int32_t*>(const_cast<void*>(stream.GetReadDataPointer((chunk + 7) & ~3u, 4)));
            memset(region + 1, reply == 10 ? 0x22 : 0x11, size_t(reply));
            // The count is stored last and atomically because it tells the waiting client that the
            // data is there. Stored before the memset, it would let the client copy bytes not yet
            // filled in.
            std::atomic_ref<int32_t>(*region).store(reply, std::memory_order_seq_cst);
            stream.ReadReleaseData();
        }
    });
    client.ReadDeviceCaps();
    reader.join();
    // One full chunk of 16384 bytes and the final 10.
    ASSERT_EQ(size_t(16384 + 10), client.GetReadBack().size());
    EXPECT_EQ(0x22, client.GetReadBack().back());
    // Only the first 288 bytes reach the capabilities.
    EXPECT_EQ(0x11, GetDeviceCapsBytes(GetGraphicsCaps())[GetDeviceCapsByteCount() - 1]);
    // The capabilities are shared by the whole process, so the test pattern must not stay behind
    // for later tests.
    GetGraphicsCaps() = RendererCapabilities();
}
} // namespace
