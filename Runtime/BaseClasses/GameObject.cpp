#include "Runtime/BaseClasses/GameObject.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Interface/TransformHierarchy.h"

namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;

enum
{
    kHideFlagsOfForeignComponent = 13,
};

bool IsTransformClass(int classID)
{
    return GameObject::IsTransformClassID(classID);
}

void ReportGameObjectError(const EngineString& message, int instanceID)
{
    ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeError, instanceID);
}

// The repairs of the consistency check reported so far (main thread only): a check after
// loading counts the ones it made as load errors.
int s_RepairReports = 0;

void ReportRepair(const EngineString& message, int instanceID)
{
    ++s_RepairReports;
    ReportGameObjectError(message, instanceID);
}

void ReportActivationReentry(int instanceID)
{
    ReportMessage("GameObject is already being activated or deactivated.", 0, "", __LINE__, kLogModeError, instanceID);
}
} // namespace

// ---- Active lists ------------------------------------------------------------------------

void GameObjectListNode::Unlink()
{
    if (next == nullptr)
        return;
    if (inNameIndex && s_ActiveLists != nullptr)
        s_ActiveLists->names.Remove(*this);
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

GameObjectList::GameObjectList()
{
    m_Sentinel.previous = &m_Sentinel;
    m_Sentinel.next = &m_Sentinel;
    m_Sentinel.owner = nullptr;
    m_Sentinel.order = 0;
    m_Sentinel.nameKey = 0;
    m_Sentinel.inNameIndex = false;
    m_Sentinel.namePrevious = nullptr;
    m_Sentinel.nameNext = nullptr;
}

GameObjectList::~GameObjectList()
{
    Clear();
}

void GameObjectList::PushFront(GameObjectListNode& node)
{
    node.Unlink();
    node.previous = &m_Sentinel;
    node.next = m_Sentinel.next;
    m_Sentinel.next->previous = &node;
    m_Sentinel.next = &node;
}

void GameObjectList::Clear()
{
    GameObjectListNode* node = m_Sentinel.next;
    while (node != &m_Sentinel)
    {
        GameObjectListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node->inNameIndex = false;
        node->namePrevious = nullptr;
        node->nameNext = nullptr;
        node = next;
    }
    m_Sentinel.previous = &m_Sentinel;
    m_Sentinel.next = &m_Sentinel;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveLists;
}

uint64_t GameObjectNameIndex::Key(const char* name)
{
    uint64_t key = KeyStart();
    for (; *name != '\0'; ++name)
        key = KeyNext(key, *name);
    return key;
}

GameObjectNameIndex::Slot* GameObjectNameIndex::FindSlot(uint64_t key)
{
    if (m_Slots.empty())
        return nullptr;
    const size_t mask = m_Slots.size() - 1;
    for (size_t i = HomeOf(key);; i = (i + 1) & mask)
    {
        Slot& slot = m_Slots[i];
        if (slot.entry.empty())
            return nullptr;
        if (slot.key == key)
            return &slot;
    }
}

const GameObjectNameIndex::Entry* GameObjectNameIndex::FindInTable(uint64_t key) const
{
    const Slot* slot = const_cast<GameObjectNameIndex*>(this)->FindSlot(key);
    return slot != nullptr ? &slot->entry : nullptr;
}

void GameObjectNameIndex::Resize(size_t slotCount)
{
    EngineVector<Slot, kMemBaseObject> previous(slotCount, Slot{0, Entry()});
    previous.swap(m_Slots);
    const size_t mask = m_Slots.size() - 1;
    for (const Slot& slot : previous)
    {
        if (slot.entry.empty())
            continue;
        size_t i = HomeOf(slot.key);
        while (!m_Slots[i].entry.empty())
            i = (i + 1) & mask;
        m_Slots[i] = slot;
    }
}

// Linear probing without tombstones: the slots after the freed one that would no longer be
// reached from their home move back into the gap.
void GameObjectNameIndex::EraseSlot(size_t index)
{
    const size_t mask = m_Slots.size() - 1;
    size_t gap = index;
    for (size_t i = (index + 1) & mask; !m_Slots[i].entry.empty(); i = (i + 1) & mask)
    {
        const size_t home = HomeOf(m_Slots[i].key);
        // The slot stays when its home lies cyclically in (gap, i].
        const bool stays = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
        if (stays)
            continue;
        m_Slots[gap] = m_Slots[i];
        gap = i;
    }
    m_Slots[gap] = Slot{0, Entry()};
}

void GameObjectNameIndex::Add(GameObjectListNode& node)
{
    node.nameKey = Key(node.owner->GetName());
    ++m_Nodes;
    if (m_SetAside)
    {
        // Chained into the table at the rebuild, with every other linked node.
        node.inNameIndex = true;
        node.namePrevious = nullptr;
        node.nameNext = nullptr;
        return;
    }
    AddToTable(node);
}

void GameObjectNameIndex::AddToTable(GameObjectListNode& node)
{
    if ((m_Used + 1) * 2 > m_Slots.size())
        Resize(m_Slots.empty() ? kMinSlots : m_Slots.size() * 2);
    const size_t mask = m_Slots.size() - 1;
    size_t i = HomeOf(node.nameKey);
    while (!m_Slots[i].entry.empty() && m_Slots[i].key != node.nameKey)
        i = (i + 1) & mask;
    Slot& slot = m_Slots[i];
    if (slot.entry.empty())
    {
        slot.key = node.nameKey;
        ++m_Used;
    }
    node.inNameIndex = true;
    node.namePrevious = nullptr;
    node.nameNext = slot.entry.head;
    if (slot.entry.head != nullptr)
        slot.entry.head->namePrevious = &node;
    slot.entry.head = &node;
    uint16_t& count = m_KeyCounts[FilterSlot(node.nameKey)];
    if (count != UINT16_MAX)
        ++count;
}

void GameObjectNameIndex::Remove(GameObjectListNode& node)
{
    if (!node.inNameIndex)
        return;
    node.inNameIndex = false;
    --m_Nodes;
    GameObjectListNode* const previous = node.namePrevious;
    GameObjectListNode* const next = node.nameNext;
    node.namePrevious = nullptr;
    node.nameNext = nullptr;
    if (m_SetAside)
    {
        // Only the chain is mended: the table's entries are rebuilt before anyone reads them.
        if (previous != nullptr)
            previous->nameNext = next;
        if (next != nullptr)
            next->namePrevious = previous;
        return;
    }
    if (m_ShrinkHolds > 0 && m_Lists[0] != nullptr && ++m_HeldRemovals >= kSetAsideRemovals && m_HeldRemovals * 8 >= m_Nodes)
    {
        // The batch goes on removing: the table is left as it is from here on.
        m_SetAside = true;
        if (previous != nullptr)
            previous->nameNext = next;
        if (next != nullptr)
            next->namePrevious = previous;
        return;
    }
    Slot* slot = nullptr;
    if (previous == nullptr)
    {
        // The first of its key: the entry starts at its successor now.
        slot = FindSlot(node.nameKey);
        if (slot == nullptr || slot->entry.head != &node)
            return;
        slot->entry.head = next;
    }
    else
        previous->nameNext = next;
    if (next != nullptr)
        next->namePrevious = previous;
    uint16_t& count = m_KeyCounts[FilterSlot(node.nameKey)];
    if (count != UINT16_MAX)
        --count;
    if (slot != nullptr && slot->entry.empty())
    {
        EraseSlot(size_t(slot - m_Slots.data()));
        --m_Used;
        // A table left mostly empty (a big level unloaded) shrinks again.
        if (m_ShrinkHolds == 0 && m_Slots.size() > kMinSlots && m_Used * 8 < m_Slots.size())
            Resize(m_Slots.size() / 2);
    }
}

void GameObjectNameIndex::Rebuild()
{
    m_SetAside = false;
    m_HeldRemovals = 0;
    if (m_ShrinkHolds == 0 && m_Nodes == 0)
    {
        // Everything went (a level's or the whole scene's end): a fresh table of the least size.
        EngineVector<Slot, kMemBaseObject>(kMinSlots, Slot{0, Entry()}).swap(m_Slots);
    }
    else
        std::fill(m_Slots.begin(), m_Slots.end(), Slot{0, Entry()});
    m_Used = 0;
    std::fill(std::begin(m_KeyCounts), std::end(m_KeyCounts), uint16_t(0));
    for (const GameObjectList* list : m_Lists)
    {
        for (GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
        {
            if (node->inNameIndex)
                AddToTable(*node);
        }
    }
}

void GameObjectNameIndex::ReleaseShrinking()
{
    if (m_ShrinkHolds == 0 || --m_ShrinkHolds > 0)
        return;
    m_HeldRemovals = 0;
    if (m_SetAside)
        Rebuild();
    size_t slots = m_Slots.size();
    while (slots > kMinSlots && m_Used * 8 < slots)
        slots /= 2;
    if (slots != m_Slots.size())
        Resize(slots);
}

void GameObjectNameIndex::Clear()
{
    EngineVector<Slot, kMemBaseObject>().swap(m_Slots);
    m_Used = 0;
    m_Nodes = 0;
    m_HeldRemovals = 0;
    m_SetAside = false;
    std::fill(std::begin(m_KeyCounts), std::end(m_KeyCounts), uint16_t(0));
}

// ---- GameObject ----------------------------------------------------------------------------

IMPLEMENT_CLASS_WITH_CALLBACKS(GameObject, &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass)

// The list's inline entries are never destroyed or copied by the list one by one: it may only
// hold plain records.
static_assert(std::is_trivially_copyable_v<GameObject::ComponentPair> && std::is_trivially_destructible_v<GameObject::ComponentPair>);

GameObject::GameObject(MemLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_Component(kMemBaseObject)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_ActiveCache(kActiveNotComputed)
    , m_IsDestroying(false)
    , m_IsActivating(false)
    , m_SupportedMessages(0)
{
    m_ActiveListNode.previous = nullptr;
    m_ActiveListNode.next = nullptr;
    m_ActiveListNode.owner = this;
    m_ActiveListNode.order = 0;
    m_ActiveListNode.nameKey = 0;
    m_ActiveListNode.inNameIndex = false;
    m_ActiveListNode.namePrevious = nullptr;
    m_ActiveListNode.nameNext = nullptr;
    m_ShortName[0] = '\0';
    m_Component.use_external_storage(m_InlineComponents, kInlineComponents);
}

GameObject::~GameObject()
{
    NoteComponentLinksChanged();
    m_ActiveListNode.Unlink();
    m_Name.Release();
    KYREL_DELETE(m_LazyCaches, kMemBaseObject);
}

GameObject::LazyCaches& GameObject::MakeLazyCaches() const
{
    m_LazyCaches = KYREL_NEW(LazyCaches, kMemBaseObject)();
    return *m_LazyCaches;
}

void GameObject::InitializeClass()
{
    if (s_ActiveLists == nullptr)
        s_ActiveLists = KYREL_NEW(ActiveGameObjectLists, kMemBaseObject)();
}

void GameObject::CleanupClass()
{
    if (s_ActiveLists != nullptr)
    {
        s_ActiveLists->tagged.Clear();
        s_ActiveLists->untagged.Clear();
        s_ActiveLists->names.Clear();
        KYREL_DELETE(s_ActiveLists, kMemBaseObject);
        s_ActiveLists = nullptr;
    }
    CleanupMessageHandler();
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading and remapping may change the links; writing them out does not.
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapping)
        NoteComponentListChanged();
    if constexpr (TransferFunction::kIsReading)
        m_ListNeedsLoadCheck = true;
    transfer.SetVersion(4);
    // A copy between live objects keeps the components the target already has.
    if (!transfer.HasFlag(kTransferLiveObjectCopy))
        transfer.Transfer(m_Component, "m_Component", kHideInEditorMask | kCollectReferenceMask | kObjectLinkMask);
    TRANSFER(m_Layer);
    if constexpr (TransferFunction::kIsReading)
    {
        EngineString name;
        transfer.Transfer(name, "m_Name");
        GameObject::SetName(name.c_str());
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        EngineString name(GetName());
        transfer.Transfer(name, "m_Name");
    }
    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);
}

IMPLEMENT_OBJECT_SERIALIZE(GameObject)

void GameObject::AwakeAfterLoad(AwakeMode mode)
{
    // Read from a file: checked now unless a component of it awoke first and had it checked.
    if (mode == kDidLoadFromDisk || mode == kDidLoadThreaded)
        CheckConsistencyAfterLoad();
    SetSupportedMessagesDirty();
    UpdateActiveListNode();
}

void GameObject::ResetFields()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    // An active game object keeps its place in its list under its new name.
    const bool indexed = m_ActiveListNode.inNameIndex && s_ActiveLists != nullptr;
    if (indexed)
        s_ActiveLists->names.Remove(m_ActiveListNode);
    const size_t length = name != nullptr ? strlen(name) : 0;
    if (length < sizeof(m_ShortName))
    {
        // The text may be this name's own (a name set to itself).
        if (length != 0)
            memmove(m_ShortName, name, length);
        m_ShortName[length] = '\0';
        m_Name.Release();
    }
    else
    {
        m_ShortName[0] = '\0';
        m_Name.SetText(name, GetMemoryLabel());
    }
    if (indexed)
        s_ActiveLists->names.Add(m_ActiveListNode);
}

