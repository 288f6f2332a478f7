// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Shader, Texture, RenderTexture, Material, SystemInfo and Graphics. The classes are registered so
// that the engine binds its shaders, textures and materials to wrappers of their own type and managed code can
// allocate materials; C++ managed code calls their members directly.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
void RegisterCoreRenderingClasses(VelmirImage* image, CoreModuleClasses& c)
{
    constexpr uint32_t kSealed = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;
    constexpr uint32_t kStatic = kSealed | kVelmirTypeAttributeAbstract;
    c.shader = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Shader", .parent = c.object, .size = sizeof(Shader), .flags = kSealed});
    c.texture = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Texture", .parent = c.object, .size = sizeof(Texture), .flags = kVelmirTypeAttributePublic});
    c.renderTexture = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "RenderTexture", .parent = c.texture, .size = sizeof(RenderTexture), .flags = kSealed});
    c.material = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Material", .parent = c.object, .size = sizeof(Material), .flags = kVelmirTypeAttributePublic});
    c.systemInfo = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "SystemInfo", .flags = kStatic});
    c.graphics = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Graphics", .flags = kStatic});
}
} // namespace KorvaEngine
