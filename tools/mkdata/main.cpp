// kyrel-mkdata: writes the engine's global data file "mainData" into a folder, holding one
// object of each of the seventeen global manager classes with its default values (the
// scripting manager naming the managed assemblies "KyrelEngine.dll", "Assembly-CSharp.dll",
// "KyrelEngine.UI.dll" and "Assembly-CSharp-firstpass.dll" and the standard scripts' "Assembly-KyrelScript.dll"), written
// through the class's own field list (classes whose area is not built yet are placeholders
// and write no bytes). The first level lives in the same file: a game object "Mover" at the
// origin with the sample script component SampleMover, carrying the values of its serialized
// fields (its step, fade time and how many positions it remembers), and that script's asset;
// then a demo scene (DemoScene.h). Beside it, the built-in resources file "kyrel
// default resources": the engine's own shaders from the sources in data/builtin (or the folder
// given) and the default sprite material; the global data's shader name map lists those shaders
// by name.
//
//   kyrel-mkdata <output folder> [--builtin-sources <folder>] [--demo physics|physics2d|sound|game|game-test|navigation|ui|image-effects|terrain|procedural|particles|character|mascot]
//                [--tap-logger <screen shot name>] [--debug-ghost <ghost ID>] [--pile <1-5000>]
//                [--level-objects <0-1000000>]
//   kyrel-mkdata <output folder> --save-fixtures
//
// With --demo physics the first level is the physics demo instead (DemoScene.h: a ghost cube with
// a box collider and the script GhostTapper), and the build settings say the game uses the mouse
// events, so a touch on the ghost reaches its OnMouseDown; --pile adds that many boxes with rigid
// bodies almost at one point, whose first physics steps are long. With --demo sound it is the sound demo
// (DemoScene.h: a short tone played once through AudioSource.PlayClipAtPoint). With --demo game it
// is the game's data (GameContent.h): the first scene here, the resource folder and the room scene
// in files of their own beside it; --demo game-test writes the same with every ghost on one appear
// point, keeping still; --debug-ghost makes the room bring only that ghost, acting on its own
// whenever no other ghost does. With --demo navigation it is the navigation demo
// (NavigationDemo.h: ten agents walking around a carving wall to the far side). With --demo
// physics2d it is the 2D physics demo (Physics2DDemo.h: twenty sprite boxes falling onto a floor).
// With --demo ui it is the UI demo (UIDemo.h: an event trigger on a cube, reached through the event system).
// With --demo image-effects it is the image-effects demo (ImageEffectsDemo.h: a lit scene seen by a
// camera that carries every standard image effect, disabled, with the effects' shaders).
// With --demo terrain it is the terrain demo (TerrainDemo.h: a 513 x 513 terrain painted with four splats).
// With --demo procedural it is the procedural-material demo (ProceduralDemo.h: a cube showing a
// generated checker).
// With --demo particles it is the particle demo (ParticleDemo.h: a camp fire of flames and embers).
// With --demo character it is the character demo (CharacterDemo.h: a character driven by the
// standard character motor on a level with a step, a steep slope, a ledge and a moving platform).
// With --demo mascot it is the mascot demo's folder of several levels (MascotDemo.h: the mascot
// level first, every level also in a file of its own, and the levels' resource file).
//
// With --save-fixtures it writes the game's save fixtures instead (GameContent.h).
//
// With --level-objects <count> the first level is a plain level of that many objects (an even
// count): game objects "Item <n>" at the origin, each with a Transform and nothing else, in place
// of the sample level and the demo scene; 0 writes a level with no objects. The loaders'
// benchmarks start the player on it.
//
// With --tap-logger the sample script is SampleTapLogger, which logs each touch and captures a
// screen shot of that name at the first tap.
//
// Next to it, the application's info file "Info.txt". The folder is created when missing.
// Failures give a line on standard error (or an engine report) and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DataFolders.h"
#include "talvex/TalvexRuntime.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/mkdata/BuiltinResources.h"
#include "tools/mkdata/CharacterDemo.h"
#include "tools/mkdata/MascotDemo.h"
#include "tools/mkdata/DemoScene.h"
#include "tools/mkdata/NavigationDemo.h"
#include "tools/mkdata/ParticleDemo.h"
#include "tools/mkdata/Physics2DDemo.h"
#include "tools/mkdata/TerrainDemo.h"
#include "tools/mkdata/ProceduralDemo.h"
#include "tools/mkdata/UIDemo.h"
#include "tools/mkdata/ImageEffectsDemo.h"
#include "tools/mkdata/GameContent.h"
#include "tools/mkdata/GameExtras.h"

