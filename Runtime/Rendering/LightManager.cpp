/*
 * Links lights into a ring closed by a head node that is no light, so adding and unlinking need no
 * empty-list case. The single manager is a static pointer that CreateLightManager must set before
 * GetLightManager dereferences it; a second create keeps the existing manager.
 */
#include "Runtime/Rendering/LightManager.h"

namespace
{
LightManager* s_LightManager = nullptr;

void UnlinkLightNode(LightListNode& node)
{
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}
} // namespace

LightManager::LightManager()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

LightManager::~LightManager()
{
    // Each unlink moves m_Head.next on, so the loop ends when the head points at itself again.
    while (m_Head.next != &m_Head)
        UnlinkLightNode(*m_Head.next);
}

void LightManager::AddLight(LightListNode& light)
{
    if (light.IsInList())
        UnlinkLightNode(light);
    light.previous = m_Head.previous;
    light.next = &m_Head;
    m_Head.previous->next = &light;
    m_Head.previous = &light;
}

void LightManager::RemoveLight(LightListNode& light)
{
    if (light.IsInList())
        UnlinkLightNode(light);
}

int LightManager::GetLightCount() const
{
    int count = 0;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        count++;
    return count;
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = new LightManager();
}

void DestroyLightManager()
{
    delete s_LightManager;
    s_LightManager = nullptr;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager;
}

LightManager& GetLightManager()
{
    return *s_LightManager;
}
