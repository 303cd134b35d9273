#pragma once
// Command submission of the Metal stand-in: queues, command buffers, render and blit encoders
// and drawables. Every call is recorded in its command buffer as one line of text (with the
// buffer and offset it bound, so tests can read what a draw saw) and validated. Clear load
// actions, multisample resolves and blits are executed on the textures at once; draws are
// recorded only. Completion handlers run at commit, unless a test holds them back.
#include <functional>
#include <string>
#include <vector>
#include "substitutes/metal/MetalResources.h"

namespace mtl
{
class CommandBuffer;

struct RecordedCommand
{
    std::string text;
    Ref<Buffer> buffer; // the buffer a set...Buffer call bound, with its offset
    size_t offset = 0;
};

class Drawable : public Object
{
public:
    explicit Drawable(Ref<Texture> texture) : Object("CAMetalDrawable"), m_Texture(std::move(texture)) {}
    Texture* texture() const { return m_Texture.Get(); }
    bool presented = false;

private:
    Ref<Texture> m_Texture;
};

class CommandEncoder : public Object
{
public:
    CommandEncoder(const char* className, CommandBuffer* owner);
    ~CommandEncoder() override;
    virtual void endEncoding();
    bool IsEnded() const { return m_Ended; }

protected:
    // False (after a validation error) once the encoder has ended.
    bool CheckOpen(const char* call);
    void Record(const std::string& text, Buffer* buffer = nullptr, size_t offset = 0);
    CommandBuffer* m_Owner; // retained: an encoder keeps its command buffer alive
    bool m_Ended = false;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& pass);
    void setRenderPipelineState(RenderPipelineState* state);
    void setDepthStencilState(DepthStencilState* state);
    void setStencilReferenceValue(uint32_t value);
    void setViewport(double x, double y, double width, double height, double znear, double zfar);
    void setScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void setCullMode(CullMode mode);
    void setFrontFacingWinding(Winding winding);
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setTriangleFillMode(TriangleFillMode mode);
    void setVertexBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void setFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void setVertexTexture(Texture* texture, uint32_t index);
    void setFragmentTexture(Texture* texture, uint32_t index);
    void setVertexSamplerState(SamplerState* state, uint32_t index);
    void setFragmentSamplerState(SamplerState* state, uint32_t index);
    void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount);
    void drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType, Buffer* indexBuffer, size_t indexBufferOffset);
    void endEncoding() override;

    uint32_t GetDrawCount() const { return m_DrawCount; }

private:
    struct Attachment
    {
        Ref<Texture> texture;
        Ref<Texture> resolveTexture;
        uint32_t level = 0;
        uint32_t slice = 0;
        StoreAction store = StoreActionDontCare;
    };
    bool CheckDraw(const char* call, uint32_t maxVertex, bool anyVertex);
    Attachment m_Colors[kMaxColorAttachments];
    PixelFormat m_DepthFormat = PixelFormatInvalid;
    PixelFormat m_StencilFormat = PixelFormatInvalid;
    uint32_t m_SampleCount = 1;
    Ref<RenderPipelineState> m_Pipeline;
    Ref<Buffer> m_VertexBuffers[kMaxBufferArguments];
    size_t m_VertexOffsets[kMaxBufferArguments] = {};
    uint32_t m_DrawCount = 0;
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    explicit BlitCommandEncoder(CommandBuffer* owner) : CommandEncoder("MTLBlitCommandEncoder", owner) {}
    void generateMipmapsForTexture(Texture* texture);
    void copyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin, Size sourceSize, Texture* destination,
                         uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin);
};

enum CommandBufferStatus
{
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusCommitted,
    CommandBufferStatusCompleted,
};

class CommandBuffer : public Object
{
public:
    explicit CommandBuffer(int serial);
    ~CommandBuffer() override;
    // Null (after a validation error) while another encoder is open or after commit.
    Ref<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor);
    Ref<BlitCommandEncoder> blitCommandEncoder();
    void presentDrawable(Drawable* drawable);
    void addCompletedHandler(std::function<void(CommandBuffer*)> handler);
    void commit();
    void waitUntilCompleted();
    CommandBufferStatus status() const { return m_Status; }
    int serial() const { return m_Serial; }

    const std::vector<RecordedCommand>& commands() const { return m_Commands; }
    // The commands as text, one line each.
    std::string DescribeCommands() const;

    // Used by the encoders.
    void Record(RecordedCommand command);
    void EncoderEnded(CommandEncoder* encoder);
    bool CanRecord(const char* call);
    // Runs the completion handlers (once).
    void Complete();

private:
    int m_Serial;
    CommandBufferStatus m_Status = CommandBufferStatusNotEnqueued;
    CommandEncoder* m_OpenEncoder = nullptr;
    std::vector<RecordedCommand> m_Commands;
    std::vector<std::function<void(CommandBuffer*)>> m_Handlers;
    std::vector<Ref<Drawable>> m_Drawables;
};

class CommandQueue : public Object
{
public:
    CommandQueue() : Object("MTLCommandQueue") {}
    Ref<CommandBuffer> commandBuffer();
};

// Completion control for tests: while held, committed command buffers keep their handlers
// until ReleaseHeldCompletions (which runs them in commit order). waitUntilCompleted always
// completes the buffer it waits for.
void HoldCompletions(bool hold);
bool AreCompletionsHeld();
void ReleaseHeldCompletions();
int HeldCompletionCount();

// Every committed command buffer is shown to the observer (for the player's trace file and for
// tests); one observer at a time, null for none.
typedef std::function<void(CommandBuffer&)> CommitObserver;
void SetCommitObserver(CommitObserver observer);
} // namespace mtl
