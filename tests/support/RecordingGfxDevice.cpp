/*
 * Wraps the null graphics device and its buffers so that calls made on them leave a line of text
 * with the call's name and main arguments. Calls usually log first and then go on to the null
 * version; those whose line ends in a result run the null version first. The buffer classes hold
 * the device as their recorder, so their lines join the device's own in one list, in call order.
 * The m_Logging switch turns the lines off, but the buffers keep their copies of the last data
 * either way. A few calls are logged and go no further, and screenshots can be answered from an
 * image a suite supplies.
 */
#include "tests/support/RecordingGfxDevice.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formats into a fixed 1024-byte buffer. vsnprintf cuts longer text at 1023 characters and still
// terminates it, so an overlong line comes out shortened. The arguments travel as C varargs, so a
// std::string must be passed as c_str() and each argument must match its specifier.
std::string RecordingFormat(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Lines are only formatted while the log is on, so benchmarks measure the device's own work.
#define RECORD_CALL(...)                                      \
    do                                                        \
    {                                                         \
        if (m_Logging)                                        \
            m_Calls.push_back(RecordingFormat(__VA_ARGS__)); \
    } while (0)
// The form the buffer classes use, going through the device they hold. Testing IsLogging() here
// matters although Log() tests the switch again: without it the text would be formatted before
// Log() could drop it. The do/while (0) keeps the macro a single statement, so it also works in an
// unbraced if with an else.
#define RECORD_TO(recorder, ...)                              \
    do                                                        \
    {                                                         \
        if ((recorder).IsLogging())                           \
            (recorder).Log(RecordingFormat(__VA_ARGS__));     \
    } while (0)

// Writes the sixteen elements in the matrix's own index order, so an identity reads "[1 0 0 0 0 1
// 0 0 0 0 1 0 0 0 0 1]". %g keeps six significant digits, so matrices that differ only beyond that
// give equal text. A finite float takes at most 12 characters, so the text stays within 16 * 12 +
// 15 + 2 = 209 and fits the line buffer.
static std::string MatrixText(const Matrix4x4f& m)
{
    std::string text = "[";
    for (int i = 0; i < 16; i++)
        text += RecordingFormat(i == 0 ? "%g" : " %g", m[i]);
    return text + "]";
}

// Opaque red gives "(1, 0, 0, 1)". A null pointer gives "null" instead of being read; any other
// pointer must have four floats behind it.
static std::string ColorText(const float* c)
{
    return c != nullptr ? RecordingFormat("(%g, %g, %g, %g)", c[0], c[1], c[2], c[3]) : std::string("null");
}

// The device is handed to the null base and also kept as the recorder. It creates this buffer on
// first use and deletes it in its own destructor, so the recorder is still there whenever the
// buffer logs.
RecordingDynamicVBO::RecordingDynamicVBO(RecordingGfxDevice& device) : NullDynamicVBO(device), m_Recorder(device) {}

// Logged under the name GetChunk, so CallsNamed("AllocateChunk") finds nothing. The channels and
// render mode come from the m_Last fields rather than the parameters, so they must be set before
// this runs. Logging ahead of the base call means a refused allocation leaves a line too.
bool RecordingDynamicVBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    RECORD_TO(m_Recorder, "GetChunk(channels=0x%x, vertices=%u, indices=%u, mode=%d)", m_LastChunkChannels, maxVertices, maxIndices,
                                   m_LastRenderMode);
    return NullDynamicVBO::AllocateChunk(maxVertices, maxIndices, outVertices, outIndices);
}

// Logged as ReleaseChunk. The counts are what the caller really filled in, which can be less than
// the maximums asked for in AllocateChunk.
void RecordingDynamicVBO::SubmitChunk(uint32_t vertices, uint32_t indices)
{
    RECORD_TO(m_Recorder, "ReleaseChunk(vertices=%u, indices=%u)", vertices, indices);
    // Keeps just the part that was used: 4 vertices with a stride of 24 copy the first 96
    // elements. The product must not exceed the size of m_Vertices. The copy is made with the log
    // off as well, and replaces that of the chunk before.
    lastDrawnVertices.assign(m_Vertices.begin(), m_Vertices.begin() + size_t(vertices) * m_LastChunkStride);
    // A count larger than the index storage copies nothing instead of reading past its end: 6
    // indices against an empty m_Indices leave lastDrawnIndices empty.
    lastDrawnIndices.assign(m_Indices.begin(), m_Indices.begin() + (indices <= m_Indices.size() ? indices : 0));
}

// Logged as DrawChunk. It takes no counts of its own, so the line reports those remembered from
// the last chunk, and the primitive count is worked out from them and the render mode.
void RecordingDynamicVBO::DrawSubmittedChunk(const ChannelAssigns& channels)
{
    RECORD_TO(m_Recorder, "DrawChunk(vertices=%u, indices=%u, mode=%d, primitives=%d)", m_LastChunkVertices, m_LastChunkIndices,
                                   m_LastRenderMode, GetChunkPrimitiveCount(m_LastRenderMode, int(m_LastChunkVertices), int(m_LastChunkIndices)));
    NullDynamicVBO::DrawSubmittedChunk(channels);
}

RecordingVBO::RecordingVBO(RecordingGfxDevice& device) : NullVBO(device), m_Recorder(device) {}

