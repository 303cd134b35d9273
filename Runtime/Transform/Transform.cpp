/*
 * Keeps a local pose and the links to parent and children, and tells game objects when these
 * change. The deferred setters store a value and gather bits in m_PendingChangeMask;
 * SendTransformChanged later turns the bits into messages and carries them down the subtree. A
 * link lives in two places, the child's m_Father and the parent's m_Children, so an edit has to
 * keep both in step, and RepairLinks makes them agree again after a load. Path lookups walk the
 * same child lists.
 */
#include "Runtime/Transform/Transform.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Transform/RectTransformHooks.h"

namespace
{
enum
{
    // Nested path lookups deeper than this give up (a cycle in a broken hierarchy).
    kMaxPathLookupDepth = 2000,
};

// Marks the three pose fields in the type tree once they are described.
const uint32_t kPoseFieldMetaFlag = 0x200000;
// Scales closer than this are equal.
const float kScaleKindTolerance = 1e-4f;
// Deferred changes smaller than this (squared, 1e-5 squared) are not recorded.
const float kDeferredChangeSqrTolerance = 1e-5f * 1e-5f;
const float kRotationLengthEpsilon = 1e-5f;

// Plain process-wide counter: path lookups run on the main thread only.
int s_PathLookupDepth = 0;

// Tests the exponent bits, which are all ones for infinities and NaN of either sign: minus
// infinity is 0xFF800000 and masks to 0x7F800000. memcpy reads the bits without breaking the
// aliasing rules.
bool IsInfiniteOrNaN(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

// The comparison is negated so that a NaN length also ends in the identity, and no division by a
// length near zero takes place.
Quaternionf NormalizeRotationSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (!(length >= kRotationLengthEpsilon))
        return Quaternionf::identity;
    return q / length;
}

// The pose fields: a structure node in the type tree, plain floats in the stream, nothing
// to remap.
template<class TransferFunction>
void BeginPoseField(TransferFunction& transfer, void* address, const char* name, const char* typeName)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.BeginField(name, typeName, address, kMetaFlag800);
}

template<class TransferFunction>
void EndPoseField(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.EndField();
        // The flag goes on after EndField, when the finished field is the last child of the
        // current node.
        transfer.GetCurrentNode()->m_Children.back().m_MetaFlag |= kPoseFieldMetaFlag;
    }
}

template<class TransferFunction>
void TransferQuaternionField(TransferFunction& transfer, Quaternionf& value, const char* name)
{
    if constexpr (!TransferFunction::kIsRemapping)
    {
        BeginPoseField(transfer, &value, name, "Quaternionf");
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
        EndPoseField(transfer);
    }
}

template<class TransferFunction>
void TransferVector3Field(TransferFunction& transfer, Vector3f& value, const char* name)
{
    if constexpr (!TransferFunction::kIsRemapping)
    {
        BeginPoseField(transfer, &value, name, "Vector3f");
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        EndPoseField(transfer);
    }
}
} // namespace

IMPLEMENT_CLASS(Transform)

