// The kit's linker, context and computation. A linked binary is "KLNK", version 1, then the
// pushed packages (bytes and identifier renumbering), the constants and the linked outputs;
// handles validate it as fully as packages are validated.
#include "substitutes/proceduralkit/ProceduralKit.h"
#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "substitutes/proceduralkit/ProceduralKitBytes.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"

namespace
{
// ReadLinked accepts this value alone, so it has to change whenever the layout written by
// WriteLinked does.
constexpr uint32_t kLinkedVersion = 1;

// One output the engine can ask for. Its id is either a package output's linked identifier or a
// fresh one given to a shuffle; the pixels are put together from the four channels of the shuffle.
struct LinkedOutput
{
    uint32_t id = 0;
    uint32_t format = kSubstancePixelRGBA8;
    // The number of levels, where 0 means the whole chain down to 1x1.
    uint32_t mipmaps = 1;
    SubstanceShuffle shuffle{};
    uint32_t usage = 0;
};

// The raw bytes are kept beside the parsed package because WriteLinked copies them out unchanged
// instead of writing the package anew.
struct Assembly
{
    std::vector<uint8_t> bytes;
    ProceduralPackage package;
    std::map<uint32_t, uint32_t> linkedIds; // package identifier -> linked identifier
};

// What the linker gathers and what a handle reads back: WriteLinked and ReadLinked are the two
// directions between it and the binary.
struct LinkedData
{
    std::vector<Assembly> assemblies;
    std::map<uint32_t, std::vector<int>> constants; // linked input identifier -> values
    std::vector<LinkedOutput> outputs;
};

// Field order and widths must match ReadLinked exactly. Each list is preceded by its count, and
// the maps are walked in key order, so equal contents give equal bytes.
std::vector<uint8_t> WriteLinked(const LinkedData& linked)
{
    std::vector<uint8_t> out = {'K', 'L', 'N', 'K'};
    KitPutU32(out, kLinkedVersion);
    KitPutU32(out, uint32_t(linked.assemblies.size()));
    for (const Assembly& a : linked.assemblies)
    {
        KitPutU32(out, uint32_t(a.bytes.size()));
        out.insert(out.end(), a.bytes.begin(), a.bytes.end());
        KitPutU32(out, uint32_t(a.linkedIds.size()));
        for (const auto& [from, to] : a.linkedIds)
            KitPutU32(out, from), KitPutU32(out, to);
    }
    KitPutU32(out, uint32_t(linked.constants.size()));
    for (const auto& [id, values] : linked.constants)
    {
        // Four values follow without a count, so every entry of constants must hold exactly four,
        // as both places that fill the map ensure.
        KitPutU32(out, id);
        for (int v : values)
            KitPutU32(out, uint32_t(v));
    }
    KitPutU32(out, uint32_t(linked.outputs.size()));
    for (const LinkedOutput& o : linked.outputs)
    {
        KitPutU32(out, o.id), KitPutU32(out, o.format), KitPutU32(out, o.mipmaps), KitPutU32(out, o.usage);
        for (const SubstanceShuffleChannel& c : o.shuffle.channels)
        {
            // The levels are stored as their bit patterns, which brings back exactly the same
            // floats on reading.
            uint32_t lo, hi;
            std::memcpy(&lo, &c.levelMin, 4);
            std::memcpy(&hi, &c.levelMax, 4);
            KitPutU32(out, c.outputId), KitPutU32(out, c.channel), KitPutU32(out, lo), KitPutU32(out, hi);
        }
        KitPutU32(out, uint32_t(o.shuffle.useLevels));
    }
    return out;
}

// Where a linked output identifier of a package comes from.
struct Source
{
    int assembly = -1;
    uint32_t node = 0;
};

// Built anew on each call from the assemblies, so the result is only as current as they are. Every
// package output needs an entry in linkedIds, or at() throws; pushing and reading both see to
// that.
std::map<uint32_t, Source> PackageOutputs(const std::vector<Assembly>& assemblies)
{
    std::map<uint32_t, Source> sources;
    for (size_t a = 0; a < assemblies.size(); a++)
        for (const ProceduralPackageOutput& o : assemblies[a].package.outputs)
            sources[assemblies[a].linkedIds.at(o.id)] = Source{int(a), o.node};
    return sources;
}

// All four channels must name a known output, even those a caller has no interest in, because
// ComputeOutput looks up each one with at(). Component indices run from 0 to 3.
bool ValidShuffle(const SubstanceShuffle& s, const std::map<uint32_t, Source>& sources)
{
    for (const SubstanceShuffleChannel& c : s.channels)
        if (c.channel > 3 || sources.count(c.outputId) == 0 || !std::isfinite(c.levelMin) || !std::isfinite(c.levelMax))
            return false;
    return true;
}

// Stops at the first thing that doesn't fit and returns false with out partly filled, so a caller
// must throw out away on failure. The sections are read in the order WriteLinked puts them.
bool ReadLinked(const void* data, size_t size, LinkedData& out)
{
    if (data == nullptr || size < 8 || std::memcmp(data, "KLNK", 4) != 0)
        return false;
    KitByteReader r{static_cast<const uint8_t*>(data), size, 4};
    uint32_t version, count;
    // The cap on the count bounds the loop before any item has been read.
    if (!r.U32(version) || version != kLinkedVersion || !r.U32(count) || count > kProceduralPackageMaxItems)
        return false;
    std::set<uint32_t> used;
    for (uint32_t i = 0; i < count; i++)
    {
        Assembly a;
        uint32_t bytes, ids;
        // The length is compared with the bytes that are left; adding it to r.at instead could
        // wrap around where size_t is narrow.
        if (!r.U32(bytes) || size - r.at < bytes)
            return false;
        a.bytes.assign(r.data + r.at, r.data + r.at + bytes);
        r.at += bytes;
        if (!ParseProceduralPackage(a.bytes.data(), a.bytes.size(), a.package))
            return false;
        // Together with the lookups below, the equal count means that the table holds no
        // identifiers the package doesn't have.
        if (!r.U32(ids) || ids != a.package.inputs.size() + a.package.outputs.size())
            return false;
        for (uint32_t k = 0; k < ids; k++)
        {
            uint32_t from, to;
            // Linked identifiers are nonzero and unique over all packages, inputs and outputs
            // alike, because constants, selections and shuffles refer to them without naming the
            // package.
            if (!r.U32(from) || !r.U32(to) || to == 0 || !used.insert(to).second)
                return false;
            a.linkedIds[from] = to;
        }
        // Every identifier of the package is renumbered exactly once.
        for (const ProceduralPackageInput& in : a.package.inputs)
            if (a.linkedIds.count(in.id) == 0)
                return false;
        for (const ProceduralPackageOutput& o : a.package.outputs)
            if (a.linkedIds.count(o.id) == 0)
                return false;
        out.assemblies.push_back(std::move(a));
    }
    if (!r.U32(count) || count > kProceduralPackageMaxItems)
        return false;
    for (uint32_t i = 0; i < count; i++)
    {
        uint32_t id, v[4];
        if (!r.U32(id) || !r.U32(v[0]) || !r.U32(v[1]) || !r.U32(v[2]) || !r.U32(v[3]))
            return false;
        // The conversion back to int restores negative values. An identifier that matches no input
        // is accepted and has no effect, and of two entries for one identifier the later wins.
        out.constants[id] = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    // Possible only now that all packages are read, since the outputs that follow are checked
    // against it.
    const std::map<uint32_t, Source> sources = PackageOutputs(out.assemblies);
    if (!r.U32(count) || count > kProceduralPackageMaxItems)
        return false;
    for (uint32_t i = 0; i < count; i++)
    {
        LinkedOutput o;
        uint32_t levels;
        if (!r.U32(o.id) || !r.U32(o.format) || !r.U32(o.mipmaps) || !r.U32(o.usage))
            return false;
        for (SubstanceShuffleChannel& c : o.shuffle.channels)
            if (!r.U32(c.outputId) || !r.U32(c.channel) || !r.F32(c.levelMin) || !r.F32(c.levelMax))
                return false;
        if (!r.U32(levels))
            return false;
        o.shuffle.useLevels = int(levels);
        if ((o.format != kSubstancePixelRGBA8 && o.format != kSubstancePixelPVRTC4) || o.mipmaps > 13 || !ValidShuffle(o.shuffle, sources))
            return false;
        out.outputs.push_back(o);
    }
    // Bytes left over after the last output make the data invalid too.
    return r.at == size;
}
} // namespace

// ---- Linker -------------------------------------------------------------------------------

struct SubstanceLinkerContext
{
    SubstanceLinkerIdentifierFn identifierChanged = nullptr;
};

// Gathers packages, constants, shuffles and a selection until substanceLinkerHandleLink turns them
// into one binary. A package has to be pushed before its inputs or outputs can be named in the
// other calls.
struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context;
    LinkedData linked;
    // One pool for inputs, outputs and shuffles, so no two of them share a linked identifier.
    std::set<uint32_t> usedIds;
    std::set<uint32_t> selected;
    std::vector<LinkedOutput> shuffles;
    // Owns the bytes that Link hands out; they stay valid until the next Link or the handle's
    // release.
    std::vector<uint8_t> result;

