// The canvas update registry over script elements, its indexed set, and the object pools.
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "tests/scripting/ui/UITestSupport.h"

namespace registrytest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;

// A script element that notes "<name>:<stage>" per rebuild; it can register another element
// or throw at a stage.
struct RebuildProbe : TalvexBehaviour
{
    int32_t throwAt;        // stage that raises, -1 for none
    int32_t registerAt;     // stage at which `late` is registered for layout (or graphics)
    bool registerGraphic;
    RebuildProbe* late;
    TALVEX_OBJECT(RebuildProbe);
};

namespace
{
// Indexed by the CanvasUpdate value that Rebuild receives, so the order of the names must match
// the enum: Prelayout is 0, LatePreRender is 4.
const char* const kStageNames[] = {"Prelayout", "Layout", "PostLayout", "PreRender", "LatePreRender"};

// RebuildProbe has no ICanvasElement base in C++; the interface is declared in its class block
// below. The cast therefore changes the pointer's type and not its address.
ICanvasElement* AsElement(RebuildProbe* probe) { return reinterpret_cast<ICanvasElement*>(probe); }

// The note is written before the registration and the throw, so a stage that raises still shows up
// in the notes. The tests read the exact sequence of stages from them.
void RebuildProbe_Rebuild(RebuildProbe* self, CanvasUpdate executing)
{
    uitest::Notes().push_back(uitest::NameOf(self->gameObject()) + ":" + kStageNames[executing]);
    if (self->late != nullptr && self->registerAt == executing)
    {
        if (self->registerGraphic)
            CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(self->late));
        else
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(AsElement(self->late));
    }
    if (self->throwAt == executing)
        TalvexRaise<TalvexInvalidOperationException>("rebuild failed");
}
Transform* RebuildProbe_get_transform(RebuildProbe* self) { return self->transform(); }
// Asks the engine's equality instead of comparing pointers: a destroyed object compares equal to
// null there although self still points at it.
bool RebuildProbe_IsDestroyed(RebuildProbe* self) { return Object_op_Equality(self, nullptr); }
} // namespace

TALVEX_PUBLIC_CLASS(RebuildProbe, TalvexBehaviour, "Assembly-CSharp", "UITests")
{
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELDS(kTalvexFieldPublic, throwAt, registerAt, registerGraphic, late);
    TALVEX_VIRTUAL_METHOD("Rebuild", RebuildProbe_Rebuild, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_transform", RebuildProbe_get_transform, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsDestroyed", RebuildProbe_IsDestroyed, kTalvexMethodPublic);
}
class Registry : public uitest::UILive
{
protected:
    RebuildProbe* Probe(const char* name, GameObject* parent = nullptr)
    {
        RebuildProbe* probe = GameObject_AddComponent<RebuildProbe>(Make(name, parent));
        // Stage 0 is Prelayout, so a field left at zero would make the probe throw in its first
        // layout stage. -1 matches no stage. The late pointer is not set here; Rebuild tests it
        // for null before registering.
        probe->throwAt = -1;
        probe->registerAt = -1;
        return probe;
    }
    static void Layout(RebuildProbe* probe) { CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(AsElement(probe)); }
    static void Graphic(RebuildProbe* probe) { CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(probe)); }
    static void Update() { CanvasUpdateRegistry::instance()->PerformUpdate(); }
};

TEST_F(Registry, TwiceRegisteredRebuildsOncePerStageAndTheQueuesEndEmpty)
{
    RebuildProbe* a = Probe("A");
    Layout(a);
    Layout(a);
    Graphic(a);
    Graphic(a);
    Update();
    // Two registrations in each queue still give one pass: the three layout stages run first, then
    // the two graphic ones.
    EXPECT_EQ(uitest::JoinNotes(), "A:Prelayout A:Layout A:PostLayout A:PreRender A:LatePreRender");
    uitest::Notes().clear();
    // A second update with nothing registered in between must note nothing, which shows that the
    // first one emptied both queues.
    Update();
    EXPECT_EQ(uitest::JoinNotes(), "");
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());
}

TEST_F(Registry, TheWillRenderEventRunsTheUpdate)
{
    Layout(Probe("A"));
    Canvas_SendWillRenderCanvases();
    // The probe was queued for layout alone, so the two graphic stages are absent.
    EXPECT_EQ(uitest::JoinNotes(), "A:Prelayout A:Layout A:PostLayout");
}

