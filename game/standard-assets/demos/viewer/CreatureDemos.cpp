/*
 * Draws a column of clip buttons and a window that edits a procedural material, both rebuilt from
 * scratch in every GUI event. The material keeps the edited values: a control is shown the current
 * value, and the material is written only when the control gives back a different one. Start has
 * to find the material and its input descriptions before OnGUI opens the window. The window then
 * calls back into PropertiesGUI through a delegate bound by method name, and PropertiesGUI passes
 * the inputs on to the float and colour helpers.
 */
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
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Convert.h"

using namespace KyrelEngine;
using namespace StandardAssetNames;

namespace
{
// The clip name sits at the same index in ViewerNames::kCreatureClips, so reordering one table
// alone pairs a clip with another clip's wrap mode.
struct CreatureButton
{
    // Top edge of the button in pixels; the steps of 30 leave 5 pixels between buttons 25 high.
    float y;
    WrapMode wrap;
};
// In the order of ViewerNames::kCreatureClips.
constexpr CreatureButton kCreatureButtons[4] = {{20, WrapMode_Loop}, {50, WrapMode_Default}, {80, WrapMode_Loop}, {110, WrapMode_Default}};

} // namespace

void SubstanceGUI::CreatureFloatInput(ProceduralPropertyDescription* input)
{
    GUILayout::Label(input->name);
    const float value = creatureSubstance->GetProceduralFloat(input->name);
    const float chosen = GUILayout::HorizontalSlider(value, input->minimum, input->maximum);
    // An untouched slider gives back the value it was given, so the exact comparison keeps idle
    // passes from writing.
    if (chosen != value)
        creatureSubstance->SetProceduralFloat(input->name, chosen);
}

void SubstanceGUI::CreatureColorInput(ProceduralPropertyDescription* input)
{
    GUILayout::Label(input->name);
    const Color current = creatureSubstance->GetProceduralColor(input->name);
    // Has to come straight after the label: one control later it would return the swatch's
    // rectangle, and the sampling offsets below would no longer fit.
    const Rect label = GUILayoutUtility::GetLastRect();
    Color chosen = current;
    // Held, the picker samples the swatch under the pointer, measured from the label's corner,
    // in every event. Without a swatch there is nothing to sample.
    if (GUILayout::RepeatButton(colorPicker) && Alive(colorPicker))
    {
        // GUI y grows downwards and texture rows grow upwards, hence the negated y. With the
        // label's corner at (20, 100) and the pointer at (60, 130), x is 60 - 20 - 10 = 30 and y
        // is -(30 + 5) = -35.
        const Vector2 pointer = Event::current()->mousePosition();
        const int32_t x = TalvexConvert::ToInt32(pointer.x - label.m_XMin - 10.0f);
        const int32_t y = TalvexConvert::ToInt32(-(pointer.y - label.m_YMin + 5.0f));
        chosen = colorPicker->GetPixel(x, y);
    }
    if (Color_op_Inequality(chosen, current))
        creatureSubstance->SetProceduralColor(input->name, chosen);
}

// ---- PlayAnimation ----------------------------------------------------------------------------
void PlayAnimation::Start() {}

void PlayAnimation::OnGUI()
{
    // Read again in every event, so the column follows a resized screen. At 800 pixels wide the
    // buttons run from 650 to 790, a margin of 10.
    const float x = float(Screen::width() - 150);
    for (int i = 0; i < 4; ++i)
    {
        TalvexString* clip = Text(ViewerNames::kCreatureClips[i]);
        if (!GUI::Button(Rect{x, kCreatureButtons[i].y, 140, 25}, clip))
            continue;
        Animation* animation = creature->animation();
        // Set on the whole Animation component before the fade starts, so it stays in force until
        // another button replaces it.
        animation->set_wrapMode(kCreatureButtons[i].wrap);
        animation->CrossFade(clip, 0.3f, PlayMode_StopSameLayer);
    }
}

// ---- SubstanceGUI -----------------------------------------------------------------------------
void SubstanceGUI::Start()
{
    Renderer* renderer = creature->renderer();
    creatureSubstance = TalvexAs<ProceduralMaterial>(renderer->sharedMaterial());
    // Another kind of material has no inputs to show: no descriptions, and no window.
    creatureProperties = Alive(creatureSubstance) ? creatureSubstance->GetProceduralPropertyDescriptions() : nullptr;
}

void SubstanceGUI::OnGUI()
{
    guiRect = Rect{guiRect.m_XMin, 40.0f, float(Screen::width()) * 0.25f, float(Screen::height() - 40)};
    // PropertiesGUI uses the material without a test of its own and relies on this return.
    if (!Alive(creatureSubstance))
        return;
    if (propertiesWindow == nullptr)
    {
        // The name and the argument count of 1 must match PropertiesGUI as declared; renaming the
        // method means changing this string too.
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<SubstanceGUI>(), "PropertiesGUI", 1);
        propertiesWindow = static_cast<WindowFunction*>(TalvexDelegateNew(TalvexClassOf<WindowFunction>(), this, method));
    }
    GUI::Window(0, guiRect, propertiesWindow, ViewerNames::kPropertiesTitle);
}

void SubstanceGUI::PropertiesGUI(int32_t)
{
    // The new position is stored back, otherwise the view would jump to its old place in the next
    // event.
    scroll = GUILayout::BeginScrollView(scroll);
    const intptr_t count = creatureProperties != nullptr ? intptr_t(TalvexArrayLength(creatureProperties)) : 0;
    for (intptr_t i = 0; i < count; ++i)
    {
        ProceduralPropertyDescription* input = TalvexArrayGet(creatureProperties, i);
        if (input->hasRange && input->type == kProceduralPropertyFloat)
            CreatureFloatInput(input);
        else if (!input->hasRange && input->type == kProceduralPropertyColor4)
            CreatureColorInput(input);
    }
    // Changed or not.
    creatureSubstance->RebuildTextures();
    GUILayout::EndScrollView();
}

#include "CreatureDemos.talvex.h"

TALVEX_SCRIPT_CLASS(SubstanceGUI, TalvexBehaviour)
{
    TALVEX_FIELDS(kTalvexFieldPublic, guiRect, scroll, colorPicker, creature);
    TALVEX_FIELDS(kTalvexFieldPrivate, creatureProperties, creatureSubstance);
    TALVEX_FIELD(propertiesWindow, KyrelEngine::kHiddenField);
    TALVEX_METHODS(kTalvexMethodPrivate, Start, OnGUI, PropertiesGUI);
}
