// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Billboard parameters: the view's horizontal frame and heading angle, the three built-in vectors and the keyword,
// and the scope that restores them after a shadow pass.
#include "Runtime/Graphics/Billboard/BillboardParameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"

namespace
{
// A view matrix whose rows are the given x and z axes (y = z x x).
Matrix4x4f ViewWithAxes(const Vector3f& x, const Vector3f& z)
{
    // For x (1, 0, 0) and z (0, 0, 1) this gives (0, 1, 0).
    const Vector3f y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    Matrix4x4f m = Matrix4x4f::identity;
    const Vector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
    {
        // Only the 3x3 part is replaced, and the rest stays identity; the frame calculation reads
        // nothing but rows 0 and 2 of that part.
        m.Get(r, 0) = rows[r].x;
        m.Get(r, 1) = rows[r].y;
        m.Get(r, 2) = rows[r].z;
    }
    return m;
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// Looks the slot up independently, since the helper in the tested code sits in an unnamed
// namespace and cannot be called from here.
int Slot(const char* name)
{
    int index = -1;
    FindBuiltinVector(name, &index);
    return index;
}
} // namespace

TEST(BillboardParameters, TheViewsHorizontalFrameAndHeading)
{
    struct Case
    {
        Vector3f x, z;
        Vector3f tangent, normal;
        float angle;
    };
    // The headings step through quarter turns. In the third case the tangent's x is +0, so
    // atan2(-0, -1) gives -pi and the added turn brings it to pi. The fourth gives atan2(-2, 0),
    // or -pi/2, which wraps to 3 pi/2.
    const Case cases[] = {
        {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.0f},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), 1.5707964f},
        {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(-1, 0, 0), 3.1415927f},
        // Straight down: the tangent is the view's x axis as it is (not normalised), the normal up x t.
        {Vector3f(2, 0, 0), Vector3f(0, -1, 0), Vector3f(2, 0, 0), Vector3f(0, 0, -1), 4.712389f},
    };
    for (const Case& c : cases)
    {
        // The angle differs in each case, so a failure message shows which one broke.
        SCOPED_TRACE(c.angle);
        Vector3f tangent, normal;
        // Starts outside the valid range of [0, 2 pi), so an output that was never written fails
        // the check.
        float angle = -1;
        CalculateBillboardFrame(ViewWithAxes(c.x, c.z), tangent, normal, angle);
        ExpectVector(tangent, c.tangent);
        ExpectVector(normal, c.normal);
        EXPECT_NEAR(angle, c.angle, 1e-6f);
    }
}

TEST(BillboardParameters, ValuesGoToTheBuiltInVectorsAndTheKeywordFollowsTheSetting)
{
    // The checks below index the vector table with these literal slots, so a reordered table is
    // reported here first.
    EXPECT_EQ(Slot("korva_BillboardNormal"), 107);
    EXPECT_EQ(Slot("korva_BillboardTangent"), 108);
    EXPECT_EQ(Slot("korva_BillboardCameraParams"), 109);
    BuiltinShaderParamValues values;
    ShaderKeywordSet keywords;
    const float angle =
        SetBillboardParameters(keywords, values, true, ViewWithAxes(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(1, 2, 3));
    EXPECT_NEAR(angle, 1.5707964f, 1e-6f);
    EXPECT_EQ(values.dirty, 1);
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
    const float* tangent = values.vectors[108];
    // Exact comparison works because the cross product is (-1, 0, 0) with length 1; the angle
    // below goes through atan2 and gets a tolerance.
    EXPECT_EQ(tangent[0], -1.0f);
    EXPECT_EQ(tangent[3], 0.0f);
    const float* camera = values.vectors[109];
    EXPECT_EQ(camera[0], 1.0f);
    EXPECT_EQ(camera[2], 3.0f);
    EXPECT_NEAR(camera[3], 1.5707964f, 1e-6f);
    // The same keyword set is reused, so this shows that a call with false clears a keyword that
    // an earlier call enabled.
    SetBillboardParameters(keywords, values, false, ViewWithAxes(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
}

TEST(BillboardParameters, LeavingAnAppliedScopeRestoresTheExactValuesAndKeyword)
{
    BuiltinShaderParamValues values;
    ShaderKeywordSet keywords;
    // A heading off the axes, atan2(0.6, 0.8) or about 0.6435, so the saved vectors differ from
    // those the applied scope writes later.
    SetBillboardParameters(keywords, values, true, ViewWithAxes(Vector3f(0.6f, 0, -0.8f), Vector3f(0.8f, 0, 0.6f)),
                           Vector3f(5, 6, 7));
    BuiltinShaderParamValues before = values;
    {
        // Destroyed at the closing brace without an Apply, which takes the destructor's early
        // exit.
        BillboardParameterScope untouched(keywords, values);
    }
    EXPECT_EQ(std::memcmp(values.vectors, before.vectors, sizeof(values.vectors)), 0) << "never applied: nothing changes";
    {
        BillboardParameterScope scope(keywords, values);
        scope.Apply(false, ViewWithAxes(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(0, 0, 0));
        EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
        // 16 bytes are the four floats of one slot: camera position and angle.
        EXPECT_NE(std::memcmp(values.vectors[109], before.vectors[109], 16), 0);
    }
    // A byte comparison over the whole table demands that the saved bits return and that no other
    // slot was touched.
    EXPECT_EQ(std::memcmp(values.vectors, before.vectors, sizeof(values.vectors)), 0);
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
}
