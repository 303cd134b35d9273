/*
 * Runs the interactive state of UI controls: pointer, selection and canvas-group events set flags
 * on a Selectable, the flags are reduced to a selection state, and that state is shown as a colour
 * tint, sprite swap or animation trigger. Enabled controls also sit in one static list, which
 * directional navigation scans for the best neighbour. Handlers update their flag first and then
 * re-evaluate, because the state is computed from the flags. The closing section registers the
 * types, fields and methods by name, and the virtual wrappers dispatch by those same names, so
 * overrides are reached only through them.
 */
#include <cmath>
#include <limits>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Controls.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;
using IsInteractableCall = TalvexVirtual<Selectable, "IsInteractable", bool()>;
using InstantClearStateCall = TalvexVirtual<Selectable, "InstantClearState", void()>;
using DoStateTransitionCall = TalvexVirtual<Selectable, "DoStateTransition", void(SelectionState, bool)>;
using FindLeftCall = TalvexVirtual<Selectable, "FindSelectableOnLeft", Selectable*()>;
using FindRightCall = TalvexVirtual<Selectable, "FindSelectableOnRight", Selectable*()>;
using FindUpCall = TalvexVirtual<Selectable, "FindSelectableOnUp", Selectable*()>;
using FindDownCall = TalvexVirtual<Selectable, "FindSelectableOnDown", Selectable*()>;

// Maps byte channels onto 0 to 1 by dividing by 255, so 200 becomes about 0.784 and 128 about
// 0.502.
Color Color32To(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f}; }

// Registered below as the static constructor. It creates the one list that OnEnable, OnDisable and
// FindSelectable share, so it has to run before any of them.
void Selectable_cctor() { TalvexStaticsOf<SelectableStatics, Selectable>()->s_List = TalvexList_New<Selectable*>(); }
TalvexList<Selectable*>* SelectableList() { return TalvexStaticsOf<SelectableStatics, Selectable>()->s_List; }

// The records' plain accessors.
TALVEX_FIELD_PROPERTY(ColorBlock, normalColor, m_NormalColor)
TALVEX_FIELD_PROPERTY(ColorBlock, highlightedColor, m_HighlightedColor)
TALVEX_FIELD_PROPERTY(ColorBlock, pressedColor, m_PressedColor)
TALVEX_FIELD_PROPERTY(ColorBlock, disabledColor, m_DisabledColor)
TALVEX_FIELD_PROPERTY(ColorBlock, colorMultiplier, m_ColorMultiplier)
TALVEX_FIELD_PROPERTY(ColorBlock, fadeDuration, m_FadeDuration)
TALVEX_FIELD_PROPERTY(SpriteState, highlightedSprite, m_HighlightedSprite)
TALVEX_FIELD_PROPERTY(SpriteState, pressedSprite, m_PressedSprite)
TALVEX_FIELD_PROPERTY(SpriteState, disabledSprite, m_DisabledSprite)
TALVEX_FIELD_PROPERTY(AnimationTriggers, normalTrigger, m_NormalTrigger)
TALVEX_FIELD_PROPERTY(AnimationTriggers, highlightedTrigger, m_HighlightedTrigger)
TALVEX_FIELD_PROPERTY(AnimationTriggers, pressedTrigger, m_PressedTrigger)
TALVEX_FIELD_PROPERTY(AnimationTriggers, disabledTrigger, m_DisabledTrigger)
TALVEX_FIELD_PROPERTY(Navigation, mode, m_Mode)
TALVEX_FIELD_PROPERTY(Navigation, selectOnUp, m_SelectOnUp)
TALVEX_FIELD_PROPERTY(Navigation, selectOnDown, m_SelectOnDown)
TALVEX_FIELD_PROPERTY(Navigation, selectOnLeft, m_SelectOnLeft)
TALVEX_FIELD_PROPERTY(Navigation, selectOnRight, m_SelectOnRight)

bool IsEmpty(TalvexString* text) { return text == nullptr || text->Length() == 0; }

