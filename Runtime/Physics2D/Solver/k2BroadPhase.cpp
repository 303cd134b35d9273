/*
 * Finds candidate pairs of shapes with a balanced binary tree of bounding boxes and a list of
 * proxies that moved. Leaves hold fattened boxes, so a small motion leaves the tree as it is, and
 * a larger one relinks the leaf and records its id. GatherPairs then queries the tree for each
 * recorded id, sorts the pairs and empties the list. Proxy ids are node indices, which stay valid
 * when the node array grows, while pointers and references to nodes do not.
 */
#include "Runtime/Physics2D/Solver/k2BroadPhase.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Physics2D/Solver/k2Memory.h"

k2NodeStack::~k2NodeStack()
{
    // The stack starts in its inline buffer, and only a buffer obtained by Grow may be freed.
    if (m_Items != m_Inline)
        k2Free(m_Items);
}

void k2NodeStack::Grow()
{
    int32_t* old = m_Items;
    // Doubling keeps the number of copies low as the stack gets deeper. Only the m_Count entries
    // in use are copied.
    m_Capacity *= 2;
    m_Items = static_cast<int32_t*>(k2Alloc(sizeof(int32_t) * size_t(m_Capacity)));
    std::memcpy(m_Items, old, sizeof(int32_t) * size_t(m_Count));
    if (old != m_Inline)
        k2Free(old);
}

// ---- tree

k2AabbTree::k2AabbTree()
{
    m_Root = -1;
    m_NodeCapacity = 16;
    m_NodeCount = 0;
    m_Nodes = static_cast<k2AabbTreeNode*>(k2Alloc(sizeof(k2AabbTreeNode) * size_t(m_NodeCapacity)));
    for (int i = 0; i < m_NodeCapacity; i++)
    {
        m_Nodes[i] = k2AabbTreeNode{};
        m_Nodes[i].parent = i + 1 < m_NodeCapacity ? i + 1 : -1;
        m_Nodes[i].height = -1;
    }
    m_FreeList = 0;
}

k2AabbTree::~k2AabbTree()
{
    k2Free(m_Nodes);
}

// Hands out the head of the free list and doubles the array if the list is empty. Growth moves the
// nodes, so no reference into m_Nodes may be kept across this call.
int32_t k2AabbTree::TakeNode()
{
    if (m_FreeList == -1)
    {
        k2AabbTreeNode* old = m_Nodes;
        m_NodeCapacity *= 2;
        m_Nodes = static_cast<k2AabbTreeNode*>(k2Alloc(sizeof(k2AabbTreeNode) * size_t(m_NodeCapacity)));
        // An empty free list means every old node is in use, so the count equals the old capacity
        // and the copy covers them all. Growing from 16 to 32 then chains nodes 16 to 31 as free.
        std::memcpy(m_Nodes, old, sizeof(k2AabbTreeNode) * size_t(m_NodeCount));
        k2Free(old);
        for (int i = m_NodeCount; i < m_NodeCapacity; i++)
        {
            m_Nodes[i] = k2AabbTreeNode{};
            m_Nodes[i].parent = i + 1 < m_NodeCapacity ? i + 1 : -1;
            m_Nodes[i].height = -1;
        }
        m_FreeList = m_NodeCount;
    }
    const int32_t id = m_FreeList;
    k2AabbTreeNode& node = m_Nodes[id];
    // The parent link still holds the next free node, so it is read before being cleared.
    m_FreeList = node.parent;
    node.parent = -1;
    node.child1 = -1;
    node.child2 = -1;
    node.height = 0;
    node.payload = nullptr;
    m_NodeCount++;
    return id;
}

// The node becomes the head of the free list, so its index is the next one to be given out. Stale
// ids must be forgotten before that.
void k2AabbTree::ReturnNode(int32_t id)
{
    m_Nodes[id].parent = m_FreeList;
    m_Nodes[id].height = -1;
    m_FreeList = id;
    m_NodeCount--;
}

int32_t k2AabbTree::InsertProxy(const k2Bounds& bounds, void* payload)
{
    const int32_t id = TakeNode();
    // The margin on every side lets a shape move a little before its leaf has to be relinked.
    const Vector2f r(k2FatMargin, k2FatMargin);
    m_Nodes[id].bounds.lower = bounds.lower - r;
    m_Nodes[id].bounds.upper = bounds.upper + r;
    m_Nodes[id].payload = payload;
    m_Nodes[id].height = 0;
    LinkLeaf(id);
    return id;
}

