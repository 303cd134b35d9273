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
// is removed and `error` (when given) says what failed, naming the path and the cause.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);
