#pragma once
// KyrelEngine.UI's interactive controls: Selectable (visual states, transitions, navigation) with
// the records the controls share, Button, Toggle and ToggleGroup, Slider and Scrollbar, and the
// scrolling container ScrollRect.
#include "scripting/engine/Animator.h"
#include "scripting/ui/ExecuteEvents.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
// ---- Shared records -------------------------------------------------------------------------
enum SelectableTransition : int32_t { Transition_None = 0, Transition_ColorTint = 1, Transition_SpriteSwap = 2, Transition_Animation = 3 };
TALVEX_DECLARE_ENUM(SelectableTransition);
enum SelectionState : int32_t { SelectionState_Normal = 0, SelectionState_Highlighted = 1, SelectionState_Pressed = 2, SelectionState_Disabled = 3 };
TALVEX_DECLARE_ENUM(SelectionState);
enum NavigationMode : int32_t { NavigationMode_None = 0, NavigationMode_Horizontal = 1, NavigationMode_Vertical = 2, NavigationMode_Automatic = 3, NavigationMode_Explicit = 4 };
TALVEX_DECLARE_ENUM(NavigationMode);

struct Selectable;
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier;
    float m_FadeDuration;
    TALVEX_VALUE_TYPE(ColorBlock);
};
ColorBlock ColorBlock_get_defaultColorBlock();
struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;
    TALVEX_VALUE_TYPE(SpriteState);
};
struct AnimationTriggers : TalvexObject
{
    TalvexString* m_NormalTrigger;
    TalvexString* m_HighlightedTrigger;
    TalvexString* m_PressedTrigger;
    TalvexString* m_DisabledTrigger;
    TALVEX_OBJECT(AnimationTriggers);
};
AnimationTriggers* AnimationTriggers_New();
struct Navigation
{
    NavigationMode m_Mode;
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;
    TALVEX_VALUE_TYPE(Navigation);
};
Navigation Navigation_get_defaultNavigation();

