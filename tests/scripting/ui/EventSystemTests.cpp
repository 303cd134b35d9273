// The event system, the typed dispatch, the event trigger and the physics raycasters, over test
// scripts and a raycaster whose hits the test sets.
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/engine/Sprite.h"
#include "tests/scripting/ui/UITestScripts.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

// Static listeners of trigger entries.
struct TriggerListener : TalvexObject { TALVEX_OBJECT(TriggerListener); };
namespace
{
// The trigger that ClearEntries empties. A static listener gets only the event record, so the test
// hands it the trigger through this variable.
EventTrigger* g_Trigger = nullptr;
void TriggerListener_First(BaseEventData*) { Notes().push_back("first"); }
void TriggerListener_Second(BaseEventData*) { Notes().push_back("second"); }
// Empties the trigger's list from inside one of its own callbacks, while the trigger is still
// walking it. g_Trigger must be set and must already have a list, which Entry makes.
void TriggerListener_ClearEntries(BaseEventData*)
{
    Notes().push_back("clear");
    TalvexList_Clear(g_Trigger->delegates);
}
} // namespace
TALVEX_PUBLIC_CLASS(TriggerListener, TalvexObject, "Assembly-CSharp", "UITests")
{
    TALVEX_STATIC_METHOD("First", TriggerListener_First, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Second", TriggerListener_Second, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ClearEntries", TriggerListener_ClearEntries, kTalvexMethodPublic);
}

