/*
 * Ties a component's level list to two places that culling reads: an entry in the manager's table,
 * and the group index and level mask on each claimed renderer's scene node. Awake on an active
 * object adds the entry first and then claims the renderers, because the nodes copy the index the
 * table returned. Transform messages refresh the entry in place, while deactivation or destruction
 * releases the renderers and removes the entry. A removal can move another group's entry, so that
 * group's index and nodes are corrected in the same step. Class initialization creates the manager
 * before it installs the culling and quality callbacks that use it.
 */
#include "Runtime/Rendering/LODGroup.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(LODGroup, &LODGroup::InitializeClass, nullptr, &LODGroup::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(LODGroup)

namespace
{
void HandleLODGroupTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    // The payload carries the change mask, which decides how much of the table entry is rebuilt.
    static_cast<LODGroup*>(receiver)->OnTransformChanged(int(payload.data));
}

// Gives null for an object that is not a renderer, when no scene exists, or while the renderer has
// no scene handle. Callers treat that as nothing to update.
SceneNode* NodeOf(Object& object)
{
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(&object);
    RendererScene* scene = GetRendererScenePtr();
    if (renderer == nullptr || scene == nullptr || renderer->GetSceneHandle() == kInvalidSceneHandle)
        return nullptr;
    return &scene->GetNode(renderer->GetSceneHandle());
}

int CalculateLODMasksSeam(SceneCullingParameters& parameters, DynamicArray<uint8_t>& masks, DynamicArray<float>& fades)
{
    return CalculateLODMasksForCull(parameters.position, parameters.fieldOfView, parameters.orthographicSize, parameters.orthographic, masks,
                                    fades);
}

} // namespace

// The function-local static is built on first use, so the hooks can be filled in whatever order
// the classes initialize.
LODGroupRendererHooks& GetLODGroupRendererHooks()
{
    static LODGroupRendererHooks s_Hooks;
    return s_Hooks;
}

// Both arrays are indexed by the group index stored on scene nodes, so they cover the reserved
// entry 0 as well. With no manager the result is 0 and the arrays are left as they were.
int CalculateLODMasksForCull(const Vector3f& position, float fieldOfView, float orthographicSize, bool orthographic,
                             DynamicArray<uint8_t>& masks, DynamicArray<float>& fades)
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (manager == nullptr)
        return 0;
    const int count = manager->GetEntryCount();
    // Leaving the contents uninitialized works because CalculateLODMasks writes a mask and a fade
    // for every entry, hidden groups included.
    masks.resize_uninitialized(size_t(count));
    fades.resize_uninitialized(size_t(count));
    LODParameters parameters;
    parameters.cameraPosition = position;
    parameters.fieldOfView = fieldOfView;
    parameters.orthographicSize = orthographicSize;
    parameters.orthographic = orthographic;
    manager->CalculateLODMasks(parameters, masks.data(), fades.data());
    return count;
}

// An index of -1 means unregistered, so destroying a group that never awoke touches neither the
// table nor a renderer.
LODGroup::LODGroup(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_LocalReferencePoint(0.0f, 0.0f, 0.0f), m_Size(1.0f), m_LODGroupIndex(-1), m_Enabled(true),
      m_ScreenRelativeTransitionHeight(0.0f), m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup()
{
    // Normally gone through Deactivate already; a group destroyed without it must not leave its
    // renderers or the table pointing at it.
    UnregisterFromManager();
}

namespace
{
// The quality level in force sets the manager's bias and maximum level.
void SetLODGroupBiasFromQuality(float bias)
{
    // Without a manager the value is dropped here; InitializeClass applies the quality settings
    // again once the manager exists.
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->lodBias = bias;
}

void SetLODGroupMaximumLevelFromQuality(int level)
{
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->maximumLODLevel = level;
}
} // namespace

// The order matters: the manager must exist and the two quality hooks must be set before
// ApplySettings runs, or the bias and maximum level would not reach the table.
void LODGroup::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleLODGroupTransformChanged, kMessageArgInt);
    CreateLODGroupManager();
    GetRenderingModules().calculateLODMasks = &CalculateLODMasksSeam;
    QualitySettingsHooks& hooks = GetQualitySettingsHooks();
    hooks.setLODBias = &SetLODGroupBiasFromQuality;
    hooks.setMaximumLODLevel = &SetLODGroupMaximumLevelFromQuality;
    // A level applied before the manager existed still counts.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}

