// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera's conversions between world, screen, viewport and camera space, its picking rays and raycasts,
// frustum corners and the queries over all cameras. Main thread.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RaycastInterface.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Converts points between world, screen, viewport and camera space, builds picking rays and
// frustum corners, casts those rays, lists the cameras and copies one camera's state to another.
// The conversions first gather an eye's matrices in double precision, then project or unproject
// through the pixel rectangle, and narrow to float only at the end. Each step reports failure with
// false, which the Camera methods turn into a zero vector or a fallback ray. Viewport points go
// through screen space, except for the frustum corners and camera space points, which need just
// the inverse projection.
constexpr float kConversionEpsilon = 1e-7f;
constexpr float kConversionDegToRad = 0.017453292f;
constexpr float kMinRaycastDistance = 1.1920929e-7f;
// Bit 2, value 4. RaycastTry clears it from the layer mask, so layer 2 is left out even when both
// camera masks include it.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

// A 4x4 matrix in double precision, column-major like Matrix4x4f. Conversions compose, invert and apply their
// matrices in double so that a screen point taken to the world and back returns within a thousandth of a pixel.
struct ConversionMatrix
{
    double m[16];

    // Leaves the elements uninitialised, so a matrix made this way must be filled before it is
    // read.
    ConversionMatrix() = default;
    explicit ConversionMatrix(const Matrix4x4f& matrix)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = matrix.m_Data[i];
    }
    // Column-major index: row 0, column 3 is element 12, the x translation of an affine matrix.
    double Get(int row, int column) const { return m[row + column * 4]; }
    // Row `row` dotted with (x, y, z, 1).
    double RowDot(int row, double x, double y, double z) const
    {
        return Get(row, 0) * x + Get(row, 1) * y + Get(row, 2) * z + Get(row, 3);
    }
    bool IsFinite() const
    {
        for (double value : m)
            if (!std::isfinite(value))
                return false;
        return true;
    }
};

// Computes a * b, so with column vectors b applies first. The product is built in a local, which
// lets the result be assigned over either operand.
ConversionMatrix ConversionMultiply(const ConversionMatrix& a, const ConversionMatrix& b)
{
    ConversionMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(row, k) * b.Get(k, column);
            result.m[row + column * 4] = sum;
        }
    return result;
}

