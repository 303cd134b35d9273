/*
 * Renders a finished parse tree, or a list of shader errors, as plain text. The tree is walked
 * from the shader through its properties and subshaders down to passes, programs and sub-programs,
 * and each level passes a larger depth to one shared writer that turns it into indentation. Small
 * helpers turn values, tags and channel bindings into strings that are placed inside those lines.
 * The tree is only read, and names held as ids are looked up while printing. Fields appear in a
 * fixed order set by the code, so a new field has to be added here to show up.
 */
#include "Runtime/Shaders/Language/ParseTreeText.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
using namespace Tintforge;

// Collects the output in one growing string, two spaces per depth level, and adds the line end
// itself, so formats carry no newline. Depth must not be negative, because it is cast to an
// unsigned size.
class TreeWriter
{
public:
    // The format attribute counts the hidden this pointer as argument 1, which makes the format
    // string number 3 and the first value number 4.
    void Line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        m_Text.append(size_t(depth) * 2, ' ');
        va_list args;
        va_start(args, format);
        m_Text += VFormatString(format, args);
        va_end(args);
        m_Text += '\n';
    }
    // A line of any length (formatted lines are bounded by the formatter).
    void Raw(int depth, const char* prefix, const EngineString& text, const char* suffix)
    {
        // The text is appended as it is and never read as a format, so a percent sign in shader
        // source is harmless. Line breaks inside it are kept, and the lines after them get no
        // indentation.
        m_Text.append(size_t(depth) * 2, ' ');
        m_Text += prefix;
        m_Text += text;
        m_Text += suffix;
        m_Text += '\n';
    }
    // Returns a reference that can be changed, which lets the caller move the finished string out.
    EngineString& Text() { return m_Text; }

private:
    EngineString m_Text;
};

// Square brackets mark a property name, so it cannot be mistaken for a literal number. Callers
// with an optional name test for -1 first.
EngineString NameText(int id)
{
    return FormatString("[%s]", FastPropertyName::GetName(id));
}

// A literal prints in short %g form with up to six significant digits, so 1.0 appears as 1;
// otherwise the bracketed property name is printed.
EngineString FloatText(const FloatVal& value)
{
    return value.IsLiteral() ? FormatString("%g", value.val) : NameText(value.nameID);
}

// One property may stand for the whole vector, and then the components are not shown. Otherwise
// each component is printed by itself and may be a number or a name, as in (1, [name], 0, 1).
EngineString VectorText(const VectorVal& value)
{
    if (value.nameID != -1)
        return NameText(value.nameID);
    return FormatString("(%s, %s, %s, %s)", FloatText(value.val[0]).c_str(), FloatText(value.val[1]).c_str(),
                        FloatText(value.val[2]).c_str(), FloatText(value.val[3]).c_str());
}

// Both halves of a tag are ids and are turned back into names here. Tags come out in the map's own
// iteration order, and an empty map gives "{ }".
EngineString TagsText(const ShaderTagMap& tags)
{
    EngineString text = "{";
    for (const ShaderTagMap::value_type& tag : tags)
        text += FormatString(" \"%s\"=\"%s\"", GetShaderTagName(tag.first).c_str(), GetShaderTagName(tag.second).c_str());
    text += " }";
    return text;
}

// Prints both masks, then each stored pair as source->target. Binding 0 to 1 and 1 to 3 gives
// "targets 0x0000000a sources 0x00000003 0->1 1->3". A source bound to target 0 shows up in the
// source mask alone.
EngineString ChannelsText(const ChannelBindings& channels)
{
    EngineString text = FormatString("targets 0x%08x sources 0x%08x", channels.targetMask, channels.sourceMask);
    for (int target = 0; target < kChannelTargetCount; ++target)
    {
        if (channels.sources[target] >= 0)
            text += FormatString(" %d->%d", channels.sources[target], target);
    }
    return text;
}

// The type is stored as a plain int, so a value outside the enum is possible and prints as "?".
const char* PropertyTypeName(int type)
{
    switch (type)
    {
        case kColorProperty: return "Color";
        case kVectorProperty: return "Vector";
        case kFloatProperty: return "Float";
        case kRangeProperty: return "Range";
        case kTextureProperty: return "Texture";
        default: return "?";
    }
}

void WriteProperty(TreeWriter& out, int depth, const PropertyDeclaration& p)
{
    // Recognised attributes show up in the flags number alone, since the declaration does not keep
    // them in its attribute list.
    out.Line(depth, "Property %s \"%s\" %s flags %u", p.name.c_str(), p.description.c_str(), PropertyTypeName(p.type), p.flags);
    for (const EngineString& attribute : p.attributes)
        out.Line(depth + 1, "attribute [%s]", attribute.c_str());
    if (p.type == kTextureProperty)
    {
        const TextureOptions& o = p.textureOptions;
        out.Line(depth + 1, "default \"%s\" dimension %d texgen %d matrix \"%s\"", o.defaultName.c_str(), o.dimension,
                 o.texGenMode, o.matrixName.c_str());
    }
    else
    {
        // All four numbers are printed whatever the type. A Range of 0.5 between 0 and 1 reads
        // (0.5, 0, 1, 0), and a Float has zeros after its value.
        out.Line(depth + 1, "default (%g, %g, %g, %g)", p.defaultValue[0], p.defaultValue[1], p.defaultValue[2], p.defaultValue[3]);
    }
}

