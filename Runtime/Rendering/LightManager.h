#pragma once
// The light manager: every light that is enabled on an active game object, in the order the
// lights were added, as a circular doubly linked list through each light's list node. Made by
// the render settings' class initialisation, destroyed by its clean-up.

// The part of a light the manager links; unlinked nodes have null pointers.
struct LightListNode
{
    LightListNode* previous = nullptr;
    LightListNode* next = nullptr;

    bool IsInList() const { return next != nullptr; }
};

class LightManager
{
public:
    LightManager();
    // Every light still listed is unlinked, so none keeps pointers into a dead manager.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Appends the light; a light already listed moves to the end.
    void AddLight(LightListNode& light);
    void RemoveLight(LightListNode& light);

    // Iteration in list order: for (n = First(); n != End(); n = n->next).
    LightListNode* First() const { return m_Head.next; }
    const LightListNode* End() const { return &m_Head; }
    int GetLightCount() const;

private:
    LightListNode m_Head;
};

void CreateLightManager();
void DestroyLightManager();
// Null outside the render settings' class lifetime.
LightManager* GetLightManagerPtr();
LightManager& GetLightManager();
