/*
 * Declares the data and entry points of the controls a user clicks, drags or steps through.
 * Button, Toggle, Slider and Scrollbar build on Selectable and inherit its pointer, selection and
 * interaction flags, while ToggleGroup and ScrollRect derive straight from UIBehaviour. Toggle,
 * Slider, Scrollbar and ScrollRect also have the three methods of ICanvasElement, the type the
 * canvas update registry queues. Toggles and their group point at each other, and a ScrollRect
 * points at up to two Scrollbars. Each control that reports a change has its own event class for
 * it.
 */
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
TALVEX_DECLARE_ENUM(SelectableTransition, "Selectable+Transition");
enum SelectionState : int32_t { SelectionState_Normal = 0, SelectionState_Highlighted = 1, SelectionState_Pressed = 2, SelectionState_Disabled = 3 };
TALVEX_DECLARE_ENUM(SelectionState, "Selectable+SelectionState");
// The numbers line up as bits: Horizontal 1 and Vertical 2 combine to Automatic 3, so a test for
// either bit also holds for Automatic. Explicit 4 shares no bit with them. Keep this in mind when
// adding or renumbering a mode.
enum NavigationMode : int32_t { NavigationMode_None = 0, NavigationMode_Horizontal = 1, NavigationMode_Vertical = 2, NavigationMode_Automatic = 3, NavigationMode_Explicit = 4 };
TALVEX_DECLARE_ENUM(NavigationMode, "Navigation+Mode");

// Needed ahead of its definition because Navigation points to Selectable, while Selectable
// contains a Navigation by value.
struct Selectable;
// A value type with one colour for each SelectionState. Selectable::colors() returns a copy, so
// editing that copy changes nothing on the control until it is handed back through set_colors.
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier;
    float m_FadeDuration;
    // A zero-filled block would hold four fully transparent colours and a multiplier of 0, so a
    // usable starting block has to be built explicitly.
    static ColorBlock defaultColorBlock();
    TALVEX_VALUE_TYPE(ColorBlock);
};
// Has no sprite for the normal state, so code that maps a SelectionState to a sprite must handle
// that case separately, unlike the colours and triggers, which cover all four states.
struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;
    TALVEX_VALUE_TYPE(SpriteState);
};
// Unlike ColorBlock and SpriteState this is an object held by pointer, so an edit made through
// animationTriggers() reaches every holder of the same instance.
struct AnimationTriggers : TalvexObject
{
TALVEX_PRIVATE:
    // The attribute lets data saved under the quoted name load into this field; removing it would
    // drop the trigger name from such data.
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "normalTrigger") TalvexString* m_NormalTrigger;
    // Two alternative names are accepted here, and each attribute covers data saved under its own
    // name.
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "highlightedTrigger") TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_SelectedTrigger") TalvexString* m_HighlightedTrigger;
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "pressedTrigger") TalvexString* m_PressedTrigger;
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "disabledTrigger") TalvexString* m_DisabledTrigger;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    TALVEX_MORE;
    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(AnimationTriggers);
};
AnimationTriggers* AnimationTriggers_New();
// Copying this struct copies the four links, not the controls they point to.
struct Navigation
{
    NavigationMode m_Mode;
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;
    static Navigation defaultNavigation();
    TALVEX_VALUE_TYPE(Navigation);
};

