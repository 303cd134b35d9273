/*
 * Draws a terrain's trees as meshes near the camera and as flat billboards farther out. The
 * billboards are textured from an atlas that a hidden orthographic camera renders from the tree
 * meshes, and it is refreshed when the view direction changes. TreeRenderer keeps the instances in
 * a binary tree of nodes split on x or z. Each Render call walks it to sort trees into whole-leaf
 * billboard batches, single billboards and mesh instances, updates the atlas, issues the
 * billboards and refreshes the mesh renderers' shader properties. CollectMeshRenderers then hands
 * out the mesh instances chosen by that Render. Per-instance arrays run parallel to the database's
 * instance list, so changes to that list have to be followed by OnTreeInserted or RebuildAll.
 */
#include "Runtime/Terrain/TreeRenderer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Player/PlayerQueries.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const int kTreeRuntimeHideFlags = 13;
const int kBillboardMeshHideFlags = 4;
const float kTreePi = 3.14159265f;
// Quads of one billboard mesh: a mesh holds at most 65535 vertices, which 16-bit indices reach.
const int kMaxBillboardQuads = 16383;

// Indexed by the result of ViewZone. Each entry points from the leaf's box towards the camera, so
// index 2 (camera beyond max x and beyond max z) is (1, 0, 1). Index 4, the box's own footprint,
// has no direction. The order must match the column and row numbering in ViewZone.
const Vector3f kZoneDirections[9] = {Vector3f(-1, 0, 1), Vector3f(0, 0, 1), Vector3f(1, 0, 1),  Vector3f(-1, 0, 0), Vector3f(0, 0, 0),
                                     Vector3f(1, 0, 0),  Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

bool RenderTexturesAvailable()
{
    return GetGraphicsCaps().hasRenderToTexture;
}

// The caller owns the mesh and must delete it; the result is null when the object can't be
// created.
Mesh* NewTreeRuntimeMesh(const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemDefault, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetFields();
    mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    mesh->SetHideFlags(kBillboardMeshHideFlags);
    mesh->SetName(name);
    return mesh;
}

// Like the mesh helper, returns null on failure and leaves ownership to the caller. Size, formats
// and mip settings are made before AwakeAfterLoad, so that call sees the final values.
RenderTexture* CreateImposterTexture(int width, int height, bool mipMaps)
{
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemDefault, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->ResetFields();
    texture->SetHideFlags(kTreeRuntimeHideFlags);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(kRTFormatARGB32);
    // Whole tree meshes are rendered into this texture, so it needs a depth buffer to sort their
    // faces.
    texture->SetDepthFormat(kDepthFormat16);
    texture->SetMipMap(mipMaps);
    texture->SetMipMapBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return texture;
}

// Height is ignored, so a camera high above a tree counts as close to it. The result is 0 inside
// the footprint. For a box from 0 to 10 on both axes, the point x = 13, z = -4 gives dx = 3, dz =
// 4 and a result of 25.
float SquaredHorizontalDistance(const Vector3f& point, const AABB& box)
{
    const Vector3f lo = box.GetMin(), hi = box.GetMax();
    const float dx = point.x < lo.x ? lo.x - point.x : (point.x > hi.x ? point.x - hi.x : 0.0f);
    const float dz = point.z < lo.z ? lo.z - point.z : (point.z > hi.z ? point.z - hi.z : 0.0f);
    return dx * dx + dz * dz;
}

// Expects c in 0..1 and eases both ends: 0.25 gives 0.156, 0.5 gives 0.5 and 0.75 gives 0.844.
// Callers clamp first, because outside that range the cubic leaves 0..1.
float SmoothStepTerm(float c)
{
    return 3.0f * c * c - 2.0f * c * c * c;
}

// The standard sRGB decoding curve, with its linear piece near black. Used for colour channels,
// not for alpha.
float SrgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

struct BillboardVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
    Vector2f uv2;
};
} // namespace

// ---- TreeCullNode ----------------------------------------------------------------------------

TreeCullNode::~TreeCullNode()
{
    DeleteBatchMesh();
}

// Resets the pointer as well, so that later null and instance ID tests see no mesh. It leaves
// batchState alone: callers that keep the node have to set it to 0 or build a new mesh.
void TreeCullNode::DeleteBatchMesh()
{
    DeleteObject(static_cast<Mesh*>(batchMesh));
    batchMesh = PPtr<Mesh>();
}

// ---- TreeImposterAtlas -----------------------------------------------------------------------

int TreeImposterAtlas::ComputeRectangles(const std::vector<float>& aspects, std::vector<Rectf>& rectangles)
{
    // A non-finite aspect (a mesh with zero-size bounds) counts as 1.
    auto slot = [](float aspect) { return 256.0f * (std::isfinite(aspect) ? std::min(aspect, 1.0f) : 1.0f); };
    float sum = 0.0f;
    for (float aspect : aspects)
        sum += slot(aspect) + 1.0f;
    // The cap keeps the float-to-int conversion in range, and the doubling loop below from
    // overflowing, when there are very many prototypes.
    const int n = int(std::min(sum + 0.5f, 1e9f));
    int P = 1;
    while (P < n)
        P *= 2;
    // Picks the nearer power of two, with ties going up. Aspects 1 and 0.5 give 257 + 129 = 386,
    // which lies 130 above 256 and 126 below 512, so 512 is taken. A single aspect of 0.5 gives
    // 129 and so 128.
    int width = n - P / 2 < P - n ? P / 2 : P;
    width = std::max(1, std::min(width, kMaximumWidth));
    const float texel = 1.0f / float(width);
    rectangles.clear();
    float offset = 0.0f;
    for (float aspect : aspects)
    {
        // The sum holds one extra unit per prototype, so the slots together stay slightly under
        // the full width.
        const float l = sum > 0.0f ? slot(aspect) / sum : 0.0f;
        // Each rectangle is inset by one texel on its left and right, so filtering at the edge of
        // one tree doesn't pick up its neighbour.
        rectangles.push_back(Rectf(offset + texel, 0.0f, l - 2.0f * texel, 1.0f));
        offset += l;
    }
    return width;
}

// Brings an angle in radians into the range from -pi to pi, so that differences across the full
// turn come out small: 6.2 becomes about -0.083.
float TreeImposterAtlas::WrapAngle(float a)
{
    const float twoPi = 2.0f * kTreePi;
    float wrapped = a - std::floor(a / twoPi) * twoPi;
    if (wrapped > kTreePi)
        wrapped -= twoPi;
    return wrapped;
}

