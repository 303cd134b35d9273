// libFuzzer target: the user-defaults file, which the player reads from the documents folder at
// start. A damaged file is refused with a reason; a sound one must write back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "substitutes/uikit/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UserDefaultsMap values;
    std::string error;
    if (!ParseUserDefaults(reinterpret_cast<const char*>(data), size, values, error))
    {
        if (error.empty() || !values.empty())
            abort();
        return 0;
    }
    // What was read writes and reads back to the same values.
    const std::string text = FormatUserDefaults(values);
    UserDefaultsMap again;
    if (!ParseUserDefaults(text.data(), text.size(), again, error) || FormatUserDefaults(again) != text)
        abort();
    return 0;
}
