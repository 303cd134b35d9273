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
    TALVEX_VALUE_TYPE(ColorTween);
};
void ColorTween_TweenValue(ColorTween* self, float floatPercentage);
bool ColorTween_ValidTarget(ColorTween* self);
void ColorTween_AddOnChangedCallback(ColorTween* self, Events::KyrelAction1<Color>* callback);

// Drives one ColorTween at a time on its container's coroutines.
template<typename T1>
struct TweenRunner : TalvexObject
{
    TalvexBehaviour* m_CoroutineContainer;
    TalvexObject* m_Tween;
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
GraphicStatics* Graphic_Statics();
void Graphic_ctor(Graphic* self);
Material* Graphic_get_defaultGraphicMaterial();
Color Graphic_get_color(Graphic* self);
void Graphic_set_color(Graphic* self, Color value);
RectTransform* Graphic_get_rectTransform(Graphic* self);
Canvas* Graphic_get_canvas(Graphic* self);
CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self);
int32_t Graphic_get_depth(Graphic* self);
Rect Graphic_GetPixelAdjustedRect(Graphic* self);
Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point);
void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale);
void Graphic_RegisterDirtyVerticesCallback(Graphic* self, Events::KyrelAction* action);
void Graphic_RegisterDirtyLayoutCallback(Graphic* self, Events::KyrelAction* action);
void Graphic_RegisterDirtyMaterialCallback(Graphic* self, Events::KyrelAction* action);
// The overridable members, dispatched to the object's class.
void Graphic_SetAllDirty(Graphic* self);
void Graphic_SetLayoutDirty(Graphic* self);
void Graphic_SetVerticesDirty(Graphic* self);
void Graphic_SetMaterialDirty(Graphic* self);
Material* Graphic_get_material(Graphic* self);
void Graphic_set_material(Graphic* self, Material* value);
Material* Graphic_get_materialForRendering(Graphic* self);
Texture* Graphic_get_mainTexture(Graphic* self);
void Graphic_Rebuild(Graphic* self, CanvasUpdate update);
void Graphic_UpdateGeometry(Graphic* self);
void Graphic_OnFillVBO(Graphic* self, VertexList* vbo);
void Graphic_SetNativeSize(Graphic* self);
bool Graphic_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera);
// The base class's own bodies, for overrides that extend them.
void Graphic_OnEnableBase(Graphic* self);
void Graphic_OnDisableBase(Graphic* self);
void Graphic_OnTransformParentChangedBase(Graphic* self);
void Graphic_SetMaterialDirtyBase(Graphic* self);
Material* Graphic_get_materialBase(Graphic* self);
void Graphic_OnFillVBOBase(Graphic* self, VertexList* vbo);
void Graphic_UpdateGeometryBase(Graphic* self);
Texture* Graphic_get_mainTextureBase(Graphic* self);
// A vertex of the template with this colour at (x, y, 0) with uv0 (u, v).
UIVertex Graphic_Vertex(Color32 color, float x, float y, float u, float v);

// ---- Graphic registry -----------------------------------------------------------------------
using GraphicSet = Collections::IndexedSet<Graphic*>;
struct GraphicRegistry : TalvexObject
{
    TalvexDictionary<Canvas*, GraphicSet*>* m_Graphics;
    TALVEX_OBJECT(GraphicRegistry);
};
struct GraphicRegistryStatics
{
    GraphicRegistry* s_Instance;
    TalvexList<Graphic*>* s_EmptyList;
};
GraphicRegistry* GraphicRegistry_get_instance();
void GraphicRegistry_RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
void GraphicRegistry_UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
// The live set's list (or the shared empty list); callers only read it.
TalvexList<Graphic*>* GraphicRegistry_GetGraphicsForCanvas(Canvas* canvas);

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
    TALVEX_OBJECT(GraphicRaycaster);
};
struct GraphicRaycasterStatics
{
    TalvexList<Graphic*>* s_SortedGraphics;
};
void GraphicRaycaster_Raycast(GraphicRaycaster* self, EventSystems::PointerEventData* eventData, TalvexList<EventSystems::RaycastResult>* resultAppendList);
Camera* GraphicRaycaster_get_eventCamera(GraphicRaycaster* self);
int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self);
inline void GraphicRaycaster_set_ignoreReversedGraphics(GraphicRaycaster* self, bool value) { TalvexSelf(self)->m_IgnoreReversedGraphics = value; }
void GraphicRaycaster_RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, TalvexList<Graphic*>* results);

