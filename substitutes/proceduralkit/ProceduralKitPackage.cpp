/*
 * Reads a binary package into inputs, nodes and outputs, writes one back and builds a small demo
 * package. The parser goes front to back and checks each item before adding it, so a node can look
 * up the inputs already read and can refer only to nodes before it. Parser and writer must keep
 * the same order of fields. The writer checks nothing itself, so what it writes can still be
 * refused by the parser.
 */
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include <cstring>
#include <set>
#include "substitutes/proceduralkit/ProceduralKit.h"
#include "substitutes/proceduralkit/ProceduralKitBytes.h"

namespace
{
// Stores the reason if the caller wants one; returning false lets a failed check end in a single
// return statement.
bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

bool IsColourType(uint32_t type)
{
    return type == kSubstanceInputFloat3 || type == kSubstanceInputFloat4;
}
} // namespace

// Searches in order and returns null for an unknown identifier. The pointer leads into the inputs
// vector, so adding an input can invalidate it.
const ProceduralPackageInput* ProceduralPackage::FindInput(uint32_t id) const
{
    for (const ProceduralPackageInput& input : inputs)
        if (input.id == id)
            return &input;
    return nullptr;
}

bool ParseProceduralPackage(const void* data, size_t size, ProceduralPackage& out, std::string* error)
{
    // Old contents are dropped first. After a failure, out keeps the items accepted before the bad
    // one, so it is meaningful only when the result is true.
    out = ProceduralPackage();
    if (data == nullptr)
        return Fail(error, "no data");
    KitByteReader r{static_cast<const uint8_t*>(data), size};
    std::string magic;
    uint32_t version, inputCount, nodeCount, outputCount;
    if (!r.Bytes(magic, 4) || magic != "KPKG")
        return Fail(error, "not a package");
    if (!r.U32(version) || version != kProceduralPackageVersion)
        return Fail(error, "unknown package version");
    if (!r.U32(inputCount) || !r.U32(nodeCount) || !r.U32(outputCount))
        return Fail(error, "cut short");
    // The counts come from the data, so they are bounded before they drive the loops; exactly 1024
    // of a kind still passes.
    if (inputCount > kProceduralPackageMaxItems || nodeCount > kProceduralPackageMaxItems || outputCount > kProceduralPackageMaxItems)
        return Fail(error, "too many items");
    // Shared by inputs and outputs, so an output cannot reuse the identifier of an input either.
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < inputCount; i++)
    {
        ProceduralPackageInput input;
        uint32_t nameLength;
        // The length is tested before the name is read, so a name above 255 bytes is refused, with
        // the same reason as data that ends early.
        if (!r.U32(input.id) || !r.U32(input.type) || !r.U32(nameLength) || nameLength > 255 || !r.Bytes(input.name, nameLength))
            return Fail(error, "cut short");
        for (float& v : input.value)
            if (!r.F32(v))
                return Fail(error, "cut short");
        if (!r.F32(input.minimum) || !r.F32(input.maximum))
            return Fail(error, "cut short");
        // Compares by number, so the result depends on the order in which the type constants are
        // defined.
        const bool knownType = input.type <= kSubstanceInputImage || (input.type >= kSubstanceInputInteger2 && input.type <= kSubstanceInputInteger4);
        if (!knownType)
            return Fail(error, "unknown input type");
        if (input.id == 0 || !ids.insert(input.id).second)
            return Fail(error, "zero or duplicate identifier");
        if (input.name == "$outputsize")
        {
            if (input.type != kSubstanceInputInteger2)
                return Fail(error, "$outputsize is not an integer2");
            // The range test is negated so that NaN fails as well. The values are base-2
            // logarithms: 12 stands for 4096 pixels.
            for (int c = 0; c < 2; c++)
                if (!(input.value[c] >= 0.0f && input.value[c] <= float(kSubstanceMaxSizeLog2)))
                    return Fail(error, "size above 4096");
        }
        out.inputs.push_back(std::move(input));
    }
    for (uint32_t i = 0; i < nodeCount; i++)
    {
        ProceduralPackageNode node;
        if (!r.U32(node.kind))
            return Fail(error, "cut short");
        for (uint32_t& ref : node.refs)
            if (!r.U32(ref))
                return Fail(error, "cut short");
        for (float& p : node.params)
            if (!r.F32(p))
                return Fail(error, "cut short");
        if (node.kind >= kProceduralNodeKindCount)
            return Fail(error, "unknown node kind");
        // Identifier 0 means that no input is bound, and passes. Any other must name an input of
        // this package with a type the caller accepts.
        auto inputOf = [&](uint32_t id, bool (*accepts)(uint32_t)) {
            if (id == 0)
                return true;
            const ProceduralPackageInput* input = out.FindInput(id);
            return input != nullptr && accepts(input->type);
        };
        // i is the index of the node being read, so neither the node itself nor a later one
        // passes. Node 0 therefore cannot be a blend or a normal map.
        auto earlierNode = [&](uint32_t ref) { return ref < i; };
        bool ok = true;
        // Only the references that a kind uses are tested; its other references and the parameters
        // are kept as read.
        switch (node.kind)
        {
        case kNodeUniform: ok = inputOf(node.refs[0], IsColourType); break;
        case kNodeGradient:
        case kNodeChecker:
            ok = inputOf(node.refs[0], IsColourType) && inputOf(node.refs[1], IsColourType) && node.refs[2] <= 4096;
            break;
        case kNodeValueNoise:
            ok = node.refs[0] <= 4096 && inputOf(node.refs[1], [](uint32_t t) { return t == kSubstanceInputInteger; });
            break;
        case kNodeBlend:
            ok = earlierNode(node.refs[0]) && earlierNode(node.refs[1]) &&
                 inputOf(node.refs[2], [](uint32_t t) { return t == kSubstanceInputFloat; });
            break;
        // inputOf lets 0 through, but an image node has no parameters to fall back on, so 0 is
        // refused here.
        case kNodeImageInput: ok = node.refs[0] != 0 && inputOf(node.refs[0], [](uint32_t t) { return t == kSubstanceInputImage; }); break;
        case kNodeHeightNormal: ok = earlierNode(node.refs[0]); break;
        }
        if (!ok)
            return Fail(error, "bad node reference");
        out.nodes.push_back(node);
    }
    for (uint32_t i = 0; i < outputCount; i++)
    {
        ProceduralPackageOutput output;
        if (!r.U32(output.id) || !r.U32(output.node) || !r.U32(output.usage))
            return Fail(error, "cut short");
        if (output.id == 0 || !ids.insert(output.id).second)
            return Fail(error, "zero or duplicate identifier");
        // All nodes have been read by now, so an output may name any of them, in any order.
        if (output.node >= nodeCount)
            return Fail(error, "output of no node");
        out.outputs.push_back(output);
    }
    // Every counted item has been read, so the data must end exactly here.
    if (r.at != size)
        return Fail(error, "trailing bytes");
    return true;
}