    // One above the highest identifier in use, so gaps are not filled: with 3 and 7 taken the next
    // is 8. The first of an empty handle is 1, as 0 is not a valid linked identifier.
    uint32_t FreshId()
    {
        const uint32_t id = usedIds.empty() ? 1 : *usedIds.rbegin() + 1;
        usedIds.insert(id);
        return id;
    }
};

unsigned substanceLinkerContextInit(SubstanceLinkerContext** out, unsigned version, unsigned)
{
    if (out == nullptr || version != kSubstanceLinkerVersion)
        return kSubstanceInvalidArgument;
    *out = new SubstanceLinkerContext();
    return kSubstanceOK;
}

// The pointer is cast back without a check, so the function must have the identifier callback's
// exact signature. Passing null switches the notice off.
unsigned substanceLinkerContextSetCallback(SubstanceLinkerContext* context, unsigned slot, void* function)
{
    if (context == nullptr || slot != kSubstanceLinkerCallbackIdentifier)
        return kSubstanceInvalidArgument;
    context->identifierChanged = reinterpret_cast<SubstanceLinkerIdentifierFn>(function);
    return kSubstanceOK;
}

unsigned substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    delete context;
    return kSubstanceOK;
}

unsigned substanceLinkerHandleInit(SubstanceLinkerHandle** out, SubstanceLinkerContext* context)
{
    if (out == nullptr || context == nullptr)
        return kSubstanceInvalidArgument;
    *out = new SubstanceLinkerHandle{context, {}, {}, {}, {}, {}};
    return kSubstanceOK;
}

unsigned substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    delete handle;
    return kSubstanceOK;
}

// The package is parsed before the handle is touched, so invalid data leaves the batch as it was.
// The bytes are copied and the caller may free its own.
unsigned substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    Assembly a;
    if (!ParseProceduralPackage(data, size, a.package))
        return kSubstanceInvalidData;
    a.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Identifiers that an earlier package of the batch already uses are renumbered, and the
    // caller is told so that it can follow its inputs and outputs.
    auto take = [&](uint32_t id, unsigned kind) {
        // With 1 and 2 in use, a second package's output 1 becomes 3 and the callback gets (0, 1,
        // 3). Should that package have a 3 of its own further on, it finds 3 taken and moves to 4.
        uint32_t linkedId = id;
        if (!handle->usedIds.insert(id).second)
        {
            linkedId = handle->FreshId();
            if (handle->context->identifierChanged)
                handle->context->identifierChanged(kind, id, linkedId);
        }
        a.linkedIds[id] = linkedId;
    };
    // The second argument tells the callback what was renumbered: 0 for an output, 1 for an input.
    for (const ProceduralPackageOutput& o : a.package.outputs)
        take(o.id, 0);
    for (const ProceduralPackageInput& in : a.package.inputs)
        take(in.id, 1);
    handle->linked.assemblies.push_back(std::move(a));
    return kSubstanceOK;
}