// ---- Masking --------------------------------------------------------------------------------
struct MaskableGraphic : Graphic
{
    bool m_Maskable;
    Material* m_MaskMaterial;
    bool m_IncludeForMasking;
    int32_t m_StencilValue;
    bool m_ShouldRecalculate;
    TALVEX_OBJECT(MaskableGraphic);
};
void MaskableGraphic_ctor(MaskableGraphic* self);
// The base class's own enable and disable steps, for overrides that extend them.
void MaskableGraphic_OnEnableBase(MaskableGraphic* self);
void MaskableGraphic_OnDisableBase(MaskableGraphic* self);
void MaskableGraphic_set_maskable(MaskableGraphic* self, bool value);
void MaskableGraphic_ParentMaskStateChanged(MaskableGraphic* self);

struct StencilMaterialEntry : TalvexObject
{
    Material* baseMat;
    Material* customMat;
    int32_t count;
    int32_t stencilID;
    TALVEX_OBJECT(StencilMaterialEntry);
};
struct StencilMaterial : TalvexObject { TALVEX_OBJECT(StencilMaterial); };
struct StencilMaterialStatics { TalvexList<StencilMaterialEntry*>* m_List; };
TalvexList<StencilMaterialEntry*>* StencilMaterial_List();
Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID);
void StencilMaterial_Remove(Material* customMat);
// The shader properties the UI shaders read.
TalvexString* StencilMaterial_StencilName();
TalvexString* StencilMaterial_StencilCompName();
TalvexString* StencilMaterial_ColorMaskName();

struct Mask : UIBehaviour
{
    bool m_ShowMaskGraphic;
    Material* m_RenderMaterial;
    Graphic* m_Graphic;
    RectTransform* m_RectTransform;
    TALVEX_OBJECT(Mask);
};
Graphic* Mask_get_graphic(Mask* self);
void Mask_set_showMaskGraphic(Mask* self, bool value);
bool Mask_MaskEnabled(Mask* self);
Material* Mask_GetModifiedMaterial(Mask* self, Material* baseMaterial);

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
    TALVEX_OBJECT(Image);
};
struct ImageStatics
{
    TalvexArrayOf<Vector2>* s_VertScratch;
    TalvexArrayOf<Vector2>* s_UVScratch;
    TalvexArrayOf<Vector2>* s_Xy;
    TalvexArrayOf<Vector2>* s_Uv;
};
Sprite* Image_get_overrideSprite(Image* self);
void Image_set_sprite(Image* self, Sprite* value);
void Image_set_overrideSprite(Image* self, Sprite* value);
void Image_set_type(Image* self, ImageType value);
void Image_set_fillMethod(Image* self, FillMethod value);
void Image_set_fillAmount(Image* self, float value);
void Image_set_fillOrigin(Image* self, int32_t value);
inline int32_t Image_get_fillOrigin(Image* self) { return TalvexSelf(self)->m_FillOrigin; }
void Image_set_fillCenter(Image* self, bool value);
void Image_set_preserveAspect(Image* self, bool value);
void Image_set_fillClockwise(Image* self, bool value);
float Image_get_pixelsPerUnit(Image* self);
inline void Image_set_eventAlphaThreshold(Image* self, float value) { TalvexSelf(self)->m_EventAlphaThreshold = value; }
float Image_get_preferredWidth(Image* self);
float Image_get_preferredHeight(Image* self);
bool Image_IsRaycastLocationValid(Image* self, Vector2 screenPoint, Camera* eventCamera);
void Image_OnAfterDeserialize(Image* self);
void Image_OnFillVBO(Image* self, VertexList* vbo);
void Image_SetNativeSize(Image* self);