Transform::Transform(MemLabel label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_LocalRotation(Quaternionf::identity)
    , m_LocalPosition(Vector3f::zero)
    , m_LocalScale(Vector3f::zero)
    , m_CachedTransformType(0)
    , m_CachedMatrixValid(0)
    , m_HasChanged(0)
    , m_PendingChangeMask(kPoseChanged)
    , m_ScaleKind(0)
    , m_WantsTransformChanged(0)
    , m_CachedLocalToWorld(Matrix4x4f::identity)
    , m_Children(kMemDynamicArray)
{
}

Transform::~Transform()
{
}

// ---- Serialization ----------------------------------------------------------------------------

void Transform::ReadChildrenFromResourceImage(BinaryReadTransfer& transfer)
{
    // The stream holds the count and an offset; the image holds count pairs of (file ID,
    // path ID). They are copied into the list, which resolves its slots in place and so
    // must own them.
    CachedReader& reader = transfer.GetCachedReader();
    int32_t count = 0;
    uint32_t offset = 0;
    reader.Read(count);
    reader.Read(offset);
    m_Children.clear();
    const uint8_t* words = nullptr;
    // A negative count never reaches the size_t cast, where -1 would become a huge size; words
    // stays null and the list stays empty. A count of 3 asks for 24 bytes.
    if (count < 0)
        reader.CheckCount(count, 8);
    else
        words = reader.GetResourceImageData(offset, size_t(count) * 8);
    reader.ClearActiveResourceImage();
    for (int32_t i = 0; words != nullptr && i < count; ++i)
    {
        SerializedObjectIdentifier identifier;
        memcpy(&identifier.fileID, words + size_t(i) * 8, 4);
        memcpy(&identifier.pathID, words + size_t(i) * 8 + 4, 4);
        const int instanceID = PPtrDetail::StreamWordsToInstanceId(identifier, transfer.HasFlag(kTransferFileReferences));
        m_Children.emplace_back().SetInstanceIDUnresolved(instanceID);
    }
}

template<class TransferFunction>
void Transform::TransferLinks(TransferFunction& transfer)
{
    const uint32_t childFlags = kHideInEditorMask | kCollectReferenceMask | kObjectLinkMask;
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.GetCachedReader().IsResourceImageActive())
            ReadChildrenFromResourceImage(transfer);
        else
            transfer.Transfer(m_Children, "m_Children", childFlags);
    }
    else
    {
        transfer.Transfer(m_Children, "m_Children", childFlags);
    }
    transfer.Transfer(m_Father, "m_Father", kHideInEditorMask | kObjectLinkMask);
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferQuaternionField(transfer, m_LocalRotation, "m_LocalRotation");
    TransferVector3Field(transfer, m_LocalPosition, "m_LocalPosition");
    TransferVector3Field(transfer, m_LocalScale, "m_LocalScale");
    // The scale kind is derived and not stored, so it is worked out again once the scale has been
    // read.
    if constexpr (TransferFunction::kIsReading)
        UpdateScaleKind();
    // A copy between live objects keeps the hierarchy links the target already has.
    if (!transfer.HasFlag(kTransferLiveObjectCopy))
        TransferLinks(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Transform)

// ---- Life cycle --------------------------------------------------------------------------------

void Transform::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    // Links read from a file are repaired before anything walks them: a damaged file may
    // name children of another parent, or a loop of parents.
    if ((int(mode) & 1) != 0)
        RepairLinks(false);
    InvalidateHierarchyMatrices();
    // Loaded on demand or on the loading thread: nothing is announced.
    if ((int(mode) & 1) != 0)
        return;
    UpdateScaleKind();
    SendTransformChanged(kPoseChanged | kAwakeChanged);
}

// Gives the scale one, where the constructor leaves zero, so a new transform needs this call or a
// read before it has a usable pose. Without a game object only this transform's own cache flag is
// cleared and the children are not told.
void Transform::ResetFields()
{
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    UpdateScaleKind();
    m_CachedMatrixValid = 0;
    m_HasChanged = 1;
    if (GetGameObject() != nullptr)
        SendTransformChanged(kPoseChanged);
}

// The value 8 is this class's bit in the message mask; SupportedMessagesChanged tests the same
// bit, so the two must change together.
uint32_t Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged))
        return 8;
    return 0;
}

void Transform::SupportedMessagesChanged(uint32_t mask)
{
    m_WantsTransformChanged = (mask & 8) != 0 ? 1 : 0;
}

// Replaces bad numbers first and normalises after: a rotation of (NaN, 0, 0, 1) becomes (0, 0, 0,
// 1), and one made of NaN alone becomes zero and then the identity. Links are repaired last, with
// the parent loaded if need be.
void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    float* pose[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z,
                       &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z};
    for (float* value : pose)
    {
        if (IsInfiniteOrNaN(*value))
            *value = 0.0f;
    }
    m_LocalRotation = NormalizeRotationSafe(m_LocalRotation);
    RepairLinks(true);
}

// Follows a resolved link directly, else looks the ID up. The class test comes before the cast, so
// an ID that names some other kind of object counts as no parent.
Transform* Transform::ParentInMemory() const
{
    if (m_Father.IsResolved())
        return m_Father.Get();
    Object* object = FindObjectById(m_Father.GetInstanceID());
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Transform::kClassID) ? static_cast<Transform*>(object) : nullptr;
}

