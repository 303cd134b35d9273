#pragma once
// GameObject: a named, layered, tagged container of components. It owns the list of its
// components (a Transform or RectTransform first once it is consistent), decides whether it
// is active in the hierarchy, runs activation and deactivation over its subtree, repairs what
// loading can leave inconsistent, and delivers engine messages to its components.
//
// Game objects that are active in the hierarchy sit in one of two lists (tagged, untagged)
// that tag and path searches walk.
#include <cstdint>
#include <optional>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SharedName.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include <unordered_map>

class AwakeFromLoadQueue;
class GameObject;
class Transform;
class MessageIdentifier;
struct MessagePayload;

// Membership of a game object in one of the active lists; unlinked when next is null.
struct GameObjectListNode
{
    GameObjectListNode* previous;
    GameObjectListNode* next;
    GameObject* owner;
    // For the name index: when the node entered its list (tagged list first, then entry
    // order: the order the path search walks), its name's key, whether it is in the index
    // and its neighbours among the nodes of that key.
    uint64_t order;
    uint64_t nameKey;
    bool inNameIndex;
    GameObjectListNode* namePrevious;
    GameObjectListNode* nameNext;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

// A circular doubly linked list with a sentinel: the front is sentinel.next, the back is
// sentinel.previous. Insertion at the front and unlinking are constant time.
class GameObjectList
{
public:
    GameObjectList();
    ~GameObjectList();
    GameObjectList(const GameObjectList&) = delete;
    GameObjectList& operator=(const GameObjectList&) = delete;

    void PushFront(GameObjectListNode& node);
    // Unlinks every node.
    void Clear();
    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    // For walking: front to back follows next from First() until End(); back to front
    // follows previous from Last() until End().
    GameObjectListNode* First() const { return m_Sentinel.next; }
    GameObjectListNode* Last() const { return m_Sentinel.previous; }
    const GameObjectListNode* End() const { return &m_Sentinel; }

private:
    GameObjectListNode m_Sentinel;
};

// The nodes of both active lists by their owner's name, so a path search looks at the game
// objects whose names can start the path instead of walking every active one. The nodes of
// one key are chained through their own links, unordered; a node's order gives the walk's
// order. Names are keyed by a hash: a caller checks the name of what it finds. The keys sit in
// one open-addressing table: adding and removing a node allocates nothing but the table's
// growth, so a level of many names enters and leaves the index at the cost of a probe each.
//
// A removal's probe is a cache miss in a big table. Once a batch of destructions (a hold, see
// HoldShrinking) has removed an eighth of the nodes, the table is set aside: removals and
// additions then only mend the nodes' own chains, and the table is built again from the
// lists' linked nodes when it is next read or when the batch ends. The rebuild costs one add
// per survivor, which the removals that led to it have paid for.
class GameObjectNameIndex
{
public:
    // The nodes of one key, walked with a range for.
    class Entry
    {
    public:
        class iterator
        {
        public:
            explicit iterator(GameObjectListNode* node) : m_Node(node) {}
            GameObjectListNode* operator*() const { return m_Node; }
            iterator& operator++()
            {
                m_Node = m_Node->nameNext;
                return *this;
            }
            bool operator==(const iterator& other) const { return m_Node == other.m_Node; }
            bool operator!=(const iterator& other) const { return m_Node != other.m_Node; }

        private:
            GameObjectListNode* m_Node;
        };
        iterator begin() const { return iterator(head); }
        iterator end() const { return iterator(nullptr); }
        bool empty() const { return head == nullptr; }

        GameObjectListNode* head = nullptr;
    };

    static uint64_t KeyStart() { return 14695981039346656037ull; }
    static uint64_t KeyNext(uint64_t key, char c) { return (key ^ uint8_t(c)) * 1099511628211ull; }
    static uint64_t Key(const char* name);