void GameObject::SetHideFlags(int flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Get();
        if (component != nullptr)
            component->SetHideFlags(flags);
    }
}

// ---- Components ------------------------------------------------------------------------------

int GameObject::GetComponentIndex(const Component* component) const
{
    if (component == nullptr)
        return -1;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component.Get() == component)
            return int(i);
    }
    return -1;
}

// A damaged file can list a component under a class other than its own: the look-ups by class
// return an entry only when the object it resolves to is of that class.
Component* GameObject::FindComponentExact(int classID) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].classID != classID)
            continue;
        Component* component = m_Component[i].component.Get();
        if (component != nullptr && component->GetCachedClassID() == classID)
            return component;
    }
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(int classID) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (!IsDerivedFrom(m_Component[i].classID, classID))
            continue;
        Component* component = m_Component[i].component.Get();
        if (component != nullptr && IsDerivedFrom(component->GetCachedClassID(), classID))
            return component;
    }
    return nullptr;
}

int GameObject::CountComponentsDerivedFrom(int classID) const
{
    int count = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (IsDerivedFrom(m_Component[i].classID, classID))
            ++count;
    }
    return count;
}

Component* GameObject::FindFirstComponentOfAnyClass(const int* classIDs, int count) const
{
    if (classIDs == nullptr || count <= 0)
        return nullptr;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        for (int c = 0; c < count; ++c)
        {
            if (!IsDerivedFrom(m_Component[i].classID, classIDs[c]))
                continue;
            Component* component = m_Component[i].component.Get();
            if (component != nullptr && IsDerivedFrom(component->GetCachedClassID(), classIDs[c]))
                return component;
        }
    }
    return nullptr;
}

