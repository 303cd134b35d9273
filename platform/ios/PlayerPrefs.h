#pragma once
// The player preferences over the application's user defaults. A value keeps the type it was
// written with; a read of another type answers the caller's default. Keys are stored with
// every '@' turned into '_', so the two spellings name one value.
#include <cstdint>
#include <string>

namespace PlayerPrefs
{
std::string KeyToStoreKey(const std::string& key);

bool SetInt(const std::string& key, int32_t value);
bool SetFloat(const std::string& key, float value);
// False, and the old value stays, when the store cannot take the text (not UTF-8).
bool SetString(const std::string& key, const std::string& value);
int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
float GetFloat(const std::string& key, float defaultValue = 0.0f);
std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
// Writes the preferences file (temporary file, then rename).
void Sync();

// The stored type, for the script bindings' typed reads.
enum Kind { kNone, kInt, kFloat, kString };
Kind GetKind(const std::string& key);
} // namespace PlayerPrefs

// Points the user defaults at the preferences file in the documents folder and registers the
// system language list; called once the documents folder is known (again after it changes).
void OpenPlayerPreferences();
// The preferences file of a documents folder.
std::string PlayerPreferencesFilePath(const std::string& documentsFolder);
