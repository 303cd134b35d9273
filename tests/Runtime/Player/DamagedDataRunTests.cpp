// The player on damaged copies of the bundled data and of the game's: component lists that name
// components under other classes, components of other game objects and global managers, files
// cut short by one byte, a mesh that cannot be used, a damaged screen orientation and damaged
// master tables. For each: the run ends (no crash), the log names the damage, and the exit
// status tells the run from a clean one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"
#include "tools/lib/SerializedFileWriter.h"

namespace damageddatatest
{
namespace fs = std::filesystem;

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Replaces the first occurrence of the bytes `from` in `bytes` by `to` (of the same length).
bool ReplaceBytes(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    for (size_t at = 0; at + from.size() <= bytes.size(); ++at)
    {
        if (memcmp(bytes.data() + at, from.data(), from.size()) == 0)
        {
            memcpy(bytes.data() + at, to.data(), to.size());
            return true;
        }
    }
    return false;
}

int32_t ReadI32(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

void WriteI32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    memcpy(bytes.data() + at, &value, 4);
}

// A serialized file's objects as raw bytes, to be changed and written again.
struct RawFile
{
    struct RawObject
    {
        int32_t pathID;
        int32_t classID;
        std::vector<uint8_t> bytes;
    };
    std::vector<RawObject> objects;
    std::vector<FileReference> references;

    bool Read(const std::string& path)
    {
        ObjectFile file;
        if (!file.InitializeRead(path, nullptr, 7168, 2, 0, 0))
            return false;
        const std::vector<uint8_t> all = ReadFileBytes(path);
        for (const ObjectFileEntry& entry : file.GetEntries())
        {
            objects.push_back({entry.pathID, entry.classID,
                               std::vector<uint8_t>(all.begin() + entry.start, all.begin() + entry.start + entry.byteSize)});
        }
        for (size_t i = 0; i < file.GetExternalReferenceCount(); ++i)
            references.push_back(file.GetExternalReference(i));
        return true;
    }

    bool Write(const std::string& path) const
    {
        SerializedFileWriter writer;
        for (const RawObject& object : objects)
            writer.AddRawObject(object.pathID, object.classID, object.bytes.data(), object.bytes.size());
        for (const FileReference& reference : references)
            writer.AddExternalReference(reference.path.c_str(), reference.guid, reference.type);
        return writer.WriteToFile(path);
    }

    RawObject* FirstOfClass(int classID)
    {
        for (RawObject& object : objects)
        {
            if (object.classID == classID)
                return &object;
        }
        return nullptr;
    }

    // The game object of that name; its component list is a count, then per entry the class
    // and a reference (file ID, path ID), then the layer and the name.
    RawObject* GameObjectNamed(const std::string& name)
    {
        for (RawObject& object : objects)
        {
            if (object.classID != kClassID_GameObject || object.bytes.size() < 4)
                continue;
            const size_t afterList = 4 + 12 * size_t(ReadI32(object.bytes, 0)) + 4;
            if (afterList + 4 > object.bytes.size())
                continue;
            const size_t length = size_t(ReadI32(object.bytes, afterList));
            if (afterList + 4 + length <= object.bytes.size() &&
                std::string(object.bytes.begin() + afterList + 4, object.bytes.begin() + afterList + 4 + length) == name)
                return &object;
        }
        return nullptr;
    }