// Makes the two ends of the links agree, in a fixed order: this transform is entered in its
// parent's list if absent, a loop through it is cut, children are loaded, and then slots that are
// empty, foreign or repeated are dropped. The child's m_Father decides: a child that names another
// parent leaves this list.
void Transform::RepairLinks(bool loadParent)
{
    Transform* parent = loadParent ? GetParent() : ParentInMemory();
    if (parent != nullptr && parent->FindChildSlot(this) == parent->GetChildCount())
        parent->m_Children.emplace_back().SetObject(this);
    BreakAncestryLoop();

    // Children still on disk are loaded first: their own repairs may edit this list (a child
    // that finds itself in a loop leaves it), which the pass below must not see half-way.
    for (bool loadedAny = true; loadedAny;)
    {
        // Another pass follows whenever something was loaded, because an edit made during Get can
        // shift an unresolved slot to an index already passed.
        loadedAny = false;
        for (size_t i = 0; i < m_Children.size(); ++i)
        {
            if (!m_Children[i].IsResolved())
            {
                m_Children[i].Get();
                loadedAny = true;
            }
        }
    }

    // i moves on only past a child that stays, since an erase brings the next slot to the same
    // index.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i].Get();
        if (child == nullptr)
        {
            ReportMessage("CheckConsistency: Transform child can't be loaded", 0, "", __LINE__, kLogModeError, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->ParentInMemory() != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ReportMessage("CheckConsistency: Transform child has another parent", 0, "", __LINE__, kLogModeError, child->GetInstanceID());
            continue;
        }
        bool removedDuplicates = false;
        // Runs from the back so that an erase moves only slots already tested. The first
        // occurrence stays: A, B, A becomes A, B.
        for (size_t j = m_Children.size() - 1; j > i; --j)
        {
            if (m_Children[j].Get() == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removedDuplicates = true;
            }
        }
        if (removedDuplicates)
        {
            ReportMessage("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                          0, "", __LINE__, kLogModeError, child->GetInstanceID());
        }
        ++i;
    }
}

void Transform::BreakAncestryLoop()
{
    // Two walkers up the parents, one twice as fast: they meet only inside a loop. A loop
    // through this transform is cut here; one above it is cut when one of its own members is
    // checked.
    Transform* slow = this;
    Transform* fast = this;
    // With A under B, B under C and C under A, checked from A, fast goes to B and C while slow
    // goes to B; the next step brings fast to A, so the loop runs through this transform. Testing
    // both of the fast walker's steps keeps it from jumping over this transform.
    for (;;)
    {
        fast = fast->ParentInMemory();
        if (fast == nullptr)
            return;
        if (fast == this)
            break;
        fast = fast->ParentInMemory();
        if (fast == nullptr)
            return;
        if (fast == this)
            break;
        slow = slow->ParentInMemory();
        if (slow == fast)
            return;
    }
    // The parent is not null here: the walk came back to this transform through it.
    Transform* parent = ParentInMemory();
    const int slot = parent->FindChildSlot(this);
    if (slot < parent->GetChildCount())
        parent->m_Children.erase(parent->m_Children.begin() + slot);
    m_Father.SetObject(nullptr);
    ReportMessage("CheckConsistency: Transform is its own ancestor; detached from its parent", 0, "", __LINE__, kLogModeError,
                  GetInstanceID());
}

// ---- Hierarchy -------------------------------------------------------------------------------

Transform* Transform::GetChild(int index) const
{
    if (index < 0 || size_t(index) >= m_Children.size())
        return nullptr;
    return m_Children[index].Get();
}

// Returns the child count when the child is not in the list, so callers test the slot against
// GetChildCount: in a list of A and B, C gives 2.
int Transform::FindChildSlot(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i].Get() == child)
            return int(i);
    }
    return int(m_Children.size());
}

void Transform::RemoveChild(Transform* child)
{
    const int slot = FindChildSlot(child);
    if (slot < GetChildCount())
        m_Children.erase(m_Children.begin() + slot);
}

// Counts a transform as a child of itself; a null candidate gives false, as the walk ends before
// comparing it.
bool Transform::IsChildOf(const Transform* candidate) const
{
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
    {
        if (t == candidate)
            return true;
    }
    return false;
}

