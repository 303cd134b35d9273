#pragma once
// Shared pieces of the shader runtime and material suites: the registered shader classes on
// the recording device (renderer 4), source snippets of passes with programs, and helpers
// that build shaders from text.
#include <string>
#include "Runtime/Shaders/RuntimeShader.h"
#include "tests/support/TextureTestSupport.h"

class Shader;
class ScriptMapper;

// Registers Shader, ScriptMapper, Material and ComputeShader with the texture classes and
// their bases once; not the object suites' stand-in classes (ShaderTest has those through
// its texture fixture).
void EnsureShaderClassesRegistered();

// A pass with a vertex and a fragment program (so it runs without fixed-function support);
// `body` goes inside the pass before the programs.
std::string ProgramPass(const std::string& body);
// A pass without programs.
std::string PlainPass(const std::string& body);

// A new script mapper installed as the manager (the caller clears the slot), holding one
// shader named `shaderName` with a single program pass: how built-in effect shaders are found.
ScriptMapper* InstallScriptMapperWithShader(const char* shaderName);

// Texture fixture plus shader classes, default shader device caps, an empty global keyword
// set and no grab textures, all restored afterwards.
class ShaderTest : public TextureTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds through BuildShaderFromSource against `dependencies` (baked look-ups).
    Tintforge::ParsedShader* Build(const std::string& source);
    // A shader asset made from the text (parsed and prepared).
    Shader* NewShader(const std::string& source);

    ShaderDependencyList dependencies;
    ShaderErrors* lastErrors = nullptr;
    Tintforge::ShaderDeviceCaps savedShaderCaps;
};
