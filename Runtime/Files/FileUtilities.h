#pragma once
// Whole-file and directory operations, and the one process-wide current directory against
// which relative paths are resolved (start-up sets it to the data folder). Paths use "/".
#include <cstdint>
#include <set>
#include <string_view>
#include "Runtime/Memory/STLAllocator.h"

// Sorted by byte-wise comparison.
using PathSet = std::set<EngineString, std::less<EngineString>, STLAllocator<EngineString, kMemFile>>;

// Size in bytes; 0 when the path is no regular file that can be opened for reading.
int64_t GetFileLength(std::string_view path);
// True when the file holds at least length bytes and the first length bytes were read.
bool ReadFromFile(std::string_view path, void* buffer, int length);
// The whole file into text; false (text emptied on a short read) when it cannot be read.
bool ReadStringFromFile(EngineString* text, std::string_view path);
// Creates or truncates the file and writes the bytes; false when either fails.
bool WriteBytesToFile(const void* data, int length, std::string_view path);

bool IsFileCreated(std::string_view path);
bool IsDirectoryCreated(std::string_view path);
// False when a regular file is in the way, true when the directory exists or was made
// (permissions 0755). Parent folders are not created.
bool CreateDirectory(std::string_view path);
// Adds path joined with each entry name, leaving out ".", "..", hidden names (starting
// with "."), "cvs" in any case, names ending in "~" and names ending in ".tmp" in any
// case. False when the folder cannot be opened. Not recursive.
bool ListDirectory(std::string_view path, PathSet& entries);
// True when another holder has the file locked (an exclusive advisory lock cannot be
// taken), or, for a directory, when any file inside is in use.
bool IsFileInUse(std::string_view path);
// Removes a file, a symbolic link or a directory with everything in it (links are not
// followed). Stops at the first failure and returns false.
bool DeleteFileOrDirectory(std::string_view path);
// The paths are used as given, not made absolute.
bool RenameFile(std::string_view from, std::string_view to);

// A path starting with "/" as it is; any other joined to the current directory.
EngineString PathToAbsolutePath(std::string_view path);
// Written at start-up and shutdown only; not guarded for concurrent change.
void SetCurrentDirectory(std::string_view path);
void ResetCurrentDirectory();