// The first index is given in bytes, not as an index number: with 16-bit indices, firstByte=12
// means the draw starts at index 6.
void RecordingVBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t firstVertex, uint32_t vertexCount)
{
    RECORD_TO(m_Recorder, "DrawVBO(firstByte=%u, indices=%u, topology=%d, firstVertex=%u, vertices=%u)", firstIndexByte, indexCount,
                                   int(topology), firstVertex, vertexCount);
    NullVBO::DrawVBO(channels, firstIndexByte, indexCount, topology, firstVertex, vertexCount);
}

// The indices come from the caller's array instead of the buffer's own index data, and the line
// gives only their number; their values are kept in lastCustomIndices.
void RecordingVBO::DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                                     uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount)
{
    RECORD_TO(m_Recorder, "DrawCustomIndexed(indices=%u, topology=%d, range=%u-%u, vertices=%u)", indexCount, int(topology),
                                   vertexRangeBegin, vertexRangeEnd, drawVertexCount);
    // Copied so that a suite can look at the values after the caller's array is gone. The array
    // must hold indexCount entries, and each call replaces the copy before it.
    lastCustomIndices.assign(indices, indices + indexCount);
    NullVBO::DrawCustomIndexed(channels, indices, indexCount, topology, vertexRangeBegin, vertexRangeEnd, drawVertexCount);
}

// Condenses the stream layout into one channel mask for the log line and keeps the description in
// lastVertexData, whether or not the log is on.
void RecordingVBO::UpdateVertexData(const VertexBufferData& data)
{
    // Each stream carries its own mask, and OR joins them: streams with 0x3 and 0x8 are logged as
    // channels=0xb. The line therefore shows which channels are present but not how they are split
    // over streams. With no channels in use it stays 0x0.
    uint32_t channels = 0;
    for (const StreamInfo& stream : data.streams)
        channels |= stream.channelMask;
    RECORD_TO(m_Recorder, "UpdateVertexData(channels=0x%x, vertices=%d, bytes=%d)", channels, data.vertexCount, data.bufferSize);
    lastVertexData = data;
    NullVBO::UpdateVertexData(data);
}

// The topologies are logged as a bit mask in hex, since one index buffer can serve several. The
// description is kept in lastIndexData with the log off too.
void RecordingVBO::UpdateIndexData(const IndexBufferData& data)
{
    RECORD_TO(m_Recorder, "UpdateIndexData(indices=%d, topologies=0x%x)", data.count, data.topologyBits);
    lastIndexData = data;
    NullVBO::UpdateIndexData(data);
}

// The stream number is logged and passed on as given, with no range check at this level.
void RecordingVBO::SetVertexStreamMode(unsigned stream, VertexStreamMode mode)
{
    RECORD_TO(m_Recorder, "SetVertexStreamMode(stream=%u, mode=%d)", stream, int(mode));
    NullVBO::SetVertexStreamMode(stream, mode);
}

void RecordingVBO::SetIndicesDynamic(bool dynamic)
{
    RECORD_TO(m_Recorder, "SetIndicesDynamic(%d)", dynamic ? 1 : 0);
    NullVBO::SetIndicesDynamic(dynamic);
}

void RecordingVBO::ReleaseSourceCopy()
{
    RECORD_TO(m_Recorder, "ReleaseSourceCopy()");
    NullVBO::ReleaseSourceCopy();
}

RecordingGfxDevice::RecordingGfxDevice() {}

// The dynamic buffer is made by GetDynamicVBO and owned here. Deleting it in this destructor,
// before the base class part goes, means it never outlives the recorder it refers to. If it was
// never asked for, the pointer is null and delete does nothing.
RecordingGfxDevice::~RecordingGfxDevice()
{
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
}

// Checks the switch itself, so calls without arguments can hand it a fixed string directly, while
// those with arguments use RECORD_CALL to avoid needless formatting. It takes no lock, so calls
// from several threads must be kept in order from outside.
void RecordingGfxDevice::Log(const std::string& line)
{
    if (m_Logging)
        m_Calls.push_back(line);
}

// Returns copies of the matching lines in the order they were logged. Names are those in the log
// text, which for the dynamic buffer differ from the method names.
std::vector<std::string> RecordingGfxDevice::CallsNamed(const std::string& name) const
{
    std::vector<std::string> result;
    // Requiring "(" straight after the name stops a prefix from matching: "SetWorldMatrix" finds
    // "SetWorldMatrix([...])" but not "SetWorldMatrixAndType(...)". The size test comes before the
    // index, so a line no longer than the name is rejected first.
    for (const std::string& call : m_Calls)
        if (call.compare(0, name.size(), name) == 0 && call.size() > name.size() && call[name.size()] == '(')
            result.push_back(call);
    return result;
}

// Sets the image that CaptureScreenshot cuts its answers from, four bytes per pixel with the
// bottom row first and no padding between rows. The vector must hold width * height * 4 bytes, for
// example 8 * 4 * 4 = 128 for an 8x4 image. An empty vector returns captures to the null device.
void RecordingGfxDevice::SetScreenshotImage(int width, int height, const std::vector<uint8_t>& rgba32)
{
    m_ScreenshotWidth = width;
    m_ScreenshotHeight = height;
    m_ScreenshotImage = rgba32;
}

// The downcast holds because the GetDynamicVBO override creates nothing but a RecordingDynamicVBO.
// Calling this first also creates the buffer, so a suite can fetch it before any drawing.
RecordingDynamicVBO& RecordingGfxDevice::GetRecordingDynamicVBO()
{
    return static_cast<RecordingDynamicVBO&>(GetDynamicVBO());
}

void RecordingGfxDevice::InvalidateState() { Log("InvalidateState()"); NullGfxDevice::InvalidateState(); }

