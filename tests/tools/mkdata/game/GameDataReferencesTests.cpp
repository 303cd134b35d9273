// The game's data as kyrel-mkdata writes it and as the player reads it back. Every data run the
// build makes (the bundled folder, each folder of Classes/CMakeLists.txt's kyrel_demo_data, the
// save fixtures) ends well and reports nothing but the lines the game's own code gives: a
// reference the writer cannot store in the file it writes is reported and written as null.
// Then the player, started in-process (null device, no first level) over a test data folder the
// suite writes, reads the first scene, the room, the resource folder's prefabs and the hand-over
// scene as assets: every script component has its script, every object reference the scripts
// read is set, and the scripting manager, which lies in "mainData", lists only scripts it can
// reach, the one the game makes by type at run time among them.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/GameNames.h"
#include "game/SceneLoading.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexObject.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"

namespace gamedatatest
{
namespace fs = std::filesystem;

// The reports a data run may give, none of them an error: the warning on the room's interface
// script, whose onEnable the script calls itself, and the save fixtures' own log line.
const char* const kExpectedReports[] = {
    "Script warning (UIMain): onEnable() is no message the engine sends, so it is never called. Did you mean OnEnable()?",
    "Save: tutoProgress 999",
};

// The output with every expected report taken out ("<message>\n \n(Filename: ...)\n\n"): what is
// left is a report (or a line of the tool's own) that should not be there.
std::string UnexpectedOutput(std::string output)
{
    for (const char* message : kExpectedReports)
    {
        const std::string head = std::string(message) + "\n \n(Filename: ";
        for (size_t at = output.find(head); at != std::string::npos; at = output.find(head, at))
        {
            const size_t end = output.find(")\n\n", at + head.size());
            output.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
        }
    }
    return output.find_first_not_of(" \n") == std::string::npos ? std::string() : output;
}

int CountLines(const std::string& text, const std::string& start)
{
    int count = text.rfind(start, 0) == 0 ? 1 : 0;
    for (size_t at = text.find("\n" + start); at != std::string::npos; at = text.find("\n" + start, at + 1))
        ++count;
    return count;
}

using ToolRun = PlayerRunResult;

// The suite's folder for the data it writes, removed at the end.
const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/kyrel-gamedata-XXXXXX";
        return std::string(mkdtemp(pattern) != nullptr ? pattern : "");
    }();
    return folder;
}

// kyrel-mkdata <scratch>/<folder> <arguments>, once per folder; leak checking is off, as in the
// build's own runs of the tool.
const ToolRun& WriteData(const std::string& folder, const std::string& arguments)
{
    static std::map<std::string, ToolRun> runs;
    auto found = runs.find(folder);
    if (found == runs.end())
    {
        const std::string tool = "'" + std::string(BuildFolder()) + "/kyrel-mkdata'";
        found = runs.emplace(folder, RunShellCommand("ASAN_OPTIONS=detect_leaks=0 " + tool + " '" + ScratchFolder() + "/" + folder + "' " + arguments)).first;
    }
    return found->second;
}

struct DataRun
{
    std::string folder;
    std::string arguments;
};

// The build's data runs: the bundled folder, every kyrel_demo_data call, the save fixtures.
std::vector<DataRun> BuildDataRuns()
{
    std::ifstream in(std::string(SourceRootFolder()) + "/Classes/CMakeLists.txt");
    const std::string lists((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<DataRun> runs = {{"Data", ""}, {"game-fixtures", "--save-fixtures"}};
    const std::regex call(R"re(\nkyrel_demo_data\(([\w-]+) "[^"]*"[^\n]*\bARGS ([^)\n]*)\))re");
    for (auto it = std::sregex_iterator(lists.begin(), lists.end(), call); it != std::sregex_iterator(); ++it)
        runs.push_back({(*it)[1].str(), (*it)[2].str()});
    return runs;
}

TEST(GameDataBuild, EveryDataRunOfTheBuildReportsNoError)
{
    ASSERT_FALSE(ScratchFolder().empty());
    const std::vector<DataRun> runs = BuildDataRuns();
    std::set<std::string> folders;
    for (const DataRun& run : runs)
        folders.insert(run.folder);
    for (const char* game : {"game", "game-test", "game-ghost29", "mascot-demo"})
        ASSERT_EQ(1u, folders.count(game)) << game << ": the build's list of data runs was not read";
    for (const DataRun& run : runs)
    {
        const ToolRun& made = WriteData(run.folder, run.arguments);
        const std::string unexpected = UnexpectedOutput(made.output);
        EXPECT_EQ(0, made.exitCode) << run.folder << "\n" << made.output;
        EXPECT_EQ(0, CountLines(made.output, "Cannot store a reference")) << run.folder << " (" << run.arguments << ")";
        EXPECT_TRUE(unexpected.empty()) << run.folder << " (" << run.arguments << ") reports:\n" << unexpected.substr(0, 800);
    }
}

// ---- The test data read back by the player -------------------------------------------------

bool s_Started = false;

bool StartOverTestData(std::string& startText)
{
    static std::string text;
    static const bool started = [] {
        const ToolRun& made = WriteData("game-test", "--demo game-test");
        text = made.output;
        if (made.exitCode != 0)
            return false;
        PlayerHostCallbacks callbacks;
        callbacks.selectedRenderingAPI = [] { return 0; };
        SetPlayerHostCallbacks(callbacks);
        const std::string folder = ScratchFolder() + "/game-test";
        ConsoleCapture console;
        const bool ok = PlayerStartNoGraphics(BundledApplicationFolder(), folder.c_str()) && PlayerStartGraphics();
        text += console.Text();
        s_Started = ok;
        return ok;
    }();
    startText = text;
    return started;
}

class ScratchEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (s_Started)
        {
            UnloadLevelObjects();
            DestroyJobScheduler();
        }
        if (!ScratchFolder().empty())
        {
            std::error_code ignored;
            fs::remove_all(ScratchFolder(), ignored);
        }
    }
};
::testing::Environment* const s_Scratch = ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

class GameDataRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(StartOverTestData(text)) << text;
    }
};

TalvexClass* EngineObjectClass()
{
    return static_cast<TalvexClass*>(GetTalvexManager().GetCommonClasses().engineObject);
}

bool IsEngineObjectClass(TalvexClass* klass)
{
    return klass != nullptr && (klass == EngineObjectClass() || TalvexClassIsSubclassOf(klass, EngineObjectClass(), false));
}

// A field the player reads from the data: an instance field that is public or marked to be.
bool IsSerialized(const TalvexField* field)
{
    const uint32_t flags = TalvexFieldGetFlags(field);
    if ((flags & (kTalvexFieldStatic | kTalvexFieldInitOnly | kTalvexFieldNotSerialized)) != 0)
        return false;
    TalvexClass* serializeField = static_cast<TalvexClass*>(GetTalvexManager().GetCommonClasses().serializeField);
    return (flags & 0x7) == kTalvexFieldPublic || (serializeField != nullptr && TalvexFieldHasAttribute(field, serializeField));
}

// Object references the data leaves empty on purpose: the scripts do without them.
const std::set<std::string> kEmptyByDesign = {
    "AppearBloodHand.hand0",       // before the six hands; never read
    "Screenshot.frame1",           // a frame hidden while the shot is taken, where there is one
    "TweenPosition.eventReceiver", // a tween tells its own object when it names none
    "TweenScale.eventReceiver",
    "TweenAlpha.eventReceiver",
};

// Every object of the file, read as an asset (so no script wakes), and its script components.
std::vector<TalvexBehaviour*> ReadScriptComponents(const char* path)
{
    std::vector<TalvexBehaviour*> behaviours;
    ObjectFile* file = GetPersistentManager().GetSerializedFileForPath(path);
    EXPECT_NE(nullptr, file) << path;
    if (file == nullptr)
        return behaviours;
    std::vector<int32_t> pathIDs;
    file->GetAllPathIDs(pathIDs);
    for (int32_t pathID : pathIDs)
    {
        Object* object = PPtrBase::Resolve(GetPersistentManager().GetInstanceIdForPath(path, pathID));
        EXPECT_NE(nullptr, object) << path << " path ID " << pathID;
        if (auto* behaviour = dynamic_cast<TalvexBehaviour*>(object))
            behaviours.push_back(behaviour);
    }
    return behaviours;
}

// "<file> <game object> <class>.<field>[index]" of each empty object reference the scripts read.
std::vector<std::string> EmptyReferences(const char* path, TalvexBehaviour& behaviour)
{
    std::vector<std::string> empty;
    auto* klass = static_cast<TalvexClass*>(behaviour.GetClass());
    auto* instance = static_cast<TalvexObject*>(behaviour.GetInstance());
    const std::string owner = std::string(path) + " " + (behaviour.GetGameObject() != nullptr ? behaviour.GetGameObject()->GetName() : "?") + " ";
    for (TalvexClass* declaring = klass; declaring != nullptr; declaring = TalvexClassGetParent(declaring))
        for (uint32_t i = 0; i < TalvexClassGetFieldCount(declaring); ++i)
        {
            const TalvexField* field = TalvexClassGetField(declaring, i);
            TalvexClass* fieldClass = TalvexTypeGetClass(TalvexFieldGetType(field));
            const std::string name = std::string(TalvexClassGetName(klass)) + "." + TalvexFieldGetName(field);
            if (!IsSerialized(field) || fieldClass == nullptr || kEmptyByDesign.count(name) != 0)
                continue;
            if (IsEngineObjectClass(fieldClass))
            {
                TalvexObject* value = nullptr;
                TalvexFieldGetValue(instance, field, &value);
                if (value == nullptr)
                    empty.push_back(owner + name);
            }
            else if (TalvexClassGetRank(fieldClass) == 1 && IsEngineObjectClass(TalvexClassGetElementClass(fieldClass)))
            {
                TalvexArray* array = nullptr;
                TalvexFieldGetValue(instance, field, &array);
                for (uintptr_t k = 0; array != nullptr && k < array->length; ++k)
                    if (reinterpret_cast<TalvexObject* const*>(array->Elements())[k] == nullptr)
                        empty.push_back(owner + name + "[" + std::to_string(k) + "]");
            }
        }
    return empty;
}