// Gauss-Jordan elimination with partial pivoting; false for a singular matrix or a result that is not finite.
bool ConversionInvert(const ConversionMatrix& in, ConversionMatrix& out)
{
    // The left half starts as the input and the right half as the identity. Row operations that
    // turn the left half into the identity turn the right half into the inverse. Working on a copy
    // also lets `in` and `out` be the same matrix.
    double work[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            work[row][column] = in.Get(row, column);
            work[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column)
    {
        // Taking the largest remaining entry as pivot avoids dividing by a tiny or zero one while
        // a usable row is still below, and keeps rounding errors small.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(work[row][column]) > std::fabs(work[pivot][column]))
                pivot = row;
        // A zero here means that the whole rest of the column is zero, so no inverse exists. `out`
        // has not been written yet at this point.
        if (work[pivot][column] == 0.0 || !std::isfinite(work[pivot][column]))
            return false;
        if (pivot != column)
            for (int k = 0; k < 8; ++k)
                std::swap(work[pivot][k], work[column][k]);
        const double scale = 1.0 / work[column][column];
        for (int k = 0; k < 8; ++k)
            work[column][k] *= scale;
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // afterwards.
        for (int row = 0; row < 4; ++row)
        {
            if (row == column || work[row][column] == 0.0)
                continue;
            const double factor = work[row][column];
            for (int k = 0; k < 8; ++k)
                work[row][k] -= factor * work[column][k];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.m[row + column * 4] = work[row][column + 4];
    // A NaN or an overflow that got past the pivot test ends up in the result and is caught here.
    // In that case `out` has been written although the answer is false.
    return out.IsFinite();
}

// The matrices one eye converts with: eyes 0 and 1 of a camera rendering in stereo use that eye's stereo matrices,
// every other eye (and every eye of a mono camera) the camera's own.
struct CameraConversionMatrices
{
    ConversionMatrix cameraToWorld;
    ConversionMatrix worldToClip;
    ConversionMatrix clipToWorld;
};

bool ConversionVectorIsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The projection the camera converts with and its inverse, or false for a lens that cannot give one: a
// lens-built projection with far not beyond near, or a matrix that is not finite or cannot be inverted.
bool ConversionUsesStereoEye(const Camera& camera, int eye)
{
    return (eye == 0 || eye == 1) && camera.GetStereoEnabled();
}

// Gives the projection and its inverse without touching the view matrix, which is all that camera
// space results need.
bool GetConversionProjection(const Camera& camera, int eye, ConversionMatrix& projection, ConversionMatrix& inverse)
{
    // The negated comparison also refuses a NaN clip distance. An explicit matrix skips the test
    // because it is not built from the near and far values.
    if (camera.GetProjectionMatrixMode() != kProjectionExplicit && !(camera.GetFar() > camera.GetNear()))
        return false;
    projection = ConversionMatrix(ConversionUsesStereoEye(camera, eye) ? camera.GetStereoProjectionMatrix(eye)
                                                                       : camera.GetProjectionMatrix());
    return projection.IsFinite() && ConversionInvert(projection, inverse);
}

// Collects all that a world conversion needs for one eye. On false, `out` may be partly filled and
// must not be used.
bool GetConversionMatrices(const Camera& camera, int eye, CameraConversionMatrices& out)
{
    ConversionMatrix projection, inverseProjection;
    if (!GetConversionProjection(camera, eye, projection, inverseProjection))
        return false;
    const ConversionMatrix worldToCamera(ConversionUsesStereoEye(camera, eye) ? camera.GetStereoViewMatrix(eye)
                                                                              : camera.GetWorldToCameraMatrix());
    if (!worldToCamera.IsFinite())
        return false;
    // The view matrix applies first, then the projection. A product that overflowed is not tested
    // here, but makes the inversion below fail.
    out.worldToClip = ConversionMultiply(projection, worldToCamera);
    return ConversionInvert(worldToCamera, out.cameraToWorld) && ConversionInvert(out.worldToClip, out.clipToWorld);
}

// (x, y, z, 1) through the matrix with the perspective divide; false when w is near 0.
bool ConversionProjectPoint(const ConversionMatrix& m, double x, double y, double z, double out[3])
{
    // The sign of w is kept, so a point behind a perspective camera still projects, mirrored
    // through the centre. Only a w close to zero is refused, where the divide would blow up. A NaN
    // w passes this test, so callers that need finite values check their result.
    const double w = m.RowDot(3, x, y, z);
    if (std::fabs(w) <= kConversionEpsilon)
        return false;
    for (int row = 0; row < 3; ++row)
        out[row] = m.RowDot(row, x, y, z) / w;
    return true;
}

// The distance of a world point in front of the camera: along the view direction, the negated third column.
double ConversionDistanceInFront(const ConversionMatrix& cameraToWorld, const Vector3f& point)
{
    double distance = 0.0;
    for (int i = 0; i < 3; ++i)
        distance -= (point[i] - cameraToWorld.Get(i, 3)) * cameraToWorld.Get(i, 2);
    return distance;
}

bool ConversionProject(const Vector3f& point, const ConversionMatrix& cameraToWorld, const ConversionMatrix& worldToClip,
                       const RectT<int>& viewport, Vector3f& out)
{
    // Cleared first, so that every failing return leaves a zero vector and `out` is assigned only
    // once the whole result has proved finite.
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    double device[3];
    if (!ConversionProjectPoint(worldToClip, point.x, point.y, point.z, device))
        return false;
    // Maps device -1..1 onto the pixel rectangle. With x 0 and width 800, device 0.5 gives 0 + 1.5
    // * 800 * 0.5 = 600. The z answered is the distance in front of the camera in world units, not
    // the device depth, and ConversionUnProject expects the same in screen.z.
    const Vector3f result(static_cast<float>(viewport.x + (device[0] + 1.0) * viewport.width * 0.5),
                          static_cast<float>(viewport.y + (device[1] + 1.0) * viewport.height * 0.5),
                          static_cast<float>(ConversionDistanceInFront(cameraToWorld, point)));
    if (!ConversionVectorIsFinite(result))
        return false;
    out = result;
    return true;
}

// Inverse of ConversionProject: finds a point on the ray through the pixel, then moves it to the
// depth asked for in screen.z.
bool ConversionUnProject(const Vector3f& screen, const ConversionMatrix& cameraToWorld, const ConversionMatrix& clipToWorld,
                         const RectT<int>& viewport, Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    double onRay[3];
    // Undoes the pixel mapping: with x 0 and width 800, pixel 600 gives 600 * 2 / 800 - 1 = 0.5.
    // The device depth 0.95 only picks some point on the ray; its real depth is measured below and
    // replaced by screen.z.
    if (!ConversionProjectPoint(clipToWorld, (screen.x - viewport.x) * 2.0 / viewport.width - 1.0,
                                (screen.y - viewport.y) * 2.0 / viewport.height - 1.0, 0.95, onRay))
        return false;
    const double eye[3] = {cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3)};
    const double forward[3] = {-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2)};
    double depth = 0.0;
    for (int i = 0; i < 3; ++i)
        depth += (onRay[i] - eye[i]) * forward[i];
    // A point level with the eye has no usable depth to scale by, and the division by depth below
    // would explode.
    if (std::fabs(depth) < 1e-6)
        return false;
    // A last row of exactly (0, 0, 0, 1) means no perspective divide. The exact comparison works
    // because the elimination in ConversionInvert leaves such a row untouched.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0 && clipToWorld.Get(3, 1) == 0.0 && clipToWorld.Get(3, 2) == 0.0 &&
                              clipToWorld.Get(3, 3) == 1.0;
    // Perspective rays meet at the eye, so the offset from it is scaled; parallel rays do not, so
    // the point slides along the view direction instead. With depth 19 and screen.z 5, the first
    // scales by 5 / 19 and the second moves back by 14. The slide is exact for a view axis of unit
    // length.
    double result[3];
    for (int i = 0; i < 3; ++i)
        result[i] = orthographic ? onRay[i] - forward[i] * (depth - screen.z) : eye[i] + (onRay[i] - eye[i]) * (screen.z / depth);
    const Vector3f resultF(static_cast<float>(result[0]), static_cast<float>(result[1]), static_cast<float>(result[2]));
    if (!ConversionVectorIsFinite(resultF))
        return false;
    out = resultF;
    return true;
}

// Maps the rectangle to 0..1 and passes z through: with x 100 and width 400, screen x 300 becomes
// 0.5. An empty side gives 0 for both x and y rather than a division by zero.
Vector3f ViewportFromScreen(const Rectf& rect, const Vector3f& screen)
{
    if (rect.width == 0.0f || rect.height == 0.0f)
        return Vector3f(0.0f, 0.0f, screen.z);
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

Vector3f ScreenFromViewport(const Rectf& rect, const Vector3f& viewport)
{
    return Vector3f(rect.x + viewport.x * rect.width, rect.y + viewport.y * rect.height, viewport.z);
}
} // namespace

// Takes the matrices from the caller instead of a camera, for use where no camera's own matrices
// apply. `out` is zero whenever the answer is false.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectT<int>& viewport, Vector3f& out)
{
    return ConversionProject(point, ConversionMatrix(cameraToWorld), ConversionMatrix(worldToClip), viewport, out);
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectT<int>& viewport, Vector3f& out)
{
    return ConversionUnProject(screen, ConversionMatrix(cameraToWorld), ConversionMatrix(clipToWorld), viewport, out);
}

// The conversions through the matrices use this rounded rectangle; scaling to and from viewport
// space goes by the unrounded one.
RectT<int> Camera::GetScreenViewportRectInt() const
{
    return RoundRectfToRectInt(GetScreenViewportRect());
}

// Success means only that the projection could be computed. A point behind the camera or outside
// the rectangle also succeeds, so callers test the sign of z and the bounds themselves. On failure
// the result is zero, which only `success` tells apart from a real answer.
Vector3f Camera::WorldToScreenPoint(const Vector3f& point, int eye, bool* success) const
{
    CameraConversionMatrices matrices;
    Vector3f result(0.0f, 0.0f, 0.0f);
    const bool projected =
        GetConversionMatrices(*this, eye, matrices) &&
        ConversionProject(point, matrices.cameraToWorld, matrices.worldToClip, GetScreenViewportRectInt(), result);
    if (success != nullptr)
        *success = projected;
    return result;
}

// screen.z is the distance in front of the camera, not a device depth. With a perspective
// projection, 0 therefore gives the eye position for any pixel. Failure logs an error and answers
// the origin.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, int eye) const
{
    const RectT<int> rect = GetScreenViewportRectInt();
    CameraConversionMatrices matrices;
    Vector3f result;
    if (GetConversionMatrices(*this, eye, matrices) &&
        ConversionUnProject(screen, matrices.cameraToWorld, matrices.clipToWorld, rect, result))
        return result;
    KORVA_ERROR("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y,
                screen.z, rect.x, rect.y, rect.width, rect.height);
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// Goes through WorldToScreenPoint, so a failed projection arrives here as screen point (0, 0, 0)
// and is still scaled by the rectangle.
Vector3f Camera::WorldToViewportPoint(const Vector3f& point, int eye) const
{
    const Rectf rect = GetScreenViewportRect();
    if (rect.width == 0.0f || rect.height == 0.0f)
    {
        // No pixel rectangle to divide by: only the distance is meaningful.
        const float distance = static_cast<float>(ConversionDistanceInFront(ConversionMatrix(GetCameraToWorldMatrix()), point));
        return Vector3f(0.0f, 0.0f, std::isfinite(distance) ? distance : 0.0f);
    }
    return ViewportFromScreen(rect, WorldToScreenPoint(point, eye));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    return ViewportFromScreen(GetScreenViewportRect(), screen);
}

// Keeps viewport.z as the distance in front of the camera, and fails the same way as
// ScreenToWorldPoint, with the error logged in screen coordinates.
Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport, int eye) const
{
    return ScreenToWorldPoint(ScreenFromViewport(GetScreenViewportRect(), viewport), eye);
}

// Only x and y come from the inverse projection; z is handed back as it came. When the projection
// cannot be used, x and y are 0.
Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport, int eye) const
{
    ConversionMatrix projection, inverse;
    double point[3];
    if (!GetConversionProjection(*this, eye, projection, inverse) ||
        !ConversionProjectPoint(inverse, 2.0 * viewport.x - 1.0, 2.0 * viewport.y - 1.0,
                                2.0 * (viewport.z - GetNear()) / GetFar() - 1.0, point))
        return Vector3f(0.0f, 0.0f, viewport.z);
    return Vector3f(static_cast<float>(point[0]), static_cast<float>(point[1]), viewport.z);
}

