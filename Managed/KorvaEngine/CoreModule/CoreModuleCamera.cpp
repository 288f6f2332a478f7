// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Camera with its eye enumerations and callback type, CameraClearFlags and DepthTextureMode.
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/SendMouseEvents.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Describes the camera API to the Velmir runtime by adding classes to the given image and binding
// their managed names to C++ members. The work goes in dependency order: type handles are fetched
// first, then come the two flag enums, the Camera class, the types nested in it, and Camera's
// members. New classes are stored in the shared record c, where later steps read them back. The
// record must already hold object, vector2, vector3, rect, ray, matrix4x4, gameObject and
// behaviour, since they are read here and not created. The mouse event classes follow because
// their HitInfo record has a camera field.
void RegisterCoreCameraClasses(VelmirImage* image, CoreModuleClasses& c)
{
    // Members are described with types, not classes. Fetching the handles once up here lets the
    // long builder chain below reuse them by name.
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // Comes from c.object, not from corlib's Object as the variable of the same name does in the
    // coroutine registration. It types targetTexture and the shader argument of RenderWithShader.
    const VelmirType* objectType = VelmirClassGetType(c.object);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* rect = VelmirClassGetType(c.rect);
    const VelmirType* ray = VelmirClassGetType(c.ray);
    const VelmirType* matrix = VelmirClassGetType(c.matrix4x4);
    const VelmirType* gameObject = VelmirClassGetType(c.gameObject);
    // The array type is built from its element class, so c.vector3 has to be set before this line.
    // CalculateFrustumCorners uses it: that method returns void and takes the array as its
    // outCorners argument.
    const VelmirType* v3Array = VelmirClassGetType(VelmirArrayClassGet(c.vector3, 1));

    // The two flag enums come before Camera's members because the clearFlags and depthTextureMode
    // accessors name them in their signatures.
    c.cameraClearFlags =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "CameraClearFlags", .kind = kVelmirClassKindEnum});
    c.depthTextureMode =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "DepthTextureMode", .kind = kVelmirClassKindEnum});
    // Read only after the enum classes have been added; fetched any earlier, the handle would come
    // from whatever the record held before this call.
    const VelmirType* clearFlags = VelmirClassGetType(c.cameraClearFlags);
    const VelmirType* depthTextureMode = VelmirClassGetType(c.depthTextureMode);
    // Adds the class with no members yet, which breaks a cycle: the nested CameraCallback delegate
    // takes a Camera argument, while Camera has static fields of the CameraCallback type. The
    // class must exist first, then the delegate, then the fields. The size is taken from the C++
    // type, so it follows when members are added there. c.behaviour has to be registered before it
    // can serve as the parent.
    c.camera = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                           .name = "Camera",
                                           .parent = c.behaviour,
                                           .size = sizeof(Camera),
                                           .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* camera = VelmirClassGetType(c.camera);
    // get_allCameras returns an array of this type, while GetAllCameras takes one from the caller
    // and returns an int.
    const VelmirType* cameraArray = VelmirClassGetType(VelmirArrayClassGet(c.camera, 1));
    // Nested types name c.camera as their declaring class and leave out a namespace, since a
    // nested type is identified through its outer class. That is why they cannot move above the
    // line that fills c.camera.
    c.cameraMonoOrStereoscopicEye = VelmirImageAddClass(image, {.name = "MonoOrStereoscopicEye",
                                                                .kind = kVelmirClassKindEnum,
                                                                .declaringClass = c.camera,
                                                                .flags = kVelmirTypeAttributeNestedPublic});
    // A second eye enum, distinct from the first: the coordinate and ray conversions and
    // stereoActiveEye use MonoOrStereoscopicEye, while GetStereoViewMatrix and
    // GetStereoProjectionMatrix take this one. The handles eye and stereoEye must not be swapped
    // in the signatures below.
    c.cameraStereoscopicEye = VelmirImageAddClass(image, {.name = "StereoscopicEye",
                                                          .kind = kVelmirClassKindEnum,
                                                          .declaringClass = c.camera,
                                                          .flags = kVelmirTypeAttributeNestedPublic});
    // The return type and parameter list give the signature of the delegate: void, with one Camera
    // argument named cam. The three FireOn methods are registered with that same shape.
    c.cameraCallback = VelmirDelegateTypeRegister(image,
                                                  {.name = "CameraCallback",
                                                   .declaringClass = c.camera,
                                                   .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed},
                                                  voidType, {{camera, "cam"}});
    // These handles are taken after the three nested registrations and before the builder chain,
    // which names them in its signatures.
    const VelmirType* eye = VelmirClassGetType(c.cameraMonoOrStereoscopicEye);
    const VelmirType* stereoEye = VelmirClassGetType(c.cameraStereoscopicEye);
    const VelmirType* callback = VelmirClassGetType(c.cameraCallback);
    // Static is combined with the access flag because the three callbacks belong to the class and
    // not to one camera. They are bound to static C++ members, whose addresses are plain pointers,
    // while the instance fields of HitInfo are bound through pointers to members.
    constexpr uint32_t kCallbackField = kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic;

    using C = Camera;
    using ToScreen2 = Vector3 (C::*)(Vector3, C::MonoOrStereoscopicEye);
    using ToScreen1 = Vector3 (C::*)(Vector3);
    using Ray2D = Ray (C::*)(Vector2, C::MonoOrStereoscopicEye);
    using Ray3D = Ray (C::*)(Vector3, C::MonoOrStereoscopicEye);
    using Ray3DMono = Ray (C::*)(Vector3);
    // A template argument must name one function, so overloaded methods are cast to an exact
    // pointer type. ScreenPointToRay, for instance, is registered three times: Ray2D picks
    // (Vector2, eye), Ray3D picks (Vector3, eye) and Ray3DMono picks (Vector3). The type list
    // beside each cast must describe the same parameters in the same order. Properties are tied to
    // accessors by name: cullingMask points at get_cullingMask and set_cullingMask, and a null
    // setter, as for depth, leaves the property read-only. Renaming an accessor therefore means
    // changing its string in two places.
    VelmirClassBuilder(c.camera)
        .StaticField("onPreCull", callback, &C::s_OnPreCull, kCallbackField)
        .StaticField("onPreRender", callback, &C::s_OnPreRender, kCallbackField)
        .StaticField("onPostRender", callback, &C::s_OnPostRender, kCallbackField)
        .Method<&C::FireOnPreCull>("FireOnPreCull", voidType, {{camera, "cam"}},
                                   kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&C::FireOnPreRender>("FireOnPreRender", voidType, {{camera, "cam"}},
                                     kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&C::FireOnPostRender>("FireOnPostRender", voidType, {{camera, "cam"}},
                                      kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&C::get_nearClipPlane>("get_nearClipPlane", floatType, {}, kCoreSpecialMethod)
        .Method<&C::get_farClipPlane>("get_farClipPlane", floatType, {}, kCoreSpecialMethod)
        .Method<&C::get_fieldOfView>("get_fieldOfView", floatType, {}, kCoreSpecialMethod)
        .Method<&C::get_depth>("get_depth", floatType, {}, kCoreSpecialMethod)
        .Method<&C::get_aspect>("get_aspect", floatType, {}, kCoreSpecialMethod)
        .Method<&C::get_cullingMask>("get_cullingMask", int32Type, {}, kCoreSpecialMethod)
        .Method<&C::set_cullingMask>("set_cullingMask", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&C::get_eventMask>("get_eventMask", int32Type, {}, kCoreSpecialMethod)
        .Method<&C::get_clearFlags>("get_clearFlags", clearFlags, {}, kCoreSpecialMethod)
        .Method<&C::set_clearFlags>("set_clearFlags", voidType, {{clearFlags, "value"}}, kCoreSpecialMethod)
        .Method<&C::get_depthTextureMode>("get_depthTextureMode", depthTextureMode, {}, kCoreSpecialMethod)
        .Method<&C::set_depthTextureMode>("set_depthTextureMode", voidType, {{depthTextureMode, "value"}}, kCoreSpecialMethod)
        .Method<&C::get_pixelRect>("get_pixelRect", rect, {}, kCoreSpecialMethod)
        .Method<&C::get_targetTexture>("get_targetTexture", objectType, {}, kCoreSpecialMethod)
        .Method<&C::set_targetTexture>("set_targetTexture", voidType, {{objectType, "value"}}, kCoreSpecialMethod)
        .Method<&C::get_targetDisplay>("get_targetDisplay", int32Type, {}, kCoreSpecialMethod)
        .Method<&C::get_worldToCameraMatrix>("get_worldToCameraMatrix", matrix, {}, kCoreSpecialMethod)
        .Method<&C::get_projectionMatrix>("get_projectionMatrix", matrix, {}, kCoreSpecialMethod)
        .Method<&C::get_stereoEnabled>("get_stereoEnabled", boolType, {}, kCoreSpecialMethod)
        .Method<&C::get_stereoActiveEye>("get_stereoActiveEye", eye, {}, kCoreSpecialMethod)
        .Method<&C::GetStereoViewMatrix>("GetStereoViewMatrix", matrix, {{stereoEye, "eye"}})
        .Method<&C::GetStereoProjectionMatrix>("GetStereoProjectionMatrix", matrix, {{stereoEye, "eye"}})
        .Method<&C::CopyFrom>("CopyFrom", voidType, {{camera, "other"}})
        .Method<&C::RenderWithShader>("RenderWithShader", voidType, {{objectType, "shader"}, {stringType, "replacementTag"}})
        .Method<static_cast<ToScreen2>(&C::WorldToScreenPoint)>("WorldToScreenPoint", v3, {{v3, "position"}, {eye, "eye"}})
        .Method<static_cast<ToScreen1>(&C::WorldToScreenPoint)>("WorldToScreenPoint", v3, {{v3, "position"}})
        .Method<static_cast<ToScreen2>(&C::WorldToViewportPoint)>("WorldToViewportPoint", v3, {{v3, "position"}, {eye, "eye"}})
        .Method<static_cast<ToScreen1>(&C::WorldToViewportPoint)>("WorldToViewportPoint", v3, {{v3, "position"}})
        .Method<&C::ScreenToViewportPoint>("ScreenToViewportPoint", v3, {{v3, "position"}})
        .Method<static_cast<ToScreen2>(&C::ScreenToWorldPoint)>("ScreenToWorldPoint", v3, {{v3, "position"}, {eye, "eye"}})
        .Method<static_cast<ToScreen1>(&C::ScreenToWorldPoint)>("ScreenToWorldPoint", v3, {{v3, "position"}})
        .Method<static_cast<ToScreen2>(&C::ViewportToWorldPoint)>("ViewportToWorldPoint", v3, {{v3, "position"}, {eye, "eye"}})
        .Method<static_cast<ToScreen1>(&C::ViewportToWorldPoint)>("ViewportToWorldPoint", v3, {{v3, "position"}})
        .Method<static_cast<Ray2D>(&C::ScreenPointToRay)>("ScreenPointToRay", ray, {{v2, "pos"}, {eye, "eye"}})
        .Method<static_cast<Ray3D>(&C::ScreenPointToRay)>("ScreenPointToRay", ray, {{v3, "pos"}, {eye, "eye"}})
        .Method<static_cast<Ray3DMono>(&C::ScreenPointToRay)>("ScreenPointToRay", ray, {{v3, "pos"}})
        .Method<static_cast<Ray2D>(&C::ViewportPointToRay)>("ViewportPointToRay", ray, {{v2, "pos"}, {eye, "eye"}})
        .Method<static_cast<Ray3D>(&C::ViewportPointToRay)>("ViewportPointToRay", ray, {{v3, "pos"}, {eye, "eye"}})
        .Method<static_cast<Ray3DMono>(&C::ViewportPointToRay)>("ViewportPointToRay", ray, {{v3, "pos"}})
        .Method<&C::RaycastTry>("RaycastTry", gameObject, {{ray, "ray"}, {floatType, "distance"}, {int32Type, "layerMask"}})
        .Method<&C::RaycastTry2D>("RaycastTry2D", gameObject, {{ray, "ray"}, {floatType, "distance"}, {int32Type, "layerMask"}})
        .Method<&C::CalculateFrustumCorners>("CalculateFrustumCorners", voidType,
                                             {{rect, "viewport"}, {floatType, "z"}, {eye, "eye"}, {v3Array, "outCorners"}})
        .Method<&C::get_main>("get_main", camera, {}, kCoreSpecialMethod)
        .Method<&C::get_current>("get_current", camera, {}, kCoreSpecialMethod)
        .Method<&C::get_allCamerasCount>("get_allCamerasCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&C::get_allCameras>("get_allCameras", cameraArray, {}, kCoreSpecialMethod)
        .Method<&C::GetAllCameras>("GetAllCameras", int32Type, {{cameraArray, "cameras"}})
        .Property("nearClipPlane", "get_nearClipPlane", nullptr)
        .Property("farClipPlane", "get_farClipPlane", nullptr)
        .Property("fieldOfView", "get_fieldOfView", nullptr)
        .Property("depth", "get_depth", nullptr)
        .Property("aspect", "get_aspect", nullptr)
        .Property("cullingMask", "get_cullingMask", "set_cullingMask")
        .Property("eventMask", "get_eventMask", nullptr)
        .Property("clearFlags", "get_clearFlags", "set_clearFlags")
        .Property("depthTextureMode", "get_depthTextureMode", "set_depthTextureMode")
        .Property("pixelRect", "get_pixelRect", nullptr)
        .Property("targetTexture", "get_targetTexture", "set_targetTexture")
        .Property("targetDisplay", "get_targetDisplay", nullptr)
        .Property("worldToCameraMatrix", "get_worldToCameraMatrix", nullptr)
        .Property("projectionMatrix", "get_projectionMatrix", nullptr)
        .Property("stereoEnabled", "get_stereoEnabled", nullptr)
        .Property("stereoActiveEye", "get_stereoActiveEye", nullptr)
        .Property("main", "get_main", nullptr)
        .Property("current", "get_current", nullptr)
        .Property("allCamerasCount", "get_allCamerasCount", nullptr)
        .Property("allCameras", "get_allCameras", nullptr);

    // Sealed together with abstract is how .NET metadata expresses a static class: it can be
    // neither instantiated nor derived from. No size is given, as there is no instance to lay out.
    c.sendMouseEvents = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                    .name = "SendMouseEvents",
                                                    .flags = kVelmirTypeAttributeSealed | kVelmirTypeAttributeAbstract});
    // A value type, private to SendMouseEvents, which has to be in the record first to act as the
    // declaring class.
    c.hitInfo = VelmirImageAddClass(image, {.name = "HitInfo",
                                            .kind = kVelmirClassKindValueType,
                                            .declaringClass = c.sendMouseEvents,
                                            .size = sizeof(HitInfo),
                                            .flags = kVelmirTypeAttributeNestedPrivate | kVelmirTypeAttributeSealed});
    // Each field pairs a managed type with the C++ member that stores it, and the two must agree.
    // The camera field is the reason this block comes after Camera's registration.
    VelmirClassBuilder(c.hitInfo)
        .Field("target", gameObject, &HitInfo::target, kVelmirFieldAttributePublic)
        .Field("camera", camera, &HitInfo::camera, kVelmirFieldAttributePublic);
    // Both methods are private on the managed side. skipRTCameras is declared as an int and not as
    // a Boolean, so the C++ parameter has to keep that type too.
    VelmirClassBuilder(c.sendMouseEvents)
        .Method<&SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents", voidType, {{int32Type, "skipRTCameras"}},
                                                     kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&SendMouseEvents::SetMouseMoved>("SetMouseMoved", voidType, {},
                                                 kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig);
    // Runs once both c.sendMouseEvents and c.hitInfo are filled in, so Reset may rely on them;
    // moving the call up would take that guarantee away.
    SendMouseEvents::Reset();
}
} // namespace KorvaEngine