// ---- Selectable -----------------------------------------------------------------------------
struct Selectable : UIBehaviour
{
    Navigation m_Navigation;
    SelectableTransition m_Transition;
    ColorBlock m_Colors;
    SpriteState m_SpriteState;
    AnimationTriggers* m_AnimationTriggers;
    bool m_Interactable;
    Graphic* m_TargetGraphic;
    bool m_GroupsAllowInteraction;
    SelectionState m_CurrentSelectionState;
    TalvexList<Component*>* m_CanvasGroupCache;
    bool isPointerInside;
    bool isPointerDown;
    bool hasSelection;
    TALVEX_OBJECT(Selectable);
};
struct SelectableStatics { TalvexList<Selectable*>* s_List; };
TalvexList<Selectable*>* Selectable_get_allSelectables();
void Selectable_ctor(Selectable* self);
void Selectable_set_navigation(Selectable* self, Navigation value);
void Selectable_set_transition(Selectable* self, SelectableTransition value);
void Selectable_set_colors(Selectable* self, ColorBlock value);
void Selectable_set_spriteState(Selectable* self, SpriteState value);
void Selectable_set_animationTriggers(Selectable* self, AnimationTriggers* value);
void Selectable_set_targetGraphic(Selectable* self, Graphic* value);
void Selectable_set_interactable(Selectable* self, bool value);
Image* Selectable_get_image(Selectable* self);
Animator* Selectable_get_animator(Selectable* self);
inline SelectionState Selectable_get_currentSelectionState(Selectable* self) { return TalvexSelf(self)->m_CurrentSelectionState; }
// The overridable members, dispatched to the object's class.
bool Selectable_IsInteractable(Selectable* self);
void Selectable_DoStateTransition(Selectable* self, SelectionState state, bool instant);
Selectable* Selectable_FindSelectableOnLeft(Selectable* self);
Selectable* Selectable_FindSelectableOnRight(Selectable* self);
Selectable* Selectable_FindSelectableOnUp(Selectable* self);
Selectable* Selectable_FindSelectableOnDown(Selectable* self);
// The base class's own bodies, for derived controls.
bool Selectable_IsPressed(Selectable* self);
bool Selectable_IsHighlighted(Selectable* self, EventSystems::BaseEventData* eventData);
Selectable* Selectable_FindSelectable(Selectable* self, Vector3 direction);
Vector3 Selectable_GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
Selectable* Selectable_FindSelectableOnLeftBase(Selectable* self);
Selectable* Selectable_FindSelectableOnRightBase(Selectable* self);
Selectable* Selectable_FindSelectableOnUpBase(Selectable* self);
Selectable* Selectable_FindSelectableOnDownBase(Selectable* self);
void Selectable_DoStateTransitionBase(Selectable* self, SelectionState state, bool instant);
void Selectable_EvaluateAndTransitionToSelectionState(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_OnEnable(Selectable* self);
void Selectable_OnDisable(Selectable* self);
void Selectable_OnCanvasGroupChanged(Selectable* self);
void Selectable_OnMove(Selectable* self, EventSystems::AxisEventData* eventData);
void Selectable_OnPointerDown(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnPointerUp(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnPointerEnter(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnPointerExit(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnSelect(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_OnDeselect(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_Select(Selectable* self);

// ---- Button, toggle and toggle group --------------------------------------------------------
struct ButtonClickedEvent : Events::KyrelEvent { TALVEX_OBJECT(ButtonClickedEvent); };
struct Button : Selectable
{
    ButtonClickedEvent* m_OnClick;
    TALVEX_OBJECT(Button);
};
void Button_OnPointerClick(Button* self, EventSystems::PointerEventData* eventData);
void Button_OnSubmit(Button* self, EventSystems::BaseEventData* eventData);

enum ToggleTransition : int32_t { ToggleTransition_None = 0, ToggleTransition_Fade = 1 };
TALVEX_DECLARE_ENUM(ToggleTransition);
struct ToggleEvent : Events::KyrelEvent1<bool> { TALVEX_OBJECT(ToggleEvent); };
struct ToggleGroup;
struct Toggle : Selectable
{
    ToggleTransition toggleTransition;
    Graphic* graphic;
    ToggleGroup* m_Group;
    ToggleEvent* onValueChanged;
    bool m_IsOn;
    TALVEX_OBJECT(Toggle);
};
struct ToggleGroup : UIBehaviour
{
    bool m_AllowSwitchOff;
    TalvexList<Toggle*>* m_Toggles;
    TALVEX_OBJECT(ToggleGroup);
};
inline bool Toggle_get_isOn(Toggle* self) { return TalvexSelf(self)->m_IsOn; }
void Toggle_set_isOn(Toggle* self, bool value);
void Toggle_set_group(Toggle* self, ToggleGroup* value);
void Toggle_OnPointerClick(Toggle* self, EventSystems::PointerEventData* eventData);
void Toggle_OnSubmit(Toggle* self, EventSystems::BaseEventData* eventData);
void ToggleGroup_NotifyToggleOn(ToggleGroup* self, Toggle* toggle);
bool ToggleGroup_AnyTogglesOn(ToggleGroup* self);
void ToggleGroup_SetAllTogglesOff(ToggleGroup* self);
TalvexList<Toggle*>* ToggleGroup_ActiveToggles(ToggleGroup* self);

// ---- Slider and scrollbar -------------------------------------------------------------------
enum SliderDirection : int32_t { Direction_LeftToRight = 0, Direction_RightToLeft = 1, Direction_BottomToTop = 2, Direction_TopToBottom = 3 };
TALVEX_DECLARE_ENUM(SliderDirection);
struct SliderEvent : Events::KyrelEvent1<float> { TALVEX_OBJECT(SliderEvent); };
struct Slider : Selectable
{
    RectTransform* m_FillRect;
    RectTransform* m_HandleRect;
    SliderDirection m_Direction;
    float m_MinValue;
    float m_MaxValue;
    bool m_WholeNumbers;
    float m_Value;
    SliderEvent* m_OnValueChanged;
    Image* m_FillImage;
    Transform* m_FillTransform;
    RectTransform* m_FillContainerRect;
    Transform* m_HandleTransform;
    RectTransform* m_HandleContainerRect;
    Vector2 m_Offset;
    DrivenRectTransformTracker m_Tracker;
    TALVEX_OBJECT(Slider);
};
float Slider_get_value(Slider* self);
void Slider_set_value(Slider* self, float value);
float Slider_get_normalizedValue(Slider* self);
void Slider_set_normalizedValue(Slider* self, float value);
void Slider_set_minValue(Slider* self, float value);
void Slider_set_maxValue(Slider* self, float value);
void Slider_set_wholeNumbers(Slider* self, bool value);
void Slider_set_fillRect(Slider* self, RectTransform* value);
void Slider_set_handleRect(Slider* self, RectTransform* value);
void Slider_set_direction(Slider* self, SliderDirection value);
float Slider_get_stepSize(Slider* self);
void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts);
void Slider_OnPointerDown(Slider* self, EventSystems::PointerEventData* eventData);
void Slider_OnDrag(Slider* self, EventSystems::PointerEventData* eventData);
void Slider_OnInitializePotentialDrag(Slider* self, EventSystems::PointerEventData* eventData);
void Slider_OnMove(Slider* self, EventSystems::AxisEventData* eventData);

struct ScrollEvent : Events::KyrelEvent1<float> { TALVEX_OBJECT(ScrollEvent); };
struct Scrollbar : Selectable
{
    RectTransform* m_HandleRect;
    SliderDirection m_Direction;
    float m_Value;
    float m_Size;
    int32_t m_NumberOfSteps;
    ScrollEvent* m_OnValueChanged;
    RectTransform* m_ContainerRect;
    Vector2 m_Offset;
    DrivenRectTransformTracker m_Tracker;
    TalvexObject* m_PointerDownRepeat;
    bool isPointerDownAndNotDragging;
    TALVEX_OBJECT(Scrollbar);
};
float Scrollbar_get_value(Scrollbar* self);
void Scrollbar_set_value(Scrollbar* self, float value);
void Scrollbar_set_size(Scrollbar* self, float value);
void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value);
void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value);
void Scrollbar_set_direction(Scrollbar* self, SliderDirection value);
float Scrollbar_get_stepSize(Scrollbar* self);
void Scrollbar_SetDirection(Scrollbar* self, SliderDirection direction, bool includeRectLayouts);
void Scrollbar_OnPointerDown(Scrollbar* self, EventSystems::PointerEventData* eventData);
void Scrollbar_OnPointerUp(Scrollbar* self, EventSystems::PointerEventData* eventData);
void Scrollbar_OnBeginDrag(Scrollbar* self, EventSystems::PointerEventData* eventData);
void Scrollbar_OnDrag(Scrollbar* self, EventSystems::PointerEventData* eventData);
void Scrollbar_OnInitializePotentialDrag(Scrollbar* self, EventSystems::PointerEventData* eventData);
void Scrollbar_OnMove(Scrollbar* self, EventSystems::AxisEventData* eventData);

// ---- Scroll rect ----------------------------------------------------------------------------
enum MovementType : int32_t { MovementType_Unrestricted = 0, MovementType_Elastic = 1, MovementType_Clamped = 2 };
TALVEX_DECLARE_ENUM(MovementType);
struct ScrollRectEvent : Events::KyrelEvent1<Vector2> { TALVEX_OBJECT(ScrollRectEvent); };
struct ScrollRect : UIBehaviour
{
    RectTransform* m_Content;
    bool m_Horizontal;
    bool m_Vertical;
    MovementType m_MovementType;
    float m_Elasticity;
    bool m_Inertia;
    float m_DecelerationRate;
    float m_ScrollSensitivity;
    Scrollbar* m_HorizontalScrollbar;
    Scrollbar* m_VerticalScrollbar;
    ScrollRectEvent* m_OnValueChanged;
    Vector2 m_PointerStartLocalCursor;
    Vector2 m_ContentStartPosition;
    RectTransform* m_ViewRect;
    Bounds m_ContentBounds;
    Bounds m_ViewBounds;
    Vector2 m_Velocity;
    bool m_Dragging;
    Vector2 m_PrevPosition;
    Bounds m_PrevContentBounds;
    Bounds m_PrevViewBounds;
    bool m_HasRebuiltLayout;
    TalvexArrayOf<Vector3>* m_Corners;
    TALVEX_OBJECT(ScrollRect);
};
void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value);
void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value);
Vector2 ScrollRect_get_normalizedPosition(ScrollRect* self);
void ScrollRect_set_normalizedPosition(ScrollRect* self, Vector2 value);
float ScrollRect_get_horizontalNormalizedPosition(ScrollRect* self);
float ScrollRect_get_verticalNormalizedPosition(ScrollRect* self);
void ScrollRect_SetHorizontalNormalizedPosition(ScrollRect* self, float value);
void ScrollRect_SetVerticalNormalizedPosition(ScrollRect* self, float value);
float ScrollRect_RubberDelta(float overStretching, float viewSize);
Bounds ScrollRect_GetBounds(ScrollRect* self);
void ScrollRect_LateUpdate(ScrollRect* self);
void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdate executing);
void ScrollRect_OnScroll(ScrollRect* self, EventSystems::PointerEventData* data);
void ScrollRect_OnBeginDrag(ScrollRect* self, EventSystems::PointerEventData* eventData);
void ScrollRect_OnDrag(ScrollRect* self, EventSystems::PointerEventData* eventData);
void ScrollRect_OnEndDrag(ScrollRect* self, EventSystems::PointerEventData* eventData);
} // namespace KyrelEngine::UI
