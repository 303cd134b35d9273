#pragma once
// The save file: a record packed as MessagePack, kept as the one byte-array value of a storage
// table under a key, in a file of a short plain header and (compressed, maybe encrypted) a ZIP
// archive of one entry. Writing replaces the file only once the new one is whole on the disk.
#include "game/StoredData.h"

// Packs the record and writes the file at `path`; an empty or null password writes it with
// Deflate only. Raises System.IO.IOException when it cannot be written (the old file stays).
void SaveFile_Write(TalvexString* path, TalvexString* key, TalvexString* password, StoredData* record);
// The record of the file at `path`: null when there is none, and when it cannot be read or
// holds a record the game cannot use (a folder in its place included), after moving it aside
// ("<path>.unreadable", then "<path>.unreadable.1", ...; nothing is ever replaced) with one log
// line giving the reason. Raises System.IO.IOException, naming both causes, when it can be
// neither read nor moved aside.
StoredData* SaveFile_ReadOrSetAside(TalvexString* path, TalvexString* key, TalvexString* password);

// The file's bytes for a record, and the record of a file's bytes (checked as a loaded save is:
// System.IO.InvalidDataException or System.FormatException when it does not fit the game).
TalvexArrayOf<uint8_t>* SaveFile_Pack(TalvexString* key, TalvexString* password, StoredData* record);
StoredData* SaveFile_Unpack(const uint8_t* file, size_t size, TalvexString* key, TalvexString* password);
