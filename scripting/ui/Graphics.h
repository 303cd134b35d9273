/*
 * Declares the types through which a UI element is drawn, masked, hit by the pointer and sized. A
 * graphic keeps separate dirty flags for vertices and material and is rebuilt as a canvas element;
 * components on its object take part through small interfaces that change its vertices or material
 * or answer layout queries. The registry groups graphics by canvas, and the raycaster reads those
 * groups to find what lies under the pointer. Several types keep shared state in a companion
 * statics struct, so scratch lists and caches there belong to the class and not to one object.
 */
#pragma once
// KyrelEngine.UI's drawn elements: Graphic and MaskableGraphic with the graphic registry and
// raycaster, the stencil copies and Mask, Image, RawImage, the vertex effects, the colour tween
// behind cross-fades, and the layout core (LayoutUtility, LayoutElement, LayoutRebuilder).
#include "scripting/engine/Events.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Texture.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "scripting/ui/EventSystems.h"
#include "talvex/TalvexContainers.h"

namespace KyrelEngine::UI
{
using EventSystems::UIBehaviour;
using EventSystems::AxisEventData;
using EventSystems::BaseEventData;
using EventSystems::PointerEventData;
struct Graphic;

// ---- Interfaces other components of a graphic's object implement ---------------------------
struct IVertexModifier : TalvexObject
{
    // The list is passed by pointer and nothing is returned, so a modifier changes the vertices in
    // place and the next one sees its result.
    TALVEX_ABSTRACT(ModifyVertices, void(VertexList*));
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(IVertexModifier);
};
// Takes a material and returns the one to use, so several modifiers can be chained, each fed the
// result of the one before. Mask implements it.
struct IMaterialModifier : TalvexObject
{
    TALVEX_ABSTRACT(GetModifiedMaterial, Material*(Material*));
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(IMaterialModifier);
};
// The call carries neither the graphic nor its new state, so an implementer such as Mask has to
// look up what it needs itself.
struct IGraphicEnabledDisabled : TalvexObject
{
    TALVEX_ABSTRACT(OnSiblingGraphicEnabledDisabled, void());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(IGraphicEnabledDisabled);
};
// Having the component is not the same as masking: callers ask MaskEnabled for the current answer.
struct IMask : TalvexObject
{
    TALVEX_ABSTRACT(MaskEnabled, bool());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(IMask);
};
// Tells a graphic that something changed in the masks above it, without saying what, so the
// receiver must work out its mask state again. MaskableGraphic implements it.
struct IMaskable : TalvexObject
{
    TALVEX_ABSTRACT(ParentMaskStateChanged, void());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(IMaskable);
};
// The source of the numbers that LayoutUtility queries. Each axis has a minimum, a preferred and a
// flexible size, and the two Calculate steps give an implementer a place to work these out per
// axis before the getters are read. The priority is there to rank several elements on one object.
struct ILayoutElement : TalvexObject
{
    TALVEX_ABSTRACT(CalculateLayoutInputHorizontal, void());
    TALVEX_ABSTRACT(CalculateLayoutInputVertical, void());
    TALVEX_ABSTRACT(get_minWidth, float());
    TALVEX_ABSTRACT(get_preferredWidth, float());
    TALVEX_ABSTRACT(get_flexibleWidth, float());
    TALVEX_ABSTRACT(get_minHeight, float());
    TALVEX_ABSTRACT(get_preferredHeight, float());
    TALVEX_ABSTRACT(get_flexibleHeight, float());
    TALVEX_ABSTRACT(get_layoutPriority, int32_t());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(ILayoutElement);
};
// The side that applies sizes, where ILayoutElement only reports them. The axes are separate
// calls, so widths can be settled before heights that depend on them, as with wrapped text.
struct ILayoutController : TalvexObject
{
    TALVEX_ABSTRACT(SetLayoutHorizontal, void());
    TALVEX_ABSTRACT(SetLayoutVertical, void());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(ILayoutController);
};
// Adds no member to ILayoutController. The type itself is the information: code can test for it to
// tell a group from a self controller.
struct ILayoutGroup : TalvexObject
{
    TALVEX_IMPLEMENTS_OF(ILayoutController);
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(ILayoutGroup);
};
// Like ILayoutGroup a pure marker over ILayoutController, so both share the same two Set calls and
// differ only in a type test.
struct ILayoutSelfController : TalvexObject
{
    TALVEX_IMPLEMENTS_OF(ILayoutController);
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(ILayoutSelfController);
};
// Kept apart from ILayoutElement, so a component can opt its object out of layout without having
// to supply sizes. LayoutElement implements both.
struct ILayoutIgnorer : TalvexObject
{
    TALVEX_ABSTRACT(get_ignoreLayout, bool());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(ILayoutIgnorer);
};

// Whether a component implements an interface (answers cached per class pair).
bool UIImplements(TalvexObject* object, TalvexClass* interfaceClass);
// The null test comes first, so a null object answers false and the class lookup is never reached.
// The interface is chosen by type, as in UIImplements<IMask>(component).
template<typename I>
inline bool UIImplements(TalvexObject* object) { return object != nullptr && UIImplements(object, TalvexClassOf<I>()); }

// ---- Colour tween -------------------------------------------------------------------------
namespace CoroutineTween
{
struct ITweenValue : TalvexObject
{
    TALVEX_ABSTRACT(TweenValue, void(float));
    TALVEX_ABSTRACT(get_ignoreTimeScale, bool());
    TALVEX_ABSTRACT(get_duration, float());
    TALVEX_ABSTRACT(ValidTarget, bool());
    TALVEX_REGISTERED_IN(CanvasElementInterfaces);
    TALVEX_INTERFACE(ITweenValue);
};
// These are not combinable bits: All is 0, and 1 | 2 gives 3, which names no mode. A zeroed tween
// therefore has mode All.
enum ColorTweenMode : int32_t { ColorTweenMode_All = 0, ColorTweenMode_RGB = 1, ColorTweenMode_Alpha = 2 };
TALVEX_DECLARE_ENUM(ColorTweenMode, "ColorTween+ColorTweenMode");
struct ColorTweenCallback : Events::KyrelEvent1<Color> { TALVEX_NAMED("ColorTween+ColorTweenCallback"); TALVEX_REGISTERED_IN(ColorTween); TALVEX_OBJECT(ColorTweenCallback); };
// The description of one fade, handed around by value. A copy has its own colours, mode and
// duration, but m_Target is a pointer, so copies share one callback object and a listener added
// through one copy is seen by the others.
struct ColorTween
{
    ColorTweenCallback* m_Target;
    Color m_StartColor;
    Color m_TargetColor;
    ColorTweenMode m_TweenMode;
    float m_Duration;
    bool m_IgnoreTimeScale;
    void TweenValue(float floatPercentage);
    bool ValidTarget();
    void AddOnChangedCallback(Events::KyrelAction1<Color>* callback);