namespace eventsystemtest
{
using namespace KyrelEngine::Events;

// Fixture whose helpers put each component on an object of its own or on one the test passes in.
// Pointer reads the current event system, so a test calls System before it.
class EventSystemLive : public UILive
{
protected:
    // The fake hits live outside the fixture, so they are cleared here or one test's hits would
    // show up in the next test's raycasts.
    void TearDown() override
    {
        FakeHits().clear();
        UILive::TearDown();
    }
    EventSystem* System(const char* name) { return GameObject_AddComponent<EventSystem>(Make(name)); }
    PointerEventData* Pointer(float x)
    {
        // The record belongs to whichever system is current at this moment, which is null if none
        // is enabled.
        PointerEventData* data = PointerEventData_New(EventSystem::current());
        data->position = Vector2{x, 0.0f};
        return data;
    }
    Camera* CameraOf(GameObject* gameObject, float depth)
    {
        Camera* camera = GameObject_AddComponent<Camera>(gameObject);
        camera->set_depth(depth);
        return camera;
    }
    // Appends an entry to the trigger, so the order of the calls is the order of the list that the
    // tests rely on.
    EventTriggerEntry* Entry(EventTrigger* trigger, EventTriggerType type, void (*listener)(BaseEventData*))
    {
        // The list is made for the first entry only; later calls add to the same one.
        if (trigger->delegates == nullptr)
            trigger->delegates = TalvexList_New<EventTriggerEntry*>();
        EventTriggerEntry* entry = EventTriggerEntry_New();
        entry->eventID = type;
        TalvexClass* argument = TalvexClassOf<BaseEventData>();
        // TalvexMethodOf takes the function as a template argument, so the run-time pointer has to
        // be matched against each known listener. A pointer that is neither First nor Second ends
        // up as ClearEntries: a new listener needs its own branch.
        const TalvexMethod* method = listener == &TriggerListener_First ? TalvexMethodOf<&TriggerListener_First>::method
                                     : listener == &TriggerListener_Second ? TalvexMethodOf<&TriggerListener_Second>::method
                                                                           : TalvexMethodOf<&TriggerListener_ClearEntries>::method;
        // The listeners are static, so the delegate has a null target; its single argument type is
        // the base event record.
        KyrelEvent1_AddListener(entry->callback, KyrelAction_Create(&argument, 1, nullptr, method));
        TalvexList_Add(trigger->delegates, entry);
        return entry;
    }
};

// Second stays enabled throughout, yet current becomes null once First is disabled, and enabling
// First again brings it back.
TEST_F(EventSystemLive, TheFirstSystemStaysCurrentAndNoneTakesOverWhenItGoes)
{
    EventSystem* first = System("First");
    EventSystem* second = System("Second");
    EXPECT_EQ(EventSystem::current(), first);
    first->set_enabled(false);
    EXPECT_EQ(EventSystem::current(), nullptr);
    first->set_enabled(true);
    EXPECT_EQ(EventSystem::current(), first);
    (void)second;
}

// Three calls give three notes: the first selects A, the second repeats A and is silent, and the
// third deselects A before it selects B.
TEST_F(EventSystemLive, SelectionSendsDeselectThenSelectAndReselectingSendsNothing)
{
    EventSystem* system = System("System");
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject_AddComponent<EventProbe>(a);
    GameObject_AddComponent<EventProbe>(b);
    system->SetSelectedGameObject(a);
    system->SetSelectedGameObject(a);
    system->SetSelectedGameObject(b);
    EXPECT_EQ(JoinNotes(), "A:OnSelect A:OnDeselect B:OnSelect");
    EXPECT_EQ(system->currentSelectedGameObject(), b);
    // Null although A was selected before B, so this value can't be used to find the previous
    // selection.
    EXPECT_EQ(system->lastSelectedGameObject(), nullptr);
}

// The probe on A asks for Other while A's own select is still being sent. The inner request is
// refused, the outer one stands, and the console gets exactly one chunk.
TEST_F(EventSystemLive, ASelectionInsideASelectHandlerIsRefusedWithOneError)
{
    EventSystem* system = System("System");
    GameObject* a = Make("A");
    GameObject* other = Make("Other");
    GameObject_AddComponent<EventProbe>(a)->selectOnSelect = other;
    ConsoleCapture capture;
    system->SetSelectedGameObject(a);
    EXPECT_EQ(system->currentSelectedGameObject(), a);
    EXPECT_EQ(capture.Chunks().size(), 1u) << capture.Text();
    EXPECT_TRUE(capture.Contains("a selection change is already being sent")) << capture.Text();
}

TEST_F(EventSystemLive, HitsSortByDepthOnOneRaycasterAndByCameraDepthAcrossTwo)
{
    EventSystem* system = System("System");
    GameObject* shallow = Make("Shallow");
    GameObject* deep = Make("Deep");
    FakeRaycaster* near = GameObject_AddComponent<FakeRaycaster>(Make("Near"));
    // The two hits differ only in their object and in the last value, the depth. Shallow goes in
    // first, so Deep at index 0 shows that depth 2 beat depth 1 and that the order of insertion
    // did not decide.
    FakeHits().push_back({shallow, 0, 10, 1.0f, 1});
    FakeHits().push_back({deep, 0, 10, 1.0f, 2});
    TalvexList<RaycastResult>* results = TalvexList_New<RaycastResult>();
    system->RaycastAll(Pointer(5), results);
    ASSERT_EQ(results->Count(), 2);
    EXPECT_EQ(results->Item(0).m_GameObject, deep);

    // Two raycasters: the camera of depth 1 wins whatever the distances.
    GameObject* far = Make("Far");
    FakeRaycaster* front = GameObject_AddComponent<FakeRaycaster>(Make("Front"));
    near->camera = CameraOf(Make("Camera0"), 0.0f);
    front->camera = CameraOf(Make("Camera1"), 1.0f);
    FakeHits().clear();
    FakeHits().push_back({shallow, 0, 10, 1.0f, 0});
    // This cast only supplies a filled-in result to copy; the comparer is then called by hand on
    // two variants of it.
    system->RaycastAll(Pointer(5), results);
    RaycastResult a = results->Item(0);
    a.module = near;
    // Copying a keeps the other fields equal. Only the module, the object and the distance differ,
    // and b's distance of 100 would lose if distance were looked at before the camera depth.
    RaycastResult b = a;
    b.module = front;
    b.m_GameObject = far;
    b.distance = 100.0f;
    // A result of 1 puts b first. Swapping the arguments must flip the sign, or a sort using this
    // comparer would have no consistent order.
    EXPECT_EQ(EventSystem::RaycastComparer(a, b), 1);
    EXPECT_EQ(EventSystem::RaycastComparer(b, a), -1);
}

TEST_F(EventSystemLive, EveryEnabledHandlerInComponentOrderAndBubblingSkipsDisabledOnes)
{
    System("System");
    GameObject* grandparent = Make("Grandparent");
    GameObject* parent = Make("Parent", grandparent);
    GameObject* child = Make("Child", parent);
    GameObject_AddComponent<EventProbe>(grandparent);
    GameObject_AddComponent<EventProbe>(grandparent);
    // The child does have a handler, but a disabled one, so Execute finds nothing to call and
    // returns false.
    GameObject_AddComponent<EventProbe>(child)->set_enabled(false);
    PointerEventData* data = Pointer(0);
    EXPECT_FALSE(ExecuteEvents::Execute<IPointerClickHandler>(child, data, ExecuteEvents::pointerClickHandler()));
    // The walk goes up from Child, whose probe is disabled, past Parent, which has none, to
    // Grandparent. Both probes there are called, hence the same note twice.
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<IPointerClickHandler>(child, data, ExecuteEvents::pointerClickHandler()), grandparent);
    EXPECT_EQ(JoinNotes(), "Grandparent:OnPointerClick Grandparent:OnPointerClick");
    EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerClickHandler>(child), grandparent);
    EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerClickHandler>(grandparent), grandparent);
}

