/*
 * Runs image effects against a started engine while replacing the engine calls they make with
 * recorders. Each recorder is a plain function that appends a text line to one shared log; some
 * then forward to the engine's own function, and others stop the call there. SetUp looks up the
 * engine's functions first, installs the recorders over them, and then makes the camera that
 * carries the effects. Textures and shader properties are turned into readable names through two
 * maps keyed by id. The support answers come from a shared struct that a test may change and SetUp
 * resets.
 */
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include <cstdio>
#include <map>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

namespace imageeffectstest
{
namespace
{
::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Display names by instance id. Nothing empties the map between tests, so a name stays until the
// same id is named again.
std::map<int32_t, std::string>& Names()
{
    static std::map<int32_t, std::string> names;
    return names;
}
// Filled by RecordPropertyToID as the effects ask for ids, and read back when a property is set by
// id.
std::map<int32_t, std::string>& PropertyNames()
{
    static std::map<int32_t, std::string> names;
    return names;
}

// A texture that an effect made for itself has no entry and prints as "?", as in "Copy src -> ?",
// until a test calls Name on it.
std::string NameOf(TalvexObject* object)
{
    if (object == nullptr)
        return "null";
    auto found = Names().find(static_cast<KE::Object*>(object)->GetInstanceID());
    return found != Names().end() ? found->second : "?";
}
// Materials are told apart by their shader's name, so two materials of one shader look the same in
// the log.
std::string MaterialName(TalvexObject* material)
{
    if (material == nullptr)
        return "null";
    KE::Shader* shader = static_cast<KE::Material*>(material)->shader();
    return shader != nullptr ? TalvexStringToUtf8(shader->name()) : "?";
}
// An id that was handed out before the recorder was in place has no name here and prints as its
// decimal number.
std::string PropertyName(int32_t id)
{
    auto found = PropertyNames().find(id);
    return found != PropertyNames().end() ? found->second : std::to_string(id);
}
// %g keeps six significant digits and drops trailing zeros: 0.9375 stays as it is, 1/24 becomes
// 0.0416667 and 0.00001 becomes 1e-05. Expected lines in the tests have to be written in this
// form.
std::string Number(float value)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

// The engine's own functions, which SetUp fills in before it installs the recorders that forward
// through them.
const void* s_GetTemporary = nullptr;
const void* s_ReleaseTemporary = nullptr;
const void* s_PropertyToID = nullptr;

// Forwards first, because the name is stored under the instance id of the texture that comes back.
// A texture handed out again under the same id takes the newer name, so T3 may be the object that
// was T1 earlier in the frame.
TalvexObject* RecordGetTemporary(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    using Function = TalvexObject* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    TalvexObject* texture = reinterpret_cast<Function>(const_cast<void*>(s_GetTemporary))(width, height, depth, format, readWrite, antiAliasing);
    // Counted up before use, so the first temporary after a Clear is T1. A null result uses up a
    // number too.
    const std::string name = "T" + std::to_string(++Log().taken);
    if (texture != nullptr)
        Names()[static_cast<KE::Object*>(texture)->GetInstanceID()] = name;
    Log().lines.push_back("Get " + name + " " + std::to_string(width) + "x" + std::to_string(height) + " f" + std::to_string(format));
    Log().outstanding += 1;
    return texture;
}
// Writes the line before forwarding, while the texture is still held and its name can be looked
// up.
void RecordReleaseTemporary(TalvexObject* texture)
{
    Log().lines.push_back("Release " + NameOf(texture));
    Log().outstanding -= 1;
    reinterpret_cast<void (*)(TalvexObject*)>(const_cast<void*>(s_ReleaseTemporary))(texture);
}
// Returns the engine's id unchanged and only learns the text behind it, which lets the property
// recorders print _Scale instead of a number.
int32_t RecordPropertyToID(TalvexString* name)
{
    const int32_t id = reinterpret_cast<int32_t (*)(TalvexString*)>(const_cast<void*>(s_PropertyToID))(name);
    PropertyNames()[id] = TalvexStringToUtf8(name);
    return id;
}
// Not forwarded: the line in the log is all that happens, and no pixels reach the destination.
void RecordBlit(TalvexObject* source, TalvexObject* destination) { Log().lines.push_back("Copy " + NameOf(source) + " -> " + NameOf(destination)); }
// Not forwarded either. A negative pass is printed as "all", so a blit with pass -1 ends in "all"
// and one with pass 0 ends in "0".
void RecordBlitMaterial(TalvexObject* source, TalvexObject* destination, TalvexObject* material, int32_t pass, bool)
{
    Log().lines.push_back("Blit " + NameOf(source) + " -> " + NameOf(destination) + " " + MaterialName(material) + " " +
                          (pass < 0 ? std::string("all") : std::to_string(pass)));
}
// The value goes to the log and not to the material, so reading the property back from the
// material would not show it.
void RecordSetFloat(TalvexObject* material, int32_t id, float value)
{
    if (Log().recordProperties)
        Log().lines.push_back("Set " + MaterialName(material) + " " + PropertyName(id) + " " + Number(value));
}
// Vector properties arrive here as well, with x, y, z and w in the four colour components: the
// twirl's _CenterRadius is logged as "(0.5, 0.2, 0.3, 0.3)".
void RecordSetColor(TalvexObject* material, int32_t id, KE::Color* c)
{
    if (Log().recordProperties)
        Log().lines.push_back("Set " + MaterialName(material) + " " + PropertyName(id) + " (" + Number(c->r) + ", " + Number(c->g) + ", " + Number(c->b) +
                              ", " + Number(c->a) + ")");
}
void RecordSetTexture(TalvexObject* material, int32_t id, TalvexObject* texture)
{
    if (Log().recordProperties)
        Log().lines.push_back("Set " + MaterialName(material) + " " + PropertyName(id) + " " + NameOf(texture));
}
// Matrices are swallowed without a line, so a test cannot see from the log that one was set.
void RecordSetMatrix(TalvexObject*, int32_t, KE::Matrix4x4*) {}
void RecordSetActive(TalvexObject* texture) { Log().lines.push_back("Active " + NameOf(texture)); }
// The flags are written only when set, and the depth value is left out: a colour-only clear to
// opaque black reads "Clear colour (0, 0, 0, 1)".
void RecordClear(bool depth, bool color, KE::Color* c, float)
{
    Log().lines.push_back(std::string("Clear") + (depth ? " depth" : "") + (color ? " colour" : "") + " (" + Number(c->r) + ", " + Number(c->g) + ", " +
                          Number(c->b) + ", " + Number(c->a) + ")");
}
std::string Pair(float a, float b) { return "(" + Number(a) + ", " + Number(b) + ")"; }
// Adds one pair per tap in array order, so tests pin the order of the offsets as well as their
// values. The line is written whatever recordImmediate says, and the blit is not forwarded.
void RecordMultiTap(TalvexObject* source, TalvexObject* destination, TalvexObject* material, TalvexArray* offsets)
{
    std::string line = "MultiTap " + NameOf(source) + " -> " + NameOf(destination) + " " + MaterialName(material);
    auto* typed = static_cast<TalvexArrayOf<KE::Vector2>*>(offsets);
    for (intptr_t i = 0; i < intptr_t(typed->length); ++i)
        line += " " + Pair(TalvexArrayGet(typed, i).x, TalvexArrayGet(typed, i).y);
    Log().lines.push_back(line);
}
// The immediate-mode calls still reach the device: only the log is added.
const void* s_SetPass = nullptr;
const void* s_Begin = nullptr;
const void* s_End = nullptr;
const void* s_MultiTexCoord2 = nullptr;
const void* s_Vertex3 = nullptr;
// Gives a looked-up function its type back. F has to match the engine function's signature
// exactly, since the cast checks nothing.
template<typename F>
F Original(const void* call)
{
    return reinterpret_cast<F>(const_cast<void*>(call));
}
// Passes the engine's answer on, so an effect that tests the result of SetPass takes its usual
// path.
bool RecordSetPass(TalvexObject* material, int32_t pass)
{
    if (Log().recordImmediate)
        Log().lines.push_back("Pass " + MaterialName(material) + " " + std::to_string(pass));
    return Original<bool (*)(TalvexObject*, int32_t)>(s_SetPass)(material, pass);
}
void RecordBegin(int32_t mode)
{
    if (Log().recordImmediate)
        Log().lines.push_back("Begin " + std::to_string(mode));
    Original<void (*)(int32_t)>(s_Begin)(mode);
}
void RecordEnd()
{
    if (Log().recordImmediate)
        Log().lines.push_back("End");
    Original<void (*)()>(s_End)();
}
void RecordMultiTexCoord2(int32_t unit, float u, float v)
{
    if (Log().recordImmediate)
        Log().lines.push_back("TexCoord" + std::to_string(unit) + " " + Pair(u, v));
    Original<void (*)(int32_t, float, float)>(s_MultiTexCoord2)(unit, u, v);
}
void RecordVertex3(float x, float y, float z)
{
    if (Log().recordImmediate)
        Log().lines.push_back("Vertex (" + Number(x) + ", " + Number(y) + ", " + Number(z) + ")");
    Original<void (*)(float, float, float)>(s_Vertex3)(x, y, z);
}
const void* s_SetRT = nullptr;
// The mip level and the cube face are forwarded but not logged, so two targets that differ only in
// these give the same line.
void RecordSetRT(TalvexObject* texture, int32_t mip, int32_t face)
{
    if (Log().recordImmediate)
        Log().lines.push_back("Target " + NameOf(texture));
    reinterpret_cast<void (*)(TalvexObject*, int32_t, int32_t)>(const_cast<void*>(s_SetRT))(texture, mip, face);
}
// Both hints are logged but kept from the engine, and neither depends on recordImmediate.
void RecordDiscard(TalvexObject* texture) { Log().lines.push_back("Discard " + NameOf(texture)); }
void RecordRestore(TalvexObject* texture) { Log().lines.push_back("Restore " + NameOf(texture)); }

// Three formats follow switches in DeviceSupport and the rest count as supported, among them 7,
// the default of MakeTexture and Frame.
bool SupportsFormat(int32_t format)
{
    const DeviceSupport& s = Support();
    if (format == 1)
        return s.depthTextures;
    if (format == 2)
        return s.halfFloat;
    if (format == 13)
        return s.rgHalf;
    return true;
}
bool Supports3D() { return Support().textures3D; }
// Counts the question as well as answering it, so a test can tell whether an effect asked at all.
bool SupportsCompute()
{
    Log().computeQueries += 1;
    return Support().computeShaders;
}
bool SupportsImageEffects() { return Support().imageEffects; }
bool SupportsRenderTextures() { return Support().renderTextures; }
int32_t ShaderLevel() { return Support().shaderLevel; }
int32_t ColorSpace() { return Support().colorSpace; }
// Answers true for any camera; DeviceSupport has no switch for it.
bool CameraHdr(TalvexObject*)
{
    Log().hdrQueries += 1;
    return true;
}
// The effects' script assets, as a level that uses them carries them: made once per process.
void RegisterEffectScripts()
{
    // SetUp calls this before each test, and the flag keeps the scripts from being registered a
    // second time in one process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const char* name : {"Bloom", "BloomAndLensFlares", "CameraMotionBlur", "AmbientObscurance", "AntialiasingAsPostEffect", "ColorCorrectionCurves",
                             "ColorCorrectionLut", "Blur", "ContrastEnhance", "Crease", "DepthOfField34", "PostEffectsHelper", "ColorCorrectionEffect",
                             "GrayscaleEffect", "SepiaToneEffect", "TwirlEffect", "VortexEffect", "BlurEffect", "GlowEffect", "MotionBlur", "NoiseEffect",
                             "ContrastStretchEffect", "SSAOEffect", "GlobalFog", "NoiseAndGrain", "ScreenOverlay", "TiltShiftHdr", "Vignetting",
                             "Tonemapping"})
    {
        // The class and assembly names are filled in before the cache is rebuilt and the script
        // registered. An effect class that is not in the list above gets no script here.
        TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
        script->m_ClassName = name;
        script->m_AssemblyName = "Assembly-CSharp-firstpass.dll";
        script->RebuildScriptCache(FindScriptingClass("Assembly-CSharp-firstpass.dll", "", name));
        RegisterScript(*script);
    }
}
} // namespace

