/*
 * Supplies the default hierarchy used while no other is installed, and the function that swaps the
 * installed pointer.
 */
#include "Runtime/Transform/Interface/TransformHierarchy.h"

namespace
{
class AbsentTransformHierarchy : public ITransformHierarchy
{
public:
    Component* GetParent(Component&) override { return nullptr; }
    int GetChildCount(Component&) override { return 0; }
    Component* GetChild(Component&, int) override { return nullptr; }
    void RemoveFromParent(Component&, bool) override {}
    void DetachAsRoot(Component&) override {}
    void MergeFrom(Component&, Component&, bool) override {}
    void ReserveChildren(Component&, int) override {}
    void AppendClonedChild(Component&, Component&) override {}
    void PlaceClonedRoot(Component&, const Vector3f&, const Quaternionf&) override {}
};

AbsentTransformHierarchy s_AbsentTransformHierarchy;
} // namespace

// Constant-initialised: valid before any start-up code runs.
ITransformHierarchy* TransformHierarchyDetail::installed = &s_AbsentTransformHierarchy;

void SetTransformHierarchy(ITransformHierarchy* hierarchy)
{
    // A null argument selects the default, which keeps the pointer fit to dereference in
    // GetTransformHierarchy. Ownership stays with the caller, who must keep the hierarchy alive
    // while it is installed.
    TransformHierarchyDetail::installed = hierarchy != nullptr ? hierarchy : &s_AbsentTransformHierarchy;
}
