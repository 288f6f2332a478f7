// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the rendering classes: Shader, Texture, Texture2D, Texture3D, Texture2DArray, Cubemap,
// RenderTexture with its descriptor and buffers, Material, Mesh, SystemInfo, Graphics, GL, the format utility and the
// enumerations their members take. The engine binds its shaders, textures,
// meshes and materials to wrappers of these types; script code calls the members registered here.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
constexpr uint32_t kRenderingSealed = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;
constexpr uint32_t kRenderingStatic = kRenderingSealed | kVelmirTypeAttributeAbstract;

VelmirClass* RenderingEnum(VelmirImage* image, const char* nameSpace, const char* name)
{
    return VelmirImageAddClass(image, {.nameSpace = nameSpace, .name = name, .kind = kVelmirClassKindEnum});
}

VelmirClass* RenderingNestedEnum(VelmirImage* image, VelmirClass* declaringClass, const char* name)
{
    return VelmirImageAddClass(
        image, {.name = name, .kind = kVelmirClassKindEnum, .declaringClass = declaringClass, .flags = kVelmirTypeAttributeNestedPublic});
}

// A List<T> of the element class, registered while the assembly loads.
const VelmirType* RenderingListType(VelmirClass* element)
{
    return VelmirClassGetType(VelmirGenericInstanceRegister(VelmirGetBaseClasses().list, {VelmirClassGetType(element)}));
}

const VelmirType* RenderingArrayType(VelmirClass* element)
{
    return VelmirClassGetType(VelmirArrayClassGet(element, 1));
}

void RegisterRenderingEnums(VelmirImage* image, CoreModuleClasses& c)
{
    c.textureFormat = RenderingEnum(image, "KorvaEngine", "TextureFormat");
    c.textureWrapMode = RenderingEnum(image, "KorvaEngine", "TextureWrapMode");
    c.filterMode = RenderingEnum(image, "KorvaEngine", "FilterMode");
    c.meshTopology = RenderingEnum(image, "KorvaEngine", "MeshTopology");
    c.graphicsFormat = RenderingEnum(image, "KorvaEngine.Experimental.Rendering", "GraphicsFormat");
    c.textureCreationFlags = RenderingEnum(image, "KorvaEngine.Experimental.Rendering", "TextureCreationFlags");
    c.formatUsage = RenderingEnum(image, "KorvaEngine.Experimental.Rendering", "FormatUsage");
    c.renderTextureFormat = RenderingEnum(image, "KorvaEngine", "RenderTextureFormat");
    c.renderTextureReadWrite = RenderingEnum(image, "KorvaEngine", "RenderTextureReadWrite");
    c.cubemapFace = RenderingEnum(image, "KorvaEngine", "CubemapFace");
}