Component* GameObject::FindTransformComponentAfterFirst() const
{
    for (size_t i = 1; i < m_Component.size(); ++i)
    {
        if (!IsTransformClass(m_Component[i].classID))
            continue;
        Component* component = m_Component[i].component.Get();
        if (component != nullptr && IsTransformClass(component->GetCachedClassID()))
            return component;
    }
    return nullptr;
}

void GameObject::AttachComponent(Component& component)
{
    NoteComponentListChanged();
    ComponentPair& entry = m_Component.emplace_back();
    entry.classID = component.GetClassID();
    entry.component.SetObject(&component);
    component.SetHideFlags(GetHideFlags());
    component.SetGameObjectInternal(this);
    component.AwakeAfterLoad(IsActive() ? kActivateAwake : kDefaultAwake);
    SendMessageToComponents(kOnDidAddComponent, MessagePayload::ObjectOfClass(Component::kClassID, &component));
    SetSupportedMessagesDirty();
}

void GameObject::AddComponentInternal(Component& component)
{
    NoteComponentListChanged();
    ComponentPair& entry = m_Component.emplace_back();
    entry.classID = component.GetClassID();
    entry.component.SetObject(&component);
    component.SetGameObjectInternal(this);
}

void GameObject::RemoveEntry(int index)
{
    NoteComponentListChanged();
    m_Component.erase(m_Component.begin() + index);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return;
    Component* component = m_Component[index].component.Get();
    RemoveEntry(index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    SetSupportedMessagesDirty();
}

void GameObject::PrefetchForDestruction() const
{
    if (s_ActiveLists != nullptr)
        s_ActiveLists->names.PrefetchSlotOf(m_ActiveListNode);
    if (!m_Component.empty())
        __builtin_prefetch(m_Component.data());
    if (m_Name.GetWord() != 0)
        __builtin_prefetch(m_Name.GetText());
}

void GameObject::WillDestroyGameObject()
{
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Get();
        if (component != nullptr)
            component->WillDestroyComponent();
    }
}

