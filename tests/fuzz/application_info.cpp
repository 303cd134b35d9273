// libFuzzer target: the application's info file ("key = value" lines, lists separated by
// commas), which the host reads from the bundle at launch. Every query must answer for any
// text; errors are lines of text, never a crash.
#include <cstdint>
#include <string>
#include <vector>
#include "substitutes/uikit/ApplicationInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ApplicationInfo info;
    std::vector<std::string> errors;
    info.Parse(text, &errors);
    // The keys the host asks for, and one taken from the input itself.
    static const char* const kKeys[] = {"UIStatusBarHidden", "UIStatusBarStyle", "Kyrel_LoadingActivityIndicatorStyle",
                                        "UILaunchStoryboardName", "UISupportedInterfaceOrientations", "CFBundleVersion"};
    for (const char* key : kKeys)
    {
        info.GetBool(key, true);
        info.GetInt(key, -1);
        info.GetList(key);
    }
    const size_t equals = text.find('=');
    if (equals != std::string::npos)
        info.GetList(text.substr(0, equals));
    return 0;
}
