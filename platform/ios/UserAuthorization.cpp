/*
 * Keeps one shared authorization state and takes it from request to reply to dialog clean-up. A
 * request adds bits to the requested mask, a reply moves them to the granted mask or drops them,
 * and the dialog update asks for the dialog or destroys it according to whether bits remain. Work
 * on operations and objects goes through a replaceable service.
 */
#include "platform/ios/UserAuthorization.h"

namespace
{
class NullUserAuthorizationServices : public IUserAuthorizationServices
{
public:
    void CompleteAndReleaseOperation(AsyncOperation*) override {}
    void DestroyObject(int32_t) override {}
};

NullUserAuthorizationServices s_NullServices;
IUserAuthorizationServices* s_Services = &s_NullServices;
UserAuthorizationState s_State;
void (*s_RequestListener)() = nullptr;
}

void SetUserAuthorizationRequestListener(void (*listener)())
{
    s_RequestListener = listener;
}

void RequestUserAuthorization(int32_t mask)
{
    // Requests add up: 1 followed by 2 leaves 3, and a single reply answers both.
    s_State.requestedMask |= mask;
    if (s_RequestListener != nullptr)
        s_RequestListener();
}

void SetUserAuthorizationServices(IUserAuthorizationServices* services)
{
    s_Services = services != nullptr ? services : &s_NullServices;
}

IUserAuthorizationServices* GetUserAuthorizationServices()
{
    return s_Services;
}

UserAuthorizationState& GetUserAuthorizationState()
{
    return s_State;
}

void ReplyToUserAuthorizationRequest(bool reply, bool remember)
{
    (void)remember;
    if (reply)
        s_State.grantedMask |= s_State.requestedMask;
    s_State.requestedMask = 0;
    if (s_State.pendingOperation != nullptr)
    {
        AsyncOperation* operation = s_State.pendingOperation;
        // Cleared before the call, so a new operation set while the old one completes is not wiped
        // afterwards.
        s_State.pendingOperation = nullptr;
        s_Services->CompleteAndReleaseOperation(operation);
    }
}

int32_t GetUserAuthorizationRequestMode_Internal()
{
    return s_State.requestedMask;
}

Behaviour* UpdateUserAuthorizationDialog()
{
    if (s_State.requestedMask == 0 && s_State.dialogInstanceID != 0)
    {
        // Forgotten once destroyed, so later dispatches do not destroy it again.
        int32_t dialog = s_State.dialogInstanceID;
        s_State.dialogInstanceID = 0;
        s_Services->DestroyObject(dialog);
    }
    if (s_State.requestedMask == 0)
        return nullptr;
    return s_Services->DialogBehaviour(s_State.dialogInstanceID);
}
