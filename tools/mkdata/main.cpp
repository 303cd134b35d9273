// kyrel-mkdata: writes the engine's global data file "mainData" into a folder, holding one
// object of each of the seventeen global manager classes with its default values, written
// through the class's own field list (classes whose area is not built yet are placeholders
// and write no bytes).
//
//   kyrel-mkdata <output folder>
//
// The folder is created when missing. Failures give a line on standard error (or an engine
// report) and exit status 1.
#include <cstdio>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Utilities/DataFolders.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
// Adds one default object per global manager slot, path IDs 1 to 17 in slot order. The
// made objects are appended to `made` so the caller can delete them. False, after a line on
// standard error, when a slot's class is not registered.
bool AddGlobalManagers(SerializedFileWriter& writer, std::vector<Object*>& made)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const char* className = GetManagerSlotClassName(slot);
        const int classID = ClassIdForName(className);
        Object* manager = classID != -1 ? CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (manager == nullptr)
        {
            fprintf(stderr, "kyrel-mkdata: cannot make a %s\n", className);
            return false;
        }
        made.push_back(manager);
        manager->ResetFields();
        // The data records the engine that built it; scripts get focus messages only from
        // data of a recent engine.
        if (BuildSettings* buildSettings = dynamic_cast<BuildSettings*>(manager))
            buildSettings->m_Version = KYREL_SERIALIZED_FILE_ENGINE_VERSION;
        writer.AddObject(slot + 1, *manager);
    }
    return true;
}

int WriteMainData(const char* folder)
{
    if (!CreateDirectoryRecursive(folder))
    {
        fprintf(stderr, "kyrel-mkdata: cannot create the folder %s\n", folder);
        return 1;
    }
    // The classes are registered exactly as the player registers them.
    InitializeEngine();

    // The writer stores no type trees: the player reads none.
    SerializedFileWriter writer;
    std::vector<Object*> made;
    bool ok = AddGlobalManagers(writer, made);
    for (Object* object : made)
        DeleteObject(object);
    if (ok)
        ok = writer.WriteToFile(AppendPathName(folder, "mainData"));

    // Unloads what is left and cleans the engine up as the player does at its end.
    PlayerCleanup(true, true);
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0')
    {
        fprintf(stderr, "usage: kyrel-mkdata <output folder>\n");
        return 1;
    }
    if (!RuntimeInitialize())
        return 1;
    const int status = WriteMainData(argv[1]);
    RuntimeCleanup();
    return status;
}
