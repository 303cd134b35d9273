/*
 * Runs procedural packages through their whole path: package bytes are parsed or pushed into a
 * linker, linked into a binary, and rendered by a context into pixels that the tests inspect.
 * Linked covers the linker half and Kit the rendering half, and a test usually feeds the binary of
 * the first to the second. The library reports back through plain function callbacks, which record
 * into globals. Those records outlive a test, so they are cleared before they are relied on.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "substitutes/proceduralkit/ProceduralKit.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "tests/substitutes/proceduralkit/PVRTCComparison.h"

namespace
{
// One report from the linker that an identifier was changed. As the test of the second push shows,
// kind 0 is an output and kind 1 an input.
struct Renumbered
{
    unsigned kind, oldId, newId;
};
std::vector<Renumbered> g_Renumbered;
void OnIdentifier(unsigned kind, unsigned oldId, unsigned newId)
{
    g_Renumbered.push_back({kind, oldId, newId});
}

struct Completed
{
    std::vector<unsigned> indices;
} g_Completed;
void OnCompleted(SubstanceHandle*, unsigned index, size_t)
{
    g_Completed.indices.push_back(index);
}

// Links the demo package with one shuffled output per package output, in the given format.
struct Linked
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    std::vector<uint8_t> binary;
    // Identifiers the linker hands out for the two shuffled outputs. Computing goes by these, not
    // by the package's own 1 and 2.
    unsigned ids[2] = {};

    // Pushing the same package more than once makes its identifiers collide, which is how the
    // renumbering is provoked. Failures in here are recorded without ending the test, since a
    // constructor cannot use the ASSERT macros.
    Linked(unsigned format, const std::vector<uint8_t>& package, int pushes = 1)
    {
        EXPECT_EQ(substanceLinkerContextInit(&context, kSubstanceLinkerVersion, 19), 0u);
        // The cast to void* drops the type, so the compiler cannot check that OnIdentifier has the
        // signature the linker will call it with.
        substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackIdentifier, reinterpret_cast<void*>(&OnIdentifier));
        EXPECT_EQ(substanceLinkerHandleInit(&linker, context), 0u);
        for (int i = 0; i < pushes; i++)
            EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
        for (unsigned o = 0; o < 2; o++)
        {
            // An identity shuffle: channel c is taken from channel c of package output o + 1, over
            // the plain range 0 to 1.
            SubstanceShuffle shuffle{};
            for (unsigned c = 0; c < 4; c++)
                shuffle.channels[c] = {o + 1, c, 0.0f, 1.0f};
            // The 1 after the format asks for a single level, so a 64 x 64 RGBA8 result is exactly
            // 64 * 64 * 4 bytes. The image test passes 0 there and gets the full chain.
            EXPECT_EQ(substanceLinkerHandleShuffleOutput(linker, &ids[o], format, 1, 2, &shuffle), 0u);
        }
        // Everything is deselected first, so what gets linked depends on the two selections that
        // follow and not on the linker's defaults.
        EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_UnselectAll, 0), 0u);
        EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 1), 0u);
        EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 2), 0u);
        const void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
        // The linked data is copied out, because the linker that produced it is released in the
        // destructor while the tests go on using binary.
        binary.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    ~Linked()
    {
        // The handle was made from the context, so it goes first.
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
    }
};

struct Kit
{
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    explicit Kit(const std::vector<uint8_t>& binary)
    {
        EXPECT_EQ(substanceContextInit(&context, nullptr, kSubstanceContextVersion, 0), 0u);
        substanceContextSetCallback(context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&OnCompleted));
        EXPECT_EQ(substanceHandleInit(&handle, context, binary.data(), binary.size(), 0), 0u);
        // Starts the record of completed outputs afresh for this kit. The record is shared, so
        // with two kits alive it mixes the completions of both.
        g_Completed = {};
    }
    ~Kit()
    {
        substanceHandleRelease(handle);
        substanceContextRelease(context);
    }
    // Renders one output and returns its bytes: queue the output, start, fetch the texture, copy
    // the pixels, flush. The result is fetched straight after the start, so the rendering has to
    // be finished when that call returns.
    std::vector<uint8_t> Compute(unsigned id)
    {
        EXPECT_EQ(substanceHandlePushOutputs(handle, kSubstancePushOutputs, &id, 1, 0), 0u);
        EXPECT_EQ(substanceHandleStart(handle, 0), 0u);
        SubstanceTexture texture{};
        EXPECT_EQ(substanceHandleGetOutputs(handle, 2, id, 1, &texture), 0u);
        // Counts the bytes of all mipmap levels, not just the first, so a full chain comes back as
        // one run of pixels.
        const size_t bytes = SubstanceOutputSize(texture.pixelFormat, texture.level0Width, texture.level0Height, texture.mipmapCount);
        std::vector<uint8_t> pixels(static_cast<uint8_t*>(texture.buffer), static_cast<uint8_t*>(texture.buffer) + bytes);
        // The fetched buffer belongs to the caller; without this each call would leak one image.
        std::free(texture.buffer);
        substanceHandleFlush(handle);
        return pixels;
    }
};

const std::vector<uint8_t> kDemo = WriteProceduralPackage(MakeDemoProceduralPackage());
} // namespace

TEST(ProceduralKitPackage, RoundTripsAndRefusesDamage)
{
    ProceduralPackage parsed;
    std::string error;
    ASSERT_TRUE(ParseProceduralPackage(kDemo.data(), kDemo.size(), parsed, &error)) << error;
    // Writing what was parsed must give the same bytes again, so nothing is lost or normalised on
    // the way.
    EXPECT_EQ(WriteProceduralPackage(parsed), kDemo);
    // Every cut is refused, as are trailing bytes.
    for (size_t cut = 0; cut < kDemo.size(); cut++)
        EXPECT_FALSE(ParseProceduralPackage(kDemo.data(), cut, parsed)) << cut;
    std::vector<uint8_t> longer = kDemo;
    longer.push_back(0);
    EXPECT_FALSE(ParseProceduralPackage(longer.data(), longer.size(), parsed));
    // Each entry breaks one rule in an otherwise good package. Node 2 referring to node 2 shows
    // that a node may refer just to earlier ones, and an output named 101 clashes with an input,
    // so both kinds share one set of identifiers. Sizes are powers of two: 13 means 8192, above
    // the limit of 4096.
    struct Case
    {
        const char* what;
        void (*damage)(ProceduralPackage&);
    } cases[] = {
        {"forward node reference", [](ProceduralPackage& p) { p.nodes[2].refs[0] = 2; }},
        {"unknown node kind", [](ProceduralPackage& p) { p.nodes[0].kind = 99; }},
        {"colour reference to an integer", [](ProceduralPackage& p) { p.nodes[0].refs[0] = 104; }},
        {"duplicate identifier", [](ProceduralPackage& p) { p.outputs[1].id = 101; }},
        {"output of no node", [](ProceduralPackage& p) { p.outputs[0].node = 7; }},
        {"size above 4096", [](ProceduralPackage& p) { p.inputs[2].value[0] = 13; }},
    };
    for (const Case& c : cases)
    {
        // A fresh package for each case, so that damage does not carry over and hide which rule
        // caused the refusal.
        ProceduralPackage p = MakeDemoProceduralPackage();
        c.damage(p);
        // The damaged package is still written out as bytes, so it is the parser that has to catch
        // the fault.
        const std::vector<uint8_t> bytes = WriteProceduralPackage(p);
        EXPECT_FALSE(ParseProceduralPackage(bytes.data(), bytes.size(), parsed)) << c.what;
    }
}

TEST(ProceduralKitLinker, SecondPushRenumbersCollidingIdentifiers)
{
    // The callback appends, so records left by other tests have to go before the count is checked.
    g_Renumbered.clear();
    Linked linked(kSubstancePixelRGBA8, kDemo, 2);
    // The second graph's two outputs and five inputs all collided.
    ASSERT_EQ(g_Renumbered.size(), 7u);
    // Reports come with the outputs first, at positions 0 and 1, followed by the inputs from
    // position 2.
    EXPECT_EQ(g_Renumbered[0].kind, 0u);
    EXPECT_EQ(g_Renumbered[0].oldId, 1u);
    EXPECT_EQ(g_Renumbered[2].kind, 1u);
    EXPECT_EQ(g_Renumbered[2].oldId, 101u);
    Kit kit(linked.binary);
    SubstanceInputDesc desc{};
    EXPECT_EQ(substanceHandleGetInputDesc(kit.handle, 0, &desc), 0u);
    EXPECT_EQ(desc.inputId, 101u);
    EXPECT_STREQ(desc.identifier, "colorA");
    // Each graph has five inputs, so the second graph starts at index 5 and index 10 is past the
    // end. Its first input was 101 as well and now carries the new identifier from the report.
    EXPECT_EQ(substanceHandleGetInputDesc(kit.handle, 5, &desc), 0u);
    EXPECT_EQ(desc.inputId, g_Renumbered[2].newId);
    EXPECT_NE(substanceHandleGetInputDesc(kit.handle, 10, &desc), 0u);
    SubstanceOutputDesc out{};
    EXPECT_EQ(substanceHandleGetOutputDesc(kit.handle, 0, &out), 0u);
    EXPECT_EQ(out.outputId, linked.ids[0]);
}

TEST(ProceduralKitLinker, RefusesDamagedPackagesAndSizesAbove4096)
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerContextInit(&context, kSubstanceLinkerVersion, 19), 0u);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, context), 0u);
    // One byte short is refused, and the refusal must leave the linker usable, since the whole
    // package is pushed into it next.
    EXPECT_NE(substanceLinkerHandlePushAssemblyMemory(linker, kDemo.data(), kDemo.size() - 1), 0u);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, kDemo.data(), kDemo.size()), 0u);
    // Sizes are given as exponents: 12 is 4096, the largest allowed, and 13 is 8192.
    const int big[4] = {13, 13, 0, 0}, fine[4] = {12, 12, 0, 0};
    EXPECT_EQ(substanceLinkerHandleSetConstant(linker, 103, big), unsigned(kSubstanceSizeTooLarge));
    EXPECT_EQ(substanceLinkerHandleSetConstant(linker, 103, fine), 0u);
    EXPECT_NE(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 55), 0u);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

TEST(ProceduralKitContext, CheckerFollowsItsColourInputs)
{
    Linked linked(kSubstancePixelRGBA8, kDemo);
    Kit kit(linked.binary);
    std::vector<uint8_t> pixels = kit.Compute(linked.ids[0]);
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    EXPECT_EQ(g_Completed.indices, std::vector<unsigned>{0});
    // Captures pixels by reference, so after the second render the same lambda reads the new
    // image.
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * 64 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[0], uint8_t(0.9f * 255 + 0.5f));
    // Colours are rounded to the nearest byte by adding a half before the cut: 0.8 * 255 is 204,
    // and 204.5 is cut to 204.
    EXPECT_EQ(at(8, 0)[2], uint8_t(0.8f * 255 + 0.5f));
    // One square across and one down from the corner the checker is back to the same colour.
    EXPECT_EQ(std::memcmp(at(0, 0), at(9, 9), 4), 0);
    const float white[4] = {1, 1, 1, 1};
    // The white colour is accepted, and the two refused pushes after it must not disturb it: the
    // render below still shows 255.
    EXPECT_EQ(substanceHandlePushSetInput(kit.handle, 0, 0, kSubstanceInputFloat4, white, 0), 0u);
    EXPECT_NE(substanceHandlePushSetInput(kit.handle, 0, 0, kSubstanceInputFloat, white, 0), 0u); // wrong type
    const int huge[2] = {13, 13};
    EXPECT_EQ(substanceHandlePushSetInput(kit.handle, 0, 2, kSubstanceInputInteger2, huge, 0), unsigned(kSubstanceSizeTooLarge));
    pixels = kit.Compute(linked.ids[0]);
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(0, 0)[1], 255);
}

TEST(ProceduralKitContext, BudgetExceededIsToldAndTheOutputSkipped)
{
    Linked linked(kSubstancePixelRGBA8, kDemo);
    Kit kit(linked.binary);
    // Static so that the lambda can count without capturing, as a lambda with captures would not
    // convert to a plain function pointer. It keeps its value between runs, hence the reset.
    static int calls;
    calls = 0;
    substanceContextSetCallback(kit.context, kSubstanceCallbackBudgetExceeded,
                                reinterpret_cast<void*>(+[](SubstanceHandle*, size_t) { calls++; }));
    SubstanceHardResources resources{};
    // A budget of one byte, which a 64 x 64 image cannot fit into.
    resources.systemMemoryBudget = 1;
    ASSERT_EQ(substanceHandleSetHardResources(kit.handle, 0, &resources, nullptr, 0), 0u);
    const unsigned id = linked.ids[0];
    // Done by hand instead of through Compute, which expects a texture and would read from it.
    substanceHandlePushOutputs(kit.handle, kSubstancePushOutputs, &id, 1, 0);
    substanceHandleStart(kit.handle, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g_Completed.indices.empty());
    SubstanceTexture texture{};
    // The skipped output leaves nothing to fetch, so the request has to fail instead of returning
    // an empty texture as a success.
    EXPECT_NE(substanceHandleGetOutputs(kit.handle, 2, id, 1, &texture), 0u);
}

TEST(ProceduralKitContext, PVRTCNormalMapDecodesCloseToTheRawOne)
{
    Linked raw(kSubstancePixelRGBA8, kDemo);
    Linked compressed(kSubstancePixelPVRTC4, kDemo);
    Kit rawKit(raw.binary), pvrtcKit(compressed.binary);
    // The second output is the normal map. Both formats render it from the same package, so what
    // differs is the compression.
    const std::vector<uint8_t> expected = rawKit.Compute(raw.ids[1]);
    const std::vector<uint8_t> blocks = pvrtcKit.Compute(compressed.ids[1]);
    ASSERT_EQ(blocks.size(), SubstancePVRTC4Size(64, 64));
    // The normal map is not flat: its red channel spans a good part of the range.
    int low = 255, high = 0;
    // Guards the comparison below: a flat image would survive compression almost unchanged and
    // prove little.
    for (size_t i = 0; i < expected.size(); i += 4)
        low = std::min(low, int(expected[i])), high = std::max(high, int(expected[i]));
    EXPECT_GT(high - low, 40);
    ExpectPVRTCCloseToRaw(blocks, expected, 64, 3.0, 16);
}

namespace
{
// A package of one image input, shown as it is.
std::vector<uint8_t> ImagePackage()
{
    ProceduralPackage p;
    ProceduralPackageInput image;
    image.id = 10, image.type = kSubstanceInputImage, image.name = "source";
    ProceduralPackageInput size;
    // The size is given as exponents, so 1 and 1 make a 2 x 2 output.
    size.id = 11, size.type = kSubstanceInputInteger2, size.name = "$outputsize", size.value[0] = 1, size.value[1] = 1;
    p.inputs = {image, size};
    ProceduralPackageNode node;
    node.kind = kNodeImageInput;
    // The node refers to the image by its input identifier, 10, while the output below refers to
    // the node by its position, 0.
    node.refs[0] = 10;
    p.nodes = {node};
    p.outputs = {{1, 0, 0}};
    return WriteProceduralPackage(p);
}

SubstanceTextureInput g_Record{};
std::vector<SubstanceTextureInputRequest> g_Requests;
void OnImage(SubstanceHandle*, unsigned index, SubstanceTextureInputRequest* request)
{
    EXPECT_EQ(index, 0u);
    // Stores a copy of the request, so the test can look at it after the render has finished.
    g_Requests.push_back(*request);
}
} // namespace

TEST(ProceduralKitContext, ImageInputsAreAskedForAndShuffledWithLevelsIntoAFullChain)
{
    const std::vector<uint8_t> package = ImagePackage();
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerContextInit(&context, kSubstanceLinkerVersion, 19), 0u);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, context), 0u);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    // Red and green swapped, blue inverted through levels, alpha from red.
    SubstanceShuffle shuffle{};
    shuffle.channels[0] = {1, 1, 0.0f, 1.0f};
    shuffle.channels[1] = {1, 0, 0.0f, 1.0f};
    // Levels running from 1 to 0 turn a value v into 1 - v, so 128 becomes 127.
    shuffle.channels[2] = {1, 2, 1.0f, 0.0f};
    shuffle.channels[3] = {1, 0, 0.0f, 1.0f};
    shuffle.useLevels = 1;
    unsigned id = 0;
    // The 0 after the format asks for all levels down to 1 x 1.
    ASSERT_EQ(substanceLinkerHandleShuffleOutput(linker, &id, kSubstancePixelRGBA8, 0, 2, &shuffle), 0u);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 1), 0u);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
    // The bytes are copied before the linker that owns them is released. The copy is a temporary
    // and is gone once the kit is built, so the renders below run without it.
    Kit kit(std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size));
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);

    substanceContextSetCallback(kit.context, kSubstanceCallbackInputImage, reinterpret_cast<void*>(&OnImage));
    // A 16-bit 1 x 1 image: red 0x4040 and blue 0x8080 read as 64/255 and 128/255.
    uint16_t pixel[4] = {0x4040, 0, 0x8080, 0xFFFF};
    g_Record = {};
    g_Record.texture = {pixel, 1, 1, kSubstancePixelRGBA16, 0, 1, 0};
    g_Requests.clear();
    ASSERT_EQ(substanceHandlePushSetInput(kit.handle, 0, 0, kSubstanceInputImage, &g_Record, 0), 0u);
    const std::vector<uint8_t> pixels = kit.Compute(id);
    ASSERT_EQ(g_Requests.size(), 1u);
    // The request states the size of the output, 2 x 2, although the image supplied is 1 x 1.
    EXPECT_EQ(g_Requests[0].width, 2);
    EXPECT_EQ(g_Requests[0].height, 2);
    // 2 x 2 and 1 x 1: the full chain of two levels.
    ASSERT_EQ(pixels.size(), (4u + 1u) * 4u);
    // Red comes from green, 0; green and alpha come from red, 64; blue is 255 - 128 = 127. The
    // source is a single pixel, so all five pixels of the two levels are the same.
    const uint8_t expected[4] = {0, 64, 127, 64};
    for (size_t p = 0; p < 5; p++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(pixels[p * 4 + size_t(c)], expected[c]) << p << " " << c;
}