// The ray starts at the near clip distance rather than at the eye, so whatever lies between the
// two is not picked.
Ray Camera::ScreenPointToRay(const Vector2f& screen, int eye) const
{
    const RectT<int> rect = GetScreenViewportRectInt();
    CameraConversionMatrices matrices;
    if (GetConversionMatrices(*this, eye, matrices))
    {
        Vector3f nearPoint;
        if (ConversionUnProject(Vector3f(screen.x, screen.y, GetNear()), matrices.cameraToWorld, matrices.clipToWorld, rect,
                                nearPoint))
        {
            // Orthographic rays are all parallel to the view axis, so the direction comes straight
            // from the matrix and needs no second point.
            if (GetOrthographic())
                return Ray(nearPoint, -Normalize(Vector3f(static_cast<float>(matrices.cameraToWorld.Get(0, 2)),
                                                          static_cast<float>(matrices.cameraToWorld.Get(1, 2)),
                                                          static_cast<float>(matrices.cameraToWorld.Get(2, 2)))));
            // A second point 1000 units deeper on the same pixel gives the perspective direction.
            // Subtracting two points this far apart keeps rounding from disturbing it.
            Vector3f farPoint;
            if (ConversionUnProject(Vector3f(screen.x, screen.y, GetNear() + 1000.0f), matrices.cameraToWorld,
                                    matrices.clipToWorld, rect, farPoint))
                return Ray(nearPoint, Normalize(farPoint - nearPoint));
        }
    }
    // An empty rectangle at the origin (a camera not yet sized) is expected, not an error.
    if (!(rect.x <= 0 && rect.y <= 0 && rect.width <= 0 && rect.height < 1))
        KORVA_ERROR("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y,
                    rect.x, rect.y, rect.width, rect.height);
    // Fallback for unusable matrices or an empty rectangle: a ray from the object's position, or
    // the origin without a transform, along world +z whatever the rotation. Callers still get a
    // direction of unit length.
    const GameObject* object = GetGameObjectPtr();
    const Transform* transform =
        object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    return Ray(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
}

Ray Camera::ViewportPointToRay(const Vector2f& viewport, int eye) const
{
    const Vector3f screen = ScreenFromViewport(GetScreenViewportRect(), Vector3f(viewport.x, viewport.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y), eye);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f out[4]) const
{
    // Zeroed up front, so an unusable projection or a single corner that fails leaves zero vectors
    // instead of stale values.
    for (int i = 0; i < 4; ++i)
        out[i] = Vector3f(0.0f, 0.0f, 0.0f);
    ConversionMatrix projection, inverse;
    if (!GetConversionProjection(*this, eye, projection, inverse))
        return;
    // Turns the 0..1 viewport rectangle into device coordinates; sizes are doubled without the
    // offset. The full rectangle (0, 0, 1, 1) gives x0 = -1 and x1 = -1 + 2 = 1.
    const double x0 = 2.0 * viewport.x - 1.0;
    const double y0 = 2.0 * viewport.y - 1.0;
    const double x1 = x0 + 2.0 * viewport.width;
    const double y1 = y0 + 2.0 * viewport.height;
    // Corner order is bottom left, top left, top right, bottom right; callers index `out` by it.
    const double device[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (int i = 0; i < 4; ++i)
    {
        double corner[3];
        if (!ConversionProjectPoint(inverse, device[i][0], device[i][1], 0.95, corner))
            continue;
        // Camera space looks down -z; the corners are answered with z pointing forward, at depth `distance`.
        const double scale = distance / -corner[2];
        // For a corner at camera z -19 and distance 10, the scale is 10 / 19 and the z answered is
        // 10. A corner at depth 0 gives an infinite scale, and the finite test below leaves it
        // zero.
        const Vector3f scaled(static_cast<float>(corner[0] * scale), static_cast<float>(corner[1] * scale),
                              static_cast<float>(-corner[2] * scale));
        if (ConversionVectorIsFinite(scaled))
            out[i] = scaled;
    }
}

float Camera::GetFrustumWidthAtFarPlane() const
{
    // A projection built from the lens has a direct formula. An explicit matrix may have any
    // shape, so the width is measured between the two lower corners unprojected at the far
    // distance.
    if (GetProjectionMatrixMode() != kProjectionExplicit)
        return GetFrustumSizeAtDistance(GetFar()).x;
    const Rectf rect = GetScreenViewportRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, GetFar()));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, GetFar()));
    return Magnitude(right - left);
}