// ---- Activity ------------------------------------------------------------------------------

bool GameObject::IsActive() const
{
    if (m_ActiveCache != kActiveNotComputed)
        return m_ActiveCache != 0;
    // Objects that keep a file identity (prefabs and other assets) are never active.
    m_ActiveCache = (m_IsActive && !IsPersistent()) ? 1 : 0;
    if (m_ActiveCache == 1)
    {
        Component* transform = GetTransformComponent();
        Component* parent = transform != nullptr ? GetTransformHierarchy().GetParent(*transform) : nullptr;
        GameObject* parentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
        if (parentObject != nullptr)
            m_ActiveCache = parentObject->IsActive() ? 1 : 0;
    }
    return m_ActiveCache != 0;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::Activate()
{
    // A request from inside a pass over this game object would leave the own flag out of
    // step with the cached state: refuse it whole.
    if (m_IsActivating)
    {
        ReportActivationReentry(GetInstanceID());
        return;
    }
    if (IsActive())
        return;
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int deactivateMode)
{
    if (m_IsActivating)
    {
        ReportActivationReentry(GetInstanceID());
        return;
    }
    if (!IsActive())
    {
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(deactivateMode);
}

void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    // The components of game objects that became active wake together at the end of the
    // pass, in class order: rigid bodies before canvases, plain components, animators,
    // terrain data, and scripts last.
    // A pass that only deactivates (a hierarchy being destroyed) wakes nothing and makes no queue.
    std::optional<AwakeFromLoadQueue> queue;
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    if (queue.has_value())
        queue->AwakeInScriptOrder(kActivateAwake);
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode, std::optional<AwakeFromLoadQueue>& queue)
{
    if (m_IsActivating)
    {
        ReportActivationReentry(GetInstanceID());
        return;
    }
    m_IsActivating = true;

    bool changed = true;
    if (m_ActiveCache != kActiveNotComputed)
    {
        const bool wasActive = m_ActiveCache != 0;
        m_ActiveCache = kActiveNotComputed;
        changed = IsActive() != wasActive;
    }
    const bool active = IsActive();

    // Children first, whether or not this game object changed: their parent's state is known.
    Component* transform = GetTransformComponent();
    if (transform != nullptr)
    {
        ITransformHierarchy& hierarchy = GetTransformHierarchy();
        for (int i = 0; i < hierarchy.GetChildCount(*transform); ++i)
        {
            Component* child = hierarchy.GetChild(*transform, i);
            GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
            if (childObject != nullptr)
                childObject->ActivateAwakeRecursivelyInternal(deactivateMode, queue);
        }
    }

    if (changed)
    {
        // Re-read the length each step: a Deactivate may add or remove components.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component.Get();
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                if (!queue.has_value())
                    queue.emplace(kMemTempAlloc);
                queue->Add(*component);
            }
            else
            {
                component->Deactivate(deactivateMode);
            }
        }
        if (active)
            UpdateActiveListNode();
        else
            m_ActiveListNode.Unlink();
    }

    m_IsActivating = false;
}

