/*
 * Turns solver contacts into 2D enter, stay and exit messages, and decides which shape pairs may
 * make contact. ContactBegan, BeforeSolve and ContactEnded maintain one record per collider pair
 * in m_Records, however many contacts the pair has. DispatchMessages first copies the records that
 * are due into m_Pending and only then sends, so receivers can change colliders without disturbing
 * a walk over the map. A record's mark steers it from entered through staying to exited;
 * kRebuilding bridges a shape rebuild, and kNone lets a record be dropped silently.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Collide.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// Valid only because the owner of a shape instance is a Collider2D or null; callers test for null
// before using it.
Collider2D* OwnerOf(const k2ShapeInstance* instance)
{
    return static_cast<Collider2D*>(instance->m_Owner);
}

bool IsLiveAndEnabled(const Collider2D* collider)
{
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    return gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled();
}

// Falls back to the ground body when there is no Rigidbody2D or it has no body yet, matching where
// such shapes are attached.
k2RigidBody* BodyOf(const Collider2D* collider)
{
    const Rigidbody2D* rigidbody = collider->GetAttachedRigidbody();
    return rigidbody != nullptr && rigidbody->GetBody() != nullptr ? rigidbody->GetBody() : GetGroundBody();
}

// Velocity of the body's material at a world point: the linear part plus the spin around the
// centre of mass. With angular velocity 2 and the point 1 to the right of the centre, the spin
// adds (0, 2). No body counts as standing still.
Vector2f PointVelocity(const k2RigidBody* body, const Vector2f& point)
{
    if (body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f r = point - body->GetWorldCenter();
    return body->m_LinearVelocity + Vector2f(-body->m_AngularVelocity * r.y, body->m_AngularVelocity * r.x);
}

// A side without a Rigidbody2D makes this false, so a sleeping body resting on such a collider
// goes on receiving stay messages.
bool BothAsleep(const ContactRecord2D& record)
{
    return record.rigidbodyA != nullptr && record.rigidbodyB != nullptr && record.rigidbodyA->IsAsleep() && record.rigidbodyB->IsAsleep();
}

void SendTo(Component* receiver, const MessageIdentifier& message, const MessagePayload& payload)
{
    if (receiver != nullptr)
        receiver->SendMessage(message, payload);
}

CollisionListener2D s_Listener;
ContactFilter2D s_Filter;
} // namespace

CollisionListener2D& GetCollisionListener2D()
{
    return s_Listener;
}

ContactFilter2D& GetContactFilter2D()
{
    return s_Filter;
}

CollisionListener2D::CollisionListener2D() : m_Pending(kMemPhysics)
{
    // The table needs its empty key before the first insert and its deleted key before the first
    // erase. The two must differ from each other and from every real pair.
    m_Records.set_empty_key(SentinelColliderPair2D(0));
    m_Records.set_deleted_key(SentinelColliderPair2D(~uintptr_t(0)));
}

CollisionListener2D::~CollisionListener2D()
{
    m_Pending.clear_dealloc();
}

const ContactRecord2D* CollisionListener2D::FindRecord(const Collider2D& a, const Collider2D& b) const
{
    Records::const_iterator it = m_Records.find(MakeColliderPair2D(a, b));
    return it != m_Records.end() ? &it->second : nullptr;
}

// Only the first contact of a pair changes its mark; further ones just raise touchCount. If two
// pieces of a collider land, the count goes 1, 2, and ContactEnded must bring it back to 0 before
// the pair counts as separated.
void CollisionListener2D::ContactBegan(k2Contact* contact)
{
    Collider2D* a = OwnerOf(contact->GetShapeA());
    Collider2D* b = OwnerOf(contact->GetShapeB());
    if (a == nullptr || b == nullptr)
        return;
    const ColliderPair2D key = MakeColliderPair2D(*a, *b);
    Records::iterator it = m_Records.find(key);
    if (it != m_Records.end() && (it->second.mark == ContactRecord2D::kEntered || it->second.mark == ContactRecord2D::kStaying))
    {
        ++it->second.touchCount;
        return;
    }
    // A pair found in kRebuilding was touching before its shapes were replaced. It resumes as
    // staying and keeps its dispatched flag, so the scripts see neither an exit nor a second
    // enter.
    const bool reentering = it != m_Records.end() && it->second.mark == ContactRecord2D::kRebuilding;
    if (it == m_Records.end())
    {
        ContactRecord2D fresh;
        std::memset(&fresh, 0, sizeof(fresh));
        it = m_Records.insert(std::make_pair(key, fresh)).first;
    }
    ContactRecord2D& record = it->second;
    if (!reentering)
        record.dispatched = false;
    record.touchCount = 1;
    record.rigidbodyA = a->GetAttachedRigidbody();
    record.rigidbodyB = b->GetAttachedRigidbody();
    record.colliderA = a;
    record.colliderB = b;
    record.receiverIsA = false;
    record.mark = reentering ? ContactRecord2D::kStaying : ContactRecord2D::kEntered;
    // Settled when the pair begins and not updated by further contacts, so later stay and exit
    // messages stay in the same trigger or collision family.
    record.isTrigger = contact->GetShapeA()->IsSensor() || contact->GetShapeB()->IsSensor();
    // Contact data starts empty and is filled in by BeforeSolve, once the contact has a manifold
    // to read.
    record.pointCount = 0;
    record.relativeVelocity = Vector2f(0.0f, 0.0f);
}

CollisionListener2D::Records::iterator CollisionListener2D::FindRecordOf(const k2Contact& contact)
{
    const Collider2D* a = OwnerOf(contact.GetShapeA());
    const Collider2D* b = OwnerOf(contact.GetShapeB());
    if (a == nullptr || b == nullptr)
        return m_Records.end();
    return m_Records.find(MakeColliderPair2D(*a, *b));
}

void CollisionListener2D::ContactEnded(k2Contact* contact)
{
    Records::iterator it = FindRecordOf(*contact);
    if (it == m_Records.end())
        return;
    ContactRecord2D& record = it->second;
    if (--record.touchCount > 0)
        return;
    // Liveness is tested first and overrides the other marks: a disabled or inactive collider ends
    // its pair without an exit message. A kRebuilding record is left alone, to be picked up by
    // ContactBegan or turned into an exit by DispatchMessages.
    if (!IsLiveAndEnabled(record.colliderA) || !IsLiveAndEnabled(record.colliderB))
        record.mark = ContactRecord2D::kNone;
    else if (record.mark == ContactRecord2D::kNone || record.mark == ContactRecord2D::kRebuilding)
        return;
    else if (record.dispatched)
        record.mark = ContactRecord2D::kExited;
    else
        // Began and ended between two dispatches: nothing to tell.
        m_Records.erase(it);
}

// Refreshes the manifold and relative velocity of a touching pair. A pair has a single record, so
// with several contacts the last one handled supplies the data. Records marked kNone or kExited
// keep what they had.
void CollisionListener2D::BeforeSolve(k2Contact* contact, const k2ContactManifold*)
{
    Records::iterator it = FindRecordOf(*contact);
    if (it == m_Records.end())
        return;
    ContactRecord2D& record = it->second;
    if (record.mark != ContactRecord2D::kEntered && record.mark != ContactRecord2D::kStaying && record.mark != ContactRecord2D::kRebuilding)
        return;
    const k2ShapeInstance* shapeA = contact->GetShapeA();
    const k2ShapeInstance* shapeB = contact->GetShapeB();
    record.pointCount = contact->GetManifold().pointCount;
    BuildWorldManifold(record.manifold, contact->GetManifold(), shapeA->GetBody()->GetPose(), shapeA->GetShape()->m_Radius,
                       shapeB->GetBody()->GetPose(), shapeB->GetShape()->m_Radius);
    // The manifold is in this contact's order; the velocities follow the same order.
    const Vector2f p = record.manifold.points[0];
    // Stored as B minus A at the first contact point. If A moves at (3, 0) and B rests, the record
    // holds (-3, 0); ViewOfReceiver later turns the sign for the receiver.
    record.relativeVelocity = PointVelocity(BodyOf(OwnerOf(shapeB)), p) - PointVelocity(BodyOf(OwnerOf(shapeA)), p);
}

// Entries are marked and not erased, because DispatchMessages may be walking m_Pending by index
// and reads the mark again after each receiver.
void CollisionListener2D::CancelPending(const Collider2D* collider)
{
    for (ContactRecord2D& pending : m_Pending)
        if (pending.colliderA == collider || pending.colliderB == collider)
            pending.mark = ContactRecord2D::kNone;
}

// Records already at kNone keep that mark, so a later rebuild cannot bring a dropped pair back.
void CollisionListener2D::MarkCollider(const Collider2D* collider, int mark)
{
    for (Records::iterator it = m_Records.begin(); it != m_Records.end(); ++it)
        if ((it->first.first == collider || it->first.second == collider) && it->second.mark != ContactRecord2D::kNone)
            it->second.mark = mark;
    CancelPending(collider);
}

// Removes the records outright, so no raw pointer to this collider remains in the map for the next
// dispatch to follow.
void CollisionListener2D::ForgetCollider(const Collider2D* collider)
{
    for (Records::iterator it = m_Records.begin(); it != m_Records.end(); ++it)
        if (it->first.first == collider || it->first.second == collider)
            m_Records.erase(it);
    CancelPending(collider);
}

// The map is keyed by colliders, so finding a body means looking at the stored rigidbody pointers
// of each record.
void CollisionListener2D::ForgetRigidbody(const Rigidbody2D* rigidbody)
{
    for (Records::iterator it = m_Records.begin(); it != m_Records.end(); ++it)
        if (it->second.rigidbodyA == rigidbody || it->second.rigidbodyB == rigidbody)
            m_Records.erase(it);
    for (ContactRecord2D& pending : m_Pending)
        if (pending.rigidbodyA == rigidbody || pending.rigidbodyB == rigidbody)
            pending.mark = ContactRecord2D::kNone;
}

// Works in two phases: settle every record and snapshot those that need a message, then send from
// the snapshots. Nothing iterates m_Records during the sends, so a receiver may destroy or rebuild
// colliders and thereby change the map.
void CollisionListener2D::DispatchMessages()
{
    for (Records::iterator it = m_Records.begin(); it != m_Records.end(); ++it)
    {
        ContactRecord2D& record = it->second;
        switch (record.mark)
        {
        case ContactRecord2D::kNone:
            // Erasing during the walk relies on the table merely overwriting the slot with the
            // deleted key, which leaves the iterator able to advance.
            m_Records.erase(it);
            break;
        case ContactRecord2D::kRebuilding:
            // No contact began again since the rebuild, so the pair really separated and the
            // snapshot must say exited.
            record.mark = ContactRecord2D::kExited;
            m_Pending.push_back(record);
            m_Records.erase(it);
            break;
        case ContactRecord2D::kExited:
            m_Pending.push_back(record);
            m_Records.erase(it);
            break;
        default:
            record.dispatched = true;
            // The copy must be taken before the mark moves on: a new pair is sent as entered while
            // its live record already says staying for the next dispatch. Stay messages pause
            // while both bodies sleep; enter messages do not.
            if (record.mark != ContactRecord2D::kStaying || !BothAsleep(record))
                m_Pending.push_back(record);
            record.mark = ContactRecord2D::kStaying;
            break;
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    // Receivers may add pending records of their own (a rebuild cancels by index): by index.
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        const ContactRecord2D& snapshot = m_Pending[i];
        // The order matters: the first two slots are side A and the last two side B, which the
        // loop below relies on to choose the other party.
        Component* receivers[4] = {snapshot.rigidbodyA, snapshot.colliderA, snapshot.rigidbodyB, snapshot.colliderB};
        // A GameObject with both the body and the collider receives each message once.
        if (snapshot.rigidbodyA != nullptr && snapshot.colliderA != nullptr && snapshot.rigidbodyA->GetGameObject() == snapshot.colliderA->GetGameObject())
            receivers[1] = nullptr;
        if (snapshot.rigidbodyB != nullptr && snapshot.colliderB != nullptr && snapshot.rigidbodyB->GetGameObject() == snapshot.colliderB->GetGameObject())
            receivers[3] = nullptr;
        const int kind = snapshot.mark;
        const MessageIdentifier* message;
        if (snapshot.isTrigger)
            message = kind == ContactRecord2D::kEntered ? &kOnTriggerEnter2D : (kind == ContactRecord2D::kExited ? &kOnTriggerExit2D : &kOnTriggerStay2D);
        else
            message = kind == ContactRecord2D::kEntered ? &kOnCollisionEnter2D
                                                        : (kind == ContactRecord2D::kExited ? &kOnCollisionExit2D : &kOnCollisionStay2D);
        // Copied out because a receiver's code may change m_Pending; the send loop uses these
        // copies and indexes the array afresh instead of reading through the reference.
        Collider2D* const colliderA = snapshot.colliderA;
        Collider2D* const colliderB = snapshot.colliderB;
        const bool isTrigger = snapshot.isTrigger;
        for (int r = 0; r < 4; ++r)
        {
            if (receivers[r] != nullptr)
            {
                const bool sideA = r < 2;
                if (isTrigger)
                    SendTo(receivers[r], *message, MessagePayload::ObjectOfClass(kClassID_Collider2D, sideA ? colliderB : colliderA));
                else
                {
                    // Written before each collision send, since one record serves both sides and
                    // ViewOfReceiver orients it by this flag.
                    m_Pending[i].receiverIsA = sideA;
                    SendTo(receivers[r], *message, MessagePayload::Collision2DRecord(reinterpret_cast<const Collision2D*>(&m_Pending[i])));
                }
            }
            // Read after each send to notice a receiver that disabled, rebuilt or destroyed one of
            // the colliders. With the setting on, the remaining receivers of this record are then
            // passed over.
            const int now = m_Pending[i].mark;
            if (changeStops && (now == ContactRecord2D::kNone || now == ContactRecord2D::kRebuilding))
                break;
        }
    }
    m_Pending.clear_dealloc();
}

// Shows a record from the receiver's side: collider and rigidbody are the other party, while
// otherCollider is the receiver's own. The sign makes relativeVelocity the receiver's velocity
// minus the other's, so a stored (-3, 0) reads (3, 0) for A and stays (-3, 0) for B.
Collision2DView ViewOfReceiver(const ContactRecord2D& record)
{
    const bool toA = record.receiverIsA;
    const float sign = toA ? -1.0f : 1.0f;
    Collision2DView view;
    view.rigidbody = toA ? record.rigidbodyB : record.rigidbodyA;
    view.collider = toA ? record.colliderB : record.colliderA;
    view.otherCollider = toA ? record.colliderA : record.colliderB;
    view.normal = record.manifold.normal * sign;
    view.relativeVelocity = record.relativeVelocity * sign;
    // Limited to 0 to 2 because the view carries two points, and the count later sizes the managed
    // array and bounds its loop.
    view.pointCount = record.pointCount < 0 ? 0 : (record.pointCount > 2 ? 2 : record.pointCount);
    view.points[0] = record.manifold.points[0];
    view.points[1] = record.manifold.points[1];
    return view;
}

// Builds the script-side object from the oriented view. Each contact point gets its own position,
// but normal and colliders are the same for all of them, as the manifold has one normal.
ScriptingObjectPtr ContactRecordToCollision2D(const ContactRecord2D& record)
{
    KyrelEngine::Collision2D* managed = TalvexNew<KyrelEngine::Collision2D>(TalvexClassOf<KyrelEngine::Collision2D>());
    if (managed == nullptr)
        return nullptr;
    const Collision2DView view = ViewOfReceiver(record);
    managed->m_Rigidbody = ObjectToScriptingObject(view.rigidbody);
    managed->m_Collider = ObjectToScriptingObject(view.collider);
    managed->m_RelativeVelocity = KyrelEngine::Vector2{view.relativeVelocity.x, view.relativeVelocity.y};
    TalvexArrayOf<KyrelEngine::ContactPoint2D>* contacts = TalvexArrayNewOf<KyrelEngine::ContactPoint2D>(intptr_t(view.pointCount));
    managed->m_Contacts = contacts;
    for (int i = 0; i < view.pointCount; ++i)
    {
        KyrelEngine::ContactPoint2D& point = TalvexArrayAt(contacts, intptr_t(i));
        point.m_Point = KyrelEngine::Vector2{view.points[i].x, view.points[i].y};
        point.m_Normal = KyrelEngine::Vector2{view.normal.x, view.normal.y};
        point.m_Collider = static_cast<KyrelEngine::Collider2D*>(ObjectToScriptingObject(view.collider));
        point.m_OtherCollider = static_cast<KyrelEngine::Collider2D*>(ObjectToScriptingObject(view.otherCollider));
    }
    return managed;
}

// The tests run from the pair's bodies to its colliders, layers and explicit exclusions; the first
// refusal decides.
bool ContactFilter2D::AcceptsPair(k2ShapeInstance* a, k2ShapeInstance* b)
{
    const k2RigidBody* bodyA = a->GetBody();
    const k2RigidBody* bodyB = b->GetBody();
    // Two bodies that are both non-dynamic are refused unless a sensor is involved, so a trigger
    // still notices a kinematic or static shape.
    if (bodyA->GetKind() != k2Body_Dynamic && bodyB->GetKind() != k2Body_Dynamic && !a->IsSensor() && !b->IsSensor())
        return false;
    const Collider2D* colliderA = OwnerOf(a);
    const Collider2D* colliderB = OwnerOf(b);
    // Shapes without a collider have no enabled state, layer or exclusion to consult, so they are
    // accepted here.
    if (colliderA == nullptr || colliderB == nullptr)
        return true;
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const GameObject* objectA = colliderA->GetGameObject();
    const GameObject* objectB = colliderB->GetGameObject();
    if (settings != nullptr && objectA != nullptr && objectB != nullptr &&
        settings->GetIgnoreLayerCollision(int(objectA->GetLayer()), int(objectB->GetLayer())))
        return false;
    // Pair exclusions live in the manager; without one, no pair counts as excluded.
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager == nullptr || !manager->IsIgnoredPair(colliderA, colliderB);
}
