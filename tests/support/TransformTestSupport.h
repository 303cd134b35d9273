#pragma once
// Shared by the game object and transform suites (header only). Registers the real
// GameObject, Component and Transform with two test components and a stand-in
// RectTransform, starts the message handler, builds game objects the way scripts create
// them, and records what the components are told. The object-model suites register their
// own classes on top of these (tests/support/ObjectTestClasses.h), so every suite of
// one executable can share the process-wide class registry.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Transform/RectTransformHooks.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/StandInClass.h"
#include "tests/support/TestClassIDs.h"

namespace xformtest
{
// What the recording components saw, in order: "Awake:<game object>:<mode>",
// "Deactivate:<game object>:<mode>", "<message>:<game object>[:<int payload>]".
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

inline void RecordEvent(const std::string& kind, const Object& object, int value, bool withValue)
{
    std::string text = kind + ":" + object.GetName();
    if (withValue)
        text += ":" + std::to_string(value);
    Events().push_back(text);
}

// Events of one kind only, e.g. all "OnTransformChanged" entries.
inline std::vector<std::string> EventsOfKind(const std::string& kind)
{
    std::vector<std::string> out;
    for (const std::string& e : Events())
        if (e.compare(0, kind.size() + 1, kind + ":") == 0)
            out.push_back(e);
    return out;
}

// A component that handles the transform and game object messages and records its awakes
// and deactivations.
class Recorder : public Component
{
    REGISTER_CLASS(Recorder, Component, kTestClassID_TransformRecorder);
public:
    Recorder(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    void AwakeAfterLoad(AwakeMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        RecordEvent("Awake", *this, int(mode), true);
    }
    void Deactivate(int mode) override
    {
        RecordEvent("Deactivate", *this, mode, true);
        if (onDeactivate)
            onDeactivate(*this);
    }

    std::function<void(Recorder&)> onDeactivate;
    // Run after a message is recorded.
    std::function<void(Recorder&)> onMessage;

    static void HandleMessage(Object* receiver, int messageID, const MessagePayload& payload)
    {
        const char* name = GetMessageHandler().GetMessageName(messageID);
        RecordEvent(name, *receiver, payload.GetInt(), payload.type == kMessageArgInt);
        Recorder& recorder = *static_cast<Recorder*>(receiver);
        if (recorder.onMessage)
            recorder.onMessage(recorder);
    }
};

// A component that handles no message.
TEST_STAND_IN_CLASS(Plain, Component, kTestClassID_TransformPlain)

// The UI module's RectTransform is not built yet; this stands in under its class. It is the
// only class any test registers under that identifier.
TEST_STAND_IN_CLASS(RectTransform, Transform, kClassID_RectTransform)

// Records the re-parenting hooks; Restore puts the recorded world position back.
class RecordingRectTransformHooks : public IRectTransformHooks
{
public:
    void RecordBeforeReparent(Transform& rectTransform, RectTransformReparentRecord& record) override
    {
        calls.push_back("Record");
        for (int i = 0; i < 4; ++i)
            record.rect[i] = float(i + 1);
        record.worldPosition = rectTransform.GetPosition();
    }
    void RestoreAfterReparent(Transform& rectTransform, const RectTransformReparentRecord& record) override
    {
        calls.push_back("Restore");
        restoredRect3 = record.rect[3];
        rectTransform.SetPositionWithoutNotification(record.worldPosition);
    }
    void SetAnchoredPosition(Transform&, const Vector2f& position) override
    {
        calls.push_back("SetAnchoredPosition");
        anchored = position;
    }

