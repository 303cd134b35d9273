/*
 * Translates built-in shader parameter names to row numbers and back. The names live in
 * kBuiltinNames, where each table is a run of consecutive rows, and the indices handed out count
 * from the start of their own table. Searches by name use heap-allocated lists in s_Lookups that
 * also hold the older aliases; they are built on first need and freed by
 * CleanupBuiltinShaderParamNames. Going from row to name reads the constant array and needs no
 * lists. No lock guards s_Lookups, so building or freeing must not overlap a search on another
 * thread.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Memory/STLAllocator.h"

namespace
{
// The canonical names, kept in one list: per-draw vector, textures, matrices, per-draw
// matrices, vectors. Each table below is a slice of it.
const char* const kBuiltinNames[kBuiltinShaderParamNameCount] = {
    // Per-draw vector (1)
    "kyrel_Scale",
    // Texture environments (14)
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
    "kyrel_Lightmap", "kyrel_LightmapInd", "kyrel_LightmapThird", "_DitherMaskLOD", "kyrel_RandomRotation16",
    // Matrices (15)
    "kyrel_MatrixV", "glstate_matrix_projection", "kyrel_MatrixVP", "_WorldToCamera", "_CameraToWorld",
    "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "kyrel_LightmapMatrix",
    "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0",
    // Per-draw matrices (15)
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3",
    "glstate_matrix_texture4", "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7",
    "_glesNormalMatrix",
    // Vectors (118)
    "kyrel_LightColor0", "kyrel_LightColor1", "kyrel_LightColor2", "kyrel_LightColor3",
    "kyrel_LightColor4", "kyrel_LightColor5", "kyrel_LightColor6", "kyrel_LightColor7",
    "kyrel_LightPosition0", "kyrel_LightPosition1", "kyrel_LightPosition2", "kyrel_LightPosition3",
    "kyrel_LightPosition4", "kyrel_LightPosition5", "kyrel_LightPosition6", "kyrel_LightPosition7",
    "kyrel_SpotDirection0", "kyrel_SpotDirection1", "kyrel_SpotDirection2", "kyrel_SpotDirection3",
    "kyrel_SpotDirection4", "kyrel_SpotDirection5", "kyrel_SpotDirection6", "kyrel_SpotDirection7",
    "kyrel_LightAtten0", "kyrel_LightAtten1", "kyrel_LightAtten2", "kyrel_LightAtten3",
    "kyrel_LightAtten4", "kyrel_LightAtten5", "kyrel_LightAtten6", "kyrel_LightAtten7",
    "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange", "kyrel_Ambient",
    "kyrel_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "kyrel_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "kyrel_ShadowSplitSpheres0", "kyrel_ShadowSplitSpheres1", "kyrel_ShadowSplitSpheres2", "kyrel_ShadowSplitSpheres3",
    "kyrel_ShadowSplitSqRadii", "kyrel_ShadowFadeCenterAndType",
    "kyrel_SHAr", "kyrel_SHAg", "kyrel_SHAb", "kyrel_SHBr", "kyrel_SHBg", "kyrel_SHBb", "kyrel_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime", "kyrel_DeltaTime",
    "kyrel_4LightPosX0", "kyrel_4LightPosY0", "kyrel_4LightPosZ0", "kyrel_4LightAtten0",
    "kyrel_LightmapST", "kyrel_FogStart", "kyrel_FogEnd", "kyrel_FogDensity", "kyrel_FogColor",
    "kyrel_ColorSpaceGrey", "kyrel_NPOTScale",
    "kyrel_CameraWorldClipPlanes0", "kyrel_CameraWorldClipPlanes1", "kyrel_CameraWorldClipPlanes2",
    "kyrel_CameraWorldClipPlanes3", "kyrel_CameraWorldClipPlanes4", "kyrel_CameraWorldClipPlanes5",
    "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
    "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
    "kyrel_Lightmap_TexelSize", "kyrel_LightmapInd_TexelSize", "kyrel_LightmapThird_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize",
    "kyrel_RandomRotation16_TexelSize",
    "_glesFFColor",
    "_glesTextureEnvColor0", "_glesTextureEnvColor1", "_glesTextureEnvColor2", "_glesTextureEnvColor3",
    "_glesTextureEnvColor4", "_glesTextureEnvColor5", "_glesTextureEnvColor6", "_glesTextureEnvColor7",
    "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
    "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess", "_glesAlphaTestReference",
    "_glesFogColor", "_glesFogParams",
};

// Each start is the previous start plus that table's count, which gives 0, 1, 15, 30 and 45. The
// order must match the grouping in kBuiltinNames, or indices would resolve to names of another
// table.
enum
{
    kPerDrawVectorFirst = 0,
    kTexEnvFirst = kPerDrawVectorFirst + int(kBuiltinPerDrawVectorCount),
    kMatrixFirst = kTexEnvFirst + int(kBuiltinTexEnvParamCount),
    kPerDrawMatrixFirst = kMatrixFirst + int(kBuiltinMatrixParamCount),
    kVectorFirst = kPerDrawMatrixFirst + int(kBuiltinPerDrawMatrixCount),
};
// Checks that 45 + 118 equals 163. It compares counts only: a name put in the wrong group, or a
// list with too few names (the rest become null pointers), still compiles.
static_assert(int(kVectorFirst) + int(kBuiltinVectorParamCount) == int(kBuiltinShaderParamNameCount), "table sizes");

// One name and the row it stands for. The lookup lists use it for canonical names as well as
// aliases; name is not owned and points to a string literal.
struct BuiltinAlias
{
    const char* name;
    // Counted from the start of the table, not of kBuiltinNames: glstate_light0_position has 8,
    // which is vector row 8 and entry 45 + 8 = 53, kyrel_LightPosition0.
    int index;
};

// Older names that resolve to existing rows.
const BuiltinAlias kVectorAliases[kBuiltinVectorAliasCount] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1},
    {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8}, {"glstate_light1_position", 9},
    {"glstate_light2_position", 10}, {"glstate_light3_position", 11},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
    {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
    {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25},
    {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
};
// Several aliases may share a row: kyrel_World2Shadow and kyrel_World2Shadow0 both give 5, whose
// canonical name is _World2Shadow. Inserting a matrix before row 5 would require renumbering
// these.
const BuiltinAlias kMatrixAliases[kBuiltinMatrixAliasCount] = {
    {"kyrel_World2Shadow", 5}, {"kyrel_World2Shadow0", 5}, {"kyrel_World2Shadow1", 6},
    {"kyrel_World2Shadow2", 7}, {"kyrel_World2Shadow3", 8},
};

typedef std::vector<BuiltinAlias, STLAllocator<BuiltinAlias, kMemShader>> BuiltinLookup;

// Slots of s_Lookups. The order is free as far as the lists go, but slot 0 also serves as the sign
// that they have been built.
enum BuiltinTable
{
    kTableVector,
    kTableMatrix,
    kTableTexEnv,
    kTablePerDrawMatrix,
    kTablePerDrawVector,
    kTableCount
};

// Static storage, so the pointers start out null. They are set and cleared together, which lets
// one slot answer for the whole set.
BuiltinLookup* s_Lookups[kTableCount];

// Fills one list with the table's canonical names followed by its aliases, then sorts them
// together so that aliases end up among the canonical names.
void FillLookup(BuiltinLookup& lookup, int first, int count, const BuiltinAlias* aliases, int aliasCount)
{
    // Room for both groups at once, 118 + 16 = 134 entries for vectors, so the pushes below do not
    // reallocate.
    lookup.reserve(count + aliasCount);
    // The name is read at first + i but the stored index is i, which keeps results relative to the
    // table.
    for (int i = 0; i < count; i++)
        lookup.push_back(BuiltinAlias{kBuiltinNames[first + i], i});
    // With a count of 0 the alias pointer is never read, so tables without aliases can pass null.
    for (int i = 0; i < aliasCount; i++)
        lookup.push_back(aliases[i]);
    std::sort(lookup.begin(), lookup.end(),
              [](const BuiltinAlias& a, const BuiltinAlias& b) { return std::strcmp(a.name, b.name) < 0; });
}

// Searches one table for an exact, case-sensitive match. On failure outIndex keeps its old value,
// so callers must test the result before using it. The name must be a valid terminated string.
bool FindInLookup(BuiltinTable table, const char* name, int& outIndex)
{
    // Builds all the lists, not just the requested one, so this also works as the first call after
    // a cleanup.
    if (s_Lookups[table] == nullptr)
        InitializeBuiltinShaderParamNames();
    for (const BuiltinAlias& entry : *s_Lookups[table])
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            outIndex = entry.index;
            return true;
        }
    }
    return false;
}

const char* RowName(int first, int count, int index)
{
    // Checked against the table's own count, because an index past its end would still hit a name
    // of the next table: texture row 14 would read entry 15, kyrel_MatrixV.
    if (index < 0 || index >= count)
        return nullptr;
    return kBuiltinNames[first + index];
}
} // namespace

void InitializeBuiltinShaderParamNames()
{
    // Building again would overwrite the pointers and lose the lists they own.
    if (s_Lookups[0] != nullptr)
        return;
    for (int t = 0; t < kTableCount; t++)
        s_Lookups[t] = KYREL_NEW(BuiltinLookup, kMemShader)();
    // Each start must be paired with the count and aliases of the same table; the alias indices
    // are meaningful only there.
    FillLookup(*s_Lookups[kTableVector], kVectorFirst, kBuiltinVectorParamCount, kVectorAliases, kBuiltinVectorAliasCount);
    FillLookup(*s_Lookups[kTableMatrix], kMatrixFirst, kBuiltinMatrixParamCount, kMatrixAliases, kBuiltinMatrixAliasCount);
    FillLookup(*s_Lookups[kTableTexEnv], kTexEnvFirst, kBuiltinTexEnvParamCount, nullptr, 0);
    FillLookup(*s_Lookups[kTablePerDrawMatrix], kPerDrawMatrixFirst, kBuiltinPerDrawMatrixCount, nullptr, 0);
    FillLookup(*s_Lookups[kTablePerDrawVector], kPerDrawVectorFirst, kBuiltinPerDrawVectorCount, nullptr, 0);
}

void CleanupBuiltinShaderParamNames()
{
    for (int t = 0; t < kTableCount; t++)
    {
        KyrelDeleteWithLabel(s_Lookups[t], kMemShader);
        // Nulling the slot makes the next search rebuild the lists instead of reading freed
        // memory.
        s_Lookups[t] = nullptr;
    }
}

bool AreBuiltinShaderParamNamesInitialized()
{
    return s_Lookups[0] != nullptr;
}

// Each finder sees a single table: _Time gives 63 here and is not found by the other four. The
// same number can be valid in several tables, so the caller has to remember which finder produced
// it.
bool FindBuiltinVectorParam(const char* name, int& outIndex) { return FindInLookup(kTableVector, name, outIndex); }
bool FindBuiltinMatrixParam(const char* name, int& outIndex) { return FindInLookup(kTableMatrix, name, outIndex); }
bool FindBuiltinTexEnvParam(const char* name, int& outIndex) { return FindInLookup(kTableTexEnv, name, outIndex); }
bool FindBuiltinPerDrawMatrix(const char* name, int& outIndex) { return FindInLookup(kTablePerDrawMatrix, name, outIndex); }
bool FindBuiltinPerDrawVector(const char* name, int& outIndex) { return FindInLookup(kTablePerDrawVector, name, outIndex); }

// Inverse of the finders for canonical names. An alias does not survive the round trip:
// glstate_light0_diffuse finds row 0, and row 0 gives back kyrel_LightColor0.
const char* GetBuiltinVectorName(int index) { return RowName(kVectorFirst, kBuiltinVectorParamCount, index); }
const char* GetBuiltinMatrixName(int index) { return RowName(kMatrixFirst, kBuiltinMatrixParamCount, index); }
const char* GetBuiltinTexEnvName(int index) { return RowName(kTexEnvFirst, kBuiltinTexEnvParamCount, index); }
const char* GetBuiltinPerDrawMatrixName(int index) { return RowName(kPerDrawMatrixFirst, kBuiltinPerDrawMatrixCount, index); }
const char* GetBuiltinPerDrawVectorName(int index) { return RowName(kPerDrawVectorFirst, kBuiltinPerDrawVectorCount, index); }

const char* const* GetBuiltinShaderParamNames()
{
    // Indexed over the whole list, unlike the getters above: vector row 63 is entry 108 here. The
    // array is constant, so the pointer stays valid after a cleanup.
    return kBuiltinNames;
}