void WriteRenderState(TreeWriter& out, int depth, const ParserRenderState& s)
{
    struct NamedFloat
    {
        const char* name;
        const FloatVal* value;
    };
    // Pairs a label with a pointer into the state being printed, so the table is valid just for
    // this call. Row order is output order, and a new FloatVal field needs a row of its own.
    const NamedFloat floats[] = {
        {"zTest", &s.zTest}, {"zWrite", &s.zWrite}, {"alphaTest", &s.alphaTest}, {"alphaTestRef", &s.alphaTestRef},
        {"shininess", &s.shininess}, {"cull", &s.cull}, {"offsetFactor", &s.offsetFactor}, {"offsetUnits", &s.offsetUnits},
        {"alphaToMask", &s.alphaToMask}, {"blendSrc", &s.blendSrc}, {"blendDst", &s.blendDst},
        {"blendSrcAlpha", &s.blendSrcAlpha}, {"blendDstAlpha", &s.blendDstAlpha}, {"blendOp", &s.blendOp},
        {"blendOpAlpha", &s.blendOpAlpha}, {"colorMask", &s.colorMask},
        {"stencilPass", &s.stencilPass}, {"stencilFail", &s.stencilFail}, {"stencilZFail", &s.stencilZFail},
        {"stencilComp", &s.stencilComp}, {"stencilPassFront", &s.stencilPassFront}, {"stencilFailFront", &s.stencilFailFront},
        {"stencilZFailFront", &s.stencilZFailFront}, {"stencilCompFront", &s.stencilCompFront},
        {"stencilPassBack", &s.stencilPassBack}, {"stencilFailBack", &s.stencilFailBack},
        {"stencilZFailBack", &s.stencilZFailBack}, {"stencilCompBack", &s.stencilCompBack},
        {"stencilReadMask", &s.stencilReadMask}, {"stencilWriteMask", &s.stencilWriteMask}, {"stencilRef", &s.stencilRef},
        {"fogStart", &s.fogStart}, {"fogEnd", &s.fogEnd}, {"fogDensity", &s.fogDensity},
    };
    for (const NamedFloat& f : floats)
        out.Line(depth, "%s %s", f.name, FloatText(*f.value).c_str());
    struct NamedVector
    {
        const char* name;
        const VectorVal* value;
    };
    const NamedVector vectors[] = {
        {"color", &s.color}, {"diffuse", &s.diffuse}, {"ambient", &s.ambient}, {"specular", &s.specular},
        {"emission", &s.emission}, {"fogColor", &s.fogColor},
    };
    for (const NamedVector& v : vectors)
        out.Line(depth, "%s %s", v.name, VectorText(*v.value).c_str());
    // The booleans and plain ints do not fit the two tables and are written by hand.
    out.Line(depth, "lighting %s separateSpecular %s", s.lighting ? "on" : "off", s.separateSpecular ? "on" : "off");
    out.Line(depth, "fogMode %d gpuProgramID %d colorMaterial %d", s.fogMode, s.gpuProgramID, s.colorMaterial);
    out.Line(depth, "channels %s", ChannelsText(s.channels).c_str());
}

void WriteSubProgram(TreeWriter& out, int depth, const ParserSubProgram& sub)
{
    out.Line(depth, "SubProgram");
    // Program text can be longer than the formatter allows, so it goes through Raw.
    out.Raw(depth + 1, "text \"", sub.text, "\"");
    // The cast makes the argument match %llx whatever integer type the mask has. Sixteen hex
    // digits cover 64 keyword bits.
    out.Line(depth + 1, "keywords 0x%016llx", (unsigned long long)sub.keywords.GetMask());
    out.Line(depth + 1, "channels %s", ChannelsText(sub.channels).c_str());
    // These are the parameters added before any constant buffer was opened; the others are printed
    // under their buffer below.
    for (const VectorParam& p : sub.vectorParams)
        out.Line(depth + 1, "vector [%s] type %d index %d dim %d", p.name.c_str(), p.type, p.index, p.dim);
    for (const MatrixParam& p : sub.matrixParams)
        out.Line(depth + 1, "matrix [%s] type %d index %d rows %d", p.name.c_str(), p.type, p.index, p.rows);
    for (const TextureParam& p : sub.textureParams)
        out.Line(depth + 1, "texture [%s] index %d sampler %d dim %d", p.name.c_str(), p.index, p.samplerIndex, p.dim);
    for (const BufferParam& p : sub.bufferParams)
        out.Line(depth + 1, "buffer [%s] index %d", p.name.c_str(), p.index);
    for (const ConstantBuffer& cb : sub.constantBuffers)
    {
        out.Line(depth + 1, "constbuffer \"%s\" size %d", cb.name.c_str(), cb.size);
        for (const VectorParam& p : cb.vectorParams)
            out.Line(depth + 2, "vector [%s] type %d index %d dim %d", p.name.c_str(), p.type, p.index, p.dim);
        for (const MatrixParam& p : cb.matrixParams)
            out.Line(depth + 2, "matrix [%s] type %d index %d rows %d", p.name.c_str(), p.type, p.index, p.rows);
    }
    for (const ConstantBufferBinding& b : sub.constantBufferBindings)
        out.Line(depth + 1, "bindcb \"%s\" %d", b.name.c_str(), b.index);
}

