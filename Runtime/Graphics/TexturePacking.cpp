/*
 * Packs several textures into one atlas and reports where each one landed as a rectangle in 0..1
 * coordinates. PackTextures drops null and repeated entries, then PackAtlas settles the packed
 * sizes, searches for a layout with AtlasPackingTree, and creates and fills the atlas. If all
 * sources are DXT1 or DXT5 and keep their size, their blocks are copied as they are; otherwise the
 * pixels are resampled into an uncompressed atlas. The layout must be final before copying starts,
 * because both copy functions read their position from the tree's nodes.
 */
#include "Runtime/Graphics/TexturePacking.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace TexturePackingDetail
{
int NextPowerOfTwoAtLeast(int v)
{
    int p = 1;
    // The cap at 1 << 30 keeps the shift inside a signed int. Zero and negative values give 1, so
    // a side derived from this can be divided by.
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

int RoundUpTo4(int v)
{
    return (v + 3) & ~3;
}

void ReportUnreadable(const Texture2D* texture)
{
    ErrorString(FormatString("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer "
                             "advanced settings\n",
                             texture->GetName()));
}

// Halves a side until it is within the maximum, or until it gets down to 4 or less. 3000 with a
// maximum of 1024 goes to 1500 and then 750. Sides below 5 come back unchanged.
int Reduce(int size, int maximum)
{
    if (size > maximum && size >= 5)
    {
        int value = size;
        for (;;)
        {
            const int halved = value / 2;
            value = halved;
            if (!(halved > maximum && halved * 2 > 9))
                break;
        }
        return value;
    }
    return size;
}

struct Placement
{
    int node;
    int width;
    int height;
};

// Copies compressed blocks level by level without decoding them. This needs a node whose x and y
// are multiples of 4, which the tree provides when it is filled with round4 set.
void BlockCopy(Texture2D* atlas, Texture2D* texture, const AtlasPackingTree::Node& node)
{
    if (texture->GetRawImageData() == nullptr)
    {
        ReportUnreadable(texture);
        return;
    }
    const int atlasFormat = atlas->GetTextureFormat();
    const int sourceFormat = texture->GetTextureFormat();
    const size_t blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int levels = std::min(texture->CountDataMipmaps(), atlas->CountDataMipmaps());
    const int sourceWidth = texture->GetDataWidth(), sourceHeight = texture->GetDataHeight();
    const int atlasWidth = atlas->GetDataWidth(), atlasHeight = atlas->GetDataHeight();
    int x = int(node.x), y = int(node.y);
    int nodeWidth = int(node.width), nodeHeight = int(node.height);
    int w = sourceWidth, h = sourceHeight, f = atlasWidth, g = atlasHeight;
    for (int level = 0; level < levels; ++level)
    {
        // Blocks that would not lie wholly inside the atlas level are never written.
        if (x / 4 + (w + 3) / 4 > (f + 3) / 4 || y / 4 + (h + 3) / 4 > (g + 3) / 4)
            break;
        uint8_t* atlasLevel = atlas->GetRawImageData() + CalculateMipMapsSize(atlasWidth, atlasHeight, atlasFormat, level);
        const uint8_t* sourceLevel = texture->GetRawImageData() + CalculateMipMapsSize(sourceWidth, sourceHeight, sourceFormat, level);
        // Addresses are counted in blocks, with f / 4 blocks to a row. For f = 256, x = 12, y = 8
        // that is 256 * 2 / 4 + 3 = 131 blocks, or 1048 bytes in DXT1.
        uint8_t* destination = atlasLevel + (size_t(f) * size_t(y / 4) / 4 + size_t(x / 4)) * blockBytes;
        // PackAtlas lets formats differ in one case only, a DXT1 source going into a DXT5 atlas.
        if (sourceFormat == atlasFormat)
            CopyCompressedImageBlocks(atlasFormat, sourceLevel, w, h, destination, f, g, false);
        else
            ExpandEightByteBlocks(sourceLevel, w, h, destination, f);
        x /= 2;
        y /= 2;
        // The next level can be copied only if the halved position still lies on a block boundary:
        // x = 8 becomes 4 and goes on, then 2 and stops. A node side below 8 would halve to less
        // than one block.
        if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 8 || nodeHeight < 8)
            break;
        nodeWidth /= 2;
        nodeHeight /= 2;
        // One 4x4 block is the least that can be stored, so the sides stop shrinking at 4.
        w = std::max(w / 2, 4);
        h = std::max(h / 2, 4);
        f = std::max(f / 2, 4);
        g = std::max(g / 2, 4);
    }
}

// Copies a texture into its node through the image code, scaling where sizes differ. w and h are
// the packed size, which may be smaller than the texture's own after Reduce or the shrinking in
// PackAtlas.
void ResampledCopy(Texture2D* atlas, Texture2D* texture, const AtlasPackingTree::Node& node, int w, int h, int padding)
{
    const int levels = std::min(atlas->CountDataMipmaps(), texture->CountDataMipmaps());
    // Takes the padding off the node again and never exceeds the packed size: a node 68 wide with
    // padding 4 and w = 64 gives 64.
    int rw = std::min(std::max(int(node.width) - padding, 1), w);
    int rh = std::min(std::max(int(node.height) - padding, 1), h);
    int x = int(node.x), y = int(node.y);
    ImageBuffer extracted;
    bool haveExtracted = false;
    for (int level = 0; level < levels; ++level)
    {
        ImageReference atlasLevel;
        if (!atlas->GetImage(&atlasLevel, 0, level))
            break;
        ImageReference region = atlasLevel.ClipImage(x, y, rw, rh);
        ImageReference source;
        // Each atlas level is filled from the same level of the source where that can be read
        // directly. Extraction is the fallback for the rest.
        if (texture->GetImage(&source, 0, level))
            region.BlitImage(source, source.GetWidth() == rw && source.GetHeight() == rh ? kBlitCopy : kBlitBilinearScale);
        else
        {
            // The texture is extracted at most once, and later levels work on from the same
            // buffer.
            if (!haveExtracted)
            {
                extracted.SetDimensions(w, h, kTexFormatRGBA32, true);
                // An extraction that fails leaves the area zero, as the block copy does.
                if (extracted.GetImageData() == nullptr || !texture->ExtractImage(&extracted, 0))
                {
                    ReportUnreadable(texture);
                    return;
                }
                haveExtracted = true;
            }
            else
                extracted.ReformatImage(w, h, kTexFormatRGBA32, kBlitCopy);
            region.BlitImage(extracted, w == rw && h == rh ? kBlitCopy : kBlitBilinearScale);
        }
        rw /= 2;
        rh /= 2;
        x /= 2;
        y /= 2;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        // The region halves without a floor, so it runs out before w and h do: a side of 5 is
        // written as 5, 2 and 1, and then the loop ends.
        if (rw <= 0 || rh <= 0)
            break;
    }
}
} // namespace TexturePackingDetail

