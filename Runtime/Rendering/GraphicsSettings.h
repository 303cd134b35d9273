#pragma once
// GraphicsSettings: the global manager (slot 6) that lists the shaders the game always ships
// with; loading it with its references is its whole effect. Its class initialisation makes
// the camera manager and installs the pipeline's answers for the shader and texture areas.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/DynamicArray.h"

class Shader;

class GraphicsSettings : public GlobalGameManager
{
    REGISTER_CLASS(GraphicsSettings, GlobalGameManager, kClassID_GraphicsSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    GraphicsSettings(MemLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void ResetFields() override {}

    DynamicArray<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }

private:
    DynamicArray<PPtr<Shader>> m_AlwaysIncludedShaders;
};
