#pragma once
// The user-authorization state behind the application class's script calls
// RequestUserAuthorization / HasUserAuthorization (granted mask), ReplyToUserAuthorizationRequest
// and GetUserAuthorizationRequestMode_Internal. Main thread only.
//
// While a request is pending the engine keeps a hidden dialog object whose script behaviour
// takes the GUI events alone (UpdateUserAuthorizationDialog); a reply clears the request and
// the next dispatch destroys the object.
#include <cstdint>

class AsyncOperation;
class Behaviour;

struct UserAuthorizationState
{
    int32_t grantedMask = 3;
    int32_t requestedMask = 0;
    AsyncOperation* pendingOperation = nullptr; // completed and released by the reply
    int32_t dialogInstanceID = 0;               // the dialog game object, 0 for none
};

// What the state needs of other areas, installed at engine start-up. The default (no loading
// area, no object model) does nothing.
class IUserAuthorizationServices
{
public:
    virtual ~IUserAuthorizationServices() {}
    // AsyncOperation::InvokeCoroutine, then AsyncOperation::Release.
    virtual void CompleteAndReleaseOperation(AsyncOperation* operation) = 0;
    // DestroyObjectChecked of the object with the instance identifier, when it still exists.
    virtual void DestroyObject(int32_t instanceID) = 0;
    // The dialog's behaviour on the object dialogInstanceID names, or on a new hidden object
    // "UserAuthorizationDialog" (dialogInstanceID then names it); null when it cannot be made.
    virtual Behaviour* DialogBehaviour(int32_t& dialogInstanceID)
    {
        (void)dialogInstanceID;
        return nullptr;
    }
};

// Null restores the default.
void SetUserAuthorizationServices(IUserAuthorizationServices* services);
IUserAuthorizationServices* GetUserAuthorizationServices();

UserAuthorizationState& GetUserAuthorizationState();

// Raises a request for the mask's devices (a pending operation, if any, is the caller's to set in
// the state) and tells the listener, which the GUI installs so that its repaint serves the dialog.
// A request written into the state directly is seen by the next frame's input pass.
void RequestUserAuthorization(int32_t mask);
void SetUserAuthorizationRequestListener(void (*listener)());

// A true reply grants what was requested. The request is cleared either way and a pending
// operation completed and released. remember has no effect.
void ReplyToUserAuthorizationRequest(bool reply, bool remember);
// The requested mask.
int32_t GetUserAuthorizationRequestMode_Internal();
// Called by the GUI manager at each event dispatch: the behaviour that should get the events
// exclusively (the pending request's dialog, made on first need), or null. Without a request, a
// leftover dialog object is destroyed.
Behaviour* UpdateUserAuthorizationDialog();
