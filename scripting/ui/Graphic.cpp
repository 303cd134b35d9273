#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using GraphicSetAllDirtyCall = TalvexVirtualCall<Graphic, "SetAllDirty", void(Graphic*)>;
using GraphicSetLayoutDirtyCall = TalvexVirtualCall<Graphic, "SetLayoutDirty", void(Graphic*)>;
using GraphicSetVerticesDirtyCall = TalvexVirtualCall<Graphic, "SetVerticesDirty", void(Graphic*)>;
using GraphicSetMaterialDirtyCall = TalvexVirtualCall<Graphic, "SetMaterialDirty", void(Graphic*)>;
using GraphicDefaultMaterialCall = TalvexVirtualCall<Graphic, "get_defaultMaterial", Material*(Graphic*)>;
using GraphicMaterialCall = TalvexVirtualCall<Graphic, "get_material", Material*(Graphic*)>;
using GraphicSetMaterialCall = TalvexVirtualCall<Graphic, "set_material", void(Graphic*, Material*)>;
using GraphicMaterialForRenderingCall = TalvexVirtualCall<Graphic, "get_materialForRendering", Material*(Graphic*)>;
using GraphicMainTextureCall = TalvexVirtualCall<Graphic, "get_mainTexture", Texture*(Graphic*)>;
using GraphicRebuildCall = TalvexVirtualCall<Graphic, "Rebuild", void(Graphic*, CanvasUpdate)>;
using GraphicUpdateGeometryCall = TalvexVirtualCall<Graphic, "UpdateGeometry", void(Graphic*)>;
using GraphicUpdateMaterialCall = TalvexVirtualCall<Graphic, "UpdateMaterial", void(Graphic*)>;
using GraphicOnFillVBOCall = TalvexVirtualCall<Graphic, "OnFillVBO", void(Graphic*, VertexList*)>;
using GraphicSetNativeSizeCall = TalvexVirtualCall<Graphic, "SetNativeSize", void(Graphic*)>;
using GraphicRaycastCall = TalvexVirtualCall<Graphic, "Raycast", bool(Graphic*, Vector2, Camera*)>;
using GraphicModifyVerticesCall = TalvexVirtualCall<IVertexModifier, "ModifyVertices", void(IVertexModifier*, VertexList*)>;
using GraphicModifiedMaterialCall = TalvexVirtualCall<IMaterialModifier, "GetModifiedMaterial", Material*(IMaterialModifier*, Material*)>;
using GraphicRaycastFilterCall = TalvexVirtualCall<ICanvasRaycastFilter, "IsRaycastLocationValid", bool(ICanvasRaycastFilter*, Vector2, Camera*)>;
using GraphicSiblingCall = TalvexVirtualCall<IGraphicEnabledDisabled, "OnSiblingGraphicEnabledDisabled", void(IGraphicEnabledDisabled*)>;
using GraphicMaskEnabledCall = TalvexVirtualCall<IMask, "MaskEnabled", bool(IMask*)>;

constexpr int32_t kVboCapacityFloor = 300;
constexpr int32_t kMaxStencilDepth = 8;

void Graphic_VboGet(VertexList* list)
{
    if (TalvexList_get_Capacity(list) < kVboCapacityFloor)
        TalvexList_set_Capacity(list, kVboCapacityFloor);
}

void Graphic_cctor()
{
    GraphicStatics* statics = Graphic_Statics();
    TalvexAction1<VertexList*>* onGet = static_cast<TalvexAction1<VertexList*>*>(
        TalvexDelegateNew(TalvexClassOf<TalvexAction1<VertexList*>>(), nullptr, TalvexMethodOf<&Graphic_VboGet>::method));
    statics->s_VboPool = ObjectPool_New<VertexList*>(onGet, ListPool_ClearAction<UIVertex>());
    statics->s_VertexModifierType = TypeOf<IVertexModifier>();
    statics->s_Modifiers = TalvexList_New<Component*>();
}

void Graphic_ctorImpl(Graphic* self)
{
    self->m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->m_ColorTweenRunner = CoroutineTween::ColorTweenRunner_New();
    CoroutineTween::TweenRunner_Init(self->m_ColorTweenRunner, self);
}

void Graphic_CacheCanvas(Graphic* self)
{
    TalvexList<Canvas*>* list = CanvasListPool_Get();
    GameObject_GetComponentsInParent<Canvas>(Component_get_gameObject(self), false, list);
    if (TalvexList_get_Count(list) > 0)
        self->m_Canvas = TalvexList_get_Item(list, 0);
    CanvasListPool_Release(list);
}

