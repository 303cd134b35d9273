/*
 * Implements the graphics device without a GPU: it records state, counts draw calls and allocates
 * ordinary memory where a real device would hand out buffers. Draws produce no pixels; colour
 * clears write into a back buffer in memory, PresentToScreen copies that to the presented frame,
 * and CaptureScreenshot reads the copy. State objects come from caches that return one pointer per
 * distinct state, which lets the setters detect repeats by comparing pointers. Clear and
 * InvalidateState forget the current pointers so that the next state set is taken as new.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Log/LogAssert.h"

// Replaces the previous indices with a copy; its size is the limit DrawVBO checks sub-meshes
// against.
void NullVBO::UpdateIndexData(const IndexBufferData& data)
{
    m_Indices.assign(data.indices, data.indices + data.count);
}

void NullVBO::DrawVBO(const ChannelAssigns&, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t,
                      uint32_t vertexCount)
{
    // The start is a byte offset into 16-bit indices, so byte 600 is index 300, and 36 indices
    // from there need at least 336 stored. The 64-bit sum can't wrap for large arguments.
    if (uint64_t(firstIndexByte) / 2 + indexCount > m_Indices.size())
    {
        ErrorString("DrawVBO: the sub-mesh lies outside the index data");
        return;
    }
    m_Device.GetStats().AddDrawCall(GetPrimitiveCount(int(indexCount), topology), int(vertexCount));
}

// Only the counts matter here; the caller's index list is never read.
void NullVBO::DrawCustomIndexed(const ChannelAssigns&, const uint16_t*, uint32_t indexCount, GfxPrimitiveType topology, uint32_t, uint32_t,
                                uint32_t drawVertexCount)
{
    m_Device.GetStats().AddDrawCall(GetPrimitiveCount(int(indexCount), topology), int(drawVertexCount));
}

// Vertex room is worked out from m_LastChunkStride, which must therefore already hold this chunk's
// stride. Both arrays only grow and are reused by each chunk, so the pointers given out for one
// chunk must not be kept past the next call. On failure the outputs are left untouched.
bool NullDynamicVBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    if (m_FailChunks)
        return false;
    // A request for no vertices still gets room for eight.
    const size_t vertexBytes = size_t(m_LastChunkStride) * (maxVertices > 0 ? maxVertices : 8);
    if (m_Vertices.size() < vertexBytes)
        m_Vertices.resize(vertexBytes);
    *outVertices = m_Vertices.data();
    // A null outIndices marks a chunk without indices, and the index array is then left alone.
    if (outIndices != nullptr)
    {
        if (m_Indices.size() < maxIndices)
            m_Indices.resize(maxIndices);
        *outIndices = m_Indices.data();
    }
    return true;
}

void NullDynamicVBO::DrawSubmittedChunk(const ChannelAssigns&)
{
    m_Device.GetStats().AddDrawCall(GetChunkPrimitiveCount(m_LastRenderMode, int(m_LastChunkVertices), int(m_LastChunkIndices)),
                                    int(m_LastChunkVertices));
}

// Sets up a complete device with its back buffer bound, so that clearing and presenting work
// before any other call.
NullGfxDevice::NullGfxDevice()
{
    OnCreate();
    m_Renderer = kGfxRendererNone;
    m_IsThreadable = true;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    // These surfaces are members, not heap objects. The backBuffer flag is what stops
    // DestroyRenderSurface from deleting them.
    m_BackBufferColorSurface.colorSurface = 1;
    m_BackBufferColorSurface.backBuffer = 1;
    m_BackBufferDepthSurface.backBuffer = 1;
    m_BackBufferColor = &m_BackBufferColorSurface;
    m_BackBufferDepth = &m_BackBufferDepthSurface;
    m_ActiveColor = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    SetScreenSize(640, 480);
}

// The dynamic buffer was created with a reference to this device, so it is deleted while the
// device is still whole.
NullGfxDevice::~NullGfxDevice()
{
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    OnDelete();
}

// Negative sizes become 0. The viewport is reset to the full screen, so a caller's own viewport
// has to be set again after a resize.
void NullGfxDevice::SetScreenSize(int width, int height)
{
    m_ScreenWidth = std::max(width, 0);
    m_ScreenHeight = std::max(height, 0);
    m_BackBufferColorSurface.width = m_BackBufferDepthSurface.width = m_ScreenWidth;
    m_BackBufferColorSurface.height = m_BackBufferDepthSurface.height = m_ScreenHeight;
    // An opaque black display until something clears it.
    m_BackBuffer.assign(size_t(m_ScreenWidth) * m_ScreenHeight * 4, 0);
    for (size_t i = 3; i < m_BackBuffer.size(); i += 4)
        m_BackBuffer[i] = 255;
    // Screenshots fail from here until the next PresentToScreen, since the old frame no longer has
    // the right size.
    m_PresentedFrame.clear();
    m_BackBufferChanged = true;
    SetViewport(0, 0, m_ScreenWidth, m_ScreenHeight);
}

// Null pointers and -1 references match no real state, so the next setter call with one goes
// through instead of being skipped as a repeat.
void NullGfxDevice::InvalidateState()
{
    m_CurrentBlend = nullptr;
    m_CurrentAlphaRef = -1.0f;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentStencilRef = -1;
    m_CurrentRaster = nullptr;
    m_DepthFuncApplied = -1;
}

// Clamps to 0-1 and rounds to the nearest byte: 0.5 becomes 127.5, then 128 after adding the half
// and truncating.
static uint8_t ToByte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint8_t(v * 255.0f + 0.5f);
}

// The depth and stencil values are ignored, as only colour is stored. The current states are
// dropped even when no colour is cleared or another target is bound.
void NullGfxDevice::Clear(uint32_t clearFlags, const float color[4], float, int)
{
    // What the clear needed stays current: all channels writable, depth writing, no stencil.
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    if (!(clearFlags & kGfxClearColor) || m_ActiveColor != m_BackBufferColor)
        return;
    std::memcpy(m_ClearColor, color, sizeof(m_ClearColor));
    const uint8_t rgba[4] = {ToByte(color[0]), ToByte(color[1]), ToByte(color[2]), ToByte(color[3])};
    // Cuts the viewport to the screen, since it may reach outside: x -10 with width 100 clears
    // columns 0 to 89. The scissor rectangle is not applied.
    const int x0 = std::max(m_Viewport[0], 0), y0 = std::max(m_Viewport[1], 0);
    const int x1 = std::min(m_Viewport[0] + m_Viewport[2], m_ScreenWidth), y1 = std::min(m_Viewport[1] + m_Viewport[3], m_ScreenHeight);
    // Set before the empty test, so a clear that covers no pixel still makes the next present copy
    // the frame.
    m_BackBufferChanged = true;
    if (x0 >= x1 || y0 >= y1)
        return;
    // The first row pixel by pixel, the others copied from it.
    uint8_t* first = &m_BackBuffer[(size_t(y0) * m_ScreenWidth + x0) * 4];
    for (int x = x0; x < x1; x++)
        std::memcpy(first + size_t(x - x0) * 4, rgba, 4);
    const size_t rowBytes = size_t(x1 - x0) * 4;
    for (int y = y0 + 1; y < y1; y++)
        std::memcpy(&m_BackBuffer[(size_t(y) * m_ScreenWidth + x0) * 4], first, rowBytes);
}

// Returns the one object for this state, creating it on first use. Map nodes don't move when
// others are inserted, so the pointers stay valid as the cache grows. Equal states must compare
// equal under the key's operator<, or the setters would miss repeats.
template<typename Key, typename Value>
static Value* FindOrCreateState(std::map<Key, Value>& cache, const Key& key)
{
    typename std::map<Key, Value>::iterator it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(std::make_pair(key, Value{key})).first;
    return &it->second;
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState& state) { return FindOrCreateState(m_BlendStates, state); }
DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState& state) { return FindOrCreateState(m_DepthStates, state); }
DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState& state) { return FindOrCreateState(m_StencilStates, state); }
DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState& state) { return FindOrCreateState(m_RasterStates, state); }

// A repeat needs both the state and the alpha reference to match, because the reference is not
// part of the cached object.
void NullGfxDevice::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == m_CurrentBlend && alphaRef == m_CurrentAlphaRef)
        return;
    m_CurrentBlend = state;
    m_CurrentAlphaRef = alphaRef;
}

void NullGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
}

// Records -1 as the applied function when the state is null, the same value InvalidateState uses
// for unknown.
void NullGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    // Function 0 turns the test off; writing follows the write flag either way.
    m_DepthFuncApplied = state != nullptr ? state->sourceState.depthFunc : -1;
}

// The reference value is passed apart from the state object, so a change in it alone must also get
// through.
void NullGfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef)
        return;
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
}

void NullGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
}

// Resets the world matrix, so SetWorldMatrix has to come after this call. The view-projection
// product is rebuilt here and in SetProjectionMatrix, which keeps it current whichever of the two
// is set last.
void NullGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    m_World.SetIdentity();
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.matrices[kShaderMatView] = matrix;
    MultiplyMatrices4x4(values.matrices[kShaderMatProj], matrix, values.matrices[kShaderMatViewProj]);
}

// Leaves the view and world matrices as they are, unlike SetViewMatrix.
void NullGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.matrices[kShaderMatProj] = matrix;
    MultiplyMatrices4x4(matrix, m_View, values.matrices[kShaderMatViewProj]);
}

void NullGfxDevice::GetWorldViewMatrix(Matrix4x4f& outMatrix) const
{
    MultiplyMatrices4x4(m_View, m_World, outMatrix);
}

void NullGfxDevice::SetNormalizationBackface(int mode, bool backface)
{
    m_NormalizationMode = mode;
    m_OddNegativeScale = backface;
}

void NullGfxDevice::SetColor(const float color[4])
{
    std::memcpy(m_CurrentColor, color, sizeof(m_CurrentColor));
}

// Stored as given, even if partly off screen; Clear does the clipping.
void NullGfxDevice::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
}

void NullGfxDevice::GetViewport(int* values) const
{
    std::memcpy(values, m_Viewport, sizeof(m_Viewport));
}

void NullGfxDevice::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    m_ScissorEnabled = true;
}

void NullGfxDevice::GetScissorRect(int values[4]) const
{
    std::memcpy(values, m_Scissor, sizeof(m_Scissor));
}

// Light numbers at or above the smaller of the reported maximum and 8 are ignored without an
// error.
void NullGfxDevice::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= GetGraphicsCaps().maxLights || light >= 8)
        return;
    SetupVertexLight(*this, light, data);
}

void NullGfxDevice::SetAmbient(const float ambient[4])
{
    m_BuiltinParamValues.vectors[kShaderVecLightModelAmbient] = Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]);
}

// Registration pairs with UnregisterVBO in DeleteVBO, so a buffer from here should be freed
// through DeleteVBO and not by a plain delete.
VBO* NullGfxDevice::CreateVBO()
{
    NullVBO* vbo = new NullVBO(*this);
    RegisterVBO(*this, *vbo);
    return vbo;
}

void NullGfxDevice::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Taken off the device's books first, so that nothing reached through them is already deleted.
    UnregisterVBO(*this, *vbo);
    vbo->ReleaseDeviceStorage();
    delete vbo;
}

// Created on first use and kept until the destructor; later calls return the same object.
DynamicVBO& NullGfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new NullDynamicVBO(*this);
    return *m_DynamicVBO;
}

// The surface holds a description only and no pixels. It lives until the handle goes to
// DestroyRenderSurface. A sample count of 0 or less is stored as 1.
RenderSurfaceHandle NullGfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int, int, int, uint32_t)
{
    RenderSurfaceBase* surface = new RenderSurfaceBase();
    surface->textureID = texture.m_ID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples > 0 ? samples : 1;
    surface->colorSurface = 1;
    return surface;
}

// Same as the colour version except that colorSurface is not set.
RenderSurfaceHandle NullGfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int, int, uint32_t)
{
    RenderSurfaceBase* surface = new RenderSurfaceBase();
    surface->textureID = texture.m_ID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples > 0 ? samples : 1;
    return surface;
}

// A surface still bound is replaced by the back buffer's before it is deleted, so the active
// pointers never refer to freed memory. Only the handle passed in is nulled; other copies of it
// become invalid.
void NullGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    if (handle == nullptr || handle->backBuffer)
        return;
    if (m_ActiveColor == handle)
        m_ActiveColor = m_BackBufferColor;
    if (m_ActiveDepth == handle)
        m_ActiveDepth = m_BackBufferDepth;
    delete handle;
    handle = nullptr;
}

// Just the first colour target is tracked. A count of 0 or a null array leaves no colour target,
// and colour clears then write nothing. Binding the pair already active is not counted as a
// change.
void NullGfxDevice::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int, int)
{
    RenderSurfaceHandle color = count > 0 && colors != nullptr ? colors[0] : nullptr;
    if (color == m_ActiveColor && depth == m_ActiveDepth)
        return;
    m_ActiveColor = color;
    m_ActiveDepth = depth;
    m_Stats.AddRenderTargetChange();
}

// Keeps the data size but not the pixels, and a second upload replaces the size. With no native
// texture behind it, the ID is mapped to itself.
void NullGfxDevice::UploadTexture2D(TextureID texture, int, const uint8_t*, int dataSize, int, int, int, int, uint32_t, int, int)
{
    m_TextureSizes[texture.m_ID] = dataSize;
    TextureIdMap::Update(texture.m_ID, texture.m_ID);
}

void NullGfxDevice::UploadTextureCube(TextureID texture, const uint8_t*, int dataSize, int, int, int, int, uint32_t, int)
{
    m_TextureSizes[texture.m_ID] = dataSize;
    TextureIdMap::Update(texture.m_ID, texture.m_ID);
}

void NullGfxDevice::UploadTexture3D(TextureID texture, const uint8_t*, int dataSize, int, int, int, int, int, uint32_t)
{
    m_TextureSizes[texture.m_ID] = dataSize;
    TextureIdMap::Update(texture.m_ID, texture.m_ID);
}

// Undoes both records of an upload, the size and the ID mapping.
void NullGfxDevice::DeleteTexture(TextureID texture)
{
    m_TextureSizes.erase(texture.m_ID);
    TextureIdMap::Remove(texture.m_ID);
}

void NullGfxDevice::PresentToScreen()
{
    // A frame that drew nothing into the back buffer (no camera clears) presents what the last
    // one did: nothing to copy.
    if (!m_BackBufferChanged && m_PresentedFrame.size() == m_BackBuffer.size())
        return;
    // A full copy, so clears made after this don't show up in screenshots until the next present.
    m_PresentedFrame = m_BackBuffer;
    m_BackBufferChanged = false;
}

// Starts the count again from 0; vertices of a batch that was never ended are dropped uncounted.
void NullGfxDevice::ImmediateBegin(GfxPrimitiveType type)
{
    m_ImmediateType = type;
    m_ImmediateVertices = 0;
    m_ImmediateOpen = true;
}

// The position is ignored, and a vertex outside a Begin/End pair is not counted.
void NullGfxDevice::ImmediateVertex(float, float, float)
{
    if (m_ImmediateOpen)
        m_ImmediateVertices++;
}

void NullGfxDevice::ImmediateTexCoord(int unit, float, float, float)
{
    if (unit < 0 || unit > 7)
        ErrorString("Invalid unit for texcoord");
}

// An End without a Begin does nothing, and an empty batch adds no draw call.
void NullGfxDevice::ImmediateEnd()
{
    if (!m_ImmediateOpen)
        return;
    m_ImmediateOpen = false;
    if (m_ImmediateVertices > 0)
        CountDraw(GetPrimitiveCount(m_ImmediateVertices, m_ImmediateType), m_ImmediateVertices);
}

// Reads the last presented frame, not the back buffer, and fails without writing if the rectangle
// leaves the screen or nothing has been presented. Output rows are packed with no gaps. On a
// 640-wide screen, left 10 and bottom 5 start at byte (5 * 640 + 10) * 4 = 12840.
bool NullGfxDevice::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || left < 0 || bottom < 0 || width <= 0 || height <= 0 || left + width > m_ScreenWidth ||
        bottom + height > m_ScreenHeight || m_PresentedFrame.empty())
        return false;
    for (int y = 0; y < height; y++)
        std::memcpy(rgba32 + size_t(y) * width * 4, &m_PresentedFrame[(size_t(bottom + y) * m_ScreenWidth + left) * 4], size_t(width) * 4);
    return true;
}

void NullGfxDevice::RecreateContextObjects()
{
    RecreateVBOs(*this);
    ReloadDeviceResources(kReloadRenderTextures | kReloadShaders | kReloadTextures);
    // Comes last so that states set while the resources reload are forgotten as well.
    InvalidateState();
}

void NullGfxDevice::SetTextureCombinersThreadable(TextureCombiners*, const TextureBinding* bindings, const Vector4f*)
{
    (void)bindings;
}

void NullGfxDevice::SetShadersThreadable(const ChannelAssigns*, GpuProgram* const programs[kShaderProgramStageCount],
                                         const GpuProgramParameters* const params[kShaderProgramStageCount],
                                         const uint8_t* const buffers[kShaderProgramStageCount])
{
    // Stages without a program or parameters are skipped; each program gets the parameters and
    // value buffer of its own stage index.
    for (int i = 0; i < kShaderProgramStageCount; i++)
        if (programs[i] != nullptr && params[i] != nullptr)
            programs[i]->ApplyGpuProgram(*params[i], buffers[i]);
}

// One parameter object per fog mode, created on first request and stored in the stage, so later
// calls return the same pointer. A null stage or an out-of-range fog mode gives null.
GpuProgramParameters* NullGfxDevice::CreateShaderParameters(GpuProgramStage* stage, int fogMode)
{
    if (stage == nullptr || fogMode < 0 || fogMode >= kFogModeCount)
        return nullptr;
    if (stage->params[fogMode] == nullptr)
        stage->params[fogMode] = new GpuProgramParameters();
    // Runs on every call, not just the first, so parameters added since the last request are
    // covered too.
    stage->params[fogMode]->MakeReady();
    return stage->params[fogMode];
}
