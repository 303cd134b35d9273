// KyrelEngine.Graphics, GL, Screen and Resolution: the class records and their members by name.
#include "scripting/engine/Graphics.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
// Builds an identity matrix whose last four values are the position and a 1, so position (2, 3, 4)
// ends the list with 2, 3, 4, 1. The translation belongs there because the matrix is filled column
// by column; putting it in every fourth value instead would not move the mesh. The call picks the
// matrix overload by its argument type, and -1 is the same submesh value that overload has as its
// default.
void Graphics_DrawMeshNow(Mesh* mesh, Vector3 position)
{
    Matrix4x4 matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position.x, position.y, position.z, 1};
    Graphics_DrawMeshNow(mesh, matrix, -1);
}

namespace
{
// The adapters up to the end of this namespace give each overload a single name for the class
// records. Default arguments are not part of a function's type, so the submesh and pass are
// spelled out as parameters here.
void Graphics_DrawMeshNowMatrix(Mesh* mesh, Matrix4x4 matrix, int32_t subMesh) { Graphics_DrawMeshNow(mesh, matrix, subMesh); }
void Graphics_BlitTexture(Texture* source, RenderTexture* destination) { Graphics_Blit(source, destination); }
void Graphics_BlitMaterial(Texture* source, RenderTexture* destination, Material* material, int32_t pass)
{
    Graphics_Blit(source, destination, material, pass);
}
// Takes the arguments by reference, as a managed ref parameter would, and passes on their address.
// The struct stays the caller's and is not copied.
void Graphics_DrawTextureByName(InternalDrawTextureArguments& arguments) { Graphics_DrawTexture(&arguments); }
void Screen_SetResolutionWithRate(int32_t width, int32_t height, bool fullscreen, int32_t rate) { Screen_SetResolution(width, height, fullscreen, rate); }
// Goes through the overload without a rate, which fills in 0 for it.
void Screen_SetResolutionAnyRate(int32_t width, int32_t height, bool fullscreen) { Screen_SetResolution(width, height, fullscreen); }
} // namespace

// All entries are static, so no Graphics object is needed to call them. Under the name DrawMeshNow
// the record has just the matrix form, with the submesh given explicitly.
TALVEX_CLASS(Graphics, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Graphics", kSealedClass)
{
    TALVEX_STATIC_METHOD("DrawMeshNow", Graphics_DrawMeshNowMatrix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawTexture", Graphics_DrawTextureByName, kTalvexMethodPrivate);
    // The two Blit entries are told apart by their parameters: two for the plain copy, four for
    // the one with a material and pass.
    TALVEX_STATIC_METHOD("Blit", Graphics_BlitTexture, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Blit", Graphics_BlitMaterial, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BlitMultiTap", Graphics_BlitMultiTap, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetRenderTarget", Graphics_SetRenderTarget, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ClearRandomWriteTargets", Graphics_ClearRandomWriteTargets, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetRandomWriteTarget", Graphics_SetRandomWriteTarget, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawProceduralIndirect", Graphics_DrawProceduralIndirect, kTalvexMethodPublic);
}
// Functions are entered with their full parameter lists. GL_Clear has a default depth for C++
// callers, but a call made through this record has to supply all four arguments.
TALVEX_CLASS(GL, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GL", kSealedClass)
{
    TALVEX_STATIC_METHOD("Begin", GL_Begin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("End", GL_End, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Vertex3", GL_Vertex3, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TexCoord2", GL_TexCoord2, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("MultiTexCoord2", GL_MultiTexCoord2, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadOrtho", GL_LoadOrtho, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadProjectionMatrix", GL_LoadProjectionMatrix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadIdentity", GL_LoadIdentity, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PushMatrix", GL_PushMatrix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PopMatrix", GL_PopMatrix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetGPUProjectionMatrix", GL_GetGPUProjectionMatrix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Clear", GL_Clear, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ClearWithSkybox", GL_ClearWithSkybox, kTalvexMethodPublic);
}
TALVEX_CLASS(Screen, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Screen", kSealedClass)
{
    // Both forms share one managed name; the first takes four parameters including the refresh
    // rate, the second three.
    TALVEX_STATIC_METHOD("SetResolution", Screen_SetResolutionWithRate, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetResolution", Screen_SetResolutionAnyRate, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_showCursor", Screen_set_showCursor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_lockCursor", Screen_set_lockCursor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_width", Screen_get_width, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_height", Screen_get_height, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_dpi", Screen_get_dpi, kTalvexMethodPublic);
}
// Lists the same nine fields as the struct in Graphics.h, in the same order. A field added,
// removed or moved there needs the same change here, and the engine's reading of the layout has to
// follow too.
TALVEX_VALUE_TYPE_CLASS(InternalDrawTextureArguments, KYREL_ENGINE_IMAGE, "KyrelEngine", "InternalDrawTextureArguments", kValueClass)
{
    TALVEX_FIELD(screenRect, kPublicField);
    TALVEX_FIELD(texture, kPublicField);
    TALVEX_FIELD(sourceRect, kPublicField);
    TALVEX_FIELD(leftBorder, kPublicField);
    TALVEX_FIELD(rightBorder, kPublicField);
    TALVEX_FIELD(topBorder, kPublicField);
    TALVEX_FIELD(bottomBorder, kPublicField);
    TALVEX_FIELD(color, kPublicField);
    TALVEX_FIELD(mat, kPublicField);
}
// The stored fields are hidden, and each has a getter and setter pair as its public face.
TALVEX_VALUE_TYPE_CLASS(Resolution, KYREL_ENGINE_IMAGE, "KyrelEngine", "Resolution", kValueClass)
{
    TALVEX_FIELD(m_Width, kHiddenField);
    TALVEX_FIELD(m_Height, kHiddenField);
    TALVEX_FIELD(m_RefreshRate, kHiddenField);
    TALVEX_METHOD("get_width", Resolution_get_width, kTalvexMethodPublic);
    TALVEX_METHOD("set_width", Resolution_set_width, kTalvexMethodPublic);
    TALVEX_METHOD("get_height", Resolution_get_height, kTalvexMethodPublic);
    TALVEX_METHOD("set_height", Resolution_set_height, kTalvexMethodPublic);
    TALVEX_METHOD("get_refreshRate", Resolution_get_refreshRate, kTalvexMethodPublic);
    TALVEX_METHOD("set_refreshRate", Resolution_set_refreshRate, kTalvexMethodPublic);
}
} // namespace KyrelEngine
