// Files that name classes of areas not built yet load through the persistent manager: the
// placeholder objects join their game object, read their built ancestor's fields, and write
// their bytes back unchanged.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Player/PlaceholderObject.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Player/ClassRegistration/EngineClassesFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/SerializedFileWriter.h"

namespace classreg
{
namespace
{
const char* const kScenePath = "memory/scene";
const uint32_t kFileFlags = kTransferFileReferences;

enum
{
    kGameObjectPath = 1,
    kTransformPath = 2,
    kRendererPath = 3,
    kBehaviourPath = 4,
};

// The stream of a component of an unbuilt class: its game object reference to path 1 of the
// same file, the rest whatever its class stores.
const std::vector<uint8_t> kRendererBytes = {
    0, 0, 0, 0, 1, 0, 0, 0,                          // m_GameObject {file 0, path 1}
    1, 0, 0, 0,                                      // an enabled flag, aligned
    0xDE, 0xAD, 0xBE, 0xEF, 0x11, 0x22, 0x33, 0x44,  // fields of its own
    0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF,
};
// A behaviour: game object, m_Enabled 0 with its alignment, then its own fields.
const std::vector<uint8_t> kBehaviourBytes = {
    0, 0, 0, 0, 1, 0, 0, 0,
    0, 0, 0, 0,
    0x00, 0x00, 0x20, 0x41, 0x0A, 0x0B, 0x0C, 0x0D,
};
} // namespace

class PlaceholderFile : public EngineClassesWithFiles
{
protected:
    static int IdForPath(int pathID) { return GetPersistentManager().GetInstanceIdForPath(kScenePath, pathID); }

    // The first behaviour class of the engine's table that is still a placeholder, -1 once every
    // one is built (the tests of placeholder components then have nothing to load).
    static int UnbuiltComponentClass()
    {
        for (int i = 0; i < GetEngineClassCount(); ++i)
        {
            const int classID = GetEngineClassTable()[i].classID;
            if (IsPlaceholderClass(classID) && IsDerivedFrom(classID, kClassID_Behaviour))
                return classID;
        }
        return -1;
    }
    // An unbuilt asset class (a named object that is no component), or -1.
    static int UnbuiltAssetClass()
    {
        for (int i = 0; i < GetEngineClassCount(); ++i)
        {
            const int classID = GetEngineClassTable()[i].classID;
            if (IsPlaceholderClass(classID) && IsDerivedFrom(classID, kClassID_NamedObject) && !IsDerivedFrom(classID, kClassID_Component))
                return classID;
        }
        return -1;
    }

    // A game object with a transform and two components of an unbuilt class, both given as the
    // bytes their class would store.
    static std::vector<uint8_t> WriteSceneFile()
    {
        PersistentManager& manager = GetPersistentManager();
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, IdForPath(kGameObjectPath), kMemBaseObject, kCreateObjectDefault));
        Transform* transform = static_cast<Transform*>(CreateObjectByClassId(Transform::kClassID, IdForPath(kTransformPath), kMemBaseObject, kCreateObjectDefault));
        const int unbuilt = UnbuiltComponentClass();
        Object* renderer = CreateObjectByClassId(unbuilt, IdForPath(kRendererPath), kMemBaseObject, kCreateObjectDefault);
        Object* behaviour = CreateObjectByClassId(unbuilt, IdForPath(kBehaviourPath), kMemBaseObject, kCreateObjectDefault);
        gameObject->SetName("Player");
        gameObject->AddComponentInternal(*transform);
        gameObject->AddComponentInternal(*static_cast<Component*>(renderer));
        gameObject->AddComponentInternal(*static_cast<Component*>(behaviour));

        SerializedFileWriter writer;
        manager.LockFiles();
        manager.PushActiveFile(manager.InsertPathName(kScenePath, true));
        writer.AddObject(kGameObjectPath, *gameObject);
        writer.AddObject(kTransformPath, *transform);
        manager.PopActiveFile();
        manager.UnlockFiles();
        writer.AddRawObject(kRendererPath, unbuilt, kRendererBytes.data(), kRendererBytes.size());
        writer.AddRawObject(kBehaviourPath, unbuilt, kBehaviourBytes.data(), kBehaviourBytes.size());
        return writer.WriteToMemory();
    }
};

TEST_F(PlaceholderFile, ComponentsOfUnbuiltClassesLoadIntoTheirGameObject)
{
    if (UnbuiltComponentClass() < 0)
        GTEST_SKIP() << "every component class is built";
    MemoryFile file(WriteSceneFile());
    Restart();
    PersistentManager& manager = GetPersistentManager();
    ASSERT_TRUE(manager.LoadFileFromMemory(kScenePath, file.blocks.data(), 0, file.bytes.size()));

    ConsoleCapture capture;
    GameObject* gameObject = dynamic_cast<GameObject*>(ObjectFromInstanceId(IdForPath(kGameObjectPath)));
    ASSERT_NE(nullptr, gameObject);
    EXPECT_STREQ("Player", gameObject->GetName());
    ASSERT_EQ(3, gameObject->GetComponentCount());
    EXPECT_EQ(UnbuiltComponentClass(), gameObject->GetComponentClassIdAtIndex(1));

    Component* renderer = gameObject->GetComponentAtIndex(1);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(UnbuiltComponentClass(), renderer->GetClassID());
    EXPECT_TRUE(renderer->IsPersistent());
    EXPECT_EQ(gameObject, renderer->GetGameObject());
    EXPECT_EQ(renderer, gameObject->FindComponentDerivedFrom(UnbuiltComponentClass()));

    Behaviour* behaviour = dynamic_cast<Behaviour*>(gameObject->GetComponentAtIndex(2));
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(UnbuiltComponentClass(), behaviour->GetClassID());
    EXPECT_EQ(gameObject, behaviour->GetGameObject());
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ("", capture.Text()) << "loading reported something";

    EXPECT_EQ(kRendererBytes, WriteObjectBytes(*renderer, kFileFlags));
    EXPECT_EQ(kBehaviourBytes, WriteObjectBytes(*behaviour, kFileFlags));
}