namespace
{
// Path IDs of the first level's objects, after the seventeen managers. The script asset comes
// before its component: a component finds its script class, and so reads its script's fields,
// only when the asset was read first.
enum
{
    kMoverGameObjectPath = 18,
    kMoverTransformPath = 19,
    kMoverScriptPath = 20,
    kMoverBehaviourPath = 21,
};

// The sample script's serialized fields, written with the values the level gives them.
const float kMoverStep[3] = {0.5f, 0.0f, 0.25f};
const float kMoverFadeSeconds = 0.5f;
const int32_t kMoverMaxVisited = 16;
struct MoverFieldValue
{
    const char* name;
    const void* value;
    size_t size;
};
const MoverFieldValue kMoverFields[] = {
    {"step", kMoverStep, sizeof(kMoverStep)},
    {"fadeSeconds", &kMoverFadeSeconds, sizeof(kMoverFadeSeconds)},
    {"maxVisited", &kMoverMaxVisited, sizeof(kMoverMaxVisited)},
};

// With --demo game: the game's data (GameContent.h) and, while it is written, the resource
// table and its path ID.
bool s_GameData = false;
// --demo navigation: the first level is the navigation demo.
bool s_NavigationDemo = false;
// --demo physics2d: the first level is the 2D physics demo.
bool s_Physics2DDemo = false;
// --demo ui: the first level is the UI demo.
bool s_UIDemo = false;
// --demo image-effects: the first level is the image-effects demo.
bool s_ImageEffectsDemo = false;
// --demo terrain: the first level is the terrain demo.
bool s_TerrainDemo = false;
// --demo procedural: the first level is the procedural-material demo.
bool s_ProceduralDemo = false;
// --demo particles: the first level is the particle demo.
bool s_ParticleDemo = false;
// --demo character: the first level is the character demo.
bool s_CharacterDemo = false;
// --demo mascot: the mascot demo's folder of several levels.
bool s_MascotFolder = false;
ResourceManager* s_GameResources = nullptr;
int s_GameResourcesPath = 0;
// The scripting manager's set names scripts that the levels and resources make later: written last.
int s_ScriptingPath = 0;

// With --tap-logger: the first level's script is the sample SampleTapLogger, taking the screen
// shot of this name at the first tap, in place of SampleMover (for scripted-input runs).
const char* s_TapLoggerShot = nullptr;

// With --level-objects: the object count of the plain first level, or -1 for the sample level.
int s_PlainLevelObjects = -1;

Object* MakeAt(int classID, int pathID)
{
    const int instanceID = GetPersistentManager().GetInstanceIdForPath("mainData", pathID);
    Object* object = CreateObjectByClassId(classID, instanceID, kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
        object->ResetFields();
    return object;
}

// The sample level: "Mover" with its Transform and a SampleMover script component, whose
// script asset names the class in "Assembly-CSharp.dll". With a scripting manager the component
// gets its managed instance, whose fields are written with it. False, after a line on standard
// error, when an object cannot be made.
bool AddSampleLevel(SerializedFileWriter& writer, std::vector<Object*>& made, TalvexManager* scripting)
{
    GameObject* gameObject = static_cast<GameObject*>(MakeAt(kClassID_GameObject, kMoverGameObjectPath));
    Transform* transform = static_cast<Transform*>(MakeAt(kClassID_Transform, kMoverTransformPath));
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(MakeAt(kClassID_TalvexBehaviour, kMoverBehaviourPath));
    TalvexScript* script = static_cast<TalvexScript*>(MakeAt(kClassID_TalvexScript, kMoverScriptPath));
    for (Object* object : {static_cast<Object*>(gameObject), static_cast<Object*>(transform), static_cast<Object*>(behaviour),
                           static_cast<Object*>(script)})
    {
        if (object != nullptr)
            made.push_back(object);
    }
    if (gameObject == nullptr || transform == nullptr || behaviour == nullptr || script == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the sample level\n");
        return false;
    }
    gameObject->SetName("Mover");
    gameObject->AddComponentInternal(*transform);
    transform->SetGameObjectInternal(gameObject);
    // Written active; activated before the script joins, which is not awakened here.
    gameObject->SetActive(true);
    gameObject->AddComponentInternal(*behaviour);
    behaviour->SetGameObjectInternal(gameObject);
    const char* className = s_TapLoggerShot != nullptr ? "SampleTapLogger" : "SampleMover";
    script->SetName(className);
    script->m_ClassName = className;
    script->m_AssemblyName = "Assembly-CSharp.dll";
    if (scripting == nullptr)
    {
        behaviour->SetScriptReference(script->GetInstanceID());
    }
    else
    {
        scripting->m_Scripts.insert(PPtr<Object>(script));
        behaviour->SetScript(script->GetInstanceID());
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (s_TapLoggerShot != nullptr)
        {
            ScriptingFieldPtr found = instance != nullptr ? GetScriptingFieldByName(behaviour->GetClass(), "shotName") : nullptr;
            if (found == nullptr)
            {
                fprintf(stderr, "kyrel-mkdata: the tap logger script has no instance with a field \"shotName\"\n");
                return false;
            }
            TalvexString* shotName = TalvexStringNew(s_TapLoggerShot);
            memcpy(reinterpret_cast<uint8_t*>(instance) + GetScriptingFieldOffset(found), &shotName, sizeof(shotName));
        }
        for (const MoverFieldValue& field : kMoverFields)
        {
            if (s_TapLoggerShot != nullptr)
                continue;
            ScriptingFieldPtr found = instance != nullptr ? GetScriptingFieldByName(behaviour->GetClass(), field.name) : nullptr;
            if (found == nullptr)
            {
                fprintf(stderr, "kyrel-mkdata: the sample script has no instance with a field \"%s\"\n", field.name);
                return false;
            }
            memcpy(reinterpret_cast<uint8_t*>(instance) + GetScriptingFieldOffset(found), field.value, field.size);
        }
    }

    writer.AddObject(kMoverGameObjectPath, *gameObject);
    writer.AddObject(kMoverTransformPath, *transform);
    writer.AddObject(kMoverBehaviourPath, *behaviour);
    writer.AddObject(kMoverScriptPath, *script);
    return true;
}

// The plain level of --level-objects: pairs of a game object and its Transform, made, written
// and deleted one pair at a time so a big level never lives in memory whole.
bool AddPlainLevel(SerializedFileWriter& writer, int objectCount)
{
    for (int i = 0; i < objectCount / 2; ++i)
    {
        const int gameObjectPath = kMoverGameObjectPath + 2 * i, transformPath = gameObjectPath + 1;
        GameObject* gameObject = static_cast<GameObject*>(MakeAt(kClassID_GameObject, gameObjectPath));
        Transform* transform = static_cast<Transform*>(MakeAt(kClassID_Transform, transformPath));
        if (gameObject == nullptr || transform == nullptr)
        {
            fprintf(stderr, "kyrel-mkdata: cannot make the plain level's objects\n");
            if (gameObject != nullptr)
                DeleteObject(gameObject);
            if (transform != nullptr)
                DeleteObject(transform);
            return false;
        }
        gameObject->SetName(("Item " + std::to_string(i)).c_str());
        gameObject->AddComponentInternal(*transform);
        transform->SetGameObjectInternal(gameObject);
        gameObject->SetActive(true);
        writer.AddObject(gameObjectPath, *gameObject);
        writer.AddObject(transformPath, *transform);
        DeleteObject(transform);
        DeleteObject(gameObject);
    }
    return true;
}

// Adds one default object per global manager slot, path IDs 1 to 17 in slot order. The
// made objects are appended to `made` so the caller can delete them; the scripting manager is
// awakened (its assemblies loaded) and handed back for the level's script. False, after a line
// on standard error, when a slot's class is not registered.
bool AddGlobalManagers(SerializedFileWriter& writer, std::vector<Object*>& made, const std::vector<BuiltinShaderName>& builtinShaders,
                       TalvexManager*& scripting, bool physicsDemo, bool soundDemo)
{
    if (s_GameData)
        gamecontent::RegisterGameTags();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const char* className = GetManagerSlotClassName(slot);
        const int classID = ClassIdForName(className);
        Object* manager = classID != -1 ? CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (manager == nullptr)
        {
            fprintf(stderr, "kyrel-mkdata: cannot make a %s\n", className);
            return false;
        }
        made.push_back(manager);
        manager->ResetFields();
        // The data records the engine that built it; scripts get focus messages only from
        // data of a recent engine.
        if (BuildSettings* buildSettings = dynamic_cast<BuildSettings*>(manager))
        {
            buildSettings->m_Version = KYREL_SERIALIZED_FILE_ENGINE_VERSION;
            if (physicsDemo)
                buildSettings->usesOnMouseEvents = 1;
            if (s_GameData)
                for (const std::string& level : gamecontent::GameLevels())
                    buildSettings->levels.push_back(EngineString(level.c_str()));
            if (s_MascotFolder)
                for (const std::string& level : mascotdemo::Levels())
                    buildSettings->levels.push_back(EngineString(level.c_str()));
        }
        // The game's resource table lists objects made later: it is written last.
        if (ResourceManager* resources = s_GameData || s_MascotFolder ? dynamic_cast<ResourceManager*>(manager) : nullptr)
        {
            s_GameResources = resources;
            s_GameResourcesPath = slot + 1;
            continue;
        }
        // The engine's managed assembly first, then the game's, the UI library's and the standard
        // scripts'; the set names the sample script, which lies further on in this file.
        if (TalvexManager* talvexManager = dynamic_cast<TalvexManager*>(manager))
        {
            talvexManager->m_AssemblyNames.push_back(EngineString("KyrelEngine.dll"));
            talvexManager->m_AssemblyNames.push_back(EngineString("Assembly-CSharp.dll"));
            talvexManager->m_AssemblyNames.push_back(EngineString("KyrelEngine.UI.dll"));
            talvexManager->m_AssemblyNames.push_back(EngineString("Assembly-CSharp-firstpass.dll"));
            talvexManager->m_AssemblyNames.push_back(EngineString("Assembly-KyrelScript.dll"));
            // The demos' levels list their own scripts.
            if (s_PlainLevelObjects < 0 && !physicsDemo && !soundDemo && !s_GameData && !s_NavigationDemo && !s_Physics2DDemo && !s_UIDemo && !s_ImageEffectsDemo && !s_TerrainDemo && !s_ProceduralDemo && !s_ParticleDemo && !s_CharacterDemo && !s_MascotFolder)
            {
                PPtr<Object> script;
                script.SetInstanceID(GetPersistentManager().GetInstanceIdForPath("mainData", kMoverScriptPath));
                talvexManager->m_Scripts.insert(script);
            }
            s_ScriptingPath = slot + 1;
            talvexManager->AwakeAfterLoad(kDidLoadFromDisk);
            scripting = talvexManager;
            continue;
        }
        if (ScriptMapper* scriptMapper = dynamic_cast<ScriptMapper*>(manager))
            AddScriptMapperNamingBuiltinShaders(writer, slot + 1, *scriptMapper, builtinShaders);
        else
            writer.AddObject(slot + 1, *manager);
    }
    return true;
}

// The application's info file the host reads at launch ("key = value" lines): the status bar
// hidden, every interface orientation declared, the bundle's version.
bool WriteApplicationInfo(const char* folder)
{
    const EngineString path = AppendPathName(folder, "Info.txt");
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot write %s\n", path.c_str());
        return false;
    }
    fputs("# The application's info, read by the player's host at launch.\n"
          "CFBundleVersion = 1.0\n"
          "UIStatusBarHidden = YES\n"
          "UISupportedInterfaceOrientations = UIInterfaceOrientationPortrait, UIInterfaceOrientationPortraitUpsideDown, "
          "UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight\n",
          file);
    return fclose(file) == 0;
}

