/*
 * Turns the kit's callbacks into engine messages in two stages. The sinks copy each report into
 * one of three file-wide lists, and DispatchPhysicsMessages later sends them in the order
 * triggers, collisions, joint breaks. Trigger and collision records hold raw pointers, so a
 * collider or body that goes away must first be taken out with ForgetPhysicsReportsOf; joint
 * breaks hold an instance ID instead. The lists have no lock, so recording and dispatching must
 * not overlap on different threads. MakeScriptCollision builds the script object for whichever
 * side is being told.
 */
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include <algorithm>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"

using physicskit::ContactPair;
using physicskit::Shape;

namespace
{
std::vector<TriggerReport> s_TriggerReports;
std::vector<Collision> s_CollisionReports;
std::vector<JointBreakReport> s_JointBreakReports;

Collider* ColliderOfShape(const Shape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

Rigidbody* BodyOfActor(const physicskit::Actor* actor)
{
    return actor != nullptr && actor->isDynamic() ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}

class TriggerMessage : public physicskit::UserTriggerReport
{
public:
    void onTrigger(Shape& triggerShape, Shape& otherShape, int status) override
    {
        s_TriggerReports.push_back(TriggerReport{status, ColliderOfShape(&triggerShape), ColliderOfShape(&otherShape)});
    }
};

class ContactMessage : public physicskit::UserContactReport
{
public:
    void onContactNotify(ContactPair& pair, uint32_t events) override
    {
        Collision record{};
        record.events = events;
        record.bodyA = BodyOfActor(pair.actors[0]);
        record.bodyB = BodyOfActor(pair.actors[1]);
        // An actor's first shape stands for the whole side, even if another one touched; the
        // shapes that really met are named in the contact points.
        record.colliderA = pair.actors[0]->getNbShapes() > 0 ? ColliderOfShape(pair.actors[0]->getShapes()[0]) : nullptr;
        record.colliderB = pair.actors[1]->getNbShapes() > 0 ? ColliderOfShape(pair.actors[1]->getShapes()[0]) : nullptr;
        record.normalForce = Vector3f(pair.sumNormalForce.x, pair.sumNormalForce.y, pair.sumNormalForce.z);
        record.frictionForce = Vector3f(pair.sumFrictionForce.x, pair.sumFrictionForce.y, pair.sumFrictionForce.z);
        const physicskit::Vec3 a = pair.actors[0]->getLinearVelocity(), b = pair.actors[1]->getLinearVelocity();
        record.relativeVelocity = Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
        for (int i = 0; i < pair.pointCount; ++i)
        {
            const physicskit::ContactReportPoint& point = pair.points[i];
            record.contacts.push_back(ContactRecord{ColliderOfShape(point.shapes[0]), ColliderOfShape(point.shapes[1]),
                                                    Vector3f(point.point.x, point.point.y, point.point.z),
                                                    Vector3f(point.normal.x, point.normal.y, point.normal.z)});
        }
        s_CollisionReports.push_back(std::move(record));
    }
};

// A kit joint broke: the kit releases it, the engine joint forgets it and the break is recorded.
class BrokenJointMessage : public physicskit::UserNotify
{
public:
    bool onJointBreak(float breakingImpulse, physicskit::Joint& brokenJoint) override
    {
        Joint* joint = static_cast<Joint*>(brokenJoint.userData);
        if (joint != nullptr)
            joint->ForgetKitJoint();
        // The ID is stored, not the pointer, so a joint destroyed before the dispatch is simply
        // not found.
        RecordJointBreak(breakingImpulse, joint != nullptr ? joint->GetInstanceID() : 0);
        return true;
    }
};

// Scenes are given pointers to these, so they must outlive the scenes. They hold no state, so one
// set can serve any scene.
TriggerMessage s_TriggerSink;
ContactMessage s_ContactSink;
BrokenJointMessage s_JointSink;

GameObject* GameObjectOfBodyOrCollider(Rigidbody* body, Collider* collider)
{
    // The body comes first because its collider may sit on another game object, such as a child.
    if (body != nullptr)
        return body->GetGameObject();
    return collider != nullptr ? collider->GetGameObject() : nullptr;
}

void SendToObject(GameObject* gameObject, const MessageIdentifier& message, const MessagePayload& payload)
{
    if (gameObject != nullptr)
        gameObject->SendMessageToComponents(message, payload);
}
} // namespace

void AttachReportSinks(physicskit::Scene& scene)
{
    scene.setUserTriggerReport(&s_TriggerSink);
    scene.setUserContactReport(&s_ContactSink);
    scene.setUserNotify(&s_JointSink);
}

const std::vector<TriggerReport>& GetPendingTriggerReports()
{
    return s_TriggerReports;
}

const std::vector<Collision>& GetPendingCollisionReports()
{
    return s_CollisionReports;
}

void RecordJointBreak(float impulse, int jointInstanceID)
{
    s_JointBreakReports.push_back(JointBreakReport{impulse, jointInstanceID});
}

const std::vector<JointBreakReport>& GetPendingJointBreakReports()
{
    return s_JointBreakReports;
}

void ForgetPhysicsReportsOf(const void* colliderOrBody)
{
    // A trigger report needs both colliders and is erased whole. A collision report stays, with
    // the matching pointers set to null, so the other side can still get its message.
    s_TriggerReports.erase(std::remove_if(s_TriggerReports.begin(), s_TriggerReports.end(),
                                          [&](const TriggerReport& r) { return r.trigger == colliderOrBody || r.other == colliderOrBody; }),
                           s_TriggerReports.end());
    for (Collision& record : s_CollisionReports)
    {
        if (record.bodyA == colliderOrBody)
            record.bodyA = nullptr;
        if (record.bodyB == colliderOrBody)
            record.bodyB = nullptr;
        if (record.colliderA == colliderOrBody)
            record.colliderA = nullptr;
        if (record.colliderB == colliderOrBody)
            record.colliderB = nullptr;
        for (ContactRecord& contact : record.contacts)
        {
            if (contact.collider0 == colliderOrBody)
                contact.collider0 = nullptr;
            if (contact.collider1 == colliderOrBody)
                contact.collider1 = nullptr;
        }
    }
}

bool HasPendingPhysicsMessages()
{
    return !s_TriggerReports.empty() || !s_CollisionReports.empty() || !s_JointBreakReports.empty();
}

void DispatchPhysicsMessages()
{
    const bool wasForbidden = IsImmediateDestroyForbidden();
    // The lists swapped out below hold raw pointers that ForgetPhysicsReportsOf does not reach, so
    // objects must not be destroyed at once while trigger and collision handlers run.
    SetImmediateDestroyForbidden(true);

    // A handler may destroy objects (deferred) or cause new reports; work on what is here now.
    std::vector<TriggerReport> triggers;
    triggers.swap(s_TriggerReports);
    for (const TriggerReport& report : triggers)
    {
        Collider* a = report.trigger;
        Collider* b = report.other;
        if (a == nullptr || b == nullptr)
            continue;
        // Status is compared as a whole, not bit by bit: anything but 1 or 2 counts as stay.
        const MessageIdentifier& message = report.status == 2 ? kOnTriggerExit : report.status == 1 ? kOnTriggerEnter : kOnTriggerStay;
        const MessagePayload withB = MessagePayload::ObjectOfClass(kClassID_Collider, b);
        const MessagePayload withA = MessagePayload::ObjectOfClass(kClassID_Collider, a);
        GameObject* aObject = a->GetGameObject();
        GameObject* bObject = b->GetGameObject();
        SendToObject(aObject, message, withB);
        // After the trigger's own object comes the other side's body, or the collider's object if
        // there is no body. With a trigger on Zone and a plain collider on Hand under the body
        // Player, Zone and Player get one message each; Hand gets one only if its collider is a
        // trigger too.
        Rigidbody* bBody = FindAttachedBody(*b);
        GameObject* bTarget = bBody != nullptr ? bBody->GetGameObject() : bObject;
        SendToObject(bTarget, message, withA);
        if (bTarget != bObject && b->GetIsTrigger())
            SendToObject(bObject, message, withA);
        // The trigger's body is told as well, but only when it sits on another object, since the
        // trigger's own object already has the message.
        Rigidbody* aBody = FindAttachedBody(*a);
        if (aBody != nullptr && aBody->GetGameObject() != aObject)
            SendToObject(aBody->GetGameObject(), message, withB);
    }

    std::vector<Collision> collisions;
    // Taken only after the trigger handlers, so a collision recorded while they ran still goes out
    // in this dispatch.
    collisions.swap(s_CollisionReports);
    // Index e pairs each bit with its message below. An events value of 10, which is 2 and 8,
    // sends enter and then stay, each to both sides.
    static const uint32_t kEventBits[3] = {2, 4, 8};
    const MessageIdentifier* messages[3] = {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay};
    for (Collision& record : collisions)
    {
        for (int e = 0; e < 3; ++e)
        {
            if ((record.events & kEventBits[e]) == 0)
                continue;
            // Both sides share one record, so the side is set right before each send:
            // MakeScriptCollision picks the body, collider and signs by it. The payload points
            // into the local list and must not be kept after the dispatch.
            record.receiverSide = 0;
            SendToObject(GameObjectOfBodyOrCollider(record.bodyA, record.colliderA), *messages[e], MessagePayload::CollisionRecord(&record));
            record.receiverSide = 1;
            SendToObject(GameObjectOfBodyOrCollider(record.bodyB, record.colliderB), *messages[e], MessagePayload::CollisionRecord(&record));
        }
    }

    // Broken joints: told while their object is active, then destroyed at once. The joint is
    // looked up again before the destruction: its own handler may have destroyed it.
    std::vector<JointBreakReport> breaks;
    breaks.swap(s_JointBreakReports);
    for (const JointBreakReport& report : breaks)
    {
        Component* joint = dynamic_cast<Component*>(FindObjectById(report.jointInstanceID));
        GameObject* gameObject = joint != nullptr ? joint->GetGameObject() : nullptr;
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageToComponents(kOnJointBreak, MessagePayload::Float(report.impulse));
        joint = dynamic_cast<Component*>(FindObjectById(report.jointInstanceID));
        // An inactive object gets no message, but its joint is still destroyed.
        if (joint != nullptr && joint->GetGameObject() != nullptr)
        {
            // The ban is lifted for this one destruction and set again before the next joint's
            // handler runs. The trigger and collision lists have been worked through by now, so
            // their raw pointers are no longer used.
            SetImmediateDestroyForbidden(false);
            DestroyObjectChecked(joint);
            SetImmediateDestroyForbidden(true);
        }
    }

    SetImmediateDestroyForbidden(wasForbidden);
}

ScriptingObjectPtr MakeScriptCollision(const Collision& record)
{
    const bool sideA = record.receiverSide == 0;
    KyrelEngine::Collision* managed = TalvexNew<KyrelEngine::Collision>(TalvexClassOf<KyrelEngine::Collision>());
    if (managed == nullptr)
        return nullptr;
    // The stored velocity is A's minus B's. With A at 3 and B at 1 on x it is 2: A receives -2 and
    // B receives 2, so each side sees the other's velocity relative to its own.
    const Vector3f velocity = sideA ? -record.relativeVelocity : record.relativeVelocity;
    managed->m_RelativeVelocity = KyrelEngine::Vector3{velocity.x, velocity.y, velocity.z};
    managed->m_Rigidbody = ObjectToScriptingObject(sideA ? static_cast<Object*>(record.bodyB) : static_cast<Object*>(record.bodyA));
    managed->m_Collider = ObjectToScriptingObject(sideA ? record.colliderB : record.colliderA);
    TalvexArrayOf<KyrelEngine::ContactPoint>* contacts = TalvexArrayNewOf<KyrelEngine::ContactPoint>(intptr_t(record.contacts.size()));
    for (size_t i = 0; i < record.contacts.size(); ++i)
    {
        const ContactRecord& contact = record.contacts[i];
        KyrelEngine::ContactPoint* point = &TalvexArrayAt(contacts, intptr_t(i));
        // The stored normal points towards A and is flipped for B, so it points towards the
        // receiver either way.
        const Vector3f normal = sideA ? contact.normal : -contact.normal;
        point->m_Point = KyrelEngine::Vector3{contact.point.x, contact.point.y, contact.point.z};
        point->m_Normal = KyrelEngine::Vector3{normal.x, normal.y, normal.z};
        Collider* self = sideA ? contact.collider0 : contact.collider1;
        Collider* other = sideA ? contact.collider1 : contact.collider0;
        // An ID of 0 stands for a collider that was forgotten or a shape that had none.
        point->m_ThisColliderInstanceID = self != nullptr ? self->GetInstanceID() : 0;
        point->m_OtherColliderInstanceID = other != nullptr ? other->GetInstanceID() : 0;
    }
    managed->m_Contacts = contacts;
    return managed;
}
