#pragma once
// Physics2DManager: the 2D module's manager behind the player loop's 2D hooks. It owns the set of
// collider pairs that must never collide and the switch that keeps colliders from rebuilding
// for moves the step itself makes; the fixed step advances the world with the settings'
// iteration counts and the time manager's fixed delta.
#include <cstdint>
#include <sparsehash/dense_hash_map>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Physics2DPairs.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

class Object;
class k2RigidBody;

class Physics2DManager : public IPhysics2D
{
public:
    Physics2DManager();
    ~Physics2DManager() override;

    void Physics2DFixedStep() override;
    void Interpolate2DBodies() override;
    // The fixed step with the given delta: advance, then the poses of awake bodies, parents first.
    void StepWorld(float fixedDeltaTime);
    // The interpolation with the time elapsed since the last fixed step.
    void InterpolateBodies(float elapsed, float fixedDeltaTime);

    // False when either is null or both are one collider; else whether the pair is ignored.
    bool IsIgnoredPair(const Object* a, const Object* b) const;
    // Erases every pair that names the collider.
    void ForgetIgnoredPairs(const Object* collider);
    size_t GetIgnoredPairCount() const { return m_IgnoredPairs.size(); }

    // Bodies are written back by Transform depth, parents first; depth 63 and deeper share a list.
    static constexpr int kDepthListCount = 64;
    // Links the body at the end of the list of its Transform's depth.
    void UpdateRigidbodyDepth(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    bool GetListsDirty() const { return m_ListsDirty; }
    const Rigidbody2DLink& GetDepthListSentinel(int depth) const { return m_DepthLists[depth]; }

    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }

protected:
    // The set has no public insertion (nothing in the engine ignores pairs yet); suites reach it
    // through a subclass.
    void InsertIgnoredPair(const Object& a, const Object& b);

private:
    typedef google::dense_hash_map<ColliderPair2D, uint64_t, ColliderPair2DHasher, std::equal_to<ColliderPair2D>,
                                   STLAllocator<std::pair<const ColliderPair2D, uint64_t>, kMemPhysics>>
        IgnoredPairs;
    IgnoredPairs m_IgnoredPairs;
    Rigidbody2DLink m_DepthLists[kDepthListCount];
    // The bodies that interpolate, rebuilt by the fixed step after the depth lists changed.
    Rigidbody2DLink m_InterpolationList;
    // Bodies in the depth lists.
    int m_LinkedBodyCount = 0;
    bool m_TransformMessagesEnabled;
    bool m_ListsDirty;
};

// The module state's pointers; null while the module does not exist.
Physics2DManager* GetPhysics2DManager();
k2RigidBody* GetGroundBody();
