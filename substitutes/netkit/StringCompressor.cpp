/*
 * Text travels as a 16-bit byte count followed by the raw bytes, and the reader checks that count
 * against its limit and the unread stream before it allocates.
 */
#include "substitutes/netkit/StringCompressor.h"
#include <algorithm>

namespace netkit
{
StringCompressor& StringCompressor::Instance()
{
    static StringCompressor compressor;
    return compressor;
}

void StringCompressor::EncodeString(const std::string& text, size_t maxLength, BitStream& out) const
{
    // The 0xffff cap keeps the count within its 16-bit field whatever limit the caller passes.
    size_t length = std::min({text.size(), maxLength, size_t(0xffff)});
    out.Write(static_cast<uint16_t>(length));
    out.WriteBytes(text.data(), length);
}

bool StringCompressor::DecodeString(std::string& text, size_t maxLength, BitStream& in) const
{
    text.clear();
    uint16_t length;
    if (!in.Read(length) || length > maxLength || length > in.GetNumberOfUnreadBits() / 8)
        return false;
    text.resize(length);
    in.ReadBytes(text.data(), length);
    return true;
}
}  // namespace netkit
