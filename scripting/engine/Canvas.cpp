// KyrelEngine.Canvas, CanvasGroup, CanvasRenderer and UIVertex's defaults: the will-render
// event, the vertex limit and the class records.
#include "scripting/engine/Canvas.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "talvex/corlib/Delegates.h"

namespace KyrelEngine
{
namespace
{
// The event's one delegate lives in this class-wide block, and subscribing, unsubscribing and
// sending all reach it through here.
CanvasStatics* CanvasStaticsOf()
{
    return TalvexStaticsOf<CanvasStatics, Canvas>();
}

// Fills the defaults in dependency order: the colour and tangent come first because the template
// vertex below copies them.
void UIVertex_cctor()
{
    UIVertexStatics* statics = TalvexStaticsOf<UIVertexStatics, UIVertex>();
    // Opaque white, with the four channels at the top of their 0 to 255 range.
    statics->s_DefaultColor = Color32{255, 255, 255, 255};
    statics->s_DefaultTangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
    // Position, uv0 and uv1 are not assigned below, so they keep the zero values that the braces
    // give them.
    UIVertex vertex{};
    vertex.normal = Vector3{0.0f, 0.0f, -1.0f};
    // Reads the value back from the statics rather than repeating the literal, so the template and
    // the default agree. Moving this above the assignment would copy whatever the block held
    // before.
    vertex.color = statics->s_DefaultColor;
    vertex.tangent = statics->s_DefaultTangent;
    // Stored by value in one go once the local is complete. Later changes to s_DefaultColor or
    // s_DefaultTangent therefore do not reach simpleVert.
    statics->simpleVert = vertex;
}

// The limit as the warning names it: the largest count a renderer takes.
void WarnTooManyVertices(CanvasRenderer* renderer)
{
    // One slot for the single {0} in the format string; a further placeholder needs a longer
    // array.
    TalvexArrayOf<TalvexObject*>* arguments = TalvexArrayNewOf<TalvexObject*>(1);
    // The limit, 65535, is exactly the largest uint16_t, so the narrowing loses nothing. Raising
    // the constant to 65536 would make this cast wrap and the warning print 0.
    TalvexArraySet(arguments, 0, TalvexBox<uint16_t>(uint16_t(kCanvasRendererMaxVertices)));
    // The renderer goes along as the second argument, so the log entry carries the object
    // concerned as well as the text.
    Debug_LogWarning(KyrelString_Format(TalvexStringNew("A canvas renderer takes at most {0} vertices: none are drawn."), arguments),
                     renderer);
}
} // namespace

// Hands out the live block and not a copy, so writing through the pointer changes the defaults for
// later readers.
UIVertexStatics* UIVertex_Statics()
{
    return TalvexStaticsOf<UIVertexStatics, UIVertex>();
}

void Canvas_add_willRenderCanvases(CanvasWillRenderCanvases* value)
{
    CanvasStatics* statics = CanvasStaticsOf();
    // Combining yields the delegate to keep, so the result has to be stored back or the new
    // handler would be lost. It comes back as a general delegate type, hence the cast. Before the
    // first subscription the field passed in is null.
    statics->willRenderCanvases = TalvexCast<CanvasWillRenderCanvases>(TalvexDelegateCombine(statics->willRenderCanvases, value));
}

void Canvas_remove_willRenderCanvases(CanvasWillRenderCanvases* value)
{
    CanvasStatics* statics = CanvasStaticsOf();
    // Removal also works by replacing the field. Once the last handler is gone there is nothing
    // left to invoke, which is why the send tests for null.
    statics->willRenderCanvases = TalvexCast<CanvasWillRenderCanvases>(TalvexDelegateRemove(statics->willRenderCanvases, value));
}

void Canvas_SendWillRenderCanvases()
{
    // The field is read once into a local, so the null test and the invocation use the same
    // delegate. A handler that subscribes or unsubscribes while running replaces the field, not
    // this local. With no handlers the send does nothing.
    if (CanvasWillRenderCanvases* handlers = CanvasStaticsOf()->willRenderCanvases)
        TalvexInvokeDelegate<void>(handlers);
}

void CanvasRenderer_SetVertices(CanvasRenderer* self, TalvexList<UIVertex>* vertices)
{
    // Has to come before the count is read, and it means a null list raises instead of being
    // treated as empty.
    if (vertices == nullptr)
        TalvexRaiseNullReference();
    // The comparison is strict: 65535 vertices pass unchanged, while 65536 give a warning and an
    // empty list.
    if (TalvexList_get_Count(vertices) > kCanvasRendererMaxVertices)
    {
        WarnTooManyVertices(self);
        // This empties the caller's own list, not a copy. A caller that wants its vertices after
        // an over-long call must keep them elsewhere.
        TalvexList_Clear(vertices);
    }
    // Runs on both paths, so after a rejected list the renderer is still given the now empty one.
    CanvasRenderer_SetVerticesInternal(self, vertices);
}

void CanvasRenderer_SetVertices(CanvasRenderer* self, TalvexArrayOf<UIVertex>* vertices, int32_t size)
{
    if (size > kCanvasRendererMaxVertices)
    {
        WarnTooManyVertices(self);
        // Dropping the size to zero is enough to draw nothing, and unlike the list form it leaves
        // the caller's array as it was.
        size = 0;
    }
    CanvasRenderer_SetVerticesInternalArray(self, vertices, size);
}

namespace
{
// SetVertices is overloaded, so the class record below needs one distinctly named function per
// signature; this one and the next provide them.
void CanvasRenderer_SetVerticesList(CanvasRenderer* self, TalvexList<UIVertex>* vertices) { CanvasRenderer_SetVertices(self, vertices); }
void CanvasRenderer_SetVerticesArray(CanvasRenderer* self, TalvexArrayOf<UIVertex>* vertices, int32_t size)
{
    CanvasRenderer_SetVertices(self, vertices, size);
}
void CanvasRenderer_SetVerticesInternalList(CanvasRenderer* self, TalvexObject* vertices) { CanvasRenderer_SetVerticesInternal(self, vertices); }
void CanvasRenderer_SetVerticesInternalArrayOf(CanvasRenderer* self, TalvexArrayOf<UIVertex>* vertices, int32_t size)
{
    CanvasRenderer_SetVerticesInternalArray(self, vertices, size);
}
// The internal calls behind these three return a more general type. The wrappers narrow it, so
// that the record shows Material and Camera as the managed return types.
Material* Canvas_DefaultMaterial() { return static_cast<Material*>(Canvas_GetDefaultCanvasMaterial()); }
Material* Canvas_DefaultTextMaterial() { return static_cast<Material*>(Canvas_GetDefaultCanvasTextMaterial()); }
Camera* Canvas_WorldCamera(Canvas* self) { return static_cast<Camera*>(Canvas_get_worldCamera(self)); }
// Narrows in the other direction, giving the record a signature with Material and Texture
// parameters before passing them on.
void CanvasRenderer_SetMaterialOf(CanvasRenderer* self, Material* material, Texture* texture)
{
    CanvasRenderer_SetMaterial(self, material, texture);
}
} // namespace

using WillRenderCanvasesMembers = TalvexDelegateMembers<CanvasWillRenderCanvases, void>;
// The plus sign is the reflection spelling of a nested type: WillRenderCanvases declared inside
// Canvas. A lookup has to use that form.
TALVEX_CLASS(CanvasWillRenderCanvases, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "Canvas+WillRenderCanvases", kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(WillRenderCanvasesMembers);
}

TALVEX_INTERFACE_CLASS(ICanvasRaycastFilter, KYREL_ENGINE_IMAGE, "KyrelEngine", "ICanvasRaycastFilter", kTalvexTypeAttrPublic)
{
    // The signature leaves out the instance, so it lists two parameters where the implementing C++
    // function has three.
    TALVEX_ABSTRACT_METHOD("IsRaycastLocationValid", bool(Vector2, Camera*), kTalvexMethodPublic);
}

TALVEX_CLASS(Canvas, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Canvas", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(CanvasStatics);
    TALVEX_STATIC_FIELD(CanvasStatics, willRenderCanvases, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("add_willRenderCanvases", Canvas_add_willRenderCanvases, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("remove_willRenderCanvases", Canvas_remove_willRenderCanvases, kTalvexMethodPublic);
    // Private as a managed member, while ForceUpdateCanvases, which calls the same function, is
    // the public way in.
    TALVEX_STATIC_METHOD("SendWillRenderCanvases", Canvas_SendWillRenderCanvases, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ForceUpdateCanvases", Canvas_ForceUpdateCanvases, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderMode", Canvas_get_renderMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_isRootCanvas", Canvas_get_isRootCanvas, kTalvexMethodPublic);
    // Uses the narrowing wrapper so that the entry returns Camera*, as do the two default-material
    // entries below for Material*.
    TALVEX_METHOD("get_worldCamera", Canvas_WorldCamera, kTalvexMethodPublic);
    TALVEX_METHOD("get_scaleFactor", Canvas_get_scaleFactor, kTalvexMethodPublic);
    TALVEX_METHOD("set_scaleFactor", Canvas_set_scaleFactor, kTalvexMethodPublic);
    TALVEX_METHOD("get_referencePixelsPerUnit", Canvas_get_referencePixelsPerUnit, kTalvexMethodPublic);
    TALVEX_METHOD("set_referencePixelsPerUnit", Canvas_set_referencePixelsPerUnit, kTalvexMethodPublic);
    TALVEX_METHOD("get_pixelPerfect", Canvas_get_pixelPerfect, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderOrder", Canvas_get_renderOrder, kTalvexMethodPublic);
    TALVEX_METHOD("get_sortingOrder", Canvas_get_sortingOrder, kTalvexMethodPublic);
    TALVEX_METHOD("get_cachedSortingLayerValue", Canvas_get_cachedSortingLayerValue, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetDefaultCanvasMaterial", Canvas_DefaultMaterial, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetDefaultCanvasTextMaterial", Canvas_DefaultTextMaterial, kTalvexMethodPublic);
}

TALVEX_CLASS(CanvasGroup, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "CanvasGroup", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(ICanvasRaycastFilter);
    TALVEX_METHOD("get_interactable", CanvasGroup_get_interactable, kTalvexMethodPublic);
    TALVEX_METHOD("get_blocksRaycasts", CanvasGroup_get_blocksRaycasts, kTalvexMethodPublic);
    TALVEX_METHOD("get_ignoreParentGroups", CanvasGroup_get_ignoreParentGroups, kTalvexMethodPublic);
    // Supplies the interface's method, so its name and its parameters after the instance have to
    // match the abstract entry in ICanvasRaycastFilter. It is virtual so that a call through the
    // interface can reach it.
    TALVEX_VIRTUAL_METHOD("IsRaycastLocationValid", CanvasGroup_IsRaycastLocationValid, kTalvexMethodPublic);
}

TALVEX_CLASS(CanvasRenderer, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "CanvasRenderer", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("SetColor", CanvasRenderer_SetColor, kTalvexMethodPublic);
    TALVEX_METHOD("GetColor", CanvasRenderer_GetColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_isMask", CanvasRenderer_set_isMask, kTalvexMethodPublic);
    TALVEX_METHOD("SetMaterial", CanvasRenderer_SetMaterialOf, kTalvexMethodPublic);
    // Two entries share this name and differ in their parameters: a list, or an array with a size.
    // A lookup by name alone cannot tell them apart.
    TALVEX_METHOD("SetVertices", CanvasRenderer_SetVerticesList, kTalvexMethodPublic);
    TALVEX_METHOD("SetVertices", CanvasRenderer_SetVerticesArray, kTalvexMethodPublic);
    TALVEX_METHOD("SetVerticesInternal", CanvasRenderer_SetVerticesInternalList, kTalvexMethodPrivate);
    TALVEX_METHOD("SetVerticesInternalArray", CanvasRenderer_SetVerticesInternalArrayOf, kTalvexMethodPrivate);
    TALVEX_METHOD("Clear", CanvasRenderer_Clear, kTalvexMethodPublic);
    TALVEX_METHOD("get_absoluteDepth", CanvasRenderer_get_absoluteDepth, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(UIVertex, KYREL_ENGINE_IMAGE, "KyrelEngine", "UIVertex", kValueClass)
{
    TALVEX_FIELD(position, kPublicField); TALVEX_FIELD(normal, kPublicField); TALVEX_FIELD(color, kPublicField);
    TALVEX_FIELD(uv0, kPublicField); TALVEX_FIELD(uv1, kPublicField); TALVEX_FIELD(tangent, kPublicField);
    TALVEX_STATIC_FIELDS(UIVertexStatics);
    TALVEX_STATIC_FIELD(UIVertexStatics, s_DefaultColor, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(UIVertexStatics, s_DefaultTangent, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(UIVertexStatics, simpleVert, kTalvexFieldPublic);
    // Ties the defaults to the type's static constructor; without this entry nothing here would
    // run UIVertex_cctor.
    TALVEX_STATIC_CONSTRUCTOR(UIVertex_cctor);
}
} // namespace KyrelEngine
