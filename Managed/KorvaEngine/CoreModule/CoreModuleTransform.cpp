// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Space, Transform, Transform.Enumerator, RectTransform and the driven-properties tracker.
#include <utility>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
void RegisterCoreTransformClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* quaternion = VelmirClassGetType(c.quaternion);
    const VelmirType* matrix = VelmirClassGetType(c.matrix4x4);
    VelmirClass* enumeratorInterface = VelmirGetBaseClasses().iEnumerator;
    const VelmirType* enumeratorType = VelmirClassGetType(enumeratorInterface);

    c.space = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Space", .kind = kVelmirClassKindEnum});
    const VelmirType* space = VelmirClassGetType(c.space);

    c.transform = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                              .name = "Transform",
                                              .parent = c.component,
                                              .size = sizeof(Transform),
                                              .flags = kVelmirTypeAttributePublic});
    const VelmirType* transform = VelmirClassGetType(c.transform);
    c.transformEnumerator = VelmirImageAddClass(image, {.name = "Enumerator",
                                                        .declaringClass = c.transform,
                                                        .size = sizeof(TransformEnumerator),
                                                        .flags = kVelmirTypeAttributeNestedPrivate | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.transformEnumerator)
        .Field("outer", transform, &TransformEnumerator::m_Outer, kVelmirFieldAttributePrivate)
        .Field("currentIndex", int32Type, &TransformEnumerator::m_CurrentIndex, kVelmirFieldAttributePrivate)
        .Method<&TransformEnumerator::get_Current>("get_Current", objectType, {}, kCoreSpecialMethod)
        .Method<&TransformEnumerator::MoveNext>("MoveNext", boolType, {})
        .Method<&TransformEnumerator::Reset>("Reset", voidType, {})
        .Property("Current", "get_Current", nullptr)
        .Implements(enumeratorInterface);

    using Rotate3 = void (Transform::*)(Vector3, float, int32_t);
    using Rotate2 = void (Transform::*)(Vector3, float);
    using SetParent1 = void (Transform::*)(Transform*);
    using SetParent2 = void (Transform::*)(Transform*, bool);
    VelmirClassBuilder(c.transform)
        .Method<&Transform::get_position>("get_position", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::set_position>("set_position", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_localPosition>("get_localPosition", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::set_localPosition>("set_localPosition", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_rotation>("get_rotation", quaternion, {}, kCoreSpecialMethod)
        .Method<&Transform::set_rotation>("set_rotation", voidType, {{quaternion, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_localRotation>("get_localRotation", quaternion, {}, kCoreSpecialMethod)
        .Method<&Transform::set_localRotation>("set_localRotation", voidType, {{quaternion, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_localScale>("get_localScale", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::set_localScale>("set_localScale", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_worldToLocalMatrix>("get_worldToLocalMatrix", matrix, {}, kCoreSpecialMethod)
        .Method<&Transform::get_localToWorldMatrix>("get_localToWorldMatrix", matrix, {}, kCoreSpecialMethod)
        .Method<&Transform::TransformDirection>("TransformDirection", v3, {{v3, "direction"}})
        .Method<&Transform::TransformVector>("TransformVector", v3, {{v3, "vector"}})
        .Method<&Transform::TransformPoint>("TransformPoint", v3, {{v3, "position"}})
        .Method<&Transform::InverseTransformPoint>("InverseTransformPoint", v3, {{v3, "position"}})
        .Method<&Transform::RotateAroundInternal>("RotateAroundInternal", voidType, {{v3, "axis"}, {floatType, "angle"}},
                                                  kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&Transform::get_parent>("get_parent", transform, {}, kCoreSpecialMethod)
        .Method<&Transform::set_parent>("set_parent", voidType, {{transform, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_parentInternal>("get_parentInternal", transform, {}, kCoreSpecialMethod)
        .Method<&Transform::set_parentInternal>("set_parentInternal", voidType, {{transform, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<SetParent1>(&Transform::SetParent)>("SetParent", voidType, {{transform, "p"}})
        .Method<static_cast<SetParent2>(&Transform::SetParent)>("SetParent", voidType,
                                                                {{transform, "parent"}, {boolType, "worldPositionStays"}})
        .Method<&Transform::get_childCount>("get_childCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&Transform::GetChild>("GetChild", transform, {{int32Type, "index"}})
        .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling", voidType, {})
        .Method<&Transform::IsChildOf>("IsChildOf", boolType, {{transform, "parent"}})
        .Method<&Transform::get_right>("get_right", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::get_up>("get_up", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::get_forward>("get_forward", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::get_eulerAngles>("get_eulerAngles", v3, {}, kCoreSpecialMethod)
        .Method<&Transform::set_eulerAngles>("set_eulerAngles", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Transform::get_localEulerAngles>("get_localEulerAngles", v3, {}, kCoreSpecialMethod)
        .Method<static_cast<Rotate3>(&Transform::Rotate)>("Rotate", voidType,
                                                          {{v3, "axis"}, {floatType, "angle"}, {space, "relativeTo"}})
        .Method<static_cast<Rotate2>(&Transform::Rotate)>("Rotate", voidType, {{v3, "axis"}, {floatType, "angle"}})
        .Method<&Transform::RotateAround>("RotateAround", voidType, {{v3, "point"}, {v3, "axis"}, {floatType, "angle"}})
        .Method<&Transform::GetEnumerator>("GetEnumerator", enumeratorType, {}, kCoreOverride)
        .Property("position", "get_position", "set_position")
        .Property("localPosition", "get_localPosition", "set_localPosition")
        .Property("rotation", "get_rotation", "set_rotation")
        .Property("localRotation", "get_localRotation", "set_localRotation")
        .Property("localScale", "get_localScale", "set_localScale")
        .Property("worldToLocalMatrix", "get_worldToLocalMatrix", nullptr)
        .Property("localToWorldMatrix", "get_localToWorldMatrix", nullptr)
        .Property("parent", "get_parent", "set_parent")
        .Property("parentInternal", "get_parentInternal", "set_parentInternal")
        .Property("childCount", "get_childCount", nullptr)
        .Property("right", "get_right", nullptr)
        .Property("up", "get_up", nullptr)
        .Property("forward", "get_forward", nullptr)
        .Property("eulerAngles", "get_eulerAngles", "set_eulerAngles")
        .Property("localEulerAngles", "get_localEulerAngles", nullptr)
        .Implements(VelmirGetBaseClasses().iEnumerable);

    c.rectTransform = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                  .name = "RectTransform",
                                                  .parent = c.transform,
                                                  .size = sizeof(RectTransform),
                                                  .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3Array = VelmirClassGetType(VelmirArrayClassGet(c.vector3, 1));
    using R = RectTransform;
    c.reapplyDrivenPropertiesHandler =
        VelmirDelegateTypeRegister(image,
                                   {.nameSpace = "KorvaEngine",
                                    .name = "ReapplyDrivenProperties",
                                    .declaringClass = c.rectTransform,
                                    .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed},
                                   voidType, {{VelmirClassGetType(c.rectTransform), "driven"}});
    const VelmirType* reapplyType = VelmirClassGetType(c.reapplyDrivenPropertiesHandler);
    VelmirClassBuilder(c.rectTransform)
        .StaticField("reapplyDrivenProperties", reapplyType, &R::reapplyDrivenProperties, kVelmirFieldAttributePrivate)
        .Method<&R::add_reapplyDrivenProperties>("add_reapplyDrivenProperties", voidType, {{reapplyType, "value"}},
                                                 kCoreSpecialMethod)
        .Method<&R::remove_reapplyDrivenProperties>("remove_reapplyDrivenProperties", voidType, {{reapplyType, "value"}},
                                                    kCoreSpecialMethod)
        .Method<&R::SendReapplyDrivenProperties>("SendReapplyDrivenProperties", voidType,
                                                 {{VelmirClassGetType(c.rectTransform), "driven"}},
                                                 kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&R::get_rect>("get_rect", VelmirClassGetType(c.rect), {}, kCoreSpecialMethod)
        .Method<&R::get_anchorMin>("get_anchorMin", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_anchorMin>("set_anchorMin", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_anchorMax>("get_anchorMax", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_anchorMax>("set_anchorMax", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_anchoredPosition>("get_anchoredPosition", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_anchoredPosition>("set_anchoredPosition", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_sizeDelta>("get_sizeDelta", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_sizeDelta>("set_sizeDelta", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_pivot>("get_pivot", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_pivot>("set_pivot", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_offsetMin>("get_offsetMin", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_offsetMin>("set_offsetMin", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_offsetMax>("get_offsetMax", v2, {}, kCoreSpecialMethod)
        .Method<&R::set_offsetMax>("set_offsetMax", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&R::SetInsetAndSizeFromParentEdge>("SetInsetAndSizeFromParentEdge", voidType,
                                                   {{int32Type, "edge"}, {floatType, "inset"}, {floatType, "size"}})
        .Method<&R::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors", voidType, {{int32Type, "axis"}, {floatType, "size"}})
        .Method<&R::GetParentSize>("GetParentSize", v2, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&R::GetLocalCorners>("GetLocalCorners", voidType, {{v3Array, "fourCornersArray"}})
        .Method<&R::GetWorldCorners>("GetWorldCorners", voidType, {{v3Array, "fourCornersArray"}})
        .Property("offsetMin", "get_offsetMin", "set_offsetMin")
        .Property("offsetMax", "get_offsetMax", "set_offsetMax")
        .Property("rect", "get_rect", nullptr)
        .Property("anchorMin", "get_anchorMin", "set_anchorMin")
        .Property("anchorMax", "get_anchorMax", "set_anchorMax")
        .Property("anchoredPosition", "get_anchoredPosition", "set_anchoredPosition")
        .Property("sizeDelta", "get_sizeDelta", "set_sizeDelta")
        .Property("pivot", "get_pivot", "set_pivot");

    c.drivenRectProperties =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "DrivenRectProperties", .kind = kVelmirClassKindEnum});
    for (const auto& [name, value] : {std::pair{"None", kDrivenNone}, std::pair{"AnchoredPositionX", kDrivenAnchoredPositionX},
                                      std::pair{"AnchoredPositionY", kDrivenAnchoredPositionY},
                                      std::pair{"AnchorMinX", kDrivenAnchorMinX}, std::pair{"AnchorMinY", kDrivenAnchorMinY},
                                      std::pair{"AnchorMaxX", kDrivenAnchorMaxX}, std::pair{"AnchorMaxY", kDrivenAnchorMaxY},
                                      std::pair{"SizeDeltaX", kDrivenSizeDeltaX}, std::pair{"SizeDeltaY", kDrivenSizeDeltaY}})
        VelmirEnumAddMember(c.drivenRectProperties, name, value);
    c.drivenRectTransformTracker = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                               .name = "DrivenRectTransformTracker",
                                                               .kind = kVelmirClassKindValueType,
                                                               .size = sizeof(DrivenRectTransformTracker)});
    using D = DrivenRectTransformTracker;
    VelmirClassBuilder(c.drivenRectTransformTracker)
        .Method<&D::Add>("Add", voidType,
                         {{VelmirClassGetType(c.object), "driver"},
                          {VelmirClassGetType(c.rectTransform), "rectTransform"},
                          {VelmirClassGetType(c.drivenRectProperties), "drivenProperties"}})
        .Method<&D::Clear>("Clear", voidType, {});
}
} // namespace KorvaEngine
