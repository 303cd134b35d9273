/*
 * Creates placeholder objects for engine classes whose own code is not built, so that their data
 * can be loaded and written back unchanged. The class table gives the nearest built ancestor, and
 * Placeholder derives from that ancestor while keeping the class ID it represents and the bytes it
 * was read from. Registration and creation both go through PlaceholderKindOf, so the instance size
 * in the class record fits the type that is produced. Files and live copies use different layouts,
 * chosen by the kTransferLiveObjectCopy flag.
 */
#include "Runtime/Player/PlaceholderObject.h"
#include <bitset>
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A behaviour that takes part in no update pass: its class's own code is not built.
class InertBehaviour : public Behaviour
{
public:
    InertBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The base supplies the ancestor's real behaviour, so the engine can use a placeholder as a
// component, transform or manager; this layer adds the class ID and the kept bytes.
template<class Base>
class Placeholder : public Base
{
public:
    Placeholder(MemLabel label, ObjectCreationMode mode)
        : Base(label, mode)
        , m_ClassID(0)
        , m_HasSerializedBytes(false)
        , m_Bytes(label)
    {
    }

    void SetPlaceholderClassID(int classID) { m_ClassID = classID; }
    // One template instance serves many classes, so the ID comes from the object and not from its
    // type. It is 0 until ProducePlaceholder sets it.
    int GetClassID() const override { return m_ClassID; }

    void ReadObject(BinaryReadTransfer& transfer) override
    {
        if (transfer.HasFlag(kTransferLiveObjectCopy))
        {
            TransferCopy(transfer);
            return;
        }
        // Keep the object's whole range first, so that even bytes too short for the
        // ancestor's fields are written back as they came. Then read the ancestor's fields,
        // which lead the stream, for the engine's use, and leave the reader at the range end.
        CachedReader& reader = transfer.GetCachedReader();
        const size_t start = reader.GetPosition();
        m_Bytes.resize(reader.GetBytesLeft());
        if (!m_Bytes.empty())
            reader.Read(m_Bytes.data(), m_Bytes.size());
        // Set even when the range was empty, so such an object writes back nothing instead of the
        // ancestor's fields.
        m_HasSerializedBytes = true;
        const size_t end = reader.GetPosition();
        reader.SetPosition(start);
        Base::Transfer(transfer);
        // The ancestor may consume fewer bytes than the object has. For a range from 100 to 140 it
        // might stop at 112, and the reader still has to end at 140.
        reader.SetPosition(end);
    }

    void WriteObject(BinaryWriteTransfer& transfer) override
    {
        // Kept bytes take precedence over the ancestor's fields: an object read from a file is
        // written as it was read, even if those fields have changed since. The fields are written
        // for an object that was never read.
        if (transfer.HasFlag(kTransferLiveObjectCopy))
            TransferCopy(transfer);
        else if (m_HasSerializedBytes)
            transfer.WriteDirect(m_Bytes.data(), m_Bytes.size());
        else
            Base::Transfer(transfer);
    }

    // The kept bytes are opaque; only the ancestor's references can be remapped.
    void RemapObjectReferences(RemapReferencesTransfer& transfer) override { Base::Transfer(transfer); }

    // Describes the layout of a live copy: the ancestor's fields, then the kept bytes.
    void BuildObjectTypeTree(TypeTreeBuilder& transfer) override
    {
        BeginObjectTypeTree(transfer, *this);
        TransferCopy(transfer);
        EndObjectTypeTree(transfer);
    }

private:
    // The layout of live copies, shared by reading, writing and the type tree so that the three
    // stay in step.
    template<class TransferFunction>
    void TransferCopy(TransferFunction& transfer)
    {
        Base::Transfer(transfer);
        uint32_t byteCount = uint32_t(m_Bytes.size());
        transfer.TransferTypelessData(byteCount, "m_SerializedBytes");
        // The count was transferred first, so the buffer can be sized before the bytes arrive. A
        // count of 0 leaves the object without kept bytes, and writing it then falls back to the
        // ancestor's fields.
        if constexpr (TransferFunction::kIsReading)
        {
            m_Bytes.resize(byteCount);
            m_HasSerializedBytes = byteCount != 0;
        }
        transfer.TransferTypelessDataBytes(byteCount, m_Bytes.data());
    }

