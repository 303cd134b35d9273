#pragma once
// The reference-visiting backend of a field list. It reads and writes no bytes: every
// reference a field list hands it goes through a functor with the meta flags in force,
// and when write-back is on the functor's answer replaces the reference. Cloning redirects
// references with it, dependency collection and the unused-asset sweep follow them.
#include "Runtime/Serialize/TransferBase.h"

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    // The instance ID to store for a reference to instanceID, with the meta flags of the
    // field (and the fields around it).
    virtual int GenerateInstanceID(int instanceID, uint32_t metaFlags) = 0;
};

class RemapReferencesTransfer : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeBuilder = false;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = true;

    RemapReferencesTransfer(uint32_t flags, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool IsWriteBack() const { return m_WriteBack; }

    // Pushes flags OR the current flags; Pop restores the flags before the push.
    void PushMetaFlags(uint32_t flags);
    void PopMetaFlags();
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }

    // The functor's answer for one reference under the current flags (the reference's own
    // ID when no functor is set).
    int GenerateInstanceID(int instanceID);

    void Align() {}
    void SetVersion(int) {}
    void TransferTypelessData(uint32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessDataBytes(uint32_t, void*) {}

    // Visits the references in a field; fields that cannot hold any are skipped. A field
    // with meta flags pushes them for everything inside it.
    template<class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

private:
    template<class T> void VisitField(T& data);

    GenerateIDFunctor* m_Functor;
    DynamicArray<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};

template<class T>
void RemapReferencesTransfer::Transfer(T& data, const char*, uint32_t metaFlags)
{
    if constexpr (CanHoldReferences<T>())
    {
        if (metaFlags != 0)
            PushMetaFlags(metaFlags);
        VisitField(data);
        if (metaFlags != 0)
            PopMetaFlags();
    }
}

template<class T>
void RemapReferencesTransfer::VisitField(T& data)
{
    if constexpr (IsTransferReference<T>)
    {
        int answer = GenerateInstanceID(data.GetInstanceID());
        if (m_WriteBack)
        {
            // Stored unresolved: the next use of the reference looks the answer up.
            if constexpr (requires { data.SetInstanceIDUnresolved(answer); })
                data.SetInstanceIDUnresolved(answer);
            else
                data.SetInstanceID(answer);
        }
    }
    else if constexpr (IsTransferArray<T>)
    {
        for (auto& element : data)
            Transfer(element, "data");
    }
    else if constexpr (IsTransferMap<T>)
    {
        for (typename T::iterator i = data.begin(); i != data.end(); ++i)
        {
            // Keys cannot change in place: a reference used as a key is visited through a
            // copy, so collection sees it but write-back leaves the key as it is.
            typename TransferDetail::MapKind<T>::Key key = i->first;
            Transfer(key, "first");
            Transfer(i->second, "second");
        }
    }
    else if constexpr (IsTransferPair<T>)
    {
        Transfer(data.first, "first");
        Transfer(data.second, "second");
    }
    else
    {
        static_assert(IsTransferStructure<T>, "a field type needs static GetTypeString() and a Transfer template");
        data.Transfer(*this);
    }
}
