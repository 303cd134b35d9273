#pragma once
// The analytic colliders: box, sphere and capsule. Each keeps its size and centre in the game
// object's local space and turns them, with the Transform's lossy scale, into one kit shape.
// Size and centre changes update the live shape; they never rebuild it.
#include "Runtime/Physics/Module/Collider.h"

class BoxCollider : public Collider
{
    REGISTER_CLASS(BoxCollider, Collider, kClassID_BoxCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    BoxCollider(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    void BuildShape() override;
    void ApplyScale() override;
    void HandleTransformChange(int mask) override;
    bool ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const override;
    void PlaceStaticShape() override;
    physicskit::CCDSkeleton* MakeCCDSkeleton(float scale) override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& centre);
    const Vector3f& GetCenter() const { return m_Center; }
    Vector3f GetWorldHalfExtents() const;

private:
    Vector3f m_Size;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
    REGISTER_CLASS(SphereCollider, Collider, kClassID_SphereCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    SphereCollider(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    AABB GetBounds() const override;

    void BuildShape() override;
    void ApplyScale() override;
    void HandleTransformChange(int mask) override;
    bool ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const override;
    void PlaceStaticShape() override;
    physicskit::CCDSkeleton* MakeCCDSkeleton(float scale) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& centre);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetWorldRadius() const;
    Vector3f GetWorldCenter() const;

private:
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    REGISTER_CLASS(CapsuleCollider, Collider, kClassID_CapsuleCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    CapsuleCollider(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    AABB GetBounds() const override;

    void BuildShape() override;
    void ApplyScale() override;
    void HandleTransformChange(int mask) override;
    bool ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const override;
    void PlaceStaticShape() override;
    physicskit::CCDSkeleton* MakeCCDSkeleton(float scale) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int direction) { m_Direction = direction; }
    int GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& centre);
    const Vector3f& GetCenter() const { return m_Center; }
    // World radius and the height between the cap centres, both at least 1e-5.
    void GetWorldRadiusAndHeight(float& radius, float& height) const;
    // The rotation that turns the kit capsule's Y axis onto the collider's axis.
    Quaternionf GetDirectionRotation() const;
    // The shape matrix: origin at the Transform's TransformPoint(centre), rotation the
    // Transform's turned by the direction rotation.
    void GetShapeMatrix(const Transform& transform, Vector3f& position, Quaternionf& rotation) const;

private:
    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

// The local bounds a newly added collider fits itself to (CalculateLocalAABB); false when the
// object shows nothing, and the fallback sizes apply.
bool GetColliderLocalBounds(GameObject& gameObject, AABB& bounds);
