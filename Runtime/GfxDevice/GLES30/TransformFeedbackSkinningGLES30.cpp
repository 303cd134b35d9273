/*
 * Skins meshes on the GPU by drawing their source vertices as points and capturing the transformed
 * results in a destination buffer. UpdateSourceData packs vertices and bone influences into one GL
 * buffer; UpdateSourceBones then picks an upload method, writes the bone rows, and resolves the
 * program and vertex array. QueueSkinning takes a job only once both of those exist, so the two
 * updates have to come before it. Queued jobs wait in one shared state, which also holds the
 * program cache and the staging arrays, until the flush runs them in program order.
 */
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const uint32_t kTFChannelVertex = 1u << 0;
const uint32_t kTFChannelNormal = 1u << 1;
const uint32_t kTFChannelTangent = 1u << 5;
// Other channel bits are masked out of the program key, so meshes that differ only in channels the
// shader does not touch share one program.
const uint32_t kTFUsedChannels = kTFChannelVertex | kTFChannelNormal | kTFChannelTangent;

// (channel mask, bones per vertex, method kind, rounded bone count)
typedef std::tuple<uint32_t, int, int, int> TFProgramKey;

struct TFSkinningState
{
    // Jobs keep pointers to these records. Map nodes do not move when other keys are inserted, so
    // the pointers hold until the cache is cleared.
    std::map<TFProgramKey, TFProgramGLES3> programs;
    GLuint fragmentShader = 0;
    // Keyed by program name (high half) and transform feedback name: jobs of one program run
    // one after another.
    std::map<uint64_t, TransformFeedbackSkinningInfo*> pending;
    int queuedCount = 0;
    // The staging arrays serve every job in turn and only grow. Their contents belong to one job
    // between its BeginBoneUpdate and EndBoneUpdate, so two updates must not overlap.
    std::vector<float> uniformBufferStaging;
    std::vector<float> textureStaging;
};

TFSkinningState& GetTFSkinningState()
{
    static TFSkinningState s_State;
    return s_State;
}

// An ES 3.0 program does not link without a fragment shader. This one only meets that rule, as the
// jobs run with rasterization discarded.
const char* const kTFFragmentShader =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

std::string ShaderInfoLogGLES3(GLuint shader)
{
    // Zeroed first, so the result is an empty string if the driver writes nothing; longer logs are
    // cut to 511 characters.
    char log[512] = {};
    gGL.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
    return log;
}

bool CompileShaderGLES3(GLuint shader, const std::string& source)
{
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    gGL.ShaderSource(shader, 1, &text, &length);
    gGL.CompileShader(shader);
    GLint ok = 0;
    gGL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok != 0;
}

void UseProgramForSkinning(GLuint program)
{
    if (GfxDeviceGLES30* device = GetGfxDeviceGLES30())
        device->UseProgramGLES3(program);
    else
        gGL.UseProgram(program);
}