// Shared body of the four FindSelectableOn...Base methods. The direction is given in the control's
// own axes and turned into world space by its rotation, so on a control rotated by 90 degrees
// "right" follows the control and not the screen.
Selectable* NavigateTowards(Selectable* self, int32_t bit, Selectable* explicitNeighbour, Vector3 direction)
{
    // Explicit mode returns the configured neighbour as it is, even null, and never falls back to
    // a search. It is tested before the mask so that explicit mode can't reach the automatic
    // search.
    if (self->m_Navigation.m_Mode == NavigationMode_Explicit)
        return explicitNeighbour;
    // The mode is read as a bit mask: a search runs only if the mode contains the axis bit passed
    // in, Horizontal or Vertical.
    if ((int32_t(self->m_Navigation.m_Mode) & bit) != 0)
        return self->FindSelectable(self->transform()->rotation() * direction);
    // Null means there is no neighbour this way; Navigate then leaves the selection where it is.
    return nullptr;
}

} // namespace

// Gives each state a default trigger name; an animator controller needs parameters with these
// names unless the triggers are changed.
void AnimationTriggers::ctor()
{
    m_NormalTrigger = TalvexStringNew("Normal");
    m_HighlightedTrigger = TalvexStringNew("Highlighted");
    m_PressedTrigger = TalvexStringNew("Pressed");
    m_DisabledTrigger = TalvexStringNew("Disabled");
}

Navigation Selectable::navigation() { return m_Navigation; }
SelectableTransition Selectable::transition() { return m_Transition; }
ColorBlock Selectable::colors() { return m_Colors; }
SpriteState Selectable::spriteState() { return m_SpriteState; }
AnimationTriggers* Selectable::animationTriggers() { return m_AnimationTriggers; }
Graphic* Selectable::targetGraphic() { return m_TargetGraphic; }
bool Selectable::interactable() { return m_Interactable; }
// Writes the field directly, unlike set_targetGraphic, so no transition runs and the new image
// isn't restyled until the next state change.
void Selectable::set_image(Image* value) { m_TargetGraphic = value; }
bool Selectable::get_isPointerInside() { return isPointerInside; }
void Selectable::set_isPointerInside(bool value) { isPointerInside = value; }
bool Selectable::get_isPointerDown() { return isPointerDown; }
void Selectable::set_isPointerDown(bool value) { isPointerDown = value; }
bool Selectable::get_hasSelection() { return hasSelection; }
void Selectable::set_hasSelection(bool value) { hasSelection = value; }

// Own implementation behind the virtual IsInteractable. Both the control's own flag and the
// permission worked out from its canvas groups must be true, so either one alone disables the
// control.
bool Selectable::IsInteractableBase() { return m_GroupsAllowInteraction && m_Interactable; }

void Selectable::Awake()
{
    // A graphic that was already assigned is kept; only a missing or dead one is replaced by a
    // Graphic on the same object.
    if (!Alive(m_TargetGraphic))
        m_TargetGraphic = GetComponent<Graphic>();
}

// Common follow-up to a property change: shows the stored state again with the new settings,
// fading rather than jumping.
void Selectable::OnSetProperty() { InternalEvaluateAndTransitionToSelectionState(false); }

// Recomputes the stored state from the flags. Disabled is never stored here;
// InternalEvaluateAndTransitionToSelectionState lays it on top when the state is shown.
void Selectable::UpdateSelectionState(BaseEventData* eventData)
{
    // Pressed is tested first, so it wins over highlighted when the pointer is both down and
    // inside.
    if (IsPressed())
        m_CurrentSelectionState = SelectionState_Pressed;
    else if (IsHighlighted(eventData))
        m_CurrentSelectionState = SelectionState_Highlighted;
    else
        m_CurrentSelectionState = SelectionState_Normal;
}

void Selectable::InternalEvaluateAndTransitionToSelectionState(bool instant)
{
    // Works on a local copy, so the Disabled override doesn't erase the stored state. When the
    // control becomes interactable again, the next evaluation shows the stored state, for example
    // Highlighted, without needing a new event.
    SelectionState state = m_CurrentSelectionState;
    if (IsActive() && !IsInteractable())
        state = SelectionState_Disabled;
    // Goes through the virtual wrapper so that a derived class can replace the visual transition.
    DoStateTransition(state, instant);
}

void Selectable::StartColorTween(Color targetColor, bool instant)
{
    if (!Alive(m_TargetGraphic))
        return;
    // An instant change is a fade of zero seconds; otherwise the colour block's own duration
    // applies.
    m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.m_FadeDuration, true, true, true);
}