// Execute returns true because a handler was found, not because it ran. The record is a plain base
// one where the click handler needs a pointer record, so the probe notes nothing and the error
// goes to the console.
TEST_F(EventSystemLive, ABaseRecordGivenToTheClickHandlerLogsAnArgumentErrorAndCallsNothing)
{
    EventSystem* system = System("System");
    GameObject* target = Make("Target");
    GameObject_AddComponent<EventProbe>(target);
    ConsoleCapture capture;
    EXPECT_TRUE(ExecuteEvents::Execute<IPointerClickHandler>(target, BaseEventData_New(system), ExecuteEvents::pointerClickHandler()));
    EXPECT_EQ(JoinNotes(), "");
    EXPECT_TRUE(capture.Contains("ArgumentException")) << capture.Text();
    EXPECT_TRUE(capture.Contains("given to a handler that takes")) << capture.Text();
}

TEST_F(EventSystemLive, TriggerRunsEveryEntryOfTheTypeInOrderAndStopsTheClickBubbling)
{
    System("System");
    GameObject* button = Make("Button");
    GameObject_AddComponent<ClickProbe>(button);
    GameObject* child = Make("Child", button);
    EventTrigger* trigger = GameObject_AddComponent<EventTrigger>(child);
    // The list holds click, down, click. A click must run indexes 0 and 2 in that order and pass
    // over index 1.
    Entry(trigger, EventTriggerType_PointerClick, &TriggerListener_First);
    Entry(trigger, EventTriggerType_PointerDown, &TriggerListener_Second);
    Entry(trigger, EventTriggerType_PointerClick, &TriggerListener_Second);
    // The trigger on Child is returned as the handler, and ClickProbe on Button adds no note.
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<IPointerClickHandler>(child, Pointer(0), ExecuteEvents::pointerClickHandler()), child);
    EXPECT_EQ(JoinNotes(), "first second");

    // With only a down entry the trigger still takes the click: the button above gets none.
    Notes().clear();
    // The higher index goes first. Removing index 0 first would move the last click entry from 2
    // to 1 and leave index 2 out of range.
    TalvexList_RemoveAt(trigger->delegates, 2);
    TalvexList_RemoveAt(trigger->delegates, 0);
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy<IPointerClickHandler>(child, Pointer(0), ExecuteEvents::pointerClickHandler()), child);
    EXPECT_EQ(JoinNotes(), "");
    // A new entry starts out as a click entry, so code that wants another type has to set eventID.
    EXPECT_EQ(EventTriggerEntry_New()->eventID, EventTriggerType_PointerClick);
}

TEST_F(EventSystemLive, ATriggerCallbackThatRemovesEntriesEndsTheWalk)
{
    System("System");
    GameObject* target = Make("Target");
    EventTrigger* trigger = GameObject_AddComponent<EventTrigger>(target);
    // ClearEntries reads this during the Execute below, so it is set before the event is sent.
    g_Trigger = trigger;
    Entry(trigger, EventTriggerType_PointerClick, &TriggerListener_ClearEntries);
    Entry(trigger, EventTriggerType_PointerClick, &TriggerListener_First);
    ConsoleCapture capture;
    ExecuteEvents::Execute<IPointerClickHandler>(target, Pointer(0), ExecuteEvents::pointerClickHandler());
    // The first callback empties the list at index 0. The second entry, at index 1, is never
    // reached, and the walk ends without an index exception.
    EXPECT_EQ(JoinNotes(), "clear");
    EXPECT_FALSE(capture.Contains("Exception")) << capture.Text();
    g_Trigger = nullptr;
}

// ---- Physics raycasters -------------------------------------------------------------------------
namespace
{
// The layer mask most recently passed to either raycast double.
int32_t g_LastMask = 0;
TalvexGCVector<RaycastHit> g_Hits3D;
TalvexGCVector<RaycastHit2D> g_Hits2D;
// Ignores the ray and its length and answers with g_Hits3D in the order the test gave. Each call
// builds a new array, so sorting the returned hits leaves g_Hits3D as it was.
TalvexArray* RecordRaycastAll(Vector3*, Vector3*, float, int32_t layerMask)
{
    g_LastMask = layerMask;
    TalvexArrayOf<RaycastHit>* hits = TalvexArrayNewOf<RaycastHit>(intptr_t(g_Hits3D.size()));
    for (size_t i = 0; i < g_Hits3D.size(); ++i)
        TalvexArrayAt(hits, intptr_t(i)) = g_Hits3D[i];
    return hits;
}
// The 2D counterpart of RecordRaycastAll, returning g_Hits2D; the two extra floats are ignored as
// well.
TalvexArray* RecordRaycastAll2D(Vector2*, Vector2*, float, int32_t layerMask, float, float)
{
    g_LastMask = layerMask;
    TalvexArrayOf<RaycastHit2D>* hits = TalvexArrayNewOf<RaycastHit2D>(intptr_t(g_Hits2D.size()));
    for (size_t i = 0; i < g_Hits2D.size(); ++i)
        TalvexArrayAt(hits, intptr_t(i)) = g_Hits2D[i];
    return hits;
}
} // namespace