    int m_ClassID;
    bool m_HasSerializedBytes;
    DynamicArray<uint8_t> m_Bytes;
};

// The built classes a placeholder can be made of. Every class of the table descends from one
// of them; a new area that builds a class other classes derive from adds it here.
enum PlaceholderKind
{
    kPlaceholderEditorExtension,
    kPlaceholderComponent,
    kPlaceholderTransform,
    kPlaceholderBehaviour,
    kPlaceholderNamedObject,
    kPlaceholderGlobalManager,
    kPlaceholderLevelManager,
};

// Climbs from the base class towards the root and stops at the first built class. The nearest one
// must win: a class below Behaviour meets Behaviour before Component and so becomes an inert
// behaviour.
PlaceholderKind PlaceholderKindOf(const EngineClassInfo& info)
{
    for (const EngineClassInfo* ancestor = FindEngineClassInfo(info.baseClassID); ancestor != nullptr;
         ancestor = FindEngineClassInfo(ancestor->baseClassID))
    {
        switch (ancestor->classID)
        {
        case Transform::kClassID: return kPlaceholderTransform;
        case Behaviour::kClassID: return kPlaceholderBehaviour;
        case Component::kClassID: return kPlaceholderComponent;
        case NamedObject::kClassID: return kPlaceholderNamedObject;
        case GlobalGameManager::kClassID: return kPlaceholderGlobalManager;
        case LevelGameManager::kClassID: return kPlaceholderLevelManager;
        default: break;
        }
    }
    return kPlaceholderEditorExtension;
}

// Must name the same type for each kind as ProducePlaceholderObject does, or the class record
// would hold the wrong size. Behaviours are measured with InertBehaviour, the base they are really
// created with.
int PlaceholderInstanceSize(PlaceholderKind kind)
{
    switch (kind)
    {
    case kPlaceholderComponent: return int(sizeof(Placeholder<Component>));
    case kPlaceholderTransform: return int(sizeof(Placeholder<Transform>));
    case kPlaceholderBehaviour: return int(sizeof(Placeholder<InertBehaviour>));
    case kPlaceholderNamedObject: return int(sizeof(Placeholder<NamedObject>));
    case kPlaceholderGlobalManager: return int(sizeof(Placeholder<GlobalGameManager>));
    case kPlaceholderLevelManager: return int(sizeof(Placeholder<LevelGameManager>));
    case kPlaceholderEditorExtension: break;
    }
    return int(sizeof(Placeholder<EditorExtension>));
}

template<class Base>
Object* ProducePlaceholder(int classID, MemLabel label, ObjectCreationMode mode)
{
    Object* object = ProduceObject<Placeholder<Base>>(label, mode);
    // The constructor signature is fixed by ProduceObject and has no room for the class ID, so it
    // is set right after creation.
    if (object != nullptr)
        static_cast<Placeholder<Base>*>(object)->SetPlaceholderClassID(classID);
    return object;
}

// One bit per class ID, set by RegisterPlaceholderClass when the placeholder's own record is the
// one in place.
std::bitset<kClassIdCount> s_PlaceholderClasses;
} // namespace

Object* ProducePlaceholderObject(int classID, MemLabel label, ObjectCreationMode mode)
{
    const EngineClassInfo* info = FindEngineClassInfo(classID);
    // An unknown ID has no ancestor to build on and an abstract class has no instances, so both
    // give null.
    if (info == nullptr || info->isAbstract)
        return nullptr;
    switch (PlaceholderKindOf(*info))
    {
    case kPlaceholderComponent: return ProducePlaceholder<Component>(classID, label, mode);
    case kPlaceholderTransform: return ProducePlaceholder<Transform>(classID, label, mode);
    case kPlaceholderBehaviour: return ProducePlaceholder<InertBehaviour>(classID, label, mode);
    case kPlaceholderNamedObject: return ProducePlaceholder<NamedObject>(classID, label, mode);
    case kPlaceholderGlobalManager: return ProducePlaceholder<GlobalGameManager>(classID, label, mode);
    case kPlaceholderLevelManager: return ProducePlaceholder<LevelGameManager>(classID, label, mode);
    case kPlaceholderEditorExtension: break;
    }
    return ProducePlaceholder<EditorExtension>(classID, label, mode);
}

void RegisterPlaceholderClass(int classID, ObjectFactoryFunction factory)
{
    const EngineClassInfo* info = FindEngineClassInfo(classID);
    if (info == nullptr)
    {
        ErrorString(FormatString("ClassID: %d is not an engine class; no placeholder class is registered for it", classID));
        return;
    }
    // The base needs its record before this class is added. It is registered through its own
    // callback, or directly when it is Object and has no callback; a negative base ID means there
    // is no base.
    if (info->baseClassID >= 0 && ClassRecordForId(info->baseClassID) == nullptr)
    {
        ClassCallbackFunction registerBase = GetClassRegisterCallback(info->baseClassID);
        if (registerBase != nullptr)
            registerBase();
        else if (info->baseClassID == Object::kClassID)
            Object::RegisterClass();
    }
    AddClassRecord(classID, info->baseClassID, info->name, PlaceholderInstanceSize(PlaceholderKindOf(*info)), factory, info->isAbstract);

    // A class registered before by other code keeps its record; it is no placeholder.
    const ClassRecord* record = ClassRecordForId(classID);
    // Comparing factories shows whether the record is the one just added or belongs to someone
    // else.
    if (record != nullptr && record->factory == factory)
        s_PlaceholderClasses.set(size_t(classID));
}

bool IsPlaceholderClass(int classID)
{
    // The range is tested first because std::bitset::test throws for a position past its size.
    return classID >= 0 && classID < kClassIdCount && s_PlaceholderClasses.test(size_t(classID));
}
