// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Pins the observable behaviour of Camera: its defaults, the clamping of lens values, its
// projection and view matrices, its viewport, its animation binding and its stored layout. The
// tests drive cameras through their public setters and compare the getters with numbers worked out
// by hand. Cameras come from Make, which hands them to the shared fixture for destruction after
// the test, and the fixture also puts the screen size back, so a test may change it freely. Rows
// of a table often share one camera, so state set by one row is still there for the next. The
// rounding test needs no camera and runs without the fixture.
constexpr float kTolerance = 1e-5f;

class CameraFixture : public CameraTestFixture
{
protected:
    // Elements are in column-major order: element i is row i % 4 of column i / 4, so a translation
    // sits in elements 12 to 14. Taking the array by reference to 16 floats makes a table of
    // another length fail to compile.
    static void ExpectMatrix(const Matrix4x4f& actual, const float (&expected)[16], float tolerance)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual.m_Data[i], expected[i], tolerance) << "element " << i;
    }
};

TEST_F(CameraFixture, IsRegisteredAsClass20)
{
    const Type* type = GetTypeRegistry().FindTypeByName("Camera");
    // Asserts rather than expects, because the lines below dereference the pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, kCameraClassID);
    EXPECT_EQ(type->base, TypeOf<Behaviour>());
}

TEST_F(CameraFixture, FindsTheOrthographicFlagUnderItsOldName)
{
    const std::span<const FieldNameConversion> rows = FindFieldNameConversions("Camera", "orthographic");
    // Stops the test on an empty result, since rows[0] would then read outside the span.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].oldName, "is ortho graphic");
}

TEST_F(CameraFixture, NewCameraHasTheResetDefaults)
{
    Camera* camera = Make();
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f);
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetClearFlags(), static_cast<uint32_t>(kCameraClearSkybox));
    EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_EQ(camera->GetProjectionMatrixMode(), kProjectionImplicit);
    EXPECT_FLOAT_EQ(camera->GetFocalLength(), 50.0f);
    // The 36 x 24 sensor and the focal length of 50 are the inputs of the physical camera tests
    // below, where 12 is half the sensor height.
    EXPECT_FLOAT_EQ(camera->GetSensorSize().x, 36.0f);
    EXPECT_FLOAT_EQ(camera->GetSensorSize().y, 24.0f);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().g, 77.0f / 255.0f);
    EXPECT_EQ(camera->GetTargetEye(), 3);
    EXPECT_TRUE(camera->GetHDR());
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    EXPECT_EQ(camera->GetCameraType(), 1);
    // Registered: the aspect follows the screen, 1280 x 720.
    EXPECT_NEAR(camera->GetAspect(), 1280.0f / 720.0f, kTolerance);
    EXPECT_TRUE(camera->IsValidToRender());
}

