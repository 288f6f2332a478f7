// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Gradient.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Creates the managed wrapper of a native gradient, releases it and registers its class with the
// runtime. New allocates from the class that RegisterGradientClass stored in the core module's
// table, so registration has to come first; Construct then fills the pointer, and Finalize passes
// the object to the cleanup binding. The builder ties Construct to the managed constructor and
// Finalize to the finalizer, so both native and script creation go through Construct.
Gradient* Gradient::New()
{
    auto* gradient = static_cast<Gradient*>(VelmirObjectNew(GetCoreModuleClasses().gradient));
    gradient->Construct();
    return gradient;
}

void Gradient::Construct()
{
    static Binding<void*()> s_Init("KorvaEngine.Gradient::Init()");
    m_GradientPtr = s_Init();
}

void Gradient::Finalize(VelmirObject* object)
{
    static Binding<void(Gradient*)> s_Cleanup("KorvaEngine.Gradient::Cleanup()");
    auto* gradient = static_cast<Gradient*>(object);
    try
    {
        // The binding takes the managed object rather than the raw pointer, so m_GradientPtr must
        // still be set here and is cleared only after the call.
        s_Cleanup(gradient);
        // A second finalisation (a resurrected object) must find nothing to free.
        gradient->m_GradientPtr = nullptr;
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirUnhandledException(raised.GetException());
    }
}

void RegisterGradientClass(VelmirImage* image, CoreModuleClasses& c)
{
    c.gradient = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                             .name = "Gradient",
                                             .size = sizeof(Gradient),
                                             .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(c.gradient)
        .Field("m_GradientPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &Gradient::m_GradientPtr, kVelmirFieldAttributePrivate)
        .Method<&Gradient::Construct>(".ctor", VelmirCorlibType(kVelmirCorlibVoid), {}, kCoreConstructor)
        .Finalizer(&Gradient::Finalize);
}
} // namespace KorvaEngine