// Takes linked identifiers of package outputs. A shuffle's own identifier is not found here; a
// shuffle is brought in by selecting the source of its first channel. Selecting an output twice
// changes nothing.
unsigned substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned mode, unsigned outputId)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    if (mode == Substance_Linker_Select_UnselectAll)
    {
        handle->selected.clear();
        return kSubstanceOK;
    }
    if (mode != Substance_Linker_Select_Select)
        return kSubstanceInvalidArgument;
    const std::map<uint32_t, Source> sources = PackageOutputs(handle->linked.assemblies);
    if (sources.count(outputId) == 0)
        return kSubstanceNotFound;
    handle->selected.insert(outputId);
    return kSubstanceOK;
}

// Registers a remapped output and returns its new identifier. It reaches the binary only if the
// source of channel 0 is selected when Link runs, so the selection may come before or after this
// call.
unsigned substanceLinkerHandleShuffleOutput(SubstanceLinkerHandle* handle, unsigned* newOutputId, unsigned format, unsigned mipmaps,
                                            unsigned, const SubstanceShuffle* shuffle)
{
    if (handle == nullptr || newOutputId == nullptr || shuffle == nullptr || mipmaps > 13)
        return kSubstanceInvalidArgument;
    if (format != kSubstancePixelRGBA8 && format != kSubstancePixelPVRTC4)
        return kSubstanceInvalidArgument; // the block formats the engine never asks for
    const std::map<uint32_t, Source> sources = PackageOutputs(handle->linked.assemblies);
    if (!ValidShuffle(*shuffle, sources))
        return kSubstanceNotFound;
    LinkedOutput o;
    o.id = handle->FreshId();
    o.format = format;
    o.mipmaps = mipmaps;
    o.shuffle = *shuffle;
    // The new output inherits its usage from the package output behind channel 0, found again
    // through its node.
    const Source& source = sources.at(shuffle->channels[0].outputId);
    for (const ProceduralPackageOutput& po : handle->linked.assemblies[size_t(source.assembly)].package.outputs)
        if (po.node == source.node)
            o.usage = po.usage;
    handle->shuffles.push_back(o);
    *newOutputId = o.id;
    return kSubstanceOK;
}

// Fixes an input for good: substanceHandleInit folds the values in and leaves the input out of the
// engine's list. The identifier is the linked one, and a later call for the same input replaces
// the values.
unsigned substanceLinkerHandleSetConstant(SubstanceLinkerHandle* handle, unsigned inputId, const int values[4])
{
    if (handle == nullptr || values == nullptr)
        return kSubstanceInvalidArgument;
    for (const Assembly& a : handle->linked.assemblies)
        for (const ProceduralPackageInput& in : a.package.inputs)
            if (a.linkedIds.at(in.id) == inputId)
            {
                // The first two values are base-2 logarithms of width and height, so they are
                // checked as exponents, not as pixels.
                if (in.name == "$outputsize" && (values[0] < 0 || values[0] > kSubstanceMaxSizeLog2 || values[1] < 0 || values[1] > kSubstanceMaxSizeLog2))
                    return kSubstanceSizeTooLarge;
                handle->linked.constants[inputId] = {values[0], values[1], values[2], values[3]};
                return kSubstanceOK;
            }
    return kSubstanceNotFound;
}

unsigned substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr || handle->linked.assemblies.empty())
        return kSubstanceInvalidArgument;
    // The linked outputs: shuffles whose colour source is selected, and selected outputs that
    // no shuffle remaps, as they are.
    handle->linked.outputs.clear();
    // Holds only the channel 0 sources of linked shuffles. If a shuffle takes colour from output 5
    // and alpha from output 6 and both are selected, 5 appears only through the shuffle while 6
    // also goes out on its own.
    std::set<uint32_t> shuffled;
    for (const LinkedOutput& o : handle->shuffles)
        if (handle->selected.count(o.shuffle.channels[0].outputId))
        {
            handle->linked.outputs.push_back(o);
            shuffled.insert(o.shuffle.channels[0].outputId);
        }
    for (const Assembly& a : handle->linked.assemblies)
        for (const ProceduralPackageOutput& po : a.package.outputs)
        {
            const uint32_t id = a.linkedIds.at(po.id);
            if (handle->selected.count(id) && !shuffled.count(id))
            {
                LinkedOutput o;
                o.id = id;
                o.usage = po.usage;
                // The identity mapping: channel c of the output is component c of the source.
                // Format and mipmaps keep the defaults of LinkedOutput, a single RGBA8 level.
                for (uint32_t c = 0; c < 4; c++)
                    o.shuffle.channels[c] = {id, c, 0.0f, 1.0f};
                handle->linked.outputs.push_back(o);
            }
        }
    // Nothing but the output list is rebuilt, so more packages or selections may follow and Link
    // may be called again; the pointer returned earlier is then no longer valid.
    handle->result = WriteLinked(handle->linked);
    *data = handle->result.data();
    *size = handle->result.size();
    return kSubstanceOK;
}

// ---- Context, handles and computation ------------------------------------------------------