void Graphic_SendGraphicEnabledDisabled(Graphic* self)
{
    TalvexList<Component*>* list = ComponentListPool_Get();
    Component_GetComponents(self, TypeOf<IGraphicEnabledDisabled>(), list);
    for (int32_t i = 0; i < TalvexList_get_Count(list); ++i)
        GraphicSiblingCall::Call(reinterpret_cast<IGraphicEnabledDisabled*>(TalvexList_get_Item(list, i)));
    ComponentListPool_Release(list);
}

bool Graphic_IsActive(Graphic* self) { return EventSystems::UIBehaviour_IsActive(self); }

void Graphic_SetAllDirtyImpl(Graphic* self)
{
    GraphicSetLayoutDirtyCall::Call(self);
    GraphicSetVerticesDirtyCall::Call(self);
    GraphicSetMaterialDirtyCall::Call(self);
}

void Graphic_SetLayoutDirtyImpl(Graphic* self)
{
    if (!Graphic_IsActive(self))
        return;
    LayoutRebuilder_MarkLayoutForRebuild(Graphic_get_rectTransform(self));
    if (self->m_OnDirtyLayoutCallback != nullptr)
        TalvexDelegateCall(self->m_OnDirtyLayoutCallback, nullptr);
}

void Graphic_SetVerticesDirtyImpl(Graphic* self)
{
    if (!Graphic_IsActive(self))
        return;
    self->m_VertsDirty = true;
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(reinterpret_cast<ICanvasElement*>(self));
    if (self->m_OnDirtyVertsCallback != nullptr)
        TalvexDelegateCall(self->m_OnDirtyVertsCallback, nullptr);
}

Material* Graphic_get_defaultMaterialImpl(Graphic*) { return Graphic_get_defaultGraphicMaterial(); }
void Graphic_set_materialImpl(Graphic* self, Material* value)
{
    if (Object_op_Equality(self->m_Material, value))
        return;
    self->m_Material = value;
    GraphicSetMaterialDirtyCall::Call(self);
}

Material* Graphic_get_materialForRenderingImpl(Graphic* self)
{
    TalvexList<Component*>* list = ComponentListPool_Get();
    Component_GetComponents(self, TypeOf<IMaterialModifier>(), list);
    Material* current = GraphicMaterialCall::Call(self);
    for (int32_t i = 0; i < TalvexList_get_Count(list); ++i)
        current = GraphicModifiedMaterialCall::Call(reinterpret_cast<IMaterialModifier*>(TalvexList_get_Item(list, i)), current);
    ComponentListPool_Release(list);
    return current;
}

Texture* Graphic_get_mainTextureImpl(Graphic*) { return Graphic_Statics()->s_WhiteTexture; }

void Graphic_RebuildImpl(Graphic* self, CanvasUpdate update)
{
    if (update != CanvasUpdate_PreRender)
        return;
    if (self->m_VertsDirty)
    {
        GraphicUpdateGeometryCall::Call(self);
        self->m_VertsDirty = false;
    }
    if (self->m_MaterialDirty)
    {
        GraphicUpdateMaterialCall::Call(self);
        self->m_MaterialDirty = false;
    }
}

void Graphic_UpdateGeometryImpl(Graphic* self)
{
    GraphicStatics* statics = Graphic_Statics();
    ObjectPool<VertexList*>* pool = statics->s_VboPool;
    VertexList* vbo = ObjectPool_Get(pool);
    RectTransform* rectTransform = Graphic_get_rectTransform(self);
    if (rectTransform != nullptr)
    {
        const Rect rect = RectTransform_get_rect(rectTransform);
        if (rect.m_Width >= 0.0f && rect.m_Height >= 0.0f)
            GraphicOnFillVBOCall::Call(self, vbo);
    }
    TalvexList<Component*>* modifiers = statics->s_Modifiers;
    const bool ownList = modifiers != nullptr;
    if (ownList)
        statics->s_Modifiers = nullptr;
    else
        modifiers = ComponentListPool_Get();
    ComponentListPool_GetComponents(self, statics->s_VertexModifierType, modifiers);
    for (int32_t i = 0; i < TalvexList_get_Count(modifiers); ++i)
        GraphicModifyVerticesCall::Call(reinterpret_cast<IVertexModifier*>(TalvexList_get_Item(modifiers, i)), vbo);
    if (ownList)
    {
        if (TalvexList_get_Count(modifiers) > 0)
            TalvexList_Clear(modifiers);
        statics->s_Modifiers = modifiers;
    }
    else
        ComponentListPool_Release(modifiers);
    CanvasRenderer_SetVertices(Graphic_get_canvasRenderer(self), vbo);
    ObjectPool_Release(pool, vbo);
}