void GameObject::RecheckActivation()
{
    if (m_ActiveCache != kActiveNotComputed)
        ActivateAwakeRecursively(0);
}

// ---- Layer, tag --------------------------------------------------------------------------------

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        ReportGameObjectError("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0);
        return;
    }
    m_Layer = layer;
    SendMessageToComponents(kOnLayersChanged, MessagePayload::None());
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveListNode();
    SendMessageToComponents(kOnLayersChanged, MessagePayload::None());
}

void GameObject::UpdateActiveListNode()
{
    m_ActiveListNode.Unlink();
    if (s_ActiveLists == nullptr || !IsActive())
        return;
    GameObjectList& list = m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged;
    list.PushFront(m_ActiveListNode);
    // The tagged list is walked first.
    m_ActiveListNode.order = (m_Tag != 0 ? 0 : 1ull << 63) | ++s_ActiveLists->entries;
    s_ActiveLists->names.Add(m_ActiveListNode);
}

// ---- Messages ------------------------------------------------------------------------------

void GameObject::RecomputeSupportedMessages()
{
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Get();
        if (component != nullptr)
            mask |= component->GetSupportedMessages();
    }
    m_SupportedMessages = mask;
}

void GameObject::SetSupportedMessagesDirty()
{
    const uint32_t oldMask = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    RecomputeSupportedMessages();
    if (m_SupportedMessages == oldMask)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Get();
        if (component != nullptr)
            component->SupportedMessagesChanged(m_SupportedMessages);
    }
}

