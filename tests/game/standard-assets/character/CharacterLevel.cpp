/*
 * Builds the character demo's level from its table of blocks and puts characters on it for the
 * motor tests. SetUp starts the engine, makes the blocks and keeps the platform apart so that a
 * test can move it. MakeCharacter then adds a character with a motor and a message counter. Both
 * kinds of object go into m_Made, which TearDown destroys, so a test may call TearDown and SetUp
 * itself to begin again on a fresh level.
 */
#include "tests/game/standard-assets/character/CharacterLevel.h"
#include "game/standard-assets/character/ScriptVectors.h"

TALVEX_CLASS(characterlevel::MotorMessageCounter, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "StandardAssetTests", "MotorMessageCounter",
             kTalvexTypeAttrPublic)
{
    TALVEX_FIELDS(kTalvexFieldPublic, falls, lands, jumps);
    TALVEX_METHODS(kTalvexMethodPrivate, OnFall, OnLand, OnJump);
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
        KyrelEngine::Object::DestroyImmediate(object);
    m_Made.clear();
    // The time scale belongs to the engine, so destroying the objects does not restore it.
    TalvexICall::KyrelEngine_Time::set_timeScale(1.0f);
}

KyrelEngine::GameObject* CharacterLevelTest::MakeBlock(const CharacterDemoBlock& block)
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    GameObject* gameObject = GameObject::New(block.name);
    m_Made.push_back(gameObject);
    BoxCollider* box = static_cast<BoxCollider*>(gameObject->AddComponent("BoxCollider"));
    box->set_size(Vector3{block.size[0], block.size[1], block.size[2]});
    Transform* transform = gameObject->transform();
    transform->set_position(At(block.centre));
    // The turn about z tilts the block along x, which is how a slope is made from a box.
    transform->set_rotation(Quaternion::Euler(0.0f, 0.0f, block.turnZ));
    return gameObject;
}

CharacterMotor* CharacterLevelTest::MakeCharacter(float x, float y, float z)
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    GameObject* gameObject = GameObject::New("Character");
    m_Made.push_back(gameObject);
    gameObject->transform()->set_position(At(x, y, z));
    gameObject->AddComponent("CharacterController");
    CharacterMotor* motor = gameObject->AddComponent<CharacterMotor>();
    // Counter() gives the counter of the character made last; a second call replaces the first
    // one's.
    m_Counter = gameObject->AddComponent<characterlevel::MotorMessageCounter>();
    return motor;
}

KyrelEngine::Vector3 CharacterLevelTest::Position(KyrelEngine::Component* character) const
{
    using namespace KyrelEngine;
    using namespace StandardAssets;
    // Undoes the offset of At, so tests compare in the demo's coordinates.
    return character->transform()->position() - kOrigin;
}
