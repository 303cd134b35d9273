#pragma once
// What the mesh suites share: the real Mesh class registered once, a recording device made
// current for each test, meshes made through the class registry and deleted after the test,
// and byte helpers for the serialized form.
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

class MeshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            Mesh::RegisterClassCallbacks();
            BuildClassTables();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        m_PreviousDevice = GetGfxDevicePtr();
        SetGfxDevice(&device);
        ResetGraphicsCaps();
        Mesh::InitializeClass();
    }

    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        m_Meshes.clear();
        SetGfxDevice(m_PreviousDevice);
        ResetGraphicsCaps();
    }

    Mesh* NewMesh(const char* name = "mesh")
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // Takes over a mesh made elsewhere (InstantiateForOwner) for deletion after the test.
    Mesh* Adopt(Mesh* mesh)
    {
        for (Mesh* known : m_Meshes)
            if (known == mesh)
                return mesh;
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // A mesh with the positions and one sub-mesh of the indices.
    Mesh* MakeMesh(std::initializer_list<Vector3f> positions, std::initializer_list<uint32_t> indices, int topology = kPrimitiveTriangles,
                   const char* name = "mesh")
    {
        Mesh* mesh = NewMesh(name);
        std::vector<Vector3f> p(positions);
        std::vector<uint32_t> i(indices);
        mesh->SetVertices(p.data(), uint32_t(p.size()));
        if (!i.empty())
        {
            EXPECT_TRUE(mesh->SetIndices(i.data(), uint32_t(i.size()), 0, topology));
        }
        return mesh;
    }

    static std::vector<uint8_t> WriteBytes(Mesh& mesh, uint32_t flags = 0)
    {
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToArray(mesh, bytes, flags);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    static void ReadBytes(Mesh& mesh, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        DynamicArray<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromArray(mesh, array, flags);
    }

    RecordingGfxDevice device;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<Mesh*> m_Meshes;
};

// Little-endian byte writer for hand-made serialized forms.
struct ByteBuilder
{
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        U32(v);
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};
