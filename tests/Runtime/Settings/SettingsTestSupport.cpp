/*
 * Shared support for the settings tests: one-time class registration, console text trimmed to bare
 * messages, serialized files opened from memory, and the teardown that empties manager slots and
 * deletes the objects a test created.
 */
#include "tests/Runtime/Settings/SettingsTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ResourceManager.h"

namespace settingstest
{
IMPLEMENT_CLASS(Texture2D)
IMPLEMENT_CLASS(Font)
IMPLEMENT_CLASS(Material)

void EnsureSettingsClassesRegistered()
{
    // Registration happens once per process, so later calls return early.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    PlayerSettings::RegisterClassCallbacks();
    BuildSettings::RegisterClassCallbacks();
    QualitySettings::RegisterClassCallbacks();
    ResourceManager::RegisterClassCallbacks();
    Texture2D::RegisterClassCallbacks();
    Font::RegisterClassCallbacks();
    Material::RegisterClassCallbacks();
    // Runs after every class above has registered, so that the tables include them all.
    BuildClassTables();
    RunClassInitCallbacks();
    InitializeManagerContext();
}

std::vector<std::string> Messages(const ConsoleCapture& capture)
{
    std::vector<std::string> messages;
    // Cuts the trailing file note; when the marker is absent, find gives npos and substr keeps the
    // whole chunk.
    for (const std::string& chunk : capture.Chunks())
        messages.push_back(chunk.substr(0, chunk.find("\n \n(Filename:")));
    return messages;
}

MemoryObjectFile::MemoryObjectFile(const SerializedFileWriter& writer)
    : m_Bytes(writer.WriteToMemory()), m_Open(false)
{
    // The blocks point into m_Bytes, which must therefore stay unchanged while the file is in use.
    for (size_t start = 0; start < m_Bytes.size(); start += kSerializedFileMemoryBlockSize)
        m_Blocks.push_back(m_Bytes.data() + start);
    m_Open = m_File.InitializeReadFromMemory(m_Blocks.data(), m_Bytes.size(), 0, 0);
}

Object* MemoryObjectFile::Load(int32_t pathID)
{
    // Static, so identifiers keep rising across files: 300002, 300004 and so on.
    static int nextInstanceID = 300000;
    Object* object = nullptr;
    m_File.LoadObject(pathID, nextInstanceID += 2, kCreateObjectDefault, true, object);
    return object;
}

void SettingsTest::TearDown()
{
    // Slots are emptied first so that none still points at an object deleted below.
    SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr);
    SetManagerByIndex(ManagerContext::kBuildSettings, nullptr);
    SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
    SetManagerByIndex(ManagerContext::kResourceManager, nullptr);
    for (Object* object : m_Created)
        DeleteObject(object);
    m_Created.clear();
}
} // namespace settingstest