// Shared by the whole process because the recorders are plain functions and carry no fixture
// pointer. It is made on first use, so static initialisation order does not matter.
EffectLog& Log()
{
    static EffectLog log;
    return log;
}
DeviceSupport& Support()
{
    static DeviceSupport support;
    return support;
}

void ImageEffectTest::SetUpTestSuite() { liveengine::Start(); }

// The order matters: the engine has to run before anything is looked up, the lookups come before
// the recorders replace those calls, and the camera is made last, with the recorders already in
// place.
void ImageEffectTest::SetUp()
{
    std::string text;
    // Asks again although the suite has already started the engine, so that a failed start is
    // reported with its message in each test and the rest of SetUp is skipped.
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    RegisterEffectScripts();
    m_MainDevice = std::make_unique<ScopedMainGfxDevice>(m_Device);
    // Undoes whatever support answers the previous test changed.
    Support() = DeviceSupport();
    Log().Clear();
    // Clear leaves the two switches alone, so they are reset by hand. For the same reason a test
    // may set recordImmediate once and keep it over several frames.
    Log().recordProperties = true;
    Log().recordImmediate = false;
    s_SetRT = TalvexLookupInternalCall("KyrelEngine.Graphics::Internal_SetRT");
    s_SetPass = TalvexLookupInternalCall("KyrelEngine.Material::SetPass");
    s_Begin = TalvexLookupInternalCall("KyrelEngine.GL::Begin");
    s_End = TalvexLookupInternalCall("KyrelEngine.GL::End");
    s_MultiTexCoord2 = TalvexLookupInternalCall("KyrelEngine.GL::MultiTexCoord2");
    s_Vertex3 = TalvexLookupInternalCall("KyrelEngine.GL::Vertex3");
    s_GetTemporary = TalvexLookupInternalCall("KyrelEngine.RenderTexture::GetTemporary");
    s_ReleaseTemporary = TalvexLookupInternalCall("KyrelEngine.RenderTexture::ReleaseTemporary");
    s_PropertyToID = TalvexLookupInternalCall("KyrelEngine.Shader::PropertyToID");
    m_Doubles.Install<"KyrelEngine.RenderTexture::GetTemporary">(&RecordGetTemporary);
    m_Doubles.Install<"KyrelEngine.RenderTexture::ReleaseTemporary">(&RecordReleaseTemporary);
    m_Doubles.Install<"KyrelEngine.Shader::PropertyToID">(&RecordPropertyToID);
    m_Doubles.Install<"KyrelEngine.Graphics::Blit">(&RecordBlit);
    m_Doubles.Install<"KyrelEngine.Graphics::Internal_BlitMaterial">(&RecordBlitMaterial);
    m_Doubles.Install<"KyrelEngine.Material::SetFloat">(&RecordSetFloat);
    m_Doubles.Install<"KyrelEngine.Material::INTERNAL_CALL_SetColor">(&RecordSetColor);
    m_Doubles.Install<"KyrelEngine.Material::SetTexture">(&RecordSetTexture);
    m_Doubles.Install<"KyrelEngine.Material::INTERNAL_CALL_SetMatrix">(&RecordSetMatrix);
    m_Doubles.Install<"KyrelEngine.RenderTexture::set_active">(&RecordSetActive);
    m_Doubles.Install<"KyrelEngine.Graphics::Internal_BlitMultiTap">(&RecordMultiTap);
    m_Doubles.Install<"KyrelEngine.Graphics::Internal_SetRT">(&RecordSetRT);
    m_Doubles.Install<"KyrelEngine.Material::SetPass">(&RecordSetPass);
    m_Doubles.Install<"KyrelEngine.GL::Begin">(&RecordBegin);
    m_Doubles.Install<"KyrelEngine.GL::End">(&RecordEnd);
    m_Doubles.Install<"KyrelEngine.GL::MultiTexCoord2">(&RecordMultiTexCoord2);
    m_Doubles.Install<"KyrelEngine.GL::Vertex3">(&RecordVertex3);
    m_Doubles.Install<"KyrelEngine.GL::INTERNAL_CALL_Internal_Clear">(&RecordClear);
    m_Doubles.Install<"KyrelEngine.RenderTexture::INTERNAL_CALL_DiscardContents">(&RecordDiscard);
    m_Doubles.Install<"KyrelEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected">(&RecordRestore);
    // From here on the doubles answer queries instead of recording calls; most of the answers come
    // from Support() at the moment of the call, so a change in mid-test takes effect at once.
    m_Doubles.Install<"KyrelEngine.SystemInfo::SupportsRenderTextureFormat">(&SupportsFormat);
    m_Doubles.Install<"KyrelEngine.SystemInfo::get_supports3DTextures">(&Supports3D);
    m_Doubles.Install<"KyrelEngine.SystemInfo::get_supportsComputeShaders">(&SupportsCompute);
    m_Doubles.Install<"KyrelEngine.SystemInfo::get_supportsImageEffects">(&SupportsImageEffects);
    m_Doubles.Install<"KyrelEngine.SystemInfo::get_supportsRenderTextures">(&SupportsRenderTextures);
    m_Doubles.Install<"KyrelEngine.SystemInfo::get_graphicsShaderLevel">(&ShaderLevel);
    m_Doubles.Install<"KyrelEngine.QualitySettings::get_activeColorSpace">(&ColorSpace);
    m_Doubles.Install<"KyrelEngine.Camera::get_hdr">(&CameraHdr);
    m_CameraObject = KE::GameObject::New("Effect Camera");
    // First in the list, so TearDown destroys the camera and its effects before the shaders and
    // textures made later.
    m_Made.push_back(m_CameraObject);
    m_Camera = m_CameraObject->AddComponent<KE::Camera>();
}

