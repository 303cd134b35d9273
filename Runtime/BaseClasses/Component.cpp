/*
 * Ties a component to its game object through one reference, and uses that reference to borrow the
 * object's name and its message delivery. Deletion, SetGameObjectInternal and a reading or
 * remapping Transfer also raise the shared link counter, which tells holders of kept answers to
 * look again. The game object's component list is the other half of the link, and CheckConsistency
 * repairs that half from this one.
 */
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(Component)

std::atomic<uint64_t> gComponentLinkEdits{1};

Component::Component(MemLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
{
}

Component::~Component()
{
    // A behaviour may keep this one as its owner's transform.
    NoteComponentLinksChanged();
}

GameObject* Component::GetGameObject() const
{
    return m_GameObject.Get();
}

void Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject.SetObject(gameObject);
    NoteComponentLinksChanged();
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading and remapping may change the links; writing them out does not.
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapping)
        NoteComponentLinksChanged();
    // A copy between live objects keeps the owner the target already has.
    if (!transfer.HasFlag(kTransferLiveObjectCopy))
        transfer.Transfer(m_GameObject, "m_GameObject", kHideInEditorMask | kCollectReferenceMask | kObjectLinkMask);
}

IMPLEMENT_OBJECT_SERIALIZE(Component)

const char* Component::GetName() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
        return gameObject->GetName();
    return ClassNameForId(GetClassID()).c_str();
}

void Component::SetName(const char* name)
{
    // The name belongs to the game object, so naming one component changes what GetName returns
    // for its attached siblings too.
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
        gameObject->SetName(name);
}

void Component::AwakeAfterLoad(AwakeMode)
{
    // The result is not needed: the call resolves the owner now instead of on first use.
    GetGameObject();
}

void Component::CheckConsistency()
{
    GameObject* gameObject = GetGameObject();
    // An index of -1 means the owner does not list this component; a detached component has no
    // list to repair.
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) != -1)
        return;
    EngineString message = FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.",
                                        ClassNameForId(GetClassID()).c_str());
    ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeError, gameObject->GetInstanceID());
    gameObject->AttachComponent(*this);
}

void Component::SendMessage(const MessageIdentifier& message, const MessagePayload& payload)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
        gameObject->SendMessageToComponents(message, payload);
}