namespace
{
// Visits, in order from the entry at start, the components whose class has a callback for the
// message, until visit returns true. The length is re-read every step: a handler may add or
// remove components. A handler takes its receiver for the listed class: an entry whose object
// is of another class (a damaged list not repaired yet) is passed over.
template<class Components, class Visit>
bool VisitMessageReceivers(Components& components, size_t start, int messageID, Visit visit)
{
    const MessageHandler& handler = GetMessageHandler();
    for (size_t i = start; i < components.size(); ++i)
    {
        const int classID = components[i].classID;
        if (!handler.HasMessageCallback(classID, messageID))
            continue;
        Component* component = components[i].component.Get();
        if (component != nullptr && component->GetCachedClassID() == classID && visit(handler, component, classID))
            return true;
    }
    return false;
}
}

void GameObject::SendMessageToComponents(const MessageIdentifier& message, const MessagePayload& payload)
{
    const int messageID = message.messageID;
    if (messageID == kOnTransformChanged.messageID && messageID >= 0)
    {
        SendTransformChangedToReceivers(messageID, payload);
        return;
    }
    DeliverFromIndex(0, messageID, payload, GetInstanceID(), GetObjectRegistryRemovalCount());
}

void GameObject::DeliverFromIndex(size_t start, int messageID, const MessagePayload& payload, int instanceID, uint32_t removals)
{
    // A receiver may destroy this game object (its component list goes with it): once any
    // object has left the registry, the walk goes on only while this one is still registered.
    VisitMessageReceivers(m_Component, start, messageID, [&](const MessageHandler& handler, Component* component, int classID) {
        handler.HandleMessage(component, classID, messageID, payload);
        const uint32_t now = GetObjectRegistryRemovalCount();
        if (now == removals)
            return false;
        removals = now;
        return FindObjectById(instanceID) != this;
    });
}

void GameObject::RefreshTransformChangedReceivers(TransformChangedReceivers& receivers)
{
    receivers.version = m_ComponentListVersion;
    receivers.tables = GetMessageHandlerGeneration();
    receivers.count = 0;
    receivers.direct = 0;
    const MessageHandler& handler = GetMessageHandler();
    const int messageID = kOnTransformChanged.messageID;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].classID;
        if (!handler.HasMessageCallback(classID, messageID))
            continue;
        // An entry is resolved when the general walk reaches it, after the receivers before
        // it had the message; resolving it here, earlier, could see another answer. The next
        // send looks again (the walk will have resolved it).
        if (!m_Component[i].component.IsResolved())
        {
            receivers.version = 0;
            return;
        }
        if (receivers.count == TransformChangedReceivers::kSlots || i > 0xffff)
            return;
        Component* component = m_Component[i].component.Get();
        TransformChangedReceivers::Callback callback = handler.GetDispatchHandler(classID, messageID);
        if (component == nullptr || callback == nullptr || component->GetCachedClassID() != classID)
            continue;
        receivers.index[receivers.count] = uint16_t(i);
        receivers.receiver[receivers.count] = TransformChangedReceivers::Receiver{component, callback};
        ++receivers.count;
    }
    receivers.direct = 1;
}

