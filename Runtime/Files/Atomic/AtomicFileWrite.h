#pragma once
// The one way to write a file that must not be lost (preferences, identifiers, caches a later
// run reads, screen shots).
#include <cstddef>
#include <string>

// Replaces the file at `path` with `size` bytes so that a reader, a crash or a second writer
// sees either the whole previous file or the whole new one: the bytes go to a temporary file
// of a unique name in the same folder, which is flushed to the disk and renamed over `path`,
// and then the folder is flushed so that the rename survives too. The new file gets the mode a
// plain create would give it. On failure the previous file stays as it was, the temporary file
// is removed and `error` (when given) says what failed, naming the path and the cause. A path in
// a folder another process holds (FolderLock.h) is refused before anything is written. Temporary
// files that earlier writes of the same path left behind (a writer killed part way) are removed
// first.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);

// A temporary file older than this, whose writer holds no lock on it, counts as left behind even
// while a process of its writer's number runs (numbers are used again).
constexpr long kAbandonedTemporarySeconds = 600;