void Selectable::DoSpriteSwap(Sprite* newSprite)
{
    // The target graphic may be some other kind of Graphic, in which case image() gives null and
    // the swap is skipped.
    Image* image = this->image();
    if (!Alive(image))
        return;
    // Null is a normal argument here: the Normal state and InstantClearStateBase pass it so that
    // no state sprite overrides the image.
    image->set_overrideSprite(newSprite);
}

void Selectable::TriggerAnimation(TalvexString* triggerName)
{
    Animator* animator = this->animator();
    // All of these must hold before the animator is touched: it is alive, enabled and active, it
    // has a controller, and there is a trigger name to set.
    if (!Alive(animator) || !animator->enabled() || !animator->isActiveAndEnabled() ||
        !Alive(animator->runtimeAnimatorController()) || IsEmpty(triggerName))
        return;
    AnimationTriggers* triggers = m_AnimationTriggers;
    // Triggers stay set until a transition consumes them, so all four are reset before the new one
    // is set. Otherwise a leftover Pressed trigger could fire after the control has returned to
    // Normal. The reset must come first, since triggerName is usually one of these four and would
    // be cleared again.
    animator->ResetTrigger(triggers->m_NormalTrigger);
    animator->ResetTrigger(triggers->m_PressedTrigger);
    animator->ResetTrigger(triggers->m_HighlightedTrigger);
    animator->ResetTrigger(triggers->m_DisabledTrigger);
    animator->SetTrigger(triggerName);
}

// Drops all pointer and selection flags and puts the visuals back to neutral at once. OnDisable
// reaches it through the virtual call. The stored selection state isn't touched here; OnEnable
// sets it afresh.
void Selectable::InstantClearStateBase()
{
    TalvexString* triggerName = m_AnimationTriggers->m_NormalTrigger;
    isPointerInside = false;
    isPointerDown = false;
    hasSelection = false;
    switch (m_Transition)
    {
    // Tints to plain white rather than to m_NormalColor, so the graphic shows its own colour while
    // the control is disabled.
    case Transition_ColorTint: StartColorTween(Color{1.0f, 1.0f, 1.0f, 1.0f}, true); break;
    case Transition_SpriteSwap: DoSpriteSwap(nullptr); break;
    case Transition_Animation: TriggerAnimation(triggerName); break;
    default: break;
    }
}

void Selectable::Navigate(AxisEventData* eventData, Selectable* selectable)
{
    // An absent, dead or inactive target leaves the event system's selection unchanged, so a move
    // towards nothing has no effect.
    if (Alive(selectable) && selectable->IsActive())
        eventData->set_selectedObject(selectable->gameObject());
}

// Animation writes fields directly and bypasses the setters, so the state has to be shown again
// here for the animated values to become visible.
void Selectable::OnDidApplyAnimationProperties() { OnSetProperty(); }

// ---- Records ----------------------------------------------------------------------------------
ColorBlock ColorBlock::defaultColorBlock()
{
    // Zero-initialised first, then every field is set. The disabled colour is the pressed grey
    // (200) at about half alpha, 128/255 or roughly 0.5, which makes disabled controls look faded.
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
    return TalvexNew<AnimationTriggers>();
}

Navigation Navigation::defaultNavigation()
{
    // The value initialisation leaves the four explicit neighbours null; they matter only once the
    // mode is switched to explicit.
    Navigation navigation{};
    navigation.m_Mode = NavigationMode_Automatic;
    return navigation;
}

// ---- Selectable -------------------------------------------------------------------------------
void Selectable::ctor()
{
    m_Navigation = Navigation::defaultNavigation();
    m_Transition = Transition_ColorTint;
    m_Colors = ColorBlock::defaultColorBlock();
    m_AnimationTriggers = AnimationTriggers_New();
    m_Interactable = true;
    // Starts as allowed, so the control is usable until OnCanvasGroupChanged finds a group that
    // forbids it.
    m_GroupsAllowInteraction = true;
    // Created once and refilled at each step of OnCanvasGroupChanged, so that the walk doesn't
    // need a new list each time.
    m_CanvasGroupCache = TalvexList_New<Component*>();
}

// Returns the shared list itself and not a copy, so a caller that changes it changes what
// navigation can find.
TalvexList<Selectable*>* Selectable::allSelectables() { return SelectableList(); }

