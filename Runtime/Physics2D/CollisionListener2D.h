#pragma once
// The 2D world's contact listener and filter. During a step the world reports the solver
// contacts that start and stop touching and every touching contact before it is solved; the
// listener folds them per collider pair (a collider may own several shape instances) into one
// record, and after the step DispatchMessages sends the collision and trigger messages to both
// colliders and their Rigidbody2Ds. The filter decides which shape pairs may collide at all.
#include <cstdint>
#include <sparsehash/dense_hash_map>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Physics2D/Physics2DPairs.h"
#include "Runtime/Physics2D/Solver/k2Contact.h"
#include "Runtime/Talvex/ScriptingTypes.h"

class Collider2D;
class Rigidbody2D;

// What one collider pair's contacts add up to.
struct ContactRecord2D
{
    enum Mark : int32_t { kNone = 0, kEntered = 1, kExited = 2, kStaying = 3, kRebuilding = 4 };

    Rigidbody2D* rigidbodyA;
    Rigidbody2D* rigidbodyB;
    Collider2D* colliderA;
    Collider2D* colliderB;
    int32_t pointCount;
    int32_t touchCount;
    // Normal from A to B, the world points and separations of the last solved contact.
    k2WorldContactManifold manifold;
    // B's velocity minus A's at the first point, before solving.
    Vector2f relativeVelocity;
    int32_t mark;
    // While a collision message goes to A's side (the managed collision is made from A's view).
    bool receiverIsA;
    bool isTrigger;
    bool dispatched;
};

class CollisionListener2D : public k2ContactListener
{
public:
    CollisionListener2D();
    ~CollisionListener2D() override;

    void ContactBegan(k2Contact* contact) override;
    void ContactEnded(k2Contact* contact) override;
    void BeforeSolve(k2Contact* contact, const k2ContactManifold* oldManifold) override;

    // Live records of the collider take the mark (unless they have none); its pending ones are
    // cancelled.
    void MarkCollider(const Collider2D* collider, int mark);
    void ForgetCollider(const Collider2D* collider);
    void ForgetRigidbody(const Rigidbody2D* rigidbody);
    // Once per fixed step, after the write-back, with immediate destruction forbidden.
    void DispatchMessages();
    // False when DispatchMessages would find no record and send nothing.
    bool HasWork() const { return !m_Records.empty() || !m_Pending.empty(); }

    // The record of a pair, or null.
    const ContactRecord2D* FindRecord(const Collider2D& a, const Collider2D& b) const;
    size_t GetRecordCount() const { return m_Records.size(); }
    void Clear() { m_Records.clear(); }

private:
    // The pending records naming the collider send nothing.
    void CancelPending(const Collider2D* collider);

    typedef google::dense_hash_map<ColliderPair2D, ContactRecord2D, ColliderPair2DHasher, std::equal_to<ColliderPair2D>,
                                   STLAllocator<std::pair<const ColliderPair2D, ContactRecord2D>, kMemPhysics>>
        Records;
    // The record of the contact's collider pair, or the end.
    Records::iterator FindRecordOf(const k2Contact& contact);

    Records m_Records;
    DynamicArray<ContactRecord2D> m_Pending;
};

class ContactFilter2D : public k2ContactFilter
{
public:
    bool AcceptsPair(k2ShapeInstance* a, k2ShapeInstance* b) override;
};

CollisionListener2D& GetCollisionListener2D();
ContactFilter2D& GetContactFilter2D();

// A record seen from the side that receives it: the other party's body and collider, the
// normal from the other party towards the receiver and the receiver's velocity relative to it.
struct Collision2DView
{
    Rigidbody2D* rigidbody;
    Collider2D* collider;
    Collider2D* otherCollider;
    Vector2f normal;
    Vector2f relativeVelocity;
    int pointCount;
    Vector2f points[2];
};
Collision2DView ViewOfReceiver(const ContactRecord2D& record);

// The managed Collision2D a script receives, from the receiver's side of the record.
ScriptingObjectPtr ContactRecordToCollision2D(const ContactRecord2D& record);