void GameObject::SendTransformChangedToReceivers(int messageID, const MessagePayload& payload)
{
    // The first send finds the receivers on the stack: a game object told once (as its
    // hierarchy goes) never makes the block.
    if (m_LazyCaches == nullptr && !m_TransformChangeSentOnce)
    {
        m_TransformChangeSentOnce = true;
        TransformChangedReceivers firstSend;
        SendTransformChangedThrough(firstSend, messageID, payload);
        return;
    }
    SendTransformChangedThrough(GetLazyCaches().receivers, messageID, payload);
}

void GameObject::SendTransformChangedThrough(TransformChangedReceivers& receivers, int messageID, const MessagePayload& payload)
{
    const uint32_t tables = GetMessageHandlerGeneration();
    if (receivers.version != m_ComponentListVersion || receivers.tables != tables)
        RefreshTransformChangedReceivers(receivers);
    const int instanceID = GetInstanceID();
    uint32_t removals = GetObjectRegistryRemovalCount();
    if (receivers.direct == 0)
    {
        DeliverFromIndex(0, messageID, payload, instanceID, removals);
        return;
    }
    const uint32_t version = receivers.version;
    for (int k = 0; k < receivers.count; ++k)
    {
        // A handler's own send may refresh the receivers: what the walk needs afterwards is
        // taken first.
        const size_t index = receivers.index[k];
        const TransformChangedReceivers::Receiver receiver = receivers.receiver[k];
        receiver.callback(receiver.component, messageID, payload);
        const uint32_t now = GetObjectRegistryRemovalCount();
        if (now != removals)
        {
            removals = now;
            if (FindObjectById(instanceID) != this)
                return;
        }
        // The list or the tables changed under the handler: the rest is the general walk's,
        // from the entry after this one, as if it had walked all along.
        if (m_ComponentListVersion != version || GetMessageHandlerGeneration() != tables)
        {
            DeliverFromIndex(index + 1, messageID, payload, instanceID, removals);
            return;
        }
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const int messageID = message.messageID;
    return VisitMessageReceivers(m_Component, 0, messageID, [&](const MessageHandler& handler, Component* component, int classID) {
        return handler.WillHandleMessage(component, classID, messageID);
    });
}

void SendMessageToObject(Object& object, const MessageIdentifier& message, const MessagePayload& payload)
{
    const MessageHandler& handler = GetMessageHandler();
    const int classID = object.GetClassID();
    if (handler.HasMessageCallback(classID, message.messageID))
        handler.HandleMessage(&object, classID, message.messageID, payload);
}

// ---- Consistency -----------------------------------------------------------------------------

void GameObject::AddMissingTransform()
{
    // Without the component rules: the game object is being repaired, not edited.
    CreateComponentOfClass(*this, kClassID_Transform, nullptr, nullptr);
}

void GameObject::EnsureUniqueTransform(bool fixPersistent)
{
    Component* kept = nullptr;
    int keptIndex = -1;
    bool mismatchResolved = false;

    // The length is re-read every step: duplicates are removed as they are found.
    for (int i = 0; size_t(i) < m_Component.size();)
    {
        if (!IsTransformClass(m_Component[i].classID))
        {
            ++i;
            continue;
        }
        Component* component = m_Component[i].component.Get();
        // The entry's class comes from a file; the object must agree before it is treated
        // as a transform.
        if (component == nullptr || !IsDerivedFrom(component->GetClassID(), kClassID_Transform))
        {
            ++i;
            continue;
        }
        Component* transform = component;
        if (kept == nullptr)
        {
            kept = transform;
            keptIndex = i;
            ++i;
            continue;
        }

        if (!fixPersistent && IsPersistent())
            return;

        if (transform->GetClassID() == kept->GetClassID() || mismatchResolved)
        {
            GetTransformHierarchy().MergeFrom(*kept, *transform, false);
            RemoveEntry(i);
            DeleteObject(transform);
            continue;
        }

        // The first Transform/RectTransform pair: the RectTransform survives with the pose.
        mismatchResolved = true;
        if (kept->GetClassID() == kClassID_RectTransform)
        {
            GetTransformHierarchy().MergeFrom(*kept, *transform, true);
            RemoveEntry(i);
            DeleteObject(transform);
        }
        else
        {
            GetTransformHierarchy().MergeFrom(*transform, *kept, true);
            RemoveEntry(keptIndex);
            DeleteObject(kept);
            kept = transform;
            keptIndex = i - 1;
        }
    }

    if (kept == nullptr)
    {
        ReportRepair("Transform component could not be found on game object. Adding one!", GetInstanceID());
        AddMissingTransform();
        // Adding it may already have put it first: look for it again.
        for (size_t i = 0; i < m_Component.size() && keptIndex < 0; ++i)
        {
            if (IsTransformClass(m_Component[i].classID))
                keptIndex = int(i);
        }
        if (keptIndex < 0)
            return;
    }

    if (keptIndex > 0)
    {
        NoteComponentListChanged();
        std::swap(m_Component[0], m_Component[keptIndex]);
    }
}

void GameObject::CheckConsistency()
{
    const int instanceID = GetInstanceID();

    // Entries whose objects can be neither found nor loaded are dropped without touching
    // any object.
    for (size_t i = 0; i < m_Component.size();)
    {
        const int componentID = m_Component[i].component.GetInstanceID();
        if (IsObjectAvailable(componentID))
        {
            ++i;
            continue;
        }
        ReportRepair(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                  ClassNameForId(m_Component[i].classID).c_str()),
                     instanceID);
        RemoveEntry(int(i));
    }

    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].component.Get();

    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component.Get();
        if (component == nullptr)
        {
            ReportRepair(EngineString("Failed to load component (") + ClassNameForId(m_Component[i].classID).c_str() + ")! Removing it!",
                         instanceID);
            RemoveEntry(int(i));
            continue;
        }
        if (component->GetCachedClassID() != m_Component[i].classID)
        {
            ReportRepair(EngineString("Component (") + ClassNameForId(component->GetCachedClassID()).c_str() + ") was listed as " +
                             ClassNameForId(m_Component[i].classID).c_str() + ". Fixing!",
                         instanceID);
            NoteComponentListChanged();
            m_Component[i].classID = component->GetCachedClassID();
        }
        GameObject* owner = component->GetGameObject();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            component->SetGameObjectInternal(this);
            ReportRepair(EngineString("Component (") + ClassNameForId(component->GetClassID()).c_str() + ") has a broken GameObject reference. Fixing!",
                         instanceID);
            ++i;
            continue;
        }
        // Another game object's component: it stays with its owner, hidden from this one.
        ReportRepair(EngineString("Failed to load component (") + ClassNameForId(component->GetClassID()).c_str() + ")! Removing it!",
                     instanceID);
        component->SetHideFlags(kHideFlagsOfForeignComponent);
        RemoveEntry(int(i));
    }

    EnsureUniqueTransform(false);
}

