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
struct IVertexModifier : TalvexObject { TALVEX_INTERFACE(IVertexModifier); };
struct IMaterialModifier : TalvexObject { TALVEX_INTERFACE(IMaterialModifier); };
struct IGraphicEnabledDisabled : TalvexObject { TALVEX_INTERFACE(IGraphicEnabledDisabled); };
struct IMask : TalvexObject { TALVEX_INTERFACE(IMask); };
struct IMaskable : TalvexObject { TALVEX_INTERFACE(IMaskable); };
struct ILayoutElement : TalvexObject { TALVEX_INTERFACE(ILayoutElement); };
struct ILayoutController : TalvexObject { TALVEX_INTERFACE(ILayoutController); };
struct ILayoutGroup : TalvexObject { TALVEX_INTERFACE(ILayoutGroup); };
struct ILayoutSelfController : TalvexObject { TALVEX_INTERFACE(ILayoutSelfController); };
struct ILayoutIgnorer : TalvexObject { TALVEX_INTERFACE(ILayoutIgnorer); };

// Whether a component implements an interface (answers cached per class pair).
bool UIImplements(TalvexObject* object, TalvexClass* interfaceClass);
template<typename I>
inline bool UIImplements(TalvexObject* object) { return object != nullptr && UIImplements(object, TalvexClassOf<I>()); }

// ---- Colour tween -------------------------------------------------------------------------
namespace CoroutineTween
{
struct ITweenValue : TalvexObject { TALVEX_INTERFACE(ITweenValue); };
enum ColorTweenMode : int32_t { ColorTweenMode_All = 0, ColorTweenMode_RGB = 1, ColorTweenMode_Alpha = 2 };
TALVEX_DECLARE_ENUM(ColorTweenMode);
struct ColorTweenCallback : Events::KyrelEvent1<Color> { TALVEX_OBJECT(ColorTweenCallback); };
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
    TalvexBehaviour* m_CoroutineContainer;
    TalvexObject* m_Tween;
    TALVEX_MEMBER(Init, TweenRunner_Init)
    TALVEX_MEMBER(StartTween, TweenRunner_StartTween)
    TALVEX_OBJECT(TweenRunner);
};
using ColorTweenRunner = TweenRunner<ColorTween>;
extern template struct TweenRunner<ColorTween>;
ColorTweenRunner* ColorTweenRunner_New();
void TweenRunner_Init(ColorTweenRunner* self, TalvexBehaviour* coroutineContainer);
void TweenRunner_StartTween(ColorTweenRunner* self, ColorTween info);
} // namespace CoroutineTween

// ---- Graphic ------------------------------------------------------------------------------
using VertexList = TalvexList<UIVertex>;
struct GraphicStatics;
struct Graphic : UIBehaviour
{
    Material* m_Material;
    Color m_Color;
    RectTransform* m_RectTransform;
    CanvasRenderer* m_CanvasRender;
    Canvas* m_Canvas;
    bool m_VertsDirty;
    bool m_MaterialDirty;
    Events::KyrelAction* m_OnDirtyLayoutCallback;
    Events::KyrelAction* m_OnDirtyVertsCallback;
    Events::KyrelAction* m_OnDirtyMaterialCallback;
    CoroutineTween::ColorTweenRunner* m_ColorTweenRunner;
    void ctor();
    Color color();
    void set_color(Color value);
    RectTransform* rectTransform();
    Canvas* canvas();
    CanvasRenderer* canvasRenderer();
    int32_t depth();
    Rect GetPixelAdjustedRect();
    Vector2 PixelAdjustPoint(Vector2 point);
    void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    void RegisterDirtyVerticesCallback(Events::KyrelAction* action);
    void RegisterDirtyLayoutCallback(Events::KyrelAction* action);
    void RegisterDirtyMaterialCallback(Events::KyrelAction* action);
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
    bool Raycast(Vector2 sp, Camera* eventCamera);
    // The base class's own bodies, for overrides that extend them.
    void OnEnableBase();
    void OnDisableBase();
    void OnTransformParentChangedBase();
    void SetMaterialDirtyBase();
    Material* materialBase();
    void OnFillVBOBase(VertexList* vbo);
    void UpdateGeometryBase();
    Texture* mainTextureBase();

