#pragma once
// The widget kit's drawing through the engine: each panel's batches become meshes drawn by
// mesh renderers on hidden game objects under the panel (one per batch, in batch order, on the
// panel's layer) with the kit's unlit transparent vertex-colour shader, or for a batch of an
// alpha-only texture (the font's glyph atlas) its text shader, the vertex colour with the
// texture's alpha. Objects cross as instance IDs: the managed shells hold no native pointer.
#include <cstdint>
#include <vector>
#include "substitutes/widgetkit/WidgetGeometry.h"

class GameObject;

namespace widgetkit
{
// The names the kit's shaders declare (their sources lie in the built-in shaders).
extern const char* const kWidgetShaderName;
extern const char* const kWidgetTextShaderName;

// Draws the panel's batches this frame: holders are made, refilled or switched off as the
// count changes. A panel whose game object is gone is forgotten. With the geometry, the batches
// are its BuildRuns and their vertices are written from it straight into the meshes (a batch
// written in place there is only measured); once every batch is in its mesh the geometry hands
// its vertices over to the meshes. The renderers' sorting order is the batch's index after the
// panel depth's share of the range (kWidgetPanelDepthOrders each), so a panel of higher depth
// draws in front.
constexpr int kWidgetPanelDepthOrders = 1000;
void SubmitPanelBatches(int32_t panelGameObjectID, const std::vector<WidgetBatch>& batches, WidgetPanelGeometry* geometry = nullptr,
                        int32_t panelDepth = 0);
// Before a rebuild of a geometry whose vertices the meshes hold: binds each of its batches (the
// last ones submitted) to the records of the mesh drawing it, to be written in place. False when
// the panel's drawing no longer holds them all (a holder went, or drew something else since).
bool OpenPanelStorage(int32_t panelGameObjectID, const std::vector<WidgetBatch>& batches, WidgetPanelGeometry& geometry);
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

// The size of a texture by instance ID; false when it is none.
bool WidgetTextureSize(int32_t textureID, int* width, int* height);
} // namespace widgetkit