    int32_t HighestPathID() const
    {
        int32_t highest = 0;
        for (const RawObject& object : objects)
            highest = std::max(highest, object.pathID);
        return highest;
    }
};

// Offsets inside a game object's bytes: entry i's class and its reference's path ID.
size_t EntryClassAt(int i)
{
    return 4 + 12 * size_t(i);
}
size_t EntryPathAt(int i)
{
    return 4 + 12 * size_t(i) + 8;
}

// The index of the first entry of that class in a game object's bytes, or -1.
int EntryOfClass(const std::vector<uint8_t>& gameObject, int classID)
{
    for (int i = 0; i < ReadI32(gameObject, 0); ++i)
    {
        if (ReadI32(gameObject, EntryClassAt(i)) == classID)
            return i;
    }
    return -1;
}

// Appends an entry to a game object's component list.
void AppendEntry(std::vector<uint8_t>& gameObject, int32_t classID, int32_t fileID, int32_t pathID)
{
    const int count = ReadI32(gameObject, 0);
    const int32_t words[3] = {classID, fileID, pathID};
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(words);
    gameObject.insert(gameObject.begin() + long(EntryClassAt(count)), entry, entry + sizeof(words));
    WriteI32(gameObject, 0, count + 1);
}

class DamagedDataRun : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, access(PlayerProgramPath(), X_OK)) << "kyrel-player is not built";
        char folder[] = "/tmp/kyrel-damaged-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }

    // An application folder of links to the data's files (the default data as "Data", the
    // game's beside it), the damaged one a copy to change; answers that copy's path.
    std::string Prepare(bool game, const std::string& damagedFile)
    {
        std::error_code ignored;
        fs::remove_all(m_Folder + "/Data", ignored);
        fs::remove_all(m_Folder + "/game", ignored);
        fs::remove_all(m_Folder + "/documents", ignored);
        fs::create_directories(m_Folder + "/documents");
        LinkFiles(BundledDataFolder(), m_Folder + "/Data", game ? std::string() : damagedFile);
        if (game)
            LinkFiles(std::string(BuildFolder()) + "/game", m_Folder + "/game", damagedFile);
        return m_Folder + (game ? "/game/" : "/Data/") + damagedFile;
    }

    PlayerRunResult Run(bool game, const char* api)
    {
        // The game's room is loaded by the fifth frame.
        return RunPlayerProgram(std::string("-batchmode -api ") + api + " -data " + m_Folder + (game ? "/game" : "/Data") + " -documents " +
                                m_Folder + "/documents -frames " + (game ? "6" : "10"));
    }

    std::string m_Folder;

private:
    static void LinkFiles(const std::string& from, const std::string& to, const std::string& copied)
    {
        fs::create_directories(to);
        for (const fs::directory_entry& entry : fs::directory_iterator(from))
        {
            if (!entry.is_regular_file())
                continue;
            const std::string name = entry.path().filename().string();
            if (name == copied)
                fs::copy_file(entry.path(), to + "/" + name);
            else
                fs::create_symlink(entry.path(), to + "/" + name);
        }
    }
};

// The bundled first level holds "Mover", a transform and a script that moves it: the repairs
// leave it moving as it does on sound data.
const char* const kMoverMoved = "kyrel-player: Mover at (9, 0, 4.5)";

