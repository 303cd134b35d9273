#pragma once
// Engine messages: a MessageIdentifier is a static object per message (name, parameter type,
// options); the message handler (MessageHandler.h) gives each one a dense message ID at
// engine start. A MessagePayload is the message's argument, built on the sender's stack.
//
//   MessagePayload payload = MessagePayload::Int(levelIndex);
//   gameObject.SendMessageToComponents(kOnLevelWasLoaded, payload);
#include <cstdint>
#include <cstring>

class Object;
// Records of other modules that some messages carry by address; their owners define them.
struct Collision;     // physics: the collision record of "OnCollision..." messages
struct Collision2D;   // 2D physics: the collision record of "OnCollision...2D" messages
struct RootMotionData; // animator: the root-motion record of "OnAnimatorMoveBuiltin"

// Option bits of a message.
enum MessageOptions
{
    kMessageNoOptions = 0,
    // Classes that only have a catch-all handler (scripted components) receive the message.
    kMessageToScripts = 1,
    // Left out of the message handler: no message ID, cannot be dispatched.
    kMessageOutsideHandler = 2,
    // The scripted-component handler ignores the message while the behaviour is disabled.
    kMessageSkipsDisabled = 4,
};

// Parameter types that are not engine classes; they lie above every ClassID and tell the
// receiver how to read the payload.
enum MessageArgumentType
{
    kMessageArgNone = 0,
    kMessageArgInt = 100000,          // data: a 32-bit integer
    kMessageArgBool = 100001,         // data: an integer, non-zero meaning true
    kMessageArgFloat = 100002,        // data: a 32-bit float
    kMessageArgScriptObject = 100003, // extra: a managed object made for the script call; data 0
    kMessageArgCollision = 100004,    // data: the physics module's collision record
    kMessageArgVector3 = 100005,      // data: three floats (a velocity)
    kMessageArgRootMotion = 100006,   // data: the animator's root-motion record
    kMessageArgCollision2D = 100007,  // data: the 2D physics module's collision record
};

// The argument of a message: its type (0, an engine ClassID or a MessageArgumentType) and two
// words whose meaning the type gives. For an engine class, data is the object's address.
struct MessagePayload
{
    int32_t type;
    intptr_t data;
    intptr_t extra;

    static MessagePayload None() { return MessagePayload{kMessageArgNone, 0, 0}; }
    static MessagePayload Int(int value) { return MessagePayload{kMessageArgInt, intptr_t(value), 0}; }
    static MessagePayload Bool(bool value) { return MessagePayload{kMessageArgBool, value ? 1 : 0, 0}; }
    static MessagePayload Float(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return MessagePayload{kMessageArgFloat, intptr_t(bits), 0};
    }
    // An engine object of the given class (the message's parameter ClassID).
    static MessagePayload ObjectOfClass(int classID, Object* object)
    {
        return MessagePayload{classID, reinterpret_cast<intptr_t>(object), 0};
    }
    static MessagePayload ScriptObject(void* managedObject)
    {
        return MessagePayload{kMessageArgScriptObject, 0, reinterpret_cast<intptr_t>(managedObject)};
    }
    static MessagePayload CollisionRecord(const Collision* collision)
    {
        return MessagePayload{kMessageArgCollision, reinterpret_cast<intptr_t>(collision), 0};
    }
    static MessagePayload Collision2DRecord(const Collision2D* collision)
    {
        return MessagePayload{kMessageArgCollision2D, reinterpret_cast<intptr_t>(collision), 0};
    }
    // Points at three floats that must outlive the send.
    static MessagePayload Velocity(const float* xyz)
    {
        return MessagePayload{kMessageArgVector3, reinterpret_cast<intptr_t>(xyz), 0};
    }
    static MessagePayload RootMotion(RootMotionData* rootMotion)
    {
        return MessagePayload{kMessageArgRootMotion, reinterpret_cast<intptr_t>(rootMotion), 0};
    }

    int GetInt() const { return int(int32_t(data)); }
    bool GetBool() const { return data != 0; }
    float GetFloat() const
    {
        const uint32_t bits = uint32_t(data);
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    Object* GetObject() const { return reinterpret_cast<Object*>(data); }
    void* GetScriptObject() const { return reinterpret_cast<void*>(extra); }
    const Collision* GetCollision() const { return reinterpret_cast<const Collision*>(data); }
    const Collision2D* GetCollision2D() const { return reinterpret_cast<const Collision2D*>(data); }
    const float* GetVelocity() const { return reinterpret_cast<const float*>(data); }
    RootMotionData* GetRootMotion() const { return reinterpret_cast<RootMotionData*>(data); }
};

class MessageIdentifier
{
public:
    // Stores the fields and appends the identifier to the registered-message list. Messages
    // are static objects; one made on the stack leaves the list again when it is destroyed.
    MessageIdentifier(const char* name, int options, int parameterClassID = kMessageArgNone,
                      const char* scriptParameterClassName = nullptr);
    // A copy (the handler's table keeps copies) is not registered.
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier& other);
    ~MessageIdentifier();

    bool HasOption(int option) const { return (options & option) != 0; }

    const char* messageName;
    // Managed class name that script methods of this message take, or null.
    const char* scriptParameterClassName;
    // -1 until the message handler assigns it.
    int32_t messageID;
    // 0, an engine ClassID or a MessageArgumentType.
    int32_t parameterClassID;
    int32_t options;

private:
    bool m_Registered;
};

// Every registered MessageIdentifier in construction order; null before the first one.
struct RegisteredMessageList
{
    MessageIdentifier** items;
    int count;
    int capacity;
};
RegisteredMessageList* GetRegisteredMessageList();
// Frees the list at engine shut-down; identifiers still alive afterwards are not in any list.
void CleanupMessageIdentifierList();

// The built-in messages, constructed with the program's static data in this order.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnCollisionEnter2D;
extern MessageIdentifier kOnCollisionExit2D;
extern MessageIdentifier kOnCollisionStay2D;
extern MessageIdentifier kOnTriggerEnter2D;
extern MessageIdentifier kOnTriggerExit2D;
extern MessageIdentifier kOnTriggerStay2D;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnBeforeTransformParentChanged;
extern MessageIdentifier kOnTransformParentChanged;
extern MessageIdentifier kOnTransformChildrenChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnDidModifyMeshValidity;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnDestroyedComponent; // outside the handler: never sent
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kOnAnimatorMove;
extern MessageIdentifier kOnAnimatorMoveBuiltin;
extern MessageIdentifier kOnAnimatorIK;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kRecreateRigidBodyDependencies2D;
extern MessageIdentifier kOnServerInitialized;
extern MessageIdentifier kOnPlayerConnected;
extern MessageIdentifier kOnConnectedToServer;
extern MessageIdentifier kOnPlayerDisconnected;
extern MessageIdentifier kOnDisconnectedFromServer;
extern MessageIdentifier kOnFailedToConnect;
extern MessageIdentifier kOnFailedToConnectToMasterServer;
extern MessageIdentifier kOnDisconnectedFromMasterServer;
extern MessageIdentifier kOnMasterServerEvent;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;
extern MessageIdentifier kShiftLightmapIndex;
extern MessageIdentifier kOnDidModifyAnimatorController;
extern MessageIdentifier kOnDidModifyMotion;
extern MessageIdentifier kOnDidVelocityChange;
extern MessageIdentifier kOnDidModifyAvatar;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kOnCanvasGroupChanged;
extern MessageIdentifier kOnCanvasHierarchyChanged;