Vector3f Camera::GetLensShiftOffsets() const
{
    if (GetProjectionMatrixMode() != kProjectionPhysical)
        return Vector3f(0.0f, 0.0f, 1.0f);
    // The full frustum height at distance 1. A field of view of 90 degrees gives about 2, so a
    // vertical lens shift of 0.1 becomes an offset of 0.2; the horizontal one is also multiplied
    // by the aspect.
    const float t = 2.0f * std::tan(GetPhysicalFieldOfView() * kConversionDegToRad * 0.5f);
    return Vector3f(GetAspect() * GetPhysicalLensShift().x * t, GetPhysicalLensShift().y * t, 1.0f);
}

GameObject* Camera::RaycastTry(const Ray& ray, float distance) const
{
    // Written so that a NaN distance is refused too.
    if (!(distance >= kMinRaycastDistance))
        return nullptr;
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
        return nullptr;
    const float length = Magnitude(ray.direction);
    // Refuses a zero or NaN direction before the division below. Normalising makes `distance` a
    // length in world units, however long the caller's direction was.
    if (!(length > 1e-5f))
        return nullptr;
    const Ray normalized(ray.origin, ray.direction / length);
    // A layer must be in both the culling mask and the event mask, so an object the camera does
    // not draw cannot be picked.
    const int32_t layers = static_cast<int32_t>(GetCullingMask() & GetEventMask() & ~kIgnoreRaycastLayerBit);
    RaycastHit hit;
    if (!raycast->Raycast(normalized, layers, kQueryTriggerInteractionIgnore, hit, distance))
        return nullptr;
    return raycast->GetHitGameObject(hit);
}