uint32_t Transform::GetDepth() const
{
    uint32_t depth = 0;
    for (const Transform* t = GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

// Refuses, with no link changed, when this object or the new parent's is being destroyed, when
// either parent is being activated, or when the new parent is this transform or lies below it.
// Otherwise the steps are: announce, record the world pose, relink, restore the pose if asked,
// announce again. A null newParent makes the transform a root.
bool Transform::SetParent(Transform* newParent, int options)
{
    GameObject* gameObject = GetGameObject();
    GameObject* newParentObject = newParent != nullptr ? newParent->GetGameObject() : nullptr;
    if ((gameObject != nullptr && gameObject->IsDestroying()) || (newParentObject != nullptr && newParentObject->IsDestroying()))
        return false;

    Transform* oldParent = GetParent();
    GameObject* oldParentObject = oldParent != nullptr ? oldParent->GetGameObject() : nullptr;
    if ((oldParentObject != nullptr && oldParentObject->IsActivating()) || (newParentObject != nullptr && newParentObject->IsActivating()))
    {
        ReportMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, "", __LINE__,
                      kLogModeError, GetInstanceID());
        return false;
    }

    // A link to itself or to a descendant would close a loop, and the recursive walks over
    // m_Children would not end.
    for (Transform* t = newParent; t != nullptr; t = t->GetParent())
    {
        if (t == this)
            return false;
    }

    const bool sendMessages = (options & kDisableTransformMessages) == 0;
    if (sendMessages)
        SendBeforeParentChanged();

    // World values come from the parent chain, so they must be read before the links change.
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetPositionAndRotation(worldPosition, worldRotation);
    const Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();
    const bool isRectTransform = GetClassID() == kClassID_RectTransform;
    RectTransformReparentRecord rectRecord{};
    if (isRectTransform)
        GetRectTransformHooks().RecordBeforeReparent(*this, rectRecord);

    // Removal comes before the append, so choosing the current parent again moves the transform to
    // the end: for A, the list A, B, C becomes B, C, A.
    if (oldParent != nullptr)
        oldParent->RemoveChild(this);
    if (newParent != nullptr)
        newParent->m_Children.emplace_back().SetObject(this);
    m_Father.SetObject(newParent);

    if (sendMessages)
    {
        // Without kWorldPositionStays the local pose is kept and the world pose follows the new
        // parent, hence the pose bits. With it, the world pose is put back and the mask names the
        // parent change alone. With messages disabled this block is skipped, the restoring of the
        // world pose included.
        int mask = kPoseChanged | kParentChanged;
        if ((options & kWorldPositionStays) != 0)
        {
            SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
            SetWorldRotationAndScale(worldRotationAndScale);
            if (isRectTransform)
                GetRectTransformHooks().RestoreAfterReparent(*this, rectRecord);
            mask = kParentChanged;
        }
        SendTransformChanged(mask);
        if (oldParent != nullptr)
            oldParent->SendToGameObject(kOnTransformChildrenChanged);
        if (newParent != nullptr)
            newParent->SendToGameObject(kOnTransformChildrenChanged);
    }

    // Needed even without messages: the cached matrices of the subtree still hold the old parent's
    // share.
    InvalidateHierarchyMatrices();
    return true;
}

// Edits the parent's list and leaves m_Father as it is, so the parent link itself outlives the
// call. The first message goes out while the transform is still listed, the others after it has
// left.
void Transform::RemoveFromParent(bool notify)
{
    Transform* parent = GetParent();
    if (parent == nullptr)
        return;
    const bool announce = notify && GetGameObject() != nullptr;
    if (announce)
        SendBeforeParentChanged();

    // Children destroyed in reverse order leave from the back: constant time each.
    TransformList& siblings = parent->m_Children;
    if (!siblings.empty() && siblings.back().Get() == this)
        siblings.pop_back();
    else
        parent->RemoveChild(this);

    if (announce)
    {
        SendTransformChanged(kParentChanged);
        parent->SendToGameObject(kOnTransformChildrenChanged);
    }
}

// C in A, B, C gives C, A, B. Nothing happens for a root, an only child, the first child or a
// transform its parent does not list.
void Transform::SetAsFirstSibling()
{
    Transform* parent = GetParent();
    if (parent == nullptr || parent->GetChildCount() < 2)
        return;
    const int slot = parent->FindChildSlot(this);
    if (slot == 0 || slot >= parent->GetChildCount())
        return;
    TransformList& siblings = parent->m_Children;
    siblings.erase(siblings.begin() + slot);
    LazyObjectPtr<Transform> self(this);
    siblings.insert(siblings.begin(), self);
    SendTransformChanged(kSiblingOrderChanged);
}

// Lets this transform take over the place and the children of another. If this one has no parent,
// it takes the other's slot, so a list X, from, Y becomes X, this, Y and the sibling order holds;
// if it has one, the other is just removed. No change message is sent from here; a copied pose
// leaves its bits in m_PendingChangeMask for a later announcement.
void Transform::MergeFrom(Transform& from, bool withPose)
{
    m_WantsTransformChanged = from.m_WantsTransformChanged;

    Transform* oldParent = from.GetParent();
    if (oldParent != nullptr)
    {
        from.m_Father.SetObject(nullptr);
        if (GetParent() != nullptr)
        {
            oldParent->RemoveChild(&from);
        }
        else
        {
            const int slot = oldParent->FindChildSlot(&from);
            if (slot < oldParent->GetChildCount())
                oldParent->m_Children[slot].SetObject(this);
            else
                oldParent->m_Children.emplace_back().SetObject(this);
            m_Father.SetObject(oldParent);
        }
    }

    for (size_t i = 0; i < from.m_Children.size(); ++i)
    {
        Transform* child = from.m_Children[i].Get();
        // A child already listed here is passed over, so the list gains no duplicate; the check
        // also covers a repeated entry in the other list.
        if (child == nullptr || child == this || FindChildSlot(child) < GetChildCount())
            continue;
        child->m_Father.SetObject(this);
        m_Children.emplace_back().SetObject(child);
    }
    from.m_Children.clear_dealloc();

    if (!withPose)
        return;
    m_LocalPosition = from.m_LocalPosition;
    m_PendingChangeMask |= kPositionChanged;
    if (GetClassID() == kClassID_RectTransform)
        GetRectTransformHooks().SetAnchoredPosition(*this, Vector2f(m_LocalPosition.x, m_LocalPosition.y));
    m_LocalRotation = from.m_LocalRotation;
    m_LocalScale = from.m_LocalScale;
    m_PendingChangeMask |= kRotationChanged | kScaleChanged;
    UpdateScaleKind();
}

// ---- Path lookup ----------------------------------------------------------------------------

namespace
{
struct PathLookupDepthScope
{
    PathLookupDepthScope() { ++s_PathLookupDepth; }
    ~PathLookupDepthScope() { --s_PathLookupDepth; }
};
} // namespace

// Resolves one path segment per call and recurses with the rest. For "Arm/Hand" the separator
// stands at index 3, so children named Arm are searched for "Hand". An empty path gives the
// transform itself, which also makes "Arm/" find Arm. A leading slash leaves this transform and
// searches from the roots.
Transform* Transform::FindDescendantByPath(const char* path)
{
    PathLookupDepthScope depth;
    if (s_PathLookupDepth > kMaxPathLookupDepth || path == nullptr)
        return nullptr;
    if (path[0] == '\0')
        return this;

    // The test on the third character keeps a name such as "..x" an ordinary segment. In "../Hand"
    // the parent goes on with path + 3, past the dots and the slash; at a root the result is null.
    if (path[0] == '.' && path[1] == '.' && (path[2] == '\0' || path[2] == '/'))
    {
        Transform* parent = GetParent();
        if (path[2] == '\0' || parent == nullptr)
            return parent;
        return parent->FindDescendantByPath(path + 3);
    }
    if (path[0] == '/')
        return FindByRootPath(path);

    const char* separator = strchr(path, '/');
    const size_t segmentLength = separator != nullptr ? size_t(separator - path) : strlen(path);
    // Same-named siblings are all searched until one holds the rest of the path.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        if (child == nullptr)
            continue;
        const char* name = child->GetName();
        if (strlen(name) != segmentLength || memcmp(name, path, segmentLength) != 0)
            continue;
        if (separator == nullptr)
            return child;
        Transform* found = child->FindDescendantByPath(separator + 1);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Collects the game objects whose names are a prefix of the path, puts them in list order and lets
// each resolve what follows its name; the first active result wins. A leading slash limits the
// starting points to transforms without a parent.
Transform* Transform::FindByRootPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool rooted = path[0] == '/';
    if (rooted)
        ++path;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (path[0] == '\0' || lists == nullptr)
        return nullptr;

    // The game objects whose names start the path (the only ones the walk's test takes), in
    // the walk's order: the tagged list, then the untagged, each from the game object that
    // entered it first to the one that entered last.
    // Usually a handful: kept on the stack, the rest (many objects of one name) on the heap.
    GameObjectListNode* nearby[16];
    size_t nearbyCount = 0;
    EngineVector<GameObjectListNode*, kMemTempAlloc> more;
    uint64_t key = GameObjectNameIndex::KeyStart();
    // One lookup per prefix length, from the empty prefix to the whole path, with the key extended
    // by one character each turn instead of rebuilt.
    for (size_t length = 0;; ++length)
    {
        if (const GameObjectNameIndex::Entry* entry = lists->names.Find(key))
        {
            for (GameObjectListNode* node : *entry)
            {
                // The name itself is compared, so an entry that shares the key but not the name is
                // passed over.
                const char* name = node->owner->GetName();
                if (strlen(name) != length || memcmp(name, path, length) != 0)
                    continue;
                if (nearbyCount < std::size(nearby))
                    nearby[nearbyCount++] = node;
                else
                    more.push_back(node);
            }
        }
        if (path[length] == '\0')
            break;
        key = GameObjectNameIndex::KeyNext(key, path[length]);
    }
    // Once the array has overflowed, its 16 nodes join the rest, so the range below is contiguous:
    // 17 matches all end up in more.
    if (!more.empty())
        more.insert(more.begin(), nearby, nearby + nearbyCount);
    GameObjectListNode** first = more.empty() ? nearby : more.data();
    GameObjectListNode** last = more.empty() ? nearby + nearbyCount : more.data() + more.size();
    // The nodes were gathered by name length, so the list order has to be restored before the
    // first match is taken.
    if (last - first > 1)
        std::sort(first, last, [](const GameObjectListNode* a, const GameObjectListNode* b) { return a->order < b->order; });

    for (GameObjectListNode** at = first; at != last; ++at)
    {
        const GameObjectListNode* node = *at;
        GameObject* gameObject = node->owner;
        // No separator is needed after the name: "Cube" also matches "Cube1/x".
        const char* rest = path + strlen(gameObject->GetName());
        if (*rest == '/')
            ++rest;
        Transform* transform = gameObject->GetTransform();
        if (transform == nullptr || (rooted && transform->GetParent() != nullptr))
            continue;
        // An inactive object with the full name goes on to the lookup, gets itself back for the
        // empty rest and is turned down by the test after it.
        if (*rest == '\0' && gameObject->IsActive())
            return transform;
        Transform* found = transform->FindDescendantByPath(rest);
        GameObject* foundObject = found != nullptr ? found->GetGameObject() : nullptr;
        if (foundObject != nullptr && foundObject->IsActive())
            return found;
    }
    return nullptr;
}

// ---- Messages and change notification ---------------------------------------------------------

void Transform::SendToGameObject(const MessageIdentifier& message)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
        gameObject->SendMessageToComponents(message, MessagePayload::None());
}

