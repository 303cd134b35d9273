/*
 * Paths are joined, cut and cleaned by scanning for "/", mostly into new strings. Cleaning is a
 * chain: NormalizePath calls StripPathPrefixes, which turns backslashes into slashes before it
 * looks for prefixes, and then splits, resolves and rejoins the components. The joining and
 * cutting functions do no such conversion, so they expect paths that already use "/".
 */
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Strings/StringUtility.h"

static EngineString MakeString(std::string_view text)
{
    return EngineString(text.data(), text.size());
}

EngineString AppendPathName(std::string_view a, std::string_view b)
{
    if (a.empty())
        return MakeString(b);
    if (b.empty())
        return MakeString(a);

    bool aEndsWithSlash = a.back() == '/';
    bool bStartsWithSlash = b.front() == '/';
    // With a slash on both sides one is dropped: "a/" and "/b" give "a/b".
    if (aEndsWithSlash && bStartsWithSlash)
        b.remove_prefix(1);

    EngineString result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a.data(), a.size());
    if (!aEndsWithSlash && !bStartsWithSlash)
        result += '/';
    result.append(b.data(), b.size());
    return result;
}

EngineString AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    EngineString result = MakeString(path);
    if (extension.empty())
        return result;
    result += '.';
    result.append(extension.data(), extension.size());
    return result;
}

EngineString GetPathNameExtension(std::string_view path)
{
    // Searching for either character finds whichever comes last. If that is a slash, any dot
    // belongs to a folder name: "a.b/c" has no extension, while "a/b.tar.gz" gives "gz".
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] == '/')
        return EngineString();
    return MakeString(path.substr(dot + 1));
}

EngineString DeletePathNameExtension(std::string_view path)
{
    // Same search as in GetPathNameExtension, so the two agree on where an extension starts:
    // "a/b.tar.gz" becomes "a/b.tar" and "a.b/c" stays whole.
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] == '/')
        return MakeString(path);
    return MakeString(path.substr(0, dot));
}

EngineString GetLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return MakeString(path);
    // A path ending in "/" has an empty last component.
    return MakeString(path.substr(slash + 1));
}

EngineString DeleteLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return EngineString();
    // "a/b" gives "a", "a/b/" gives "a/b", and "/a" gives the empty text because its only slash is
    // cut too.
    return MakeString(path.substr(0, slash));
}

EngineVector<EngineString> SplitString(const char* characters, size_t length, char separator)
{
    EngineVector<EngineString> parts;
    if (characters == nullptr)
        return parts;
    size_t start = 0;
    // The loop runs one step past the text so that its end closes the last piece like a separator;
    // the index test comes first, so characters[length] is not read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || characters[i] == separator)
        {
            if (i > start)
                parts.emplace_back(characters + start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

void ConvertBackslashesToSlashes(EngineString& path)
{
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
}

// Removes everything before the count-th "/" found at or after start; the "/" stays first.
// With fewer "/" the removal stops at the last one found; with none nothing is removed.
static void SkipPathSegments(EngineString& path, size_t start, int count)
{
    // npos means no slash was found yet; otherwise this is the last one found, and it becomes the
    // first character of the result.
    size_t cut = EngineString::npos;
    size_t from = start;
    for (int i = 0; i < count; ++i)
    {
        size_t slash = path.find('/', from);
        if (slash == EngineString::npos)
            break;
        cut = slash;
        from = slash + 1;
    }
    if (cut != EngineString::npos)
        path.erase(0, cut);
}

static bool StartsWith(const EngineString& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix.data(), prefix.size()) == 0;
}

EngineString StripPathPrefixes(std::string_view path)
{
    EngineString result = MakeString(path);
    ConvertBackslashesToSlashes(result);

    if (StartsWith(result, "//?/"))
    {
        // The start offsets step over the prefix and at least one character of the name behind it.
        // "//?/C:/a" searches from 5, finds the slash at 6 and gives "/a";
        // "//?/UNC/server/share/a" searches from 9 and passes two slashes, also giving "/a".
        bool unc = result.compare(4, 4, "UNC/") == 0;
        bool hasDrive = result.find(':', 4) != EngineString::npos;
        SkipPathSegments(result, unc ? 9 : 5, hasDrive ? 1 : 2);
    }
    if (StartsWith(result, "//./"))
        SkipPathSegments(result, 5, 1);
    // In "//server/share/a" the search from 3 finds the slashes at 8 and 14, and the cut at 14
    // leaves "/a".
    if (StartsWith(result, "//"))
        SkipPathSegments(result, 3, 2);

    // Everything up to the first colon goes, so "C:/a" gives "/a" and "C:a" gives "a".
    size_t colon = result.find(':');
    if (colon != EngineString::npos)
        result.erase(0, colon + 1);
    return result;
}

EngineString NormalizePath(std::string_view path, int flags)
{
    EngineString cleaned = StripPathPrefixes(path);
    // The search resumes at the same position, so longer runs collapse too: "a///b" becomes
    // "a//b", then "a/b". This has to follow StripPathPrefixes, which recognises its prefixes by
    // the double slash.
    for (size_t pos = cleaned.find("//"); pos != EngineString::npos; pos = cleaned.find("//", pos))
        cleaned.erase(pos, 1);
    if (cleaned.empty())
        return cleaned;

    const bool relative = (flags & kNormalizePathRelative) != 0;
    // Both slashes are noted now because SplitString drops the empty pieces that would show them.
    const bool leadingSlash = cleaned.front() == '/';
    const bool trailingSlash = cleaned.back() == '/';

    EngineVector<EngineString> parts = SplitString(cleaned.data(), cleaned.size(), '/');
    EngineVector<EngineString> kept;
    kept.reserve(parts.size());
    // kept works as a stack: "/a/./b/../c/" pushes a and b, pops b, pushes c, and is rebuilt as
    // "/a/c/", or as "a/c/" with the relative flag.
    for (EngineString& part : parts)
    {
        if (part == ".")
            continue;
        if (part == "..")
        {
            // A ".." with nothing to climb out of stays (unless asked for a relative path);
            // one after another kept ".." must stay too, or "../../x" would become "x".
            if (kept.empty() || kept.back() == "..")
            {
                if (!relative)
                    kept.push_back(part);
            }
            else
            {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(part);
    }

    EngineString result;
    if (kept.empty())
        return result;
    if (leadingSlash && !relative)
        result += '/';
    for (const EngineString& part : kept)
    {
        result += part;
        result += '/';
    }
    // Each component was written with a slash behind it, so the last one goes unless the input
    // ended in one.
    if (!trailingSlash)
        result.pop_back();
    return result;
}

bool PathStartsWithFolder(std::string_view path, std::string_view folder)
{
    if (folder.size() > path.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
    {
        if (ToLower(path[i]) != ToLower(folder[i]))
            return false;
    }
    // The order of the tests matters: the empty and equal-length cases must be settled before
    // path[folder.size()] and folder.back() are read. A folder written as "Assets/" matches
    // "Assets/a" through the last test.
    return folder.empty() || folder.size() == path.size() || path[folder.size()] == '/' || folder.back() == '/';
}
