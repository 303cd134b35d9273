/*
 * Turns a received remote call into a script method call. ReceiveRPC reads the header, then either
 * rebuilds the bits for another player or hands the stream to the manager's relay and on to
 * InvokeRPC. That walks the object's scripts, asks FindRPCMethod for the method and lets
 * InvokeScriptMethodFromBitStream decode and run it. They share one stream and its read offset, so
 * a step that moves the offset must put it back before the next reader starts. Scripts run from
 * here may destroy objects or cause nested calls, so objects are looked up again afterwards.
 */
#include "Runtime/Network/NetworkRPC.h"
#include <cstring>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingArguments.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/engine/KyrelEngine.h"
#include "substitutes/netkit/StringCompressor.h"
#include "talvex/TalvexMetadata.h"

namespace
{
// A string argument, terminator included.
constexpr size_t kMaximumStringBytes = 4096;
// Forwarded calls copy their remaining bits through the stack up to this size.
constexpr size_t kStackCopyBytes = 2000;

struct ArgumentSlot
{
    alignas(16) uint8_t bytes[32];
};

// Copies bytes and not fields, so the two types must agree in field order as well; the assertion
// below catches only a difference in size.
KyrelEngine::NetworkViewID ManagedViewID(const NetworkViewID& id)
{
    KyrelEngine::NetworkViewID managed;
    static_assert(sizeof(managed) == sizeof(id), "the managed identifier has the native layout");
    std::memcpy(&managed, &id, sizeof(id));
    return managed;
}

// The element size in the wire form of a supported array's element class, or 0.
uint32_t ArrayElementBytes(const CommonScriptingClasses& common, ScriptingClassPtr element)
{
    if (element == nullptr)
        return 0;
    if (element == common.boolean || element == common.byteClass)
        return 1;
    if (element == common.int32 || element == common.floatSingle || element == common.networkPlayer)
        return 4;
    if (element == common.networkViewID || element == common.vector3)
        return 12;
    if (element == common.quaternion)
        return 16;
    // Other element classes, strings among them, have no fixed size on the wire; the caller takes
    // 0 as a mismatch before it reads a count.
    return 0;
}

// Decodes one parameter into the invocation; false on a mismatch.
bool DecodeArgument(const CommonScriptingClasses& common, ScriptingClassPtr klass, StatePacker& packer, netkit::BitStream& stream,
                    ArgumentSlot& slot, ScriptingInvocation& invocation, const KyrelEngine::NetworkMessageInfo& info)
{
    if (klass == nullptr)
        return false;
    if (klass == common.boolean)
    {
        bool value = false;
        packer.SerializeBool(value);
        return invocation.AddBoolean(value);
    }
    if (klass == common.int32)
    {
        int32_t value = 0;
        packer.SerializeInt(value);
        return invocation.AddInt(value);
    }
    if (klass == common.floatSingle)
    {
        float value = 0.0f;
        packer.SerializeFloat(value, 0.0f);
        return invocation.AddFloat(value);
    }
    if (klass == common.string)
    {
        // Strings are read from the stream directly and not through the packer. The limit of 4095
        // leaves one of the 4096 bytes for the terminator.
        std::string text;
        // A string that does not decode is passed as null.
        if (!netkit::StringCompressor::Instance().DecodeString(text, kMaximumStringBytes - 1, stream))
            return invocation.AddObject(nullptr);
        return invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringWithLength(text.data(), int(text.size()))));
    }
    if (klass == common.networkPlayer)
    {
        int32_t value = 0;
        packer.SerializeInt(value);
        // The struct cases copy into the slot because AddStruct is given an address and the call
        // is made after this function has returned, when a local would be gone.
        std::memcpy(slot.bytes, &value, sizeof(value));
        return invocation.AddStruct(slot.bytes);
    }
    if (klass == common.networkViewID)
    {
        NetworkViewID id;
        packer.SerializeViewID(id);
        KyrelEngine::NetworkViewID managed = ManagedViewID(id);
        std::memcpy(slot.bytes, &managed, sizeof(managed));
        return invocation.AddStruct(slot.bytes);
    }
    if (klass == common.vector3)
    {
        float xyz[3] = {0, 0, 0};
        packer.SerializeVector3(xyz, 0.0f);
        std::memcpy(slot.bytes, xyz, sizeof(xyz));
        return invocation.AddStruct(slot.bytes);
    }
    if (klass == common.quaternion)
    {
        float xyzw[4] = {0, 0, 0, 0};
        packer.SerializeQuaternion(xyzw, 0.0f);
        std::memcpy(slot.bytes, xyzw, sizeof(xyzw));
        return invocation.AddStruct(slot.bytes);
    }
    if (klass == common.networkMessageInfo)
    {
        // This parameter takes no bits from the stream: it is filled with what the receiver knows.
        // For a method taking (int, NetworkMessageInfo) only the int is read.
        static_assert(sizeof(info) <= sizeof(slot.bytes), "the information fits a slot");
        std::memcpy(slot.bytes, &info, sizeof(info));
        return invocation.AddStruct(slot.bytes);
    }
    if (TalvexClassGetRank(klass) == 1)
    {
        const uint32_t elementBytes = ArrayElementBytes(common, TalvexClassGetElementClass(klass));
        if (elementBytes == 0)
            return false;
        int32_t count = 0;
        // Three vectors, for example, need 3 * 12 = 36 bytes, so 288 bits must still be unread
        // after this count. The product below is formed in 64 bits, as a large count times 16
        // overflows 32.
        packer.SerializeInt(count);
        // The count must fit the bits that are left: no array is made for a damaged one.
        if (!packer.IsOK() || count < 0 || uint64_t(count) * elementBytes > stream.GetNumberOfUnreadBits() / 8)
            return false;
        ScriptingArrayPtr array = CreateScriptingArray(TalvexClassGetElementClass(klass), int(elementBytes), count);
        if (array == nullptr)
            return false;
        uint32_t bytes = uint32_t(count) * elementBytes;
        // An empty array has no element 0 whose address could be taken, so nothing is read for it.
        if (count > 0)
            packer.SerializeString(static_cast<uint8_t*>(GetScriptingArrayElementAddress(array, 0, int(elementBytes))), bytes);
        return invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
    }
    // Other classes have no wire form here. No bits are consumed, so the parameter after it is
    // read from this same position.
    return false;
}
} // namespace

