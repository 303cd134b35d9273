#pragma once
// Transform: the component that places a game object in the scene and links it into the
// hierarchy. It owns the local pose, the parent and the ordered children, a cache of the
// local-to-world matrix, and the bookkeeping that tells components and scripts when a
// transform or its hierarchy changed.
//
// Hierarchy and notification live in Transform.cpp, world space and the matrix cache in
// TransformWorld.cpp.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

// How a scale, or a world matrix, scales. Bits; combine values along a chain with
// CombineTransformType.
enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 0x1,
    // Factors differ (also for a uniform negative scale).
    kNonUniformScaleTransform = 0x2,
    // An odd number of mirroring levels.
    kOddNegativeScaleTransform = 0x4,
};

// The change mask of an announcement (OnTransformChanged's payload).
enum TransformChangeFlags
{
    kPositionChanged = 0x1,
    kRotationChanged = 0x2,
    kScaleChanged = 0x8,
    kParentChanged = 0x20,
    kAwakeChanged = 0x40,
    kSiblingOrderChanged = 0x80,
    // Added to the mask handed to children; never stored.
    kInheritedChange = 0x100,

    kPositionAndRotationChanged = kPositionChanged | kRotationChanged,
    kPoseChanged = kPositionChanged | kRotationChanged | kScaleChanged,
};

// Options of Transform::SetParent.
enum SetParentOption
{
    kWorldPositionStays = 0x1,
    // What scripts pass for worldPositionStays = false; no effect of its own.
    kLocalPositionStays = 0x2,
    // Change the links only: no message of any kind.
    kDisableTransformMessages = 0x8,
};

// Scale and mirror bits accumulate; the mirror bit keeps the parity of mirroring levels.
inline int CombineTransformType(int a, int b)
{
    return ((a | b) & ~int(kOddNegativeScaleTransform)) | ((a ^ b) & int(kOddNegativeScaleTransform));
}

class GameObject;
class MessageIdentifier;
struct MessagePayload;

class Transform : public Component
{
    REGISTER_CLASS(Transform, Component, kClassID_Transform);
    DECLARE_OBJECT_SERIALIZE();
public:
    typedef DynamicArray<LazyObjectPtr<Transform>> TransformList;

    Transform(MemLabel label, ObjectCreationMode mode);
    ~Transform() override;

    // ---- Object and Component operations ------------------------------------------------
    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesChanged(uint32_t mask) override;

