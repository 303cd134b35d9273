// A script's "OnControllerColliderHit" in the running player: the managed record a move hands it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ObjectModel.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"

namespace controllerhittest
{
// Carries no fields. Its handler is bound by name in the class registration below and leaves its
// findings in s_Seen.
struct ControllerHitListener : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(ControllerHitListener);
};

// A copy of the record's fields taken inside the handler, so the checks made after Move returns
// don't read the managed record again. The collider is kept as a bare pointer and is only compared
// for identity.
struct SeenHit
{
    TalvexObject* collider;
    KyrelEngine::Vector3 point, normal, direction;
    float length;
    int32_t push;
};
// The handler is a free function that ignores its script argument, so this global is how its hits
// reach the test.
std::vector<SeenHit> s_Seen;

void ControllerHitListener_OnControllerColliderHit(ControllerHitListener*, KyrelEngine::ControllerColliderHit* hit)
{
    if (hit != nullptr)
        s_Seen.push_back(SeenHit{hit->m_Collider, hit->m_Point, hit->m_Normal, hit->m_MoveDirection, hit->m_MoveLength, hit->m_Push});
}
} // namespace controllerhittest

TALVEX_CLASS(controllerhittest::ControllerHitListener, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "EngineTests",
             "ControllerHitListener", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnControllerColliderHit", controllerhittest::ControllerHitListener_OnControllerColliderHit, kTalvexMethodPrivate);
}

namespace
{
using namespace controllerhittest;

class ControllerHits : public LiveObjectsTest
{
protected:
    // A game object made through the script side, and its engine object.
    ::GameObject& Make(const char* name, const Vector3f& position, const char* component)
    {
        KyrelEngine::GameObject* managed = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(managed);
        KyrelEngine::GameObject_AddComponent(managed, TalvexStringNew(component));
        ::GameObject& native = *ScriptingObjectToObject<::GameObject>(managed);
        native.GetTransform()->SetPosition(position);
        return native;
    }
};

TEST_F(ControllerHits, AMoveHandsTheScriptOneRecordPerTouchedShape)
{
    ::GameObject& ground = Make("ControllerGround", Vector3f(0, -1000.5f, 0), "BoxCollider");
    // A box 1 high around y = -1000.5 has its top face at -1000.5 + 0.5 = -1000, the contact
    // height checked at the end.
    static_cast<BoxCollider*>(ground.FindComponentDerivedFrom(kClassID_BoxCollider))->SetSize(Vector3f(20, 1, 20));
    ::GameObject& player = Make("ControllerPlayer", Vector3f(0, -998.5f, 0), "CharacterController");
    CharacterController* controller = static_cast<CharacterController*>(player.FindComponentDerivedFrom(kClassID_CharacterController));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetController(), nullptr) << "the player's physics module made the kit controller";

    s_Seen.clear();
    // Starting at y = -998.5, a move of 3 down would end at -1001.5, past the top face at -1000,
    // so the ground stops it. The same result, 4, is expected with and without a listener.
    EXPECT_EQ(controller->Move(Vector3f(0, -3, 0)), 4);
    EXPECT_TRUE(s_Seen.empty()) << "no script handles the message yet";

    KyrelEngine::GameObject_AddComponent<ControllerHitListener>(static_cast<KyrelEngine::GameObject*>(ObjectToScriptingObject(&player)));
    // The player already rests on the ground, so this move touches it again. Direction and length
    // describe the move asked for: (0, -0.5, 0) gives direction y = -1 and length 0.5, however
    // little the player travels.
    EXPECT_EQ(controller->Move(Vector3f(0, -0.5f, 0)), 4);
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(s_Seen.size(), 1u);
    const SeenHit& hit = s_Seen[0];
    EXPECT_EQ(hit.collider, ObjectToScriptingObject(ground.FindComponentDerivedFrom(kClassID_BoxCollider)));
    EXPECT_NEAR(hit.point.y, -1000.0f, 2e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(hit.direction.y, -1.0f);
    EXPECT_FLOAT_EQ(hit.length, 0.5f);
    EXPECT_EQ(hit.push, 0);
}
} // namespace
