/*
 * Replaces the rendering and shader-property hooks with fakes that log draws and serve values a
 * test has set, and supplies a plain skinning job and mesh data for tests. The two hook classes
 * work alike: the constructor saves the current hook table and overwrites entries in it, and the
 * destructor puts the saved table back, so nested objects must end in reverse order. The rendering
 * hooks capture nothing and keep their state in file statics, while the sheet hooks get their
 * values from the sheet passed to them.
 */
#include "tests/support/GfxDeviceFakes.h"
#include <cstring>

namespace
{
FakeRenderer* AsFake(BaseRenderer* r)
{
    // The engine type is only a label for the pointer. It must really point to a FakeRenderer, as
    // nothing is checked here; the same holds for the mesh and sheet casts.
    return reinterpret_cast<FakeRenderer*>(r);
}

FakeMesh* AsFake(Mesh* m)
{
    return reinterpret_cast<FakeMesh*>(m);
}

std::vector<std::string> s_Log;
bool s_HaveCamera = false;
Matrix4x4f s_Camera;
int s_ClearPasses = 0;

std::string InstancesText(const BatchInstanceData* instances, int count)
{
    // Two instances whose renderers are named A and B give A,B, so a mesh batch is logged as
    // MeshRenderMultiple(A,B). A count of 0 gives empty parentheses.
    std::string text;
    for (int i = 0; i < count; i++)
        text += (i ? "," : "") + AsFake(instances[i].renderer)->name;
    return text;
}
} // namespace

FakeRenderingHooks::FakeRenderingHooks() : m_Saved(GetRenderingHooks())
{
    // The statics outlive each object, so they are reset here to keep one test's log and camera
    // out of the next. The old camera matrix can stay, because it is read only while s_HaveCamera
    // is set.
    s_Log.clear();
    s_HaveCamera = false;
    s_ClearPasses = 0;
    RenderingHooks& hooks = GetRenderingHooks();
    hooks.getRendererKind = [](BaseRenderer* r) { return AsFake(r)->kind; };
    hooks.getParticleRenderMode = [](BaseRenderer* r) { return AsFake(r)->particleRenderMode; };
    hooks.renderSubset = [](BaseRenderer* r, int subset, const ChannelAssigns&) {
        s_Log.push_back("Render(" + AsFake(r)->name + ", " + std::to_string(subset) + ")");
    };
    hooks.meshRenderMultiple = [](const BatchInstanceData* in, int count, const ChannelAssigns&) {
        s_Log.push_back("MeshRenderMultiple(" + InstancesText(in, count) + ")");
    };
    hooks.spriteRenderMultiple = [](const BatchInstanceData* in, int count, const ChannelAssigns&) {
        s_Log.push_back("SpriteRenderMultiple(" + InstancesText(in, count) + ")");
    };
    hooks.particleRenderMultiple = [](const BatchInstanceData* in, int count, const ChannelAssigns&) {
        s_Log.push_back("ParticleRenderMultiple(" + InstancesText(in, count) + ")");
    };
    hooks.getSubMeshCount = [](Mesh* mesh) { return int(AsFake(mesh)->subMeshes.size()); };
    hooks.getSubMesh = [](Mesh* mesh, int index, SubMesh& out) {
        FakeMesh* fake = AsFake(mesh);
        // An index outside the list returns false and leaves out untouched.
        if (index < 0 || index >= int(fake->subMeshes.size()))
            return false;
        out = fake->subMeshes[index];
        return true;
    };
    hooks.getMeshVBO = [](Mesh* mesh, uint32_t) { return AsFake(mesh)->vbo; };
    hooks.getCurrentCameraWorldToCamera = [](Matrix4x4f& out) {
        // Without a camera the matrix is left as the caller had it, and the false result tells
        // them apart.
        if (s_HaveCamera)
            out = s_Camera;
        return s_HaveCamera;
    };
    hooks.getClearShaderPassCount = []() { return s_ClearPasses; };
    hooks.applyClearShaderPass = [](int pass) { s_Log.push_back("ApplyClearPass(" + std::to_string(pass) + ")"); };
}

FakeRenderingHooks::~FakeRenderingHooks()
{
    GetRenderingHooks() = m_Saved;
}

std::vector<std::string>& FakeRenderingHooks::log()
{
    return s_Log;
}