// Starts a new layout with one free node of the full size at index 0, where PackAtlas begins its
// inserts. Node indexes handed out earlier lose their meaning.
void AtlasPackingTree::Reset(float width, float height)
{
    m_Nodes.clear();
    Node root;
    root.width = width;
    root.height = height;
    m_Nodes.push_back(root);
}

// Finds room for a w x h texture below the given node and returns the index of the node it takes,
// or -1 if nothing fits. A node with children passes the search on, left side first, and a free
// leaf is cut until a piece matches. For 30x60 with padding 2 in a free 128x128 node, the first
// cut leaves a column 32 wide, the second a piece 32x62, and that piece is taken.
int AtlasPackingTree::Insert(int index, bool round4, int w, int h, float pad)
{
    for (;;)
    {
        if (m_Nodes[size_t(index)].left >= 0)
        {
            const int found = Insert(m_Nodes[size_t(index)].left, round4, w, h, pad);
            if (found >= 0)
                return found;
            index = m_Nodes[size_t(index)].right;
            continue;
        }
        Node& node = m_Nodes[size_t(index)];
        // The half texel of slack keeps float rounding from rejecting an exact fit. A node 68 wide
        // with padding 4 accepts a width of 64, because 64.5 is not below it, and rejects 65.
        if (node.taken || node.width - pad + 0.5f < float(w) || node.height - pad + 0.5f < float(h))
            return -1;
        const float dw = node.width - float(w), dh = node.height - float(h);
        // A leaf with little to spare is taken whole instead of being cut into slivers. With
        // padding 4, a 70x70 node is used up by a 64x64 texture, since 6 is within 8 on both axes.
        if ((dw <= 2 * pad && dh <= 2 * pad) || (round4 && dw < 4 && dh < 4))
        {
            node.taken = true;
            return index;
        }
        Node left, right;
        // The cut goes across the axis with more room left over, which keeps the larger remainder
        // in one piece.
        if (dw > dh)
        {
            int k = int(float(w) + pad);
            // Only the start of the right piece is rounded, so block positions stay multiples of
            // 4. With h + pad = 62 the left piece is 62 high and the right one starts at 64.
            if (round4)
                k = TexturePackingDetail::RoundUpTo4(k);
            left.x = node.x;
            left.y = node.y;
            left.width = float(w) + pad;
            left.height = node.height;
            right.x = node.x + float(k);
            right.y = node.y;
            right.width = node.width - float(k);
            right.height = node.height;
        }
        else
        {
            int k = int(float(h) + pad);
            if (round4)
                k = TexturePackingDetail::RoundUpTo4(k);
            left.x = node.x;
            left.y = node.y;
            left.width = node.width;
            left.height = float(h) + pad;
            right.x = node.x;
            right.y = node.y + float(k);
            right.width = node.width;
            right.height = node.height - float(k);
        }
        const int leftIndex = int(m_Nodes.size());
        m_Nodes.push_back(left);
        m_Nodes.push_back(right);
        // push_back may move the vector's storage, which leaves the node reference dangling, so
        // the links are written through the index.
        m_Nodes[size_t(index)].left = leftIndex;
        m_Nodes[size_t(index)].right = leftIndex + 1;
        // The left piece now matches along the cut axis, so at most one more cut, across the other
        // axis, comes before it is taken.
        index = leftIndex;
    }
}