// The infinite last angles can't pass the stillness test, so the first NeedsRendering call asks
// for a render. Without render texture support the atlas stays empty and UpdateImposters does
// nothing. If the camera can't be made, the textures still exist but nothing is drawn into them.
TreeImposterAtlas::TreeImposterAtlas(TreeDatabase* database)
    : m_Database(database), m_Supported(false), m_LastPitch(std::numeric_limits<float>::infinity()),
      m_LastYaw(std::numeric_limits<float>::infinity()), m_HighQualityActive(true), m_StillFrames(0), m_Width(0),
      m_CameraToWorld(Matrix4x4f::identity)
{
    if (!RenderTexturesAvailable() || database == nullptr)
        return;
    m_Supported = true;
    std::vector<float> aspects;
    for (const TreePrototypeData* data : database->GetPrototypeData())
        aspects.push_back(data->aspectRatio);
    m_Width = ComputeRectangles(aspects, m_Rectangles);
    m_LowQuality = PPtr<RenderTexture>(CreateImposterTexture(m_Width, kTextureHeight, false));
    m_HighQuality = PPtr<RenderTexture>(CreateImposterTexture(m_Width, kTextureHeight, true));

    GameObject* gameObject = CreateGameObjectWithComponents("Imposter Camera", true, kTreeRuntimeHideFlags, "Transform", "Camera", nullptr);
    if (gameObject == nullptr)
        return;
    m_CameraObject = PPtr<GameObject>(gameObject);
    Camera* camera = static_cast<Camera*>(gameObject->FindComponentExact(kClassID_Camera));
    if (camera == nullptr)
        return;
    camera->SetTargetTexture(GetCurrentTexture());
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.2f, 0.0f));
    camera->SetOrthographic(true);
    // Culling mask 0 and the disabled state keep the scene out of this camera.
    // RenderPrototypeImposter draws the tree meshes by hand instead.
    camera->SetCullingMask(0);
    camera->SetEnabled(false);
}

// The camera object goes first, since its camera still targets one of the two textures.
TreeImposterAtlas::~TreeImposterAtlas()
{
    if (GameObject* gameObject = m_CameraObject)
        DestroyObjectChecked(gameObject);
    DeleteObject(static_cast<RenderTexture*>(m_LowQuality));
    DeleteObject(static_cast<RenderTexture*>(m_HighQuality));
}

Camera* TreeImposterAtlas::GetCamera() const
{
    // The component is looked up through the object pointer on each call instead of being cached,
    // so callers have to handle null once the object is gone.
    GameObject* gameObject = m_CameraObject;
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentExact(kClassID_Camera)) : nullptr;
}

RenderTexture* TreeImposterAtlas::GetCurrentTexture() const
{
    return m_HighQualityActive ? static_cast<RenderTexture*>(m_HighQuality) : static_cast<RenderTexture*>(m_LowQuality);
}

// Switches which texture is current and retargets the camera to it. The billboard material is not
// touched here; the caller learns of the change through the switched result and rebinds it.
void TreeImposterAtlas::Activate(bool highQuality)
{
    m_HighQualityActive = highQuality;
    if (Camera* camera = GetCamera())
        camera->SetTargetTexture(GetCurrentTexture());
}

// Decides whether the atlas must be drawn again and which texture takes it. While the view turns,
// the low quality texture is used. Once 16 calls in a row have found it still, the next call
// switches to the mip-mapped one and renders that once. The switched flag tells the caller that
// the material needs the other texture.
bool TreeImposterAtlas::NeedsRendering(float pitch, float yaw, bool& switched)
{
    switched = false;
    if (m_StillFrames >= 16 && !m_HighQualityActive)
    {
        Activate(true);
        switched = true;
    }
    // After a switch, or when the texture has no contents yet, the stillness test is skipped and a
    // render is forced.
    RenderTexture* current = GetCurrentTexture();
    if (!switched && current != nullptr && current->IsCreated())
    {
        // A tenth of a degree in radians. The angles are compared with those of the last render,
        // not of the last frame, so a slow turn adds up until it passes the limit.
        const float limit = 0.0017453292f;
        const bool still = std::isfinite(m_LastPitch) && std::fabs(WrapAngle(pitch - m_LastPitch)) < limit && std::isfinite(m_LastYaw) &&
                           std::fabs(WrapAngle(yaw - m_LastYaw)) < limit;
        if (still)
        {
            ++m_StillFrames;
            return false;
        }
        m_StillFrames = 0;
        if (m_HighQualityActive)
        {
            Activate(false);
            switched = true;
        }
    }
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    return true;
}