struct SubstanceContext
{
    void* userData = nullptr;
    SubstanceOutputCompletedFn outputCompleted = nullptr;
    SubstanceBudgetExceededFn budgetExceeded = nullptr;
    SubstanceMallocFn allocate = nullptr;
    SubstanceFreeFn release = nullptr;
    SubstanceInputImageFn inputImage = nullptr;
    SubstancePassThroughFn passThrough = nullptr;
};

namespace
{
// An input the engine may still set. Its place in SubstanceHandle::inputs is the input index used
// in the calls and callbacks, and assembly and index lead from there to the package.
struct KitInput
{
    uint32_t linkedId;
    size_t assembly;
    size_t index; // in the package's inputs
};

using Image = std::vector<float>; // RGBA floats, row-major

// Input values are floats from outside data: NaN and out-of-range values convert to 0 and the
// range's ends instead of being undefined.
int SafeInt(float v)
{
    // NaN is the one value that differs from itself.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31; the next one up would not fit an int.
    return int(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// The values are exponents, 8 standing for 256 pixels. NaN fails the comparisons and is refused.
bool ValidSize(const std::array<float, 4>& v)
{
    return v[0] >= 0.0f && v[0] <= float(kSubstanceMaxSizeLog2) && v[1] >= 0.0f && v[1] <= float(kSubstanceMaxSizeLog2);
}

// Mixes the bits so that neighbouring inputs give unrelated results. The arithmetic is unsigned
// and wraps by definition, so the same seed yields the same noise everywhere.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
} // namespace

// One loaded binary with its current inputs, its queue and its finished textures. Inputs and
// outputs are pushed first, substanceHandleStart computes what is queued, and each result waits in
// results until it is fetched or flushed.
struct SubstanceHandle
{
    SubstanceContext* context;
    LinkedData linked;
    // Inputs fixed by a constant are absent, so the index counts only the remaining ones.
    std::vector<KitInput> inputs;
    // Current input values per assembly and package input (constants folded in), and the image
    // records the engine handed in.
    std::vector<std::vector<std::array<float, 4>>> values;
    // Borrowed records: the engine must keep each one and its pixels alive until the outputs that
    // read it are computed.
    std::vector<std::vector<const SubstanceTextureInput*>> images;
    std::vector<std::pair<uint32_t, size_t>> queued; // output identifier, job user data
    // Owns the buffers, keyed by output identifier; substanceHandleGetOutputs passes one on to the
    // caller and substanceHandleFlush frees the rest.
    std::map<uint32_t, SubstanceTexture> results;
    SubstanceHardResources resources{};
    // User data of the job being computed, set by substanceHandleStart for the callbacks.
    size_t job = 0;

    void* Allocate(size_t bytes)
    {
        if (context->allocate)
            return context->allocate(bytes, 16);
        // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become 32.
        return std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
    }
    void Free(void* p)
    {
        if (context->release)
            context->release(p);
        else
            std::free(p);
    }
    void ComputeOutput(size_t outputIndex);
    bool EvaluateAssembly(size_t a, uint32_t node, int width, int height, std::map<uint32_t, Image>& memo);
    void SizeOf(size_t a, int& width, int& height) const;
};


// Packages without an $outputsize input are computed at 256x256. The stored values are exponents,
// so 9 and 8 give 512x256; the clamp keeps the shift in range whatever the value.
void SubstanceHandle::SizeOf(size_t a, int& width, int& height) const
{
    width = height = 256;
    const ProceduralPackage& p = linked.assemblies[a].package;
    for (size_t i = 0; i < p.inputs.size(); i++)
        if (p.inputs[i].name == "$outputsize")
        {
            width = 1 << std::clamp(SafeInt(values[a][i][0]), 0, kSubstanceMaxSizeLog2);
            height = 1 << std::clamp(SafeInt(values[a][i][1]), 0, kSubstanceMaxSizeLog2);
        }
}

// Leaves the target's image, and those of the nodes it depends on, in memo under their node index.
// A memo serves one package at one size: images already there are used as they are.
bool SubstanceHandle::EvaluateAssembly(size_t a, uint32_t target, int w, int h, std::map<uint32_t, Image>& memo)
{
    const ProceduralPackage& p = linked.assemblies[a].package;
    // Nodes the target needs, then evaluated in order (references point backwards).
    std::vector<bool> needed(target + 1, false);
    needed[target] = true;
    // References point to lower indices, so a single pass from the top marks everything: a target
    // 5 that blends 2 and 4 marks both before the loop gets to them. The decrement sits in the
    // test so that the unsigned index can still reach 0.
    for (uint32_t i = target + 1; i-- > 0;)
        if (needed[i])
        {
            const ProceduralPackageNode& n = p.nodes[i];
            if (n.kind == kNodeBlend)
                needed[n.refs[0]] = needed[n.refs[1]] = true;
            else if (n.kind == kNodeHeightNormal)
                needed[n.refs[0]] = true;
        }
    // The node's own parameters stand unless an input of the package has that identifier.
    // Identifiers here are the package's, not the linked ones. A three-component input has no
    // alpha, so it is set to opaque.
    auto colour = [&](uint32_t inputId, const float* fallback, float out[4]) {
        std::memcpy(out, fallback, 16);
        for (size_t i = 0; i < p.inputs.size(); i++)
            if (p.inputs[i].id == inputId)
            {
                std::memcpy(out, values[a][i].data(), 16);
                if (p.inputs[i].type == kSubstanceInputFloat3)
                    out[3] = 1.0f;
            }
    };
    auto scalar = [&](uint32_t inputId, float fallback) {
        for (size_t i = 0; i < p.inputs.size(); i++)
            if (p.inputs[i].id == inputId)
                return values[a][i][0];
        return fallback;
    };
    const size_t pixels = size_t(w) * size_t(h);
    for (uint32_t i = 0; i <= target; i++)
    {
        // Skips what the target doesn't use and what another channel has already computed.
        if (!needed[i] || memo.count(i))
            continue;
        const ProceduralPackageNode& n = p.nodes[i];
        // Starts as zeros, which is what an image input without usable pixels is left with.
        Image img(pixels * 4);
        switch (n.kind)
        {
        case kNodeUniform:
        {
            float c[4];
            colour(n.refs[0], n.params, c);
            for (size_t k = 0; k < pixels; k++)
                std::memcpy(&img[k * 4], c, 16);
            break;
        }
        case kNodeGradient:
        case kNodeChecker:
        {
            float c0[4], c1[4];
            colour(n.refs[0], n.params, c0);
            colour(n.refs[1], n.params + 4, c1);
            // Zero selects the default of 8 pixels, which also keeps the divisions below away from
            // zero.
            const int cell = n.refs[2] ? int(n.refs[2]) : 8;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                {
                    float* out = &img[(size_t(y) * w + x) * 4];
                    if (n.kind == kNodeChecker)
                        std::memcpy(out, ((x / cell + y / cell) & 1) ? c1 : c0, 16);
                    else
                    {
                        // Runs from left to right and reaches c1 in the last column; a
                        // single-pixel width stays at c0 instead of dividing by zero.
                        const float t = w > 1 ? float(x) / float(w - 1) : 0.0f;
                        for (int k = 0; k < 4; k++)
                            out[k] = c0[k] + (c1[k] - c0[k]) * t;
                    }
                }
            break;
        }
        case kNodeValueNoise:
        {
            const int cells = n.refs[0] ? int(n.refs[0]) : 4;
            const uint32_t seed = uint32_t(SafeInt(scalar(n.refs[1], 0.0f)));
            std::vector<float> lattice(size_t(cells) * cells);
            // One value from 0 to 1 for each lattice point, depending only on its index and the
            // seed, so the pattern is the same at every output size.
            for (size_t k = 0; k < lattice.size(); k++)
                lattice[k] = float(Hash(uint32_t(k) * 0x9E3779B9u ^ Hash(seed)) & 0xFFFF) / 65535.0f;
            for (int y = 0; y < h; y++)
            {
                const float fy = float(y) * float(cells) / float(h);
                // The modulo joins the last cell to the first, so the image tiles without a seam.
                // At 256 rows and 4 cells, row 96 lies at 1.5, halfway between lattice rows 1 and
                // 2.
                const int y0 = int(fy) % cells, y1 = (y0 + 1) % cells;
                float ty = fy - std::floor(fy);
                // Smoothstep flattens the blend at the lattice points; a straight blend would show
                // the grid as creases.
                ty = ty * ty * (3.0f - 2.0f * ty);
                for (int x = 0; x < w; x++)
                {
                    const float fx = float(x) * float(cells) / float(w);
                    const int x0 = int(fx) % cells, x1 = (x0 + 1) % cells;
                    float tx = fx - std::floor(fx);
                    tx = tx * tx * (3.0f - 2.0f * tx);
                    const float top = lattice[size_t(y0) * cells + x0] + (lattice[size_t(y0) * cells + x1] - lattice[size_t(y0) * cells + x0]) * tx;
                    const float bottom = lattice[size_t(y1) * cells + x0] + (lattice[size_t(y1) * cells + x1] - lattice[size_t(y1) * cells + x0]) * tx;
                    float* out = &img[(size_t(y) * w + x) * 4];
                    out[0] = out[1] = out[2] = top + (bottom - top) * ty;
                    out[3] = 1.0f;
                }
            }
            break;
        }
        case kNodeBlend:
        {
            const float t = std::clamp(scalar(n.refs[2], n.params[0]), 0.0f, 1.0f);
            // Already computed, because references point backwards and the first loop marked them.
            // All four components are blended, alpha included.
            const Image& x = memo[n.refs[0]];
            const Image& y = memo[n.refs[1]];
            for (size_t k = 0; k < img.size(); k++)
                img[k] = x[k] + (y[k] - x[k]) * t;
            break;
        }
        case kNodeImageInput:
        {
            size_t inputIndex = 0, packageIndex = 0;
            // Finds the index under which the engine knows this input, since the callback is
            // called with that and not with the package's position.
            for (size_t k = 0; k < inputs.size(); k++)
                if (inputs[k].assembly == a && p.inputs[inputs[k].index].id == n.refs[0])
                    inputIndex = k, packageIndex = inputs[k].index;
            SubstanceTextureInputRequest request{w, h, kSubstancePixelRGBA8, 1};
            if (context->inputImage)
                context->inputImage(this, unsigned(inputIndex), &request);
            // Read only after the callback, so that a record set from inside it through
            // substanceHandlePushSetInput is used at once.
            const SubstanceTextureInput* record = images[a][packageIndex];
            const SubstanceTexture* t = record ? &record->texture : nullptr;
            if (t && t->buffer && t->level0Width && t->level0Height &&
                (t->pixelFormat == kSubstancePixelRGBA8 || t->pixelFormat == kSubstancePixelRGBA16))
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++)
                    {
                        // Nearest sample, multiplying before dividing so the integer division
                        // keeps its precision: for a source 64 high and an output 256 high, row 10
                        // reads source row 640 / 256 = 2.
                        const size_t s = size_t(y) * t->level0Height / h * t->level0Width + size_t(x) * t->level0Width / w;
                        float* out = &img[(size_t(y) * w + x) * 4];
                        for (int k = 0; k < 4; k++)
                            out[k] = t->pixelFormat == kSubstancePixelRGBA8 ? static_cast<const uint8_t*>(t->buffer)[s * 4 + k] / 255.0f
                                                                             : static_cast<const uint16_t*>(t->buffer)[s * 4 + k] / 65535.0f;
                    }
            break;
        }
        case kNodeHeightNormal:
        {
            const Image& height = memo[n.refs[0]];
            const float strength = n.params[0];
            // Reads the first component as the height and wraps at the borders, so a tiling height
            // map gives a tiling normal map. Adding the size first keeps the modulo from going
            // negative: -1 in a width of 256 becomes 255.
            auto at = [&](int x, int y) { return height[(size_t((y + h) % h) * w + size_t((x + w) % w)) * 4]; };
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                {
                    // Half the difference of the two neighbours is the slope per pixel. Doubling
                    // the width halves that difference, and the factor w makes up for it, so the
                    // relief looks alike at each size.
                    const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * strength * float(w) / 64.0f;
                    const float dy = (at(x, y + 1) - at(x, y - 1)) * 0.5f * strength * float(h) / 64.0f;
                    // At least 1 because of the added constant, so the divisions below are
                    // defined. Flat ground encodes as (0.5, 0.5, 1).
                    const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
                    float* out = &img[(size_t(y) * w + x) * 4];
                    out[0] = -dx / len * 0.5f + 0.5f;
                    out[1] = -dy / len * 0.5f + 0.5f;
                    out[2] = 1.0f / len * 0.5f + 0.5f;
                    out[3] = 1.0f;
                }
            break;
        }
        }
        memo[i] = std::move(img);
    }
    return true;
}

// Must go through the same levels as the writing loop in ComputeOutput, which fills a buffer of
// this size. The chain ends at 1x1 even if more levels are asked for. A 4x4 RGBA8 image with
// mipmaps 0 takes 64 + 16 + 4 = 84 bytes.
size_t SubstanceOutputSize(unsigned format, int width, int height, unsigned mipmaps)
{
    size_t total = 0;
    for (unsigned level = 0; mipmaps == 0 || level < mipmaps; level++)
    {
        total += format == kSubstancePixelPVRTC4 ? SubstancePVRTC4Size(width, height) : size_t(width) * size_t(height) * 4;
        if (width == 1 && height == 1)
            break;
        width = std::max(width / 2, 1), height = std::max(height / 2, 1);
    }
    return total;
}

// Evaluates the sources, packs their channels into 8 bits, writes the mip chain and stores the
// result. The package behind channel 0 sets the size. When memory is short it returns with no
// result and no completion callback.
void SubstanceHandle::ComputeOutput(size_t outputIndex)
{
    const LinkedOutput& o = linked.outputs[outputIndex];
    const std::map<uint32_t, Source> sources = PackageOutputs(linked.assemblies);
    const Source& main = sources.at(o.shuffle.channels[0].outputId);
    int w, h;
    SizeOf(size_t(main.assembly), w, h);
    // Memory for the graph's working images and the result; over budget, the engine is told
    // and may raise it.
    const size_t nodes = linked.assemblies[size_t(main.assembly)].package.nodes.size();
    // Counts every node as a full image of four floats, plus two more: 4 nodes at 256x256 need 6 *
    // 65536 * 16 = 6291456 bytes. The product is formed in 64 bits.
    const uint64_t needed = uint64_t(nodes + 2) * uint64_t(w) * uint64_t(h) * 16;
    // A budget of 0 means no limit. The callback may raise the budget through
    // substanceHandleSetHardResources, and the test is then repeated; if it leaves the budget as
    // it was, the loop would never end, so the output is given up.
    while (resources.systemMemoryBudget != 0 && needed > resources.systemMemoryBudget)
    {
        const uint64_t before = resources.systemMemoryBudget;
        if (context->budgetExceeded)
            context->budgetExceeded(this, job);
        if (resources.systemMemoryBudget == before)
            return; // not computed
    }
    std::map<std::pair<int, uint32_t>, Image> channels;
    // One memo per package, so channels drawn from the same package share their node images.
    std::map<int, std::map<uint32_t, Image>> memo;
    std::vector<uint8_t> level(size_t(w) * size_t(h) * 4);
    const Image* sourceImages[4];
    for (int c = 0; c < 4; c++)
    {
        const Source& s = sources.at(o.shuffle.channels[c].outputId);
        int sw, sh;
        SizeOf(size_t(s.assembly), sw, sh);
        if (sw != w || sh != h)
        {
            sourceImages[c] = nullptr; // a source of another size reads as 0
            continue;
        }
        EvaluateAssembly(size_t(s.assembly), s.node, w, h, memo[s.assembly]);
        // The pointer stays good while later channels add images, as inserting into a std::map
        // doesn't move its elements.
        sourceImages[c] = &memo[s.assembly][s.node];
    }
    for (size_t k = 0; k < size_t(w) * size_t(h); k++)
        for (int c = 0; c < 4; c++)
        {
            const SubstanceShuffleChannel& ch = o.shuffle.channels[c];
            float v = sourceImages[c] ? (*sourceImages[c])[k * 4 + ch.channel] : 0.0f;
            // Maps 0 to levelMin and 1 to levelMax; with min 1 and max 0 the channel is inverted,
            // 0.25 becoming 0.75.
            if (o.shuffle.useLevels)
                v = ch.levelMin + (ch.levelMax - ch.levelMin) * v;
            v = v >= 0.0f ? std::min(v, 1.0f) : 0.0f; // NaN too
            // The added half rounds to the nearest step: 0.5 becomes 128.
            level[k * 4 + size_t(c)] = uint8_t(v * 255.0f + 0.5f);
        }
    const size_t bytes = SubstanceOutputSize(o.format, w, h, o.mipmaps);
    uint8_t* buffer = static_cast<uint8_t*>(Allocate(bytes));
    if (buffer == nullptr)
        return;
    uint8_t* at = buffer;
    int lw = w, lh = h;
    for (unsigned m = 0; o.mipmaps == 0 || m < o.mipmaps; m++)
    {
        if (o.format == kSubstancePixelPVRTC4)
        {
            SubstanceEncodePVRTC4(level.data(), lw, lh, at);
            at += SubstancePVRTC4Size(lw, lh);
        }
        else
        {
            std::memcpy(at, level.data(), size_t(lw) * lh * 4);
            at += size_t(lw) * lh * 4;
        }
        if (lw == 1 && lh == 1)
            break;
        // The next level: a box filter of this one.
        const int nw = std::max(lw / 2, 1), nh = std::max(lh / 2, 1);
        std::vector<uint8_t> next(size_t(nw) * nh * 4);
        for (int y = 0; y < nh; y++)
            for (int x = 0; x < nw; x++)
                for (int c = 0; c < 4; c++)
                {
                    // Only matters once a side is down to one pixel: the second sample then falls
                    // back on the first instead of reading past the edge.
                    const int x1 = std::min(2 * x + 1, lw - 1), y1 = std::min(2 * y + 1, lh - 1);
                    const int sum = level[(size_t(2 * y) * lw + 2 * x) * 4 + c] + level[(size_t(2 * y) * lw + x1) * 4 + c] +
                                    level[(size_t(y1) * lw + 2 * x) * 4 + c] + level[(size_t(y1) * lw + x1) * 4 + c];
                    // Adding 2 before dividing by 4 rounds to the nearest value, where plain
                    // division would darken each level a little more.
                    next[(size_t(y) * nw + x) * 4 + c] = uint8_t((sum + 2) / 4);
                }
        level.swap(next);
        lw = nw, lh = nh;
    }
    // An output computed again before it was fetched replaces its older result, whose buffer is
    // freed here.
    auto old = results.find(o.id);
    if (old != results.end())
        Free(old->second.buffer);
    results[o.id] = SubstanceTexture{buffer, uint16_t(w), uint16_t(h), uint8_t(o.format), 0, uint8_t(o.mipmaps), 0};
    // Called last, when the result is stored, so the callback can fetch it right away with
    // substanceHandleGetOutputs.
    if (context->outputCompleted)
        context->outputCompleted(this, unsigned(outputIndex), job);
}

unsigned substanceContextInit(SubstanceContext** out, void* userData, unsigned version, int)
{
    if (out == nullptr || version != kSubstanceContextVersion)
        return kSubstanceInvalidArgument;
    *out = new SubstanceContext();
    (*out)->userData = userData;
    return kSubstanceOK;
}

// A null function clears a slot, and the code then does without it; for memory that means the
// standard allocator. Change the memory callbacks only while no handle holds results, or a buffer
// would go back to the wrong allocator.
unsigned substanceContextSetCallback(SubstanceContext* context, unsigned slot, void* function)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    switch (slot)
    {
    case kSubstanceCallbackOutputCompleted: context->outputCompleted = reinterpret_cast<SubstanceOutputCompletedFn>(function); break;
    case kSubstanceCallbackBudgetExceeded: context->budgetExceeded = reinterpret_cast<SubstanceBudgetExceededFn>(function); break;
    case kSubstanceCallbackMalloc: context->allocate = reinterpret_cast<SubstanceMallocFn>(function); break;
    case kSubstanceCallbackFree: context->release = reinterpret_cast<SubstanceFreeFn>(function); break;
    case kSubstanceCallbackInputImage: context->inputImage = reinterpret_cast<SubstanceInputImageFn>(function); break;
    case kSubstanceCallbackPassThrough: context->passThrough = reinterpret_cast<SubstancePassThroughFn>(function); break;
    default: return kSubstanceInvalidArgument;
    }
    return kSubstanceOK;
}