    // The implementation's own steps (the UI library's code calls them).
    bool GetIgnoreTimescale();
    float GetDuration();
    Color startColor();
    void set_startColor(Color value);
    Color targetColor();
    void set_targetColor(Color value);
    ColorTweenMode tweenMode();
    void set_tweenMode(ColorTweenMode value);
    void set_duration(float value);
    void set_ignoreTimeScale(bool value);
    TALVEX_VALUE_TYPE(ColorTween);
};

// Drives one ColorTween at a time on its container's coroutines.
template<typename T1>
struct TweenRunner : TalvexObject
{
    // The runner is not a behaviour and cannot host a coroutine itself, so Init has to supply this
    // container before StartTween is used.
    TalvexBehaviour* m_CoroutineContainer;
    // Typed as a plain object and not by T1, so the field is the same in every instantiation.
    TalvexObject* m_Tween;
    // Both members are tied to the free functions declared below. Those take a ColorTweenRunner,
    // so another T1 would need functions of its own.
    TALVEX_MEMBER(Init, TweenRunner_Init)
    TALVEX_MEMBER(StartTween, TweenRunner_StartTween)
    TALVEX_OBJECT(TweenRunner);
};
using ColorTweenRunner = TweenRunner<ColorTween>;
// Stops each including file from instantiating the template implicitly. One source file must hold
// the matching explicit instantiation, or the link fails.
extern template struct TweenRunner<ColorTween>;
ColorTweenRunner* ColorTweenRunner_New();
void TweenRunner_Init(ColorTweenRunner* self, TalvexBehaviour* coroutineContainer);
// The tween comes by value, so the caller may change or reuse its own copy after the call without
// touching the running fade's colours or duration.
void TweenRunner_StartTween(ColorTweenRunner* self, ColorTween info);
} // namespace CoroutineTween

// ---- Graphic ------------------------------------------------------------------------------
using VertexList = TalvexList<UIVertex>;
// Declared ahead because Graphic names it, in TALVEX_STATICS and as the return type of Statics(),
// before its definition below.
struct GraphicStatics;
// The abstract base of the drawn elements. Many operations exist twice: the plain name, such as
// Rebuild or OnFillVBO, dispatches to the object's class, while the name ending in Impl or Base is
// this class's own body. An override that wants to extend the default must call the Impl or Base
// form, since the plain name would dispatch straight back to the override and recurse without end.
struct Graphic : UIBehaviour
{
    TALVEX_STATICS(GraphicStatics);
TALVEX_PROTECTED:
    // The attribute lets data saved under the name m_Mat load into this field; without it such
    // objects would lose their material.
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Mat") Material* m_Material;
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD Color m_Color;
    // The three pointers from here are caches of components and are not saved, so they have to be
    // found again after a load.
    TALVEX_NONSERIALIZED RectTransform* m_RectTransform;
    TALVEX_NONSERIALIZED CanvasRenderer* m_CanvasRender;
    TALVEX_NONSERIALIZED Canvas* m_Canvas;
    // Two flags, so that a colour or size change can redo the vertices without touching the
    // material, and the other way round. Layout has a callback below but no flag here.
    TALVEX_NONSERIALIZED bool m_VertsDirty;
    TALVEX_NONSERIALIZED bool m_MaterialDirty;
TALVEX_PROTECTED:
    // One callback slot per kind of change, filled through the Register and Unregister pairs
    // below. They are not saved, so listeners must register again after a load.
    TALVEX_NONSERIALIZED Events::KyrelAction* m_OnDirtyLayoutCallback;
    TALVEX_NONSERIALIZED Events::KyrelAction* m_OnDirtyVertsCallback;
    TALVEX_NONSERIALIZED Events::KyrelAction* m_OnDirtyMaterialCallback;
TALVEX_PRIVATE:
    // Runs the cross-fades of this graphic. A runner drives one tween at a time, so colour and
    // alpha fades on the same graphic share it and do not run side by side.
    TALVEX_NONSERIALIZED CoroutineTween::ColorTweenRunner* m_ColorTweenRunner;
    void ctor();
    TALVEX_MORE;
TALVEX_PUBLIC:
    TALVEX_GET static Material* defaultGraphicMaterial();
    TALVEX_GET Color color();
    void set_color(Color value);
    Rect GetPixelAdjustedRect();
    Vector2 PixelAdjustPoint(Vector2 point);
    // The draw order within the canvas: higher is drawn later and so lies on top. The value -1
    // means not drawn, and GraphicRaycaster skips such a graphic.
    TALVEX_GET int32_t depth();
    TALVEX_GET RectTransform* rectTransform();
    TALVEX_GET Canvas* canvas();
    TALVEX_GET CanvasRenderer* canvasRenderer();
TALVEX_UNLISTED:
    // The overridable members, dispatched to the object's class.
    void SetAllDirty();
    void SetLayoutDirty();
    void SetVerticesDirty();
    void SetMaterialDirty();
    Material* material();
    void set_material(Material* value);
    Material* materialForRendering();
    Texture* mainTexture();
    void Rebuild(CanvasUpdate update);
    void UpdateGeometry();
    void OnFillVBO(VertexList* vbo);
    void SetNativeSize();
    // GraphicRaycaster calls this only after the rectangle test has passed and depth is not -1, so
    // it is the finer test. eventCamera is null for overlay canvases, and implementations must
    // accept that.
    bool Raycast(Vector2 sp, Camera* eventCamera);
    void UpdateGeometryBase();
    Texture* mainTextureBase();