TEST_F(CameraFixture, CheckConsistencyRepairsLoadedValues)
{
    struct Case
    {
        const char* what;
        bool orthographic;
        float nearClip, farClip, fov;
        int32_t path, mode;
        float expectedNear, expectedFar, expectedFov;
        int32_t expectedPath, expectedMode;
    };
    // Near is repaired before far, and far is then measured from the repaired near: near 0 becomes
    // 0.01, so far 0.005 becomes 0.01 + 0.01 = 0.02. An orthographic camera may keep near 0.
    // Rendering paths are held to -1 to 3, so 5 becomes 3 and -4 becomes -1, and projection mode 2
    // comes back as 1.
    const Case cases[] = {
        {"near 0 far 0.005", false, 0.0f, 0.005f, 60.0f, -1, 1, 0.01f, 0.02f, 60.0f, -1, 1},
        {"far below near", false, 1.0f, 0.5f, 60.0f, 0, 1, 1.0f, 1.01f, 60.0f, 0, 1},
        {"orthographic keeps near 0", true, 0.0f, 10.0f, 60.0f, 3, 2, 0.0f, 10.0f, 60.0f, 3, 1},
        {"fov 0", false, 0.3f, 100.0f, 0.0f, 5, 1, 0.3f, 100.0f, 0.00001f, 3, 1},
        {"fov 500", false, 0.3f, 100.0f, 500.0f, -4, 1, 0.3f, 100.0f, 179.0f, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new camera for each row, so that no repaired value carries over into the next one.
        Camera* camera = Make();
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        camera->SetFieldOfView(c.fov);
        camera->SetRenderingPath(c.path);
        camera->SetProjectionMatrixMode(c.mode);
        // Written again because a change of projection mode can replace the field of view, as
        // PhysicalModeFitsTheSensorToTheView shows for the physical mode.
        camera->SetFieldOfView(c.fov);
        camera->CheckConsistency();
        EXPECT_NEAR(camera->GetNear(), c.expectedNear, kTolerance);
        EXPECT_NEAR(camera->GetFar(), c.expectedFar, kTolerance);
        // Compared by relative precision: with kTolerance, a field of view of 0 would pass for
        // 0.00001.
        EXPECT_FLOAT_EQ(camera->GetFieldOfView(), c.expectedFov);
        EXPECT_EQ(camera->GetRenderingPath(), c.expectedPath);
        EXPECT_EQ(camera->GetProjectionMatrixMode(), c.expectedMode);
    }
}

TEST_F(CameraFixture, FieldOfViewIsHeldToAProjectableRange)
{
    struct Case
    {
        float written, stored;
    };
    // Values are clamped, not wrapped: 360 gives 179 rather than 0, and the infinities land on the
    // two limits. Without the upper limit, 200 degrees would give 1 / tan(100 degrees), about
    // -0.18, and turn the image upside down; at 179 the scale is still about 0.009.
    const Case cases[] = {{60.0f, 60.0f},     {200.0f, 179.0f}, {360.0f, 179.0f},   {0.0f, 0.00001f},
                          {-30.0f, 0.00001f}, {179.0f, 179.0f}, {INFINITY, 179.0f}, {-INFINITY, 0.00001f}};
    Camera* camera = Make();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        camera->SetFieldOfView(c.written);
        EXPECT_FLOAT_EQ(camera->GetFieldOfView(), c.stored);
        // The projection never mirrors: its vertical scale 1 / tan(fov / 2) stays positive.
        EXPECT_GT(camera->GetProjectionMatrix().Get(1, 1), 0.0f);
    }
}

TEST_F(CameraFixture, PhysicalCameraTakesTheFocalLengthOfItsFieldOfView)
{
    Camera* camera = Make();
    camera->SetProjectionMatrixMode(kProjectionPhysical);
    // In physical mode this setter works backwards to a focal length, replacing the default of 50.
    camera->SetFieldOfView(90.0f);
    EXPECT_NEAR(camera->GetFocalLength(), 12.0f, 1e-4f); // sensor height 24: 12 / tan(45 degrees)
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 90.0f);
}