TEST_F(PlaceholderFile, WritingTheLoadedObjectsGivesTheSameFile)
{
    if (UnbuiltComponentClass() < 0)
        GTEST_SKIP() << "every component class is built";
    MemoryFile file(WriteSceneFile());
    Restart();
    PersistentManager& manager = GetPersistentManager();
    ASSERT_TRUE(manager.LoadFileFromMemory(kScenePath, file.blocks.data(), 0, file.bytes.size()));

    SerializedFileWriter writer;
    manager.LockFiles();
    manager.PushActiveFile(manager.InsertPathName(kScenePath, true));
    for (int pathID = kGameObjectPath; pathID <= kBehaviourPath; ++pathID)
    {
        Object* object = ObjectFromInstanceId(IdForPath(pathID));
        ASSERT_NE(nullptr, object) << pathID;
        writer.AddObject(pathID, *object);
    }
    manager.PopActiveFile();
    manager.UnlockFiles();
    EXPECT_EQ(file.bytes, writer.WriteToMemory());
}

TEST_F(PlaceholderFile, ALiveCopyCarriesTheKeptBytesAndACodeMadeOneWritesItsAncestorsFields)
{
    if (UnbuiltComponentClass() < 0)
        GTEST_SKIP() << "every component class is built";
    MemoryFile file(WriteSceneFile());
    Restart();
    ASSERT_TRUE(GetPersistentManager().LoadFileFromMemory(kScenePath, file.blocks.data(), 0, file.bytes.size()));
    Object* loaded = ObjectFromInstanceId(IdForPath(kRendererPath));
    ASSERT_NE(nullptr, loaded);

    Component* made = static_cast<Component*>(CreateObjectByClassId(UnbuiltComponentClass(), 0, kMemBaseObject, kCreateObjectDefault));
    // Detached and never read: only its built ancestor's fields, no game object and enabled.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), WriteObjectBytes(*made, kFileFlags));

    ConsoleCapture capture;
    CopySerializedData(*loaded, *made);
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(kRendererBytes, WriteObjectBytes(*made, kFileFlags));
    // A copy between live objects keeps the owner the target has.
    EXPECT_EQ(nullptr, made->GetGameObject());
}
TEST_F(PlaceholderFile, AnAssetWhoseFieldsCrossMemoryBlocksKeepsEveryByte)
{
    const int unbuilt = UnbuiltAssetClass();
    if (unbuilt < 0)
        GTEST_SKIP() << "every asset class is built";
    // An asset of an unbuilt class: NamedObject's name, so long that reading it leaves the first memory block, then
    // fields of its own.
    const std::string name(kSerializedFileMemoryBlockSize + 5, 'm');
    std::vector<uint8_t> bytes;
    const uint32_t length = uint32_t(name.size());
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    bytes.insert(bytes.end(), name.begin(), name.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    for (int i = 0; i < 64; ++i)
        bytes.push_back(uint8_t(i * 7));

    SerializedFileWriter writer;
    writer.AddRawObject(1, unbuilt, bytes.data(), bytes.size());
    MemoryFile file(writer.WriteToMemory());
    ASSERT_GT(file.blocks.size(), 1u);
    ASSERT_TRUE(GetPersistentManager().LoadFileFromMemory(kScenePath, file.blocks.data(), 0, file.bytes.size()));

    ConsoleCapture capture;
    NamedObject* clip = dynamic_cast<NamedObject*>(ObjectFromInstanceId(IdForPath(1)));
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(unbuilt, clip->GetClassID());
    EXPECT_EQ(name, clip->GetName());
    EXPECT_EQ("", capture.Text());
    EXPECT_TRUE(bytes == WriteObjectBytes(*clip, kFileFlags));
}
TEST_F(PlaceholderFile, BytesTooShortForTheAncestorsFieldsAreReportedAndStillKept)
{
    if (UnbuiltComponentClass() < 0)
        GTEST_SKIP() << "every component class is built";
    // A component of four bytes: not even its game object reference fits.
    const std::vector<uint8_t> bytes = {9, 8, 7, 6};
    SerializedFileWriter writer;
    writer.AddRawObject(1, UnbuiltComponentClass(), bytes.data(), bytes.size());
    MemoryFile file(writer.WriteToMemory());
    ASSERT_TRUE(GetPersistentManager().LoadFileFromMemory(kScenePath, file.blocks.data(), 0, file.bytes.size()));

    ConsoleCapture capture;
    Component* renderer = dynamic_cast<Component*>(ObjectFromInstanceId(IdForPath(1)));
    ASSERT_NE(nullptr, renderer);
    EXPECT_TRUE(capture.Contains("is corrupted!")) << capture.Text();
    EXPECT_EQ(nullptr, renderer->GetGameObject());
    EXPECT_EQ(bytes, WriteObjectBytes(*renderer, kFileFlags));
}
} // namespace classreg
