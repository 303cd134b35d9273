#pragma once
// The built-in shader parameter names. Shader properties with one of these names carry the
// table index inside their property ID (see FastPropertyName), so the devices can find
// their values without a property-sheet lookup:
//   vectors   0x40000000 | index   (kBuiltinVectorParamCount names, plus light aliases)
//   matrices  0x80000000 | index   (kBuiltinMatrixParamCount names, plus shadow aliases)
//   textures  0xC0000000 | index   (kBuiltinTexEnvParamCount texture environments)
// The per-draw matrices and the per-draw scale vector are written by the devices straight
// into a program's value buffer; they never become property IDs.
#include <cstdint>

enum
{
    kBuiltinVectorParamCount = 118,
    kBuiltinVectorAliasCount = 16,
    kBuiltinMatrixParamCount = 15,
    kBuiltinMatrixAliasCount = 5,
    kBuiltinTexEnvParamCount = 14,
    kBuiltinPerDrawMatrixCount = 15,
    kBuiltinPerDrawVectorCount = 1,
    // All canonical names: per-draw vector, textures, matrices, per-draw matrices, vectors.
    kBuiltinShaderParamNameCount = 163,
};

// Built-in vectors the devices set by index.
enum BuiltinVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecLightModelAmbient = 32,
    kShaderVecWorldSpaceLightPos0 = 33,
    kShaderVecLightColor0Forward = 34,
    kShaderVecWorldSpaceCameraPos = 35,
    kShaderVecProjectionParams = 36,
    kShaderVecScreenParams = 37,
    kShaderVecZBufferParams = 38,
    kShaderVecTime = 63,
    kShaderVecSinTime = 64,
    kShaderVecCosTime = 65,
    kShaderVecPiTime = 66,
    kShaderVecDeltaTime = 67,
    kShaderVecFFColor = 101,
    kShaderVecFFTextureEnvColor0 = 102,
    kShaderVecFFMatEmission = 110,
    kShaderVecFFMatAmbient = 111,
    kShaderVecFFMatDiffuse = 112,
    kShaderVecFFMatSpecular = 113,
    kShaderVecFFMatShininess = 114,
    kShaderVecFFAlphaTestRef = 115,
    kShaderVecFFFogColor = 116,
    kShaderVecFFFogParams = 117,
};

// Built-in matrices the devices set by index.
enum BuiltinMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    kShaderMatWorldToCamera = 3,
    kShaderMatCameraToWorld = 4,
    kShaderMatWorld2Shadow = 5,
};

// Per-draw matrices: entries 0-14 of a program's built-in index block.
enum BuiltinPerDrawMatrix
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV = 1,
    kShaderInstanceMatM = 2,
    kShaderInstanceMatInvM = 3,
    kShaderInstanceMatTransMV = 4,
    kShaderInstanceMatInvTransMV = 5,
    kShaderInstanceMatTexture0 = 6,
    kShaderInstanceMatNormalMatrix = 14,
};

// Builds the lookup lists (each a list of (name, index) in byte-wise name order). The first
// property-name interning calls it; calling it again while built does nothing.
void InitializeBuiltinShaderParamNames();
// Frees the lookup lists; the next InitializeBuiltinShaderParamNames builds them again.
void CleanupBuiltinShaderParamNames();
bool AreBuiltinShaderParamNamesInitialized();

// Lookups by name: true and the table index when the name (or one of its aliases) is in
// the table. They build the lists first when needed.
bool FindBuiltinVectorParam(const char* name, int& outIndex);
bool FindBuiltinMatrixParam(const char* name, int& outIndex);
bool FindBuiltinTexEnvParam(const char* name, int& outIndex);
bool FindBuiltinPerDrawMatrix(const char* name, int& outIndex);
bool FindBuiltinPerDrawVector(const char* name, int& outIndex);

// The canonical name of a table row; null for an index outside the table.
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTexEnvName(int index);
const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinPerDrawVectorName(int index);

// The canonical names in their fixed order (kBuiltinShaderParamNameCount entries).
const char* const* GetBuiltinShaderParamNames();