// Reaches this game object before its children, depth first. The size is read anew on each turn,
// so the loop stays in bounds if a handler shortens the list.
void Transform::SendMessageToHierarchy(const MessageIdentifier& message, const MessagePayload& payload)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
        gameObject->SendMessageToComponents(message, payload);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        if (child != nullptr)
            child->SendMessageToHierarchy(message, payload);
    }
}

void Transform::SendBeforeParentChanged()
{
    SendMessageToHierarchy(kOnBeforeTransformParentChanged, MessagePayload::None());
}

// Announces the pending changes together with mask, then passes them to the children recursively.
// Children receive the parent's bits plus the inherited and position bits; one with pending bits
// of its own drops the inherited bit from what it sends, but still hands it on.
void Transform::SendTransformChanged(int mask)
{
    const int combined = m_PendingChangeMask | mask;
    // A transform with changes of its own reports them as its own, not as inherited.
    const int sent = m_PendingChangeMask == 0 ? combined : (combined & ~int(kInheritedChange));
    // Cleared before the messages go out, so a change made by a handler is kept for the next
    // announcement.
    m_PendingChangeMask = 0;
    m_CachedMatrixValid = 0;
    m_HasChanged = 1;

    if (m_WantsTransformChanged != 0 || (sent & kParentChanged) != 0)
    {
        GameObject* gameObject = GetGameObject();
        if (gameObject != nullptr)
        {
            if (m_WantsTransformChanged != 0)
                gameObject->SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(sent));
            if ((sent & (kParentChanged | kSiblingOrderChanged)) != 0)
            {
                gameObject->RecheckActivation();
                gameObject->SendMessageToComponents(kOnTransformParentChanged, MessagePayload::None());
            }
        }
    }

    // A parent's change always moves its children.
    const int childMask = combined | kInheritedChange | kPositionChanged;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        if (child != nullptr)
            child->SendTransformChanged(childMask);
    }
}

