#pragma once
// The application's folders beside the documents and caches folders of PlatformInfo.h, the
// user's preferred language as the engine's language number, and the mark that keeps a file
// out of backups.
#include <string>
#include <vector>

std::string GetDocumentsDirectory();
// Unless set (the player's -library), the folder "<documents folder>-library" beside the
// documents folder; empty when there is no documents folder.
std::string GetLibraryPath();
void SetLibraryPath(const std::string& path);
std::string GetCachesPath();

// The engine's language number of a language code: only its first two letters count; 40
// (unknown) when no table entry has them.
int LanguageCodeToSystemLanguage(const char* code);
// The first entry of the user defaults' "AppleLanguages", as a language number; looked up once
// per process (40 when the list is missing or empty).
int LookupSystemLanguage();
void ResetSystemLanguageForTests();
// The preferred languages as this system states them: the first of LANGUAGE (a colon list),
// LC_ALL, LC_MESSAGES and LANG that is set and names a language; "nb_NO.UTF-8" becomes
// "nb-NO", and "C" and "POSIX" name none.
std::vector<std::string> PreferredLanguagesFromEnvironment();

// The extended attribute that backups here skip.
extern const char* const kNoBackupAttributeName;
// Sets the attribute on path to the single byte 1; 0 on success, else -1 (errno set).
int SetExcludedFromBackup(const char* path);
