#include <cmath>
#include <limits>
#include "scripting/ui/Controls.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;
using IsInteractableCall = TalvexVirtualCall<Selectable, "IsInteractable", bool(Selectable*)>;
using InstantClearStateCall = TalvexVirtualCall<Selectable, "InstantClearState", void(Selectable*)>;
using DoStateTransitionCall = TalvexVirtualCall<Selectable, "DoStateTransition", void(Selectable*, SelectionState, bool)>;
using FindLeftCall = TalvexVirtualCall<Selectable, "FindSelectableOnLeft", Selectable*(Selectable*)>;
using FindRightCall = TalvexVirtualCall<Selectable, "FindSelectableOnRight", Selectable*(Selectable*)>;
using FindUpCall = TalvexVirtualCall<Selectable, "FindSelectableOnUp", Selectable*(Selectable*)>;
using FindDownCall = TalvexVirtualCall<Selectable, "FindSelectableOnDown", Selectable*(Selectable*)>;

Color Color32To(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f}; }

void Selectable_cctor() { TalvexStaticsOf<SelectableStatics, Selectable>()->s_List = TalvexList_New<Selectable*>(); }
TalvexList<Selectable*>* SelectableList() { return TalvexStaticsOf<SelectableStatics, Selectable>()->s_List; }

void AnimationTriggers_ctor(AnimationTriggers* self)
{
    self->m_NormalTrigger = TalvexStringNew("Normal");
    self->m_HighlightedTrigger = TalvexStringNew("Highlighted");
    self->m_PressedTrigger = TalvexStringNew("Pressed");
    self->m_DisabledTrigger = TalvexStringNew("Disabled");
}

void Selectable_OnSetProperty(Selectable* self);
void Selectable_InternalEvaluateAndTransitionToSelectionState(Selectable* self, bool instant);

// The records' plain accessors.
#define KYREL_RECORD_PROPERTY(Record, type, name, field) \
    type Record##_get_##name(Record* self) { return self->field; } \
    void Record##_set_##name(Record* self, type value) { self->field = value; }
KYREL_RECORD_PROPERTY(ColorBlock, Color, normalColor, m_NormalColor)
KYREL_RECORD_PROPERTY(ColorBlock, Color, highlightedColor, m_HighlightedColor)
KYREL_RECORD_PROPERTY(ColorBlock, Color, pressedColor, m_PressedColor)
KYREL_RECORD_PROPERTY(ColorBlock, Color, disabledColor, m_DisabledColor)
KYREL_RECORD_PROPERTY(ColorBlock, float, colorMultiplier, m_ColorMultiplier)
KYREL_RECORD_PROPERTY(ColorBlock, float, fadeDuration, m_FadeDuration)
KYREL_RECORD_PROPERTY(SpriteState, Sprite*, highlightedSprite, m_HighlightedSprite)
KYREL_RECORD_PROPERTY(SpriteState, Sprite*, pressedSprite, m_PressedSprite)
KYREL_RECORD_PROPERTY(SpriteState, Sprite*, disabledSprite, m_DisabledSprite)
KYREL_RECORD_PROPERTY(AnimationTriggers, TalvexString*, normalTrigger, m_NormalTrigger)
KYREL_RECORD_PROPERTY(AnimationTriggers, TalvexString*, highlightedTrigger, m_HighlightedTrigger)
KYREL_RECORD_PROPERTY(AnimationTriggers, TalvexString*, pressedTrigger, m_PressedTrigger)
KYREL_RECORD_PROPERTY(AnimationTriggers, TalvexString*, disabledTrigger, m_DisabledTrigger)
KYREL_RECORD_PROPERTY(Navigation, NavigationMode, mode, m_Mode)
KYREL_RECORD_PROPERTY(Navigation, Selectable*, selectOnUp, m_SelectOnUp)
KYREL_RECORD_PROPERTY(Navigation, Selectable*, selectOnDown, m_SelectOnDown)
KYREL_RECORD_PROPERTY(Navigation, Selectable*, selectOnLeft, m_SelectOnLeft)
KYREL_RECORD_PROPERTY(Navigation, Selectable*, selectOnRight, m_SelectOnRight)
#undef KYREL_RECORD_PROPERTY