void* substanceContextGetUserData(const SubstanceContext* context)
{
    return context ? context->userData : nullptr;
}

unsigned substanceContextRelease(SubstanceContext* context)
{
    delete context;
    return kSubstanceOK;
}

// Reads its own copy of the binary, so data may be freed afterwards. On failure the unique_ptr
// discards the half-built handle and *out is not written.
unsigned substanceHandleInit(SubstanceHandle** out, SubstanceContext* context, const void* data, size_t size, int)
{
    if (out == nullptr || context == nullptr)
        return kSubstanceInvalidArgument;
    auto handle = std::make_unique<SubstanceHandle>();
    handle->context = context;
    if (!ReadLinked(data, size, handle->linked))
        return kSubstanceInvalidData;
    for (size_t a = 0; a < handle->linked.assemblies.size(); a++)
    {
        const Assembly& as = handle->linked.assemblies[a];
        handle->values.emplace_back();
        handle->images.emplace_back(as.package.inputs.size(), nullptr);
        for (size_t i = 0; i < as.package.inputs.size(); i++)
        {
            const ProceduralPackageInput& in = as.package.inputs[i];
            // Starts from the package's default value, which a linked constant replaces.
            std::array<float, 4> v = {in.value[0], in.value[1], in.value[2], in.value[3]};
            const uint32_t linkedId = as.linkedIds.at(in.id);
            auto constant = handle->linked.constants.find(linkedId);
            if (constant != handle->linked.constants.end())
            {
                for (int c = 0; c < 4; c++)
                    v[size_t(c)] = float(constant->second[size_t(c)]);
                // Checked again although the linker already did, since the binary comes in as
                // plain bytes. The defaults of inputs that stay open are not checked here; SizeOf
                // clamps them.
                if (in.name == "$outputsize" && !ValidSize(v))
                    return kSubstanceSizeTooLarge;
            }
            else
                handle->inputs.push_back(KitInput{linkedId, a, i});
            handle->values[a].push_back(v);
        }
    }
    *out = handle.release();
    return kSubstanceOK;
}

