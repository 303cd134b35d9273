/*
 * Turns a parsed shader into lines of text, indented one step further for each of subshader, pass
 * and pass detail. RuntimeShaderToText walks the form once in index order and appends to a single
 * string, while TagsText supplies the tag lists of both subshaders and passes. Tag and property
 * IDs are turned back into names on the way, so the text shows names instead of the IDs.
 */
#include "Runtime/Shaders/RuntimeShaderText.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Strings/StringUtility.h"

namespace Tintforge
{
namespace
{
// Indexed directly with pass.kind, so the order here has to follow the values of the pass kinds.
const char* const kPassKindNames[] = {"Pass", "UsePass", "GrabPass"};

// Each pair brings its own leading space, so the result can be appended straight after the word
// tags; no tags give an empty text.
EngineString TagsText(const ShaderTagMap& tags)
{
    EngineString text;
    for (const auto& tag : tags)
        text += " \"" + GetShaderTagName(tag.first) + "\"=\"" + GetShaderTagName(tag.second) + "\"";
    return text;
}
} // namespace

EngineString RuntimeShaderToText(const ParsedShader& shader)
{
    EngineString text;
    text += FormatString("RuntimeShader queue %d active %d paths %d %d %d %d ignoreProjector %d\n", shader.renderQueue,
                         shader.activeSubShader, shader.pathSubShader[0], shader.pathSubShader[1], shader.pathSubShader[2],
                         shader.pathSubShader[3], shader.ignoreProjector ? 1 : 0);
    if (!shader.fallback.empty())
        text += "  fallback \"" + shader.fallback + "\"\n";
    text += "  stateProperties";
    for (int name : shader.propertyNames)
        text += EngineString(" ") + FastPropertyName::GetName(name);
    text += "\n";
    for (int s = 0; s < shader.GetSubShaderCount(); s++)
    {
        const SubShader& sub = shader.GetSubShader(s);
        text += FormatString("  SubShader %d lod %d queue %d pathFlags 0x%x visible %d channels 0x%08x castsShadows %d caster %d collector %d"
                             " forwardAdd %d\n",
                             s, sub.lod, shader.GetSubShaderQueue(s), sub.pathFlags, sub.visiblePassCount, sub.channelMask,
                             sub.castsShadows ? 1 : 0, sub.shadowCasterPass, sub.shadowCollectorPass, sub.hasForwardAddPass ? 1 : 0);
        if (!sub.tags.empty())
            text += "    tags" + TagsText(sub.tags) + "\n";
        for (int p = 0; p < sub.GetPassCount(); p++)
        {
            const Pass& pass = *sub.GetPass(p);
            // The light mode word packs two values: the bits from 16 up are the mode and bit 0 is
            // the soft vegetation flag, so 0x00030001 prints lightMode 3 softVegetation 1. Passes
            // past the visible ones are still listed: with 2 visible of 3, pass 2 is marked
            // hidden.
            text += FormatString("    %s \"%s\" lightMode %d softVegetation %d%s\n", kPassKindNames[pass.kind], pass.name.c_str(),
                                 int(pass.lightModeWord >> 16), int(pass.lightModeWord & 1), p >= sub.visiblePassCount ? " (hidden)" : "");
            if (!pass.tags.empty())
                text += "      tags" + TagsText(pass.tags) + "\n";
            if (pass.kind == kRuntimePassGrab)
            {
                // A texture name of -1 is no property ID, so it must not reach GetName.
                text += EngineString("      texture ") +
                        (pass.grabTextureName == -1 ? "_GrabTexture" : FastPropertyName::GetName(pass.grabTextureName)) + "\n";
                continue;
            }
            text += FormatString("      channels targets 0x%08x sources 0x%08x programs 0x%08x\n", pass.channels.GetTargetMap(),
                                 pass.channels.GetSourceMap(), pass.programChannelMask);
            text += FormatString("      referenced %d bytes:", pass.referencedProperties.totalSize);
            for (int name : pass.referencedProperties.names)
                text += EngineString(" ") + FastPropertyName::GetName(name);
            text += "\n";
            for (int type = 0; type < 6; type++)
            {
                const Program* program = pass.state.GetProgram(type);
                // Empty program slots print nothing; the type number tells which slot a line
                // belongs to.
                if (program != nullptr)
                    text += FormatString("      program %d variants %d\n", type, int(program->GetSubProgramCount()));
            }
            if (!pass.textureStages.empty())
                text += FormatString("      textureStages %d\n", int(pass.textureStages.size()));
        }
    }
    return text;
}
} // namespace Tintforge