    // ---- Hierarchy -------------------------------------------------------------------------
    Transform* GetParent() const { return m_Father.Get(); }
    // Whether GetParent answers without a look-up (and so without writing the link).
    bool IsParentResolved() const { return m_Father.IsResolved(); }
    // The parent link's stored word: zero exactly for a root whose link needs no look-up (one
    // test where GetParent would take two).
    uintptr_t GetParentWord() const { return m_Father.GetStoredValue(); }
    int GetChildCount() const { return int(m_Children.size()); }
    // Null for an index out of range.
    Transform* GetChild(int index) const;
    const TransformList& GetChildren() const { return m_Children; }
    // For building a copy's hierarchy before any data arrives: the links alone, with no
    // bookkeeping and no message (cloning).
    TransformList& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Father.SetObject(parent); }

    // False when refused: a game object being destroyed, a parent being (de)activated
    // (reported), or a new parent that is this transform or one of its descendants.
    bool SetParent(Transform* newParent, int options = kWorldPositionStays);
    // Takes this transform out of its parent's list; m_Father keeps pointing at the parent.
    // For destruction.
    void RemoveFromParent(bool notify);
    void SetAsFirstSibling();
    // Removes one entry of the child, if present; nothing else.
    void RemoveChild(Transform* child);
    // The index holding the child, or GetChildCount() when it is not listed.
    int FindChildSlot(const Transform* child) const;
    // True when candidate is this transform or one of its ancestors.
    bool IsChildOf(const Transform* candidate) const;
    // Number of ancestors.
    uint32_t GetDepth() const;

    // Path lookup below this transform ("a/b", "..", "../b"; a leading '/' searches roots).
    Transform* FindDescendantByPath(const char* path);
    // Path lookup from the active game objects (the script GameObject.Find).
    static Transform* FindByRootPath(const char* path);

    // Sends to this game object's components, then to each child's hierarchy in order.
    void SendMessageToHierarchy(const MessageIdentifier& message, const MessagePayload& payload);

    // Takes over from's place under its parent, its children and, withPose, its local pose;
    // from is left unlinked. Used when a game object's transform is replaced by another.
    void MergeFrom(Transform& from, bool withPose);

    // ---- Change notification -------------------------------------------------------------
    void SendTransformChanged(int mask);
    void SendPendingChanges();
    void SendBeforeParentChanged();
    // Stale matrices and hasChanged for this subtree, without messages.
    void InvalidateHierarchyMatrices();
    // The flags SendTransformChanged leaves on this subtree (no pending change, stale matrix,
    // hasChanged), without its messages: for a subtree the caller checked has no transform
    // that wants the change message and no pending parent or sibling change.
    void MarkChangedWithoutMessages();
    // Whether a component of the game object handles the change message.
    bool WantsTransformChanged() const { return m_WantsTransformChanged != 0; }

    // Animation write-back from worker threads: record the change, announce nothing.
    void SetLocalPositionDeferred(const Vector3f& position);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    void SetLocalScaleDeferred(const Vector3f& scale);

    // Store a local value and mark it changed without announcing it: the caller's next
    // SendTransformChanged carries the change (layout code that chooses its own mask).
    void StoreLocalPositionPending(const Vector3f& position);
    void StoreLocalScalePending(const Vector3f& scale);
    // Expects a unit quaternion; a non-uniform scale marks the scale changed too.
    void StoreLocalRotationPending(const Quaternionf& rotation);
    // StoreLocalPositionPending then StoreLocalRotationPending in one inline store (the pose
    // write of animation calls it for thousands of transforms a frame).
    void StoreLocalPositionAndRotationPending(const Vector3f& position, const Quaternionf& rotation)
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
        const int scale = (m_ScaleKind & kNonUniformScaleTransform) != 0 ? kScaleChanged : 0;
        m_PendingChangeMask = uint8_t(m_PendingChangeMask | kPositionAndRotationChanged | scale);
    }

    bool GetHasChanged() const { return m_HasChanged != 0; }
    void SetHasChanged(bool changed) { m_HasChanged = changed ? 1 : 0; }
    int GetPendingChangeMask() const { return m_PendingChangeMask; }

    // ---- Local pose --------------------------------------------------------------------------
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    int GetScaleKind() const { return m_ScaleKind; }
    void UpdateScaleKind();

    void SetLocalPosition(const Vector3f& position)
    {
        m_LocalPosition = position;
        SendTransformChanged(kPositionChanged);
    }
    // Normalised before it is stored.
    void SetLocalRotation(const Quaternionf& rotation);
    // Degrees.
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // ---- World space (TransformWorld.cpp) ----------------------------------------------
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // Also the TransformType of the whole chain.
    int GetPositionRotationAndType(Vector3f& position, Quaternionf& rotation) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetLossyScaleMatrix() const;
    Vector3f GetLossyScale() const;

    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    void SetPosition(const Vector3f& position);
    // Expects a unit quaternion; stored without normalising.
    void SetRotation(const Quaternionf& rotation);
    void SetRotationNormalized(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // These store local values only: the matrix cache stays stale until the caller announces.
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    // Restores a recorded world rotation-and-scale as far as the parent allows a local scale
    // to express it. Announces nothing.
    void SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);

    // Moves the transform so that localPoint lands on worldPoint.
    void AlignLocalPointToWorld(const Vector3f& localPoint, const Vector3f& worldPoint);
    Vector3f ComputeAlignedPosition(const Vector3f& localPoint, const Vector3f& worldPoint) const;
    // About the transform's own origin; the angle is in radians.
    void RotateAroundAxis(const Vector3f& worldAxis, float radians);

    // Cached; returns the TransformType.
    int CalculateLocalToWorldMatrix(Matrix4x4f& out);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    int GetWorldScaleMatrix(Matrix4x4f& out);
    // Uncached, for renderers: with a non-uniform scale the world matrix has none and the
    // scale matrix holds it; otherwise the world matrix keeps it and uniformScale is its factor.
    int CalculateTransformMatrixWithScale(Matrix4x4f& world, Matrix4x4f& scale, float& uniformScale) const;
    // SetTRS (or SetTR when there is no scale) of the local pose.
    Matrix4x4f GetLocalTRSMatrix() const;

    bool IsCachedMatrixValid() const { return m_CachedMatrixValid != 0; }
    int GetCachedTransformType() const { return m_CachedTransformType; }

    // The chain depth above which stale matrices fall back to the recursive computation.
    enum { kMatrixChainCapacity = 31 };

private:
    int ResolveTransformType(int type) const;
    int CalculateLocalToWorldMatrixRecursive(Matrix4x4f& out);
    // CalculateLocalToWorldMatrix for a stale transform whose parent is stale too.
    int CalculateStaleChainMatrix(Matrix4x4f& out);
    void StoreLocalRotationNormalized(const Quaternionf& rotation);
    // The local position for a world position under the current parent.
    Vector3f WorldToLocalPosition(const Vector3f& position) const;
    Quaternionf WorldToLocalRotation(const Quaternionf& rotation) const;
    void SendToGameObject(const MessageIdentifier& message);
    template<class TransferFunction> void TransferLinks(TransferFunction& transfer);
    void ReadChildrenFromResourceImage(BinaryReadTransfer& transfer);
    // The link repairs of CheckConsistency: the parent's list, a loop of parents, the children.
    // Without loadParent a parent not in memory is left alone (and unresolved): awakening a
    // transform of a threaded load must not resolve a parent still being read to null.
    void RepairLinks(bool loadParent);
    // The parent if it is in memory, neither loading it nor keeping the answer.
    Transform* ParentInMemory() const;
    // Cuts this transform from its parent when the parents loop back to it (damaged data).
    void BreakAncestryLoop();

    // What a world-space walk reads of each level (pose, flags, parent) lies together, ahead
    // of the cached matrix, so a walk over many transforms touches as few cache lines as it can.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    uint8_t m_CachedTransformType;
    uint8_t m_CachedMatrixValid;
    uint8_t m_HasChanged;
    uint8_t m_PendingChangeMask;
    uint8_t m_ScaleKind;
    uint8_t m_WantsTransformChanged;
    LazyObjectPtr<Transform> m_Father;
    Matrix4x4f m_CachedLocalToWorld;
    TransformList m_Children;
};
