/*
 * Resolves render-state values into floats, optionally while a display list is being recorded. A
 * literal is written as it is. A named value is looked up through PropertySheet, becomes zero when
 * absent and, unless it came from the material's own sheet, is also recorded as a patch so that a
 * later play can refresh it. VectorVal either resolves one whole vector or hands each component to
 * FloatVal.
 */
#include "Runtime/Shaders/ShaderValues.h"
#include <cstring>
#include "Runtime/GfxDevice/DisplayListPatches.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace Tintforge
{
namespace
{
// Built-in values live as long as the device: a play reads them through the pointer. Global
// and missing values are looked up by name at each play.
const void* PatchSource(int source, const void* value)
{
    return source == kPropertySourceBuiltin ? value : nullptr;
}
bool NeedsPatch(int source) { return source != kPropertySourceSheet; }
} // namespace

void FloatVal::Evaluate(DisplayListPatchRecorder* recorder, float* destination, const void* streamStart, const PropertySheet* sheet) const
{
    if (IsLiteral())
    {
        *destination = val;
        return;
    }
    int source = kPropertySourceNotFound;
    const float* value = PropertySheet::FindFloat(sheet, nameID, source);
    *destination = value != nullptr ? *value : 0.0f;
    if (recorder != nullptr && NeedsPatch(source))
        recorder->Add(kPatchFloat, nameID, PatchSource(source, value), destination, streamStart);
}

void VectorVal::Evaluate(DisplayListPatchRecorder* recorder, float destination[4], const void* streamStart, const PropertySheet* sheet) const
{
    if (nameID == -1)
    {
        // Components decide separately: three literals and one global property yield a single
        // float patch, at that component's own address.
        for (int i = 0; i < 4; ++i)
            val[i].Evaluate(recorder, destination + i, streamStart, sheet);
        return;
    }
    int source = kPropertySourceNotFound;
    const Vector4f* value = PropertySheet::FindVector(sheet, nameID, source);
    if (value != nullptr)
        memcpy(destination, &value->x, 16);
    else
        memset(destination, 0, 16);
    if (recorder != nullptr && NeedsPatch(source))
        recorder->Add(kPatchVector, nameID, PatchSource(source, value), destination, streamStart);
}
} // namespace Tintforge
