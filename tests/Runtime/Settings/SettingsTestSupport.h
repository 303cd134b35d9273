#pragma once
// Shared by the settings suites: class registration, a serialized file held in memory, a
// little-endian byte builder for hand-made records and the manager-slot clean-up.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/StandInClass.h"
#include "tools/lib/SerializedFileWriter.h"

namespace settingstest
{
// Stands in for the texture class (not built yet) as the target of the default cursor.
TEST_STAND_IN_CLASS(Texture2D, Object, kClassID_Texture2D)

// Stand-ins for the font and material classes: the built-in "Arial.ttf" names a font, its
// texture and its material.
TEST_STAND_IN_CLASS(Font, Object, kClassID_Font)
TEST_STAND_IN_CLASS(Material, Object, kClassID_Material)

// Registers the two settings classes and the texture stand-in once per process, builds the
// class tables and runs the class initialisation callbacks.
void EnsureSettingsClassesRegistered();

// The message texts of the captured log entries, without their source-location trailer.
std::vector<std::string> Messages(const ConsoleCapture& capture);

// Little-endian record bytes, laid out by hand.
struct ByteBuilder
{
    std::vector<uint8_t> bytes;

    ByteBuilder& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ByteBuilder& U32(uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    ByteBuilder& I32(int32_t value) { return U32(uint32_t(value)); }
    ByteBuilder& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // Length, bytes, alignment.
    ByteBuilder& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
};

inline int32_t ReadI32(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// A version-9 file held in memory and opened as an ObjectFile, the way the persistent
// manager hands over the global data.
class MemoryObjectFile
{
public:
    explicit MemoryObjectFile(const SerializedFileWriter& writer);
    bool IsOpen() const { return m_Open; }
    // Loads the path ID as a new registered object of the entry's class.
    Object* Load(int32_t pathID);

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Blocks;
    ObjectFile m_File;
    bool m_Open;
};

// Registers the classes; empties slots 0 and 10 and deletes the objects a test made.
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override { EnsureSettingsClassesRegistered(); }
    void TearDown() override;

    // A registered run-time object of the class, deleted after the test.
    template<class T> T* NewObject()
    {
        T* object = static_cast<T*>(CreateObjectByClassId(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Created.push_back(object);
        return object;
    }
    // An object read from a one-object file written by the project's writer.
    template<class T> T* LoadThroughFile(SerializedFileWriter& writer, int32_t pathID)
    {
        MemoryObjectFile file(writer);
        EXPECT_TRUE(file.IsOpen());
        Object* object = file.Load(pathID);
        if (object != nullptr)
            m_Created.push_back(object);
        EXPECT_TRUE(object != nullptr && object->GetClassID() == T::kClassID);
        return static_cast<T*>(object);
    }

    std::vector<Object*> m_Created;
};
} // namespace settingstest
