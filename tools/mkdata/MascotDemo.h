#pragma once
// The mascot demo's data folder (kyrel-mkdata <folder> --demo mascot): a folder of several
// levels written from one table of level writers (MascotDemo.cpp), the first of them the mascot
// level, which the player starts in "mainData". Every level is also a file of its own named as
// the level, which the build settings list in table order, so scripts switch between them by
// index or name. Assets that scripts load by path lie in the folder's resource file
// "resources.assets", made by the levels' resource writers; the levels' files refer to the
// built-in resources as their file 1 and to the resource file as their file 2.
#include <string>
#include <vector>

class DemoWriter;
class Object;
class ResourceManager;
class SerializedFileWriter;
class TalvexManager;

// An asset of the resource file, listed under its path (lower-cased when listed); its
// dependencies (a prefab's script assets) are loaded before it.
struct DemoFolderResource
{
    std::string path;
    Object* object = nullptr;
    std::vector<Object*> dependencies;
};

// Writes a level's objects into the writer at path IDs from firstPath (a DemoWriter made without
// a file name makes them in the right file).
using DemoLevelWriter = bool (*)(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// Makes a level's assets in the resource file through the writer given and lists them.
using DemoResourceWriter = bool (*)(DemoWriter& resources, TalvexManager* scripting, std::vector<DemoFolderResource>& listed);

struct DemoFolderLevel
{
    const char* name;                       // the level's scene name and its file's name
    DemoLevelWriter write;
    DemoResourceWriter resources = nullptr; // none: the level has no assets loaded by path
};

namespace mascotdemo
{
extern const char* const kResourcesFile; // "resources.assets"

// The levels' names in build order, the mascot level first.
std::vector<std::string> Levels();
// The first level's objects in "mainData", from the path ID given.
bool AddFirstLevel(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// Makes and writes the resource file and every level's file in the folder, and lists the resource
// file's assets in the manager (written afterwards by the caller). mainData's references into the
// resource file are its file 2.
bool WriteFolderFiles(const char* folder, std::vector<Object*>& made, TalvexManager* scripting, ResourceManager& resources);
} // namespace mascotdemo

// The mascot level.
bool AddMascotDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
