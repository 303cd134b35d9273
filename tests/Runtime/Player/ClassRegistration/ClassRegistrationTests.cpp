// The engine's class list as engine initialisation runs it: every class of the engine class
// table registered with its base and abstract flag, class init callbacks in ascending class
// ID, the module table, and placeholder objects of classes whose area is not built.
//
// This process registers the engine's real class list once (no test stand-ins), so the
// registry it checks is the one the player gets.
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Player/PlaceholderObject.h"
#include "Runtime/Player/PlayerModules.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Player/ClassRegistration/EngineClassesFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace classreg
{
// Plain TEST with no fixture: this looks at the static table as data, before anything is asked of
// the registry. One pass compares each row with its neighbour and with the lookup function, and
// the fixture tests further down then take the table as their yardstick for the registry.
TEST(EngineClassTable, ListsEachClassOnceInAscendingOrderWithKnownBases)
{
    const EngineClassInfo* table = GetEngineClassTable();
    // Asserted, not expected, so a wrong count stops the test before the row checks. Adding or
    // removing a class means changing this number, the abstract count below if the class is
    // abstract, and the hand-written child lists in DirectSubclassesMatchTheHierarchy.
    ASSERT_EQ(158, GetEngineClassCount());
    std::set<std::string> names;
    int abstractCount = 0;
    for (int i = 0; i < GetEngineClassCount(); ++i)
    {
        const EngineClassInfo& info = table[i];
        SCOPED_TRACE(info.name);
        // The first row has no predecessor, so reading table[i - 1] there would run off the front
        // of the array.
        if (i > 0)
        {
            // Strictly less, so an ID listed twice fails as well as one out of order. Comparing
            // neighbours is enough to prove every ID in the table unique.
            EXPECT_LT(table[i - 1].classID, info.classID);
        }
        // Scans over all classes, such as the one in DirectSubclassesMatchTheHierarchy, stop
        // before kClassIdCount. A class at or above it would never be visited there.
        EXPECT_LT(info.classID, int(kClassIdCount));
        // std::set::insert returns a pair whose second member is false when the value was already
        // present, so one call both records the name and detects a repeat. Names need this set
        // because, unlike the IDs, they are not sorted.
        EXPECT_TRUE(names.insert(info.name).second) << "name listed twice";
        // Addresses are compared, not contents: the lookup has to return this very row of the
        // table, neither a copy nor a different row with equal fields.
        EXPECT_EQ(&info, FindEngineClassInfo(info.classID));
        // Object is the root and has no base to look up.
        if (info.classID != kClassID_Object)
        {
            // The base only has to be listed somewhere, not earlier. Rows are sorted by ID and not
            // by depth in the hierarchy, so a base may well come after a class derived from it.
            EXPECT_NE(nullptr, FindEngineClassInfo(info.baseClassID));
        }
        abstractCount += info.isAbstract ? 1 : 0;
    }
    EXPECT_EQ(21, abstractCount);
    // Three IDs without a row must give null, not a neighbouring row: 7 falls in a gap between
    // GameObject (1) and Behaviour (8), -1 is negative, and 236 is simply not listed. Later tests
    // rely on 7 staying free, so giving that ID to a class would break them too.
    EXPECT_EQ(nullptr, FindEngineClassInfo(7));
    EXPECT_EQ(nullptr, FindEngineClassInfo(-1));
    EXPECT_EQ(nullptr, FindEngineClassInfo(236));
}

// Walks the table and checks that the registry holds a matching record for each row. The records
// come from the registration the fixture has run; this test only reads them.
TEST_F(EngineClasses, EveryClassOfTheTableIsRegisteredWithItsBaseAndAbstractFlag)
{
    EXPECT_EQ("", RegistrationConsoleText()) << "registering the engine's classes reported something";

    std::vector<int> registered;
    // Passing false keeps abstract classes and the starting class itself in the result, so the
    // size can be compared with the full row count. The loop below only asks about IDs in the
    // table, so this comparison is what would reveal an extra class derived from the root.
    CollectDerivedClasses(0, &registered, false);
    EXPECT_EQ(size_t(GetEngineClassCount()), registered.size());

    for (int i = 0; i < GetEngineClassCount(); ++i)
    {
        const EngineClassInfo& info = GetEngineClassTable()[i];
        SCOPED_TRACE(info.name);
        const ClassRecord* record = ClassRecordForId(info.classID);
        // Must be an ASSERT, since the record is dereferenced right after it.
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(info.name, record->name);
        // Checks the opposite direction from the line above: the name has to lead back to the same
        // ID, so two classes cannot share a name in the registry.
        EXPECT_EQ(info.classID, ClassIdForName(info.name));
        EXPECT_EQ(info.isAbstract, record->isAbstract);
        // A negative base ID in the table means no base at all, and the record shows that as a
        // null pointer. Any other row must point at the record of the base it names.
        if (info.baseClassID < 0)
        {
            EXPECT_EQ(nullptr, record->base);
        }
        else
        {
            ASSERT_NE(nullptr, record->base) << "base registered after the class";
            EXPECT_EQ(info.baseClassID, record->base->classID);
        }
        // This also runs for the Object row, where it asks whether Object derives from Object. The
        // expected answer is true, so IsDerivedFrom counts a class as derived from itself.
        EXPECT_TRUE(IsDerivedFrom(info.classID, kClassID_Object));
    }
}

// The list below is kept by hand and checked in both directions: a listed class must not be a
// placeholder, and a table class that is not listed must be one. Turning a placeholder into a
// built class therefore means adding its ID here in the same change.
TEST_F(EngineClasses, BuiltClassesKeepTheirOwnRecordsAndTheRestArePlaceholders)
{
    const int built[] = {kClassID_Object,          kClassID_GameObject,   kClassID_Component,
                         kClassID_LevelGameManager, kClassID_Transform,    kClassID_TimeManager,
                         kClassID_GlobalGameManager, kClassID_Behaviour,   kClassID_GameManager,
                         kClassID_EditorExtension,  kClassID_TagManager,   kClassID_PlayerSettings,
                         kClassID_NamedObject,      kClassID_BuildSettings, kClassID_DelayedCallManager,
                         kClassID_TalvexManager,    kClassID_TextAsset,     kClassID_CGProgram,
                         kClassID_Texture,          kClassID_RenderTexture, kClassID_Mesh,
                         kClassID_Shader,           kClassID_ScriptMapper,  kClassID_Material,
                         kClassID_TalvexBehaviour,  kClassID_TalvexScript,  kClassID_Texture2D,
                         kClassID_Camera,           kClassID_Renderer,      kClassID_GraphicsSettings,
                         kClassID_Cubemap,          kClassID_Texture3D,     kClassID_SparseTexture,
                         kClassID_Sprite,           kClassID_ComputeShader, kClassID_Light,
                         kClassID_RenderSettings,   kClassID_LightProbes,   kClassID_MeshFilter,
                         kClassID_MeshRenderer,     kClassID_InputManager,  kClassID_QualitySettings,
                         kClassID_SkinnedMeshRenderer, kClassID_LODGroup,  kClassID_SpriteRenderer,
                         kClassID_SceneSettings,    kClassID_OcclusionPortal, kClassID_OcclusionArea,
                         kClassID_Skybox,           kClassID_HaloManager,  kClassID_Halo,
                         kClassID_HaloLayer,        kClassID_Flare,        kClassID_LensFlare,
                         kClassID_FlareLayer,       kClassID_Projector,    kClassID_LineRenderer,
                         kClassID_TrailRenderer,     kClassID_PreloadData,
                         kClassID_LightmapSettings,  kClassID_LightProbeGroup,  kClassID_ResourceManager,
                         kClassID_AssetBundle,
                         kClassID_PhysicsManager,   kClassID_Collider,     kClassID_BoxCollider,
                         kClassID_PhysicMaterial,   kClassID_SphereCollider, kClassID_CapsuleCollider,
                         kClassID_CanvasRenderer,   kClassID_CanvasGroup,  kClassID_RectTransform, kClassID_Canvas,
                         kClassID_AudioManager,     kClassID_AudioListener, kClassID_AudioSource,
                         kClassID_AudioClip,        kClassID_AudioBehaviour, kClassID_AudioFilter,
                         kClassID_AudioReverbFilter, kClassID_AudioHighPassFilter, kClassID_AudioChorusFilter,
                         kClassID_AudioReverbZone,  kClassID_AudioEchoFilter, kClassID_AudioLowPassFilter,
                         kClassID_AudioDistortionFilter, kClassID_WebCamTexture,
                         kClassID_Rigidbody,        kClassID_MeshCollider,     kClassID_CharacterController,
                         kClassID_Font,             kClassID_TextMesh,      kClassID_AnimationClip, kClassID_Animation, kClassID_Avatar,
                         kClassID_RuntimeAnimatorController, kClassID_AnimatorController, kClassID_Animator, kClassID_AnimatorOverrideController,
                         kClassID_Motion,           kClassID_Joint,         kClassID_HingeJoint,
                         kClassID_FixedJoint,       kClassID_SpringJoint,   kClassID_CharacterJoint,
                         kClassID_ConfigurableJoint, kClassID_ConstantForce, kClassID_RaycastCollider,
                         kClassID_WheelCollider,    kClassID_Cloth,         kClassID_InteractiveCloth,
                         kClassID_SkinnedCloth,     kClassID_ClothRenderer,
                         kClassID_NavMeshLayers,    kClassID_NavMesh,       kClassID_NavMeshAgent,
                         kClassID_NavMeshSettings,  kClassID_OffMeshLink,   kClassID_NavMeshObstacle,
                         kClassID_TerrainData,      kClassID_Tree,          kClassID_TerrainCollider,
                         kClassID_ParticleSystem,    kClassID_Physics2DSettings, kClassID_PhysicsMaterial2D,
                         kClassID_Rigidbody2D,      kClassID_Collider2D,    kClassID_BoxCollider2D,
                         kClassID_CircleCollider2D, kClassID_EdgeCollider2D, kClassID_PolygonColliderBase2D,
                         kClassID_PolygonCollider2D, kClassID_Joint2D,      kClassID_AnchoredJoint2D,
                         kClassID_SpringJoint2D,    kClassID_DistanceJoint2D, kClassID_HingeJoint2D,
                         kClassID_SliderJoint2D,    kClassID_WheelJoint2D,
                         kClassID_GUIElement,       kClassID_GUILayer,
                         kClassID_GUITexture,       kClassID_GUIText,       kClassID_NetworkView,
                         kClassID_NetworkManager,   kClassID_WindZone,      kClassID_ParticleSystemRenderer,
                         kClassID_MasterServerInterface,
                         kClassID_ParticleAnimator, kClassID_EllipsoidParticleEmitter, kClassID_Pipeline, kClassID_ParticleRenderer,
                         kClassID_WorldParticleCollider, kClassID_MeshParticleEmitter, kClassID_ParticleEmitter,
                         kClassID_SubstanceArchive, kClassID_ProceduralMaterial, kClassID_ProceduralTexture};
    // The array is grouped by hand and not sorted by ID, so it is copied into a set for the
    // lookups in the loop.
    std::set<int> builtSet(std::begin(built), std::end(built));
    for (int i = 0; i < GetEngineClassCount(); ++i)
    {
        const int classID = GetEngineClassTable()[i].classID;
        // Two booleans are compared. Transform is in the list, so its count is 1, the left side is
        // false and IsPlaceholderClass must be false; an ID missing from the list gives count 0
        // and must be a placeholder. The ID is printed because no trace is set up in this loop.
        EXPECT_EQ(builtSet.count(classID) == 0, IsPlaceholderClass(classID)) << classID;
    }
    // The recorded size must be that of the C++ Transform, which ties the record to the real type
    // and not merely to a cleared placeholder flag.
    EXPECT_EQ(int(sizeof(Transform)), ClassRecordForId(kClassID_Transform)->instanceSize);
}

// Direct subclasses as the class hierarchy gives them, written out independently of the table.
struct ChildrenCase
{
    int base;
    // Must be written in ascending class ID, because the test compares whole vectors and gathers
    // the actual children by counting IDs upwards.
    std::vector<int> children;
};

// Derives the children of each base from the base pointers in the registry and compares them with
// lists that do not come from the table. A wrong base in the table would be copied into the
// registry and pass the earlier test, but it fails here.
TEST_F(EngineClasses, DirectSubclassesMatchTheHierarchy)
{
    // Together the lists name 157 classes, each once, which with Object makes the 158 of the
    // table. A class that moves to a base without a row here is still noticed, because it goes
    // missing from the list where it is expected. Leaf classes need no row.
    const ChildrenCase cases[] = {
        {kClassID_Object, {kClassID_GameManager, kClassID_EditorExtension}},
        {kClassID_GameManager, {kClassID_LevelGameManager, kClassID_GlobalGameManager}},
        {kClassID_EditorExtension, {kClassID_GameObject, kClassID_Component, kClassID_NamedObject}},
        {kClassID_LevelGameManager, {kClassID_SceneSettings, kClassID_RenderSettings, kClassID_HaloManager,
                                     kClassID_LightmapSettings, kClassID_NavMeshSettings}},
        {kClassID_GlobalGameManager, {kClassID_TimeManager, kClassID_AudioManager, kClassID_InputManager,
                                      kClassID_Physics2DSettings, kClassID_GraphicsSettings,
                                      kClassID_QualitySettings, kClassID_PhysicsManager, kClassID_TagManager,
                                      kClassID_ScriptMapper, kClassID_DelayedCallManager,
                                      kClassID_TalvexManager, kClassID_NavMeshLayers, kClassID_PlayerSettings,
                                      kClassID_BuildSettings, kClassID_ResourceManager,
                                      kClassID_NetworkManager, kClassID_MasterServerInterface}},
        {kClassID_Component, {kClassID_Transform, kClassID_Behaviour, kClassID_ParticleAnimator,
                              kClassID_Pipeline, kClassID_Renderer, kClassID_MeshFilter,
                              kClassID_OcclusionPortal, kClassID_Rigidbody2D, kClassID_Rigidbody,
                              kClassID_Collider, kClassID_Joint, kClassID_WorldParticleCollider,
                              kClassID_ParticleEmitter, kClassID_TextMesh, kClassID_OcclusionArea,
                              kClassID_Tree, kClassID_ParticleSystem, kClassID_LODGroup,
                              kClassID_CanvasRenderer}},
        {kClassID_NamedObject, {kClassID_Material, kClassID_Texture, kClassID_Mesh, kClassID_TextAsset,
                                kClassID_PhysicsMaterial2D, kClassID_ComputeShader, kClassID_AudioClip,
                                kClassID_Avatar, kClassID_RuntimeAnimatorController, kClassID_Flare,
                                kClassID_Font, kClassID_PhysicMaterial, kClassID_AssetBundle,
                                kClassID_PreloadData, kClassID_TerrainData, kClassID_SubstanceArchive,
                                kClassID_NavMesh, kClassID_LightProbes, kClassID_Motion, kClassID_Sprite}},
        {kClassID_Behaviour, {kClassID_Camera, kClassID_Skybox, kClassID_Collider2D, kClassID_ConstantForce,
                              kClassID_GUILayer, kClassID_Animator, kClassID_Light, kClassID_Animation,
                              kClassID_TalvexBehaviour, kClassID_Projector, kClassID_Halo, kClassID_LensFlare,
                              kClassID_FlareLayer, kClassID_HaloLayer, kClassID_GUIElement,
                              kClassID_NetworkView, kClassID_AudioReverbZone, kClassID_AudioBehaviour,
                              kClassID_AudioFilter, kClassID_WindZone, kClassID_Cloth, kClassID_OffMeshLink,
                              kClassID_NavMeshAgent, kClassID_NavMeshObstacle, kClassID_LightProbeGroup,
                              kClassID_Canvas, kClassID_CanvasGroup, kClassID_Joint2D}},
        {kClassID_Renderer, {kClassID_MeshRenderer, kClassID_ParticleRenderer, kClassID_TrailRenderer,
                             kClassID_LineRenderer, kClassID_SkinnedMeshRenderer, kClassID_ClothRenderer,
                             kClassID_ParticleSystemRenderer, kClassID_SpriteRenderer}},
        {kClassID_Collider, {kClassID_MeshCollider, kClassID_BoxCollider, kClassID_SphereCollider,
                             kClassID_CapsuleCollider, kClassID_RaycastCollider, kClassID_CharacterController,
                             kClassID_WheelCollider, kClassID_TerrainCollider}},
        {kClassID_Joint, {kClassID_HingeJoint, kClassID_FixedJoint, kClassID_CharacterJoint,
                          kClassID_SpringJoint, kClassID_ConfigurableJoint}},
        {kClassID_Texture, {kClassID_Texture2D, kClassID_RenderTexture, kClassID_Texture3D,
                            kClassID_WebCamTexture, kClassID_SparseTexture, kClassID_ProceduralTexture}},
        {kClassID_TextAsset, {kClassID_Shader, kClassID_CGProgram, kClassID_TalvexScript}},
        {kClassID_Collider2D, {kClassID_CircleCollider2D, kClassID_BoxCollider2D, kClassID_EdgeCollider2D,
                               kClassID_PolygonColliderBase2D}},
        {kClassID_AudioFilter, {kClassID_AudioReverbFilter, kClassID_AudioHighPassFilter,
                                kClassID_AudioChorusFilter, kClassID_AudioEchoFilter,
                                kClassID_AudioLowPassFilter, kClassID_AudioDistortionFilter}},
        {kClassID_AnchoredJoint2D, {kClassID_SpringJoint2D, kClassID_DistanceJoint2D, kClassID_HingeJoint2D,
                                    kClassID_SliderJoint2D, kClassID_WheelJoint2D}},
        {kClassID_Transform, {kClassID_RectTransform}},
        {kClassID_Material, {kClassID_ProceduralMaterial}},
        {kClassID_Texture2D, {kClassID_Cubemap}},
        {kClassID_PolygonColliderBase2D, {kClassID_PolygonCollider2D}},
        {kClassID_ParticleEmitter, {kClassID_EllipsoidParticleEmitter, kClassID_MeshParticleEmitter}},
        {kClassID_RuntimeAnimatorController, {kClassID_AnimatorController, kClassID_AnimatorOverrideController}},
        {kClassID_Motion, {kClassID_AnimationClip}},
        {kClassID_GUIElement, {kClassID_GUITexture, kClassID_GUIText}},
        {kClassID_AudioBehaviour, {kClassID_AudioListener, kClassID_AudioSource}},
        {kClassID_Cloth, {kClassID_InteractiveCloth, kClassID_SkinnedCloth}},
        {kClassID_Joint2D, {kClassID_AnchoredJoint2D}},
    };
    for (const ChildrenCase& c : cases)
    {
        std::vector<int> children;
        // Counts through every possible ID, not just those in the table, so a class registered
        // outside the table under one of these bases would show up as an unexpected child.
        for (int classID = 0; classID < kClassIdCount; ++classID)
        {
            const ClassRecord* record = ClassRecordForId(classID);
            // The record is null for an ID nobody registered, and the base is null for Object, so
            // both are tested before base->classID is read. Only the direct base counts:
            // RectTransform is found under Transform, not under Component.
            if (record != nullptr && record->base != nullptr && record->base->classID == c.base)
                children.push_back(classID);
        }
        // Vector equality covers length, content and order at once, so a missing child, an extra
        // one or a misplaced entry in the expected list all fail.
        EXPECT_EQ(c.children, children) << "base " << c.base;
    }
}

// Asks the registry's query functions about chains of several levels, about abstract filtering and
// about names, including the answers for input that matches nothing.
TEST_F(EngineClasses, DerivationAndNameLookupsOverTheWholeHierarchy)
{
    EXPECT_TRUE(IsDerivedFrom(kClassID_RectTransform, kClassID_Transform));
    EXPECT_TRUE(IsDerivedFrom(kClassID_RectTransform, kClassID_Component));
    // Derivation runs one way only: a base is not derived from its subclass.
    EXPECT_FALSE(IsDerivedFrom(kClassID_Transform, kClassID_RectTransform));
    // Three steps up: WheelJoint2D to AnchoredJoint2D, to Joint2D, to Behaviour.
    EXPECT_TRUE(IsDerivedFrom(kClassID_WheelJoint2D, kClassID_Behaviour));
    EXPECT_TRUE(IsDerivedFrom(kClassID_Cubemap, kClassID_NamedObject));
    EXPECT_FALSE(IsDerivedFrom(kClassID_Cubemap, kClassID_Component));

    std::vector<int> renderers;
    // With true, abstract classes are left out. Renderer is abstract, so the starting class itself
    // is missing from this result, and only its eight concrete subclasses remain.
    CollectDerivedClasses(kClassID_Renderer, &renderers, true);
    EXPECT_EQ((std::vector<int>{kClassID_MeshRenderer, kClassID_ParticleRenderer, kClassID_TrailRenderer,
                                kClassID_LineRenderer, kClassID_SkinnedMeshRenderer, kClassID_ClothRenderer,
                                kClassID_ParticleSystemRenderer, kClassID_SpriteRenderer}), renderers);
    // Emptied so that the second result cannot be mixed with entries from the first call.
    renderers.clear();
    CollectDerivedClasses(kClassID_Renderer, &renderers, false);
    // Guards the begin() + 3 below, which would be undefined behaviour on a shorter vector.
    ASSERT_GE(renderers.size(), 3u);
    // With false, Renderer itself appears, and it comes second, behind MeshRenderer. Callers must
    // not assume that the starting class is the first entry or that a base precedes its
    // subclasses.
    EXPECT_EQ((std::vector<int>{kClassID_MeshRenderer, kClassID_Renderer, kClassID_ParticleRenderer}),
              std::vector<int>(renderers.begin(), renderers.begin() + 3));

    EXPECT_EQ(kClassID_GameObject, ClassIdForName("GameObject"));
    // Names are matched case-sensitively, and an unknown name gives -1, which is no class's ID.
    EXPECT_EQ(-1, ClassIdForName("gameobject"));
    // An unused ID gives an empty name, so the result can be compared as a string without a null
    // check.
    EXPECT_EQ("", ClassNameForId(7));
    // The root is its own superclass here, although its record has a null base. A loop that climbs
    // with GetSuperClassId has to stop on reaching Object, or it never ends.
    EXPECT_EQ(kClassID_Object, GetSuperClassId(kClassID_Object));
    EXPECT_EQ(kClassID_Transform, GetSuperClassId(kClassID_RectTransform));
}

TEST_F(EngineClasses, InitCallbacksRunInAscendingClassIdAmongTheEngineClasses)
{
    // Recorders sit on identifiers 7, 10 and 14, handed over in the order 14, 7, 10: GameObject
    // (1) has made its lists before 7 runs, Behaviour (8) makes its managers between 7 and 10.
    const std::vector<InitStep>& steps = RecordedInitSteps();
    // Asserted because the lines below index the first three steps.
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ(7, steps[0].classID);
    EXPECT_TRUE(steps[0].gameObjectListsExisted);
    // Together with the line above, this pins step 7 between two engine callbacks: after
    // GameObject (1), whose lists are there, and before Behaviour (8), whose managers are not
    // there yet. Running callbacks in the order they were handed over would put 14 first and fail.
    EXPECT_FALSE(steps[0].behaviourManagersExisted);
    EXPECT_EQ(10, steps[1].classID);
    EXPECT_TRUE(steps[1].behaviourManagersExisted);
    EXPECT_EQ(14, steps[2].classID);
    // The recorded flags describe the moment of each callback; these two lines check that the
    // lists and managers are still there now that initialisation is over.
    EXPECT_NE(nullptr, GetActiveGameObjectLists());
    EXPECT_TRUE(BehaviourManagersExist());
}

TEST_F(EngineClasses, ModuleRecordsRegisterTheirClassesOnceInTableOrder)
{
    // The table is installed once: the internal-call run after the class run installs nothing
    // again and registers no class.
    const ModuleInstallation* before = &GetPlayerModuleInstallation(0);
    // Both calls repeat work that can follow the class run. The address of the first installation
    // record was taken beforehand, so the comparison after them shows that the record was not
    // replaced.
    RunModuleInternalCallRegistration();
    RegisterAllInternalCalls();
    EXPECT_EQ(before, &GetPlayerModuleInstallation(0));
    // The placeholder modules' classes are known to the registry after the class run.
    EXPECT_EQ(kClassID_NavMeshLayers, ClassIdForName("NavMeshLayers"));
    EXPECT_EQ(kClassID_Canvas, ClassIdForName("Canvas"));
}

// The C++ class a placeholder is made of follows the class's nearest built ancestor.
TEST_F(EngineClasses, PlaceholdersAreMadeOfTheirNearestBuiltAncestor)
{
    struct Case
    {
        int classID;
        // One flag for each dynamic_cast in the loop, in the same order. They are not exclusive:
        // RectTransform is both a component and a transform, and Camera is both a component and a
        // behaviour.
        bool isComponent, isBehaviour, isTransform, isNamedObject, isGlobalManager, isLevelManager;
    };
    const Case cases[] = {
        {kClassID_MeshRenderer, true, false, false, false, false, false}, // Renderer, Component
        {kClassID_Camera, true, true, false, false, false, false},
        {kClassID_InteractiveCloth, true, true, false, false, false, false}, // two placeholder levels down
        {kClassID_RectTransform, true, false, true, false, false, false},
        {kClassID_Cubemap, false, false, false, true, false, false}, // Texture2D, Texture, NamedObject
        {kClassID_NetworkManager, false, false, false, false, true, false},
        {kClassID_SceneSettings, false, false, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        // The object is made from the ID alone, through the registry, so its C++ type is whatever
        // the registered class produces. The casts below examine that type, which the IDs and base
        // links in the registry cannot show by themselves.
        Object* object = CreateObjectByClassId(c.classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(c.classID, object->GetClassID());
        // The cached ID is read separately from GetClassID, and the two must agree for an object
        // made this way.
        EXPECT_EQ(c.classID, object->GetCachedClassID());
        EXPECT_EQ(c.isComponent, dynamic_cast<Component*>(object) != nullptr);
        // For RectTransform this cast must give null while the Component and Transform casts
        // succeed. Checking the false flags as well catches an object built from too derived or
        // simply the wrong C++ class.
        EXPECT_EQ(c.isBehaviour, dynamic_cast<Behaviour*>(object) != nullptr);
        EXPECT_EQ(c.isTransform, dynamic_cast<Transform*>(object) != nullptr);
        EXPECT_EQ(c.isNamedObject, dynamic_cast<NamedObject*>(object) != nullptr);
        EXPECT_EQ(c.isGlobalManager, dynamic_cast<GlobalGameManager*>(object) != nullptr);
        EXPECT_EQ(c.isLevelManager, dynamic_cast<LevelGameManager*>(object) != nullptr);
        EXPECT_EQ(ClassNameForId(c.classID), ClassNameOfObject(object));
        // The test owns what it created and deletes it before the next case, so objects do not
        // pile up from one case to the next.
        DeleteObject(object);
    }
    // Abstract classes make nothing, placeholders as built ones.
    EXPECT_EQ(nullptr, CreateObjectByClassId(kClassID_Renderer, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(kClassID_AnchoredJoint2D, 0, kMemBaseObject, kCreateObjectDefault));
}

// Tries to register ID 7, which has no row in the engine class table, and checks that the refusal
// is reported and leaves no trace. It uses no fixture.
TEST(PlaceholderRegistration, AClassOutsideTheTableIsRefused)
{
    // Has to exist before the call below, since it can only hold text printed while it is
    // capturing.
    ConsoleCapture capture;
    RegisterPlaceholderClass(7, &PlaceholderClass<7>::Produce);
    EXPECT_TRUE(capture.Contains("ClassID: 7 is not an engine class; no placeholder class is registered for it")) << capture.Text();
    EXPECT_FALSE(IsPlaceholderClass(7));
    // Calling the producer directly, past the registry, must also yield null and not an object of
    // an unknown class.
    EXPECT_EQ(nullptr, PlaceholderClass<7>::Produce(kMemBaseObject, kCreateObjectDefault));
}
} // namespace classreg