// Builds and links the program of a key; null after printing why.
const TFProgramGLES3* BuildTFProgram(const TFProgramKey& key)
{
    TFSkinningState& state = GetTFSkinningState();
    // One fragment shader is compiled on first need and attached to every program. On failure the
    // state keeps 0, so the next build tries again.
    if (state.fragmentShader == 0)
    {
        const GLuint fragment = gGL.CreateShader(GL_FRAGMENT_SHADER);
        if (!CompileShaderGLES3(fragment, kTFFragmentShader))
        {
            PrintToConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n Error log:\n%s", ShaderInfoLogGLES3(fragment).c_str());
            gGL.DeleteShader(fragment);
            return nullptr;
        }
        state.fragmentShader = fragment;
    }
    const uint32_t mask = std::get<0>(key);
    const int kind = std::get<2>(key);
    TFProgramGLES3 record;
    record.program = gGL.CreateProgram();
    record.vertexShader = gGL.CreateShader(GL_VERTEX_SHADER);
    // Frees only what this build created; the fragment shader stays because other programs use it.
    // Nothing has entered the cache by then, so a later request for the same key builds again.
    auto fail = [&record]() -> const TFProgramGLES3* {
        gGL.DeleteShader(record.vertexShader);
        gGL.DeleteProgram(record.program);
        return nullptr;
    };
    if (!CompileShaderGLES3(record.vertexShader, BuildTransformFeedbackVertexShader(mask, std::get<1>(key), kind, std::get<3>(key))))
    {
        PrintToConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n Error log:\n%s", ShaderInfoLogGLES3(record.vertexShader).c_str());
        return fail();
    }
    gGL.AttachShader(record.program, record.vertexShader);
    gGL.AttachShader(record.program, state.fragmentShader);
    // The order here is the layout of the destination buffer. With all three channels a vertex
    // takes 12 bytes of position, 12 of normal and 16 of tangent, 40 in all.
    const char* varyings[3];
    int varyingCount = 0;
    if (mask & kTFChannelVertex)
        varyings[varyingCount++] = "out_pos";
    if (mask & kTFChannelNormal)
        varyings[varyingCount++] = "out_normal";
    if (mask & kTFChannelTangent)
        varyings[varyingCount++] = "out_tangent";
    // The captured outputs take effect at link time, so they have to be set before LinkProgram.
    gGL.TransformFeedbackVaryings(record.program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    gGL.LinkProgram(record.program);
    GLint linked = 0;
    gGL.GetProgramiv(record.program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        char log[512] = {};
        gGL.GetProgramInfoLog(record.program, sizeof(log), nullptr, log);
        PrintToConsole("ERROR: Unable to link Transform Feedback shader! Error: \n%s", log);
        return fail();
    }
    if (kind == kTFMethodUniformBuffer)
    {
        // Block binding 0 is where UniformBufferTFMethod::BindBones attaches its buffer, which is
        // why that method can ignore the location it is given.
        const GLuint block = gGL.GetUniformBlockIndex(record.program, "MtxBlock");
        record.boneLocation = int(block);
        if (block != GL_INVALID_INDEX)
            gGL.UniformBlockBinding(record.program, block, 0);
    }
    else if (kind == kTFMethodTexture)
    {
        record.boneLocation = gGL.GetUniformLocation(record.program, "bones");
        // Uniform1i writes to the program in use, so this one is made current first. The sampler
        // then stays on unit 0, the unit TextureTFMethod binds to.
        UseProgramForSkinning(record.program);
        gGL.Uniform1i(record.boneLocation, 0);
    }
    else
        record.boneLocation = gGL.GetUniformLocation(record.program, "bones");
    // An input the linked program does not use gives -1, and the vertex array setup skips it.
    record.vertexLocation = gGL.GetAttribLocation(record.program, "in_vertex");
    record.normalLocation = gGL.GetAttribLocation(record.program, "in_normal");
    record.tangentLocation = gGL.GetAttribLocation(record.program, "in_tangent");
    record.boneIndicesLocation = gGL.GetAttribLocation(record.program, "in_boneIndices");
    record.boneWeightsLocation = gGL.GetAttribLocation(record.program, "in_boneWeights");
    // Reads and drops a pending GL error, so that it does not surface in a later check.
    gGL.GetError();
    return &(state.programs[key] = record);
}

// Influence size in floats: one index alone for one bone, two weights and two indices for two,
// four of each otherwise. Indices are 32-bit integers stored in float slots.
int BoneFloatsPerVertex(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 1 : (bonesPerVertex == 2 ? 4 : 8);
}

// Uniform space is counted in vec4s: 10 are held back and each bone takes 3. With 1024 components
// that is (256 - 10) / 3 = 82, and as callers compare with less-than, the largest multiple of 8
// accepted is 80.
int UniformMethodLimit()
{
    return (GetGLES3DeviceCaps().maxVertexUniformComponents / 4 - 10) / 3;
}

// A bone takes 48 bytes, 12 floats of 4. A 16384-byte block holds 341 bones, so a rounded count of
// 336 fits and 344 does not. The device flag can rule the method out whatever the size.
bool UniformBufferMethodTakes(int bones)
{
    return GetGLES3DeviceCaps().notAdreno && GetGLES3DeviceCaps().maxUniformBlockSize / 48 >= bones;
}
} // namespace

// ---- bone upload methods ----

float* UniformTFMethod::BeginBoneUpdate(int floats)
{
    // The size has to match exactly, not just be large enough, because BindBones derives the
    // number of vec4s to upload from it.
    if (int(m_Floats.size()) != floats)
        m_Floats.resize(size_t(floats));
    return m_Floats.data();
}