// The type field decides which class the record is cast to, and nothing checks the cast at run
// time. A pass must therefore carry the type that matches its class; anything that is neither use
// nor grab is read as a ParserPass. Use and grab passes return early, as they have no render state
// or programs.
void WritePass(TreeWriter& out, int depth, const ParserBasePass& base)
{
    static const char* const kProgramTypes[kProgramSlotCount] = {"", "vp", "fp", "gp", "hp", "dp"};
    if (base.type == kPassUse)
    {
        out.Line(depth, "UsePass \"%s\"", base.name.c_str());
        return;
    }
    if (base.type == kPassGrab)
    {
        const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(base);
        out.Line(depth, "GrabPass \"%s\" texture \"%s\"", grab.name.c_str(), grab.textureName.c_str());
        out.Line(depth + 1, "tags %s", TagsText(grab.tags).c_str());
        return;
    }
    const ParserPass& pass = static_cast<const ParserPass&>(base);
    out.Line(depth, "Pass \"%s\" lod %d", pass.name.c_str(), pass.lod);
    out.Line(depth + 1, "tags %s", TagsText(pass.tags).c_str());
    WriteRenderState(out, depth + 1, pass.state);
    for (const ParserTextureStage& stage : pass.textureStages)
    {
        // The temporary string lives until the end of the whole statement, so its c_str() is still
        // valid while the line is formatted.
        out.Line(depth + 1, "SetTexture %s", stage.textureName != -1 ? NameText(stage.textureName).c_str() : "none");
        out.Line(depth + 2, "matrix %s", stage.matrixName != -1 ? NameText(stage.matrixName).c_str() : "none");
        out.Line(depth + 2, "combine 0x%08x alpha 0x%08x", stage.colorCombiner, stage.alphaCombiner);
        // The suffix tells a colour that was never set from one explicitly set to the same zeros.
        out.Line(depth + 2, "constantColor %s%s", VectorText(stage.constantColor).c_str(), stage.hasConstantColor ? "" : " (unset)");
    }
    for (int type = 1; type < kProgramSlotCount; ++type)
    {
        // An empty slot prints nothing, whereas a program without sub-programs still prints its
        // heading.
        if (pass.programs[type] == nullptr)
            continue;
        out.Line(depth + 1, "Program %s", kProgramTypes[type]);
        for (const std::unique_ptr<ParserSubProgram>& sub : pass.programs[type]->subPrograms)
            WriteSubProgram(out, depth + 2, *sub);
    }
}
} // namespace

EngineString ParseTreeToText(const ParserShader& shader)
{
    TreeWriter out;
    out.Line(0, "Shader \"%s\"", shader.name.c_str());
    out.Line(1, "customEditor \"%s\"", shader.customEditor.c_str());
    out.Line(1, "fallback \"%s\" off %s", shader.fallback.c_str(), shader.fallbackOff ? "yes" : "no");
    for (const std::pair<EngineString, EngineString>& dependency : shader.dependencies)
        out.Line(1, "Dependency \"%s\" = \"%s\"", dependency.first.c_str(), dependency.second.c_str());
    // The heading is written even when there are no properties.
    out.Line(1, "Properties");
    for (const PropertyDeclaration& property : shader.properties)
        WriteProperty(out, 2, property);
    for (const std::unique_ptr<ParserSubShader>& subShader : shader.subShaders)
    {
        out.Line(1, "SubShader lod %d", subShader->lod);
        out.Line(2, "tags %s", TagsText(subShader->tags).c_str());
        for (const std::unique_ptr<ParserBasePass>& pass : subShader->passes)
            WritePass(out, 2, *pass);
    }
    // Text() returns a reference, so a plain return would copy the whole dump. Moving is fine
    // because the writer is local and not used again.
    return std::move(out.Text());
}

EngineString ShaderErrorsToText(const ShaderErrors& errors)
{
    EngineString text;
    for (const ShaderError& error : errors.GetErrors())
        text += FormatString("%s %d: %s\n", error.warning ? "warning" : "error", error.line, error.message.c_str());
    return text;
}