// Decodes first and invokes last: the method runs only when the manager exists, the parameter
// count fits, each argument was decoded and the packer met no error. The caller has to place the
// stream at the first argument beforehand.
bool InvokeScriptMethodFromBitStream(TalvexBehaviour& script, ScriptingMethod method, netkit::BitStream& stream,
                                     const netkit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                                     NetworkView* view)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    bool matched = scripting != nullptr;
    const int count = GetScriptingMethodParameterCount(method);
    ScriptingInvocation invocation(method);
    invocation.object = script.GetInstance();
    invocation.logContext = script.GetInstanceID();
    // There are kMaxArguments slots; a longer parameter list is refused before the loop could
    // index past them.
    if (count > ScriptingArguments::kMaxArguments)
        matched = false;
    // The value arguments live here until the call returns.
    ArgumentSlot slots[ScriptingArguments::kMaxArguments];

    if (matched)
    {
        const CommonScriptingClasses& common = scripting->GetCommonClasses();
        NetworkManager* manager = GetNetworkManagerPtr();
        KyrelEngine::NetworkMessageInfo info{};
        // A timestamp of 2500 becomes 2.5 for the script.
        info.m_TimeStamp = double(timestamp) / 1000.0;
        info.m_Sender.index = manager != nullptr ? manager->FindPlayerIndex(sender) : -1;
        info.m_ViewID = ManagedViewID(viewID);
        StatePacker packer(stream, true);
        for (int i = 0; i < count; ++i)
        {
            ScriptingClassPtr klass = GetScriptingClassFromType(GetScriptingMethodParameterType(method, i));
            // A mismatch goes on with the next parameter, as the rest still has to be read past.
            if (!DecodeArgument(common, klass, packer, stream, slots[i], invocation, info))
            {
                matched = false;
                // Keeps argument i at position i. The decoder may have added its argument before
                // it reported failure, so a placeholder goes in only when the count shows that
                // none was added.
                if (invocation.Arguments().GetCount() == i)
                    invocation.AddIntPtr(nullptr);
            }
        }
        // Catches failed reads in the scalar and struct cases, which do not check the packer
        // themselves.
        matched = matched && packer.IsOK();
    }

    if (!matched)
    {
        const char* className = GetScriptingClassName(GetScriptingMethodClass(method));
        const char* methodName = GetScriptingMethodName(method);
        ErrorStringObject(FormatString("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. "
                                       "'%s' of '%s'.",
                                       methodName != nullptr ? methodName : "", className != nullptr ? className : ""),
                          view != nullptr ? view->GetInstanceID() : 0);
        return false;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // After an exception InvokeRPC goes on to the next script that has the method.
    if (exception != nullptr)
        return false;
    if (result != nullptr)
        script.StartCoroutineFromResult(method, result);
    return true;
}

