// Format numbers the test images are built and taken apart with, from the published PE/COFF, NE
// and VS_VERSIONINFO documentation. Written out here, apart from the reader's own, so that a
// wrong number in the reader shows as a failing test instead of agreeing with itself.
#pragma once

#include <cstdint>

namespace TestSupport::Format {

constexpr std::uint16_t MzSignature = 0x5A4D;  // "MZ"
constexpr std::uint16_t NeSignature = 0x454E;  // "NE"
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
// In a resource directory entry: the name or the offset points to a subdirectory or a string.
constexpr std::uint32_t HighBit = 0x80000000;
constexpr std::uint16_t RtVersion = 16;
// In an NE resource table: an integer type or ID has the high bit set.
constexpr std::uint16_t NeIntegerId = 0x8000;
constexpr std::uint16_t NeRtVersion = NeIntegerId | RtVersion;
constexpr std::uint16_t NeVersionId = NeIntegerId | 1;
constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BD;

}  // namespace TestSupport::Format