void k2AabbTree::EraseProxy(int32_t proxyId)
{
    // Unlinking reads the parent of the leaf, a field that ReturnNode overwrites.
    UnlinkLeaf(proxyId);
    ReturnNode(proxyId);
}

// Returns false and changes nothing while the fat box still contains the new bounds. Otherwise the
// leaf is relinked under the same id with a new fat box.
bool k2AabbTree::ShiftProxy(int32_t proxyId, const k2Bounds& bounds, const Vector2f& displacement)
{
    if (m_Nodes[proxyId].bounds.Contains(bounds))
        return false;
    UnlinkLeaf(proxyId);

    const Vector2f r(k2FatMargin, k2FatMargin);
    k2Bounds fat;
    fat.lower = bounds.lower - r;
    fat.upper = bounds.upper + r;
    // The box is stretched only on the side the proxy is heading for. A scaled displacement of
    // (-3, 2) lowers lower.x by 3 and raises upper.y by 2, which saves relinking if the motion
    // goes on.
    const Vector2f d = k2DisplacementFactor * displacement;
    if (d.x < 0.0f)
        fat.lower.x += d.x;
    else
        fat.upper.x += d.x;
    if (d.y < 0.0f)
        fat.lower.y += d.y;
    else
        fat.upper.y += d.y;
    m_Nodes[proxyId].bounds = fat;
    LinkLeaf(proxyId);
    return true;
}

// Walks from a node to the root, restoring balance, height and bounds at each level. The ids
// passed in must be inner nodes, since both children are read.
void k2AabbTree::Refit(int32_t id)
{
    while (id != -1)
    {
        // A rotation puts another node at the top of this subtree, so the walk goes on from the
        // returned index.
        id = Rebalance(id);
        k2AabbTreeNode& node = m_Nodes[id];
        node.height = 1 + std::max(m_Nodes[node.child1].height, m_Nodes[node.child2].height);
        node.bounds = k2Union(m_Nodes[node.child1].bounds, m_Nodes[node.child2].bounds);
        id = node.parent;
    }
}

// Descends to the cheapest sibling, puts a new parent over it and the leaf, and refits upward. The
// cost is measured in box perimeter.
void k2AabbTree::LinkLeaf(int32_t leaf)
{
    if (m_Root == -1)
    {
        m_Root = leaf;
        m_Nodes[leaf].parent = -1;
        return;
    }

    // A copy, because TakeNode below may move the node array.
    const k2Bounds leafBounds = m_Nodes[leaf].bounds;
    int32_t index = m_Root;
    while (!m_Nodes[index].IsLeaf())
    {
        const k2AabbTreeNode& node = m_Nodes[index];
        const float area = node.bounds.Perimeter();
        const float combinedArea = k2Union(node.bounds, leafBounds).Perimeter();
        // Cost of pairing the leaf with this node, against descending, where each ancestor still
        // has to grow. With perimeter 10 growing to 12, stopping costs 24 and the inherited part
        // is 4. An inner child growing from 6 to 9 costs 3 + 4 = 7, so the walk goes down.
        const float cost = 2.0f * combinedArea;
        const float inheritance = 2.0f * (combinedArea - area);

        auto childCost = [&](int32_t child) {
            const k2AabbTreeNode& c = m_Nodes[child];
            const float combined = k2Union(leafBounds, c.bounds).Perimeter();
            // A leaf child would need a new parent box, so it pays for the full union. An inner
            // child pays only for its growth.
            return c.IsLeaf() ? combined + inheritance : combined - c.bounds.Perimeter() + inheritance;
        };
        const float cost1 = childCost(node.child1);
        const float cost2 = childCost(node.child2);
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? node.child1 : node.child2;
    }

    const int32_t sibling = index;
    const int32_t oldParent = m_Nodes[sibling].parent;
    const int32_t newParent = TakeNode();
    m_Nodes[newParent].parent = oldParent;
    m_Nodes[newParent].payload = nullptr;
    m_Nodes[newParent].bounds = k2Union(leafBounds, m_Nodes[sibling].bounds);
    m_Nodes[newParent].height = m_Nodes[sibling].height + 1;
    if (oldParent != -1)
    {
        if (m_Nodes[oldParent].child1 == sibling)
            m_Nodes[oldParent].child1 = newParent;
        else
            m_Nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_Root = newParent;
    }
    m_Nodes[newParent].child1 = sibling;
    m_Nodes[newParent].child2 = leaf;
    m_Nodes[sibling].parent = newParent;
    m_Nodes[leaf].parent = newParent;

    Refit(m_Nodes[leaf].parent);
}

