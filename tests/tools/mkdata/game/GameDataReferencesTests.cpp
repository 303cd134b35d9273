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
#include <cmath>
#include <algorithm>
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
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Meshes/Renderer.h"
#include "game/Pickups.h"
#include "game/RoomPhenomena.h"
#include "game/StoryNames.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "tools/lib/GameRoomFrame.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"

namespace gamedatatest
{
namespace fs = std::filesystem;

// The reports a data run may give, none of them an error: the save fixtures' own log line.
const char* const kExpectedReports[] = {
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

// ---- The words on the room's screens ----------------------------------------------------------

struct WidgetBox
{
    float xMin, yMin, xMax, yMax;
};

// The widget's rectangle around its pivot, moved by `at` (a child's place in its parent).
WidgetBox BoxOf(const UIWidget& widget, const Vector3f& at, const Vector3f& scale)
{
    const int32_t pivot = widget.mPivot >= 0 && widget.mPivot <= 8 ? widget.mPivot : kUIPivotCenter;
    const float px = pivot % 3 == 0 ? 0.0f : pivot % 3 == 1 ? 0.5f : 1.0f;
    const float py = pivot / 3 == 0 ? 1.0f : pivot / 3 == 1 ? 0.5f : 0.0f;
    const float w = float(widget.mWidth) * scale.x, h = float(widget.mHeight) * scale.y;
    return {at.x - w * px, at.y - h * py, at.x - w * px + w, at.y - h * py + h};
}

TalvexBehaviour* ScriptOn(GameObject& object, const char* className)
{
    for (int i = 0; i < object.GetComponentCount(); ++i)
        if (auto* behaviour = dynamic_cast<TalvexBehaviour*>(object.GetComponentAtIndex(i)))
            if (behaviour->GetScriptClassName() == className)
                return behaviour;
    return nullptr;
}

// The object's path from its root, "a/b/c".
std::string PathOf(Transform& transform)
{
    std::string path = transform.GetGameObject()->GetName();
    for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        path = std::string(parent->GetGameObject()->GetName()) + "/" + path;
    return path;
}

// Every button of the room's control column, the screens' header, the dictionary, the exchange
// and the popup's settings and help panels, and every switch mark of the settings, carries its
// words: a label of its own (a child) with text, lying inside the button's rectangle. The talk
// windows' tap areas are no buttons a player reads.
TEST_F(GameDataRead, EveryButtonOfTheScreensCarriesItsWords)
{
    const std::set<std::string> groups = {GameNames::kHudGroupControls, GameNames::kObjectScreenHeader, GameNames::kObjectDictRoot,
                                          GameNames::kObjectExchangeRoot, GameNames::kObjectDialogWindow};
    const std::set<std::string> marks(std::begin(GameNames::kSettingMarks), std::end(GameNames::kSettingMarks));
    std::vector<std::string> unlabelled;
    size_t checked = 0;
    for (TalvexBehaviour* behaviour : ReadScriptComponents(GameNames::kRoomScene))
    {
        GameObject* object = behaviour->GetGameObject();
        const bool button = behaviour->GetScriptClassName() == "UIButtonMessage";
        if (object == nullptr || !(button || (behaviour->GetScriptClassName() == "UISprite" && marks.count(object->GetName()) != 0)))
            continue;
        if (button)
        {
            const auto* message = static_cast<const UIButtonMessage*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
            if (message->functionName != nullptr && TalvexStringToUtf8(message->functionName) == "onClick")
                continue;
        }
        Transform& transform = *object->GetTransform();
        bool inGroup = false;
        for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
            inGroup = inGroup || groups.count(parent->GetGameObject()->GetName()) != 0;
        if (!inGroup)
            continue;
        ++checked;
        TalvexBehaviour* sprite = ScriptOn(*object, "UISprite");
        ASSERT_NE(nullptr, sprite) << PathOf(transform) << " draws nothing";
        const WidgetBox area = BoxOf(*static_cast<const UIWidget*>(static_cast<TalvexObject*>(sprite->GetInstance())), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        bool labelled = false;
        for (int i = 0; i < transform.GetChildCount() && !labelled; ++i)
        {
            Transform& child = *transform.GetChild(i);
            TalvexBehaviour* label = ScriptOn(*child.GetGameObject(), "UILabel");
            const auto* text = label != nullptr ? static_cast<const UILabel*>(static_cast<TalvexObject*>(label->GetInstance())) : nullptr;
            if (text == nullptr || text->mText == nullptr || TalvexStringToUtf8(text->mText).find_first_not_of(" \n") == std::string::npos)
                continue;
            const WidgetBox words = BoxOf(*text, child.GetLocalPosition(), child.GetLocalScale());
            labelled = words.xMin >= area.xMin - 0.5f && words.xMax <= area.xMax + 0.5f && words.yMin >= area.yMin - 0.5f && words.yMax <= area.yMax + 0.5f;
        }
        if (!labelled)
            unlabelled.push_back(PathOf(transform));
    }
    // The column's five, the back button, the dictionary's three tabs, the exchange's two tabs,
    // six items and six pairs of Yes and No, the settings' seven and six marks, the help's close.
    EXPECT_GE(checked, 43u);
    EXPECT_TRUE(unlabelled.empty()) << testing::PrintToString(unlabelled);
}

// The help panel holds its help: lines of text inside the panel, beside its close button.
TEST_F(GameDataRead, TheHelpPanelSaysHowToPlay)
{
    size_t lines = 0;
    for (TalvexBehaviour* behaviour : ReadScriptComponents(GameNames::kRoomScene))
    {
        GameObject* object = behaviour->GetGameObject();
        if (object == nullptr || behaviour->GetScriptClassName() != "UISprite" || std::string(object->GetName()) != GameNames::kObjectHelpPanel)
            continue;
        const WidgetBox panel = BoxOf(*static_cast<const UIWidget*>(static_cast<TalvexObject*>(behaviour->GetInstance())), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        Transform& transform = *object->GetTransform();
        for (int i = 0; i < transform.GetChildCount(); ++i)
        {
            Transform& child = *transform.GetChild(i);
            TalvexBehaviour* label = ScriptOn(*child.GetGameObject(), "UILabel");
            const auto* text = label != nullptr ? static_cast<const UILabel*>(static_cast<TalvexObject*>(label->GetInstance())) : nullptr;
            if (text == nullptr || text->mText == nullptr)
                continue;
            const WidgetBox words = BoxOf(*text, child.GetLocalPosition(), child.GetLocalScale());
            const std::string help = TalvexStringToUtf8(text->mText);
            if (words.xMin >= panel.xMin && words.xMax <= panel.xMax && words.yMin >= panel.yMin && words.yMax <= panel.yMax)
                lines += size_t(std::count(help.begin(), help.end(), '\n')) + (help.empty() ? 0 : 1);
        }
    }
    EXPECT_GE(lines, 6u) << "the help panel's text (its title and how the room is played)";
}

// ---- The room's pieces ------------------------------------------------------------------------

// Every game object of the file, read as assets, by name (the first of a name).
std::map<std::string, GameObject*> GameObjectsOf(const char* path)
{
    std::map<std::string, GameObject*> found;
    ObjectFile* file = GetPersistentManager().GetSerializedFileForPath(path);
    EXPECT_NE(nullptr, file) << path;
    std::vector<int32_t> pathIDs;
    if (file != nullptr)
        file->GetAllPathIDs(pathIDs);
    for (int32_t pathID : pathIDs)
        if (auto* object = dynamic_cast<GameObject*>(PPtrBase::Resolve(GetPersistentManager().GetInstanceIdForPath(path, pathID))))
            found.emplace(object->GetName(), object);
    return found;
}

// The script of the class on the object, as its managed instance (null: none).
template<typename T>
T* PieceScript(GameObject* object, const char* className)
{
    for (int i = 0; object != nullptr && i < object->GetComponentCount(); ++i)
        if (auto* behaviour = dynamic_cast<TalvexBehaviour*>(object->GetComponentAtIndex(i)))
            if (behaviour->GetScriptClassName() == className)
                return static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
    return nullptr;
}

template<typename T>
T* PieceComponent(GameObject* object)
{
    for (int i = 0; object != nullptr && i < object->GetComponentCount(); ++i)
        if (auto* component = dynamic_cast<T*>(object->GetComponentAtIndex(i)))
            return component;
    return nullptr;
}

std::string PieceParent(GameObject* object)
{
    Transform* parent = object != nullptr ? object->GetTransform()->GetParent() : nullptr;
    return parent != nullptr ? std::string(parent->GetGameObject()->GetName()) : std::string();
}

// The poltergeist's five objects each carry its controller, naming the state that ends a
// throw, and an animator whose controller has that state and the throw parameter, moving the
// box under them; the trash bag has its tag, its script, its rustle and its sound.
TEST_F(GameDataRead, TheThrownObjectsAndTheTrashBagHaveTheirScripts)
{
    std::map<std::string, GameObject*> room = GameObjectsOf(GameNames::kRoomScene);
    for (const char* name : GameNames::kThrowables)
    {
        SCOPED_TRACE(name);
        GameObject* thrown = room.count(name) != 0 ? room[name] : nullptr;
        ASSERT_NE(nullptr, thrown);
        PolternController* poltern = PieceScript<PolternController>(thrown, "PolternController");
        ASSERT_NE(nullptr, poltern);
        ASSERT_NE(nullptr, poltern->stateName);
        const std::string state = TalvexStringToUtf8(poltern->stateName);
        EXPECT_FALSE(state.empty());
        Animator* animator = PieceComponent<Animator>(thrown);
        ASSERT_NE(nullptr, animator);
        EXPECT_NE(nullptr, animator->GetAvatar());
        auto* controller = dynamic_cast<AnimatorController*>(animator->GetRuntimeAnimatorController());
        ASSERT_NE(nullptr, controller);
        for (const std::string& key : {state, std::string(GameNames::kThrowParameter)})
            EXPECT_EQ(1u, controller->GetNameTable().count(stridex::ComputeCRC32(key.c_str()))) << key;
        EXPECT_EQ(1, thrown->GetTransform()->GetChildCount()) << "the box the throw moves";
    }
    GameObject* bag = room.count("TrashBag") != 0 ? room["TrashBag"] : nullptr;
    ASSERT_NE(nullptr, bag);
    EXPECT_EQ(FindTagIndex(GameNames::kTrashBagTag), int(bag->GetTag()));
    EXPECT_NE(nullptr, PieceScript<trashbag>(bag, "trashbag"));
    Animation* rustle = PieceComponent<Animation>(bag);
    ASSERT_NE(nullptr, rustle);
    EXPECT_NE(nullptr, rustle->GetClip());
    EXPECT_NE(nullptr, PieceComponent<AudioSource>(bag));
    EXPECT_NE(nullptr, PieceComponent<BoxCollider>(bag));
}

// The story's faded pictures start as their first fades need: the dark the tutorial opens in
// (under the fade panel, which only the tutorial's start and the ending show), the clear second
// overlay and ending picture, the credits' six scenes clear, each a drawn picture with its
// caption, and pictures 2 to 4 shown: the panel the message window stands in, which the last
// scenes fade out with the message, and the window's two rules.
TEST_F(GameDataRead, TheStorysPicturesStartAsTheirFadesNeed)
{
    std::map<std::string, GameObject*> room = GameObjectsOf(GameNames::kRoomScene);
    auto widgetAlpha = [&](const char* name) {
        UIWidget* widget = room.count(name) != 0 ? PieceScript<UIWidget>(room[name], "UITexture") : nullptr;
        EXPECT_NE(nullptr, widget) << name;
        return widget != nullptr ? widget->mColor.a : -1.0f;
    };
    EXPECT_EQ(1.0f, widgetAlpha(StoryNames::kObjectOverlay1));
    EXPECT_EQ(GameNames::kObjectBkPanel, PieceParent(room[StoryNames::kObjectOverlay1]));
    EXPECT_NE(nullptr, PieceScript<UIPanel>(room[GameNames::kObjectBkPanel], "UIPanel")) << "the fade panel's fades take the dark along";
    EXPECT_EQ(0.0f, widgetAlpha(StoryNames::kObjectOverlay2));
    EXPECT_EQ(0.0f, widgetAlpha(StoryNames::kObjectEndingPicture));
    for (int picture : {0, 4, 5, 6, 7, 8})
    {
        const std::string name = StoryNames::kObjectCreditPictures[picture];
        SCOPED_TRACE(name);
        GameObject* credit = room.count(name) != 0 ? room[name] : nullptr;
        UIPanel* panel = PieceScript<UIPanel>(credit, "UIPanel");
        ASSERT_NE(nullptr, panel);
        EXPECT_EQ(0.0f, panel->mAlpha);
        int drawn = 0, captioned = 0;
        for (int i = 0; i < credit->GetTransform()->GetChildCount(); ++i)
        {
            GameObject* child = credit->GetTransform()->GetChild(i)->GetGameObject();
            UITexture* image = PieceScript<UITexture>(child, "UITexture");
            UILabel* caption = PieceScript<UILabel>(child, "UILabel");
            drawn += image != nullptr && image->mTexture != nullptr && image->mColor.a == 1.0f ? 1 : 0;
            captioned += caption != nullptr && caption->mText != nullptr && !TalvexStringToUtf8(caption->mText).empty() ? 1 : 0;
        }
        EXPECT_EQ(1, drawn);
        EXPECT_EQ(1, captioned);
    }
    UIPanel* window = PieceScript<UIPanel>(room[StoryNames::kObjectCreditPictures[1]], "UIPanel");
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1.0f, window->mAlpha);
    EXPECT_EQ(StoryNames::kObjectCreditPictures[1], PieceParent(room[GameNames::kObjectMessagePanel]));
    for (int picture : {2, 3})
        EXPECT_EQ(1.0f, widgetAlpha(StoryNames::kObjectCreditPictures[picture])) << picture + 1;
}

// A heal item rests on its point: the box half its height above the item's place, its trigger
// round the box.
TEST_F(GameDataRead, TheHealItemRestsOnItsPoint)
{
    std::map<std::string, GameObject*> resources = GameObjectsOf("resources.assets");
    GameObject* heal = resources.count("HealItem") != 0 ? resources["HealItem"] : nullptr;
    ASSERT_NE(nullptr, heal);
    ASSERT_NE(nullptr, PieceScript<Heal>(heal, "Heal"));
    ASSERT_EQ(1, heal->GetTransform()->GetChildCount());
    Transform& box = *heal->GetTransform()->GetChild(0);
    EXPECT_NE(nullptr, PieceComponent<Renderer>(box.GetGameObject()));
    EXPECT_FLOAT_EQ(box.GetLocalScale().y * 0.5f, box.GetLocalPosition().y);
    BoxCollider* trigger = PieceComponent<BoxCollider>(heal);
    ASSERT_NE(nullptr, trigger);
    EXPECT_FLOAT_EQ(box.GetLocalPosition().y, trigger->GetCenter().y);
    EXPECT_FLOAT_EQ(box.GetLocalScale().y, trigger->GetSize().y);
}

// Charms are laid where the player looks from the first place: the stretch of floor for them
// lies on the room's floor (seen from the room's layout), left of the bed, within a tap's reach
// and inside the view of the narrowest screen (4:3).
TEST_F(GameDataRead, CharmsAreLaidInViewOnTheRoomsFloor)
{
    std::map<std::string, GameObject*> room = GameObjectsOf(GameNames::kRoomScene);
    GameObject* floor = room.count(GameNames::kObjectCharmFloor) != 0 ? room[GameNames::kObjectCharmFloor] : nullptr;
    ASSERT_NE(nullptr, floor);
    Camera* camera = room.count(GameNames::kObjectMainCamera) != 0 ? PieceComponent<Camera>(room[GameNames::kObjectMainCamera]) : nullptr;
    ASSERT_NE(nullptr, camera);
    const double halfHeight = std::tan(double(camera->GetFieldOfView()) * M_PI / 360.0), halfWidth = halfHeight * 4.0 / 3.0;
    Transform& area = *floor->GetTransform();
    for (float x : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f})
        {
            const Vector3f corner = area.TransformPoint(Vector3f(x, 0.0f, z));
            const roomframe::Point at = roomframe::InLayout(corner.x, corner.y, corner.z);
            SCOPED_TRACE(testing::Message() << "layout " << at.x << "," << at.y << "," << at.z);
            // On the corner's floor (x -3 to 3, z 0 to 6), a charm's float above it, clear of
            // the bed (x from 0.75, z from 3.25).
            EXPECT_TRUE(at.x > -2.9 && at.x < 0.6 && at.z > 0.1 && at.z < 5.9);
            EXPECT_NEAR(0.2, at.y, 1e-3);
            const double ahead = at.z - roomframe::kLayoutEye[2];
            EXPECT_LT(std::fabs(at.x) / ahead, halfWidth * 0.95);
            EXPECT_LT((roomframe::kLayoutEye[1] - at.y) / ahead, halfHeight * 0.95);
            EXPECT_LT(std::hypot(at.x, roomframe::kLayoutEye[1] - at.y, ahead), 6.0) << "within a tap's reach";
        }
}
} // namespace gamedatatest