// Expects textures without null entries and a count of at least 1. It returns false if no layout
// is found or the atlas cannot be created.
bool PackAtlas(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* outRects, int padding, int initFlags)
{
    using namespace TexturePackingDetail;
    const int maximum = std::max(maximumSize, 8);
    std::vector<int> widths(static_cast<size_t>(count)), heights(static_cast<size_t>(count));
    bool reduced = false;
    bool all16Bit = true;
    // 1 means all sources so far are DXT1, 2 means DXT1 and DXT5 with at least one DXT5, and 0
    // means resampling. Once it is 0 it stays 0, because DXT5 raises it only from 1.
    int blockClass = 1;
    int withMips = 0;
    for (int i = 0; i < count; ++i)
    {
        const Texture2D* t = textures[i];
        widths[size_t(i)] = Reduce(t->GetDataWidth(), maximum);
        heights[size_t(i)] = Reduce(t->GetDataHeight(), maximum);
        reduced = reduced || widths[size_t(i)] != t->GetDataWidth() || heights[size_t(i)] != t->GetDataHeight();
        const int format = t->GetTextureFormat();
        all16Bit = all16Bit && (format == kTexFormatARGB4444 || format == kTexFormatRGBA4444);
        if (format == kTexFormatDXT5)
        {
            if (blockClass == 1)
                blockClass = 2;
        }
        else if (format != kTexFormatDXT1)
            blockClass = 0;
        if (t->HasMipMap())
            ++withMips;
    }
    // Blocks can be copied only at their original size, so one reduced texture switches the whole
    // atlas to resampling.
    if (reduced)
        blockClass = 0;
    const bool atlasMips = withMips > 0;
    // A mix of textures with and without mips also rules out block copies, though a single one
    // with mips is enough to give the atlas a chain.
    if (withMips != 0 && withMips != count)
        blockClass = 0;

    // Largest first; equal areas keep their input order.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return int64_t(widths[size_t(a)]) * heights[size_t(a)] > int64_t(widths[size_t(b)]) * heights[size_t(b)];
    });

    int64_t areaSum = 0;
    for (int i = 0; i < count; ++i)
        areaSum += int64_t(widths[size_t(i)]) * heights[size_t(i)];
    // The first guess comes from the summed area without padding. Two 64x64 textures make 8192,
    // whose root 90 rounds up to a width of 128, and 8192 / 128 = 64 gives the height.
    int atlasWidth = std::min(maximum, NextPowerOfTwoAtLeast(int(std::min<int64_t>(int64_t(std::sqrt(double(areaSum))), 1 << 30))));
    int atlasHeight = std::min(maximum, NextPowerOfTwoAtLeast(int(std::min<int64_t>(areaSum / atlasWidth, 1 << 30))));

    AtlasPackingTree tree;
    std::vector<int> nodes(static_cast<size_t>(count), -1);
    int shrinks = 0;
    // Every attempt refills an empty tree, since the pieces depend on the atlas size. After a
    // failure the shorter side doubles, the height on a tie, so 128x128 becomes 128x256 and then
    // 256x256.
    for (;;)
    {
        tree.Reset(float(atlasWidth), float(atlasHeight));
        bool all = true;
        for (int index : order)
        {
            nodes[size_t(index)] = tree.Insert(0, blockClass != 0, widths[size_t(index)], heights[size_t(index)], float(padding));
            if (nodes[size_t(index)] < 0)
            {
                all = false;
                break;
            }
        }
        if (all)
            break;
        // With no room left to grow, the textures shrink to three quarters instead: 100, 75, 56.
        // Those with a side under 5 keep their size, so the limit of 100 rounds is what ends a
        // search that cannot succeed.
        if (atlasWidth == maximum && atlasHeight == maximum)
        {
            for (int i = 0; i < count; ++i)
                if (widths[size_t(i)] >= 5 && heights[size_t(i)] >= 5)
                {
                    widths[size_t(i)] = widths[size_t(i)] * 3 / 4;
                    heights[size_t(i)] = heights[size_t(i)] * 3 / 4;
                }
            blockClass = 0;
            if (++shrinks >= 100)
                return false;
        }
        // Growth stops at the maximum even when it is not a power of two.
        else if (atlasWidth == maximum)
            atlasHeight = std::min(atlasHeight * 2, maximum);
        else if (atlasHeight == maximum)
            atlasWidth = std::min(atlasWidth * 2, maximum);
        else if (atlasWidth >= atlasHeight)
            atlasHeight = std::min(atlasHeight * 2, maximum);
        else
            atlasWidth = std::min(atlasWidth * 2, maximum);
    }

    const float fw = float(atlasWidth), fh = float(atlasHeight);
    for (int i = 0; i < count; ++i)
    {
        const AtlasPackingTree::Node& node = tree.GetNode(nodes[size_t(i)]);
        const float w = float(widths[size_t(i)]), h = float(heights[size_t(i)]);
        // The rectangle covers the packed texture without its padding. At x = 32 with width 30 in
        // an atlas 128 wide, it starts at 0.25 and is 62 / 128 - 32 / 128 = 0.234375 wide.
        outRects[i] = Rectf(node.x / fw, node.y / fh, (w + node.x) / fw - node.x / fw, (h + node.y) / fh - node.y / fh);
    }

    const RendererCapabilities& caps = GetGraphicsCaps();
    // A 16-bit atlas needs every source to be 16-bit and a device that supports the format; other
    // uncompressed mixes become ARGB32.
    int format = kTexFormatARGB32;
    if (blockClass == 1)
        format = kTexFormatDXT1;
    else if (blockClass == 2)
        format = kTexFormatDXT5;
    else if (all16Bit && caps.supportsTextureFormat[kTexFormatARGB4444])
        format = kTexFormatARGB4444;
    else if (all16Bit && caps.supportsTextureFormat[kTexFormatRGBA4444])
        format = kTexFormatRGBA4444;
    if (!atlas->InitTexture(atlasWidth, atlasHeight, format, initFlags | (atlasMips ? 1 : 0), 1) || atlas->GetRawImageData() == nullptr)
        return false;
    // The copies write only inside their own rectangles, so this is what defines the padding and
    // the gaps between nodes.
    std::memset(atlas->GetRawImageData(), 0, size_t(atlas->GetCompleteImageSize()));

    for (int index : order)
    {
        const AtlasPackingTree::Node& node = tree.GetNode(nodes[size_t(index)]);
        if (blockClass != 0)
            BlockCopy(atlas, textures[index], node);
        else
            ResampledCopy(atlas, textures[index], node, widths[size_t(index)], heights[size_t(index)], padding);
    }
    return true;
}

