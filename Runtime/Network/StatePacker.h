#pragma once
// Reads or writes the values of a network view's state on a kit bit stream, in one of two forms.
// Plain: each value in full. Delta: beside the stream a flat byte record of the values last
// exchanged; each value travels as one changed bit, followed by the value only when it differs
// from the record (floats: by at least their tolerance), and the record of this exchange is built
// as the values go by. Writing and reading run the same calls, so one routine serves both.
//
// Record layout: the values in call order, no gaps, host memory order: int and float 4 bytes,
// byte and bool 1, view ID 12, byte string a 32-bit length then the bytes. A previous record that
// is too short reads as zeros. Reads never fail loudly: a short stream clears IsOK, and so does
// a view ID that cannot travel on a write; the caller decides.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Network/NetworkViewID.h"

namespace netkit
{
class BitStream;
}

class StatePacker
{
public:
    // Delta form; newRecord receives this exchange's record.
    StatePacker(netkit::BitStream& stream, std::vector<uint8_t>* newRecord, const uint8_t* previous,
                size_t previousSize, bool reading);
    // Plain form.
    StatePacker(netkit::BitStream& stream, bool reading);

    void SerializeInt(int32_t& value);
    void SerializeByte(uint8_t& value);
    void SerializeBool(bool& value);
    void SerializeFloat(float& value, float maxDelta);
    void SerializeVector3(float* xyz, float maxDelta);
    void SerializeQuaternion(float* xyzw, float maxDelta);
    void SerializeViewID(NetworkViewID& id);
    // Plain form: exactly length bytes. Delta form: compared with the recorded bytes as text.
    void SerializeString(uint8_t* buffer, uint32_t& length);

    bool IsReading() const { return m_Reading; }
    bool HasWrittenSomething() const { return m_WroteSomething; }
    bool IsOK() const { return m_OK; }
    size_t GetNewRecordLength() const { return m_NewRecord ? m_NewRecord->size() - m_NewRecordStart : 0; }

private:
    template<class T, class Equal, class PlainWrite, class PlainRead>
    void SerializeDelta(T& value, Equal equal, PlainWrite write, PlainRead read);
    void Append(const void* data, size_t bytes);
    // One value of a fixed size, so the copies stay inline.
    template<class T> void TakePreviousValue(T& out);
    template<class T> void AppendValue(const T& value);
    void WriteFloat(float value);
    bool ReadFloat(float& value);

    netkit::BitStream& m_Stream;
    const uint8_t* m_Previous = nullptr;
    size_t m_PreviousSize = 0;
    size_t m_PreviousPosition = 0;
    std::vector<uint8_t>* m_NewRecord = nullptr;
    size_t m_NewRecordStart = 0;
    bool m_Reading;
    bool m_WroteSomething = false;
    bool m_OK = true;
};