// Uniform values live in the program, which other jobs share, so they are sent again before each
// draw. The job's program must already be in use. Eight bones are 96 floats, sent as 24 vec4s.
void UniformTFMethod::BindBones(int location)
{
    gGL.Uniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data());
}

bool UniformTFMethod::SupportsBoneCount(int bones) const
{
    return bones < UniformMethodLimit();
}

// Hands back a buffer that was filled but not drawn; after a draw, AfterSkinDraw has already
// released it and cleared the pointer.
UniformBufferTFMethod::~UniformBufferTFMethod()
{
    GetDataBufferPoolGLES30().Release(m_Buffer);
}

// Each update takes a buffer from the pool instead of rewriting the last one, and returns either
// mapped memory or the shared staging array. EndBoneUpdate must follow before the draw, since only
// then is the data in place.
float* UniformBufferTFMethod::BeginBoneUpdate(int floats)
{
    m_Size = floats * 4;
    DataBufferPoolGLES30& pool = GetDataBufferPoolGLES30();
    pool.Release(m_Buffer);
    m_Buffer = pool.Acquire(m_Size, kDataBufferDynamicUniform);
    m_Mapped = false;
    if (GetGLES3DeviceCaps().mapStreamedBuffers)
    {
        // The invalidate flag lets the driver discard the old contents, so whatever the caller
        // does not write is undefined.
        if (void* mapped = m_Buffer->Map(0, m_Size, GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT))
        {
            m_Mapped = true;
            return static_cast<float*>(mapped);
        }
    }
    // Not mapped (or the map failed): write into the staging array, uploaded at the end.
    std::vector<float>& staging = GetTFSkinningState().uniformBufferStaging;
    if (int(staging.size()) < floats)
        staging.resize(size_t(floats));
    return staging.data();
}

// m_Mapped tells which path BeginBoneUpdate took. A mapped buffer has to be unmapped before GL may
// draw from it; otherwise the staging array is copied, still holding this job's rows because no
// other update ran in between.
void UniformBufferTFMethod::EndBoneUpdate()
{
    if (m_Buffer == nullptr)
        return;
    if (m_Mapped)
        m_Buffer->Unmap();
    else
        m_Buffer->UploadRange(0, m_Size, GetTFSkinningState().uniformBufferStaging.data());
    m_Mapped = false;
}

void UniformBufferTFMethod::BindBones(int)
{
    gGL.BindBufferBase(GL_UNIFORM_BUFFER, 0, m_Buffer != nullptr ? m_Buffer->GetName() : 0);
}

// Gives the buffer back after one draw, so each draw needs its own bone update: until
// BeginBoneUpdate acquires another, BindBones has only buffer 0 to bind. RecordRender comes first,
// while the buffer is still held.
void UniformBufferTFMethod::AfterSkinDraw()
{
    if (m_Buffer == nullptr)
        return;
    m_Buffer->RecordRender();
    GetDataBufferPoolGLES30().Release(m_Buffer);
    m_Buffer = nullptr;
}

bool UniformBufferTFMethod::SupportsBoneCount(int bones) const
{
    return UniformBufferMethodTakes(bones);
}

// Three textures are used in rotation, so writing new bones does not touch the texture the
// previous draw read. The GL context must be current here and in the destructor.
TextureTFMethod::TextureTFMethod() : TFMethod(kTFMethodTexture)
{
    gGL.GenTextures(3, m_Textures);
}

TextureTFMethod::~TextureTFMethod()
{
    gGL.DeleteTextures(3, m_Textures);
}

float* TextureTFMethod::BeginBoneUpdate(int floats)
{
    // One row per bone, three RGBA texels wide, which makes 12 floats; 96 floats give 8 rows.
    m_Rows = floats / 12;
    std::vector<float>& staging = GetTFSkinningState().textureStaging;
    if (int(staging.size()) < floats)
        staging.resize(size_t(floats));
    return staging.data();
}

