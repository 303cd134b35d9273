#pragma once
// The application's info file, in place of a property list: one "key = value" a line, blank
// lines and lines starting with "#" ignored, a list value written as items separated by
// commas. The main bundle is the folder that holds the file and the application's resources.
#include <map>
#include <string>
#include <vector>

class ApplicationInfo
{
public:
    // Replaces the entries with those of text. A line without "=" or with an empty key is
    // skipped and described in errors (one line each, with its line number); the rest is kept.
    void Parse(const std::string& text, std::vector<std::string>* errors);
    // False when the file cannot be read (the entries are then empty).
    bool Load(const std::string& path, std::vector<std::string>* errors);

    bool Has(const std::string& key) const;
    // The value, or fallback when the key is absent.
    std::string GetString(const std::string& key, const std::string& fallback = std::string()) const;
    // "YES", "true" or a non-zero number count as true; a missing key gives fallback.
    bool GetBool(const std::string& key, bool fallback) const;
    // The leading integer of the value (0 when none), or fallback when the key is absent.
    int GetInt(const std::string& key, int fallback) const;
    // The comma-separated items, each trimmed; empty items dropped.
    std::vector<std::string> GetList(const std::string& key) const;

    size_t GetCount() const { return m_Entries.size(); }
    void Set(const std::string& key, const std::string& value) { m_Entries[key] = value; }
    void Clear() { m_Entries.clear(); }

private:
    std::map<std::string, std::string> m_Entries;
};

// The info file's name in the main bundle.
extern const char* const kApplicationInfoFileName;

// The main bundle: its folder, its info (loaded from kApplicationInfoFileName there by
// SetMainBundlePath) and its resources.
void SetMainBundlePath(const std::string& path);
const std::string& GetMainBundlePath();
ApplicationInfo& GetMainBundleInfo();
// "<bundle>/<name>.<type>" when that file exists, else empty.
std::string PathForResource(const std::string& name, const std::string& type);
