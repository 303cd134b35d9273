/*
 * Registers the class; its constructor only forwards to the text asset.
 */
#include "Runtime/Shaders/CGProgram.h"

IMPLEMENT_CLASS(CGProgram)
KYREL_REGISTER_BUILT_CLASS(CGProgram)

CGProgram::CGProgram(MemLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode)
{
}