void Graphic_UpdateMaterialImpl(Graphic* self)
{
    if (!Graphic_IsActive(self))
        return;
    CanvasRenderer_SetMaterial(Graphic_get_canvasRenderer(self), GraphicMaterialForRenderingCall::Call(self), GraphicMainTextureCall::Call(self));
}

void Graphic_SetNativeSizeImpl(Graphic*) {}

bool Graphic_RaycastImpl(Graphic* self, Vector2 sp, Camera* eventCamera)
{
    Transform* current = Component_get_transform(self);
    TalvexList<Component*>* components = ComponentListPool_Get();
    bool ignoreParentGroups = false;
    while (current != nullptr)
    {
        Component_GetComponents(current, TypeOf<Component>(), components);
        for (int32_t i = 0; i < TalvexList_get_Count(components); ++i)
        {
            Component* component = TalvexList_get_Item(components, i);
            if (!UIImplements<ICanvasRaycastFilter>(component))
                continue;
            if (CanvasGroup* group = TalvexAs<CanvasGroup>(component))
            {
                if (ignoreParentGroups)
                    continue;
                ignoreParentGroups = CanvasGroup_get_ignoreParentGroups(group);
            }
            if (!GraphicRaycastFilterCall::Call(reinterpret_cast<ICanvasRaycastFilter*>(component), sp, eventCamera))
            {
                ComponentListPool_Release(components);
                return false;
            }
        }
        current = Transform_get_parent(current);
    }
    ComponentListPool_Release(components);
    return true;
}

void Graphic_OnRectTransformDimensionsChange(Graphic* self)
{
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(self)))
        return;
    GraphicSetVerticesDirtyCall::Call(self);
    if (!CanvasUpdateRegistry_IsRebuildingLayout())
        GraphicSetLayoutDirtyCall::Call(self);
}

void Graphic_OnBeforeTransformParentChanged(Graphic* self)
{
    GraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
    LayoutRebuilder_MarkLayoutForRebuild(Graphic_get_rectTransform(self));
}

void Graphic_OnDidApplyAnimationProperties(Graphic* self) { GraphicSetAllDirtyCall::Call(self); }

void Graphic_OnCanvasHierarchyChanged(Graphic* self)
{
    if (!Graphic_IsActive(self))
        return;
    Canvas* previous = self->m_Canvas;
    Graphic_CacheCanvas(self);
    if (Object_op_Inequality(previous, self->m_Canvas))
    {
        GraphicRegistry_UnregisterGraphicForCanvas(previous, self);
        GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    }
}

Color Graphic_CreateColorFromAlpha(float alpha) { return Color{0.0f, 0.0f, 0.0f, alpha}; }
void Graphic_CrossFadeColor4(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    Graphic_CrossFadeColor(self, targetColor, duration, ignoreTimeScale, useAlpha, true);
}

void CombineInto(Events::KyrelAction*& field, Events::KyrelAction* action)
{
    field = static_cast<Events::KyrelAction*>(TalvexDelegateCombine(field, action));
}
void RemoveFrom(Events::KyrelAction*& field, Events::KyrelAction* action)
{
    field = static_cast<Events::KyrelAction*>(TalvexDelegateRemove(field, action));
}
void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, Events::KyrelAction* action) { RemoveFrom(self->m_OnDirtyLayoutCallback, action); }
void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, Events::KyrelAction* action) { RemoveFrom(self->m_OnDirtyVertsCallback, action); }
void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, Events::KyrelAction* action) { RemoveFrom(self->m_OnDirtyMaterialCallback, action); }

// ---- MaskableGraphic ----------------------------------------------------------------------
bool MaskableGraphic_get_maskable(MaskableGraphic* self) { return self->m_Maskable; }

void MaskableGraphic_ctorImpl(MaskableGraphic* self)
{
    Graphic_ctorImpl(self);
    self->m_Maskable = true;
    self->m_ShouldRecalculate = true;
}