void Transform::SendPendingChanges()
{
    // An announcement covers the whole subtree, so the walk stops at pending changes.
    if (m_PendingChangeMask != 0)
    {
        SendTransformChanged(m_PendingChangeMask);
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        if (child != nullptr)
            child->SendPendingChanges();
    }
}

// Leaves m_PendingChangeMask alone, so changes not yet announced can still go out later;
// MarkChangedWithoutMessages differs in dropping them for the whole subtree.
void Transform::InvalidateHierarchyMatrices()
{
    m_CachedMatrixValid = 0;
    m_HasChanged = 1;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        if (child != nullptr)
            child->InvalidateHierarchyMatrices();
    }
}

void Transform::MarkChangedWithoutMessages()
{
    m_PendingChangeMask = 0;
    m_CachedMatrixValid = 0;
    m_HasChanged = 1;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Get();
        if (child != nullptr)
            child->MarkChangedWithoutMessages();
    }
}

// ---- Deferred setters ------------------------------------------------------------------------

void Transform::StoreLocalPositionPending(const Vector3f& position)
{
    m_LocalPosition = position;
    m_PendingChangeMask |= kPositionChanged;
}

void Transform::StoreLocalScalePending(const Vector3f& scale)
{
    m_LocalScale = scale;
    m_PendingChangeMask |= kScaleChanged;
    UpdateScaleKind();
}