Navigation Selectable_get_navigation(Selectable* self) { return self->m_Navigation; }
SelectableTransition Selectable_get_transition(Selectable* self) { return self->m_Transition; }
ColorBlock Selectable_get_colors(Selectable* self) { return self->m_Colors; }
SpriteState Selectable_get_spriteState(Selectable* self) { return self->m_SpriteState; }
AnimationTriggers* Selectable_get_animationTriggers(Selectable* self) { return self->m_AnimationTriggers; }
Graphic* Selectable_get_targetGraphic(Selectable* self) { return self->m_TargetGraphic; }
bool Selectable_get_interactable(Selectable* self) { return self->m_Interactable; }
void Selectable_set_image(Selectable* self, Image* value) { self->m_TargetGraphic = value; }
bool Selectable_get_isPointerInside(Selectable* self) { return self->isPointerInside; }
void Selectable_set_isPointerInside(Selectable* self, bool value) { self->isPointerInside = value; }
bool Selectable_get_isPointerDown(Selectable* self) { return self->isPointerDown; }
void Selectable_set_isPointerDown(Selectable* self, bool value) { self->isPointerDown = value; }
bool Selectable_get_hasSelection(Selectable* self) { return self->hasSelection; }
void Selectable_set_hasSelection(Selectable* self, bool value) { self->hasSelection = value; }

bool Selectable_IsInteractableBase(Selectable* self) { return self->m_GroupsAllowInteraction && self->m_Interactable; }

void Selectable_Awake(Selectable* self)
{
    if (Object_op_Equality(self->m_TargetGraphic, nullptr))
        self->m_TargetGraphic = Component_GetComponent<Graphic>(self);
}

void Selectable_OnSetProperty(Selectable* self) { Selectable_InternalEvaluateAndTransitionToSelectionState(self, false); }

void Selectable_UpdateSelectionState(Selectable* self, BaseEventData* eventData)
{
    if (Selectable_IsPressed(self))
        self->m_CurrentSelectionState = SelectionState_Pressed;
    else if (Selectable_IsHighlighted(self, eventData))
        self->m_CurrentSelectionState = SelectionState_Highlighted;
    else
        self->m_CurrentSelectionState = SelectionState_Normal;
}

void Selectable_InternalEvaluateAndTransitionToSelectionState(Selectable* self, bool instant)
{
    SelectionState state = self->m_CurrentSelectionState;
    if (UIBehaviour_IsActive(self) && !Selectable_IsInteractable(self))
        state = SelectionState_Disabled;
    Selectable_DoStateTransition(self, state, instant);
}

void Selectable_StartColorTween(Selectable* self, Color targetColor, bool instant)
{
    if (Object_op_Equality(self->m_TargetGraphic, nullptr))
        return;
    Graphic_CrossFadeColor(self->m_TargetGraphic, targetColor, instant ? 0.0f : self->m_Colors.m_FadeDuration, true, true, true);
}

void Selectable_DoSpriteSwap(Selectable* self, Sprite* newSprite)
{
    Image* image = Selectable_get_image(self);
    if (Object_op_Equality(image, nullptr))
        return;
    Image_set_overrideSprite(image, newSprite);
}

bool IsEmpty(TalvexString* text) { return text == nullptr || TalvexStringLength(text) == 0; }

void Selectable_TriggerAnimation(Selectable* self, TalvexString* triggerName)
{
    Animator* animator = Selectable_get_animator(self);
    if (Object_op_Equality(animator, nullptr) || !Behaviour_get_enabled(animator) || !Behaviour_get_isActiveAndEnabled(animator) ||
        Object_op_Equality(Animator_get_runtimeAnimatorController(animator), nullptr) || IsEmpty(triggerName))
        return;
    AnimationTriggers* triggers = self->m_AnimationTriggers;
    Animator_ResetTrigger(animator, triggers->m_NormalTrigger);
    Animator_ResetTrigger(animator, triggers->m_PressedTrigger);
    Animator_ResetTrigger(animator, triggers->m_HighlightedTrigger);
    Animator_ResetTrigger(animator, triggers->m_DisabledTrigger);
    Animator_SetTrigger(animator, triggerName);
}

void Selectable_InstantClearStateBase(Selectable* self)
{
    TalvexString* triggerName = self->m_AnimationTriggers->m_NormalTrigger;
    self->isPointerInside = false;
    self->isPointerDown = false;
    self->hasSelection = false;
    switch (self->m_Transition)
    {
    case Transition_ColorTint: Selectable_StartColorTween(self, Color{1.0f, 1.0f, 1.0f, 1.0f}, true); break;
    case Transition_SpriteSwap: Selectable_DoSpriteSwap(self, nullptr); break;
    case Transition_Animation: Selectable_TriggerAnimation(self, triggerName); break;
    default: break;
    }
}