    // The implementation's own steps (the UI library's code calls them).
    void ctorImpl();
    bool IsActive();
TALVEX_PUBLIC:
    // From here on the virtual bodies. TALVEX_AS gives the member name each one stands for,
    // because the plain C++ name is already taken by the dispatching call above; a body and its
    // dispatcher must keep matching signatures.
    TALVEX_AS(SetAllDirty) TALVEX_VIRTUAL void SetAllDirtyImpl();
    TALVEX_AS(SetLayoutDirty) TALVEX_VIRTUAL void SetLayoutDirtyImpl();
    TALVEX_AS(SetVerticesDirty) TALVEX_VIRTUAL void SetVerticesDirtyImpl();
    TALVEX_AS(SetMaterialDirty) TALVEX_VIRTUAL void SetMaterialDirtyBase();
    TALVEX_AS(get_defaultMaterial) TALVEX_VIRTUAL Material* defaultMaterialImpl();
    TALVEX_AS(get_material) TALVEX_VIRTUAL Material* materialBase();
    TALVEX_AS(set_material) TALVEX_VIRTUAL void set_materialImpl(Material* value);
    TALVEX_AS(get_materialForRendering) TALVEX_VIRTUAL Material* materialForRenderingImpl();
    TALVEX_AS(get_mainTexture) TALVEX_VIRTUAL Texture* mainTextureImpl();
    TALVEX_AS(Rebuild) TALVEX_VIRTUAL void RebuildImpl(CanvasUpdate update);
TALVEX_PROTECTED:
    TALVEX_AS(UpdateGeometry) TALVEX_VIRTUAL void UpdateGeometryImpl();
    TALVEX_AS(UpdateMaterial) TALVEX_VIRTUAL void UpdateMaterialImpl();
    // Receives the vertex list to fill. Image and RawImage supply their own versions, each
    // building vertices for its own kind of picture.
    TALVEX_AS(OnFillVBO) TALVEX_VIRTUAL void OnFillVBOBase(VertexList* vbo);
TALVEX_PUBLIC:
    TALVEX_AS(SetNativeSize) TALVEX_VIRTUAL void SetNativeSizeImpl();
    TALVEX_AS(Raycast) TALVEX_VIRTUAL bool RaycastImpl(Vector2 sp, Camera* eventCamera);
TALVEX_PROTECTED:
    // The base class's own bodies, for overrides that extend them.
    TALVEX_AS(OnEnable) TALVEX_VIRTUAL void OnEnableBase();
    TALVEX_AS(OnDisable) TALVEX_VIRTUAL void OnDisableBase();
    TALVEX_VIRTUAL void OnRectTransformDimensionsChange();
    TALVEX_VIRTUAL void OnBeforeTransformParentChanged();
    TALVEX_VIRTUAL void OnDidApplyAnimationProperties();
    TALVEX_VIRTUAL void OnCanvasHierarchyChanged();
    TALVEX_AS(OnTransformParentChanged) TALVEX_VIRTUAL void OnTransformParentChangedBase();
TALVEX_PUBLIC:
    // Shares the name CrossFadeColor with the five-argument form. The distinct C++ name keeps the
    // two apart; this one has no useRGB choice to pass.
    TALVEX_AS(CrossFadeColor) void CrossFadeColor4(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
TALVEX_PRIVATE:
    // Tweens run between two Color values, so a fade of alpha alone has to wrap its number in a
    // Color first.
    static Color CreateColorFromAlpha(float alpha);
TALVEX_PUBLIC:
    // Each Register needs an Unregister with the same action when the listener goes away,
    // otherwise the graphic keeps a reference to it and goes on calling it.
    void RegisterDirtyLayoutCallback(Events::KyrelAction* action);
    void UnregisterDirtyLayoutCallback(Events::KyrelAction* action);
    void RegisterDirtyVerticesCallback(Events::KyrelAction* action);
    void UnregisterDirtyVerticesCallback(Events::KyrelAction* action);
    void RegisterDirtyMaterialCallback(Events::KyrelAction* action);
    void UnregisterDirtyMaterialCallback(Events::KyrelAction* action);
TALVEX_PRIVATE:
    void CacheCanvas();
    void SendGraphicEnabledDisabled();
    TALVEX_MORE_AT(2);
TALVEX_UNLISTED:
    static GraphicStatics* Statics();
    // A vertex of the template with this colour at (x, y, 0) with uv0 (u, v).
    static UIVertex Vertex(Color32 color, float x, float y, float u, float v);
    TALVEX_REGISTERED_IN(Graphic);
    TALVEX_ABSTRACT_CLASS;
    // Lets the canvas update registry hold a graphic as an element and call its Rebuild with the
    // current update stage.
    TALVEX_IMPLEMENTS_OF(ICanvasElement);
    // The engine adds the required components along with the graphic, which gives canvasRenderer()
    // and rectTransform() something to find.
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::CanvasRenderer>());
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_OBJECT(Graphic);
};
// State held once for the class and shared by the graphics.
struct GraphicStatics
{
TALVEX_PROTECTED:
    Material* s_DefaultUI;
    Texture2D* s_WhiteTexture;
    // Vertex lists are borrowed and given back, which avoids a new allocation at every geometry
    // update. A borrower must not keep the list after returning it, as the next one will overwrite
    // it.
    ObjectPool<VertexList*>* s_VboPool;
TALVEX_PRIVATE:
    TALVEX_READONLY TalvexObject* s_VertexModifierType;  // asked for at every geometry update: found once
    // The list a geometry update gathers the modifiers in; null while one borrows it (a
    // modifier may update another graphic's geometry, which then takes a pooled list).
    TalvexList<Component*>* s_Modifiers;
};

// ---- Graphic registry -----------------------------------------------------------------------
using GraphicSet = Collections::IndexedSet<Graphic*>;
// Maps each canvas to the set of its graphics, so a raycast walks one canvas's graphics and not
// the whole scene's. The static functions need no registry object from the caller; instance()
// provides the single one.
struct GraphicRegistry : TalvexObject
{
    TalvexDictionary<Canvas*, GraphicSet*>* m_Graphics;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    static GraphicRegistry* instance();
    // A graphic is filed under the canvas given here, so it must be unregistered with that same
    // canvas before moving to another. Otherwise the old canvas's set would still hold it.
    static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // The live set's list (or the shared empty list); callers only read it.
    static TalvexList<Graphic*>* GetGraphicsForCanvas(Canvas* canvas);
    TALVEX_OBJECT(GraphicRegistry);
};
// The shared empty list serves canvases that have no graphics. Adding to it would make the entry
// appear under each such canvas, which is why callers only read what GetGraphicsForCanvas returns.
struct GraphicRegistryStatics
{
    GraphicRegistry* s_Instance;
    TalvexList<Graphic*>* s_EmptyList;
};

// ---- Graphic raycaster ----------------------------------------------------------------------
enum BlockingObjects : int32_t { BlockingObjects_None = 0, BlockingObjects_TwoD = 1, BlockingObjects_ThreeD = 2, BlockingObjects_All = 3 };
// The values work as bits, with All (3) equal to TwoD | ThreeD, but BlockingDistance compares
// whole values, so a new member would need its own case there.
TALVEX_DECLARE_ENUM(BlockingObjects, "GraphicRaycaster+BlockingObjects");
// Finds the graphics of the canvas on its own object that lie under a pointer. The settings decide
// which hits are dropped: those facing away from the camera, and those hidden behind 2D or 3D
// colliders. An overlay canvas is never blocked by colliders.
struct GraphicRaycaster : EventSystems::BaseRaycaster
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "ignoreReversedGraphics") bool m_IgnoreReversedGraphics;
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "blockingObjects") BlockingObjects m_BlockingObjects;
TALVEX_PROTECTED:
    // Passed unchanged to both the 2D and the 3D cast, so one mask governs both kinds of collider.
    TALVEX_SERIALIZE_FIELD LayerMask m_BlockingMask;