TEST_F(DamagedDataRun, EachDamageIsNamedAndEndsTheRunWithItsStatus)
{
    struct Case
    {
        const char* what;
        bool game;
        const char* file;
        // Damages the copy at the path; false when the data did not have what it needs.
        std::function<bool(const std::string&)> damage;
        int exitCode;
        std::vector<std::string> lines;
        const char* result; // a line the run still prints, or null
        // The host's views, which take the orientation, exist only with a rendering API.
        const char* api = "none";
    };
    const auto cutByOneByte = [](const std::string& path) { return truncate(path.c_str(), off_t(fs::file_size(path)) - 1) == 0; };
    const auto changeMainData = [](std::function<bool(RawFile&)> change) {
        return [change](const std::string& path) {
            RawFile file;
            return file.Read(path) && change(file) && file.Write(path);
        };
    };
    const Case cases[] = {
        {"the mover's transform listed as a mesh renderer", false, "mainData", changeMainData([](RawFile& file) {
             RawFile::RawObject* mover = file.GameObjectNamed("Mover");
             const int entry = mover != nullptr ? EntryOfClass(mover->bytes, kClassID_Transform) : -1;
             if (entry < 0)
                 return false;
             WriteI32(mover->bytes, EntryClassAt(entry), kClassID_MeshRenderer);
             return true;
         }),
         2, {"Component (Transform) was listed as MeshRenderer. Fixing!"}, kMoverMoved},
        {"the mover's script listed by a second game object too", false, "mainData", changeMainData([](RawFile& file) {
             RawFile::RawObject* mover = file.GameObjectNamed("Mover");
             const int entry = mover != nullptr ? EntryOfClass(mover->bytes, kClassID_TalvexBehaviour) : -1;
             RawFile::RawObject* other = file.GameObjectNamed("Animated Cube");
             if (entry < 0 || other == nullptr)
                 return false;
             AppendEntry(other->bytes, kClassID_TalvexBehaviour, 0, ReadI32(mover->bytes, EntryPathAt(entry)));
             return true;
         }),
         2, {"Failed to load component (TalvexBehaviour)! Removing it!"}, kMoverMoved},
        {"a component entry naming the time manager", false, "mainData", changeMainData([](RawFile& file) {
             RawFile::RawObject* mover = file.GameObjectNamed("Mover");
             RawFile::RawObject* time = file.FirstOfClass(kClassID_TimeManager);
             if (mover == nullptr || time == nullptr)
                 return false;
             AppendEntry(mover->bytes, kClassID_MeshFilter, 0, time->pathID);
             return true;
         }),
         2, {"Component MeshFilter could not be loaded when loading game object. Cleaning up!"}, kMoverMoved},
        {"a mesh whose sub-mesh has no known topology", false, "mainData", changeMainData([](RawFile& file) {
             // Its name, then the sub-meshes: a count, then each one's first byte, index count
             // and topology.
             RawFile::RawObject* mesh = file.FirstOfClass(kClassID_Mesh);
             if (mesh == nullptr || mesh->bytes.size() < 4)
                 return false;
             const size_t length = size_t(ReadI32(mesh->bytes, 0));
             const size_t subMeshes = 4 + ((length + 3) & ~size_t(3));
             if (subMeshes + 16 > mesh->bytes.size() || ReadI32(mesh->bytes, subMeshes) < 1)
                 return false;
             WriteI32(mesh->bytes, subMeshes + 12, 9);
             return true;
         }),
         2, {"' could not be loaded and was left empty: a sub-mesh has an unknown topology."}, kMoverMoved},
        {"a damaged screen orientation", false, "mainData", changeMainData([](RawFile& file) {
             // The orientation follows a flag and its alignment.
             RawFile::RawObject* playerSettings = file.FirstOfClass(kClassID_PlayerSettings);
             if (playerSettings == nullptr || playerSettings->bytes.size() < 8 || ReadI32(playerSettings->bytes, 4) < 0 ||
                 ReadI32(playerSettings->bytes, 4) > 4)
                 return false;
             WriteI32(playerSettings->bytes, 4, 77);
             return true;
         }),
         2, {"The player settings could not be read: the data is damaged (defaultScreenOrientation 77 is no orientation); auto rotation is used."},
         kMoverMoved, "gles3"},
        {"the built-in file cut by one byte", false, "kyrel default resources", cutByOneByte, 2,
         {"kyrel default resources' because it is cut short"}, nullptr},
        {"the room cut by one byte", true, "Room", cutByOneByte, 2, {"/game/Room' because it is cut short"}, nullptr},
        {"resources.assets cut by one byte", true, "resources.assets", cutByOneByte, 2,
         {"/game/resources.assets' because it is cut short"}, nullptr},
        {"a master table with a damaged number", true, "resources.assets",
         [](const std::string& path) {
             std::vector<uint8_t> bytes = ReadFileBytes(path);
             const std::string from = "\"heart\": 15";
             const std::string to = "\"heart\": 1x";
             if (!ReplaceBytes(bytes, std::vector<uint8_t>(from.begin(), from.end()), std::vector<uint8_t>(to.begin(), to.end())))
                 return false;
             WriteFileBytes(path, bytes);
             return true;
         },
         3, {"System.FormatException: master table: record 0:", " uncaught script exceptions\n"}, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(test.damage(Prepare(test.game, test.file)));
        const PlayerRunResult run = Run(test.game, test.api);
        EXPECT_EQ(test.exitCode, run.exitCode) << run.output;
        for (const std::string& line : test.lines)
            EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\n" << run.output;
        // Each damage is named once, however often the data is asked for.
        EXPECT_EQ(run.output.find(test.lines.front()), run.output.rfind(test.lines.front())) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran ")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Assertion failure")) << run.output;
        if (test.result != nullptr)
        {
            EXPECT_NE(std::string::npos, run.output.find(test.result)) << run.output;
        }
    }
}
} // namespace damageddatatest
