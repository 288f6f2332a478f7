// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SpookyHash V2 (Bob Jenkins' public-domain 128-bit hash). Results are stored in files and sent to
// servers, so the output must stay bit-identical to the published algorithm.
#pragma once

#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    /// 128-bit hash of `length` bytes. `hash1` and `hash2` hold the seeds on entry and the two result
    /// words on return. Inputs below 192 bytes take the short form. Any thread; nothing allocated.
    static void Hash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

    /// The short form alone, for inputs below 192 bytes (longer inputs work but mix worse). Any thread.
    static void Short(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

private:
    static constexpr size_t kStateWords = 12;
    static constexpr size_t kBlockSize = kStateWords * 8; // 96 bytes per full-form block
    static constexpr size_t kShortLimit = 2 * kBlockSize; // 192 bytes: below it the short form is used
    static constexpr uint64_t kConstant = 0xDEADBEEFDEADBEEFull;

    static void Mix(const uint64_t* data, uint64_t* state);
    static void EndPartial(uint64_t* state);
    static void End(const uint64_t* data, uint64_t* state);
    static void ShortMix(uint64_t* h);
    static void ShortEnd(uint64_t* h);
};
