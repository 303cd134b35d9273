#include "Runtime/Shaders/Language/PropertyNameLink.h"
#include <map>
#include <string>

// Stand-in until the engine's property-name table is merged.
int Tintforge::InternPropertyName(const char* name)
{
    static std::map<std::string, int> names;
    return names.emplace(name, int(names.size())).first->second;
}
