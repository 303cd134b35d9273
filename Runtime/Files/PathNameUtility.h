#pragma once
// Path texts: joining, splitting and cleaning paths with "/" as the only separator. Pure
// text functions; nothing here touches the file system.
#include <cstddef>
#include <string_view>
#include "Runtime/Memory/STLAllocator.h"

// a and b with exactly one "/" between them; an empty a gives b, an empty b gives a.
EngineString AppendPathName(std::string_view a, std::string_view b);
// path + "." + extension; an empty extension leaves the path as it is.
EngineString AppendPathNameExtension(std::string_view path, std::string_view extension);
// The text after the last "." of the last component; empty when that component has none.
EngineString GetPathNameExtension(std::string_view path);
// The path without the extension of its last component.
EngineString DeletePathNameExtension(std::string_view path);
// The text after the last "/" (the whole path when there is none).
EngineString GetLastPathNameComponent(std::string_view path);
// The text before the last "/"; empty when there is none.
EngineString DeleteLastPathNameComponent(std::string_view path);

// The pieces between separators, empty pieces left out.
EngineVector<EngineString> SplitString(const char* characters, size_t length, char separator);

void ConvertBackslashesToSlashes(EngineString& path);

// Turns a path in the other platform's forms into a rooted "/" path: backslashes become
// slashes; "//?/" (and "//?/UNC/"), "//./" and "//server/share" prefixes and a drive
// letter are removed. "C:\a\b" gives "/a/b", "//server/share/a" gives "/a".
EngineString StripPathPrefixes(std::string_view path);

enum NormalizePathFlags
{
    kNormalizePathDefault = 0,
    // Make the result relative: no leading "/", and ".." that would climb above the start
    // is dropped.
    kNormalizePathRelative = 1,
};
// StripPathPrefixes, then removes empty and "." components and resolves ".." against the
// component before it. A ".." with nothing before it (or only other ".." before it) is
// kept, unless kNormalizePathRelative is set. A trailing "/" is kept; a path that cleans
// up to nothing gives the empty text ("/" included).
EngineString NormalizePath(std::string_view path, int flags);

// True when folder is a prefix of path under ASCII case-insensitive comparison and the
// match ends at a component boundary ("Assets/Sprites" is not a folder of
// "Assets/Sprites2/a.png").
bool PathStartsWithFolder(std::string_view path, std::string_view folder);