void TextureTFMethod::EndBoneUpdate()
{
    // Upload on unit 0, which the device's cache then no longer describes.
    GfxDeviceGLES30* device = GetGfxDeviceGLES30();
    if (device != nullptr)
    {
        device->SetActiveTextureUnitGLES3(0);
        device->ForgetTextureUnitGLES3(0);
    }
    gGL.BindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
    const float* staging = GetTFSkinningState().textureStaging.data();
    if (m_AllocatedRows[m_Current] < m_Rows)
    {
        // 32-bit float textures cannot be filtered linearly in ES 3.0, and the default minifying
        // filter expects mipmaps. Without nearest filtering the texture would be incomplete and
        // the shader would not read the bones.
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, m_Rows, 0, GL_RGBA, GL_FLOAT, staging);
    }
    else
        gGL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, m_Rows, GL_RGBA, GL_FLOAT, staging);
    m_AllocatedRows[m_Current] = m_Rows;
}

// The location is not needed, because the sampler was pointed at unit 0 when the program was
// built.
void TextureTFMethod::BindBones(int)
{
    GfxDeviceGLES30* device = GetGfxDeviceGLES30();
    if (device != nullptr)
    {
        device->SetActiveTextureUnitGLES3(0);
        device->ForgetTextureUnitGLES3(0);
    }
    else
        gGL.ActiveTexture(GL_TEXTURE0);
    gGL.BindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
}

void TextureTFMethod::AfterSkinDraw()
{
    gGL.BindTexture(GL_TEXTURE_2D, 0);
    // Moves on to the next texture, 0, 1, 2 and back to 0, for the next update to fill. A second
    // draw without an update would therefore read older bones.
    m_Current = (m_Current + 1) % 3;
}

bool TextureTFMethod::SupportsBoneCount(int bones) const
{
    // Each bone takes one texture row, so the height limit is the bone limit.
    return GetGraphicsCaps().maxTextureSize >= bones;
}

// ---- the program text and the choice of method ----

