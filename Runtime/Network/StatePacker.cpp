/*
 * Runs an object's state fields through a bit stream in either direction, optionally as a delta
 * against the previous state. With a record, a field is compared with its previous value, sent as
 * needed, and appended to the new record, which can serve as the previous state of the next call.
 * Records hold bare values without tags, so both ends must serialize the same fields in the same
 * order. A failed read or write clears m_OK and later fields still run, so the result counts only
 * once all are done.
 */
#include "Runtime/Network/StatePacker.h"
#include <cmath>
#include <cstring>
#include "substitutes/netkit/BitStream.h"

// A null previous state forces its size to 0, so every field is compared with a zero default.
StatePacker::StatePacker(netkit::BitStream& stream, std::vector<uint8_t>* newRecord, const uint8_t* previous,
                         size_t previousSize, bool reading)
    : m_Stream(stream), m_Previous(previous), m_PreviousSize(previous ? previousSize : 0), m_NewRecord(newRecord),
      m_NewRecordStart(newRecord ? newRecord->size() : 0), m_Reading(reading)
{
}

StatePacker::StatePacker(netkit::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading) {}

void StatePacker::Append(const void* data, size_t bytes)
{
    size_t at = m_NewRecord->size();
    m_NewRecord->resize(at + bytes);
    // An empty string may come with a null pointer, which memcpy must not be given.
    if (bytes > 0)
        std::memcpy(m_NewRecord->data() + at, data, bytes);
}

template<class T>
void StatePacker::TakePreviousValue(T& out)
{
    // Past the end of the previous state the value is T(). Sender and receiver must both fall back
    // this way, because an unchanged field carries no value. The position advances regardless, so
    // it can end up beyond the size.
    if (m_PreviousPosition + sizeof(T) <= m_PreviousSize)
        std::memcpy(&out, m_Previous + m_PreviousPosition, sizeof(T));
    else
        out = T();
    m_PreviousPosition += sizeof(T);
}

template<class T>
void StatePacker::AppendValue(const T& value)
{
    size_t at = m_NewRecord->size();
    m_NewRecord->resize(at + sizeof(T));
    std::memcpy(m_NewRecord->data() + at, &value, sizeof(T));
}

void StatePacker::WriteFloat(float value)
{
    m_Stream.Write(value);
}

bool StatePacker::ReadFloat(float& value)
{
    return m_Stream.Read(value);
}

template<class T, class Equal, class PlainWrite, class PlainRead>
void StatePacker::SerializeDelta(T& value, Equal equal, PlainWrite write, PlainRead read)
{
    // Without a record there is no change bit: the value is always sent whole.
    if (!m_NewRecord)
    {
        if (m_Reading)
            m_OK &= read(value);
        else
        {
            m_OK &= write(value);
            m_WroteSomething = true;
        }
        return;
    }
    T previous;
    TakePreviousValue(previous);
    if (m_Reading)
    {
        bool changed;
        if (!m_Stream.ReadBit(changed))
        {
            // The value falls back to the previous one and is still recorded, which keeps later
            // fields at their expected offsets.
            m_OK = false;
            value = previous;
        }
        else if (changed)
            m_OK &= read(value);
        else
            value = previous;
        AppendValue(value);
        return;
    }
    if (equal(previous, value))
    {
        m_Stream.Write0();
        // Records the previous value, not the current one, because that is what the receiver
        // keeps. Small float steps therefore add up: with maxDelta 0.01, 1.000 to 1.006 is held
        // back, then 1.012 differs from 1.000 by 0.012 and is sent.
        AppendValue(previous);
        return;
    }
    m_Stream.Write1();
    m_OK &= write(value);
    AppendValue(value);
    m_WroteSomething = true;
}