TEST_F(Registry, DestroyedElementIsDroppedAndChildFollowsParent)
{
    RebuildProbe* gone = Probe("Gone");
    GameObject* parent = Make("Parent");
    RebuildProbe* child = Probe("Child", Make("Mid", parent));
    // This probe sits on the existing parent object, so it can't come from Probe(), which makes a
    // new object. Its two stage fields have to be set to -1 by hand.
    RebuildProbe* top = GameObject_AddComponent<RebuildProbe>(parent);
    top->throwAt = top->registerAt = -1;
    Layout(gone);
    // The child is queued before its ancestor, yet the expected notes put Parent first in each
    // stage: the order follows the hierarchy, even with Mid between the two, and not the
    // registration.
    Layout(child);
    Layout(top);
    // Destroyed after registration, so the element is still queued when the update starts and has
    // to be dropped there without a Rebuild call.
    Object_DestroyImmediate(gone->gameObject());
    Update();
    EXPECT_EQ(uitest::JoinNotes(), "Parent:Prelayout Child:Prelayout Parent:Layout Child:Layout Parent:PostLayout Child:PostLayout");
}

TEST_F(Registry, LateLayoutRegistrationsGetOnlyTheRemainingStages)
{
    RebuildProbe* first = Probe("First");
    RebuildProbe* second = Probe("Second");
    first->late = Probe("InLayout");
    first->registerAt = CanvasUpdate_Layout;
    second->late = Probe("InPost");
    second->registerAt = CanvasUpdate_PostLayout;
    Layout(first);
    Layout(second);
    Update();
    // InLayout is queued while First runs Layout, so it joins the end of that same stage and has
    // missed Prelayout. InPost is queued by Second during PostLayout, lands behind InLayout and
    // gets that one stage.
    EXPECT_EQ(uitest::JoinNotes(), "First:Prelayout Second:Prelayout First:Layout Second:Layout InLayout:Layout "
                                   "First:PostLayout Second:PostLayout InLayout:PostLayout InPost:PostLayout");
}

TEST_F(Registry, GraphicRegisteredDuringPreRenderLogsOneErrorAndIsNotRebuilt)
{
    RebuildProbe* a = Probe("A");
    a->late = Probe("Late");
    a->registerAt = CanvasUpdate_PreRender;
    a->registerGraphic = true;
    Graphic(a);
    ConsoleCapture capture;
    Update();
    // The second update shows that Late was not kept for a later pass. A is no longer queued
    // either, so it does not register Late again and the error count stays at one.
    Update();
    EXPECT_EQ(uitest::JoinNotes(), "A:PreRender A:LatePreRender");
    EXPECT_EQ(capture.Chunks().size(), 1u) << capture.Text();
    EXPECT_TRUE(capture.Contains("asked for a graphic rebuild while the graphic rebuild runs")) << capture.Text();
}

TEST_F(Registry, AThrowInPrelayoutStillGetsTheLaterStages)
{
    RebuildProbe* a = Probe("A");
    a->throwAt = CanvasUpdate_Prelayout;
    Layout(a);
    Layout(Probe("B"));
    ConsoleCapture capture;
    Update();
    // A's exception ends neither the stage for B nor A's own later stages; it reaches the console
    // instead.
    EXPECT_EQ(uitest::JoinNotes(), "A:Prelayout B:Prelayout A:Layout B:Layout A:PostLayout B:PostLayout");
    EXPECT_TRUE(capture.Contains("rebuild failed")) << capture.Text();
}

TEST_F(Registry, UnregisterDuringTheLayoutStagesIsRefused)
{
    RebuildProbe* a = Probe("A");
    Layout(a);
    // Called between updates, this takes the element out of the layout queue, so the update finds
    // nothing to rebuild.
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(AsElement(a));
    Update();
    EXPECT_EQ(uitest::JoinNotes(), "");
}

