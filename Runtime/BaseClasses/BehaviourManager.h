#pragma once
// The behaviour managers: lists of behaviours grouped by execution order, walked once per
// frame by the player loop to call Update, FixedUpdate or LateUpdate. Each behaviour owns one
// list node per manager it can join, so joining and leaving allocate nothing once an
// execution order has its list heads.
//
// Behaviours added since the last pass wait in an "added" list of their order and are moved
// to the end of the live list by IntegrateAddedBehaviours, which every pass runs first; a
// behaviour added during a pass is therefore first called in the next one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/Memory/STLAllocator.h"

class Behaviour;

// Membership of a behaviour in one manager. Not linked while previous is null. A node that is
// destroyed while linked unlinks itself, so a deleted behaviour never stays in a list.
struct BehaviourListNode
{
    BehaviourListNode* previous = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* owner = nullptr;

    BehaviourListNode() = default;
    explicit BehaviourListNode(Behaviour* ownerBehaviour) : owner(ownerBehaviour) {}
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return previous != nullptr; }
    // Takes the node out of whatever list holds it; nothing when not linked.
    void Unlink();
    // Links the node (not linked) just before `position`.
    void InsertBefore(BehaviourListNode& position);
};

// Which operation a pass calls.
enum BehaviourPassKind
{
    kBehaviourPassUpdate,
    kBehaviourPassFixedUpdate,
    kBehaviourPassLateUpdate,
};

struct BehaviourPassEntry;

// A call a pass may make in place of the owner's operation when the owner's kind can tell,
// as the pass copy is taken, exactly what that operation would do: it reads only what it
// captured, so the pass need not touch the owner at all.
struct BehaviourDirectCall
{
    // Makes the direct calls of the pass copy from `entries[index]` on, for as long as they are
    // made by this same function and no behaviour list changed (`edits` is the list edit count
    // the copy was taken at), and answers the index after the last one made: the pass hands a
    // run of one provider's calls over whole (RunBehaviourDirectCalls does the walk).
    size_t (*function)(const BehaviourPassEntry* entries, size_t index, uint64_t edits) = nullptr;
    const void* method = nullptr;
    void* target = nullptr;
    int context = 0;
    // Answers the call may hand on in place of looking them up again, and the count they were
    // taken at (the provider's own business, checked by what it hands them to).
    const void* kept[2] = {};
    uint64_t keptStamp = 0;
    // Memory the call will most likely read (the target, fields of the owner's game object and
    // transform, say), fetched ahead of it, one cache line each. Hints only: they are never
    // read through, so one gone stale costs a wasted fetch and nothing more. Unused slots may
    // stay null (the pass copy points them at the target).
    static const int kWarmAddresses = 9;
    const void* warm[kWarmAddresses] = {};
};

// One behaviour of a pass's dense copy of the live lists. Calls that are not direct have the
// owner in every fetch hint.
struct BehaviourPassEntry
{
    BehaviourListNode* node;
    Behaviour* owner;
    BehaviourDirectCall direct;
};

// Counts every change to any behaviour list (main thread only): a pass's dense copy is exact
// while the count stays what it was when the copy was taken.
extern uint64_t gBehaviourListEdits;

// Counts the pass copies taken (main thread only): what a provider works out alike for many
// owners may be kept while one copy is taken.
extern uint64_t gBehaviourPassCopiesTaken;

// How many entries ahead of the one being called the pass fetches the hints. The copy always
// ends in this many entries without a call, whose hints name memory of the manager's own, so
// the fetch needs no bounds test.
inline constexpr size_t kBehaviourPassFetchAhead = 8;

[[gnu::always_inline]] inline void WarmBehaviourPassEntry(const BehaviourPassEntry& entry)
{
    for (const void* address : entry.direct.warm)
        __builtin_prefetch(address);
}