void RecordingGfxDevice::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // The std::string from ColorText is a temporary that lives to the end of the full expression,
    // which here includes the formatting, so its c_str() is still valid. As a macro argument it is
    // not even built while the log is off.
    RECORD_CALL("Clear(flags=%u, color=%s, depth=%g, stencil=%d)", clearFlags, ColorText(color).c_str(), depth, stencil);
    NullGfxDevice::Clear(clearFlags, color, depth, stencil);
}

void RecordingGfxDevice::SetInvertProjectionMatrix(bool enable)
{
    RECORD_CALL("SetInvertProjectionMatrix(%d)", int(enable));
    NullGfxDevice::SetInvertProjectionMatrix(enable);
}

// The state is made first because its address is part of the line. The later SetBlendState line
// prints the same address, which lets a suite tie the two together. The other state creators
// follow the same pattern.
DeviceBlendState* RecordingGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    DeviceBlendState* result = NullGfxDevice::CreateBlendState(state);
    RECORD_CALL("CreateBlendState(%d, %d, %d, %d) -> %p", state.srcBlend, state.dstBlend, state.srcBlendAlpha, state.dstBlendAlpha, (void*)result);
    return result;
}

DeviceDepthState* RecordingGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    DeviceDepthState* result = NullGfxDevice::CreateDepthState(state);
    RECORD_CALL("CreateDepthState(write=%d, func=%d) -> %p", state.depthWrite, state.depthFunc, (void*)result);
    return result;
}

DeviceStencilState* RecordingGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    DeviceStencilState* result = NullGfxDevice::CreateStencilState(state);
    RECORD_CALL("CreateStencilState(enable=%d) -> %p", state.stencilEnable, (void*)result);
    return result;
}

// Only the cull mode and the two bias values appear in the line, so two states that differ in some
// other field can be told apart only by their addresses.
DeviceRasterState* RecordingGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    DeviceRasterState* result = NullGfxDevice::CreateRasterState(state);
    RECORD_CALL("CreateRasterState(cull=%d, bias=%d, slope=%g) -> %p", state.cullMode, state.depthBias, state.slopeScaledDepthBias, (void*)result);
    return result;
}

// The text %p gives is up to the C library, including the one for null. Compare it with another
// pointer formatted the same way, not with a fixed string.
void RecordingGfxDevice::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    RECORD_CALL("SetBlendState(%p, %g)", (const void*)state, alphaRef);
    NullGfxDevice::SetBlendState(state, alphaRef);
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    RECORD_CALL("SetRasterState(%p)", (const void*)state);
    NullGfxDevice::SetRasterState(state);
}

void RecordingGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    RECORD_CALL("SetDepthState(%p)", (const void*)state);
    NullGfxDevice::SetDepthState(state);
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    RECORD_CALL("SetStencilState(%p, %d)", (const void*)state, stencilRef);
    NullGfxDevice::SetStencilState(state, stencilRef);
}

// Logged only. No base call follows, so the null device is not told of the change.
void RecordingGfxDevice::SetWireframe(bool wire) { RECORD_CALL("SetWireframe(%d)", int(wire)); }

// Takes the transform type along with the matrix, and is logged under its own full name, so a
// search for SetWorldMatrix does not pick it up.
void RecordingGfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    RECORD_CALL("SetWorldMatrixAndType(%s, %d)", MatrixText(matrix).c_str(), transformType);
    NullGfxDevice::SetWorldMatrixAndType(matrix, transformType);
}

void RecordingGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    RECORD_CALL("SetWorldMatrix(%s)", MatrixText(matrix).c_str());
    NullGfxDevice::SetWorldMatrix(matrix);
}

void RecordingGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    RECORD_CALL("SetViewMatrix(%s)", MatrixText(matrix).c_str());
    NullGfxDevice::SetViewMatrix(matrix);
}

// The matrix is logged as the caller passed it, before the null device sees it.
void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    RECORD_CALL("SetProjectionMatrix(%s)", MatrixText(matrix).c_str());
    NullGfxDevice::SetProjectionMatrix(matrix);
}

void RecordingGfxDevice::SetNormalizationBackface(int mode, bool backface)
{
    RECORD_CALL("SetNormalizationBackface(%d, %d)", mode, int(backface));
    NullGfxDevice::SetNormalizationBackface(mode, backface);
}

// Any of the four colours may be null and is then logged as "null". The call ends here and is not
// passed to the null device.
void RecordingGfxDevice::SetMaterial(const float* ambient, const float* diffuse, const float* specular, const float* emissive, float shininess)
{
    RECORD_CALL("SetMaterial(%s, %s, %s, %s, %g)", ColorText(ambient).c_str(), ColorText(diffuse).c_str(), ColorText(specular).c_str(),
                        ColorText(emissive).c_str(), shininess);
}

void RecordingGfxDevice::SetColor(const float color[4])
{
    RECORD_CALL("SetColor(%s)", ColorText(color).c_str());
    NullGfxDevice::SetColor(color);
}

void RecordingGfxDevice::SetViewport(int x, int y, int width, int height)
{
    RECORD_CALL("SetViewport(%d, %d, %d, %d)", x, y, width, height);
    NullGfxDevice::SetViewport(x, y, width, height);
}

void RecordingGfxDevice::SetScissorRect(int x, int y, int width, int height)
{
    RECORD_CALL("SetScissorRect(%d, %d, %d, %d)", x, y, width, height);
    NullGfxDevice::SetScissorRect(x, y, width, height);
}

void RecordingGfxDevice::DisableScissor() { Log("DisableScissor()"); NullGfxDevice::DisableScissor(); }