    // The lists whose linked nodes the index holds, to build it again from; without them the
    // table is never set aside.
    void SetLists(const GameObjectList* first, const GameObjectList* second)
    {
        m_Lists[0] = first;
        m_Lists[1] = second;
    }
    // Under the owner's current name.
    void Add(GameObjectListNode& node);
    void Remove(GameObjectListNode& node);
    void Clear();
    // While held (holds nest), removals leave the table its size: a level going at once
    // shrinks it once, at the last release, instead of halving it over and over.
    void HoldShrinking() { ++m_ShrinkHolds; }
    void ReleaseShrinking();
    // The nodes whose name has the key; null or empty when none.
    const Entry* Find(uint64_t key) const
    {
        if (m_SetAside)
            const_cast<GameObjectNameIndex*>(this)->Rebuild();
        // A path search asks for every prefix of the path; most have no name, and the filter
        // says so without a look into the table.
        if (m_KeyCounts[FilterSlot(key)] == 0)
            return nullptr;
        return FindInTable(key);
    }
    // Starts loading the slot a removal of the node will look at.
    void PrefetchSlotOf(const GameObjectListNode& node) const
    {
        if (node.inNameIndex && !m_SetAside && !m_Slots.empty())
            __builtin_prefetch(&m_Slots[HomeOf(node.nameKey)], 1);
    }
    // Keys with at least one node, and the table's size (both build a table set aside).
    size_t GetKeyCount() const
    {
        if (m_SetAside)
            const_cast<GameObjectNameIndex*>(this)->Rebuild();
        return m_Used;
    }
    size_t GetSlotCount() const
    {
        if (m_SetAside)
            const_cast<GameObjectNameIndex*>(this)->Rebuild();
        return m_Slots.size();
    }
    // Nodes in the index; whether the table is set aside now.
    size_t GetNodeCount() const { return m_Nodes; }
    bool IsTableSetAside() const { return m_SetAside; }

private:
    struct Slot
    {
        uint64_t key;
        Entry entry; // an empty entry marks a free slot
    };
    static const size_t kFilterSlots = 8192;
    static const size_t kMinSlots = 256;
    // Held removals before the table may be set aside (an eighth of the nodes left, too).
    static const size_t kSetAsideRemovals = 1024;
    static size_t FilterSlot(uint64_t key) { return size_t((key ^ (key >> 29)) & (kFilterSlots - 1)); }
    size_t HomeOf(uint64_t key) const { return size_t(((key ^ (key >> 31)) * 0x9E3779B97F4A7C15ull) >> 32) & (m_Slots.size() - 1); }
    const Entry* FindInTable(uint64_t key) const;
    Slot* FindSlot(uint64_t key);
    void Resize(size_t slotCount);
    void EraseSlot(size_t index);
    // Links the node into the table under its nameKey.
    void AddToTable(GameObjectListNode& node);
    // The table again from the lists' nodes, its size kept while held.
    void Rebuild();

    // A power of two of slots, or none; at most half of them used.
    EngineVector<Slot, kMemBaseObject> m_Slots;
    size_t m_Used = 0;
    int m_ShrinkHolds = 0;
    size_t m_Nodes = 0;
    // Removals under a hold since the table was last built.
    size_t m_HeldRemovals = 0;
    bool m_SetAside = false;
    const GameObjectList* m_Lists[2] = {};
    // Nodes per filter slot; a full counter stays full (the slot then always looks).
    uint16_t m_KeyCounts[kFilterSlots] = {};
};

// List 0 holds the active game objects whose tag is not 0, list 1 those with tag 0. Tag and
// path searches walk list 0 first. Every linked node is in the name index.
struct ActiveGameObjectLists
{
    ActiveGameObjectLists() { names.SetLists(&tagged, &untagged); }

    GameObjectList tagged;
    GameObjectList untagged;
    GameObjectNameIndex names;
    // Entries into either list so far (a node's order).
    uint64_t entries = 0;
};
// Made by GameObject's class init callback; null before it and after the clean-up.
ActiveGameObjectLists* GetActiveGameObjectLists();

class GameObject : public EditorExtension
{
    REGISTER_CLASS(GameObject, EditorExtension, kClassID_GameObject);
    DECLARE_OBJECT_SERIALIZE();
public:
    // One entry of the component list: the component's own class beside the reference, so
    // class tests and message filtering never resolve or load a component.
    struct ComponentPair
    {
        int32_t classID;
        LazyObjectPtr<Component> component;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(classID, "first");
            transfer.Transfer(component, "second");
        }
    };
    typedef DynamicArray<ComponentPair> ComponentList;

    GameObject(MemLabel label, ObjectCreationMode mode);
    // Leaves its active list and frees its name and list; the components are not deleted.
    ~GameObject() override;

    // Class callbacks: make and empty the active lists (the clean-up also frees the message
    // handler).
    static void InitializeClass();
    static void CleanupClass();

    // ---- Object operations ----------------------------------------------------------------
    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    const char* GetName() const override { return m_Name.GetWord() != 0 ? m_Name.GetText() : m_ShortName; }
    void SetName(const char* name) override;
    // Also gives every component the flags.
    void SetHideFlags(int flags) override;

