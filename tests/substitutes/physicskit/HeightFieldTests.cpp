// The kit's height fields: descriptions it refuses, samples read with the stride, memory given
// back.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>
#include "substitutes/physicskit/HeightField.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskit;
using namespace physicskittest;

// Builds a 3 x 3 height field from samples spread through a larger buffer, reads heights and a
// material back, then spoils one field of the valid description at a time and expects each copy to
// be refused. The field is released before the SDK, and the allocator must then have nothing live.
TEST(PhysicsKitHeightField, KeepsTheSamplesAndRefusesBadDescriptions)
{
    CountingAllocator allocator;
    RecordingStream stream;
    PhysicsSDK* sdk = CreatePhysicsSDK(kSDKVersion, &allocator, &stream, SDKDesc());
    ASSERT_NE(sdk, nullptr);

    // Samples 8 bytes apart: the kit reads the first 4 of each.
    std::vector<uint32_t> words;
    for (int i = 0; i < 9; ++i)
    {
        // Height and materials all follow from the index i, so a value read back tells which
        // sample it came from.
        const HeightFieldSample sample{int16_t(i * 100 - 400), uint8_t(i), uint8_t(0x80 | i)};
        uint32_t word = 0;
        static_assert(sizeof(sample) == sizeof(word), "a sample is 4 bytes");
        std::memcpy(&word, &sample, sizeof(word));
        words.push_back(word);
        // Filler that shows up in the results if the stride is ignored.
        words.push_back(0xDEADBEEFu);
    }
    HeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples = words.data();
    desc.sampleStride = 8;
    ASSERT_TRUE(desc.isValid());
    HeightField* field = CreateHeightField(*sdk, desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getHeight(0, 0), -400.0f);
    // Samples run row by row: (2, 1) is index 2 * 3 + 1 = 7, so 700 - 400 = 300. Likewise (1, 2)
    // is index 5, whose second material is 0x80 | 5 = 0x85.
    EXPECT_EQ(field->getHeight(2, 1), 300.0f);
    EXPECT_EQ(field->getSample(1, 2).materialIndex1, 0x85);
    EXPECT_EQ(field->getHeight(3, 0), 0.0f) << "outside the grid";

    struct Case
    {
        const char* what;
        void (*spoil)(HeightFieldDesc&);
    };
    // In the third case each side is below the limit on columns tested above it, so it is the
    // product, 100 million samples, that must be refused.
    const Case cases[] = {
        {"one row", [](HeightFieldDesc& d) { d.nbRows = 1; }},
        {"too many columns", [](HeightFieldDesc& d) { d.nbColumns = 65537; }},
        {"too many samples", [](HeightFieldDesc& d) { d.nbRows = d.nbColumns = 10000; }},
        {"no samples", [](HeightFieldDesc& d) { d.samples = nullptr; }},
        {"short stride", [](HeightFieldDesc& d) { d.sampleStride = 2; }},
        {"thickness not finite", [](HeightFieldDesc& d) { d.thickness = NAN; }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy each time, so that a case fails for its own fault alone.
        HeightFieldDesc bad = desc;
        c.spoil(bad);
        EXPECT_FALSE(bad.isValid()) << c.what;
        EXPECT_EQ(CreateHeightField(*sdk, bad), nullptr) << c.what;
    }
    // One report per refused creation: isValid() itself reports nothing, and neither did the good
    // field.
    EXPECT_EQ(stream.codes.size(), std::size(cases));

    ReleaseHeightField(*sdk, *field);
    sdk->release();
    EXPECT_EQ(allocator.live, 0);
}
} // namespace
