#pragma once
// Drawing textured screen quads with the GUI's materials: the shared routine of GUI styles,
// GUI texture elements and the scripts' texture drawing. Draws in the device's current
// matrices; the clip materials also take the clip texture matrix, from which each vertex gets
// its clip texture coordinate.
#include <cstdint>
#include <vector>
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Shader.h"

class Material;
class Texture;
class Texture2D;
namespace Tintforge { class Pass; }

enum GUIMaterialKind
{
    kGUIMaterialTexture,  // "Internal-GUITexture.shader"
    kGUIMaterialBlit,     // "Internal-GUITextureBlit.shader"
    kGUIMaterialClip,     // "Internal-GUITextureClip.shader": backgrounds and images
    kGUIMaterialClipText, // "Internal-GUITextureClipText.shader": text
    kGUIMaterialCount
};

// Made once from the built-in shader (null when the data lacks it); the clip materials hold
// the clip texture.
Material* GetGUIMaterial(int kind);
// 16 x 16 alpha, 0 on its outer texels and 255 inside, point filtered and clamped.
Texture2D* GetGUIClipTexture();
// Forgets the materials and the clip texture (they are destroyed with the other objects).
void ForgetGUIMaterials();

// Draws texture into rect (y down) with borders kept unscaled; the GUI texture material when
// material is null. A clip matrix cuts the quad at the clip (clip materials only).
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, const RectOffset& borders, ColorRGBA32 color, Material* material,
                    const Matrix4x4f* clipMatrix = nullptr);

// Draws indexed triangles moved by offset with each pass of the material (the clip materials
// with their clip coordinates made from the matrix).
struct GUITextureVertex;
void DrawGUITriangles(const GUITextureVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount, Material& material,
                      const Matrix4x4f* clipMatrix, Vector2f offset = Vector2f(0, 0));

// A material's pass count and passes as DrawGUITriangles applies them, for a caller that draws
// with one material over and over (the GUI's text): kept while the draw bindings hold still
// (no shader rebuilt, made or destroyed, no material's shader changed, no material gone).
struct GUIKeptPasses
{
    static const int kMaxKept = 4;
    Material* material = nullptr;
    uint32_t generation = 0;
    Shader* shader = nullptr;
    int passCount = 0;
    Tintforge::Pass* passes[kMaxKept] = {}; // null: applied through SetPass
};
// Fills kept for material unless it holds already.
void RefillGUIPasses(Material& material, GUIKeptPasses& kept);
inline void KeepGUIPasses(Material& material, GUIKeptPasses& kept)
{
    if (kept.material != &material || kept.generation != GetDrawBindingGeneration())
        RefillGUIPasses(material, kept);
}

// A text's vertices kept to be drawn many times. Positions stand apart from the rest of each
// vertex (z 0, colour, UV: the 16 bytes that follow x and y in a drawn vertex), so a draw moves
// two positions in one register and copies the rest as it is.
struct GUITextVertexTail
{
    float z;
    ColorRGBA32 color;
    Vector2f uv;
};
struct GUITextVertexSet
{
    std::vector<Vector2f> positions;
    std::vector<GUITextVertexTail> tails;
    std::vector<uint16_t> indices;
};
// DrawGUITriangles for a kept set, with the material's kept passes.
void DrawGUITextVertices(const GUITextVertexSet& set, Material& material, GUIKeptPasses& passes, const Matrix4x4f* clipMatrix, Vector2f offset);

// Gives the GUI styles their background and image drawing.
void InstallGUITextureDrawing();
