/*
 * Keeps one process-wide array of pointers to the messages built with a name, and defines the
 * built-in ones. Static construction fills the array, the message handler reads it through
 * GetRegisteredMessageList to hand out IDs, and the destructor takes a registered message out
 * again. Clean-up frees the array but not the messages, which are static objects. Nothing here
 * takes a lock, so construction, destruction and clean-up must not overlap on different threads.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Zero-initialised before any constructor runs, so identifiers of every translation unit
// may register from their static initialisers.
RegisteredMessageList* s_MessageList = nullptr;

// Stores the address, not a copy, so an ID written through the list reaches the very object that
// senders name. Duplicate names are not checked here; both get an entry.
void AppendToMessageList(MessageIdentifier* message)
{
    // Created on first use, because the order of static initialisers across translation units is
    // unspecified and whichever identifier comes first must find a list.
    if (s_MessageList == nullptr)
    {
        s_MessageList = static_cast<RegisteredMessageList*>(KYREL_MALLOC(kMemPermanent, sizeof(RegisteredMessageList)));
        s_MessageList->items = nullptr;
        s_MessageList->count = 0;
        s_MessageList->capacity = 0;
    }
    RegisteredMessageList& list = *s_MessageList;
    if (list.count == list.capacity)
    {
        // Capacity goes 64, 128, 256. The 61 built-in messages fit the first block; a 65th entry
        // moves the array to 128 slots.
        const int capacity = list.capacity == 0 ? 64 : list.capacity * 2;
        // On the first growth items is null, so this call also makes the initial allocation. Later
        // growth may move the array, so don't hold on to items across a registration; the list
        // header itself stays put.
        list.items = static_cast<MessageIdentifier**>(KYREL_REALLOC(kMemPermanent, list.items, sizeof(MessageIdentifier*) * capacity));
        list.capacity = capacity;
    }
    list.items[list.count++] = message;
}

void RemoveFromMessageList(MessageIdentifier* message)
{
    // Static identifiers destroyed after CleanupMessageIdentifierList arrive here with no list
    // left.
    if (s_MessageList == nullptr)
        return;
    RegisteredMessageList& list = *s_MessageList;
    // Searches from the end: statics die in reverse order of construction and a stack identifier
    // is usually the newest, so the match tends to come at once.
    for (int i = list.count - 1; i >= 0; --i)
    {
        if (list.items[i] != message)
            continue;
        // Closes the gap instead of swapping in the last entry, which keeps construction order.
        // With count 5 and i 2, the two pointers behind it move down one slot. The ranges overlap,
        // hence memmove.
        memmove(list.items + i, list.items + i + 1, sizeof(MessageIdentifier*) * (list.count - i - 1));
        --list.count;
        return;
    }
}
} // namespace

// Both strings are kept as pointers, so they must outlive the identifier and its copies; the
// built-in messages pass literals.
MessageIdentifier::MessageIdentifier(const char* name, int options_, int parameterClassID_, const char* scriptParameterClassName_)
    : messageName(name)
    , scriptParameterClassName(scriptParameterClassName_)
    , messageID(-1)
    , parameterClassID(parameterClassID_)
    , options(options_)
    , m_Registered(true)
{
    AppendToMessageList(this);
}

// Takes over the ID as well, so a copy made before the IDs are assigned keeps -1. Being
// unregistered, it can be moved around or destroyed inside a vector without touching the list.
MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : messageName(other.messageName)
    , scriptParameterClassName(other.scriptParameterClassName)
    , messageID(other.messageID)
    , parameterClassID(other.parameterClassID)
    , options(other.options)
    , m_Registered(false)
{
}

// m_Registered is deliberately not copied: it says whether this object's own address is in the
// list, and assignment changes neither address nor list.
MessageIdentifier& MessageIdentifier::operator=(const MessageIdentifier& other)
{
    messageName = other.messageName;
    scriptParameterClassName = other.scriptParameterClassName;
    messageID = other.messageID;
    parameterClassID = other.parameterClassID;
    options = other.options;
    return *this;
}

MessageIdentifier::~MessageIdentifier()
{
    // The list must never point at a dead identifier.
    if (m_Registered)
        RemoveFromMessageList(this);
}

// Hands out the live list, not a snapshot; null again after clean-up.
RegisteredMessageList* GetRegisteredMessageList()
{
    return s_MessageList;
}

void CleanupMessageIdentifierList()
{
    if (s_MessageList == nullptr)
        return;
    // The array goes first, since its address is read from the header freed next.
    KYREL_FREE(kMemPermanent, s_MessageList->items);
    KYREL_FREE(kMemPermanent, s_MessageList);
    // Makes a second clean-up harmless and lets a later registration start a new list.
    s_MessageList = nullptr;
}

// ---- Built-in messages, in registration order ----------------------------------------
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", kMessageToScripts, kClassID_Collider);
MessageIdentifier kOnTriggerExit("OnTriggerExit", kMessageToScripts, kClassID_Collider);
MessageIdentifier kOnTriggerStay("OnTriggerStay", kMessageToScripts, kClassID_Collider);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", kMessageToScripts, kMessageArgCollision);
MessageIdentifier kOnCollisionExit("OnCollisionExit", kMessageToScripts, kMessageArgCollision);
MessageIdentifier kOnCollisionStay("OnCollisionStay", kMessageToScripts, kMessageArgCollision);
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", kMessageToScripts, kMessageArgCollision2D);
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", kMessageToScripts, kMessageArgCollision2D);
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", kMessageToScripts, kMessageArgCollision2D);
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", kMessageToScripts, kClassID_Collider2D);
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", kMessageToScripts, kClassID_Collider2D);
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", kMessageToScripts, kClassID_Collider2D);
MessageIdentifier kOnJointBreak("OnJointBreak", kMessageToScripts, kMessageArgFloat);
MessageIdentifier kOnTransformChanged("OnTransformChanged", kMessageNoOptions, kMessageArgInt);
// Without a third argument the parameter type is kMessageArgNone.
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", kMessageToScripts);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", kMessageToScripts);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", kMessageToScripts);
MessageIdentifier kOnParticleCollision("OnParticleCollision", kMessageToScripts, kClassID_GameObject);
MessageIdentifier kOnDidModifyMeshValidity("OnDidModifyMeshValidity", kMessageNoOptions);
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", kMessageNoOptions, kClassID_Mesh);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", kMessageNoOptions);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", kMessageNoOptions);
MessageIdentifier kOnLayersChanged("OnLayersChanged", kMessageNoOptions);
// Still enters the list, but its ID stays -1, which HasMessageCallback rejects as out of range.
MessageIdentifier kOnDestroyedComponent("OnDestroyedComponent", kMessageOutsideHandler);
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", kMessageNoOptions, kClassID_Component);
MessageIdentifier kOnBecameVisible("OnBecameVisible", kMessageToScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", kMessageToScripts);
// The options are separate bits: 1 | 4 gives 5, and HasOption tests either one.
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", kMessageToScripts | kMessageSkipsDisabled);
MessageIdentifier kOnPreCull("OnPreCull", kMessageToScripts | kMessageSkipsDisabled);
MessageIdentifier kOnPostRender("OnPostRender", kMessageToScripts | kMessageSkipsDisabled);
MessageIdentifier kOnPreRender("OnPreRender", kMessageToScripts | kMessageSkipsDisabled);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", kMessageToScripts, kMessageArgScriptObject);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", kMessageToScripts | kMessageSkipsDisabled);
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageNoOptions, kMessageArgRootMotion);
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", kMessageToScripts | kMessageSkipsDisabled, kMessageArgInt);
// Position here does not set the ID, which is the name's byte-wise rank. Among these messages this
// name sorts first and gets 0, OnAnimatorIK 1. Adding a name shifts the IDs behind it, so don't
// store them.
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", kMessageNoOptions);
MessageIdentifier kRecreateRigidBodyDependencies2D("RecreateRigidBodyDependencies2D", kMessageNoOptions, kClassID_Rigidbody2D);
// The payload is still a plain integer; the last argument names the managed type that script
// methods take for it.
MessageIdentifier kOnServerInitialized("OnServerInitialized", kMessageToScripts, kMessageArgInt, "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", kMessageToScripts, kMessageArgInt, "NetworkPlayer");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", kMessageToScripts);
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", kMessageToScripts, kMessageArgInt, "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", kMessageToScripts, kMessageArgInt, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", kMessageToScripts, kMessageArgInt, "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kMessageToScripts, kMessageArgInt, "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kMessageToScripts, kMessageArgInt, "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", kMessageToScripts, kMessageArgInt, "MasterServerEvent");
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", kMessageToScripts, kMessageArgInt);
MessageIdentifier kOnApplicationPause("OnApplicationPause", kMessageToScripts, kMessageArgBool);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", kMessageToScripts, kMessageArgBool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", kMessageToScripts);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", kMessageToScripts, kMessageArgInt, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", kMessageToScripts, kMessageArgInt);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", kMessageToScripts, kMessageArgInt);
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", kMessageNoOptions);
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", kMessageNoOptions);
// The payload carries the address of three floats, which must stay valid until the send returns.
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", kMessageSkipsDisabled, kMessageArgVector3);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", kMessageNoOptions);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", kMessageToScripts);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", kMessageToScripts);
MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", kMessageToScripts);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", kMessageToScripts);
