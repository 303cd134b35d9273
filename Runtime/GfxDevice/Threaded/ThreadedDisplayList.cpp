/*
 * Keeps a recorded run of device commands as bytes, plus a list of places in them whose values
 * must be fresh at each play. Playing through a stream queues the list's pointer followed by the
 * current values, which the reading side copies into the recording in the same order. Playing
 * without a stream writes the values straight into the recording and has the worker run it on the
 * calling thread. Either way the client's own fog and shader state is then brought in line with
 * what the list recorded.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include <cstddef>
#include <cstring>
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/ShaderPropertySeams.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
// Indexed by patch kind. WritePatchValues and ReadPatchValues both take size and alignment from
// these tables, so the two ends agree on where each value lies in the ring.
const uint32_t kPatchSizes[kPatchKindCount] = {4, 16, 64, 8};
const uint32_t kPatchAlignments[kPatchKindCount] = {4, 4, 4, 8};

// The value a play uses: the source, or the global sheet's value of that name.
void CurrentValue(int kind, const DisplayListPatch& patch, void* out)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t size = kPatchSizes[kind];
    // A source pointer is read again at every play, so it must stay valid as long as the list can
    // be played.
    if (patch.source != nullptr)
    {
        memcpy(out, patch.source, size);
        return;
    }
    const Tintforge::PropertySheet* global = Tintforge::GetGlobalPropertySheetPtr();
    const void* value = nullptr;
    if (global != nullptr)
    {
        switch (kind)
        {
        case kPatchFloat: value = global->GetFloatOrDefault(patch.nameID); break;
        case kPatchVector: value = global->GetVectorOrDefault(patch.nameID); break;
        case kPatchMatrix:
        {
            // A global array shorter than a full matrix counts as missing: with 12 floats the copy
            // of 64 bytes would run past its end, so the identity is used instead.
            int count = 0;
            const float* values = global->GetArray(patch.nameID, count);
            value = count >= 16 ? values : nullptr;
            break;
        }
        default: value = global->GetBufferOrDefault(patch.nameID); break;
        }
    }
    if (value != nullptr)
        memcpy(out, value, size);
    else if (kind == kPatchMatrix)
        memcpy(out, kIdentity, size);
    else
        memset(out, 0, size);
}
// The part of a texture binding a play refreshes: the texture, bias and packed word (whose
// identity bit stays as recorded, since the matrix decides it).
const uint32_t kBindingValueSize = 24;
const uint32_t kBindingRefreshedBytes = 16;

void CurrentBinding(const TexEnvPatch& patch, TextureBinding& out)
{
    // Starts from a default binding, so a member that FillTextureBinding leaves alone has a
    // defined value.
    out = TextureBinding();
    patch.texEnv->FillTextureBinding(int(patch.unit), out);
}

void CurrentMatrix(const TexEnvPatch& patch, float out[16])
{
    // The identity result is dropped here, because StoreBinding keeps the recorded identity bit.
    bool identity = false;
    patch.texEnv->ComputeTextureMatrix(patch.matrixName, nullptr, out, identity);
}

// Takes the 24 bytes of a binding value but stores only the first 16. With a recorded packed word
// of 0x0103 and a fresh one of 0x0002, the result is 0x0102.
void StoreBinding(uint8_t* recorded, const void* value)
{
    TextureBinding& binding = *reinterpret_cast<TextureBinding*>(recorded);
    // Must be read before the memcpy, which overwrites the packed word it comes from.
    const uint16_t identityBit = binding.packed & 0x100;
    memcpy(recorded, value, kBindingRefreshedBytes);
    binding.packed = uint16_t((binding.packed & ~0x100) | identityBit);
}

// The sum is made in 64 bits, so a 32-bit offset near its top cannot wrap. In 100 bytes, 64 bytes
// at offset 36 fit and at offset 37 do not.
bool FitsIn(const DynamicArray<uint8_t>& bytes, uint64_t offset, size_t size) { return offset + size <= bytes.size(); }
} // namespace

bool DisplayListData::HasPatches() const
{
    if (!texEnvPatches.empty())
        return true;
    for (const DynamicArray<DisplayListPatch>& list : patches)
        if (!list.empty())
            return true;
    return false;
}

// Floats, vectors, matrices, then the 8-byte values: both sides walk the same arrays.
void DisplayListData::WritePatchValues(StreamRingBuffer& stream) const
{
    alignas(8) uint8_t value[64];
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        // Texture values go between the matrices and the 8-byte values. A list with one float, one
        // texture patch with both flags and one buffer writes 4, 24, 64 and 8 bytes, apart from
        // alignment. A change to this order must be made in ReadPatchValues too.
        if (kind == kPatchBuffer)
            for (const TexEnvPatch& patch : texEnvPatches)
            {
                if (patch.flags & TexEnvPatch::kRefreshBinding)
                {
                    TextureBinding binding;
                    CurrentBinding(patch, binding);
                    stream.WriteValue(&binding, kBindingValueSize, 8);
                }
                if (patch.flags & TexEnvPatch::kRefreshMatrix)
                {
                    CurrentMatrix(patch, reinterpret_cast<float*>(value));
                    stream.WriteValue(value, 64, 4);
                }
            }
        for (const DisplayListPatch& patch : patches[kind])
        {
            CurrentValue(kind, patch, value);
            stream.WriteValue(value, kPatchSizes[kind], kPatchAlignments[kind]);
        }
    }
}

// Each value is copied out as it is read, so the reader holds nothing of the ring while it
// waits for the rest: a play's values may span the ring's wrap.
void DisplayListData::ReadPatchValues(StreamRingBuffer& stream)
{
    alignas(8) uint8_t value[64];
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        if (kind == kPatchBuffer)
            for (const TexEnvPatch& patch : texEnvPatches)
            {
                // The fit is tested only after the read, so a patch outside the recording still
                // consumes its values and the stream stays in step.
                const bool fits = FitsIn(bytes, patch.offset, sizeof(TextureBinding));
                if (patch.flags & TexEnvPatch::kRefreshBinding)
                    if (stream.ReadValue(value, kBindingValueSize, 8) && fits)
                        StoreBinding(bytes.data() + patch.offset, value);
                if (patch.flags & TexEnvPatch::kRefreshMatrix)
                    if (stream.ReadValue(value, 64, 4) && fits)
                        memcpy(bytes.data() + patch.offset + offsetof(TextureBinding, matrix), value, 64);
            }
        for (const DisplayListPatch& patch : patches[kind])
        {
            // A patch that lies outside the recording is skipped, its value still consumed.
            if (stream.ReadValue(value, kPatchSizes[kind], kPatchAlignments[kind]) && patch.offset + kPatchSizes[kind] <= bytes.size())
                memcpy(bytes.data() + patch.offset, value, kPatchSizes[kind]);
        }
    }
}

// Writes into the recorded bytes on the calling thread, so nothing else may be replaying them
// meanwhile. Patches that would reach past the end are skipped.
void DisplayListData::ApplyPatchesInPlace()
{
    for (const TexEnvPatch& patch : texEnvPatches)
    {
        if (!FitsIn(bytes, patch.offset, sizeof(TextureBinding)))
            continue;
        uint8_t* recorded = bytes.data() + patch.offset;
        if (patch.flags & TexEnvPatch::kRefreshBinding)
        {
            TextureBinding binding;
            CurrentBinding(patch, binding);
            StoreBinding(recorded, &binding);
        }
        if (patch.flags & TexEnvPatch::kRefreshMatrix)
            CurrentMatrix(patch, reinterpret_cast<TextureBinding*>(recorded)->matrix);
    }
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
            if (patch.offset + kPatchSizes[kind] <= bytes.size())
                CurrentValue(kind, patch, bytes.data() + patch.offset);
}

// Copies the bytes and the patches, so the list doesn't depend on the caller's recording buffer
// afterwards. Patch offsets count from the start of data.
ThreadedDisplayList::ThreadedDisplayList(const void* data, uint32_t size, const DynamicArray<DisplayListPatch> (&patches)[kPatchKindCount])
{
    m_Recorded.bytes.resize_uninitialized(size);
    if (size > 0)
        memcpy(m_Recorded.bytes.data(), data, size);
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
            m_Recorded.patches[kind].push_back(patch);
}

ThreadedDisplayList::ThreadedDisplayList(const void* data, uint32_t size, const DisplayListPatchRecorder& recorder)
    : ThreadedDisplayList(data, size, recorder.patches)
{
    for (const TexEnvPatch& patch : recorder.texEnvPatches)
        m_Recorded.texEnvPatches.push_back(patch);
}

// Each entry of m_CalledLists stands for one reference, given back here.
ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* list : m_CalledLists)
        GfxDisplayList::Release(list);
}

// A stream takes precedence over directWorker; with neither, nothing is played.
void ThreadedDisplayList::Call(StreamRingBuffer* stream, GfxDeviceWorker* directWorker)
{
    if (stream != nullptr)
    {
        // The queued pointer is used after this call returns, so the reference is taken before the
        // command can be seen. The pointer and the patch values must follow the command in this
        // order.
        AddRef();
        GfxStream::WriteCommand(*stream, kGfxCmd_CallDisplayList);
        GfxStream::Write<ThreadedDisplayList*>(*stream, this);
        m_Recorded.WritePatchValues(*stream);
    }
    else if (directWorker != nullptr)
    {
        // The values must be in place before the worker starts reading the recording.
        m_Recorded.ApplyPatchesInPlace();
        directWorker->CallDisplayListDirect(this);
    }
}

// Appends a range and the patches that start in it, moved to their new place: for a range at 200
// appended at 0, a patch at 216 becomes 16. Texture patches are not carried over. A range outside
// the recording copies nothing, yet the start is still returned, so a caller must check the size
// itself.
uint32_t DisplayListData::CopyRange(uint64_t offset, uint32_t length, DisplayListData& destination) const
{
    const uint32_t start = uint32_t(destination.bytes.size());
    if (!FitsIn(bytes, offset, length))
        return start;
    destination.bytes.insert(destination.bytes.end(), bytes.data() + offset, bytes.data() + offset + length);
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
            if (patch.offset >= offset && patch.offset < offset + length)
                destination.patches[kind].push_back(DisplayListPatch{patch.nameID, patch.source, patch.offset - offset + start});
    return start;
}

void ThreadedDisplayList::SetRecordedClientState(int32_t fogOffset, bool shadersSet, const bool activeShaders[6])
{
    // A negative fogOffset is kept as a code. Otherwise m_FogState becomes the offset in
    // m_FogSnapshot, a separate copy the client can patch without touching the bytes being
    // replayed.
    m_FogState = fogOffset < 0 ? fogOffset : int32_t(m_Recorded.CopyRange(uint64_t(fogOffset), sizeof(GfxFogParams), m_FogSnapshot));
    m_ShadersSet = shadersSet;
    for (int s = 0; s < 6; ++s)
        m_ActiveShaders[s] = activeShaders[s];
}

void ThreadedDisplayList::Play(GfxDeviceClient& client)
{
    if (client.IsSerializing())
        Call(&client.GetCurrentStream(), nullptr);
    else
        Call(nullptr, client.GetWorker());
    UpdateClientState(client);
}

void ThreadedDisplayList::UpdateClientState(GfxDeviceClient& client)
{
    // The fog values may themselves be patched, so they are refreshed before the client takes them
    // over.
    if (!m_FogSnapshot.bytes.empty())
        m_FogSnapshot.ApplyPatchesInPlace();
    // -2 means the list left fog disabled. Other negative values leave the client's fog as it is.
    if (m_FogState == -2)
        client.RestoreFogDisabled();
    else if (m_FogState >= 0 && FitsIn(m_FogSnapshot.bytes, uint64_t(m_FogState), sizeof(GfxFogParams)))
    {
        GfxFogParams fog;
        // Copied out because an offset in a byte array need not be aligned for GfxFogParams.
        memcpy(&fog, m_FogSnapshot.bytes.data() + m_FogState, sizeof(fog));
        client.RestoreFogParams(fog);
    }
    if (m_ShadersSet)
        client.RestoreActiveShaderFlags(m_ActiveShaders);
}
