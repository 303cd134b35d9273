// The player's side of the runtime-service internal calls: the time manager, the levels of the
// build, quitting and the frame rate. Level loads that scripts ask for wait in a stand-in
// preload queue and are loaded at the next frame's preload integration, never inside the
// script's call.
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScriptPlayerServices.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "platform/ios/UserAuthorization.h"

namespace
{
class QueuedLevelLoad : public AsyncOperation
{
public:
    QueuedLevelLoad(const EngineString& path, int index, bool additive) : m_Path(path), m_Index(index), m_Additive(additive), m_Done(false) {}
    bool IsDone() override { return m_Done; }

    void Perform()
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        if (m_Additive)
            PlayerLoadLevelAdditive(m_Path, queue);
        else
            PlayerLoadLevel(m_Index, m_Path, queue);
        m_Done = true;
        InvokeCoroutine();
    }

private:
    EngineString m_Path;
    int m_Index;
    bool m_Additive;
    bool m_Done;
};

// Each queued load holds one reference of its own until it has been performed.
std::vector<QueuedLevelLoad*> s_QueuedLoads;

void IntegrateQueuedLevelLoads()
{
    std::vector<QueuedLevelLoad*> loads;
    loads.swap(s_QueuedLoads);
    for (QueuedLevelLoad* load : loads)
    {
        load->Perform();
        load->Release();
    }
}

class PlayerServicesForScripts : public IScriptPlayerServices
{
public:
    double GetTime() override { return Time() ? Time()->GetCurTime() : 0.0; }
    double GetTimeSinceLevelLoad() override { return Time() ? Time()->GetTimeSinceLevelLoad() : 0.0; }
    float GetDeltaTime() override { return Time() ? Time()->GetDeltaTime() : 0.0f; }
    double GetUnscaledTime() override { return Time() ? Time()->GetUnscaledTime() : 0.0; }
    double GetUnscaledDeltaTime() override { return Time() ? Time()->GetUnscaledDeltaTime() : 0.0; }
    float GetFixedDeltaTime() override { return Time() ? Time()->GetFixedDeltaTime() : 0.02f; }
    float GetTimeScale() override { return Time() ? Time()->GetTimeScale() : 1.0f; }
    void SetTimeScale(float scale) override
    {
        if (Time())
            Time()->SetTimeScale(scale);
    }
    int GetFrameCount() override { return Time() ? int(Time()->GetFrameCount()) : 0; }
    double GetRealtimeSinceStartup() override { return Time() ? Time()->GetRealtimeSinceStartup() : 0.0; }

    int GetLoadedLevel() override { return GetLoadedLevelIndex(); }
    std::string GetLoadedLevelName() override
    {
        const EngineString name = ::GetLoadedLevelName();
        return std::string(name.c_str(), name.size());
    }
    int GetLevelCount() override { return ::GetLevelCount(); }
    bool IsLoadingLevel() override { return !s_QueuedLoads.empty() || ::IsLoadingLevel(); }
    AsyncOperation* LoadLevelAsync(const char* name, int index, bool additive, bool) override
    {
        EngineString path, sharedAssets;
        int levelIndex = -1;
        if (!LoadPlayerLevel(EngineString(name != nullptr ? name : ""), name != nullptr ? -1 : index, path, sharedAssets, levelIndex))
            return nullptr;
        QueuedLevelLoad* load = new QueuedLevelLoad(path, levelIndex, additive);
        load->Retain();
        s_QueuedLoads.push_back(load);
        return load;
    }
    bool IsDevelopmentBuild() override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        return settings != nullptr && settings->IsDebugBuild();
    }
    void Quit() override { SetQuitRequested(true); }
    void SetTargetFrameRate(int frameRate) override { ::SetTargetFrameRate(frameRate); }

private:
    static TimeManager* Time() { return GetTimeManagerPtr(); }
};
PlayerServicesForScripts s_PlayerServices;

// A reply resumes the coroutine waiting on the request and drops the request's operation.
class UserAuthorizationServices : public IUserAuthorizationServices
{
public:
    void CompleteAndReleaseOperation(AsyncOperation* operation) override
    {
        operation->InvokeCoroutine();
        operation->Release();
    }
    void DestroyObject(int32_t instanceID) override
    {
        if (Object* object = FindObjectById(instanceID))
            DestroyObjectChecked(object);
    }
};
UserAuthorizationServices s_UserAuthorizationServices;
} // namespace

void InstallScriptPlayerServices()
{
    SetScriptPlayerServices(&s_PlayerServices);
    SetUserAuthorizationServices(&s_UserAuthorizationServices);
    // The platform's preload manager takes this over once it exists.
    if (GetPlayerLoopHooks().integratePreloads == nullptr)
        GetPlayerLoopHooks().integratePreloads = &IntegrateQueuedLevelLoads;
}
