#pragma once
// SkinnedMeshRenderer draws a mesh deformed by bones and blend shapes from a private vertex
// buffer that the skinning pass rewrites once per frame (CPU jobs or the device's GPU
// skinning). Bones come from m_Bones, or from the nearest animator's skeleton when that list
// is empty. Only visible, enabled, active renderers sit in the list the pass walks.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Meshes/Renderer.h"

class Mesh;
class Transform;
class Component;
class VBO;
class IAnimation;
class GPUSkinningInfo;
struct SkinMeshInfo;
struct SkeletonPoseSkinJob;

// Flags of PrepareSkinning.
enum SkinFlags
{
    kSkinWriteCpuBuffer = 0x2,
    kSkinRootTranslationOnly = 0x4,
    kSkinAllowGpuSkinning = 0x8,
};

// What the renderer asks of modules above the mesh area. Null entries: no such module.
struct SkinnedMeshServices
{
    IAnimation* (*getAnimation)() = nullptr;
    // Overrides the player setting that allows GPU skinning (tests). Null: the setting, off
    // without player settings.
    bool (*gpuSkinningEnabled)() = nullptr;
};
SkinnedMeshServices& GetSkinnedMeshServices();

class SkinnedMeshRenderer;
// A link of the list of renderers the skinning pass visits.
struct SkinListNode
{
    SkinListNode* prev = nullptr;
    SkinListNode* next = nullptr;
    SkinnedMeshRenderer* owner = nullptr;
    bool IsLinked() const { return prev != nullptr; }
};

class SkinnedMeshRenderer : public Renderer
{
    REGISTER_CLASS(SkinnedMeshRenderer, Renderer, kClassID_SkinnedMeshRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    SkinnedMeshRenderer(MemLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetWithDefaults() override;
    void Deactivate(int mode) override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const void* channels) override;

    void BecameVisible();
    void BecameInvisible();
    void OnMeshModified() { m_MeshDataChanged = true; }
    void OnMeshDeleted();

    void SetMesh(PPtr<Mesh> mesh);
    Mesh* GetMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Transform* GetRootBoneOrSelf() const;
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    void SetBones(const int32_t* instanceIDs, int count);
    const DynamicArray<PPtr<Transform>>& GetBones() const { return m_Bones; }
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float value);
    uint32_t GetBlendShapeCount() const { return m_BlendShapeCount; }
    const DynamicArray<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    void SetUpdateWhenOffscreen(bool update) { m_UpdateWhenOffscreen = update; }
    void SetClothAttachment(void* cloth) { m_ClothAttachment = cloth; }
    void* GetClothAttachment() const { return m_ClothAttachment; }

    void UpdateCachedMesh();
    void UpdateSkinListMembership(bool active);
    bool IsInSkinList() const { return m_SkinListNode.IsLinked(); }
    void BindToAnimator();
    void ReleaseAnimatorBinding();
    Component* GetBoundAnimator() const { return m_BoundAnimator; }
    bool GetBoneWorldMatrices(Matrix4x4f* out, int count);
    bool CalculateBoundsFromBones(const Matrix4x4f* bones, int count, MinMaxAABB& out);
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& out);

    // The skinning pass (SkinningPass.cpp).
    bool PrepareSkinning(uint32_t channels, int flags, SkinMeshInfo& info, SkeletonPoseSkinJob* job);
    void Skin(SkinMeshInfo& info, bool last, uint32_t fence, int flags);
    bool SkinImmediately(uint32_t channels);
    void PassVerticesToCloth(const SkinMeshInfo& info);
    VBO* GetSkinnedVBO() const { return m_SkinnedVBO; }
    uint32_t GetMeshChannels() const { return m_MeshChannels; }
    // CPU mode: stream 0 dynamic, rewritten through a mapped stream each frame.
    bool IsSkinnedVBOInCpuMode() const;
    GPUSkinningInfo* GetGPUSkinningInfo() const { return m_GPUSkinningInfo; }
    const DynamicArray<uint8_t>& GetCpuSkinBuffer() const { return m_CpuSkinBuffer; }
    bool GetSkinBeforeDraw() const { return m_SkinBeforeDraw; }

private:
    bool PrepareSkinMeshInfo(uint32_t channels, int flags, SkinMeshInfo& info, SkeletonPoseSkinJob* job);
    bool PrepareSkinnedVBO(bool skin, bool blend, bool gpu);
    void UnlinkFromSkinList();

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh;
    DynamicArray<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    DynamicArray<uint16_t> m_BoneSkeletonIndices;
    Component* m_BoundAnimator;
    uint32_t m_BlendShapeCount;
    DynamicArray<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_DirtyAABB;
    bool m_VisibleForSkinning;
    VBO* m_SkinnedVBO;
    DynamicArray<uint8_t> m_CpuSkinBuffer;
    uint32_t m_MeshChannels;
    bool m_MeshDataChanged;
    bool m_SkinBeforeDraw;
    void* m_ClothAttachment;
    GPUSkinningInfo* m_GPUSkinningInfo;
    UserListNode m_MeshUserNode;
    SkinListNode m_SkinListNode;

    friend int GetSkinnedRendererCount();
};

// Bones per vertex for a renderer's m_Quality and the quality level's value: 0 follows the
// level; anything but 1, 2 and 4 falls back to the level's value, and a level value other
// than 1, 2 and 4 to 4.
int ResolveBonesPerVertex(int quality, int levelBlendWeights);

// The list of renderers the pass visits, front to back.
int GetSkinnedRendererCount();
SkinnedMeshRenderer* GetSkinnedRendererAt(int index);
void ResetSkinnedRendererList();

// The pass: the frame pass (GPU allowed) or the cloth pass (into the CPU buffers, then to the
// cloth). outList, when given, receives the renderers that were skinned.
void UpdateAllSkinnedMeshes(bool framePass, DynamicArray<SkinnedMeshRenderer*>* outList);
void CopyClothSkinBuffersToVBOs(const DynamicArray<SkinnedMeshRenderer*>& renderers);
// One record's CPU work (blend shapes, then skinning); the device's skinning job.
void DeformSkinnedMesh(SkinMeshInfo& info);
// The player loop's skinning step: the frame pass.
void UpdateSkinnedMeshesOfTheFrame();
