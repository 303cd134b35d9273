// KyrelEngine.Graphics, GL and Screen: the class records and their members by name.
#include "scripting/engine/Graphics.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
void Graphics_DrawMeshNow(Mesh* mesh, Vector3 position)
{
    Matrix4x4 matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position.x, position.y, position.z, 1};
    Graphics_DrawMeshNow(mesh, matrix, -1);
}

namespace
{
void Graphics_DrawMeshNowMatrix(Mesh* mesh, Matrix4x4 matrix, int32_t subMesh) { Graphics_DrawMeshNow(mesh, matrix, subMesh); }
void Graphics_BlitTexture(Texture* source, RenderTexture* destination) { Graphics_Blit(source, destination); }
void Graphics_BlitMaterial(Texture* source, RenderTexture* destination, Material* material, int32_t pass)
{
    Graphics_Blit(source, destination, material, pass);
}
} // namespace

TALVEX_CLASS(Graphics, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Graphics", kSealedClass)
{
    TALVEX_STATIC_METHOD("DrawMeshNow", Graphics_DrawMeshNowMatrix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Blit", Graphics_BlitTexture, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Blit", Graphics_BlitMaterial, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BlitMultiTap", Graphics_BlitMultiTap, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetRenderTarget", Graphics_SetRenderTarget, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ClearRandomWriteTargets", Graphics_ClearRandomWriteTargets, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetRandomWriteTarget", Graphics_SetRandomWriteTarget, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawProceduralIndirect", Graphics_DrawProceduralIndirect, kTalvexMethodPublic);
}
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
    TALVEX_STATIC_METHOD("SetResolution", Screen_SetResolution, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_showCursor", Screen_set_showCursor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_lockCursor", Screen_set_lockCursor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_width", Screen_get_width, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_height", Screen_get_height, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_dpi", Screen_get_dpi, kTalvexMethodPublic);
}
} // namespace KyrelEngine
