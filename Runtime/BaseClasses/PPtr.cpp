#include "Runtime/BaseClasses/PPtr.h"
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// The wrong-class references reported already, as (identifier, field class): a field read
// every frame reports once. Forgotten whenever an object leaves the registry (identifiers
// may then name other objects) and when the set is full, so it stays small.
std::mutex s_WrongClassReportMutex;
std::set<std::pair<int, int>> s_WrongClassReported;
uint32_t s_WrongClassReportedRemovals = 0;
const size_t kWrongClassReportedMax = 1024;

bool TakeWrongClassReportTurn(int instanceID, int fieldClassID)
{
    std::lock_guard<std::mutex> lock(s_WrongClassReportMutex);
    const uint32_t removals = GetObjectRegistryRemovalCount();
    if (removals != s_WrongClassReportedRemovals || s_WrongClassReported.size() >= kWrongClassReportedMax)
    {
        s_WrongClassReported.clear();
        s_WrongClassReportedRemovals = removals;
    }
    return s_WrongClassReported.insert(std::make_pair(instanceID, fieldClassID)).second;
}
} // namespace

Object* PPtrBase::Resolve(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectById(instanceID);
    return object != nullptr ? object : LoadObjectByInstanceId(instanceID);
}

// The rest of ResolveOfClass, out of line so that its common case stays a leaf function: an
// object of a class derived from the field's, a target still to load, a wrong class.
[[gnu::noinline]] static Object* ResolveOfClassSlow(int instanceID, int fieldClassID, ObjectWithClass found)
{
    if (found.object == nullptr)
    {
        if (instanceID == 0)
            return nullptr;
        found.object = LoadObjectByInstanceId(instanceID);
        if (found.object == nullptr)
            return nullptr;
        found.classID = found.object->GetCachedClassID();
        if (found.classID == fieldClassID)
            return found.object;
    }
    if (IsDerivedFrom(found.classID, fieldClassID))
        return found.object;
    return PPtrDetail::CheckObjectOfFieldClass(found.object, fieldClassID);
}

Object* PPtrBase::ResolveOfClass(int instanceID, int fieldClassID)
{
    const ObjectWithClass found = FindObjectWithClassById(instanceID);
    if (found.object != nullptr && found.classID == fieldClassID) [[likely]]
        return found.object;
    return ResolveOfClassSlow(instanceID, fieldClassID, found);
}

PPtrTypeName::PPtrTypeName(const char* className)
{
    snprintf(text, sizeof(text), "PPtr<%s>", className != nullptr ? className : "");
}

SerializedObjectIdentifier PPtrDetail::InstanceIdToStreamWords(int instanceID, bool fileReferences)
{
    SerializedObjectIdentifier words{instanceID, 0};
    if (fileReferences)
        InstanceIdToFileAndPathId(instanceID, words);
    return words;
}

int PPtrDetail::StreamWordsToInstanceId(const SerializedObjectIdentifier& words, bool fileReferences)
{
    if (!fileReferences)
        return words.fileID;
    int instanceID = 0;
    FileAndPathIdToInstanceId(words, instanceID);
    return instanceID;
}

Object* PPtrDetail::CheckObjectOfFieldClass(Object* object, int fieldClassID)
{
    if (object == nullptr || ClassRegistryDetail::derivationMatrix == nullptr || ClassRecordForId(fieldClassID) == nullptr)
        return object;
    const int objectClassID = object->GetClassID();
    if (IsDerivedFrom(objectClassID, fieldClassID))
        return object;
    if (TakeWrongClassReportTurn(object->GetInstanceID(), fieldClassID))
    {
        const EngineString& objectClassName = ClassNameForId(objectClassID);
        ErrorStringObject(FormatString("A reference to a %s names the object %d, a %s: it is read as null.", ClassNameForId(fieldClassID).c_str(),
                                       object->GetInstanceID(), objectClassName.empty() ? "class unknown to the registry" : objectClassName.c_str()),
                          object->GetInstanceID());
        CountLoadError();
    }
    return nullptr;
}