// Logged only, so the line is the one trace of which texture went to which unit. The texture
// appears as its number, the same one CreateTextureID logged.
void RecordingGfxDevice::SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias)
{
    RECORD_CALL("SetTexture(%d, %d, %d, %u, %d, %g)", stage, unit, samplerUnit, texture.m_ID, dimension, bias);
}

// The matrix parameter is left unnamed and its values are not logged; the identity flag is all the
// line says about it.
void RecordingGfxDevice::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float*)
{
    RECORD_CALL("SetTextureTransform(%d, %d, %d, %d)", unit, dimension, texGen, int(identity));
}

// The line has just the slot and the type. Position, colour and the rest of the light reach the
// null device but not the log.
void RecordingGfxDevice::SetLight(int light, const GfxVertexLight& data)
{
    RECORD_CALL("SetLight(%d, type=%d)", light, data.type);
    NullGfxDevice::SetLight(light, data);
}

// Logged only; the null device is not called, so lights set through SetLight are not switched off
// there.
void RecordingGfxDevice::DisableLights(int startLight) { RECORD_CALL("DisableLights(%d)", startLight); }

void RecordingGfxDevice::SetAmbient(const float ambient[4])
{
    RECORD_CALL("SetAmbient(%s)", ColorText(ambient).c_str());
    NullGfxDevice::SetAmbient(ambient);
}

// All four fog values are logged whatever the mode is, so the line can include ones that the mode
// does not use.
void RecordingGfxDevice::EnableFog(const GfxFogParams& fog)
{
    RECORD_CALL("EnableFog(mode=%d, start=%g, end=%g, density=%g)", fog.mode, fog.start, fog.end, fog.density);
    NullGfxDevice::EnableFog(fog);
}

void RecordingGfxDevice::DisableFog() { Log("DisableFog()"); NullGfxDevice::DisableFog(); }

// Builds a RecordingVBO itself instead of calling the base, so that draws and updates on the
// buffer are logged too. The caller gets the pointer and gives it back through DeleteVBO.
VBO* RecordingGfxDevice::CreateVBO()
{
    Log("CreateVBO()");
    RecordingVBO* vbo = new RecordingVBO(*this);
    // The two flags are read at creation, so a suite must set them on the device before the buffer
    // is made. Changing them later affects only buffers created afterwards.
    vbo->usesCPUVertices = newVBOsUseCPUVertices;
    vbo->usesCPUIndices = newVBOsUseCPUIndices;
    // The base CreateVBO is bypassed, so the buffer has to be registered with the device here.
    RegisterVBO(*this, *vbo);
    return vbo;
}

void RecordingGfxDevice::DeleteVBO(VBO* vbo)
{
    Log("DeleteVBO()");
    NullGfxDevice::DeleteVBO(vbo);
}

// Created on first use and shared from then on, so each caller gets the same buffer and its
// last-drawn copies describe the latest chunk, whoever submitted it. Creation itself leaves no
// line in the log.
DynamicVBO& RecordingGfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new RecordingDynamicVBO(*this);
    return *m_DynamicVBO;
}

void RecordingGfxDevice::BeginSkinning(int maxSkinCount)
{
    RECORD_CALL("BeginSkinning(%d)", maxSkinCount);
    NullGfxDevice::BeginSkinning(maxSkinCount);
}

// The skinning runs first because its result ends the line. The target buffer is logged only as
// present (1) or absent (0).
bool RecordingGfxDevice::SkinMesh(SkinMeshInfo& skin, VBO* vbo)
{
    const bool result = NullGfxDevice::SkinMesh(skin, vbo);
    RECORD_CALL("SkinMesh(vbo=%d) -> %d", int(vbo != nullptr), int(result));
    return result;
}

void RecordingGfxDevice::EndSkinning()
{
    Log("EndSkinning()");
    NullGfxDevice::EndSkinning();
}

// Opens a batch that StaticBatchMesh adds to and EndStaticBatching closes. The channels are passed
// on but not logged.
void RecordingGfxDevice::BeginStaticBatching(const ChannelAssigns& channels, GfxPrimitiveType topology)
{
    RECORD_CALL("BeginStaticBatching(topology=%d)", int(topology));
    NullGfxDevice::BeginStaticBatching(channels, topology);
}

// The line holds first vertex, vertex count, first index byte and index count, then the result:
// "StaticBatchMesh(0, 4, 0, 6) -> 1" is a quad of two triangles that was accepted. A refused mesh
// is logged as well, ending in 0.
bool RecordingGfxDevice::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte,
                                         uint32_t indexCount)
{
    const bool result = NullGfxDevice::StaticBatchMesh(firstVertex, vertexCount, indices, firstIndexByte, indexCount);
    RECORD_CALL("StaticBatchMesh(%u, %u, %u, %u) -> %d", firstVertex, vertexCount, firstIndexByte, indexCount, int(result));
    return result;
}

// Only the transform type is logged. To check the matrix or the source channels, a suite has to
// look elsewhere.
void RecordingGfxDevice::EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int sourceChannels)
{
    RECORD_CALL("EndStaticBatching(%d)", transformType);
    NullGfxDevice::EndStaticBatching(vbo, matrix, transformType, sourceChannels);
}

// The answer is known only after the base call, so the line comes second, and anything logged
// during that call stands above it. A line ending in 0 means the device would not start the batch.
bool RecordingGfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                                              GfxPrimitiveType topology)
{
    const bool result = NullGfxDevice::BeginDynamicBatching(channels, channelMask, maxVertices, maxIndices, topology);
    RECORD_CALL("BeginDynamicBatching(0x%x, %u, %u, %d) -> %d", channelMask, maxVertices, maxIndices, int(topology), int(result));
    return result;
}