// Returns true when the current texture changed, not when something was drawn. A redraw into the
// same texture returns false because the material already points to it.
bool TreeImposterAtlas::UpdateImposters(Camera& camera)
{
    if (!m_Supported)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    const Transform* transform = camera.GetGameObject() != nullptr ? camera.GetGameObject()->GetTransform() : nullptr;
    const Vector3f euler = QuaternionToEuler(transform != nullptr ? transform->GetRotation() : Quaternionf::identity);
    bool switched = false;
    if (!NeedsRendering(euler.x, euler.y, switched))
        return false;
    Camera* imposter = GetCamera();
    if (imposter == nullptr)
        return switched;
    Transform* imposterTransform = imposter->GetGameObject()->GetTransform();
    // Roll is dropped, so the trees stay upright in the atlas however the viewing camera is
    // tilted.
    imposterTransform->SetLocalRotation(EulerToQuaternion(Vector3f(euler.x, euler.y, 0.0f)));
    // Taken before RenderPrototypeImposter moves the camera for each tree. SetBillboardProperties
    // reads the three axis columns alone, and those moves leave them unchanged.
    m_CameraToWorld = imposter->GetCameraToWorldMatrix();

    CameraManager& cameras = GetCameraManager();
    Camera* previous = cameras.GetCurrentCamera();
    imposter->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // Has to be set again on each update because RenderPrototypeImposter leaves the flags at 4.
    // The viewport is reset for the same reason, so the clear covers the whole atlas and not the
    // last tree's slot.
    imposter->SetClearFlags(2);
    cameras.SetCurrentCamera(imposter);
    imposter->SetupRender(kRenderFlagSetRenderTarget);
    imposter->ClearTarget(false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    const std::vector<TreePrototypeData*>& prototypes = m_Database->GetPrototypeData();
    for (size_t i = 0; i < prototypes.size() && i < m_Rectangles.size(); ++i)
        RenderPrototypeImposter(*imposter, m_Rectangles[i], *prototypes[i]);
    // Gives the device back to the camera that was current before. Without this, later drawing
    // would go on landing in the atlas.
    cameras.SetCurrentCamera(previous);
    if (previous != nullptr)
        previous->SetupRender(kRenderFlagSetRenderTarget);
    else
        RenderTexture::SetActive(nullptr, 0, -1, 0);
    return switched;
}

// Frames one tree at the origin, at scale 1, inside its own atlas slot. Instance scale is applied
// later to the billboard, so one picture serves all instances of a prototype.
void TreeImposterAtlas::RenderPrototypeImposter(Camera& imposter, const Rectf& rectangle, const TreePrototypeData& data)
{
    Mesh* mesh = data.mesh;
    if (data.billboardMaterials.empty() || mesh == nullptr)
        return;
    Transform* transform = imposter.GetGameObject()->GetTransform();
    const float H = data.treeHeight, T = data.treeTop, Wd = data.treeWidth;
    // Aims at the middle of the tree's height and steps back along the view direction. With H =
    // 10, T = 9 and Wd = 4 the target is y = 4 and the distance 28, which keeps the whole tree in
    // front of the camera at any pitch. The projection is orthographic, so distance doesn't change
    // the size.
    transform->SetPosition(Vector3f(0, T - H * 0.5f, 0) - transform->TransformDirection(Vector3f(0, 0, 1)) * (2.0f * (H + Wd)));
    imposter.SetClearFlags(4);
    imposter.SetNormalizedViewportRect(rectangle);
    // The same clamp as in ComputeRectangles, so that the view's shape matches the slot it is
    // drawn into.
    imposter.SetAspect(std::isfinite(data.aspectRatio) ? std::min(data.aspectRatio, 1.0f) : 1.0f);
    // The orthographic size is half the view height. The larger of height and width is used, so
    // wide trees fit as well; FillBillboardMesh pads its quads by the same rule.
    imposter.SetOrthographicSize(std::max(H, Wd) * 0.5f);
    imposter.SetupRender(kRenderFlagSetRenderTarget);
    for (size_t i = 0; i < data.billboardMaterials.size(); ++i)
    {
        Material* material = data.billboardMaterials[i];
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        // Material i draws submesh i, so materials beyond the mesh's submeshes are skipped.
        if (shader == nullptr || shader->GetParsedForm() == nullptr || int(i) >= mesh->GetSubMeshCount())
            continue;
        const Tintforge::ParsedShader& parsed = *shader->GetParsedForm();
        if (parsed.GetSubShaderCount() == 0)
            continue;
        const int passes = parsed.GetActiveSubShader().GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
            if (const ChannelAssigns* channels = material->SetPass(pass))
                DrawMeshNow(*channels, mesh, Vector3f(0, 0, 0), Quaternionf::identity, int(i));
    }
}

// Turns the pitch of the last render into two shader terms, so it must run after UpdateImposters
// in a frame. t1 is 0 for a level view and grows to 1 when looking straight up or down.
void TreeImposterAtlas::ComputeViewAngleTerms(float& t1, float& t2) const
{
    float a = m_LastPitch * 0.5f / kTreePi * 360.0f;
    // Euler pitch may arrive in 0..360, where looking slightly up reads as 350. This turns it into
    // -10.
    if (a > 90.0f)
        a -= 360.0f;
    t1 = 1.0f - std::cos(a / 360.0f * 2.0f * kTreePi);
    float b = 0.0f;
    // t2 rises smoothly between 40 and 90 degrees of pitch: 65 degrees gives (65 - 40) / 50 = 0.5
    // and so 0.5. The floor of 0.1 applies to flatter views.
    if (!(std::fabs(a) < 40.0f))
        b = SmoothStepTerm(std::clamp((std::fabs(a) - 40.0f) / 50.0f, 0.0f, 1.0f));
    t2 = std::max(b, 0.1f);
}

// ---- TreeRenderer ----------------------------------------------------------------------------

TreeRenderer::TreeRenderer(TreeDatabase* database, const Vector3f& position, int lightmapIndex)
    : m_Database(nullptr), m_TerrainSize(0, 0, 0), m_Position(position), m_TreeDistanceSquared(0), m_CrossFadeLength(0), m_FadeEndSquared(0),
      m_LightmapIndex(lightmapIndex), m_SingleBillboardMesh(nullptr), m_ColorSpace(GetActiveColorSpace()), m_RendererMemory(8192, kMemTerrain),
      m_CameraPosition(0, 0, 0)
{
    if (database == nullptr)
        return;
    bool anyMaterials = false;
    for (const TreePrototypeData* data : database->GetPrototypeData())
        anyMaterials = anyMaterials || !data->meshMaterials.empty();
    if (!anyMaterials)
        return;
    m_Database = database;
    m_TerrainSize = database->GetOwner() != nullptr ? database->GetOwner()->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    m_Atlas = std::make_unique<TreeImposterAtlas>(database);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/TerrainEngine/BillboardTree")) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        shader = mapper != nullptr ? mapper->FindShader(EngineString("Diffuse")) : nullptr;
    }
    Material* material = shader != nullptr ? Material::CreateMaterial(*shader, kTreeRuntimeHideFlags) : nullptr;
    m_BillboardMaterial = PPtr<Material>(material);
    static const int mainTex = FastPropertyName().Init("_MainTex");
    if (material != nullptr && material->HasProperty(mainTex))
        material->SetTexture(mainTex, m_Atlas->GetCurrentTexture());
    if (!database->GetInstances().empty() && !database->GetPrototypes().empty())
    {
        BuildCullingTree();
        for (size_t i = 0; i < database->GetInstances().size(); ++i)
            CreateInstanceRenderers(int(i));
    }
}

// Batches are dropped while the nodes that m_Batches points to still exist, so this has to come
// before m_Root is reset.
TreeRenderer::~TreeRenderer()
{
    DropBillboardBatches();
    DeleteObject(static_cast<Material*>(m_BillboardMaterial));
    DestroyInstanceRenderers();
    m_Root.reset();
    m_Atlas.reset();
}

// Instance positions are stored as fractions of the terrain size: x = 0.25 on a terrain 2000 wide
// lies 500 from m_Position.
Vector3f TreeRenderer::InstanceWorldPosition(const TreeInstance& tree) const
{
    return Vector3f(tree.position.x * m_TerrainSize.x, tree.position.y * m_TerrainSize.y, tree.position.z * m_TerrainSize.z) + m_Position;
}

// Scales the mesh bounds about the tree's foot. With p.y = 10, a height scale of 2 and bounds from
// 0 to 6, the result runs from 10 to 22. The min and max at the end keep the box valid for
// negative scales. An index outside the prototypes gives an empty box at the tree's position.
AABB TreeRenderer::InstanceWorldBounds(const TreeInstance& tree) const
{
    const Vector3f p = InstanceWorldPosition(tree);
    const std::vector<TreePrototypeData*>& data = m_Database->GetPrototypeData();
    if (tree.index < 0 || size_t(tree.index) >= data.size())
        return AABB(p, Vector3f(0, 0, 0));
    const AABB& mesh = data[size_t(tree.index)]->meshBounds;
    const Vector3f c = mesh.GetCenter(), e = mesh.GetExtent();
    const float ws = tree.widthScale, hs = tree.heightScale;
    const Vector3f lo(p.x + ws * (c.x - e.x), p.y + hs * (c.y - e.y), p.z + ws * (c.z - e.z));
    const Vector3f hi(p.x + ws * (c.x + e.x), p.y + hs * (c.y + e.y), p.z + ws * (c.z + e.z));
    return MinMaxAABB(Vector3f(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)),
                      Vector3f(std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)))
        .ToAABB();
}

// Rebuilds a node's box and its sorted, duplicate-free prototype list from its own instances.
// Meant for leaves, or for nodes about to be split: an inner node has no instances, and calling
// this on it would reset its box to zero.
void TreeRenderer::RecomputeNodeData(TreeCullNode& node)
{
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    node.prototypes.clear();
    bool first = true;
    MinMaxAABB box;
    for (int i : node.instances)
    {
        const AABB b = InstanceWorldBounds(instances[size_t(i)]);
        box = first ? MinMaxAABB(b) : CombineMinMaxAABB(box, MinMaxAABB(b));
        first = false;
        node.prototypes.push_back(instances[size_t(i)].index);
    }
    node.bounds = first ? AABB::zero : box.ToAABB();
    std::sort(node.prototypes.begin(), node.prototypes.end());
    node.prototypes.erase(std::unique(node.prototypes.begin(), node.prototypes.end()), node.prototypes.end());
}

