#pragma once
// The built-in resources file "kyrel default resources": the engine's own shaders, built from
// the shader sources in data/builtin, and the default sprite material. The shader names go
// into the global data's shader name map.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Object;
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

// The file in two steps: the objects made from the sources (shaders, materials, the font, the
// light meshes, the primitives' meshes), then, once the managed runtime's assemblies are loaded,
// the built-in skin and the file itself. The writer deletes the objects it made.
class BuiltinResourcesWriter
{
public:
    BuiltinResourcesWriter();
    ~BuiltinResourcesWriter();
    // Parses every source and lists the shaders made. A source that does not parse stops the
    // build: its error lines go to standard error and the answer is false.
    bool AddSourceObjects(const std::string& sourcesFolder, std::vector<BuiltinShaderName>& shaders);
    // Adds the skin "GameSkin/GameSkin.guiskin" (the GUISkin class must be loaded) and writes
    // the file into the folder.
    bool AddSkinAndWrite(const std::string& outputFolder);

private:
    std::unique_ptr<SerializedFileWriter> m_Writer;
    std::vector<Object*> m_Made;
    Object* m_Font = nullptr;
};
// Adds the name map to the file being written at pathID, naming every shader by reference
// into the built-in file (external file 1 of the file, which this adds).
void AddScriptMapperNamingBuiltinShaders(SerializedFileWriter& writer, int64_t pathID, ScriptMapper& mapper,
                                         const std::vector<BuiltinShaderName>& shaders);