// This setter and those below show the state again only if the SetPropertyUtility helper reports
// true, which keeps an assignment without effect from restarting a fade.
void Selectable::set_navigation(Navigation value)
{
    if (SetPropertyUtility::SetStruct(m_Navigation, value))
        OnSetProperty();
}
void Selectable::set_transition(SelectableTransition value)
{
    if (SetPropertyUtility::SetStruct(m_Transition, value))
        OnSetProperty();
}
void Selectable::set_colors(ColorBlock value)
{
    if (SetPropertyUtility::SetStruct(m_Colors, value))
        OnSetProperty();
}
void Selectable::set_spriteState(SpriteState value)
{
    if (SetPropertyUtility::SetStruct(m_SpriteState, value))
        OnSetProperty();
}
void Selectable::set_animationTriggers(AnimationTriggers* value)
{
    if (SetPropertyUtility::SetClass(m_AnimationTriggers, value))
        OnSetProperty();
}
void Selectable::set_targetGraphic(Graphic* value)
{
    if (SetPropertyUtility::SetClass(m_TargetGraphic, value))
        OnSetProperty();
}
// Changes only the control's own flag. Setting it to true still leaves the control disabled while
// m_GroupsAllowInteraction is false.
void Selectable::set_interactable(bool value)
{
    if (SetPropertyUtility::SetStruct(m_Interactable, value))
        OnSetProperty();
}

// A view of m_TargetGraphic and not a separate field, so it is null whenever the target isn't an
// Image.
Image* Selectable::image() { return TalvexAs<Image>(m_TargetGraphic); }
Animator* Selectable::animator() { return GetComponent<Animator>(); }

// This wrapper and the five below dispatch by registered name to the most derived override. Code
// in this class calls them rather than the ...Base methods, which would skip any override.
bool Selectable::IsInteractable() { return IsInteractableCall::Call(this); }
void Selectable::DoStateTransition(SelectionState state, bool instant) { DoStateTransitionCall::Call(this, state, instant); }
Selectable* Selectable::FindSelectableOnLeft() { return FindLeftCall::Call(this); }
Selectable* Selectable::FindSelectableOnRight() { return FindRightCall::Call(this); }
Selectable* Selectable::FindSelectableOnUp() { return FindUpCall::Call(this); }
Selectable* Selectable::FindSelectableOnDown() { return FindDownCall::Call(this); }

// Holding the button and then dragging off ends the pressed state, although isPointerDown stays
// true; dragging back in restores it without a new click.
bool Selectable::IsPressed() { return IsActive() && isPointerInside && isPointerDown; }

// Decides the highlight from selection, pointer flags and the event. Pressed excludes highlighted,
// so at most one of the two is true.
bool Selectable::IsHighlighted(BaseEventData* eventData)
{
    if (!IsActive() || IsPressed())
        return false;
    // A selected control stays highlighted wherever the pointer is.
    bool selected = hasSelection;
    if (PointerEventData* pointer = TalvexAs<PointerEventData>(eventData))
    {
        GameObject* press = pointer->pointerPress();
        GameObject* own = gameObject();
        // Three pointer cases highlight: the press began here and was dragged outside; the pointer
        // is inside with the button up and this object is the recorded press; or the pointer is
        // inside and nothing is pressed. A pointer dragged in from another pressed control matches
        // none of them, so this control stays normal unless it is selected.
        selected |= (isPointerDown && !isPointerInside && Same(press, own)) ||
                    (!isPointerDown && isPointerInside && Same(press, own)) ||
                    (!isPointerDown && isPointerInside && !Alive(press));
    }
    else
        selected |= isPointerInside;
    // For events that carry no pointer data, such as selection events, being inside was enough
    // above, since there is no press target to compare.
    return selected;
}

// Final step of the pointer and selection handlers. On an inactive control the flags still change,
// but neither the stored state nor the visuals do.
void Selectable::EvaluateAndTransitionToSelectionState(BaseEventData* eventData)
{
    if (!IsActive())
        return;
    UpdateSelectionState(eventData);
    InternalEvaluateAndTransitionToSelectionState(false);
}

