// The plain managed classes: wrappers of native records, terrain and networking records,
// collisions and notifications (displays: Display.cpp).
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
// The engine calls these when an ad changes; the managed side tells its listeners (none yet).
void ADBannerView_FireBannerWasClicked() {}
// Does nothing yet, but the ADBannerView record below takes its address, so it has to exist. It
// gets no arguments: a listener added here would not learn which banner has loaded.
void ADBannerView_FireBannerWasLoaded() {}
// Bound by the ADInterstitialAd record further down, as the two functions above are bound by
// ADBannerView.
void ADInterstitialAd_FireInterstitialWasLoaded() {}
} // namespace

// A value type: unlike the TALVEX_CLASS records below, it names no base class. It is also the one
// record in these two namespaces whose fields are marked public.
TALVEX_VALUE_TYPE_CLASS(Internal_DrawArguments, KYREL_ENGINE_IMAGE, "KyrelEngine", "Internal_DrawArguments", kValueClass)
{
    // TALVEX_FIELD gets the member's identifier and no separate text, so renaming a C++ member
    // also changes the name it is registered under.
    TALVEX_FIELD(target, kPublicField);
    TALVEX_FIELD(position, kPublicField);
    TALVEX_FIELD(isHover, kPublicField);
    TALVEX_FIELD(isActive, kPublicField);
    TALVEX_FIELD(on, kPublicField);
    TALVEX_FIELD(hasKeyboardFocus, kPublicField);
}
// The body is empty, so this record gives a name, a base and attributes but no fields or methods.
// TreePrototype, SplatPrototype, HostData and CachedFile are registered the same way.
TALVEX_CLASS(DetailPrototype, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "DetailPrototype", kSealedClass) {}
TALVEX_CLASS(TreePrototype, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TreePrototype", kSealedClass) {}
TALVEX_CLASS(SplatPrototype, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SplatPrototype", kSealedClass) {}
TALVEX_CLASS(HostData, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "HostData", kSealedClass) {}
// Registers the pointer field alone. No Finalize is listed, so this record does nothing to release
// what the pointer refers to.
TALVEX_CLASS(BitStream, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "BitStream", kSealedClass) { TALVEX_FIELD(m_Ptr, kHiddenField); }
TALVEX_CLASS(CachedFile, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "CachedFile", kSealedClass) {}
TALVEX_CLASS(ADBannerView, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ADBannerView", kSealedClass)
{
    TALVEX_FIELD(_bannerView, kHiddenField);
    // The text is the managed name used for a lookup, and the C++ function may be called anything.
    // Being static, the call concerns the class and not one banner object.
    TALVEX_STATIC_METHOD("FireBannerWasClicked", ADBannerView_FireBannerWasClicked, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("FireBannerWasLoaded", ADBannerView_FireBannerWasLoaded, kTalvexMethodPrivate);
}
TALVEX_CLASS(ADInterstitialAd, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ADInterstitialAd", kSealedClass)
{
    TALVEX_FIELD(interstitialView, kHiddenField);
    TALVEX_STATIC_METHOD("FireInterstitialWasLoaded", ADInterstitialAd_FireInterstitialWasLoaded, kTalvexMethodPrivate);
}
// Has the same single field as RemoteNotification, but the two are separate types with no common
// base except TalvexObject.
TALVEX_CLASS(LocalNotification, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "LocalNotification", kSealedClass) { TALVEX_FIELD(notificationWrapper, kHiddenField); }
TALVEX_CLASS(RemoteNotification, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RemoteNotification", kSealedClass) { TALVEX_FIELD(notificationWrapper, kHiddenField); }
// Public and not marked sealed, unlike the prototype and notification records above.
TALVEX_CLASS(Collision, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collision", kPublicClass)
{
    TALVEX_FIELD(m_RelativeVelocity, kHiddenField); TALVEX_FIELD(m_Rigidbody, kHiddenField); TALVEX_FIELD(m_Collider, kHiddenField); TALVEX_FIELD(m_Contacts, kHiddenField);
}
// Holds the same four field names as Collision, listed in another order and under an unrelated
// type, so a pointer to one must not be used as the other.
TALVEX_CLASS(Collision2D, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collision2D", kPublicClass)
{
    TALVEX_FIELD(m_Rigidbody, kHiddenField); TALVEX_FIELD(m_Collider, kHiddenField); TALVEX_FIELD(m_Contacts, kHiddenField);
    TALVEX_FIELD(m_RelativeVelocity, kHiddenField);
}
// A pure data record: seven hidden fields and no methods or constructor.
TALVEX_CLASS(ControllerColliderHit, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ControllerColliderHit", kPublicClass)
{
    TALVEX_FIELD(m_Controller, kHiddenField); TALVEX_FIELD(m_Collider, kHiddenField); TALVEX_FIELD(m_Point, kHiddenField);
    TALVEX_FIELD(m_Normal, kHiddenField); TALVEX_FIELD(m_MoveDirection, kHiddenField); TALVEX_FIELD(m_MoveLength, kHiddenField); TALVEX_FIELD(m_Push, kHiddenField);
}

} // namespace KyrelEngine

namespace KyrelEngine::SocialPlatforms::GameCenter
{
// The namespace text has to follow the C++ namespace around it, with dots in place of the double
// colons. The four records here are value types with hidden fields only.
TALVEX_VALUE_TYPE_CLASS(GcScoreData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcScoreData", kValueClass)
{
    TALVEX_FIELD(m_Category, kHiddenField); TALVEX_FIELD(m_ValueLow, kHiddenField); TALVEX_FIELD(m_ValueHigh, kHiddenField); TALVEX_FIELD(m_Date, kHiddenField);
    TALVEX_FIELD(m_FormattedValue, kHiddenField); TALVEX_FIELD(m_PlayerID, kHiddenField); TALVEX_FIELD(m_Rank, kHiddenField);
}
TALVEX_VALUE_TYPE_CLASS(GcAchievementData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcAchievementData", kValueClass)
{
    TALVEX_FIELD(m_Identifier, kHiddenField); TALVEX_FIELD(m_PercentCompleted, kHiddenField); TALVEX_FIELD(m_Completed, kHiddenField);
    TALVEX_FIELD(m_Hidden, kHiddenField); TALVEX_FIELD(m_LastReportedDate, kHiddenField);
}
TALVEX_VALUE_TYPE_CLASS(GcAchievementDescriptionData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", kValueClass)
{
    TALVEX_FIELD(m_Identifier, kHiddenField); TALVEX_FIELD(m_Title, kHiddenField); TALVEX_FIELD(m_Image, kHiddenField); TALVEX_FIELD(m_AchievedDescription, kHiddenField);
    TALVEX_FIELD(m_UnachievedDescription, kHiddenField); TALVEX_FIELD(m_Hidden, kHiddenField); TALVEX_FIELD(m_Points, kHiddenField);
}
// These fields have no m_ prefix, unlike those of the three records above. Keep the spelling,
// since the identifier serves as the registered name.
TALVEX_VALUE_TYPE_CLASS(GcUserProfileData, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcUserProfileData", kValueClass)
{
    TALVEX_FIELD(userName, kHiddenField); TALVEX_FIELD(userID, kHiddenField); TALVEX_FIELD(isFriend, kHiddenField); TALVEX_FIELD(image, kHiddenField);
}
} // namespace KyrelEngine::SocialPlatforms::GameCenter
