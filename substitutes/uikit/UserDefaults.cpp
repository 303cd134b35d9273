/*
 * Keeps typed settings in memory and mirrors them to a text file: a header line, then one line per
 * key with a type letter, the encoded key and the value. The first access that needs stored values
 * parses the file into m_Values under m_Mutex. Setters change that map and set m_Dirty, and
 * Synchronize later formats the whole map and replaces the file. ParseLine has to accept whatever
 * FormatUserDefaults writes, so a format change touches both. The store the application shares is
 * a pointer with a mutex of its own.
 */
#include "substitutes/uikit/UserDefaults.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
// Compared as a whole line on load: change this text and existing files count as damaged and are
// set aside.
const char kHeader[] = "kyrel-user-defaults 1";

// A string token: a quote, then the bytes with spaces, controls, '%' and DEL as %XX, so that
// a token never holds a separator and the empty string still has a token.
void AppendToken(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '"';
    // Unsigned matters: as signed chars, UTF-8 bytes from 0x80 up would be negative, pass the c <=
    // 0x20 test and index kHex below zero.
    for (unsigned char c : text)
    {
        if (c <= 0x20 || c == '%' || c == 0x7f)
        {
            out += '%';
            // High digit first: '%' is 0x25 and becomes %25, a newline becomes %0A and so cannot
            // end the line early.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += char(c);
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes AppendToken. A lone quote is the empty string; a token without the quote is refused. On
// failure text may hold a partial result, which ParseLine drops.
bool DecodeToken(const std::string& token, std::string& text)
{
    if (token.empty() || token[0] != '"')
        return false;
    text.clear();
    for (size_t i = 1; i < token.size(); i++)
    {
        if (token[i] != '%')
        {
            text += token[i];
            continue;
        }
        // Both digits must be there: in "a%2 (four characters) the '%' sits at 2, and 2 + 2
        // reaches the size, so the token is refused.
        if (i + 2 >= token.size())
            return false;
        const int high = HexDigit(token[i + 1]);
        const int low = HexDigit(token[i + 2]);
        if (high < 0 || low < 0)
            return false;
        text += char(high * 16 + low);
        i += 2;
    }
    // Checked after decoding, because escapes can spell bytes that the raw token does not show,
    // such as %00.
    return IsStorableUserDefaultsText(text);
}

// Keeps empty parts, so a doubled or trailing space changes the part count or leaves an empty
// token, and ParseLine rejects the line instead of guessing.
std::vector<std::string> SplitSpaces(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= line.size())
    {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        parts.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool ParseInteger(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

bool ParseNumber(const std::string& text, double& value)
{
    // strtod would skip leading white space such as a tab, which FormatNumber does not write.
    if (text.empty() || isspace((unsigned char)text[0]))
        return false;
    char* end = nullptr;
    value = strtod(text.c_str(), &end);
    return *end == '\0';
}

std::string FormatNumber(const char* format, double value)
{
    // Ample for the formats used: the longest %.17g result, such as -1.7976931348623157e+308, has
    // 24 characters.
    char buffer[64];
    snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Stores the entry only once the whole line has proved good; a key that comes twice keeps its
// later value.
bool ParseLine(const std::string& line, UserDefaultsMap& values, std::string& error)
{
    const std::vector<std::string> parts = SplitSpaces(line);
    if (parts.size() < 3 || parts[0].size() != 1)
    {
        error = "malformed entry";
        return false;
    }
    std::string key;
    if (!DecodeToken(parts[1], key))
    {
        error = "malformed key";
        return false;
    }
    UserDefaultsValue value;
    // The letter is cast before it is known to be valid; the default case below returns before an
    // unknown type can be stored.
    value.type = UserDefaultsValue::Type(parts[0][0]);
    bool ok = parts.size() == 3;
    switch (parts[0][0])
    {
    case UserDefaultsValue::kInteger:
        ok = ok && ParseInteger(parts[2], value.integer);
        break;
    case UserDefaultsValue::kBoolean:
        ok = ok && (parts[2] == "0" || parts[2] == "1");
        value.integer = parts[2] == "1";
        break;
    case UserDefaultsValue::kFloat:
    case UserDefaultsValue::kDouble:
        ok = ok && ParseNumber(parts[2], value.number);
        // Nine digits read as a double are only near the float that was saved; narrowing restores
        // it. 0.1f is written 0.100000001 and comes back as 0.1f.
        if (ok && value.type == UserDefaultsValue::kFloat)
            value.number = float(value.number);
        break;
    case UserDefaultsValue::kString:
        ok = ok && DecodeToken(parts[2], value.text);
        break;
    case UserDefaultsValue::kStringList:
    {
        int64_t count = 0;
        // For a list, part 2 is the item count: a "langs 2 "en "de has five parts, and 5 - 3
        // matches 2. Negative counts are ruled out before the unsigned cast, which would make them
        // huge.
        ok = ParseInteger(parts[2], count) && count >= 0 && uint64_t(count) == parts.size() - 3;
        for (size_t i = 3; ok && i < parts.size(); i++)
        {
            std::string item;
            ok = DecodeToken(parts[i], item);
            value.list.push_back(item);
        }
        break;
    }
    default:
        error = "unknown value type";
        return false;
    }
    if (!ok)
    {
        error = "malformed value";
        return false;
    }
    values[key] = value;
    return true;
}
} // namespace

bool IsStorableUserDefaultsText(const std::string& text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;)
    {
        const unsigned char c = bytes[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            i++;
            continue;
        }
        int length;
        uint32_t code;
        // The lead byte gives the length and the first payload bits. A stray continuation byte
        // (10xxxxxx) or a lead from 0xF8 up matches no case and is refused.
        if ((c & 0xE0) == 0xC0)
            length = 2, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            length = 3, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            length = 4, code = c & 0x07;
        else
            return false;
        if (i + length > size)
            return false;
        for (int k = 1; k < length; k++)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond the code space are not text.
        static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMinimum is indexed by length. C0 80 decodes to 0 in two bytes, below 0x80, so a NUL
        // cannot slip in under a longer spelling.
        if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The map is ordered by key, so equal contents give equal text. An empty map gives just the header
// line, which ParseUserDefaults accepts.
std::string FormatUserDefaults(const UserDefaultsMap& values)
{
    std::string out = kHeader;
    out += '\n';
    for (const auto& [key, value] : values)
    {
        out += char(value.type);
        out += ' ';
        AppendToken(out, key);
        out += ' ';
        switch (value.type)
        {
        case UserDefaultsValue::kInteger:
            out += std::to_string(value.integer);
            break;
        case UserDefaultsValue::kBoolean:
            out += value.integer != 0 ? '1' : '0';
            break;
        case UserDefaultsValue::kFloat:
            // Nine significant digits for a float, and seventeen for a double below, are enough to
            // read back the same value.
            out += FormatNumber("%.9g", value.number);
            break;
        case UserDefaultsValue::kDouble:
            out += FormatNumber("%.17g", value.number);
            break;
        case UserDefaultsValue::kString:
            AppendToken(out, value.text);
            break;
        case UserDefaultsValue::kStringList:
            out += std::to_string(value.list.size());
            for (const std::string& item : value.list)
            {
                out += ' ';
                AppendToken(out, item);
            }
            break;
        }
        out += '\n';
    }
    return out;
}

bool ParseUserDefaults(const char* data, size_t size, UserDefaultsMap& values, std::string& error)
{
    values.clear();
    const std::string text(data, size);
    size_t start = 0;
    bool first = true;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        // Each line is written with its newline, so a last line without one means the file was cut
        // short, even if what remains would parse.
        if (end == std::string::npos)
        {
            error = "truncated last line";
            values.clear();
            return false;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first)
        {
            first = false;
            if (line != kHeader)
            {
                error = "unknown header";
                return false;
            }
            continue;
        }
        if (!ParseLine(line, values, error))
        {
            values.clear();
            return false;
        }
    }
    if (first)
    {
        error = "empty file";
        return false;
    }
    return true;
}

UserDefaults::UserDefaults(const std::string& path) : m_Path(path)
{
}

// Call with m_Mutex held. m_Loaded is set before reading, so a missing or damaged file is not
// tried again by this store.
void UserDefaults::LoadLocked()
{
    if (m_Loaded)
        return;
    m_Loaded = true;
    m_Values.clear();
    if (m_Path.empty())
        return;
    std::ifstream file(m_Path, std::ios::binary);
    if (!file)
        return; // nothing stored yet
    std::stringstream contents;
    // A file that exists but has no bytes gives an empty string here, which the parser reports as
    // damage; a missing file returned above as a normal first start.
    contents << file.rdbuf();
    const std::string data = contents.str();
    std::string error;
    if (ParseUserDefaults(data.data(), data.size(), m_Values, error))
        return;
    // Kept for inspection, out of the way of the next sync; reads answer their defaults.
    const std::string aside = m_Path + ".damaged";
    // m_Values is empty by now and m_Dirty unchanged, so no new file is written until something is
    // stored.
    std::rename(m_Path.c_str(), aside.c_str());
    const std::string message = "user defaults file " + m_Path + " is damaged (" + error + "); set aside as " + aside;
    // Runs with m_Mutex held, so the handler must not call back into this store.
    ReportAssertionFailure("UserDefaults.cpp", __LINE__, message.c_str());
}

void UserDefaults::Store(const std::string& key, UserDefaultsValue&& entry)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Must come before the write: a load that ran later would clear m_Values and lose this entry.
    LoadLocked();
    m_Values[key] = std::move(entry);
    m_Dirty = true;
}

void UserDefaults::StoreScalar(const std::string& key, UserDefaultsValue::Type type, int64_t integer, double number)
{
    UserDefaultsValue entry;
    entry.type = type;
    entry.integer = integer;
    entry.number = number;
    Store(key, std::move(entry));
}

void UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    StoreScalar(key, UserDefaultsValue::kInteger, value, 0.0);
}

void UserDefaults::SetBoolean(const std::string& key, bool value)
{
    StoreScalar(key, UserDefaultsValue::kBoolean, value ? 1 : 0, 0.0);
}

void UserDefaults::SetFloat(const std::string& key, float value)
{
    StoreScalar(key, UserDefaultsValue::kFloat, 0, value);
}

void UserDefaults::SetDouble(const std::string& key, double value)
{
    StoreScalar(key, UserDefaultsValue::kDouble, 0, value);
}

// Text is checked before Store because DecodeToken refuses the same text on load, and one refused
// line makes the whole file count as damaged.
bool UserDefaults::SetString(const std::string& key, const std::string& value)
{
    if (!IsStorableUserDefaultsText(key) || !IsStorableUserDefaultsText(value))
        return false;
    UserDefaultsValue entry;
    entry.type = UserDefaultsValue::kString;
    entry.text = value;
    Store(key, std::move(entry));
    return true;
}

bool UserDefaults::SetStringList(const std::string& key, const std::vector<std::string>& value)
{
    if (!IsStorableUserDefaultsText(key))
        return false;
    // All items are checked before anything changes, so a bad one leaves the old list whole. An
    // empty list is valid and is written with count 0.
    for (const std::string& item : value)
    {
        if (!IsStorableUserDefaultsText(item))
            return false;
    }
    UserDefaultsValue entry;
    entry.type = UserDefaultsValue::kStringList;
    entry.list = value;
    Store(key, std::move(entry));
    return true;
}

// Removes the stored value only: a registered default for the key answers again afterwards.
void UserDefaults::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadLocked();
    if (m_Values.erase(key) != 0)
        m_Dirty = true;
}

// Copies the value out under the lock and leaves it untouched when returning false. The type is
// not compared, so a stored value of another type still hides the registered default.
bool UserDefaults::Get(const std::string& key, UserDefaultsValue& value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadLocked();
    auto found = m_Values.find(key);
    if (found == m_Values.end())
    {
        found = m_Registered.find(key);
        if (found == m_Registered.end())
            return false;
    }
    value = found->second;
    return true;
}

// Also true for a key that has just a registered default.
bool UserDefaults::HasValue(const std::string& key)
{
    UserDefaultsValue value;
    return Get(key, value);
}

void UserDefaults::RegisterDefault(const std::string& key, const UserDefaultsValue& value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Kept apart from m_Values, the one map Synchronize formats, so no load or dirty mark is
    // needed.
    m_Registered[key] = value;
}

bool UserDefaults::Synchronize()
{
    // Held through the write, so no setter can slip a change in between formatting the map and
    // clearing m_Dirty.
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadLocked();
    if (!m_Dirty || m_Path.empty())
        return true;
    // The folder may not exist yet on a first start.
    const size_t slash = m_Path.rfind('/');
    if (slash != std::string::npos && slash > 0)
    {
        const std::string folder = m_Path.substr(0, slash);
        // Makes each level in turn: for /a/b/c.txt the folder is /a/b, and mkdir gets /a, then
        // /a/b. Results are ignored since existing folders fail too; a real problem shows up in
        // the write below.
        for (size_t at = 1; at <= folder.size(); at++)
        {
            if (at == folder.size() || folder[at] == '/')
                mkdir(folder.substr(0, at).c_str(), 0755);
        }
    }
    const std::string text = FormatUserDefaults(m_Values);
    std::string error;
    if (!WriteFileAtomically(m_Path, text.data(), text.size(), &error))
    {
        const std::string message = "user defaults could not be written: " + error;
        ReportAssertionFailure("UserDefaults.cpp", __LINE__, message.c_str());
        // m_Dirty stays set, so the next Synchronize tries again.
        return false;
    }
    m_Dirty = false;
    return true;
}

namespace
{
// Guards the three variables below, not the contents of a store, which has its own mutex.
std::mutex s_StandardMutex;
// Every store made stays alive to the end: callers may still hold a reference to an old one.
std::vector<std::unique_ptr<UserDefaults>> s_Stores;
// Points into s_Stores; the unique_ptr keeps the object in place when the vector grows.
UserDefaults* s_Standard = nullptr;
bool s_StandardHasPath = false;
} // namespace

UserDefaults& GetStandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(s_StandardMutex);
    if (s_Standard == nullptr)
    {
        s_Stores.push_back(std::make_unique<UserDefaults>(std::string()));
        s_Standard = s_Stores.back().get();
    }
    return *s_Standard;
}

// Nothing moves over from the previous store: its values, unsaved changes and registered defaults
// stay with it. Set the path before registering defaults, and fetch the store again afterwards.
void SetStandardUserDefaultsPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_StandardMutex);
    s_Stores.push_back(std::make_unique<UserDefaults>(path));
    s_Standard = s_Stores.back().get();
    s_StandardHasPath = !path.empty();
}

bool HasStandardUserDefaultsPath()
{
    std::lock_guard<std::mutex> lock(s_StandardMutex);
    return s_StandardHasPath;
}
