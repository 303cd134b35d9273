#pragma once
// HealTipWindow: the script of the heal tip, the note the first heal item ever taken slides in
// (Heal::TakeHeal holds the room's events while it is up). Its OK button closes it
// (closeWindow): the room acts again and the tip goes.
#include "scripting/engine/KyrelEngine.h"

struct HealTipWindow : KyrelEngine::TalvexBehaviour
{

    void closeWindow();

    TALVEX_OBJECT(HealTipWindow);
};