    std::vector<std::string> calls;
    float restoredRect3 = 0.0f;
    Vector2f anchored = Vector2f(0.0f, 0.0f);
};

// Registers the classes once per process. No init callbacks are recorded: a test that runs
// every class's init callback must not remake the game object lists or other start-up state.
inline void EnsureTransformTestEnvironment()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    const ClassCallbackFunction registrations[] = {
        &Object::RegisterClass, &EditorExtension::RegisterClass, &GameObject::RegisterClass, &Component::RegisterClass,
        &Transform::RegisterClass, &RectTransform::RegisterClass, &Recorder::RegisterClass, &Plain::RegisterClass};
    const int classIDs[] = {Object::kClassID, EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Transform::kClassID, RectTransform::kClassID, Recorder::kClassID, Plain::kClassID};
    for (int i = 0; i < 8; ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
}

// (Re)starts the message handler with the Recorder's handlers. Each test starts it afresh:
// other suites in the same process replace or free the handler.
inline void StartTestMessageHandler()
{
    InitializeMessageHandler();
    const MessageIdentifier* handled[] = {&kOnTransformParentChanged, &kOnBeforeTransformParentChanged,
                                          &kOnTransformChildrenChanged, &kOnLayersChanged};
    for (const MessageIdentifier* message : handled)
        RegisterMessageHandler(Recorder::kClassID, *message, &Recorder::HandleMessage, kMessageArgNone);
    RegisterMessageHandler(Recorder::kClassID, kOnTransformChanged, &Recorder::HandleMessage, kMessageArgInt);
    RegisterMessageHandler(Recorder::kClassID, kOnDidAddComponent, &Recorder::HandleMessage, Component::kClassID);
    BuildMessageHandlerTables();
}

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        StartTestMessageHandler();
        Events().clear();
    }
    void TearDown() override
    {
        SetRectTransformHooks(nullptr);
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        Events().clear();
    }
};

inline Component* NewComponent(int classID)
{
    return static_cast<Component*>(CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

// Creates and attaches a component the way the component rules do, without the rules.
inline Component& AddComponent(GameObject& gameObject, int classID)
{
    Component* component = NewComponent(classID);
    component->ResetFields();
    gameObject.AttachComponent(*component);
    component->ResetFields();
    component->ResetWithDefaults();
    if (IsDerivedFrom(classID, Transform::kClassID))
        gameObject.EnsureUniqueTransform(true);
    component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return *component;
}

// A named game object with a Transform, created like a script's new GameObject (active
// unless asked otherwise), optionally under a parent and with a Recorder.
inline GameObject& MakeGameObject(const char* name, Transform* parent = nullptr, bool withRecorder = false, bool active = true)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->ResetFields();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    if (active)
        gameObject->Activate();
    AddComponent(*gameObject, Transform::kClassID);
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent, kLocalPositionStays);
    if (withRecorder)
        AddComponent(*gameObject, Recorder::kClassID);
    return *gameObject;
}

inline Transform& MakeTransform(const char* name, Transform* parent = nullptr, bool withRecorder = false)
{
    return *MakeGameObject(name, parent, withRecorder).GetTransform();
}

// ---- Serialization helpers -------------------------------------------------------------------

typedef DynamicArray<uint8_t> Bytes;

inline Bytes WriteObjectBytes(Object& object, uint32_t flags = 0)
{
    Bytes bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.WriteObject(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

inline void ReadObjectBytes(Object& object, const Bytes& bytes, uint32_t flags = 0, ResourceImage* const* images = nullptr,
                            int activeImage = -1)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), 4096);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    transfer.GetCachedReader().InitResourceImages(images);
    transfer.GetCachedReader().SetActiveResourceImage(activeImage);
    object.ReadObject(transfer);
    transfer.GetCachedReader().End();
}

inline void BuildTypeTree(Object& object, TypeTree& root, uint32_t flags = 0)
{
    TypeTreeBuilder builder(root, flags, &object, ClassRecordForId(object.GetClassID())->instanceSize);
    object.BuildObjectTypeTree(builder);
}

// "name:type" of each child of a type-tree node, in order.
inline std::vector<std::string> ChildFields(const TypeTree& node)
{
    std::vector<std::string> out;
    for (const TypeTree& child : node.m_Children)
        out.push_back(std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str());
    return out;
}

inline void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

inline void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], tolerance) << "element " << i;
}
} // namespace xformtest