// ---- Selectable -----------------------------------------------------------------------------
struct Selectable : UIBehaviour
{
    Navigation m_Navigation;
    SelectableTransition m_Transition;
    ColorBlock m_Colors;
    SpriteState m_SpriteState;
    AnimationTriggers* m_AnimationTriggers;
    // The control's own switch, stored apart from m_GroupsAllowInteraction so that the setting and
    // the canvas groups' say do not overwrite each other.
    bool m_Interactable;
    Graphic* m_TargetGraphic;
    bool m_GroupsAllowInteraction;
    SelectionState m_CurrentSelectionState;
    // The elements are typed as Component, so they need a cast before use as canvas groups.
    TalvexList<Component*>* m_CanvasGroupCache;
    bool isPointerInside;
    bool isPointerDown;
    bool hasSelection;
    void ctor();
    void set_navigation(Navigation value);
    void set_transition(SelectableTransition value);
    void set_colors(ColorBlock value);
    void set_spriteState(SpriteState value);
    void set_animationTriggers(AnimationTriggers* value);
    void set_targetGraphic(Graphic* value);
    void set_interactable(bool value);
    // No Image pointer is stored in this struct. The graphic it keeps is m_TargetGraphic, whose
    // type is the wider Graphic, so callers should be ready for a null result.
    Image* image();
    // No Animator is cached in this struct, so code that needs it repeatedly should keep the
    // result.
    Animator* animator();
    // Returns the stored state as it stands; it does not work it out again from the pointer and
    // selection flags.
    SelectionState currentSelectionState() { return m_CurrentSelectionState; }
    // The overridable members, dispatched to the object's class.
    bool IsInteractable();
    // An override that wants the stock behaviour must call DoStateTransitionBase. Calling this one
    // from inside the override would dispatch back to the same override and recurse without end.
    void DoStateTransition(SelectionState state, bool instant);
    Selectable* FindSelectableOnLeft();
    Selectable* FindSelectableOnRight();
    Selectable* FindSelectableOnUp();
    Selectable* FindSelectableOnDown();
    // The base class's own bodies, for derived controls.
    bool IsPressed();
    bool IsHighlighted(EventSystems::BaseEventData* eventData);
    Selectable* FindSelectable(Vector3 direction);
    // The counterparts of the four dispatched finders above. A derived control falls back on these
    // for the directions it does not handle itself.
    Selectable* FindSelectableOnLeftBase();
    Selectable* FindSelectableOnRightBase();
    Selectable* FindSelectableOnUpBase();
    Selectable* FindSelectableOnDownBase();
    void DoStateTransitionBase(SelectionState state, bool instant);
    void EvaluateAndTransitionToSelectionState(EventSystems::BaseEventData* eventData);
    void OnEnable();
    void OnDisable();
    void OnCanvasGroupChanged();
    void OnMove(EventSystems::AxisEventData* eventData);
    void OnPointerDown(EventSystems::PointerEventData* eventData);
    void OnPointerUp(EventSystems::PointerEventData* eventData);
    void OnPointerEnter(EventSystems::PointerEventData* eventData);
    void OnPointerExit(EventSystems::PointerEventData* eventData);
    void OnSelect(EventSystems::BaseEventData* eventData);
    void OnDeselect(EventSystems::BaseEventData* eventData);
    void Select();

    // The implementation's own steps (the UI library's code calls them).
    Navigation navigation();
    SelectableTransition transition();
    ColorBlock colors();
    SpriteState spriteState();
    AnimationTriggers* animationTriggers();
    Graphic* targetGraphic();
    bool interactable();
    void set_image(Image* value);
    bool get_isPointerInside();
    void set_isPointerInside(bool value);
    bool get_isPointerDown();
    void set_isPointerDown(bool value);
    bool get_hasSelection();
    void set_hasSelection(bool value);
    // Pairs with the dispatched IsInteractable in the same way as the other Base methods: this is
    // Selectable's own answer, without any override.
    bool IsInteractableBase();
    void Awake();
    void OnSetProperty();
    void UpdateSelectionState(BaseEventData* eventData);
    void InternalEvaluateAndTransitionToSelectionState(bool instant);
    void StartColorTween(Color targetColor, bool instant);
    void DoSpriteSwap(Sprite* newSprite);
    void TriggerAnimation(TalvexString* triggerName);
    void InstantClearStateBase();
    void Navigate(AxisEventData* eventData, Selectable* selectable);
    void OnDidApplyAnimationProperties();
    static TalvexList<Selectable*>* allSelectables();
    static Vector3 GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
    TALVEX_OBJECT(Selectable);
};
// Holds the list shared by all controls. It is a separate record so that the pointer takes no room
// in each instance and does not disturb the instance layout.
struct SelectableStatics { TalvexList<Selectable*>* s_List; };

// ---- Button, toggle and toggle group --------------------------------------------------------
struct ButtonClickedEvent : Events::KyrelEvent { TALVEX_NAMED("Button+ButtonClickedEvent"); TALVEX_SERIALIZABLE; TALVEX_REGISTERED_IN(TogglesAndButtons); TALVEX_OBJECT(ButtonClickedEvent); };
struct Button : Selectable
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "onClick") ButtonClickedEvent* m_OnClick;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET ButtonClickedEvent* onClick();
    void set_onClick(ButtonClickedEvent* value);
