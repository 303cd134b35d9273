#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

IMPLEMENT_CLASS(GameManager)
IMPLEMENT_CLASS(GlobalGameManager)
IMPLEMENT_CLASS(LevelGameManager)

GameManager::~GameManager()
{
    // A manager may sit in more than one slot; none may keep pointing at it.
    ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (context.m_Managers[slot] == this)
            SetManagerByIndex(slot, nullptr);
    }
}

const char* GlobalGameManager::GetName() const
{
    return ClassNameForId(GetClassID()).c_str();
}

const char* LevelGameManager::GetName() const
{
    return ClassNameForId(GetClassID()).c_str();
}
