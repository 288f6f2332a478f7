// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/BindingAttributes.h"

#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::Bindings
{
namespace
{
// The argument checks of the attribute constructors.
VelmirString* CheckedBindingName(VelmirString* value, const char* parameterName)
{
    // The null test has to come first, because the length test below reads the string.
    if (value == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.", parameterName);
    if (VelmirStringGetLength(value) == 0)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), BindingTexts::kEmptyArgument, parameterName);
    // Handing the value back lets a constructor check and store in one expression; when a check
    // raises, the field is not assigned.
    return value;
}
} // namespace

void BindingHeaderAttribute::Construct(VelmirString* headerName)
{
    // The exception reports the parameter as "header", not by the C++ name headerName.
    header = CheckedBindingName(headerName, "header");
}

void BindingMethodAttribute::Construct(VelmirString* methodName)
{
    name = CheckedBindingName(methodName, "name");
}

void BindingMethodAttribute::Construct(VelmirString* methodName, bool isFreeFunction)
{
    name = methodName;
    freeFunction = isFreeFunction;
}

void BindingMethodAttribute::Construct(VelmirString* methodName, bool isFreeFunction, bool isThreadSafe)
{
    // Delegates so that name and freeFunction are set in one place; throws and explicitThis keep
    // the values they had.
    Construct(methodName, isFreeFunction);
    threadSafe = isThreadSafe;
}

void BindingFreeFunctionAttribute::ConstructFree(VelmirString* methodName)
{
    // The base class is named explicitly, and true is fixed here: an attribute built this way is
    // marked as a free function whatever the caller passes.
    BindingMethodAttribute::Construct(methodName, true);
}

void BindingFreeFunctionAttribute::ConstructFree(VelmirString* methodName, bool isThreadSafe)
{
    BindingMethodAttribute::Construct(methodName, true, isThreadSafe);
}

void BindingPropertyAttribute::ConstructProperty(VelmirString* propertyName, bool isFreeFunction, int32_t kind)
{
    BindingMethodAttribute::Construct(propertyName, isFreeFunction);
    targetKind = kind;
}

void BindingNameAttribute::Construct(VelmirString* nativeName)
{
    name = CheckedBindingName(nativeName, "name");
}

void BindingConditionalAttribute::Construct(VelmirString* conditionText)
{
    condition = conditionText;
    // A condition counts as enabled from construction; set_enabled can turn it off afterwards
    // without touching the text.
    enabled = true;
}

void BindingTypeAttribute::Construct(VelmirString* headerName)
{
    header = CheckedBindingName(headerName, "header");
    // The same kind that the constructor without arguments gives; a later set_kind replaces it.
    kind = 0;
}

void BindingClassAttribute::Construct(VelmirString* className)
{
    name = className;
    // The plain name stays in name and the prefixed text becomes a new string: "Camera" gives
    // "::Korva::Camera".
    qualifiedName = VelmirStringNew((BindingTexts::kQualifiedNamePrefix + VelmirStringToUTF8(className)).c_str());
}

VelmirString* BindingsFormat::Format(VelmirString* format, VelmirArray* arguments)
{
    // A null array is formatted like an empty one, with a count of 0.
    const int count = arguments != nullptr ? static_cast<int>(VelmirArrayGetLength(arguments)) : 0;
    VelmirObject* const* items =
        count > 0 ? static_cast<VelmirObject* const*>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)) : nullptr;
    return VelmirStringFormat(format, items, count);
}
} // namespace KorvaEngine::Bindings