void MaskableGraphic_ClearMaskMaterial(MaskableGraphic* self)
{
    StencilMaterial_Remove(self->m_MaskMaterial);
    self->m_MaskMaterial = nullptr;
}

// How many enabled masks sit on the ancestors, at most 8.
int32_t MaskableGraphic_GetStencilForGraphic(MaskableGraphic* self)
{
    int32_t depth = 0;
    TalvexList<Component*>* masks = ComponentListPool_Get();
    for (Transform* t = Transform_get_parent(Component_get_transform(self)); t != nullptr; t = Transform_get_parent(t))
    {
        Component_GetComponents(t, TypeOf<IMask>(), masks);
        for (int32_t i = 0; i < TalvexList_get_Count(masks); ++i)
        {
            if (GraphicMaskEnabledCall::Call(reinterpret_cast<IMask*>(TalvexList_get_Item(masks, i))))
            {
                depth = std::min(depth + 1, kMaxStencilDepth);
                break;
            }
        }
    }
    ComponentListPool_Release(masks);
    return depth;
}

void MaskableGraphic_UpdateInternalState(MaskableGraphic* self)
{
    if (!self->m_ShouldRecalculate)
        return;
    self->m_StencilValue = MaskableGraphic_GetStencilForGraphic(self);
    self->m_IncludeForMasking = false;
    TalvexList<Component*>* masks = ComponentListPool_Get();
    for (Transform* t = Transform_get_parent(Component_get_transform(self)); self->m_Maskable && t != nullptr; t = Transform_get_parent(t))
    {
        Component_GetComponents(t, TypeOf<IMask>(), masks);
        if (TalvexList_get_Count(masks) > 0)
        {
            self->m_IncludeForMasking = true;
            break;
        }
    }
    self->m_ShouldRecalculate = false;
    ComponentListPool_Release(masks);
}

Material* MaskableGraphic_get_material(MaskableGraphic* self)
{
    MaskableGraphic_UpdateInternalState(self);
    if (self->m_IncludeForMasking)
    {
        if (Object_op_Equality(self->m_MaskMaterial, nullptr))
            self->m_MaskMaterial = StencilMaterial_Add(Graphic_get_materialBase(self), (1 << self->m_StencilValue) - 1);
        if (Object_op_Inequality(self->m_MaskMaterial, nullptr))
            return self->m_MaskMaterial;
    }
    return Graphic_get_materialBase(self);
}

void MaskableGraphic_SetMaterialDirty(MaskableGraphic* self)
{
    Graphic_SetMaterialDirtyBase(self);
    MaskableGraphic_ClearMaskMaterial(self);
}

void MaskableGraphic_OnEnable(MaskableGraphic* self)
{
    Graphic_OnEnableBase(self);
    self->m_ShouldRecalculate = true;
}

void MaskableGraphic_OnDisable(MaskableGraphic* self)
{
    Graphic_OnDisableBase(self);
    MaskableGraphic_ClearMaskMaterial(self);
}

void MaskableGraphic_OnTransformParentChanged(MaskableGraphic* self)
{
    Graphic_OnTransformParentChangedBase(self);
    self->m_ShouldRecalculate = true;
}

// ---- GraphicRegistry ------------------------------------------------------------------------
GraphicRegistryStatics* Registry_Statics() { return TalvexStaticsOf<GraphicRegistryStatics, GraphicRegistry>(); }
void GraphicRegistry_cctor() { Registry_Statics()->s_EmptyList = TalvexList_New<Graphic*>(); }
void GraphicRegistry_ctor(GraphicRegistry* self) { self->m_Graphics = TalvexDictionary_New<Canvas*, GraphicSet*>(); }
} // namespace

void Graphic_ctor(Graphic* self) { Graphic_ctorImpl(self); }
void MaskableGraphic_ctor(MaskableGraphic* self) { MaskableGraphic_ctorImpl(self); }
void MaskableGraphic_OnEnableBase(MaskableGraphic* self) { MaskableGraphic_OnEnable(self); }
void MaskableGraphic_OnDisableBase(MaskableGraphic* self) { MaskableGraphic_OnDisable(self); }
void Graphic_UpdateGeometryBase(Graphic* self) { Graphic_UpdateGeometryImpl(self); }
Texture* Graphic_get_mainTextureBase(Graphic* self) { return Graphic_get_mainTextureImpl(self); }

