// The attributes the script-field serializer and the script classes test, and the helper the
// engine asks about script classes.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
// Script classes are never editor scripts in a player.
bool AttributeHelperEngine_CheckIsEditorScript(TalvexObject*)
{
    return false;
}
// Required-component and single-instance attributes are read when script behaviours come.
TalvexObject* AttributeHelperEngine_GetRequiredComponents(TalvexObject*)
{
    return nullptr;
}
TalvexObject* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TalvexObject*)
{
    return nullptr;
}
} // namespace

TALVEX_CLASS(SerializeField, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SerializeField", kSealedClass) {}
TALVEX_CLASS(HideInInspector, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "HideInInspector", kSealedClass) {}
TALVEX_CLASS(SerializePrivateVariables, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SerializePrivateVariables", kSealedClass) {}
TALVEX_CLASS(FormerlySerializedAsAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Serialization", "FormerlySerializedAsAttribute", kSealedClass)
{
    TALVEX_FIELD(m_oldName, kTalvexFieldPrivate);
}
TALVEX_CLASS(RPC, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RPC", kSealedClass) {}
TALVEX_CLASS(ImageEffectOpaque, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ImageEffectOpaque", kSealedClass) {}
TALVEX_CLASS(ImageEffectTransformsToLDR, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ImageEffectTransformsToLDR", kSealedClass) {}
TALVEX_INTERFACE_CLASS(ISerializationCallbackReceiver, KYREL_ENGINE_IMAGE, "KyrelEngine", "ISerializationCallbackReceiver", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("OnBeforeSerialize", void(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("OnAfterDeserialize", void(), kTalvexMethodPublic);
}
TALVEX_CLASS(AttributeHelperEngine, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AttributeHelperEngine", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("CheckIsEditorScript", AttributeHelperEngine_CheckIsEditorScript, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetRequiredComponents", AttributeHelperEngine_GetRequiredComponents, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetParentTypeDisallowingMultipleInclusion", AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