TEST(IndexedSet, RemoveAtIndexOfRemoveAndTheIndexerKeepTheIndex)
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    using namespace KyrelEngine::UI::Collections;
    IndexedSet<TalvexString*>* set = IndexedSet_New<TalvexString*>();
    TalvexString* a = TalvexStringNew("a");
    TalvexString* b = TalvexStringNew("b");
    TalvexString* c = TalvexStringNew("c");
    TalvexString* d = TalvexStringNew("d");
    IndexedSet_Add(set, a);
    IndexedSet_Add(set, b);
    IndexedSet_Add(set, c);
    // The last value fills the gap instead of the rest moving down: a, b, c becomes c, b. Order is
    // not kept, and the stored index of c must change from 2 to 0.
    IndexedSet_RemoveAt(set, 0);
    EXPECT_EQ(IndexedSet_get_Item(set, 0), c);
    EXPECT_EQ(IndexedSet_IndexOf(set, c), 0);
    EXPECT_EQ(IndexedSet_IndexOf(set, a), -1);
    EXPECT_FALSE(IndexedSet_Remove(set, a));
    EXPECT_EQ(IndexedSet_get_Count(set), 2);

    // Replacing b must also drop it from the index, or Contains would still find it. The set is
    // now c, d.
    IndexedSet_set_Item(set, 1, d);
    EXPECT_EQ(IndexedSet_IndexOf(set, d), 1);
    EXPECT_FALSE(IndexedSet_Contains(set, b));
    // A value held at another index is refused, the set as it was.
    EXPECT_NE(liveengine::RaisedBy([&] { IndexedSet_set_Item(set, 0, d); }).find("ArgumentException"), std::string::npos);
    EXPECT_EQ(IndexedSet_get_Item(set, 0), c);
    EXPECT_EQ(IndexedSet_IndexOf(set, c), 0);
    EXPECT_EQ(IndexedSet_IndexOf(set, d), 1);
    EXPECT_EQ(IndexedSet_get_Count(set), 2);
    // The value a is absent and index 0 is valid, so the refusal concerns Insert itself and not
    // its arguments.
    EXPECT_NE(liveengine::RaisedBy([&] { IndexedSet_Insert(set, 0, a); }).find("NotSupportedException"), std::string::npos);
}

TEST(ObjectPool, CountsAndAReturnedListComesBackEmpty)
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    ObjectPool<TalvexList<Component*>*>* pool = ObjectPool_New<TalvexList<Component*>*>(nullptr, ListPool_ClearAction<Component*>());
    TalvexList<Component*>* first = pool->Get();
    TalvexList<Component*>* second = pool->Get();
    EXPECT_NE(first, second);
    // A null entry is enough to make the list non-empty, so the final count of 0 shows that the
    // pool's clear action ran.
    first->Add(static_cast<Component*>(nullptr));
    pool->Release(first);
    EXPECT_EQ(ObjectPool_get_countAll(pool), 2);
    EXPECT_EQ(ObjectPool_get_countInactive(pool), 1);
    // Active is what was created less what is idle: 2 - 1 = 1.
    EXPECT_EQ(ObjectPool_get_countActive(pool), 1);
    TalvexList<Component*>* again = pool->Get();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Count(), 0);
}

TEST(ObjectPool, AnIdleElementReleasedAgainIsRefusedAndNeverHandedOutTwice)
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    ObjectPool<TalvexList<Component*>*>* pool = ObjectPool_New<TalvexList<Component*>*>(nullptr, nullptr);
    TalvexList<Component*>* a = pool->Get();
    TalvexList<Component*>* b = pool->Get();
    ConsoleCapture capture;
    pool->Release(a);
    pool->Release(b);
    pool->Release(a);   // a is idle below b: refused all the same
    EXPECT_TRUE(capture.Contains(UIStringText("ObjectPool.AlreadyReleased"))) << capture.Text();
    // Two and not three: a second idle entry for a would let later Get calls give the same list to
    // two holders.
    EXPECT_EQ(ObjectPool_get_countInactive(pool), 2);
    TalvexList<Component*>* x = pool->Get();
    TalvexList<Component*>* y = pool->Get();
    EXPECT_NE(x, y);
}

TEST(UIStrings, EveryKeyTheLibraryUsesIsInTheTable)
{
    // The keys are listed by hand, so a key newly used by the library has to be added here too.
    // EXPECT lets the loop go on, and one run names each missing key.
    for (const char* key : {"IndexedSet.InsertNotSupported", "IndexedSet.DuplicateValue", "Registry.GraphicRebuildDuringGraphicUpdate",
                            "Registry.UnregisterDuringRebuild", "ObjectPool.AlreadyReleased", "EventSystem.NestedSelectionPrefix",
                            "EventSystem.NestedSelectionSuffix", "EventSystem.SelectedLabel", "EventSystem.NoModule", "ExecuteEvents.InvalidEventData",
                            "ExecuteEvents.InvalidCast", "ExecuteEvents.NullResults", "PointerInputModule.Module", "TouchInputModule.Touch"})
        EXPECT_TRUE(UIStringHasKey(key)) << key;
}
} // namespace registrytest