void Transform::StoreLocalRotationPending(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kRotationChanged;
    // With a non-uniform scale, turning the axes also changes the scale seen in world space.
    if ((m_ScaleKind & kNonUniformScaleTransform) != 0)
        m_PendingChangeMask |= kScaleChanged;
}

void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    // Compares with the stored value, not the last request, so small steps add up: requests
    // 0.000004, 0.000008 and 0.000012 away are dropped, dropped and stored.
    if (SqrMagnitude(position - m_LocalPosition) < kDeferredChangeSqrTolerance)
        return;
    m_LocalPosition = position;
    m_PendingChangeMask |= kPositionChanged;
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    // q and -q are the same rotation.
    if (SqrMagnitude(m_LocalRotation - rotation) < kDeferredChangeSqrTolerance ||
        SqrMagnitude(m_LocalRotation + rotation) < kDeferredChangeSqrTolerance)
        return;
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kRotationChanged;
    if ((m_CachedTransformType & kOddNegativeScaleTransform) != 0)
        m_PendingChangeMask |= kScaleChanged;
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) < kDeferredChangeSqrTolerance)
        return;
    m_LocalScale = scale;
    m_PendingChangeMask |= kScaleChanged;
    UpdateScaleKind();
}

// Sorts the scale into none, uniform or non-uniform, with an extra bit when an odd number of axes
// is negative, which mirrors the shape. (1, 1, 1) is none and (2, 2, 2) uniform; (-2, -2, -2)
// counts as non-uniform and odd. For unequal axes the sign of the product decides: (-1, 1, 1)
// gives -1 and is odd, (-1, -1, 1) gives 1 and is not.
void Transform::UpdateScaleKind()
{
    const Vector3f& s = m_LocalScale;
    if (std::fabs(s.x - s.y) < kScaleKindTolerance && std::fabs(s.y - s.z) < kScaleKindTolerance)
    {
        if (std::fabs(s.x - 1.0f) < kScaleKindTolerance)
            m_ScaleKind = kNoScaleTransform;
        else if (s.x >= 0.0f)
            m_ScaleKind = kUniformScaleTransform;
        else
            m_ScaleKind = kNonUniformScaleTransform | kOddNegativeScaleTransform;
        return;
    }
    m_ScaleKind = (s.x * s.y * s.z < 0.0f) ? (kNonUniformScaleTransform | kOddNegativeScaleTransform) : kNonUniformScaleTransform;
}
