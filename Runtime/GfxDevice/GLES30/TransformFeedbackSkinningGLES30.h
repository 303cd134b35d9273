#pragma once
// GPU skinning of the OpenGL ES 3.0 device: each skinned mesh owns a job holding its source
// vertices and bone influences in a GL buffer; a generated vertex shader transforms every
// vertex by its weighted bones and transform feedback writes positions, normals and tangents
// into the mesh's destination buffer with rasterization off. Bone matrices reach the shader
// through plain uniforms, a uniform buffer or a float texture, chosen from the bone count and
// the device's limits. Jobs queued in a frame run together, those sharing a program one after
// another. Main thread only, with the device's context current.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GPUSkinningInfo.h"

class DataBufferGLES30;

enum TFMethodKind
{
    kTFMethodUniforms = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

// How bone matrices reach the skinning shader. Each bone is 12 floats: rows 0-2 of its matrix.
class TFMethod
{
public:
    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() {}
    // Where the caller writes `floats` floats of bone rows.
    virtual float* BeginBoneUpdate(int floats) = 0;
    virtual void EndBoneUpdate() = 0;
    virtual void BindBones(int location) = 0;
    virtual void AfterSkinDraw() = 0;
    virtual bool SupportsBoneCount(int bones) const = 0;
    int GetKind() const { return m_Kind; }

private:
    int m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kTFMethodUniforms) {}
    float* BeginBoneUpdate(int floats) override;
    void EndBoneUpdate() override {}
    void BindBones(int location) override;
    void AfterSkinDraw() override {}
    bool SupportsBoneCount(int bones) const override;

private:
    std::vector<float> m_Floats;
};

class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kTFMethodUniformBuffer) {}
    ~UniformBufferTFMethod() override;
    float* BeginBoneUpdate(int floats) override;
    void EndBoneUpdate() override;
    void BindBones(int location) override;
    void AfterSkinDraw() override;
    bool SupportsBoneCount(int bones) const override;

private:
    DataBufferGLES30* m_Buffer = nullptr;
    int m_Size = 0;
    bool m_Mapped = false;
};

class TextureTFMethod : public TFMethod
{
public:
    TextureTFMethod();
    ~TextureTFMethod() override;
    float* BeginBoneUpdate(int floats) override;
    void EndBoneUpdate() override;
    void BindBones(int location) override;
    void AfterSkinDraw() override;
    bool SupportsBoneCount(int bones) const override;

private:
    uint32_t m_Textures[3] = {0, 0, 0};
    int m_Current = 0;
    int m_Rows = 0;
    int m_AllocatedRows[3] = {0, 0, 0};
};

// A linked skinning program of the cache, shared by every job with the same key.
struct TFProgramGLES3
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    int boneLocation = -1; // the uniform block index for the uniform-buffer method
    int vertexLocation = -1;
    int normalLocation = -1;
    int tangentLocation = -1;
    int boneIndicesLocation = -1;
    int boneWeightsLocation = -1;
};

class TransformFeedbackSkinningInfo : public GPUSkinningInfo
{
public:
    TransformFeedbackSkinningInfo() {}
    ~TransformFeedbackSkinningInfo() override;
    TransformFeedbackSkinningInfo(const TransformFeedbackSkinningInfo&) = delete;
    TransformFeedbackSkinningInfo& operator=(const TransformFeedbackSkinningInfo&) = delete;

    void UpdateSourceData(const void* vertices, const void* boneInfluences, bool force) override;
    void UpdateSourceBones(int boneCount, const Matrix4x4f* matrices) override;
    void QueueSkinning(bool lastThisFrame) override;

    const TFMethod* GetMethod() const { return m_Method; }
    int GetRoundedBoneCount() const { return m_BoneCount; }
    const TFProgramGLES3* GetProgram() const { return m_Program; }
    uint32_t GetSourceBuffer() const { return m_SourceBuffer; }
    uint32_t GetVertexArray() const { return m_VertexArray; }
    uint32_t GetTransformFeedback() const { return m_TransformFeedback; }
    // Floats of one source record (vertex data, then weights and indices).
    int GetFloatsPerVertex() const;
    // Runs one queued job (the flush calls it with rasterization off).
    void RunSkinning();

private:
    void UploadSourceRecords();
    void ResolveProgramAndVertexArray();

    uint32_t m_SourceBuffer = 0;
    int m_SourceBufferSize = 0;
    // The records as built (bone indices unclamped), kept so a lower bone count can clamp again.
    std::vector<float> m_SourceRecords;
    int m_MaxSourceBoneIndex = -1;
    int m_ClampBoneCount = 0; // the bone count the uploaded records were clamped to (0: none)
    TFMethod* m_Method = nullptr;
    int m_BoneCount = 0;
    int m_RequestedBoneCount = 0;
    uint32_t m_VertexArray = 0;
    uint32_t m_TransformFeedback = 0;
    const TFProgramGLES3* m_Program = nullptr;
};

// The device's skinning slots.
TransformFeedbackSkinningInfo* CreateTransformFeedbackSkinningInfo();
// Runs every queued job.
void FlushTransformFeedbackSkinning();
// Deletes every cached program and the shared fragment shader (the device's destructor).
void ReleaseTransformFeedbackSkinning();

// The vertex shader of a key (channel mask, bones per vertex, method kind, rounded bone count).
std::string BuildTransformFeedbackVertexShader(uint32_t channelMask, int bonesPerVertex, int methodKind, int boneCount);
// The method the limits choose for a rounded bone count: a TFMethodKind, or -1 when none takes it.
int ChooseTransformFeedbackMethod(int roundedBoneCount);
size_t GetTransformFeedbackProgramCount();
size_t GetQueuedTransformFeedbackJobCount();
