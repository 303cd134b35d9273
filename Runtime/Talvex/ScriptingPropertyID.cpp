#include "Runtime/Talvex/ScriptingPropertyID.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Talvex/ScriptingUtility.h"

int32_t ScriptingStringToPropertyID(const ScriptingStringPtr& name)
{
    // Null is "no property": interning the empty text instead would hand out a real ID.
    if (name == nullptr)
        return kPropertyNameNone;
    const EngineString utf8 = ScriptingStringToUtf8(name);
    FastPropertyName property;
    return property.Init(utf8.c_str());
}
