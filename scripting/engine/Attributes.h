#pragma once
// The attributes whose values scripts and the engine read, beside the ones declared in
// KyrelEngine.h, and the helper the engine asks about a script class.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
struct ExcludeFromDocsAttribute : TalvexAttributeObject { TALVEX_OBJECT(ExcludeFromDocsAttribute); };
struct DefaultValueAttribute : TalvexAttributeObject { TalvexObject* DefaultValue; TALVEX_MEMBERS_DefaultValueAttribute TALVEX_OBJECT(DefaultValueAttribute); };
enum TypeInferenceRules : int32_t
{
    TypeReferencedByFirstArgument = 0,
    TypeReferencedBySecondArgument,
    ArrayOfTypeReferencedByFirstArgument,
    TypeOfFirstArgument,
};
TALVEX_DECLARE_ENUM(TypeInferenceRules);
struct TypeInferenceRuleAttribute : TalvexAttributeObject { TalvexString* _rule; TALVEX_OBJECT(TypeInferenceRuleAttribute); };

TalvexObject* DefaultValueAttribute_get_Value(DefaultValueAttribute* self);
bool DefaultValueAttribute_Equals(DefaultValueAttribute* self, TalvexObject* other);
int32_t DefaultValueAttribute_GetHashCode(DefaultValueAttribute* self);
TalvexString* TypeInferenceRuleAttribute_ToString(TypeInferenceRuleAttribute* self);

// The class (as a System.Type) nearest TalvexBehaviour that carries DisallowMultipleComponent, or null.
TalvexObject* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TalvexObject* type);
// The required component types, or null when the class requires none.
TalvexArrayOf<TalvexObject*>* AttributeHelperEngine_GetRequiredComponents(TalvexObject* type);
bool AttributeHelperEngine_CheckIsEditorScript(TalvexObject* type);
} // namespace KyrelEngine
