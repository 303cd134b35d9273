// The runtime shader on the null and recording devices: program variants, the build with
// UsePass and fallback, support checks, channels, path and LOD choice, render state and its
// application, grab passes and the value hashes.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FakeRenderingPipeline.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/ShaderTestSupport.h"

using Tintforge::ParsedShader;
using Tintforge::Pass;
using Tintforge::PassRenderState;
using Tintforge::Program;
using Tintforge::ShaderPassPrograms;
using Tintforge::SubShader;

namespace
{
// Takes over the raw pointer that Build returns, so the parsed shader is freed even when an ASSERT
// leaves the test early. A null result, which Build gives when no subshader is usable, simply
// becomes an empty pointer.
std::unique_ptr<ParsedShader> Own(ParsedShader* shader)
{
    return std::unique_ptr<ParsedShader>(shader);
}

// Wraps a body in a named shader block. The body must end in a newline or a closing brace of its
// own, because the final brace is appended directly after it.
std::string ShaderText(const std::string& name, const std::string& body)
{
    return "Shader \"" + name + "\" {\n" + body + "}\n";
}

// Closes the block with a newline, so several results can be joined with + to give one shader more
// than one subshader, in the order written.
std::string SubShaderText(const std::string& body)
{
    return "SubShader {\n" + body + "}\n";
}
} // namespace

// ---- Program variants ---------------------------------------------------------------------------

class ProgramVariants : public ShaderTest
{
};

// Each case builds a program from a list of keyword masks and names the index of the variant that
// must win. A variant gains 1 for a keyword that was requested and loses 16 for one that was not,
// so {A,B} against a request for A scores 1 - 16 = -15 and loses to {A} with 1.
TEST_F(ProgramVariants, ScoresPreferRequestedKeywordsAndPunishMissingOnes)
{
    const uint64_t A = 1u << 20, B = 1u << 21;
    struct Case
    {
        std::vector<uint64_t> masks;
        uint64_t request;
        // Index into masks of the winning variant, or -1 when the search must return null.
        int expected;
    };
    const Case cases[] = {
        {{0, A}, A | B, 1},  // {A} scores 1, {} scores 0
        {{0, A}, 0, 0},      // {A} scores -16
        {{A, B}, 0, 0},      // a tie: the earlier variant
        {{A | B, A}, A, 1},  // {A,B} costs 16 for B
        {{}, A, -1},         // empty program
    };
    for (const Case& c : cases)
    {
        Program* program = new Program();
        std::vector<ShaderPassPrograms*> records;
        // Keeps the pointers in the order they were added, so the winner can be compared by
        // identity and a tie shows which variant came first.
        for (uint64_t mask : c.masks)
        {
            records.push_back(new ShaderPassPrograms());
            program->AddSubProgram(records.back(), mask);
        }
        ShaderPassPrograms* chosen = program->FindBestSubProgram(c.request);
        // The index is converted to size_t only on the branch where it is not negative, so -1
        // never reaches the vector.
        EXPECT_EQ(c.expected < 0 ? nullptr : records[size_t(c.expected)], chosen) << "request " << c.request;
        Program::Release(program);
    }
}

// The cache is keyed by the requested keyword set. Asking twice for the same set leaves one entry,
// and asking for the empty set adds a second.
TEST_F(ProgramVariants, TheChoiceIsCachedPerKeywordSet)
{
    Program* program = new Program();
    program->AddSubProgram(new ShaderPassPrograms(), 0);
    program->AddSubProgram(new ShaderPassPrograms(), 1u << 20);
    ShaderPassPrograms* first = program->GetSubProgram(1u << 20);
    // Index 1 is the variant added second, whose mask equals the request, so this checks that the
    // right variant was cached before the cache size is examined.
    EXPECT_EQ(program->GetSubProgramAt(1), first);
    EXPECT_EQ(1u, program->GetCacheSize());
    EXPECT_EQ(first, program->GetSubProgram(1u << 20));
    EXPECT_EQ(1u, program->GetCacheSize());
    program->GetSubProgram(0);
    EXPECT_EQ(2u, program->GetCacheSize());
    Program::Release(program);
}

// The shader carries only programs marked for metal while the device reports OpenGL ES 3.0, so its
// single pass has nothing to run and Build returns null.
TEST_F(ProgramVariants, ProgramsForAnotherApiLeaveTheStateUnsupported)
{
    // Has to come before Build, since the decision to drop the subshader is made while building.
    device.SetRendererForTest(kGfxRendererOpenGLES30);
    auto shader = Own(Build(ShaderText("T", SubShaderText(
        "Pass { Program \"vp\" { SubProgram \"metal \" { \"metal_vs\" } } Program \"fp\" { SubProgram \"metal \" { \"metal_fs\" } } }"))));
    EXPECT_EQ(nullptr, shader) << "the only subshader is dropped";
    // Puts the renderer back. The check above is an EXPECT and not an ASSERT, so this line is
    // reached even when it fails.
    device.SetRendererForTest(kGfxRendererNone);
}

// ---- Building ---------------------------------------------------------------------------------

class ShaderBuildTest : public ShaderTest
{
};

