// KyrelEngine.Material's constructors.
#include "scripting/engine/Material.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
void Material_ctor(Material* self, Shader* shader)
{
    MaterialCalls::Internal_CreateWithShader(self, shader);
}

void Material_ctor(Material* self, Material* source)
{
    MaterialCalls::Internal_CreateWithMaterial(self, source);
}

Material* Material_New(Shader* shader)
{
    Material* material = TalvexNew<Material>(TalvexClassOf<Material>());
    Material_ctor(material, shader);
    return material;
}

Material* Material_New(Material* source)
{
    Material* material = TalvexNew<Material>(TalvexClassOf<Material>());
    Material_ctor(material, source);
    return material;
}
} // namespace KyrelEngine
