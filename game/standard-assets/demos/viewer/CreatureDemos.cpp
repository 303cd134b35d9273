#include "game/standard-assets/demos/viewer/CreatureDemos.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "game/standard-assets/demos/viewer/ViewerNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIGroups.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/Convert.h"

using namespace KyrelEngine;
using namespace StandardAssetNames;

namespace
{
struct CreatureButton
{
    float y;
    WrapMode wrap;
};
// In the order of ViewerNames::kCreatureClips.
constexpr CreatureButton kCreatureButtons[4] = {{20, WrapMode_Loop}, {50, WrapMode_Default}, {80, WrapMode_Loop}, {110, WrapMode_Default}};

void CreatureFloatInput(SubstanceGUI* self, ProceduralPropertyDescription* input)
{
    GUILayout_Label(input->name);
    const float value = ProceduralMaterial_GetProceduralFloat(self->creatureSubstance, input->name);
    const float chosen = GUILayout_HorizontalSlider(value, input->minimum, input->maximum);
    if (chosen != value)
        ProceduralMaterial_SetProceduralFloat(self->creatureSubstance, input->name, chosen);
}

void CreatureColorInput(SubstanceGUI* self, ProceduralPropertyDescription* input)
{
    GUILayout_Label(input->name);
    const Color current = ProceduralMaterial_GetProceduralColor(self->creatureSubstance, input->name);
    const Rect label = GUILayoutUtility_GetLastRect();
    Color chosen = current;
    // Held, the picker samples the swatch under the pointer, measured from the label's corner,
    // in every event. Without a swatch there is nothing to sample.
    if (GUILayout_RepeatButton(self->colorPicker) && Object_op_Implicit(self->colorPicker))
    {
        const Vector2 pointer = Event_get_mousePosition(Event_get_current());
        const int32_t x = TalvexConvert_ToInt32(pointer.x - label.m_XMin - 10.0f);
        const int32_t y = TalvexConvert_ToInt32(-(pointer.y - label.m_YMin + 5.0f));
        chosen = Texture2D_GetPixel(self->colorPicker, x, y);
    }
    if (Color_op_Inequality(chosen, current))
        ProceduralMaterial_SetProceduralColor(self->creatureSubstance, input->name, chosen);
}
} // namespace

// ---- PlayAnimation ----------------------------------------------------------------------------
void PlayAnimation_Start(PlayAnimation*) {}

void PlayAnimation_OnGUI(PlayAnimation* self)
{
    const float x = float(Screen_get_width() - 150);
    for (int i = 0; i < 4; ++i)
    {
        TalvexString* clip = Text(ViewerNames::kCreatureClips[i]);
        if (!GUI_Button(Rect{x, kCreatureButtons[i].y, 140, 25}, clip))
            continue;
        Animation* animation = static_cast<Animation*>(GameObject_get_animation(self->creature));
        Animation_set_wrapMode(animation, kCreatureButtons[i].wrap);
        Animation_CrossFade(animation, clip, 0.3f, PlayMode_StopSameLayer);
    }
}

// ---- SubstanceGUI -----------------------------------------------------------------------------
void SubstanceGUI_Start(SubstanceGUI* self)
{
    Renderer* renderer = static_cast<Renderer*>(Component_get_renderer(self->creature));
    self->creatureSubstance = TalvexAs<ProceduralMaterial>(Renderer_get_sharedMaterial(renderer));
    // Another kind of material has no inputs to show: no descriptions, and no window.
    self->creatureProperties = Object_op_Implicit(self->creatureSubstance) ? ProceduralMaterial_GetProceduralPropertyDescriptions(self->creatureSubstance) : nullptr;
}

void SubstanceGUI_OnGUI(SubstanceGUI* self)
{
    self->guiRect = Rect{self->guiRect.m_XMin, 40.0f, float(Screen_get_width()) * 0.25f, float(Screen_get_height() - 40)};
    if (!Object_op_Implicit(self->creatureSubstance))
        return;
    if (self->propertiesWindow == nullptr)
    {
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<SubstanceGUI>(), "PropertiesGUI", 1);
        self->propertiesWindow = static_cast<WindowFunction*>(TalvexDelegateNew(TalvexClassOf<WindowFunction>(), self, method));
    }
    GUI_Window(0, self->guiRect, self->propertiesWindow, Text(ViewerNames::kPropertiesTitle));
}

void SubstanceGUI_PropertiesGUI(SubstanceGUI* self, int32_t)
{
    self->scroll = GUILayout_BeginScrollView(self->scroll);
    const intptr_t count = self->creatureProperties != nullptr ? intptr_t(TalvexArrayLength(self->creatureProperties)) : 0;
    for (intptr_t i = 0; i < count; ++i)
    {
        ProceduralPropertyDescription* input = TalvexArrayGet(self->creatureProperties, i);
        if (input->hasRange && input->type == kProceduralPropertyFloat)
            CreatureFloatInput(self, input);
        else if (!input->hasRange && input->type == kProceduralPropertyColor4)
            CreatureColorInput(self, input);
    }
    // Changed or not.
    ProceduralMaterial_RebuildTextures(self->creatureSubstance);
    GUILayout_EndScrollView();
}

TALVEX_CLASS(PlayAnimation, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "PlayAnimation", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(creature, kTalvexFieldPublic);
    TALVEX_METHOD("Start", PlayAnimation_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", PlayAnimation_OnGUI, kTalvexMethodPrivate);
}

TALVEX_CLASS(SubstanceGUI, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "SubstanceGUI", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(guiRect, kTalvexFieldPublic);
    TALVEX_FIELD(scroll, kTalvexFieldPublic);
    TALVEX_FIELD(colorPicker, kTalvexFieldPublic);
    TALVEX_FIELD(creature, kTalvexFieldPublic);
    TALVEX_FIELD(creatureProperties, kTalvexFieldPrivate);
    TALVEX_FIELD(creatureSubstance, kTalvexFieldPrivate);
    TALVEX_FIELD(propertiesWindow, KyrelEngine::kHiddenField);
    TALVEX_METHOD("Start", SubstanceGUI_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", SubstanceGUI_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("PropertiesGUI", SubstanceGUI_PropertiesGUI, kTalvexMethodPrivate);
}