Selectable* Navigate(Selectable* self, int32_t bit, Selectable* explicitNeighbour, Vector3 direction)
{
    if (self->m_Navigation.m_Mode == NavigationMode_Explicit)
        return explicitNeighbour;
    if ((int32_t(self->m_Navigation.m_Mode) & bit) != 0)
        return Selectable_FindSelectable(self, Quaternion_op_Multiply(Transform_get_rotation(Component_get_transform(self)), direction));
    return nullptr;
}

void Selectable_Navigate(Selectable*, AxisEventData* eventData, Selectable* selectable)
{
    if (Object_op_Inequality(selectable, nullptr) && UIBehaviour_IsActive(selectable))
        BaseEventData_set_selectedObject(eventData, Component_get_gameObject(selectable));
}

void Selectable_OnDidApplyAnimationProperties(Selectable* self) { Selectable_OnSetProperty(self); }
} // namespace

// ---- Records ----------------------------------------------------------------------------------
ColorBlock ColorBlock_get_defaultColorBlock()
{
    ColorBlock block{};
    block.m_NormalColor = Color32To(255, 255, 255, 255);
    block.m_HighlightedColor = Color32To(245, 245, 245, 255);
    block.m_PressedColor = Color32To(200, 200, 200, 255);
    block.m_DisabledColor = Color32To(200, 200, 200, 128);
    block.m_ColorMultiplier = 1.0f;
    block.m_FadeDuration = 0.1f;
    return block;
}

AnimationTriggers* AnimationTriggers_New()
{
    AnimationTriggers* triggers = TalvexNew<AnimationTriggers>(TalvexClassOf<AnimationTriggers>());
    AnimationTriggers_ctor(triggers);
    return triggers;
}

Navigation Navigation_get_defaultNavigation()
{
    Navigation navigation{};
    navigation.m_Mode = NavigationMode_Automatic;
    return navigation;
}

// ---- Selectable -------------------------------------------------------------------------------
void Selectable_ctor(Selectable* self)
{
    self->m_Navigation = Navigation_get_defaultNavigation();
    self->m_Transition = Transition_ColorTint;
    self->m_Colors = ColorBlock_get_defaultColorBlock();
    self->m_AnimationTriggers = AnimationTriggers_New();
    self->m_Interactable = true;
    self->m_GroupsAllowInteraction = true;
    self->m_CanvasGroupCache = TalvexList_New<Component*>();
}

TalvexList<Selectable*>* Selectable_get_allSelectables() { return SelectableList(); }

void Selectable_set_navigation(Selectable* self, Navigation value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Navigation, value))
        Selectable_OnSetProperty(self);
}
void Selectable_set_transition(Selectable* self, SelectableTransition value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Transition, value))
        Selectable_OnSetProperty(self);
}
void Selectable_set_colors(Selectable* self, ColorBlock value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Colors, value))
        Selectable_OnSetProperty(self);
}
void Selectable_set_spriteState(Selectable* self, SpriteState value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_SpriteState, value))
        Selectable_OnSetProperty(self);
}
void Selectable_set_animationTriggers(Selectable* self, AnimationTriggers* value)
{
    if (SetPropertyUtility_SetClass(TalvexSelf(self)->m_AnimationTriggers, value))
        Selectable_OnSetProperty(self);
}
void Selectable_set_targetGraphic(Selectable* self, Graphic* value)
{
    if (SetPropertyUtility_SetClass(TalvexSelf(self)->m_TargetGraphic, value))
        Selectable_OnSetProperty(self);
}
void Selectable_set_interactable(Selectable* self, bool value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Interactable, value))
        Selectable_OnSetProperty(self);
}

Image* Selectable_get_image(Selectable* self) { return TalvexAs<Image>(TalvexSelf(self)->m_TargetGraphic); }
Animator* Selectable_get_animator(Selectable* self) { return Component_GetComponent<Animator>(self); }

bool Selectable_IsInteractable(Selectable* self) { return IsInteractableCall::Call(self); }
void Selectable_DoStateTransition(Selectable* self, SelectionState state, bool instant) { DoStateTransitionCall::Call(self, state, instant); }
Selectable* Selectable_FindSelectableOnLeft(Selectable* self) { return FindLeftCall::Call(self); }
Selectable* Selectable_FindSelectableOnRight(Selectable* self) { return FindRightCall::Call(self); }
Selectable* Selectable_FindSelectableOnUp(Selectable* self) { return FindUpCall::Call(self); }
Selectable* Selectable_FindSelectableOnDown(Selectable* self) { return FindDownCall::Call(self); }