GraphicStatics* Graphic_Statics() { return TalvexStaticsOf<GraphicStatics, Graphic>(); }

Material* Graphic_get_defaultGraphicMaterial()
{
    GraphicStatics* statics = Graphic_Statics();
    if (Object_op_Equality(statics->s_DefaultUI, nullptr))
        statics->s_DefaultUI = static_cast<Material*>(Canvas_GetDefaultCanvasMaterial());
    return statics->s_DefaultUI;
}

Color Graphic_get_color(Graphic* self) { return TalvexSelf(self)->m_Color; }
void Graphic_set_color(Graphic* self, Color value)
{
    if (SetPropertyUtility_SetColor(TalvexSelf(self)->m_Color, value))
        GraphicSetVerticesDirtyCall::Call(self);
}

RectTransform* Graphic_get_rectTransform(Graphic* self)
{
    if (TalvexSelf(self)->m_RectTransform == nullptr)
        self->m_RectTransform = Component_GetComponent<RectTransform>(self);
    return self->m_RectTransform;
}

Canvas* Graphic_get_canvas(Graphic* self)
{
    if (TalvexSelf(self)->m_Canvas == nullptr)
        Graphic_CacheCanvas(self);
    return self->m_Canvas;
}

CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self)
{
    if (Object_op_Equality(TalvexSelf(self)->m_CanvasRender, nullptr))
        self->m_CanvasRender = Component_GetComponent<CanvasRenderer>(self);
    return self->m_CanvasRender;
}

int32_t Graphic_get_depth(Graphic* self) { return CanvasRenderer_get_absoluteDepth(Graphic_get_canvasRenderer(self)); }

Rect Graphic_GetPixelAdjustedRect(Graphic* self)
{
    Canvas* canvas = Graphic_get_canvas(self);
    if (canvas == nullptr || !Canvas_get_pixelPerfect(canvas))
        return RectTransform_get_rect(Graphic_get_rectTransform(self));
    return RectTransformUtility_PixelAdjustRect(Graphic_get_rectTransform(self), canvas);
}

Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point)
{
    Canvas* canvas = Graphic_get_canvas(self);
    if (canvas == nullptr || !Canvas_get_pixelPerfect(canvas))
        return point;
    return RectTransformUtility_PixelAdjustPoint(point, Component_get_transform(self), canvas);
}

void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
    if (Object_op_Equality(renderer, nullptr) || (!useRGB && !useAlpha))
        return;
    const Color current = CanvasRenderer_GetColor(renderer);
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b && current.a == targetColor.a)
        return;
    using namespace CoroutineTween;
    ColorTween tween{};
    tween.m_Duration = duration;
    tween.m_StartColor = current;
    tween.m_TargetColor = targetColor;
    tween.m_TweenMode = useRGB && useAlpha ? ColorTweenMode_All : (useRGB ? ColorTweenMode_RGB : ColorTweenMode_Alpha);
    tween.m_IgnoreTimeScale = ignoreTimeScale;
    ColorTween_AddOnChangedCallback(&tween, static_cast<Events::KyrelAction1<Color>*>(TalvexDelegateNew(
        TalvexClassOf<Events::KyrelAction1<Color>>(), renderer, TalvexMethodOf<&CanvasRenderer_SetColor>::method)));
    TweenRunner_StartTween(self->m_ColorTweenRunner, tween);
}

