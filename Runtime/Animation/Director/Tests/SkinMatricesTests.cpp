// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Director/SkinMatrices.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Two nodes: the root at (1, 2, 3) turned 90 degrees about y, a bone at (1, 2, 5) with the same rotation.
class SkinMatricesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The sine and cosine of 45 degrees, half of the turn, which makes (0, s, 0, s) the
        // quaternion for 90 degrees about y.
        const float s = std::sqrt(0.5f);
        m_Pose.rootRotation = kinora::float4(0, s, 0, s);
        // Rotation 90 degrees about y: x -> -z, z -> x.
        for (kinora::AffineX& node : m_Nodes)
        {
            // Each column is where an axis ends up: x goes to (0, 0, -1).
            node.m_Columns[0] = kinora::float4(0, 0, -1, 0);
            node.m_Columns[1] = kinora::float4(0, 1, 0, 0);
            node.m_Columns[2] = kinora::float4(1, 0, 0, 0);
        }
        m_Nodes[0].m_Columns[3] = kinora::float4(1, 2, 3, 1);
        m_Nodes[1].m_Columns[3] = kinora::float4(1, 2, 5, 1);
        m_Pose.nodes = m_Nodes;
        m_Pose.nodeCount = 2;
    }
    // Matrices are stored by column, so element (row, column) is at column * 4 + row. The
    // translation, at 12 to 14, is left to the caller.
    void ExpectIdentityRotation(const float* m) const
    {
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(m[column * 4 + row], column == row ? 1.0f : 0.0f, 1e-6f) << column << "," << row;
    }

    kinora::AffineX m_Nodes[2];
    SkinMatrixPose m_Pose;
    const uint16_t m_Bones[2] = {0, 1};
    // Room for two matrices plus four floats, so the misalignment test can shift the output by one
    // float and stay inside the array.
    alignas(16) float m_Output[2 * 16 + 4] = {};
};

// Both nodes have the root's rotation, so taking the root out leaves no rotation in either matrix.
TEST_F(SkinMatricesTest, RootRelativeMatricesPutTheRootAtTheOrigin)
{
    WriteSkinMatrices(&m_Pose, m_Bones, 0, 2, nullptr, false, m_Output);
    ExpectIdentityRotation(m_Output);
    EXPECT_NEAR(m_Output[12], 0.0f, 1e-6f);
    EXPECT_NEAR(m_Output[13], 0.0f, 1e-6f);
    EXPECT_NEAR(m_Output[14], 0.0f, 1e-6f);
    EXPECT_EQ(m_Output[15], 1.0f);
    // The bone lies 2 along world z, which is the root's local -x.
    ExpectIdentityRotation(m_Output + 16);
    EXPECT_NEAR(m_Output[16 + 12], -2.0f, 1e-6f);
    EXPECT_NEAR(m_Output[16 + 13], 0.0f, 1e-6f);
    EXPECT_NEAR(m_Output[16 + 14], 0.0f, 1e-6f);
}

// The flag set to true skips the root: the bone keeps its position (1, 2, 5), and elements 2 and 3
// are the z and w of the first column.
TEST_F(SkinMatricesTest, RawMatricesAreTheGlobalPose)
{
    WriteSkinMatrices(&m_Pose, m_Bones, 0, 2, nullptr, true, m_Output);
    EXPECT_EQ(m_Output[16 + 12], 1.0f);
    EXPECT_EQ(m_Output[16 + 14], 5.0f);
    EXPECT_EQ(m_Output[16 + 15], 1.0f);
    EXPECT_EQ(m_Output[2], -1.0f);
    EXPECT_EQ(m_Output[3], 0.0f);
}

TEST_F(SkinMatricesTest, BindPosesMultiplyOnTheRight)
{
    Matrix4x4f bind[2];
    for (Matrix4x4f& m : bind)
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = i % 5 == 0 ? 1.0f : 0.0f;
    bind[1].m_Data[12] = 2.0f; // moves +2 along x before the bone's own transform
    WriteSkinMatrices(&m_Pose, m_Bones, 0, 2, bind, false, m_Output);
    // The bone alone lies at x = -2; the bind pose's +2 brings it to 0.
    EXPECT_NEAR(m_Output[16 + 12], 0.0f, 1e-6f);
}

TEST_F(SkinMatricesTest, WithoutAPoseEveryMatrixIsTheIdentityAndTheErrorIsLogged)
{
    // The fill value occurs in no identity matrix, so any element left unwritten shows up.
    std::fill(std::begin(m_Output), std::end(m_Output), 7.0f);
    LogCapture log;
    WriteSkinMatrices(nullptr, m_Bones, 0, 2, nullptr, false, m_Output);
    EXPECT_TRUE(log.Contains("no animated pose. thread failure."));
    // The first remainder restarts the index for each matrix: 21 becomes 5, which is on the
    // diagonal.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(m_Output[i], i % 16 % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(SkinMatricesTest, AMisalignedOutputIsReportedAndStillWritten)
{
    LogCapture log;
    // One float is 4 bytes, so the address is off the 16-byte boundary of m_Output.
    float* misaligned = m_Output + 1;
    WriteSkinMatrices(&m_Pose, m_Bones, 0, 2, nullptr, true, misaligned);
    EXPECT_TRUE(log.Contains("Skin matrices must be 16-byte aligned"));
    EXPECT_EQ(misaligned[16 + 14], 5.0f);
}

// The pose is null here as well, yet nothing is logged. The output starts as zeros, so an identity
// matrix written by mistake would show as 1 in the first element.
TEST_F(SkinMatricesTest, ZeroBonesWriteNothing)
{
    LogCapture log;
    WriteSkinMatrices(nullptr, m_Bones, 0, 0, nullptr, false, m_Output);
    EXPECT_EQ(m_Output[0], 0.0f);
    EXPECT_FALSE(log.Contains("no animated pose"));
}
} // namespace
