#include "tests/Runtime/BaseClasses/CloneTestClasses.h"

namespace clonetest
{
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

void Probe::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    objtest::RecordAwake(*this, mode);
}

void EnsureCloneTestClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work, so that a nested call returns at once.
    registered = true;
    objtest::EnsureRecordingStandInsRegistered();
    Probe::RegisterClassCallbacks();
    BuildClassTables();
}
} // namespace clonetest