TEST_F(CameraFixture, AnimationBindingDrivesTheLens)
{
    struct Registered
    {
        const Type* type = nullptr;
        int32_t kind = 0;
        IAnimationBinding* binding = nullptr;
    };
    // Static because the registrar's lambda captures nothing and so can write only to objects with
    // static storage.
    static Registered registered;
    static const AnimationBindingRegistrar registrar = {[](const Type* type, int32_t kind, IAnimationBinding* binding) {
        registered = {type, kind, binding};
    }};
    Camera::DestroyAnimationBinding(); // the class start-up ran without an animation runtime
    SetAnimationBindingRegistrar(&registrar);
    Camera::CreateAnimationBinding();
    // Cleared before the first assertion that can end the test, so that an early return does not
    // leave this test's registrar installed.
    SetAnimationBindingRegistrar(nullptr);
    GenericPropertyBinding* binding = Camera::GetAnimationBinding();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(registered.type, TypeOf<Camera>());
    EXPECT_EQ(registered.kind, 37);
    EXPECT_EQ(registered.binding, binding);
    EXPECT_EQ(binding->GetPropertyCount(), 2);

    Camera* camera = Make();
    // Binds in two steps: the property name is resolved to a generic binding, which is then tied
    // to this camera as a curve target. The name check is an EXPECT because gtest's ASSERT macros
    // need a function that returns void.
    auto bind = [&](const char* name)
    {
        GenericBinding generic;
        EXPECT_TRUE(binding->GenerateBinding(name, false, generic)) << name;
        BoundCurve bound;
        bound.targetObject = camera;
        binding->BindValue(*camera, generic, bound);
        return bound;
    };
    const BoundCurve fieldOfView = bind("field of view");
    const BoundCurve focalLength = bind("m_FocalLength");
    binding->SetFloatValue(fieldOfView, 250.0f);
    EXPECT_FLOAT_EQ(binding->GetFloatValue(fieldOfView), 179.0f); // through the setter's clamp
    // Physical: the view follows the focal length only; field-of-view writes are ignored.
    camera->SetProjectionMatrixMode(kProjectionPhysical);
    // With half the sensor height also 12, the view is 2 * atan(12 / 12) = 90 degrees.
    binding->SetFloatValue(focalLength, 12.0f);
    EXPECT_FLOAT_EQ(camera->GetFocalLength(), 12.0f);
    EXPECT_NEAR(binding->GetFloatValue(fieldOfView), 90.0f, 1e-3f);
    // The binding differs here from Camera::SetFieldOfView, which in physical mode does change the
    // focal length. Routing this write straight to that setter would let an animated field of view
    // override the lens.
    binding->SetFloatValue(fieldOfView, 30.0f);
    EXPECT_NEAR(camera->GetFieldOfView(), 90.0f, 1e-3f);
    // Frees what CreateAnimationBinding made above, so the local binding pointer must not be used
    // past this point.
    Camera::DestroyAnimationBinding();
}

TEST_F(CameraFixture, ValidityNeedsAVisibleViewportAndASaneLens)
{
    struct Case
    {
        Rectf viewport;
        bool valid;
    };
    // A viewport counts by its overlap with the unit square. One that starts at 1 or ends at 0
    // merely touches the edge and is invalid, while y from -0.5 to 0.1 still shows a strip 0.1
    // high. A width of 0.000005 is too thin to count.
    const Case cases[] = {
        {Rectf(0.5f, 0, 0.5f, 1), true}, {Rectf(1, 0, 0.5f, 1), false},    {Rectf(0, 0, 0.000005f, 1), false},
        {Rectf(-1, 0, 1, 1), false},     {Rectf(0, -0.5f, 1, 0.6f), true}, {Rectf(0, 1, 1, 1), false},
    };
    Camera* camera = Make();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.viewport.x << "," << c.viewport.y << "," << c.viewport.width);
        camera->SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera->IsValidToRender(), c.valid);
    }
    // Back to the full viewport, so that the failures below can come from the lens alone.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // Equal to the default near plane, which leaves no depth range.
    camera->SetFar(0.3f);
    EXPECT_FALSE(camera->IsValidToRender());
    // Restores a usable depth range first, so that the zero orthographic size is the one thing
    // left to reject.
    camera->SetFar(100.0f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(0.0f);
    EXPECT_FALSE(camera->IsValidToRender());
}

TEST_F(CameraFixture, MotionVectorsWithoutDepthGetDepthAddedWithAWarning)
{
    struct Case
    {
        uint32_t mode, stored;
        bool warns;
    };
    // Bit 4 asks for motion vectors and bit 1 for depth. 4 becomes 4 | 1 = 5 and 6 becomes 7, each
    // with a warning; 5 already has both bits, and 2 has no motion vectors, so these stay as they
    // are and log nothing.
    const Case cases[] = {{4, 5, true}, {6, 7, true}, {5, 5, false}, {2, 2, false}};
    Camera* camera = Make("Main Camera");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Made anew for each row, so that a warning from an earlier row cannot satisfy this one.
        LogCapture log;
        camera->SetDepthTextureMode(c.mode);
        EXPECT_EQ(camera->GetDepthTextureMode(), c.stored);
        EXPECT_EQ(log.Contains("Motion vectors require depth texture for camera with name 'Main Camera'. Adding this flag to "
                               "depthTextureMode."),
                  c.warns);
    }
}