// Has the same four numbers and result as StaticBatchMesh. The matrix applied to the mesh is left
// out of the line.
bool RecordingGfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                          const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount)
{
    const bool result = NullGfxDevice::DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, firstIndexByte, indexCount);
    RECORD_CALL("DynamicBatchMesh(%u, %u, %u, %u) -> %d", firstVertex, vertexCount, firstIndexByte, indexCount, int(result));
    return result;
}

void RecordingGfxDevice::EndDynamicBatching(int transformType)
{
    RECORD_CALL("EndDynamicBatching(%d)", transformType);
    NullGfxDevice::EndDynamicBatching(transformType);
}

// Takes raw vertex bytes with no first vertex or first index, so only the two counts are logged
// before the result.
bool RecordingGfxDevice::DynamicBatchVertices(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount, const uint16_t* indices,
                                              uint32_t indexCount)
{
    const bool result = NullGfxDevice::DynamicBatchVertices(matrix, vertices, vertexCount, indices, indexCount);
    RECORD_CALL("DynamicBatchVertices(%u, %u) -> %d", vertexCount, indexCount, int(result));
    return result;
}

// Logged before the surface is made, so the line has no handle in it. The depth and dimension
// arguments are also left out, and surfaces that differ only there give equal lines.
RenderSurfaceHandle RecordingGfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension,
                                                                 int format, uint32_t flags)
{
    RECORD_CALL("CreateRenderColorSurface(%u, %d, %d, %d, format=%d, flags=%u)", texture.m_ID, width, height, samples, format, flags);
    return NullGfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
}

void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    Log("DestroyRenderSurface()");
    NullGfxDevice::DestroyRenderSurface(handle);
}

// The line gives the number of colour targets but not which surfaces they are, so the order of the
// calls is what tells one switch from another.
void RecordingGfxDevice::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face)
{
    RECORD_CALL("SetRenderTargets(%d, mip=%d, face=%d)", count, mipLevel, face);
    NullGfxDevice::SetRenderTargets(count, colors, depth, mipLevel, face);
}

// The number is logged after the base call hands it out. Later lines for uploads, parameters and
// deletion print it again, so one texture can be followed through the log.
TextureID RecordingGfxDevice::CreateTextureID()
{
    TextureID id = NullGfxDevice::CreateTextureID();
    RECORD_CALL("CreateTextureID() -> %u", id.m_ID);
    return id;
}

void RecordingGfxDevice::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                                         int mipCount, uint32_t uploadFlags, int skipMipLevels, int colorSpace)
{
    RECORD_CALL("UploadTexture2D(%u, %dx%d, format=%d, mips=%d, bytes=%d, flags=%u, skip=%d, srgb=%d)", texture.m_ID, width, height, format, mipCount,
                dataSize, uploadFlags, skipMipLevels, colorSpace);
    // Copies the pixels only while logging, and only when there are some. An upload with null data
    // or size 0 gets a line but no entry, so entry n need not belong to the nth UploadTexture2D
    // line.
    if (m_Logging && data != nullptr && dataSize > 0)
        uploadedTexture2DData.emplace_back(data, data + dataSize);
    NullGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, skipMipLevels, colorSpace);
}

void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    RECORD_CALL("DeleteTexture(%u)", texture.m_ID);
    NullGfxDevice::DeleteTexture(texture);
}

void RecordingGfxDevice::BeginFrame() { Log("BeginFrame()"); NullGfxDevice::BeginFrame(); }
void RecordingGfxDevice::EndFrame() { Log("EndFrame()"); NullGfxDevice::EndFrame(); }
void RecordingGfxDevice::PresentToScreen() { Log("PresentToScreen()"); NullGfxDevice::PresentToScreen(); }

void RecordingGfxDevice::ImmediateBegin(GfxPrimitiveType type)
{
    RECORD_CALL("ImmediateBegin(%d)", int(type));
    NullGfxDevice::ImmediateBegin(type);
}

void RecordingGfxDevice::ImmediateVertex(float x, float y, float z)
{
    RECORD_CALL("ImmediateVertex(%g, %g, %g)", x, y, z);
    NullGfxDevice::ImmediateVertex(x, y, z);
}

// Logged only. The other Immediate calls go on to the null device, but the colour stops here.
void RecordingGfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    RECORD_CALL("ImmediateColor(%g, %g, %g, %g)", r, g, b, a);
}

void RecordingGfxDevice::ImmediateEnd()
{
    Log("ImmediateEnd()");
    NullGfxDevice::ImmediateEnd();
}

// Answers from the image given to SetScreenshotImage when there is one, and otherwise leaves the
// result to the null device. The request is logged in both cases, even when it is then refused.
bool RecordingGfxDevice::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    RECORD_CALL("CaptureScreenshot(%d, %d, %d, %d)", left, bottom, width, height);
    if (m_ScreenshotImage.empty())
        return NullGfxDevice::CaptureScreenshot(left, bottom, width, height, rgba32);
    // The rectangle must lie wholly inside the image; nothing is clipped. In an 8-wide image,
    // left=6 with width=3 reaches 9 and is refused. The output is left untouched on refusal.
    if (rgba32 == nullptr || left < 0 || bottom < 0 || width <= 0 || height <= 0 || left + width > m_ScreenshotWidth ||
        bottom + height > m_ScreenshotHeight)
        return false;
    // Rows are packed in the output but lie a full image width apart in the source. With an 8-wide
    // image, left=2, bottom=1 and width=3, row 0 copies 12 bytes from offset (1 * 8 + 2) * 4 = 40,
    // and row 1 copies from 72 to output offset 12. The size_t casts keep the products out of int
    // arithmetic.
    for (int y = 0; y < height; y++)
        std::memcpy(rgba32 + size_t(y) * width * 4, &m_ScreenshotImage[(size_t(bottom + y) * m_ScreenshotWidth + left) * 4], size_t(width) * 4);
    return true;
}

