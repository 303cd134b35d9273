/*
 * Maps typed preference calls onto the shared user defaults store. Each call converts its key and
 * reaches the store through one accessor, which opens the preferences file if no path has been
 * set, so the calls also work before start-up has done so. Setters change the store, and Sync asks
 * it to write itself out. Getters check the stored type first and convert only between close
 * kinds.
 */
#include "platform/ios/PlayerPrefs.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/PlatformPaths.h"
#include "substitutes/uikit/UserDefaults.h"

namespace
{
// The standard store, opened at the documents folder on first use when start-up has not.
UserDefaults& Store()
{
    if (!HasStandardUserDefaultsPath())
        OpenPlayerPreferences();
    return GetStandardUserDefaults();
}
} // namespace

std::string PlayerPreferencesFilePath(const std::string& documentsFolder)
{
    // An empty folder must give an empty path, or the file would land in "/Preferences" at the
    // root.
    if (documentsFolder.empty())
        return std::string();
    return documentsFolder + "/Preferences/player-preferences";
}

void OpenPlayerPreferences()
{
    SetStandardUserDefaultsPath(PlayerPreferencesFilePath(GetDocumentsPath()));
    // Gives LookupSystemLanguage a language list taken from the environment.
    UserDefaultsValue languages;
    languages.type = UserDefaultsValue::kStringList;
    languages.list = PreferredLanguagesFromEnvironment();
    GetStandardUserDefaults().RegisterDefault("AppleLanguages", languages);
}

namespace PlayerPrefs
{
std::string KeyToStoreKey(const std::string& key)
{
    std::string converted = key;
    for (char& c : converted)
    {
        if (c == '@')
            c = '_';
    }
    return converted;
}

bool SetInt(const std::string& key, int32_t value)
{
    Store().SetInteger(KeyToStoreKey(key), value);
    return true;
}

bool SetFloat(const std::string& key, float value)
{
    Store().SetFloat(KeyToStoreKey(key), value);
    return true;
}

bool SetString(const std::string& key, const std::string& value)
{
    return Store().SetString(KeyToStoreKey(key), value);
}

Kind GetKind(const std::string& key)
{
    UserDefaultsValue value;
    if (!Store().Get(KeyToStoreKey(key), value))
        return kNone;
    // Grouped as GetInt and GetFloat accept them, so the kind reported here tells which getter
    // will return the value; a string list, for one, counts as none.
    switch (value.type)
    {
    case UserDefaultsValue::kInteger:
    case UserDefaultsValue::kBoolean:
        return kInt;
    case UserDefaultsValue::kFloat:
    case UserDefaultsValue::kDouble:
        return kFloat;
    case UserDefaultsValue::kString:
        return kString;
    default:
        return kNone;
    }
}

int32_t GetInt(const std::string& key, int32_t defaultValue)
{
    UserDefaultsValue value;
    if (!Store().Get(KeyToStoreKey(key), value))
        return defaultValue;
    // A stored float of 1.5 is not cut to 1 but gives the default, while a boolean is read through
    // its integer field.
    if (value.type != UserDefaultsValue::kInteger && value.type != UserDefaultsValue::kBoolean)
        return defaultValue;
    return int32_t(value.integer);
}

float GetFloat(const std::string& key, float defaultValue)
{
    UserDefaultsValue value;
    if (!Store().Get(KeyToStoreKey(key), value))
        return defaultValue;
    if (value.type != UserDefaultsValue::kFloat && value.type != UserDefaultsValue::kDouble)
        return defaultValue;
    // A stored double is narrowed, so digits beyond float precision are lost.
    return float(value.number);
}

std::string GetString(const std::string& key, const std::string& defaultValue)
{
    UserDefaultsValue value;
    if (!Store().Get(KeyToStoreKey(key), value) || value.type != UserDefaultsValue::kString)
        return defaultValue;
    return value.text;
}

bool HasKey(const std::string& key)
{
    return Store().HasValue(KeyToStoreKey(key));
}

void DeleteKey(const std::string& key)
{
    Store().Remove(KeyToStoreKey(key));
}

void Sync()
{
    Store().Synchronize();
}
} // namespace PlayerPrefs
