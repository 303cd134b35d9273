// KyrelEngine.Texture3D: the class record, its constructor and members by name.
#include "scripting/engine/TextureCompute.h"

namespace KyrelEngine
{
// Only forwards to the engine, which creates the texture behind self. By-name construction and
// Texture3D_New both come through here.
void Texture3D_ctor(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    TalvexICall::KyrelEngine_Texture3D::Internal_Create(self, width, height, depth, format, mipmap);
}

// TalvexNew is given only the class, so the constructor has to be called by hand before the object
// is handed out.
Texture3D* Texture3D_New(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    Texture3D* texture = TalvexNew<Texture3D>(TalvexClassOf<Texture3D>());
    Texture3D_ctor(texture, width, height, depth, format, mipmap);
    return texture;
}

namespace
{
// The by-name forms of the overloads.
void Texture3D_ApplyWith(Texture3D* self, bool updateMipmaps) { Texture3D_Apply(self, updateMipmaps); }
// Names no updateMipmaps value, so the choice stays with the declaration of Texture3D_Apply.
void Texture3D_ApplyDefaults(Texture3D* self) { Texture3D_Apply(self); }
} // namespace

TALVEX_CLASS(Texture3D, Texture, KYREL_ENGINE_IMAGE, "KyrelEngine", "Texture3D", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_CONSTRUCTOR(Texture3D_ctor);
    TALVEX_METHOD("SetPixels", Texture3D_SetPixels, kTalvexMethodPublic);
    // The two "Apply" entries differ only in their parameters.
    TALVEX_METHOD("Apply", Texture3D_ApplyWith, kTalvexMethodPublic);
    TALVEX_METHOD("Apply", Texture3D_ApplyDefaults, kTalvexMethodPublic);
}
} // namespace KyrelEngine
