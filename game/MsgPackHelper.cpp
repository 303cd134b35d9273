/*
 * Turns objects into MessagePack bytes through ObjectPacker and keeps them as files in the
 * persistent data folder. Save and Load both take their path from MsgPackHelper_PathOf first, so a
 * refused name touches no file. Load passes what it read to UnPack, so a file's content meets the
 * same checks as bytes handed in directly.
 */
#include "game/MsgPackHelper.h"
#include <string>
#include "game/ObjectPacker.h"
#include "game/SaveTable.h"
#include "scripting/engine/Files.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Exceptions.h"

namespace KE = KyrelEngine;

namespace
{
// The file's path in the persistent data folder, the name checked first: a script's name must
// not reach outside the folder.
TalvexString* MsgPackHelper_PathOf(TalvexString* fileName)
{
    if (fileName == nullptr)
        TalvexRaiseArgumentNull("fileName");
    const std::string name = TalvexStringToUtf8(fileName);
    // The ".." test matches anywhere in the name, so "a..b" is refused too.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        TalvexRaiseArgument("The file name must be one plain name in the data folder.", "fileName");
    return TalvexStr(KE::Application::persistentDataPath(), "/", fileName);
}
} // namespace

TalvexArrayOf<uint8_t>* MsgPackHelper::Pack(TalvexObject* object)
{
    return ObjectPacker_Pack(object);
}

TalvexObject* MsgPackHelper::UnPack(TalvexArrayOf<uint8_t>* bytes, TalvexObject* type)
{
    return ObjectPacker_Unpack(bytes, TalvexClassFromTypeObject(type));
}

void MsgPackHelper::Save(TalvexString* fileName, TalvexObject* object)
{
    TalvexString* path = MsgPackHelper_PathOf(fileName);
    // Packing ends before the write begins, so an object that cannot be packed leaves the existing
    // file as it was.
    KE::File::WriteAllBytes(path, ObjectPacker_Pack(object));
    KE::Debug::Log(TalvexStr("MsgPack saved: ", path));
}

TalvexObject* MsgPackHelper::Load(TalvexString* fileName, TalvexObject* type)
{
    TalvexString* path = MsgPackHelper_PathOf(fileName);
    // A file holding a packed null also gives null, so the result alone does not tell the two
    // apart.
    if (!KE::File::Exists(path))
        return nullptr;
    TalvexArrayOf<uint8_t>* bytes = KE::File::ReadAllBytes(path, int32_t(kSaveTableMaxEntry));
    KE::Debug::Log(TalvexStr("MsgPack loaded: ", path));
    return UnPack(bytes, type);
}

#include "MsgPackHelper.talvex.h"
