// The physics manager: scene set-up, its settings and their serialized form, the layer matrix,
// the default material, the re-created scene after a level unload and the kit's log sink.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using physicstest::PhysicsTest;
using xformtest::Bytes;

// The manager's stream ends with the kit-held floats, the solver count, the trigger flag (padded)
// and the 32-word layer matrix.
struct ManagerStreamOffsets
{
    // The offsets are byte positions in one written stream; matrix is where the layer matrix's
    // 4-byte word count sits, and the words start 4 bytes after it.
    size_t bounce, sleep, solver, matrix;
    // Counts back from the end, so fields written ahead of these don't matter. It holds only for a
    // stream with the full 32 words, so take the offsets before cutting the matrix short. For 200
    // bytes: matrix 200 - 4 - 128 = 68, solver 68 - 8 = 60, bounce 60 - 20 = 40, sleep 44.
    explicit ManagerStreamOffsets(const Bytes& bytes)
    {
        matrix = bytes.size() - 4 - 32 * 4;
        solver = matrix - 4 - 4;
        bounce = solver - 5 * 4;
        sleep = bounce + 4;
    }
};

// Overwrites sizeof(T) bytes in place without growing the buffer, so offset + sizeof(T) must lie
// within it. T is spelled out at the calls because it sets how many bytes change.
template<class T>
void PatchBytes(Bytes& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

template<class T>
T ReadBytesAt(const Bytes& bytes, size_t offset)
{
    T value;
    // Copying the bytes avoids reading through a cast pointer, which would need the offset to be
    // aligned for T.
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(PhysicsModuleSetUp, ClothSlotsFollowTheProcessorCount)
{
    // Pairs of processor count and expected slots. 3 gives 12 and 8 gives 32, four per processor;
    // 16 stays at 32, and both 0 and 1 give a single slot.
    const int cases[][2] = {{1, 1}, {8, 32}, {16, 32}, {0, 1}, {3, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(ClothSceneSlotCountForProcessors(c[0]), c[1]) << c[0] << " processors";
}

TEST_F(PhysicsTest, TheMainSceneIsSetUpForTheEngine)
{
    physicskit::Scene* scene = GetPhysicsScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(GetInactivePhysicsScene(), nullptr);
    // Materials 1 (kit defaults) and 2 (no friction) follow the default.
    ASSERT_NE(scene->getMaterialFromIndex(2), nullptr);
    EXPECT_EQ(scene->getMaterialFromIndex(2)->getFlags(), uint32_t(physicskit::kMaterialDisableFriction));
    EXPECT_EQ(scene->getActorGroupPairFlags(0, 0), 0u);
    EXPECT_EQ(scene->getActorGroupPairFlags(0, 1), 6u);
    EXPECT_EQ(scene->getActorGroupPairFlags(1, 2), 14u);
    EXPECT_EQ(scene->getGravity().y, -9.81f);
    ASSERT_NE(GetPhysicsModuleInterface(), nullptr);
    // Gravity is set on the manager and read back through the module interface, so the two must
    // agree on all three components; the non-zero z shows that more than the downward part is
    // carried over.
    manager->SetGravity(Vector3f(0.0f, -3.0f, 1.0f));
    EXPECT_EQ(GetPhysicsModuleInterface()->GetGravity(), Vector3f(0.0f, -3.0f, 1.0f));
    // The manager's constructor set the kit's penetration depth.
    EXPECT_FLOAT_EQ(GetPhysicsSDK()->getParameter(physicskit::kParamMinPenetration), 0.01f);
}

TEST_F(PhysicsTest, SolverIterationsAreClampedWhenRead)
{
    // Pairs of stored and expected counts: the accepted range is 1 to 100, and 12 shows that a
    // value inside it is left alone.
    const int cases[][2] = {{0, 1}, {500, 100}, {-3, 1}, {12, 12}};
    for (const auto& c : cases)
    {
        Bytes bytes = xformtest::WriteObjectBytes(*manager);
        const ManagerStreamOffsets offsets(bytes);
        // Checks the computed offset before patching there. From the second pass on, the stream
        // holds the clamped result of the pass before: after reading 0, the next stream must
        // contain 1.
        ASSERT_EQ(ReadBytesAt<int32_t>(bytes, offsets.solver), manager->GetSolverIterationCount());
        PatchBytes<int32_t>(bytes, offsets.solver, c[0]);
        xformtest::ReadObjectBytes(*manager, bytes);
        EXPECT_EQ(manager->GetSolverIterationCount(), c[1]) << "read " << c[0];
    }
}

// The stream holds plain values while the kit holds converted ones: the bounce threshold is
// negated and the sleep velocity squared. Reading must convert one way and writing the other, or a
// setting would change with each save.
TEST_F(PhysicsTest, KitHeldSettingsRoundTripThroughTheKitsForm)
{
    Bytes bytes = xformtest::WriteObjectBytes(*manager);
    const ManagerStreamOffsets offsets(bytes);
    PatchBytes<float>(bytes, offsets.bounce, 2.0f);
    PatchBytes<float>(bytes, offsets.sleep, 0.15f);
    xformtest::ReadObjectBytes(*manager, bytes);
    // 2.0 in the stream becomes -2.0 in the kit, and 0.15 becomes 0.15 * 0.15 = 0.0225.
    EXPECT_EQ(GetPhysicsSDK()->getParameter(physicskit::kParamBounceThreshold), -2.0f);
    EXPECT_FLOAT_EQ(GetPhysicsSDK()->getParameter(physicskit::kParamSleepLinearVelocitySquared), 0.0225f);

    // A fresh stream shows the way back. Negation is exact, so bounce is compared exactly; the
    // sleep value has been squared and needs the tolerant comparison.
    const Bytes written = xformtest::WriteObjectBytes(*manager);
    EXPECT_EQ(ReadBytesAt<float>(written, offsets.bounce), 2.0f);
    EXPECT_FLOAT_EQ(ReadBytesAt<float>(written, offsets.sleep), 0.15f);
}

TEST_F(PhysicsTest, AShortLayerMatrixIsFilledUpToThirtyTwoWords)
{
    Bytes bytes = xformtest::WriteObjectBytes(*manager);
    const ManagerStreamOffsets offsets(bytes);
    // Cut the matrix to two words, the first clearing layer 0 against layer 5.
    bytes.resize(offsets.matrix + 4 + 2 * 4);
    // The stored count has to match the two words left, or the reader would look for words beyond
    // the end of the stream.
    PatchBytes<int32_t>(bytes, offsets.matrix, 2);
    PatchBytes<uint32_t>(bytes, offsets.matrix + 4, ~(1u << 5));
    xformtest::ReadObjectBytes(*manager, bytes);
    // Missing words come in with every bit set, so layers that the stored matrix doesn't cover
    // collide with everything.
    ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(manager->GetLayerCollisionMatrix()[0], ~(1u << 5));
    EXPECT_EQ(manager->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
    // The checks above look at the manager's own words; the ones below look at the kit scene's
    // flags once the manager has been awakened.
    manager->AwakeAfterLoad(kDefaultAwake);
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(0, 5));
    EXPECT_TRUE(GetPhysicsScene()->getGroupCollisionFlag(31, 31));
}

// The bit for a pair of layers is taken from the word of the lower-numbered layer, and the
// resulting flag holds for both orders of the pair.
TEST_F(PhysicsTest, OnlyTheUpperTriangleOfTheLayerMatrixCounts)
{
    std::vector<uint32_t> words(32, 0xFFFFFFFFu);
    words[2] &= ~(1u << 9); // layer 2 against 9: upper triangle
    words[9] &= ~(1u << 4); // layer 9 against 4: lower triangle, ignored
    manager->SetLayerCollisionMatrix(words);
    // Setting the matrix and applying it are separate calls; the flags below are read after both.
    manager->ApplyLayerCollisionMatrix();
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(2, 9));
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(9, 2));
    // Bit 9 of word 4 is still set, so the pair collides although bit 4 of word 9 was cleared.
    EXPECT_TRUE(GetPhysicsScene()->getGroupCollisionFlag(4, 9));
}

TEST_F(PhysicsTest, TheDefaultMaterialIsCopiedIntoMaterialZero)
{
    // Reused for each look at material 0: saveToDesc overwrites it with the material's current
    // values.
    physicskit::MaterialDesc desc;
    GetPhysicsScene()->getMaterialFromIndex(0)->saveToDesc(desc);
    EXPECT_FLOAT_EQ(desc.dynamicFriction, 0.6f);

    PhysicMaterial& ice = MakeMaterial("Ice");
    ice.dynamicFriction = 0.05f;
    // The material becomes the default before its first awake, so by the check below its 0.05 must
    // have replaced the built-in 0.6 in material 0.
    manager->SetDefaultMaterialReference(PPtr<PhysicMaterial>(&ice));
    ice.AwakeAfterLoad(kDefaultAwake);
    GetPhysicsScene()->getMaterialFromIndex(0)->saveToDesc(desc);
    EXPECT_FLOAT_EQ(desc.dynamicFriction, 0.05f);

    // Editing the default material and awaking it again updates material 0 at once.
    ice.dynamicFriction = 0.1f;
    ice.AwakeAfterLoad(kDefaultAwake);
    GetPhysicsScene()->getMaterialFromIndex(0)->saveToDesc(desc);
    EXPECT_FLOAT_EQ(desc.dynamicFriction, 0.1f);

    // A default material the kit refuses leaves material 0 at the built-in description.
    ConsoleCapture console;
    // Only the combine mode is spoiled; the friction is still 0.1. Reading 0.6 afterwards
    // therefore shows a return to the built-in description, not the last accepted values.
    ice.frictionCombine = 9;
    ice.AwakeAfterLoad(kDefaultAwake);
    manager->ApplyDefaultMaterial();
    GetPhysicsScene()->getMaterialFromIndex(0)->saveToDesc(desc);
    EXPECT_FLOAT_EQ(desc.dynamicFriction, 0.6f);
    EXPECT_TRUE(console.Contains("Invalid physics material Ice"));
}

TEST_F(PhysicsTest, ALevelLoadLeavingAnActorKeepsTheSceneAndItsMaterials)
{
    PhysicMaterial& rubber = MakeMaterial("Rubber");
    rubber.AwakeAfterLoad(kDefaultAwake);
    physicskit::Material* kitMaterial = rubber.GetKitMaterial();
    // The box puts an actor in the scene, which is what makes the reset below leave the scene
    // alone.
    BoxAt("kept", Vector3f(0.0f, 0.0f, 0.0f));
    physicskit::Scene* scene = GetPhysicsScene();
    ResetPhysicsSceneIfEmpty();
    // Pointer equality is the point: the same scene and kit material must survive, since a
    // replaced scene would leave the material with a different kit object.
    EXPECT_EQ(GetPhysicsScene(), scene);
    EXPECT_EQ(rubber.GetKitMaterial(), kitMaterial);
}

TEST_F(PhysicsTest, AnEmptiedSceneComesBackWithEveryMaterial)
{
    PhysicMaterial& rubber = MakeMaterial("Rubber");
    rubber.bounciness = 0.7f;
    rubber.AwakeAfterLoad(kDefaultAwake);
    PhysicMaterial& broken = MakeMaterial("Broken");
    // Awakened while its values are still valid and spoiled afterwards without another awake, so
    // the refusal comes up only when the reset creates the materials again.
    broken.AwakeAfterLoad(kDefaultAwake);
    broken.staticFriction = -1.0f;
    std::vector<uint32_t> words(32, 0xFFFFFFFFu);
    // Clears layer 1 against itself and every higher layer. The check on pair (1, 1) below shows
    // that the diagonal counts as part of the upper triangle.
    words[1] = 0;
    manager->SetLayerCollisionMatrix(words);

    ConsoleCapture console;
    // No actor was added, so the scene counts as empty and is replaced. Scene and kit material
    // pointers have to be fetched again after this call.
    ResetPhysicsSceneIfEmpty();
    physicskit::Scene* scene = GetPhysicsScene();
    ASSERT_NE(rubber.GetKitMaterial(), nullptr);
    // Index and pointer must name the same material in the new scene, or colliders using the index
    // would get another material's values.
    EXPECT_EQ(scene->getMaterialFromIndex(uint16_t(rubber.GetMaterialIndex())), rubber.GetKitMaterial());
    physicskit::MaterialDesc desc;
    rubber.GetKitMaterial()->saveToDesc(desc);
    EXPECT_FLOAT_EQ(desc.restitution, 0.7f);
    // The material whose values the kit now refuses falls back to index 0 and says so.
    EXPECT_EQ(broken.GetKitMaterial(), nullptr);
    EXPECT_EQ(broken.GetMaterialIndex(), 0);
    EXPECT_TRUE(console.Contains("Invalid physics material Broken"));
    // The manager's settings are applied to the new scene.
    EXPECT_FALSE(scene->getGroupCollisionFlag(1, 1));
    EXPECT_NE(scene->getMaterialFromIndex(2), nullptr);
}

TEST_F(PhysicsTest, KitErrorsReachTheLogButNotItsDebugWarnings)
{
    ConsoleCapture console;
    // A debug warning is dropped entirely, so the captured text must be empty and not merely lack
    // this message.
    GetPhysicsErrorStream().reportError(physicskit::kErrDebugWarning, "kit chatter", "kit.cpp", 3);
    EXPECT_EQ(console.Text(), "");
    GetPhysicsErrorStream().reportError(physicskit::kErrInvalidParameter, "kit refused it", "kit.cpp", 4);
    EXPECT_TRUE(console.Contains("kit refused it"));
    // An invalid kit call reports through the same stream.
    console.Clear();
    physicskit::MaterialDesc bad;
    // One out-of-range value is enough for the kit to refuse the whole description and return
    // null.
    bad.restitution = 2.0f;
    EXPECT_EQ(GetPhysicsScene()->createMaterial(bad), nullptr);
    EXPECT_TRUE(console.Contains("createMaterial"));
}

TEST_F(PhysicsTest, WithoutTheKitEveryQueryAnswersNoHitAndSettingsStillLoad)
{
    BoxAt("box", Vector3f(0.0f, 0.0f, 5.0f));
    // Everything made with the kit goes first, then the module, so that the module can start again
    // without a kit. The manager's slot is cleared too, so nothing finds the deleted object
    // through it.
    DeleteObject(manager);
    manager = nullptr;
    SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
    std::vector<int> leftovers;
    // The IDs are collected before anything is deleted, so the search isn't running while objects
    // disappear.
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        DeleteObject(FindObjectById(instanceID));
    CleanupPhysicsModule();

    ConsoleCapture console;
    SetPhysicsSDKCreationAllowed(false);
    InitializePhysicsModule();
    // Creation is allowed again right after the one failing start, before any check, so the
    // setting can't carry over into later tests.
    SetPhysicsSDKCreationAllowed(true);
    EXPECT_TRUE(console.Contains("Couldn't load physics"));
    EXPECT_EQ(GetPhysicsScene(), nullptr);

    // The replacement goes into the fixture's member as well as the manager slot, so helpers using
    // either find the same object.
    manager = static_cast<PhysicsManager*>(CreateObjectByClassId(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kPhysicsManager, manager);
    Bytes bytes = xformtest::WriteObjectBytes(*manager);
    const ManagerStreamOffsets offsets(bytes);
    // solver - 4 is the last of the five floats ahead of the solver count.
    EXPECT_EQ(ReadBytesAt<float>(bytes, offsets.solver - 4), 1.0f) << "m_MinPenetrationForPenalty without a kit";
    xformtest::ReadObjectBytes(*manager, bytes);
    manager->AwakeAfterLoad(kDefaultAwake);

    BoxCollider& box = BoxAt("box", Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(box.GetShape(), nullptr);
    PhysicsRaycastHit hit;
    // The ray runs along z through the place of the box at z = 5, well inside the 100-unit range;
    // with a kit it would have a target, so the miss comes from the missing kit.
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, 0xFFFFFFFFu, 100.0f));
    EXPECT_TRUE(manager->RaycastAll(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, 0xFFFFFFFFu).empty());
}
} // namespace

namespace
{
TEST_F(PhysicsTest, FieldsStoredUnderTheirFormerNamesLoad)
{
    // The lookup is keyed by the present field name and returns the set of former spellings
    // accepted for it.
    const FieldRenameSet* bounce = GetFieldRenames("PhysicsManager", "m_BounceThreshold");
    ASSERT_NE(bounce, nullptr);
    EXPECT_EQ(bounce->count("m_BounceTreshold"), 1u);
    const FieldRenameSet* bounciness = GetFieldRenames("PhysicMaterial", "bounciness");
    ASSERT_NE(bounciness, nullptr);
    EXPECT_EQ(bounciness->count("bouncyness"), 1u);
}
} // namespace

namespace
{
TEST_F(PhysicsTest, ClothScenesAreNotSteppedWhileTheSmoothedDeltaIsZero)
{
    ASSERT_NE(AcquireClothScene(), nullptr);
    // Counted after the cloth scene is acquired, so it includes that scene and the last check can
    // expect one fewer.
    const int scenes = GetPhysicsSDK()->getNbScenes();
    // The first frame's delta may be 0: no cloth step divides by it.
    manager->UpdateClothScenes(0.0f);
    EXPECT_EQ(manager->GetClothDeltaTime(), 0.0f);
    EXPECT_EQ(GetPhysicsSDK()->getNbScenes(), scenes);
    // With a smoothed delta of 0 the first non-zero frame is taken whole; blending would give only
    // 0.01 * 0.02 = 0.0002.
    manager->UpdateClothScenes(0.02f);
    EXPECT_FLOAT_EQ(manager->GetClothDeltaTime(), 0.02f);
    manager->UpdateClothScenes(0.04f);
    // 0.99 * 0.02 + 0.01 * 0.04 = 0.0198 + 0.0004 = 0.0202.
    EXPECT_FLOAT_EQ(manager->GetClothDeltaTime(), 0.99f * 0.02f + 0.01f * 0.04f);
    // A cloth scene holding no cloth is given back.
    EXPECT_EQ(GetPhysicsSDK()->getNbScenes(), scenes - 1);
}
} // namespace

namespace
{
// The replacement getTimeValues below captures nothing, so the test hands it each frame's delta
// through this variable.
float s_FrameDelta = 0.0f;

// Frames that find no cloth scene skip the step but still smooth the frame's delta, so a cloth
// made later steps with the delta that every frame's step would have left.
TEST_F(PhysicsTest, FramesWithoutClothStillSmoothTheDelta)
{
    ModuleInstallation installation;
    InstallPhysicsModule(installation);
    ASSERT_NE(installation.hooks.clothUpdate, nullptr);
    RenderingModules& modules = GetRenderingModules();
    // The modules object is shared, so the hook is kept here and put back at the end. The checks
    // in between are EXPECTs, which don't leave the function early and skip that.
    const auto saved = modules.getTimeValues;
    modules.getTimeValues = [] {
        RenderingTimeValues values;
        values.deltaTime = s_FrameDelta;
        return values;
    };
    float expected = manager->GetClothDeltaTime();
    for (float delta : {0.0f, 0.02f, 0.05f, 0.01f, 0.03f})
    {
        s_FrameDelta = delta;
        installation.hooks.clothUpdate();
        // Repeats the manager's rule independently. Starting from 0, the deltas 0, 0.02 and 0.05
        // give 0, 0.02 and 0.0198 + 0.0005 = 0.0203.
        expected = expected == 0.0f ? delta : 0.99f * expected + 0.01f * delta;
        EXPECT_FLOAT_EQ(expected, manager->GetClothDeltaTime()) << delta;
    }
    modules.getTimeValues = saved;
}
} // namespace
