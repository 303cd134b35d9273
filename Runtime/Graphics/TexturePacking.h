#pragma once
// Texture atlas packing: a binary packing tree and the packing proper behind
// Texture2D::PackTextures.
#include <cstddef>
#include <vector>
#include "Runtime/Math/Rect.h"

class Texture2D;

// The packing tree, nodes by index; node 0 is the root covering the whole atlas.
class AtlasPackingTree
{
public:
    struct Node
    {
        int left = -1;
        int right = -1;
        float x = 0, y = 0, width = 0, height = 0;
        bool taken = false;
    };

    void Reset(float width, float height);
    // The node that receives a width x height texture, or -1. With round4 split positions are
    // rounded up to whole 4 x 4 blocks.
    int Insert(int node, bool round4, int width, int height, float padding);
    const Node& GetNode(int index) const { return m_Nodes[size_t(index)]; }

private:
    std::vector<Node> m_Nodes;
};

// Packs the distinct textures; false after 100 shrink rounds (the atlas is then unchanged).
bool PackAtlas(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* outRects, int padding, int initFlags);