TALVEX_PRIVATE:
    void Press();
    // Returns a coroutine, so it has to be given to StartCoroutine to get past its first yield; a
    // plain call does not carry out the whole sequence.
    TalvexCoroutine OnFinishSubmit();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void OnPointerClick(EventSystems::PointerEventData* eventData);
    TALVEX_VIRTUAL void OnSubmit(EventSystems::BaseEventData* eventData);
    // Declares to the runtime that the two methods above implement these interfaces, which is how
    // the event system finds a click or submit handler. The signatures have to stay in step with
    // the interfaces.
    TALVEX_IMPLEMENTS_OF(EventSystems::IPointerClickHandler, EventSystems::ISubmitHandler);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Button");
    TALVEX_OBJECT(Button);
};

enum ToggleTransition : int32_t { ToggleTransition_None = 0, ToggleTransition_Fade = 1 };
TALVEX_DECLARE_ENUM(ToggleTransition, "Toggle+ToggleTransition");
struct ToggleEvent : Events::KyrelEvent1<bool> { TALVEX_NAMED("Toggle+ToggleEvent"); TALVEX_SERIALIZABLE; TALVEX_REGISTERED_IN(TogglesAndButtons); TALVEX_OBJECT(ToggleEvent); };
// Toggle and ToggleGroup refer to each other by pointer, so one of them must be declared early.
struct ToggleGroup;
struct Toggle : Selectable
{
    // Independent of the inherited m_Transition: that one selects how the selection states are
    // shown, while this one offers just None and Fade for the toggle's own effect.
    ToggleTransition toggleTransition;
    // A second graphic beside the inherited m_TargetGraphic; a toggle can use both at once.
    Graphic* graphic;
    ToggleGroup* m_Group;
    ToggleEvent* onValueChanged;
    bool m_IsOn;
    bool isOn() { return m_IsOn; }
    void set_isOn(bool value);
    void set_group(ToggleGroup* value);
    void OnPointerClick(EventSystems::PointerEventData* eventData);
    void OnSubmit(EventSystems::BaseEventData* eventData);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    ToggleGroup* group();
    // This method and the next two match ICanvasElement, through which the update registry reaches
    // the toggle during a canvas rebuild.
    Transform* get_transform();
    bool IsDestroyed();
    void Rebuild(CanvasUpdate);
    void PlayEffect(bool instant);
    // The flag makes writing m_Group a separate choice, so group membership can change while the
    // toggle still remembers its assigned group.
    void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);
    // Gives internal callers a choice about notifying listeners, which set_isOn does not offer.
    void Set(bool value, bool sendCallback);
    void InternalToggle();
    void OnEnable();
    void Start();
    void OnDisable();
    TALVEX_OBJECT(Toggle);
};
struct ToggleGroup : UIBehaviour
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD bool m_AllowSwitchOff;
    // Not saved with the scene, unlike m_AllowSwitchOff. The list has to be filled again at run
    // time as toggles register, and a toggle that never registers is unknown to the group.
    TALVEX_NONSERIALIZED TalvexList<Toggle*>* m_Toggles;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET bool allowSwitchOff();
    void set_allowSwitchOff(bool value);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    void NotifyToggleOn(Toggle* toggle);
    bool AnyTogglesOn();
    TalvexList<Toggle*>* ActiveToggles();
    void SetAllTogglesOff();
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Toggle Group");
    TALVEX_OBJECT(ToggleGroup);
};

