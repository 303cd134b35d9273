/*
 * Checks how a compute shader turns its serialized tables into runtime ones, and which compute
 * buffer operations reach the graphics device. The fixture builds one small shader with known
 * numbers; the tests load it, spoil it or write and read it back, then compare the results with
 * the call texts the test device records. That record grows during a test, so it is cleared before
 * a step whose calls are checked alone. Changes to the source tables come before AwakeAfterLoad,
 * the step that builds from them.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
class ComputeShaderTest : public ShaderTest
{
protected:
    // Init turns the name into an index, so the same text on a kernel entry and on a shader buffer
    // gives the same index and the two can be matched.
    static ComputeShaderResource Resource(const char* name, int bindPoint)
    {
        ComputeShaderResource r;
        r.name.index = FastPropertyName().Init(name);
        r.bindPoint = bindPoint;
        return r;
    }
    static ComputeShaderCB Buffer(const char* name, int byteSize)
    {
        ComputeShaderCB cb;
        cb.name.index = FastPropertyName().Init(name);
        cb.byteSize = byteSize;
        return cb;
    }
    // Two constant buffers of 64 and 32 bytes; one kernel using the second and a buffer the
    // shader lacks, with a texture, a sampler and in and out buffers.
    ComputeShader* NewShader()
    {
        ComputeShader* shader = NewTestTexture<ComputeShader>("Blur");
        shader->GetConstantBuffers() = {Buffer("Params", 64), Buffer("Globals", 32)};
        ComputeShaderKernel kernel;
        kernel.name.index = FastPropertyName().Init("CSMain");
        // Globals is the shader's second buffer and should land in slot 1 with bind point 3.
        // Missing matches no buffer, so its 5 must not appear in the runtime table.
        kernel.cbs = {Resource("Globals", 3), Resource("Missing", 5)};
        kernel.textures = {Resource("_Source", 2)};
        kernel.builtinSamplers = {ComputeShaderBuiltinSampler{7, 1}};
        kernel.inBuffers = {Resource("input", 4)};
        kernel.outBuffers = {Resource("output", 6)};
        kernel.code.push_back(0xAB);
        kernel.code.push_back(0xCD);
        kernel.code.push_back(0xEF);
        shader->GetKernels() = {kernel};
        return shader;
    }
};

TEST_F(ComputeShaderTest, LoadingBuildsTheRuntimeTables)
{
    ComputeShader* shader = NewShader();
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(1, shader->GetRuntimeKernelCount());
    const ComputeKernelRuntime& kernel = shader->GetRuntimeKernels()[0];
    EXPECT_EQ(nullptr, kernel.program);
    // The runtime table has a slot per shader buffer, not per kernel entry: Params in slot 0 is
    // unused by the kernel and stays at -1, although Globals is the kernel's first entry.
    EXPECT_EQ(-1, kernel.cbBindPoints[0]);
    EXPECT_EQ(3, kernel.cbBindPoints[1]);
    for (int i = 2; i < kMaxComputeBindings; ++i)
        EXPECT_EQ(-1, kernel.cbBindPoints[i]) << i;
    EXPECT_EQ(2, kernel.textureBindPoints[0]);
    // The sampler number sits in the high 16 bits with the second value below it: 7 * 65536 + 1 =
    // 458753.
    EXPECT_EQ((7 << 16) | 1, kernel.samplers[0]);
    EXPECT_EQ(4, kernel.inBufferBindPoints[0]);
    EXPECT_EQ(6, kernel.outBufferBindPoints[0]);
    // The buffers lie one after another in a single block: Params takes bytes 0 to 63 and Globals
    // 64 to 95, which gives the total of 96.
    EXPECT_EQ(0, shader->GetConstantBufferOffset(0));
    EXPECT_EQ(64, shader->GetConstantBufferOffset(1));
    ASSERT_EQ(96, shader->GetConstantBufferDataSize());
    for (int i = 0; i < 96; ++i)
        ASSERT_EQ(0, shader->GetConstantBufferData()[i]) << i;
    EXPECT_EQ((std::vector<std::string>{"CreateComputeProgram(3 bytes)"}), device.CallsNamed("CreateComputeProgram"));
    EXPECT_EQ((std::vector<std::string>{"CreateComputeConstantBuffers(2: 64, 32)"}), device.CallsNamed("CreateComputeConstantBuffers"));

    // Loading again gives the first tables back before building new ones.
    device.ClearCalls();
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    const std::vector<std::string> calls = device.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ("DestroyComputeConstantBuffers(2)", calls[0]);
    EXPECT_EQ(1, shader->GetRuntimeKernelCount());
}

TEST_F(ComputeShaderTest, TablesTheSixteenEntriesCannotHoldAreRefused)
{
    // Each change breaks one limit of an otherwise good shader. The last sets two sizes of
    // 2147483632 that fit an int by themselves, while their sum, 4294967264, does not. The two
    // rows about sizes expect the same message as the three about counts.
    struct Case
    {
        const char* what;
        void (*change)(ComputeShader& shader);
    } cases[] = {
        {"17 textures", [](ComputeShader& s) { s.GetKernels()[0].textures.resize(17); }},
        {"17 out buffers", [](ComputeShader& s) { s.GetKernels()[0].outBuffers.resize(17); }},
        {"17 constant buffers", [](ComputeShader& s) { s.GetConstantBuffers().resize(17); }},
        {"negative size", [](ComputeShader& s) { s.GetConstantBuffers()[0].byteSize = -4; }},
        {"sizes past int", [](ComputeShader& s) { s.GetConstantBuffers()[0].byteSize = s.GetConstantBuffers()[1].byteSize = 0x7FFFFFF0; }},
    };
    for (const Case& c : cases)
    {
        ComputeShader* shader = NewShader();
        c.change(*shader);
        device.ClearCalls();
        ConsoleCapture capture;
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_TRUE(capture.Contains("Compute shader 'Blur' has more than 16 bindings")) << c.what;
        EXPECT_EQ(0, shader->GetRuntimeKernelCount()) << c.what;
        EXPECT_EQ(nullptr, shader->GetConstantBufferData()) << c.what;
        EXPECT_TRUE(device.CallsNamed("CreateComputeConstantBuffers").empty()) << c.what;
    }
}

TEST_F(ComputeShaderTest, SerializedFormKeepsNamesAndCode)
{
    // The shader is written without being loaded first, so the bytes come from the source tables
    // and need no runtime tables.
    ComputeShader* shader = NewShader();
    const std::vector<uint8_t> bytes = WriteObjectBytes(*shader);
    ComputeShader* copy = NewTestTexture<ComputeShader>();
    ReadObjectBytes(*copy, bytes);
    ASSERT_EQ(1u, copy->GetKernels().size());
    const ComputeShaderKernel& kernel = copy->GetKernels()[0];
    EXPECT_STREQ("CSMain", FastPropertyName::GetName(kernel.name.index));
    ASSERT_EQ(2u, kernel.cbs.size());
    EXPECT_STREQ("Missing", FastPropertyName::GetName(kernel.cbs[1].name.index));
    EXPECT_EQ(5, kernel.cbs[1].bindPoint);
    EXPECT_EQ(7, kernel.builtinSamplers[0].sampler);
    EXPECT_EQ((std::vector<uint8_t>{0xAB, 0xCD, 0xEF}), std::vector<uint8_t>(kernel.code.begin(), kernel.code.end()));
    ASSERT_EQ(2u, copy->GetConstantBuffers().size());
    EXPECT_EQ(32, copy->GetConstantBuffers()[1].byteSize);
}

TEST_F(ComputeShaderTest, ComputeBuffersSendWholeElementsOnly)
{
    ComputeBuffer buffer;
    // The live count is shared by the process, so the test measures from its starting value rather
    // than from zero.
    const int before = ComputeBuffer::GetLiveCount();
    buffer.Init(10, 12, 0);
    EXPECT_EQ(before + 1, ComputeBuffer::GetLiveCount());
    ASSERT_NE(0, buffer.GetHandle());
    const std::string handle = std::to_string(buffer.GetHandle());
    EXPECT_EQ(std::vector<std::string>{"CreateComputeBuffer(" + handle + ", count=10, stride=12, type=0)"}, device.CallsNamed("CreateComputeBuffer"));

    std::vector<uint8_t> data(200);
    // The buffer holds 10 * 12 = 120 bytes. 200 bytes are cut to 120, 50 to four whole elements or
    // 48, and 11 to none; that last case still makes a device call, unlike the null pointer and
    // the zero size tried after the loop.
    struct Case
    {
        size_t bytes;
        size_t sent;
    } cases[] = {{200, 120}, {50, 48}, {11, 0}};
    for (const Case& c : cases)
    {
        device.ClearCalls();
        buffer.SetData(data.data(), c.bytes);
        EXPECT_EQ(std::vector<std::string>{"SetComputeBufferData(" + handle + ", " + std::to_string(c.sent) + " bytes)"},
                  device.CallsNamed("SetComputeBufferData"))
            << c.bytes;
    }
    device.ClearCalls();
    buffer.SetData(nullptr, 100);
    buffer.SetData(data.data(), 0);
    EXPECT_TRUE(device.Calls().empty());

    ComputeBuffer counter;
    counter.Init(4, 4, 2);
    device.ClearCalls();
    ComputeBuffer::CopyCount(&buffer, &counter, 8); // a plain buffer has no count
    ComputeBuffer::CopyCount(&counter, nullptr, 8);
    EXPECT_TRUE(device.Calls().empty());
    ComputeBuffer::CopyCount(&counter, &buffer, 8);
    EXPECT_EQ(1u, device.CallsNamed("CopyComputeBufferCount").size());

    buffer.Release();
    EXPECT_EQ(0, buffer.GetHandle());
    EXPECT_EQ(std::vector<std::string>{"DestroyComputeBuffer(" + handle + ")"}, device.CallsNamed("DestroyComputeBuffer"));
    // The second buffer is still alive, so the count has gone down by one, not two.
    EXPECT_EQ(before + 1, ComputeBuffer::GetLiveCount());
}
} // namespace
