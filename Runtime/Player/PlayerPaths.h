#pragma once
// The folders the player reads and writes, resolved once at start-up and handed on explicitly:
// the data folder ("mainData", the levels, "Managed"), the application folder holding it, and
// the documents, caches and library folders. Every one is absolute, so no file is opened
// against the working directory, whatever it is when the player runs.
#include <string>

struct PlayerPaths
{
    std::string data;
    // The data folder's parent.
    std::string application;
    // Empty: the platform's default folder.
    std::string documents;
    std::string caches;
    std::string library;
};

// The folder made absolute against the process's working directory of this moment; an empty
// folder stays empty. A trailing slash is dropped.
std::string AbsolutePlayerFolder(const std::string& folder);

// The folders given (relative ones against the working directory now), with the application
// folder taken from the data folder.
PlayerPaths ResolvePlayerPaths(const std::string& data, const std::string& documents, const std::string& caches,
                               const std::string& library);

// Hands the documents, caches and library folders that were given to the platform's folder
// queries (GetDocumentsPath and its kin); those left empty keep the platform's defaults.
void ApplyPlayerFolders(const PlayerPaths& paths);

// One player per documents folder: takes the lock of the documents folder now in use (given or
// the platform's). When another player holds it, says so in the log, and from then on this
// process writes nothing into it (FolderLock.h); the lock goes with the process, however it ends.
// False when another player holds it.
bool LockPlayerDocuments();