bool GameObject::IsComponentListSound()
{
    if (m_Component.empty())
        return false;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        ComponentPair& entry = m_Component[i];
        Component* component;
        if (entry.component.IsResolved())
            component = entry.component.Get();
        else
        {
            // One look-up, which loads nothing: an entry still to load is left to the full
            // check, which asks first whether it can be loaded at all. The entry keeps what
            // was found, as resolving it would.
            const ObjectWithClass found = FindObjectWithClassById(entry.component.GetInstanceID());
            if (found.object == nullptr || found.classID != entry.classID || !IsDerivedFrom(found.classID, kClassID_Component))
                return false;
            component = static_cast<Component*>(found.object);
            entry.component.SetObject(component);
        }
        if (component == nullptr || component->GetCachedClassID() != entry.classID || component->GetGameObject() != this)
            return false;
        if (IsTransformClass(entry.classID) != (i == 0))
            return false;
    }
    return true;
}

void GameObject::CheckConsistencyAfterLoad()
{
    if (!m_ListNeedsLoadCheck)
        return;
    m_ListNeedsLoadCheck = false;
    if (IsComponentListSound())
        return;
    const int before = s_RepairReports;
    CheckConsistency();
    for (int i = before; i < s_RepairReports; ++i)
        CountLoadError();
}