// Tells two ways of not getting a method apart: 0 lets InvokeRPC try the next script, while -1
// ends its search because the reason has already been logged. The output stays null unless the
// result is 1.
int FindRPCMethod(TalvexBehaviour& script, const char* name, ScriptingMethod& method, NetworkView* view)
{
    const int viewInstanceID = view != nullptr ? view->GetInstanceID() : 0;
    ScriptingManager* scripting = GetScriptingManagerPtr();
    method = kNullScriptingMethod;
    if (script.GetClass() == nullptr || script.GetInstance() == nullptr)
    {
        ErrorStringObject(FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name), viewInstanceID);
        return -1;
    }
    // The last lookup is kept: a stream of calls mostly names one method of one class, and
    // script classes live as long as the process.
    static ScriptingClassPtr s_LastClass = nullptr;
    static std::string s_LastName;
    static ScriptingMethod s_LastMethod = kNullScriptingMethod;
    static bool s_LastHasAttribute = false;
    ScriptingMethod found;
    bool hasAttribute;
    ScriptingClassPtr rpc = scripting != nullptr ? scripting->GetCommonClasses().rpc : nullptr;
    if (script.GetClass() == s_LastClass && s_LastName == name && rpc != nullptr)
    {
        found = s_LastMethod;
        hasAttribute = s_LastHasAttribute;
    }
    else
    {
        found = script.FindMethod(name);
        // A miss returns before the stored lookup is touched. Where one script of an object lacks
        // the method and another has it, the second one's entry therefore survives from call to
        // call.
        if (found.IsNull())
            return 0;
        hasAttribute = rpc != nullptr && ScriptingMethodHasAttribute(found, rpc);
        s_LastClass = script.GetClass();
        s_LastName = name;
        s_LastMethod = found;
        s_LastHasAttribute = hasAttribute;
    }
    if (!hasAttribute)
    {
        const char* className = GetScriptingClassName(GetScriptingMethodClass(found));
        ErrorStringObject(FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add "
                                       "the RPC attribute in front of the function declaration",
                                       name, className != nullptr ? className : ""),
                          viewInstanceID);
        return -1;
    }
    method = found;
    return 1;
}

// Offers the call to the object's scripts in component order until one has run it. A script
// without the method is skipped; one whose arguments did not match or whose method threw leaves
// the turn to the next.
bool InvokeRPC(GameObject& gameObject, const char* name, netkit::BitStream& stream, const netkit::SystemAddress& sender,
               const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view)
{
    // Each attempt decodes from this offset, since an earlier one may have consumed part of the
    // arguments.
    const size_t start = stream.GetReadOffset();
    const int viewInstanceID = view != nullptr ? view->GetInstanceID() : 0;
    // Taken before a script runs, because a destroyed object can no longer be asked.
    const int gameObjectID = gameObject.GetInstanceID();
    bool tried = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr)
        {
            ErrorStringObject("RPC call failed because the observed object is not a script.", viewInstanceID);
            return false;
        }
        if (!IsDerivedFrom(component->GetClassID(), kClassID_TalvexBehaviour))
            continue;
        TalvexBehaviour& script = static_cast<TalvexBehaviour&>(*component);
        ScriptingMethod method;
        const int found = FindRPCMethod(script, name, method, view);
        if (found < 0)
            return false;
        if (found == 0)
            continue;
        stream.SetReadOffset(start);
        if (InvokeScriptMethodFromBitStream(script, method, stream, sender, viewID, timestamp, view))
            return true;
        tried = true;
        // The script may have destroyed the object: stop when it is gone.
        if (dynamic_cast<GameObject*>(FindObjectById(gameObjectID)) != &gameObject)
            return true;
    }
    if (!tried)
        ErrorStringObject(FormatString("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
                                       gameObject.GetName()),
                          viewInstanceID);
    return true;
}