    // The implementation's own steps (the UI library's code calls them).
    void ctorImpl();
    void CacheCanvas();
    void SendGraphicEnabledDisabled();
    bool IsActive();
    void SetAllDirtyImpl();
    void SetLayoutDirtyImpl();
    void SetVerticesDirtyImpl();
    Material* defaultMaterialImpl();
    void set_materialImpl(Material* value);
    Material* materialForRenderingImpl();
    Texture* mainTextureImpl();
    void RebuildImpl(CanvasUpdate update);
    void UpdateGeometryImpl();
    void UpdateMaterialImpl();
    void SetNativeSizeImpl();
    bool RaycastImpl(Vector2 sp, Camera* eventCamera);
    void OnRectTransformDimensionsChange();
    void OnBeforeTransformParentChanged();
    void OnDidApplyAnimationProperties();
    void OnCanvasHierarchyChanged();
    void CrossFadeColor4(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    void UnregisterDirtyLayoutCallback(Events::KyrelAction* action);
    void UnregisterDirtyVerticesCallback(Events::KyrelAction* action);
    void UnregisterDirtyMaterialCallback(Events::KyrelAction* action);
    static GraphicStatics* Statics();
    static Material* defaultGraphicMaterial();
    // A vertex of the template with this colour at (x, y, 0) with uv0 (u, v).
    static UIVertex Vertex(Color32 color, float x, float y, float u, float v);
    static Color CreateColorFromAlpha(float alpha);
    TALVEX_OBJECT(Graphic);
};
struct GraphicStatics
{
    Material* s_DefaultUI;
    Texture2D* s_WhiteTexture;
    ObjectPool<VertexList*>* s_VboPool;
    TalvexObject* s_VertexModifierType;  // asked for at every geometry update: found once
    // The list a geometry update gathers the modifiers in; null while one borrows it (a
    // modifier may update another graphic's geometry, which then takes a pooled list).
    TalvexList<Component*>* s_Modifiers;
};

// ---- Graphic registry -----------------------------------------------------------------------
using GraphicSet = Collections::IndexedSet<Graphic*>;
struct GraphicRegistry : TalvexObject
{
    TalvexDictionary<Canvas*, GraphicSet*>* m_Graphics;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    static GraphicRegistry* instance();
    static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // The live set's list (or the shared empty list); callers only read it.
    static TalvexList<Graphic*>* GetGraphicsForCanvas(Canvas* canvas);
    TALVEX_OBJECT(GraphicRegistry);
};
struct GraphicRegistryStatics
{
    GraphicRegistry* s_Instance;
    TalvexList<Graphic*>* s_EmptyList;
};

// ---- Graphic raycaster ----------------------------------------------------------------------
enum BlockingObjects : int32_t { BlockingObjects_None = 0, BlockingObjects_TwoD = 1, BlockingObjects_ThreeD = 2, BlockingObjects_All = 3 };
TALVEX_DECLARE_ENUM(BlockingObjects);
struct GraphicRaycaster : EventSystems::BaseRaycaster
{
    bool m_IgnoreReversedGraphics;
    BlockingObjects m_BlockingObjects;
    LayerMask m_BlockingMask;
    Canvas* m_Canvas;
    TalvexList<Graphic*>* m_RaycastResults;
    void Raycast(EventSystems::PointerEventData* eventData, TalvexList<EventSystems::RaycastResult>* resultAppendList);
    Camera* eventCamera();
    int32_t sortOrderPriority();
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    Canvas* canvas();
    int32_t renderOrderPriority();
    bool ignoreReversedGraphics();
    BlockingObjects blockingObjects();
    void set_blockingObjects(BlockingObjects value);
    static void RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, TalvexList<Graphic*>* results);
    TALVEX_OBJECT(GraphicRaycaster);
};
struct GraphicRaycasterStatics
{
    TalvexList<Graphic*>* s_SortedGraphics;
};

// ---- Masking --------------------------------------------------------------------------------
struct MaskableGraphic : Graphic
{
    bool m_Maskable;
    Material* m_MaskMaterial;
    bool m_IncludeForMasking;
    int32_t m_StencilValue;
    bool m_ShouldRecalculate;
    void ctor();
    // The base class's own enable and disable steps, for overrides that extend them.
    void OnEnableBase();
    void OnDisableBase();
    void set_maskable(bool value);
    void ParentMaskStateChanged();

    // The implementation's own steps (the UI library's code calls them).
    bool maskable();
    void ctorImpl();
    void ClearMaskMaterial();
    int32_t GetStencilForGraphic();
    void UpdateInternalState();
    Material* material();
    void SetMaterialDirty();
    void OnEnable();
    void OnDisable();
    void OnTransformParentChanged();
    TALVEX_OBJECT(MaskableGraphic);
};

