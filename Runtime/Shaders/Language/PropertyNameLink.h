#pragma once
// The shader language's one way to intern a property name (bracketed references, the global
// fog properties of the default state).
namespace Tintforge
{
int InternPropertyName(const char* name);
}
