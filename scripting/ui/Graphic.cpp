/*
 * Draws UI elements in two steps: a change only marks what is stale, and a later Rebuild in the
 * pre-render stage regenerates it and hands it to the CanvasRenderer. Setters and hierarchy events
 * mark layout, vertices or material dirty, which queues the element with LayoutRebuilder or
 * CanvasUpdateRegistry. Geometry runs from OnFillVBO through the IVertexModifier components, and
 * the material runs from its getter through the IMaterialModifier components. MaskableGraphic
 * swaps in a stencil material when a mask sits above it, and GraphicRegistry keeps the graphics of
 * each canvas. Scratch lists come from shared pools, so they must be returned and not kept.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
using GraphicSetAllDirtyCall = TalvexVirtual<Graphic, "SetAllDirty", void()>;
using GraphicSetLayoutDirtyCall = TalvexVirtual<Graphic, "SetLayoutDirty", void()>;
using GraphicSetVerticesDirtyCall = TalvexVirtual<Graphic, "SetVerticesDirty", void()>;
using GraphicSetMaterialDirtyCall = TalvexVirtual<Graphic, "SetMaterialDirty", void()>;
using GraphicDefaultMaterialCall = TalvexVirtual<Graphic, "get_defaultMaterial", Material*()>;
using GraphicMaterialCall = TalvexVirtual<Graphic, "get_material", Material*()>;
using GraphicSetMaterialCall = TalvexVirtual<Graphic, "set_material", void(Material*)>;
using GraphicMaterialForRenderingCall = TalvexVirtual<Graphic, "get_materialForRendering", Material*()>;
using GraphicMainTextureCall = TalvexVirtual<Graphic, "get_mainTexture", Texture*()>;
using GraphicRebuildCall = TalvexVirtual<Graphic, "Rebuild", void(CanvasUpdate)>;
using GraphicUpdateGeometryCall = TalvexVirtual<Graphic, "UpdateGeometry", void()>;
using GraphicUpdateMaterialCall = TalvexVirtual<Graphic, "UpdateMaterial", void()>;
using GraphicOnFillVBOCall = TalvexVirtual<Graphic, "OnFillVBO", void(VertexList*)>;
using GraphicSetNativeSizeCall = TalvexVirtual<Graphic, "SetNativeSize", void()>;
using GraphicRaycastCall = TalvexVirtual<Graphic, "Raycast", bool(Vector2, Camera*)>;
using GraphicModifyVerticesCall = TalvexVirtual<IVertexModifier, "ModifyVertices", void(VertexList*)>;
using GraphicModifiedMaterialCall = TalvexVirtual<IMaterialModifier, "GetModifiedMaterial", Material*(Material*)>;
using GraphicRaycastFilterCall = TalvexVirtual<ICanvasRaycastFilter, "IsRaycastLocationValid", bool(Vector2, Camera*)>;
using GraphicSiblingCall = TalvexVirtual<IGraphicEnabledDisabled, "OnSiblingGraphicEnabledDisabled", void()>;
using GraphicMaskEnabledCall = TalvexVirtual<IMask, "MaskEnabled", bool()>;

constexpr int32_t kVboCapacityFloor = 300;
// Eight levels give the stencil value (1 << 8) - 1 = 255, the largest that fits in eight bits.
constexpr int32_t kMaxStencilDepth = 8;

// Runs when a vertex list is taken from the pool. It only raises the capacity: a list with room
// for 40 goes to 300, one that has already grown to 1000 keeps its storage. This spares the fill
// from repeated reallocation.
void Graphic_VboGet(VertexList* list)
{
    if (list->Capacity() < kVboCapacityFloor)
        list->set_Capacity(kVboCapacityFloor);
}

void Graphic_cctor()
{
    GraphicStatics* statics = Graphic::Statics();
    TalvexAction1<VertexList*>* onGet = static_cast<TalvexAction1<VertexList*>*>(
        TalvexDelegateNew(TalvexClassOf<TalvexAction1<VertexList*>>(), nullptr, TalvexMethodOf<&Graphic_VboGet>::method));
    // The pool gets two callbacks: the one above reserves room, the other empties the list so that
    // one graphic's vertices do not reach the next.
    statics->s_VboPool = ObjectPool_New<VertexList*>(onGet, ListPool_ClearAction<UIVertex>());
    statics->s_VertexModifierType = TypeOf<IVertexModifier>();
    statics->s_Modifiers = TalvexList_New<Component*>();
}

// Combining delegates yields a new delegate instead of changing the old one, so the result has to
// be written back to the field, which is why it is passed by reference. The same goes for
// RemoveFrom, whose result is null once the last action is gone.
void CombineInto(Events::KyrelAction*& field, Events::KyrelAction* action)
{
    field = static_cast<Events::KyrelAction*>(TalvexDelegateCombine(field, action));
}
void RemoveFrom(Events::KyrelAction*& field, Events::KyrelAction* action)
{
    field = static_cast<Events::KyrelAction*>(TalvexDelegateRemove(field, action));
}

// ---- GraphicRegistry ------------------------------------------------------------------------
GraphicRegistryStatics* Registry_Statics() { return TalvexStaticsOf<GraphicRegistryStatics, GraphicRegistry>(); }
// One shared empty list answers lookups for canvases that have no entry, which saves an allocation
// per lookup.
void GraphicRegistry_cctor() { Registry_Statics()->s_EmptyList = TalvexList_New<Graphic*>(); }

} // namespace

Color Graphic::CreateColorFromAlpha(float alpha) { return Color{0.0f, 0.0f, 0.0f, alpha}; }

// The base constructor body, which MaskableGraphic calls before it sets its own fields. The tween
// runner needs its owner before CrossFadeColor can start a tween on it.
void Graphic::ctorImpl()
{
    m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    m_ColorTweenRunner = CoroutineTween::ColorTweenRunner_New();
    m_ColorTweenRunner->Init(this);
}

// Looks up the hierarchy for canvases, leaving out inactive ones, and stores the first one found.
// When none is found, m_Canvas is not written.
void Graphic::CacheCanvas()
{
    TalvexList<Canvas*>* list = CanvasListPool::Get();
    gameObject()->GetComponentsInParent<Canvas>(false, list);
    if (list->Count() > 0)
        m_Canvas = list->Item(0);
    CanvasListPool::Release(list);
}

// Tells the components on this same object that a graphic among them was switched on or off.
// OnEnableBase and OnDisableBase both end with it, so listeners see the registration already
// updated.
void Graphic::SendGraphicEnabledDisabled()
{
    TalvexList<Component*>* list = ComponentListPool::Get();
    GetComponents(TypeOf<IGraphicEnabledDisabled>(), list);
    for (int32_t i = 0; i < list->Count(); ++i)
        GraphicSiblingCall::Call(reinterpret_cast<IGraphicEnabledDisabled*>(list->Item(i).Get()));
    ComponentListPool::Release(list);
}

bool Graphic::IsActive() { return EventSystems::UIBehaviour::IsActive(); }

// Goes through virtual dispatch three times so that overrides take part, such as MaskableGraphic's
// SetMaterialDirty, which also drops its stencil material.
void Graphic::SetAllDirtyImpl()
{
    GraphicSetLayoutDirtyCall::Call(this);
    GraphicSetVerticesDirtyCall::Call(this);
    GraphicSetMaterialDirtyCall::Call(this);
}

// Keeps no flag of its own, unlike vertices and material: the request goes straight to
// LayoutRebuilder. Inactive graphics may skip it because enabling marks everything dirty.
void Graphic::SetLayoutDirtyImpl()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    if (m_OnDirtyLayoutCallback != nullptr)
        TalvexDelegateCall(m_OnDirtyLayoutCallback, nullptr);
}

void Graphic::SetVerticesDirtyImpl()
{
    if (!IsActive())
        return;
    // The flag says what to redo and the registration makes sure Rebuild is called; without either
    // of them the change would not reach the screen.
    m_VertsDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(reinterpret_cast<ICanvasElement*>(this));
    if (m_OnDirtyVertsCallback != nullptr)
        TalvexDelegateCall(m_OnDirtyVertsCallback, nullptr);
}

Material* Graphic::defaultMaterialImpl() { return defaultGraphicMaterial(); }
void Graphic::set_materialImpl(Material* value)
{
    // Setting the same material again causes no rebuild.
    if (Same(m_Material, value))
        return;
    m_Material = value;
    GraphicSetMaterialDirtyCall::Call(this);
}

// Chains the modifiers: each receives the material the one before it returned, starting with the
// material getter. With modifiers A and B the result is B(A(material)), so component order
// matters.
Material* Graphic::materialForRenderingImpl()
{
    TalvexList<Component*>* list = ComponentListPool::Get();
    GetComponents(TypeOf<IMaterialModifier>(), list);
    Material* current = GraphicMaterialCall::Call(this);
    for (int32_t i = 0; i < list->Count(); ++i)
        current = GraphicModifiedMaterialCall::Call(reinterpret_cast<IMaterialModifier*>(list->Item(i).Get()), current);
    ComponentListPool::Release(list);
    return current;
}

// The shared texture is filled in by OnEnableBase, so it is null until the first graphic has been
// enabled.
Texture* Graphic::mainTextureImpl() { return Statics()->s_WhiteTexture; }

// Called by the canvas update for the stages it runs; only the pre-render stage does work here.
// The two flags are independent, so a colour change refills the vertices without touching the
// material.
void Graphic::RebuildImpl(CanvasUpdate update)
{
    if (update != CanvasUpdate_PreRender)
        return;
    if (m_VertsDirty)
    {
        GraphicUpdateGeometryCall::Call(this);
        // Cleared only after the update has returned, so marking the vertices dirty from inside
        // UpdateGeometry does not leave the flag set for another pass.
        m_VertsDirty = false;
    }
    if (m_MaterialDirty)
    {
        GraphicUpdateMaterialCall::Call(this);
        m_MaterialDirty = false;
    }
}

// Fills a pooled vertex list, lets the modifiers change it and passes it to the renderer. A
// rectangle with negative width or height skips the fill, but the steps after it still run, so an
// empty list replaces whatever was drawn before.
void Graphic::UpdateGeometryImpl()
{
    GraphicStatics* statics = Statics();
    ObjectPool<VertexList*>* pool = statics->s_VboPool;
    VertexList* vbo = pool->Get();
    RectTransform* rectTransform = this->rectTransform();
    if (rectTransform != nullptr)
    {
        const Rect rect = rectTransform->rect();
        if (rect.m_Width >= 0.0f && rect.m_Height >= 0.0f)
            GraphicOnFillVBOCall::Call(this, vbo);
    }
    TalvexList<Component*>* modifiers = statics->s_Modifiers;
    // The shared list is taken out of its static slot while in use. If a modifier triggers another
    // geometry update, that nested call finds null and borrows a pooled list, so it cannot
    // overwrite the list being walked here.
    const bool ownList = modifiers != nullptr;
    if (ownList)
        statics->s_Modifiers = nullptr;
    else
        modifiers = ComponentListPool::Get();
    ComponentListPool::GetComponents(this, statics->s_VertexModifierType, modifiers);
    for (int32_t i = 0; i < modifiers->Count(); ++i)
        GraphicModifyVerticesCall::Call(reinterpret_cast<IVertexModifier*>(modifiers->Item(i).Get()), vbo);
    if (ownList)
    {
        // Emptied before it goes back, so the static slot does not keep components referenced
        // between updates.
        if (modifiers->Count() > 0)
            modifiers->Clear();
        statics->s_Modifiers = modifiers;
    }
    else
        ComponentListPool::Release(modifiers);
    canvasRenderer()->SetVertices(vbo);
    // Must come after SetVertices: once released, the list can be cleared and handed to another
    // graphic.
    pool->Release(vbo);
}

void Graphic::UpdateMaterialImpl()
{
    if (!IsActive())
        return;
    // Both values are fetched by virtual call, so derived classes can supply their own texture or
    // material without overriding this method.
    canvasRenderer()->SetMaterial(GraphicMaterialForRenderingCall::Call(this), GraphicMainTextureCall::Call(this));
}

void Graphic::SetNativeSizeImpl() {}

// Walks from this object up to the root and asks every raycast filter on the way; a single refusal
// rejects the point. Once a CanvasGroup that ignores its parents has been met, groups found later
// are skipped, while other filters are still asked.
bool Graphic::RaycastImpl(Vector2 sp, Camera* eventCamera)
{
    Transform* current = transform();
    TalvexList<Component*>* components = ComponentListPool::Get();
    bool ignoreParentGroups = false;
    while (current != nullptr)
    {
        current->GetComponents(TypeOf<Component>(), components);
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            Component* component = components->Item(i);
            if (!UIImplements<ICanvasRaycastFilter>(component))
                continue;
            if (CanvasGroup* group = TalvexAs<CanvasGroup>(component))
            {
                if (ignoreParentGroups)
                    continue;
                // Set before the group itself is asked, so the group that cuts off its parents
                // still has its own say. Example: a child group ignoring its parents accepts the
                // point, and a blocking group on the parent is then passed over.
                ignoreParentGroups = group->ignoreParentGroups();
            }
            if (!GraphicRaycastFilterCall::Call(reinterpret_cast<ICanvasRaycastFilter*>(component), sp, eventCamera))
            {
                // The early exit has to return the list as well, or the pool would lose one for
                // each rejected point.
                ComponentListPool::Release(components);
                return false;
            }
        }
        current = current->parent();
    }
    ComponentListPool::Release(components);
    return true;
}

void Graphic::OnRectTransformDimensionsChange()
{
    if (!gameObject()->activeInHierarchy())
        return;
    GraphicSetVerticesDirtyCall::Call(this);
    // During a layout pass the size change comes from the layout itself, and asking for another
    // layout would feed back into it. The vertices still depend on the new size and are marked
    // either way.
    if (!CanvasUpdateRegistry::IsRebuildingLayout())
        GraphicSetLayoutDirtyCall::Call(this);
}

// Runs while the old parent is still in place, so the graphic leaves the old canvas's set and the
// old surroundings get laid out again. OnTransformParentChangedBase does the counterpart for the
// new parent.
void Graphic::OnBeforeTransformParentChanged()
{
    GraphicRegistry::UnregisterGraphicForCanvas(canvas(), this);
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void Graphic::OnDidApplyAnimationProperties() { GraphicSetAllDirtyCall::Call(this); }

void Graphic::OnCanvasHierarchyChanged()
{
    if (!IsActive())
        return;
    // The old canvas has to be kept, since CacheCanvas overwrites the field and the registry needs
    // the old key to remove the entry.
    Canvas* previous = m_Canvas;
    CacheCanvas();
    if (!Same(previous, m_Canvas))
    {
        GraphicRegistry::UnregisterGraphicForCanvas(previous, this);
        GraphicRegistry::RegisterGraphicForCanvas(canvas(), this);
    }
}

void Graphic::CrossFadeColor4(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
}

void Graphic::UnregisterDirtyLayoutCallback(Events::KyrelAction* action) { RemoveFrom(m_OnDirtyLayoutCallback, action); }
void Graphic::UnregisterDirtyVerticesCallback(Events::KyrelAction* action) { RemoveFrom(m_OnDirtyVertsCallback, action); }
void Graphic::UnregisterDirtyMaterialCallback(Events::KyrelAction* action) { RemoveFrom(m_OnDirtyMaterialCallback, action); }

// ---- MaskableGraphic ----------------------------------------------------------------------
bool MaskableGraphic::maskable() { return m_Maskable; }

void MaskableGraphic::ctorImpl()
{
    Graphic::ctorImpl();
    m_Maskable = true;
    m_ShouldRecalculate = true;
}

void MaskableGraphic::ClearMaskMaterial()
{
    // Every stencil material obtained through Add in the material getter is handed back here, and
    // the field is nulled so that the getter requests a new one.
    StencilMaterial::Remove(m_MaskMaterial);
    m_MaskMaterial = nullptr;
}

// How many enabled masks sit on the ancestors, at most 8.
int32_t MaskableGraphic::GetStencilForGraphic()
{
    int32_t depth = 0;
    TalvexList<Component*>* masks = ComponentListPool::Get();
    // Starts at the parent, so a mask on this very object does not count towards its own depth.
    for (Transform* t = transform()->parent(); t != nullptr; t = t->parent())
    {
        t->GetComponents(TypeOf<IMask>(), masks);
        for (int32_t i = 0; i < masks->Count(); ++i)
        {
            if (GraphicMaskEnabledCall::Call(reinterpret_cast<IMask*>(masks->Item(i).Get())))
            {
                depth = std::min(depth + 1, kMaxStencilDepth);
                // An object counts once however many enabled masks it carries.
                break;
            }
        }
    }
    ComponentListPool::Release(masks);
    return depth;
}

// Recomputes the mask state only when flagged, because it walks the ancestors twice. The flag is
// set on enabling, on a new parent, on a change of maskable and on a change in a parent mask.
void MaskableGraphic::UpdateInternalState()
{
    if (!m_ShouldRecalculate)
        return;
    m_StencilValue = GetStencilForGraphic();
    m_IncludeForMasking = false;
    TalvexList<Component*>* masks = ComponentListPool::Get();
    // Stops at the nearest ancestor with a mask component; whether the mask is enabled is only
    // asked for the depth. With m_Maskable false the loop does not start and the plain material is
    // used.
    for (Transform* t = transform()->parent(); m_Maskable && t != nullptr; t = t->parent())
    {
        t->GetComponents(TypeOf<IMask>(), masks);
        if (masks->Count() > 0)
        {
            m_IncludeForMasking = true;
            break;
        }
    }
    m_ShouldRecalculate = false;
    ComponentListPool::Release(masks);
}

// Returns the stencil variant below a mask and the plain material otherwise. The variant is kept
// until ClearMaskMaterial, so repeated reads do not call Add again.
Material* MaskableGraphic::material()
{
    UpdateInternalState();
    if (m_IncludeForMasking)
    {
        // The value has one bit set per mask level: two enabled masks give (1 << 2) - 1 = 3, three
        // give 7. If Add yields no live material, the plain one is returned.
        if (!Alive(m_MaskMaterial))
            m_MaskMaterial = StencilMaterial::Add(materialBase(), (1 << m_StencilValue) - 1);
        if (Alive(m_MaskMaterial))
            return m_MaskMaterial;
    }
    return materialBase();
}

// The cached variant is dropped even if the graphic is inactive and the base call returned early,
// so a stale base material or depth cannot survive until the next enable.
void MaskableGraphic::SetMaterialDirty()
{
    SetMaterialDirtyBase();
    ClearMaskMaterial();
}

void MaskableGraphic::OnEnable()
{
    Graphic::OnEnableBase();
    // Masks may have changed while the graphic was off. Setting the flag after the base call is
    // early enough, since that call only queues the rebuild that later reads the material.
    m_ShouldRecalculate = true;
}

void MaskableGraphic::OnDisable()
{
    Graphic::OnDisableBase();
    ClearMaskMaterial();
}

void MaskableGraphic::OnTransformParentChanged()
{
    OnTransformParentChangedBase();
    m_ShouldRecalculate = true;
}

void GraphicRegistry::ctor() { m_Graphics = TalvexDictionary_New<Canvas*, GraphicSet*>(); }

void Graphic::ctor() { ctorImpl(); }
void MaskableGraphic::ctor() { ctorImpl(); }
void MaskableGraphic::OnEnableBase() { OnEnable(); }
void MaskableGraphic::OnDisableBase() { OnDisable(); }
void Graphic::UpdateGeometryBase() { UpdateGeometryImpl(); }
Texture* Graphic::mainTextureBase() { return mainTextureImpl(); }

GraphicStatics* Graphic::Statics() { return TalvexStaticsOf<GraphicStatics, Graphic>(); }

Material* Graphic::defaultGraphicMaterial()
{
    GraphicStatics* statics = Statics();
    // Fetched on first use and again if the shared material has been destroyed.
    if (!Alive(statics->s_DefaultUI))
        statics->s_DefaultUI = static_cast<Material*>(Canvas::GetDefaultCanvasMaterial());
    return statics->s_DefaultUI;
}

Color Graphic::color() { return m_Color; }
void Graphic::set_color(Color value)
{
    // SetColor reports whether the value changed. The colour is stored in the vertices, so a
    // change needs new geometry but no new material.
    if (SetPropertyUtility::SetColor(m_Color, value))
        GraphicSetVerticesDirtyCall::Call(this);
}

RectTransform* Graphic::rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

Canvas* Graphic::canvas()
{
    if (m_Canvas == nullptr)
        CacheCanvas();
    return m_Canvas;
}

CanvasRenderer* Graphic::canvasRenderer()
{
    // Tests with Alive and not just for null, so a renderer that was destroyed is looked up again.
    if (!Alive(m_CanvasRender))
        m_CanvasRender = GetComponent<CanvasRenderer>();
    return m_CanvasRender;
}

int32_t Graphic::depth() { return canvasRenderer()->absoluteDepth(); }

// Snapping to pixels applies only under a canvas that asks for it; without a canvas the plain
// rectangle is returned.
Rect Graphic::GetPixelAdjustedRect()
{
    Canvas* canvas = this->canvas();
    if (canvas == nullptr || !canvas->pixelPerfect())
        return rectTransform()->rect();
    return RectTransformUtility::PixelAdjustRect(rectTransform(), canvas);
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point)
{
    Canvas* canvas = this->canvas();
    if (canvas == nullptr || !canvas->pixelPerfect())
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, transform(), canvas);
}

// Fades the colour held by the renderer, not m_Color, so no geometry is rebuilt. Nothing starts if
// neither channel group is wanted or if all four components already match the target.
void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = canvasRenderer();
    if (!Alive(renderer) || (!useRGB && !useAlpha))
        return;
    const Color current = renderer->GetColor();
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b && current.a == targetColor.a)
        return;
    using namespace CoroutineTween;
    ColorTween tween{};
    tween.m_Duration = duration;
    tween.m_StartColor = current;
    tween.m_TargetColor = targetColor;
    // Both switches select All, RGB alone selects RGB, and the one case left is alpha alone, as
    // both being off has returned above.
    tween.m_TweenMode = useRGB && useAlpha ? ColorTweenMode_All : (useRGB ? ColorTweenMode_RGB : ColorTweenMode_Alpha);
    tween.m_IgnoreTimeScale = ignoreTimeScale;
    // The delegate is bound to the renderer, so each tween step writes its colour there directly.
    tween.AddOnChangedCallback(static_cast<Events::KyrelAction1<Color>*>(TalvexDelegateNew(
        TalvexClassOf<Events::KyrelAction1<Color>>(), renderer, TalvexMethodOf<&CanvasRenderer_SetColor>::method)));
    m_ColorTweenRunner->StartTween(tween);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    // The black in the target is only a filler: with RGB switched off the tween runs in alpha
    // mode.
    CrossFadeColor(CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::RegisterDirtyLayoutCallback(Events::KyrelAction* action) { CombineInto(m_OnDirtyLayoutCallback, action); }
void Graphic::RegisterDirtyVerticesCallback(Events::KyrelAction* action) { CombineInto(m_OnDirtyVertsCallback, action); }
void Graphic::RegisterDirtyMaterialCallback(Events::KyrelAction* action) { CombineInto(m_OnDirtyMaterialCallback, action); }

// The public entry points dispatch virtually, while the bodies sit in the Impl and Base methods.
// An override that wants the inherited behaviour must call those, since calling the public name
// would lead back to itself.
void Graphic::SetAllDirty() { GraphicSetAllDirtyCall::Call(this); }
void Graphic::SetLayoutDirty() { GraphicSetLayoutDirtyCall::Call(this); }
void Graphic::SetVerticesDirty() { GraphicSetVerticesDirtyCall::Call(this); }
void Graphic::SetMaterialDirty() { GraphicSetMaterialDirtyCall::Call(this); }
Material* Graphic::material() { return GraphicMaterialCall::Call(this); }
void Graphic::set_material(Material* value) { GraphicSetMaterialCall::Call(this, value); }
Material* Graphic::materialForRendering() { return GraphicMaterialForRenderingCall::Call(this); }
Texture* Graphic::mainTexture() { return GraphicMainTextureCall::Call(this); }
void Graphic::Rebuild(CanvasUpdate update) { GraphicRebuildCall::Call(this, update); }
void Graphic::UpdateGeometry() { GraphicUpdateGeometryCall::Call(this); }
void Graphic::OnFillVBO(VertexList* vbo) { GraphicOnFillVBOCall::Call(this, vbo); }
void Graphic::SetNativeSize() { GraphicSetNativeSizeCall::Call(this); }
bool Graphic::Raycast(Vector2 sp, Camera* eventCamera) { return GraphicRaycastCall::Call(this, sp, eventCamera); }

// The canvas is cached first because registration uses it, and the white texture is set before
// anything is queued, so a rebuild finds it. Marking everything dirty makes up for changes ignored
// while inactive.
void Graphic::OnEnableBase()
{
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(canvas(), this);
    GraphicStatics* statics = Statics();
    if (statics->s_WhiteTexture == nullptr)
        statics->s_WhiteTexture = Texture2D::whiteTexture();
    GraphicSetAllDirtyCall::Call(this);
    SendGraphicEnabledDisabled();
}

void Graphic::OnDisableBase()
{
    GraphicRegistry::UnregisterGraphicForCanvas(canvas(), this);
    // Takes the element out of the rebuild queue, so a pending request does not redraw it after
    // the renderer has been cleared.
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(reinterpret_cast<ICanvasElement*>(this));
    if (CanvasRenderer* renderer = canvasRenderer(); Alive(renderer))
        renderer->Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    SendGraphicEnabledDisabled();
}

void Graphic::OnTransformParentChangedBase()
{
    if (!IsActive())
        return;
    // The cached canvas still belongs to the old parent, so it is refreshed before registering.
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(canvas(), this);
    GraphicSetAllDirtyCall::Call(this);
}

void Graphic::SetMaterialDirtyBase()
{
    if (!IsActive())
        return;
    m_MaterialDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(reinterpret_cast<ICanvasElement*>(this));
    if (m_OnDirtyMaterialCallback != nullptr)
        TalvexDelegateCall(m_OnDirtyMaterialCallback, nullptr);
}

// A destroyed or unset material falls back to the default, which derived classes can override.
Material* Graphic::materialBase()
{
    return Alive(m_Material) ? m_Material : GraphicDefaultMaterialCall::Call(this);
}

UIVertex Graphic::Vertex(Color32 color, float x, float y, float u, float v)
{
    UIVertex vertex = UIVertex::Statics()->simpleVert;
    vertex.color = color;
    vertex.position = Vector3{x, y, 0.0f};
    vertex.uv0 = Vector2{u, v};
    return vertex;
}

// Adds one quad, starting at the lower left and going up, right and down. A rectangle at (-50,
// -10) sized 100 by 20 gives (-50, -10), (-50, 10), (50, 10) and (50, -10), with texture
// coordinates running from 0 to 1 across it.
void Graphic::OnFillVBOBase(VertexList* vbo)
{
    const Rect r = GetPixelAdjustedRect();
    const float x0 = r.m_XMin, y0 = r.m_YMin, x1 = r.m_XMin + r.m_Width, y1 = r.m_YMin + r.m_Height;
    const Color32 color = Color32_op_Implicit(m_Color);
    vbo->Add(Vertex(color, x0, y0, 0.0f, 0.0f));
    vbo->Add(Vertex(color, x0, y1, 0.0f, 1.0f));
    vbo->Add(Vertex(color, x1, y1, 1.0f, 1.0f));
    vbo->Add(Vertex(color, x1, y0, 1.0f, 0.0f));
}

void MaskableGraphic::set_maskable(bool value)
{
    if (m_Maskable == value)
        return;
    m_Maskable = value;
    m_ShouldRecalculate = true;
    GraphicSetMaterialDirtyCall::Call(this);
}

// For masks above this graphic: depth and inclusion are computed anew when the rebuild next reads
// the material.
void MaskableGraphic::ParentMaskStateChanged()
{
    m_ShouldRecalculate = true;
    GraphicSetMaterialDirtyCall::Call(this);
}

GraphicRegistry* GraphicRegistry::instance()
{
    GraphicRegistryStatics* statics = Registry_Statics();
    if (statics->s_Instance == nullptr)
    {
        statics->s_Instance = TalvexNew<GraphicRegistry>();
    }
    return statics->s_Instance;
}

void GraphicRegistry::RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    // A graphic outside any canvas has no key to be filed under and is left out.
    if (!Alive(c))
        return;
    TalvexDictionary<Canvas*, GraphicSet*>* graphics = instance()->m_Graphics;
    GraphicSet* set = nullptr;
    if (graphics->TryGetValue(c, set))
    {
        set->Add(graphic);
        return;
    }
    set = Collections::IndexedSet_New<Graphic*>();
    set->Add(graphic);
    graphics->Add(c, set);
}

// Needs the same canvas the graphic was registered with. An emptied set stays in the dictionary
// and is reused by the next registration.
void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (!Alive(c))
        return;
    GraphicSet* set = nullptr;
    if (instance()->m_Graphics->TryGetValue(c, set))
        set->Remove(graphic);
}

// Hands out the registry's own list, not a copy, so callers must only read it: a change would
// bypass the set, and a change to the empty list would show up for every canvas without an entry.
TalvexList<Graphic*>* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
{
    GraphicSet* set = nullptr;
    if (instance()->m_Graphics->TryGetValue(canvas, set))
        return set->m_List;
    return Registry_Statics()->s_EmptyList;
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_MORE_OF(Graphic)
{
    TALVEX_STATIC_CONSTRUCTOR(Graphic_cctor);
}

TALVEX_MORE_AT_OF(Graphic, 2)
{
    // These names belong to the two pool callbacks used in Graphic_cctor, the first for taking a
    // list and the second for clearing it.
    TALVEX_STATIC_METHOD("<s_VboPool>m__0", Graphic_VboGet, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("<s_VboPool>m__1", ListPool_Clear<KyrelEngine::UIVertex>, kTalvexMethodPrivate);
}

#include "Graphic.talvex.h"

// The instance is created on first use, whereas the empty list comes from the static constructor,
// so only the latter is marked as assigned once.
TALVEX_PUBLIC_CLASS(GraphicRegistry, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_STATIC_FIELDS(GraphicRegistryStatics);
    TALVEX_STATIC_FIELD(GraphicRegistryStatics, s_Instance, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Graphics, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_FIELD(GraphicRegistryStatics, s_EmptyList, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_CONSTRUCTOR(GraphicRegistry::ctor);
    TALVEX_STATIC_CONSTRUCTOR(GraphicRegistry_cctor);
    TALVEX_STATIC_METHOD("get_instance", GraphicRegistry::instance, kTalvexMethodPublic);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, RegisterGraphicForCanvas, UnregisterGraphicForCanvas, GetGraphicsForCanvas);
}
