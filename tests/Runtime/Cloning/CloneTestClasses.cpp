#include "tests/Runtime/Cloning/CloneTestClasses.h"

namespace clonetest
{
std::vector<std::pair<int, int>>& AwakeLog()
{
    static std::vector<std::pair<int, int>> log;
    return log;
}

template<class TransferFunction>
void Probe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Inside);
    TRANSFER(m_Outside);
    TRANSFER(m_Value);
}
IMPLEMENT_OBJECT_SERIALIZE(Probe)
IMPLEMENT_CLASS(Probe)
IMPLEMENT_CLASS(Rigidbody)

void Probe::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    AwakeLog().push_back(std::make_pair(GetInstanceID(), int(mode)));
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Texture);
    TRANSFER(m_Self);
}
IMPLEMENT_OBJECT_SERIALIZE(Material)
IMPLEMENT_CLASS(Material)

void Material::AwakeAfterLoad(AwakeMode mode)
{
    AwakeLog().push_back(std::make_pair(GetInstanceID(), int(mode)));
}

void EnsureCloneTestClassesRegistered()
{
    objtest::EnsureTestClassesRegistered();
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The base goes before its subclass: Rigidbody derives from Probe. The tables are built once
    // all three classes are registered.
    Probe::RegisterClassCallbacks();
    Rigidbody::RegisterClassCallbacks();
    Material::RegisterClassCallbacks();
    BuildClassTables();
}
} // namespace clonetest