// The walk a direct call function makes: `call(entry.direct)` for each entry from `index` on
// while the entries' function is the one at `index` and no list changed; the index after the
// last one called. Each call may change the lists (the walk then stops just after it).
template<class Call>
[[gnu::always_inline]] inline size_t RunBehaviourDirectCalls(const BehaviourPassEntry* entries, size_t index, uint64_t edits, Call&& call)
{
    const auto function = entries[index].direct.function;
    do
    {
        WarmBehaviourPassEntry(entries[index + kBehaviourPassFetchAhead]);
        call(entries[index].direct);
        ++index;
    } while (gBehaviourListEdits == edits && entries[index].direct.function == function);
    return index;
}

// Fills `call` and answers true when the owner's operation for the pass can be made directly.
typedef bool (*BehaviourDirectCallProvider)(Behaviour& owner, BehaviourPassKind pass, BehaviourDirectCall& call);
void SetBehaviourDirectCallProvider(BehaviourDirectCallProvider provider);
// Owners call this when anything a direct call captured changes outside the lists (the
// passes then take their copies again).
void InvalidateBehaviourPassCopies();
// Owners call this when a direct call has become possible where the copies took none (the
// owner's first Start was called, say): the pass under way keeps its copy, which stays
// correct, and the next pass takes a new one.
void RefreshBehaviourPassCopies();

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Detaches every node still linked, so its owner can later unlink it safely.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Appends the node to the added list of the execution order, taking it out of any list
    // it is in first (so its order can change this way).
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node; nothing when it is not linked.
    void RemoveBehaviour(BehaviourListNode& node);
    // Moves every added list, in ascending order, onto the end of its live list.
    void IntegrateAddedBehaviours();

    // The manager's pass: IntegrateAddedBehaviours, then each live list in ascending execution
    // order, front to back, calling the manager's operation on every owner.
    virtual void Update() = 0;

protected:
    typedef void (Behaviour::*BehaviourOperation)();
    // Walks the live lists in order; the called behaviour may remove, add or delete itself or
    // any other behaviour during the call.
    void RunPass(BehaviourOperation operation, BehaviourPassKind kind);

private:
    // The two circular lists of one execution order, each with a sentinel head.
    struct Lists
    {
        BehaviourListNode live;
        BehaviourListNode added;
    };
    typedef std::map<int, Lists*, std::less<int>, STLAllocator<std::pair<const int, Lists*>, kMemNewDelete>> ListMap;

    typedef BehaviourPassEntry PassEntry;
    // The live list of one execution order within the copy: entries up to `end`.
    struct PassSegment
    {
        int executionOrder;
        Lists* lists;
        size_t end;
    };

    void RebuildPassCopy(BehaviourPassKind kind);
    // The walk through a cursor node of its own, from `start` in the live list of `it` on.
    void RunPassFromNode(BehaviourOperation operation, ListMap::iterator it, BehaviourListNode* start);

    ListMap m_Lists;
    std::vector<PassEntry, STLAllocator<PassEntry, kMemNewDelete>> m_PassEntries;
    std::vector<PassSegment, STLAllocator<PassSegment, kMemNewDelete>> m_PassSegments;
    // The list edit count the copy was taken at; none taken yet while the count is unknown.
    uint64_t m_PassCopyEdits = ~uint64_t(0);
    // The refresh count the copy was taken at.
    uint64_t m_PassCopyRefreshes = 0;
    BehaviourPassKind m_PassCopyKind = kBehaviourPassUpdate;
    // The direct calls' fetch hints name memory that moves (a script's list grows into a new
    // array): an unchanged copy is taken again after this many passes, the count doubling
    // each time up to kMaxPassesPerCopy and starting over with every new copy.
    static constexpr int kFirstPassesPerCopy = 16;
    static constexpr int kMaxPassesPerCopy = 256;
    int m_PassesOnCopy = 0;
    int m_PassesPerCopy = kFirstPassesPerCopy;
    int m_PassDepth = 0;
};

// Calls Update.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls FixedUpdate.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls LateUpdate.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// A second Update list, run later in the frame.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The singletons; valid between CreateBehaviourManagers and DestroyBehaviourManagers
// (BehaviourManagersExist tells).
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
bool BehaviourManagersExist();

// Behaviour's class init and clean-up callbacks. Creating again while they exist does nothing.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