struct StencilMaterialEntry : TalvexObject
{
    Material* baseMat;
    Material* customMat;
    int32_t count;
    int32_t stencilID;
    TALVEX_OBJECT(StencilMaterialEntry);
};
struct StencilMaterial : TalvexObject
{
    static TalvexList<StencilMaterialEntry*>* List();
    static Material* Add(Material* baseMat, int32_t stencilID);
    static void Remove(Material* customMat);
    // The shader properties the UI shaders read.
    static TalvexString* StencilName();
    static TalvexString* StencilCompName();
    static TalvexString* ColorMaskName();
    TALVEX_OBJECT(StencilMaterial);
};
struct StencilMaterialStatics { TalvexList<StencilMaterialEntry*>* m_List; };

struct Mask : UIBehaviour
{
    bool m_ShowMaskGraphic;
    Material* m_RenderMaterial;
    Graphic* m_Graphic;
    RectTransform* m_RectTransform;
    Graphic* graphic();
    void set_showMaskGraphic(bool value);
    bool MaskEnabled();
    Material* GetModifiedMaterial(Material* baseMaterial);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    bool showMaskGraphic();
    RectTransform* rectTransform();
    void ClearCachedMaterial();
    void NotifyMaskStateChanged();
    void OnEnable();
    void OnDisable();
    void OnSiblingGraphicEnabledDisabled();
    bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera);
    TALVEX_OBJECT(Mask);
};

// ---- Image ----------------------------------------------------------------------------------
enum ImageType : int32_t { ImageType_Simple = 0, ImageType_Sliced = 1, ImageType_Tiled = 2, ImageType_Filled = 3 };
TALVEX_DECLARE_ENUM(ImageType);
enum FillMethod : int32_t { FillMethod_Horizontal = 0, FillMethod_Vertical = 1, FillMethod_Radial90 = 2, FillMethod_Radial180 = 3, FillMethod_Radial360 = 4 };
TALVEX_DECLARE_ENUM(FillMethod);
struct Image : MaskableGraphic
{
    Sprite* m_Sprite;
    Sprite* m_OverrideSprite;
    ImageType m_Type;
    bool m_PreserveAspect;
    bool m_FillCenter;
    FillMethod m_FillMethod;
    float m_FillAmount;
    bool m_FillClockwise;
    int32_t m_FillOrigin;
    float m_EventAlphaThreshold;
    Sprite* overrideSprite();
    void set_sprite(Sprite* value);
    void set_overrideSprite(Sprite* value);
    void set_fillMethod(FillMethod value);
    void set_fillAmount(float value);
    int32_t fillOrigin() { return m_FillOrigin; }
    float pixelsPerUnit();
    void set_eventAlphaThreshold(float value) { m_EventAlphaThreshold = value; }
    float preferredWidth();
    float preferredHeight();
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);
    void OnAfterDeserialize();
    void OnFillVBO(VertexList* vbo);
    void SetNativeSize();

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    Sprite* sprite();
    ImageType type();
    bool preserveAspect();
    bool fillCenter();
    FillMethod fillMethod();
    float fillAmount();
    bool fillClockwise();
    float eventAlphaThreshold();
    bool hasBorder();
    Texture* mainTexture();
    void Nothing();
    void OnBeforeSerialize();
    float minSize();
    float flexibleSize();
    int32_t layoutPriority();
    TALVEX_OBJECT(Image);
};
struct ImageStatics
{
    TalvexArrayOf<Vector2>* s_VertScratch;
    TalvexArrayOf<Vector2>* s_UVScratch;
    TalvexArrayOf<Vector2>* s_Xy;
    TalvexArrayOf<Vector2>* s_Uv;
};
void Image_set_type(Image* self, ImageType value);
void Image_set_fillOrigin(Image* self, int32_t value);
void Image_set_fillCenter(Image* self, bool value);
void Image_set_preserveAspect(Image* self, bool value);
void Image_set_fillClockwise(Image* self, bool value);

// ---- Raw image --------------------------------------------------------------------------------
struct RawImage : MaskableGraphic
{
    Texture* m_Texture;
    Rect m_UVRect;
    void set_texture(Texture* value);
    void set_uvRect(Rect value);
    void SetNativeSize();
    void OnFillVBO(VertexList* vbo);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    Texture* mainTexture();
    Texture* texture();
    Rect uvRect();
    TALVEX_OBJECT(RawImage);
};

