#pragma once
// The widget kit's drawing through the engine: each panel's batches become meshes drawn by
// mesh renderers on hidden game objects under the panel (one per batch, in batch order, on the
// panel's layer) with the kit's unlit transparent vertex-colour shader; labels' text becomes a
// texture of the kit. Objects cross as instance IDs: the managed shells hold no native pointer.
#include <cstdint>
#include <string>
#include <vector>
#include "substitutes/widgetkit/WidgetGeometry.h"

class GameObject;

namespace widgetkit
{
// The name the kit's shader declares (its source lies in the built-in shaders).
extern const char* const kWidgetShaderName;

// Draws the panel's batches this frame: holders are made, refilled or switched off as the
// count changes. A panel whose game object is gone is forgotten.
void SubmitPanelBatches(int32_t panelGameObjectID, const std::vector<WidgetBatch>& batches);
// True when the panel's renderers still draw the batches last handed over (count of them): none
// was destroyed or switched off meanwhile and they are on the panel's layer. Looks nothing up.
bool PanelDrawingCurrent(const GameObject& panel, size_t batchCount);
// Switches the panel's renderers off (the panel was switched off).
void HidePanel(int32_t panelGameObjectID);
// Destroys the panel's holders at the end of the frame (the panel went away).
void ReleasePanel(int32_t panelGameObjectID);
// The renderers drawing the panel now (for tests and the bench): how many holders are switched on.
int ActivePanelBatchCount(int32_t panelGameObjectID);
// The vertices those renderers draw, all batches together.
size_t ActivePanelVertexCount(int32_t panelGameObjectID);

// A texture of the text for a label: made when textureID is 0 or no longer a texture, else
// refilled. Its size lands in width and height. 0 when the text is empty or the font cannot be
// read (logged once).
int32_t UpdateLabelTexture(int32_t textureID, const std::string& utf8, int pixelSize, int* width, int* height);
// Destroys a label's texture.
void ReleaseLabelTexture(int32_t textureID);
// Moves whenever a label texture of the kit is destroyed, by the kit or anything else: a label
// that saw its texture alive at the current value need not look it up again.
uint32_t LabelTextureEpoch();
// The size of a texture by instance ID; false when it is none.
bool WidgetTextureSize(int32_t textureID, int* width, int* height);
} // namespace widgetkit
