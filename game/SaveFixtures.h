#pragma once
// The save files the game's tests start from, written by the game's own UserData.Save into the
// persistent data folder (the caller points it at the fixture's folder first): a player in free
// play (an empty room whose visits are due: the room fills at its start), the same with the next
// visit a year away (a quiet room), the quiet room with a ghost pending for the next room start, a
// player ready for a level-up, the free-play save with one more ghost met, and a save damaged after it was written (one byte of its
// compressed record flipped).
// Main thread, managed code: call inside the runtime, as the player calls scripts.
#include "talvex/Talvex.h"

// The free-play record's values, for the tests that read them back.
constexpr int32_t kFreePlayFixtureStep = 999;
constexpr int32_t kFreePlayFixtureLevel = 12;
constexpr int32_t kFreePlayFixtureFire = 3210;

// The ghost the pending-ghost save leaves for the next room start.
constexpr int32_t kPendingGhostFixtureId = 2;

// The ghost the acting-ghost save has met as well (its first scene seen): free play with the
// visits due, for data whose room brings only that ghost, acting.
constexpr int32_t kActingGhostFixtureId = 29;

// The level-up save: free play at level 1 with the points the next level costs, the girl hurt.
constexpr int32_t kLevelUpFixtureLevel = 1;
constexpr int32_t kLevelUpFixtureFire = 200;

// The quiet room's next visit, from when the fixture is written.
constexpr int64_t kQuietRoomFixtureSeconds = 365LL * 24 * 3600;

// The last-life save: the quiet room with one heart of one, these points and a ghost met for the
// first time placed at the room's start (a game-over run).
constexpr int32_t kLastLifeFixtureFire = 1234;
constexpr int32_t kLastLifeFixtureGhostId = 12;

// The screens save: the quiet room in free play with three ghosts met (two on the dictionary's
// first page, one on its second), no arrow or talisman owned and the points arrow 1 costs.
constexpr int32_t kScreensFixtureFire = 50;
inline constexpr int32_t kScreensFixtureGhosts[3] = {1, 2, 7};

void SaveFixtures_WriteFreePlay();
void SaveFixtures_WriteScreens();
void SaveFixtures_WriteQuietRoom();
void SaveFixtures_WriteLevelUp();
// The free-play save with a ghost waiting for the room (as a death in the room leaves it).
void SaveFixtures_WritePendingGhost();
void SaveFixtures_WriteActingGhost();
void SaveFixtures_WriteDamaged();
void SaveFixtures_WriteLastLife();
// The quiet room with the arrow pack (5 uses) and a single talisman (1 use) owned.
void SaveFixtures_WriteItemsOwned();