// ---- Vertex effects ---------------------------------------------------------------------------
struct BaseVertexEffect : UIBehaviour
{
    Graphic* m_Graphic;
    void ModifyVertices(VertexList* verts);

    // The implementation's own steps (the UI library's code calls them).
    Graphic* graphic();
    void OnEnable();
    void OnDisable();
    TALVEX_OBJECT(BaseVertexEffect);
};
struct Shadow : BaseVertexEffect
{
    Color m_EffectColor;
    Vector2 m_EffectDistance;
    bool m_UseGraphicAlpha;
    void set_effectDistance(Vector2 value);
    void set_effectColor(Color value);
    void ApplyShadow(VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    Color effectColor();
    Vector2 effectDistance();
    bool useGraphicAlpha();
    void set_useGraphicAlpha(bool value);
    void ModifyVertices(VertexList* verts);
    TALVEX_OBJECT(Shadow);
};
struct Outline : Shadow
{
    // The implementation's own steps (the UI library's code calls them).
    void ModifyVertices(VertexList* verts);
    TALVEX_OBJECT(Outline);
};
struct PositionAsUV1 : BaseVertexEffect
{
    // The implementation's own steps (the UI library's code calls them).
    void ModifyVertices(VertexList* verts);
    TALVEX_OBJECT(PositionAsUV1);
};
constexpr float kShadowMaxDistance = 600.0f;

// ---- Layout core ------------------------------------------------------------------------------
// Which ILayoutElement value a query reads.
enum LayoutProperty : int32_t
{
    LayoutProperty_MinWidth, LayoutProperty_PreferredWidth, LayoutProperty_FlexibleWidth,
    LayoutProperty_MinHeight, LayoutProperty_PreferredHeight, LayoutProperty_FlexibleHeight,
};
struct LayoutUtility : TalvexObject
{
    static float GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, ILayoutElement** source);
    static float GetMinWidth(RectTransform* rect);
    static float GetPreferredWidth(RectTransform* rect);
    static float GetFlexibleWidth(RectTransform* rect);
    static float GetMinHeight(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect);
    static float GetMinSize(RectTransform* rect, int32_t axis);
    static float GetPreferredSize(RectTransform* rect, int32_t axis);
    static float GetFlexibleSize(RectTransform* rect, int32_t axis);
    // The three sizes of one axis at once, as GetMinSize, GetPreferredSize and GetFlexibleSize give them.
    static void GetSizes(RectTransform* rect, int32_t axis, float& min, float& preferred, float& flexible);
    TALVEX_OBJECT(LayoutUtility);
};

struct LayoutElement : UIBehaviour
{
    bool m_IgnoreLayout;
    float m_MinWidth;
    float m_MinHeight;
    float m_PreferredWidth;
    float m_PreferredHeight;
    float m_FlexibleWidth;
    float m_FlexibleHeight;
    void set_preferredWidth(float value);
    void set_minWidth(float value);
    void set_flexibleWidth(float value);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void SetDirty();
    void Nothing();
    int32_t layoutPriority();
    bool ignoreLayout();
    void set_ignoreLayout(bool value);
    TALVEX_OBJECT(LayoutElement);
};

struct LayoutRebuilder : TalvexObject
{
    RectTransform* m_ToRebuild;
    int32_t m_CachedHashFromTransform;
    void Rebuild(CanvasUpdate executing);

    // The implementation's own steps (the UI library's code calls them).
    void ctor(RectTransform* controller);
    Transform* get_transform();
    bool IsDestroyed();
    int32_t GetHashCode();
    bool Equals(TalvexObject* obj);
    TalvexString* ToString();
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Subscribes the rebuilder to RectTransform.reapplyDrivenProperties once.
    static void EnsureSubscribed();
    static void ReapplyDrivenProperties(RectTransform* driven);
    TALVEX_OBJECT(LayoutRebuilder);
};
struct LayoutRebuilderStatics { bool s_Subscribed; };
// The components of the interface on the component's object, in component order. Inside a layout
// rebuild the object's components are fetched once for the rebuild and filtered here.
void Layout_GetComponents(Component* component, TalvexClass* interfaceClass, TalvexList<Component*>* results);
// The rect's children that are rect transforms, in order, kept for the rebuild while one runs;
// null outside a rebuild (callers walk the transform then).
TalvexList<RectTransform*>* Layout_RectChildren(RectTransform* rect);
} // namespace KyrelEngine::UI
