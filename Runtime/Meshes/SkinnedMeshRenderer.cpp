/*
 * Holds a renderer's mesh, bones, blend-shape weights and bounds, and decides when its private
 * vertex buffer must be skinned again. Visibility, the enabled flag and the active state feed
 * UpdateSkinListMembership, which links the renderer into the global list that the skinning pass
 * walks. Render skins on the spot when the buffer is missing, lost or out of date. Bone matrices
 * come from m_Bones or, when that is empty, from an animator bound on demand. The list links nodes
 * embedded in the renderers, so a renderer has to unlink its node before it goes away.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include <cmath>
#include <limits>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexKernels.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/BoundsTransfer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, &SkinnedMeshRenderer::InitializeClass, nullptr, &SkinnedMeshRenderer::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(SkinnedMeshRenderer)

class MaterialPropertyBlock;
namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
SkinnedMeshServices s_Services;
// Circular list with a sentinel; nodes are linked at the front.
SkinListNode s_SkinList;

// An empty list is a sentinel that points at itself. The walks stop on reaching the sentinel, so a
// next that is still null would send them into a null node; functions that may run first call
// this.
void EnsureSkinList()
{
    if (s_SkinList.next == nullptr)
    {
        s_SkinList.next = &s_SkinList;
        s_SkinList.prev = &s_SkinList;
    }
}

void HandleBecameVisible(Object* receiver, int, const MessagePayload&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->BecameVisible();
}

void HandleBecameInvisible(Object* receiver, int, const MessagePayload&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->BecameInvisible();
}

void HandleSkinnedMeshDelete(Object* receiver, int, const MessagePayload&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

void HandleSkinnedMeshModified(Object* receiver, int, const MessagePayload&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshModified();
}

// Only kind 3 drops the binding. The userData is the renderer that BindToAnimator registered, and
// removal needs the same animator, function and userData.
void AnimatorEventCallback(void* userData, Object*, int kind)
{
    if (kind == 3)
        static_cast<SkinnedMeshRenderer*>(userData)->ReleaseAnimatorBinding();
}

bool IsGameObjectActive(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

// Bone matrix scratch: on the stack for up to 31 bones.
class BoneScratch
{
public:
    // A count of 31 still fits the stack array; 32 sizes the heap array. That array starts
    // uninitialized, so a matrix must be written before it is read.
    explicit BoneScratch(int count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStackBones)
        {
            m_Heap.resize_uninitialized(size_t(count));
            m_Data = m_Heap.data();
        }
        else
            m_Data = m_Stack;
    }
    Matrix4x4f* data() { return m_Data; }

private:
    static const int kStackBones = 31;
    Matrix4x4f m_Stack[kStackBones];
    DynamicArray<Matrix4x4f> m_Heap;
    // Points into this object's own array or its heap array, so a scratch must not be copied: the
    // copy would still use the storage of the first.
    Matrix4x4f* m_Data;
};
} // namespace

SkinnedMeshServices& GetSkinnedMeshServices()
{
    return s_Services;
}

// Examples: (0, 2) gives 2, (4, 1) gives 4, (3, 1) gives 1 and (0, 3) gives 4.
int ResolveBonesPerVertex(int quality, int levelBlendWeights)
{
    auto valid = [](int k) { return k == 1 || k == 2 || k == 4; };
    const int level = valid(levelBlendWeights) ? levelBlendWeights : 4;
    return valid(quality) ? quality : level;
}

int GetSkinnedRendererCount()
{
    EnsureSkinList();
    int count = 0;
    for (SkinListNode* n = s_SkinList.next; n != &s_SkinList; n = n->next)
        count++;
    return count;
}

// Walks from the front, so index 0 is the renderer linked last and the cost grows with the index.
// A negative index or one past the end runs through the whole list and returns null.
SkinnedMeshRenderer* GetSkinnedRendererAt(int index)
{
    EnsureSkinList();
    for (SkinListNode* n = s_SkinList.next; n != &s_SkinList; n = n->next, index--)
        if (index == 0)
            return n->owner;
    return nullptr;
}

void ResetSkinnedRendererList()
{
    EnsureSkinList();
    while (s_SkinList.next != &s_SkinList)
    {
        SkinListNode* n = s_SkinList.next;
        s_SkinList.next = n->next;
        // Nulling both links makes IsLinked false, so a renderer destroyed later does not try to
        // unlink itself through neighbours that may be gone.
        n->prev = n->next = nullptr;
    }
    s_SkinList.next = s_SkinList.prev = &s_SkinList;
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode),
      m_CachedMesh(nullptr),
      m_Bones(kMemDynamicArray),
      m_BoneSkeletonIndices(kMemDynamicArray),
      m_BoundAnimator(nullptr),
      m_BlendShapeCount(0),
      m_BlendShapeWeights(label),
      m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_Quality(0),
      m_UpdateWhenOffscreen(false),
      m_DirtyAABB(true),
      m_VisibleForSkinning(false),
      m_SkinnedVBO(nullptr),
      m_CpuSkinBuffer(kMemDynamicArray),
      m_MeshChannels(0),
      m_MeshDataChanged(false),
      m_SkinBeforeDraw(false),
      m_ClothAttachment(nullptr),
      m_GPUSkinningInfo(nullptr),
      m_MeshUserNode(this)
{
    m_SkinListNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The registered callback carries this object as its userData, so it has to come off before
    // the object dies.
    ReleaseAnimatorBinding();
    // Both resources are deleted through the device; when there is none, the pointers are just
    // cleared below.
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        if (m_GPUSkinningInfo != nullptr)
            device->DeleteGPUSkinningInfo(m_GPUSkinningInfo);
        if (m_SkinnedVBO != nullptr)
            device->DeleteVBO(m_SkinnedVBO);
    }
    m_GPUSkinningInfo = nullptr;
    m_SkinnedVBO = nullptr;
    UnlinkFromSkinList();
    m_MeshUserNode.Disconnect();
}

void SkinnedMeshRenderer::InitializeClass()
{
    EnsureSkinList();
    RegisterMessageHandler(kClassID, kOnBecameVisible, &HandleBecameVisible, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnBecameInvisible, &HandleBecameInvisible, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &HandleSkinnedMeshDelete, kClassID_Mesh);
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &HandleSkinnedMeshModified, kMessageArgNone);
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    SetSkinMeshJob(&DeformSkinnedMesh);
    RegisterBlendShapeAnimationBinding();
}

void SkinnedMeshRenderer::CleanupClass()
{
    UnregisterBlendShapeAnimationBinding();
    // Cleared only while it is still this job, so a job that other code has set since stays in
    // place.
    if (GetSkinMeshJob() == &DeformSkinnedMesh)
        SetSkinMeshJob(nullptr);
    ResetSkinnedRendererList();
}

// m_CachedMesh and m_BlendShapeCount are not stored. AwakeAfterLoad derives them from m_Mesh
// through UpdateCachedMesh.
template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    TransferAABB(transfer, m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

void SkinnedMeshRenderer::ResetWithDefaults()
{
    Renderer::ResetWithDefaults();
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // 0 is not a valid bone count, so ResolveBonesPerVertex follows the quality level.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

void SkinnedMeshRenderer::AwakeAfterLoad(AwakeMode mode)
{
    // Created once and kept: a later call finds it set. Without it PrepareSkinMeshInfo takes the
    // CPU path.
    if (m_GPUSkinningInfo == nullptr)
        if (GfxDevice* device = GetGfxDevicePtr())
            m_GPUSkinningInfo = device->CreateGPUSkinningInfo();
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedMesh();
    UpdateSkinListMembership(IsGameObjectActive(*this));
    TransformChanged();
    // Has to follow UpdateCachedMesh, which sets the count. With 3 stored weights and a mesh of 5
    // shapes, two zero weights are added; surplus weights are cut off.
    m_BlendShapeWeights.resize(m_BlendShapeCount, 0.0f);
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    Renderer::Deactivate(mode);
    // Passes false instead of asking the game object, so the node is unlinked whatever the active
    // flag says at this moment.
    UpdateSkinListMembership(false);
    ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

Mesh* SkinnedMeshRenderer::GetMesh()
{
    return m_Mesh;
}

// Drops the raw pointer so that it cannot dangle. Render and PrepareSkinMeshInfo return early on a
// null m_CachedMesh, and the bounds code treats it as a mesh with no bind poses.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    m_CachedMesh = nullptr;
    m_BlendShapeCount = 0;
}

// Brings the raw pointer and what is derived from it in line with m_Mesh. The shape count and the
// animator binding are refreshed even for an unchanged mesh, since its content may differ from the
// last call.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_MeshDataChanged = true;
        m_CachedMesh = mesh;
        BoundsChanged();
        m_TransformDirty = 1;
        // The node has to leave the old mesh's user list before it joins the new one.
        m_MeshUserNode.Disconnect();
        if (mesh != nullptr)
            mesh->GetUserList().AddUser(m_MeshUserNode);
    }
    m_BlendShapeCount = m_CachedMesh != nullptr ? uint32_t(m_CachedMesh->GetBlendShapes().channels.size()) : 0;
    // The skeleton indices were mapped from the bone-name hashes of the mesh at that time; the
    // next request for matrices binds again.
    ReleaseAnimatorBinding();
}

// The sentinel takes the place of a missing neighbour, so the first and last nodes need no special
// case. Calling this on an unlinked node does nothing.
void SkinnedMeshRenderer::UnlinkFromSkinList()
{
    if (!m_SkinListNode.IsLinked())
        return;
    m_SkinListNode.prev->next = m_SkinListNode.next;
    m_SkinListNode.next->prev = m_SkinListNode.prev;
    m_SkinListNode.prev = m_SkinListNode.next = nullptr;
}

// Links the node when the renderer is visible, enabled and active, and unlinks it as soon as one
// of the three fails. Repeated calls are harmless: a linked node keeps its place.
void SkinnedMeshRenderer::UpdateSkinListMembership(bool active)
{
    const bool want = m_VisibleForSkinning && GetEnabled() && active;
    if (want && !m_SkinListNode.IsLinked())
    {
        EnsureSkinList();
        m_SkinListNode.prev = &s_SkinList;
        m_SkinListNode.next = s_SkinList.next;
        // Must run before s_SkinList.next is replaced, because it still has to reach the old front
        // node. In an empty list that is the sentinel itself.
        s_SkinList.next->prev = &m_SkinListNode;
        s_SkinList.next = &m_SkinListNode;
        // The frame's skinning pass skips itself while the list is empty.
        GetIdlePlayerLoopHooks().updateSkinnedMeshes = nullptr;
    }
    else if (!want)
        UnlinkFromSkinList();
}

void SkinnedMeshRenderer::BecameVisible()
{
    m_VisibleForSkinning = true;
    // The transform info of these renderers depends on bones that may have moved while the
    // renderer was out of view. The test on the ID does not need the root bone itself.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        m_TransformDirty = 1;
    UpdateSkinListMembership(IsGameObjectActive(*this));
    // The buffer may hold an old pose. Render sees this flag and skins at once, unless the frame's
    // pass has prepared the renderer first and cleared it.
    m_SkinBeforeDraw = true;
}

void SkinnedMeshRenderer::BecameInvisible()
{
    m_VisibleForSkinning = false;
    UpdateSkinListMembership(IsGameObjectActive(*this));
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    // The bounds of these renderers follow the root bone or the other bones, not just their own
    // transform, so they ask for a scene update here.
    if (GetEnabled() && IsGameObjectActive(*this) && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        SetPendingSceneUpdate(true);
        TransformChanged();
    }
    UpdateSkinListMembership(IsGameObjectActive(*this));
    Renderer::UpdateSceneRegistration();
}

// Gives the space in which m_AABB is kept and from which the drawing matrix is built: the root
// bone or, without one, the renderer's own transform.
Transform* SkinnedMeshRenderer::GetRootBoneOrSelf() const
{
    if (Transform* root = m_RootBone)
        return root;
    return GetRenderTransform();
}

// A negative count empties the list just as 0 does. An empty list means that the animator supplies
// the bones, so only a filled one drops the binding.
void SkinnedMeshRenderer::SetBones(const int32_t* instanceIDs, int count)
{
    m_Bones.resize(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; i++)
        m_Bones[size_t(i)].SetInstanceID(instanceIDs[i]);
    if (count > 0)
        ReleaseAnimatorBinding();
}

// The weight list can be shorter or longer than the mesh's shape count, so the smaller of the two
// is the limit. With 3 weights and 5 shapes, index 4 reads as 0.
float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    const uint32_t size = uint32_t(m_BlendShapeWeights.size());
    return index < (size < m_BlendShapeCount ? size : m_BlendShapeCount) ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    if (index >= m_BlendShapeCount)
    {
        ErrorString(FormatString("Array index (%d) is out of bounds (size=%d)", int(index), int(m_BlendShapeWeights.size())));
        return;
    }
    // The list can lag behind a mesh with more shapes. It grows to the full count here, with zeros
    // for the weights not set so far.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize(m_BlendShapeCount, 0.0f);
    m_BlendShapeWeights[index] = value;
}

// Maps the mesh's bone-name hashes to skeleton indices of an animator found from this game object
// through its parents. On an early return no animator is bound and the indices are empty.
void SkinnedMeshRenderer::BindToAnimator()
{
    ReleaseAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const DynamicArray<uint32_t>& hashes = m_CachedMesh->GetBoneNameHashes();
    // Callers ask for as many matrices as there are bind poses and index the mapped array with
    // that count, so there must be one hash per bind pose.
    if (hashes.size() != m_CachedMesh->GetBindPoses().size())
    {
        ErrorStringObject("Bones do not match bindpose.", m_CachedMesh->GetInstanceID());
        return;
    }
    GameObject* gameObject = GetGameObject();
    IAnimation* animation = s_Services.getAnimation != nullptr ? s_Services.getAnimation() : nullptr;
    m_BoundAnimator = gameObject != nullptr ? FindComponentInParents(*gameObject, kClassID_Animator) : nullptr;
    if (m_BoundAnimator == nullptr || animation == nullptr)
    {
        m_BoundAnimator = nullptr;
        return;
    }
    m_BoneSkeletonIndices.resize(hashes.size());
    // After a failed mapping the animator stays bound but the indices are empty, which is why
    // callers test the indices and not just the pointer.
    if (!animation->MapBonesToSkeleton(*m_BoundAnimator, hashes.data(), int(hashes.size()), m_BoneSkeletonIndices.data()))
        m_BoneSkeletonIndices.clear_dealloc();
    // m_BoundAnimator is a raw pointer; this callback is what clears it when the animator reports
    // kind 3.
    if (EventManager* events = GetEventManagerPtr())
        events->AddEventCallback(m_BoundAnimator, &AnimatorEventCallback, this);
}

void SkinnedMeshRenderer::ReleaseAnimatorBinding()
{
    if (m_BoundAnimator == nullptr)
        return;
    // Must run while m_BoundAnimator is still set, since the callback is looked up by it.
    if (EventManager* events = GetEventManagerPtr())
        events->RemoveEventCallback(m_BoundAnimator, &AnimatorEventCallback, this);
    m_BoneSkeletonIndices.clear_dealloc();
    m_BoundAnimator = nullptr;
}

// Fills out with count world matrices, from the animator's skeleton when m_Bones is empty and the
// mesh has bind poses, otherwise from the m_Bones transforms. A false result means that out must
// not be used.
bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out, int count)
{
    if (m_Bones.empty() && m_CachedMesh != nullptr && !m_CachedMesh->GetBindPoses().empty())
    {
        if (m_BoneSkeletonIndices.empty())
            BindToAnimator();
        if (m_BoneSkeletonIndices.empty())
            return false;
        if (m_BoundAnimator == nullptr)
            BindToAnimator();
        IAnimation* animation = s_Services.getAnimation != nullptr ? s_Services.getAnimation() : nullptr;
        if (m_BoundAnimator == nullptr || animation == nullptr || m_BoneSkeletonIndices.empty())
            return false;
        return animation->GetBoneWorldMatrices(*m_BoundAnimator, m_BoneSkeletonIndices.data(), count, out);
    }
    if (count == 0 || size_t(count) > m_Bones.size())
        return false;
    // Missing bones become identity, and one existing bone is enough for success: {null, T} gives
    // identity, T's matrix and true, while {null, null} gives false.
    bool any = false;
    for (int i = 0; i < count; i++)
    {
        Transform* bone = m_Bones[size_t(i)];
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            any = true;
        }
        else
            out[i].SetIdentity();
    }
    return any;
}

// Transforms each bone's box by its matrix and joins the results. The result is in the space the
// matrices lead to: world space for UpdateTransformInfo, root space for
// CalculateRootLocalSpaceBounds.
bool SkinnedMeshRenderer::CalculateBoundsFromBones(const Matrix4x4f* bones, int count, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || m_CachedMesh->GetHighestBoneIndex() >= count)
        return false;
    const DynamicArray<MinMaxAABB>& perBone = m_CachedMesh->GetPerBoneBounds();
    if (perBone.size() < size_t(count))
        return false;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    for (int i = 0; i < count; i++)
    {
        const MinMaxAABB& box = perBone[size_t(i)];
        // A box with an infinite minimum or maximum of this kind is empty. Transforming it would
        // carry infinities into the joined bounds.
        if ((box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
            (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf))
            continue;
        AABB local;
        local.FromMinMax(box.m_Min, box.m_Max);
        const AABB world = TransformAABBByMatrix(local, bones[i]);
        minimum = Min(minimum, world.GetMin());
        maximum = Max(maximum, world.GetMax());
    }
    out.m_Min = minimum;
    out.m_Max = maximum;
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& out)
{
    const int n = m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindPoses().size()) : 0;
    BoneScratch scratch(n);
    Transform* root = GetRootBoneOrSelf();
    // A mesh without bind poses gives n = 0, for which GetBoneWorldMatrices returns false.
    if (root == nullptr || !GetBoneWorldMatrices(scratch.data(), n))
        return false;
    const Matrix4x4f inverse = root->GetWorldToLocalMatrix();
    // Inverse root times bone takes each matrix from world space to root space, written over the
    // matrix it came from.
    for (int i = 0; i < n; i++)
        MultiplyMatrices4x4(inverse, scratch.data()[i], scratch.data()[i]);
    return CalculateBoundsFromBones(scratch.data(), n, out);
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetRootBoneOrSelf();
    if (root == nullptr)
        return;
    Vector3f p;
    Quaternionf q;
    root->GetPositionAndRotation(p, q);
    Matrix4x4f rootMatrix;
    const int rootType = root->CalculateLocalToWorldMatrix(rootMatrix);
    // No mesh counts as skinned, so the branches for unskinned meshes below can use m_CachedMesh
    // without a null test.
    const bool skinned = m_CachedMesh == nullptr || !m_CachedMesh->GetSkin().empty();
    int type = rootType;
    if (skinned || rootType == 0)
    {
        // Skinning brings the vertices into the root's space without its scale, so the matrix that
        // draws them holds position and rotation only. Adding the scale here would apply it twice.
        m_WorldMatrix.SetTR(p, q);
        m_TransformType = rootType & 4;
        m_InverseScale = 1.0f;
    }
    else
    {
        // A blend-shape-only mesh under a scaled root draws with the full matrix.
        m_WorldMatrix = rootMatrix;
        float s = 1.0f;
        type = ClassifyMatrixScale(m_WorldMatrix, s, 1e-5f);
        m_TransformType = type;
        m_InverseScale = 1.0f / s;
    }
    const int bonesPerVertex = ResolveBonesPerVertex(m_Quality, GetRenderingQualityValues().blendWeights);
    if (bonesPerVertex != 1)
        m_TransformType |= 2;

    // These bounds follow the current pose on every call and leave m_AABB alone. If the bones
    // cannot be had, the stored box below is used.
    if (m_UpdateWhenOffscreen && skinned)
    {
        const int n = m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindPoses().size()) : 0;
        BoneScratch scratch(n);
        MinMaxAABB bounds;
        if (GetBoneWorldMatrices(scratch.data(), n) && CalculateBoundsFromBones(scratch.data(), n, bounds))
        {
            m_WorldAABB.FromMinMax(bounds.m_Min, bounds.m_Max);
            // The bone matrices gave a world-space box, so the local one is found by undoing the
            // position and rotation.
            m_LocalAABB = InverseTransformAABB(m_WorldAABB, p, q);
            return;
        }
    }
    // The box is computed once and then kept. If that fails, the flag stays set and a later call
    // tries again, with a zero box until then.
    if (m_DirtyAABB)
    {
        if (!skinned)
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
        }
        else
        {
            MinMaxAABB bounds;
            if (CalculateRootLocalSpaceBounds(bounds))
            {
                m_AABB.FromMinMax(bounds.m_Min, bounds.m_Max);
                m_DirtyAABB = false;
            }
            else
                m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
    }
    // m_AABB is in the root's own space. With a root scaled by 2, inverseTR times rootMatrix
    // leaves just that scale, so an extent of 1 becomes 2 in m_LocalAABB, while the world box
    // takes the full matrix.
    if (type != 0)
    {
        m_WorldAABB = TransformAABBByMatrix(m_AABB, rootMatrix);
        Matrix4x4f inverseTR, local;
        inverseTR.SetTRInverse(p, q);
        MultiplyMatrices4x4(inverseTR, rootMatrix, local);
        m_LocalAABB = TransformAABBByMatrix(m_AABB, local);
    }
    else
    {
        m_LocalAABB = m_AABB;
        m_WorldAABB = TransformAABBByPositionRotation(m_AABB, p, q);
    }
}

// Draws one subset from the skinned buffer. The channels argument must point to a ChannelAssigns;
// null draws nothing.
void SkinnedMeshRenderer::Render(int subsetIndex, const void* channels)
{
    if (m_CachedMesh == nullptr || channels == nullptr)
        return;
    if (m_CachedMesh->GetSkin().empty() && m_BlendShapeCount == 0)
    {
        ErrorStringObject("SkinnedMeshRenderer requires a mesh with skinning or blendshape information.", GetInstanceID());
        return;
    }
    const ChannelAssigns& assigns = *static_cast<const ChannelAssigns*>(channels);
    uint32_t mask = assigns.GetSourceMap();
    if (m_ClothAttachment != nullptr)
        mask |= 2;
    // Covers a renderer that has just become visible, a changed mesh, and a buffer that was never
    // made or was lost. Otherwise the buffer from the last skinning is drawn as it is.
    if (m_SkinBeforeDraw || m_MeshDataChanged || m_SkinnedVBO == nullptr || m_SkinnedVBO->IsVertexBufferLost(m_MeshChannels))
    {
        // A failed preparation can leave m_SkinnedVBO null, so the draw below must not be reached.
        if (!SkinImmediately(mask))
            return;
    }
    meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
    DrawVBOSubMesh(*m_SkinnedVBO, m_CachedMesh, assigns, subsetIndex);
}