// Logged only, like AfterDrawCall, so the pair marks in the log where a draw begins and ends
// without any effect on the null device.
void RecordingGfxDevice::BeforeDrawCall(bool immediateMode) { RECORD_CALL("BeforeDrawCall(%d)", int(immediateMode)); }

void RecordingGfxDevice::SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                                              const uint8_t* const buffers[kShaderProgramStageCount])
{
    // Counts the filled stages, each comparison adding 0 or 1: two programs with the remaining
    // slots null log programs=2. The array must have kShaderProgramStageCount entries.
    int bound = 0;
    for (int i = 0; i < kShaderProgramStageCount; i++)
        bound += programs[i] != nullptr;
    RECORD_CALL("SetShadersThreadable(programs=%d)", bound);
    NullGfxDevice::SetShadersThreadable(channels, programs, params, buffers);
}

void RecordingGfxDevice::AcquireThreadOwnership() { RECORD_CALL("AcquireThreadOwnership()"); NullGfxDevice::AcquireThreadOwnership(); }
void RecordingGfxDevice::ReleaseThreadOwnership() { RECORD_CALL("ReleaseThreadOwnership()"); NullGfxDevice::ReleaseThreadOwnership(); }
void RecordingGfxDevice::SetDeviceIntSetting(int value) { RECORD_CALL("SetDeviceIntSetting(%d)", value); NullGfxDevice::SetDeviceIntSetting(value); }
void RecordingGfxDevice::SetSRGBWrite(bool enable) { RECORD_CALL("SetSRGBWrite(%d)", int(enable)); NullGfxDevice::SetSRGBWrite(enable); }
void RecordingGfxDevice::SetUserBackfaceMode(bool enable) { RECORD_CALL("SetUserBackfaceMode(%d)", int(enable)); NullGfxDevice::SetUserBackfaceMode(enable); }
void RecordingGfxDevice::SetInverseScale(float invScale) { RECORD_CALL("SetInverseScale(%g)", invScale); NullGfxDevice::SetInverseScale(invScale); }

void RecordingGfxDevice::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    RECORD_CALL("SetFFLighting(%d, %d, %d)", int(on), int(separateSpecular), colorMaterial);
    NullGfxDevice::SetFFLighting(on, separateSpecular, colorMaterial);
}

// The null return is the point of this override, so it must not be changed to call the base. The
// request is still logged with its stage count, which shows that a caller tried before it took
// another path.
TextureCombiners* RecordingGfxDevice::CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet)
{
    RECORD_CALL("CreateTextureCombiners(%d)", count);
    // Makes none, unlike the null device, so suites can reach the paths of a device that
    // refuses a pass's texture stages.
    (void)stages;
    (void)sheet;
    return nullptr;
}

void RecordingGfxDevice::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    RECORD_CALL("DeleteTextureCombiners()");
    NullGfxDevice::DeleteTextureCombiners(combiners);
}

// Since CreateTextureCombiners returns null on this device, the pointer logged here is null unless
// the caller got one from somewhere else.
void RecordingGfxDevice::SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet)
{
    RECORD_CALL("SetTextureCombiners(%p)", (void*)combiners);
    NullGfxDevice::SetTextureCombiners(combiners, sheet);
}

// The last number in the line is the unnamed flag parameter, logged without a label after the mip
// setting.
void RecordingGfxDevice::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag)
{
    RECORD_CALL("SetTextureParams(%u, %d, filter=%d, wrap=%d, aniso=%d, mips=%d, %d)", texture.m_ID, dimension, filter, wrap, anisoLevel,
                int(hasMipMap), int(flag));
    NullGfxDevice::SetTextureParams(texture, dimension, filter, wrap, anisoLevel, hasMipMap, flag);
}

// Passing null to %s is undefined, so the line uses the word "null" instead. The base call still
// gets the pointer as it came.
void RecordingGfxDevice::SetTextureName(TextureID texture, const char* name)
{
    RECORD_CALL("SetTextureName(%u, %s)", texture.m_ID, name != nullptr ? name : "null");
    NullGfxDevice::SetTextureName(texture, name);
}

void RecordingGfxDevice::SetMaterialProperties(const MaterialPropertyBlockData& block)
{
    RECORD_CALL("SetMaterialProperties(%d, %d)", block.propertyCount, block.valueCount);
    NullGfxDevice::SetMaterialProperties(block);
}

// Only the first 16 characters of the source are logged, enough to recognise its start without
// filling the line with shader text. A null source is logged as "null" but passed on unchanged.
GpuProgram* RecordingGfxDevice::CreateGpuProgram(const char* source, CreateGpuProgramOutput& output)
{
    RECORD_CALL("CreateGpuProgram(%.16s)", source != nullptr ? source : "null");
    return NullGfxDevice::CreateGpuProgram(source, output);
}