TEST_F(CameraFixture, PhysicalModeFitsTheSensorToTheView)
{
    Camera* camera = Make();
    // The same aspect as the 36 x 24 sensor, so the sensor fits the view exactly and both getters
    // agree.
    camera->SetAspect(1.5f);
    camera->SetProjectionMatrixMode(kProjectionPhysical);
    const float expected = 2.0f * std::atan(12.0f / 50.0f) * 57.2957795f;
    EXPECT_NEAR(camera->GetFieldOfView(), expected, 1e-3f);
    EXPECT_NEAR(camera->GetFieldOfView(), 26.99f, 0.01f);
    EXPECT_NEAR(camera->GetPhysicalFieldOfView(), expected, 1e-3f);
    camera->SetAspect(2.0f);
    // At aspect 2 the view is wider than the sensor. The full width of 36 is kept and the height
    // used shrinks to 36 / 2 = 18, half of which is 9, giving about 20.4 degrees. GetFieldOfView
    // keeps to the whole sensor height and does not move.
    EXPECT_NEAR(camera->GetPhysicalFieldOfView(), 2.0f * std::atan(9.0f / 50.0f) * 57.2957795f, 1e-3f);
    EXPECT_NEAR(camera->GetFieldOfView(), expected, 1e-3f);
    // The focal length is clamped to the lengths of 179 and 0.00001 degree views.
    camera->SetFocalLength(0.0f);
    // A length of 0 is raised to 12 / tan(89.5 degrees), about 0.105.
    EXPECT_NEAR(camera->GetFieldOfView(), 179.0f, 0.01f);
}

TEST_F(CameraFixture, PerspectiveProjectionMatchesTheLensSettings)
{
    Camera* camera = Make();
    camera->SetAspect(16.0f / 9.0f);
    // f = cot(30 degrees); depth maps [near, far] to [-1, 1] looking down -Z.
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    // With near 0.3 and far 1000, element 10 is -(far + near) / (far - near) and element 14 is -2
    // * far * near / (far - near). The -1 in element 11 puts -z into w for the perspective divide.
    const float expected[16] = {f * 9.0f / 16.0f, 0, 0, 0, 0, f, 0, 0, 0, 0, -1000.3f / 999.7f, -1, 0, 0, -600.0f / 999.7f, 0};
    ExpectMatrix(camera->GetProjectionMatrix(), expected, 1e-5f);
    EXPECT_FLOAT_EQ(camera->GetProjectionNear(), 0.3f);

    // The same matrix given explicitly: near and far read back from it.
    const Matrix4x4f explicitMatrix = camera->GetProjectionMatrix();
    camera->SetProjectionMatrix(explicitMatrix);
    EXPECT_EQ(camera->GetProjectionMatrixMode(), kProjectionExplicit);
    EXPECT_NEAR(camera->GetProjectionNear(), 0.3f, 1e-4f);
    // The tolerance is wide because far follows from element 14 / (element 10 + 1), and that sum
    // is only about -0.0006, so float rounding in element 10 is greatly magnified.
    EXPECT_NEAR(camera->GetProjectionFar(), 1000.0f, 1.0f);
    ExpectMatrix(camera->GetNonObliqueProjectionMatrix(), expected, 1e-5f);
}

TEST_F(CameraFixture, ObliqueExplicitProjectionKeepsTheImplicitNonObliqueOne)
{
    Camera* camera = Make();
    camera->SetAspect(1.0f);
    const Matrix4x4f plain = camera->GetNonObliqueProjectionMatrix();
    Matrix4x4f oblique = plain;
    // Row 2 of column 0: clip-space depth now depends on x, which tilts the near plane. A plain
    // perspective matrix has 0 here.
    oblique.m_Data[2] = 0.25f;
    camera->SetProjectionMatrix(oblique);
    // An oblique matrix is not handed back as the non-oblique one; the matrix built from the lens
    // settings is, with no tolerance allowed.
    EXPECT_TRUE(CompareApproximately(camera->GetNonObliqueProjectionMatrix(), plain, 0.0f));
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m_Data[2], 0.25f);
}

