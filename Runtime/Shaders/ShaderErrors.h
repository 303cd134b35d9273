#pragma once
// The problems of one shader parse and build, errors before warnings, without duplicates.
// The caller owns the set, passes it in and reads it afterwards; errors stop a build,
// warnings do not.
#include <set>
#include "Runtime/Memory/STLAllocator.h"

struct ShaderError
{
    EngineString message;
    EngineString details;  // "" from the shader parser and build
    EngineString file;     // "" from the shader parser and build
    int platform = -1;     // -1: not platform-specific
    int line = 0;          // 0 or -1 when not tied to a line
    bool warning = false;
    bool programError = false;

    // Errors first, then by file, line, platform and message. Equal in all five is the same entry.
    bool operator<(const ShaderError& other) const;
};

class ShaderErrors
{
public:
    typedef std::set<ShaderError> ErrorSet;

    void AddError(const char* message, int line, bool warning, bool programError = false);
    void AddError(const ShaderError& error) { m_Errors.insert(error); }
    bool HasErrors() const;
    void Clear() { m_Errors.clear(); }
    bool IsEmpty() const { return m_Errors.empty(); }
    size_t GetCount() const { return m_Errors.size(); }
    const ErrorSet& GetErrors() const { return m_Errors; }

private:
    ErrorSet m_Errors;
};