// The text after the last slash is the pass name and all before it is the shader name, so
// "Legacy/Diffuse/BASE" looks for passes named BASE in "Legacy/Diffuse". Both passes of that name
// are taken, OTHER is left out, and the user shader ends up with two.
TEST_F(ShaderBuildTest, UsePassSplitsAtTheLastSlashAndSharesThePasses)
{
    Shader* base = NewShader(ShaderText("Legacy/Diffuse", SubShaderText(ProgramPass("Name \"BASE\"") + ProgramPass("Name \"BASE\"") +
                                                                         ProgramPass("Name \"OTHER\""))));
    ASSERT_TRUE(base->IsSupported());
    // Makes the base shader available to the next Build, which resolves the UsePass name against
    // this list.
    dependencies.push_back(PPtr<Shader>(base));
    auto shader = Own(Build(ShaderText("User", SubShaderText("UsePass \"Legacy/Diffuse/BASE\"\n"))));
    ASSERT_NE(nullptr, shader);
    SubShader& sub = shader->GetSubShader(0);
    ASSERT_EQ(2, sub.GetPassCount());
    EXPECT_EQ(2, sub.visiblePassCount);
    EXPECT_EQ(base->GetParsedForm()->GetSubShader(0).GetPass(0), sub.GetPass(0)) << "shared, not copied";
    // One reference belongs to the base shader's list and one to the user's, which is what lets
    // either shader be destroyed first.
    EXPECT_EQ(2, sub.GetPass(0)->GetRefCount());

    struct Case
    {
        const char* text;
        bool separationError;
    };
    // The first two texts cannot be split, one because nothing stands before the slash and one
    // because it has no slash. The last two split properly and fail later, at the pass lookup and
    // at the shader lookup, so they must not report the separation error.
    const Case failing[] = {{"/BASE", true}, {"BASE", true}, {"Legacy/Diffuse/NONE", false}, {"Missing/BASE", false}};
    for (const Case& c : failing)
    {
        // The second subshader is usable by itself. Without it Build would return null and the
        // test could not tell a dropped subshader from a dropped shader.
        auto dropped = Own(Build(ShaderText("User", SubShaderText(std::string("UsePass \"") + c.text + "\"\n") +
                                                         SubShaderText(ProgramPass("")))));
        ASSERT_NE(nullptr, dropped) << c.text;
        EXPECT_EQ(1, dropped->GetSubShaderCount()) << c.text << ": only the UsePass subshader goes";
        const std::string message = std::string("UsePass: unable to separate shader/passname part in '") + c.text + "'";
        bool found = false;
        // Searches the whole list for the exact message, so the result does not depend on what
        // other errors the failed UsePass adds or on their order.
        for (const ShaderError& e : lastErrors->GetErrors())
            found = found || e.message == message.c_str();
        EXPECT_EQ(c.separationError, found) << c.text;
    }
}

