// The transform hierarchy as the object model reaches it (Interface/TransformHierarchy.h).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Transform/Interface/TransformHierarchy.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Every component the object model passes here is a Transform or a RectTransform.
Transform& AsTransform(Component& component)
{
    return static_cast<Transform&>(component);
}

class TransformHierarchyService : public ITransformHierarchy
{
public:
    Component* GetParent(Component& transform) override { return AsTransform(transform).GetParent(); }
    int GetChildCount(Component& transform) override { return AsTransform(transform).GetChildCount(); }
    Component* GetChild(Component& transform, int index) override { return AsTransform(transform).GetChild(index); }
    void RemoveFromParent(Component& transform, bool notify) override { AsTransform(transform).RemoveFromParent(notify); }
    void DetachAsRoot(Component& transform) override
    {
        AsTransform(transform).RemoveFromParent(true);
        AsTransform(transform).SetParentInternal(nullptr);
    }
    void MergeFrom(Component& kept, Component& removed, bool withPose) override
    {
        AsTransform(kept).MergeFrom(AsTransform(removed), withPose);
    }
    void ReserveChildren(Component& transform, int count) override { AsTransform(transform).GetChildrenInternal().reserve(size_t(count)); }
    void AppendClonedChild(Component& parent, Component& child) override
    {
        Transform& parentTransform = AsTransform(parent);
        Transform& childTransform = AsTransform(child);
        childTransform.SetParentInternal(&parentTransform);
        parentTransform.GetChildrenInternal().push_back(LazyObjectPtr<Transform>(&childTransform));
    }
    void PlaceClonedRoot(Component& transform, const Vector3f& position, const Quaternionf& rotation) override
    {
        Transform& root = AsTransform(transform);
        // A rect transform brings its derived state up to date before it is moved.
        if (root.GetClassID() == kClassID_RectTransform)
            root.AwakeAfterLoad(kDefaultAwake);
        // The copy is a root, so these become its local pose.
        root.SetPosition(position);
        root.SetRotationNormalized(rotation);
    }
};

TransformHierarchyService s_TransformHierarchyService;

void InstallTransformHierarchy()
{
    SetTransformHierarchy(&s_TransformHierarchyService);
}

// Installed before the other start-up steps and never removed: clean-up steps of any order
// may still destroy game objects, and the service holds no state.
InitCleanupToken s_TransformHierarchyToken(InstallTransformHierarchy, nullptr, -100);
} // namespace

// Declared by the object model (GameObject.h); defined here, where the class is complete.
Transform* GameObject::GetTransform() const
{
    return static_cast<Transform*>(GetTransformComponent());
}
