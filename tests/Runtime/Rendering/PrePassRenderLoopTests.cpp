// The pre-pass stencil tags, layer bits, light passes and light shapes.
#include <gtest/gtest.h>
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"

namespace
{
// The map's layout shows in the checks: entry 0 is the union of the excluded layers, entry 1 +
// layer is that layer's bit or -1, and entry 33 is the number of excluded layers. Bits go out from
// 3 downwards in rising layer order, so layers 2, 5, 8 and 9 take 3, 2, 1 and 0. Layer 20 comes
// fifth and gets none, yet still counts in entry 33.
TEST(PrePassStencil, ExcludedLayersGetFourBitsAtMost)
{
    // Lights exclude layers 2, 5, 8, 9 and 20 between them; a mask of 0 is ignored.
    const uint32_t masks[3] = {~((1u << 2) | (1u << 5)), ~((1u << 8) | (1u << 9) | (1u << 20)), 0};
    int map[kLightLayerStencilMapSize];
    BuildLightLayerStencilMap(masks, 3, map);
    EXPECT_EQ(int((1u << 2) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 20)), map[0]);
    EXPECT_EQ(3, map[1 + 2]);
    EXPECT_EQ(2, map[1 + 5]);
    EXPECT_EQ(1, map[1 + 8]);
    EXPECT_EQ(0, map[1 + 9]);
    EXPECT_EQ(-1, map[1 + 20]) << "a fifth excluded layer gets no bit";
    EXPECT_EQ(-1, map[1 + 0]);
    EXPECT_EQ(5, map[33]);
    EXPECT_EQ((1 << 3) | (1 << 2), LightLayerStencilBits(masks[0], map));
    EXPECT_EQ((1 << 1) | (1 << 0), LightLayerStencilBits(masks[1], map)) << "layer 20 adds nothing";
}

// The layer bits enter the read masks but not the references: with bits 0x5 the first pass of a
// baked light has reference 0xC0 and mask 0xC5.
TEST(PrePassStencil, LightPassesByLightmapMode)
{
    const int bits = 0x5;
    struct Case
    {
        int mode;
        bool dual;
        int count, reference0, readMask0, reference1, readMask1;
    } cases[] = {
        {0, false, 1, 128, bits | 128, 0, 0},
        {0, true, 1, 128, bits | 128, 0, 0},
        // A baked light with single lightmaps lights only the real-time tagged pixels.
        {1, false, 1, 192, bits | 192, 0, 0},
        // Dual lightmaps: a second pass lights lightmapped pixels within the shadow distance.
        {1, true, 2, 192, bits | 192, 128, bits | 224},
        {2, false, 2, 192, bits | 192, 128, bits | 224},
    };
    for (const Case& c : cases)
    {
        const PrePassLightPasses passes = CalculatePrePassLightPasses(c.mode, c.dual, bits);
        EXPECT_EQ(c.count, passes.count) << c.mode << " " << c.dual;
        EXPECT_EQ(c.reference0, passes.reference[0]);
        EXPECT_EQ(c.readMask0, passes.readMask[0]);
        // Rows with one pass hold zeros in the second pair as filler, so that pair is compared for
        // two passes only.
        if (c.count == 2)
        {
            EXPECT_EQ(c.reference1, passes.reference[1]);
            EXPECT_EQ(c.readMask1, passes.readMask[1]);
        }
    }
}

// The tags build on 0x80: 0x40 joins it for pixels that are not lightmapped or probe-lit, and the
// last argument adds 0x20 on top.
TEST(PrePassStencil, BaseTags)
{
    EXPECT_EQ(0x80, PrePassBaseStencilTag(true, true, false, false, false));
    EXPECT_EQ(0xC0, PrePassBaseStencilTag(false, false, false, true, false));
    EXPECT_EQ(0x80, PrePassBaseStencilTag(false, true, false, true, false)) << "probe-lit";
    EXPECT_EQ(0xC0, PrePassBaseStencilTag(false, true, true, true, false)) << "intermediate renderers never count as probe-lit";
    EXPECT_EQ(0xE0, PrePassBaseStencilTag(false, false, false, false, true));
}

TEST(PrePassShapes, FinerSphereAboveAQuarterOfTheScreen)
{
    ActiveLight light;
    light.type = kLightKindPoint;
    light.screenRect = Rectf(0, 0, 0.2f, 0.2f);
    EXPECT_EQ(kPrePassShapeIcosahedron, ChoosePrePassLightShape(light));
    // One side over 0.25 is enough. The rectangle covers just 0.2 * 0.26 = 0.052 of the screen, so
    // its area is not what counts.
    light.screenRect.height = 0.26f;
    EXPECT_EQ(kPrePassShapeIcosphere, ChoosePrePassLightShape(light));
    light.touchesNearPlane = light.touchesFarPlane = true;
    EXPECT_EQ(kPrePassShapeQuad, ChoosePrePassLightShape(light));
    // The near plane stays touched from here on, which alone does not turn a spot light's pyramid
    // into a quad.
    light.touchesFarPlane = false;
    light.type = kLightKindSpot;
    EXPECT_EQ(kPrePassShapePyramid, ChoosePrePassLightShape(light));
    light.type = kLightKindDirectional;
    EXPECT_EQ(kPrePassShapeQuad, ChoosePrePassLightShape(light));
}
} // namespace
