/*
 * Checks the transform hierarchy: re-parenting with its refusals and messages, change masks, child
 * order, and lookups by path. Tests build small trees through the fixture, clear Events(), perform
 * one change and compare the logged messages, whose last number is the change mask. In these masks
 * 1 is position, 2 rotation, 8 scale, 32 a new parent, 128 a new sibling order and 256 a change
 * inherited from the parent. The indexed root path search is held against WalkByRootPath, a plain
 * walk over the active object lists, after each kind of change that could leave the index out of
 * date.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Math/MathConstants.h"
#include "tests/support/TransformTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace xformtest;

namespace
{
typedef std::vector<std::string> Strings;

// Reads the children slot by slot, so comparing the result checks their order as well as their
// presence.
std::vector<Transform*> Children(const Transform& t)
{
    std::vector<Transform*> out;
    for (int i = 0; i < t.GetChildCount(); ++i)
        out.push_back(t.GetChild(i));
    return out;
}

struct TransformHierarchy : TransformTest
{
};

// The root path search as a walk over every active game object, in list order: what the
// indexed search must give.
Transform* WalkByRootPath(const char* path)
{
    const bool rooted = path[0] == '/';
    if (rooted)
        ++path;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    // Tested after the leading slash is dropped, so "/" finds nothing, just as "" does.
    if (path[0] == '\0' || lists == nullptr)
        return nullptr;
    // Tagged objects come first, so a tagged match wins over an untagged one that has been active
    // for longer.
    for (const GameObjectList* list : {&lists->tagged, &lists->untagged})
    {
        // Runs from Last() back along previous, which visits the objects in the order they became
        // active.
        for (const GameObjectListNode* node = list->Last(); node != list->End(); node = node->previous)
        {
            GameObject* gameObject = node->owner;
            // Compares over the length of the object's name, not of the path, so a name that
            // merely starts the path matches: "du" takes "dup" and leaves "p". An empty name
            // matches any path and leaves the whole of it for the children.
            const size_t length = strlen(gameObject->GetName());
            if (strncmp(path, gameObject->GetName(), length) != 0)
                continue;
            const char* rest = path + length;
            // The slash is optional here: "Cube/x" and "Cubex" both leave "x".
            if (*rest == '/')
                ++rest;
            Transform* transform = gameObject->GetTransform();
            if (transform == nullptr || (rooted && transform->GetParent() != nullptr))
                continue;
            // An inactive object that matches the whole path is not returned here. The lookup
            // below then gets an empty path, which yields the object itself, and the active check
            // rejects it, so the walk goes on.
            if (*rest == '\0' && gameObject->IsActive())
                return transform;
            Transform* found = transform->FindDescendantByPath(rest);
            if (found != nullptr && found->GetGameObject()->IsActive())
                return found;
        }
    }
    return nullptr;
}
} // namespace

TEST_F(TransformHierarchy, ScaleKindClassification)
{
    // Equal scales count as uniform (1), zero included, and all ones within a small tolerance as
    // no scale (0). The signs matter as well: an odd number of negative axes gives 6 even for -1,
    // -1, -1, while two negatives cancel out and leave the plain non-uniform 2.
    struct Case
    {
        Vector3f scale;
        int kind;
    };
    const Case cases[] = {
        {Vector3f(1.0f, 1.00005f, 1.0f), 0}, {Vector3f(2.0f, 2.0f, 2.0f), 1},   {Vector3f(-1.0f, -1.0f, -1.0f), 6},
        {Vector3f(1.0f, 2.0f, 3.0f), 2},     {Vector3f(-1.0f, 2.0f, 3.0f), 6},  {Vector3f(-1.0f, -2.0f, 3.0f), 2},
        {Vector3f(0.0f, 0.0f, 0.0f), 1},     {Vector3f(1.0f, 1.0f, 1.0f), 0},
    };
    Transform& t = MakeTransform("t");
    for (const Case& c : cases)
    {
        t.SetLocalScale(c.scale);
        EXPECT_EQ(c.kind, t.GetScaleKind()) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(TransformHierarchy, SetParentRefusesCyclesSilently)
{
    Transform& root = MakeTransform("root", nullptr, true);
    Transform& child = MakeTransform("child", &root, true);
    Transform& grandchild = MakeTransform("grandchild", &child, true);
    Events().clear();
    ConsoleCapture console;

    // Three forms of cycle: the object itself, a descendant two levels down, and a direct child
    // with messages disabled. Each must return false and leave links, event log and console
    // untouched.
    EXPECT_FALSE(root.SetParent(&root));
    EXPECT_FALSE(root.SetParent(&grandchild));
    EXPECT_FALSE(child.SetParent(&grandchild, kDisableTransformMessages));

    EXPECT_EQ(nullptr, root.GetParent());
    EXPECT_EQ(&child, grandchild.GetParent());
    EXPECT_EQ(std::vector<Transform*>{&child}, Children(root));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ("", console.Text());
}

TEST_F(TransformHierarchy, SetParentRefusesDuringActivationAndDestruction)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& child = MakeTransform("child", &parent, true);
    Transform& other = MakeTransform("other");

    // A component that re-parents while its game object is being deactivated.
    Recorder* recorder = static_cast<Recorder*>(child.GetGameObject()->FindComponentExact(Recorder::kClassID));
    // Starts as true, so the false checked below can only come from the callback having run.
    bool result = true;
    recorder->onDeactivate = [&](Recorder&) { result = child.SetParent(&other); };
    ConsoleCapture console;
    // Deactivating the parent reaches the child, whose recorder then calls SetParent in the middle
    // of the change.
    parent.GetGameObject()->Deactivate();
    EXPECT_FALSE(result);
    EXPECT_TRUE(console.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(&parent, child.GetParent());
    // The callback refers to locals of this test, so it is removed before the objects can outlive
    // them.
    recorder->onDeactivate = nullptr;

    // A game object being destroyed, on either side, is refused without a message.
    console.Clear();
    // Marks only this object as being destroyed. It is then tried as the new parent and as the one
    // being moved.
    other.GetGameObject()->WillDestroyGameObject();
    EXPECT_FALSE(child.SetParent(&other));
    EXPECT_FALSE(other.SetParent(&parent));
    EXPECT_EQ(&parent, child.GetParent());
    EXPECT_EQ("", console.Text());
}

TEST_F(TransformHierarchy, SetParentMessagesAndMasks)
{
    Transform& oldParent = MakeTransform("old", nullptr, true);
    Transform& newParent = MakeTransform("new", nullptr, true);
    Transform& mover = MakeTransform("mover", &oldParent, true);
    MakeTransform("leaf", &mover, true);
    Events().clear();

    EXPECT_TRUE(mover.SetParent(&newParent, kLocalPositionStays));

    // The mover's 43 is 1 + 2 + 8 + 32: with the local pose kept, its world position, rotation and
    // scale may all differ under the new parent. The leaf's 299 is 43 + 256. The whole subtree
    // hears the "before" message ahead of any change message, and the two parents come last, the
    // old one first.
    const Strings expected = {
        "OnBeforeTransformParentChanged:mover", "OnBeforeTransformParentChanged:leaf",
        "OnTransformChanged:mover:43",          "OnTransformParentChanged:mover",
        // Children get the parent's mask plus InheritedChange and PositionChanged.
        "OnTransformChanged:leaf:299",          "OnTransformParentChanged:leaf",
        "OnTransformChildrenChanged:old",       "OnTransformChildrenChanged:new",
    };
    EXPECT_EQ(expected, Events());
    EXPECT_EQ(&newParent, mover.GetParent());
    EXPECT_EQ(0, oldParent.GetChildCount());
    EXPECT_EQ(std::vector<Transform*>{&mover}, Children(newParent));
}

TEST_F(TransformHierarchy, SetParentToTheSameParentMovesToTheEnd)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& a = MakeTransform("a", &parent, true);
    Transform& b = MakeTransform("b", &parent);
    Events().clear();

    // The slots go from a, b to b, a. The parent is told twice, once as the old parent and once as
    // the new one, and b hears nothing.
    EXPECT_TRUE(a.SetParent(&parent));
    EXPECT_EQ((std::vector<Transform*>{&b, &a}), Children(parent));
    EXPECT_EQ((Strings{"OnBeforeTransformParentChanged:a", "OnTransformChanged:a:32", "OnTransformParentChanged:a",
                       "OnTransformChildrenChanged:parent", "OnTransformChildrenChanged:parent"}),
              Events());
}

TEST_F(TransformHierarchy, SetParentToNullKeepsTheLocalPose)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    parent.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Transform& child = MakeTransform("child", &parent, true);
    child.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    Events().clear();

    EXPECT_TRUE(child.SetParent(nullptr, kLocalPositionStays));
    EXPECT_EQ(nullptr, child.GetParent());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), child.GetLocalPosition());
    // With no parent, world and local position are the same; the former parent's offset of 5 on x
    // no longer counts.
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), child.GetPosition());
    // Only the old parent hears about its children, as there is no new one to tell.
    EXPECT_EQ(Strings{"OnTransformChildrenChanged:parent"}, EventsOfKind("OnTransformChildrenChanged"));
    EXPECT_EQ(Strings{"OnTransformChanged:child:43"}, EventsOfKind("OnTransformChanged"));
}

TEST_F(TransformHierarchy, SetParentKeepingTheWorldPose)
{
    Transform& parent = MakeTransform("parent");
    // A quarter turn and a scale of 2, so keeping the world pose takes a new local rotation and
    // halves the local scale: 1 / 2 = 0.5 on each axis.
    parent.SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, kHalfPI)), Vector3f(2.0f, 2.0f, 2.0f));
    Transform& root = MakeTransform("root", nullptr, true);
    root.SetLocalTRS(Vector3f(4.0f, 5.0f, 6.0f), EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.0f)), Vector3f(1.0f, 1.0f, 1.0f));
    // Taken before the move, since afterwards these getters compute the pose through the new
    // parent.
    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    Events().clear();

    EXPECT_TRUE(root.SetParent(&parent, kWorldPositionStays));

    ExpectVectorNear(Vector3f(0.5f, 0.5f, 0.5f), root.GetLocalScale());
    ExpectVectorNear(position, root.GetPosition());
    ExpectVectorNear(Vector3f(1.0f, 1.0f, 1.0f), root.GetLossyScale());
    // q and -q are the same rotation, so the dot product may come out near 1 or near -1; its
    // absolute value accepts both.
    EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, root.GetRotation())), 1e-5f);
    // No pending changes: the announcement is exactly ParentChanged.
    EXPECT_EQ(Strings{"OnTransformChanged:root:32"}, EventsOfKind("OnTransformChanged"));
}

TEST_F(TransformHierarchy, SetParentLinksOnlyWithoutMessages)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& child = MakeTransform("child", nullptr, true);
    Transform& leaf = MakeTransform("leaf", &child, true);
    // Fills both matrix caches and then clears the changed flags, so the checks below show what
    // SetParent itself did and not what creation left behind.
    child.GetLocalToWorldMatrix();
    leaf.GetLocalToWorldMatrix();
    child.SetHasChanged(false);
    leaf.SetHasChanged(false);
    Events().clear();

    // Disabling messages silences the announcements only: the link is made, and the caches and
    // changed flags of the whole subtree are still updated.
    EXPECT_TRUE(child.SetParent(&parent, kDisableTransformMessages | kWorldPositionStays));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(&parent, child.GetParent());
    EXPECT_FALSE(child.IsCachedMatrixValid());
    EXPECT_FALSE(leaf.IsCachedMatrixValid());
    EXPECT_TRUE(child.GetHasChanged());
    EXPECT_TRUE(leaf.GetHasChanged());
}

TEST_F(TransformHierarchy, RectTransformHooksAroundReparenting)
{
    RecordingRectTransformHooks hooks;
    SetRectTransformHooks(&hooks);
    Transform& parent = MakeTransform("parent");
    parent.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    GameObject& ui = MakeGameObject("ui");
    // The new RectTransform replaces the game object's Transform, taking over its pose.
    Transform& rect = static_cast<Transform&>(AddComponent(ui, RectTransform::kClassID));
    ASSERT_EQ(&rect, ui.GetTransform());
    EXPECT_EQ(1, ui.GetComponentCount());
    EXPECT_EQ(Strings{"SetAnchoredPosition"}, hooks.calls);
    // Adding the component has already called a hook; dropping that call leaves just those made by
    // the re-parenting.
    hooks.calls.clear();
    rect.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));

    EXPECT_TRUE(rect.SetParent(&parent, kWorldPositionStays));
    // The record is taken before the move and restored after it, which happens because the world
    // pose is kept.
    EXPECT_EQ((Strings{"Record", "Restore"}), hooks.calls);
    EXPECT_EQ(4.0f, hooks.restoredRect3);
    ExpectVectorNear(Vector3f(1.0f, 0.0f, 0.0f), rect.GetPosition());

    // Without keeping the world pose only the record is taken; a plain Transform never
    // reaches the hooks.
    hooks.calls.clear();
    EXPECT_TRUE(rect.SetParent(nullptr, kLocalPositionStays));
    EXPECT_TRUE(parent.SetParent(nullptr));
    EXPECT_EQ(Strings{"Record"}, hooks.calls);
}

TEST_F(TransformHierarchy, ChangeMasksOfChildrenWithAndWithoutPendingChanges)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& pending = MakeTransform("pending", &parent, true);
    Transform& quiet = MakeTransform("quiet", &parent, true);
    // Recorded but not announced: this child enters the parent's change with mask 1 of its own.
    pending.SetLocalPositionDeferred(Vector3f(1.0f, 0.0f, 0.0f));
    Events().clear();

    // The rotation gives the parent 2. Each child gets that plus 1, since turning the parent moves
    // its children. The pending child adds its own 1, giving 3 without the inherited bit; the
    // quiet one gets 2 + 1 + 256 = 259.
    parent.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ((Strings{"OnTransformChanged:parent:2", "OnTransformChanged:pending:3", "OnTransformChanged:quiet:259"}),
              EventsOfKind("OnTransformChanged"));
    // The announcement carried the recorded change, so it must not be sent a second time later.
    EXPECT_EQ(0, pending.GetPendingChangeMask());
    EXPECT_TRUE(quiet.GetHasChanged());
}

TEST_F(TransformHierarchy, DeferredSettersRecordAndPendingChangesAnnounceOncePerSubtree)
{
    Transform& root = MakeTransform("root", nullptr, true);
    Transform& a = MakeTransform("a", &root, true);
    Transform& b = MakeTransform("b", &a, true);
    Transform& c = MakeTransform("c", &root, true);
    Events().clear();

    // Below the tolerance, or the same rotation with the other sign: nothing is recorded.
    a.SetLocalPositionDeferred(a.GetLocalPosition() + Vector3f(1e-6f, 0.0f, 0.0f));
    // Negating a quaternion gives the same rotation, so a comparison by components alone would
    // wrongly record a change here.
    a.SetLocalRotationDeferred(-a.GetLocalRotation());
    a.SetLocalScaleDeferred(a.GetLocalScale());
    EXPECT_EQ(0, a.GetPendingChangeMask());

    // Scaled by 2 and so no longer of unit length, to show that the deferred setter does not
    // normalize.
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.5f, 0.0f, 0.0f)) * 2.0f;
    a.SetLocalRotationDeferred(turned);
    b.SetLocalScaleDeferred(Vector3f(2.0f, 2.0f, 2.0f));
    c.SetLocalPositionDeferred(Vector3f(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(kRotationChanged, a.GetPendingChangeMask());
    EXPECT_EQ(turned, a.GetLocalRotation()) << "deferred rotations are stored as given";
    EXPECT_EQ(kUniformScaleTransform, b.GetScaleKind());
    EXPECT_TRUE(Events().empty());

    // The root has nothing pending and logs no change. b is announced as part of the subtree of a,
    // with its own 8 plus 2 and 1 from a, giving 11, and not again by itself; c has only its
    // position, 1.
    root.SendPendingChanges();
    EXPECT_EQ((Strings{"OnTransformChanged:a:2", "OnTransformChanged:b:11", "OnTransformChanged:c:1"}),
              EventsOfKind("OnTransformChanged"));
    EXPECT_EQ(0, b.GetPendingChangeMask());
}

// The one-call pose store against the position then rotation stores, on twin hierarchies: a
// leaf with a non-uniform scale (the rotation marks the scale too), one with a change already
// pending, and a parent whose child is not written. Same values, masks, and announcements.
TEST_F(TransformHierarchy, ThePoseStoreMatchesThePositionThenRotationStores)
{
    std::vector<Transform*> twins[2];
    for (int h = 0; h < 2; ++h)
    {
        const std::string prefix = h == 0 ? "one" : "two";
        Transform& root = MakeTransform((prefix + "Root").c_str(), nullptr, true);
        Transform& stretched = MakeTransform((prefix + "Stretched").c_str(), &root, true);
        Transform& pending = MakeTransform((prefix + "Pending").c_str(), &root, true);
        Transform& leaf = MakeTransform((prefix + "Leaf").c_str(), &pending, true);
        stretched.SetLocalScale(Vector3f(1.0f, 2.0f, 3.0f));
        // Sends off the stretched scale first, so that transform starts the comparison with
        // nothing pending. The scale stored on the next line stays pending on purpose.
        root.SendPendingChanges();
        pending.StoreLocalScalePending(Vector3f(2.0f, 2.0f, 2.0f));
        twins[h] = {&root, &stretched, &pending, &leaf};
    }
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.25f, -0.5f, 1.0f));
    // Stops before index 3, the leaf, which therefore changes only through its parent.
    for (size_t t = 0; t < 3; ++t)
    {
        const Vector3f position(float(t) + 0.5f, -2.0f, 7.0f);
        twins[0][t]->StoreLocalPositionPending(position);
        twins[0][t]->StoreLocalRotationPending(turned);
        twins[1][t]->StoreLocalPositionAndRotationPending(position, turned);
    }
    for (size_t t = 0; t < twins[0].size(); ++t)
    {
        const Transform& x = *twins[0][t];
        const Transform& y = *twins[1][t];
        EXPECT_EQ(x.GetLocalPosition(), y.GetLocalPosition()) << t;
        // Compares the bytes, which is stricter than ==: 0 and -0 would count as different.
        EXPECT_EQ(0, std::memcmp(&x.GetLocalRotation(), &y.GetLocalRotation(), sizeof(Quaternionf))) << t;
        EXPECT_EQ(x.GetPendingChangeMask(), y.GetPendingChangeMask()) << t;
    }
    // Index 1 is the stretched transform: rotating it marks the scale as well, although no scale
    // was stored in this round.
    EXPECT_EQ(kPositionAndRotationChanged | kScaleChanged, twins[1][1]->GetPendingChangeMask());
    Events().clear();
    twins[0][0]->SendPendingChanges();
    Strings first = EventsOfKind("OnTransformChanged");
    Events().clear();
    twins[1][0]->SendPendingChanges();
    Strings second = EventsOfKind("OnTransformChanged");
    ASSERT_EQ(first.size(), second.size());
    // One message for each of the four transforms, the unwritten leaf included.
    EXPECT_EQ(4u, first.size());
    // The twins have different name prefixes, so only the text from the last colon on, the mask,
    // can be compared.
    for (size_t e = 0; e < first.size(); ++e)
        EXPECT_EQ(first[e].substr(first[e].rfind(':')), second[e].substr(second[e].rfind(':'))) << first[e] << " " << second[e];
    for (size_t t = 0; t < twins[0].size(); ++t)
    {
        EXPECT_EQ(twins[0][t]->GetHasChanged(), twins[1][t]->GetHasChanged()) << t;
        EXPECT_EQ(0, twins[1][t]->GetPendingChangeMask()) << t;
        EXPECT_EQ(twins[0][t]->GetPosition(), twins[1][t]->GetPosition()) << t;
    }
}

TEST_F(TransformHierarchy, SetAsFirstSibling)
{
    Transform& root = MakeTransform("root", nullptr, true);
    Transform& only = MakeTransform("only", &root, true);
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& a = MakeTransform("a", &parent, true);
    Transform& b = MakeTransform("b", &parent, true);
    Transform& c = MakeTransform("c", &parent, true);
    Events().clear();

    // Three calls with nothing to do: no parent, no siblings, and already in front. None of them
    // may log anything.
    root.SetAsFirstSibling();
    only.SetAsFirstSibling();
    a.SetAsFirstSibling();
    EXPECT_TRUE(Events().empty());

    c.SetAsFirstSibling();
    EXPECT_EQ((std::vector<Transform*>{&c, &a, &b}), Children(parent));
    // Only the moved child is told, with the sibling order bit alone. The parent and the other
    // children hear nothing, and no "before" message is sent.
    EXPECT_EQ((Strings{"OnTransformChanged:c:128", "OnTransformParentChanged:c"}), Events());
}

TEST_F(TransformHierarchy, RemoveFromParentKeepsTheFatherLink)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& a = MakeTransform("a", &parent, true);
    Transform& b = MakeTransform("b", &parent, true);
    Transform& c = MakeTransform("c", &parent, true);
    Events().clear();

    // The argument decides whether messages are sent: removing c logs four events, removing a
    // none. Either way only the parent's child list changes, so GetParent still names the old
    // parent.
    c.RemoveFromParent(true);
    a.RemoveFromParent(false);
    EXPECT_EQ(std::vector<Transform*>{&b}, Children(parent));
    EXPECT_EQ(&parent, c.GetParent());
    EXPECT_EQ(&parent, a.GetParent());
    EXPECT_EQ((Strings{"OnBeforeTransformParentChanged:c", "OnTransformChanged:c:32", "OnTransformParentChanged:c",
                       "OnTransformChildrenChanged:parent"}),
              Events());
}

TEST_F(TransformHierarchy, QueriesOnTheHierarchy)
{
    Transform& root = MakeTransform("root");
    Transform& a = MakeTransform("a", &root);
    Transform& b = MakeTransform("b", &a);
    Transform& other = MakeTransform("other");

    EXPECT_EQ(0u, root.GetDepth());
    // Depth counts the links up to the root, so a root has 0 and b, under a, has 2.
    EXPECT_EQ(2u, b.GetDepth());
    EXPECT_TRUE(b.IsChildOf(&root));
    // A transform counts as a child of itself, which callers that mean strict descendants have to
    // rule out on their own.
    EXPECT_TRUE(b.IsChildOf(&b));
    EXPECT_FALSE(root.IsChildOf(&b));
    EXPECT_FALSE(b.IsChildOf(&other));
    EXPECT_EQ(0, root.FindChildSlot(&a));
    // "Not found" is reported as the child count, here 1, and not as a negative value. That slot
    // is also out of range for GetChild, which answers with null.
    EXPECT_EQ(1, root.FindChildSlot(&other));
    EXPECT_EQ(nullptr, root.GetChild(1));
    // Asking to remove a transform that is not a child leaves the list as it was.
    root.RemoveChild(&other);
    EXPECT_EQ(1, root.GetChildCount());
}

TEST_F(TransformHierarchy, FindDescendantByPath)
{
    Transform& root = MakeTransform("root");
    Transform& a1 = MakeTransform("a", &root);
    Transform& a2 = MakeTransform("a", &root);
    Transform& b = MakeTransform("b", &a2);
    Transform& sibling = MakeTransform("b", &root);
    // Begins with the two dots of the parent step but is an ordinary name, so the dots may count
    // as a step only when they stand alone.
    Transform& dots = MakeTransform("..a", &root);

    // An empty path means the start itself, and a slash at the end adds nothing: "a/" and "a" give
    // the same child, the first one of that name.
    EXPECT_EQ(&root, root.FindDescendantByPath(""));
    EXPECT_EQ(&a1, root.FindDescendantByPath("a/"));
    EXPECT_EQ(&a1, root.FindDescendantByPath("a"));
    // The root has no parent to step up to, so the lookup ends in null.
    EXPECT_EQ(nullptr, root.FindDescendantByPath(".."));
    EXPECT_EQ(&root, a1.FindDescendantByPath(".."));
    EXPECT_EQ(&sibling, a1.FindDescendantByPath("../b"));
    // Same-named siblings are all searched.
    EXPECT_EQ(&b, root.FindDescendantByPath("a/b"));
    EXPECT_EQ(&dots, root.FindDescendantByPath("..a"));
    EXPECT_EQ(nullptr, root.FindDescendantByPath("a/c"));
    // Between levels the slash is required: "ab" is not read as "a" then "b". Only the first name
    // of a root path search may do without it.
    EXPECT_EQ(nullptr, root.FindDescendantByPath("ab"));
}

TEST_F(TransformHierarchy, FindByRootPath)
{
    Transform& cube = MakeTransform("Cube");
    Transform& x = MakeTransform("x", &cube);
    Transform& root = MakeTransform("root");
    MakeTransform("a", &root);
    Transform& first = MakeTransform("b");
    // Makes the first "b" lead to an inactive "c", so the search for "b/c" has to move on to the
    // second "b".
    MakeTransform("c", &first).GetGameObject()->Deactivate();
    Transform& second = MakeTransform("b");
    Transform& secondChild = MakeTransform("c", &second);
    Transform& tagged = MakeTransform("t");
    tagged.GetGameObject()->SetTag(5);

    EXPECT_EQ(nullptr, Transform::FindByRootPath("/"));
    EXPECT_EQ(nullptr, Transform::FindByRootPath(""));
    EXPECT_EQ(&cube, Transform::FindByRootPath("/Cube"));
    EXPECT_EQ(&x, Transform::FindByRootPath("Cube/x"));
    // The name needs no separator after it.
    EXPECT_EQ(&x, Transform::FindByRootPath("Cubex"));
    // A rooted path ignores game objects with a parent; an unrooted one finds them.
    EXPECT_EQ(nullptr, Transform::FindByRootPath("/a"));
    // Any match will do here; the point is the contrast with "/a", which refuses this object
    // because it has a parent.
    EXPECT_NE(nullptr, Transform::FindByRootPath("a"));
    // Game objects are tried in the order they became active; an inactive match is
    // skipped and the search goes on.
    EXPECT_EQ(&first, Transform::FindByRootPath("b"));
    EXPECT_EQ(&secondChild, Transform::FindByRootPath("b/c"));
    EXPECT_EQ(&tagged, Transform::FindByRootPath("/t"));
    // A renamed game object is found by its new name only, and again by the old one once it
    // takes that back.
    cube.GetGameObject()->SetName("Box");
    EXPECT_EQ(nullptr, Transform::FindByRootPath("/Cube"));
    EXPECT_EQ(&cube, Transform::FindByRootPath("/Box"));
    cube.GetGameObject()->SetName("Cube");
    EXPECT_EQ(nullptr, Transform::FindByRootPath("/Box"));
    EXPECT_EQ(&cube, Transform::FindByRootPath("/Cube"));
}

// The search by name gives what the walk gives through renames, deactivation, tag changes and
// destruction, with shared names, names that only start a path and an empty name.
TEST_F(TransformHierarchy, FindByRootPathAgreesWithTheWalk)
{
    Transform& older = MakeTransform("dup");
    Transform& newer = MakeTransform("dup");
    Transform& prefix = MakeTransform("du");
    Transform& prefixChild = MakeTransform("p", &prefix);
    Transform& unnamed = MakeTransform("");
    // A "dup" below an empty name can be reached in two ways: directly by its own name, or through
    // the unnamed parent, which leaves the whole path over.
    MakeTransform("dup", &unnamed);
    MakeTransform("x", &newer);
    MakeTransform("other");
    // Covers exact names, paths with and without the slash, "dupx" and "dup" that split into a
    // name and a child, "dup2" that matches nothing, and the empty forms.
    const char* const paths[] = {"dup", "/dup", "du", "dup/x", "dupx", "dup2", "other", "/other", "", "/", "p", "du/p", "dup/p"};
    const auto agree = [&paths](const char* step) {
        // Both searches run on the same state, so any mismatch names the step after which the
        // index differed from the lists.
        for (const char* path : paths)
            EXPECT_EQ(WalkByRootPath(path), Transform::FindByRootPath(path)) << step << ": " << path;
    };
    agree("start");
    EXPECT_EQ(&older, Transform::FindByRootPath("dup"));

    // The index must drop the old name and add the new one, or "dup" would still lead here.
    older.GetGameObject()->SetName("renamed");
    agree("renamed");
    EXPECT_EQ(&newer, Transform::FindByRootPath("dup"));
    EXPECT_EQ(&older, Transform::FindByRootPath("renamed"));
    // A rename keeps the game object's place: the older one wins again.
    older.GetGameObject()->SetName("dup");
    agree("named back");
    EXPECT_EQ(nullptr, Transform::FindByRootPath("renamed"));
    EXPECT_EQ(&older, Transform::FindByRootPath("dup"));

    // Active again, it comes after the others.
    older.GetGameObject()->Deactivate();
    agree("deactivated");
    older.GetGameObject()->Activate();
    agree("activated");
    // Activation puts the object at the end of its list, so the one that stayed active is now
    // found first.
    EXPECT_EQ(&newer, Transform::FindByRootPath("dup"));

    // Tagged game objects are searched first.
    older.GetGameObject()->SetTag(5);
    agree("tagged");
    EXPECT_EQ(&older, Transform::FindByRootPath("dup"));
    // Back among the untagged objects, so that it no longer comes ahead of them in the next steps.
    older.GetGameObject()->SetTag(0);

    // Destroyed, the newer "dup" leaves "du" + "p" the first match.
    DestroyGameObjectHierarchy(*newer.GetGameObject());
    agree("destroyed");
    // The older "dup" is active too, but it joined the untagged list again after "du", so "du" is
    // tried first: it takes two letters of "dup", and its child "p" matches the rest.
    EXPECT_EQ(&prefixChild, Transform::FindByRootPath("dup"));
    prefix.GetGameObject()->SetName("gone");
    agree("prefix renamed");
}

// Thousands of game objects, many sharing a name, grow the index's table several times and
// shrink it again as they go in a scattered order: every name stays found where the walk
// finds it, and the index holds one key per name still active.
TEST_F(TransformHierarchy, FindByRootPathAgreesWithTheWalkThroughGrowthAndRemoval)
{
    const int kCount = 2400;
    const int kSharedNames = 400;
    std::vector<Transform*> made;
    for (int i = 0; i < kCount; ++i)
    {
        // Every third object gets a name of its own, 800 in all. The other 1600 share 400 names,
        // four objects each; "n1", for example, goes to objects 1, 401, 1201 and 1601. That makes
        // 1200 different names.
        const std::string name = i % 3 == 0 ? "u" + std::to_string(i) : "n" + std::to_string(i % kSharedNames);
        made.push_back(&MakeTransform(name.c_str()));
    }
    std::vector<std::string> paths;
    // Samples every 19th name, taken now, so later rounds also look for names that have since been
    // changed or removed.
    for (int i = 0; i < kCount; i += 19)
        paths.push_back(made[size_t(i)]->GetGameObject()->GetName());
    // Only the first letters of many names: an object's name has to fit within the path, not the
    // other way round.
    paths.push_back("n");
    paths.push_back("u");
    // A reference to the live index, so the key count read at the end reflects the removals.
    const GameObjectNameIndex& index = GetActiveGameObjectLists()->names;
    const size_t keysBefore = index.GetKeyCount();
    const auto agree = [&](const char* step) {
        // A failed ASSERT leaves only this lambda: the other paths of that step are skipped, but
        // the test itself runs on.
        for (const std::string& path : paths)
            ASSERT_EQ(WalkByRootPath(path.c_str()), Transform::FindByRootPath(path.c_str())) << step << ": " << path;
    };
    agree("made");

    // A stride coprime to the count visits every object once, far from creation order.
    std::vector<bool> gone(size_t(kCount), false);
    // Starts 0, 1231, 62, 1293 and takes 2160 steps, fewer than the 2400 objects. No index comes
    // up twice, so no destroyed object is touched again.
    for (int step = 0, i = 0; step < kCount * 9 / 10; ++step, i = (i + 1231) % kCount)
    {
        GameObject& gameObject = *made[size_t(i)]->GetGameObject();
        // Of each five steps one renames to a fresh name, one deactivates and three destroy: 432,
        // 432 and 1296 objects in the end, with 672 left active.
        if (step % 5 == 0)
            gameObject.SetName(("r" + std::to_string(step)).c_str());
        else if (step % 5 == 1)
            gameObject.Deactivate();
        else
        {
            DestroyGameObjectHierarchy(gameObject);
            // The pointer in made is dead from here on; this mark is what keeps the last loop from
            // following it.
            gone[size_t(i)] = true;
        }
        if (step % 450 == 0)
            agree("removing");
    }
    agree("removed");
    // The set folds shared names into one entry, just as the index keeps one key for all objects
    // of a name. A key left behind after its last active object went would make the counts differ.
    std::set<std::string> activeNames;
    for (int i = 0; i < kCount; ++i)
    {
        if (!gone[size_t(i)] && made[size_t(i)]->GetGameObject()->IsActive())
            activeNames.insert(made[size_t(i)]->GetGameObject()->GetName());
    }
    EXPECT_GT(keysBefore, activeNames.size());
    EXPECT_EQ(activeNames.size(), index.GetKeyCount());
}

TEST_F(TransformHierarchy, PathLookupStopsAtTheDepthLimit)
{
    Transform& root = MakeTransform("r");
    std::vector<Transform*> chain;
    Transform* t = &root;
    for (int i = 0; i < 2005; ++i)
    {
        t = &MakeTransform("a", t);
        chain.push_back(t);
    }
    auto pathOfDepth = [](int depth) {
        std::string path;
        for (int i = 0; i < depth; ++i)
            path += i == 0 ? "a" : "/a";
        return path;
    };
    // chain[0] lies one level below the root, so a path of 1990 names ends at chain[1989].
    EXPECT_EQ(chain[1989], root.FindDescendantByPath(pathOfDepth(1990).c_str()));
    // Deeper than 2000 nested lookups gives up.
    EXPECT_EQ(nullptr, root.FindDescendantByPath(pathOfDepth(2005).c_str()));
    // The counter is back to zero afterwards.
    EXPECT_EQ(chain[0], root.FindDescendantByPath("a"));
}