// Returns false for a null atlas or a negative count. With nothing but null entries there is no
// packing, yet the apply steps still run on the atlas as it is. makeUnreadable has an effect only
// together with apply.
bool Texture2D::PackTextures(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* outRects, int padding, bool apply,
                             bool makeUnreadable)
{
    if (atlas == nullptr || count < 0)
        return false;
    const int maximum = std::min(maximumSize, GetGraphicsCaps().maxTextureSize);
    std::vector<Texture2D*> unique;
    std::vector<int> uniqueIndex(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
        {
            outRects[i] = Rectf(0, 0, 0, 0);
            continue;
        }
        const auto found = std::find(unique.begin(), unique.end(), textures[i]);
        // For a new texture, found is the end, so the distance is already the index it gets from
        // the push_back below. The input A, B, A gives 0, 1, 0.
        uniqueIndex[size_t(i)] = int(found - unique.begin());
        if (found == unique.end())
            unique.push_back(textures[i]);
    }
    if (!unique.empty())
    {
        std::vector<Rectf> uniqueRects(unique.size());
        if (!PackAtlas(atlas, maximum, int(unique.size()), unique.data(), uniqueRects.data(), padding, apply ? 0 : 4))
            return false;
        // Repeated textures receive the same rectangle, and null entries keep the empty one set
        // above.
        for (int i = 0; i < count; ++i)
            if (uniqueIndex[size_t(i)] >= 0)
                outRects[i] = uniqueRects[size_t(uniqueIndex[size_t(i)])];
    }
    if (apply)
    {
        // A compressed atlas keeps the levels that BlockCopy wrote.
        if (!IsCompressedTextureFormat(atlas->GetTextureFormat()))
            atlas->RebuildMipMap();
        if (makeUnreadable)
        {
            // Both flags are set before AwakeAfterLoad so that they are already in place when it
            // runs.
            atlas->SetIsReadable(false);
            atlas->SetIsUnreloadable(true);
        }
        atlas->AwakeAfterLoad(kDefaultAwake);
    }
    return true;
}
