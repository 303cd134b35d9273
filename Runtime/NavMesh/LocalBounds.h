#pragma once
// The local bounding box of a game object (its enabled renderer's, else its mesh filter's
// mesh's) that sizes agents and carve shapes, as centre and extents.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/MeshRenderer.h"

inline bool CalculateLocalAABB(GameObject& gameObject, Vector3f& center, Vector3f& extents)
{
    AABB bounds;
    const bool found = CalculateLocalAABB(gameObject, bounds);
    center = bounds.GetCenter();
    extents = bounds.GetExtent();
    return found;
}
