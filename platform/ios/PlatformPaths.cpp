/*
 * Works out the library folder, the user's language number and the backup mark on top of
 * PlatformInfo and the player preferences. Locale variables become tags such as "nb-NO", which
 * OpenPlayerPreferences registers under "AppleLanguages"; the language lookup reads that list back
 * from the user defaults and maps its first entry through a table. The result is kept in an
 * atomic, so a later change of the defaults goes unnoticed until the cache is reset. The library
 * override has a mutex of its own.
 */
#include "platform/ios/PlatformPaths.h"
#include <sys/xattr.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/PlayerPrefs.h"
#include "substitutes/uikit/UserDefaults.h"

const char* const kNoBackupAttributeName = "user.kyrel.no-backup";

namespace
{
std::mutex s_LibraryMutex;
std::string s_LibraryOverride;

struct LanguageEntry
{
    const char* code;
    int number;
};
// In the order they are tried; several codes share a number.
const LanguageEntry kLanguages[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
    {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};
// One past the highest number in the table, so it cannot clash with a listed language.
const int kUnknownLanguage = 40;

// -1 means not looked up yet; an unknown language is cached too, as 40.
std::atomic<int> s_SystemLanguage{-1};

// "nb_NO.UTF-8@euro" -> "nb-NO"; empty for the C locale.
std::string LocaleToLanguage(const std::string& locale)
{
    std::string language = locale.substr(0, locale.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return std::string();
    for (char& c : language)
    {
        if (c == '_')
            c = '-';
    }
    return language;
}
} // namespace

std::string GetDocumentsDirectory()
{
    return GetDocumentsPath();
}

std::string GetLibraryPath()
{
    {
        std::lock_guard<std::mutex> lock(s_LibraryMutex);
        if (!s_LibraryOverride.empty())
            return s_LibraryOverride;
    }
    std::string documents = GetDocumentsPath();
    // Trailing slashes go first, so that "/data/docs/" gives "/data/docs-library" and not a folder
    // inside the documents; a bare "/" has no sibling and gives an empty path.
    while (documents.size() > 1 && documents.back() == '/')
        documents.pop_back();
    if (documents.empty() || documents == "/")
        return std::string();
    return documents + "-library";
}

void SetLibraryPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_LibraryMutex);
    s_LibraryOverride = path;
}

std::string GetCachesPath()
{
    return PlatformGetCachesPath();
}

int LanguageCodeToSystemLanguage(const char* code)
{
    if (code == nullptr)
        return kUnknownLanguage;
    for (const LanguageEntry& entry : kLanguages)
    {
        // Comparing two characters lets "zh-Hans" match "zh" and give 6; a one-letter code matches
        // nothing, because its terminator is compared as well.
        if (strncmp(entry.code, code, 2) == 0)
            return entry.number;
    }
    return kUnknownLanguage;
}

int LookupSystemLanguage()
{
    const int cached = s_SystemLanguage.load();
    if (cached != -1)
        return cached;
    // Opening the preferences registers the environment's languages, without which the list could
    // be missing below.
    if (!HasStandardUserDefaultsPath())
        OpenPlayerPreferences();
    int language = kUnknownLanguage;
    UserDefaultsValue languages;
    if (GetStandardUserDefaults().Get("AppleLanguages", languages) && languages.type == UserDefaultsValue::kStringList &&
        !languages.list.empty())
        language = LanguageCodeToSystemLanguage(languages.list[0].c_str());
    s_SystemLanguage.store(language);
    return language;
}

void ResetSystemLanguageForTests()
{
    s_SystemLanguage.store(-1);
}

std::vector<std::string> PreferredLanguagesFromEnvironment()
{
    std::vector<std::string> languages;
    const char* list = getenv("LANGUAGE");
    if (list != nullptr && list[0] != '\0')
    {
        std::string all = list;
        size_t start = 0;
        // The last piece has end == size, so start becomes size + 1 and the loop ends. "de::en"
        // gives "de" and "en", as the empty piece is dropped.
        while (start <= all.size())
        {
            size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string language = LocaleToLanguage(all.substr(start, end - start));
            if (!language.empty())
                languages.push_back(language);
            start = end + 1;
        }
        // A LANGUAGE that names no language, such as "C", falls through to the locale variables.
        if (!languages.empty())
            return languages;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(variable);
        if (value == nullptr || value[0] == '\0')
            continue;
        const std::string language = LocaleToLanguage(value);
        if (!language.empty())
            languages.push_back(language);
        break;
    }
    return languages;
}

int SetExcludedFromBackup(const char* path)
{
    if (path == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    const unsigned char value = 1;
    // Flags of 0 let setxattr create the attribute or replace an existing one, so a path may be
    // marked twice.
    return setxattr(path, kNoBackupAttributeName, &value, 1, 0);
}