std::string BuildTransformFeedbackVertexShader(uint32_t mask, int bonesPerVertex, int kind, int boneCount)
{
    // The text depends only on the four key values, so equal keys can share a program. The in_ and
    // out_ names, MtxBlock and bones must match the strings BuildTFProgram looks up and captures.
    const bool normals = (mask & kTFChannelNormal) != 0, tangents = (mask & kTFChannelTangent) != 0;
    std::string s = "#version 300 es\n\nconst int max_bone_count = ";
    s += std::to_string(boneCount);
    s += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst highp float half_texel = 0.5 * max_bone_count_inv; \n"
         "in vec3 in_vertex;\n";
    if (normals)
        s += "in vec3 in_normal;\n";
    if (tangents)
        s += "in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "in ivec2 in_boneIndices;\nin vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "in ivec4 in_boneIndices;\nin vec4  in_boneWeights;\n";
    else
        s += "in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (kind == kTFMethodUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else if (kind == kTFMethodTexture)
        // Samplers default to low precision in vertex shaders, which may return bone matrices
        // at half precision: ask for full precision.
        s += "uniform highp sampler2D bones;\n";
    else
        s += "uniform vec4 bones[max_bone_count*3];\n";
    // The macro makes the three stored bone rows the columns of a mat4, in effect the transposed
    // bone matrix. In the texture form, x picks the middle of one of three texels and y the middle
    // of the row: with 8 rows, bone 2 reads at 2/8 + 1/16 = 0.3125.
    s += "#define GET_MATRIX(idx) ";
    if (kind == kTFMethodUniformBuffer)
        s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (kind == kTFMethodTexture)
        s += "mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    // Closes the mat4 opened by each of the three forms above. The fixed last column stands for
    // the matrix row that is not uploaded.
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // Weights are used as given and not normalized, so they should add up to 1 or the position
        // scales with their sum. Later bones with zero weight skip their matrix fetch.
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
             "\tif(in_boneWeights[1] > 0.0)\n"
             "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            s += "\tif(in_boneWeights[2] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                 "\tif(in_boneWeights[3] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // The vector stands on the left because the matrix is transposed: each output component is the
    // dot product with one bone row. With row 0 as (1, 0, 0, 5), an x of 2 becomes 2 + 5 = 7.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 leaves the translation out, and w stays 0 after the product, so it does not disturb
    // the normalization.
    if (normals)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // Only the direction is transformed; the tangent's w is passed through unchanged.
    if (tangents)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

// Tries plain uniforms, then the uniform buffer, then the texture. With 1024 uniform components
// and 16384-byte blocks allowed, 80 bones use uniforms, 88 the uniform buffer and 344 the texture,
// if its size limit allows.
int ChooseTransformFeedbackMethod(int bones)
{
    if (bones < UniformMethodLimit())
        return kTFMethodUniforms;
    if (UniformBufferMethodTakes(bones))
        return kTFMethodUniformBuffer;
    if (GetGraphicsCaps().maxTextureSize >= bones)
        return kTFMethodTexture;
    return -1;
}

// ---- the job ----

TransformFeedbackSkinningInfo::~TransformFeedbackSkinningInfo()
{
    // A queued job leaves the frame's list with it.
    TFSkinningState& state = GetTFSkinningState();
    // The whole list is searched because a job queued again after its program changed sits under
    // two keys. An entry left behind would make the flush call a deleted job.
    for (auto it = state.pending.begin(); it != state.pending.end();)
        it = it->second == this ? state.pending.erase(it) : std::next(it);
    if (m_SourceBuffer != 0)
        gGL.DeleteBuffers(1, &m_SourceBuffer);
    if (m_VertexArray != 0)
        gGL.DeleteVertexArrays(1, &m_VertexArray);
    if (m_TransformFeedback != 0)
        gGL.DeleteTransformFeedbacks(1, &m_TransformFeedback);
    delete m_Method;
}

// A stride of 40 bytes with four bones gives 10 + 8 = 18 floats, or 72 bytes per record.
int TransformFeedbackSkinningInfo::GetFloatsPerVertex() const
{
    return m_Stride / 4 + BoneFloatsPerVertex(m_BonesPerVertex);
}

// Rebuilds the interleaved records only when the buffer is new, has to grow, or force is set. A
// caller whose data changed without growing has to pass force, or the old vertices stay in use.
void TransformFeedbackSkinningInfo::UpdateSourceData(const void* vertices, const void* boneInfluences, bool force)
{
    if (m_VertexCount <= 0 || m_Stride <= 0 || vertices == nullptr || boneInfluences == nullptr)
    {
        ErrorString(FormatString("GPU skinning source of %d vertices with stride %d refused", m_VertexCount, m_Stride));
        return;
    }
    const int floatsPerVertex = GetFloatsPerVertex();
    const int bytes = floatsPerVertex * m_VertexCount * 4;
    bool changed = false;
    if (m_SourceBuffer == 0)
    {
        gGL.GenBuffers(1, &m_SourceBuffer);
        changed = true;
    }
    if (m_SourceBufferSize < bytes)
    {
        gGL.BindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
        // Only reserves the space; UploadSourceRecords fills it once the records are built.
        gGL.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
        gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
        m_SourceBufferSize = bytes;
        changed = true;
    }
    if (!changed && !force)
        return;

    const int vertexFloats = m_Stride / 4;
    const int bones = m_BonesPerVertex == 1 ? 1 : (m_BonesPerVertex == 2 ? 2 : 4);
    // Weights come before indices in each influence, so with four bones the indices start at float
    // 4, and with one bone at float 0.
    const int weights = m_BonesPerVertex == 1 ? 0 : bones;
    const int influenceFloats = BoneFloatsPerVertex(m_BonesPerVertex);
    m_SourceRecords.resize(size_t(floatsPerVertex) * size_t(m_VertexCount));
    m_MaxSourceBoneIndex = -1;
    int minIndex = 0;
    const uint8_t* vertexBytes = static_cast<const uint8_t*>(vertices);
    const uint8_t* influenceBytes = static_cast<const uint8_t*>(boneInfluences);
    for (int v = 0; v < m_VertexCount; v++)
    {
        float* record = &m_SourceRecords[size_t(v) * size_t(floatsPerVertex)];
        std::memcpy(record, vertexBytes + size_t(v) * size_t(m_Stride), size_t(vertexFloats) * 4);
        const uint8_t* influence = influenceBytes + size_t(v) * size_t(influenceFloats) * 4;
        std::memcpy(record + vertexFloats, influence, size_t(influenceFloats) * 4);
        for (int b = 0; b < bones; b++)
        {
            // The index is copied as raw bits, because it is an integer kept among floats and the
            // source bytes may not be aligned.
            int32_t index;
            std::memcpy(&index, influence + size_t(weights + b) * 4, 4);
            m_MaxSourceBoneIndex = std::max(m_MaxSourceBoneIndex, int(index));
            minIndex = std::min(minIndex, int(index));
        }
    }
    // Negative indices count as out of range too.
    if (minIndex < 0)
        m_MaxSourceBoneIndex = INT32_MAX;
    UploadSourceRecords();
}

// Uploads the kept records, clamping bone indices to the requested bone count when any lies
// outside it (the shader would read past its bone array).
void TransformFeedbackSkinningInfo::UploadSourceRecords()
{
    if (m_SourceBuffer == 0 || m_SourceRecords.empty())
        return;
    const float* records = m_SourceRecords.data();
    std::vector<float> clamped;
    m_ClampBoneCount = 0;
    // Until the first bone update the requested count is 0 and the records go up as given.
    // UpdateSourceBones uploads them again if its count turns out too small for them.
    if (m_RequestedBoneCount > 0 && m_MaxSourceBoneIndex >= m_RequestedBoneCount)
    {
        // Clamping works on a copy, so m_SourceRecords keeps the original indices for a later,
        // larger count.
        clamped = m_SourceRecords;
        const int floatsPerVertex = GetFloatsPerVertex();
        const int bones = m_BonesPerVertex == 1 ? 1 : (m_BonesPerVertex == 2 ? 2 : 4);
        const int first = m_Stride / 4 + (m_BonesPerVertex == 1 ? 0 : bones);
        for (int v = 0; v < m_VertexCount; v++)
            for (int b = 0; b < bones; b++)
            {
                float* slot = &clamped[size_t(v) * size_t(floatsPerVertex) + size_t(first + b)];
                int32_t index;
                std::memcpy(&index, slot, 4);
                // With 10 bones, index 12 becomes 9 and index -3 becomes 0.
                index = std::clamp(index, int32_t(0), int32_t(m_RequestedBoneCount - 1));
                std::memcpy(slot, &index, 4);
            }
        records = clamped.data();
        m_ClampBoneCount = m_RequestedBoneCount;
    }
    const GLsizeiptr bytes = GLsizeiptr(m_SourceRecords.size() * 4);
    gGL.BindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
    if (GetGLESCaps().bufferUpdatesThroughMapRange)
    {
        // Respecifies the storage, which may shrink it, so the recorded size is set to match. The
        // other path relies on UpdateSourceData having made the buffer large enough.
        gGL.BufferData(GL_ARRAY_BUFFER, bytes, records, GL_STATIC_DRAW);
        m_SourceBufferSize = int(bytes);
    }
    else
        gGL.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, records);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void TransformFeedbackSkinningInfo::UpdateSourceBones(int boneCount, const Matrix4x4f* matrices)
{
    if (boneCount <= 0 || matrices == nullptr)
    {
        ErrorString(FormatString("GPU skinning with %d bones refused", boneCount));
        return;
    }
    // Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays 16. Nearby counts thus share a
    // program, and small changes keep the vertex array.
    const int rounded = (boneCount + 7) & ~7;
    // The program key contains the rounded count, so a new count needs another program and a
    // vertex array built from its attribute locations. The method object is kept as long as it can
    // carry the count, even if another kind would now be chosen first.
    if (rounded != m_BoneCount && m_Method != nullptr)
    {
        if (!m_Method->SupportsBoneCount(rounded))
        {
            delete m_Method;
            m_Method = nullptr;
        }
        if (m_VertexArray != 0)
            gGL.DeleteVertexArrays(1, &m_VertexArray);
        m_VertexArray = 0;
        m_Program = nullptr;
    }
    m_BoneCount = rounded;
    if (m_Method == nullptr)
    {
        const int kind = ChooseTransformFeedbackMethod(rounded);
        if (kind < 0)
        {
            // Reported once per run of refusals; the flag clears when a count is accepted again,
            // and meanwhile it keeps QueueSkinning from taking the job.
            if (!m_Refused)
                ErrorString(FormatString("GPU skinning of %d bones is beyond every bone upload of this device; the mesh stays on CPU skinning",
                                         boneCount));
            m_Refused = true;
            m_Program = nullptr;
            if (m_VertexArray != 0)
                gGL.DeleteVertexArrays(1, &m_VertexArray);
            m_VertexArray = 0;
            return;
        }
        if (kind == kTFMethodUniforms)
            m_Method = new UniformTFMethod();
        else if (kind == kTFMethodUniformBuffer)
            m_Method = new UniformBufferTFMethod();
        else
            m_Method = new TextureTFMethod();
    }
    m_Refused = false;
    // Indices the new count does not cover get clamped; a count that covers them again
    // restores the indices as given.
    const int previousRequest = m_RequestedBoneCount;
    m_RequestedBoneCount = boneCount;
    // Uploads again if the buffer holds clamped indices or is about to need them. With indices up
    // to 11, going from 12 bones to 10 uploads clamped records, and going back to 12 restores the
    // originals.
    if (previousRequest != boneCount && (m_ClampBoneCount != 0 || m_MaxSourceBoneIndex >= boneCount))
        UploadSourceRecords();

    float* out = m_Method->BeginBoneUpdate(12 * rounded);
    if (out != nullptr)
    {
        // Rows between the requested and the rounded count are left unwritten. No vertex reads
        // them, since indices are clamped to the requested count.
        const int written = std::min(rounded, boneCount);
        for (int b = 0; b < written; b++)
        {
            const float* m = matrices[b].m_Data;
            for (int r = 0; r < 3; r++)
            {
                // The source matrix is column-major, so row r is gathered from elements r, 4 + r,
                // 8 + r and 12 + r; the translation ends up as the fourth float of each row.
                out[b * 12 + r * 4 + 0] = m[r];
                out[b * 12 + r * 4 + 1] = m[4 + r];
                out[b * 12 + r * 4 + 2] = m[8 + r];
                out[b * 12 + r * 4 + 3] = m[12 + r];
            }
        }
    }
    m_Method->EndBoneUpdate();
    // Also retries when an earlier call found no source buffer yet or the program failed to build,
    // as both leave the vertex array at 0.
    if (m_VertexArray == 0)
        ResolveProgramAndVertexArray();
}

// Finds or builds the program for the job's key, then records the source layout in a vertex array.
// Without a program or source buffer the array stays 0, and the job cannot be queued.
void TransformFeedbackSkinningInfo::ResolveProgramAndVertexArray()
{
    if (m_Method == nullptr)
        return;
    TFSkinningState& state = GetTFSkinningState();
    const TFProgramKey key(m_ChannelMask & kTFUsedChannels, m_BonesPerVertex, m_Method->GetKind(), m_BoneCount);
    auto found = state.programs.find(key);
    m_Program = found != state.programs.end() ? &found->second : BuildTFProgram(key);
    if (m_Program == nullptr || m_SourceBuffer == 0)
        return;
    const GLsizei stride = GLsizei(GetFloatsPerVertex() * 4);
    gGL.GenVertexArrays(1, &m_VertexArray);
    gGL.BindVertexArray(m_VertexArray);
    gGL.BindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
    auto floats = [stride](int location, int components, int offset) {
        if (location < 0)
            return;
        gGL.VertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(uintptr_t(offset)));
        gGL.EnableVertexAttribArray(GLuint(location));
    };
    // The source vertex must hold position, then normal, then tangent, tightly packed and in that
    // order, with any other channels after them.
    floats(m_Program->vertexLocation, 3, 0);
    int offset = 12;
    if (m_ChannelMask & kTFChannelNormal)
    {
        floats(m_Program->normalLocation, 3, offset);
        offset += 12;
    }
    if (m_ChannelMask & kTFChannelTangent)
        floats(m_Program->tangentLocation, 4, offset);
    // Bone data follows the vertex's own floats, whatever else the stride holds.
    offset = (m_Stride / 4) * 4;
    const int bones = m_BonesPerVertex == 1 ? 1 : (m_BonesPerVertex == 2 ? 2 : 4);
    if (m_BonesPerVertex != 1)
    {
        // With a 40-byte stride and four bones, weights start at byte 40 and indices at byte 56 of
        // a 72-byte record.
        floats(m_Program->boneWeightsLocation, bones, offset);
        offset += bones * 4;
    }
    if (m_Program->boneIndicesLocation >= 0)
    {
        // The integer form of the call is required because the shader declares the indices as int;
        // the float form would not feed such an input.
        gGL.VertexAttribIPointer(GLuint(m_Program->boneIndicesLocation), bones, GL_INT, stride, reinterpret_cast<const void*>(uintptr_t(offset)));
        gGL.EnableVertexAttribArray(GLuint(m_Program->boneIndicesLocation));
    }
    gGL.BindVertexArray(0);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void TransformFeedbackSkinningInfo::QueueSkinning(bool lastThisFrame)
{
    if (m_Program != nullptr && m_VertexArray != 0 && !m_Refused)
    {
        if (m_TransformFeedback == 0)
            gGL.GenTransformFeedbacks(1, &m_TransformFeedback);
        TFSkinningState& state = GetTFSkinningState();
        // The program name in the high half sorts jobs by program, which saves program switches.
        // Queuing a job twice with the same program overwrites its own entry, so it runs once.
        state.pending[(uint64_t(m_Program->program) << 32) | m_TransformFeedback] = this;
        state.queuedCount++;
    }
    // The frame's last job runs the others even when it cannot run itself.
    if (lastThisFrame)
        FlushTransformFeedbackSkinning();
}

// Draws one point per source vertex, so the destination receives one record per vertex in source
// order. The destination needs room for all of them: 100 vertices with every channel take 4000
// bytes.
void TransformFeedbackSkinningInfo::RunSkinning()
{
    GLES3VBO* destination = static_cast<GLES3VBO*>(m_DestinationVBO);
    const uint32_t target = destination != nullptr ? destination->GetTransformFeedbackTarget() : 0;
    if (target == 0 || m_Program == nullptr || m_Method == nullptr)
    {
        ErrorString("GPU skinning job without a destination vertex buffer skipped");
        return;
    }
    if (GetGLES3DeviceCaps().emulator)
        gGL.Flush();
    // The job's object is bound before the buffer, because the indexed buffer binding is stored in
    // the current transform feedback object.
    gGL.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, m_TransformFeedback);
    gGL.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, target);
    // The program comes before BindBones, which in the plain uniform method writes to whichever
    // program is in use.
    UseProgramForSkinning(m_Program->program);
    m_Method->BindBones(m_Program->boneLocation);
    gGL.BindVertexArray(m_VertexArray);
    gGL.BeginTransformFeedback(GL_POINTS);
    gGL.DrawArrays(GL_POINTS, 0, m_VertexCount);
    gGL.EndTransformFeedback();
    gGL.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    m_Method->AfterSkinDraw();
    gGL.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
}

