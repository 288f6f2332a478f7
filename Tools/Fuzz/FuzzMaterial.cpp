// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a damaged assets file of shaders, materials and textures (as the builder writes the global
// managers' assets and the levels' materials) read by the persistent manager into the engine's classes, repaired
// and awakened: the shaders parse their stored form and build their passes on a null device, the materials read
// their saved properties (texture slots, floats, colours), keywords, tag overrides and disabled passes and build
// their property sheets against their shaders. Then every material is queried and copied, every object of the
// file destroyed and the file unloaded. A run that leaves more objects than start-up traps.
#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr char kMaterialFilePath[] = "mem:/fuzz/sharedassets0.assets";

GpuProgram* MakePlaceholderProgram(int, const dynamic_array<uint8_t>&, GpuProgramCreateInfo&)
{
    return new GpuProgram();
}

void StartMaterialClasses()
{
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterTextureClasses();
    RegisterShaderClasses();
    GetTypeRegistry().Initialize();
    CreateAsyncReadManager();
    CreatePersistentManager();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitializeClass();
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
    GfxDevice* device = new GfxDeviceNull(kGfxRendererOpenGLES3x);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
}

// What the renderers and scripts read of a loaded material.
void UseMaterial(Material& material)
{
    material.GetShader();
    const KorvaPropertySheet& saved = material.GetSavedProperties();
    for (const auto& entry : saved.m_Floats)
    {
        material.HasProperty(entry.first);
        material.GetFloat(entry.first);
    }
    for (const auto& entry : saved.m_Colors)
        material.GetColor(entry.first);
    for (const auto& entry : saved.m_TexEnvs)
        material.GetTexture(entry.first);
    if (Material* copy = Material::CreateMaterialCopy(material, 0))
        DeleteObjectInstance(copy);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    static const size_t objectsAfterStart = []
    {
        StartMaterialClasses();
        return GetLoadedObjectCount();
    }();
    {
        FileAccessor writer;
        uint64_t written = 0;
        if (!writer.OpenPath(kMaterialFilePath, kFileModeWrite, 0) || !writer.Write(size, data, written) || !writer.Close())
            __builtin_trap(); // the memory file system must take any bytes
    }
    const core::string path(kMaterialFilePath);
    PathNamePersistentManager& manager = *GetPersistentManager();
    manager.LoadFileCompletely(path);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    manager.ListFileObjects(path, localIDs);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (int64_t localID : localIDs)
        ids.push_back(manager.PathAndLocalIDToInstanceID(kMaterialFilePath, localID));
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id); object != nullptr && object->Is<Material>())
            UseMaterial(*static_cast<Material*>(object));
    // Materials first (they refer to the shaders and textures), game objects with their components.
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id); object != nullptr && object->Is<Material>())
            DeleteObjectInstance(object);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id); object != nullptr && object->Is<GameObject>())
            DestroyObjectWithRules(object, true);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, true);
    manager.UnloadFile(path, true);
    if (GetLoadedObjectCount() > objectsAfterStart)
        __builtin_trap();
    GetFileSystem()->GetMemoryFileSystem()->Delete(kMaterialFilePath, false);
    return 0;
}