GameObject* Camera::RaycastTry2D(const Ray& ray, float distance) const
{
    (void)ray, (void)distance;
    return nullptr;
}

// Counts list entries, including those GetAllCameras would answer as null, so it is the capacity
// needed to receive the full list.
int Camera::GetAllCamerasCount()
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return 0;
    return static_cast<int>(manager->GetOnScreenCameras().size() + manager->GetOffScreenCameras().size());
}

int Camera::GetAllCameras(Camera** out, int capacity)
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return 0;
    int written = 0;
    // On-screen cameras come first, then off-screen ones, each in list order. The capacity test
    // comes before each write, so a capacity of 0 writes nothing.
    for (const dynamic_array<int32_t>* list : {&manager->GetOnScreenCameras(), &manager->GetOffScreenCameras()})
        for (int32_t id : *list)
        {
            if (written >= capacity)
                return written;
            Object* object = InstanceIDToObject(id);
            // An id that no longer names a camera still takes a slot, as null, so callers must
            // check each entry.
            out[written++] = object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
        }
    return written;
}

void Camera::CopyFrom(const Camera& other)
{
    if (&other == this)
        return;
    GameObject* object = GetGameObjectPtr();
    const GameObject* otherObject = other.GetGameObjectPtr();
    Transform* transform =
        object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    const Transform* otherTransform =
        otherObject != nullptr ? static_cast<const Transform*>(otherObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    // Position and rotation are copied in world space but scale in local space, so under
    // differently scaled parents the world sizes can differ. If either object has no transform
    // this step is skipped and the camera's fields are still copied.
    if (transform != nullptr && otherTransform != nullptr)
    {
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
    }
    if (object != nullptr && otherObject != nullptr)
        object->SetLayer(otherObject->GetLayer());

    // Fields are copied one by one, so a new member has to be added here to be carried over.
    // m_RenderEvents is not in the list: attached command buffers stay with their own camera.
    m_SensorSize = other.m_SensorSize;
    m_LensShift = other.m_LensShift;
    m_FocalLength = other.m_FocalLength;
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_NonObliqueProjectionMatrix = other.m_NonObliqueProjectionMatrix;
    m_FieldOfView = other.m_FieldOfView;
    m_FieldOfViewBeforeVR = other.m_FieldOfViewBeforeVR;
    m_CullingMatrix = other.m_CullingMatrix;
    m_TargetTexture = other.m_TargetTexture;
    std::copy(std::begin(other.m_TargetColorBuffers), std::end(other.m_TargetColorBuffers), m_TargetColorBuffers);
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    std::copy(std::begin(other.m_TargetColorTextures), std::end(other.m_TargetColorTextures), m_TargetColorTextures);
    m_UsesExplicitDepthBuffer = other.m_UsesExplicitDepthBuffer;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_RenderingPath = other.m_RenderingPath;
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerCullDistances[i] = other.m_LayerCullDistances[i];
    m_Aspect = other.m_Aspect;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_UseDefaultTransparencySort = other.m_UseDefaultTransparencySort;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparentUsesJitteredProjection = other.m_TransparentUsesJitteredProjection;
    m_ClearStencilAfterLighting = other.m_ClearStencilAfterLighting;
    // The dirty flags and the modes below travel with the matrices copied above, so that each
    // matrix keeps the state that describes it in the other camera.
    m_ProjectionDirty = other.m_ProjectionDirty;
    m_NonObliqueProjectionDirty = other.m_NonObliqueProjectionDirty;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ProjectionMatrixMode = other.m_ProjectionMatrixMode;
    m_ImplicitNonObliqueProjection = other.m_ImplicitNonObliqueProjection;
    m_StereoViewMatrixMode = other.m_StereoViewMatrixMode;
    m_StereoProjectionFromDevice = other.m_StereoProjectionFromDevice;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_UsingHDR = other.m_UsingHDR;
    m_AllowMSAA = other.m_AllowMSAA;
    m_AllowDynamicResolution = other.m_AllowDynamicResolution;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
}