TALVEX_PRIVATE:
    // Filled on first use by canvas() and looked up again once the stored one is no longer alive.
    // Read it through canvas(), not directly.
    TALVEX_NONSERIALIZED Canvas* m_Canvas;
    // Scratch for Raycast, cleared at the start of each collection and not at the end, so it goes
    // on referring to the last hits until then.
    TALVEX_NONSERIALIZED TalvexList<Graphic*>* m_RaycastResults;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    TALVEX_MORE;
TALVEX_PUBLIC:
    // Only appends to the list and never clears it, so several raycasters can gather into one
    // list.
    TALVEX_VIRTUAL void Raycast(EventSystems::PointerEventData* eventData, TalvexList<EventSystems::RaycastResult>* resultAppendList);
    // Null for an overlay canvas and for a camera-space canvas without a live camera; callers must
    // handle that case.
    TALVEX_GET TALVEX_VIRTUAL Camera* eventCamera();
    TALVEX_GET TALVEX_VIRTUAL int32_t sortOrderPriority();

    TALVEX_GET TALVEX_VIRTUAL int32_t renderOrderPriority();
    TALVEX_GET bool ignoreReversedGraphics();
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    TALVEX_GET BlockingObjects blockingObjects();
    void set_blockingObjects(BlockingObjects value);