bool Selectable_IsPressed(Selectable* self) { return UIBehaviour_IsActive(self) && self->isPointerInside && self->isPointerDown; }

bool Selectable_IsHighlighted(Selectable* self, BaseEventData* eventData)
{
    if (!UIBehaviour_IsActive(self) || Selectable_IsPressed(self))
        return false;
    bool selected = self->hasSelection;
    if (PointerEventData* pointer = TalvexAs<PointerEventData>(eventData))
    {
        GameObject* press = PointerEventData_get_pointerPress(pointer);
        GameObject* own = Component_get_gameObject(self);
        selected |= (self->isPointerDown && !self->isPointerInside && Object_op_Equality(press, own)) ||
                    (!self->isPointerDown && self->isPointerInside && Object_op_Equality(press, own)) ||
                    (!self->isPointerDown && self->isPointerInside && Object_op_Equality(press, nullptr));
    }
    else
        selected |= self->isPointerInside;
    return selected;
}

void Selectable_EvaluateAndTransitionToSelectionState(Selectable* self, BaseEventData* eventData)
{
    if (!UIBehaviour_IsActive(self))
        return;
    Selectable_UpdateSelectionState(self, eventData);
    Selectable_InternalEvaluateAndTransitionToSelectionState(self, false);
}

void Selectable_DoStateTransitionBase(Selectable* self, SelectionState state, bool instant)
{
    Color tintColor;
    Sprite* transitionSprite = nullptr;
    TalvexString* triggerName;
    AnimationTriggers* triggers = self->m_AnimationTriggers;
    switch (state)
    {
    case SelectionState_Normal:
        tintColor = self->m_Colors.m_NormalColor;
        triggerName = triggers->m_NormalTrigger;
        break;
    case SelectionState_Highlighted:
        tintColor = self->m_Colors.m_HighlightedColor;
        transitionSprite = self->m_SpriteState.m_HighlightedSprite;
        triggerName = triggers->m_HighlightedTrigger;
        break;
    case SelectionState_Pressed:
        tintColor = self->m_Colors.m_PressedColor;
        transitionSprite = self->m_SpriteState.m_PressedSprite;
        triggerName = triggers->m_PressedTrigger;
        break;
    case SelectionState_Disabled:
        tintColor = self->m_Colors.m_DisabledColor;
        transitionSprite = self->m_SpriteState.m_DisabledSprite;
        triggerName = triggers->m_DisabledTrigger;
        break;
    default:
        tintColor = Color{0.0f, 0.0f, 0.0f, 1.0f};
        triggerName = TalvexStringNew("");
        break;
    }
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(self)))
        return;
    switch (self->m_Transition)
    {
    case Transition_ColorTint:
    {
        const float m = self->m_Colors.m_ColorMultiplier;
        Selectable_StartColorTween(self, Color{tintColor.r * m, tintColor.g * m, tintColor.b * m, tintColor.a * m}, instant);
        break;
    }
    case Transition_SpriteSwap: Selectable_DoSpriteSwap(self, transitionSprite); break;
    case Transition_Animation: Selectable_TriggerAnimation(self, triggerName); break;
    default: break;
    }
}

Vector3 Selectable_GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
{
    if (rect == nullptr)
        return Vector3{0.0f, 0.0f, 0.0f};
    if (dir.x != 0.0f || dir.y != 0.0f)
    {
        const float scale = std::max(std::fabs(dir.x), std::fabs(dir.y));
        dir = Vector2{dir.x / scale, dir.y / scale};
    }
    const Rect r = RectTransform_get_rect(rect);
    const Vector2 center{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f};
    return Vector3{center.x + r.m_Width * dir.x * 0.5f, center.y + r.m_Height * dir.y * 0.5f, 0.0f};
}