void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale)
{
    Graphic_CrossFadeColor(self, Graphic_CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
}

void Graphic_RegisterDirtyLayoutCallback(Graphic* self, Events::KyrelAction* action) { CombineInto(self->m_OnDirtyLayoutCallback, action); }
void Graphic_RegisterDirtyVerticesCallback(Graphic* self, Events::KyrelAction* action) { CombineInto(self->m_OnDirtyVertsCallback, action); }
void Graphic_RegisterDirtyMaterialCallback(Graphic* self, Events::KyrelAction* action) { CombineInto(self->m_OnDirtyMaterialCallback, action); }

void Graphic_SetAllDirty(Graphic* self) { GraphicSetAllDirtyCall::Call(self); }
void Graphic_SetLayoutDirty(Graphic* self) { GraphicSetLayoutDirtyCall::Call(self); }
void Graphic_SetVerticesDirty(Graphic* self) { GraphicSetVerticesDirtyCall::Call(self); }
void Graphic_SetMaterialDirty(Graphic* self) { GraphicSetMaterialDirtyCall::Call(self); }
Material* Graphic_get_material(Graphic* self) { return GraphicMaterialCall::Call(self); }
void Graphic_set_material(Graphic* self, Material* value) { GraphicSetMaterialCall::Call(self, value); }
Material* Graphic_get_materialForRendering(Graphic* self) { return GraphicMaterialForRenderingCall::Call(self); }
Texture* Graphic_get_mainTexture(Graphic* self) { return GraphicMainTextureCall::Call(self); }
void Graphic_Rebuild(Graphic* self, CanvasUpdate update) { GraphicRebuildCall::Call(self, update); }
void Graphic_UpdateGeometry(Graphic* self) { GraphicUpdateGeometryCall::Call(self); }
void Graphic_OnFillVBO(Graphic* self, VertexList* vbo) { GraphicOnFillVBOCall::Call(self, vbo); }
void Graphic_SetNativeSize(Graphic* self) { GraphicSetNativeSizeCall::Call(self); }
bool Graphic_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera) { return GraphicRaycastCall::Call(self, sp, eventCamera); }

void Graphic_OnEnableBase(Graphic* self)
{
    Graphic_CacheCanvas(self);
    GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    GraphicStatics* statics = Graphic_Statics();
    if (statics->s_WhiteTexture == nullptr)
        statics->s_WhiteTexture = Texture2D_get_whiteTexture();
    GraphicSetAllDirtyCall::Call(self);
    Graphic_SendGraphicEnabledDisabled(self);
}

void Graphic_OnDisableBase(Graphic* self)
{
    GraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(reinterpret_cast<ICanvasElement*>(self));
    if (CanvasRenderer* renderer = Graphic_get_canvasRenderer(self); Object_op_Inequality(renderer, nullptr))
        CanvasRenderer_Clear(renderer);
    LayoutRebuilder_MarkLayoutForRebuild(Graphic_get_rectTransform(self));
    Graphic_SendGraphicEnabledDisabled(self);
}

void Graphic_OnTransformParentChangedBase(Graphic* self)
{
    if (!Graphic_IsActive(self))
        return;
    Graphic_CacheCanvas(self);
    GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
    GraphicSetAllDirtyCall::Call(self);
}

void Graphic_SetMaterialDirtyBase(Graphic* self)
{
    if (!Graphic_IsActive(self))
        return;
    self->m_MaterialDirty = true;
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(reinterpret_cast<ICanvasElement*>(self));
    if (self->m_OnDirtyMaterialCallback != nullptr)
        TalvexDelegateCall(self->m_OnDirtyMaterialCallback, nullptr);
}

Material* Graphic_get_materialBase(Graphic* self)
{
    return Object_op_Inequality(self->m_Material, nullptr) ? self->m_Material : GraphicDefaultMaterialCall::Call(self);
}

UIVertex Graphic_Vertex(Color32 color, float x, float y, float u, float v)
{
    UIVertex vertex = UIVertex_Statics()->simpleVert;
    vertex.color = color;
    vertex.position = Vector3{x, y, 0.0f};
    vertex.uv0 = Vector2{u, v};
    return vertex;
}

void Graphic_OnFillVBOBase(Graphic* self, VertexList* vbo)
{
    const Rect r = Graphic_GetPixelAdjustedRect(self);
    const float x0 = r.m_XMin, y0 = r.m_YMin, x1 = r.m_XMin + r.m_Width, y1 = r.m_YMin + r.m_Height;
    const Color32 color = Color32_op_Implicit(self->m_Color);
    TalvexList_Add(vbo, Graphic_Vertex(color, x0, y0, 0.0f, 0.0f));
    TalvexList_Add(vbo, Graphic_Vertex(color, x0, y1, 0.0f, 1.0f));
    TalvexList_Add(vbo, Graphic_Vertex(color, x1, y1, 1.0f, 1.0f));
    TalvexList_Add(vbo, Graphic_Vertex(color, x1, y0, 1.0f, 0.0f));
}

void MaskableGraphic_set_maskable(MaskableGraphic* self, bool value)
{
    if (TalvexSelf(self)->m_Maskable == value)
        return;
    self->m_Maskable = value;
    self->m_ShouldRecalculate = true;
    GraphicSetMaterialDirtyCall::Call(self);
}

