#pragma once
// References between engine objects. Objects never own each other; they hold the target's
// instance identifier, and following a reference looks it up (loading the target from its
// serialized file when it is not in memory).
//
// PPtr<T> holds the identifier (one int32). LazyObjectPtr<T>, for references followed very
// often, holds the identifier with bit 0 set until the first use and the target's address
// afterwards, so it pays for the lookup once. Both answer null for an object that is not of
// the field's class (a damaged file may name any object).
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializationFlags.h"

class PPtrBase
{
public:
    // The object named by an identifier: null for 0; the registered object; otherwise the
    // persistent manager loads it (null for run-time identifiers, which never come back).
    // No lock: for the main thread (others use ObjectFromInstanceId).
    static Object* Resolve(int instanceID);
    // The same, answered only for an object of class fieldClassID or one derived from it (see
    // CheckObjectOfFieldClass for the others).
    static Object* ResolveOfClass(int instanceID, int fieldClassID);
};

namespace PPtrDetail
{
// The two stream words of a reference to instanceID: its file identity when the transfer
// writes a serialized file, else (instanceID, 0).
SerializedObjectIdentifier InstanceIdToStreamWords(int instanceID, bool fileReferences);
// The identifier for two words read: through the persistent manager for a serialized file,
// else the first word.
int StreamWordsToInstanceId(const SerializedObjectIdentifier& words, bool fileReferences);

// The class check of a resolved reference, for an object whose cached ClassID is not the
// field's class or one derived from it: a damaged file may name an object of any class, and
// such an object must never be used as the field's class. Answers the object when the
// registry cannot judge (no tables yet, a class it does not know) or its own ClassID passes;
// otherwise reports one error naming the field's class, the object's class and its
// identifier, and answers null.
Object* CheckObjectOfFieldClass(Object* object, int fieldClassID);

// A resolved reference as the field's class T.
template<class T>
T* ResolveAsFieldClass(int instanceID)
{
    if constexpr (T::kClassID == Object::kClassID)
        return static_cast<T*>(PPtrBase::Resolve(instanceID));
    else
        return static_cast<T*>(PPtrBase::ResolveOfClass(instanceID, T::kClassID));
}

// The reference transfer shared by PPtr and LazyObjectPtr on the binary backends and the
// type-tree builder (remapping goes through the identifier alone). instanceID is written,
// or replaced by the identifier read. fileIdAddress ties the m_FileID node to the field's storage (null when the memory form
// differs from the stream form).
template<class TransferFunction>
void TransferReferenceWords(TransferFunction& transfer, int& instanceID, const void* fileIdAddress)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("m_FileID", "int", fileIdAddress, kHideInEditorMask);
        transfer.SetByteSize(4);
        transfer.EndField();
        transfer.BeginField("m_PathID", "int", nullptr, kHideInEditorMask);
        transfer.SetByteSize(4);
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        SerializedObjectIdentifier words = InstanceIdToStreamWords(instanceID, transfer.HasFlag(kTransferFileReferences));
        transfer.Transfer(words.fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(words.pathID, "m_PathID", kHideInEditorMask);
    }
    else
    {
        static_assert(TransferFunction::kIsReading, "references are remapped through their identifier calls");
        SerializedObjectIdentifier words{0, 0};
        transfer.Transfer(words.fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(words.pathID, "m_PathID", kHideInEditorMask);
        instanceID = StreamWordsToInstanceId(words, transfer.HasFlag(kTransferFileReferences));
    }
}
} // namespace PPtrDetail

// The type-tree type of a reference to T, "PPtr<" + class name + ">", built once per T.
struct PPtrTypeName
{
    explicit PPtrTypeName(const char* className);
    char text[96];
};

template<class T>
const char* GetPPtrTypeName()
{
    static const PPtrTypeName name(T::GetClassStringStatic());
    return name.text;
}

template<class T>
class PPtr : public PPtrBase
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    T* Get() const { return PPtrDetail::ResolveAsFieldClass<T>(m_InstanceID); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

    // The reference interface of the transfer backends.
    static constexpr bool kIsReferenceType = true;
    static const char* GetTypeString() { return GetPPtrTypeName<T>(); }
    int GetInstanceIDForTransfer() const { return m_InstanceID; }
    void SetInstanceIDForTransfer(int instanceID) { m_InstanceID = instanceID; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsRemapping)
        {
            const int answer = transfer.GenerateInstanceID(m_InstanceID);
            if (transfer.IsWriteBack())
                m_InstanceID = answer;
        }
        else
        {
            PPtrDetail::TransferReferenceWords(transfer, m_InstanceID, &m_InstanceID);
        }
    }

private:
    int m_InstanceID;
};

template<class T>
class LazyObjectPtr
{
public:
    LazyObjectPtr() : m_Value(0) {}
    explicit LazyObjectPtr(T* object) { SetObject(object); }

    // Resolves a tagged identifier on first use and keeps the answer (pointer or null).
    T* Get() const
    {
        if ((m_Value & 1u) != 0)
            m_Value = reinterpret_cast<uintptr_t>(static_cast<Object*>(PPtrDetail::ResolveAsFieldClass<T>(UnresolvedInstanceID())));
        return static_cast<T*>(reinterpret_cast<Object*>(m_Value));
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    void SetObject(T* object) { m_Value = reinterpret_cast<uintptr_t>(static_cast<Object*>(object)); }
    // Stores the identifier tagged, to be resolved on the next use (0 too: resolves to null).
    void SetInstanceIDUnresolved(int instanceID) { m_Value = static_cast<uintptr_t>(static_cast<intptr_t>(instanceID)) | 1u; }

    // The identifier without resolving: the tagged one, or the pointed-at object's.
    int GetInstanceID() const
    {
        if ((m_Value & 1u) != 0 || m_Value == 0)
            return UnresolvedInstanceID();
        return reinterpret_cast<const Object*>(m_Value)->GetInstanceID();
    }
    bool IsResolved() const { return (m_Value & 1u) == 0; }
    // The stored word as it is: an address, or an identifier with bit 0 set.
    uintptr_t GetStoredValue() const { return m_Value; }

    // The reference interface of the transfer backends. Read and remapped references are
    // stored unresolved (tagged), to be resolved on their next use.
    static constexpr bool kIsReferenceType = true;
    static const char* GetTypeString() { return GetPPtrTypeName<T>(); }
    int GetInstanceIDForTransfer() const { return GetInstanceID(); }
    void SetInstanceIDForTransfer(int instanceID) { SetInstanceIDUnresolved(instanceID); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int instanceID = GetInstanceID();
        if constexpr (TransferFunction::kIsRemapping)
        {
            const int answer = transfer.GenerateInstanceID(instanceID);
            if (transfer.IsWriteBack())
                SetInstanceIDUnresolved(answer);
        }
        else
        {
            PPtrDetail::TransferReferenceWords(transfer, instanceID, nullptr);
            if constexpr (TransferFunction::kIsReading)
                SetInstanceIDUnresolved(instanceID);
        }
    }

private:
    int UnresolvedInstanceID() const { return static_cast<int>(static_cast<intptr_t>(m_Value & ~uintptr_t(1))); }

    mutable uintptr_t m_Value;
};