int WriteMainData(const char* folder, const char* builtinSources, bool physicsDemo, bool soundDemo)
{
    if (!CreateDirectoryRecursive(folder))
    {
        fprintf(stderr, "kyrel-mkdata: cannot create the folder %s\n", folder);
        return 1;
    }
    // The classes are registered exactly as the player registers them; the managed runtime
    // runs so the sample script component has an instance whose fields are written.
    const char* const arguments[] = {"kyrel-mkdata"};
    InitializeScriptingRuntime(folder, folder, 1, arguments);
    InitializeEngine();

    // References within the file are written relative to it, as the player reads them.
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager();
    PersistentManager& persistent = GetPersistentManager();
    std::vector<BuiltinShaderName> builtinShaders;
    auto builtin = std::make_unique<BuiltinResourcesWriter>();
    if (!builtin->AddSourceObjects(builtinSources, builtinShaders))
    {
        builtin.reset();
        PlayerCleanup(true, true);
        return 1;
    }
    persistent.LockFiles();
    const int mainDataFile = persistent.InsertPathName("mainData", true);
    persistent.PushActiveFile(mainDataFile);
    // The built-in resources file is the first external reference of "mainData" (the script
    // mapper's entries name it), so the level's references into it are stored as file 1.
    persistent.SetExternalFileIdForWriting(mainDataFile, persistent.InsertPathName(kBuiltinResourceFilePath, true), 1);

    // The writer stores no type trees: the player reads none.
    SerializedFileWriter writer;
    std::vector<Object*> made;
    TalvexManager* scripting = nullptr;
    bool ok = AddGlobalManagers(writer, made, builtinShaders, scripting, physicsDemo, soundDemo);
    // The skin is a script object: the built-in file is complete once the assemblies are loaded.
    ok = ok && builtin->AddSkinAndWrite(folder);
    builtin.reset();
    if (s_GameData)
    {
        // References of mainData into the resource folder's file are its file 2.
        writer.AddExternalReference(gamecontent::kResourcesFile);
        persistent.SetExternalFileIdForWriting(mainDataFile, persistent.InsertPathName(gamecontent::kResourcesFile, true), 2);
        ok = ok && gamecontent::AddFirstScene(writer, made, kMoverGameObjectPath, scripting);
        persistent.PopActiveFile();
        ok = ok && s_GameResources != nullptr && gamecontent::WriteGameFiles(folder, made, scripting, *s_GameResources);
        persistent.PushActiveFile(mainDataFile);
        if (ok)
            writer.AddObject(s_GameResourcesPath, *s_GameResources);
    }
    else if (s_MascotFolder)
    {
        // References of mainData into the folder's resource file are its file 2.
        writer.AddExternalReference(mascotdemo::kResourcesFile);
        persistent.SetExternalFileIdForWriting(mainDataFile, persistent.InsertPathName(mascotdemo::kResourcesFile, true), 2);
        ok = ok && mascotdemo::AddFirstLevel(writer, made, kMoverGameObjectPath, scripting);
        persistent.PopActiveFile();
        ok = ok && s_GameResources != nullptr && mascotdemo::WriteFolderFiles(folder, made, scripting, *s_GameResources);
        persistent.PushActiveFile(mainDataFile);
        if (ok)
            writer.AddObject(s_GameResourcesPath, *s_GameResources);
    }
    else if (physicsDemo)
        ok = ok && AddPhysicsDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (soundDemo)
        ok = ok && AddSoundDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (s_NavigationDemo)
        ok = ok && AddNavigationDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (s_Physics2DDemo)
        ok = ok && AddPhysics2DDemoScene(writer, made, kMoverGameObjectPath);
    else if (s_UIDemo)
        ok = ok && AddUIDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (s_ImageEffectsDemo)
        ok = ok && AddImageEffectsDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (s_TerrainDemo)
        ok = ok && AddTerrainDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (s_ProceduralDemo)
        ok = ok && AddProceduralDemoScene(writer, made, kMoverGameObjectPath);
    else if (s_ParticleDemo)
        ok = ok && AddParticleDemoScene(writer, made, kMoverGameObjectPath, builtinSources);
    else if (s_CharacterDemo)
        ok = ok && AddCharacterDemoScene(writer, made, kMoverGameObjectPath, scripting);
    else if (s_PlainLevelObjects >= 0)
        ok = ok && AddPlainLevel(writer, s_PlainLevelObjects);
    else
        ok = ok && AddSampleLevel(writer, made, scripting) && AddDemoScene(writer, made, scripting);
    if (ok && scripting != nullptr)
        writer.AddObject(s_ScriptingPath, *scripting);
    persistent.PopActiveFile();
    persistent.UnlockFiles();
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DeleteObject(*it);
    if (ok)
        ok = writer.WriteToFile(AppendPathName(folder, "mainData"));
    if (ok)
        ok = WriteApplicationInfo(folder);

    // Unloads what is left and cleans the engine up as the player does at its end.
    PlayerCleanup(true, true);
    return ok ? 0 : 1;
}
// The save fixtures need the managed runtime and the engine's calls, not the data.
int WriteSaveFixtures(const char* folder)
{
    const char* const arguments[] = {"kyrel-mkdata"};
    InitializeScriptingRuntime(folder, folder, 1, arguments);
    InitializeEngine();
    const bool ok = gamecontent::WriteSaveFixtures(folder);
    PlayerCleanup(true, true);
    return ok ? 0 : 1;
}

