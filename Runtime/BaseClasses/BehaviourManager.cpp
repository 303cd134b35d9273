#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include <algorithm>
#include <iterator>
#include "Runtime/Memory/MemoryMacros.h"

uint64_t gBehaviourListEdits = 0;
uint64_t gBehaviourPassCopiesTaken = 0;

namespace
{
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

namespace
{
// What the entries past the end of a pass copy name in their fetch hints.
const char gBehaviourPassPaddingLine alignas(64)[64] = {};
} // namespace

namespace
{
// The direct call of the entry's owner, as the provider finds it now. The pass fetches every
// hint without testing it: unused ones name the target (for a direct call) or the owner.
void TakeDirectCall(BehaviourPassEntry& entry, BehaviourPassKind kind)
{
    entry.direct = BehaviourDirectCall();
    if (entry.owner != nullptr && gDirectCallProvider != nullptr && !gDirectCallProvider(*entry.owner, kind, entry.direct))
        entry.direct = BehaviourDirectCall();
    const void* unused = entry.direct.function != nullptr ? entry.direct.target : entry.owner;
    if (entry.direct.function == nullptr)
        std::fill(std::begin(entry.direct.warm), std::end(entry.direct.warm), nullptr);
    for (const void*& address : entry.direct.warm)
        if (address == nullptr)
            address = unused != nullptr ? unused : gBehaviourPassPaddingLine;
}
} // namespace

void BaseBehaviourManager::RebuildPassCopy(BehaviourPassKind kind)
{
    ++gBehaviourPassCopiesTaken;
    if (m_PassCopyEdits == gBehaviourListEdits && m_PassCopyKind == kind && !m_PassEntries.empty())
    {
        // No list changed since the copy was taken, so it names the live nodes in their order:
        // only the direct calls are taken again, walking the copy instead of the lists, with
        // what each owner's provider reads fetched a few entries ahead (the owner's first
        // lines, its transform's, and what the entry's hints name, most of which has stayed
        // where it was).
        PassEntry* entries = m_PassEntries.data();
        const size_t count = m_PassEntries.size() - kBehaviourPassFetchAhead;
        for (size_t i = 0; i < count; ++i)
        {
            const PassEntry& ahead = entries[i + kBehaviourPassFetchAhead];
            const char* owner = ahead.owner != nullptr ? reinterpret_cast<const char*>(ahead.owner) : gBehaviourPassPaddingLine;
            __builtin_prefetch(owner);
            __builtin_prefetch(owner + 64);
            __builtin_prefetch(ahead.direct.kept[1]);
            WarmBehaviourPassEntry(ahead);
            TakeDirectCall(entries[i], kind);
        }
    }
    else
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
                TakeDirectCall(entry, kind);
                m_PassEntries.push_back(entry);
            }
            m_PassSegments.push_back(PassSegment{it->first, it->second, m_PassEntries.size()});
        }
        // The padding: no call and no owner, so the walk stops at it.
        PassEntry padding{nullptr, nullptr, BehaviourDirectCall()};
        std::fill(std::begin(padding.direct.warm), std::end(padding.direct.warm), gBehaviourPassPaddingLine);
        m_PassEntries.insert(m_PassEntries.end(), kBehaviourPassFetchAhead, padding);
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
    // The copy's entries, without the padding.
    const size_t count = m_PassEntries.size() - kBehaviourPassFetchAhead;
    // Behaviours lie apart in memory, and a script behaviour's call reads its managed twin:
    // each call fetches the hints of the one kBehaviourPassFetchAhead entries later (a run of
    // direct calls does so in its provider's walk). Entries ahead are alive while no list
    // changed (a deleted owner unlinks its node). The copy itself streams past in order, which
    // the hardware follows without hints.
    size_t i = 0;
    for (;;)
    {
        const PassEntry& entry = entries[i];
        if (entry.direct.function != nullptr)
        {
            i = entry.direct.function(entries, i, edits);
        }
        else
        {
            if (i == count)
                return;
            WarmBehaviourPassEntry(entries[i + kBehaviourPassFetchAhead]);
            if (entry.owner != nullptr)
                (entry.owner->*operation)();
            ++i;
        }
        if (gBehaviourListEdits == edits)
            continue;

        // A call changed a list: the copy may now name unlinked or deleted nodes. Nodes are
        // only compared, never read, until the place in the live list is found again: the
        // surviving nodes already called lead the live list in the copy's order.
        const size_t last = i - 1;
        size_t segment = 0;
        while (m_PassSegments[segment].end <= last)
            ++segment;
        const PassSegment& current = m_PassSegments[segment];
        const size_t segmentBegin = segment == 0 ? 0 : m_PassSegments[segment - 1].end;
        BehaviourListNode& live = current.lists->live;
        BehaviourListNode* next = live.next;
        for (size_t j = segmentBegin; j <= last && next != &live; ++j)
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
