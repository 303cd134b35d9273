#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/TestClassIDs.h"
#include "tests/support/TransformTestSupport.h"

using namespace xformtest;

namespace
{
typedef std::vector<std::string> Strings;

// What the scripted behaviours did, in order: "<name>.<operation>", "<name>.Add",
// "<name>.Remove".
Strings& Calls()
{
    static Strings calls;
    return calls;
}

// A behaviour that joins the three managers like a script that defines Update, FixedUpdate
// and LateUpdate, and runs an optional action from its Update.
class ScriptedBehaviour : public Behaviour
{
    REGISTER_CLASS(ScriptedBehaviour, Behaviour, kTestClassID_ScriptedBehaviour);
public:
    ScriptedBehaviour(MemLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
    {
    }

    void Update() override
    {
        Record("Update");
        if (onUpdate)
            onUpdate(*this);
    }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }

    int executionOrder = 0;
    std::function<void(ScriptedBehaviour&)> onUpdate;
    BehaviourListNode& UpdateNode() { return m_UpdateNode; }

protected:
    void AddToManager() override
    {
        Record("Add");
        GetBehaviourManager().AddBehaviour(m_UpdateNode, executionOrder);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, executionOrder);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, executionOrder);
    }
    void RemoveFromManager() override
    {
        Record("Remove");
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    }

private:
    void Record(const char* what) { Calls().push_back(std::string(GetName()) + "." + what); }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};
IMPLEMENT_CLASS(ScriptedBehaviour)

struct BehaviourTest : TransformTest
{
    void SetUp() override
    {
        // Classes first: the message handler that TransformTest starts covers them.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            objtest::EnsureTestClassesRegistered();
            ScriptedBehaviour::RegisterClassCallbacks();
            BuildClassTables();
        }
        TransformTest::SetUp();
        CreateBehaviourManagers();
        Calls().clear();
    }
    void TearDown() override
    {
        TransformTest::TearDown();
        if (BehaviourManagersExist())
            DestroyBehaviourManagers();
        Calls().clear();
    }

    // A behaviour on its own game object (active unless asked otherwise).
    ScriptedBehaviour& MakeBehaviour(const char* name, int executionOrder = 0, bool active = true)
    {
        GameObject& gameObject = MakeGameObject(name, nullptr, false, active);
        ScriptedBehaviour* behaviour = static_cast<ScriptedBehaviour*>(NewComponent(ScriptedBehaviour::kClassID));
        behaviour->executionOrder = executionOrder;
        gameObject.AttachComponent(*behaviour);
        behaviour->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        return *behaviour;
    }

    // The Update calls of one pass of the update manager, without the joining and leaving.
    static Strings RunUpdate()
    {
        Calls().clear();
        GetBehaviourManager().Update();
        Strings updates;
        for (const std::string& call : Calls())
            if (call.size() > 7 && call.compare(call.size() - 7, 7, ".Update") == 0)
                updates.push_back(call);
        return updates;
    }
};

// Destroys a component the way the engine's high-level destroy does for an active game object.
void DestroyComponent(Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    component.Deactivate(0);
    gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(&component));
    DeleteObject(&component);
}
} // namespace

// ---- Class and serialization -------------------------------------------------------------------

