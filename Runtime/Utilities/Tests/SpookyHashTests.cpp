// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// The published SpookyHash V2 test message: byte i holds i + 128.
struct SpookyMessage
{
    // Longer than any length used here: the table reaches 511 bytes, and the seeded test ends at
    // index 300 after starting one byte in.
    uint8_t bytes[512 + 8];
    SpookyMessage()
    {
        // The cast keeps the low eight bits, so the values wrap: byte 127 holds 255 and byte 128
        // holds 0.
        for (size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = static_cast<uint8_t>(i + 128);
    }
};

// Low 32 bits of the first word for the first `length` bytes of the test message, seeds 0 and 0
// (the published 32-bit results). Covers every tail length of the short form and both sides of the
// 192-byte switch to the full form and of its 96-byte blocks.
struct SpookyReference
{
    size_t length;
    uint32_t low32;
};
// The lengths sit on both sides of each limit: 191, 192 and 193 around the switch of forms, 287
// and 288 around three blocks of 96, 383 and 384 around four.
const SpookyReference kSpookyReferences[] = {
    {0, 0x6bf50919u},   {1, 0x70de1d26u},   {2, 0xa2b37298u},   {3, 0x35bc5fbfu},   {4, 0x8223b279u},   {5, 0x5bcb315eu},
    {7, 0xf9f1a233u},   {8, 0xee193982u},   {9, 0x54f86f29u},   {11, 0x9ed60886u},  {12, 0x5f23d1dau},  {13, 0x1ed9f474u},
    {15, 0x83ec01f9u},  {16, 0xf274736cu},  {17, 0x7e9ac0dfu},  {31, 0x027bca7cu},  {32, 0xe5cfc8b6u},  {47, 0x75728d0au},
    {48, 0x390e5fdcu},  {63, 0x09c1afb4u},  {64, 0x069c8bb7u},  {95, 0x3abae1cbu},  {96, 0x1499b81au},  {97, 0xa2993951u},
    {127, 0x82356bf2u}, {128, 0x94e948ecu}, {191, 0xe13d9e19u}, {192, 0x77e012bdu}, {193, 0x2d05114cu}, {287, 0xc22c642du},
    {288, 0x47880140u}, {383, 0x4827f45cu}, {384, 0x44eb5634u}, {480, 0xbef04402u}, {511, 0xcc1c8250u},
};
} // namespace

TEST(SpookyHash, MatchesPublishedResultsForEveryFormAndTailLength)
{
    SpookyMessage message;
    for (const SpookyReference& reference : kSpookyReferences)
    {
        SCOPED_TRACE(reference.length);
        // The two words are input and output at once: Hash128 takes the seeds from them and writes
        // the hash back. Declared outside the loop, they would seed each length with the result of
        // the one before.
        uint64_t hash1 = 0;
        uint64_t hash2 = 0;
        SpookyHash::Hash128(message.bytes, reference.length, &hash1, &hash2);
        // The cast drops the upper half, as the table holds only the low 32 bits.
        EXPECT_EQ(static_cast<uint32_t>(hash1), reference.low32);
    }
}

TEST(SpookyHash, BothWordsMatchReferenceAroundTheShortFormLimit)
{
    SpookyMessage message;
    struct FullReference
    {
        size_t length;
        uint64_t word0;
        uint64_t word1;
    };
    // Checks all 128 bits on either side of the limit, so an error in the upper half of the first
    // word or in the second word shows as well. The low halves agree with the table's rows for 191
    // and 192.
    const FullReference references[] = {
        {191, 0x57067b56e13d9e19ull, 0x2f4af0dc8be304d6ull}, // short form
        {192, 0x246ed6ee77e012bdull, 0xd3aeed226839e477ull}, // full form
    };
    for (const FullReference& reference : references)
    {
        SCOPED_TRACE(reference.length);
        uint64_t hash1 = 0;
        uint64_t hash2 = 0;
        SpookyHash::Hash128(message.bytes, reference.length, &hash1, &hash2);
        EXPECT_EQ(hash1, reference.word0);
        EXPECT_EQ(hash2, reference.word1);
    }
}

TEST(SpookyHash, SeedsAreUsedAndUnalignedInputIsReadCorrectly)
{
    SpookyMessage message;
    struct SeededReference
    {
        size_t length;
        uint64_t word0;
        uint64_t word1;
    };
    // One length for each form: 100 lies below the limit of 192 and 300 above it, so both ways of
    // taking in the seeds are covered.
    const SeededReference references[] = {
        {100, 0x425537995f3f3027ull, 0x31d52fdb4c2b716full},
        {300, 0xc063808251c6c73aull, 0x305d8f82c9e28016ull},
    };
    for (const SeededReference& reference : references)
    {
        SCOPED_TRACE(reference.length);
        // Set again for each length, because the call overwrites the seeds with the hash.
        uint64_t hash1 = 0x0123456789ABCDEFull;
        uint64_t hash2 = 0x0369D0369D0369CDull;
        // Starts one byte into the message, so the first byte hashed holds 129. The lengths count
        // from there.
        SpookyHash::Hash128(message.bytes + 1, reference.length, &hash1, &hash2);
        EXPECT_EQ(hash1, reference.word0);
        EXPECT_EQ(hash2, reference.word1);
    }
}

TEST(SpookyHash, ShortFormIsWhatHash128UsesBelow192Bytes)
{
    SpookyMessage message;
    // Two different seeds other than zero, so a path that dropped or swapped one would not agree
    // with the other. Each call needs its own pair, since the results replace the seeds.
    uint64_t viaHash128[2] = {7, 9};
    uint64_t viaShort[2] = {7, 9};
    // At 150 bytes Hash128 must hand the work to the short form, so both calls have to give the
    // same two words.
    SpookyHash::Hash128(message.bytes, 150, &viaHash128[0], &viaHash128[1]);
    SpookyHash::Short(message.bytes, 150, &viaShort[0], &viaShort[1]);
    EXPECT_EQ(viaHash128[0], viaShort[0]);
    EXPECT_EQ(viaHash128[1], viaShort[1]);
}