// Destroys the old nodes, so callers must empty m_Batches first or it would keep dangling
// pointers.
void TreeRenderer::BuildCullingTree()
{
    m_Root.reset();
    if (m_Database == nullptr || m_Database->GetInstances().empty())
        return;
    m_Root = std::make_unique<TreeCullNode>();
    for (size_t i = 0; i < m_Database->GetInstances().size(); ++i)
        m_Root->instances.push_back(int(i));
    SplitNode(*m_Root);
}

// Splits recursively until a node holds at most kLeafSize trees. Inner nodes keep their bounds,
// which CullNode tests, but hand their instances over to the children.
void TreeRenderer::SplitNode(TreeCullNode& node)
{
    RecomputeNodeData(node);
    if (int(node.instances.size()) <= kLeafSize)
        return;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    // The split uses tree positions and not bounds, so one very wide tree can't pull the plane
    // away from where the trees stand.
    MinMaxAABB positions(InstanceWorldPosition(instances[size_t(node.instances[0])]), InstanceWorldPosition(instances[size_t(node.instances[0])]));
    for (int i : node.instances)
    {
        const Vector3f p = InstanceWorldPosition(instances[size_t(i)]);
        positions = CombineMinMaxAABB(positions, MinMaxAABB(p, p));
    }
    const Vector3f extent = positions.GetExtent(), centre = positions.GetCenter();
    // Trees stacked on one spot can't be separated by a vertical plane, so the node stays a leaf
    // above kLeafSize instead of recursing forever.
    if (extent.x < 0.000001f && extent.z < 0.000001f)
        return;
    node.normal = extent.x > extent.z ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    // The plane passes through the middle of the longer axis. For x from 100 to 300 the distance
    // is -200: a tree at 250 gives 50 and goes left, and one exactly at 200 gives 0 and goes
    // right.
    node.distance = -Dot(node.normal, centre);
    std::vector<int> left, right;
    for (int i : node.instances)
        (node.distance + Dot(node.normal, InstanceWorldPosition(instances[size_t(i)])) > 0.0f ? left : right).push_back(i);
    // With both halves filled, each child is smaller than its parent, which guarantees that the
    // recursion ends.
    if (left.empty() || right.empty())
        return;
    node.left = std::make_unique<TreeCullNode>();
    node.right = std::make_unique<TreeCullNode>();
    node.left->instances.swap(left);
    node.right->instances.swap(right);
    node.instances.clear();
    node.prototypes.clear();
    SplitNode(*node.left);
    SplitNode(*node.right);
}

// Adds one tree without rebuilding, widening the boxes on the way down. Returns false when the
// leaf is full, and the caller must then rebuild the whole tree, because the instance was not
// stored.
bool TreeRenderer::InsertIntoCullingTree(TreeCullNode& node, int instance)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const AABB b = InstanceWorldBounds(tree);
    node.bounds = CombineMinMaxAABB(MinMaxAABB(node.bounds), MinMaxAABB(b)).ToAABB();
    // Must use the same test as SplitNode, since CullNode derives its far-to-near order from left
    // being the positive side.
    if (!node.IsLeaf())
        return InsertIntoCullingTree(node.distance + Dot(node.normal, InstanceWorldPosition(tree)) > 0.0f ? *node.left : *node.right, instance);
    node.sortedZone = -1;
    // The leaf's billboard mesh lacks the new tree, so it is thrown away. State 0 makes
    // UseLeafBillboardBatch build it anew, even though the leaf may still be listed in m_Batches.
    if (node.batchMesh.GetInstanceID() != 0)
    {
        node.DeleteBatchMesh();
        node.batchState = 0;
    }
    // Leaves may grow to twice the size at which SplitNode stops, so a run of insertions doesn't
    // rebuild the tree each time.
    if (int(node.instances.size()) >= 2 * kLeafSize)
        return false;
    node.instances.push_back(instance);
    RecomputeNodeData(node);
    return true;
}

