#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Counts every change to any behaviour list (main thread only): a pass's dense copy is exact
// while the count stays what it was when the copy was taken.
uint64_t gBehaviourListEdits = 0;
// Counts the owners' requests for a new copy at the next pass (main thread only).
uint64_t gBehaviourPassCopyRefreshes = 0;
BehaviourDirectCallProvider gDirectCallProvider = nullptr;
} // namespace

void RefreshBehaviourPassCopies()
{
    ++gBehaviourPassCopyRefreshes;
}

void SetBehaviourDirectCallProvider(BehaviourDirectCallProvider provider)
{
    gDirectCallProvider = provider;
    ++gBehaviourListEdits;
}

void InvalidateBehaviourPassCopies()
{
    ++gBehaviourListEdits;
}

void BehaviourListNode::Unlink()
{
    if (previous == nullptr)
        return;
    ++gBehaviourListEdits;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void BehaviourListNode::InsertBefore(BehaviourListNode& position)
{
    ++gBehaviourListEdits;
    previous = position.previous;
    next = &position;
    position.previous->next = this;
    position.previous = this;
}

namespace
{
// An empty circular list: the head points to itself.
void MakeEmptyHead(BehaviourListNode& head)
{
    head.previous = &head;
    head.next = &head;
}

// Detaches every node of the list and then the head itself, so neither the nodes nor the
// head's destructor touch the other again.
void DetachList(BehaviourListNode& head)
{
    ++gBehaviourListEdits;
    BehaviourListNode* node = head.next;
    while (node != &head)
    {
        BehaviourListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    head.previous = nullptr;
    head.next = nullptr;
}
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        DetachList(it->second->live);
        DetachList(it->second->added);
        KYREL_DELETE(it->second, kMemNewDelete);
    }
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    Lists*& lists = m_Lists[executionOrder];
    if (lists == nullptr)
    {
        lists = KYREL_NEW(Lists, kMemNewDelete)();
        MakeEmptyHead(lists->live);
        MakeEmptyHead(lists->added);
    }
    node.Unlink();
    node.InsertBefore(lists->added);
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BaseBehaviourManager::IntegrateAddedBehaviours()
{
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode& live = it->second->live;
        BehaviourListNode& added = it->second->added;
        if (added.next == &added)
            continue;
        BehaviourListNode* first = added.next;
        BehaviourListNode* last = added.previous;
        first->previous = live.previous;
        live.previous->next = first;
        last->next = &live;
        live.previous = last;
        MakeEmptyHead(added);
        ++gBehaviourListEdits;
    }
}

void BaseBehaviourManager::RebuildPassCopy(BehaviourPassKind kind)
{
    m_PassEntries.clear();
    m_PassSegments.clear();
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode& live = it->second->live;
        if (live.next == &live)
            continue;
        for (BehaviourListNode* node = live.next; node != &live; node = node->next)
        {
            PassEntry entry{node, node->owner, BehaviourDirectCall()};
            if (entry.owner != nullptr && gDirectCallProvider != nullptr && !gDirectCallProvider(*entry.owner, kind, entry.direct))
                entry.direct = BehaviourDirectCall();
            // Unused hints name the target, fetched anyway: the pass fetches every slot
            // without testing it.
            if (entry.direct.function != nullptr)
            {
                for (const void*& address : entry.direct.warm)
                    if (address == nullptr)
                        address = entry.direct.target;
            }
            m_PassEntries.push_back(entry);
        }
        m_PassSegments.push_back(PassSegment{it->first, it->second, m_PassEntries.size()});
    }
    m_PassCopyEdits = gBehaviourListEdits;
    m_PassCopyRefreshes = gBehaviourPassCopyRefreshes;
    m_PassCopyKind = kind;
}

void BaseBehaviourManager::RunPassFromNode(BehaviourOperation operation, ListMap::iterator it, BehaviourListNode* start)
{
    // The cursor sits just after the node being called: whatever the call unlinks, moves or
    // deletes, the cursor stays in the list and its next node is the one to call next.
    BehaviourListNode cursor;
    for (; it != m_Lists.end(); ++it)
    {
        BehaviourListNode& live = it->second->live;
        cursor.InsertBefore(start != nullptr ? *start : *live.next);
        start = nullptr;
        while (cursor.next != &live)
        {
            BehaviourListNode* node = cursor.next;
            cursor.Unlink();
            cursor.InsertBefore(*node->next);
            // Cursors of enclosing passes have no owner.
            if (node->owner != nullptr)
                (node->owner->*operation)();
        }
        cursor.Unlink();
    }
}

