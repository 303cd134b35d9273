/*
 * Turns a property name into its integer ID through FastPropertyName.
 */
#include "Runtime/Shaders/Language/PropertyNameLink.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

int Tintforge::InternPropertyName(const char* name)
{
    FastPropertyName property;
    return property.Init(name);
}
