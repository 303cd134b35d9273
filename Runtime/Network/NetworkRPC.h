#pragma once
// Remote procedure calls on scripts: the kit delivers each call by name to ReceiveRPC, which
// reads the call header (view ID, three mode bits, for target kind 3 an optional target player),
// forwards calls meant for one other player, hands the rest to the manager's relay and buffer and
// then calls the method of the first script of the view's object that has it, decoding the
// arguments from the stream by the method's parameter types. Call data comes from a peer: every
// read stops at its end and a call that does not fit is logged and dropped.
#include <cstdint>
#include "Runtime/Talvex/ScriptingTypes.h"
#include "substitutes/netkit/Peer.h"

class GameObject;
class NetworkView;
class NetworkViewID;
class TalvexBehaviour;

void ReceiveRPC(netkit::RPCParameters& call);
// Whether a script ran the method (or tried and failed); false when no script could take it.
bool InvokeRPC(GameObject& gameObject, const char* name, netkit::BitStream& stream, const netkit::SystemAddress& sender,
               const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view);
// 1 found (method set), 0 not in this script, -1 error reported.
int FindRPCMethod(TalvexBehaviour& script, const char* name, ScriptingMethod& method, NetworkView* view);
// Decodes the arguments from the stream and invokes; false on a mismatch or an exception.
bool InvokeScriptMethodFromBitStream(TalvexBehaviour& script, ScriptingMethod method, netkit::BitStream& stream,
                                     const netkit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                                     NetworkView* view);
// The script-method-table builder's hook: registers an RPC method's name with the manager.
void RegisterRPCName(const char* name);
