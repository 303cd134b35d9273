#pragma once
// The navigation module's one manager: the crowd of the level's mesh, the carving list and the
// lists of enabled agents, obstacles and off-mesh links, driven once per frame.
#include "Runtime/Memory/DynamicArray.h"

class AgentCrowd;
class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;
class NavMeshCarving;
class nvNavMesh;
class nvNavMeshQuery;
class nvHeightQuery;

class NavMeshManager
{
public:
    NavMeshManager();
    virtual ~NavMeshManager();

    // The frame's step with the time manager's delta time.
    virtual void Update();
    void UpdateWithDeltaTime(float deltaTime);

    // Each component keeps its own index (-1 when not listed); removal moves the last one into
    // the hole.
    void EnlistAgent(NavMeshAgent* agent, int& index);
    void DelistAgent(int& index);
    void EnlistObstacle(NavMeshObstacle* obstacle, int& index);
    void DelistObstacle(int& index);
    void EnlistOffMeshLink(OffMeshLink* link, int& index);
    void DelistOffMeshLink(int& index);

    // Null while no usable mesh is loaded.
    nvNavMeshQuery* GetNavMeshQuery() const;
    const nvNavMesh* GetCrowdNavMesh() const;
    AgentCrowd* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }

    void LoadNavMesh(const nvNavMesh* mesh, const nvHeightQuery* heightQuery);
    void UnloadNavMesh();
    void NotifyNavMeshDestroyed(const nvNavMesh* mesh);

    const DynamicArray<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    const DynamicArray<NavMeshObstacle*>& GetObstacles() const { return m_Obstacles; }
    const DynamicArray<OffMeshLink*>& GetLinks() const { return m_Links; }

private:
    struct TraversalRecord
    {
        int agent;
        int slot;
        int linkIndex;
        unsigned userValue;
    };
    void RecordOffMeshTraversals(DynamicArray<TraversalRecord>& records);
    void UpdateCarving();
    void UpdateOffMeshLinks();
    void RestoreOffMeshTraversals(const DynamicArray<TraversalRecord>& records);

    DynamicArray<NavMeshAgent*> m_Agents;
    DynamicArray<NavMeshObstacle*> m_Obstacles;
    DynamicArray<OffMeshLink*> m_Links;
    NavMeshCarving* m_Carving;
    AgentCrowd* m_Crowd;
};

NavMeshManager* GetNavMeshManager();
void InitializeNavMeshManager();
void CleanupNavMeshManager();
