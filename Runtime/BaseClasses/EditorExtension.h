#pragma once
// The common base of game objects, components and named assets. No fields of its own.
#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
    REGISTER_CLASS(EditorExtension, Object, 18);
public:
    EditorExtension(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};
