// Received notifications: remote payloads into records, the token and the registration error.
#include <gtest/gtest.h>
#include "platform/ios/services/Notifications.h"
#include "substitutes/uikit/UIDevice.h"

namespace
{
typedef PayloadValue V;
} // namespace

TEST(NotificationsTest, RemotePayloads)
{
    struct Case
    {
        const char* name;
        NotificationPayload payload;
        std::string body;
        bool showView;
        int badge;
        std::string sound;
        size_t userInfoKeys; // 0: none
    };
    // The cases also pin the defaults: an empty body, a badge of 0 and no sound, with showView
    // true unless the alert dictionary says otherwise. The alert may be plain text or a
    // dictionary, and a payload without "aps" still gives a record.
    const Case cases[] = {
        {"alert text and badge", {{"aps", V::Dictionary({{"alert", V::Text("Hello")}, {"badge", V::Number(3)}})}}, "Hello", true, 3, "", 0},
        {"alert dictionary without body", {{"aps", V::Dictionary({{"alert", V::Dictionary({{"show-view", V::Flag(false)}})}})}}, "", false, 0, "", 0},
        {"body and sound", {{"aps", V::Dictionary({{"alert", V::Dictionary({{"body", V::Text("B")}})}, {"sound", V::Text("ping.caf")}})}}, "B", true, 0,
         "ping.caf", 0},
        {"two custom keys", {{"id", V::Number(7)}, {"aps", V::Dictionary({})}, {"kind", V::Text("gift")}}, "", true, 0, "", 2},
        {"no aps", {}, "", true, 0, "", 0},
    };
    for (const Case& c : cases)
    {
        const RemoteNotificationRecord r = ParseRemoteNotification(c.payload);
        EXPECT_EQ(r.alertBody, c.body) << c.name;
        EXPECT_EQ(r.showView, c.showView) << c.name;
        EXPECT_EQ(r.badge, c.badge) << c.name;
        EXPECT_EQ(r.sound, c.sound) << c.name;
        // A missing userInfo is compared as 0 keys. In the "two custom keys" case the payload has
        // three entries, but "aps" is not counted, which leaves "id" and "kind".
        EXPECT_EQ(r.userInfo ? r.userInfo->size() : 0u, c.userInfoKeys) << c.name;
    }
}

TEST(NotificationsTest, StoresKeepArrivalOrderAndTheLatestTokenAndError)
{
    // The received list is kept outside the test, so the check is made against its earlier size
    // and not against zero.
    const size_t before = GetReceivedRemoteNotifications().size();
    StoreRemoteNotification({{"aps", V::Dictionary({{"alert", V::Text("first")}})}});
    StoreRemoteNotification({{"aps", V::Dictionary({{"alert", V::Text("second")}})}});
    ASSERT_EQ(GetReceivedRemoteNotifications().size(), before + 2);
    EXPECT_EQ(GetReceivedRemoteNotifications().back().alertBody, "second");
    LocalNotificationRecord local;
    local.alertBody = "wake";
    StoreLocalNotification(local);
    EXPECT_EQ(GetReceivedLocalNotifications().back().alertBody, "wake");
    StoreDeviceToken({1, 2});
    StoreDeviceToken({3});
    // The second token replaces the first as a whole: {3}, not {1, 2, 3}.
    EXPECT_EQ(*GetDeviceToken(), (std::vector<uint8_t>{3}));
    // A null error is still recorded, under a fixed text, so a failed registration can be told
    // from none.
    StoreRegistrationError(nullptr);
    EXPECT_EQ(GetRegistrationError(), "unknown error");
    StoreRegistrationError("offline");
    EXPECT_EQ(GetRegistrationError(), "offline");
    // Key 10 exists just in the longer table, so this line relies on the system version being 4.0
    // or later.
    EXPECT_EQ(GetCalendarIdentifiers().at(10), "NSISO8601Calendar");
}

TEST(NotificationsTest, TheCalendarTableFollowsTheSystemVersion)
{
    struct Case
    {
        const char* version;
        size_t entries;
    };
    // The version is a process-wide setting, so it is put back after the loop for the tests that
    // follow.
    const std::string kept = GetSystemVersion();
    // "3.10" must still count as older than 4.0 despite its longer minor part, and "4" without a
    // minor part counts as 4.0.
    for (const Case& c : {Case{"3.2", 7}, Case{"3.10", 7}, Case{"4.0", 11}, Case{"4", 11}, Case{"8.2", 11}})
    {
        SetSystemVersion(c.version);
        const std::map<int, std::string>& calendars = GetCalendarIdentifiers();
        EXPECT_EQ(c.entries, calendars.size()) << c.version;
        EXPECT_EQ("NSGregorianCalendar", calendars.at(0)) << c.version;
        EXPECT_EQ("NSJapaneseCalendar", calendars.at(6)) << c.version;
        // Both tables hold keys 0 and 6, while key 10 must appear exactly when there are 11
        // entries.
        EXPECT_EQ(c.entries == 11, calendars.count(10) == 1) << c.version;
    }
    SetSystemVersion(kept.c_str());
}
