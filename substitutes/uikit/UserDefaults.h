#pragma once
// The application's user defaults: typed values by key, kept in one file. A value keeps the
// type it was written with (integer, boolean, float, double, string or a list of strings);
// readers ask for the type they expect. Sync writes the whole store atomically (a temporary
// file of its own beside the real one, flushed and renamed over), so neither a crash nor a
// second writer leaves half a file or makes a save fail. Registered defaults
// (the system language list, for one) answer reads when the key holds no value of its own and
// are never written.
//
// Safe to use from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct UserDefaultsValue
{
    // The type letters of the file.
    enum Type : char
    {
        kInteger = 'i',
        kBoolean = 'b',
        kFloat = 'f',
        kDouble = 'd',
        kString = 's',
        kStringList = 'a',
    };
    Type type = kInteger;
    int64_t integer = 0; // integer and boolean
    double number = 0.0; // float and double
    std::string text;
    std::vector<std::string> list;
};

typedef std::map<std::string, UserDefaultsValue> UserDefaultsMap;

// The file's text form, for the store and its fuzz target. Parse answers false with the reason
// in error on any damage (values is then left empty).
std::string FormatUserDefaults(const UserDefaultsMap& values);
bool ParseUserDefaults(const char* data, size_t size, UserDefaultsMap& values, std::string& error);
// Strings the file takes: valid UTF-8 without NUL bytes.
bool IsStorableUserDefaultsText(const std::string& text);

class UserDefaults
{
public:
    // An empty path keeps the store in memory only.
    explicit UserDefaults(const std::string& path);

    const std::string& GetPath() const { return m_Path; }

    void SetInteger(const std::string& key, int64_t value);
    void SetBoolean(const std::string& key, bool value);
    void SetFloat(const std::string& key, float value);
    void SetDouble(const std::string& key, double value);
    // False, and the old value stays, for text the file cannot take.
    bool SetString(const std::string& key, const std::string& value);
    bool SetStringList(const std::string& key, const std::vector<std::string>& value);
    void Remove(const std::string& key);

    // The value under key (the registered default when the key holds none); false when none.
    bool Get(const std::string& key, UserDefaultsValue& value);
    bool HasValue(const std::string& key);

    // Defaults that answer for missing keys; never written to the file.
    void RegisterDefault(const std::string& key, const UserDefaultsValue& value);

    // Writes the store when it changed since the last load or sync. False when the file could
    // not be written (reported through the assertion handler); the values stay in memory.
    bool Synchronize();

private:
    void LoadLocked();
    // Sets the key's value (loading the file first) and marks the store changed.
    void Store(const std::string& key, UserDefaultsValue&& entry);
    void StoreScalar(const std::string& key, UserDefaultsValue::Type type, int64_t integer, double number);

    std::mutex m_Mutex;
    std::string m_Path;
    bool m_Loaded = false;
    bool m_Dirty = false;
    UserDefaultsMap m_Values;
    UserDefaultsMap m_Registered;
};

// The store of the application, at the file set below (memory only until one is set).
UserDefaults& GetStandardUserDefaults();
// Points the standard store at another file (the next access reads it); for the player's
// start-up and tests. An empty path gives a memory-only store.
void SetStandardUserDefaultsPath(const std::string& path);
bool HasStandardUserDefaultsPath();
