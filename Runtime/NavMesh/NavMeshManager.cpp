/*
 * Steps the agent crowd on the loaded nav mesh once per frame and tells the listed components when
 * that mesh comes, changes or goes. The frame loop enters through UpdateNavigation, which reaches
 * the one global manager. LoadNavMesh creates or rebinds the crowd and lets agents, obstacles and
 * links join it; UnloadNavMesh takes them out and deletes the crowd, but keeps the lists for the
 * next load. Within a step, carving and link upkeep may replace link refs, so agents crossing a
 * link are recorded before it and given the new refs after it.
 */
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/NavMesh/Core/Crowd.h"
#include "Runtime/NavMesh/Interface/NavigationFrameInterface.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshCarving.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/OffMeshLink.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/PlaceholderModules.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
NavMeshManager* s_Manager = nullptr;

void UpdateNavigation()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

// Appends without looking for duplicates: an item enlisted twice would stand in the list twice,
// and its first index would be lost.
template<class T>
void Enlist(DynamicArray<T*>& list, T* item, int& index)
{
    index = int(list.size());
    list.push_back(item);
}

template<class T>
void Delist(DynamicArray<T*>& list, int& index)
{
    // An index of -1 or past the end means not listed, so a second removal does nothing.
    if (index < 0 || index >= int(list.size()))
        return;
    T* last = list.back();
    // Removal in constant time, at the cost of the order: taking index 0 out of [A, B, C] leaves
    // [C, B] and C's own index becomes 0.
    list[index] = last;
    last->ManagerIndex() = index;
    list.pop_back();
    // Must come last: when the removed item is itself the last one, the line that renumbers the
    // last item has just written its old index back.
    index = -1;
}

// The sampling patterns of avoidance sets 1 to 4: divisions per ring, rings, depth.
const unsigned char kQualityPatterns[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
} // namespace

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}

void InitializeNavMeshManager()
{
    // Class start-up can run again without a clean-up between (a second engine start in one
    // process): the manager of the first stays.
    if (s_Manager == nullptr)
        s_Manager = new NavMeshManager();
    SetNavigationUpdate(&UpdateNavigation);
}

void CleanupNavMeshManager()
{
    // The hook goes before the manager does, so the frame loop has no way into an object being
    // deleted.
    SetNavigationUpdate(nullptr);
    delete s_Manager;
    s_Manager = nullptr;
}

NavMeshManager::NavMeshManager() : m_Carving(nullptr), m_Crowd(nullptr) {}

// The crowd and the carving list are owned here; the listed components are not, and their pointers
// are simply dropped.
NavMeshManager::~NavMeshManager()
{
    delete m_Crowd;
    delete m_Carving;
}

void NavMeshManager::EnlistAgent(NavMeshAgent* agent, int& index) { Enlist(m_Agents, agent, index); }
void NavMeshManager::DelistAgent(int& index) { Delist(m_Agents, index); }
void NavMeshManager::EnlistObstacle(NavMeshObstacle* obstacle, int& index) { Enlist(m_Obstacles, obstacle, index); }
void NavMeshManager::DelistObstacle(int& index) { Delist(m_Obstacles, index); }
void NavMeshManager::EnlistOffMeshLink(OffMeshLink* link, int& index) { Enlist(m_Links, link, index); }
void NavMeshManager::DelistOffMeshLink(int& index) { Delist(m_Links, index); }

nvNavMeshQuery* NavMeshManager::GetNavMeshQuery() const
{
    return m_Crowd != nullptr ? m_Crowd->crowdQuery() : nullptr;
}

const nvNavMesh* NavMeshManager::GetCrowdNavMesh() const
{
    nvNavMeshQuery* query = GetNavMeshQuery();
    return query != nullptr ? query->mesh() : nullptr;
}

