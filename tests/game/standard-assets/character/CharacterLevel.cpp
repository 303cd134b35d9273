#include "tests/game/standard-assets/character/CharacterLevel.h"
#include "game/standard-assets/character/ScriptVectors.h"

namespace characterlevel
{
using namespace KyrelEngine;
using namespace StandardAssets;

void MotorMessageCounter_OnFall(MotorMessageCounter* self) { self->falls += 1; }
void MotorMessageCounter_OnLand(MotorMessageCounter* self) { self->lands += 1; }
void MotorMessageCounter_OnJump(MotorMessageCounter* self) { self->jumps += 1; }
} // namespace characterlevel

TALVEX_CLASS(characterlevel::MotorMessageCounter, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "StandardAssetTests", "MotorMessageCounter",
             kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(falls, kTalvexFieldPublic);
    TALVEX_FIELD(lands, kTalvexFieldPublic);
    TALVEX_FIELD(jumps, kTalvexFieldPublic);
    TALVEX_METHOD("OnFall", characterlevel::MotorMessageCounter_OnFall, kTalvexMethodPrivate);
    TALVEX_METHOD("OnLand", characterlevel::MotorMessageCounter_OnLand, kTalvexMethodPrivate);
    TALVEX_METHOD("OnJump", characterlevel::MotorMessageCounter_OnJump, kTalvexMethodPrivate);
}

::testing::Environment* const s_CharacterLevelEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

void CharacterLevelTest::SetUp()
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    for (const CharacterDemoBlock& block : kCharacterDemoBlocks)
        MakeBlock(block);
    m_Platform = MakeBlock(kCharacterDemoPlatform);
}

void CharacterLevelTest::TearDown()
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    for (KyrelEngine::Object* object : m_Made)
        Object_DestroyImmediate(object);
    m_Made.clear();
    TalvexICall::KyrelEngine_Time::set_timeScale(1.0f);
}

KyrelEngine::GameObject* CharacterLevelTest::MakeBlock(const CharacterDemoBlock& block)
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    GameObject* gameObject = GameObject_New(TalvexStringNew(block.name));
    m_Made.push_back(gameObject);
    BoxCollider* box = static_cast<BoxCollider*>(GameObject_AddComponent(gameObject, TalvexStringNew("BoxCollider")));
    BoxCollider_set_size(box, Vector3{block.size[0], block.size[1], block.size[2]});
    Transform* transform = GameObject_get_transform(gameObject);
    Transform_set_position(transform, At(block.centre));
    Transform_set_rotation(transform, Quaternion_Euler(0.0f, 0.0f, block.turnZ));
    return gameObject;
}

CharacterMotor* CharacterLevelTest::MakeCharacter(float x, float y, float z)
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    GameObject* gameObject = GameObject_New(TalvexStringNew("Character"));
    m_Made.push_back(gameObject);
    Transform_set_position(GameObject_get_transform(gameObject), At(x, y, z));
    GameObject_AddComponent(gameObject, TalvexStringNew("CharacterController"));
    CharacterMotor* motor = GameObject_AddComponent<CharacterMotor>(gameObject);
    m_Counter = GameObject_AddComponent<characterlevel::MotorMessageCounter>(gameObject);
    return motor;
}

KyrelEngine::Vector3 CharacterLevelTest::Position(KyrelEngine::Component* character) const
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    return Transform_get_position(Component_get_transform(character)) - kOrigin;
}