// Gives null when the device capability is off; otherwise the caller owns the new job.
TransformFeedbackSkinningInfo* CreateTransformFeedbackSkinningInfo()
{
    return GetGLES3DeviceCaps().transformFeedbackSkinning ? new TransformFeedbackSkinningInfo() : nullptr;
}

void FlushTransformFeedbackSkinning()
{
    TFSkinningState& state = GetTFSkinningState();
    if (state.pending.empty())
    {
        state.queuedCount = 0;
        return;
    }
    // With discard on, the points produce no fragments and only the captured vertices remain. It
    // must be turned off again below, or later draws would show nothing.
    gGL.Enable(GL_RASTERIZER_DISCARD);
    for (auto& entry : state.pending)
        entry.second->RunSkinning();
    // The list holds for one flush only, so a job has to be queued again each time it should run.
    state.pending.clear();
    state.queuedCount = 0;
    gGL.Disable(GL_RASTERIZER_DISCARD);
    gGL.BindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    gGL.BindVertexArray(0);
    gGL.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    gGL.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
}

// The context must still be current. Jobs that outlive this call keep pointers to the erased
// program records, so they must not be queued until they have resolved a program again.
void ReleaseTransformFeedbackSkinning()
{
    TFSkinningState& state = GetTFSkinningState();
    for (auto& entry : state.programs)
    {
        if (entry.second.program != 0)
            gGL.DeleteProgram(entry.second.program);
        if (entry.second.vertexShader != 0)
            gGL.DeleteShader(entry.second.vertexShader);
    }
    state.programs.clear();
    if (state.fragmentShader != 0)
        gGL.DeleteShader(state.fragmentShader);
    state.fragmentShader = 0;
    state.pending.clear();
    state.queuedCount = 0;
}

size_t GetTransformFeedbackProgramCount()
{
    return GetTFSkinningState().programs.size();
}

// Counts the entries waiting to run, so a job queued twice under the same key counts once.
size_t GetQueuedTransformFeedbackJobCount()
{
    return GetTFSkinningState().pending.size();
}
