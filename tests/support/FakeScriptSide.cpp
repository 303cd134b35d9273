/*
 * Answers the engine's script-bridge hooks from tables that a test fills in. The constructor makes
 * the object current and installs the FakeHooks functions, which reach the tables through that
 * static pointer because plain functions carry no object of their own. Script lookups walk the
 * list that AddScript fills, while other lookups use containers keyed by class, type object or
 * instance ID. Some hooks also append to calls, so a test can check what was asked and in what
 * order. Only one object may be alive at a time, since the pointer and the installed hooks are
 * shared.
 */
#include "tests/support/FakeScriptSide.h"

namespace objtest
{
FakeScriptSide* FakeScriptSide::current = nullptr;

struct FakeHooks
{
    static FakeScriptSide& Side() { return *FakeScriptSide::current; }

    // Matches by instance ID. Null means the script has no record; the status, editor, class-name
    // and class hooks use the answer directly, so they may be asked only about scripts in the
    // list.
    static const FakeScriptSide::ScriptRecord* Record(Object* script)
    {
        for (const FakeScriptSide::ScriptRecord& record : Side().scripts)
        {
            if (record.instanceID == script->GetInstanceID())
                return &record;
        }
        return nullptr;
    }

    static Object* FindScriptByClass(ScriptingClassPtr klass)
    {
        Side().calls.push_back(std::string("FindScriptByClass:") + klass->name);
        // When several scripts share a class, the one added first answers.
        for (const FakeScriptSide::ScriptRecord& record : Side().scripts)
        {
            if (record.klass == klass)
                return FindObjectById(record.instanceID);
        }
        return nullptr;
    }

    // Compares the class name without its namespace, so of two same-named classes the one whose
    // script was added first answers. Unlike the lookup by class, this leaves no entry in calls.
    static Object* FindScriptByClassName(const char* name)
    {
        for (const FakeScriptSide::ScriptRecord& record : Side().scripts)
        {
            if (std::string(record.klass->name) == name)
                return FindObjectById(record.instanceID);
        }
        return nullptr;
    }

    static Object* CreateScriptForClass(ScriptingClassPtr klass)
    {
        Side().calls.push_back(std::string("CreateScript:") + klass->name);
        // The new script gets AddScript's defaults, status 0 and not an editor script, and joins
        // the list, so a later lookup for the class has a record to find.
        return &Side().AddScript(*klass);
    }

    static ScriptingClassPtr GetClassForClassId(int classID)
    {
        auto it = Side().classForClassId.find(classID);
        return it != Side().classForClassId.end() ? it->second : nullptr;
    }

    static ScriptingClassPtr GetTalvexBehaviourClass() { return Side().behaviourBase; }
    static int GetScriptStatus(Object* script) { return Record(script)->status; }
    static bool IsEditorScript(Object* script) { return Record(script)->isEditorScript; }
    static const char* GetScriptClassName(Object* script) { return Record(script)->klass->name; }
    static ScriptingClassPtr GetScriptClass(Object* script)
    {
        const FakeScriptSide::ScriptRecord* record = Record(script);
        // Status -1 hides the class, while GetScriptClassName still gives the name for the same
        // record.
        return record->status == -1 ? nullptr : record->klass;
    }

    static void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass)
    {
        // For a class named Foo this logs SetScript:asset:Foo when a script asset is given and
        // SetScript:class:Foo when it is null.
        Side().calls.push_back(std::string("SetScript:") + (script != nullptr ? "asset:" : "class:") + (klass != nullptr ? klass->name : "null"));
        // Stored before the callback runs, so onSetScript can already read the class through
        // GetBehaviourClass. Setting a script again replaces the class.
        Side().behaviourClass[behaviour.GetInstanceID()] = klass;
        if (Side().onSetScript)
            Side().onSetScript(behaviour);
    }

    static ScriptingClassPtr GetBehaviourClass(Component& behaviour)
    {
        // A behaviour that was never given a script and one stored with a null class both answer
        // null.
        auto it = Side().behaviourClass.find(behaviour.GetInstanceID());
        return it != Side().behaviourClass.end() ? it->second : nullptr;
    }

    static const char* GetBehaviourScriptClassName(Component& behaviour)
    {
        ScriptingClassPtr klass = GetBehaviourClass(behaviour);
        return klass != nullptr ? klass->name : "";
    }

