#include "Runtime/BaseClasses/GameManager.h"

IMPLEMENT_CLASS(GameManager)
IMPLEMENT_CLASS(GlobalGameManager)
IMPLEMENT_CLASS(LevelGameManager)

namespace
{
// Seam for the manager context: once it exists, this clears (SetManagerByIndex (i, null))
// every one of its 22 slots that holds the manager. Until then no slot can hold one.
void ClearManagerContextSlotsHolding(GameManager*)
{
}
} // namespace

GameManager::~GameManager()
{
    ClearManagerContextSlotsHolding(this);
}

const char* GlobalGameManager::GetName() const
{
    return ClassNameForId(GetClassID()).c_str();
}

const char* LevelGameManager::GetName() const
{
    return ClassNameForId(GetClassID()).c_str();
}