Selectable* Selectable_FindSelectable(Selectable* self, Vector3 direction)
{
    direction = Vector3_Normalize(direction);
    Transform* own = Component_get_transform(TalvexSelf(self));
    const Vector3 localDir = Quaternion_op_Multiply(Quaternion_Inverse(Transform_get_rotation(own)), direction);
    const Vector3 pos = Transform_TransformPoint(own, Selectable_GetPointOnRectEdge(TalvexAs<RectTransform>(own), Vector2{localDir.x, localDir.y}));
    float maxScore = -std::numeric_limits<float>::infinity();
    Selectable* bestPick = nullptr;
    TalvexList<Selectable*>* list = SelectableList();
    for (int32_t i = 0; i < TalvexList_get_Count(list); ++i)
    {
        Selectable* candidate = TalvexList_get_Item(list, i);
        if (candidate == self || Object_op_Equality(candidate, nullptr))
            continue;
        if (!Selectable_IsInteractable(candidate) || candidate->m_Navigation.m_Mode == NavigationMode_None)
            continue;
        Transform* transform = Component_get_transform(candidate);
        Vector3 center{0.0f, 0.0f, 0.0f};
        if (RectTransform* rect = TalvexAs<RectTransform>(transform))
        {
            const Rect r = RectTransform_get_rect(rect);
            center = Vector3{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f};
        }
        const Vector3 myVector = Vector3_op_Subtraction(Transform_TransformPoint(transform, center), pos);
        const float dot = Vector3_Dot(direction, myVector);
        if (dot <= 0.0f)
            continue;
        const float score = dot / Vector3_SqrMagnitude(myVector);
        if (score > maxScore)
        {
            maxScore = score;
            bestPick = candidate;
        }
    }
    return bestPick;
}

Selectable* Selectable_FindSelectableOnLeftBase(Selectable* self)
{
    return Navigate(TalvexSelf(self), NavigationMode_Horizontal, self->m_Navigation.m_SelectOnLeft, Vector3{-1.0f, 0.0f, 0.0f});
}
Selectable* Selectable_FindSelectableOnRightBase(Selectable* self)
{
    return Navigate(TalvexSelf(self), NavigationMode_Horizontal, self->m_Navigation.m_SelectOnRight, Vector3{1.0f, 0.0f, 0.0f});
}
Selectable* Selectable_FindSelectableOnUpBase(Selectable* self)
{
    return Navigate(TalvexSelf(self), NavigationMode_Vertical, self->m_Navigation.m_SelectOnUp, Vector3{0.0f, 1.0f, 0.0f});
}
Selectable* Selectable_FindSelectableOnDownBase(Selectable* self)
{
    return Navigate(TalvexSelf(self), NavigationMode_Vertical, self->m_Navigation.m_SelectOnDown, Vector3{0.0f, -1.0f, 0.0f});
}

void Selectable_OnMove(Selectable* self, AxisEventData* eventData)
{
    switch (TalvexSelf(eventData)->moveDir)
    {
    case MoveDirection_Left: Selectable_Navigate(self, eventData, Selectable_FindSelectableOnLeft(self)); break;
    case MoveDirection_Up: Selectable_Navigate(self, eventData, Selectable_FindSelectableOnUp(self)); break;
    case MoveDirection_Right: Selectable_Navigate(self, eventData, Selectable_FindSelectableOnRight(self)); break;
    case MoveDirection_Down: Selectable_Navigate(self, eventData, Selectable_FindSelectableOnDown(self)); break;
    default: break;
    }
}

void Selectable_OnEnable(Selectable* self)
{
    TalvexList_Add(SelectableList(), self);
    self->m_CurrentSelectionState = self->hasSelection ? SelectionState_Highlighted : SelectionState_Normal;
    Selectable_InternalEvaluateAndTransitionToSelectionState(self, true);
}

void Selectable_OnDisable(Selectable* self)
{
    TalvexList_Remove(SelectableList(), self);
    InstantClearStateCall::Call(self);
}

void Selectable_OnCanvasGroupChanged(Selectable* self)
{
    bool groupAllowInteraction = true;
    Transform* t = Component_get_transform(self);
    while (t != nullptr)
    {
        Component_GetComponents(t, TypeOf<CanvasGroup>(), self->m_CanvasGroupCache);
        bool shouldBreak = false;
        for (int32_t i = 0; i < TalvexList_get_Count(self->m_CanvasGroupCache); ++i)
        {
            CanvasGroup* group = TalvexCast<CanvasGroup>(TalvexList_get_Item(self->m_CanvasGroupCache, i));
            if (!CanvasGroup_get_interactable(group))
            {
                groupAllowInteraction = false;
                shouldBreak = true;
            }
            if (CanvasGroup_get_ignoreParentGroups(group))
                shouldBreak = true;
        }
        if (shouldBreak)
            break;
        t = Transform_get_parent(t);
    }
    if (groupAllowInteraction != self->m_GroupsAllowInteraction)
    {
        self->m_GroupsAllowInteraction = groupAllowInteraction;
        Selectable_OnSetProperty(self);
    }
}

void Selectable_OnPointerDown(Selectable* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left)
        return;
    if (Selectable_IsInteractable(self) && self->m_Navigation.m_Mode != NavigationMode_None)
        EventSystem_SetSelectedGameObject(TalvexSelf(EventSystem_get_current()), Component_get_gameObject(self), eventData);
    self->isPointerDown = true;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}
