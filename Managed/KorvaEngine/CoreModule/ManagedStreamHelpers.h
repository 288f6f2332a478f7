// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.ManagedStreamHelpers: the stream operations the engine calls by name when it loads data from a
// script-supplied System.IO.Stream. Each checks the result address, then the stream, then asks the stream and
// writes the result at the address the engine gave. Exceptions of the stream itself propagate. Main thread.
#pragma once

#include <cstdint>

struct VelmirArray;
struct VelmirObject;

namespace KorvaEngine
{
// The messages of the checks' exceptions.
inline constexpr char kManagedStreamNullResultMessage[] = "Return value address cannot be 0.";
inline constexpr char kManagedStreamNotReadableMessage[] = "Stream does not support reading.";
inline constexpr char kManagedStreamNotSeekableMessage[] = "Stream does not support seeking.";

class ManagedStreamHelpers
{
public:
    /// ArgumentNullException "stream" for null; ArgumentException for a stream that cannot read, then for one
    /// that cannot seek.
    static void ValidateLoadFromStream(VelmirObject* stream);
    /// Reads `count` bytes into the buffer at `offset`; the number read as a 32-bit int at `returnValueAddress`.
    static void ManagedStreamRead(VelmirArray* buffer, int32_t offset, int32_t count, VelmirObject* stream,
                                  void* returnValueAddress);
    /// Seeks; the new position as a 64-bit int at the address.
    static void ManagedStreamSeek(int64_t offset, uint32_t origin, VelmirObject* stream, void* returnValueAddress);
    /// The stream's length as a 64-bit int at the address.
    static void ManagedStreamLength(VelmirObject* stream, void* returnValueAddress);
};
} // namespace KorvaEngine