// The counts go first because the parser needs them before the items. A name is stored by length
// without a terminator, and the parser refuses one longer than 255 bytes.
std::vector<uint8_t> WriteProceduralPackage(const ProceduralPackage& package)
{
    std::vector<uint8_t> out = {'K', 'P', 'K', 'G'};
    KitPutU32(out, kProceduralPackageVersion);
    KitPutU32(out, uint32_t(package.inputs.size()));
    KitPutU32(out, uint32_t(package.nodes.size()));
    KitPutU32(out, uint32_t(package.outputs.size()));
    for (const ProceduralPackageInput& input : package.inputs)
    {
        KitPutU32(out, input.id);
        KitPutU32(out, input.type);
        KitPutU32(out, uint32_t(input.name.size()));
        out.insert(out.end(), input.name.begin(), input.name.end());
        for (float v : input.value)
            KitPutF32(out, v);
        KitPutF32(out, input.minimum);
        KitPutF32(out, input.maximum);
    }
    for (const ProceduralPackageNode& node : package.nodes)
    {
        KitPutU32(out, node.kind);
        for (uint32_t ref : node.refs)
            KitPutU32(out, ref);
        for (float p : node.params)
            KitPutF32(out, p);
    }
    for (const ProceduralPackageOutput& output : package.outputs)
    {
        KitPutU32(out, output.id);
        KitPutU32(out, output.node);
        KitPutU32(out, output.usage);
    }
    return out;
}

ProceduralPackage MakeDemoProceduralPackage()
{
    ProceduralPackage p;
    auto input = [&](uint32_t id, uint32_t type, const char* name, float x, float y, float z, float w, float lo, float hi) {
        ProceduralPackageInput in;
        in.id = id;
        in.type = type;
        in.name = name;
        in.value[0] = x, in.value[1] = y, in.value[2] = z, in.value[3] = w;
        in.minimum = lo;
        in.maximum = hi;
        p.inputs.push_back(in);
    };
    input(101, kSubstanceInputFloat4, "colorA", 0.9f, 0.2f, 0.1f, 1.0f, 0.0f, 1.0f);
    input(102, kSubstanceInputFloat4, "colorB", 0.1f, 0.3f, 0.8f, 1.0f, 0.0f, 1.0f);
    // The first two values are logarithms: 6 and 6 ask for 64 by 64 pixels.
    input(103, kSubstanceInputInteger2, "$outputsize", 6, 6, 0, 0, 0, 12);
    input(104, kSubstanceInputInteger, "$randomseed", 0, 0, 0, 0, 0, 1000000);
    input(105, kSubstanceInputFloat, "$time", 0, 0, 0, 0, 0, 100000);
    ProceduralPackageNode checker;
    checker.kind = kNodeChecker;
    // What a reference means depends on its place and the node's kind: here two input identifiers,
    // then a plain cell size in pixels.
    checker.refs[0] = 101, checker.refs[1] = 102, checker.refs[2] = 8;
    ProceduralPackageNode noise;
    noise.kind = kNodeValueNoise;
    // The 4 is a number of lattice cells, while 104 is the identifier of "$randomseed".
    noise.refs[0] = 4, noise.refs[1] = 104;
    ProceduralPackageNode normal;
    normal.kind = kNodeHeightNormal;
    // This is a node index, not an identifier: 1 is the noise node in the list below.
    normal.refs[0] = 1;
    normal.params[0] = 4.0f;
    // The position in this list is the index that references and outputs use. Moving a node means
    // changing those numbers too, and the noise must stay before the normal node that reads it.
    p.nodes = {checker, noise, normal};
    // Output identifiers must differ from the input identifiers 101 to 105, since the parser keeps
    // them in one set.
    p.outputs = {{1, 0, 0}, {2, 2, 1}};
    return p;
}