void RecordingGfxDevice::SetShadersMainThread(GpuProgram* const programs[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet)
{
    RECORD_CALL("SetShadersMainThread()");
    NullGfxDevice::SetShadersMainThread(programs, sheet);
}

void RecordingGfxDevice::DestroyGpuProgramParameters(GpuProgramParameters* params)
{
    RECORD_CALL("DestroyGpuProgramParameters()");
    NullGfxDevice::DestroyGpuProgramParameters(params);
}

void RecordingGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    RECORD_CALL("DestroyGpuProgram()");
    NullGfxDevice::DestroyGpuProgram(program);
}

void RecordingGfxDevice::AddConstantBuffer(int id, int size) { RECORD_CALL("AddConstantBuffer(%d, %d)", id, size); }

void RecordingGfxDevice::AddBatchingStats(int batchedTris, int batchedVerts, int batchedCalls)
{
    RECORD_CALL("AddBatchingStats(%d, %d, %d)", batchedTris, batchedVerts, batchedCalls);
    NullGfxDevice::AddBatchingStats(batchedTris, batchedVerts, batchedCalls);
}

// The depth= in the line is the depth format. The dimension is not logged.
RenderSurfaceHandle RecordingGfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                                 uint32_t flags)
{
    RECORD_CALL("CreateRenderDepthSurface(%u, %d, %d, %d, depth=%d, flags=%u)", texture.m_ID, width, height, samples, depthFormat, flags);
    return NullGfxDevice::CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
}

// Logged under its own name, so a suite that counts target switches has to look for this as well
// as SetRenderTargets.
void RecordingGfxDevice::SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face,
                                                   uint32_t flags)
{
    RECORD_CALL("SetRenderTargetsWithFlags(%d, mip=%d, face=%d, flags=%u)", count, mipLevel, face, flags);
    NullGfxDevice::SetRenderTargetsWithFlags(count, colors, depth, mipLevel, face, flags);
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RECORD_CALL("ResolveColorSurface()");
    NullGfxDevice::ResolveColorSurface(source, destination);
}

void RecordingGfxDevice::DiscardContents(RenderSurfaceHandle& handle)
{
    RECORD_CALL("DiscardContents()");
    NullGfxDevice::DiscardContents(handle);
}

void RecordingGfxDevice::SetBackBufferColorSurface(RenderSurfaceHandle handle)
{
    RECORD_CALL("SetBackBufferColorSurface()");
    NullGfxDevice::SetBackBufferColorSurface(handle);
}

void RecordingGfxDevice::SetBackBufferDepthSurface(RenderSurfaceHandle handle)
{
    RECORD_CALL("SetBackBufferDepthSurface()");
    NullGfxDevice::SetBackBufferDepthSurface(handle);
}

void RecordingGfxDevice::SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepFlags)
{
    RECORD_CALL("SetSurfaceFlags(%u, %u)", flags, keepFlags);
    NullGfxDevice::SetSurfaceFlags(handle, flags, keepFlags);
}

// Logged only. The base is not called, so nothing is released in the null device; DeleteTexture is
// the call that goes through.
void RecordingGfxDevice::FreeTextureID(TextureID texture) { RECORD_CALL("FreeTextureID(%u)", texture.m_ID); }

void RecordingGfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    // intptr_t differs in size between platforms, so it is widened to long long to match %lld.
    RECORD_CALL("RegisterNativeTexture(%u, %lld)", texture.m_ID, (long long)nativeTexture);
    NullGfxDevice::RegisterNativeTexture(texture, nativeTexture);
}

// The line has the mip level, then the x and y offset, then the size: "mip=1, 8, 0, 16x16" is a
// 16x16 block placed at x=8, y=0 of level 1. The pixels are not kept, unlike those of
// UploadTexture2D.
void RecordingGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                                int height, int format, int colorSpace)
{
    RECORD_CALL("UploadTextureSubData2D(%u, mip=%d, %d, %d, %dx%d, format=%d)", texture.m_ID, mipLevel, x, y, width, height, format);
    NullGfxDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
}

// One size serves for width and height because cube faces are square. The byte counts and pixels
// are not recorded.
void RecordingGfxDevice::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                                           int mipCount, uint32_t uploadFlags, int colorSpace)
{
    RECORD_CALL("UploadTextureCube(%u, %d, format=%d, mips=%d)", texture.m_ID, size, format, mipCount);
    NullGfxDevice::UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                                         int mipCount, uint32_t uploadFlags)
{
    RECORD_CALL("UploadTexture3D(%u, %dx%dx%d, format=%d, mips=%d)", texture.m_ID, width, height, depth, format, mipCount);
    NullGfxDevice::UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

void RecordingGfxDevice::PresentFrame() { RECORD_CALL("PresentFrame()"); NullGfxDevice::PresentFrame(); }
void RecordingGfxDevice::FinishRendering() { RECORD_CALL("FinishRendering()"); NullGfxDevice::FinishRendering(); }

void RecordingGfxDevice::ImmediateNormal(float x, float y, float z)
{
    RECORD_CALL("ImmediateNormal(%g, %g, %g)", x, y, z);
    NullGfxDevice::ImmediateNormal(x, y, z);
}

// Sets the coordinate for all units at once and so logs no unit number; ImmediateTexCoord is the
// one that does.
void RecordingGfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    RECORD_CALL("ImmediateTexCoordAll(%g, %g, %g)", x, y, z);
    NullGfxDevice::ImmediateTexCoordAll(x, y, z);
}

void RecordingGfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    RECORD_CALL("ImmediateTexCoord(%d, %g, %g, %g)", unit, x, y, z);
    NullGfxDevice::ImmediateTexCoord(unit, x, y, z);
}

