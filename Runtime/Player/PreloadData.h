#pragma once
// The assets a level needs in memory before its own objects are read: a shared-assets file
// keeps one at local identifier 1, and a level load reads what it lists first.
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class PreloadData : public NamedObject
{
    REGISTER_CLASS(PreloadData, NamedObject, kClassID_PreloadData);
    DECLARE_OBJECT_SERIALIZE();
public:
    PreloadData(MemLabel label, ObjectCreationMode mode);

    std::vector<PPtr<Object>> m_Assets;
};