TEST_F(CameraFixture, OrthographicProjectionMatchesTheBox)
{
    Camera* camera = Make();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    camera->SetAspect(2.0f);
    camera->SetNear(0.3f);
    camera->SetFar(1000.0f);
    // Size 5 is half the height of the box, and aspect 2 makes half the width 10, so the scales
    // are 1 / 5 = 0.2 and 1 / 10 = 0.1. The last element is 1 and element 11 is 0, so w stays 1
    // and nothing shrinks with distance.
    const float expected[16] = {0.1f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -2.0f / 999.7f, 0, 0, 0, -1000.3f / 999.7f, 1};
    ExpectMatrix(camera->GetProjectionMatrix(), expected, 1e-6f);
    // The distance is arbitrary, since an orthographic view has the same size everywhere.
    const Vector2f size = camera->GetFrustumSizeAtDistance(123.0f);
    EXPECT_FLOAT_EQ(size.y, 10.0f);
    EXPECT_FLOAT_EQ(size.x, 20.0f);
}

TEST_F(CameraFixture, WorldToCameraLooksDownNegativeZFromTheTransform)
{
    Camera* camera = Make();
    Transform& transform = TransformOf(*camera);
    transform.SetPosition(Vector3f(1, 2, 3));
    // No rotation: translate by -position, then flip Z.
    const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -2, 3, 1};
    ExpectMatrix(camera->GetWorldToCameraMatrix(), translated, kTolerance);

    // Turned half way round the Y axis: x and z of the world swap sign; a point 5 units along the camera's
    // forward direction (world -Z) lies at camera-space (0, 0, -5).
    transform.SetRotation(Quaternionf(0, 1, 0, 0)); // 180 degrees about Y
    // The turn gives x' = 1 - x and z' = z - 3 once the flip is applied. The camera is asked again
    // right after the rotation, so its matrix has to follow the Transform without being told.
    const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, -3, 1};
    ExpectMatrix(camera->GetWorldToCameraMatrix(), turned, 1e-5f);
    const Vector3f ahead = camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1, 2, -2));
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, -5.0f, 1e-5f);
    // Goes the opposite way through the inverse matrix: -5 + 3 = -2.
    const Vector3f back = camera->GetCameraToWorldMatrix().MultiplyPoint3(Vector3f(0, 0, -5));
    EXPECT_NEAR(back.z, -2.0f, 1e-4f);
}

TEST_F(CameraFixture, ViewportPixelsAndImplicitAspectFollowTheScreen)
{
    SetRenderTestScreenSize(100, 50);
    Camera* camera = Make();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    // The viewport starts at half of 100 x 50 and would run on to (150, 75). It is cut at the
    // screen edge, which leaves 50 x 25.
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(50, 25, 50, 25));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
    // A screen without height would mean dividing by zero, so the implicit aspect falls back to 1.
    SetRenderTestScreenSize(100, 0);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    // Setting an aspect by hand ends the implicit one.
    camera->SetAspect(3.0f);
    EXPECT_FALSE(camera->GetImplicitAspect());
}

