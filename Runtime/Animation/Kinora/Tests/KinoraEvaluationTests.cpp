// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Evaluation over caller-owned memory allocates nothing.
#include <gtest/gtest.h>

#include "Runtime/Animation/Kinora/Tests/KinoraWorkload.h"

namespace KinoraTests
{
namespace
{
TEST(KinoraEvaluation, SamplingAndBlendingAllocateNothing)
{
    KinoraCharacter character(3);
    double checksum = 0.0;
    for (int frame = 0; frame < 3; ++frame)
        checksum += character.Evaluate(frame, 200);
    EXPECT_EQ(character.AllocationsSinceSetUp(), 0);
    // The same frames on a second character of the same seed give the same results.
    KinoraCharacter twin(3);
    double twinChecksum = 0.0;
    for (int frame = 0; frame < 3; ++frame)
        twinChecksum += twin.Evaluate(frame, 200);
    EXPECT_EQ(checksum, twinChecksum);
    EXPECT_NE(checksum, 0.0);
}
} // namespace
} // namespace KinoraTests