TALVEX_PRIVATE:
    TALVEX_GET Canvas* canvas();
    // Static, with all its input in the arguments. It appends to results without clearing it, so
    // the caller has to pass an emptied list, as Raycast does.
    TALVEX_AS(Raycast) static void RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, TalvexList<Graphic*>* results);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Event/Graphic Raycaster");
    // Guarantees the canvas that canvas() looks up on the same object.
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Canvas>());
    TALVEX_OBJECT(GraphicRaycaster);
};
struct GraphicRaycasterStatics
{
TALVEX_PRIVATE:
    // The reference is fixed, but the contents are rewritten by each RaycastGraphics call. The
    // static constructor creates the list, which must happen before the first raycast because the
    // list is cleared without a null test.
    TALVEX_READONLY TalvexList<Graphic*>* s_SortedGraphics;
};

// ---- Masking --------------------------------------------------------------------------------
struct MaskableGraphic : Graphic
{
TALVEX_PROTECTED:
    TALVEX_NONSERIALIZED bool m_Maskable;
    // Distinct from m_Material: the material set by the user stays untouched while a masked
    // variant is kept here.
    TALVEX_NONSERIALIZED Material* m_MaskMaterial;
    TALVEX_NONSERIALIZED bool m_IncludeForMasking;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED int32_t m_StencilValue;
TALVEX_PROTECTED:
    TALVEX_NONSERIALIZED bool m_ShouldRecalculate;
    void ctor();
TALVEX_UNLISTED:
    // The base class's own enable and disable steps, for overrides that extend them.
    void OnEnableBase();
    // These hide the Graphic functions of the same name. An unqualified call from Image or
    // RawImage lands here; reaching Graphic's step alone takes the qualified
    // Graphic::OnDisableBase().
    void OnDisableBase();

TALVEX_PUBLIC:
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_GET bool maskable();
    void set_maskable(bool value);
TALVEX_UNLISTED:
    void ctorImpl();
TALVEX_PUBLIC:
    // Hides Graphic's material() too: a call through a MaskableGraphic pointer finds this
    // declaration and not the dispatcher in Graphic.
    TALVEX_GET TALVEX_VIRTUAL Material* material();
    TALVEX_VIRTUAL void SetMaterialDirty();
    TALVEX_VIRTUAL void ParentMaskStateChanged();
TALVEX_PROTECTED:
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnTransformParentChanged();
TALVEX_PRIVATE:
    void ClearMaskMaterial();
    void UpdateInternalState();
    int32_t GetStencilForGraphic();
    TALVEX_REGISTERED_IN(Graphic);
    TALVEX_ABSTRACT_CLASS;
    TALVEX_IMPLEMENTS_OF(IMaskable);
    TALVEX_OBJECT(MaskableGraphic);
};

struct StencilMaterialEntry : TalvexObject
{
    // Add receives baseMat and stencilID, while Remove receives only customMat. An entry has to
    // hold all three, so that it can be found from either side.
    Material* baseMat;
    Material* customMat;
    int32_t count;
    int32_t stencilID;
    TALVEX_REGISTERED_IN(Mask);
    TALVEX_NAMED("StencilMaterial+MatEntry");
    TALVEX_NOT_PUBLIC;
    TALVEX_OBJECT(StencilMaterialEntry);
};
// Hands out material copies per base material and stencil ID from one list shared by the class.
struct StencilMaterial : TalvexObject
{
    static TalvexList<StencilMaterialEntry*>* List();
    // Keep the returned material: Remove takes that copy, not the base material passed in here.
    static Material* Add(Material* baseMat, int32_t stencilID);
    static void Remove(Material* customMat);
    // The shader properties the UI shaders read.
    static TalvexString* StencilName();
    static TalvexString* StencilCompName();
    static TalvexString* ColorMaskName();
    TALVEX_OBJECT(StencilMaterial);
};
struct StencilMaterialStatics { TalvexList<StencilMaterialEntry*>* m_List; };

