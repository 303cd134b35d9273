// The plain managed classes: wrappers of native records, terrain and networking records,
// collisions, displays and notifications.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
const uint32_t kPublic = kTalvexTypeAttrPublic;
const uint32_t kSealed = kTalvexTypeAttrPublic | kTalvexTypeAttrSealed;
const uint32_t kHidden = kTalvexFieldPrivate;

// The engine calls these when its display list or an ad changes; the managed side tells its
// listeners (none yet).
void Display_RecreateDisplayList(TalvexArrayOf<void*>*) {}
void Display_FireDisplaysUpdated() {}
void ADBannerView_FireBannerWasClicked() {}
void ADBannerView_FireBannerWasLoaded() {}
void ADInterstitialAd_FireInterstitialWasLoaded() {}
void Event_Internal_MakeMasterEventCurrent() {}
} // namespace

TALVEX_CLASS(RectOffset, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RectOffset", kSealed) { TALVEX_FIELD(m_Ptr, kHidden); TALVEX_FIELD(m_SourceStyle, kHidden); }
TALVEX_CLASS(GUIStyle, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIStyle", kSealed) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(TextGenerator, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextGenerator", kSealed) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(AnimationCurve, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationCurve", kSealed | kTalvexTypeAttrSerializable) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(Gradient, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Gradient", kSealed | kTalvexTypeAttrSerializable) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(Event, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Event", kSealed)
{
    TALVEX_FIELD(m_Ptr, kHidden);
    TALVEX_STATIC_METHOD("Internal_MakeMasterEventCurrent", Event_Internal_MakeMasterEventCurrent, kTalvexMethodPrivate);
}
TALVEX_CLASS(AnimationEvent, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationEvent", kSealed)
{
    TALVEX_FIELD(m_Time, kHidden); TALVEX_FIELD(m_FunctionName, kHidden); TALVEX_FIELD(m_StringParameter, kHidden);
    TALVEX_FIELD(m_ObjectReferenceParameter, kHidden); TALVEX_FIELD(m_FloatParameter, kHidden); TALVEX_FIELD(m_IntParameter, kHidden);
}
TALVEX_CLASS(DetailPrototype, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "DetailPrototype", kSealed) {}
TALVEX_CLASS(TreePrototype, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TreePrototype", kSealed) {}
TALVEX_CLASS(SplatPrototype, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SplatPrototype", kSealed) {}
TALVEX_CLASS(HostData, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "HostData", kSealed) {}
TALVEX_CLASS(BitStream, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "BitStream", kSealed) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(ProceduralPropertyDescription, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ProceduralPropertyDescription", kSealed) {}
TALVEX_CLASS(CachedFile, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "CachedFile", kSealed) {}
TALVEX_CLASS(Display, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Display", kSealed)
{
    TALVEX_FIELD(nativeDisplay, kHidden);
    TALVEX_STATIC_METHOD("RecreateDisplayList", Display_RecreateDisplayList, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("FireDisplaysUpdated", Display_FireDisplaysUpdated, kTalvexMethodPrivate);
}
TALVEX_CLASS(ADBannerView, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ADBannerView", kSealed)
{
    TALVEX_FIELD(_bannerView, kHidden);
    TALVEX_STATIC_METHOD("FireBannerWasClicked", ADBannerView_FireBannerWasClicked, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("FireBannerWasLoaded", ADBannerView_FireBannerWasLoaded, kTalvexMethodPrivate);
}
TALVEX_CLASS(ADInterstitialAd, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ADInterstitialAd", kSealed)
{
    TALVEX_FIELD(interstitialView, kHidden);
    TALVEX_STATIC_METHOD("FireInterstitialWasLoaded", ADInterstitialAd_FireInterstitialWasLoaded, kTalvexMethodPrivate);
}
TALVEX_CLASS(LocalNotification, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "LocalNotification", kSealed) { TALVEX_FIELD(notificationWrapper, kHidden); }
TALVEX_CLASS(RemoteNotification, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RemoteNotification", kSealed) { TALVEX_FIELD(notificationWrapper, kHidden); }
TALVEX_CLASS(Collision, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collision", kPublic)
{
    TALVEX_FIELD(m_RelativeVelocity, kHidden); TALVEX_FIELD(m_Rigidbody, kHidden); TALVEX_FIELD(m_Collider, kHidden); TALVEX_FIELD(m_Contacts, kHidden);
}
TALVEX_CLASS(Collision2D, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collision2D", kPublic)
{
    TALVEX_FIELD(m_Rigidbody, kHidden); TALVEX_FIELD(m_Collider, kHidden); TALVEX_FIELD(m_Contacts, kHidden);
}
TALVEX_CLASS(ControllerColliderHit, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ControllerColliderHit", kPublic)
{
    TALVEX_FIELD(m_Controller, kHidden); TALVEX_FIELD(m_Collider, kHidden); TALVEX_FIELD(m_Point, kHidden);
    TALVEX_FIELD(m_Normal, kHidden); TALVEX_FIELD(m_MoveDirection, kHidden); TALVEX_FIELD(m_MoveLength, kHidden); TALVEX_FIELD(m_Push, kHidden);
}
TALVEX_CLASS(WWW, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "WWW", kSealed) { TALVEX_FIELD(m_Ptr, kHidden); }
} // namespace KyrelEngine

namespace KyrelEngine::SocialPlatforms::GameCenter
{
namespace
{
const uint32_t kValue = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;
const uint32_t kHidden = kTalvexFieldPrivate;
}
TALVEX_CLASS(GameCenterPlatform, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", kTalvexTypeAttrPublic) {}
TALVEX_VALUE_TYPE_CLASS(GcScoreData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcScoreData", kValue)
{
    TALVEX_FIELD(m_Category, kHidden); TALVEX_FIELD(m_ValueLow, kHidden); TALVEX_FIELD(m_ValueHigh, kHidden); TALVEX_FIELD(m_Date, kHidden);
    TALVEX_FIELD(m_FormattedValue, kHidden); TALVEX_FIELD(m_PlayerID, kHidden); TALVEX_FIELD(m_Rank, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(GcAchievementData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcAchievementData", kValue)
{
    TALVEX_FIELD(m_Identifier, kHidden); TALVEX_FIELD(m_PercentCompleted, kHidden); TALVEX_FIELD(m_Completed, kHidden);
    TALVEX_FIELD(m_Hidden, kHidden); TALVEX_FIELD(m_LastReportedDate, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(GcAchievementDescriptionData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", kValue)
{
    TALVEX_FIELD(m_Identifier, kHidden); TALVEX_FIELD(m_Title, kHidden); TALVEX_FIELD(m_Image, kHidden); TALVEX_FIELD(m_AchievedDescription, kHidden);
    TALVEX_FIELD(m_UnachievedDescription, kHidden); TALVEX_FIELD(m_Hidden, kHidden); TALVEX_FIELD(m_Points, kHidden);
}
TALVEX_VALUE_TYPE_CLASS(GcUserProfileData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcUserProfileData", kValue)
{
    TALVEX_FIELD(userName, kHidden); TALVEX_FIELD(userID, kHidden); TALVEX_FIELD(isFriend, kHidden); TALVEX_FIELD(image, kHidden);
}
} // namespace KyrelEngine::SocialPlatforms::GameCenter
