/*
 * Records received notifications in file-level stores: the two lists grow with each arrival, while
 * the token and the error text hold only the latest. A remote payload comes in as a tree of
 * PayloadValue and is flattened by ParseRemoteNotification before it is stored. The getters return
 * references to the stores themselves, so a reference to a list element may dangle once another
 * notification is stored.
 */
#include "platform/ios/services/Notifications.h"
#include <cmath>
#include <cstdlib>
#include "substitutes/uikit/UIDevice.h"

namespace
{
std::vector<LocalNotificationRecord> s_Local;
std::vector<RemoteNotificationRecord> s_Remote;
std::optional<std::vector<uint8_t>> s_Token;
std::string s_RegistrationError;
} // namespace

PayloadValue PayloadValue::Text(std::string t)
{
    PayloadValue v;
    v.kind = kText;
    v.text = std::move(t);
    return v;
}

PayloadValue PayloadValue::Number(double n)
{
    PayloadValue v;
    v.kind = kNumber;
    v.number = n;
    return v;
}

PayloadValue PayloadValue::Flag(bool f)
{
    PayloadValue v;
    v.kind = kFlag;
    v.flag = f;
    return v;
}

PayloadValue PayloadValue::Dictionary(std::vector<PayloadEntry> e)
{
    PayloadValue v;
    v.kind = kDictionary;
    v.entries = std::move(e);
    return v;
}

// The first of several equal keys wins. Values made as text, number or flag have no entries, so
// looking into them gives null and callers need not check the kind first.
const PayloadValue* PayloadValue::Find(const std::string& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

std::string PayloadValue::TextValue() const
{
    switch (kind)
    {
    case kText: return text;
    // std::to_string writes six decimals, so the number 3 becomes "3.000000".
    case kNumber: return std::to_string(number);
    case kFlag: return flag ? "1" : "0";
    default: return std::string();
    }
}

bool PayloadValue::BoolValue() const
{
    switch (kind)
    {
    case kFlag: return flag;
    case kNumber: return number != 0;
    // Only the first character decides: "yes", "True" and "12" are true, while "0", "07", "-1" and
    // " 1" are false.
    case kText: return !text.empty() && (text[0] == 'Y' || text[0] == 'y' || text[0] == 'T' || text[0] == 't' || (text[0] >= '1' && text[0] <= '9'));
    default: return false;
    }
}

int32_t PayloadValue::IntValue() const
{
    switch (kind)
    {
    // The range is tested before the cast because converting a double that int32_t cannot hold is
    // undefined. NaN, infinities and magnitudes from 2147483648 up give 0; 3.9 is cut to 3.
    case kNumber: return std::isfinite(number) && std::fabs(number) < 2147483648.0 ? int32_t(number) : 0;
    case kFlag: return flag ? 1 : 0;
    case kText: return int32_t(std::strtol(text.c_str(), nullptr, 10));
    default: return 0;
    }
}

RemoteNotificationRecord ParseRemoteNotification(const NotificationPayload& payload)
{
    RemoteNotificationRecord r;
    for (const auto& [key, value] : payload)
    {
        if (key != "aps")
        {
            // Created at the first key outside "aps", so userInfo stays unset, not merely empty,
            // when there is no such key.
            if (!r.userInfo)
                r.userInfo.emplace();
            r.userInfo->push_back(PayloadEntry{key, value});
            continue;
        }
        // Keys missing here leave the record's defaults, so showView stays true unless "show-view"
        // says otherwise. An alert of plain text "Hi" and a dictionary whose body is "Hi" give the
        // same alertBody.
        if (const PayloadValue* alert = value.Find("alert"))
        {
            if (alert->kind == PayloadValue::kDictionary)
            {
                if (const PayloadValue* body = alert->Find("body"))
                    r.alertBody = body->TextValue();
                if (const PayloadValue* show = alert->Find("show-view"))
                    r.showView = show->BoolValue();
            }
            else
            {
                r.alertBody = alert->TextValue();
            }
        }
        if (const PayloadValue* badge = value.Find("badge"))
            r.badge = badge->IntValue();
        if (const PayloadValue* sound = value.Find("sound"))
            r.sound = sound->TextValue();
    }
    return r;
}

void StoreLocalNotification(const LocalNotificationRecord& notification)
{
    s_Local.push_back(notification);
}

void StoreRemoteNotification(const NotificationPayload& payload)
{
    s_Remote.push_back(ParseRemoteNotification(payload));
}

void StoreDeviceToken(const std::vector<uint8_t>& token)
{
    s_Token = token;
}

void StoreRegistrationError(const char* localizedDescription)
{
    s_RegistrationError = localizedDescription != nullptr ? localizedDescription : "unknown error";
}

const std::vector<LocalNotificationRecord>& GetReceivedLocalNotifications()
{
    return s_Local;
}

const std::vector<RemoteNotificationRecord>& GetReceivedRemoteNotifications()
{
    return s_Remote;
}

const std::optional<std::vector<uint8_t>>& GetDeviceToken()
{
    return s_Token;
}

const std::string& GetRegistrationError()
{
    return s_RegistrationError;
}

const std::map<int, std::string>& GetCalendarIdentifiers()
{
    // The calendars from 7 on came with system 4.0; an older system has only the first seven.
    static const std::map<int, std::string> kCalendars = {
        {0, "NSGregorianCalendar"}, {1, "NSBuddhistCalendar"},       {2, "NSChineseCalendar"}, {3, "NSHebrewCalendar"},
        {4, "NSIslamicCalendar"},   {5, "NSIslamicCivilCalendar"},   {6, "NSJapaneseCalendar"}, {7, "NSRepublicOfChinaCalendar"},
        {8, "NSPersianCalendar"},   {9, "NSIndianCalendar"},         {10, "NSISO8601Calendar"}};
    // The range ends before key 7, which leaves 0 to 6. It has to be initialised after kCalendars,
    // from which it copies.
    static const std::map<int, std::string> kCalendarsBefore40(kCalendars.begin(), kCalendars.find(7));
    return CompareSystemVersion("4.0") >= 0 ? kCalendars : kCalendarsBefore40;
}