// Removes the leaf's parent as well and lifts the sibling into its place, so that inner nodes
// always have two children. The leaf node itself is not returned, which lets ShiftProxy link it
// again under the same id.
void k2AabbTree::UnlinkLeaf(int32_t leaf)
{
    if (leaf == m_Root)
    {
        m_Root = -1;
        return;
    }
    const int32_t parent = m_Nodes[leaf].parent;
    const int32_t grandParent = m_Nodes[parent].parent;
    const int32_t sibling = m_Nodes[parent].child1 == leaf ? m_Nodes[parent].child2 : m_Nodes[parent].child1;
    if (grandParent != -1)
    {
        if (m_Nodes[grandParent].child1 == parent)
            m_Nodes[grandParent].child1 = sibling;
        else
            m_Nodes[grandParent].child2 = sibling;
        m_Nodes[sibling].parent = grandParent;
        ReturnNode(parent);
        // Only ancestors of the removed parent can have changed in height or bounds, so refitting
        // starts at the grandparent.
        Refit(grandParent);
    }
    else
    {
        m_Root = sibling;
        m_Nodes[sibling].parent = -1;
        ReturnNode(parent);
    }
}

// Rotates the taller child above iA if the child heights differ by more than 1, and returns the
// index now at the top. With B at height 0, C at 2, F at 1 and G at 0, C rises and keeps F while A
// takes G: A gets height 1 and C gets 2, where A had 3.
int32_t k2AabbTree::Rebalance(int32_t iA)
{
    k2AabbTreeNode* A = &m_Nodes[iA];
    // Below height 2 both children are leaves, so there is nothing to even out.
    if (A->IsLeaf() || A->height < 2)
        return iA;

    const int32_t iB = A->child1;
    const int32_t iC = A->child2;
    k2AabbTreeNode* B = &m_Nodes[iB];
    k2AabbTreeNode* C = &m_Nodes[iC];
    const int32_t balance = C->height - B->height;

    if (balance > 1)
    {
        const int32_t iF = C->child1;
        const int32_t iG = C->child2;
        k2AabbTreeNode* F = &m_Nodes[iF];
        k2AabbTreeNode* G = &m_Nodes[iG];

        C->child1 = iA;
        C->parent = A->parent;
        A->parent = iC;
        if (C->parent != -1)
        {
            // The old parent still points to iA, which tells which of its two links to redirect.
            if (m_Nodes[C->parent].child1 == iA)
                m_Nodes[C->parent].child1 = iC;
            else
                m_Nodes[C->parent].child2 = iC;
        }
        else
        {
            m_Root = iC;
        }

        // The taller grandchild stays directly under C and the shorter goes down to A. A is
        // computed first, since C's bounds and height depend on it.
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            A->bounds = k2Union(B->bounds, G->bounds);
            C->bounds = k2Union(A->bounds, F->bounds);
            A->height = 1 + std::max(B->height, G->height);
            C->height = 1 + std::max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->bounds = k2Union(B->bounds, F->bounds);
            C->bounds = k2Union(A->bounds, G->bounds);
            A->height = 1 + std::max(B->height, F->height);
            C->height = 1 + std::max(A->height, G->height);
        }
        return iC;
    }

    // Mirror case: B rises, and A takes the shorter child of B in its first slot.
    if (balance < -1)
    {
        const int32_t iD = B->child1;
        const int32_t iE = B->child2;
        k2AabbTreeNode* D = &m_Nodes[iD];
        k2AabbTreeNode* E = &m_Nodes[iE];

        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        if (B->parent != -1)
        {
            if (m_Nodes[B->parent].child1 == iA)
                m_Nodes[B->parent].child1 = iB;
            else
                m_Nodes[B->parent].child2 = iB;
        }
        else
        {
            m_Root = iB;
        }

        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->bounds = k2Union(C->bounds, E->bounds);
            B->bounds = k2Union(A->bounds, D->bounds);
            A->height = 1 + std::max(C->height, E->height);
            B->height = 1 + std::max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->bounds = k2Union(C->bounds, D->bounds);
            B->bounds = k2Union(A->bounds, E->bounds);
            A->height = 1 + std::max(C->height, D->height);
            B->height = 1 + std::max(A->height, E->height);
        }
        return iB;
    }
    return iA;
}

