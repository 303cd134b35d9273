#pragma once
// The OpenGL ES 2.0 device's optional entry points beyond the shared table, and its
// capability set-up. The two multisample families keep their own storage entry each, so a
// GL listing both never allocates a renderbuffer for one family through the other's function.
#include <cstdint>
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"

enum GLES2MultisampleEntry
{
    kGLES2AppleRenderbufferStorageMultisample = 0,
    kGLES2AppleResolveMultisampleFramebuffer,
    kGLES2RTTRenderbufferStorageMultisample,
    kGLES2FramebufferTexture2DMultisample,
    kGLES2MultisampleEntryCount,
};

struct GLES2MultisampleSetup
{
    GLEntryPoint entries[kGLES2MultisampleEntryCount] = {};
    bool appleMultisample = false;
    bool renderToTextureMultisample = false;
    unsigned maxSamplesQuery = 0;
};
GLES2MultisampleSetup& GetGLES2Multisample();

// Chooses the multisample families from the extension list (lookups through the shared
// extension lookup) and fills GetGLES2Multisample(); also sets the shared table's entry 17.
void SetupGLES2Multisample();
// Whether the device may map buffers (write-only whole, or by range).
bool GLES2HasBufferMapping();
bool GLES2HasBufferRangeMapping();

// The device's own capability flags: how its buffers keep their data and which GPU
// workarounds apply. Every GPU counts as PowerVR here, so vertices and indices stay in client
// memory where they may; tests turn flags over to reach the other paths.
struct GLES2DeviceCaps
{
    bool clientVertices = true;
    bool clientIndices = true;
    bool bufferMapping = false;      // glMapBufferOES and glUnmapBuffer
    bool bufferRangeMapping = false; // glMapBufferRange and glUnmapBuffer
    bool mappedStreaming = false;    // streaming rings of one mapped buffer
    bool finishBeforeReupload = false; // glFinish once a frame before writing a used texture
};
GLES2DeviceCaps& GetGLES2DeviceCaps();
bool GLES2HasDiscardFramebuffer();
// The render-texture format probe: can a framebuffer with a texture of this format and type
// be completed? The framebuffer and renderbuffer bindings are left as they were.
bool ProbeGLES2RenderTextureFormat(unsigned format, unsigned type);