// ---- Raw image --------------------------------------------------------------------------------
struct RawImage : MaskableGraphic
{
    Texture* m_Texture;
    Rect m_UVRect;
    TALVEX_OBJECT(RawImage);
};
void RawImage_set_texture(RawImage* self, Texture* value);
void RawImage_set_uvRect(RawImage* self, Rect value);
void RawImage_SetNativeSize(RawImage* self);
void RawImage_OnFillVBO(RawImage* self, VertexList* vbo);

// ---- Vertex effects ---------------------------------------------------------------------------
struct BaseVertexEffect : UIBehaviour
{
    Graphic* m_Graphic;
    TALVEX_OBJECT(BaseVertexEffect);
};
struct Shadow : BaseVertexEffect
{
    Color m_EffectColor;
    Vector2 m_EffectDistance;
    bool m_UseGraphicAlpha;
    TALVEX_OBJECT(Shadow);
};
struct Outline : Shadow { TALVEX_OBJECT(Outline); };
struct PositionAsUV1 : BaseVertexEffect { TALVEX_OBJECT(PositionAsUV1); };
constexpr float kShadowMaxDistance = 600.0f;
void Shadow_set_effectDistance(Shadow* self, Vector2 value);
void Shadow_set_effectColor(Shadow* self, Color value);
void Shadow_ApplyShadow(Shadow* self, VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y);
void BaseVertexEffect_ModifyVertices(BaseVertexEffect* self, VertexList* verts);

// ---- Layout core ------------------------------------------------------------------------------
// Which ILayoutElement value a query reads.
enum LayoutProperty : int32_t
{
    LayoutProperty_MinWidth, LayoutProperty_PreferredWidth, LayoutProperty_FlexibleWidth,
    LayoutProperty_MinHeight, LayoutProperty_PreferredHeight, LayoutProperty_FlexibleHeight,
};
struct LayoutUtility : TalvexObject { TALVEX_OBJECT(LayoutUtility); };
float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, ILayoutElement** source);
float LayoutUtility_GetMinWidth(RectTransform* rect);
float LayoutUtility_GetPreferredWidth(RectTransform* rect);
float LayoutUtility_GetFlexibleWidth(RectTransform* rect);
float LayoutUtility_GetMinHeight(RectTransform* rect);
float LayoutUtility_GetPreferredHeight(RectTransform* rect);
float LayoutUtility_GetFlexibleHeight(RectTransform* rect);
float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis);
// The three sizes of one axis at once, as GetMinSize, GetPreferredSize and GetFlexibleSize give them.
void LayoutUtility_GetSizes(RectTransform* rect, int32_t axis, float& min, float& preferred, float& flexible);

struct LayoutElement : UIBehaviour
{
    bool m_IgnoreLayout;
    float m_MinWidth;
    float m_MinHeight;
    float m_PreferredWidth;
    float m_PreferredHeight;
    float m_FlexibleWidth;
    float m_FlexibleHeight;
    TALVEX_OBJECT(LayoutElement);
};
void LayoutElement_set_preferredWidth(LayoutElement* self, float value);
void LayoutElement_set_minWidth(LayoutElement* self, float value);
void LayoutElement_set_flexibleWidth(LayoutElement* self, float value);

struct LayoutRebuilder : TalvexObject
{
    RectTransform* m_ToRebuild;
    int32_t m_CachedHashFromTransform;
    TALVEX_OBJECT(LayoutRebuilder);
};
struct LayoutRebuilderStatics { bool s_Subscribed; };
void LayoutRebuilder_MarkLayoutForRebuild(RectTransform* rect);
void LayoutRebuilder_Rebuild(LayoutRebuilder* self, CanvasUpdate executing);
// The components of the interface on the component's object, in component order. Inside a layout
// rebuild the object's components are fetched once for the rebuild and filtered here.
void Layout_GetComponents(Component* component, TalvexClass* interfaceClass, TalvexList<Component*>* results);
// The rect's children that are rect transforms, in order, kept for the rebuild while one runs;
// null outside a rebuild (callers walk the transform then).
TalvexList<RectTransform*>* Layout_RectChildren(RectTransform* rect);
// Subscribes the rebuilder to RectTransform.reapplyDrivenProperties once.
void LayoutRebuilder_EnsureSubscribed();
} // namespace KyrelEngine::UI