void NavMeshManager::Update()
{
    // Without a nav mesh there is no crowd to step: the frame stops calling the step until
    // one loads.
    if (m_Crowd == nullptr)
    {
        // LoadNavMesh sets this hook back to null when it creates a crowd.
        GetIdlePlayerLoopHooks().navigationUpdate = &NavigationModuleUpdate;
        return;
    }
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step runs with 0, which still updates carving and links but
    // leaves the crowd where it is.
    UpdateWithDeltaTime(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void NavMeshManager::UpdateWithDeltaTime(float deltaTime)
{
    if (m_Crowd == nullptr || m_Crowd->crowdQuery() == nullptr)
        return;
    // Records name agents by their place in m_Agents, so nothing between recording and restoring
    // may reorder that list.
    DynamicArray<TraversalRecord> traversals;
    RecordOffMeshTraversals(traversals);
    UpdateCarving();
    UpdateOffMeshLinks();
    RestoreOffMeshTraversals(traversals);

    // A paused frame ends here, after carving and links have caught up with any changes in the
    // scene.
    if (deltaTime == 0.0f)
        return;
    m_Crowd->updateCrowd(deltaTime);
    // Every agent reads the crowd's result before any Transform moves.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        if (m_Agents[i]->GetCrowdHandle() != -1)
            m_Agents[i]->UpdateAfterCrowd();
    for (size_t i = 0; i < m_Agents.size(); ++i)
        if (m_Agents[i]->GetCrowdHandle() != -1)
            m_Agents[i]->WriteBackTransform(deltaTime);
}

// Notes which link each crossing agent is on in a form that outlives the link's ref. A link with
// an index is kept as slot and index, e.g. {agent 2, slot 0, index 3, user value 0}; one without
// is kept by its user value, e.g. {agent 2, slot 0, index -1, user value 1234}. A link with
// neither is left out. Relies on the caller having checked that the crowd has a query.
void NavMeshManager::RecordOffMeshTraversals(DynamicArray<TraversalRecord>& records)
{
    const nvNavMesh* mesh = GetCrowdNavMesh();
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        NavMeshAgent* agent = m_Agents[i];
        if (agent->GetCrowdHandle() == -1)
            continue;
        const NavMeshPolyRef ref = agent->GetTraversedLink();
        if (ref == 0)
            continue;
        const int linkIndex = mesh->offMeshIndexOf(ref);
        uint32_t userValue = 0;
        if (linkIndex == -1 && (NavFailed(mesh->getOffMeshUserValue(ref, &userValue)) || userValue == 0))
            continue;
        records.push_back(TraversalRecord{int(i), int(mesh->slotOfRef(ref)), linkIndex, linkIndex == -1 ? userValue : 0u});
    }
}

void NavMeshManager::UpdateCarving()
{
    // The rest runs only when the carving reports a change; on other frames links and agents keep
    // what they have.
    if (m_Carving == nullptr || !m_Carving->Update())
        return;
    if (NavMeshSettings* settings = GetNavMeshSettings())
        if (nvNavMesh* mesh = settings->GetLoadedNavMesh())
            mesh->resetRuntimeLinks();
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->ResetRuntimeLink();
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->RefreshInCrowd();
}

void NavMeshManager::UpdateOffMeshLinks()
{
    // UpdateLink must not change the list walked here: a refresh keeps the link enlisted while it
    // replaces its runtime link.
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->UpdateLink();
}

void NavMeshManager::RestoreOffMeshTraversals(const DynamicArray<TraversalRecord>& records)
{
    const nvNavMesh* mesh = GetCrowdNavMesh();
    for (size_t i = 0; i < records.size(); ++i)
    {
        const TraversalRecord& record = records[i];
        NavMeshPolyRef ref = 0;
        // The user value is the instance ID that CreateRuntimeLink gave to the mesh, so it leads
        // back to the component, whose runtime ref may be new by now.
        Object* object = record.userValue != 0 ? FindObjectById(int(record.userValue)) : nullptr;
        if (OffMeshLink* link = dynamic_cast<OffMeshLink*>(object))
            ref = link->GetRuntimeLink();
        else
            ref = mesh->offMeshRefAt(record.slot, record.linkIndex);
        // With a ref of 0 there is no link to return to, and the agent's traversed link is not set
        // here.
        if (ref != 0 && record.agent < int(m_Agents.size()))
            m_Agents[record.agent]->SetTraversedLink(ref);
    }
}

void NavMeshManager::LoadNavMesh(const nvNavMesh* mesh, const nvHeightQuery* heightQuery)
{
    // Made before the mesh is checked, so the carving list exists even after a load with null.
    // UnloadNavMesh does not delete it.
    if (m_Carving == nullptr)
        m_Carving = new NavMeshCarving();
    // A mesh with no slots, or whose first tile has no header, counts as no mesh.
    if (mesh == nullptr || mesh->slotCount() == 0 || mesh->tileAt(0)->header == nullptr)
    {
        UnloadNavMesh();
        return;
    }
    const NavMeshTileHeader* header = mesh->tileAt(0)->header;
    if (m_Crowd == nullptr)
    {
        m_Crowd = new AgentCrowd();
        m_Crowd->initCrowd(4, 100);
        GetIdlePlayerLoopHooks().navigationUpdate = nullptr;
    }
    // The second argument scales with the first tile's walkable radius: 0.5 gives 5.0. If binding
    // fails, the crowd is deleted again and the next Update puts the idle hook back.
    if (!m_Crowd->bindNavMesh(mesh, 10.0f * header->walkableRadius))
    {
        UnloadNavMesh();
        return;
    }
    m_Crowd->setHeightQuery(heightQuery);
    // Set 0 stays as it is and serves as the base: sets 1 to 4 copy it and differ only in the
    // pattern. Set 1 gets 5 divisions, 2 rings and depth 1; set 4 gets 7, 3 and 3.
    const AvoidanceQualityParams base = m_Crowd->getAvoidanceQuality(0);
    for (int i = 0; i < 4; ++i)
    {
        AvoidanceQualityParams params = base;
        params.divisions = kQualityPatterns[i][0];
        params.rings = kQualityPatterns[i][1];
        params.depth = kQualityPatterns[i][2];
        m_Crowd->setAvoidanceQuality(i + 1, params);
    }
    // Components join only now that the crowd is bound and configured, since joining needs its
    // query.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->RefreshInCrowd();
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
        m_Obstacles[i]->OnNavMeshLoaded();
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->ResetRuntimeLink();
}

// Components leave while the crowd still exists, because their handles are given back to it. The
// crowd is deleted only after that.
void NavMeshManager::UnloadNavMesh()
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->RemoveFromCrowd();
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
        m_Obstacles[i]->OnNavMeshUnloaded();
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->ClearRuntimeLink();
    delete m_Crowd;
    m_Crowd = nullptr;
}

void NavMeshManager::NotifyNavMeshDestroyed(const nvNavMesh* mesh)
{
    // The null test matters: without a crowd GetCrowdNavMesh is null too, and a null mesh would
    // match it.
    if (mesh != nullptr && mesh == GetCrowdNavMesh())
        UnloadNavMesh();
}
