/*
 * Turns names into CRC-32 keys and keeps a ready list of keys for the built-in names. The CRC
 * tables and the name list are filled on first use, each behind its own once flag, so whichever
 * thread comes first does the work and others wait. Building the name list hashes through the CRC
 * tables and therefore triggers their build.
 */
#include "Runtime/Animator/NameKeys.h"
#include <cstring>
#include <mutex>

namespace stridex
{
namespace
{
// Table k advances a byte k positions further: eight bytes fold in with independent look-ups.
uint32_t g_CRC32Tables[8][256];
// Another name for row 0, which the bytewise loop uses and from which the other rows are derived.
uint32_t (&g_CRC32Table)[256] = g_CRC32Tables[0];
std::once_flag g_CRC32Once;

// Callers address these by position, so reordering changes what an index means. The list must hold
// kNameKeyCount names: with fewer, BuildNameKeys would hash a null pointer.
const char* const kNames[kNameKeyCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax",
    "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB",
    "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX",
    "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime",
    "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
    "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ",
    "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT",
    "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ",
    "DynamicCurve",
};

struct NameKey
{
    uint32_t key;
    const char* name;
};
NameKey g_NameKeys[kNameKeyCount];
std::once_flag g_NameKeysOnce;

void BuildCRC32Table()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        // One shift per bit, lowest first. Entry 128 shifts seven times down to 1 and then becomes
        // 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_CRC32Table[i] = c;
    }
    // Row k is row k - 1 with one more zero byte pushed through, so row 0 must be complete first.
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            g_CRC32Tables[k][i] = (g_CRC32Tables[k - 1][i] >> 8) ^ g_CRC32Table[g_CRC32Tables[k - 1][i] & 0xFF];
}

void BuildNameKeys()
{
    // This runs inside g_NameKeysOnce. The CRC tables need a separate flag, because a once flag
    // must not be entered again from its own callback.
    InitializeCRC32Table();
    for (NameKey& entry : g_NameKeys)
        entry = NameKey{0, nullptr};
    for (int32_t i = 0; i < kNameKeyCount; ++i)
        g_NameKeys[i] = NameKey{ComputeCRC32(kNames[i]), kNames[i]};
}
} // namespace

void InitializeCRC32Table()
{
    std::call_once(g_CRC32Once, BuildCRC32Table);
}

const uint32_t (*GetCRC32SliceTables())[256]
{
    InitializeCRC32Table();
    return g_CRC32Tables;
}

uint32_t UpdateCRC32(uint32_t running, const void* bytes, size_t size)
{
    InitializeCRC32Table();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = running;
    // The state's low byte and the next input byte select the entry. Size 0 returns running
    // unchanged, and input split over several calls ends in the same state.
    for (size_t i = 0; i < size; ++i)
        crc = g_CRC32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t ComputeCRC32(const void* bytes, size_t size)
{
    // The digits 123456789 give 0xCBF43926, a handy check after changes.
    return ~UpdateCRC32(0xFFFFFFFFu, bytes, size);
}

uint32_t ComputeCRC32(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}

uint32_t GetNameKey(int32_t index)
{
    std::call_once(g_NameKeysOnce, BuildNameKeys);
    return index >= 0 && index < kNameKeyCount ? g_NameKeys[index].key : 0;
}

const char* GetNameKeyName(int32_t index)
{
    std::call_once(g_NameKeysOnce, BuildNameKeys);
    // The names are string literals, so they stay valid and must not be freed.
    return index >= 0 && index < kNameKeyCount ? g_NameKeys[index].name : nullptr;
}
} // namespace stridex
