// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the attribute classes of script classes (SingleInstanceComponent, RequiredComponents,
// RunInEditMode, the image-effect markers, DefaultExecutionOrder, ComponentMenuPath, ParameterDefaultValue) and
// AttributeHelperEngine.
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
VelmirClass* AddAttributeClass(VelmirImage* image, const char* name, uint32_t size)
{
    return VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                       .name = name,
                                       .parent = VelmirGetBaseClasses().attribute,
                                       .size = size,
                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
}
} // namespace

void RegisterCoreAttributeClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    VelmirClass* typeClass = VelmirGetCorlibClass(kVelmirCorlibType);
    const VelmirType* typeType = VelmirClassGetType(typeClass);
    const VelmirType* typeArrayType = VelmirClassGetType(VelmirArrayClassGet(typeClass, 1));

    c.singleInstanceComponent = AddAttributeClass(image, "SingleInstanceComponent", sizeof(SingleInstanceComponent));
    c.runInEditMode = AddAttributeClass(image, "RunInEditMode", sizeof(RunInEditMode));
    // The markers of an image effect's OnRenderImage the camera's filter chain reads.
    c.imageEffectOpaque = AddAttributeClass(image, "ImageEffectOpaque", sizeof(RunInEditMode));
    c.imageEffectTransformsToLDR = AddAttributeClass(image, "ImageEffectTransformsToLDR", sizeof(RunInEditMode));
    c.imageEffectAfterScale = AddAttributeClass(image, "ImageEffectAfterScale", sizeof(RunInEditMode));

    c.requiredComponents = AddAttributeClass(image, "RequiredComponents", sizeof(RequiredComponents));
    using Require1 = void (RequiredComponents::*)(VelmirObject*);
    using Require2 = void (RequiredComponents::*)(VelmirObject*, VelmirObject*);
    using Require3 = void (RequiredComponents::*)(VelmirObject*, VelmirObject*, VelmirObject*);
    VelmirClassBuilder(c.requiredComponents)
        .Field("m_Type0", typeType, &RequiredComponents::m_Type0)
        .Field("m_Type1", typeType, &RequiredComponents::m_Type1)
        .Field("m_Type2", typeType, &RequiredComponents::m_Type2)
        .Method<static_cast<Require1>(&RequiredComponents::Construct)>(".ctor", voidType, {{typeType, "requiredComponent"}},
                                                                       kCoreConstructor)
        .Method<static_cast<Require2>(&RequiredComponents::Construct)>(
            ".ctor", voidType, {{typeType, "requiredComponent"}, {typeType, "requiredComponent2"}}, kCoreConstructor)
        .Method<static_cast<Require3>(&RequiredComponents::Construct)>(
            ".ctor", voidType,
            {{typeType, "requiredComponent"}, {typeType, "requiredComponent2"}, {typeType, "requiredComponent3"}},
            kCoreConstructor);

    c.defaultExecutionOrder = AddAttributeClass(image, "DefaultExecutionOrder", sizeof(DefaultExecutionOrder));
    VelmirClassBuilder(c.defaultExecutionOrder)
        .Field("m_Order", int32Type, &DefaultExecutionOrder::m_Order, kVelmirFieldAttributePrivate)
        .Method<&DefaultExecutionOrder::Construct>(".ctor", voidType, {{int32Type, "order"}}, kCoreConstructor)
        .Method<&DefaultExecutionOrder::get_order>("get_order", int32Type, {}, kCoreSpecialMethod)
        .Property("order", "get_order", nullptr);

    c.componentMenuPath = AddAttributeClass(image, "ComponentMenuPath", sizeof(ComponentMenuPath));
    using MenuPath = void (ComponentMenuPath::*)(VelmirString*);
    using MenuPathOrder = void (ComponentMenuPath::*)(VelmirString*, int32_t);
    VelmirClassBuilder(c.componentMenuPath)
        .Field("m_ComponentMenu", stringType, &ComponentMenuPath::m_ComponentMenu, kVelmirFieldAttributePrivate)
        .Field("m_Ordering", int32Type, &ComponentMenuPath::m_Ordering, kVelmirFieldAttributePrivate)
        .Method<static_cast<MenuPath>(&ComponentMenuPath::Construct)>(".ctor", voidType, {{stringType, "menuName"}},
                                                                      kCoreConstructor)
        .Method<static_cast<MenuPathOrder>(&ComponentMenuPath::Construct)>(
            ".ctor", voidType, {{stringType, "menuName"}, {int32Type, "order"}}, kCoreConstructor)
        .Method<&ComponentMenuPath::get_componentMenu>("get_componentMenu", stringType, {}, kCoreSpecialMethod)
        .Method<&ComponentMenuPath::get_componentOrder>("get_componentOrder", int32Type, {}, kCoreSpecialMethod)
        .Property("componentMenu", "get_componentMenu", nullptr)
        .Property("componentOrder", "get_componentOrder", nullptr);

    c.parameterDefaultValue = AddAttributeClass(image, "ParameterDefaultValue", sizeof(ParameterDefaultValue));
    VelmirClassBuilder(c.parameterDefaultValue)
        .Field("m_Value", objectType, &ParameterDefaultValue::m_Value, kVelmirFieldAttributePrivate)
        .Method<&ParameterDefaultValue::Construct>(".ctor", voidType, {{stringType, "value"}}, kCoreConstructor)
        .Method<&ParameterDefaultValue::get_Value>("get_Value", objectType, {}, kCoreSpecialMethod)
        .Method<&ParameterDefaultValue::Equals>("Equals", boolType, {{objectType, "obj"}}, kCoreOverride)
        .Method<&ParameterDefaultValue::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Property("Value", "get_Value", nullptr);

    c.attributeHelperEngine = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "AttributeHelperEngine",
                .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    constexpr uint32_t kEngineCalled = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    VelmirClassBuilder(c.attributeHelperEngine)
        .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>("GetParentTypeDisallowingMultipleInclusion",
                                                                                   typeType, {{typeType, "type"}}, kEngineCalled)
        .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents", typeArrayType, {{typeType, "klass"}},
                                                               kEngineCalled)
        .Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript", boolType, {{typeType, "klass"}},
                                                             kEngineCalled)
        .Method<&AttributeHelperEngine::GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor", int32Type,
                                                                     {{typeType, "klass"}}, kEngineCalled);
}
} // namespace KorvaEngine
