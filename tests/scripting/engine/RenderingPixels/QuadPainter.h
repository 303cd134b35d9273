#pragma once
// QuadPainter: a script for a camera's game object, written as a game script is, through the
// script-facing classes only. At Start it builds a 2 x 2 point-filtered texture (red, green,
// blue, white, bottom row first), a material of the default sprite shader holding it and a quad
// mesh of size `size` with its lower left corner at the object's origin, put on a new game object
// `quad` at `quadPosition` on layer `layer`. After its camera renders (OnPostRender) it draws,
// with the material's first pass, a triangle in screen-relative coordinates (corners `cornerA`,
// `cornerB`, `cornerC` in 0..1, sampling the texture at `triangleUV`) and the quad mesh again at
// `copyPosition`.
#include "scripting/engine/Graphics.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Texture.h"

struct QuadPainter : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector3 quadPosition;
    KyrelEngine::Vector3 copyPosition;
    float size;
    int32_t layer;
    KyrelEngine::Vector2 triangleUV;
    KyrelEngine::Vector2 cornerA, cornerB, cornerC;
    KyrelEngine::GameObject* quad;
    KyrelEngine::Mesh* mesh;
    KyrelEngine::Texture2D* texture;
    KyrelEngine::Material* material;
    int32_t postRenders;
    TALVEX_OBJECT(QuadPainter);
};
