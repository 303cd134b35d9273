#include "Runtime/BaseClasses/PPtr.h"
#include <cstdio>

Object* PPtrBase::Resolve(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectById(instanceID);
    return object != nullptr ? object : LoadObjectByInstanceId(instanceID);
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