void Selectable_OnPointerUp(Selectable* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left)
        return;
    self->isPointerDown = false;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}
void Selectable_OnPointerEnter(Selectable* self, PointerEventData* eventData)
{
    TalvexSelf(eventData);
    self->isPointerInside = true;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}
void Selectable_OnPointerExit(Selectable* self, PointerEventData* eventData)
{
    TalvexSelf(eventData);
    self->isPointerInside = false;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}
void Selectable_OnSelect(Selectable* self, BaseEventData* eventData)
{
    TalvexSelf(eventData);
    self->hasSelection = true;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}
void Selectable_OnDeselect(Selectable* self, BaseEventData* eventData)
{
    TalvexSelf(eventData);
    self->hasSelection = false;
    Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
}

void Selectable_Select(Selectable* self)
{
    EventSystem* current = TalvexSelf(EventSystem_get_current());
    if (current->m_SelectionGuard)
        return;
    EventSystem_SetSelectedGameObject(current, Component_get_gameObject(self), EventSystem_get_baseEventDataCache(current));
}

TALVEX_ENUM_CLASS(SelectableTransition, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Selectable+Transition")
TALVEX_ENUM_CLASS(SelectionState, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Selectable+SelectionState")
TALVEX_ENUM_CLASS(NavigationMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Navigation+Mode")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_VALUE_TYPE_CLASS(ColorBlock, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ColorBlock", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_NormalColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "normalColor");
    TALVEX_FIELD(m_HighlightedColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "highlightedColor");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_SelectedColor");
    TALVEX_FIELD(m_PressedColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "pressedColor");
    TALVEX_FIELD(m_DisabledColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "disabledColor");
    TALVEX_FIELD(m_ColorMultiplier, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FadeDuration, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "fadeDuration");
    TALVEX_METHOD("get_normalColor", ColorBlock_get_normalColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_normalColor", ColorBlock_set_normalColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_highlightedColor", ColorBlock_get_highlightedColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_highlightedColor", ColorBlock_set_highlightedColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_pressedColor", ColorBlock_get_pressedColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_pressedColor", ColorBlock_set_pressedColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_disabledColor", ColorBlock_get_disabledColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_disabledColor", ColorBlock_set_disabledColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_colorMultiplier", ColorBlock_get_colorMultiplier, kTalvexMethodPublic);
    TALVEX_METHOD("set_colorMultiplier", ColorBlock_set_colorMultiplier, kTalvexMethodPublic);
    TALVEX_METHOD("get_fadeDuration", ColorBlock_get_fadeDuration, kTalvexMethodPublic);
    TALVEX_METHOD("set_fadeDuration", ColorBlock_set_fadeDuration, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_defaultColorBlock", ColorBlock_get_defaultColorBlock, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(SpriteState, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "SpriteState", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_HighlightedSprite, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_SelectedSprite");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "highlightedSprite");
    TALVEX_FIELD(m_PressedSprite, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "pressedSprite");
    TALVEX_FIELD(m_DisabledSprite, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "disabledSprite");
    TALVEX_METHOD("get_highlightedSprite", SpriteState_get_highlightedSprite, kTalvexMethodPublic);
    TALVEX_METHOD("set_highlightedSprite", SpriteState_set_highlightedSprite, kTalvexMethodPublic);
    TALVEX_METHOD("get_pressedSprite", SpriteState_get_pressedSprite, kTalvexMethodPublic);
    TALVEX_METHOD("set_pressedSprite", SpriteState_set_pressedSprite, kTalvexMethodPublic);
    TALVEX_METHOD("get_disabledSprite", SpriteState_get_disabledSprite, kTalvexMethodPublic);
    TALVEX_METHOD("set_disabledSprite", SpriteState_set_disabledSprite, kTalvexMethodPublic);
}

