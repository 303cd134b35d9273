/*
 * Decides which components may sit together on a game object and creates them along with whatever
 * they require. A name table is expanded on first use into lists per class ID, and the rule
 * queries read those lists. Adding runs in two phases: a recursive collection checks each
 * component and its requirements without touching the game object, then the collected entries are
 * created in dependency order. A refusal during collection therefore leaves the game object as it
 * was, while a failure during creation does not undo earlier components. The by-name, varargs and
 * script entry points all end in this same path.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
enum
{
    // Hide flag of a game object generated as part of an imported prefab.
    kHideFlagGeneratedPrefab = 8,
};

// ---- Rule tables -----------------------------------------------------------------------------

struct ComponentRuleTables
{
    // Indexed by class ID. The lists are sorted ascending without duplicates and already include
    // the rules of base classes, so a query needs no walk up the class chain.
    ComponentClassList required[kClassIdCount];
    ComponentClassList conflicts[kClassIdCount];
    // Set for the named class alone; unlike the two lists, this is not passed on to derived
    // classes.
    bool multipleAllowed[kClassIdCount];
    // Set as the last step of the build; while it is false, GetRules fills the tables before
    // handing them out.
    bool built;
};

// Null until the startup hook or the first rule query creates the tables, whichever comes first.
ComponentRuleTables* s_Rules = nullptr;

// May be called repeatedly: the startup hook and the table build both call it, and tables that
// already exist are kept.
void CreateComponentRuleTables()
{
    if (s_Rules == nullptr)
        s_Rules = KYREL_NEW(ComponentRuleTables, kMemBaseObject)();
}

void DestroyComponentRuleTables()
{
    if (s_Rules != nullptr)
        KYREL_DELETE(s_Rules, kMemBaseObject);
}

InitCleanupToken s_RuleTablesToken(&CreateComponentRuleTables, &DestroyComponentRuleTables);

// One rule of the tables, by class names. Order of entry is the order of this list.
enum RuleKind { kRequires, kConflicts, kAllowsMultiple };
struct ComponentRule
{
    RuleKind kind;
    const char* className;
    const char* otherName; // the required or conflicting class; null for kAllowsMultiple
};

// A conflict is looked up only from the side of the class being added, so each pair is listed in
// both directions. With only the entry from Rigidbody to Collider2D, adding a Rigidbody beside a
// Collider2D would be refused, but adding a Collider2D beside a Rigidbody would pass. A new
// conflict needs both lines.
const ComponentRule kComponentRules[] = {
    {kRequires, "Renderer", "Transform"},
    {kRequires, "MeshFilter", "Transform"},
    {kRequires, "ParticleAnimator", "Transform"},
    {kRequires, "EllipsoidParticleEmitter", "Transform"},
    {kRequires, "WorldParticleCollider", "Transform"},
    {kRequires, "ParticleSystem", "Transform"},
    {kRequires, "ParticleSystemRenderer", "Transform"},
    {kRequires, "Camera", "Transform"},
    {kRequires, "Light", "Transform"},
    {kRequires, "SpriteRenderer", "Transform"},

    {kConflicts, "MeshFilter", "SpriteRenderer"},
    {kConflicts, "MeshRenderer", "SpriteRenderer"},
    {kConflicts, "SpriteRenderer", "MeshFilter"},
    {kConflicts, "SpriteRenderer", "MeshRenderer"},

    {kRequires, "Rigidbody", "Transform"},

    {kConflicts, "Rigidbody", "Rigidbody2D"},
    {kConflicts, "Rigidbody", "Collider2D"},
    {kConflicts, "Rigidbody", "Joint2D"},
    {kConflicts, "Collider", "Rigidbody2D"},
    {kConflicts, "Collider", "Collider2D"},
    {kConflicts, "Collider", "Joint2D"},
    {kConflicts, "Joint", "Rigidbody2D"},
    {kConflicts, "Joint", "Collider2D"},
    {kConflicts, "Joint", "Joint2D"},
    {kConflicts, "ConstantForce", "Rigidbody2D"},
    {kConflicts, "ConstantForce", "Collider2D"},
    {kConflicts, "ConstantForce", "Joint2D"},

    {kRequires, "Rigidbody2D", "Transform"},
    {kRequires, "Collider2D", "Transform"},
    {kRequires, "Joint2D", "Transform"},

    {kAllowsMultiple, "SpringJoint2D", nullptr},
    {kAllowsMultiple, "DistanceJoint2D", nullptr},
    {kAllowsMultiple, "HingeJoint2D", nullptr},
    {kAllowsMultiple, "SliderJoint2D", nullptr},
    {kAllowsMultiple, "WheelJoint2D", nullptr},

    {kRequires, "Joint2D", "Rigidbody2D"},

    {kConflicts, "Rigidbody2D", "Rigidbody"},
    {kConflicts, "Rigidbody2D", "Collider"},
    {kConflicts, "Rigidbody2D", "Joint"},
    {kConflicts, "Rigidbody2D", "ConstantForce"},
    {kConflicts, "Collider2D", "Rigidbody"},
    {kConflicts, "Collider2D", "Collider"},
    {kConflicts, "Collider2D", "Joint"},
    {kConflicts, "Collider2D", "ConstantForce"},
    {kConflicts, "Joint2D", "Rigidbody"},
    {kConflicts, "Joint2D", "Collider"},
    {kConflicts, "Joint2D", "Joint"},
    {kConflicts, "Joint2D", "ConstantForce"},

    {kRequires, "GUIElement", "Transform"},
    {kRequires, "AudioSource", "Transform"},
    {kRequires, "AudioListener", "Transform"},
    {kRequires, "AudioReverbZone", "Transform"},
    {kRequires, "AudioLowPassFilter", "AudioBehaviour"},
    {kRequires, "AudioEchoFilter", "AudioBehaviour"},
    {kRequires, "AudioDistortionFilter", "AudioBehaviour"},
    {kRequires, "AudioReverbFilter", "AudioBehaviour"},
    {kRequires, "AudioHighPassFilter", "AudioBehaviour"},
    {kRequires, "AudioChorusFilter", "AudioBehaviour"},
    {kRequires, "TextMesh", "Transform"},
    {kRequires, "TextMesh", "MeshRenderer"},
    {kRequires, "Collider", "Transform"},
    {kRequires, "Joint", "Rigidbody"},
    {kRequires, "ConstantForce", "Rigidbody"},
    {kRequires, "FlareLayer", "Camera"},
    {kRequires, "GUILayer", "Camera"},
    {kRequires, "Halo", "Transform"},
    {kRequires, "Canvas", "RectTransform"},
    {kRequires, "Cloth", "Transform"},
    {kRequires, "ClothRenderer", "InteractiveCloth"},
    {kRequires, "SkinnedCloth", "SkinnedMeshRenderer"},

    {kAllowsMultiple, "HingeJoint", nullptr},
    {kAllowsMultiple, "FixedJoint", nullptr},
    {kAllowsMultiple, "CharacterJoint", nullptr},
    {kAllowsMultiple, "ConfigurableJoint", nullptr},
    {kAllowsMultiple, "SpringJoint", nullptr},
    {kAllowsMultiple, "AudioSource", nullptr},
    {kAllowsMultiple, "OffMeshLink", nullptr},
    {kAllowsMultiple, "Skybox", nullptr},
    {kAllowsMultiple, "TalvexBehaviour", nullptr},
    {kAllowsMultiple, "NetworkView", nullptr},
    {kAllowsMultiple, "BoxCollider", nullptr},
    {kAllowsMultiple, "SphereCollider", nullptr},
    {kAllowsMultiple, "CapsuleCollider", nullptr},
    {kAllowsMultiple, "MeshCollider", nullptr},
    {kAllowsMultiple, "CircleCollider2D", nullptr},
    {kAllowsMultiple, "BoxCollider2D", nullptr},
    {kAllowsMultiple, "EdgeCollider2D", nullptr},
    {kAllowsMultiple, "PolygonCollider2D", nullptr},
};

// Inserting 8 into {4, 20} gives {4, 8, 20}; inserting 20 again changes nothing. Duplicates do
// come up, since a class can get the same rule by its own name and through a base class.
void InsertSorted(ComponentClassList& list, int classID)
{
    ComponentClassList::iterator it = std::lower_bound(list.begin(), list.end(), classID);
    if (it == list.end() || *it != classID)
        list.insert(it, classID);
}

// The rule applies to the class and every class derived from it, abstract or not.
void AddRuleForDerivedClasses(ComponentClassList* table, int classID, int otherID)
{
    // Only the first class of the rule is expanded here. The other class is stored as it is, and
    // the queries match its derived classes through IsDerivedFrom.
    std::vector<int> derived;
    CollectDerivedClasses(classID, &derived, false);
    for (int derivedID : derived)
        InsertSorted(table[derivedID], otherID);
}

// Fills the tables from scratch. The lists are cleared first, so a repeated build does not mix old
// entries with new ones.
void BuildComponentRequirementTable()
{
    CreateComponentRuleTables();
    ComponentRuleTables& rules = *s_Rules;
    for (int i = 0; i < kClassIdCount; ++i)
    {
        rules.required[i].clear();
        rules.conflicts[i].clear();
        rules.multipleAllowed[i] = false;
    }
    for (const ComponentRule& rule : kComponentRules)
    {
        // Rules naming a class this build does not register are skipped.
        const int classID = ClassIdForName(rule.className);
        if (classID < 0 || classID >= kClassIdCount)
            continue;
        // Handled before otherName is read, because that is null for this kind of rule.
        if (rule.kind == kAllowsMultiple)
        {
            // Each class that may appear more than once has to be named in the list itself: a flag
            // on a base class would have no effect on the classes derived from it.
            rules.multipleAllowed[classID] = true;
            continue;
        }
        const int otherID = ClassIdForName(rule.otherName);
        if (otherID < 0 || otherID >= kClassIdCount)
            continue;
        AddRuleForDerivedClasses(rule.kind == kRequires ? rules.required : rules.conflicts, classID, otherID);
    }
    // Nothing here clears this again, so a class registered after the first build gets no rules
    // from its table entries.
    rules.built = true;
}

// Every rule query comes through here, so the class names are resolved at the first query, and
// later ones pay only for this test.
ComponentRuleTables& GetRules()
{
    if (s_Rules == nullptr || !s_Rules->built)
        BuildComponentRequirementTable();
    return *s_Rules;
}

// One lasting empty list, so the queries can return a reference for an invalid class ID as well.
// It is never modified.
const ComponentClassList& EmptyClassList()
{
    static const ComponentClassList empty;
    return empty;
}

// Needed because a failed name look-up gives a negative ID, which must not be used as an index
// into the tables.
bool IsValidClassId(int classID)
{
    return classID >= 0 && classID < kClassIdCount;
}

// ---- Helpers -----------------------------------------------------------------------------------

struct ComponentToAdd
{
    // For a script component this is the shared script component class; which script is meant is
    // told by scriptClass alone.
    int classID;
    // Null for engine components.
    ScriptingClassPtr scriptClass;
};
typedef DynamicArray<ComponentToAdd> ComponentToAddList;

const char* ClassName(int classID)
{
    return ClassNameForId(classID).c_str();
}

// Callers that do not want a reason pass null. The message is still formatted before the call, so
// places where building it takes more work test errorText themselves. Any earlier text is
// replaced, not extended.
void SetError(EngineString* errorText, const EngineString& message)
{
    if (errorText != nullptr)
        *errorText = message;
}

// Index of the first component derived from any class of the list, or -1. Reads the entries'
// classes, so nothing is resolved or loaded.
int FindComponentDerivedFromAny(const GameObject& gameObject, const ComponentClassList& classes)
{
    // The index, not a plain yes or no, is returned so that the caller can name the existing
    // component in its message.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const int classID = gameObject.GetComponentClassIdAtIndex(i);
        for (int other : classes)
        {
            if (IsDerivedFrom(classID, other))
                return i;
        }
    }
    return -1;
}

bool HasComponentDerivedFrom(const GameObject& gameObject, int classID)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (IsDerivedFrom(gameObject.GetComponentClassIdAtIndex(i), classID))
            return true;
    }
    return false;
}

// The counterpart of HasComponentDerivedFrom for components that are accepted but not created yet.
// Both have to be asked to know whether a requirement is met.
bool PendingHasDerivedFrom(const ComponentToAddList& pending, int classID)
{
    for (const ComponentToAdd& entry : pending)
    {
        if (IsDerivedFrom(entry.classID, classID))
            return true;
    }
    return false;
}

// The managed class that a pending entry or an existing component stands for.
ScriptingClassPtr ManagedClassOfEntry(const ComponentToAdd& entry)
{
    return entry.scriptClass != nullptr ? entry.scriptClass : ScriptHooks::GetClassForClassId(entry.classID);
}

ScriptingClassPtr ManagedClassOfComponentAt(const GameObject& gameObject, int index)
{
    const int classID = gameObject.GetComponentClassIdAtIndex(index);
    // An engine component's class ID is enough to find its managed class. Script components all
    // share one ID, so the component has to be resolved and asked; the result is null when it
    // cannot be resolved.
    if (!IsDerivedFrom(classID, kClassID_TalvexBehaviour))
        return ScriptHooks::GetClassForClassId(classID);
    Component* component = gameObject.GetComponentAtIndex(index);
    return component != nullptr ? ScriptHooks::GetBehaviourClass(*component) : nullptr;
}

EngineString ScriptStatusMessage(Object& script, int status)
{
    const char* name = script.GetName();
    // The order of the tests sets which reason wins. A file name mismatch comes before the editor
    // script test, and that test comes before all other codes: an editor script with status -1 is
    // reported as an editor script, not as still compiling. A status without a test of its own
    // gets the last message.
    if (status == -3)
        return FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name);
    if (ScriptHooks::IsEditorScript(&script))
        return FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", name);
    if (status == -5)
        return FormatString("Can't add script behaviour %s. The script can't be an interface!", name);
    if (status == -4)
        return FormatString("Can't add script behaviour %s. The script class can't be abstract!", name);
    if (status == -1)
        return FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name);
    if (status == -6)
        return FormatString("Can't add script behaviour %s. Generic TalvexBehaviours are not supported!", name);
    return FormatString("Can't add script behaviour %s. The script needs to derive from TalvexBehaviour!", name);
}

// An abstract requirement cannot be met automatically, because several concrete classes may fit
// and the choice is the user's. The add is refused and the message lists the candidates: two of
// them read "'A' or 'B'". A class ID without a record passes.
bool CheckRequiredComponentConcrete(GameObject& gameObject, int classID, EngineString* errorText)
{
    const ClassRecord* record = ClassRecordForId(classID);
    if (record == nullptr || !record->isAbstract)
        return true;
    if (errorText != nullptr)
    {
        std::vector<int> concrete;
        CollectDerivedClasses(classID, &concrete, true);
        EngineString list;
        for (size_t i = 0; i < concrete.size(); ++i)
        {
            if (i > 0)
                list += " or ";
            list += FormatString("'%s'", ClassName(concrete[i]));
        }
        *errorText = FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                                  list.c_str(), gameObject.GetName());
    }
    return false;
}

// Declared ahead because the two collecting functions call each other: a script can require
// components, and those can be scripts with requirements of their own.
bool CollectComponentsToAdd(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, ComponentToAddList& creation,
                            ComponentToAddList& pending, EngineString* errorText);

// The script side of collecting a TalvexBehaviour: its script's status, the single-instance
// attribute and the components its attributes require.
bool CollectScriptComponent(GameObject& gameObject, ScriptingClassPtr scriptClass, ComponentToAddList& creation,
                            ComponentToAddList& pending, EngineString* errorText)
{
    Object* script = ScriptHooks::FindScriptByClass(scriptClass);
    // Without a script object there is no status to check, and the collection goes on with the
    // class alone; the message further down then takes the name from the class.
    if (script != nullptr)
    {
        const int status = ScriptHooks::GetScriptStatus(script);
        if (status != 0)
        {
            if (errorText != nullptr)
                *errorText = ScriptStatusMessage(*script, status);
            return false;
        }
    }

    // The result may be a base class of the script. If Base carries the attribute and A and B
    // derive from it, a game object with an A refuses a B, because A is also a Base. The message
    // then names both A and Base; when the existing component is exactly the Base, the shorter
    // text is used.
    ScriptingClassPtr singleInstanceBase = ScriptHooks::GetParentTypeDisallowingMultipleInclusion(scriptClass);
    if (singleInstanceBase != nullptr)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            // Only script components can derive from a script class, so the others are dropped by
            // class ID before anything is resolved.
            if (!IsDerivedFrom(gameObject.GetComponentClassIdAtIndex(i), kClassID_TalvexBehaviour))
                continue;
            ScriptingClassPtr existing = ManagedClassOfComponentAt(gameObject, i);
            if (existing == nullptr || !ScriptHooks::IsSubclassOf(existing, singleInstanceBase))
                continue;
            if (errorText != nullptr)
            {
                const char* scriptName = script != nullptr ? ScriptHooks::GetScriptClassName(script) : ScriptHooks::ClassName(scriptClass);
                if (existing == singleInstanceBase)
                    *errorText = FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!", scriptName,
                                              gameObject.GetName(), ScriptHooks::ClassName(existing));
                else
                    *errorText = FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component",
                                              scriptName, gameObject.GetName(), ScriptHooks::ClassName(existing),
                                              ScriptHooks::ClassName(singleInstanceBase));
            }
            return false;
        }
    }

    std::vector<ScriptingClassPtr> requiredTypes;
    ScriptHooks::GetRequiredComponents(scriptClass, requiredTypes);
    for (ScriptingClassPtr required : requiredTypes)
    {
        if (required == nullptr)
            continue;
        // Accepted entries are searched before existing components. The component being collected
        // is already among them, so two scripts that require each other do not recurse forever.
        bool provided = false;
        for (const ComponentToAdd& entry : pending)
        {
            if (ScriptHooks::IsSubclassOf(ManagedClassOfEntry(entry), required))
            {
                provided = true;
                break;
            }
        }
        for (int i = 0; !provided && i < gameObject.GetComponentCount(); ++i)
            provided = ScriptHooks::IsSubclassOf(ManagedClassOfComponentAt(gameObject, i), required);
        if (provided)
            continue;

        // An engine class is tried first, and only for the engine namespace, compared without
        // regard to case. If that gives no component class, the required type is looked up as a
        // script.
        int classToAdd = -1;
        ScriptingClassPtr scriptToAdd = nullptr;
        if (StrICmp(ScriptHooks::ClassNamespace(required), "KyrelEngine") == 0)
        {
            const int engineClass = ClassIdForName(ScriptHooks::ClassName(required));
            if (engineClass >= 0 && IsDerivedFrom(engineClass, Component::kClassID))
                classToAdd = engineClass;
        }
        if (classToAdd < 0)
        {
            Object* requiredScript = ScriptHooks::FindScriptByClass(required);
            // A required type that is neither an engine component nor a known script is passed
            // over, and the add goes on without it.
            if (requiredScript == nullptr)
                continue;
            classToAdd = kClassID_TalvexBehaviour;
            scriptToAdd = ScriptHooks::GetScriptClass(requiredScript);
        }
        // Tested here, before recursing, so that the message can offer concrete classes instead of
        // just calling the required one abstract.
        if (!CheckRequiredComponentConcrete(gameObject, classToAdd, errorText))
            return false;
        if (!CollectComponentsToAdd(gameObject, classToAdd, scriptToAdd, creation, pending, errorText))
            return false;
    }
    return true;
}

// Checks the rules for one component and gathers it and its missing requirements: pending in
// the order accepted, creation in dependency order. The first refusal ends the collection.
bool CollectComponentsToAdd(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, ComponentToAddList& creation,
                            ComponentToAddList& pending, EngineString* errorText)
{
    if (!IsDerivedFrom(classID, Component::kClassID))
    {
        SetError(errorText, FormatString("Can't add component because '%s' is not derived from Component.", ClassName(classID)));
        return false;
    }

    const ComponentClassList& conflicts = GetConflictingComponentClasses(classID);
    // Components already on the game object are checked first, and the message names the one in
    // the way. The loop after it checks the entries accepted in this same add, where the message
    // names the class from the rule, which may be a base of the entry's class.
    const int conflicting = FindComponentDerivedFromAny(gameObject, conflicts);
    if (conflicting >= 0)
    {
        SetError(errorText, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                         ClassName(classID), gameObject.GetName(),
                                         ClassName(gameObject.GetComponentClassIdAtIndex(conflicting))));
        return false;
    }
    for (const ComponentToAdd& entry : pending)
    {
        for (int other : conflicts)
        {
            if (!IsDerivedFrom(entry.classID, other))
                continue;
            SetError(errorText, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                             ClassName(classID), gameObject.GetName(), ClassName(other)));
            return false;
        }
    }

    // CanAddComponent tests conflicts too, but those were ruled out above, so a refusal at this
    // point means a duplicate of a class that allows only one.
    if (!CanAddComponent(gameObject, classID))
    {
        SetError(errorText, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                                         ClassName(classID), gameObject.GetName()));
        return false;
    }
    // Both conditions are needed: the flag alone does not block a game object that is not
    // persistent.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagGeneratedPrefab) != 0)
    {
        SetError(errorText, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an import post-processor.",
                                         ClassName(classID), gameObject.GetName()));
        return false;
    }
    const ClassRecord* record = ClassRecordForId(classID);
    if (record != nullptr && record->isAbstract)
    {
        SetError(errorText, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                         ClassName(classID), ClassName(classID)));
        return false;
    }

    // Must come before the requirements are followed. The entry makes later checks see this
    // component as provided, which ends circular requirements and lets conflicts between two new
    // components be found.
    pending.push_back(ComponentToAdd{classID, scriptClass});

    // The tables are not changed while collecting, so the list stays valid across recursion.
    const ComponentClassList& required = GetRequiredComponentClasses(classID);
    for (int requiredID : required)
    {
        // A component of a derived class meets the requirement too, whether it exists already or
        // is waiting in the pending list.
        if (HasComponentDerivedFrom(gameObject, requiredID) || PendingHasDerivedFrom(pending, requiredID))
            continue;
        if (!CheckRequiredComponentConcrete(gameObject, requiredID, errorText))
            return false;
        // Table rules name engine classes only by ID, so there is no script class to pass on.
        if (!CollectComponentsToAdd(gameObject, requiredID, nullptr, creation, pending, errorText))
            return false;
    }

    // Comes after the table rules, so components required by the native class are gathered ahead
    // of those required by the script's attributes.
    if (classID == kClassID_TalvexBehaviour && !CollectScriptComponent(gameObject, scriptClass, creation, pending, errorText))
        return false;

    // Added after all requirements, which gives the creation order. For a FlareLayer on an empty
    // game object, pending becomes FlareLayer, Camera, Transform, while creation becomes
    // Transform, Camera, FlareLayer.
    creation.push_back(ComponentToAdd{classID, scriptClass});
    return true;
}

// Name and hide flags are set before AwakeAfterLoad, and activation comes last, so both steps meet
// a game object that is already set up. With setHideFlags false the hideFlags value is ignored.
GameObject* NewGameObject(const char* name, bool activate, int hideFlags, bool setHideFlags)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->ResetFields();
    gameObject->SetName(name != nullptr ? name : "");
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    if (activate)
        gameObject->Activate();
    return gameObject;
}
} // namespace

// ---- Rule queries --------------------------------------------------------------------------------

const ComponentClassList& GetRequiredComponentClasses(int classID)
{
    // The reference points into the tables and is not a copy. An ID outside the range gives an
    // empty list, which callers can loop over without a special case.
    ComponentRuleTables& rules = GetRules();
    return IsValidClassId(classID) ? rules.required[classID] : EmptyClassList();
}

const ComponentClassList& GetConflictingComponentClasses(int classID)
{
    ComponentRuleTables& rules = GetRules();
    return IsValidClassId(classID) ? rules.conflicts[classID] : EmptyClassList();
}

bool AllowsMultipleComponents(int classID)
{
    ComponentRuleTables& rules = GetRules();
    // An invalid class ID gives false, and the range test has to come first to keep the index
    // inside the array.
    return IsValidClassId(classID) && rules.multipleAllowed[classID];
}

bool CanAddComponent(GameObject& gameObject, int classID)
{
    // An existing component of a derived class counts as a duplicate, but one of a base class does
    // not. The multiple flag is read for the class being added, not for the existing one.
    if (HasComponentDerivedFrom(gameObject, classID) && !AllowsMultipleComponents(classID))
        return false;
    return FindComponentDerivedFromAny(gameObject, GetConflictingComponentClasses(classID)) < 0;
}

// ---- Adding ------------------------------------------------------------------------------------

Component* AddComponentToGameObject(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* errorText)
{
    // The two lists live only for this call, hence the temporary allocator. If the collection is
    // refused, the game object has not been changed.
    ComponentToAddList creation(kMemTempAlloc);
    ComponentToAddList pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, classID, scriptClass, creation, pending, errorText))
        return nullptr;

    // A creation that fails leaves the earlier ones in place; the rest are still made.
    Component* created = nullptr;
    EngineString creationError;
    for (const ComponentToAdd& entry : creation)
    {
        // Cleared for each entry because the texts are appended to errorText; otherwise an earlier
        // failure would be repeated after every later one.
        creationError.clear();
        created = CreateComponentOfClass(gameObject, entry.classID, entry.scriptClass, errorText != nullptr ? &creationError : nullptr);
        if (errorText != nullptr)
            *errorText += creationError;
    }
    // The requested component is last in the creation order, so this is its result: null when it
    // failed, even if its requirements were made, and not null when only a requirement failed.
    return created;
}

Component* AddComponentByClassName(GameObject& gameObject, const char* className, EngineString* errorText)
{
    const char* name = className != nullptr ? className : "";
    static const char kEnginePrefix[] = "KyrelEngine.";
    // sizeof counts the terminating zero, hence the - 1: the array holds 13 characters and 12 are
    // compared and skipped, so "KyrelEngine.Camera" becomes "Camera". The comparison is
    // case-sensitive.
    if (std::strncmp(name, kEnginePrefix, sizeof(kEnginePrefix) - 1) == 0)
        name += sizeof(kEnginePrefix) - 1;

    // Engine classes come before scripts, so a script with the same name as an engine component is
    // not reached by this path. The ID is kept because it picks the message at the end.
    const int classID = ClassIdForName(name);
    if (classID >= 0 && IsDerivedFrom(classID, Component::kClassID))
        return AddComponentToGameObject(gameObject, classID, nullptr, errorText);

    Object* script = ScriptHooks::FindScriptByClassName(name);
    if (script != nullptr)
    {
        // A script without a usable compiled class would become a script component with no
        // script: refuse it with the reason its status gives.
        const int status = ScriptHooks::GetScriptStatus(script);
        ScriptingClassPtr scriptClass = ScriptHooks::GetScriptClass(script);
        if (status != 0 || scriptClass == nullptr)
        {
            // Status 0 with no compiled class has no reason of its own and is reported as -1, not
            // yet compiled.
            SetError(errorText, ScriptStatusMessage(*script, status != 0 ? status : -1));
            return nullptr;
        }
        return AddComponentToGameObject(gameObject, kClassID_TalvexBehaviour, scriptClass, errorText);
    }

    // Neither a component class nor a script was found. A negative ID means the name is unknown;
    // otherwise it names an engine class that is not a component.
    if (classID < 0)
        SetError(errorText, FormatString("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(errorText, FormatString("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

// The list must end with a null pointer, since nothing else marks its end; a null firstName means
// an empty list. A name that fails is reported and the following ones are still added. The caller
// owns the va_list and must call va_end on it.
void AddComponentsByNamesV(GameObject& gameObject, const char* firstName, va_list names)
{
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        EngineString error;
        if (AddComponentByClassName(gameObject, name, &error) == nullptr)
            ReportMessage(error.c_str(), 0, "", __LINE__, kLogModeError, gameObject.GetInstanceID());
    }
}

void AddComponentsByNames(GameObject& gameObject, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNamesV(gameObject, firstName, names);
    va_end(names);
}

// Does the actual creation: attach, bind the script, set defaults, wake. Requirements and
// conflicts must have been checked by the caller. A null result does not always come with an error
// text, because a component that disappears on the way gives none.
Component* CreateComponentOfClass(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* errorText)
{
    // Only a request for a plain Transform is stopped here. A RectTransform is let through and
    // sorted out with an existing transform further down.
    if (classID == kClassID_Transform && gameObject.FindComponentExact(kClassID_Transform) != nullptr)
    {
        SetError(errorText, FormatString("Can't add a %s component because one is already added.", "Transform"));
        return nullptr;
    }
    // The rules are not consulted here, but a non-component must never be attached.
    if (!IsDerivedFrom(classID, Component::kClassID))
    {
        SetError(errorText, FormatString("Can't add component because '%s' is not derived from Component.", ClassName(classID)));
        return nullptr;
    }
    Object* object = CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        SetError(errorText, FormatString("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return nullptr;
    }

    Component* component = static_cast<Component*>(object);
    // Taken while the pointer is certainly valid. After code that may destroy the component, only
    // the ID can be used to find out whether it still exists.
    const int instanceID = component->GetInstanceID();
    component->ResetFields();
    gameObject.AttachComponent(*component);

    // The component is attached before its script is bound, and the script is bound before the
    // defaults are set, so ResetWithDefaults runs on a component that already has its script
    // class.
    if (IsDerivedFrom(classID, kClassID_TalvexBehaviour))
        ScriptHooks::SetBehaviourScript(*component, ScriptHooks::FindScriptByClass(scriptClass), scriptClass);
    // Awake and script code may destroy what was just attached.
    if (FindObjectById(instanceID) != component)
        return nullptr;

    component->ResetFields();
    component->ResetWithDefaults();
    if (classID == kClassID_Transform || classID == kClassID_RectTransform)
    {
        // A game object keeps a single transform, so a new one of either kind has to be reconciled
        // with the old one before it is woken.
        gameObject.EnsureUniqueTransform(true);
        // Merged into a transform of the other kind, which kept its place.
        if (FindObjectById(instanceID) != component)
            return nullptr;
    }
    // Last on purpose: the component is woken with its owner, script and defaults in place, and a
    // transform only after the merge.
    component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return component;
}

// The component names must end with a null pointer. The game object is active before the first
// component is added, and its hide flags are left as creation gave them. A component that fails is
// reported, and the game object is returned without it.
GameObject* CreateGameObjectWithComponents(const char* name, const char* firstComponent, ...)
{
    GameObject* gameObject = NewGameObject(name, true, 0, false);
    if (gameObject == nullptr)
        return nullptr;
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNamesV(*gameObject, firstComponent, names);
    va_end(names);
    return gameObject;
}

// With activate false the components are added to a game object that has not been activated, and
// the caller has to activate it later. The hide flags are set even when they are 0.
GameObject* CreateGameObjectWithComponents(const char* name, bool activate, int hideFlags, const char* firstComponent, ...)
{
    GameObject* gameObject = NewGameObject(name, activate, hideFlags, true);
    if (gameObject == nullptr)
        return nullptr;
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNamesV(*gameObject, firstComponent, names);
    va_end(names);
    return gameObject;
}

// ---- For scripts ---------------------------------------------------------------------------------

GameObject* CreateGameObjectFromScript(const char* name)
{
    // Only null gets the default name; an empty string from the script is kept. The closing
    // nullptr ends the component list.
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

// A failure is reported as a log message tied to the game object, and the script gets null instead
// of an exception from here.
ScriptingObjectPtr AddComponentByNameFromScript(GameObject& gameObject, const char* className)
{
    const int instanceID = gameObject.GetInstanceID();
    EngineString error;
    Component* component = AddComponentByClassName(gameObject, className, &error);
    if (component == nullptr)
    {
        ReportMessage(error.c_str(), 0, "", __LINE__, kLogModeLog, instanceID);
        return nullptr;
    }
    return ScriptHooks::ObjectToScriptingObject(component);
}

ScriptingObjectPtr AddComponentWithTypeFromScript(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = ScriptHooks::ClassFromSystemType(systemType);
    // A type without a managed class gives null with no message.
    if (klass == nullptr)
        return nullptr;

    const int instanceID = gameObject.GetInstanceID();
    EngineString error;
    Component* component = nullptr;
    ScriptingClassPtr behaviourClass = ScriptHooks::GetTalvexBehaviourClass();
    // Without the script base class no type can be recognised as a script, and every type takes
    // the engine branch.
    if (behaviourClass != nullptr && ScriptHooks::IsSubclassOf(klass, behaviourClass))
    {
        // Collection and creation both look the script up by its class, so one is made first for a
        // class that has none.
        if (ScriptHooks::FindScriptByClass(klass) == nullptr)
            ScriptHooks::CreateScriptForClass(klass);
        component = AddComponentToGameObject(gameObject, kClassID_TalvexBehaviour, klass, &error);
    }
    else
    {
        // Engine types are found by class name alone. A type that is not a component is refused by
        // the first check of the collection, which supplies the message.
        component = AddComponentToGameObject(gameObject, ClassIdForName(ScriptHooks::ClassName(klass)), nullptr, &error);
    }

    if (component == nullptr)
    {
        // The add may have run script code that destroyed the game object.
        const int reportID = FindObjectById(instanceID) != nullptr ? instanceID : 0;
        // An ID of 0 stands in for a game object that is gone, so the message is not tied to a
        // destroyed one.
        ReportMessage(error.c_str(), 0, "", __LINE__, kLogModeLog, reportID);
        return nullptr;
    }
    return ScriptHooks::ObjectToScriptingObject(component);
}