unsigned substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // Frees the results that were not fetched, through the context's callback, so the context must
    // still exist.
    substanceHandleFlush(handle);
    delete handle;
    return kSubstanceOK;
}

unsigned substanceHandlePushSetInput(SubstanceHandle* handle, unsigned options, unsigned inputIndex, unsigned type, const void* value,
                                     size_t)
{
    if (handle == nullptr || inputIndex >= handle->inputs.size())
        return kSubstanceInvalidArgument;
    const KitInput& k = handle->inputs[inputIndex];
    const ProceduralPackageInput& in = handle->linked.assemblies[k.assembly].package.inputs[k.index];
    // The type must be exactly the input's own, since it decides how value is read.
    if (in.type != type)
        return kSubstanceInvalidArgument;
    if (options & kSubstanceHintOption)
        return kSubstanceOK; // a hint announces a change the computation learns of anyway
    if (value == nullptr)
        return kSubstanceInvalidArgument;
    if (type == kSubstanceInputImage)
    {
        // Only the pointer is kept, so later changes to the record are seen by the next
        // computation.
        handle->images[k.assembly][k.index] = static_cast<const SubstanceTextureInput*>(value);
        return kSubstanceOK;
    }
    const int components = type <= kSubstanceInputFloat4 ? int(type) + 1 : type == kSubstanceInputInteger ? 1 : int(type) - 6;
    // Starts from the current value, so components the type doesn't have keep what they held.
    std::array<float, 4> v = handle->values[k.assembly][k.index];
    // Integers are stored as floats too, which is exact up to 16777216.
    for (int c = 0; c < components; c++)
        v[size_t(c)] = type <= kSubstanceInputFloat4 ? static_cast<const float*>(value)[c] : float(static_cast<const int*>(value)[c]);
    // Tested on the copy, so a refused size leaves the previous one in force.
    if (in.name == "$outputsize" && !ValidSize(v))
        return kSubstanceSizeTooLarge;
    handle->values[k.assembly][k.index] = v;
    return kSubstanceOK;
}