void FakeRenderingHooks::SetCurrentCamera(const Matrix4x4f* worldToCamera)
{
    // Null means no current camera. A given matrix is copied, so the caller's need not outlive
    // this call.
    s_HaveCamera = worldToCamera != nullptr;
    if (worldToCamera != nullptr)
        s_Camera = *worldToCamera;
}

void FakeRenderingHooks::SetClearShaderPassCount(int count)
{
    s_ClearPasses = count;
}

namespace
{
const FakePropertySheet* AsFakeSheet(const Tintforge::PropertySheet* sheet)
{
    return reinterpret_cast<const FakePropertySheet*>(sheet);
}

// The sheet's value of the property in one of its maps, or null where it has none.
template<typename Value>
const Value* FakeSheetValue(const Tintforge::PropertySheet* sheet, std::map<int, Value> FakePropertySheet::*values, int nameID, int& source)
{
    if (sheet == nullptr)
        return nullptr;
    // The member pointer picks the map to search, so vectors and matrices share this code. The
    // result points into the map, and source is written only when a value is found.
    const std::map<int, Value>& map = AsFakeSheet(sheet)->*values;
    typename std::map<int, Value>::const_iterator it = map.find(nameID);
    if (it == map.end())
        return nullptr;
    source = kPropertySourceSheet;
    return &it->second;
}
} // namespace

// Counts the environments made by createTexEnv and not yet destroyed. Those that findTexEnv keeps
// inside the sheet are not counted, and a new sheet does not reset the number.
int FakePropertySheet::liveTexEnvs = 0;

FakePropertySheet::FakePropertySheet() : m_Saved(GetShaderPropertyHooks())
{
    ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    // This sheet has no stamps: its values are gathered at every draw.
    hooks.valueStamps = nullptr;
    hooks.createTexEnv = []() {
        liveTexEnvs++;
        return reinterpret_cast<Tintforge::TexEnv*>(new FakeTexEnv{0});
    };
    hooks.destroyTexEnv = [](Tintforge::TexEnv* texEnv) {
        liveTexEnvs--;
        delete reinterpret_cast<FakeTexEnv*>(texEnv);
    };
    // The sheet keeps one environment per texture property, made on first lookup.
    hooks.findTexEnv = [](const Tintforge::PropertySheet* sheet, int nameID, int, int& source) -> Tintforge::TexEnv* {
        if (sheet == nullptr)
            return nullptr;
        // The hook receives a const sheet, but a lookup may have to add an environment to it.
        FakePropertySheet* fake = const_cast<FakePropertySheet*>(AsFakeSheet(sheet));
        std::map<int, uint32_t>::const_iterator it = fake->textures.find(nameID);
        if (it == fake->textures.end())
            return nullptr;
        source = kPropertySourceSheet;
        FakeTexEnv& env = fake->m_TexEnvs[nameID];
        // Refreshed on every lookup, so a texture set again under the same name shows its new ID.
        env.textureID = it->second;
        return reinterpret_cast<Tintforge::TexEnv*>(&env);
    };
    hooks.prepareTexEnvData = [](Tintforge::TexEnv* texEnv, int, int dimension, const Tintforge::PropertySheet*, TextureBinding& out) {
        out.textureID = reinterpret_cast<FakeTexEnv*>(texEnv)->textureID;
        // Only the low four bits of the dimension are kept, so a dimension of 2 gives 0x102.
        out.packed = uint16_t((dimension & 0xF) | 0x100);
    };
    hooks.findVector = [](const Tintforge::PropertySheet* sheet, int nameID, int& source) {
        return FakeSheetValue(sheet, &FakePropertySheet::vectors, nameID, source);
    };
    // A float property is the x of the vector set under its name.
    hooks.findFloat = [](const Tintforge::PropertySheet* sheet, int nameID, int& source) -> const float* {
        const Vector4f* vector = FakeSheetValue(sheet, &FakePropertySheet::vectors, nameID, source);
        return vector != nullptr ? &vector->x : nullptr;
    };
    hooks.findMatrix = [](const Tintforge::PropertySheet* sheet, int nameID, int& source) {
        return FakeSheetValue(sheet, &FakePropertySheet::matrices, nameID, source);
    };
}

FakePropertySheet::~FakePropertySheet()
{
    GetShaderPropertyHooks() = m_Saved;
}