// ---- Slider and scrollbar -------------------------------------------------------------------
enum SliderDirection : int32_t { Direction_LeftToRight = 0, Direction_RightToLeft = 1, Direction_BottomToTop = 2, Direction_TopToBottom = 3 };
// Scrollbar stores this enum too, although the script name places it under Slider. The values come
// in pairs: 0 and 1 are horizontal, 2 and 3 vertical, and the odd one of each pair is the reversed
// direction.
TALVEX_DECLARE_ENUM(SliderDirection, "Slider+Direction");
struct SliderEvent : Events::KyrelEvent1<float> { TALVEX_NAMED("Slider+SliderEvent"); TALVEX_SERIALIZABLE; TALVEX_REGISTERED_IN(SliderScrollbar); TALVEX_OBJECT(SliderEvent); };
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
    // This field and the four after it have no setters. They are cached from m_FillRect and
    // m_HandleRect, so a write to either rect that bypasses its setter can leave them pointing at
    // the old objects.
    Image* m_FillImage;
    Transform* m_FillTransform;
    RectTransform* m_FillContainerRect;
    Transform* m_HandleTransform;
    RectTransform* m_HandleContainerRect;
    Vector2 m_Offset;
    // Marks the RectTransform properties that the slider controls, so they are not treated as
    // hand-edited values. It is held by value, so each slider keeps its own record.
    DrivenRectTransformTracker m_Tracker;
    float value();
    void set_value(float value);
    // No field stores this; it follows from m_Value and the range. A value of 5 is 0.5 in a range
    // of 0 to 10 but 0.25 in a range of 0 to 20, so changing a limit moves the visuals even when
    // the value stays put.
    float normalizedValue();
    void set_normalizedValue(float value);
    void set_minValue(float value);
    void set_maxValue(float value);
    void set_wholeNumbers(bool value);
    void set_fillRect(RectTransform* value);
    void set_handleRect(RectTransform* value);
    void set_direction(SliderDirection value);
    float stepSize();
    // Differs from set_direction by a capital letter and the extra flag, so take care which of the
    // two is called.
    void SetDirection(SliderDirection direction, bool includeRectLayouts);
    void OnPointerDown(EventSystems::PointerEventData* eventData);
    void OnDrag(EventSystems::PointerEventData* eventData);
    void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData);
    void OnMove(EventSystems::AxisEventData* eventData);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void UpdateCachedReferences();
    void UpdateVisuals();
    // Takes the raw input and a choice about the callback, so the value can also be set without
    // telling listeners.
    void Set(float input, bool sendCallback);
    void UpdateDrag(PointerEventData* eventData, Camera* camera);
    RectTransform* fillRect();
    RectTransform* handleRect();
    SliderDirection direction();
    float minValue();
    float maxValue();
    bool wholeNumbers();
    SliderEvent* onValueChanged();
    void set_onValueChanged(SliderEvent* value);
    Transform* get_transform();
    bool IsDestroyed();
    void Rebuild(CanvasUpdate);
    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    // These four hide the Selectable methods of the same name. A call through a Slider pointer
    // binds here directly, while a call through a Selectable pointer goes by the object's class.
    Selectable* FindSelectableOnLeft();
    Selectable* FindSelectableOnRight();
    Selectable* FindSelectableOnUp();
    Selectable* FindSelectableOnDown();
    TALVEX_OBJECT(Slider);
};

// Carries a float just as SliderEvent does, but is a separate type, so the two cannot be assigned
// to each other.
struct ScrollEvent : Events::KyrelEvent1<float> { TALVEX_NAMED("Scrollbar+ScrollEvent"); TALVEX_SERIALIZABLE; TALVEX_REGISTERED_IN(SliderScrollbar); TALVEX_OBJECT(ScrollEvent); };
struct Scrollbar : Selectable
{
    RectTransform* m_HandleRect;
    SliderDirection m_Direction;
    // There is no stored minimum or maximum as in Slider; m_Size and m_NumberOfSteps take their
    // place among the settings.
    float m_Value;
    float m_Size;
    int32_t m_NumberOfSteps;
    ScrollEvent* m_OnValueChanged;
    RectTransform* m_ContainerRect;
    Vector2 m_Offset;
    DrivenRectTransformTracker m_Tracker;
    // Refers to the running ClickRepeat coroutine. It must be kept between events, since stopping
    // a coroutine needs the object it was started with.
    TalvexObject* m_PointerDownRepeat;
    // Narrower than the inherited isPointerDown: during a drag the pointer is down but this is
    // false. It lives on the object because ClickRepeat spans several frames and has to see
    // changes made by the event handlers.
    bool isPointerDownAndNotDragging;
    float value();
    void set_value(float value);
    void set_size(float value);
    void set_numberOfSteps(int32_t value);
    void set_handleRect(RectTransform* value);
    void set_direction(SliderDirection value);
    float stepSize();
    void SetDirection(SliderDirection direction, bool includeRectLayouts);
    void OnPointerDown(EventSystems::PointerEventData* eventData);
    void OnPointerUp(EventSystems::PointerEventData* eventData);
    void OnBeginDrag(EventSystems::PointerEventData* eventData);
    void OnDrag(EventSystems::PointerEventData* eventData);
    void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData);
    void OnMove(EventSystems::AxisEventData* eventData);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void UpdateCachedReferences();
    void UpdateVisuals();
    void Set(float input, bool sendCallback);
    // Takes no camera, unlike the Slider version, so the two are not interchangeable.
    void UpdateDrag(PointerEventData* eventData);
    TalvexCoroutine ClickRepeat(PointerEventData* eventData);
    RectTransform* handleRect();
    SliderDirection direction();
    float size();
    int32_t numberOfSteps();
    ScrollEvent* onValueChanged();
    void set_onValueChanged(ScrollEvent* value);
    Transform* get_transform();
    bool IsDestroyed();
    void Rebuild(CanvasUpdate);
    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    Selectable* FindSelectableOnLeft();
    Selectable* FindSelectableOnRight();
    Selectable* FindSelectableOnUp();
    Selectable* FindSelectableOnDown();
    TALVEX_OBJECT(Scrollbar);
};

