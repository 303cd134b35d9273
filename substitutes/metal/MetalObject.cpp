/*
 * Counts live objects by class name and collects validation messages, both in process-wide tables
 * behind one mutex. Constructing an object raises its class's counter and destroying it lowers it;
 * Release destroys the object when its last reference goes, so a leaked reference shows up as a
 * counter above zero.
 */
#include "substitutes/metal/MetalObject.h"
#include <map>
#include <mutex>

namespace mtl
{
namespace
{
// Guarded: completion handlers and tests may release objects from other threads.
std::mutex& CounterMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, int>& LiveCounters()
{
    // Made on first use, so objects constructed during static initialisation find it ready.
    static std::map<std::string, int> counters;
    return counters;
}
std::vector<std::string>& ValidationErrorList()
{
    static std::vector<std::string> errors;
    return errors;
}
} // namespace

Object::Object(const char* className) : m_ClassName(className)
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    LiveCounters()[className]++;
}

Object::~Object()
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    // m_ClassName is a borrowed pointer, so the name passed to the constructor must outlive the
    // object.
    LiveCounters()[m_ClassName]--;
}

void Object::Release()
{
    if (m_RetainCount <= 0)
    {
        ReportValidationError(std::string("release of a freed ") + m_ClassName);
        return;
    }
    if (--m_RetainCount == 0)
        delete this;
}

int LiveObjectCount(const char* className)
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    // Unlike operator[], find adds no entry for a class that was never made.
    auto it = LiveCounters().find(className);
    return it == LiveCounters().end() ? 0 : it->second;
}

int TotalLiveObjectCount()
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    int total = 0;
    for (const auto& entry : LiveCounters())
        total += entry.second;
    return total;
}

std::string DescribeLiveObjects()
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    std::string text;
    // Counters that fell back to 0 stay in the map and are skipped.
    for (const auto& entry : LiveCounters())
        if (entry.second != 0)
            text += entry.first + ": " + std::to_string(entry.second) + "\n";
    return text;
}

void ReportValidationError(const std::string& message)
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    ValidationErrorList().push_back(message);
}

const std::vector<std::string>& GetValidationErrors()
{
    return ValidationErrorList();
}

void ClearValidationErrors()
{
    std::lock_guard<std::mutex> lock(CounterMutex());
    ValidationErrorList().clear();
}
} // namespace mtl
