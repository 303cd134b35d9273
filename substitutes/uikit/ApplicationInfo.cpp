/*
 * Turns "key = value" text into a map of strings and converts a value to a bool, a number or a
 * list only when a getter asks for it, so a badly typed value is not noticed at load.
 * SetMainBundlePath fills one process-wide instance from the bundle folder and must run before
 * PathForResource can find anything. That shared state is used without a lock.
 */
#include "substitutes/uikit/ApplicationInfo.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

const char* const kApplicationInfoFileName = "Info.txt";

namespace
{
// Line feeds are not trimmed because Parse has already split on them; dropping "\r" makes files
// with CRLF endings give the same keys and values.
std::string TrimmedText(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

std::string s_MainBundlePath;
ApplicationInfo s_MainBundleInfo;
} // namespace

void ApplicationInfo::Parse(const std::string& text, std::vector<std::string>* errors)
{
    m_Entries.clear();
    size_t start = 0;
    int lineNumber = 0;
    // With "a=1\n" the start reaches the size, 4, and one more turn sees an empty line, which is
    // skipped; the start then becomes 5 and the loop ends.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        const std::string line = TrimmedText(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? std::string() : TrimmedText(line.substr(0, equals));
        if (key.empty())
        {
            if (errors != nullptr)
                errors->push_back("line " + std::to_string(lineNumber) + ": expected \"key = value\"");
            continue;
        }
        // Only the first "=" splits, so "k = a=b" stores "a=b" under "k". A later line with the
        // same key replaces the earlier value.
        m_Entries[key] = TrimmedText(line.substr(equals + 1));
    }
}

bool ApplicationInfo::Load(const std::string& path, std::vector<std::string>* errors)
{
    m_Entries.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    Parse(text.str(), errors);
    return true;
}

bool ApplicationInfo::Has(const std::string& key) const
{
    return m_Entries.count(key) != 0;
}

std::string ApplicationInfo::GetString(const std::string& key, const std::string& fallback) const
{
    auto it = m_Entries.find(key);
    return it != m_Entries.end() ? it->second : fallback;
}

bool ApplicationInfo::GetBool(const std::string& key, bool fallback) const
{
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return fallback;
    const std::string& value = it->second;
    // The words match by exact case; other text goes to strtol, so "no" reads as 0 and gives
    // false, not the fallback.
    if (value == "YES" || value == "true" || value == "yes")
        return true;
    return strtol(value.c_str(), nullptr, 10) != 0;
}

int ApplicationInfo::GetInt(const std::string& key, int fallback) const
{
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return fallback;
    const long value = strtol(it->second.c_str(), nullptr, 10);
    // Where long has 64 bits, the value is clamped before the cast: "3000000000" gives 2147483647.
    if (value > 2147483647L)
        return 2147483647;
    if (value < -2147483647L - 1)
        return -2147483647 - 1;
    return int(value);
}

std::vector<std::string> ApplicationInfo::GetList(const std::string& key) const
{
    std::vector<std::string> items;
    const std::string value = GetString(key);
    size_t start = 0;
    while (start <= value.size())
    {
        size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        // "a, b,,c" gives "a", "b" and "c": the empty piece between the two commas is dropped
        // after trimming.
        std::string item = TrimmedText(value.substr(start, end - start));
        if (!item.empty())
            items.push_back(item);
        start = end + 1;
    }
    return items;
}

void SetMainBundlePath(const std::string& path)
{
    s_MainBundlePath = path;
    std::vector<std::string> errors;
    s_MainBundleInfo.Load(path + "/" + kApplicationInfoFileName, &errors);
    for (const std::string& error : errors)
        fprintf(stdout, "%s %s\n", kApplicationInfoFileName, error.c_str());
}

const std::string& GetMainBundlePath()
{
    return s_MainBundlePath;
}

ApplicationInfo& GetMainBundleInfo()
{
    return s_MainBundleInfo;
}

std::string PathForResource(const std::string& name, const std::string& type)
{
    if (s_MainBundlePath.empty() || name.empty())
        return std::string();
    std::string path = s_MainBundlePath + "/" + name;
    if (!type.empty())
        path += "." + type;
    struct stat info;
    // A folder of that name does not count, only a regular file or a link to one.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    return path;
}