// Adds the raycast doubles to the event system fixture. The hit lists are globals, so TearDown
// empties them before the objects their colliders belong to are torn down.
class RaycasterLive : public EventSystemLive
{
protected:
    void TearDown() override
    {
        g_Hits3D.clear();
        g_Hits2D.clear();
        EventSystemLive::TearDown();
    }
    InternalCallDoubles m_Doubles;
};

TEST_F(RaycasterLive, DepthTruncatesTheMaskFollowsTheCameraAndNearerHitsComeFirst)
{
    m_Doubles.Install<"KyrelEngine.Physics::INTERNAL_CALL_RaycastAll">(&RecordRaycastAll);
    EventSystem* system = System("System");
    GameObject* eye = Make("Eye");
    // 2.7 tells truncation from rounding: the raycaster's depth must be 2, where rounding would
    // give 3.
    Camera* camera = CameraOf(eye, 2.7f);
    camera->set_cullingMask(0x15);
    PhysicsRaycaster* raycaster = GameObject_AddComponent<PhysicsRaycaster>(eye);
    EXPECT_EQ(raycaster->depth(), 2);
    EXPECT_EQ(raycaster->finalEventMask(), 0x15);

    GameObject* nearCube = GameObject_CreatePrimitive(PrimitiveType_Cube);
    GameObject* farCube = GameObject_CreatePrimitive(PrimitiveType_Cube);
    // These cubes don't come from Make, so they are added to m_Made by hand.
    m_Made.push_back(nearCube);
    m_Made.push_back(farCube);
    RaycastHit farHit{};
    farHit.m_Distance = 9.0f;
    farHit.m_Collider = farCube->collider();
    RaycastHit nearHit = farHit;
    nearHit.m_Distance = 4.0f;
    nearHit.m_Collider = nearCube->collider();
    // Given far first, 9 then 4, so the near-first order checked below has to come from the
    // raycaster's own sort.
    g_Hits3D = {farHit, nearHit};
    TalvexList<RaycastResult>* results = TalvexList_New<RaycastResult>();
    // Called on the raycaster itself and not through the system, whose sort would otherwise hide
    // the order the raycaster gives.
    raycaster->BaseRaycaster::Raycast(Pointer(5), results);
    EXPECT_EQ(g_LastMask, 0x15);
    ASSERT_EQ(results->Count(), 2);
    EXPECT_EQ(results->Item(0).m_GameObject, nearCube);
    EXPECT_EQ(results->Item(0).index, 0.0f);
    EXPECT_EQ(results->Item(1).m_GameObject, farCube);
    EXPECT_EQ(results->Item(1).index, 1.0f);
    (void)system;
}

TEST_F(RaycasterLive, A2DHitOfAHigherSortingOrderSortsFirst)
{
    // Both hits keep a zero distance and fraction, and Low comes first in the array. What sets
    // them apart is the sorting order 5 on High's sprite renderer, which must also be copied into
    // the result.
    m_Doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_RaycastAll">(&RecordRaycastAll2D);
    EventSystem* system = System("System");
    GameObject* eye = Make("Eye");
    CameraOf(eye, 0.0f);
    GameObject_AddComponent<Physics2DRaycaster>(eye);
    GameObject* low = Make("Low");
    GameObject* high = Make("High");
    GameObject_AddComponent<SpriteRenderer>(low);
    GameObject_AddComponent<SpriteRenderer>(high)->set_sortingOrder(5);
    RaycastHit2D lowHit{};
    lowHit.m_Collider = GameObject_AddComponent<BoxCollider2D>(low);
    RaycastHit2D highHit{};
    highHit.m_Collider = GameObject_AddComponent<BoxCollider2D>(high);
    ASSERT_NE(lowHit.m_Collider, nullptr);
    g_Hits2D = {lowHit, highHit};
    TalvexList<RaycastResult>* results = TalvexList_New<RaycastResult>();
    system->RaycastAll(Pointer(5), results);
    ASSERT_EQ(results->Count(), 2);
    EXPECT_EQ(results->Item(0).m_GameObject, high);
    EXPECT_EQ(results->Item(0).sortingOrder, 5);
}
} // namespace eventsystemtest