// The set the game's look-ups by class go through (adding a script component or making a
// scriptable object by type or name): scripts of "mainData" and the resource folder only, each
// one there to be found.
TEST_F(GameDataRead, TheScriptingManagerListsOnlyScriptsItCanReach)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ASSERT_NE(nullptr, manager);
    std::set<std::string> listed;
    for (const PPtr<Object>& entry : manager->m_Scripts)
    {
        Object* object = PPtrBase::Resolve(entry.GetInstanceID());
        ASSERT_NE(nullptr, object) << "an entry of the set was written as an empty reference (instance ID " << entry.GetInstanceID() << ")";
        ASSERT_EQ(kClassID_TalvexScript, object->GetClassID());
        auto* script = static_cast<TalvexScript*>(object);
        EXPECT_NE(nullptr, script->GetClass()) << script->m_ClassName.c_str();
        listed.insert(script->m_ClassName.c_str());
    }
    // The room's ghost slots are made by type; the first scene's starter and the sound manager's
    // prefab script are listed beside them.
    for (const char* script : {"InRoomGhost", "InitGame", "SoundManager"})
        EXPECT_EQ(1u, listed.count(script)) << script;
    // The room's and the hand-over scene's own scripts stay in their scenes.
    for (const char* script : {"Main", "UIMain", "LoadScene"})
        EXPECT_EQ(0u, listed.count(script)) << script;
}

TEST_F(GameDataRead, EveryScriptComponentHasItsScriptAndTheReferencesItReads)
{
    // The first scene in "mainData" and its copy "Init", the resource folder (the prefabs), the
    // room and the hand-over scene.
    const struct
    {
        const char* path;
        size_t minimumComponents;
    } files[] = {{"mainData", 2}, {GameNames::kFirstScene, 1}, {"resources.assets", 100}, {GameNames::kRoomScene, 100}, {GameNames::kHandOverScene, 1}};
    for (const auto& file : files)
    {
        ConsoleCapture console;
        const std::vector<TalvexBehaviour*> behaviours = ReadScriptComponents(file.path);
        EXPECT_GE(behaviours.size(), file.minimumComponents) << file.path;
        std::vector<std::string> empty;
        for (TalvexBehaviour* behaviour : behaviours)
        {
            const char* owner = behaviour->GetGameObject() != nullptr ? behaviour->GetGameObject()->GetName() : "?";
            ASSERT_NE(nullptr, behaviour->GetScript()) << file.path << " " << owner;
            ASSERT_NE(nullptr, behaviour->GetClass()) << file.path << " " << owner;
            ASSERT_NE(nullptr, behaviour->GetInstance()) << file.path << " " << owner;
            for (const std::string& reference : EmptyReferences(file.path, *behaviour))
                empty.push_back(reference);
        }
        EXPECT_TRUE(empty.empty()) << file.path << ": " << testing::PrintToString(empty);
        EXPECT_EQ("", UnexpectedOutput(console.Text())) << file.path;
    }
}

// The hand-over scene leads to the first scene by its name, which the build settings list.
TEST_F(GameDataRead, TheHandOverSceneNamesALevelOfTheBuild)
{
    LoadScene* load = nullptr;
    for (TalvexBehaviour* behaviour : ReadScriptComponents(GameNames::kHandOverScene))
        if (behaviour->GetScriptClassName() == "LoadScene")
            load = static_cast<LoadScene*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
    ASSERT_NE(nullptr, load);
    ASSERT_NE(nullptr, load->Target);
    const std::string target = TalvexStringToUtf8(load->Target);
    EXPECT_EQ(GameNames::kFirstScene, target);
    BuildSettings* settings = GetBuildSettingsPtr();
    ASSERT_NE(nullptr, settings);
    bool listed = false;
    for (int i = 0; i < settings->GetLevelCount(); ++i)
        listed = listed || std::string(settings->levels[size_t(i)].c_str()) == target;
    EXPECT_TRUE(listed) << target;
}
} // namespace gamedatatest
