/*
 * Collects shader problems in an ordered set: AddError builds an entry and inserts it, operator<
 * both sorts entries and detects duplicates, and HasErrors looks for one that is not a warning.
 */
#include "Runtime/Shaders/ShaderErrors.h"

bool ShaderError::operator<(const ShaderError& other) const
{
    if (warning != other.warning)
        return !warning;
    if (file != other.file)
        return file < other.file;
    if (line != other.line)
        return line < other.line;
    if (platform != other.platform)
        return platform < other.platform;
    return message < other.message;
}

void ShaderErrors::AddError(const char* message, int line, bool warning, bool programError)
{
    ShaderError error;
    error.message = message != nullptr ? message : "";
    error.line = line;
    error.warning = warning;
    error.programError = programError;
    // An equal entry already stored stays, with its own details and programError.
    m_Errors.insert(error);
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
    {
        if (!error.warning)
            return true;
    }
    return false;
}
