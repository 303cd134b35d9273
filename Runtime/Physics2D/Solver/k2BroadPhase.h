#pragma once
// Broad phase: fattened bounds of every shape child in a balanced AABB tree, with a buffer of the
// proxies that moved since the last pair search. All of its memory comes from the system heap.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Math.h"

constexpr float k2FatMargin = 0.1f;
constexpr float k2DisplacementFactor = 2.0f;

struct k2AabbTreeNode
{
    k2Bounds bounds;
    void* payload;
    int32_t parent; // next free node for a free node
    int32_t child1, child2;
    int32_t height;

    bool IsLeaf() const { return child1 == -1; }
};

// A stack of node IDs with 256 entries in place, growing on the heap when a traversal needs more.
class k2NodeStack
{
public:
    k2NodeStack() = default;
    ~k2NodeStack();
    k2NodeStack(const k2NodeStack&) = delete;
    k2NodeStack& operator=(const k2NodeStack&) = delete;

    void Push(int32_t id)
    {
        if (m_Count == m_Capacity)
            Grow();
        m_Items[m_Count++] = id;
    }
    int32_t Pop() { return m_Items[--m_Count]; }
    bool Empty() const { return m_Count == 0; }

private:
    void Grow();

    int32_t m_Inline[256];
    int32_t* m_Items = m_Inline;
    int m_Count = 0;
    int m_Capacity = 256;
};

class k2AabbTree
{
public:
    k2AabbTree();
    ~k2AabbTree();
    k2AabbTree(const k2AabbTree&) = delete;
    k2AabbTree& operator=(const k2AabbTree&) = delete;

    int32_t InsertProxy(const k2Bounds& bounds, void* payload);
    void EraseProxy(int32_t proxyId);
    bool ShiftProxy(int32_t proxyId, const k2Bounds& bounds, const Vector2f& displacement);

    const k2Bounds& GetFatBounds(int32_t proxyId) const { return m_Nodes[proxyId].bounds; }
    void* GetPayload(int32_t proxyId) const { return m_Nodes[proxyId].payload; }

    int32_t GetRoot() const { return m_Root; }
    const k2AabbTreeNode& Node(int32_t id) const { return m_Nodes[id]; }
    int32_t GetNodeCount() const { return m_NodeCount; }
    int32_t GetNodeCapacity() const { return m_NodeCapacity; }
    int32_t GetHeight() const { return m_Root == -1 ? 0 : m_Nodes[m_Root].height; }

    // Calls visitor(proxyId) for every leaf whose fat bounds overlap the box; false stops.
    template <typename Visitor>
    void Query(const k2Bounds& box, Visitor&& visitor) const
    {
        if (m_Root == -1 || !k2Overlap(m_Nodes[m_Root].bounds, box))
            return;
        // Children are tested before they are pushed: the same leaves in the same order as
        // testing them when popped, with fewer trips through the stack.
        k2NodeStack stack;
        stack.Push(m_Root);
        while (!stack.Empty())
        {
            const int32_t id = stack.Pop();
            const k2AabbTreeNode& node = m_Nodes[id];
            if (node.IsLeaf())
            {
                if (!visitor(id))
                    return;
                continue;
            }
            if (k2Overlap(m_Nodes[node.child1].bounds, box))
                stack.Push(node.child1);
            if (k2Overlap(m_Nodes[node.child2].bounds, box))
                stack.Push(node.child2);
        }
    }

private:
    int32_t TakeNode();
    void ReturnNode(int32_t id);
    void LinkLeaf(int32_t leaf);
    void UnlinkLeaf(int32_t leaf);
    int32_t Rebalance(int32_t id);
    void Refit(int32_t id);

    int32_t m_Root;
    k2AabbTreeNode* m_Nodes;
    int32_t m_NodeCount;
    int32_t m_NodeCapacity;
    int32_t m_FreeList;
};

struct k2ProxyPair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

class k2AabbBroadPhase
{
public:
    k2AabbBroadPhase();
    ~k2AabbBroadPhase();
    k2AabbBroadPhase(const k2AabbBroadPhase&) = delete;
    k2AabbBroadPhase& operator=(const k2AabbBroadPhase&) = delete;

    int32_t InsertProxy(const k2Bounds& bounds, void* payload);
    void EraseProxy(int32_t proxyId);
    void ShiftProxy(int32_t proxyId, const k2Bounds& bounds, const Vector2f& displacement);
    void MarkMoved(int32_t proxyId);

    bool ProxiesOverlap(int32_t a, int32_t b) const { return k2Overlap(m_Tree.GetFatBounds(a), m_Tree.GetFatBounds(b)); }
    const k2Bounds& GetFatBounds(int32_t proxyId) const { return m_Tree.GetFatBounds(proxyId); }
    void* GetPayload(int32_t proxyId) const { return m_Tree.GetPayload(proxyId); }
    int32_t GetProxyCount() const { return m_ProxyCount; }
    int32_t GetMoveCount() const { return m_MoveCount; }
    const k2AabbTree& GetTree() const { return m_Tree; }

    // Reports every new overlapping pair once through receiver.OnPairFound(payloadA, payloadB).
    template <typename Receiver>
    void CollectPairs(Receiver& receiver)
    {
        GatherPairs();
        for (int i = 0; i < m_PairCount;)
        {
            const k2ProxyPair& pair = m_Pairs[i];
            receiver.OnPairFound(m_Tree.GetPayload(pair.proxyIdA), m_Tree.GetPayload(pair.proxyIdB));
            i++;
            while (i < m_PairCount && m_Pairs[i].proxyIdA == pair.proxyIdA && m_Pairs[i].proxyIdB == pair.proxyIdB)
                i++;
        }
    }

private:
    void GatherPairs();
    void AppendPair(int32_t a, int32_t b);

    k2AabbTree m_Tree;
    int32_t m_ProxyCount;
    int32_t* m_Moves;
    int32_t m_MoveCapacity;
    int32_t m_MoveCount;
    k2ProxyPair* m_Pairs;
    int32_t m_PairCapacity;
    int32_t m_PairCount;
    int32_t m_QueryProxyId;
};
