#pragma once
// Notifications the application received, kept in the engine's terms: local notifications,
// remote notifications parsed from their payloads, the latest device token and the latest
// registration error. Nothing reads them yet; they only record what arrived. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PayloadEntry;

// A payload value: text, number, flag or dictionary (entries in the payload's order).
struct PayloadValue
{
    enum Kind
    {
        kText,
        kNumber,
        kFlag,
        kDictionary,
    };
    Kind kind = kText;
    std::string text;
    double number = 0;
    bool flag = false;
    std::vector<PayloadEntry> entries;

    static PayloadValue Text(std::string t);
    static PayloadValue Number(double n);
    static PayloadValue Flag(bool f);
    static PayloadValue Dictionary(std::vector<PayloadEntry> e);
    const PayloadValue* Find(const std::string& key) const;
    std::string TextValue() const;
    bool BoolValue() const;
    int32_t IntValue() const;
};
// A dictionary entry. Not a std::pair: a pair of a type still being defined cannot be checked
// for default construction inside that type.
struct PayloadEntry
{
    std::string first;
    PayloadValue second;
};
typedef std::vector<PayloadEntry> NotificationPayload;

struct LocalNotificationRecord
{
    std::string alertBody;
    std::string alertAction;
    double fireDate = 0;
    int32_t applicationIconBadgeNumber = 0;
    std::string soundName;
};

struct RemoteNotificationRecord
{
    std::string alertBody;
    bool showView = true;
    int32_t badge = 0;
    std::string sound;
    std::optional<NotificationPayload> userInfo;
};

void StoreLocalNotification(const LocalNotificationRecord& notification);
void StoreRemoteNotification(const NotificationPayload& payload);
void StoreDeviceToken(const std::vector<uint8_t>& token);
// Null description: "unknown error".
void StoreRegistrationError(const char* localizedDescription);

RemoteNotificationRecord ParseRemoteNotification(const NotificationPayload& payload);
const std::vector<LocalNotificationRecord>& GetReceivedLocalNotifications();
const std::vector<RemoteNotificationRecord>& GetReceivedRemoteNotifications();
const std::optional<std::vector<uint8_t>>& GetDeviceToken();
const std::string& GetRegistrationError();
// The calendar numbers and identifiers (0 "NSGregorianCalendar" .. 10 "NSISO8601Calendar"; on a
// system older than 4.0 only 0 to 6).
const std::map<int, std::string>& GetCalendarIdentifiers();