// Joins several roles through its interfaces: it reports whether it masks, changes the material of
// the graphic beside it, filters pointer positions, and hears when that graphic is switched on or
// off.
struct Mask : UIBehaviour
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_ShowGraphic") bool m_ShowMaskGraphic;
    TALVEX_NONSERIALIZED Material* m_RenderMaterial;
    TALVEX_NONSERIALIZED Graphic* m_Graphic;
    TALVEX_NONSERIALIZED RectTransform* m_RectTransform;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET Graphic* graphic();
    TALVEX_GET bool showMaskGraphic();
    void set_showMaskGraphic(bool value);
    TALVEX_GET RectTransform* rectTransform();
    TALVEX_VIRTUAL bool MaskEnabled();
    TALVEX_VIRTUAL void OnSiblingGraphicEnabledDisabled();
    // The pointer side of masking: a raycast filter can refuse a position, so parts cut away on
    // screen need not react to the pointer.
    TALVEX_VIRTUAL bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera);
    TALVEX_VIRTUAL Material* GetModifiedMaterial(Material* baseMaterial);

TALVEX_PROTECTED:
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
TALVEX_PRIVATE:
    void NotifyMaskStateChanged();
    void ClearCachedMaterial();
    TALVEX_IMPLEMENTS_OF(IGraphicEnabledDisabled, IMask, ICanvasRaycastFilter, IMaterialModifier);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Mask");
    // Runs the component in the editor outside play mode too, so masking shows while a scene is
    // being edited.
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::ExecuteInEditMode);
    TALVEX_OBJECT(Mask);
};

// ---- Image ----------------------------------------------------------------------------------
enum ImageType : int32_t { ImageType_Simple = 0, ImageType_Sliced = 1, ImageType_Tiled = 2, ImageType_Filled = 3 };
// The number is what a saved image stores in m_Type, so renumbering or inserting a value would
// change existing images.
TALVEX_DECLARE_ENUM(ImageType, "Image+Type");
// Saved by number in m_FillMethod, so the same rule holds: add new methods at the end.
enum FillMethod : int32_t { FillMethod_Horizontal = 0, FillMethod_Vertical = 1, FillMethod_Radial90 = 2, FillMethod_Radial180 = 3, FillMethod_Radial360 = 4 };
TALVEX_DECLARE_ENUM(FillMethod, "Image+FillMethod");
struct Image : MaskableGraphic
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Frame") Sprite* m_Sprite;
    // Not saved, unlike m_Sprite: after a load the override is gone and the serialized sprite is
    // still there.
    TALVEX_NONSERIALIZED Sprite* m_OverrideSprite;
    TALVEX_SERIALIZE_FIELD ImageType m_Type;
    TALVEX_SERIALIZE_FIELD bool m_PreserveAspect;
    TALVEX_SERIALIZE_FIELD bool m_FillCenter;
    TALVEX_SERIALIZE_FIELD FillMethod m_FillMethod;
    TALVEX_SERIALIZE_FIELD float m_FillAmount;
    TALVEX_SERIALIZE_FIELD bool m_FillClockwise;
    TALVEX_SERIALIZE_FIELD int32_t m_FillOrigin;
    // Not saved, so code that wants a threshold must set it again after each load.
    TALVEX_NONSERIALIZED float m_EventAlphaThreshold;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    TALVEX_MORE;
TALVEX_PUBLIC:
    TALVEX_GET Sprite* sprite();
    void set_sprite(Sprite* value);
    TALVEX_GET Sprite* overrideSprite();
    void set_overrideSprite(Sprite* value);
    TALVEX_GET ImageType type();
    TALVEX_MORE_AT(2);
    TALVEX_GET bool preserveAspect();
    TALVEX_MORE_AT(3);
    TALVEX_GET bool fillCenter();
    TALVEX_MORE_AT(4);
    TALVEX_GET FillMethod fillMethod();
    void set_fillMethod(FillMethod value);
    TALVEX_GET float fillAmount();
    void set_fillAmount(float value);
    TALVEX_GET bool fillClockwise();
    TALVEX_MORE_AT(5);
    TALVEX_GET int32_t fillOrigin() { return m_FillOrigin; }
    TALVEX_MORE_AT(6);
    TALVEX_GET float eventAlphaThreshold();
    // Stores the value and marks nothing dirty, so setting it asks for no rebuild.
    void set_eventAlphaThreshold(float value) { m_EventAlphaThreshold = value; }
    TALVEX_GET bool hasBorder();
    TALVEX_GET float pixelsPerUnit();
    TALVEX_GET TALVEX_VIRTUAL Texture* mainTexture();