void MaskableGraphic_ParentMaskStateChanged(MaskableGraphic* self)
{
    self->m_ShouldRecalculate = true;
    GraphicSetMaterialDirtyCall::Call(self);
}

GraphicRegistry* GraphicRegistry_get_instance()
{
    GraphicRegistryStatics* statics = Registry_Statics();
    if (statics->s_Instance == nullptr)
    {
        statics->s_Instance = TalvexNew<GraphicRegistry>(TalvexClassOf<GraphicRegistry>());
        GraphicRegistry_ctor(statics->s_Instance);
    }
    return statics->s_Instance;
}

void GraphicRegistry_RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (Object_op_Equality(c, nullptr))
        return;
    TalvexDictionary<Canvas*, GraphicSet*>* graphics = GraphicRegistry_get_instance()->m_Graphics;
    GraphicSet* set = nullptr;
    if (TalvexDictionary_TryGetValue(graphics, c, set))
    {
        Collections::IndexedSet_Add(set, graphic);
        return;
    }
    set = Collections::IndexedSet_New<Graphic*>();
    Collections::IndexedSet_Add(set, graphic);
    TalvexDictionary_Add(graphics, c, set);
}

void GraphicRegistry_UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (Object_op_Equality(c, nullptr))
        return;
    GraphicSet* set = nullptr;
    if (TalvexDictionary_TryGetValue(GraphicRegistry_get_instance()->m_Graphics, c, set))
        Collections::IndexedSet_Remove(set, graphic);
}

