// kyrel-dump: prints what a serialized file holds, as the engine reads it: the header, the
// metadata, the object table and the external references, then what each Mesh holds (vertex
// count, channels, sub-meshes, compression level) and each AnimationClip (its curves, events,
// range and muscle clip).
//
//   kyrel-dump [--builtin] <file>
//
// --builtin opens the file as a built-in resource file (no engine version check) and then
// names what it holds: each Shader with the name its source declares, each Material by its
// name. A file that does not open gives one line on standard error and exit status 1.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Utilities/GUID.h"
#include "tools/lib/ClipSummary.h"
#include "tools/lib/MeshSummary.h"

namespace
{
// The first line of each engine report; they go to standard error in the tool's own words.
std::vector<std::string> s_Reports;

int CaptureReport(int, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    std::string line = text;
    s_Reports.push_back(line.substr(0, line.find('\n')));
    return 0;
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

void PrintFile(const char* path, const ObjectFile& file)
{
    const SerializedFileInfo& info = file.GetInfo();
    printf("file: %s\n", path);
    printf("header: metadata size %u, file size %u, format version %u, data offset %u, big-endian metadata: %s\n", info.metadataSize,
           info.fileSize, info.version, info.dataOffset, YesNo(file.IsSwapped()));
    printf("metadata: version \"%s\", build target %u, type count %u, wide path IDs: %s\n", info.versionString.c_str(), info.buildTarget,
           info.typeCount, YesNo(info.widePathIDs));

    printf("objects: %zu\n", file.GetEntries().size());
    for (const ObjectFileEntry& entry : file.GetEntries())
    {
        // Classes this program does not register are named from the engine's class list.
        std::string className = ClassNameForId(entry.classID).c_str();
        if (const EngineClassInfo* info = className.empty() ? FindEngineClassInfo(entry.classID) : nullptr)
            className = info->name;
        std::string classText = std::to_string(entry.classID);
        if (!className.empty())
            classText += " (" + className + ")";
        printf("  path ID %d: start %u, size %u, type ID %u, class ID %s, destroyed: %s\n", entry.pathID, entry.start, entry.byteSize,
               entry.typeID, classText.c_str(), YesNo(entry.destroyed != 0));
    }

    printf("external references: %zu\n", file.GetExternalReferenceCount());
    for (size_t i = 0; i < file.GetExternalReferenceCount(); ++i)
    {
        const FileReference& reference = file.GetExternalReference(i);
        printf("  %zu: path \"%s\", type %d, GUID %s\n", i + 1, reference.path.c_str(), reference.type, GUIDToString(reference.guid).c_str());
    }
}

// Loads each object of the class in the table (instance IDs from firstInstanceID on), prints
// the title and count first, "not readable" for one the engine refuses, and hands the others
// to print, deleting each afterwards.
void PrintObjectsOfClass(ObjectFile& file, int classID, const char* title, int firstInstanceID, void (*print)(int32_t pathID, Object& object))
{
    std::vector<int32_t> pathIDs;
    for (const ObjectFileEntry& entry : file.GetEntries())
        if (entry.classID == classID)
            pathIDs.push_back(entry.pathID);
    if (pathIDs.empty())
        return;
    printf("%s: %zu\n", title, pathIDs.size());
    int instanceID = firstInstanceID;
    for (int32_t pathID : pathIDs)
    {
        Object* object = nullptr;
        file.LoadObject(pathID, instanceID += 2, kCreateObjectDefault, true, object);
        if (object == nullptr || object->GetClassID() != classID)
            printf("  path ID %d: not readable\n", pathID);
        else
            print(pathID, *object);
        if (object != nullptr)
            DeleteObject(object);
    }
}

// Loads each Mesh of the table and prints its summary; a mesh the engine refuses is printed
// as it was left (empty), after the reader's report.
void PrintMeshes(ObjectFile& file)
{
    PrintObjectsOfClass(file, kClassID_Mesh, "meshes", 2, [](int32_t pathID, Object& object) {
        printf("  path ID %d: %s", pathID, FormatMeshSummary(static_cast<Mesh&>(object)).c_str());
    });
}

// Loads each AnimationClip of the table, checks and awakens it as a load does, and prints its
// curves, events and range.
void PrintClips(ObjectFile& file)
{
    PrintObjectsOfClass(file, kClassID_AnimationClip, "animation clips", 500002, [](int32_t pathID, Object& object) {
        AnimationClip& clip = static_cast<AnimationClip&>(object);
        clip.CheckConsistency();
        clip.AwakeAfterLoad(kDidLoadFromDisk);
        printf("  path ID %d: %s", pathID, FormatClipSummary(clip).c_str());
    });
}

// The declared name of a shader source, or "?" when it does not parse.
std::string DeclaredShaderName(const Shader& shader)
{
    ShaderErrors errors;
    Tintforge::ParserShaderPtr tree(ParseShaderSource(shader.GetScript().data(), shader.GetScript().size(), 0, errors));
    if (tree == nullptr)
        return "?";
    std::string quoted = "\"";
    quoted += tree->name.c_str();
    quoted += '"';
    return quoted;
}

// The shaders and materials of a built-in file by name. Objects are read, not awakened, so
// no shader is built here.
void PrintBuiltinObjects(ObjectFile& file)
{
    printf("built-in objects:\n");
    int instanceID = 1000002;
    for (const ObjectFileEntry& entry : file.GetEntries())
    {
        if (entry.classID != kClassID_Shader && entry.classID != kClassID_Material)
            continue;
        Object* object = nullptr;
        file.LoadObject(entry.pathID, instanceID += 2, kCreateObjectDefault, true, object);
        if (object == nullptr)
        {
            printf("  path ID %d: not readable\n", entry.pathID);
            continue;
        }
        if (Shader* shader = dynamic_cast<Shader*>(object))
            printf("  path ID %d: Shader %s, %zu bytes of source\n", entry.pathID, DeclaredShaderName(*shader).c_str(), shader->GetScript().size());
        else
            printf("  path ID %d: Material \"%s\"\n", entry.pathID, object->GetName());
        DeleteObject(object);
    }
}
} // namespace

int main(int argc, char** argv)
{
    uint32_t options = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--builtin") == 0)
            options |= kBuiltinResourceFileOption;
        else if (path == nullptr)
            path = argv[i];
        else
            path = "";
    }
    if (path == nullptr || path[0] == '\0')
    {
        fprintf(stderr, "usage: kyrel-dump [--builtin] <serialized file>\n");
        return 2;
    }