    static bool IsBehaviourBeingDestroyed(Component& behaviour) { return Side().beingDestroyed.count(behaviour.GetInstanceID()) != 0; }

    static ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
    {
        // Only an entry for this exact class counts; parents are not walked, so a subclass needs
        // its own entry.
        auto it = Side().singleInstanceBase.find(klass);
        return it != Side().singleInstanceBase.end() ? it->second : nullptr;
    }

    static void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out)
    {
        // Adds to what out already holds and leaves it unchanged for a class without an entry.
        auto it = Side().requiredComponents.find(klass);
        if (it != Side().requiredComponents.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }

    static ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr type)
    {
        auto it = Side().m_Types.find(type);
        return it != Side().m_Types.end() ? it->second : nullptr;
    }

    // The "twin" is the object's own address: tests compare it with the component.
    static ScriptingObjectPtr ObjectToScriptingObject(Object* object)
    {
        Side().calls.push_back(std::string("Twin:") + ClassNameOfObject(object).c_str());
        return reinterpret_cast<ScriptingObjectPtr>(object);
    }
};

FakeScriptSide::FakeScriptSide()
{
    current = this;
    behaviourBase = &MakeClass("KyrelEngine", "TalvexBehaviour", nullptr);
    ScriptBridgeHooks hooks;
    hooks.findScriptByClass = &FakeHooks::FindScriptByClass;
    hooks.findScriptByClassName = &FakeHooks::FindScriptByClassName;
    hooks.createScriptForClass = &FakeHooks::CreateScriptForClass;
    hooks.getClassForClassId = &FakeHooks::GetClassForClassId;
    hooks.getTalvexBehaviourClass = &FakeHooks::GetTalvexBehaviourClass;
    hooks.getScriptStatus = &FakeHooks::GetScriptStatus;
    hooks.isEditorScript = &FakeHooks::IsEditorScript;
    hooks.getScriptClassName = &FakeHooks::GetScriptClassName;
    hooks.getScriptClass = &FakeHooks::GetScriptClass;
    hooks.setBehaviourScript = &FakeHooks::SetBehaviourScript;
    hooks.getBehaviourClass = &FakeHooks::GetBehaviourClass;
    hooks.getBehaviourScriptClassName = &FakeHooks::GetBehaviourScriptClassName;
    hooks.isBehaviourBeingDestroyed = &FakeHooks::IsBehaviourBeingDestroyed;
    hooks.getParentTypeDisallowingMultipleInclusion = &FakeHooks::GetParentTypeDisallowingMultipleInclusion;
    hooks.getRequiredComponents = &FakeHooks::GetRequiredComponents;
    hooks.classFromSystemType = &FakeHooks::ClassFromSystemType;
    hooks.objectToScriptingObject = &FakeHooks::ObjectToScriptingObject;
    SetScriptBridgeHooks(&hooks);
}

FakeScriptSide::~FakeScriptSide()
{
    // The hooks go first, because one called after current is cleared would dereference null in
    // Side.
    SetScriptBridgeHooks(nullptr);
    current = nullptr;
}

TalvexClass& FakeScriptSide::MakeClass(const char* namespaze, const char* name, TalvexClass* parent)
{
    // A deque does not move its elements when it grows at the end, so the returned reference and
    // the class pointers kept in the maps and records stay valid as more classes are made.
    TalvexClass& klass = m_Classes.emplace_back();
    klass.namespaze = namespaze;
    klass.name = name;
    klass.parent = parent;
    return klass;
}

TalvexScript& FakeScriptSide::AddScript(TalvexClass& klass, int status, bool isEditorScript)
{
    TalvexScript* script = objtest::NewTestObject<TalvexScript>();
    script->SetName(klass.name);
    scripts.push_back(ScriptRecord{script->GetInstanceID(), &klass, status, isEditorScript});
    return *script;
}

ScriptingObjectPtr FakeScriptSide::TypeOf(TalvexClass& klass)
{
    // Only the token's address matters: it is unique and stays put in the deque, so it can stand
    // for a type object. A second call for the same class gives a different type that maps to the
    // same class.
    int& token = m_TypeTokens.emplace_back(0);
    ScriptingObjectPtr type = reinterpret_cast<ScriptingObjectPtr>(&token);
    m_Types[type] = &klass;
    return type;
}

} // namespace objtest
