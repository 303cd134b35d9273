#include "tools/mkdata/MascotDemo.h"
#include <cstdio>
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/mkdata/BuiltinResources.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/FxDemo.h"
#include "tools/mkdata/SampleSceneDemo.h"

namespace
{
// The folder's levels in build order; the first is the one the player starts.
const DemoFolderLevel kMascotFolderLevels[] = {
    {"Mascot", AddMascotDemoScene},
    {"ParticleTester", AddFxDemoScene, AddFxDemoResources},
    {"SampleScene", AddSampleSceneDemoScene},
};
} // namespace

namespace mascotdemo
{
const char* const kResourcesFile = "resources.assets";

std::vector<std::string> Levels()
{
    std::vector<std::string> names;
    for (const DemoFolderLevel& level : kMascotFolderLevels)
        names.emplace_back(level.name);
    return names;
}

bool AddFirstLevel(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    const DemoFolderLevel& first = kMascotFolderLevels[0];
    return first.write(writer, made, firstPath, scripting) || MkdataFail("cannot make the mascot folder's first level");
}

bool WriteFolderFiles(const char* folder, std::vector<Object*>& made, TalvexManager* scripting, ResourceManager& resources)
{
    PersistentManager& persistent = GetPersistentManager();
    const int builtinFile = persistent.InsertPathName(kBuiltinResourceFilePath, true);
    const int resourcesFile = persistent.InsertPathName(kResourcesFile, true);

    // The resource file first: the levels may refer to its assets.
    SerializedFileWriter resourcesWriter;
    resourcesWriter.AddExternalReference(kBuiltinResourceFilePath);
    persistent.SetExternalFileIdForWriting(resourcesFile, builtinFile, 1);
    DemoWriter resourcesDemo(resourcesWriter, made, 1, kResourcesFile);
    std::vector<DemoFolderResource> listed;
    for (const DemoFolderLevel& level : kMascotFolderLevels)
    {
        if (level.resources != nullptr && !level.resources(resourcesDemo, scripting, listed))
        {
            fprintf(stderr, "kyrel-mkdata: cannot make the resources of the level \"%s\"\n", level.name);
            return false;
        }
    }
    // The table's paths are lower case: the lookups lower-case what scripts ask for.
    for (const DemoFolderResource& entry : listed)
    {
        std::string path = entry.path;
        for (char& c : path)
            c = ToLower(c);
        resources.m_Container.insert({EngineString(path.c_str()), PPtr<Object>(entry.object)});
        if (entry.dependencies.empty())
            continue;
        ResourceManager_Dependency dependency;
        dependency.m_Object = PPtr<Object>(entry.object);
        for (Object* needed : entry.dependencies)
            dependency.m_Dependencies.push_back(PPtr<Object>(needed));
        resources.m_DependentAssets.push_back(dependency);
    }
    resources.SortDependentAssets();
    persistent.PushActiveFile(resourcesFile);
    bool ok = resourcesDemo.WriteAll();
    persistent.PopActiveFile();
    ok = ok && resourcesWriter.WriteToFile(AppendPathName(folder, kResourcesFile).c_str());

    // Each level in a file of its own; the first one's copy is what a later load of level 0 opens.
    for (const DemoFolderLevel& level : kMascotFolderLevels)
    {
        if (!ok)
            break;
        const int levelFile = persistent.InsertPathName(level.name, true);
        SerializedFileWriter levelWriter;
        levelWriter.AddExternalReference(kBuiltinResourceFilePath);
        levelWriter.AddExternalReference(kResourcesFile);
        persistent.SetExternalFileIdForWriting(levelFile, builtinFile, 1);
        persistent.SetExternalFileIdForWriting(levelFile, resourcesFile, 2);
        // The writer hands its objects over as it ends, while the level's file is the active one.
        persistent.PushActiveFile(levelFile);
        {
            DemoLevelFileScope scope(level.name);
            ok = level.write(levelWriter, made, 1, scripting);
        }
        persistent.PopActiveFile();
        if (!ok)
            fprintf(stderr, "kyrel-mkdata: cannot make the level \"%s\"\n", level.name);
        ok = ok && levelWriter.WriteToFile(AppendPathName(folder, level.name).c_str());
    }
    return ok;
}
} // namespace mascotdemo

// The mascot level (placeholder until the mascot arrives): a camera over nothing yet.
bool AddMascotDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    (void)scripting;
    DemoWriter demo(writer, made, firstPath);
    Camera* camera = AddDemoCamera(demo, Vector3f(0.0f, 1.5f, -5.0f), ColorRGBA(0.35f, 0.5f, 0.7f, 1.0f));
    return camera != nullptr && AddDemoLight(demo) != nullptr && demo.WriteAll();
}
