#include "tests/support/RecordingStandIns.h"
#include <map>

namespace objtest
{
IMPLEMENT_CLASS(PlayerSettings)
IMPLEMENT_CLASS(BuildSettings)
IMPLEMENT_CLASS(GraphicsSettings)
IMPLEMENT_CLASS(QualitySettings)
IMPLEMENT_CLASS(NetworkManager)
IMPLEMENT_CLASS(RenderSettings)
IMPLEMENT_CLASS(LightmapSettings)
IMPLEMENT_CLASS(Texture2D)
IMPLEMENT_CLASS(Rigidbody)
IMPLEMENT_CLASS(Animator)
IMPLEMENT_CLASS(InputManager)
IMPLEMENT_CLASS(Material)

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    // The base class's fields are transferred before this class's own.
    Super::Transfer(transfer);
    TRANSFER(m_Value);
}
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Texture);
    TRANSFER(m_Self);
}
IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
std::vector<AwakeCall> s_AwakeLog;
// Maps the ID of the awakening object to the ID of the one to destroy.
std::map<int, int> s_DestroyOnAwake;
} // namespace

std::vector<AwakeCall>& AwakeLog()
{
    return s_AwakeLog;
}

std::vector<int> AwakenedIds()
{
    std::vector<int> ids;
    for (const AwakeCall& call : s_AwakeLog)
        ids.push_back(call.instanceID);
    return ids;
}

std::vector<std::pair<int, int>> AwakePairs()
{
    std::vector<std::pair<int, int>> pairs;
    for (const AwakeCall& call : s_AwakeLog)
        pairs.push_back(std::make_pair(call.instanceID, int(call.mode)));
    return pairs;
}

void DestroyOnAwake(int trigger, int victim)
{
    // One victim per trigger: a second call with the same trigger replaces the first.
    s_DestroyOnAwake[trigger] = victim;
}

void ResetAwakeLog()
{
    s_AwakeLog.clear();
    s_DestroyOnAwake.clear();
}

void RecordAwake(Object& object, AwakeMode mode)
{
    // Logged before any deletion, because the victim may be this very object.
    s_AwakeLog.push_back(AwakeCall{object.GetInstanceID(), mode});
    std::map<int, int>::iterator found = s_DestroyOnAwake.find(object.GetInstanceID());
    if (found != s_DestroyOnAwake.end())
        DeleteObject(FindObjectById(found->second));
}

void EnsureRecordingStandInsRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work starts, so a nested call returns at once.
    registered = true;
    EnsureTestClassesRegistered();
    PlayerSettings::RegisterClassCallbacks();
    InputManager::RegisterClassCallbacks();
    BuildSettings::RegisterClassCallbacks();
    GraphicsSettings::RegisterClassCallbacks();
    QualitySettings::RegisterClassCallbacks();
    NetworkManager::RegisterClassCallbacks();
    RenderSettings::RegisterClassCallbacks();
    LightmapSettings::RegisterClassCallbacks();
    Texture2D::RegisterClassCallbacks();
    Rigidbody::RegisterClassCallbacks();
    Animator::RegisterClassCallbacks();
    Material::RegisterClassCallbacks();
    // Runs last, so that every class registered above is in place when the tables are built.
    BuildClassTables();
}
} // namespace objtest