// A callback is cleared only if it is still the one installed here, so a replacement set by other
// code survives. Groups that outlive the manager can still unregister, since they test the manager
// pointer for null.
void LODGroup::CleanupClass()
{
    if (GetRenderingModules().calculateLODMasks == &CalculateLODMasksSeam)
        GetRenderingModules().calculateLODMasks = nullptr;
    QualitySettingsHooks& hooks = GetQualitySettingsHooks();
    if (hooks.setLODBias == &SetLODGroupBiasFromQuality)
        hooks.setLODBias = nullptr;
    if (hooks.setMaximumLODLevel == &SetLODGroupMaximumLevelFromQuality)
        hooks.setMaximumLODLevel = nullptr;
    DestroyLODGroupManager();
}

void LODGroup::ResetFields()
{
    Super::ResetFields();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_ScreenRelativeTransitionHeight = 0.0f;
    m_LODs.clear();
}

// The heights are appended, so the list must be empty beforehand; ResetFields leaves it that way.
// Each default level starts with no renderers.
void LODGroup::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Level i is stored as bit i of an 8-bit mask, so a ninth level could not be represented.
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Awake can run again on a registered group. Dropping the old entry first keeps one entry per
    // group and lets renderers be claimed afresh from the current levels.
    UnregisterFromManager();
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        RegisterWithManager();
}

void LODGroup::Deactivate(int operation)
{
    Super::Deactivate(operation);
    UnregisterFromManager();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a transform the local point is used as if it were already in world space.
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// Takes the largest absolute axis, so a mirrored object keeps a positive size: a scale of (-3, 1,
// 2) gives 3.
float LODGroup::GetWorldSpaceScale() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    return std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

// Rewrites the group's existing entry in place. It needs an index of at least 1 and a live
// manager, both of which OnTransformChanged checks first.
void LODGroup::UpdateManagerEntry()
{
    float heights[kMaximumLODLevels];
    // SetLODs stores a list of whatever length it is given, so the count is capped here to stay
    // inside the eight-element array.
    const int count = int(std::min(m_LODs.size(), size_t(kMaximumLODLevels)));
    for (int i = 0; i < count; i++)
        heights[i] = m_LODs[size_t(i)].screenRelativeHeight;
    GetLODGroupManager().UpdateLODGroupParameters(m_LODGroupIndex, this, GetWorldReferencePoint(), m_Size * GetWorldSpaceScale(), heights,
                                                  count, m_ScreenRelativeTransitionHeight);
}

// Expects an unregistered group, since m_LODGroupIndex is overwritten without looking at its old
// value.
void LODGroup::RegisterWithManager()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (manager == nullptr)
        return;
    if (m_Enabled)
    {
        float heights[kMaximumLODLevels];
        const int count = int(std::min(m_LODs.size(), size_t(kMaximumLODLevels)));
        for (int i = 0; i < count; i++)
            heights[i] = m_LODs[size_t(i)].screenRelativeHeight;
        m_LODGroupIndex = manager->AddLODGroup(this, GetWorldReferencePoint(), m_Size * GetWorldSpaceScale(), heights, count,
                                               m_ScreenRelativeTransitionHeight);
    }
    else
        m_LODGroupIndex = 0; // no entry: every claimed renderer is hidden
    // Must follow the index assignment, because each claimed node copies m_LODGroupIndex.
    RegisterCachedRenderers();
}

// Index -1 has nothing to undo, 0 has only claimed renderers, and 1 or more also has a table
// entry. Calling it twice is harmless.
void LODGroup::UnregisterFromManager()
{
    if (m_LODGroupIndex == -1)
        return;
    ClearCachedRenderers();
    // The table fills the gap with its last entry. With entries 0 to 4, removing 2 moves the group
    // at 4 into slot 2 and returns it, so it must be told its new index. Removing the last entry
    // returns null.
    if (m_LODGroupIndex >= 1)
        if (LODGroupManager* manager = GetLODGroupManagerPtr())
            if (void* moved = manager->RemoveLODGroup(m_LODGroupIndex))
                static_cast<LODGroup*>(moved)->SetLODGroupIndex(m_LODGroupIndex);
    m_LODGroupIndex = -1;
}