TEST_F(CameraFixture, SerializedFieldsFollowTheStoredOrder)
{
    Camera* camera = Make();
    // Each line is a field's stored name, its type and its meta flags in hexadecimal. The whole
    // list is compared, so renaming, moving or adding a field fails here. The names with spaces
    // are part of the stored form and must be kept as they are.
    const std::vector<std::string> expected = {
        "m_GameObject PPtr<GameObject> 41",
        "m_Enabled UInt8 4101",
        "m_ClearFlags unsigned int 0",
        "m_BackGroundColor ColorRGBA 200000",
        "m_projectionMatrixMode int 4000",
        "m_SensorSize Vector2f 200000",
        "m_LensShift Vector2f 200000",
        "m_FocalLength float 800000",
        "m_NormalizedViewPortRect Rectf 0",
        "near clip plane float 0",
        "far clip plane float 0",
        "field of view float 800000",
        "orthographic bool 4000",
        "orthographic size float 0",
        "m_Depth float 0",
        "m_CullingMask BitField 0",
        "m_RenderingPath int 800000",
        "m_TargetTexture PPtr<RenderTexture> 0",
        "m_TargetDisplay int 800000",
        "m_TargetEye int 0",
        "m_HDR bool 0",
        "m_AllowMSAA bool 0",
        "m_AllowDynamicResolution bool 800000",
        "m_ForceIntoRT bool 0",
        "m_OcclusionCulling bool 4000",
        "m_StereoConvergence float 0",
        "m_StereoSeparation float 0",
    };
    EXPECT_EQ(DescribeTopLevelFields(*camera), expected);
    // The culling mask is a version 2 bit field whose one word carries meta flags 0x400001.
    const std::vector<std::string> tree = DescribeTypeTree(*camera, 0);
    // Such a line holds the depth in the tree, name, type, size in bytes, meta flags and version.
    EXPECT_NE(std::find(tree.begin(), tree.end(), "1 m_CullingMask BitField 4 0 v2"), tree.end());
    EXPECT_NE(std::find(tree.begin(), tree.end(), "2 m_Bits unsigned int 4 400001 v1"), tree.end());
    ASSERT_FALSE(tree.empty());
    // A search limited to position 0 acts as a prefix test. With the version check on the last
    // three characters, it leaves the size and flags of the root open.
    EXPECT_EQ(tree[0].rfind("0 Base Camera ", 0), 0u);
    EXPECT_EQ(tree[0].substr(tree[0].size() - 3), " v2");
}

TEST(RoundRectfToRectInt, RoundsCornersAndTruncatesEdges)
{
    struct Case
    {
        Rectf in;
        RectT<int> out;
    };
    // Both corners are rounded and the size is their difference: -0.6 gives -1 and -0.6 + 10.2 =
    // 9.6 gives 10, so the width is 11, not 10. Halves go up, 1.5 to 2 and 4.5 to 5. In the last
    // row, a rect from -10 to -5 is expected to end at 0, hence the width of 10.
    const Case cases[] = {
        {Rectf(-0.6f, 0.4f, 10.2f, 5.0f), RectT<int>(-1, 0, 11, 5)},
        {Rectf(1.5f, 2.49f, 3.0f, 3.0f), RectT<int>(2, 2, 3, 3)},
        {Rectf(-10.0f, 0.0f, 5.0f, 1.0f), RectT<int>(-10, 0, 10, 1)},
    };
    for (const Case& c : cases)
    {
        const RectT<int> r = RoundRectfToRectInt(c.in);
        EXPECT_EQ(r, c.out) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
}

TEST_F(CameraFixture, SerializedFieldsSurviveAWriteAndRead)
{
    Camera* source = Make("a");
    // The flag, size, mask and viewport all differ from the defaults, so a field missed by the
    // transfer shows up as a default value in the copy.
    source->SetOrthographic(true);
    source->SetOrthographicSize(7.5f);
    source->SetDepth(-2.0f);
    source->SetCullingMask(0x00FF00FFu);
    source->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kTransferSkipHierarchyLinks);
    Camera* copy = Make("b");
    // Reads with the same flag as the write, so that both sides agree on which fields the bytes
    // contain.
    ReadObjectBytes(*copy, bytes, kTransferSkipHierarchyLinks);
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_FLOAT_EQ(copy->GetOrthographicSize(), 7.5f);
    EXPECT_FLOAT_EQ(copy->GetDepth(), -2.0f);
    EXPECT_EQ(copy->GetCullingMask(), 0x00FF00FFu);
    EXPECT_FLOAT_EQ(copy->GetBackgroundColor().b, 0.3f);
    EXPECT_EQ(copy->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    const std::vector<std::string> tree = DescribeTypeTree(*source, 0);
    // Looks for the type name alone; the exact layout is checked in
    // SerializedFieldsFollowTheStoredOrder.
    bool hasBitField = false;
    for (const std::string& line : tree)
        hasBitField = hasBitField || line.find("BitField") != std::string::npos;
    EXPECT_TRUE(hasBitField);
}
} // namespace