void BaseBehaviourManager::RunPass(BehaviourOperation operation, BehaviourPassKind kind)
{
    IntegrateAddedBehaviours();
    // A pass inside a pass of the same manager leaves the copy to the outer one.
    if (m_PassDepth > 0)
    {
        RunPassFromNode(operation, m_Lists.begin(), nullptr);
        return;
    }
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_PassDepth);

    const bool changed = m_PassCopyEdits != gBehaviourListEdits || m_PassCopyRefreshes != gBehaviourPassCopyRefreshes || m_PassCopyKind != kind;
    if (changed || m_PassesOnCopy >= m_PassesPerCopy)
    {
        RebuildPassCopy(kind);
        m_PassesPerCopy = changed ? kFirstPassesPerCopy : std::min(2 * m_PassesPerCopy, kMaxPassesPerCopy);
        m_PassesOnCopy = 0;
    }
    ++m_PassesOnCopy;
    const uint64_t edits = m_PassCopyEdits;
    const PassEntry* entries = m_PassEntries.data();
    const size_t count = m_PassEntries.size();
    // Behaviours lie apart in memory, and a script behaviour's call reads its managed twin:
    // fetch ahead what each call will read. 8 calls ahead: with the direct calls' few lines
    // each (their owners and the transforms' headers and twins no longer read), 16 and 24
    // came out slower and 4 to 10 alike. Entries ahead are alive while no list changed (a
    // deleted owner unlinks its node).
    const size_t kFetchAhead = 8;
    size_t segment = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The copy itself streams past at more than two lines an entry: it is fetched further
        // ahead still, so that reading the hints does not wait.
        if (i + 2 * kFetchAhead < count)
        {
            const char* later = reinterpret_cast<const char*>(&entries[i + 2 * kFetchAhead]);
            for (size_t offset = 0; offset < sizeof(PassEntry); offset += 64)
                __builtin_prefetch(later + offset);
        }
        if (i + kFetchAhead < count)
        {
            // A direct call leaves its owner alone: only the other calls fetch it.
            const PassEntry& ahead = entries[i + kFetchAhead];
            if (ahead.direct.function != nullptr)
            {
                __builtin_prefetch(ahead.direct.target);
                for (const void* address : ahead.direct.warm)
                    __builtin_prefetch(address);
            }
            else
            {
                __builtin_prefetch(ahead.owner);
            }
        }
        const PassEntry& entry = entries[i];
        if (entry.direct.function != nullptr)
            entry.direct.function(entry.direct);
        else if (entry.owner != nullptr)
            (entry.owner->*operation)();
        if (gBehaviourListEdits == edits)
            continue;

        // The call changed a list: the copy may now name unlinked or deleted nodes. Nodes are
        // only compared, never read, until the place in the live list is found again: the
        // surviving nodes already called lead the live list in the copy's order.
        while (m_PassSegments[segment].end <= i)
            ++segment;
        const PassSegment& current = m_PassSegments[segment];
        const size_t segmentBegin = segment == 0 ? 0 : m_PassSegments[segment - 1].end;
        BehaviourListNode& live = current.lists->live;
        BehaviourListNode* next = live.next;
        for (size_t j = segmentBegin; j <= i && next != &live; ++j)
        {
            if (next == entries[j].node)
                next = next->next;
        }
        ListMap::iterator it = m_Lists.find(current.executionOrder);
        if (next != &live)
        {
            RunPassFromNode(operation, it, next);
        }
        else
        {
            ++it;
            RunPassFromNode(operation, it, nullptr);
        }
        return;
    }
}

void BehaviourManager::Update()
{
    RunPass(&Behaviour::Update, kBehaviourPassUpdate);
}

void FixedBehaviourManager::Update()
{
    RunPass(&Behaviour::FixedUpdate, kBehaviourPassFixedUpdate);
}

void LateBehaviourManager::Update()
{
    RunPass(&Behaviour::LateUpdate, kBehaviourPassLateUpdate);
}

void UpdateManager::Update()
{
    RunPass(&Behaviour::Update, kBehaviourPassUpdate);
}

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;
} // namespace

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}

bool BehaviourManagersExist()
{
    return gBehaviourManager != nullptr;
}

void CreateBehaviourManagers()
{
    if (gBehaviourManager != nullptr)
        return;
    gBehaviourManager = KYREL_NEW(BehaviourManager, kMemNewDelete)();
    gFixedBehaviourManager = KYREL_NEW(FixedBehaviourManager, kMemNewDelete)();
    gLateBehaviourManager = KYREL_NEW(LateBehaviourManager, kMemNewDelete)();
    gUpdateManager = KYREL_NEW(UpdateManager, kMemNewDelete)();
}

void DestroyBehaviourManagers()
{
    KYREL_DELETE(gBehaviourManager, kMemNewDelete);
    KYREL_DELETE(gFixedBehaviourManager, kMemNewDelete);
    KYREL_DELETE(gLateBehaviourManager, kMemNewDelete);
    KYREL_DELETE(gUpdateManager, kMemNewDelete);
}