// Logged before the read, so the line does not tell whether it succeeded; the caller gets that
// from the return value. The image set by SetScreenshotImage plays no part here.
bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    RECORD_CALL("ReadbackImage(%d, %d, %d, %d, %d, %d)", left, bottom, width, height, destX, destY);
    return NullGfxDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
}

// Only the source rectangle is logged, not the surfaces that receive it.
void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    RECORD_CALL("GrabIntoRenderTexture(%d, %d, %d, %d)", x, y, width, height);
    NullGfxDevice::GrabIntoRenderTexture(color, depth, x, y, width, height);
}

void RecordingGfxDevice::AfterDrawCall() { RECORD_CALL("AfterDrawCall()"); }
void RecordingGfxDevice::ResetFrameStats() { RECORD_CALL("ResetFrameStats()"); NullGfxDevice::ResetFrameStats(); }
void RecordingGfxDevice::BeginFrameStats() { RECORD_CALL("BeginFrameStats()"); NullGfxDevice::BeginFrameStats(); }
void RecordingGfxDevice::EndFrameStats() { RECORD_CALL("EndFrameStats()"); NullGfxDevice::EndFrameStats(); }
void RecordingGfxDevice::RecreateContextObjects() { RECORD_CALL("RecreateContextObjects()"); NullGfxDevice::RecreateContextObjects(); }

void RecordingGfxDevice::SendPluginRenderEvent(int eventID)
{
    RECORD_CALL("SendPluginRenderEvent(%d)", eventID);
    NullGfxDevice::SendPluginRenderEvent(eventID);
}

// The id is logged once the base has given it out. Create, fill, copy and destroy lines print it
// again as their handle.
int RecordingGfxDevice::CreateComputeBufferID()
{
    const int id = NullGfxDevice::CreateComputeBufferID();
    RECORD_CALL("CreateComputeBufferID() -> %d", id);
    return id;
}

void* RecordingGfxDevice::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    RECORD_CALL("CreateComputeProgram(%zu bytes)", codeSize);
    return NullGfxDevice::CreateComputeProgram(code, codeSize);
}

void RecordingGfxDevice::CreateComputeConstantBuffers(int count, const int* sizes, uint64_t* outHandles)
{
    // Joins the sizes into one piece of text, so sizes 16 and 64 are logged as
    // "CreateComputeConstantBuffers(2: 16, 64)". The list is built even with the log off, so sizes
    // must hold count entries in either case. A count of 0 leaves the part after the colon empty.
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i == 0 ? "" : ", ") + std::to_string(sizes[i]);
    RECORD_CALL("CreateComputeConstantBuffers(%d: %s)", count, list.c_str());
    NullGfxDevice::CreateComputeConstantBuffers(count, sizes, outHandles);
}

void RecordingGfxDevice::DestroyComputeConstantBuffers(int count, uint64_t* handles)
{
    RECORD_CALL("DestroyComputeConstantBuffers(%d)", count);
    NullGfxDevice::DestroyComputeConstantBuffers(count, handles);
}

// The casts to long long make the 64-bit values match %lld on platforms where int64_t is plain
// long.
void RecordingGfxDevice::CreateComputeBuffer(int handle, int64_t count, int64_t stride, uint32_t type)
{
    RECORD_CALL("CreateComputeBuffer(%d, count=%lld, stride=%lld, type=%u)", handle, (long long)count, (long long)stride, type);
    NullGfxDevice::CreateComputeBuffer(handle, count, stride, type);
}

void RecordingGfxDevice::DestroyComputeBuffer(int handle)
{
    RECORD_CALL("DestroyComputeBuffer(%d)", handle);
    NullGfxDevice::DestroyComputeBuffer(handle);
}

// Logs only the size, in bytes rather than elements; the contents are not kept.
void RecordingGfxDevice::SetComputeBufferData(int handle, const void* data, size_t byteCount)
{
    RECORD_CALL("SetComputeBufferData(%d, %zu bytes)", handle, byteCount);
    NullGfxDevice::SetComputeBufferData(handle, data, byteCount);
}

void RecordingGfxDevice::CopyComputeBufferCount(int source, int destination, uint32_t offset)
{
    RECORD_CALL("CopyComputeBufferCount(%d, %d, %u)", source, destination, offset);
    NullGfxDevice::CopyComputeBufferCount(source, destination, offset);
}

// Logged only. The vertex count lies in the buffer, so the line can give just the buffer and the
// offset into it.
void RecordingGfxDevice::DrawProceduralIndirect(GfxPrimitiveType topology, uint64_t buffer, uint32_t offset)
{
    RECORD_CALL("DrawProceduralIndirect(%d, %llu, %u)", int(topology), (unsigned long long)buffer, offset);
}

// Logged only; the flag is not kept, and it changes nothing about how later calls are recorded.
void RecordingGfxDevice::SetWorkerThreadFlag(bool worker) { RECORD_CALL("SetWorkerThreadFlag(%d)", int(worker)); }

// Logs the combiner pointer alone. The texture bindings and colours go to the null device without
// being listed.
void RecordingGfxDevice::SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors)
{
    RECORD_CALL("SetTextureCombinersThreadable(%p)", (void*)combiners);
    NullGfxDevice::SetTextureCombinersThreadable(combiners, bindings, texColors);
}

// Of the two arguments only the fog mode is logged, so parameters made for different stages with
// one fog mode give equal lines.
GpuProgramParameters* RecordingGfxDevice::CreateShaderParameters(GpuProgramStage* stage, int fogMode)
{
    RECORD_CALL("CreateShaderParameters(%d)", fogMode);
    return NullGfxDevice::CreateShaderParameters(stage, fogMode);
}