TalvexList<Graphic*>* GraphicRegistry_GetGraphicsForCanvas(Canvas* canvas)
{
    GraphicSet* set = nullptr;
    if (TalvexDictionary_TryGetValue(GraphicRegistry_get_instance()->m_Graphics, canvas, set))
        return set->m_List;
    return Registry_Statics()->s_EmptyList;
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(Graphic, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Graphic", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::CanvasRenderer>());
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_STATIC_FIELDS(GraphicStatics);
    TALVEX_STATIC_FIELD(GraphicStatics, s_DefaultUI, kTalvexFieldFamily);
    TALVEX_STATIC_FIELD(GraphicStatics, s_WhiteTexture, kTalvexFieldFamily);
    TALVEX_STATIC_FIELD(GraphicStatics, s_VboPool, kTalvexFieldFamily);
    TALVEX_STATIC_FIELD(GraphicStatics, s_VertexModifierType, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_FIELD(GraphicStatics, s_Modifiers, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Material, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Mat");
    TALVEX_FIELD(m_Color, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_RectTransform, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CanvasRender, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Canvas, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_VertsDirty, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_MaterialDirty, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_OnDirtyLayoutCallback, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_OnDirtyVertsCallback, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_OnDirtyMaterialCallback, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ColorTweenRunner, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Graphic_ctor);
    TALVEX_STATIC_CONSTRUCTOR(Graphic_cctor);
    TALVEX_STATIC_METHOD("get_defaultGraphicMaterial", Graphic_get_defaultGraphicMaterial, kTalvexMethodPublic);
    TALVEX_METHOD("get_color", Graphic_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", Graphic_set_color, kTalvexMethodPublic);
    TALVEX_METHOD("get_depth", Graphic_get_depth, kTalvexMethodPublic);
    TALVEX_METHOD("get_rectTransform", Graphic_get_rectTransform, kTalvexMethodPublic);
    TALVEX_METHOD("get_canvas", Graphic_get_canvas, kTalvexMethodPublic);
    TALVEX_METHOD("get_canvasRenderer", Graphic_get_canvasRenderer, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetAllDirty", Graphic_SetAllDirtyImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutDirty", Graphic_SetLayoutDirtyImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetVerticesDirty", Graphic_SetVerticesDirtyImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetMaterialDirty", Graphic_SetMaterialDirtyBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_defaultMaterial", Graphic_get_defaultMaterialImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_material", Graphic_get_materialBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_material", Graphic_set_materialImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_materialForRendering", Graphic_get_materialForRenderingImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_mainTexture", Graphic_get_mainTextureImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Rebuild", Graphic_RebuildImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateGeometry", Graphic_UpdateGeometryImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("UpdateMaterial", Graphic_UpdateMaterialImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnFillVBO", Graphic_OnFillVBOBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("SetNativeSize", Graphic_SetNativeSizeImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Raycast", Graphic_RaycastImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", Graphic_OnEnableBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", Graphic_OnDisableBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", Graphic_OnRectTransformDimensionsChange, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnBeforeTransformParentChanged", Graphic_OnBeforeTransformParentChanged, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnTransformParentChanged", Graphic_OnTransformParentChangedBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", Graphic_OnDidApplyAnimationProperties, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnCanvasHierarchyChanged", Graphic_OnCanvasHierarchyChanged, kTalvexMethodFamily);
    TALVEX_METHOD("GetPixelAdjustedRect", Graphic_GetPixelAdjustedRect, kTalvexMethodPublic);
    TALVEX_METHOD("PixelAdjustPoint", Graphic_PixelAdjustPoint, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFadeColor", Graphic_CrossFadeColor4, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFadeColor", Graphic_CrossFadeColor, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFadeAlpha", Graphic_CrossFadeAlpha, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CreateColorFromAlpha", Graphic_CreateColorFromAlpha, kTalvexMethodPrivate);
    TALVEX_METHOD("RegisterDirtyLayoutCallback", Graphic_RegisterDirtyLayoutCallback, kTalvexMethodPublic);
    TALVEX_METHOD("UnregisterDirtyLayoutCallback", Graphic_UnregisterDirtyLayoutCallback, kTalvexMethodPublic);
    TALVEX_METHOD("RegisterDirtyVerticesCallback", Graphic_RegisterDirtyVerticesCallback, kTalvexMethodPublic);
    TALVEX_METHOD("UnregisterDirtyVerticesCallback", Graphic_UnregisterDirtyVerticesCallback, kTalvexMethodPublic);
    TALVEX_METHOD("RegisterDirtyMaterialCallback", Graphic_RegisterDirtyMaterialCallback, kTalvexMethodPublic);
    TALVEX_METHOD("UnregisterDirtyMaterialCallback", Graphic_UnregisterDirtyMaterialCallback, kTalvexMethodPublic);
    TALVEX_METHOD("CacheCanvas", Graphic_CacheCanvas, kTalvexMethodPrivate);
    TALVEX_METHOD("SendGraphicEnabledDisabled", Graphic_SendGraphicEnabledDisabled, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("<s_VboPool>m__0", Graphic_VboGet, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("<s_VboPool>m__1", ListPool_Clear<KyrelEngine::UIVertex>, kTalvexMethodPrivate);
}

TALVEX_CLASS(MaskableGraphic, Graphic, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "MaskableGraphic", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_IMPLEMENTS(IMaskable);
    TALVEX_FIELD(m_Maskable, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_MaskMaterial, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_IncludeForMasking, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_StencilValue, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ShouldRecalculate, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(MaskableGraphic_ctor);
    TALVEX_METHOD("get_maskable", MaskableGraphic_get_maskable, kTalvexMethodPublic);
    TALVEX_METHOD("set_maskable", MaskableGraphic_set_maskable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_material", MaskableGraphic_get_material, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetMaterialDirty", MaskableGraphic_SetMaterialDirty, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", MaskableGraphic_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", MaskableGraphic_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnTransformParentChanged", MaskableGraphic_OnTransformParentChanged, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ParentMaskStateChanged", MaskableGraphic_ParentMaskStateChanged, kTalvexMethodPublic);
    TALVEX_METHOD("ClearMaskMaterial", MaskableGraphic_ClearMaskMaterial, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateInternalState", MaskableGraphic_UpdateInternalState, kTalvexMethodPrivate);
    TALVEX_METHOD("GetStencilForGraphic", MaskableGraphic_GetStencilForGraphic, kTalvexMethodPrivate);
}

TALVEX_CLASS(GraphicRegistry, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GraphicRegistry", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(GraphicRegistryStatics);
    TALVEX_STATIC_FIELD(GraphicRegistryStatics, s_Instance, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Graphics, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_FIELD(GraphicRegistryStatics, s_EmptyList, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_CONSTRUCTOR(GraphicRegistry_ctor);
    TALVEX_STATIC_CONSTRUCTOR(GraphicRegistry_cctor);
    TALVEX_STATIC_METHOD("get_instance", GraphicRegistry_get_instance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RegisterGraphicForCanvas", GraphicRegistry_RegisterGraphicForCanvas, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("UnregisterGraphicForCanvas", GraphicRegistry_UnregisterGraphicForCanvas, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetGraphicsForCanvas", GraphicRegistry_GetGraphicsForCanvas, kTalvexMethodPublic);
}
