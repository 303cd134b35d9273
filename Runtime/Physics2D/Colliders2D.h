#pragma once
// The box, circle and edge colliders: each maps its local geometry through the matrix of
// Collider2D::FindBodyAndShapeMatrix and attaches one solver shape.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D
{
    REGISTER_CLASS(BoxCollider2D, Collider2D, kClassID_BoxCollider2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    BoxCollider2D(MemLabel label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void ResetWithDefaults() override;
    void CreateShapes(Rigidbody2D* skip) override;

    const Vector2f& GetSize() const { return m_Size; }
    const Vector2f& GetCenter() const { return m_Center; }
    // Both rebuild unless the argument equals the stored value; sizes are raised to 0.0001.
    void SetSize(const Vector2f& size);
    void SetCenter(const Vector2f& center);

private:
    Vector2f m_Size;
    Vector2f m_Center;
};

class CircleCollider2D : public Collider2D
{
    REGISTER_CLASS(CircleCollider2D, Collider2D, kClassID_CircleCollider2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    CircleCollider2D(MemLabel label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void ResetWithDefaults() override;
    void CreateShapes(Rigidbody2D* skip) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    const Vector2f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector2f& center) { m_Center = center; }

private:
    float m_Radius;
    Vector2f m_Center;
};

class EdgeCollider2D : public Collider2D
{
    REGISTER_CLASS(EdgeCollider2D, Collider2D, kClassID_EdgeCollider2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    EdgeCollider2D(MemLabel label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    void ResetFields() override;
    void ResetWithDefaults() override;
    void CreateShapes(Rigidbody2D* skip) override;

    // Fewer than two points change nothing and answer false; else the list is replaced and the
    // shapes rebuilt.
    bool SetPoints(const Vector2f* points, int count);
    const DynamicArray<Vector2f>& GetPoints() const { return m_Points; }

private:
    DynamicArray<Vector2f> m_Points;
};

// The object's local bounding box (centre and half-extents in x and y) for fitting a new
// collider: its enabled renderer's bounds, else its mesh filter's mesh's; false without either.
bool CalculateLocalAABB2D(GameObject& gameObject, Vector2f& center, Vector2f& extents);