    // ---- Components ------------------------------------------------------------------------
    int GetComponentCount() const { return int(m_Component.size()); }
    int GetComponentClassIdAtIndex(int index) const { return m_Component[index].classID; }
    // Resolves the entry.
    Component* GetComponentAtIndex(int index) const { return m_Component[index].component.Get(); }
    const ComponentList& GetComponentList() const { return m_Component; }
    // -1 when the component is not listed.
    int GetComponentIndex(const Component* component) const;
    Component* FindComponentExact(int classID) const;
    Component* FindComponentDerivedFrom(int classID) const;
    int CountComponentsDerivedFrom(int classID) const;
    // The first component derived from any of the classes (the component rules pass a
    // class's list); null for an empty list or no match.
    Component* FindFirstComponentOfAnyClass(const int* classIDs, int count) const;
    // The first Transform or RectTransform. Defined by the transform area, which owns the
    // class; the object model itself reaches the hierarchy through ITransformHierarchy
    // (Runtime/Transform/Interface/TransformHierarchy.h) and the component below.
    Transform* GetTransform() const;
    // The same component, as a component. A consistent game object lists its transform first
    // (EnsureUniqueTransform), so the common case is one look at the first entry.
    Component* GetTransformComponent() const
    {
        if (!m_Component.empty() && IsTransformClassID(m_Component[0].classID))
        {
            Component* first = m_Component[0].component.Get();
            if (first != nullptr && IsTransformClassID(first->GetCachedClassID()))
                return first;
        }
        return FindTransformComponentAfterFirst();
    }
    static bool IsTransformClassID(int classID) { return classID == kClassID_Transform || classID == kClassID_RectTransform; }

    // Appends with notification: hide flags, owner, awake, "OnDidAddComponent", supported
    // messages.
    void AttachComponent(Component& component);
    // Appends and sets the owner, telling nobody.
    void AddComponentInternal(Component& component);
    // Room for count entries in the component list (a copy knows its length up front).
    void ReserveComponents(int count) { m_Component.reserve(size_t(count)); }
    void RemoveComponentAtIndex(int index);
    // Counts the edits of the component list (an entry added, removed or moved, the list read
    // or remapped): what was learned from the list holds while the count is unchanged.
    uint32_t GetComponentListVersion() const { return m_ComponentListVersion; }

    // A few remembered component queries of the scripting layer: for each, its key (the
    // query's class) and the indices of the matching entries as bits. Good only while
    // `version` equals the list's version and `epoch` the layer's own count; the layer checks
    // both, then keeps or refills them.
    struct ComponentQueryMemo
    {
        enum { kSlots = 4, kMaxComponents = 32 };
        uint32_t version = 0;
        uint32_t epoch = 0;
        const void* keys[kSlots] = {};
        uint32_t matches[kSlots] = {};
        uint8_t next = 0;  // the slot refilled next
    };
    // Made on first use, as the transform-change receivers below are.
    ComponentQueryMemo& GetComponentQueryMemo() const { return GetLazyCaches().memo; }
    // Whether either has been made yet.
    bool HasLazyCaches() const { return m_LazyCaches != nullptr; }
    // Marks the game object as being destroyed and tells every component.
    void WillDestroyGameObject();
    // Starts loading what destroying it reads besides the game object itself (its name index
    // slot, its component list, its name): a big level's shut-down goes object by object.
    void PrefetchForDestruction() const;
    bool IsDestroying() const { return m_IsDestroying; }
    // Starts loading what the activity test and a look at a small component list read: a walk
    // over every game object of a big level misses the cache on each.
    void PrefetchActivityAndComponents() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(&m_ActiveCache);
        __builtin_prefetch(m_InlineComponents);
    }

    // ---- Activity ---------------------------------------------------------------------------
    // Active in the hierarchy: the own flag, not persistent, and the parent active. Cached
    // until the next activation pass over this game object.
    bool IsActive() const;
    // The own flag only.
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool active);
    void Activate();
    void Deactivate(int deactivateMode = 0);
    // One activation pass over the subtree: components of game objects that became active are
    // awakened together at the end, those that became inactive are told at once, deepest first.
    void ActivateAwakeRecursively(int deactivateMode = 0);
    // Applies a hierarchy change to the subtree, once activity has been computed.
    void RecheckActivation();
    bool IsActivating() const { return m_IsActivating; }

    // ---- Layer, tag, flags ----------------------------------------------------------------
    uint32_t GetLayer() const { return m_Layer; }
    // 0 to 31; others are reported and ignored.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    // Kept for the interface; static batching does not exist in this system.
    void SetIsStatic(bool) {}
    // Re-links the game object at the front of its list when it is active in the hierarchy.
    void UpdateActiveListNode();

    // ---- Messages ---------------------------------------------------------------------------
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void SetSupportedMessagesDirty();
    // Delivers to every component whose class takes the message, in list order.
    void SendMessageToComponents(const MessageIdentifier& message, const MessagePayload& payload);
    bool WillHandleMessage(const MessageIdentifier& message);

    // ---- Consistency --------------------------------------------------------------------------
    // Keeps exactly one transform, at index 0. Persistent game objects are left as they are
    // unless fixPersistent is set.
    void EnsureUniqueTransform(bool fixPersistent);
    // CheckConsistency for a game object just read from a file, before anything dispatches on
    // its list: once after each read (the first awake of a loaded game object or of one of its
    // components asks). A list that holds only its own components, each under its own class,
    // with one transform and that one first, is left as it is (the common case: one look per
    // entry, nothing logged); otherwise the repairs run, and each one counts as a load error.
    void CheckConsistencyAfterLoad();