void RegisterShaderAndMaterial(CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* color = VelmirClassGetType(c.color);
    const VelmirType* vector4 = VelmirClassGetType(c.vector4);
    const VelmirType* matrix = VelmirClassGetType(c.matrix4x4);
    const VelmirType* shader = VelmirClassGetType(c.shader);
    const VelmirType* material = VelmirClassGetType(c.material);
    const VelmirType* texture = VelmirClassGetType(c.texture);

    using PropertyToIDString = int32_t (*)(VelmirString*);
    VelmirClassBuilder(c.shader)
        .Method<static_cast<PropertyToIDString>(&Shader::PropertyToID)>("PropertyToID", int32Type, {{stringType, "name"}})
        .Method<&Shader::get_isSupported>("get_isSupported", boolType, {}, kCoreSpecialMethod)
        .Property("isSupported", "get_isSupported", nullptr);

    using M = Material;
    using ConstructShader = void (M::*)(Shader*);
    using ConstructMaterial = void (M::*)(Material*);
    using ConstructString = void (M::*)(VelmirString*);
    using SetFloatName = void (M::*)(VelmirString*, float);
    using SetColorName = void (M::*)(VelmirString*, Color);
    using SetColorID = void (M::*)(int32_t, Color);
    using SetVectorName = void (M::*)(VelmirString*, Vector4);
    using SetMatrixName = void (M::*)(VelmirString*, Matrix4x4);
    using SetMatrixID = void (M::*)(int32_t, Matrix4x4);
    using SetTextureName = void (M::*)(VelmirString*, Texture*);
    VelmirClassBuilder(c.material)
        .Method<static_cast<ConstructShader>(&M::Construct)>(".ctor", voidType, {{shader, "shader"}}, kCoreConstructor)
        .Method<static_cast<ConstructMaterial>(&M::Construct)>(".ctor", voidType, {{material, "source"}}, kCoreConstructor)
        .Method<static_cast<ConstructString>(&M::Construct)>(".ctor", voidType, {{stringType, "contents"}}, kCoreConstructor)
        .Method<&M::get_shader>("get_shader", shader, {}, kCoreSpecialMethod)
        .Method<&M::get_mainTexture>("get_mainTexture", texture, {}, kCoreSpecialMethod)
        .Method<&M::get_passCount>("get_passCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&M::GetTexture>("GetTexture", texture, {{stringType, "name"}})
        .Method<&M::HasProperty>("HasProperty", boolType, {{stringType, "name"}})
        .Method<&M::EnableKeyword>("EnableKeyword", voidType, {{stringType, "keyword"}})
        .Method<&M::DisableKeyword>("DisableKeyword", voidType, {{stringType, "keyword"}})
        .Method<&M::SetPass>("SetPass", boolType, {{int32Type, "pass"}})
        .Method<static_cast<SetFloatName>(&M::SetFloat)>("SetFloat", voidType, {{stringType, "name"}, {floatType, "value"}})
        .Method<&M::SetInt>("SetInt", voidType, {{stringType, "name"}, {int32Type, "value"}})
        .Method<static_cast<SetColorName>(&M::SetColor)>("SetColor", voidType, {{stringType, "name"}, {color, "value"}})
        .Method<static_cast<SetColorID>(&M::SetColor)>("SetColor", voidType, {{int32Type, "nameID"}, {color, "value"}})
        .Method<static_cast<SetVectorName>(&M::SetVector)>("SetVector", voidType, {{stringType, "name"}, {vector4, "value"}})
        .Method<static_cast<SetMatrixName>(&M::SetMatrix)>("SetMatrix", voidType, {{stringType, "name"}, {matrix, "value"}})
        .Method<static_cast<SetMatrixID>(&M::SetMatrix)>("SetMatrix", voidType, {{int32Type, "nameID"}, {matrix, "value"}})
        .Method<static_cast<SetTextureName>(&M::SetTexture)>("SetTexture", voidType, {{stringType, "name"}, {texture, "value"}})
        .Property("shader", "get_shader", nullptr)
        .Property("mainTexture", "get_mainTexture", nullptr)
        .Property("passCount", "get_passCount", nullptr);
}

void RegisterTextures(CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* color = VelmirClassGetType(c.color);
    const VelmirType* vector2 = VelmirClassGetType(c.vector2);
    const VelmirType* colorArray = RenderingArrayType(c.color);
    const VelmirType* texture = VelmirClassGetType(c.texture);
    const VelmirType* texture2D = VelmirClassGetType(c.texture2D);
    const VelmirType* exception = VelmirClassGetType(VelmirGetCorlibClass(kVelmirCorlibException));
    const VelmirType* textureFormat = VelmirClassGetType(c.textureFormat);
    const VelmirType* wrapMode = VelmirClassGetType(c.textureWrapMode);
    const VelmirType* filterMode = VelmirClassGetType(c.filterMode);
    const VelmirType* graphicsFormat = VelmirClassGetType(c.graphicsFormat);
    const VelmirType* formatUsage = VelmirClassGetType(c.formatUsage);

    using T = Texture;
    // The size accessors are virtual: render textures override them.
    constexpr uint32_t kVirtual = kCoreSpecialMethod | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeNewSlot;
    VelmirClassBuilder(c.texture)
        .Method<&T::get_width>("get_width", int32Type, {}, kVirtual)
        .Method<&T::set_width>("set_width", voidType, {{int32Type, "value"}}, kVirtual)
        .Method<&T::get_height>("get_height", int32Type, {}, kVirtual)
        .Method<&T::set_height>("set_height", voidType, {{int32Type, "value"}}, kVirtual)
        .Method<&T::get_texelSize>("get_texelSize", vector2, {}, kCoreSpecialMethod)
        .Method<&T::get_wrapMode>("get_wrapMode", wrapMode, {}, kCoreSpecialMethod)
        .Method<&T::set_wrapMode>("set_wrapMode", voidType, {{wrapMode, "value"}}, kCoreSpecialMethod)
        .Method<&T::set_filterMode>("set_filterMode", voidType, {{filterMode, "value"}}, kCoreSpecialMethod)
        .Method<&T::set_anisoLevel>("set_anisoLevel", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&T::ValidateFormat>("ValidateFormat", boolType, {{graphicsFormat, "format"}, {formatUsage, "usage"}})
        .Method<&T::CreateNonReadableException>("CreateNonReadableException", exception, {{texture, "t"}})
        .Property("width", "get_width", "set_width")
        .Property("height", "get_height", "set_height")
        .Property("texelSize", "get_texelSize", nullptr)
        .Property("wrapMode", "get_wrapMode", "set_wrapMode")
        .Property("filterMode", nullptr, "set_filterMode")
        .Property("anisoLevel", nullptr, "set_anisoLevel");

    using T2 = Texture2D;
    using ConstructFull = void (T2::*)(int32_t, int32_t, int32_t, bool, bool);
    using ConstructSized = void (T2::*)(int32_t, int32_t);
    using GetPixelsLevel = VelmirArray* (T2::*)(int32_t);
    using GetPixelsAll = VelmirArray* (T2::*)();
    using ApplyFull = void (T2::*)(bool, bool);
    using ApplyDefault = void (T2::*)();
    VelmirClassBuilder(c.texture2D)
        .Method<static_cast<ConstructFull>(&T2::Construct)>(
            ".ctor", voidType,
            {{int32Type, "width"}, {int32Type, "height"}, {textureFormat, "textureFormat"}, {boolType, "mipChain"}, {boolType, "linear"}},
            kCoreConstructor)
        .Method<static_cast<ConstructSized>(&T2::Construct)>(".ctor", voidType, {{int32Type, "width"}, {int32Type, "height"}}, kCoreConstructor)
        .Method<static_cast<GetPixelsLevel>(&T2::GetPixels)>("GetPixels", colorArray, {{int32Type, "miplevel"}})
        .Method<static_cast<GetPixelsAll>(&T2::GetPixels)>("GetPixels", colorArray, {})
        .Method<&T2::SetPixel>("SetPixel", voidType, {{int32Type, "x"}, {int32Type, "y"}, {color, "color"}})
        .Method<&T2::GetPixelBilinear>("GetPixelBilinear", color, {{floatType, "u"}, {floatType, "v"}})
        .Method<static_cast<ApplyFull>(&T2::Apply)>("Apply", voidType, {{boolType, "updateMipmaps"}, {boolType, "makeNoLongerReadable"}})
        .Method<static_cast<ApplyDefault>(&T2::Apply)>("Apply", voidType, {})
        .Method<&T2::get_whiteTexture>("get_whiteTexture", texture2D, {}, kCoreSpecialMethod)
        .Property("whiteTexture", "get_whiteTexture", nullptr);

    using F = Experimental::Rendering::GraphicsFormatUtility;
    VelmirClassBuilder(c.graphicsFormatUtility)
        .Method<&F::GetGraphicsFormat>("GetGraphicsFormat", graphicsFormat, {{textureFormat, "format"}, {boolType, "isSRGB"}})
        .Method<&F::IsSRGBFormat>("IsSRGBFormat", boolType, {{graphicsFormat, "format"}})
        .Method<&F::GetRenderTextureFormat>("GetRenderTextureFormat", int32Type, {{graphicsFormat, "format"}})
        .Method<&F::NeedsExtraCreationFlag>("NeedsExtraCreationFlag", boolType, {{textureFormat, "format"}},
                                            kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig);
}

void RegisterVolumeTextures(CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* textureFormat = VelmirClassGetType(c.textureFormat);
    const VelmirType* graphicsFormat = VelmirClassGetType(c.graphicsFormat);
    const VelmirType* creationFlags = VelmirClassGetType(c.textureCreationFlags);

    using CubeWithNative = void (Cubemap::*)(int32_t, int32_t, int32_t, void*);
    using CubeOfFormat = void (Cubemap::*)(int32_t, int32_t, int32_t);
    VelmirClassBuilder(c.cubemap)
        .Method<&Cubemap::ConstructWithGraphicsFormat>(
            ".ctor", voidType, {{int32Type, "width"}, {graphicsFormat, "format"}, {creationFlags, "flags"}}, kCoreConstructor)
        .Method<static_cast<CubeWithNative>(&Cubemap::Construct)>(
            ".ctor", voidType, {{int32Type, "width"}, {textureFormat, "format"}, {int32Type, "mipCount"}, {intPtrType, "nativeTex"}}, kCoreConstructor)
        .Method<static_cast<CubeOfFormat>(&Cubemap::Construct)>(
            ".ctor", voidType, {{int32Type, "width"}, {textureFormat, "format"}, {int32Type, "mipCount"}}, kCoreConstructor);

    using ApplyFull = void (Texture3D::*)(bool, bool);
    using ApplyDefault = void (Texture3D::*)();
    VelmirClassBuilder(c.texture3D)
        .Method<&Texture3D::ConstructWithGraphicsFormat>(
            ".ctor", voidType,
            {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {graphicsFormat, "format"}, {creationFlags, "flags"}},
            kCoreConstructor)
        .Method<&Texture3D::Construct>(
            ".ctor", voidType,
            {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {textureFormat, "textureFormat"}, {boolType, "mipChain"}},
            kCoreConstructor)
        .Method<static_cast<ApplyFull>(&Texture3D::Apply)>("Apply", voidType, {{boolType, "updateMipmaps"}, {boolType, "makeNoLongerReadable"}})
        .Method<static_cast<ApplyDefault>(&Texture3D::Apply)>("Apply", voidType, {});

    using ArrayFull = void (Texture2DArray::*)(int32_t, int32_t, int32_t, int32_t, bool, bool);
    using ArraySRGB = void (Texture2DArray::*)(int32_t, int32_t, int32_t, int32_t, bool);
    VelmirClassBuilder(c.texture2DArray)
        .Method<&Texture2DArray::ConstructWithGraphicsFormat>(
            ".ctor", voidType,
            {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {graphicsFormat, "format"}, {creationFlags, "flags"}},
            kCoreConstructor)
        .Method<static_cast<ArrayFull>(&Texture2DArray::Construct)>(".ctor", voidType,
                                                                    {{int32Type, "width"},
                                                                     {int32Type, "height"},
                                                                     {int32Type, "depth"},
                                                                     {textureFormat, "textureFormat"},
                                                                     {boolType, "mipChain"},
                                                                     {boolType, "linear"}},
                                                                    kCoreConstructor)
        .Method<static_cast<ArraySRGB>(&Texture2DArray::Construct)>(
            ".ctor", voidType,
            {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {textureFormat, "textureFormat"}, {boolType, "mipChain"}},
            kCoreConstructor);
}

void RegisterRenderTextures(CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* descriptor = VelmirClassGetType(c.renderTextureDescriptor);
    const VelmirType* buffer = VelmirClassGetType(c.renderBuffer);
    const VelmirType* renderTexture = VelmirClassGetType(c.renderTexture);
    const VelmirType* format = VelmirClassGetType(c.renderTextureFormat);
    const VelmirType* readWrite = VelmirClassGetType(c.renderTextureReadWrite);
    const VelmirType* graphicsFormat = VelmirClassGetType(c.graphicsFormat);

    using D = RenderTextureDescriptor;
    VelmirClassBuilder(c.renderTextureDescriptor)
        .Field("width", int32Type, &D::width, kVelmirFieldAttributePublic)
        .Field("height", int32Type, &D::height, kVelmirFieldAttributePublic)
        .Field("msaaSamples", int32Type, &D::msaaSamples, kVelmirFieldAttributePublic)
        .Field("volumeDepth", int32Type, &D::volumeDepth, kVelmirFieldAttributePublic)
        .Field("colorFormat", format, &D::colorFormat, kVelmirFieldAttributePublic)
        .Field("_depthBufferBits", int32Type, &D::depthBufferBitsIndex, kVelmirFieldAttributePrivate)
        .Field("dimension", int32Type, &D::dimension, kVelmirFieldAttributePublic)
        .Field("shadowSamplingMode", int32Type, &D::shadowSamplingMode, kVelmirFieldAttributePublic)
        .Field("vrUsage", int32Type, &D::vrUsage, kVelmirFieldAttributePublic)
        .Field("_flags", uint32Type, &D::flags, kVelmirFieldAttributePrivate)
        .Field("memoryless", uint32Type, &D::memoryless, kVelmirFieldAttributePublic)
        .Method<&D::Construct>(".ctor", voidType,
                               {{int32Type, "width"}, {int32Type, "height"}, {format, "colorFormat"}, {int32Type, "depthBufferBits"}},
                               kCoreConstructor)
        .Method<&D::get_depthBufferBits>("get_depthBufferBits", int32Type, {}, kCoreSpecialMethod)
        .Method<&D::set_depthBufferBits>("set_depthBufferBits", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&D::get_sRGB>("get_sRGB", boolType, {}, kCoreSpecialMethod)
        .Method<&D::set_sRGB>("set_sRGB", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&D::get_useDynamicScale>("get_useDynamicScale", boolType, {}, kCoreSpecialMethod)
        .Method<&D::set_useDynamicScale>("set_useDynamicScale", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&D::get_createdFromScript>("get_createdFromScript", boolType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Method<&D::set_createdFromScript>("set_createdFromScript", voidType, {{boolType, "value"}},
                                           kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Property("depthBufferBits", "get_depthBufferBits", "set_depthBufferBits")
        .Property("sRGB", "get_sRGB", "set_sRGB")
        .Property("useDynamicScale", "get_useDynamicScale", "set_useDynamicScale")
        .Property("createdFromScript", "get_createdFromScript", "set_createdFromScript");

    VelmirClassBuilder(c.renderBuffer)
        .Field("m_RenderTextureInstanceID", int32Type, &RenderBuffer::renderTextureInstanceID, kVelmirFieldAttributePrivate)
        .Field("m_BufferPtr", intPtrType, &RenderBuffer::bufferPtr, kVelmirFieldAttributePrivate);

    using R = RenderTexture;
    using ConstructDescriptor = void (R::*)(RenderTextureDescriptor);
    using ConstructCopy = void (R::*)(RenderTexture*);
    using ConstructReadWrite = void (R::*)(int32_t, int32_t, int32_t, int32_t, int32_t);
    using ConstructFormat = void (R::*)(int32_t, int32_t, int32_t, int32_t);
    using ConstructDepth = void (R::*)(int32_t, int32_t, int32_t);
    using TemporaryDescriptor = RenderTexture* (*)(RenderTextureDescriptor);
    using TemporaryFull = RenderTexture* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool);
    using TemporaryFormat = RenderTexture* (*)(int32_t, int32_t, int32_t, int32_t);
    using TemporaryDepth = RenderTexture* (*)(int32_t, int32_t, int32_t);
    using TemporarySize = RenderTexture* (*)(int32_t, int32_t);
    constexpr uint32_t kOverride = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder(c.renderTexture)
        .Method<static_cast<ConstructDescriptor>(&R::Construct)>(".ctor", voidType, {{descriptor, "desc"}}, kCoreConstructor)
        .Method<static_cast<ConstructCopy>(&R::Construct)>(".ctor", voidType, {{renderTexture, "textureToCopy"}}, kCoreConstructor)
        .Method<&R::ConstructWithGraphicsFormat>(
            ".ctor", voidType, {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {graphicsFormat, "format"}}, kCoreConstructor)
        .Method<static_cast<ConstructReadWrite>(&R::Construct)>(
            ".ctor", voidType,
            {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {format, "format"}, {readWrite, "readWrite"}}, kCoreConstructor)
        .Method<static_cast<ConstructFormat>(&R::Construct)>(
            ".ctor", voidType, {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}, {format, "format"}}, kCoreConstructor)
        .Method<static_cast<ConstructDepth>(&R::Construct)>(
            ".ctor", voidType, {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depth"}}, kCoreConstructor)
        .Method<&R::get_width>("get_width", int32Type, {}, kOverride)
        .Method<&R::set_width>("set_width", voidType, {{int32Type, "value"}}, kOverride)
        .Method<&R::get_height>("get_height", int32Type, {}, kOverride)
        .Method<&R::set_height>("set_height", voidType, {{int32Type, "value"}}, kOverride)
        .Method<&R::set_depth>("set_depth", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_format>("get_format", format, {}, kCoreSpecialMethod)
        .Method<&R::set_format>("set_format", voidType, {{format, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_descriptor>("get_descriptor", descriptor, {}, kCoreSpecialMethod)
        .Method<&R::get_colorBuffer>("get_colorBuffer", buffer, {}, kCoreSpecialMethod)
        .Method<&R::get_depthBuffer>("get_depthBuffer", buffer, {}, kCoreSpecialMethod)
        .Method<&R::get_colorBuffer>("GetColorBuffer", buffer, {})
        .Method<&R::get_depthBuffer>("GetDepthBuffer", buffer, {})
        .Method<&R::MarkRestoreExpected>("MarkRestoreExpected", voidType, {})
        .Method<&R::SetActive>("set_active", voidType, {{renderTexture, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<TemporaryDescriptor>(&R::GetTemporary)>("GetTemporary", renderTexture, {{descriptor, "desc"}})
        .Method<static_cast<TemporaryFull>(&R::GetTemporary)>("GetTemporary", renderTexture,
                                                              {{int32Type, "width"},
                                                               {int32Type, "height"},
                                                               {int32Type, "depthBuffer"},
                                                               {format, "format"},
                                                               {readWrite, "readWrite"},
                                                               {int32Type, "antiAliasing"},
                                                               {int32Type, "memorylessMode"},
                                                               {int32Type, "vrUsage"},
                                                               {boolType, "useDynamicScale"}})
        .Method<static_cast<TemporaryFormat>(&R::GetTemporary)>(
            "GetTemporary", renderTexture, {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depthBuffer"}, {format, "format"}})
        .Method<static_cast<TemporaryDepth>(&R::GetTemporary)>(
            "GetTemporary", renderTexture, {{int32Type, "width"}, {int32Type, "height"}, {int32Type, "depthBuffer"}})
        .Method<static_cast<TemporarySize>(&R::GetTemporary)>("GetTemporary", renderTexture, {{int32Type, "width"}, {int32Type, "height"}})
        .Method<&R::ReleaseTemporary>("ReleaseTemporary", voidType, {{renderTexture, "temp"}})
        .Property("width", "get_width", "set_width")
        .Property("height", "get_height", "set_height")
        .Property("depth", nullptr, "set_depth")
        .Property("format", "get_format", "set_format")
        .Property("descriptor", "get_descriptor", nullptr)
        .Property("colorBuffer", "get_colorBuffer", nullptr)
        .Property("depthBuffer", "get_depthBuffer", nullptr)
        .Property("active", nullptr, "set_active");
}

void RegisterDrawing(CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* color = VelmirClassGetType(c.color);
    const VelmirType* vector3 = VelmirClassGetType(c.vector3);
    const VelmirType* matrix = VelmirClassGetType(c.matrix4x4);
    const VelmirType* mesh = VelmirClassGetType(c.mesh);
    const VelmirType* texture = VelmirClassGetType(c.texture);
    const VelmirType* renderTexture = VelmirClassGetType(c.renderTexture);
    const VelmirType* material = VelmirClassGetType(c.material);
    const VelmirType* face = VelmirClassGetType(c.cubemapFace);
    const VelmirType* vector2Array = RenderingArrayType(c.vector2);
    const VelmirType* format = VelmirClassGetType(c.renderTextureFormat);
    const VelmirType* graphicsFormat = VelmirClassGetType(c.graphicsFormat);
    const VelmirType* formatUsage = VelmirClassGetType(c.formatUsage);

    VelmirClassBuilder(c.systemInfo)
        .Method<&SystemInfo::get_graphicsShaderLevel>("get_graphicsShaderLevel", int32Type, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supportsImageEffects>("get_supportsImageEffects", boolType, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supports3DTextures>("get_supports3DTextures", boolType, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supportsComputeShaders>("get_supportsComputeShaders", boolType, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supportedRandomWriteTargetCount>("get_supportedRandomWriteTargetCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::SupportsRenderTextureFormat>("SupportsRenderTextureFormat", boolType, {{format, "format"}})
        .Method<&SystemInfo::IsFormatSupported>("IsFormatSupported", boolType, {{graphicsFormat, "format"}, {formatUsage, "usage"}})
        .Property("graphicsShaderLevel", "get_graphicsShaderLevel", nullptr)
        .Property("supportsImageEffects", "get_supportsImageEffects", nullptr)
        .Property("supports3DTextures", "get_supports3DTextures", nullptr)
        .Property("supportsComputeShaders", "get_supportsComputeShaders", nullptr)
        .Property("supportedRandomWriteTargetCount", "get_supportedRandomWriteTargetCount", nullptr);

    using G = Graphics;
    using TargetFull = void (*)(RenderTexture*, int32_t, int32_t, int32_t);
    using TargetPlain = void (*)(RenderTexture*);
    using DrawFull = void (*)(Object*, Matrix4x4, int32_t);
    using DrawPlain = void (*)(Object*, Matrix4x4);
    using BlitCopy = void (*)(Texture*, RenderTexture*);
    using BlitPass = void (*)(Texture*, RenderTexture*, Material*, int32_t);
    using BlitAll = void (*)(Texture*, RenderTexture*, Material*);
    using BlitTaps = void (*)(Texture*, RenderTexture*, Material*, VelmirArray*);
    VelmirClassBuilder(c.graphics)
        .Method<static_cast<TargetFull>(&G::SetRenderTarget)>(
            "SetRenderTarget", voidType, {{renderTexture, "rt"}, {int32Type, "mipLevel"}, {face, "face"}, {int32Type, "depthSlice"}})
        .Method<static_cast<TargetPlain>(&G::SetRenderTarget)>("SetRenderTarget", voidType, {{renderTexture, "rt"}})
        .Method<&G::ClearRandomWriteTargets>("ClearRandomWriteTargets", voidType, {})
        .Method<static_cast<DrawFull>(&G::DrawMeshNow)>("DrawMeshNow", voidType, {{mesh, "mesh"}, {matrix, "matrix"}, {int32Type, "materialIndex"}})
        .Method<static_cast<DrawPlain>(&G::DrawMeshNow)>("DrawMeshNow", voidType, {{mesh, "mesh"}, {matrix, "matrix"}})
        .Method<static_cast<BlitCopy>(&G::Blit)>("Blit", voidType, {{texture, "source"}, {renderTexture, "dest"}})
        .Method<static_cast<BlitPass>(&G::Blit)>("Blit", voidType,
                                                 {{texture, "source"}, {renderTexture, "dest"}, {material, "mat"}, {int32Type, "pass"}})
        .Method<static_cast<BlitAll>(&G::Blit)>("Blit", voidType, {{texture, "source"}, {renderTexture, "dest"}, {material, "mat"}})
        .Method<static_cast<BlitTaps>(&G::BlitMultiTap)>(
            "BlitMultiTap", voidType, {{texture, "source"}, {renderTexture, "dest"}, {material, "mat"}, {vector2Array, "offsets"}});

    using ClearFull = void (*)(bool, bool, Color, float);
    using ClearPlain = void (*)(bool, bool, Color);
    VelmirClassBuilder(c.gl)
        .Method<&GL::Vertex3>("Vertex3", voidType, {{floatType, "x"}, {floatType, "y"}, {floatType, "z"}})
        .Method<&GL::Vertex>("Vertex", voidType, {{vector3, "v"}})
        .Method<&GL::TexCoord3>("TexCoord3", voidType, {{floatType, "x"}, {floatType, "y"}, {floatType, "z"}})
        .Method<&GL::TexCoord2>("TexCoord2", voidType, {{floatType, "x"}, {floatType, "y"}})
        .Method<&GL::MultiTexCoord3>("MultiTexCoord3", voidType, {{int32Type, "unit"}, {floatType, "x"}, {floatType, "y"}, {floatType, "z"}})
        .Method<&GL::MultiTexCoord2>("MultiTexCoord2", voidType, {{int32Type, "unit"}, {floatType, "x"}, {floatType, "y"}})
        .Method<&GL::Begin>("Begin", voidType, {{int32Type, "mode"}})
        .Method<&GL::End>("End", voidType, {})
        .Method<&GL::PushMatrix>("PushMatrix", voidType, {})
        .Method<&GL::PopMatrix>("PopMatrix", voidType, {})
        .Method<&GL::LoadIdentity>("LoadIdentity", voidType, {})
        .Method<&GL::LoadOrtho>("LoadOrtho", voidType, {})
        .Method<&GL::LoadProjectionMatrix>("LoadProjectionMatrix", voidType, {{matrix, "mat"}})
        .Method<&GL::GetGPUProjectionMatrix>("GetGPUProjectionMatrix", matrix, {{matrix, "proj"}, {boolType, "renderIntoTexture"}})
        .Method<static_cast<ClearFull>(&GL::Clear)>("Clear", voidType,
                                                    {{boolType, "clearDepth"}, {boolType, "clearColor"}, {color, "backgroundColor"}, {floatType, "depth"}})
        .Method<static_cast<ClearPlain>(&GL::Clear)>("Clear", voidType, {{boolType, "clearDepth"}, {boolType, "clearColor"}, {color, "backgroundColor"}});
}

void RegisterMesh(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* intArray = RenderingArrayType(VelmirGetCorlibClass(kVelmirCorlibInt32));
    const VelmirType* intList = RenderingListType(VelmirGetCorlibClass(kVelmirCorlibInt32));
    const VelmirType* vector2Array = RenderingArrayType(c.vector2);
    const VelmirType* vector3Array = RenderingArrayType(c.vector3);
    const VelmirType* vector4Array = RenderingArrayType(c.vector4);
    const VelmirType* color32Array = RenderingArrayType(c.color32);
    const VelmirType* vector2List = RenderingListType(c.vector2);
    const VelmirType* vector3List = RenderingListType(c.vector3);
    const VelmirType* vector4List = RenderingListType(c.vector4);
    const VelmirType* color32List = RenderingListType(c.color32);
    const VelmirType* topology = VelmirClassGetType(c.meshTopology);

    c.meshInternalShaderChannel = RenderingNestedEnum(image, c.mesh, "InternalShaderChannel");
    c.meshInternalVertexChannelType = RenderingNestedEnum(image, c.mesh, "InternalVertexChannelType");

    using M = Mesh;
    using GetTrianglesFull = VelmirArray* (M::*)(int32_t, bool);
    using GetTrianglesOne = VelmirArray* (M::*)(int32_t);
    using SetTrianglesFull = void (M::*)(VelmirObject*, int32_t, bool, int32_t);
    using SetTrianglesOne = void (M::*)(VelmirObject*, int32_t);
    using SetIndicesFull = void (M::*)(VelmirArray*, int32_t, int32_t, bool, int32_t);
    using SetIndicesOne = void (M::*)(VelmirArray*, int32_t, int32_t);
    VelmirClassBuilder(c.mesh)
        .Method<&M::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&M::get_canAccess>("get_canAccess", boolType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Method<&M::get_subMeshCount>("get_subMeshCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&M::get_vertices>("get_vertices", vector3Array, {}, kCoreSpecialMethod)
        .Method<&M::set_vertices>("set_vertices", voidType, {{vector3Array, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_normals>("get_normals", vector3Array, {}, kCoreSpecialMethod)
        .Method<&M::get_tangents>("get_tangents", vector4Array, {}, kCoreSpecialMethod)
        .Method<&M::get_uv>("get_uv", vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::set_uv>("set_uv", voidType, {{vector2Array, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_uv2>("get_uv2", vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::set_uv2>("set_uv2", voidType, {{vector2Array, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_uv3>("get_uv3", vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::get_uv4>("get_uv4", vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::get_colors32>("get_colors32", color32Array, {}, kCoreSpecialMethod)
        .Method<&M::set_triangles>("set_triangles", voidType, {{intArray, "value"}}, kCoreSpecialMethod)
        .Method<&M::SetVertices>("SetVertices", voidType, {{vector3List, "inVertices"}})
        .Method<&M::SetNormals>("SetNormals", voidType, {{vector3List, "inNormals"}})
        .Method<&M::SetTangents>("SetTangents", voidType, {{vector4List, "inTangents"}})
        .Method<&M::SetColors>("SetColors", voidType, {{color32List, "inColors"}})
        .Method<&M::SetUVs>("SetUVs", voidType, {{int32Type, "channel"}, {vector2List, "uvs"}})
        .Method<&M::GetUVChannel>("GetUVChannel", int32Type, {{int32Type, "uvIndex"}}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<static_cast<GetTrianglesFull>(&M::GetTriangles)>("GetTriangles", intArray, {{int32Type, "submesh"}, {boolType, "applyBaseVertex"}})
        .Method<static_cast<GetTrianglesOne>(&M::GetTriangles)>("GetTriangles", intArray, {{int32Type, "submesh"}})
        .Method<static_cast<SetTrianglesFull>(&M::SetTriangles)>(
            "SetTriangles", voidType, {{intList, "triangles"}, {int32Type, "submesh"}, {boolType, "calculateBounds"}, {int32Type, "baseVertex"}})
        .Method<static_cast<SetTrianglesOne>(&M::SetTriangles)>("SetTriangles", voidType, {{intList, "triangles"}, {int32Type, "submesh"}})
        .Method<static_cast<GetTrianglesFull>(&M::GetIndices)>("GetIndices", intArray, {{int32Type, "submesh"}, {boolType, "applyBaseVertex"}})
        .Method<static_cast<GetTrianglesOne>(&M::GetIndices)>("GetIndices", intArray, {{int32Type, "submesh"}})
        .Method<static_cast<SetIndicesFull>(&M::SetIndices)>("SetIndices", voidType,
                                                             {{intArray, "indices"},
                                                              {topology, "topology"},
                                                              {int32Type, "submesh"},
                                                              {boolType, "calculateBounds"},
                                                              {int32Type, "baseVertex"}})
        .Method<static_cast<SetIndicesOne>(&M::SetIndices)>("SetIndices", voidType,
                                                            {{intArray, "indices"}, {topology, "topology"}, {int32Type, "submesh"}})
        .Method<&M::Clear>("Clear", voidType, {})
        .Method<&M::RecalculateBounds>("RecalculateBounds", voidType, {})
        .Property("canAccess", "get_canAccess", nullptr)
        .Property("subMeshCount", "get_subMeshCount", nullptr)
        .Property("vertices", "get_vertices", "set_vertices")
        .Property("normals", "get_normals", nullptr)
        .Property("tangents", "get_tangents", nullptr)
        .Property("uv", "get_uv", "set_uv")
        .Property("uv2", "get_uv2", "set_uv2")
        .Property("uv3", "get_uv3", nullptr)
        .Property("uv4", "get_uv4", nullptr)
        .Property("colors32", "get_colors32", nullptr)
        .Property("triangles", nullptr, "set_triangles");
}
} // namespace

void RegisterCoreRenderingClasses(VelmirImage* image, CoreModuleClasses& c)
{
    RegisterRenderingEnums(image, c);
    c.shader = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Shader", .parent = c.object, .size = sizeof(Shader), .flags = kRenderingSealed});
    c.texture = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Texture", .parent = c.object, .size = sizeof(Texture), .flags = kVelmirTypeAttributePublic});
    c.texture2D = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Texture2D", .parent = c.texture, .size = sizeof(Texture2D), .flags = kRenderingSealed});
    c.renderTexture = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "RenderTexture", .parent = c.texture, .size = sizeof(RenderTexture), .flags = kRenderingSealed});
    c.material = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Material", .parent = c.object, .size = sizeof(Material), .flags = kVelmirTypeAttributePublic});
    c.mesh = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Mesh", .parent = c.object, .size = sizeof(Mesh), .flags = kRenderingSealed});
    c.systemInfo = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "SystemInfo", .flags = kRenderingStatic});
    c.graphics = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Graphics", .flags = kRenderingStatic});
    c.graphicsFormatUtility = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Experimental.Rendering", .name = "GraphicsFormatUtility", .flags = kRenderingStatic});
    c.gl = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "GL", .flags = kRenderingStatic});
    c.cubemap = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Cubemap", .parent = c.texture, .size = sizeof(Cubemap), .flags = kRenderingSealed});
    c.texture3D = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Texture3D", .parent = c.texture, .size = sizeof(Texture3D), .flags = kRenderingSealed});
    c.texture2DArray = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Texture2DArray", .parent = c.texture, .size = sizeof(Texture2DArray), .flags = kRenderingSealed});
    c.renderTextureDescriptor = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                            .name = "RenderTextureDescriptor",
                                                            .kind = kVelmirClassKindValueType,
                                                            .size = sizeof(RenderTextureDescriptor),
                                                            .flags = kRenderingSealed});
    c.renderBuffer = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "RenderBuffer", .kind = kVelmirClassKindValueType, .size = sizeof(RenderBuffer), .flags = kRenderingSealed});
    RegisterShaderAndMaterial(c);
    RegisterTextures(c);
    RegisterVolumeTextures(c);
    RegisterRenderTextures(c);
    RegisterMesh(image, c);
    RegisterDrawing(c);
}
} // namespace KorvaEngine
