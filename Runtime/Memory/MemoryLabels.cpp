/*
 * Turns a memory label into a readable name by using its value as an index into a fixed table of
 * strings.
 */
#include "Runtime/Memory/MemoryLabels.h"

// Matched by position alone, so the order must follow the label values: "Reserved80" sits at index
// 80. A name left out shifts the later ones down and leaves a null at the end, with no compile
// error.
static const char* const kMemLabelNames[kMemLabelCount] = {
    "Default", "Permanent", "NewDelete", "MallocFree", "Thread", "PVS", "Manager",
    "DynamicGeometry", "VertexData", "ImmediateGeometry", "Geometry", "BatchedGeometry",
    "Particles", "Texture", "Shader", "TextureCache", "GfxDevice", "GfxThread", "Animation",
    "Audio", "AudioData", "AudioProcessing", "FMOD", "FMODStream", "FMODSample", "FMODExtraDSP",
    "Font", "Physics", "Serialization", "Input", "IO", "IO2", "ThreadStack", "TextAsset",
    "GarbageCollector", "GLib", "GLibImage", "Talvex", "TalvexCode", "ScriptingNativeRuntime",
    "BaseObject", "Resource", "Renderer", "Transform", "File", "TempOverflow", "Network",
    "WebCam", "Profiler", "MemoryProfiler", "MemoryProfilerString", "Culling", "Skinning",
    "Terrain", "Shadow", "STL", "String", "StaticString", "DynamicArray", "UTF16String",
    "Utility", "Curl", "PoolAlloc", "Navigation", "AssetServerCache", "TypeTree",
    "ScriptManager", "Substance", "Sprites", "ClusterRenderer", "EditorGui", "EditorUtility",
    "VersionControl", "UndoBuffer", "Undo", "AssetDatabase", "PreviewImage", "AssetImporter",
    "ModelImporter", "TempAlloc", "Reserved80", "Reserved81", "Reserved82", "Reserved83",
    "Reserved84", "Reserved85", "Reserved86",
};

// Returns a string literal, valid for the whole run and not to be freed.
const char* GetMemLabelName(MemLabel label)
{
    // kMemLabelCount itself is already one past the last name.
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemLabelNames[label];
}
