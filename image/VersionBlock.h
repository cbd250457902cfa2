// The root value of a version block, as the system finds it in the bytes it copied of a file,
// and as a walk of a block by its own length finds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/FileBytes.h"
#include "image/Result.h"

namespace Image {

// More than a 32-bit process can count on reserving in one piece: the system gives up on an
// image, a section or a buffer for the size call's answer that claims this much.
inline constexpr std::uint64_t MostReservable = 0x20000000;

// Whether a block's byte 4 is a key character, which makes it one of the 16-bit form (its
// 8-bit key starts there); in the 32-bit form it is the low byte of wType.
[[nodiscard]] bool IsKeyCharacter(std::uint8_t byte);

// Where the root value lies in its block, and the length the block declares for it.
struct RootPlace {
  std::size_t offset = 0;
  std::size_t declaredLength = 0;
};

// The root value as the system finds it in the size bytes at offset that its data call copies:
// by the key, whatever wLength says. marks: a PE file's block, where it first writes its mark at
// wLength. Only the bytes it needs are read, a piece at a time.
[[nodiscard]] Result<RootPlace> ReadCopiedRootValue(FileBytes& file, std::uint64_t offset, std::uint32_t size,
                                                    bool marks);

// Whether a caller copying the root value into its record (as much of the value as the record
// holds) stays inside the buffer the system's size call made it allocate. Past it, the caller
// would read beyond its own buffer.
[[nodiscard]] bool RecordInsideBuffer(const RootPlace& root, std::uint64_t buffer);

}  // namespace Image
