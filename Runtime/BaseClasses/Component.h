#pragma once
// Component: anything attached to a game object (its transform, renderers, colliders,
// scripts). A component finds its game object through one reference field, null while it
// is detached; the game object owns the list of its components (GameObject.h).
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"

class GameObject;
class MessageIdentifier;
struct MessagePayload;

// Counts changes to the links between game objects and their components (a component list
// edited or read, a component's owner set or read, a component or game object deleted). A
// script behaviour's kept answer for its owner's transform is good while the count is unchanged.
extern std::atomic<uint64_t> gComponentLinkEdits;
inline void NoteComponentLinksChanged()
{
    gComponentLinkEdits.fetch_add(1, std::memory_order_relaxed);
}

class Component : public EditorExtension
{
    REGISTER_CLASS(Component, EditorExtension, kClassID_Component);
    DECLARE_OBJECT_SERIALIZE();
public:
    Component(MemLabel label, ObjectCreationMode mode);
    ~Component() override;

    // The owning game object (resolved on first use), or null while detached.
    GameObject* GetGameObject() const;
    // Sets the owner without telling anyone; the game object's list is the caller's business.
    void SetGameObjectInternal(GameObject* gameObject);

    // The game object's name; the class name while detached.
    const char* GetName() const override;
    // Names the game object; nothing while detached.
    void SetName(const char* name) override;
    // Only resolves the owner reference.
    void AwakeAfterLoad(AwakeMode mode) override;
    // Re-attaches a component whose game object does not list it.
    void CheckConsistency() override;

    // Bits this component wants in its game object's supported-messages mask.
    virtual uint32_t GetSupportedMessages() { return 0; }
    // Told the game object's new supported-messages mask.
    virtual void SupportedMessagesChanged(uint32_t) {}
    // Told that the game object is about to be destroyed.
    virtual void WillDestroyComponent() {}
    // The game object stopped being active in the hierarchy (mode: GameObject::Deactivate's).
    virtual void Deactivate(int) {}

    // Delivers the message to the components of the game object; nothing while detached.
    void SendMessage(const MessageIdentifier& message, const MessagePayload& payload);

private:
    LazyObjectPtr<GameObject> m_GameObject;
};
