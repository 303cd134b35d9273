#pragma once
// The creature's scripts. PlayAnimation shows four buttons at the right edge of the screen that
// cross-fade the creature's clips. SubstanceGUI shows a window of the editable inputs of the
// creature's procedural material (a slider for each float input with a range, a colour picker
// for each colour input without one) and rebuilds the material's textures after every pass.
#include "scripting/engine/Animation.h"
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/Texture.h"

struct PlayAnimation : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* creature;   // its Animation plays the clips

TALVEX_PRIVATE:
    void Start();
    void OnGUI();

    TALVEX_OBJECT(PlayAnimation);
};

struct SubstanceGUI : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Rect guiRect;   // only its x is kept; the rest follows the screen
    KyrelEngine::Vector2 scroll;
    KyrelEngine::Texture2D* colorPicker;   // the swatch shown and sampled (readable)
    KyrelEngine::Transform* creature;      // its renderer carries the material
    TalvexArrayOf<KyrelEngine::ProceduralPropertyDescription*>* creatureProperties;
    KyrelEngine::ProceduralMaterial* creatureSubstance;
    KyrelEngine::WindowFunction* propertiesWindow;   // PropertiesGUI, made once

    void Start();
    void OnGUI();
    void PropertiesGUI(int32_t windowID);

    TALVEX_OBJECT(SubstanceGUI);

private:
    void CreatureFloatInput(KyrelEngine::ProceduralPropertyDescription* input);
    void CreatureColorInput(KyrelEngine::ProceduralPropertyDescription* input);
};

// The procedural input types the window edits.
inline constexpr int32_t kProceduralPropertyFloat = 1;
inline constexpr int32_t kProceduralPropertyColor4 = 6;
