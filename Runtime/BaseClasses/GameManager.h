#pragma once
// The abstract bases of the manager singletons that live in the manager context: global
// managers load once per process from the global data, level managers with each scene.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"

class GameManager : public Object
{
    REGISTER_ABSTRACT_CLASS(GameManager, Object, kClassID_GameManager);
public:
    GameManager(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    // Leaves no manager-context slot pointing at the dead manager.
    ~GameManager() override;

    // Called on the network managers when the player quits, and once per frame.
    virtual void ShutdownOnQuit() {}
    virtual void NetworkUpdate() {}
};

class GlobalGameManager : public GameManager
{
    REGISTER_ABSTRACT_CLASS(GlobalGameManager, GameManager, kClassID_GlobalGameManager);
public:
    GlobalGameManager(MemLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
    // Managers are named by their class; the name is not stored.
    const char* GetName() const override;
};

class LevelGameManager : public GameManager
{
    REGISTER_ABSTRACT_CLASS(LevelGameManager, GameManager, kClassID_LevelGameManager);
public:
    LevelGameManager(MemLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override;
};
