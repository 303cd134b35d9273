#pragma once
// What the object model asks of the transform hierarchy, which sits above it: a transform's
// parent and children, detaching a root, merging a duplicate transform into the one a game
// object keeps, linking the copies of a cloned hierarchy and placing a copy. Transforms are
// passed as the components they are. The transform area installs its implementation at
// start-up; until then every transform is a root without children and the edits do nothing.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Component;

class ITransformHierarchy
{
public:
    virtual ~ITransformHierarchy() {}

    // The parent transform; null for a root.
    virtual Component* GetParent(Component& transform) = 0;
    virtual int GetChildCount(Component& transform) = 0;
    // The child at the index; null past the end and for a child that is gone.
    virtual Component* GetChild(Component& transform, int index) = 0;
    // Takes the transform out of its parent's children; notify sends the parenting messages.
    virtual void RemoveFromParent(Component& transform, bool notify) = 0;
    // Takes the transform out of its parent's children (with the messages) and forgets the
    // parent: the transform survives as a root.
    virtual void DetachAsRoot(Component& transform) = 0;
    // Moves what the removed duplicate holds (children, and the pose when withPose is set)
    // into the transform the game object keeps.
    virtual void MergeFrom(Component& kept, Component& removed, bool withPose) = 0;
    // Room for count children, before the copies of a cloned hierarchy are linked.
    virtual void ReserveChildren(Component& transform, int count) = 0;
    // Links a copied child under its copied parent, without messages or dirty marks: the
    // copies are not awake yet.
    virtual void AppendClonedChild(Component& parent, Component& child) = 0;
    // Puts the copy of a cloned hierarchy, a root, at the position and rotation.
    virtual void PlaceClonedRoot(Component& transform, const Vector3f& position, const Quaternionf& rotation) = 0;
};

namespace TransformHierarchyDetail
{
// The installed hierarchy, else the one without transforms; never null.
extern ITransformHierarchy* installed;
}

// Never null: the installed hierarchy, else the answers of one without transforms. Inline:
// the object model asks for it once per game object it clones or destroys.
inline ITransformHierarchy& GetTransformHierarchy()
{
    return *TransformHierarchyDetail::installed;
}
// Null removes the installed one.
void SetTransformHierarchy(ITransformHierarchy* hierarchy);