TALVEX_PROTECTED:
    TALVEX_VIRTUAL void OnFillVBO(VertexList* vbo);
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void SetNativeSize();
    TALVEX_VIRTUAL void OnBeforeSerialize();
    TALVEX_VIRTUAL void OnAfterDeserialize();
    TALVEX_VIRTUAL bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);
    TALVEX_AS(CalculateLayoutInputHorizontal) TALVEX_VIRTUAL void Nothing();
    TALVEX_MORE_AT(7);
    TALVEX_AS(get_minWidth) TALVEX_VIRTUAL float minSize();
    TALVEX_GET TALVEX_VIRTUAL float preferredWidth();
    TALVEX_AS(get_flexibleWidth) TALVEX_VIRTUAL float flexibleSize();
    TALVEX_MORE_AT(8);
    TALVEX_GET TALVEX_VIRTUAL float preferredHeight();
    TALVEX_MORE_AT(9);
    TALVEX_GET TALVEX_VIRTUAL int32_t layoutPriority();
    // Explains the groups of virtuals above: the serialize pair, the size getters with their
    // priority, and IsRaycastLocationValid each answer one of these interfaces.
    TALVEX_IMPLEMENTS_OF(KyrelEngine::ISerializationCallbackReceiver, ILayoutElement, ICanvasRaycastFilter);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Image");
    TALVEX_OBJECT(Image);
};
// Arrays shared by all images, so one image's values last only until the next one writes them.
// Nothing may keep them beyond the work at hand.
struct ImageStatics
{
TALVEX_PRIVATE:
    TALVEX_READONLY TalvexArrayOf<Vector2>* s_VertScratch;
    TALVEX_READONLY TalvexArrayOf<Vector2>* s_UVScratch;
    TALVEX_READONLY TalvexArrayOf<Vector2>* s_Xy;
    TALVEX_READONLY TalvexArrayOf<Vector2>* s_Uv;
};
// Image declares only the getters of these five properties in C++; code that changes one goes
// through the matching function here.
void Image_set_type(Image* self, ImageType value);
void Image_set_fillOrigin(Image* self, int32_t value);
void Image_set_fillCenter(Image* self, bool value);
void Image_set_preserveAspect(Image* self, bool value);
void Image_set_fillClockwise(Image* self, bool value);

// ---- Raw image --------------------------------------------------------------------------------
struct RawImage : MaskableGraphic
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Tex") Texture* m_Texture;
    // The part of the texture to show, in texture coordinates: (0, 0, 1, 1) covers it all, and a
    // width of 0.5 shows half of it.
    TALVEX_SERIALIZE_FIELD Rect m_UVRect;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET TALVEX_VIRTUAL Texture* mainTexture();
    TALVEX_GET Texture* texture();
    void set_texture(Texture* value);
    TALVEX_GET Rect uvRect();
    void set_uvRect(Rect value);
    TALVEX_VIRTUAL void SetNativeSize();
TALVEX_PROTECTED:
    TALVEX_VIRTUAL void OnFillVBO(VertexList* vbo);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Raw Image");
    TALVEX_OBJECT(RawImage);
};

// ---- Vertex effects ---------------------------------------------------------------------------
struct BaseVertexEffect : UIBehaviour
{
TALVEX_PRIVATE:
    // A cache that is not saved, so use graphic() and not the field.
    TALVEX_NONSERIALIZED Graphic* m_Graphic;
TALVEX_UNLISTED:
    // The dispatching call, while the abstract declaration below is what each concrete effect has
    // to implement.
    void ModifyVertices(VertexList* verts);

TALVEX_PROTECTED:
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_GET Graphic* graphic();
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
TALVEX_PUBLIC:
    TALVEX_ABSTRACT(ModifyVertices, void(VertexList*));
    TALVEX_ABSTRACT_CLASS;
    TALVEX_IMPLEMENTS_OF(IVertexModifier);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::ExecuteInEditMode);
    TALVEX_OBJECT(BaseVertexEffect);
};
struct Shadow : BaseVertexEffect
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD Color m_EffectColor;
    TALVEX_SERIALIZE_FIELD Vector2 m_EffectDistance;
    TALVEX_SERIALIZE_FIELD bool m_UseGraphicAlpha;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET Color effectColor();
    void set_effectColor(Color value);
    TALVEX_GET Vector2 effectDistance();
    void set_effectDistance(Vector2 value);
    TALVEX_GET bool useGraphicAlpha();
    void set_useGraphicAlpha(bool value);
TALVEX_PROTECTED:
    // The start and end arguments limit the work to part of the list, so an effect can treat a
    // chosen run of vertices and not always the whole list.
    void ApplyShadow(VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y);
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void ModifyVertices(VertexList* verts);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Effects/Shadow");
    TALVEX_OBJECT(Shadow);
};
// Inherits colour, distance and the alpha choice from Shadow and replaces only ModifyVertices, so
// a new Shadow setting shows up here as well.
struct Outline : Shadow
{
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_VIRTUAL void ModifyVertices(VertexList* verts);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Effects/Outline");
    TALVEX_OBJECT(Outline);
};
struct PositionAsUV1 : BaseVertexEffect
{
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_VIRTUAL void ModifyVertices(VertexList* verts);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Effects/Position As UV1");
    TALVEX_OBJECT(PositionAsUV1);
};
constexpr float kShadowMaxDistance = 600.0f;

