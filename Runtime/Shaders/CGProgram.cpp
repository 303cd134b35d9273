#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/BaseClasses/PlaceholderObject.h"

IMPLEMENT_CLASS(CGProgram)
KYREL_REPLACE_PLACEHOLDER_CLASS(CGProgram)

CGProgram::CGProgram(MemLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode)
{
}