TALVEX_CLASS(AnimationTriggers, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "AnimationTriggers", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_NormalTrigger, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "normalTrigger");
    TALVEX_FIELD(m_HighlightedTrigger, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "highlightedTrigger");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_SelectedTrigger");
    TALVEX_FIELD(m_PressedTrigger, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "pressedTrigger");
    TALVEX_FIELD(m_DisabledTrigger, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "disabledTrigger");
    TALVEX_CONSTRUCTOR(AnimationTriggers_ctor);
    TALVEX_METHOD("get_normalTrigger", AnimationTriggers_get_normalTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_normalTrigger", AnimationTriggers_set_normalTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_highlightedTrigger", AnimationTriggers_get_highlightedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_highlightedTrigger", AnimationTriggers_set_highlightedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_pressedTrigger", AnimationTriggers_get_pressedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_pressedTrigger", AnimationTriggers_set_pressedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_disabledTrigger", AnimationTriggers_get_disabledTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_disabledTrigger", AnimationTriggers_set_disabledTrigger, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(Navigation, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Navigation", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_Mode, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "mode");
    TALVEX_FIELD(m_SelectOnUp, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "selectOnUp");
    TALVEX_FIELD(m_SelectOnDown, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "selectOnDown");
    TALVEX_FIELD(m_SelectOnLeft, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "selectOnLeft");
    TALVEX_FIELD(m_SelectOnRight, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "selectOnRight");
    TALVEX_METHOD("get_mode", Navigation_get_mode, kTalvexMethodPublic);
    TALVEX_METHOD("set_mode", Navigation_set_mode, kTalvexMethodPublic);
    TALVEX_METHOD("get_selectOnUp", Navigation_get_selectOnUp, kTalvexMethodPublic);
    TALVEX_METHOD("set_selectOnUp", Navigation_set_selectOnUp, kTalvexMethodPublic);
    TALVEX_METHOD("get_selectOnDown", Navigation_get_selectOnDown, kTalvexMethodPublic);
    TALVEX_METHOD("set_selectOnDown", Navigation_set_selectOnDown, kTalvexMethodPublic);
    TALVEX_METHOD("get_selectOnLeft", Navigation_get_selectOnLeft, kTalvexMethodPublic);
    TALVEX_METHOD("set_selectOnLeft", Navigation_set_selectOnLeft, kTalvexMethodPublic);
    TALVEX_METHOD("get_selectOnRight", Navigation_get_selectOnRight, kTalvexMethodPublic);
    TALVEX_METHOD("set_selectOnRight", Navigation_set_selectOnRight, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_defaultNavigation", Navigation_get_defaultNavigation, kTalvexMethodPublic);
}

