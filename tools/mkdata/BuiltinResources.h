#pragma once
// The built-in resources file "kyrel default resources": the engine's own shaders, built from
// the shader sources in data/builtin, and the default sprite material. The shader names go
// into the global data's shader name map.
#include <cstdint>
#include <string>
#include <vector>

class ScriptMapper;
class SerializedFileWriter;

// A shader written to the built-in file, as the name map lists it.
struct BuiltinShaderName
{
    int32_t localIdentifier;
    std::string name; // as the source declares it
};

// The name of the file, in the data folder.
extern const char* const kBuiltinResourcesFileName;

// The fallback sources folder (the repository's data/builtin) when none is given.
const char* DefaultBuiltinSourcesFolder();

// Parses a shader source as the player will (no device needed) and gives the name it declares;
// false, after its error lines on standard error naming `what`, when it gives no shader or any
// error.
bool ParseDataShaderSource(const std::string& what, const std::string& text, std::string& name);

// Parses every source, writes the file into the folder and lists the shaders written. A
// source that does not parse stops the build: its error lines go to standard error and the
// answer is false (the file is not written).
bool WriteBuiltinResources(const std::string& sourcesFolder, const std::string& outputFolder, std::vector<BuiltinShaderName>& shaders);

// Adds the name map to the file being written at pathID, naming every shader by reference
// into the built-in file (external file 1 of the file, which this adds).
void AddScriptMapperNamingBuiltinShaders(SerializedFileWriter& writer, int64_t pathID, ScriptMapper& mapper,
                                         const std::vector<BuiltinShaderName>& shaders);
