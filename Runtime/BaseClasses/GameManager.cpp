#include "Runtime/BaseClasses/GameManager.h"

IMPLEMENT_CLASS(GameManager)
IMPLEMENT_CLASS(GlobalGameManager)
IMPLEMENT_CLASS(LevelGameManager)

const char* GlobalGameManager::GetName() const
{
    return ClassNameForId(GetClassID()).c_str();
}

const char* LevelGameManager::GetName() const
{
    return ClassNameForId(GetClassID()).c_str();
}