// Own implementation behind the virtual DoStateTransition. It first picks the colour, sprite and
// trigger for the state, then applies only the one that m_Transition asks for. The trigger record
// is read in all four named states whatever the transition mode, so it must not be null even for a
// plain colour tint.
void Selectable::DoStateTransitionBase(SelectionState state, bool instant)
{
    Color tintColor;
    // Stays null for Normal, so a sprite swap back to Normal removes the state sprite.
    Sprite* transitionSprite = nullptr;
    TalvexString* triggerName;
    AnimationTriggers* triggers = m_AnimationTriggers;
    switch (state)
    {
    case SelectionState_Normal:
        tintColor = m_Colors.m_NormalColor;
        triggerName = triggers->m_NormalTrigger;
        break;
    case SelectionState_Highlighted:
        tintColor = m_Colors.m_HighlightedColor;
        transitionSprite = m_SpriteState.m_HighlightedSprite;
        triggerName = triggers->m_HighlightedTrigger;
        break;
    case SelectionState_Pressed:
        tintColor = m_Colors.m_PressedColor;
        transitionSprite = m_SpriteState.m_PressedSprite;
        triggerName = triggers->m_PressedTrigger;
        break;
    case SelectionState_Disabled:
        tintColor = m_Colors.m_DisabledColor;
        transitionSprite = m_SpriteState.m_DisabledSprite;
        triggerName = triggers->m_DisabledTrigger;
        break;
    default:
        tintColor = Color{0.0f, 0.0f, 0.0f, 1.0f};
        triggerName = TalvexStringNew("");
        break;
    }
    // Nothing is shown for an object that is inactive in the hierarchy; OnEnable shows the state
    // instantly once it is active again.
    if (!gameObject()->activeInHierarchy())
        return;
    switch (m_Transition)
    {
    case Transition_ColorTint:
    {
        const float m = m_Colors.m_ColorMultiplier;
        // The multiplier scales alpha as well as the colour channels, with no clamping here. With
        // a multiplier of 2, the default disabled colour of about (0.784, 0.784, 0.784, 0.502)
        // becomes about (1.569, 1.569, 1.569, 1.004).
        StartColorTween(Color{tintColor.r * m, tintColor.g * m, tintColor.b * m, tintColor.a * m}, instant);
        break;
    }
    case Transition_SpriteSwap: DoSpriteSwap(transitionSprite); break;
    case Transition_Animation: TriggerAnimation(triggerName); break;
    default: break;
    }
}

// Finds where a ray from the rectangle's centre meets its border, in the rectangle's local space.
// A zero direction gives the centre, and a null rectangle gives the local origin.
Vector3 Selectable::GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
{
    if (rect == nullptr)
        return Vector3{0.0f, 0.0f, 0.0f};
    if (dir.x != 0.0f || dir.y != 0.0f)
    {
        // Scales the direction so that its larger component is 1 in size, which puts the point on
        // an edge and not on a circle. For (0.6, 0.8) the scale is 0.8 and the result (0.75, 1);
        // on a 200 by 100 rectangle centred on zero that is the point (75, 50) on the top edge.
        const float scale = std::max(std::fabs(dir.x), std::fabs(dir.y));
        dir = Vector2{dir.x / scale, dir.y / scale};
    }
    const Rect r = rect->rect();
    // The centre comes from the rectangle's minimum corner plus half its size, so it is right for
    // any pivot.
    const Vector2 center{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f};
    return Vector3{center.x + r.m_Width * dir.x * 0.5f, center.y + r.m_Height * dir.y * 0.5f, 0.0f};
}

