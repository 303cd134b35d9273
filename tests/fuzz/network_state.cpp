// libFuzzer target: the state packer reading arbitrary bits, in the plain form and in the delta
// form against a previous record cut from the input, with every kind of value; then the view
// identifiers of the same bits. The first byte chooses the previous record's length.
#include <cstdint>
#include <vector>
#include "Runtime/Network/StatePacker.h"
#include "substitutes/netkit/BitStream.h"

namespace
{
void ReadEverything(StatePacker& p)
{
    for (int round = 0; round < 4; ++round)
    {
        int32_t i;
        uint8_t b;
        bool flag;
        float f;
        float v[4];
        NetworkViewID id;
        uint8_t text[16];
        uint32_t length = sizeof(text);
        p.SerializeInt(i);
        p.SerializeByte(b);
        p.SerializeBool(flag);
        p.SerializeFloat(f, 0.1f);
        p.SerializeVector3(v, 0.1f);
        p.SerializeQuaternion(v, 0.1f);
        p.SerializeViewID(id);
        p.SerializeString(text, length);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t previousSize = data[0] < size - 1 ? data[0] : size - 1;
    // A private copy of the previous record, so a read past it is AddressSanitizer's to catch.
    std::vector<uint8_t> previous(data + 1, data + 1 + previousSize);
    const uint8_t* bits = data + 1 + previousSize;
    size_t bitBytes = size - 1 - previousSize;

    netkit::BitStream plainStream(bits, bitBytes);
    StatePacker plain(plainStream, true);
    ReadEverything(plain);

    netkit::BitStream deltaStream(bits, bitBytes);
    std::vector<uint8_t> record;
    StatePacker delta(deltaStream, &record, previous.data(), previous.size(), true);
    ReadEverything(delta);

    netkit::BitStream ids(bits, bitBytes);
    NetworkViewID id;
    for (int i = 0; i < 64 && id.Read(ids); ++i)
    {
    }
    return 0;
}
