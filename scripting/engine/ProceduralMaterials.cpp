/*
 * Registers the fields of ProceduralPropertyDescription under their script names, all public and
 * with no methods, so a field added to the struct needs its own entry here to be listed.
 */
#include "scripting/engine/ProceduralMaterials.h"

namespace KyrelEngine
{
TALVEX_CLASS(ProceduralPropertyDescription, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ProceduralPropertyDescription", kSealedClass)
{
    TALVEX_FIELD(name, kPublicField);
    TALVEX_FIELD(label, kPublicField);
    TALVEX_FIELD(group, kPublicField);
    TALVEX_FIELD(type, kPublicField);
    TALVEX_FIELD(hasRange, kPublicField);
    TALVEX_FIELD(minimum, kPublicField);
    TALVEX_FIELD(maximum, kPublicField);
    TALVEX_FIELD(step, kPublicField);
    TALVEX_FIELD(enumOptions, kPublicField);
    TALVEX_FIELD(componentLabels, kPublicField);
}
} // namespace KyrelEngine
