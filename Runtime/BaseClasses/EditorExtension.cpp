/*
 * Supplies the class registration that goes with REGISTER_CLASS in the header.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

IMPLEMENT_CLASS(EditorExtension)