// Picks the best listed control in a world-space direction, measuring from this control's edge to
// each candidate's centre. Returns null when nothing qualifies. It scans the whole list, so its
// cost grows with the number of enabled controls.
Selectable* Selectable::FindSelectable(Vector3 direction)
{
    direction = Vector3_Normalize(direction);
    Transform* own = this->transform();
    // The edge point is computed in local space, so the world direction is first turned back by
    // the inverse rotation; TransformPoint then brings the result to world space.
    const Vector3 localDir = Quaternion::Inverse(own->rotation()) * direction;
    const Vector3 pos = own->TransformPoint(GetPointOnRectEdge(TalvexAs<RectTransform>(own), Vector2{localDir.x, localDir.y}));
    float maxScore = -std::numeric_limits<float>::infinity();
    Selectable* bestPick = nullptr;
    TalvexList<Selectable*>* list = SelectableList();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Selectable* candidate = list->Item(i);
        if (candidate == this || !Alive(candidate))
            continue;
        // Candidates that are disabled or have navigation turned off can't be reached by moving,
        // even if they lie closest.
        if (!candidate->IsInteractable() || candidate->m_Navigation.m_Mode == NavigationMode_None)
            continue;
        Transform* transform = candidate->transform();
        // Measured to the rectangle's centre so that an off-centre pivot doesn't skew the choice;
        // a transform that isn't a RectTransform uses its own origin.
        Vector3 center{0.0f, 0.0f, 0.0f};
        if (RectTransform* rect = TalvexAs<RectTransform>(transform))
        {
            const Rect r = rect->rect();
            center = Vector3{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f};
        }
        const Vector3 myVector = transform->TransformPoint(center) - pos;
        const float dot = Vector3::Dot(direction, myVector);
        // Drops candidates behind or exactly sideways. A candidate centred right on the edge point
        // also has a dot product of 0, so this keeps the division below from being 0/0.
        if (dot <= 0.0f)
            continue;
        // Equals the cosine of the angle divided by the distance, so it favours near and
        // well-aligned controls. Moving right, a candidate at offset (100, 0) scores 100/10000 =
        // 0.01 and one at (60, 80) scores 60/10000 = 0.006, though both are 100 away. One at (50,
        // 50) scores 50/5000 = 0.01, so being closer makes up for the angle.
        const float score = dot / Vector3::SqrMagnitude(myVector);
        // The strict comparison lets the earlier list entry win a tie, so the order in which
        // controls were enabled can decide between equal scores.
        if (score > maxScore)
        {
            maxScore = score;
            bestPick = candidate;
        }
    }
    return bestPick;
}

// Left and right share the Horizontal bit, up and down the Vertical one; only the explicit
// neighbour and the direction sign differ within each pair.
Selectable* Selectable::FindSelectableOnLeftBase()
{
    return NavigateTowards(this, NavigationMode_Horizontal, m_Navigation.m_SelectOnLeft, Vector3{-1.0f, 0.0f, 0.0f});
}
Selectable* Selectable::FindSelectableOnRightBase()
{
    return NavigateTowards(this, NavigationMode_Horizontal, m_Navigation.m_SelectOnRight, Vector3{1.0f, 0.0f, 0.0f});
}
Selectable* Selectable::FindSelectableOnUpBase()
{
    return NavigateTowards(this, NavigationMode_Vertical, m_Navigation.m_SelectOnUp, Vector3{0.0f, 1.0f, 0.0f});
}
Selectable* Selectable::FindSelectableOnDownBase()
{
    return NavigateTowards(this, NavigationMode_Vertical, m_Navigation.m_SelectOnDown, Vector3{0.0f, -1.0f, 0.0f});
}

void Selectable::OnMove(AxisEventData* eventData)
{
    // Uses the virtual finders, so a derived control can redirect one direction. A direction
    // outside these four changes nothing.
    switch (::TalvexSelf(eventData)->moveDir)
    {
    case MoveDirection_Left: Navigate(eventData, FindSelectableOnLeft()); break;
    case MoveDirection_Up: Navigate(eventData, FindSelectableOnUp()); break;
    case MoveDirection_Right: Navigate(eventData, FindSelectableOnRight()); break;
    case MoveDirection_Down: Navigate(eventData, FindSelectableOnDown()); break;
    default: break;
    }
}

void Selectable::OnEnable()
{
    // Joining the list is what makes the control a navigation candidate; OnDisable undoes it, and
    // the two must stay paired to avoid duplicate or stale entries.
    SelectableList()->Add(this);
    // Only selection counts here; the pointer flags are taken into account at the next event. The
    // state is then shown without a fade, so the control doesn't appear in a wrong colour first.
    m_CurrentSelectionState = hasSelection ? SelectionState_Highlighted : SelectionState_Normal;
    InternalEvaluateAndTransitionToSelectionState(true);
}

void Selectable::OnDisable()
{
    // Leaves the list first, so navigation can no longer pick this control, and then clears flags
    // and visuals through the virtual call.
    SelectableList()->Remove(this);
    InstantClearStateCall::Call(this);
}