void LODGroup::RegisterCachedRenderers()
{
    const LODGroupRendererHooks& hooks = GetLODGroupRendererHooks();
    // Without both hooks ownership can be neither tested nor recorded, so no renderer is claimed.
    if (hooks.getGroup == nullptr || hooks.setGroup == nullptr)
        return;
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; i++)
    {
        // A renderer may appear in several levels. In levels 0 and 2 it is claimed with mask 1,
        // then extended to 1 | 4 = 5.
        const uint32_t bit = 1u << i;
        for (const LODRenderer& reference : m_LODs[i].renderers)
        {
            Object* object = PPtrBase::Resolve(reference.renderer.GetInstanceID());
            if (object == nullptr || dynamic_cast<BaseRenderer*>(object) == nullptr)
                continue;
            LODGroup* owner = hooks.getGroup(*object);
            if (owner == nullptr)
            {
                hooks.setGroup(*object, this);
                m_CachedRenderers.push_back(object);
                // A renderer without a scene node is still claimed and cached;
                // GetLODGroupIndexAndMask can work out the same two values from the level lists.
                if (SceneNode* node = NodeOf(*object))
                {
                    node->lodGroupIndex = uint32_t(m_LODGroupIndex);
                    node->lodMask = bit;
                }
            }
            else if (owner != this)
            {
                // The group that claimed the renderer first keeps it, and this group leaves its
                // node alone.
                WarningStringObject(FormatString("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", object->GetName(),
                                                 GetName(), owner->GetName()),
                                    object->GetInstanceID());
            }
            else if (SceneNode* node = NodeOf(*object))
                node->lodMask |= bit;
        }
    }
}

// Walks the cached list rather than m_LODs, so renderers are released even if the levels were
// edited after registration. The list holds raw pointers, so a renderer must leave it through
// RemoveFromCachedRenderers before it is destroyed.
void LODGroup::ClearCachedRenderers()
{
    const LODGroupRendererHooks& hooks = GetLODGroupRendererHooks();
    for (Object* object : m_CachedRenderers)
    {
        if (hooks.setGroup != nullptr)
            hooks.setGroup(*object, nullptr);
        if (SceneNode* node = NodeOf(*object))
        {
            node->lodGroupIndex = 0;
            node->lodMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

// Called when another group's removal has moved this group's entry. The nodes must change along
// with the member, or culling would read another group's mask.
void LODGroup::SetLODGroupIndex(int index)
{
    m_LODGroupIndex = index;
    for (Object* object : m_CachedRenderers)
        if (SceneNode* node = NodeOf(*object))
            node->lodGroupIndex = uint32_t(index);
}

// Reads the level lists, not the cached claims, so the mask does not depend on registration. An
// unregistered group's index of -1 comes out as 0xFFFFFFFF.
void LODGroup::GetLODGroupIndexAndMask(const Object* renderer, uint32_t* index, uint32_t* mask) const
{
    const int id = renderer != nullptr ? renderer->GetInstanceID() : 0;
    uint32_t bits = 0;
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; i++)
        for (const LODRenderer& reference : m_LODs[i].renderers)
            if (reference.renderer.GetInstanceID() == id)
                bits |= 1u << i;
    *mask = bits;
    *index = uint32_t(m_LODGroupIndex);
}

void LODGroup::RemoveFromCachedRenderers(Object& renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); i++)
        if (m_CachedRenderers[i] == &renderer)
        {
            // Fills the gap with the last element, so order is not kept. The renderer's group
            // pointer and scene node are not touched here.
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.resize_uninitialized(m_CachedRenderers.size() - 1);
            return;
        }
}

void LODGroup::OnTransformChanged(int changeMask)
{
    // Index 0 and -1 have no table entry to refresh.
    if (m_LODGroupIndex < 1 || GetLODGroupManagerPtr() == nullptr)
        return;
    // Switch distances are world size divided by screen height, so a scale change alters them all.
    // Moving or rotating only shifts the reference point, which is a cheaper update.
    if ((changeMask & kScaleChanged) != 0)
        UpdateManagerEntry();
    else
        GetLODGroupManager().UpdateWorldReferencePoint(m_LODGroupIndex, GetWorldReferencePoint());
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The type tree needs the vector as a named parent with three children, while a data transfer
    // visits the same three floats directly. A remapping transfer skips them.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("m_LocalReferencePoint", "Vector3f", &m_LocalReferencePoint, 0x200000);
        transfer.Transfer(m_LocalReferencePoint.x, "x");
        transfer.Transfer(m_LocalReferencePoint.y, "y");
        transfer.Transfer(m_LocalReferencePoint.z, "z");
        transfer.EndField();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_LocalReferencePoint.x, "x");
        transfer.Transfer(m_LocalReferencePoint.y, "y");
        transfer.Transfer(m_LocalReferencePoint.z, "z");
    }
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(LODGroup)
