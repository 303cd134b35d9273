#pragma once
// Collider2D: the abstract component that gives its GameObject collision shapes in the 2D world.
// Subclasses only turn their fields into solver shapes; the base decides when shapes are built
// and destroyed, which body receives them (the nearest usable Rigidbody2D on the object or
// above it, else the world's ground body), in which frame they are expressed and with which
// material and trigger flag. Shapes live in their body's space: moving a Rigidbody2D never
// touches its colliders, while moving the collider's own Transform rebuilds them.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"

class k2RigidBody;
class k2Shape;
class k2ShapeInstance;
struct k2ShapeInstanceSetup;
class PhysicsMaterial2D;
class Rigidbody2D;

class Collider2D : public Behaviour
{
    REGISTER_ABSTRACT_CLASS(Collider2D, Behaviour, kClassID_Collider2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    // Why a collider has no (or fewer) shapes; a diagnostic nothing in the run time acts on.
    enum ShapeStatus : int32_t { kShapesBuilt = 0, kNoValidShape = 1, kPieceDropped = 2 };

    Collider2D(MemLabel label, ObjectCreationMode mode);
    ~Collider2D() override;

    // The "OnTransformChanged" and "OnLayersChanged" handlers, for every collider class.
    static void InitializeClass();

    void ResetFields() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int operation) override;

    // Builds the shapes for the current fields and Transform; skip is a Rigidbody2D that must not
    // receive them. Nothing while the GameObject is missing or inactive.
    virtual void CreateShapes(Rigidbody2D* skip) = 0;
    // Destroys the shapes (telling the contact records when changed and enabled), then builds
    // them again when the collider is enabled.
    void RebuildShapes(bool changed, Rigidbody2D* skip);
    void DestroyShapes(bool changed);

    // The body the shapes go to and the matrix from the collider's local space to that body's.
    k2RigidBody* FindBodyAndShapeMatrix(Rigidbody2D* skip, Matrix4x4f& matrix) const;
    // Completes the setup (material, density, owner, trigger) and adds one shape instance per
    // shape, or one for the setup's own shape without a list.
    void AttachShapes(k2ShapeInstanceSetup& setup, k2RigidBody* body, const k2Shape* const* shapes = nullptr, int count = 0);

    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicsMaterial2D> material) { m_Material = material; }
    // The Rigidbody2D whose body holds the shapes; null for the ground body or without shapes.
    Rigidbody2D* GetAttachedRigidbody() const;
    // Whether one of the shapes contains the world point at its body's current pose.
    bool ContainsPoint(const Vector2f& point) const;

    void TransformChanged(int mask);
    // Every shape instance re-filters its contacts against the new layer.
    void LayersChanged();

    int GetShapeStatus() const { return m_ShapeStatus; }
    const DynamicArray<k2ShapeInstance*>& GetShapeInstances() const { return m_Shapes; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetShapeStatus(int status) { m_ShapeStatus = status; }
    // The GameObject exists and is active: the condition of every build.
    bool CanBuildShapes() const;

private:
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    int32_t m_ShapeStatus;
    DynamicArray<k2ShapeInstance*> m_Shapes;
};

// The first Rigidbody2D (exactly class 50) on the GameObject or its Transform ancestors, nearest
// first, that is not the excluded one and whose GameObject is active; whether it has a body is
// not asked.
Rigidbody2D* FindAttachedRigidbody2D(GameObject* gameObject, const Rigidbody2D* excluded);