unsigned substanceHandlePushOutputs(SubstanceHandle* handle, unsigned options, const unsigned* outputIds, unsigned count, size_t jobUserData)
{
    if (handle == nullptr || (count != 0 && outputIds == nullptr))
        return kSubstanceInvalidArgument;
    // All identifiers are checked before the first is queued, so one unknown identifier leaves the
    // queue unchanged.
    for (unsigned i = 0; i < count; i++)
    {
        const bool known = std::any_of(handle->linked.outputs.begin(), handle->linked.outputs.end(),
                                       [&](const LinkedOutput& o) { return o.id == outputIds[i]; });
        if (!known)
            return kSubstanceNotFound;
    }
    if (options & kSubstanceHintOption)
        return kSubstanceOK;
    for (unsigned i = 0; i < count; i++)
        handle->queued.emplace_back(outputIds[i], jobUserData);
    return kSubstanceOK;
}

// Computes everything before it returns, in the order of pushing, with the callbacks running
// inside the call. An output that could not be computed doesn't change the return value; it is
// simply missing from the results.
unsigned substanceHandleStart(SubstanceHandle* handle, unsigned)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // The queue is taken out first, so a callback may push more outputs without disturbing the
    // loop; those wait for the next start.
    const auto queued = std::move(handle->queued);
    handle->queued.clear();
    for (const auto& [id, job] : queued)
        for (size_t i = 0; i < handle->linked.outputs.size(); i++)
            if (handle->linked.outputs[i].id == id)
            {
                handle->job = job;
                handle->ComputeOutput(i);
            }
    return kSubstanceOK;
}