// The fallback's subshaders are appended after the shader's own. Each is a clone that shares the
// original's passes but starts with cleared path flags and no queue, and these are filled in when
// PostLoad prepares the new shader.
TEST_F(ShaderBuildTest, FallbackSubShadersComeLastAsClonesWithFreshFlags)
{
    Shader* fallback = NewShader(ShaderText("Fallback", SubShaderText("Tags { \"Queue\"=\"Transparent\" }\n" +
                                                                     ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }"))));
    ASSERT_TRUE(fallback->IsSupported());
    SubShader& original = fallback->GetParsedForm()->GetSubShader(0);
    // The fallback has already been prepared, so its values are set: 4 for a ForwardBase pass and
    // 3000 for the Transparent queue. They are checked first so that the 0 and -1 seen on the
    // clone below prove a reset and not a value that was never there.
    EXPECT_EQ(4u, original.pathFlags);
    EXPECT_EQ(3000, original.renderQueue);
    dependencies.push_back(PPtr<Shader>(fallback));
    auto shader = Own(Build(ShaderText("Own", SubShaderText("LOD 100\n" + ProgramPass("")) + "Fallback \"Fallback\"\n")));
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(2, shader->GetSubShaderCount());
    EXPECT_EQ(100, shader->GetSubShader(0).lod);
    SubShader& clone = shader->GetSubShader(1);
    EXPECT_EQ(original.GetPass(0), clone.GetPass(0));
    EXPECT_EQ(0u, clone.pathFlags);
    EXPECT_EQ(-1, clone.renderQueue);
    shader->PostLoad();
    EXPECT_EQ(4u, clone.pathFlags) << "recomputed by the preparation";
}

// A shader that names itself as fallback still builds. The name is cleared and one warning is
// recorded, and since no fallback name remains, the console gets no line about a shader that was
// not found.
TEST_F(ShaderBuildTest, SelfFallbackWarnsAndIsIgnored)
{
    ConsoleCapture console;
    auto shader = Own(Build(ShaderText("Me", SubShaderText(ProgramPass("")) + "Fallback \"Me\"\n")));
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ("", shader->fallback);
    ASSERT_EQ(1u, lastErrors->GetCount());
    EXPECT_EQ("can't fallback to the same shader name 'Me'", lastErrors->GetErrors().begin()->message);
    EXPECT_TRUE(lastErrors->GetErrors().begin()->warning);
    EXPECT_FALSE(console.Contains("not found"));
}

// A plain pass has no programs and the device has no fixed function here, so the only subshader
// goes and Build returns null both times. Fallback Off changes just the reporting: the message
// about the graphics card is then left out.
TEST_F(ShaderBuildTest, NoUsableSubShaderWarnsUnlessTheFallbackIsOff)
{
    ConsoleCapture console;
    // The result is not wrapped in Own because null is the expected value and there is nothing to
    // free.
    EXPECT_EQ(nullptr, Build(ShaderText("N", SubShaderText(PlainPass("")))));
    EXPECT_EQ("No subshaders can run on this graphics card", lastErrors->GetErrors().begin()->message);
    EXPECT_EQ(nullptr, Build(ShaderText("N", SubShaderText(PlainPass("")) + "Fallback Off\n")));
    for (const ShaderError& e : lastErrors->GetErrors())
        EXPECT_NE("No subshaders can run on this graphics card", e.message);
}

// A fallback or dependency that cannot be resolved does not fail the build. The shader is returned
// and each missing name gives one console line, which for the dependency shows both its key and
// the shader it points to.
TEST_F(ShaderBuildTest, MissingFallbackAndDependencyPrintConsoleLines)
{
    ConsoleCapture console;
    auto shader = Own(Build(ShaderText("Lonely", "Dependency \"Base\" = \"Gone\"\n" + SubShaderText(ProgramPass("")) + "Fallback \"Away\"\n")));
    ASSERT_NE(nullptr, shader);
    EXPECT_TRUE(console.Contains("Shader 'Lonely': fallback shader 'Away' not found\n"));
    EXPECT_TRUE(console.Contains("Shader 'Lonely': dependency 'Base' shader 'Gone' not found\n"));
}

// ---- Support checks ---------------------------------------------------------------------------

class SupportChecks : public ShaderTest
{
};

// Covers what becomes of a subshader when some of its passes cannot run. A lone shadow caster may
// stay without programs, but a mixture of working and failing ordinary passes drops the whole
// subshader, as does losing every pass.
TEST_F(SupportChecks, WithoutFixedFunction)
{
    struct Case
    {
        std::string passes;
        bool survives;
        // Compared only when the subshader survives, as is needsDefault.
        int visible;
        bool needsDefault;
        std::string lines;
    };
    const std::string caster = "Name \"C\" Tags { \"LightMode\"=\"ShadowCaster\" }";
    // In the first case pass A is removed while C is reported but kept, so no visible pass remains
    // and a default pass is needed. In the third, B could run by itself, yet the loss of A takes
    // the subshader with it. The fourth has programs but a blend operation that the device does
    // not support.
    const Case cases[] = {
        {PlainPass("Name \"A\"") + PlainPass(caster), true, 0, true,
         "WARNING: Shader Unsupported: 'S' - Pass 'A' has no shader programs (Fixed-Function not supported)\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'A' removed.\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'C' has no shader programs (Fixed-Function not supported)\n"},
        {PlainPass("Name \"A\"") + PlainPass("Name \"B\""), false, 0, false,
         "WARNING: Shader Unsupported: 'S' - Pass 'A' has no shader programs (Fixed-Function not supported)\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'A' removed.\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'B' has no shader programs (Fixed-Function not supported)\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'B' removed.\n"
         "WARNING: Shader Unsupported: 'S' - All passes removed\n"},
        {PlainPass("Name \"A\"") + ProgramPass("Name \"B\""), false, 0, false,
         "WARNING: Shader Unsupported: 'S' - Pass 'A' has no shader programs (Fixed-Function not supported)\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'A' removed.\n"
         "WARNING: Shader Unsupported: 'S' - Has unsupported passes\n"},
        {ProgramPass("Name \"A\" BlendOp LogicalAnd"), false, 0, false,
         "WARNING: Shader Unsupported: 'S' - Pass 'A' shader state not supported\n"
         "WARNING: Shader Unsupported: 'S' - Pass 'A' removed.\n"
         "WARNING: Shader Unsupported: 'S' - All passes removed\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        // The subshader with pass Z always builds and prints nothing, so the count is 2 when the
        // tested one survives and 1 when it does not.
        auto shader = Own(Build(ShaderText("S", SubShaderText(c.passes) + SubShaderText(ProgramPass("Name \"Z\"")))));
        ASSERT_NE(nullptr, shader) << c.passes;
        ASSERT_EQ(c.survives ? 2 : 1, shader->GetSubShaderCount()) << c.passes;
        if (c.survives)
        {
            EXPECT_EQ(c.visible, shader->GetSubShader(0).visiblePassCount);
            EXPECT_EQ(c.needsDefault, shader->GetSubShader(0).needsDefaultPass);
        }
        // Compares the whole captured text, so an extra, missing or reordered line fails as well.
        EXPECT_EQ(c.lines, console.Text()) << c.passes;
    }
}

// With fixed function available, a failing plain pass is taken out without the "removed" lines,
// and the second subshader lives on with P alone. The first has no other pass and is dropped,
// which leaves a count of 1.
TEST_F(SupportChecks, WithFixedFunctionUnsupportedPassesDropSilently)
{
    Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
    ConsoleCapture console;
    // The recording device makes no combiners, so plain passes are unsupported here.
    auto shader = Own(Build(ShaderText("S", SubShaderText(PlainPass("Name \"A\"")) +
                                                SubShaderText(ProgramPass("Name \"P\"") + PlainPass("Tags { \"LightMode\"=\"VertexLMRGBM\" }")))));
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(1, shader->GetSubShaderCount());
    EXPECT_EQ(1, shader->GetSubShader(0).GetPassCount());
    EXPECT_EQ("P", shader->GetSubShader(0).GetPass(0)->name);
    // One line for each of the two plain passes, including the one whose subshader survives.
    EXPECT_EQ("WARNING: Shader Unsupported: 'S' - Invalid texture combiner\n"
              "WARNING: Shader Unsupported: 'S' - Invalid texture combiner\n",
              console.Text());
}

// ---- Channels -----------------------------------------------------------------------------------

class Channels : public ShaderTest
{
};

// With no explicit bindings the channels come from the render state. Position, source 0, goes to
// target 1, lighting brings normals, source 1, to target 3, and the colour material brings source
// 2 to target 2. Texture stage i reads source 3 through target 5 + i.
TEST_F(Channels, DefaultsFollowLightingColourMaterialAndTexGen)
{
    Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
    Pass pass(Tintforge::kRuntimePassNormal);
    pass.state.lighting = true;
    pass.state.colorMaterial = 1;
    pass.textureStages.resize(2);
    // One stage carries a texture name and the other -1. Both get the same coordinate source, so a
    // stage without a named texture still binds.
    pass.textureStages[0].textureName = InternPropertyName("_NoSuchTexture");
    pass.textureStages[1].textureName = -1;
    pass.ComputeChannels(nullptr);
    EXPECT_EQ(0, pass.channels.GetSourceForTarget(1));
    EXPECT_EQ(1, pass.channels.GetSourceForTarget(3));
    EXPECT_EQ(2, pass.channels.GetSourceForTarget(2));
    EXPECT_EQ(3, pass.channels.GetSourceForTarget(5));
    EXPECT_EQ(3, pass.channels.GetSourceForTarget(6));
}

// Eight stages fill targets 5 to 12. Were the limit absent, the last of the 25 stages would bind
// target 5 + 24 = 29, so the second loop checks that everything from 13 on stays at -1.
TEST_F(Channels, StagesPastTheEighthBindNothing)
{
    Pass pass(Tintforge::kRuntimePassNormal);
    pass.textureStages.resize(25);
    pass.ComputeChannels(nullptr);
    for (int target = 5; target <= 12; target++)
        EXPECT_EQ(3, pass.channels.GetSourceForTarget(target)) << target;
    for (int target = 13; target < kVertexCompCount; target++)
        EXPECT_EQ(-1, pass.channels.GetSourceForTarget(target)) << target;
}

// Bindings given by hand replace the defaults, but position is added to target 1 although nobody
// bound it, since there is no vertex program that could do without it.
TEST_F(Channels, ExplicitBindingsWithoutVertexProgramAlwaysBindPosition)
{
    Pass pass(Tintforge::kRuntimePassNormal);
    pass.channels.Bind(kShaderChannelNormal, 3);
    pass.channels.Bind(kShaderChannelTexCoord1, 4);
    pass.ComputeChannels(nullptr);
    EXPECT_EQ(0, pass.channels.GetSourceForTarget(1));
    EXPECT_EQ(1, pass.channels.GetSourceForTarget(3));
    EXPECT_EQ(-1, pass.channels.GetSourceForTarget(4)) << "the all-coordinates target is unbound";
}

// ---- Preparation --------------------------------------------------------------------------------

class Preparation : public ShaderTest
{
protected:
    // Builds a subshader with one pass, so its LOD and the one path its light mode serves can be
    // varied independently.
    static std::string LodSub(int lod, const char* lightMode)
    {
        return SubShaderText("LOD " + std::to_string(lod) + "\n" + ProgramPass(std::string("Tags { \"LightMode\"=\"") + lightMode + "\" }"));
    }
};

// The flags are bits, one for each rendering path. Always gives 5, which is bits 0 and 2, but
// beside a ForwardBase pass only bit 2 remains, so an Always pass does not claim a path by itself
// once a more specific pass is there.
TEST_F(Preparation, LightModesSetPathFlags)
{
    struct Case
    {
        std::vector<const char*> modes;
        uint32_t flags;
        bool forwardAdd;
    };
    // ForwardAdd adds no bit of its own: the fourth case has just the 8 of PrePassBase, and the
    // extra pass is noted in hasForwardAddPass. A shadow caster serves no path, hence 0.
    const Case cases[] = {
        {{"Always"}, 5, false},
        {{"Always", "ForwardBase"}, 4, false},
        {{"Vertex", "VertexLM"}, 3, false},
        {{"PrePassBase", "ForwardAdd"}, 8, true},
        {{"ShadowCaster"}, 0, false},
    };
    for (const Case& c : cases)
    {
        std::string passes;
        for (const char* mode : c.modes)
            passes += ProgramPass(std::string("Tags { \"LightMode\"=\"") + mode + "\" }");
        auto shader = Own(Build(ShaderText("S", SubShaderText(passes))));
        ASSERT_NE(nullptr, shader);
        shader->PostLoad();
        EXPECT_EQ(c.flags, shader->GetSubShader(0).pathFlags) << c.modes[0];
        EXPECT_EQ(c.forwardAdd, shader->GetSubShader(0).hasForwardAddPass);
    }
}

// The active subshader is the first one within the LOD limit, and each path separately gets the
// first suitable subshader, or -1.
TEST_F(Preparation, PathAndLodChoice)
{
    struct Case
    {
        std::string subShaders;
        int limit;
        int active;
        int path0;
        int path2;
    };
    // With limit 200 the LOD 300 subshader is skipped, so path 2 has none. With 400 it becomes
    // active, and path 0 still finds the Vertex one further down at LOD 100. In the third case the
    // second subshader has the same LOD as the first and is not searched for path 2. In the last
    // nothing fits the limit, so index 0 stays active while both paths are -1.
    const Case cases[] = {
        {LodSub(300, "ForwardBase") + LodSub(100, "Vertex"), 200, 1, 1, -1},
        {LodSub(300, "ForwardBase") + LodSub(100, "Vertex"), 400, 0, 1, 0},
        {LodSub(100, "Vertex") + LodSub(100, "ForwardBase"), 400, 0, 0, -1},
        {LodSub(300, "Vertex") + LodSub(300, "ForwardBase"), 200, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        auto shader = Own(Build(ShaderText("S", c.subShaders)));
        ASSERT_NE(nullptr, shader);
        // Must be set before PostLoad, which makes the choice from the limit it finds.
        shader->maximumLOD = c.limit;
        shader->PostLoad();
        EXPECT_EQ(c.active, shader->activeSubShader) << c.limit;
        EXPECT_EQ(c.path0, shader->pathSubShader[0]) << c.limit;
        EXPECT_EQ(c.path2, shader->pathSubShader[2]) << c.limit;
    }
}

// Tag values are accepted as "True" and as "true". Suppressing shadow casting clears castsShadows
// but does not hide the caster pass, which is still found at index 1. The shader takes its queue
// and projector setting from the first subshader.
TEST_F(Preparation, QueuesTagsAndShadowPasses)
{
    auto shader = Own(Build(ShaderText("S",
        SubShaderText("Tags { \"ForceNoShadowCasting\"=\"True\" \"IgnoreProjector\"=\"true\" }\n" + ProgramPass("") +
                      ProgramPass("Tags { \"LightMode\"=\"ShadowCaster\" }")) +
        SubShaderText("Tags { \"Queue\"=\"Geometry+5\" \"RenderType\"=\"X\" }\n" + ProgramPass("")))));
    ASSERT_NE(nullptr, shader);
    shader->PostLoad();
    EXPECT_FALSE(shader->GetSubShader(0).castsShadows);
    EXPECT_EQ(1, shader->GetSubShader(0).shadowCasterPass);
    EXPECT_TRUE(shader->ignoreProjector);
    EXPECT_EQ(2000, shader->renderQueue);
    EXPECT_EQ(2000, shader->GetSubShaderQueue(0));
    // Geometry stands for 2000, so "Geometry+5" gives 2005, while the subshader without a queue
    // tag gets plain 2000.
    EXPECT_EQ(2005, shader->GetSubShaderQueue(1));
    const int renderType = GetShaderTagID("RenderType");
    // The tag exists only on the second subshader. With false the search covers all subshaders and
    // finds it, with true it stays with the active one and returns -1.
    EXPECT_EQ(GetShaderTagID("X"), shader->GetTag(renderType, false));
    EXPECT_EQ(-1, shader->GetTag(renderType, true));

    // Leaves the caster at index 1 outside the visible range. Preparing again must then overwrite
    // the earlier result with -1 and not keep it.
    shader->GetSubShader(0).visiblePassCount = 1;
    shader->PostLoad();
    EXPECT_EQ(-1, shader->GetSubShader(0).shadowCasterPass) << "only visible passes are searched";
}

// ---- Containers ---------------------------------------------------------------------------------

TEST_F(ShaderBuildTest, ClonesSeeEveryPassAndSharedPassesLiveOn)
{
    SubShader* source = new SubShader();
    for (int i = 0; i < 3; i++)
        source->passes.push_back(new Pass(Tintforge::kRuntimePassNormal));
    source->visiblePassCount = 2;
    SubShader* clone = SubShader::Clone(*source);
    EXPECT_EQ(3, clone->visiblePassCount);
    // Fetched while the source still exists. After the source is deleted the pointer stays valid
    // only through the clone's reference, which is the 1 expected below, and deleting the clone
    // gives up that last one.
    Pass* shared = source->GetPass(0);
    delete source;
    EXPECT_EQ(1, shared->GetRefCount());
    delete clone;
}

// ---- Render state -------------------------------------------------------------------------------

class RenderStateTest : public ShaderTest
{
};

// One property feeds three fields that treat the same number differently. The float is first cut
// to an int, with NaN becoming 0 and large values stopping at the int limits. The blend code is
// then clamped to 0 to 10, the depth bias is kept whole and the stencil mask keeps the low 8 bits.
TEST_F(RenderStateTest, PropertyValuesBecomeSaturatedClampedCodes)
{
    const int prop = InternPropertyName("_BlendValue");
    Tintforge::PropertySheet* sheet = Tintforge::PropertySheet::Create(kMemShader);
    PassRenderState state;
    state.blend[PassRenderState::kBlendSrc] = Tintforge::FloatVal::Property(prop);
    state.depthBias = Tintforge::FloatVal::Property(prop);
    state.stencil[PassRenderState::kStencilReadMask] = Tintforge::FloatVal::Property(prop);
    struct Case
    {
        float value;
        int code;
        int bias;
        int mask;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For -3 the blend code clamps to 0, the bias stays -3 and the mask is -3 & 255 = 253. For 256
    // the low 8 bits are all clear, so the mask is 0 and not 255. The smallest int is written as a
    // subtraction so that each literal fits in an int.
    const Case cases[] = {
        {12.7f, 10, 12, 12}, {-3.0f, 0, -3, 253}, {nan, 0, 0, 0}, {1e30f, 10, 2147483647, 255}, {-1e30f, 0, -2147483647 - 1, 0},
        {511.0f, 10, 511, 255}, {256.0f, 10, 256, 0},
    };
    for (const Case& c : cases)
    {
        sheet->SetFloat(prop, c.value);
        GfxBlendState blend;
        state.EvaluateBlend(sheet, blend);
        GfxRasterState raster;
        state.EvaluateRaster(sheet, raster);
        GfxStencilState stencil;
        state.EvaluateStencil(sheet, 0, stencil);
        EXPECT_EQ(c.code, blend.srcBlend) << c.value;
        EXPECT_EQ(c.bias, raster.depthBias) << c.value;
        EXPECT_EQ(c.mask, stencil.readMask) << c.value;
    }
    Tintforge::PropertySheet::Release(sheet, kMemShader);
}

// The cull mode, the second argument, decides which block feeds which face. With 0 both faces read
// the general block. With 2 only the front does, and the back reads its own block, which nobody
// has set.
TEST_F(RenderStateTest, StencilBlocksFollowTheCullMode)
{
    PassRenderState state;
    const int general = PassRenderState::kStencilGeneral;
    // A field is addressed as the start of its block plus its offset inside the block, so the same
    // offsets serve every block.
    state.stencil[general + PassRenderState::kStencilComp] = Tintforge::FloatVal::Literal(3);
    state.stencil[general + PassRenderState::kStencilPass] = Tintforge::FloatVal::Literal(2);
    GfxStencilState off;
    state.EvaluateStencil(nullptr, 0, off);
    EXPECT_TRUE(off.stencilEnable);
    EXPECT_EQ(3, off.stencilFuncFront);
    EXPECT_EQ(3, off.stencilFuncBack);
    GfxStencilState back;
    state.EvaluateStencil(nullptr, 2, back);
    EXPECT_EQ(3, back.stencilFuncFront);
    EXPECT_EQ(8, back.stencilFuncBack) << "the back-face block at its default";
    EXPECT_EQ(0, back.stencilPassOpBack);
    GfxStencilState none;
    // A state left entirely at its defaults must keep the stencil test off, whereas the two values
    // set above were enough to turn it on.
    PassRenderState plain;
    plain.EvaluateStencil(nullptr, 0, none);
    EXPECT_FALSE(none.stencilEnable);
}

// Applies one pass that uses fog, lighting and stencil and compares the order of the recorded
// device calls. With the stencil switch off, the same pass must make no stencil call at all.
TEST_F(RenderStateTest, ApplyingAPassSetsTheDeviceInOrder)
{
    auto shader = Own(Build(ShaderText("S", "Properties { _C (\"c\", Color) = (1,1,1,1) }\n" +
                                                SubShaderText(ProgramPass("Fog { Mode Linear Color [_C] } Lighting On Stencil { Ref 1 Comp Always Pass Replace }")))));
    ASSERT_NE(nullptr, shader);
    Pass* pass = shader->GetSubShader(0).GetPass(0);
    // Drops the calls recorded during the build, so only those of Apply are compared.
    device.ClearCalls();
    const ChannelAssigns* channels = pass->Apply(0, shader->defaultProperties, nullptr);
    EXPECT_NE(nullptr, channels);
    std::vector<std::string> order;
    // DisableFog is listed although it is not expected, so that a stray call to it would appear in
    // the order and fail the comparison.
    const char* names[] = {"EnableFog", "DisableFog", "SetShaders", "SetFFLighting", "SetMaterial", "SetColor", "SetBlendState",
                           "SetDepthState", "SetRasterState", "SetStencilState"};
    for (const std::string& call : device.Calls())
        for (const char* name : names)
            if (call.rfind(name, 0) == 0)
                order.push_back(name);
    const std::vector<std::string> expected = {"EnableFog", "SetShaders", "SetFFLighting", "SetMaterial", "SetColor",
                                               "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState"};
    EXPECT_EQ(expected, order);

    SetStencilSwitch(false);
    device.ClearCalls();
    pass->Apply(0, shader->defaultProperties, nullptr);
    EXPECT_EQ(0, device.CountCalls("SetStencilState"));
    // The switch is set outside the pass, so it is turned on again for whatever runs next.
    SetStencilSwitch(true);
}

// A pass keeps the values it evaluated for the device between draws: every change of the sheets
// they were read from reaches the next draw, and built-in values are read at every draw.
TEST_F(RenderStateTest, DrawValuesFollowEveryChangeOfTheSheets)
{
    auto shader = Own(Build(ShaderText(
        "S", SubShaderText(ProgramPass("Color [_DrawV] AlphaTest Greater [_DrawF] Stencil { Ref [_DrawF] Comp Always }"
                                       " Material { Diffuse [_DrawV] Ambient [_DrawV] Specular [_DrawV] Emission [_DrawV] Shininess [_DrawF] }")))));
    ASSERT_NE(nullptr, shader);
    Pass* pass = shader->GetSubShader(0).GetPass(0);
    const int vectorName = InternPropertyName("_DrawV");
    const int floatName = InternPropertyName("_DrawF");
    // Applies the pass and returns its colour, material, blend and stencil calls as one string.
    // The first argument of Apply, the key, is 0 for every draw, so the pass gets no hint from it
    // that a sheet has changed.
    auto draw = [&](const Tintforge::PropertySheet* sheet) {
        device.ClearCalls();
        pass->Apply(0, sheet, nullptr);
        std::string seen;
        // Of the state calls only the value after the state object's address.
        const std::pair<const char*, bool> named[] = {{"SetColor", false}, {"SetMaterial", false}, {"SetBlendState", true}, {"SetStencilState", true}};
        for (const auto& [name, valueOnly] : named)
        {
            const std::vector<std::string> calls = device.CallsNamed(name);
            // Anything but exactly one call of a kind yields a text that cannot match, so a
            // skipped or doubled call fails too.
            const std::string call = calls.size() == 1 ? calls[0] : std::string("no single ") + name;
            const size_t comma = call.rfind(", ");
            // Blend and stencil calls contain an address that differs between runs, so only the
            // part after the last comma is kept, such as "3)" for a reference value of 3.
            seen += (valueOnly && comma != std::string::npos ? call.substr(comma + 2) : call) + " ";
        }
        return seen;
    };
    // Builds the text that draw must return for vector value v and float value f. The float
    // appears three times: as shininess, as alpha reference and, cut to an int, as stencil
    // reference.
    auto expected = [](float v, float f) {
        const std::string c = RecordingFormat("(%g, %g, %g, %g)", v, v, v, v);
        return RecordingFormat("SetColor(%s) SetMaterial(%s, %s, %s, %s, %g) %g) %d) ", c.c_str(), c.c_str(), c.c_str(), c.c_str(),
                               c.c_str(), f, f, int(f));
    };

    Tintforge::PropertySheet* material = Tintforge::PropertySheet::Create(kMemShader);
    material->SetVector(vectorName, Vector4f(1, 1, 1, 1));
    material->SetFloat(floatName, 1.0f);
    EXPECT_EQ(expected(1, 1), draw(material));
    // Repeats the draw with nothing changed. The kept values must be sent again and be the same.
    EXPECT_EQ(expected(1, 1), draw(material));
    material->SetVector(vectorName, Vector4f(2, 2, 2, 2));
    EXPECT_EQ(expected(2, 1), draw(material));
    material->SetFloat(floatName, 3.0f);
    EXPECT_EQ(expected(2, 3), draw(material));

    Tintforge::GetGlobalPropertySheet().SetVector(vectorName, Vector4f(4, 4, 4, 4));
    Tintforge::GetGlobalPropertySheet().SetFloat(floatName, 5.0f);
    // Without a sheet the names are looked up in the global one, so the material's 2 and 3 must
    // not linger from the draw before.
    EXPECT_EQ(expected(4, 5), draw(nullptr));
    Tintforge::GetGlobalPropertySheet().SetFloat(floatName, 6.0f);
    EXPECT_EQ(expected(4, 6), draw(nullptr));
    {
        // Another sheet, and a copy that then changes: each is its own.
        Tintforge::PropertySheet other;
        other.SetVector(vectorName, Vector4f(7, 7, 7, 7));
        // This sheet holds only the vector. The float comes from the global sheet, which is why 7
        // appears together with 6.
        EXPECT_EQ(expected(7, 6), draw(&other));
        Tintforge::PropertySheet copy(*material);
        EXPECT_EQ(expected(2, 3), draw(&copy));
        copy.SetFloat(floatName, 8.0f);
        EXPECT_EQ(expected(2, 8), draw(&copy));
        // The change to the copy must not reach the sheet it was copied from, nor may the copy's
        // values be reused for it.
        EXPECT_EQ(expected(2, 3), draw(material));
    }
    // A global sheet made again after a release is a new sheet.
    Tintforge::ReleaseGlobalPropertySheet();
    // Neither name has a value anywhere now, so both read as zero. Values kept from the released
    // sheet would show up here as 4 and 6.
    EXPECT_EQ(expected(0, 0), draw(nullptr));
    Tintforge::GetGlobalPropertySheet().SetFloat(floatName, 9.0f);
    EXPECT_EQ(expected(0, 9), draw(nullptr));
    Tintforge::PropertySheet::Release(material, kMemShader);

    // A colour read from a built-in value changes without the sheets.
    auto builtin = Own(Build(ShaderText("B", SubShaderText(ProgramPass("Color [_Time]")))));
    ASSERT_NE(nullptr, builtin);
    // The built-in value table is addressed by the index part of the property name, so the other
    // bits are masked off first.
    const int time = InternPropertyName("_Time") & kPropertyNameIndexMask;
    for (float value : {10.0f, 11.0f})
    {
        device.GetBuiltinParamValues().SetVectorParam(time, Vector4f(value, 0, 0, 0));
        device.ClearCalls();
        builtin->GetSubShader(0).GetPass(0)->Apply(0, nullptr, nullptr);
        EXPECT_EQ(std::vector<std::string>{RecordingFormat("SetColor((%g, 0, 0, 0))", value)}, device.CallsNamed("SetColor"));
    }
}

// Sheets with equal values give the same key and so share one cached state. A referenced name that
// the shader does not declare cannot be covered by a key prepared in advance, so the pass extends
// the key with its current value at each draw.
TEST_F(RenderStateTest, EqualValuesShareOneEntryAndUndeclaredNamesRekeyEachDraw)
{
    auto shader = Own(Build(ShaderText("S", "Properties { _Src (\"s\", Float) = 1 }\n" +
                                                SubShaderText(ProgramPass("Blend [_Src] Zero ZWrite [_Undeclared]")))));
    ASSERT_NE(nullptr, shader);
    Pass* pass = shader->GetSubShader(0).GetPass(0);
    ASSERT_TRUE(pass->state.HasUndeclaredReference());
    EXPECT_EQ(2u, shader->propertyNames.size());

    const int src = InternPropertyName("_Src");
    // Two separate sheets that both start from the declared default, so equal keys can only come
    // from equal contents.
    Tintforge::PropertySheet* a = shader->CreatePropertySheet();
    Tintforge::PropertySheet* b = shader->CreatePropertySheet();
    const uint32_t keyA = Tintforge::ComputePropertyValueHash(shader->propertyNames.data(), shader->propertyNames.size(), a);
    const uint32_t keyB = Tintforge::ComputePropertyValueHash(shader->propertyNames.data(), shader->propertyNames.size(), b);
    EXPECT_EQ(keyA, keyB);
    shader->PrepareStateCaches(int32_t(keyA), a);
    shader->PrepareStateCaches(int32_t(keyB), b);
    const size_t entries = pass->state.GetStateCache().size();
    EXPECT_EQ(2u, entries) << "key 0 from the build and one for the equal values";

    const int undeclared = InternPropertyName("_Undeclared");
    Tintforge::GetGlobalPropertySheet().SetFloat(undeclared, 1.0f);
    pass->Apply(int32_t(keyA), a, nullptr);
    // The size after the first draw is the baseline, so the checks below measure only what the
    // later draws add.
    const size_t afterFirst = pass->state.GetStateCache().size();
    // The caller passes keyA in all three draws. The one new entry therefore comes from the
    // changed global value, and the third draw, with the value unchanged, finds that entry again.
    Tintforge::GetGlobalPropertySheet().SetFloat(undeclared, 2.0f);
    pass->Apply(int32_t(keyA), a, nullptr);
    EXPECT_EQ(afterFirst + 1, pass->state.GetStateCache().size()) << "a new global value makes a new entry";
    pass->Apply(int32_t(keyA), a, nullptr);
    EXPECT_EQ(afterFirst + 1, pass->state.GetStateCache().size());
    // Returns the shared global value to zero, so it does not carry over into a later draw.
    Tintforge::GetGlobalPropertySheet().SetFloat(undeclared, 0.0f);
    (void)src;
    Tintforge::PropertySheet::Release(a, kMemShader);
    Tintforge::PropertySheet::Release(b, kMemShader);
    EXPECT_EQ(0u, Tintforge::ComputePropertyValueHash(nullptr, 0, nullptr));
}

// A pass whose fog mode is -1 takes the scene's mode at the moment it is applied. The same pass
// therefore disables fog under mode 0 and enables it under mode 2, without being rebuilt.
TEST_F(RenderStateTest, FogModeMinusOneFollowsTheScene)
{
    auto shader = Own(Build(ShaderText("S", SubShaderText(ProgramPass("")))));
    Pass* pass = shader->GetSubShader(0).GetPass(0);
    pass->state.fogMode = -1;
    SetSceneFogMode(0);
    device.ClearCalls();
    pass->Apply(0, nullptr, nullptr);
    EXPECT_EQ(1, device.CountCalls("DisableFog"));
    SetSceneFogMode(2);
    device.ClearCalls();
    pass->Apply(0, nullptr, nullptr);
    EXPECT_EQ(1, device.CountCalls("EnableFog"));
    // The scene's fog mode is not part of the pass or the shader, so the test sets it back itself.
    SetSceneFogMode(0);
}

// ---- Grab passes --------------------------------------------------------------------------------

class GrabPasses : public ShaderTest
{
protected:
    // The temporary texture pool and a pipeline with a current camera must both exist before a
    // grab pass is applied. The base set-up runs first because the rest builds on it.
    void SetUp() override
    {
        ShaderTest::SetUp();
        CreateTempRenderTexturePool();
        pipeline.currentCamera = reinterpret_cast<Camera*>(&cameraStandIn);
        pipeline.pixelRect = Rectf(0, 0, 64, 32);
        pipeline.renderRectangle = Rectf(0, 0, 64, 32);
        SetRenderingPipeline(&pipeline);
    }
    // Undoes the set-up in reverse. The grab textures are given back while the pool they came from
    // still exists, and the pipeline is unregistered before the fixture member it points to is
    // destroyed.
    void TearDown() override
    {
        Tintforge::ReleaseGrabTextures();
        SetRenderingPipeline(nullptr);
        DeleteTempRenderTexturePool();
        ShaderTest::TearDown();
    }
    // Lends its address as a non-null camera pointer. No Camera lives there, so nothing may read
    // through that pointer.
    int cameraStandIn = 0;
    FakeRenderingPipeline pipeline;
};

// Two grabs into the same name share one capture, while each unnamed grab captures again. That
// makes 1 after the first two passes and 1 + 2 = 3 after all four.
TEST_F(GrabPasses, NamedGrabsCaptureOnceAndDefaultGrabsEachTime)
{
    auto shader = Own(Build(ShaderText("S", SubShaderText("GrabPass { \"_Behind\" }\nGrabPass { \"_Behind\" }\nGrabPass { }\nGrabPass { }\n" +
                                                          ProgramPass("")))));
    ASSERT_NE(nullptr, shader);
    SubShader& sub = shader->GetSubShader(0);
    ASSERT_EQ(5, sub.GetPassCount());
    device.ClearCalls();
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(nullptr, sub.GetPass(i)->Apply(0, nullptr, nullptr));
    EXPECT_EQ(1, device.CountCalls("GrabIntoRenderTexture"));
    const int behind = InternPropertyName("_Behind");
    // The result is published in the global sheet under the name given in the shader, where later
    // passes can find it. Unnamed grabs use the name from GetGrabTextureName.
    Tintforge::TexEnv* texEnv = Tintforge::GetGlobalPropertySheet().GetTexEnvPointer(behind);
    ASSERT_NE(nullptr, texEnv);
    EXPECT_EQ(3, texEnv->GetTexGenMode());

    sub.GetPass(2)->Apply(0, nullptr, nullptr);
    sub.GetPass(3)->Apply(0, nullptr, nullptr);
    EXPECT_EQ(3, device.CountCalls("GrabIntoRenderTexture"));
    EXPECT_NE(nullptr, Tintforge::GetGlobalPropertySheet().GetTexEnvPointer(Tintforge::GetGrabTextureName()));
}

// Without a current camera there is nothing to grab from, so Apply returns before any device
// capture. Its result is null as for a successful grab, which is why the call count is checked as
// well.
TEST_F(GrabPasses, NoCameraNoGrab)
{
    pipeline.currentCamera = nullptr;
    Pass pass(Tintforge::kRuntimePassGrab);
    device.ClearCalls();
    EXPECT_EQ(nullptr, pass.Apply(0, nullptr, nullptr));
    EXPECT_EQ(0, device.CountCalls("GrabIntoRenderTexture"));
}
