#pragma once
// The kit's string compressor: a 16-bit length, then the bytes. Both sides bound the length, so a
// peer's text never costs more than the caller allows.
#include <cstddef>
#include <string>
#include "substitutes/netkit/BitStream.h"

namespace netkit
{
class StringCompressor
{
public:
    static StringCompressor& Instance();
    // Writes at most maxLength bytes of text (longer text is cut there).
    void EncodeString(const std::string& text, size_t maxLength, BitStream& out) const;
    // False (and empty text) for a length above maxLength or a stream that ends early.
    bool DecodeString(std::string& text, size_t maxLength, BitStream& in) const;
};
}  // namespace netkit