// ---- Layout core ------------------------------------------------------------------------------
// Which ILayoutElement value a query reads.
enum LayoutProperty : int32_t
{
    // Both axes list minimum, preferred and flexible in the same order, giving 0 to 2 and 3 to 5:
    // PreferredWidth is 1 and PreferredHeight is 1 + 3 = 4. Keep that order when adding a value.
    LayoutProperty_MinWidth, LayoutProperty_PreferredWidth, LayoutProperty_FlexibleWidth,
    LayoutProperty_MinHeight, LayoutProperty_PreferredHeight, LayoutProperty_FlexibleHeight,
};
struct LayoutUtility : TalvexObject
{
    // The general query behind a choice of property; source is an out parameter for the element
    // that supplied the value.
    static float GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, ILayoutElement** source);
    static float GetMinWidth(RectTransform* rect);
    static float GetPreferredWidth(RectTransform* rect);
    static float GetFlexibleWidth(RectTransform* rect);
    static float GetMinHeight(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect);
    // The axis forms let layout code handle width and height with one loop or function and not two
    // copies.
    static float GetMinSize(RectTransform* rect, int32_t axis);
    static float GetPreferredSize(RectTransform* rect, int32_t axis);
    static float GetFlexibleSize(RectTransform* rect, int32_t axis);
    // The three sizes of one axis at once, as GetMinSize, GetPreferredSize and GetFlexibleSize give them.
    static void GetSizes(RectTransform* rect, int32_t axis, float& min, float& preferred, float& flexible);
    TALVEX_OBJECT(LayoutUtility);
};

struct LayoutElement : UIBehaviour
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD bool m_IgnoreLayout;
    TALVEX_SERIALIZE_FIELD float m_MinWidth;
    TALVEX_SERIALIZE_FIELD float m_MinHeight;
    TALVEX_SERIALIZE_FIELD float m_PreferredWidth;
    TALVEX_SERIALIZE_FIELD float m_PreferredHeight;
    TALVEX_SERIALIZE_FIELD float m_FlexibleWidth;
    TALVEX_SERIALIZE_FIELD float m_FlexibleHeight;
TALVEX_UNLISTED:
    void set_preferredWidth(float value);
    void set_minWidth(float value);
    void set_flexibleWidth(float value);

TALVEX_PRIVATE:
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PROTECTED:
    // Enabling the component does nothing but mark the layout dirty, so the new sizes are taken up
    // at the next rebuild.
    TALVEX_AS(OnEnable) TALVEX_VIRTUAL void SetDirty();
    TALVEX_MORE;
TALVEX_PUBLIC:
    TALVEX_GET TALVEX_VIRTUAL bool ignoreLayout();
    TALVEX_VIRTUAL void set_ignoreLayout(bool value);
    TALVEX_AS(CalculateLayoutInputHorizontal) TALVEX_VIRTUAL void Nothing();
    TALVEX_MORE_AT(2);
    TALVEX_GET TALVEX_VIRTUAL int32_t layoutPriority();
    TALVEX_MORE_AT(3);
    TALVEX_IMPLEMENTS_OF(ILayoutElement, ILayoutIgnorer);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Layout/Layout Element");
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_OBJECT(LayoutElement);
};

// Wraps a rect transform so that a layout rebuild can be queued like any other canvas element,
// though the transform is not one itself.
struct LayoutRebuilder : TalvexObject
{
    RectTransform* m_ToRebuild;
    // Stored so that the hash stays the same while the rebuilder sits in a hashed collection, even
    // if the transform is destroyed meanwhile. A changing hash would make the entry impossible to
    // find.
    int32_t m_CachedHashFromTransform;
    void Rebuild(CanvasUpdate executing);

    // The implementation's own steps (the UI library's code calls them).
    void ctor(RectTransform* controller);
    Transform* get_transform();
    bool IsDestroyed();
    int32_t GetHashCode();
    // Must agree with GetHashCode: rebuilders that compare equal have to give equal hashes, or a
    // set would hold duplicates for one transform.
    bool Equals(TalvexObject* obj);
    TalvexString* ToString();
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Subscribes the rebuilder to RectTransform.reapplyDrivenProperties once.
    static void EnsureSubscribed();
    static void ReapplyDrivenProperties(RectTransform* driven);
    TALVEX_OBJECT(LayoutRebuilder);
};
// Remembers that the subscription was made; subscribing a second time would run the handler twice
// for each event.
struct LayoutRebuilderStatics { bool s_Subscribed; };
// The components of the interface on the component's object, in component order. Inside a layout
// rebuild the object's components are fetched once for the rebuild and filtered here.
void Layout_GetComponents(Component* component, TalvexClass* interfaceClass, TalvexList<Component*>* results);
// The rect's children that are rect transforms, in order, kept for the rebuild while one runs;
// null outside a rebuild (callers walk the transform then).
TalvexList<RectTransform*>* Layout_RectChildren(RectTransform* rect);
} // namespace KyrelEngine::UI
