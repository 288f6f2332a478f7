// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera's animatable lens: curves on "field of view" and "m_FocalLength".
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"

namespace
{
constexpr int32_t kCameraAnimationBindingType = 37;
// Doubles as the "already registered" mark: it is null until CreateAnimationBinding gets through
// and again after DestroyAnimationBinding.
GenericPropertyBinding* s_CameraAnimationBinding = nullptr;

// The downcast is unchecked, so the target must be a Camera. The binding is registered under
// TypeOf<Camera>(), and its accessors all come through here.
Camera& AnimatedCamera(Object& target)
{
    return static_cast<Camera&>(target);
}

bool IsPhysical(const Camera& camera)
{
    return camera.GetProjectionMatrixMode() == kProjectionPhysical;
}

// A physical camera answers the view its focal length gives, and its field of view follows the focal length
// only: a field-of-view curve does not move it.
float GetAnimatedFieldOfView(Object& target)
{
    const Camera& camera = AnimatedCamera(target);
    // atan gives half the view angle in radians; 114.59156 is 2 * 180 / pi, which doubles it and
    // turns it into degrees. A sensor 24 high with a focal length of 12 gives atan(1) = 0.7854, so
    // 90 degrees.
    if (IsPhysical(camera))
        return std::atan(camera.GetSensorSize().y * 0.5f / camera.GetFocalLength()) * 114.59156f;
    return camera.GetFieldOfView();
}

void SetAnimatedFieldOfView(Object& target, float value)
{
    Camera& camera = AnimatedCamera(target);
    if (!IsPhysical(camera))
        camera.SetFieldOfView(value);
}
} // namespace

void Camera::CreateAnimationBinding()
{
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    // With no registrar nothing is allocated, so a later call can still succeed. A second call
    // after success returns here and keeps the first binding from being leaked.
    if (registrar == nullptr || s_CameraAnimationBinding != nullptr)
        return;
    s_CameraAnimationBinding = KORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    const Type* floatType = TypeOf<NonObjectType::Float>();
    s_CameraAnimationBinding->RegisterProperty("field of view", floatType, &GetAnimatedFieldOfView, &SetAnimatedFieldOfView,
                                               false);
    // Unlike the field of view, the focal length is read and written in every projection mode.
    s_CameraAnimationBinding->RegisterProperty(
        "m_FocalLength", floatType, [](Object& t) { return AnimatedCamera(t).GetFocalLength(); },
        [](Object& t, float v) { AnimatedCamera(t).SetFocalLength(v); }, false);
    // Comes last, so the registrar receives a binding that already holds both properties.
    registrar->registerBinding(TypeOf<Camera>(), kCameraAnimationBindingType, s_CameraAnimationBinding);
}

void Camera::DestroyAnimationBinding()
{
    KORVA_DELETE(s_CameraAnimationBinding, kMemAnimation);
    // Lets a later CreateAnimationBinding build a new binding, and makes GetAnimationBinding
    // return null instead of a freed pointer.
    s_CameraAnimationBinding = nullptr;
}

GenericPropertyBinding* Camera::GetAnimationBinding()
{
    return s_CameraAnimationBinding;
}