void FakePropertySheet::SetVector(const char* name, const Vector4f& value)
{
    // The name is stored as the ID that the find hooks look up. Setting it again replaces the
    // value.
    vectors[FastPropertyName().Init(name)] = value;
}

void FakePropertySheet::SetMatrix(const char* name, const Matrix4x4f& value)
{
    matrices[FastPropertyName().Init(name)] = value;
}

void FakePropertySheet::SetTexture(const char* name, uint32_t textureID)
{
    textures[FastPropertyName().Init(name)] = textureID;
}

// Blends each vertex over up to four bones. Input and output must hold the position in the first
// three floats and, when normals are skinned, the normal in the next three. If two bones move a
// vertex to x = 4 and x = 8 with weights 0.75 and 0.25, the result is 3 + 2 = 5. Weights are not
// rescaled to add up to 1, and normals are not renormalised.
void FakeSkinMeshJob(SkinMeshInfo& info)
{
    for (int v = 0; v < info.vertexCount; v++)
    {
        const float* in = reinterpret_cast<const float*>(info.inVertices + size_t(v) * info.inStride);
        float* out = reinterpret_cast<float*>(static_cast<uint8_t*>(info.outVertices) + size_t(v) * info.outStride);
        const BoneInfluence4& w = info.boneWeights[v];
        float position[3] = {0, 0, 0};
        float normal[3] = {0, 0, 0};
        for (int b = 0; b < 4; b++)
        {
            const int bone = w.boneIndex[b];
            // Unused slots and bone indices outside the pose add nothing, so a vertex with no
            // usable influence ends at the origin.
            if (w.weight[b] == 0.0f || bone < 0 || bone >= info.boneCount)
                continue;
            const Matrix4x4f& m = info.cachedPose[bone];
            const Vector3f p = m.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
            position[0] += p.x * w.weight[b];
            position[1] += p.y * w.weight[b];
            position[2] += p.z * w.weight[b];
            if (info.skinNormals)
            {
                const Vector3f n = m.MultiplyVector3(Vector3f(in[3], in[4], in[5]));
                normal[0] += n.x * w.weight[b];
                normal[1] += n.y * w.weight[b];
                normal[2] += n.z * w.weight[b];
            }
        }
        // Written only after all reads of this vertex, so skinning in place works when the strides
        // are equal. Bytes beyond the position and normal are not written.
        std::memcpy(out, position, 12);
        if (info.skinNormals)
            std::memcpy(out + 3, normal, 12);
    }
}

// Builds one interleaved stream with a stride of 28 bytes: position at 0, normal at 12 and colour
// at 24. The values depend only on the seed and the vertex index, so equal arguments give equal
// bytes.
TestMeshData MakeTestMeshData(int vertexCount, float seed)
{
    TestMeshData mesh;
    const int stride = 12 + 12 + 4;
    mesh.bytes.resize(size_t(vertexCount) * stride);
    for (int v = 0; v < vertexCount; v++)
    {
        uint8_t* out = mesh.bytes.data() + size_t(v) * stride;
        // With seed 10, vertex 2 gets position (12, 3, 2) and colour (2, 10, 7, 255). The z value
        // repeats every 7 vertices and the first colour byte every 256. The seed must fit a byte
        // once its fraction is dropped.
        const float position[3] = {seed + v, seed * 0.5f - v, float(v % 7)};
        const float normal[3] = {0.0f, 1.0f, 0.0f};
        const uint8_t color[4] = {uint8_t(v), uint8_t(seed), 7, 255};
        std::memcpy(out, position, 12);
        std::memcpy(out + 12, normal, 12);
        std::memcpy(out + 24, color, 4);
    }
    VertexBufferData& d = mesh.data;
    // The offsets here must match those of the copies above. The colour counts as one element of
    // four bytes.
    d.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexChannelFormatFloat, 3};
    d.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexChannelFormatFloat, 3};
    d.channels[kShaderChannelColor] = ChannelInfo{0, 24, kVertexChannelFormatColor, 1};
    d.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    d.streams[0].offset = 0;
    d.streams[0].stride = stride;
    // Points into mesh.bytes, so it is taken after the resize and holds only while those bytes
    // stay alive and are not reallocated.
    d.buffer = mesh.bytes.data();
    d.bufferSize = int(mesh.bytes.size());
    d.vertexCount = vertexCount;
    return mesh;
}
