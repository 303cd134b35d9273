/*
 * Draws one textured quad in three ways: through a renderer, as immediate-mode vertices and as a
 * mesh drawn directly. Start builds the mesh, texture and material once and hands them to a new
 * game object; OnPostRender reuses the same mesh and material after the camera has rendered. The
 * registration at the end exposes the fields and both methods to the runtime by name, which is how
 * the two callbacks are found.
 */
#include "tests/scripting/engine/RenderingPixels/QuadPainter.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include <initializer_list>

namespace
{
// Texture and filter constants as scripts name them.
constexpr int32_t kQuadPainterRGBA32 = 4;
constexpr int32_t kQuadPainterPointFilter = 0;
constexpr int32_t kQuadPainterClampWrap = 1;

// Builds a script array from a braced list, in the list's order, so that mesh and texture data can
// be written inline.
template<class E>
TalvexArrayOf<E>* QuadPainter_ArrayOf(std::initializer_list<E> values)
{
    TalvexArrayOf<E>* array = TalvexArrayNewOf<E>(intptr_t(values.size()));
    int32_t index = 0;
    for (const E& value : values)
        TalvexArraySet(array, index++, value);
    return array;
}

void QuadPainter_Start(QuadPainter* self)
{
    using namespace KyrelEngine;
    const float s = self->size;
    self->mesh = Mesh_New();
    Mesh_set_vertices(self->mesh, QuadPainter_ArrayOf<Vector3>({{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {s, s, 0}}));
    const Color32 white{255, 255, 255, 255};
    // White vertex colours leave the texture's colours unchanged, because the sprite shader
    // multiplies the two.
    Mesh_set_colors32(self->mesh, QuadPainter_ArrayOf<Color32>({white, white, white, white}));
    Mesh_set_uv(self->mesh, QuadPainter_ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    // Two triangles sharing the edge between vertices 1 and 2, both clockwise when seen from -z,
    // the side the camera looks from.
    Mesh_set_triangles(self->mesh, QuadPainter_ArrayOf<int32_t>({0, 2, 1, 2, 3, 1}));

    self->texture = Texture2D_New(2, 2, kQuadPainterRGBA32, false);
    // With point filtering each texel fills a flat quarter of the quad, with no blending between
    // the colours.
    Texture_set_filterMode(self->texture, kQuadPainterPointFilter);
    Texture_set_wrapMode(self->texture, kQuadPainterClampWrap);
    // Row by row from the bottom left: index 2, blue, is the upper left texel and shows at uv
    // (0.25, 0.75).
    Texture2D_SetPixels(self->texture, QuadPainter_ArrayOf<Color>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}));
    // SetPixels changes only the copy in main memory; Apply uploads it to the graphics device.
    Texture2D_Apply(self->texture, false, false);

    self->material = Material_New(Shader_Find(TalvexStringNew("Sprites/Default")));
    Material_SetTexture(self->material, Shader_PropertyToID(TalvexStringNew("_MainTex")), self->texture);

    self->quad = GameObject_New(TalvexStringNew("Painted quad"));
    // The layer has to be one the camera's culling mask includes, or the renderer's quad is
    // missing from the frame.
    GameObject_set_layer(self->quad, self->layer);
    Transform_set_position(GameObject_get_transform(self->quad), self->quadPosition);
    MeshFilter_set_sharedMesh(static_cast<MeshFilter*>(GameObject_AddComponent(self->quad, TalvexStringNew("MeshFilter"))), self->mesh);
    Renderer_set_material(static_cast<Renderer*>(GameObject_AddComponent(self->quad, TalvexStringNew("MeshRenderer"))), self->material);
}

void QuadPainter_OnPostRender(QuadPainter* self)
{
    using namespace KyrelEngine;
    // Without a material there is nothing to draw with, so the callback leaves before counting;
    // postRenders counts only the calls that drew.
    if (self->material == nullptr)
        return;
    self->postRenders += 1;
    // Has to come before both draws below, as the triangle and the mesh use whichever pass was set
    // last.
    Material_SetPass(self->material, 0);
    GL_PushMatrix();
    // Replaces the camera's matrices with a 0..1 screen space, which is why they are pushed first.
    GL_LoadOrtho();
    GL_Begin(GL_TRIANGLES);
    for (const Vector2 corner : {self->cornerA, self->cornerB, self->cornerC})
    {
        // The texture coordinate applies to the vertices that follow it, so it precedes each one.
        // All three corners share one coordinate, which gives the triangle a single texel's
        // colour.
        GL_TexCoord2(self->triangleUV.x, self->triangleUV.y);
        GL_Vertex3(corner.x, corner.y, 0);
    }
    GL_End();
    // Restores the camera's matrices before the mesh is drawn, so copyPosition is taken in world
    // space and not in screen space.
    GL_PopMatrix();
    Graphics_DrawMeshNow(self->mesh, self->copyPosition);
}
} // namespace

TALVEX_CLASS(QuadPainter, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "QuadPainter", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(quadPosition, kTalvexFieldPublic);
    TALVEX_FIELD(copyPosition, kTalvexFieldPublic);
    TALVEX_FIELD(size, kTalvexFieldPublic);
    TALVEX_FIELD(layer, kTalvexFieldPublic);
    TALVEX_FIELD(triangleUV, kTalvexFieldPublic);
    TALVEX_FIELD(cornerA, kTalvexFieldPublic);
    TALVEX_FIELD(cornerB, kTalvexFieldPublic);
    TALVEX_FIELD(cornerC, kTalvexFieldPublic);
    // The objects built in Start are marked as not serialized; Start makes them anew for each
    // instance.
    TALVEX_FIELD(quad, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mesh, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(texture, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(material, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(postRenders, kTalvexFieldPrivate);
    TALVEX_METHOD("Start", QuadPainter_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnPostRender", QuadPainter_OnPostRender, kTalvexMethodPrivate);
}