void StatePacker::SerializeInt(int32_t& value)
{
    SerializeDelta(
        value, [](int32_t a, int32_t b) { return a == b; },
        [this](int32_t v) {
            m_Stream.Write(v);
            return true;
        },
        [this](int32_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeByte(uint8_t& value)
{
    SerializeDelta(
        value, [](uint8_t a, uint8_t b) { return a == b; },
        [this](uint8_t v) {
            m_Stream.Write(v);
            return true;
        },
        [this](uint8_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeFloat(float& value, float maxDelta)
{
    SerializeDelta(
        value,
        [maxDelta](float previous, float current) {
            float d = current - previous;
            // A NaN difference counts as changed. The comparison is strict, so a maxDelta of 0
            // sends even an equal value.
            return !std::isnan(d) && std::fabs(d) < maxDelta;
        },
        [this](float v) {
            WriteFloat(v);
            return true;
        },
        [this](float& v) { return ReadFloat(v); });
}

void StatePacker::SerializeVector3(float* xyz, float maxDelta)
{
    for (int i = 0; i < 3; ++i)
        SerializeFloat(xyz[i], maxDelta);
}

void StatePacker::SerializeQuaternion(float* xyzw, float maxDelta)
{
    for (int i = 0; i < 4; ++i)
        SerializeFloat(xyzw[i], maxDelta);
}

void StatePacker::SerializeViewID(NetworkViewID& id)
{
    // An identifier that NetworkViewID::Write refuses clears m_OK.
    SerializeDelta(
        id, [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; },
        [this](const NetworkViewID& v) { return v.Write(m_Stream); }, [this](NetworkViewID& v) { return v.Read(m_Stream); });
}

// The value's own bit is sent every time, as a change bit would cost as much. The previous value
// only decides whether the write counts as something new.
void StatePacker::SerializeBool(bool& value)
{
    if (!m_NewRecord)
    {
        if (m_Reading)
            m_OK &= m_Stream.ReadBit(value);
        else
        {
            m_Stream.WriteBit(value);
            m_WroteSomething = true;
        }
        return;
    }
    uint8_t previous;
    TakePreviousValue(previous);
    if (m_Reading)
        m_OK &= m_Stream.ReadBit(value);
    else
    {
        m_Stream.WriteBit(value);
        if ((previous != 0) != value)
            m_WroteSomething = true;
    }
    uint8_t byte = value ? 1 : 0;
    AppendValue(byte);
}

// When reading, length enters as the buffer's capacity and leaves as the string's length. A record
// stores the 32-bit length, then the bytes.
void StatePacker::SerializeString(uint8_t* buffer, uint32_t& length)
{
    if (!m_NewRecord)
    {
        if (m_Reading)
            m_OK &= m_Stream.ReadBytes(buffer, length);
        else
        {
            m_Stream.WriteBytes(buffer, length);
            m_WroteSomething = true;
        }
        return;
    }
    uint32_t previousLength;
    TakePreviousValue(previousLength);
    const uint8_t* previousBytes = nullptr;
    // The position is tested first, since it may have passed the end and the unsigned subtraction
    // would wrap. A length that overruns the previous state is treated as an empty string.
    if (m_PreviousPosition <= m_PreviousSize && previousLength <= m_PreviousSize - m_PreviousPosition)
        previousBytes = m_Previous + m_PreviousPosition;
    else
        previousLength = 0;
    // Skips the full recorded string, even if the copy below is cut to a smaller buffer.
    m_PreviousPosition += previousLength;
    auto appendString = [this](const uint8_t* bytes, uint32_t n) {
        AppendValue(n);
        Append(bytes, n);
    };
    if (m_Reading)
    {
        bool changed;
        if (!m_Stream.ReadBit(changed))
            m_OK = false;
        else if (changed)
        {
            m_OK &= m_Stream.ReadBytes(buffer, length);
            appendString(buffer, length);
            return;
        }
        // Unchanged: the recorded bytes, cut to the caller's buffer.
        uint32_t n = previousLength < length ? previousLength : length;
        if (n > 0)
            std::memcpy(buffer, previousBytes, n);
        length = n;
        appendString(buffer, n);
        return;
    }
    if (previousLength == length && (length == 0 || std::memcmp(previousBytes, buffer, length) == 0))
    {
        m_Stream.Write0();
        appendString(previousBytes, previousLength);
        return;
    }
    m_Stream.Write1();
    m_Stream.WriteBytes(buffer, length);
    appendString(buffer, length);
    m_WroteSomething = true;
}