// Drops queued work and results not yet fetched. Input values and image records stay, and textures
// already fetched belong to the caller.
unsigned substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    handle->queued.clear();
    for (auto& [id, texture] : handle->results)
        handle->Free(texture.buffer);
    handle->results.clear();
    return kSubstanceOK;
}

unsigned substanceHandleSetHardResources(SubstanceHandle* handle, unsigned, const SubstanceHardResources* resources, void*, int)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceInvalidArgument;
    // Takes effect at once, also from inside the budget callback, because ComputeOutput reads the
    // budget again after each call.
    handle->resources = *resources;
    return kSubstanceOK;
}

unsigned substanceHandleGetOutputs(SubstanceHandle* handle, unsigned, unsigned outputId, unsigned count, SubstanceTexture* out)
{
    if (handle == nullptr || out == nullptr || count != 1)
        return kSubstanceInvalidArgument;
    auto found = handle->results.find(outputId);
    if (found == handle->results.end())
        return kSubstanceNotFound;
    *out = found->second;
    // Removed without freeing: the buffer now belongs to the caller, and asking again gives
    // kSubstanceNotFound until the output is computed anew.
    handle->results.erase(found);
    return kSubstanceOK;
}

// Goes by index, the one the completion callback receives, whereas pushing and fetching outputs go
// by the identifier found in this description.
unsigned substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned outputIndex, SubstanceOutputDesc* out)
{
    if (handle == nullptr || out == nullptr || outputIndex >= handle->linked.outputs.size())
        return kSubstanceInvalidArgument;
    const LinkedOutput& o = handle->linked.outputs[outputIndex];
    *out = SubstanceOutputDesc{o.id, o.format, o.usage, o.mipmaps};
    return kSubstanceOK;
}

// Reports the linked identifier and the package's default value, not the value last pushed. The
// name points into the handle and is valid only until its release.
unsigned substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned inputIndex, SubstanceInputDesc* out)
{
    if (handle == nullptr || out == nullptr || inputIndex >= handle->inputs.size())
        return kSubstanceInvalidArgument;
    const KitInput& k = handle->inputs[inputIndex];
    const ProceduralPackageInput& in = handle->linked.assemblies[k.assembly].package.inputs[k.index];
    *out = SubstanceInputDesc{k.linkedId, in.type, in.name.c_str(), {in.value[0], in.value[1], in.value[2], in.value[3]}, in.minimum, in.maximum};
    return kSubstanceOK;
}