// Works out whether the canvas groups from this object up to the root allow interaction. The
// nearest deciding group ends the walk: one that forbids interaction gives false, and one that
// ignores its parents shields the control from everything above. If a parent group forbids but a
// nearer, interactable group ignores parents, the result stays true.
void Selectable::OnCanvasGroupChanged()
{
    bool groupAllowInteraction = true;
    Transform* t = transform();
    while (t != nullptr)
    {
        t->GetComponents(TypeOf<CanvasGroup>(), m_CanvasGroupCache);
        bool shouldBreak = false;
        // The loop doesn't stop at the first deciding group, so every group on the same object is
        // checked before the walk ends; one that ignores parents doesn't hide another on that
        // object that forbids interaction.
        for (int32_t i = 0; i < m_CanvasGroupCache->Count(); ++i)
        {
            CanvasGroup* group = TalvexCast<CanvasGroup>(m_CanvasGroupCache->Item(i));
            if (!group->interactable())
            {
                groupAllowInteraction = false;
                shouldBreak = true;
            }
            if (group->ignoreParentGroups())
                shouldBreak = true;
        }
        if (shouldBreak)
            break;
        t = t->parent();
    }
    // The visuals are refreshed only when the answer changes, since group notifications can arrive
    // without affecting this control.
    if (groupAllowInteraction != m_GroupsAllowInteraction)
    {
        m_GroupsAllowInteraction = groupAllowInteraction;
        OnSetProperty();
    }
}