void ImageEffectTest::TearDown()
{
    for (KE::Object* object : m_Made)
    {
        // A test or an effect may already have destroyed the object.
        if (KE::Alive(object))
            KE::Object::DestroyImmediate(object);
    }
    m_Made.clear();
    // Last, so that destroying the objects above still meets the recording device. The doubles go
    // later still, with the fixture itself.
    m_MainDevice.reset();
}

// Builds the shader from source text: one SubShader with the requested number of identical passes,
// each with stub vertex and fragment programs. Tests use the count to offer a shader with too few
// passes.
KE::Shader* ImageEffectTest::MakeShader(const std::string& name, int passes)
{
    std::string source = "Shader \"Test/" + name + "\" { SubShader { ";
    for (int i = 0; i < passes; ++i)
        source += "Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }\n";
    source += " } }";
    ::Shader* native = static_cast<::Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    native->SetScript(EngineString(source.c_str()));
    // The log identifies materials by this name, so it must agree with the "Test/" prefix in the
    // expected lines.
    native->SetName(("Test/" + name).c_str());
    KE::Shader* shader = static_cast<KE::Shader*>(ObjectToScriptingObject(native));
    m_Made.push_back(shader);
    return shader;
}

// The texture has no depth buffer and no log name. TearDown destroys it, so the caller must not
// count on it after the test.
KE::RenderTexture* ImageEffectTest::MakeTexture(int32_t width, int32_t height, int32_t format)
{
    KE::RenderTexture* texture = KE::RenderTexture::New(width, height, 0, format);
    m_Made.push_back(texture);
    return texture;
}

// The latest name wins. The object must not be null, since its id is read straight away.
void ImageEffectTest::Name(KE::Object* object, const std::string& name) { Names()[object->GetInstanceID()] = name; }

std::vector<std::string> ImageEffectTest::LinesStarting(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Log().lines)
    {
        // A line shorter than the prefix does not match.
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    }
    return found;
}
std::vector<std::string> ImageEffectTest::Sequence()
{
    std::vector<std::string> found;
    for (const std::string& line : Log().lines)
    {
        // The blank after "Set" belongs to the test: only property lines start this way, and the
        // other lines stay in the order they were logged.
        if (line.compare(0, 4, "Set ") != 0)
            found.push_back(line);
    }
    return found;
}

// Compares whole lines and ignores their position, so it says that something happened but not when
// or how often.
bool ImageEffectTest::Logged(const std::string& line)
{
    for (const std::string& logged : Log().lines)
    {
        if (logged == line)
            return true;
    }
    return false;
}
} // namespace imageeffectstest