    RuntimeInitialize();
    // Names for the class IDs of whatever classes are registered in this program; meshes and
    // clips are read to print what they hold.
    Mesh::RegisterClassCallbacks();
    AnimationClip::RegisterClassCallbacks();
    Shader::RegisterClassCallbacks();
    Material::RegisterClassCallbacks();
    BuildClassTables();
    SetConsolePrintCallback(&CaptureReport);

    if (!IsFileCreated(path))
    {
        fprintf(stderr, "kyrel-dump: cannot open '%s': no such file\n", path);
        return 1;
    }
    ObjectFile* file = KYREL_NEW(ObjectFile, kMemSerialization)();
    const bool opened = file->InitializeRead(path, nullptr, 7168, 2, options, 0);
    SetConsolePrintCallback(nullptr);
    if (opened)
    {
        for (const std::string& report : s_Reports)
            fprintf(stderr, "kyrel-dump: warning: %s\n", report.c_str());
        PrintFile(path, *file);
        // What the engine reports while reading meshes goes to standard error.
        s_Reports.clear();
        SetConsolePrintCallback(&CaptureReport);
        PrintMeshes(*file);
        PrintClips(*file);
        if ((options & kBuiltinResourceFileOption) != 0)
            PrintBuiltinObjects(*file);
        SetConsolePrintCallback(nullptr);
        for (const std::string& report : s_Reports)
            fprintf(stderr, "kyrel-dump: %s\n", report.c_str());
    }
    else
    {
        // The first report names the cause; the ones after it only say the file is corrupted.
        fprintf(stderr, "kyrel-dump: cannot open '%s': %s\n", path,
                s_Reports.empty() ? "not a serialized file this engine reads" : s_Reports.front().c_str());
    }
    KYREL_DELETE(file, kMemSerialization);
    return opened ? 0 : 1;
}