// ---- Scroll rect ----------------------------------------------------------------------------
enum MovementType : int32_t { MovementType_Unrestricted = 0, MovementType_Elastic = 1, MovementType_Clamped = 2 };
TALVEX_DECLARE_ENUM(MovementType, "ScrollRect+MovementType");
// One event covers both axes: the Vector2 carries the horizontal and the vertical position
// together.
struct ScrollRectEvent : Events::KyrelEvent1<Vector2> { TALVEX_NAMED("ScrollRect+ScrollRectEvent"); TALVEX_SERIALIZABLE; TALVEX_REGISTERED_IN(ScrollRect); TALVEX_OBJECT(ScrollRectEvent); };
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
    // Change either scrollbar through its setter; writing the field directly skips whatever the
    // setter does to detach the old bar and attach the new one.
    Scrollbar* m_HorizontalScrollbar;
    Scrollbar* m_VerticalScrollbar;
    ScrollRectEvent* m_OnValueChanged;
    // Together with m_ContentStartPosition this fixes where a drag began. Measuring from a fixed
    // start avoids the drift that adding up many small steps would bring.
    Vector2 m_PointerStartLocalCursor;
    Vector2 m_ContentStartPosition;
    RectTransform* m_ViewRect;
    Bounds m_ContentBounds;
    Bounds m_ViewBounds;
    Vector2 m_Velocity;
    bool m_Dragging;
    // This and the two Prev bounds below form one snapshot for detecting changes since the last
    // update. They should be refreshed together, because a partly updated snapshot could hide a
    // change or report a false one.
    Vector2 m_PrevPosition;
    Bounds m_PrevContentBounds;
    Bounds m_PrevViewBounds;
    // Guards against using bounds before the first layout pass, when rect sizes may not be final
    // yet; see EnsureLayoutHasRebuilt.
    bool m_HasRebuiltLayout;
    // Kept on the object so that measuring corners can reuse one array instead of allocating each
    // time.
    TalvexArrayOf<Vector3>* m_Corners;
    void set_horizontalScrollbar(Scrollbar* value);
    void set_verticalScrollbar(Scrollbar* value);
    Vector2 normalizedPosition();
    void set_normalizedPosition(Vector2 value);
    float horizontalNormalizedPosition();
    float verticalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);
    Bounds GetBounds();
    void LateUpdate();
    // The argument names the stage in progress, so the body has to check it;
    // CanvasUpdate_MaxUpdateValue is the count of stages, not a stage.
    void Rebuild(CanvasUpdate executing);
    void OnScroll(EventSystems::PointerEventData* data);
    void OnBeginDrag(EventSystems::PointerEventData* eventData);
    void OnDrag(EventSystems::PointerEventData* eventData);
    void OnEndDrag(EventSystems::PointerEventData* eventData);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    RectTransform* viewRect();
    bool IsActive();
    void EnsureLayoutHasRebuilt();
    void UpdateBounds();
    // Takes a proposed movement, so a caller can learn the correction before moving the content; a
    // zero delta asks about the current position.
    Vector2 CalculateOffset(Vector2 delta);
    void SetContentAnchoredPosition(Vector2 position);
    // The axis is a component index as in Vector2, 0 for x and 1 for y, which lets one body serve
    // both directions.
    void SetNormalizedPosition(float value, int32_t axis);
    void UpdateScrollbars(Vector2 offset);
    void UpdatePrevData();
    void OnEnable();
    void OnDisable();
    void StopMovement();
    void OnInitializePotentialDrag(PointerEventData*);
    Transform* get_transform();
    bool IsDestroyed();
    Scrollbar* horizontalScrollbar();
    Scrollbar* verticalScrollbar();
    void set_horizontalNormalizedPosition(float value);
    void set_verticalNormalizedPosition(float value);
    // Static and given just two lengths, so it needs no ScrollRect instance. Both must be in the
    // same units.
    static float RubberDelta(float overStretching, float viewSize);
    TALVEX_OBJECT(ScrollRect);
};
} // namespace KyrelEngine::UI