// An even count of 0 to 1,000,000 in plain digits.
bool IsPlainLevelCount(const char* text)
{
    if (text[0] == '\0' || strlen(text) > 7 || strspn(text, "0123456789") != strlen(text))
        return false;
    const int count = atoi(text);
    return count <= 1000000 && count % 2 == 0;
}
} // namespace

int main(int argc, char** argv)
{
    const char* builtinSources = DefaultBuiltinSourcesFolder();
    bool physicsDemo = false;
    bool soundDemo = false;
    bool usable = argc >= 2 && argv[1][0] != '\0';
    const bool saveFixtures = argc == 3 && strcmp(argv[2], "--save-fixtures") == 0;
    for (int i = 2; usable && !saveFixtures && i < argc; i += 2)
    {
        if (i + 1 < argc && strcmp(argv[i], "--builtin-sources") == 0)
            builtinSources = argv[i + 1];
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "physics") == 0)
            physicsDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "sound") == 0)
            soundDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "game") == 0)
            s_GameData = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "game-test") == 0)
        {
            s_GameData = true;
            gamecontent::UseTestGhosts();
            gamecontent::UseDebugWindows();
        }
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "navigation") == 0)
            s_NavigationDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "physics2d") == 0)
            s_Physics2DDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "ui") == 0)
            s_UIDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "image-effects") == 0)
            s_ImageEffectsDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "terrain") == 0)
            s_TerrainDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "procedural") == 0)
            s_ProceduralDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "particles") == 0)
            s_ParticleDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "character") == 0)
            s_CharacterDemo = true;
        else if (i + 1 < argc && strcmp(argv[i], "--demo") == 0 && strcmp(argv[i + 1], "mascot") == 0)
            s_MascotFolder = true;
        else if (i + 1 < argc && strcmp(argv[i], "--tap-logger") == 0)
            s_TapLoggerShot = argv[i + 1];
        else if (i + 1 < argc && strcmp(argv[i], "--pile") == 0 && atoi(argv[i + 1]) >= 1 && atoi(argv[i + 1]) <= 5000)
            SetPhysicsDemoPile(atoi(argv[i + 1]));
        else if (i + 1 < argc && strcmp(argv[i], "--level-objects") == 0 && IsPlainLevelCount(argv[i + 1]))
            s_PlainLevelObjects = atoi(argv[i + 1]);
        else if (i + 1 < argc && strcmp(argv[i], "--debug-ghost") == 0 && atoi(argv[i + 1]) >= 1 && atoi(argv[i + 1]) <= 36)
            gamecontent::UseDebugGhost(atoi(argv[i + 1]));
        else
            usable = false;
    }
    if (!usable)
    {
        fprintf(stderr, "usage: kyrel-mkdata <output folder> [--builtin-sources <folder>] [--demo physics|physics2d|sound|game|game-test|navigation|ui|image-effects|terrain|procedural|particles|character|mascot] [--tap-logger <screen shot name>] [--debug-ghost <ghost ID>] [--pile <1-5000>] [--level-objects <0-1000000, even>]\n"
                        "       kyrel-mkdata <output folder> --save-fixtures\n");
        return 1;
    }
    if (!RuntimeInitialize())
        return 1;
    const int status = saveFixtures ? WriteSaveFixtures(argv[1]) : WriteMainData(argv[1], builtinSources, physicsDemo, soundDemo);
    RuntimeCleanup();
    return status;
}