private:
    // Whether the list is as CheckConsistencyAfterLoad leaves it sound. Looks only at
    // components already in memory (resolving the entries it finds): an entry still to load
    // answers false.
    bool IsComponentListSound();
    // The first transform entry past the first entry, resolved; null when there is none.
    Component* FindTransformComponentAfterFirst() const;
    // The queue is made when the pass first has a component to wake.
    void ActivateAwakeRecursivelyInternal(int deactivateMode, std::optional<AwakeFromLoadQueue>& queue);
    void RecomputeSupportedMessages();
    void AddMissingTransform();
    void RemoveEntry(int index);
    void NoteComponentListChanged()
    {
        NoteComponentLinksChanged();
        ++m_ComponentListVersion;
    }

    // The receivers of "OnTransformChanged", the message every move sends down the moved
    // hierarchy: each resolved receiver's list index, the component and the function its
    // class's handler calls, in list order, so the send neither tests the message matrix nor
    // goes through the forwarders. Good while `version` equals the list's version and
    // `tables` the message handler's generation. With `direct` 0 (more receivers than slots,
    // or one not resolved yet) the send takes the general walk.
    struct TransformChangedReceivers
    {
        enum { kSlots = 4 };
        typedef void (*Callback)(Object* receiver, int messageID, const MessagePayload& payload);
        // Each receiver's two words side by side: a send to one or two receivers reads as
        // few cache lines of the game object as it can.
        struct Receiver
        {
            Component* component;
            Callback callback;
        };
        uint32_t version = 0;
        uint32_t tables = 0;
        uint8_t count = 0;
        uint8_t direct = 0;
        uint16_t index[kSlots] = {};
        Receiver receiver[kSlots] = {};
    };
    void RefreshTransformChangedReceivers(TransformChangedReceivers& receivers);
    // The receivers and the query memo, made when first asked for (the receivers at the second
    // send: a game object told once, as its hierarchy goes, takes the general walk instead):
    // most game objects of a big level are never moved with a receiver nor queried by a
    // script, and holding both inside would make each about 150 bytes bigger (a level's first
    // touches of fresh memory).
    struct LazyCaches
    {
        TransformChangedReceivers receivers;
        ComponentQueryMemo memo;
    };
    LazyCaches& GetLazyCaches() const { return __builtin_expect(m_LazyCaches != nullptr, 1) ? *m_LazyCaches : MakeLazyCaches(); }
    // Once per game object at most: kept out of the callers' way.
    __attribute__((cold, noinline)) LazyCaches& MakeLazyCaches() const;
    // The general delivery from the entry at start on.
    void DeliverFromIndex(size_t start, int messageID, const MessagePayload& payload, int instanceID, uint32_t removals);
    void SendTransformChangedToReceivers(int messageID, const MessagePayload& payload);
    // The send with the receivers kept there (refreshed when stale).
    void SendTransformChangedThrough(TransformChangedReceivers& receivers, int messageID, const MessagePayload& payload);

    ComponentList m_Component;
    // Starts at 1: a memo of version 0 is never good.
    uint32_t m_ComponentListVersion = 1;
    mutable LazyCaches* m_LazyCaches = nullptr;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    // Active in the hierarchy: 0 no, 1 yes, kActiveNotComputed unknown.
    mutable uint8_t m_ActiveCache;
    bool m_IsDestroying;
    bool m_IsActivating;
    // Read from a file and not checked by CheckConsistencyAfterLoad since.
    bool m_ListNeedsLoadCheck = false;
    // A transform change was sent to the components: the next send keeps its receivers.
    bool m_TransformChangeSentOnce = false;
    uint32_t m_SupportedMessages;
    // A long name; none (word 0) while the name fits m_ShortName.
    SharedName m_Name;
    GameObjectListNode m_ActiveListNode;

    enum { kActiveNotComputed = 255 };
    // The common small game object (a transform and a component or two, a short name) keeps
    // its list and name here rather than in two blocks of their own: a big level is two
    // allocations and two frees fewer per game object, and that much less memory.
    enum { kInlineComponents = 2, kShortNameSize = 24 };
    ComponentPair m_InlineComponents[kInlineComponents];
    char m_ShortName[kShortNameSize];
};

// Delivers the message to that one object when its class takes it.
void SendMessageToObject(Object& object, const MessageIdentifier& message, const MessagePayload& payload);
