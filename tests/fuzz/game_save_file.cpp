// libFuzzer target: fuzzed bytes read as the game's save file, down to the record the game would
// use (header, archive, storage table, MessagePack document, the record's checks), without and
// with a password. A managed exception is the documented answer to a file the reader refuses;
// anything else is a finding.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seeds there at start-up (a new
// game's file, a free-play file, a sealed one, and records the game's checks set aside: a
// pending ghost past the table, no ghost table, a negative step, 2^31 - 1 lives, a met list of
// 101,500 entries, a stamp at the clock's far end; tests/fuzz/corpus/game_save_file/ holds them).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "game/SaveFile.h"
#include "game/UserData.h"
#include "talvex/Talvex.h"
#include "talvex/corlib/List.h"

namespace fuzzsave
{
const char* const kPassword = "fuzz-password";

void WriteSeed(const std::string& path, StoredData* record, const char* password)
{
    TalvexArrayOf<uint8_t>* bytes = SaveFile_Pack(TalvexStringNew(kUserDataTableKey), TalvexStringNew(password), record);
    std::ofstream(path, std::ios::binary).write(bytes->Elements(), std::streamsize(bytes->length));
}

void WriteSeeds(const std::string& folder)
{
    StoredData* record = StoredData::New();
    record->UniqueKey = TalvexStringNew("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
    record->BGMOn = record->SEOn = record->VIBEOn = true;
    record->tutoProgress = 1;
    record->debutGhostIds = TalvexList_New<int32_t>();
    record->firstMovieIds = TalvexList_New<int32_t>();
    record->deadRoomInNewGhostId = -1;
    record->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    WriteSeed(folder + "/new-game", record, "");
    record->tutoProgress = 999;
    record->level = 12;
    record->fire = 40000;
    record->CreatedAt = record->lastHealTime = 63933275570;
    record->lastStartupDate = TalvexStringNew("2026/12/19");
    for (int32_t id : {1, 2, 3, 7})
        TalvexList_Add(record->debutGhostIds, id);
    TalvexArraySet(record->ghostCount, 2, 300);
    WriteSeed(folder + "/free-play", record, "");
    WriteSeed(folder + "/sealed", record, kPassword);
    // Records the game sets aside, one value off each: the shapes of the checks.
    struct Shape { const char* name; void (*change)(StoredData*); void (*undo)(StoredData*); };
    const Shape shapes[] = {
        {"next-ghost-36", [](StoredData* r) { r->deadRoomInNewGhostId = 36; }, [](StoredData* r) { r->deadRoomInNewGhostId = -1; }},
        {"no-ghost-table", [](StoredData* r) { r->ghostCount = nullptr; }, [](StoredData* r) { r->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount); }},
        {"negative-step", [](StoredData* r) { r->tutoProgress = -5; }, [](StoredData* r) { r->tutoProgress = 999; }},
        {"lives-2-31", [](StoredData* r) { r->girlLife = r->maxGirlLife = INT32_MAX; }, [](StoredData* r) { r->girlLife = r->maxGirlLife = 4; }},
        {"met-list-101500",
         [](StoredData* r) {
             for (int32_t i = 0; i < 101500; ++i)
                 TalvexList_Add(r->debutGhostIds, 1 + i % 35);
         },
         [](StoredData* r) { r->debutGhostIds = TalvexList_New<int32_t>(); }},
        {"room-stamp-far-end", [](StoredData* r) { r->lastInRoomTime = INT64_MIN; }, [](StoredData* r) { r->lastInRoomTime = 0; }},
    };
    record->girlLife = record->maxGirlLife = 4;
    for (const Shape& shape : shapes)
    {
        shape.change(record);
        WriteSeed(folder + "/" + shape.name, record, "");
        shape.undo(record);
    }
}
} // namespace fuzzsave

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    TalvexInitialize("TALVEX Root Domain");
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        fuzzsave::WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* password : {"", fuzzsave::kPassword})
    {
        try
        {
            SaveFile_Unpack(data, size, TalvexStringNew(kUserDataTableKey), TalvexStringNew(password));
        }
        catch (const TalvexExceptionWrapper&)
        {
            // A file the reader refuses: the documented behaviour.
        }
    }
    return 0;
}
