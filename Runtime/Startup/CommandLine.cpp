/*
 * Answers switch queries by scanning the host's argument vector afresh on each call; only the
 * batchmode and automated flags are remembered. Until SetCommandLine has run, no switch is found
 * and the session counts as interactive. The copy buffer shares nothing with the arguments.
 */
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Strings/StringUtility.h"

static int s_ArgumentCount = 0;
static const char* const* s_Arguments = nullptr;
static bool s_BatchMode = false;
static bool s_Automated = false;

// True when argument is "-" followed by name, ASCII case ignored.
static bool IsSwitch(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

void SetCommandLine(int argc, const char* const* argv)
{
    if (argc < 0 || argv == nullptr)
        argc = 0;
    s_ArgumentCount = argc;
    s_Arguments = argc > 0 ? argv : nullptr;
    // HasArgument reads the two statics set just above, so they must be stored first. A second
    // SetCommandLine call recomputes both flags.
    s_BatchMode = HasArgument("batchmode");
    s_Automated = HasArgument("automated");
}

bool HasArgument(const char* name)
{
    if (name == nullptr)
        return false;
    for (int i = 0; i < s_ArgumentCount; ++i)
    {
        if (IsSwitch(s_Arguments[i], name))
            return true;
    }
    return false;
}

std::vector<std::string> GetArgumentValues(const char* name)
{
    std::vector<std::string> values;
    if (name == nullptr)
        return values;
    for (int i = 0; i < s_ArgumentCount; ++i)
    {
        if (!IsSwitch(s_Arguments[i], name))
            continue;
        // Only the first occurrence of the switch counts.
        for (int j = i + 1; j < s_ArgumentCount; ++j)
        {
            const char* value = s_Arguments[j];
            // A negative number ends the list too: "-size 4 -5" yields only "4".
            if (value == nullptr || value[0] == '-')
                break;
            values.push_back(value);
        }
        // Leaves even when no value was collected, so "-size -size 4" yields an empty list.
        break;
    }
    return values;
}

std::string GetFirstArgumentValue(const char* name)
{
    std::vector<std::string> values = GetArgumentValues(name);
    return values.empty() ? std::string() : values[0];
}

bool IsInteractiveSession()
{
    return !s_BatchMode && !s_Automated;
}

// Function-local, so it is built after the runtime start-up and gone before its clean-up.
static std::string& CopyBuffer()
{
    static std::string text;
    return text;
}

std::string GetCopyBuffer()
{
    return CopyBuffer();
}

void SetCopyBuffer(const std::string& text)
{
    CopyBuffer() = text;
}