// The order matters: header, passing on to a single player, view lookup, group check, relay and
// only then the local call. A call for an unknown view or a disabled group is thus neither relayed
// nor buffered.
void ReceiveRPC(netkit::RPCParameters& call)
{
    NetworkManager* managerPtr = GetNetworkManagerPtr();
    if (managerPtr == nullptr)
        return;
    NetworkManager& manager = *managerPtr;
    const char* name = call.functionName;
    // The sender's text only where a line is written: the receipt is on every call's path.
    auto sender = [&call] { return call.sender.ToString(); };
    // The outermost call reuses one stream's storage: a call then allocates nothing for it.
    static netkit::BitStream s_Outermost;
    // Above 0 while a call is being handled. A nested call gets its own stream, as the outer one
    // may still be read from the shared storage.
    static int s_Depth = 0;
    netkit::BitStream nested;
    netkit::BitStream& stream = s_Depth == 0 ? s_Outermost : nested;
    stream.AssignBits(call.input, call.numberOfBitsOfData);
    // Lowers the depth on each of the many returns; a missed one would keep later calls off the
    // shared stream.
    struct DepthScope
    {
        DepthScope() { ++s_Depth; }
        ~DepthScope() { --s_Depth; }
    } depth;
    NetworkViewID viewID;
    // The low two bits are the target kind. A mode of 7, for example, is kind 3 with the upper bit
    // set.
    uint32_t mode = 0;
    // A header that does not read names no view and no mode: nothing may act on it.
    if (!viewID.Read(stream) || !stream.ReadBits(mode, 3))
    {
        NetworkError(0, "Received a damaged remote procedure call '%s' from %s. Ignored.", name, sender().c_str());
        return;
    }
    if (manager.GetDebugLevel() >= 2)
        NetworkLog(0, "Received RPC '%s'- mode %d - sender %s", name, int(mode & 3), sender().c_str());

    // Kind 3 may carry a flag bit and, when that is set, a 32-bit player number. With no bits left
    // after the mode there is no target.
    if ((mode & 3) == 3 && stream.GetNumberOfUnreadBits() > 0)
    {
        bool hasTarget = false;
        stream.ReadBit(hasTarget);
        if (hasTarget)
        {
            int32_t target = 0;
            if (!stream.Read(target))
            {
                NetworkError(0, "Received a damaged remote procedure call '%s' from %s. Ignored.", name, sender().c_str());
                return;
            }
            NetworkLog(0, "RPC '%s' is meant for player %d", name, int(target));
            // Only a server passes calls on, and only a connected player's.
            if (!manager.IsServer() || manager.FindPlayer(call.sender) == nullptr)
            {
                NetworkError(0, "Received a remote procedure call '%s' to pass on to player %d from %s, which may not ask for it. Ignored.",
                             name, int(target), sender().c_str());
                return;
            }
            // The header is written anew with the same view and mode but a 0 in place of the flag
            // and player number, so its reader finds no further target.
            netkit::BitStream forward;
            viewID.Write(forward);
            forward.WriteBits(mode, 3);
            forward.Write0();
            size_t remaining = stream.GetNumberOfUnreadBits();
            uint8_t stackBytes[kStackCopyBytes];
            std::vector<uint8_t> heapBytes;
            uint8_t* bytes = stackBytes;
            // Rounds up to bytes: 16000 bits are 2000 bytes and stay on the stack, while 16001
            // bits go to the heap.
            if ((remaining + 7) / 8 > sizeof(stackBytes))
            {
                heapBytes.resize((remaining + 7) / 8);
                bytes = heapBytes.data();
            }
            // Arguments need not end on a byte boundary. With 20 bits left, 2 whole bytes are
            // copied and then a tail of 4 bits.
            size_t whole = remaining / 8;
            stream.ReadBytes(bytes, whole);
            forward.WriteBytes(bytes, whole);
            uint32_t tail = 0;
            if (remaining % 8 != 0 && stream.ReadBits(tail, unsigned(remaining % 8)))
                forward.WriteBits(tail, unsigned(remaining % 8));
            manager.RelayRPCToPlayer(name, forward, target);
            return;
        }
    }

    NetworkView* view = manager.FindView(viewID);
    if (view == nullptr)
    {
        NetworkError(0, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name, viewID.ToString().c_str());
        return;
    }
    if (!manager.MayReceiveFromPlayer(call.sender, int(view->GetGroup())))
    {
        NetworkInfo(view->GetInstanceID(), "RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // The relay gets the message from its first bit, header included, so the position of the
    // arguments is saved here and put back before decoding.
    const size_t afterHeader = stream.GetReadOffset();
    stream.ResetReadPointer();
    manager.RelayOrBufferRPC(name, int(mode), viewID, view->GetGroup(), call.remoteTimestamp, call.sender, stream);
    // The relay may run scripts' messages: the view must still be there.
    view = manager.FindView(viewID);
    // With the view gone or without a game object the call has been relayed, but nothing runs
    // here.
    GameObject* gameObject = view != nullptr ? view->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return;
    stream.SetReadOffset(afterHeader);
    InvokeRPC(*gameObject, name, stream, call.sender, viewID, call.remoteTimestamp, view);
}

void RegisterRPCName(const char* name)
{
    // Names may be registered before a manager exists; the static function then takes them.
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterScriptRPC(name);
    else
        NetworkManager::RememberScriptRPCName(name);
}