// ---- broad phase

k2AabbBroadPhase::k2AabbBroadPhase()
{
    m_ProxyCount = 0;
    m_MoveCapacity = 16;
    m_MoveCount = 0;
    m_Moves = static_cast<int32_t*>(k2Alloc(sizeof(int32_t) * size_t(m_MoveCapacity)));
    m_PairCapacity = 16;
    m_PairCount = 0;
    m_Pairs = static_cast<k2ProxyPair*>(k2Alloc(sizeof(k2ProxyPair) * size_t(m_PairCapacity)));
    m_QueryProxyId = -1;
}

k2AabbBroadPhase::~k2AabbBroadPhase()
{
    k2Free(m_Moves);
    k2Free(m_Pairs);
}

int32_t k2AabbBroadPhase::InsertProxy(const k2Bounds& bounds, void* payload)
{
    const int32_t id = m_Tree.InsertProxy(bounds, payload);
    m_ProxyCount++;
    // A new proxy counts as moved, so its pairs are found by the next GatherPairs.
    MarkMoved(id);
    return id;
}

void k2AabbBroadPhase::EraseProxy(int32_t proxyId)
{
    // Clears every entry for this id, as the same proxy can be listed more than once. Otherwise
    // GatherPairs would query a freed node, or one reused by another proxy.
    for (int i = 0; i < m_MoveCount; i++)
    {
        if (m_Moves[i] == proxyId)
            m_Moves[i] = -1;
    }
    m_ProxyCount--;
    m_Tree.EraseProxy(proxyId);
}

void k2AabbBroadPhase::ShiftProxy(int32_t proxyId, const k2Bounds& bounds, const Vector2f& displacement)
{
    if (m_Tree.ShiftProxy(proxyId, bounds, displacement))
        MarkMoved(proxyId);
}

// Appends without looking for duplicates, so a proxy marked twice is queried twice.
void k2AabbBroadPhase::MarkMoved(int32_t proxyId)
{
    if (m_MoveCount == m_MoveCapacity)
    {
        int32_t* old = m_Moves;
        m_MoveCapacity *= 2;
        m_Moves = static_cast<int32_t*>(k2Alloc(sizeof(int32_t) * size_t(m_MoveCapacity)));
        std::memcpy(m_Moves, old, sizeof(int32_t) * size_t(m_MoveCount));
        k2Free(old);
    }
    m_Moves[m_MoveCount++] = proxyId;
}

void k2AabbBroadPhase::AppendPair(int32_t a, int32_t b)
{
    if (m_PairCount == m_PairCapacity)
    {
        k2ProxyPair* old = m_Pairs;
        m_PairCapacity *= 2;
        m_Pairs = static_cast<k2ProxyPair*>(k2Alloc(sizeof(k2ProxyPair) * size_t(m_PairCapacity)));
        std::memcpy(m_Pairs, old, sizeof(k2ProxyPair) * size_t(m_PairCount));
        k2Free(old);
    }
    // The smaller id goes first, so a pair found from either side is stored in the same form.
    m_Pairs[m_PairCount].proxyIdA = std::min(a, b);
    m_Pairs[m_PairCount].proxyIdB = std::max(a, b);
    m_PairCount++;
}

// Rebuilds the pair list from the moved proxies only. Pairs between proxies that did not move are
// not reported again.
void k2AabbBroadPhase::GatherPairs()
{
    m_PairCount = 0;
    for (int i = 0; i < m_MoveCount; i++)
    {
        m_QueryProxyId = m_Moves[i];
        // Entries set to -1 belong to proxies erased since they were marked.
        if (m_QueryProxyId == -1)
            continue;
        const k2Bounds bounds = m_Tree.GetFatBounds(m_QueryProxyId);
        m_Tree.Query(bounds, [this](int32_t id) {
            // The fat box of a proxy overlaps itself, so the query meets its own leaf too.
            if (id != m_QueryProxyId)
                AppendPair(m_QueryProxyId, id);
            return true;
        });
    }
    m_MoveCount = 0;
    // Two moved proxies such as 3 and 7 can find each other, giving (3,7) twice. Sorting puts
    // equal pairs side by side, where a reader can skip repeats by comparing with the pair before.
    std::sort(m_Pairs, m_Pairs + m_PairCount, [](const k2ProxyPair& a, const k2ProxyPair& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });
}