// Makes one renderer for each submesh that has a material. Must be called once per instance in
// index order, because the entry's place in m_InstanceRanges is the instance index.
void TreeRenderer::CreateInstanceRenderers(int instance)
{
    // Pushed before the early returns, so that instances without a mesh or with a bad index still
    // take their place. A first value of -1 marks them as having no renderers.
    m_InstanceRanges.push_back(std::make_pair(-1, 0));
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const std::vector<TreePrototypeData*>& prototypes = m_Database->GetPrototypeData();
    if (tree.index < 0 || size_t(tree.index) >= prototypes.size())
        return;
    const TreePrototypeData& data = *prototypes[size_t(tree.index)];
    Mesh* mesh = data.mesh;
    if (mesh == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTranslate(InstanceWorldPosition(tree));
    Vector3f centre = data.meshBounds.GetCenter(), extent = data.meshBounds.GetExtent();
    const float ws = tree.widthScale, hs = tree.heightScale;
    // Raises the centre so that the bottom of the box stays where it is while the height is
    // scaled. Centre 3 and extent 3 at scale 2 become centre 6 and extent 6, so the box still
    // starts at 0. The matrix holds the translation alone; the scale reaches the shader through
    // _Scale in Render.
    centre.y += (hs - 1.0f) * extent.y;
    extent = Vector3f(extent.x * ws, extent.y * hs, extent.z * ws);
    const AABB local(centre, extent);
    const int count = std::min(int(data.meshMaterials.size()), mesh->GetSubMeshCount());
    m_InstanceRanges.back() = std::make_pair(int(m_InstanceRenderers.size()), count);
    for (int j = 0; j < count; ++j)
    {
        void* memory = m_RendererMemory.Allocate(sizeof(TreeMeshIntermediateRenderer), alignof(TreeMeshIntermediateRenderer));
        // The renderer lives in pool memory, so it must not be deleted in the usual way.
        // DestroyInstanceRenderers calls its destructor and then frees the pool as a whole.
        TreeMeshIntermediateRenderer* renderer = new (memory) TreeMeshIntermediateRenderer();
        renderer->Initialize(matrix, mesh, local, data.meshMaterials[size_t(j)], 0, false, false, j);
        // Renderers, property inputs, scene nodes and bounds grow together, so one index from the
        // range is valid in all four.
        m_InstanceRenderers.push_back(renderer);
        m_PropertyInputs.push_back(MeshPropertyInputs());
        SceneNode node = {};
        node.renderer = renderer;
        node.layer = 0;
        node.occlusionSlot = -1;
        m_SceneNodes.push_back(node);
        m_RendererBounds.push_back(AABB(local.GetCenter() + InstanceWorldPosition(tree), local.GetExtent()));
    }
}

// Clears the renderers and their inputs but not the scene nodes, which still point to the freed
// renderers. RebuildAll empties those, together with the bounds and ranges, right after.
void TreeRenderer::DestroyInstanceRenderers()
{
    for (TreeMeshIntermediateRenderer* renderer : m_InstanceRenderers)
        renderer->~TreeMeshIntermediateRenderer();
    m_InstanceRenderers.clear();
    m_PropertyInputs.clear();
    m_RendererMemory.Clear(true);
}

// Needed after any change to the instances other than one tree added at the end. It also resets
// the cached property inputs, so new colours and scales reach the shaders.
void TreeRenderer::RebuildAll()
{
    if (m_Database == nullptr)
        return;
    m_Batches.clear();
    BuildCullingTree();
    DestroyInstanceRenderers();
    m_SceneNodes.clear();
    m_RendererBounds.clear();
    m_InstanceRanges.clear();
    m_MeshInstances.clear();
    for (size_t i = 0; i < m_Database->GetInstances().size(); ++i)
        CreateInstanceRenderers(int(i));
}

// Expects exactly one new tree at the end of the instance list. Its index must equal the current
// number of ranges, or later lookups by instance would hit the wrong renderers.
void TreeRenderer::OnTreeInserted()
{
    if (m_Database == nullptr || m_Database->GetInstances().empty())
        return;
    const int added = int(m_Database->GetInstances().size()) - 1;
    if (m_Root == nullptr || !InsertIntoCullingTree(*m_Root, added))
    {
        // A failed insert leaves widened boxes behind, which the rebuild replaces. The batch list
        // goes first because its nodes are about to be destroyed.
        m_Batches.clear();
        BuildCullingTree();
    }
    CreateInstanceRenderers(added);
}

// Throws away all billboard meshes but keeps the culling tree. Used when something baked into
// their vertices, such as atlas rectangles or colours, no longer holds.
void TreeRenderer::DropBillboardBatches()
{
    for (TreeCullNode* node : m_Batches)
        if (node->batchState != 0)
        {
            node->DeleteBatchMesh();
            node->batchState = 0;
        }
    m_Batches.clear();
    DeleteObject(m_SingleBillboardMesh);
    m_SingleBillboardMesh = nullptr;
}

// Appends one scene node and one box per submesh, in matching order, for the trees that the last
// Render drew as meshes. It must follow Render, which also sets each node's layer.
void TreeRenderer::CollectMeshRenderers(DynamicArray<SceneNode>& nodes, DynamicArray<AABB>& bounds) const
{
    for (int i : m_MeshInstances)
    {
        const std::pair<int, int>& range = m_InstanceRanges[size_t(i)];
        if (range.first == -1 || range.second <= 0)
            continue;
        for (int k = range.first; k < range.first + range.second; ++k)
        {
            nodes.push_back(m_SceneNodes[size_t(k)]);
            bounds.push_back(m_RendererBounds[size_t(k)]);
        }
    }
}

// Numbers the nine regions around the box as seen from above: the column adds 0 to 2 with growing
// x, the row 0, 3 or 6 with falling z. For a box from 0 to 10 on both axes, a camera at x = 20, z
// = 15 is in column 2, row 0, so zone 2.
int TreeRenderer::ViewZone(const AABB& bounds, float x, float z)
{
    const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
    const int column = x > c.x + e.x ? 2 : (x > c.x - e.x ? 1 : 0);
    const int row = z > c.z + e.z ? 0 : (z > c.z - e.z ? 3 : 6);
    return column + row;
}

// Sorts trees into the frame's three lists. A leaf wholly beyond the fade range becomes one batch,
// while a nearer leaf is resolved tree by tree. Render must have set the distances and the camera
// position first.
void TreeRenderer::CullNode(TreeCullNode& node, const Plane* planes)
{
    const float d2 = SquaredHorizontalDistance(m_CameraPosition, node.bounds);
    if (d2 > m_TreeDistanceSquared)
        return;
    if (!node.IsLeaf())
    {
        // The left child lies on the positive side of the plane. The child across from the camera
        // is visited first, so batches are listed, and later drawn, from far to near.
        if (node.distance + Dot(node.normal, m_CameraPosition) > 0.0f)
        {
            CullNode(*node.right, planes);
            CullNode(*node.left, planes);
        }
        else
        {
            CullNode(*node.left, planes);
            CullNode(*node.right, planes);
        }
        return;
    }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    if (d2 <= m_FadeEndSquared)
    {
        for (int i : node.instances)
        {
            TreeInstance& tree = instances[size_t(i)];
            const Vector3f p = InstanceWorldPosition(tree);
            const float dx = p.x - m_CameraPosition.x, dz = p.z - m_CameraPosition.z;
            const float sq = dx * dx + dz * dz;
            // Kept in the database's instance for the sorting and fading later in the same Render.
            // It is a squared distance, and it is refreshed only for leaves that reach this point.
            tree.temporaryDistance = sq;
            if (sq >= m_TreeDistanceSquared)
                continue;
            if (sq >= m_FadeEndSquared)
            {
                // Billboards outside the view are dropped here. Mesh trees are kept without this
                // test, and their boxes are passed on by CollectMeshRenderers.
                if (IntersectAABBFrustum(InstanceWorldBounds(tree), planes))
                    m_SingleBillboards.push_back(i);
            }
            else
                m_MeshInstances.push_back(i);
        }
        return;
    }
    if (!IntersectAABBFrustum(node.bounds, planes))
        return;
    node.currentZone = ViewZone(node.bounds, m_CameraPosition.x, m_CameraPosition.z);
    UseLeafBillboardBatch(node);
}

// Writes two triangles per quad in the given order, which decides the drawing order without moving
// vertices. Quad 2 gives 8, 9, 10 and 10, 9, 11. Quad numbers must stay below kMaxBillboardQuads,
// or the 16-bit values would wrap.
void TreeRenderer::WriteBillboardIndices(Mesh& mesh, const std::vector<int>& order, int quadCount) const
{
    std::vector<uint16_t> indices;
    indices.reserve(size_t(quadCount) * 6);
    for (int q : order)
    {
        const uint16_t b = uint16_t(4 * q);
        indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)});
    }
    mesh.SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, 0, kSubMeshIndices16Bit | kSubMeshWholeVertexRange);
}