void Selectable::OnPointerDown(PointerEventData* eventData)
{
    // Other buttons neither select nor press the control, and OnPointerUp uses the same filter so
    // that the flag is set and cleared by the same button.
    if (::TalvexSelf(eventData)->button != InputButton_Left)
        return;
    // Pressing also selects the control, unless it isn't interactable or its navigation mode is
    // None. The press flag below is set in either case; a control that isn't interactable is still
    // shown as Disabled.
    if (IsInteractable() && m_Navigation.m_Mode != NavigationMode_None)
        ::TalvexSelf(EventSystem::current())->SetSelectedGameObject(gameObject(), eventData);
    isPointerDown = true;
    EvaluateAndTransitionToSelectionState(eventData);
}
void Selectable::OnPointerUp(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left)
        return;
    // With the pointer still inside, the evaluation normally falls from Pressed to Highlighted
    // rather than straight to Normal.
    isPointerDown = false;
    EvaluateAndTransitionToSelectionState(eventData);
}
void Selectable::OnPointerEnter(PointerEventData* eventData)
{
    ::TalvexSelf(eventData);
    isPointerInside = true;
    EvaluateAndTransitionToSelectionState(eventData);
}
void Selectable::OnPointerExit(PointerEventData* eventData)
{
    ::TalvexSelf(eventData);
    // Leaves isPointerDown alone, so a drag that returns before the button is released is seen as
    // pressed again.
    isPointerInside = false;
    EvaluateAndTransitionToSelectionState(eventData);
}
void Selectable::OnSelect(BaseEventData* eventData)
{
    ::TalvexSelf(eventData);
    hasSelection = true;
    EvaluateAndTransitionToSelectionState(eventData);
}
void Selectable::OnDeselect(BaseEventData* eventData)
{
    ::TalvexSelf(eventData);
    hasSelection = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::Select()
{
    EventSystem* current = ::TalvexSelf(EventSystem::current());
    // While the event system's guard is set, the request is dropped and not queued, so a caller
    // can't assume that the control is selected afterwards.
    if (current->m_SelectionGuard)
        return;
    current->SetSelectedGameObject(gameObject(), current->baseEventDataCache());
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(SelectableTransition, SelectionState, NavigationMode);
#include "Selectable.talvex.h"

// Registers the colour record. The FormerlySerializedAs names let data saved under older field
// names still load, so they must stay even though no code here uses them.
TALVEX_VALUE_TYPE_CLASS(ColorBlock, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ColorBlock", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_NormalColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "normalColor");
    TALVEX_FIELD(m_HighlightedColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "highlightedColor");
    // A second former name for the same field: data saved as either highlightedColor or
    // m_SelectedColor ends up in m_HighlightedColor.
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
    TALVEX_STATIC_METHOD("get_defaultColorBlock", ColorBlock::defaultColorBlock, kTalvexMethodPublic);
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

#include "Selectable.talvex.h"

// Adds the accessors to the AnimationTriggers type, under the get_ and set_ names that callers
// look up.
TALVEX_MORE_OF(AnimationTriggers)
{
    TALVEX_METHOD("get_normalTrigger", AnimationTriggers_get_normalTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_normalTrigger", AnimationTriggers_set_normalTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_highlightedTrigger", AnimationTriggers_get_highlightedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_highlightedTrigger", AnimationTriggers_set_highlightedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_pressedTrigger", AnimationTriggers_get_pressedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_pressedTrigger", AnimationTriggers_set_pressedTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_disabledTrigger", AnimationTriggers_get_disabledTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("set_disabledTrigger", AnimationTriggers_set_disabledTrigger, kTalvexMethodPublic);
}

// Registers the navigation record. The mode and the four neighbours are all serialized, so
// explicit links are kept even while another mode is in use.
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
    TALVEX_STATIC_METHOD("get_defaultNavigation", Navigation::defaultNavigation, kTalvexMethodPublic);
}

// Registers the control itself. The handler interfaces listed here are how the event system finds
// the On... methods, so a new event needs both its interface and its method entry.
TALVEX_PUBLIC_CLASS(Selectable, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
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
    // Runtime state that is never saved: the group permission is worked out again by
    // OnCanvasGroupChanged and the selection state by OnEnable.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_GroupsAllowInteraction, m_CurrentSelectionState);
    TALVEX_FIELD(m_CanvasGroupCache, kTalvexFieldPrivate | kTalvexFieldNotSerialized | kTalvexFieldInitOnly);
    // The three flags carry the backing-field names of C# auto-properties, so lookup by name must
    // use these and not the C++ member names.
    TALVEX_FIELD_NAMED("<isPointerInside>k__BackingField", isPointerInside, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD_NAMED("<isPointerDown>k__BackingField", isPointerDown, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD_NAMED("<hasSelection>k__BackingField", hasSelection, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Selectable::ctor);
    TALVEX_STATIC_CONSTRUCTOR(Selectable_cctor);
    TALVEX_STATIC_METHOD("get_allSelectables", Selectable::allSelectables, kTalvexMethodPublic);
    TALVEX_PROPERTIES(kTalvexMethodPublic, navigation, transition, colors, spriteState, animationTriggers, targetGraphic,
        interactable, image);
    TALVEX_METHOD("get_animator", Selectable::animator, kTalvexMethodPublic);
    TALVEX_METHOD("get_currentSelectionState", Selectable::currentSelectionState, kTalvexMethodFamily);
    TALVEX_METHODS(kTalvexMethodPrivate, get_isPointerInside, set_isPointerInside, get_isPointerDown, set_isPointerDown,
        get_hasSelection, set_hasSelection);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, Awake, OnEnable, OnDisable, OnDidApplyAnimationProperties, OnCanvasGroupChanged);
    // Binds the virtual name to the ...Base body. The string must match the one in the
    // corresponding TalvexVirtual alias at the top; pointing it at the wrapper instead would make
    // the wrapper call itself without end.
    TALVEX_VIRTUAL_METHOD("IsInteractable", Selectable::IsInteractableBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("InstantClearState", Selectable::InstantClearStateBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("DoStateTransition", Selectable::DoStateTransitionBase, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnLeft", Selectable::FindSelectableOnLeftBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnRight", Selectable::FindSelectableOnRightBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnUp", Selectable::FindSelectableOnUpBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindSelectableOnDown", Selectable::FindSelectableOnDownBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, OnMove, OnPointerDown, OnPointerUp, OnPointerEnter, OnPointerExit, OnSelect,
        OnDeselect, Select);
    TALVEX_METHODS(kTalvexMethodFamily, IsPressed, IsHighlighted, UpdateSelectionState);
    TALVEX_METHODS(kTalvexMethodPrivate, EvaluateAndTransitionToSelectionState, InternalEvaluateAndTransitionToSelectionState,
        OnSetProperty, StartColorTween, DoSpriteSwap, TriggerAnimation);
    TALVEX_METHOD("FindSelectable", Selectable::FindSelectable, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetPointOnRectEdge", Selectable::GetPointOnRectEdge, kTalvexMethodPrivate);
    TALVEX_METHOD("Navigate", Selectable::Navigate, kTalvexMethodPrivate);
}
