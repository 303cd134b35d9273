// The value types the engine passes to scripts as they lie in memory.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
const uint32_t kValue = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;
const uint32_t kField = kTalvexFieldPublic;
const uint32_t kHidden = kTalvexFieldPrivate;
} // namespace

TALVEX_VALUE_TYPE_CLASS(Vector2, KYREL_ENGINE_IMAGE, "KyrelEngine", "Vector2", kValue) { TALVEX_FIELD(x, kField); TALVEX_FIELD(y, kField); }
TALVEX_VALUE_TYPE_CLASS(Vector3, KYREL_ENGINE_IMAGE, "KyrelEngine", "Vector3", kValue) { TALVEX_FIELD(x, kField); TALVEX_FIELD(y, kField); TALVEX_FIELD(z, kField); }
TALVEX_VALUE_TYPE_CLASS(Vector4, KYREL_ENGINE_IMAGE, "KyrelEngine", "Vector4", kValue) { TALVEX_FIELD(x, kField); TALVEX_FIELD(y, kField); TALVEX_FIELD(z, kField); TALVEX_FIELD(w, kField); }
TALVEX_VALUE_TYPE_CLASS(Quaternion, KYREL_ENGINE_IMAGE, "KyrelEngine", "Quaternion", kValue) { TALVEX_FIELD(x, kField); TALVEX_FIELD(y, kField); TALVEX_FIELD(z, kField); TALVEX_FIELD(w, kField); }
TALVEX_VALUE_TYPE_CLASS(Matrix4x4, KYREL_ENGINE_IMAGE, "KyrelEngine", "Matrix4x4", kValue)
{
    TALVEX_FIELD(m00, kField); TALVEX_FIELD(m10, kField); TALVEX_FIELD(m20, kField); TALVEX_FIELD(m30, kField);
    TALVEX_FIELD(m01, kField); TALVEX_FIELD(m11, kField); TALVEX_FIELD(m21, kField); TALVEX_FIELD(m31, kField);
    TALVEX_FIELD(m02, kField); TALVEX_FIELD(m12, kField); TALVEX_FIELD(m22, kField); TALVEX_FIELD(m32, kField);
    TALVEX_FIELD(m03, kField); TALVEX_FIELD(m13, kField); TALVEX_FIELD(m23, kField); TALVEX_FIELD(m33, kField);
}
TALVEX_VALUE_TYPE_CLASS(Bounds, KYREL_ENGINE_IMAGE, "KyrelEngine", "Bounds", kValue) { TALVEX_FIELD(m_Center, kHidden); TALVEX_FIELD(m_Extents, kHidden); }
TALVEX_VALUE_TYPE_CLASS(Rect, KYREL_ENGINE_IMAGE, "KyrelEngine", "Rect", kValue)
{
    TALVEX_FIELD(m_XMin, kHidden); TALVEX_FIELD(m_YMin, kHidden); TALVEX_FIELD(m_Width, kHidden); TALVEX_FIELD(m_Height, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(Color, KYREL_ENGINE_IMAGE, "KyrelEngine", "Color", kValue) { TALVEX_FIELD(r, kField); TALVEX_FIELD(g, kField); TALVEX_FIELD(b, kField); TALVEX_FIELD(a, kField); }
TALVEX_VALUE_TYPE_CLASS(Color32, KYREL_ENGINE_IMAGE, "KyrelEngine", "Color32", kValue) { TALVEX_FIELD(r, kField); TALVEX_FIELD(g, kField); TALVEX_FIELD(b, kField); TALVEX_FIELD(a, kField); }
TALVEX_VALUE_TYPE_CLASS(Resolution, KYREL_ENGINE_IMAGE, "KyrelEngine", "Resolution", kValue)
{
    TALVEX_FIELD(m_Width, kHidden); TALVEX_FIELD(m_Height, kHidden); TALVEX_FIELD(m_RefreshRate, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(LayerMask, KYREL_ENGINE_IMAGE, "KyrelEngine", "LayerMask", kValue) { TALVEX_FIELD(m_Mask, kHidden); }
TALVEX_VALUE_TYPE_CLASS(Particle, KYREL_ENGINE_IMAGE, "KyrelEngine", "Particle", kValue)
{
    TALVEX_FIELD(m_Position, kHidden); TALVEX_FIELD(m_Velocity, kHidden); TALVEX_FIELD(m_Size, kHidden);
    TALVEX_FIELD(m_Rotation, kHidden); TALVEX_FIELD(m_AngularVelocity, kHidden); TALVEX_FIELD(m_Energy, kHidden);
    TALVEX_FIELD(m_StartEnergy, kHidden); TALVEX_FIELD(m_Color, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(Keyframe, KYREL_ENGINE_IMAGE, "KyrelEngine", "Keyframe", kValue)
{
    TALVEX_FIELD(m_Time, kHidden); TALVEX_FIELD(m_Value, kHidden); TALVEX_FIELD(m_InTangent, kHidden); TALVEX_FIELD(m_OutTangent, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(BoneWeight, KYREL_ENGINE_IMAGE, "KyrelEngine", "BoneWeight", kValue)
{
    TALVEX_FIELD(m_Weight0, kHidden); TALVEX_FIELD(m_Weight1, kHidden); TALVEX_FIELD(m_Weight2, kHidden); TALVEX_FIELD(m_Weight3, kHidden);
    TALVEX_FIELD(m_BoneIndex0, kHidden); TALVEX_FIELD(m_BoneIndex1, kHidden); TALVEX_FIELD(m_BoneIndex2, kHidden); TALVEX_FIELD(m_BoneIndex3, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(RaycastHit, KYREL_ENGINE_IMAGE, "KyrelEngine", "RaycastHit", kValue)
{
    TALVEX_FIELD(m_Point, kHidden); TALVEX_FIELD(m_Normal, kHidden); TALVEX_FIELD(m_FaceID, kHidden);
    TALVEX_FIELD(m_Distance, kHidden); TALVEX_FIELD(m_UV, kHidden); TALVEX_FIELD(m_Collider, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(RaycastHit2D, KYREL_ENGINE_IMAGE, "KyrelEngine", "RaycastHit2D", kValue)
{
    TALVEX_FIELD(m_Centroid, kHidden); TALVEX_FIELD(m_Point, kHidden); TALVEX_FIELD(m_Normal, kHidden);
    TALVEX_FIELD(m_Distance, kHidden); TALVEX_FIELD(m_Fraction, kHidden); TALVEX_FIELD(m_Collider, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(ContactPoint, KYREL_ENGINE_IMAGE, "KyrelEngine", "ContactPoint", kValue)
{
    TALVEX_FIELD(m_Point, kHidden); TALVEX_FIELD(m_Normal, kHidden);
    TALVEX_FIELD(m_ThisColliderInstanceID, kHidden); TALVEX_FIELD(m_OtherColliderInstanceID, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(ContactPoint2D, KYREL_ENGINE_IMAGE, "KyrelEngine", "ContactPoint2D", kValue)
{
    TALVEX_FIELD(m_Point, kHidden); TALVEX_FIELD(m_Normal, kHidden); TALVEX_FIELD(m_Collider, kHidden); TALVEX_FIELD(m_OtherCollider, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(CharacterInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "CharacterInfo", kValue)
{
    TALVEX_FIELD(index, kField); TALVEX_FIELD(uv, kField); TALVEX_FIELD(vert, kField); TALVEX_FIELD(width, kField);
    TALVEX_FIELD(size, kField); TALVEX_FIELD(style, kField); TALVEX_FIELD(flipped, kField);
}
TALVEX_VALUE_TYPE_CLASS(GradientColorKey, KYREL_ENGINE_IMAGE, "KyrelEngine", "GradientColorKey", kValue) { TALVEX_FIELD(color, kField); TALVEX_FIELD(time, kField); }
TALVEX_VALUE_TYPE_CLASS(GradientAlphaKey, KYREL_ENGINE_IMAGE, "KyrelEngine", "GradientAlphaKey", kValue) { TALVEX_FIELD(alpha, kField); TALVEX_FIELD(time, kField); }
TALVEX_VALUE_TYPE_CLASS(AnimatorStateInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimatorStateInfo", kValue)
{
    TALVEX_FIELD(m_Name, kHidden); TALVEX_FIELD(m_Path, kHidden); TALVEX_FIELD(m_NormalizedTime, kHidden);
    TALVEX_FIELD(m_Length, kHidden); TALVEX_FIELD(m_Tag, kHidden); TALVEX_FIELD(m_Loop, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(AnimatorTransitionInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimatorTransitionInfo", kValue)
{
    TALVEX_FIELD(m_Name, kHidden); TALVEX_FIELD(m_UserName, kHidden); TALVEX_FIELD(m_NormalizedTime, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(AnimationInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationInfo", kValue) { TALVEX_FIELD(m_ClipInstanceID, kHidden); TALVEX_FIELD(m_Weight, kHidden); }
TALVEX_VALUE_TYPE_CLASS(SkeletonBone, KYREL_ENGINE_IMAGE, "KyrelEngine", "SkeletonBone", kValue)
{
    TALVEX_FIELD(name, kField); TALVEX_FIELD(position, kField); TALVEX_FIELD(rotation, kField);
    TALVEX_FIELD(scale, kField); TALVEX_FIELD(transformModified, kField);
}
TALVEX_VALUE_TYPE_CLASS(HumanBone, KYREL_ENGINE_IMAGE, "KyrelEngine", "HumanBone", kValue) { TALVEX_FIELD(m_BoneName, kHidden); TALVEX_FIELD(m_HumanName, kHidden); }
TALVEX_VALUE_TYPE_CLASS(UIVertex, KYREL_ENGINE_IMAGE, "KyrelEngine", "UIVertex", kValue)
{
    TALVEX_FIELD(position, kField); TALVEX_FIELD(normal, kField); TALVEX_FIELD(color, kField);
    TALVEX_FIELD(uv0, kField); TALVEX_FIELD(uv1, kField); TALVEX_FIELD(tangent, kField);
}
TALVEX_VALUE_TYPE_CLASS(UICharInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "UICharInfo", kValue) { TALVEX_FIELD(cursorPos, kField); TALVEX_FIELD(charWidth, kField); }
TALVEX_VALUE_TYPE_CLASS(UILineInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "UILineInfo", kValue) { TALVEX_FIELD(startCharIdx, kField); TALVEX_FIELD(height, kField); }
TALVEX_VALUE_TYPE_CLASS(TreeInstance, KYREL_ENGINE_IMAGE, "KyrelEngine", "TreeInstance", kValue)
{
    TALVEX_FIELD(position, kField); TALVEX_FIELD(widthScale, kField); TALVEX_FIELD(heightScale, kField); TALVEX_FIELD(color, kField);
    TALVEX_FIELD(lightmapColor, kField); TALVEX_FIELD(index, kField); TALVEX_FIELD(temporaryDistance, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(CacheIndex, KYREL_ENGINE_IMAGE, "KyrelEngine", "CacheIndex", kValue) { TALVEX_FIELD(name, kField); TALVEX_FIELD(bytesUsed, kField); TALVEX_FIELD(expires, kField); }
TALVEX_VALUE_TYPE_CLASS(NetworkPlayer, KYREL_ENGINE_IMAGE, "KyrelEngine", "NetworkPlayer", kValue) { TALVEX_FIELD(index, kHidden); }
TALVEX_VALUE_TYPE_CLASS(NetworkViewID, KYREL_ENGINE_IMAGE, "KyrelEngine", "NetworkViewID", kValue) { TALVEX_FIELD(a, kHidden); TALVEX_FIELD(b, kHidden); TALVEX_FIELD(c, kHidden); }
TALVEX_VALUE_TYPE_CLASS(NetworkMessageInfo, KYREL_ENGINE_IMAGE, "KyrelEngine", "NetworkMessageInfo", kValue)
{
    TALVEX_FIELD(m_TimeStamp, kHidden); TALVEX_FIELD(m_Sender, kHidden); TALVEX_FIELD(m_ViewID, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(WebCamDevice, KYREL_ENGINE_IMAGE, "KyrelEngine", "WebCamDevice", kValue) { TALVEX_FIELD(m_Name, kHidden); TALVEX_FIELD(m_Flags, kHidden); }
} // namespace KyrelEngine