// Fills four vertices per listed tree, up to kMaxBillboardQuads. All four sit at the tree's
// position, so the quad has no area until the shader spreads it using the sizes in the two uv
// sets. Without indices, the caller must write them before the mesh is drawn.
void TreeRenderer::FillBillboardMesh(Mesh& mesh, const std::vector<int>& list, bool withIndices) const
{
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<TreePrototypeData*>& data = m_Database->GetPrototypeData();
    const std::vector<Rectf>* rectangles = m_Atlas != nullptr ? &m_Atlas->GetRectangles() : nullptr;
    const bool linear = GetActiveColorSpace() == 1;
    const size_t quads = std::min(list.size(), size_t(kMaxBillboardQuads));
    std::vector<Vector3f> positions(quads * 4);
    std::vector<ColorRGBA32> colors(quads * 4);
    std::vector<Vector2f> uvs(quads * 4), uvs2(quads * 4);
    MinMaxAABB box;
    for (size_t k = 0; k < quads; ++k)
    {
        const TreeInstance& tree = instances[size_t(list[k])];
        const TreePrototypeData& prototype = *data[size_t(tree.index)];
        const Rectf rect = rectangles != nullptr && size_t(tree.index) < rectangles->size() ? (*rectangles)[size_t(tree.index)] : Rectf(0, 0, 1, 1);
        const float H = prototype.treeHeight, T = prototype.treeTop, Wd = prototype.treeWidth;
        const float ws = tree.widthScale, hs = tree.heightScale;
        // m pads a tree that is wider than tall, to match the square view its picture was taken
        // with. H = 4, T = 4 and Wd = 6 give m = 1, so at scale 1 the quad runs from -1 to 5,
        // which is 6 high and centred on the tree's middle.
        const float S = ws * std::max(H, Wd), K = Wd * ws, m = (std::max(H, Wd) - H) * 0.5f;
        const Vector3f p = InstanceWorldPosition(tree);
        ColorRGBA c(tree.color.r / 255.0f * (tree.lightmapColor.r / 255.0f), tree.color.g / 255.0f * (tree.lightmapColor.g / 255.0f),
                    tree.color.b / 255.0f * (tree.lightmapColor.b / 255.0f), tree.color.a / 255.0f * (tree.lightmapColor.a / 255.0f));
        // The colour is decoded once here and baked into the mesh, which is why Render drops the
        // batches when the colour space changes. A value of 0.5 becomes about 0.21.
        if (linear)
            c = ColorRGBA(SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b), c.a);
        const ColorRGBA32 color = ColorRGBA32::FromColorRGBA(c);
        const Vector2f uv[4] = {Vector2f(rect.x, -S / 2), Vector2f(rect.x + rect.width, -S / 2), Vector2f(rect.x, S / 2),
                                Vector2f(rect.x + rect.width, S / 2)};
        const Vector2f uv2[4] = {Vector2f(-K / 2, -hs * (H - T + m)), Vector2f(K / 2, -hs * (H - T + m)), Vector2f(-K / 2, hs * (T + m)),
                                 Vector2f(K / 2, hs * (T + m))};
        for (int v = 0; v < 4; ++v)
        {
            positions[k * 4 + size_t(v)] = p;
            colors[k * 4 + size_t(v)] = color;
            uvs[k * 4 + size_t(v)] = uv[v];
            uvs2[k * 4 + size_t(v)] = uv2[v];
        }
        // The box is worked out by hand because the vertices themselves are single points, and
        // bounds taken from them would cut the trees off at the view's edges.
        const AABB tb(Vector3f(p.x, p.y + hs * (T - H * 0.5f), p.z), Vector3f(K / 2, hs * H * 0.5f, K / 2));
        box = k == 0 ? MinMaxAABB(tb) : CombineMinMaxAABB(box, MinMaxAABB(tb));
    }
    mesh.Clear(false);
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetColors32(colors.data(), uint32_t(colors.size()));
    mesh.SetUv(0, uvs.data(), uint32_t(uvs.size()));
    mesh.SetUv(1, uvs2.data(), uint32_t(uvs2.size()));
    if (withIndices)
    {
        std::vector<int> order(quads);
        for (size_t k = 0; k < quads; ++k)
            order[k] = int(k);
        WriteBillboardIndices(mesh, order, int(quads));
    }
    mesh.SetBounds(quads > 0 ? box.ToAABB() : AABB::zero);
}

// Draws a whole leaf with one mesh that is kept as long as the leaf stays in use from one Render
// to the next. The vertices are built once, and the indices are rewritten when the camera moves to
// another zone around the box.
void TreeRenderer::UseLeafBillboardBatch(TreeCullNode& leaf)
{
    Mesh* mesh = leaf.batchMesh;
    if (leaf.batchState == 0 || mesh == nullptr)
    {
        leaf.DeleteBatchMesh();
        mesh = NewTreeRuntimeMesh("tree billboard");
        if (mesh == nullptr)
            return;
        leaf.batchMesh = PPtr<Mesh>(mesh);
        FillBillboardMesh(*mesh, leaf.instances, false);
        // No zone has the number -1, so the test below can't return early and the new mesh gets
        // its indices.
        leaf.sortedZone = -1;
    }
    // batchState is 0 without a mesh, 1 when used by this Render, and -1 while Render waits to see
    // whether the leaf is used again.
    leaf.batchState = 1;
    m_Batches.push_back(&leaf);
    if (leaf.sortedZone == leaf.currentZone)
        return;
    leaf.sortedZone = leaf.currentZone;
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const int quads = std::min(int(leaf.instances.size()), kMaxBillboardQuads);
    std::vector<int> order(static_cast<size_t>(quads));
    for (int k = 0; k < quads; ++k)
        order[size_t(k)] = k;
    // Zone 4 has a zero direction, which gives every tree the same key, so the list order is kept.
    if (leaf.currentZone != 4)
    {
        const Vector3f direction = kZoneDirections[leaf.currentZone];
        std::vector<std::pair<float, int>> keyed(static_cast<size_t>(quads));
        for (int k = 0; k < quads; ++k)
            keyed[size_t(k)] = std::make_pair(Dot(direction, instances[size_t(leaf.instances[size_t(k)])].position), k);
        // Directions point towards the camera, so rising values run from the farthest tree to the
        // nearest, as blending needs. The order is exact for the zone's direction and approximate
        // for the camera's real position.
        std::sort(keyed.begin(), keyed.end());
        for (int k = 0; k < quads; ++k)
            order[size_t(k)] = keyed[size_t(k)].second;
    }
    WriteBillboardIndices(*mesh, order, quads);
}

// Collects the values shared by all billboards of this camera. It reads the angles and matrix of
// the last imposter render, so that quads face the way their pictures were taken.
void TreeRenderer::SetBillboardProperties(Camera& camera)
{
    if (m_Atlas == nullptr || !m_Atlas->IsSupported())
        return;
    static const int right = FastPropertyName().Init("_TreeBillboardCameraRight");
    static const int up = FastPropertyName().Init("_TreeBillboardCameraUp");
    static const int front = FastPropertyName().Init("_TreeBillboardCameraFront");
    static const int position = FastPropertyName().Init("_TreeBillboardCameraPos");
    static const int distances = FastPropertyName().Init("_TreeBillboardDistances");
    float t1 = 0, t2 = 0;
    m_Atlas->ComputeViewAngleTerms(t1, t2);
    const Matrix4x4f& m = m_Atlas->GetCameraToWorld();
    const Vector3f p = camera.GetPosition();
    m_BillboardProperties.Clear();
    m_BillboardProperties.AddPropertyVector(right, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0));
    m_BillboardProperties.AddPropertyVector(up, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), t2));
    m_BillboardProperties.AddPropertyVector(front, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0));
    m_BillboardProperties.AddPropertyVector(position, Vector4f(p.x, p.y, p.z, t1));
    m_BillboardProperties.AddPropertyVector(distances, Vector4f(m_TreeDistanceSquared, 0, 0, 0));
}

// The vertices are already in world space, hence the identity matrix. The shared properties are
// assigned to each renderer's own block.
void TreeRenderer::DrawBillboardMesh(Mesh& mesh, int layer, Camera& camera)
{
    MeshIntermediateRenderer* renderer = DrawMeshIntermediate(Matrix4x4f::identity, &mesh, m_BillboardMaterial, layer, true, true, 0, &camera);
    if (renderer == nullptr)
        return;
    renderer->GetPropertyBlock() = m_BillboardProperties;
    renderer->UsePropertyBlock();
}