TALVEX_CLASS(Selectable, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Selectable", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Selectable");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent);
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::SelectionBaseAttribute);
    TALVEX_IMPLEMENTS(EventSystems::IMoveHandler);
    TALVEX_IMPLEMENTS(EventSystems::IPointerDownHandler);
    TALVEX_IMPLEMENTS(EventSystems::IPointerUpHandler);
    TALVEX_IMPLEMENTS(EventSystems::IPointerEnterHandler);
    TALVEX_IMPLEMENTS(EventSystems::IPointerExitHandler);
    TALVEX_IMPLEMENTS(EventSystems::ISelectHandler);
    TALVEX_IMPLEMENTS(EventSystems::IDeselectHandler);
    TALVEX_STATIC_FIELDS(SelectableStatics);
    TALVEX_STATIC_FIELD(SelectableStatics, s_List, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Navigation, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "navigation");
    TALVEX_FIELD(m_Transition, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "transition");
    TALVEX_FIELD(m_Colors, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "colors");
    TALVEX_FIELD(m_SpriteState, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "spriteState");
    TALVEX_FIELD(m_AnimationTriggers, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "animationTriggers");
    TALVEX_FIELD(m_Interactable, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::TooltipAttribute, "Can the Selectable be interacted with?");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_TargetGraphic, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_HighlightGraphic");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "highlightGraphic");
    TALVEX_FIELD(m_GroupsAllowInteraction, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CurrentSelectionState, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CanvasGroupCache, kTalvexFieldPrivate | kTalvexFieldNotSerialized | kTalvexFieldInitOnly);
    TALVEX_FIELD_NAMED("<isPointerInside>k__BackingField", isPointerInside, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD_NAMED("<isPointerDown>k__BackingField", isPointerDown, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD_NAMED("<hasSelection>k__BackingField", hasSelection, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Selectable_ctor);
    TALVEX_STATIC_CONSTRUCTOR(Selectable_cctor);
    TALVEX_STATIC_METHOD("get_allSelectables", Selectable_get_allSelectables, kTalvexMethodPublic);
    TALVEX_METHOD("get_navigation", Selectable_get_navigation, kTalvexMethodPublic);
    TALVEX_METHOD("set_navigation", Selectable_set_navigation, kTalvexMethodPublic);
    TALVEX_METHOD("get_transition", Selectable_get_transition, kTalvexMethodPublic);
    TALVEX_METHOD("set_transition", Selectable_set_transition, kTalvexMethodPublic);
    TALVEX_METHOD("get_colors", Selectable_get_colors, kTalvexMethodPublic);
    TALVEX_METHOD("set_colors", Selectable_set_colors, kTalvexMethodPublic);
    TALVEX_METHOD("get_spriteState", Selectable_get_spriteState, kTalvexMethodPublic);
    TALVEX_METHOD("set_spriteState", Selectable_set_spriteState, kTalvexMethodPublic);
    TALVEX_METHOD("get_animationTriggers", Selectable_get_animationTriggers, kTalvexMethodPublic);
    TALVEX_METHOD("set_animationTriggers", Selectable_set_animationTriggers, kTalvexMethodPublic);
    TALVEX_METHOD("get_targetGraphic", Selectable_get_targetGraphic, kTalvexMethodPublic);
    TALVEX_METHOD("set_targetGraphic", Selectable_set_targetGraphic, kTalvexMethodPublic);
    TALVEX_METHOD("get_interactable", Selectable_get_interactable, kTalvexMethodPublic);
    TALVEX_METHOD("set_interactable", Selectable_set_interactable, kTalvexMethodPublic);
    TALVEX_METHOD("get_image", Selectable_get_image, kTalvexMethodPublic);
    TALVEX_METHOD("set_image", Selectable_set_image, kTalvexMethodPublic);
    TALVEX_METHOD("get_animator", Selectable_get_animator, kTalvexMethodPublic);
    TALVEX_METHOD("get_currentSelectionState", Selectable_get_currentSelectionState, kTalvexMethodFamily);
    TALVEX_METHOD("get_isPointerInside", Selectable_get_isPointerInside, kTalvexMethodPrivate);
    TALVEX_METHOD("set_isPointerInside", Selectable_set_isPointerInside, kTalvexMethodPrivate);
    TALVEX_METHOD("get_isPointerDown", Selectable_get_isPointerDown, kTalvexMethodPrivate);
    TALVEX_METHOD("set_isPointerDown", Selectable_set_isPointerDown, kTalvexMethodPrivate);
    TALVEX_METHOD("get_hasSelection", Selectable_get_hasSelection, kTalvexMethodPrivate);
    TALVEX_METHOD("set_hasSelection", Selectable_set_hasSelection, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("Awake", Selectable_Awake, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnEnable", Selectable_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", Selectable_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", Selectable_OnDidApplyAnimationProperties, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnCanvasGroupChanged", Selectable_OnCanvasGroupChanged, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("IsInteractable", Selectable_IsInteractableBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("InstantClearState", Selectable_InstantClearStateBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("DoStateTransition", Selectable_DoStateTransitionBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnLeft", Selectable_FindSelectableOnLeftBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnRight", Selectable_FindSelectableOnRightBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnUp", Selectable_FindSelectableOnUpBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnDown", Selectable_FindSelectableOnDownBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnMove", Selectable_OnMove, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerDown", Selectable_OnPointerDown, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerUp", Selectable_OnPointerUp, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerEnter", Selectable_OnPointerEnter, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerExit", Selectable_OnPointerExit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnSelect", Selectable_OnSelect, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDeselect", Selectable_OnDeselect, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Select", Selectable_Select, kTalvexMethodPublic);
    TALVEX_METHOD("IsPressed", Selectable_IsPressed, kTalvexMethodFamily);
    TALVEX_METHOD("IsHighlighted", Selectable_IsHighlighted, kTalvexMethodFamily);
    TALVEX_METHOD("UpdateSelectionState", Selectable_UpdateSelectionState, kTalvexMethodFamily);
    TALVEX_METHOD("EvaluateAndTransitionToSelectionState", Selectable_EvaluateAndTransitionToSelectionState, kTalvexMethodPrivate);
    TALVEX_METHOD("InternalEvaluateAndTransitionToSelectionState", Selectable_InternalEvaluateAndTransitionToSelectionState, kTalvexMethodPrivate);
    TALVEX_METHOD("OnSetProperty", Selectable_OnSetProperty, kTalvexMethodPrivate);
    TALVEX_METHOD("StartColorTween", Selectable_StartColorTween, kTalvexMethodPrivate);
    TALVEX_METHOD("DoSpriteSwap", Selectable_DoSpriteSwap, kTalvexMethodPrivate);
    TALVEX_METHOD("TriggerAnimation", Selectable_TriggerAnimation, kTalvexMethodPrivate);
    TALVEX_METHOD("FindSelectable", Selectable_FindSelectable, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetPointOnRectEdge", Selectable_GetPointOnRectEdge, kTalvexMethodPrivate);
    TALVEX_METHOD("Navigate", Selectable_Navigate, kTalvexMethodPrivate);
}