TEST_F(BehaviourTest, RegistersAsAnAbstractComponent)
{
    const ClassRecord* record = ClassRecordForId(Behaviour::kClassID);
    EXPECT_EQ("Behaviour", record->name);
    EXPECT_TRUE(record->isAbstract);
    EXPECT_EQ(56, record->instanceSize);
    EXPECT_EQ(Component::kClassID, GetSuperClassId(Behaviour::kClassID));
    EXPECT_EQ(nullptr, CreateObjectByClassId(Behaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

TEST_F(BehaviourTest, TypeTreeHoldsEnabledAsAnAlignedByte)
{
    ScriptedBehaviour& behaviour = MakeBehaviour("A");
    TypeTree root;
    BuildTypeTree(behaviour, root);
    EXPECT_EQ("Base", root.m_Name);
    EXPECT_EQ((std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8"}), ChildFields(root));
    const TypeTree& enabled = root.m_Children.back();
    EXPECT_EQ(1, enabled.m_ByteSize);
    EXPECT_EQ(uint32_t(kHideInEditorMask | kToggleMask | kAlignAfterFieldFlag), enabled.m_MetaFlag);
}

TEST_F(BehaviourTest, BinaryRoundTripKeepsTheFlagAndAppliesItOnAwake)
{
    ScriptedBehaviour& source = MakeBehaviour("A");
    source.SetEnabled(false);
    const Bytes bytes = WriteObjectBytes(source);
    // Owner reference (two words), the flag, then padding to a multiple of 4.
    ASSERT_EQ(12u, bytes.size());
    EXPECT_EQ(0, bytes[8]);

    ScriptedBehaviour& target = MakeBehaviour("B");
    Calls().clear();
    ReadObjectBytes(target, bytes);
    EXPECT_FALSE(target.GetEnabled());
    EXPECT_TRUE(target.IsAddedToManager()) << "reading only stores the flag";
    EXPECT_TRUE(Calls().empty());

    // The stream names A's game object as owner; B's stays in place for the awake.
    target.SetGameObjectInternal(MakeBehaviour("C").GetGameObject());
    Calls().clear();
    target.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(target.IsAddedToManager());
    EXPECT_EQ((Strings{"C.Remove"}), Calls());

    source.SetEnabled(true);
    ReadObjectBytes(target, WriteObjectBytes(source));
    EXPECT_TRUE(target.GetEnabled());
}

// ---- Enabled state -----------------------------------------------------------------------------

TEST_F(BehaviourTest, IsAddedExactlyWhileEnabledAndActive)
{
    ScriptedBehaviour& behaviour = MakeBehaviour("A");
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_TRUE(behaviour.IsAddedToManager());
    EXPECT_EQ((Strings{"A.Update"}), RunUpdate());

    struct Step
    {
        const char* what;
        std::function<void()> action;
        Strings calls;
        bool added;
    };
    GameObject& gameObject = *behaviour.GetGameObject();
    const Step steps[] = {
        {"disable", [&] { behaviour.SetEnabled(false); }, {"A.Remove"}, false},
        {"disable again", [&] { behaviour.SetEnabled(false); }, {}, false},
        {"deactivate while disabled", [&] { gameObject.Deactivate(); }, {}, false},
        {"enable while inactive", [&] { behaviour.SetEnabled(true); }, {}, false},
        {"activate", [&] { gameObject.Activate(); }, {"A.Add"}, true},
        {"enable again", [&] { behaviour.SetEnabled(true); }, {}, true},
        {"deactivate", [&] { gameObject.Deactivate(); }, {"A.Remove"}, false},
        {"activate again", [&] { gameObject.Activate(); }, {"A.Add"}, true},
    };
    for (const Step& step : steps)
    {
        Calls().clear();
        step.action();
        EXPECT_EQ(step.calls, Calls()) << step.what;
        EXPECT_EQ(step.added, behaviour.IsAddedToManager()) << step.what;
        EXPECT_EQ(step.added ? Strings{"A.Update"} : Strings{}, RunUpdate()) << step.what;
    }

    // Awakening an added behaviour again changes nothing.
    Calls().clear();
    behaviour.AwakeAfterLoad(kActivateAwake);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ((Strings{"A.Update"}), RunUpdate());
}

TEST_F(BehaviourTest, DisabledOrDetachedBehavioursAreNotAddedOnAwake)
{
    ScriptedBehaviour& loaded = MakeBehaviour("A");
    GameObject& gameObject = *loaded.GetGameObject();
    loaded.SetEnabled(false);
    Calls().clear();
    loaded.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(loaded.IsAddedToManager());
    EXPECT_TRUE(Calls().empty());
    loaded.SetEnabled(true);
    EXPECT_EQ((Strings{"A.Add"}), Calls());

    // Without a game object a behaviour is never added, whatever its flag.
    ScriptedBehaviour* detached = static_cast<ScriptedBehaviour*>(NewComponent(ScriptedBehaviour::kClassID));
    Calls().clear();
    detached->AwakeAfterLoad(kDidLoadFromDisk);
    detached->SetEnabled(false);
    detached->SetEnabled(true);
    EXPECT_FALSE(detached->IsAddedToManager());
    EXPECT_TRUE(Calls().empty());

    // Added to an inactive game object: waits for the activation.
    gameObject.Deactivate();
    ScriptedBehaviour& late = *static_cast<ScriptedBehaviour*>(NewComponent(ScriptedBehaviour::kClassID));
    gameObject.AttachComponent(late);
    EXPECT_FALSE(late.IsAddedToManager());
    gameObject.Activate();
    EXPECT_TRUE(late.IsAddedToManager());
}

// ---- Update passes -----------------------------------------------------------------------------

TEST_F(BehaviourTest, PassesRunOrdersAscendingAndEachOrderInAddingOrder)
{
    MakeBehaviour("ten", 10);
    MakeBehaviour("minus5", -5);
    MakeBehaviour("zeroA", 0);
    MakeBehaviour("zeroB", 0);
    MakeBehaviour("minMost", INT32_MIN);

    EXPECT_EQ((Strings{"minMost.Update", "minus5.Update", "zeroA.Update", "zeroB.Update", "ten.Update"}), RunUpdate());
    Calls().clear();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ((Strings{"minMost.FixedUpdate", "minus5.FixedUpdate", "zeroA.FixedUpdate", "zeroB.FixedUpdate",
                       "ten.FixedUpdate", "minMost.LateUpdate", "minus5.LateUpdate", "zeroA.LateUpdate",
                       "zeroB.LateUpdate", "ten.LateUpdate"}),
              Calls());
    // Nothing joins the second update list here.
    Calls().clear();
    GetUpdateManager().Update();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(BehaviourTest, UpdateManagerCallsUpdate)
{
    ScriptedBehaviour& behaviour = MakeBehaviour("A");
    BehaviourListNode node(&behaviour);
    GetUpdateManager().AddBehaviour(node, 3);
    Calls().clear();
    GetUpdateManager().Update();
    EXPECT_EQ((Strings{"A.Update"}), Calls());
    GetUpdateManager().RemoveBehaviour(node);
    EXPECT_FALSE(node.IsLinked());
}

TEST_F(BehaviourTest, RemovalDuringOwnUpdateIsSafe)
{
    // Each case: B does something to itself or to C from its Update; A, B, C share order 0.
    struct Case
    {
        const char* what;
        std::function<void(ScriptedBehaviour& self, ScriptedBehaviour& other)> action;
        Strings firstPass;
        Strings secondPass;
    };
    const Case cases[] = {
        {"disables itself", [](ScriptedBehaviour& self, ScriptedBehaviour&) { self.SetEnabled(false); },
         {"A.Update", "B.Update", "C.Update"}, {"A.Update", "C.Update"}},
        {"deactivates its game object", [](ScriptedBehaviour& self, ScriptedBehaviour&) { self.GetGameObject()->Deactivate(); },
         {"A.Update", "B.Update", "C.Update"}, {"A.Update", "C.Update"}},
        {"is destroyed", [](ScriptedBehaviour& self, ScriptedBehaviour&) { DestroyComponent(self); },
         {"A.Update", "B.Update", "C.Update"}, {"A.Update", "C.Update"}},
        {"disables the next one", [](ScriptedBehaviour&, ScriptedBehaviour& other) { other.SetEnabled(false); },
         {"A.Update", "B.Update"}, {"A.Update", "B.Update"}},
        {"destroys the next one", [](ScriptedBehaviour&, ScriptedBehaviour& other) { DestroyComponent(other); },
         {"A.Update", "B.Update"}, {"A.Update", "B.Update"}},
        {"deletes the next one outright", [](ScriptedBehaviour&, ScriptedBehaviour& other) { DeleteObject(&other); },
         {"A.Update", "B.Update"}, {"A.Update", "B.Update"}},
    };
    for (const Case& c : cases)
    {
        DestroyBehaviourManagers();
        CreateBehaviourManagers();
        MakeBehaviour("A");
        ScriptedBehaviour& b = MakeBehaviour("B");
        ScriptedBehaviour& other = MakeBehaviour("C");
        bool done = false;
        b.onUpdate = [&](ScriptedBehaviour& self) {
            if (done)
                return;
            done = true;
            c.action(self, other);
        };
        EXPECT_EQ(c.firstPass, RunUpdate()) << c.what;
        EXPECT_EQ(c.secondPass, RunUpdate()) << c.what;
    }
}

TEST_F(BehaviourTest, BehavioursAddedDuringAPassWaitForTheNextIntegration)
{
    ScriptedBehaviour& a = MakeBehaviour("A", 5);
    ScriptedBehaviour& late = MakeBehaviour("late", -100);
    late.SetEnabled(false);
    a.onUpdate = [&](ScriptedBehaviour&) { late.SetEnabled(true); };
    EXPECT_EQ((Strings{"A.Update"}), RunUpdate());
    a.onUpdate = nullptr;
    EXPECT_EQ((Strings{"late.Update", "A.Update"}), RunUpdate());

    // Waiting nodes join the end of their live list at the integration.
    MakeBehaviour("B", 5);
    BehaviourManager& manager = GetBehaviourManager();
    manager.IntegrateAddedBehaviours();
    manager.AddBehaviour(a.UpdateNode(), 5);
    EXPECT_EQ((Strings{"late.Update", "B.Update", "A.Update"}), RunUpdate());
}

TEST_F(BehaviourTest, AddingALinkedNodeMovesItToTheRequestedOrder)
{
    ScriptedBehaviour& a = MakeBehaviour("A", 0);
    MakeBehaviour("B", 0);
    MakeBehaviour("C", 1);
    BehaviourManager& manager = GetBehaviourManager();

    // From the added list, then from the live list.
    manager.AddBehaviour(a.UpdateNode(), 2);
    EXPECT_EQ((Strings{"B.Update", "C.Update", "A.Update"}), RunUpdate());
    manager.AddBehaviour(a.UpdateNode(), -1);
    EXPECT_EQ((Strings{"A.Update", "B.Update", "C.Update"}), RunUpdate());

    manager.RemoveBehaviour(a.UpdateNode());
    EXPECT_FALSE(a.UpdateNode().IsLinked());
    manager.RemoveBehaviour(a.UpdateNode());
    EXPECT_EQ((Strings{"B.Update", "C.Update"}), RunUpdate());
}

TEST_F(BehaviourTest, DestroyingAManagerDetachesItsNodes)
{
    ScriptedBehaviour& a = MakeBehaviour("A");
    MakeBehaviour("B");
    GetBehaviourManager().IntegrateAddedBehaviours();
    BehaviourListNode waiting(&a);
    GetBehaviourManager().AddBehaviour(waiting, 7);

    DestroyBehaviourManagers();
    EXPECT_FALSE(BehaviourManagersExist());
    EXPECT_FALSE(a.UpdateNode().IsLinked());
    EXPECT_FALSE(waiting.IsLinked());
    // The owners may still unlink (here through their destruction in the tear-down).
    CreateBehaviourManagers();
    EXPECT_EQ(Strings{}, RunUpdate());
}

TEST_F(BehaviourTest, AnExceptionLeavingAnUpdateKeepsTheRestListed)
{
    ScriptedBehaviour& a = MakeBehaviour("A");
    ScriptedBehaviour& b = MakeBehaviour("B");
    MakeBehaviour("C");
    MakeBehaviour("late", 5);
    b.onUpdate = [](ScriptedBehaviour&) { throw std::runtime_error("escaped"); };
    EXPECT_THROW(RunUpdate(), std::runtime_error);
    // The pass ended at B, but C and the later order stay listed and run in the next pass.
    b.onUpdate = nullptr;
    (void)a;
    EXPECT_EQ((Strings{"A.Update", "B.Update", "C.Update", "late.Update"}), RunUpdate());
}

TEST_F(BehaviourTest, AChangeMidPassKeepsTheLaterOrdersAndTheNextPassInStep)
{
    // Passes walk a copy of the lists while nothing changes: after B's change the pass goes
    // on from the right place, into the later order too, and the next pass sees the change.
    ScriptedBehaviour& a = MakeBehaviour("A", 0);
    ScriptedBehaviour& b = MakeBehaviour("B", 0);
    MakeBehaviour("C", 0);
    MakeBehaviour("D", 5);
    ScriptedBehaviour& e = MakeBehaviour("E", 5);
    EXPECT_EQ((Strings{"A.Update", "B.Update", "C.Update", "D.Update", "E.Update"}), RunUpdate());

    bool done = false;
    b.onUpdate = [&](ScriptedBehaviour&) {
        if (done)
            return;
        done = true;
        DestroyComponent(a);
        e.SetEnabled(false);
    };
    EXPECT_EQ((Strings{"A.Update", "B.Update", "C.Update", "D.Update"}), RunUpdate());
    EXPECT_EQ((Strings{"B.Update", "C.Update", "D.Update"}), RunUpdate());
    e.SetEnabled(true);
    EXPECT_EQ((Strings{"B.Update", "C.Update", "D.Update", "E.Update"}), RunUpdate());
}

namespace
{
// Owners whose direct Update the test provider offers: a direct call records "<name>.Direct".
std::vector<const Behaviour*>& DirectOwners()
{
    static std::vector<const Behaviour*> owners;
    return owners;
}

size_t RecordDirectUpdates(const BehaviourPassEntry* entries, size_t index, uint64_t edits)
{
    return RunBehaviourDirectCalls(entries, index, edits, [](const BehaviourDirectCall& call) {
        ScriptedBehaviour& behaviour = *static_cast<ScriptedBehaviour*>(call.target);
        Calls().push_back(std::string(behaviour.GetName()) + ".Direct");
        if (behaviour.onUpdate)
            behaviour.onUpdate(behaviour);
    });
}

// Offers (and counts, one per owner per copy taken) the direct Update of the listed owners,
// or of every owner.
int s_ProvidedCalls = 0;
bool s_OfferEveryOwner = false;

bool ProvideTestDirectCall(Behaviour& owner, BehaviourPassKind pass, BehaviourDirectCall& call)
{
    const std::vector<const Behaviour*>& owners = DirectOwners();
    if (pass != kBehaviourPassUpdate || (!s_OfferEveryOwner && std::find(owners.begin(), owners.end(), &owner) == owners.end()))
        return false;
    ++s_ProvidedCalls;
    call.function = &RecordDirectUpdates;
    call.target = &owner;
    return true;
}

// The test provider, installed for one test.
struct TestDirectCallProvider
{
    TestDirectCallProvider()
    {
        s_ProvidedCalls = 0;
        SetBehaviourDirectCallProvider(&ProvideTestDirectCall);
    }
    ~TestDirectCallProvider()
    {
        SetBehaviourDirectCallProvider(nullptr);
        DirectOwners().clear();
        s_OfferEveryOwner = false;
    }
};
} // namespace

TEST_F(BehaviourTest, ARefreshedCopyCallsDirectlyFromTheNextPassOn)
{
    // A becomes callable directly during its own Update (its first Start ran, say): the pass
    // under way goes on through its copy, and only the next pass takes the direct call.
    ScriptedBehaviour& a = MakeBehaviour("A", 0);
    MakeBehaviour("B", 0);
    MakeBehaviour("C", 5);
    TestDirectCallProvider provider;
    a.onUpdate = [](ScriptedBehaviour& self) {
        DirectOwners().push_back(&self);
        RefreshBehaviourPassCopies();
    };
    EXPECT_EQ((Strings{"A.Update", "B.Update", "C.Update"}), RunUpdate());
    a.onUpdate = nullptr;
    Calls().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((Strings{"A.Direct", "B.Update", "C.Update"}), Calls());
    // The copy is taken again only when asked to.
    DirectOwners().clear();
    Calls().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((Strings{"A.Direct", "B.Update", "C.Update"}), Calls());
    RefreshBehaviourPassCopies();
    Calls().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((Strings{"A.Update", "B.Update", "C.Update"}), Calls());
}

TEST_F(BehaviourTest, AnUnchangedCopyIsTakenAgainAtDoublingIntervalsAndAnEditStartsThemOver)
{
    // The direct calls' fetch hints follow memory that moves: the same calls are taken again
    // after 16 passes on a copy, then 32, 64, ... and every edit starts over at 16.
    ScriptedBehaviour& a = MakeBehaviour("A", 0);
    TestDirectCallProvider provider;
    s_OfferEveryOwner = true;
    auto passes = [](int count) {
        const int before = s_ProvidedCalls;
        for (int i = 0; i < count; i++)
        {
            Calls().clear();
            GetBehaviourManager().Update();
            EXPECT_EQ((Strings{"A.Direct"}), Calls());
        }
        return s_ProvidedCalls - before;
    };
    EXPECT_EQ(1, passes(16));   // the first copy, then 15 more passes on it
    EXPECT_EQ(1, passes(1));    // taken again at the 17th
    EXPECT_EQ(0, passes(31));
    EXPECT_EQ(1, passes(1));    // then after 32
    EXPECT_EQ(0, passes(63));
    EXPECT_EQ(1, passes(1));    // then after 64
    MakeBehaviour("B", 0);
    a.SetEnabled(false);
    a.SetEnabled(true);
    const int before = s_ProvidedCalls;
    GetBehaviourManager().Update();
    EXPECT_EQ(2, s_ProvidedCalls - before);   // the edit: a new copy of both
    s_ProvidedCalls = 0;
    for (int i = 0; i < 15; i++)
        GetBehaviourManager().Update();
    EXPECT_EQ(0, s_ProvidedCalls);
    GetBehaviourManager().Update();
    EXPECT_EQ(2, s_ProvidedCalls);            // 16 passes after the edit
}

TEST_F(BehaviourTest, ARunOfDirectCallsStopsAtAChangeAndThePassGoesOnFromTheNextOwner)
{
    // The pass hands runs of direct calls to their provider's walk, across execution orders.
    // A change made in any call of a run (its first, its middle, the first of a later order,
    // the last of all) ends the run there: the pass goes on from the next owner still listed,
    // calling nobody twice and skipping nobody. Owners A, B, D, E and F are called directly.
    TestDirectCallProvider provider;
    auto pass = [] {
        Calls().clear();
        GetBehaviourManager().Update();
        Strings made;
        for (const std::string& call : Calls())
            if (call.find(".Add") == std::string::npos && call.find(".Remove") == std::string::npos)
                made.push_back(call);
        return made;
    };
    struct Case
    {
        const char* name;
        int changer;   // index in A..F
        int disabled;
        Strings expected;
    };
    const Case cases[] = {
        {"the first call disables the next owner", 0, 1, {"A.Direct", "C.Update", "D.Update", "E.Update", "F.Update"}},
        {"a middle call disables itself", 1, 1, {"A.Direct", "B.Direct", "C.Update", "D.Update", "E.Update", "F.Update"}},
        {"the first call of the later order disables the last", 4, 5, {"A.Direct", "B.Direct", "C.Update", "D.Direct", "E.Direct"}},
        {"the last call disables the first", 5, 0, {"A.Direct", "B.Direct", "C.Update", "D.Direct", "E.Direct", "F.Direct"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedBehaviour* owners[] = {&MakeBehaviour("A", 0), &MakeBehaviour("B", 0), &MakeBehaviour("C", 0),
                                       &MakeBehaviour("D", 0), &MakeBehaviour("E", 5), &MakeBehaviour("F", 5)};
        DirectOwners() = {owners[0], owners[1], owners[3], owners[4], owners[5]};
        RefreshBehaviourPassCopies();
        EXPECT_EQ((Strings{"A.Direct", "B.Direct", "C.Update", "D.Direct", "E.Direct", "F.Direct"}), pass());
        bool done = false;
        ScriptedBehaviour& disabled = *owners[c.disabled];
        owners[c.changer]->onUpdate = [&](ScriptedBehaviour&) {
            if (!done)
                disabled.SetEnabled(false);
            done = true;
        };
        EXPECT_EQ(c.expected, pass());
        for (ScriptedBehaviour* owner : owners)
            DestroyComponent(*owner);
        EXPECT_EQ(Strings{}, pass());
    }
}
