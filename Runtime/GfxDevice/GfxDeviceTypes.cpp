/*
 * Counts primitives per topology and gives the state descriptions a strict order, so that they can
 * serve as keys of sorted containers.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include <tuple>

int GetPrimitiveCount(int count, GfxPrimitiveType type)
{
    switch (type)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return count > 2 ? count - 2 : 0;
    // A quad counts as two triangles and leftover vertices are dropped: 10 gives (10 / 4) * 2 = 4.
    case kPrimitiveQuads: return (count / 4) * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return count > 1 ? count - 1 : 0;
    case kPrimitivePoints: return count;
    }
    return 0;
}

static auto BlendKey(const GfxBlendState& s)
{
    // std::tie holds references, so nothing is copied, and the comparison goes field by field in
    // this order. A field left out here would make descriptions that differ in it compare as
    // equivalent.
    return std::tie(s.srcBlend, s.dstBlend, s.srcBlendAlpha, s.dstBlendAlpha, s.blendOp, s.blendOpAlpha,
                    s.renderTargetWriteMask, s.alphaTest, s.alphaToMask);
}

static auto StencilKey(const GfxStencilState& s)
{
    return std::tie(s.stencilEnable, s.readMask, s.writeMask, s.stencilFuncFront, s.stencilPassOpFront,
                    s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilFuncBack, s.stencilPassOpBack,
                    s.stencilFailOpBack, s.stencilZFailOpBack);
}

bool operator<(const GfxBlendState& a, const GfxBlendState& b) { return BlendKey(a) < BlendKey(b); }
bool operator<(const GfxDepthState& a, const GfxDepthState& b)
{
    return std::tie(a.depthWrite, a.depthFunc) < std::tie(b.depthWrite, b.depthFunc);
}
bool operator<(const GfxStencilState& a, const GfxStencilState& b) { return StencilKey(a) < StencilKey(b); }
bool operator<(const GfxRasterState& a, const GfxRasterState& b)
{
    return std::tie(a.cullMode, a.depthBias, a.slopeScaledDepthBias) < std::tie(b.cullMode, b.depthBias, b.slopeScaledDepthBias);
}

bool IsBlendingEnabled(const GfxBlendState& s)
{
    // Reads the four factors alone; the blend operations, write mask and alpha test have no say.
    return !(s.srcBlend == kBlendOne && s.dstBlend == kBlendZero && s.srcBlendAlpha == kBlendOne && s.dstBlendAlpha == kBlendZero);
}