// The order of the steps matters: distances and the camera position before culling, culling before
// the distance sort, and lights and atlas before the billboard properties. Does nothing until a
// culling tree exists.
void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, int, int layer, float billboardDistance, float treeDistance,
                          float crossFadeLength)
{
    if (m_Root == nullptr || m_Database == nullptr)
        return;
    const bool supported = RenderTexturesAvailable();
    static const int mainTex = FastPropertyName().Init("_MainTex");
    Material* billboardMaterial = m_BillboardMaterial;
    // Support for render textures can change while running. The new atlas may have other
    // rectangles, so meshes with the old ones baked in are dropped.
    if (m_Atlas == nullptr || supported != m_Atlas->IsSupported())
    {
        DropBillboardBatches();
        m_Atlas = std::make_unique<TreeImposterAtlas>(m_Database);
        if (billboardMaterial != nullptr && billboardMaterial->HasProperty(mainTex))
            billboardMaterial->SetTexture(mainTex, m_Atlas->GetCurrentTexture());
    }
    float a = billboardDistance, b = treeDistance, f = 0.0f;
    if (supported)
    {
        // The fade has to end within the tree distance. A billboard distance of 50, a tree
        // distance of 60 and a fade of 20 give f = 10 and a fade end of 60.
        a = std::min(a, b);
        f = crossFadeLength < 0.0f ? 0.0f : std::min(crossFadeLength, b - a);
    }
    else
        b = a;
    m_TreeDistanceSquared = b * b;
    m_CrossFadeLength = f;
    const float fadeEnd = a + f;
    m_FadeEndSquared = fadeEnd * fadeEnd;

    m_CameraPosition = camera.GetPosition();
    Transform* cameraTransform = camera.GetGameObject() != nullptr ? camera.GetGameObject()->GetTransform() : nullptr;
    const Vector3f forward = cameraTransform != nullptr ? cameraTransform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);

    if (GetActiveColorSpace() != m_ColorSpace)
    {
        m_ColorSpace = GetActiveColorSpace();
        DropBillboardBatches();
    }
    // First half of a mark and sweep: batches of the previous Render are marked -1, and CullNode
    // sets those it uses again to 1. The loop after it frees the meshes still marked, so only
    // leaves in use keep a mesh.
    for (TreeCullNode* node : m_Batches)
        if (node->batchState == 1)
            node->batchState = -1;
    std::vector<TreeCullNode*> previous;
    previous.swap(m_Batches);
    m_MeshInstances.clear();
    m_SingleBillboards.clear();
    CullNode(*m_Root, planes);
    for (TreeCullNode* node : previous)
        if (node->batchState == -1)
        {
            node->DeleteBatchMesh();
            node->batchState = 0;
        }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    // Far to near, so that nearer billboards blend over those behind them.
    std::sort(m_SingleBillboards.begin(), m_SingleBillboards.end(),
              [&instances](int l, int r) { return instances[size_t(l)].temporaryDistance > instances[size_t(r)].temporaryDistance; });

    // Tree lights on the global properties.
    static const char* const kDirections[4] = {"_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1", "_TerrainTreeLightDirections2",
                                               "_TerrainTreeLightDirections3"};
    static const char* const kColors[4] = {"_TerrainTreeLightColors0", "_TerrainTreeLightColors1", "_TerrainTreeLightColors2",
                                           "_TerrainTreeLightColors3"};
    static const int directionNames[4] = {FastPropertyName().Init(kDirections[0]), FastPropertyName().Init(kDirections[1]),
                                          FastPropertyName().Init(kDirections[2]), FastPropertyName().Init(kDirections[3])};
    static const int colorNames[4] = {FastPropertyName().Init(kColors[0]), FastPropertyName().Init(kColors[1]), FastPropertyName().Init(kColors[2]),
                                      FastPropertyName().Init(kColors[3])};
    Tintforge::PropertySheet& globals = Tintforge::GetGlobalPropertySheet();
    for (int i = 0; i < 4; ++i)
    {
        if (i < int(lights.size()) && lights[size_t(i)] != nullptr)
        {
            Light& light = *lights[size_t(i)];
            Transform* lightTransform = light.GetGameObject() != nullptr ? light.GetGameObject()->GetTransform() : nullptr;
            const Vector3f d = lightTransform != nullptr ? RotateVectorByQuat(lightTransform->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
            // Negated, so the vector points from the tree towards the light.
            globals.SetVector(directionNames[i], Vector4f(-d.x, -d.y, -d.z, 0));
            const ColorRGBA c = light.GetFinalColor();
            globals.SetVector(colorNames[i], Vector4f(c.r, c.g, c.b, c.a));
        }
        else
            globals.SetVector(colorNames[i], Vector4f(0, 0, 0, 0));
    }
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();

    // UpdateImposters stands before the material tests so that the atlas is refreshed even when
    // there is no billboard material. The texture is bound again only after a switch between the
    // two qualities.
    if (supported && m_Atlas->UpdateImposters(camera) && billboardMaterial != nullptr && billboardMaterial->HasProperty(mainTex))
        billboardMaterial->SetTexture(mainTex, m_Atlas->GetCurrentTexture());
    SetBillboardProperties(camera);
    for (TreeCullNode* node : m_Batches)
        if (Mesh* mesh = node->batchMesh)
            DrawBillboardMesh(*mesh, layer, camera);
    if (supported && !m_SingleBillboards.empty())
    {
        if (m_SingleBillboardMesh == nullptr)
        {
            m_SingleBillboardMesh = NewTreeRuntimeMesh("tree billboard");
            if (m_SingleBillboardMesh != nullptr)
                m_SingleBillboardMesh->MarkDynamic();
        }
        // More than one mesh's worth of quads is drawn in turns of one mesh each.
        for (size_t first = 0; m_SingleBillboardMesh != nullptr && first < m_SingleBillboards.size(); first += kMaxBillboardQuads)
        {
            // With 20000 trees the first turn takes 0 to 16382 and the second the remaining 3617.
            // The list is already sorted, so the turns also run from far to near.
            const size_t last = std::min(m_SingleBillboards.size(), first + size_t(kMaxBillboardQuads));
            Mesh* mesh = m_SingleBillboardMesh;
            if (first > 0)
            {
                // The earlier part is drawn already: its own one-frame mesh keeps the data.
                mesh = NewTreeRuntimeMesh("tree billboard");
                if (mesh == nullptr)
                    break;
                DestroyObjectDelayed(mesh, 0.0f);
            }
            FillBillboardMesh(*mesh, std::vector<int>(m_SingleBillboards.begin() + std::ptrdiff_t(first), m_SingleBillboards.begin() + std::ptrdiff_t(last)),
                              true);
            DrawBillboardMesh(*mesh, layer, camera);
        }
    }

    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    // Stays 1 without an atlas. Otherwise it is the second view angle term, between 0.1 and 1.
    float t1 = 0, squash = 1.0f;
    if (supported)
        m_Atlas->ComputeViewAngleTerms(t1, squash);
    // Written as a negated "less than" so that a NaN distance is removed too: in CullNode it fails
    // both range tests and lands in the mesh list.
    m_MeshInstances.erase(std::remove_if(m_MeshInstances.begin(), m_MeshInstances.end(),
                                         [&](int i) { return !(instances[size_t(i)].temporaryDistance < m_FadeEndSquared); }),
                          m_MeshInstances.end());

    static const int bendTree = FastPropertyName().Init("_TerrainEngineBendTree");
    static const int colorName = FastPropertyName().Init("_Color");
    static const int cutoff = FastPropertyName().Init("_Cutoff");
    static const int scale = FastPropertyName().Init("_Scale");
    static const int squashNormal = FastPropertyName().Init("_SquashPlaneNormal");
    static const int squashAmount = FastPropertyName().Init("_SquashAmount");
    static const int windName = FastPropertyName().Init("_Wind");
    const std::vector<TreePrototypeData*>& prototypes = m_Database->GetPrototypeData();
    for (int i : m_MeshInstances)
    {
        const std::pair<int, int>& range = m_InstanceRanges[size_t(i)];
        const TreeInstance& tree = instances[size_t(i)];
        if (range.first == -1 || range.second == 0)
            continue;
        const TreePrototypeData& data = *prototypes[size_t(tree.index)];
        Mesh* mesh = data.mesh;
        if (mesh == nullptr)
            continue;
        // B is 1 for a full mesh and falls to 0 at the fade end. With a fade end of 70 and a
        // length of 20, a tree at 60 gets 0.5 and one at 65 gets 0.156. It also scales the wind,
        // so a tree comes to rest before its still billboard takes over.
        float B = 1.0f;
        if (std::fabs(m_CrossFadeLength) >= 0.000001f)
            B = SmoothStepTerm(std::clamp((fadeEnd - std::sqrt(tree.temporaryDistance)) / m_CrossFadeLength, 0.0f, 1.0f));
        const Vector3f p = InstanceWorldPosition(tree);
        const Vector3f e = data.meshBounds.GetExtent();
        const WindForce wind = SumWindForces(GetWindZoneList(), p, Vector3f(tree.widthScale * e.x, tree.heightScale * e.y, tree.widthScale * e.z), t);
        const float G = std::sqrt(wind.x * wind.x + wind.z * wind.z);
        Quaternionf bend = Quaternionf::identity;
        // Nearly still air is left out because the axis is divided by G.
        if (G > 0.00001f)
        {
            // Half the angle, as a quaternion needs: 7 degrees per unit of horizontal wind and
            // bend factor, so G = 2 with factor 1 leans the tree by 14 degrees. The axis lies flat
            // and at right angles to the wind, so wind along +x tips the top towards +x.
            const float half = B * data.bendFactor * 7.0f * 0.017453292f * G * 0.5f;
            const Vector3f axis(wind.z / G, 0, -wind.x / G);
            bend = Quaternionf(axis.x * std::sin(half), 0.0f, axis.z * std::sin(half), std::cos(half));
        }
        const float k = B * data.bendFactor * 0.017453292f * wind.turbulence;
        MeshPropertyInputs inputs;
        inputs.valid = k == 0.0f; // a wobble moves with time: made anew every frame
        inputs.fade = B;
        inputs.squash = squash;
        inputs.forward = forward;
        inputs.wind[0] = wind.x, inputs.wind[1] = wind.y, inputs.wind[2] = wind.z, inputs.wind[3] = wind.turbulence;
        Quaternionf wobble = Quaternionf::identity;
        if (k != 0.0f)
        {
            // The noise is sampled by the tree's own position and moves with time, so neighbours
            // don't sway in step. Adding 0.69 and dividing by 1.483 maps -0.69..0.793 onto 0..1
            // before the strength is applied.
            const float n1 = PerlinNoise2D(p.x * 0.22f - t * 4.7f, p.x * 9.005f), n2 = PerlinNoise2D(p.z * 0.22f - t * 4.3f, p.z * 9.005f);
            wobble = EulerToQuaternion(Vector3f(k * (n1 + 0.69f) / 1.483f * 0.7f, 0.0f, k * (n2 + 0.69f) / 1.483f * 0.5f));
        }
        Matrix4x4f bendMatrix;
        bool bendMade = false;
        // Counted again because the range was fixed when the renderers were made, while the
        // prototype's mesh and materials are read anew here.
        const int count = std::min(std::min(range.second, int(data.meshMaterials.size())), mesh->GetSubMeshCount());
        for (int s = 0; s < count; ++s)
        {
            TreeMeshIntermediateRenderer& renderer = *m_InstanceRenderers[size_t(range.first + s)];
            // Draw state, lightmap index and layer are set before the comparison below, so they
            // are refreshed even when the property block is reused.
            renderer.SetDrawState(layer, B >= 1.0f);
            renderer.SetLightmapIndex(m_LightmapIndex != -1 ? 254 : -1);
            m_SceneNodes[size_t(range.first + s)].layer = layer;
            MeshPropertyInputs& last = m_PropertyInputs[size_t(range.first + s)];
            // With unchanged inputs the block filled earlier still holds, and the work below is
            // skipped. Tree colour, scales and material values are not among the inputs set above,
            // so a change to them alone needs RebuildAll to show.
            if (inputs == last)
                continue;
            last = inputs;
            // The matrix is the same for all submeshes of a tree, so it is made once, and only if
            // some submesh needs it.
            if (!bendMade)
            {
                bendMatrix.SetTRS(Vector3f(0, 0, 0), bend * wobble, Vector3f(1, 1, 1));
                bendMade = true;
            }
            // Integer product where 255 acts as exactly 1: 200 * 256 >> 8 stays 200, while 128
            // with 128 gives 64.
            const ColorRGBA tint(float((tree.color.r * (tree.lightmapColor.r + 1)) >> 8) / 255.0f,
                                 float((tree.color.g * (tree.lightmapColor.g + 1)) >> 8) / 255.0f,
                                 float((tree.color.b * (tree.lightmapColor.b + 1)) >> 8) / 255.0f,
                                 float((tree.color.a * (tree.lightmapColor.a + 1)) >> 8) / 255.0f);
            MaterialPropertyBlock& block = renderer.GetPropertyBlock();
            block.Clear();
            block.AddPropertyMatrix(bendTree, bendMatrix);
            block.AddPropertyColor(colorName, tint * data.materialColors[size_t(s)]);
            block.AddPropertyFloat(cutoff, 0.5f / data.halfOverCutoff[size_t(s)]);
            block.AddPropertyVector(scale, Vector4f(tree.widthScale, tree.heightScale, tree.widthScale, 1));
            // The first three values are the camera's forward direction. The last is half the
            // scaled tree width times the squash term: width 4, scale 1.5 and squash 0.1 give 0.3.
            block.AddPropertyVector(squashNormal, Vector4f(forward.x, forward.y, forward.z, data.treeWidth * tree.widthScale * 0.5f * squash));
            // Runs from 1 for a full mesh down to 0.04 at the fade end, so the mesh is almost as
            // flat as the billboard that replaces it but keeps some depth.
            block.AddPropertyFloat(squashAmount, B + (1.0f - B) * 0.04f);
            block.AddPropertyVector(windName, Vector4f(wind.x, wind.y, wind.z, wind.turbulence));
            renderer.UsePropertyBlock();
        }
    }
}
