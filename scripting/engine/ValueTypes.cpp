// The value types the engine passes to scripts as they lie in memory.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
// Holds just the mask bits. The int conversions and GetMask are added to this class in
// TimeRandomPrefs.cpp.
TALVEX_VALUE_TYPE_CLASS(LayerMask, KYREL_ENGINE_IMAGE, "KyrelEngine", "LayerMask", kValueClass) { TALVEX_FIELD(m_Mask, kHiddenField); }
// As these types are passed as they lie in memory, a field added, removed or retyped in the struct
// has to be followed here and on the engine's side.
TALVEX_VALUE_TYPE_CLASS(RenderBuffer, KYREL_ENGINE_IMAGE, "KyrelEngine", "RenderBuffer", kValueClass)
{
    // The render texture is named by instance ID and not by an object reference.
    TALVEX_FIELD(m_RenderTextureInstanceID, kHiddenField);
    TALVEX_FIELD(m_BufferPtr, kHiddenField);
}
// One point of a curve, with a separate tangent for each side, so the slope may break at the key.
TALVEX_VALUE_TYPE_CLASS(Keyframe, KYREL_ENGINE_IMAGE, "KyrelEngine", "Keyframe", kValueClass)
{
    TALVEX_FIELD(m_Time, kHiddenField); TALVEX_FIELD(m_Value, kHiddenField); TALVEX_FIELD(m_InTangent, kHiddenField); TALVEX_FIELD(m_OutTangent, kHiddenField);
}
// All fields are marked hidden, so scripts do not get at the stored layout directly.
TALVEX_VALUE_TYPE_CLASS(RaycastHit, KYREL_ENGINE_IMAGE, "KyrelEngine", "RaycastHit", kValueClass)
{
    TALVEX_FIELD(m_Point, kHiddenField); TALVEX_FIELD(m_Normal, kHiddenField); TALVEX_FIELD(m_FaceID, kHiddenField);
    TALVEX_FIELD(m_Distance, kHiddenField); TALVEX_FIELD(m_UV, kHiddenField); TALVEX_FIELD(m_Collider, kHiddenField);
}
// Not laid out like RaycastHit: it adds a centroid and a fraction, and has no face ID or UV. The
// two cannot stand in for each other.
TALVEX_VALUE_TYPE_CLASS(RaycastHit2D, KYREL_ENGINE_IMAGE, "KyrelEngine", "RaycastHit2D", kValueClass)
{
    TALVEX_FIELD(m_Centroid, kHiddenField); TALVEX_FIELD(m_Point, kHiddenField); TALVEX_FIELD(m_Normal, kHiddenField);
    TALVEX_FIELD(m_Distance, kHiddenField); TALVEX_FIELD(m_Fraction, kHiddenField); TALVEX_FIELD(m_Collider, kHiddenField);
}
// Both colliders are kept as instance IDs, which must be resolved to objects before use.
TALVEX_VALUE_TYPE_CLASS(ContactPoint, KYREL_ENGINE_IMAGE, "KyrelEngine", "ContactPoint", kValueClass)
{
    TALVEX_FIELD(m_Point, kHiddenField); TALVEX_FIELD(m_Normal, kHiddenField);
    TALVEX_FIELD(m_ThisColliderInstanceID, kHiddenField); TALVEX_FIELD(m_OtherColliderInstanceID, kHiddenField);
}
// Unlike ContactPoint, its collider fields are not named as instance IDs, so code for one does not
// carry over to the other.
TALVEX_VALUE_TYPE_CLASS(ContactPoint2D, KYREL_ENGINE_IMAGE, "KyrelEngine", "ContactPoint2D", kValueClass)
{
    TALVEX_FIELD(m_Point, kHiddenField); TALVEX_FIELD(m_Normal, kHiddenField); TALVEX_FIELD(m_Collider, kHiddenField); TALVEX_FIELD(m_OtherCollider, kHiddenField);
}
// Every field is public, so these names are what scripts compile against and renaming one breaks
// them.
TALVEX_VALUE_TYPE_CLASS(CharacterInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "CharacterInfo", kValueClass)
{
    TALVEX_FIELD(index, kPublicField); TALVEX_FIELD(uv, kPublicField); TALVEX_FIELD(vert, kPublicField); TALVEX_FIELD(width, kPublicField);
    TALVEX_FIELD(size, kPublicField); TALVEX_FIELD(style, kPublicField); TALVEX_FIELD(flipped, kPublicField);
}
// Hidden fields again; a state carries both a name and a path, besides its tag.
TALVEX_VALUE_TYPE_CLASS(AnimatorStateInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimatorStateInfo", kValueClass)
{
    TALVEX_FIELD(m_Name, kHiddenField); TALVEX_FIELD(m_Path, kHiddenField); TALVEX_FIELD(m_NormalizedTime, kHiddenField);
    TALVEX_FIELD(m_Length, kHiddenField); TALVEX_FIELD(m_Tag, kHiddenField); TALVEX_FIELD(m_Loop, kHiddenField);
}
// Has a user name where AnimatorStateInfo has a path, and no length, tag or loop field.
TALVEX_VALUE_TYPE_CLASS(AnimatorTransitionInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimatorTransitionInfo", kValueClass)
{
    TALVEX_FIELD(m_Name, kHiddenField); TALVEX_FIELD(m_UserName, kHiddenField); TALVEX_FIELD(m_NormalizedTime, kHiddenField);
}
// The clip is held by instance ID, next to the weight it plays with.
TALVEX_VALUE_TYPE_CLASS(AnimationInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationInfo", kValueClass) { TALVEX_FIELD(m_ClipInstanceID, kHiddenField); TALVEX_FIELD(m_Weight, kHiddenField); }
// Fully public: scripts fill in the bone's name and pose themselves.
TALVEX_VALUE_TYPE_CLASS(SkeletonBone, KYREL_ENGINE_IMAGE, "KyrelEngine", "SkeletonBone", kValueClass)
{
    TALVEX_FIELD(name, kPublicField); TALVEX_FIELD(position, kPublicField); TALVEX_FIELD(rotation, kPublicField);
    TALVEX_FIELD(scale, kPublicField); TALVEX_FIELD(transformModified, kPublicField);
}
// m_UseDefaultValues sits beside the limits themselves, so a reader has to look at it before
// relying on the minimum, maximum and centre.
TALVEX_VALUE_TYPE_CLASS(HumanLimit, KYREL_ENGINE_IMAGE, "KyrelEngine", "HumanLimit", kValueClass)
{
    TALVEX_FIELD(m_Min, kHiddenField); TALVEX_FIELD(m_Max, kHiddenField); TALVEX_FIELD(m_Center, kHiddenField);
    TALVEX_FIELD(m_AxisLength, kHiddenField); TALVEX_FIELD(m_UseDefaultValues, kHiddenField);
}
// Only limit is public; the two names are hidden.
TALVEX_VALUE_TYPE_CLASS(HumanBone, KYREL_ENGINE_IMAGE, "KyrelEngine", "HumanBone", kValueClass)
{
    TALVEX_FIELD(m_BoneName, kHiddenField); TALVEX_FIELD(m_HumanName, kHiddenField); TALVEX_FIELD(limit, kPublicField);
}
// UIVertex: scripting/engine/Canvas.cpp, with its defaults.
TALVEX_VALUE_TYPE_CLASS(UICharInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "UICharInfo", kValueClass) { TALVEX_FIELD(cursorPos, kPublicField); TALVEX_FIELD(charWidth, kPublicField); }
// Stores where a line starts but not where it ends, so the end has to come from the next line's
// start or the end of the text.
TALVEX_VALUE_TYPE_CLASS(UILineInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "UILineInfo", kValueClass) { TALVEX_FIELD(startCharIdx, kPublicField); TALVEX_FIELD(height, kPublicField); }
// Public except for temporaryDistance, which is kept from scripts but still takes up its place in
// the struct.
TALVEX_VALUE_TYPE_CLASS(TreeInstance, KYREL_ENGINE_IMAGE, "KyrelEngine", "TreeInstance", kValueClass)
{
    TALVEX_FIELD(position, kPublicField); TALVEX_FIELD(widthScale, kPublicField); TALVEX_FIELD(heightScale, kPublicField); TALVEX_FIELD(color, kPublicField);
    TALVEX_FIELD(lightmapColor, kPublicField); TALVEX_FIELD(index, kPublicField); TALVEX_FIELD(temporaryDistance, kHiddenField);
}
TALVEX_VALUE_TYPE_CLASS(CacheIndex, KYREL_ENGINE_IMAGE, "KyrelEngine", "CacheIndex", kValueClass) { TALVEX_FIELD(name, kPublicField); TALVEX_FIELD(bytesUsed, kPublicField); TALVEX_FIELD(expires, kPublicField); }
// The flag alone decides what is hidden: this index is, although the index of CharacterInfo and of
// TreeInstance is public.
TALVEX_VALUE_TYPE_CLASS(NetworkPlayer, KYREL_ENGINE_IMAGE, "KyrelEngine", "NetworkPlayer", kValueClass) { TALVEX_FIELD(index, kHiddenField); }
TALVEX_VALUE_TYPE_CLASS(NetworkViewID, KYREL_ENGINE_IMAGE, "KyrelEngine", "NetworkViewID", kValueClass) { TALVEX_FIELD(a, kHiddenField); TALVEX_FIELD(b, kHiddenField); TALVEX_FIELD(c, kHiddenField); }
// Ties a message to its time, its sender and the view it concerns.
TALVEX_VALUE_TYPE_CLASS(NetworkMessageInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "NetworkMessageInfo", kValueClass)
{
    TALVEX_FIELD(m_TimeStamp, kHiddenField); TALVEX_FIELD(m_Sender, kHiddenField); TALVEX_FIELD(m_ViewID, kHiddenField);
}
// Both fields are hidden, and m_Flags packs the device's properties into one value.
TALVEX_VALUE_TYPE_CLASS(WebCamDevice, KYREL_ENGINE_IMAGE, "KyrelEngine", "WebCamDevice", kValueClass) { TALVEX_FIELD(m_Name, kHiddenField); TALVEX_FIELD(m_Flags, kHiddenField); }
} // namespace KyrelEngine
