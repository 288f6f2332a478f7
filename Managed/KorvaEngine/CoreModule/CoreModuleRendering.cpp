// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the rendering classes: Shader, Texture, Texture2D, Texture3D, Texture2DArray, Cubemap,
// RenderTexture with its descriptor and buffers, Material, Mesh, SystemInfo, Graphics, GL, the format utility and the
// enumerations their members take. The engine binds its shaders, textures,
// meshes and materials to wrappers of these types; script code calls the members registered here.
#include "Managed/KorvaEngine/CoreModule/ComputeBuffer.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Gradient.h"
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
// Builds the managed rendering classes in two phases, driven by RegisterCoreRenderingClasses at
// the end. First the enumerations and bare classes are added to the image and stored in the shared
// CoreModuleClasses; then helper functions attach members to them, since a signature can name a
// type only once its class exists. Between the phases a RenderingTypes object collects the type
// pointers that several helpers use. In the member tables a managed signature stands beside the
// C++ function that implements it, and a cast selects the function where the C++ name is
// overloaded.
constexpr uint32_t kRenderingSealed = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;
// Abstract together with Sealed is how the CLI expresses a C# static class, which can be neither
// instantiated nor derived from. SystemInfo, Graphics, GL and GraphicsFormatUtility are created
// with these flags.
constexpr uint32_t kRenderingStatic = kRenderingSealed | kVelmirTypeAttributeAbstract;

// Adds an enumeration by name alone, without members or values. That is enough for managed
// signatures to tell one enumeration from another, while the C++ functions selected by the casts
// below receive the value as int32_t. AddModuleEnum is the counterpart that also takes names and
// values.
VelmirClass* RenderingEnum(VelmirImage* image, const char* nameSpace, const char* name)
{
    return VelmirImageAddClass(image, {.nameSpace = nameSpace, .name = name, .kind = kVelmirClassKindEnum});
}

// Counterpart of RenderingEnum for an enumeration inside another class, so declaringClass must
// already be registered. It passes no namespace, because in CLI metadata a nested type is reached
// through its declaring class, and it uses the separate visibility value for nested types.
VelmirClass* RenderingNestedEnum(VelmirImage* image, VelmirClass* declaringClass, const char* name)
{
    return VelmirImageAddClass(image, {.name = name,
                                       .kind = kVelmirClassKindEnum,
                                       .declaringClass = declaringClass,
                                       .flags = kVelmirTypeAttributeNestedPublic});
}

// A List<T> of the element class, registered while the assembly loads.
const VelmirType* RenderingListType(VelmirClass* element)
{
    // The generic list class comes from the base library and is closed over one element type, so
    // RenderingListType(c.vector3) yields the type of a managed List of Vector3. The element class
    // must be set before the call.
    return VelmirClassGetType(VelmirGenericInstanceRegister(VelmirGetBaseClasses().list, {VelmirClassGetType(element)}));
}

// Gives the type of a one-dimensional array, so RenderingArrayType(c.color) stands for Color[] in
// a signature. The C++ functions see such arguments as a VelmirArray pointer without an element
// type, which leaves it to the managed signature to state the element.
const VelmirType* RenderingArrayType(VelmirClass* element)
{
    return VelmirClassGetType(VelmirArrayClassGet(element, 1));
}

// Runs before the classes are added, and in particular before RenderingTypes reads four of these
// enumerations; the member helpers look up the others. An enumeration that a signature needs has
// to be stored in c before that signature is built.
void RegisterRenderingEnums(VelmirImage* image, CoreModuleClasses& c)
{
    c.textureFormat = RenderingEnum(image, "KorvaEngine", "TextureFormat");
    c.textureWrapMode = RenderingEnum(image, "KorvaEngine", "TextureWrapMode");
    c.filterMode = RenderingEnum(image, "KorvaEngine", "FilterMode");
    c.meshTopology = RenderingEnum(image, "KorvaEngine", "MeshTopology");
    // The namespace is part of a managed type's full name. These three have to stay in the
    // namespace where GraphicsFormatUtility is registered too, or code compiled against the full
    // names would not resolve them.
    c.graphicsFormat = RenderingEnum(image, "KorvaEngine.Experimental.Rendering", "GraphicsFormat");
    c.textureCreationFlags = RenderingEnum(image, "KorvaEngine.Experimental.Rendering", "TextureCreationFlags");
    c.formatUsage = RenderingEnum(image, "KorvaEngine.Experimental.Rendering", "FormatUsage");
    c.renderTextureFormat = RenderingEnum(image, "KorvaEngine", "RenderTextureFormat");
    c.renderTextureReadWrite = RenderingEnum(image, "KorvaEngine", "RenderTextureReadWrite");
    c.cubemapFace = RenderingEnum(image, "KorvaEngine", "CubemapFace");
    c.operatingSystemFamily = RenderingEnum(image, "KorvaEngine", "OperatingSystemFamily");
}

// The types most member registrations take, made once the classes exist.
struct RenderingTypes
{
    // Copies type pointers out of c once, so the classes must be set by then: Color, Matrix4x4 and
    // Vector2 by other registration groups, the textures, the material and the formats by
    // RegisterCoreRenderingClasses. A class assigned to c later does not show up here. The
    // initializers do not depend on one another.
    explicit RenderingTypes(const CoreModuleClasses& c)
        : voidType(VelmirCorlibType(kVelmirCorlibVoid)), boolType(VelmirCorlibType(kVelmirCorlibBoolean)),
          int32Type(VelmirCorlibType(kVelmirCorlibInt32)), floatType(VelmirCorlibType(kVelmirCorlibSingle)),
          intPtrType(VelmirCorlibType(kVelmirCorlibIntPtr)), color(VelmirClassGetType(c.color)),
          matrix(VelmirClassGetType(c.matrix4x4)), vector2Array(RenderingArrayType(c.vector2)),
          texture(VelmirClassGetType(c.texture)), renderTexture(VelmirClassGetType(c.renderTexture)),
          material(VelmirClassGetType(c.material)), textureFormat(VelmirClassGetType(c.textureFormat)),
          graphicsFormat(VelmirClassGetType(c.graphicsFormat)), formatUsage(VelmirClassGetType(c.formatUsage)),
          format(VelmirClassGetType(c.renderTextureFormat))
    {
    }
    // The struct merely refers to the types and releases nothing when it goes out of scope.
    const VelmirType* voidType;
    const VelmirType* boolType;
    const VelmirType* int32Type;
    const VelmirType* floatType;
    const VelmirType* intPtrType;
    const VelmirType* color;
    const VelmirType* matrix;
    // Vector2[], the one array type that more than one helper needs: the mesh UV accessors use it,
    // and so do the offsets of BlitMultiTap.
    const VelmirType* vector2Array;
    const VelmirType* texture;
    const VelmirType* renderTexture;
    const VelmirType* material;
    // Three format enumerations sit side by side in this struct: textureFormat, graphicsFormat and
    // format. The C++ compiler cannot catch a mix-up, because the three members have the same
    // pointer type; a wrong one would produce a managed signature that callers do not match.
    const VelmirType* textureFormat;
    const VelmirType* graphicsFormat;
    const VelmirType* formatUsage;
    const VelmirType* format; // RenderTextureFormat
};

// Adds members to classes that exist already and creates none, hence the const reference to c.
// Besides the shared types it needs c.vector4 and, for SetBuffer, c.computeBuffer.
void RegisterShaderAndMaterial(const CoreModuleClasses& c, const RenderingTypes& t)
{
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* vector4 = VelmirClassGetType(c.vector4);
    const VelmirType* shader = VelmirClassGetType(c.shader);

    using PropertyToIDString = int32_t (*)(VelmirString*);
    // The cast fixes which PropertyToID is bound, the one that takes a managed string. A property
    // is registered apart from its accessors and refers to them by name; nullptr in the setter
    // position makes isSupported read-only.
    VelmirClassBuilder(c.shader)
        .Method<static_cast<PropertyToIDString>(&Shader::PropertyToID)>("PropertyToID", t.int32Type, {{stringType, "name"}})
        .Method<&Shader::get_isSupported>("get_isSupported", t.boolType, {}, kCoreSpecialMethod)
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
    using SetBufferName = void (M::*)(VelmirString*, ComputeBuffer*);
    // Construct has three one-argument overloads, for a shader, a source material and a string;
    // the casts choose between them, and managed code sees three constructors. SetColor and
    // SetMatrix are registered both by property name and by integer ID, whereas SetFloat, SetInt,
    // SetVector, SetTexture and SetBuffer are registered by name alone. Lines without a cast, such
    // as SetPass, depend on the C++ name not being overloaded: a second overload would make the
    // address ambiguous, and the line would need a cast as well.
    VelmirClassBuilder(c.material)
        .Method<static_cast<ConstructShader>(&M::Construct)>(".ctor", t.voidType, {{shader, "shader"}}, kCoreConstructor)
        .Method<static_cast<ConstructMaterial>(&M::Construct)>(".ctor", t.voidType, {{t.material, "source"}}, kCoreConstructor)
        .Method<static_cast<ConstructString>(&M::Construct)>(".ctor", t.voidType, {{stringType, "contents"}}, kCoreConstructor)
        .Method<&M::get_shader>("get_shader", shader, {}, kCoreSpecialMethod)
        .Method<&M::get_mainTexture>("get_mainTexture", t.texture, {}, kCoreSpecialMethod)
        .Method<&M::get_passCount>("get_passCount", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&M::GetTexture>("GetTexture", t.texture, {{stringType, "name"}})
        .Method<&M::HasProperty>("HasProperty", t.boolType, {{stringType, "name"}})
        .Method<&M::EnableKeyword>("EnableKeyword", t.voidType, {{stringType, "keyword"}})
        .Method<&M::DisableKeyword>("DisableKeyword", t.voidType, {{stringType, "keyword"}})
        .Method<&M::SetPass>("SetPass", t.boolType, {{t.int32Type, "pass"}})
        .Method<static_cast<SetFloatName>(&M::SetFloat)>("SetFloat", t.voidType, {{stringType, "name"}, {t.floatType, "value"}})
        .Method<&M::SetInt>("SetInt", t.voidType, {{stringType, "name"}, {t.int32Type, "value"}})
        .Method<static_cast<SetColorName>(&M::SetColor)>("SetColor", t.voidType, {{stringType, "name"}, {t.color, "value"}})
        .Method<static_cast<SetColorID>(&M::SetColor)>("SetColor", t.voidType, {{t.int32Type, "nameID"}, {t.color, "value"}})
        .Method<static_cast<SetVectorName>(&M::SetVector)>("SetVector", t.voidType, {{stringType, "name"}, {vector4, "value"}})
        .Method<static_cast<SetMatrixName>(&M::SetMatrix)>("SetMatrix", t.voidType, {{stringType, "name"}, {t.matrix, "value"}})
        .Method<static_cast<SetMatrixID>(&M::SetMatrix)>("SetMatrix", t.voidType, {{t.int32Type, "nameID"}, {t.matrix, "value"}})
        .Method<static_cast<SetTextureName>(&M::SetTexture)>("SetTexture", t.voidType,
                                                             {{stringType, "name"}, {t.texture, "value"}})
        .Method<static_cast<SetBufferName>(&M::SetBuffer)>("SetBuffer", t.voidType,
                                                           {{stringType, "name"}, {VelmirClassGetType(c.computeBuffer), "value"}})
        .Property("shader", "get_shader", nullptr)
        .Property("mainTexture", "get_mainTexture", nullptr)
        .Property("passCount", "get_passCount", nullptr);
}

// Covers the Texture base class, Texture2D and the format utility. The derived texture classes
// inherit what is registered on Texture, so wrapMode, filterMode and texelSize appear once here
// and are not repeated for RenderTexture, Cubemap and the others.
void RegisterTextures(const CoreModuleClasses& c, const RenderingTypes& t)
{
    const VelmirType* vector2 = VelmirClassGetType(c.vector2);
    const VelmirType* colorArray = RenderingArrayType(c.color);
    const VelmirType* texture2D = VelmirClassGetType(c.texture2D);
    const VelmirType* exception = VelmirClassGetType(VelmirGetCorlibClass(kVelmirCorlibException));
    const VelmirType* wrapMode = VelmirClassGetType(c.textureWrapMode);
    const VelmirType* filterMode = VelmirClassGetType(c.filterMode);

    using T = Texture;
    // The size accessors are virtual: render textures override them.
    constexpr uint32_t kVirtual = kCoreSpecialMethod | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeNewSlot;
    // NewSlot gives the four size accessors fresh virtual slots on Texture. RenderTexture
    // registers the same names and signatures without NewSlot, so that they land in these slots:
    // get_width on a Texture variable that holds a RenderTexture reaches the RenderTexture
    // function. Names and signatures in the two tables must stay identical, or the override
    // becomes a separate method. filterMode and anisoLevel have a setter and no getter, which
    // makes the properties write-only.
    VelmirClassBuilder(c.texture)
        .Method<&T::get_width>("get_width", t.int32Type, {}, kVirtual)
        .Method<&T::set_width>("set_width", t.voidType, {{t.int32Type, "value"}}, kVirtual)
        .Method<&T::get_height>("get_height", t.int32Type, {}, kVirtual)
        .Method<&T::set_height>("set_height", t.voidType, {{t.int32Type, "value"}}, kVirtual)
        .Method<&T::get_texelSize>("get_texelSize", vector2, {}, kCoreSpecialMethod)
        .Method<&T::get_wrapMode>("get_wrapMode", wrapMode, {}, kCoreSpecialMethod)
        .Method<&T::set_wrapMode>("set_wrapMode", t.voidType, {{wrapMode, "value"}}, kCoreSpecialMethod)
        .Method<&T::set_filterMode>("set_filterMode", t.voidType, {{filterMode, "value"}}, kCoreSpecialMethod)
        .Method<&T::set_anisoLevel>("set_anisoLevel", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&T::ValidateFormat>("ValidateFormat", t.boolType, {{t.graphicsFormat, "format"}, {t.formatUsage, "usage"}})
        .Method<&T::CreateNonReadableException>("CreateNonReadableException", exception, {{t.texture, "t"}})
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
    // The five-argument constructor receives its format as int32_t in C++ but as TextureFormat in
    // the managed signature, and the parameter order has to agree in both. GetPixels and Apply
    // come in pairs, a full form and one without arguments: Apply() goes to ApplyDefault,
    // Apply(true, false) to ApplyFull.
    VelmirClassBuilder(c.texture2D)
        .Method<static_cast<ConstructFull>(&T2::Construct)>(".ctor", t.voidType,
                                                            {{t.int32Type, "width"},
                                                             {t.int32Type, "height"},
                                                             {t.textureFormat, "textureFormat"},
                                                             {t.boolType, "mipChain"},
                                                             {t.boolType, "linear"}},
                                                            kCoreConstructor)
        .Method<static_cast<ConstructSized>(&T2::Construct)>(".ctor", t.voidType,
                                                             {{t.int32Type, "width"}, {t.int32Type, "height"}}, kCoreConstructor)
        .Method<static_cast<GetPixelsLevel>(&T2::GetPixels)>("GetPixels", colorArray, {{t.int32Type, "miplevel"}})
        .Method<static_cast<GetPixelsAll>(&T2::GetPixels)>("GetPixels", colorArray, {})
        .Method<&T2::SetPixel>("SetPixel", t.voidType, {{t.int32Type, "x"}, {t.int32Type, "y"}, {t.color, "color"}})
        .Method<&T2::GetPixelBilinear>("GetPixelBilinear", t.color, {{t.floatType, "u"}, {t.floatType, "v"}})
        .Method<static_cast<ApplyFull>(&T2::Apply)>("Apply", t.voidType,
                                                    {{t.boolType, "updateMipmaps"}, {t.boolType, "makeNoLongerReadable"}})
        .Method<static_cast<ApplyDefault>(&T2::Apply)>("Apply", t.voidType, {})
        .Method<&T2::get_whiteTexture>("get_whiteTexture", texture2D, {}, kCoreSpecialMethod)
        .Property("whiteTexture", "get_whiteTexture", nullptr);

    using F = Experimental::Rendering::GraphicsFormatUtility;
    // GetRenderTextureFormat is declared to return a plain int32, not the RenderTextureFormat
    // enumeration, so a C# caller needs a cast before using the result as a format. The private
    // NeedsExtraCreationFlag takes a TextureFormat, while IsSRGBFormat expects a GraphicsFormat.
    VelmirClassBuilder(c.graphicsFormatUtility)
        .Method<&F::GetGraphicsFormat>("GetGraphicsFormat", t.graphicsFormat,
                                       {{t.textureFormat, "format"}, {t.boolType, "isSRGB"}})
        .Method<&F::IsSRGBFormat>("IsSRGBFormat", t.boolType, {{t.graphicsFormat, "format"}})
        .Method<&F::GetRenderTextureFormat>("GetRenderTextureFormat", t.int32Type, {{t.graphicsFormat, "format"}})
        .Method<&F::NeedsExtraCreationFlag>("NeedsExtraCreationFlag", t.boolType, {{t.textureFormat, "format"}},
                                            kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig);
}

// Cubemap, Texture3D and Texture2DArray each have a constructor that takes a GraphicsFormat with
// creation flags, and at least one that takes a TextureFormat. The first kind is bound under a C++
// name of its own, ConstructWithGraphicsFormat: once enumerations are passed as integers,
// overloads can no longer be told apart by the kind of format.
void RegisterVolumeTextures(const CoreModuleClasses& c, const RenderingTypes& t)
{
    const VelmirType* creationFlags = VelmirClassGetType(c.textureCreationFlags);

    using CubeWithNative = void (Cubemap::*)(int32_t, int32_t, int32_t, void*);
    using CubeOfFormat = void (Cubemap::*)(int32_t, int32_t, int32_t);
    // Managed code sees two constructors with three parameters: (int, GraphicsFormat,
    // TextureCreationFlags) and (int, TextureFormat, int). With enumerations as integers both have
    // the shape (int32_t, int32_t, int32_t), which is CubeOfFormat. A single width is enough
    // because the faces of a cube map are square. The four-argument form adds nativeTex, a void
    // pointer in C++ and an IntPtr in the signature.
    VelmirClassBuilder(c.cubemap)
        .Method<&Cubemap::ConstructWithGraphicsFormat>(
            ".ctor", t.voidType, {{t.int32Type, "width"}, {t.graphicsFormat, "format"}, {creationFlags, "flags"}},
            kCoreConstructor)
        .Method<static_cast<CubeWithNative>(&Cubemap::Construct)>(
            ".ctor", t.voidType,
            {{t.int32Type, "width"}, {t.textureFormat, "format"}, {t.int32Type, "mipCount"}, {t.intPtrType, "nativeTex"}},
            kCoreConstructor)
        .Method<static_cast<CubeOfFormat>(&Cubemap::Construct)>(
            ".ctor", t.voidType, {{t.int32Type, "width"}, {t.textureFormat, "format"}, {t.int32Type, "mipCount"}},
            kCoreConstructor);

    using ApplyFull = void (Texture3D::*)(bool, bool);
    using ApplyDefault = void (Texture3D::*)();
    // Both constructors have five parameters and differ from the fourth on: a GraphicsFormat with
    // flags, or a TextureFormat with the mipChain boolean. Construct is bound without a cast, so
    // Texture3D must keep a single C++ function of that name. Apply repeats the pair known from
    // Texture2D.
    VelmirClassBuilder(c.texture3D)
        .Method<&Texture3D::ConstructWithGraphicsFormat>(".ctor", t.voidType,
                                                         {{t.int32Type, "width"},
                                                          {t.int32Type, "height"},
                                                          {t.int32Type, "depth"},
                                                          {t.graphicsFormat, "format"},
                                                          {creationFlags, "flags"}},
                                                         kCoreConstructor)
        .Method<&Texture3D::Construct>(".ctor", t.voidType,
                                       {{t.int32Type, "width"},
                                        {t.int32Type, "height"},
                                        {t.int32Type, "depth"},
                                        {t.textureFormat, "textureFormat"},
                                        {t.boolType, "mipChain"}},
                                       kCoreConstructor)
        .Method<static_cast<ApplyFull>(&Texture3D::Apply)>("Apply", t.voidType,
                                                           {{t.boolType, "updateMipmaps"}, {t.boolType, "makeNoLongerReadable"}})
        .Method<static_cast<ApplyDefault>(&Texture3D::Apply)>("Apply", t.voidType, {});

    using ArrayFull = void (Texture2DArray::*)(int32_t, int32_t, int32_t, int32_t, bool, bool);
    using ArraySRGB = void (Texture2DArray::*)(int32_t, int32_t, int32_t, int32_t, bool);
    // ArrayFull takes six parameters, ending in mipChain and linear; ArraySRGB stops after
    // mipChain. A managed call with (256, 256, 4, format, true) therefore selects ArraySRGB when
    // the format is a TextureFormat, and the absent linear setting is left to that C++ overload.
    VelmirClassBuilder(c.texture2DArray)
        .Method<&Texture2DArray::ConstructWithGraphicsFormat>(".ctor", t.voidType,
                                                              {{t.int32Type, "width"},
                                                               {t.int32Type, "height"},
                                                               {t.int32Type, "depth"},
                                                               {t.graphicsFormat, "format"},
                                                               {creationFlags, "flags"}},
                                                              kCoreConstructor)
        .Method<static_cast<ArrayFull>(&Texture2DArray::Construct)>(".ctor", t.voidType,
                                                                    {{t.int32Type, "width"},
                                                                     {t.int32Type, "height"},
                                                                     {t.int32Type, "depth"},
                                                                     {t.textureFormat, "textureFormat"},
                                                                     {t.boolType, "mipChain"},
                                                                     {t.boolType, "linear"}},
                                                                    kCoreConstructor)
        .Method<static_cast<ArraySRGB>(&Texture2DArray::Construct)>(".ctor", t.voidType,
                                                                    {{t.int32Type, "width"},
                                                                     {t.int32Type, "height"},
                                                                     {t.int32Type, "depth"},
                                                                     {t.textureFormat, "textureFormat"},
                                                                     {t.boolType, "mipChain"}},
                                                                    kCoreConstructor);
}

// Handles three types linked through signatures: a RenderTexture can be constructed from a
// descriptor, returns one, and hands out RenderBuffer values. Their classes were added earlier, so
// the signatures do not force an order on the three tables.
void RegisterRenderTextures(const CoreModuleClasses& c, const RenderingTypes& t)
{
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* descriptor = VelmirClassGetType(c.renderTextureDescriptor);
    const VelmirType* buffer = VelmirClassGetType(c.renderBuffer);
    const VelmirType* readWrite = VelmirClassGetType(c.renderTextureReadWrite);

    using D = RenderTextureDescriptor;
    // The member pointer ties a managed field to its C++ member, so the names may differ:
    // _depthBufferBits is bound to depthBufferBitsIndex and _flags to flags. sRGB, useDynamicScale
    // and createdFromScript have accessors but no field of their own in this table. dimension,
    // shadowSamplingMode and vrUsage are declared as int32, whereas colorFormat has its
    // enumeration type. The createdFromScript accessors are private, unlike the other ones.
    VelmirClassBuilder(c.renderTextureDescriptor)
        .Field("width", t.int32Type, &D::width, kVelmirFieldAttributePublic)
        .Field("height", t.int32Type, &D::height, kVelmirFieldAttributePublic)
        .Field("msaaSamples", t.int32Type, &D::msaaSamples, kVelmirFieldAttributePublic)
        .Field("volumeDepth", t.int32Type, &D::volumeDepth, kVelmirFieldAttributePublic)
        .Field("colorFormat", t.format, &D::colorFormat, kVelmirFieldAttributePublic)
        .Field("_depthBufferBits", t.int32Type, &D::depthBufferBitsIndex, kVelmirFieldAttributePrivate)
        .Field("dimension", t.int32Type, &D::dimension, kVelmirFieldAttributePublic)
        .Field("shadowSamplingMode", t.int32Type, &D::shadowSamplingMode, kVelmirFieldAttributePublic)
        .Field("vrUsage", t.int32Type, &D::vrUsage, kVelmirFieldAttributePublic)
        .Field("_flags", uint32Type, &D::flags, kVelmirFieldAttributePrivate)
        .Field("memoryless", uint32Type, &D::memoryless, kVelmirFieldAttributePublic)
        .Method<&D::Construct>(
            ".ctor", t.voidType,
            {{t.int32Type, "width"}, {t.int32Type, "height"}, {t.format, "colorFormat"}, {t.int32Type, "depthBufferBits"}},
            kCoreConstructor)
        .Method<&D::get_depthBufferBits>("get_depthBufferBits", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&D::set_depthBufferBits>("set_depthBufferBits", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&D::get_sRGB>("get_sRGB", t.boolType, {}, kCoreSpecialMethod)
        .Method<&D::set_sRGB>("set_sRGB", t.voidType, {{t.boolType, "value"}}, kCoreSpecialMethod)
        .Method<&D::get_useDynamicScale>("get_useDynamicScale", t.boolType, {}, kCoreSpecialMethod)
        .Method<&D::set_useDynamicScale>("set_useDynamicScale", t.voidType, {{t.boolType, "value"}}, kCoreSpecialMethod)
        .Method<&D::get_createdFromScript>("get_createdFromScript", t.boolType, {},
                                           kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Method<&D::set_createdFromScript>("set_createdFromScript", t.voidType, {{t.boolType, "value"}},
                                           kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Property("depthBufferBits", "get_depthBufferBits", "set_depthBufferBits")
        .Property("sRGB", "get_sRGB", "set_sRGB")
        .Property("useDynamicScale", "get_useDynamicScale", "set_useDynamicScale")
        .Property("createdFromScript", "get_createdFromScript", "set_createdFromScript");

    // A render buffer is a small value, an instance ID and a native pointer, both registered as
    // private. Script code can pass on the value that RenderTexture returns, but this table gives
    // it no public member to read the contents.
    VelmirClassBuilder(c.renderBuffer)
        .Field("m_RenderTextureInstanceID", t.int32Type, &RenderBuffer::renderTextureInstanceID, kVelmirFieldAttributePrivate)
        .Field("m_BufferPtr", t.intPtrType, &RenderBuffer::bufferPtr, kVelmirFieldAttributePrivate);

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
    // Differs from the flags of Texture's size accessors by the missing NewSlot, which is what
    // makes these methods take over the inherited slots. With NewSlot added, code holding a plain
    // Texture reference would keep calling the base accessors.
    constexpr uint32_t kOverride = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    // The two buffer getters are registered twice, as property accessors and as GetColorBuffer and
    // GetDepthBuffer, so a change to either C++ function shows under both names. set_active is
    // bound to SetActive; the properties active and depth have no getter. GetTemporary has five
    // overloads, taking a descriptor or between two and nine separate arguments: GetTemporary(256,
    // 128) goes to TemporarySize and GetTemporary(256, 128, 24) to TemporaryDepth. The constructor
    // for a GraphicsFormat again has its own C++ name, because ConstructFormat already takes four
    // integers.
    VelmirClassBuilder(c.renderTexture)
        .Method<static_cast<ConstructDescriptor>(&R::Construct)>(".ctor", t.voidType, {{descriptor, "desc"}}, kCoreConstructor)
        .Method<static_cast<ConstructCopy>(&R::Construct)>(".ctor", t.voidType, {{t.renderTexture, "textureToCopy"}},
                                                           kCoreConstructor)
        .Method<&R::ConstructWithGraphicsFormat>(
            ".ctor", t.voidType,
            {{t.int32Type, "width"}, {t.int32Type, "height"}, {t.int32Type, "depth"}, {t.graphicsFormat, "format"}},
            kCoreConstructor)
        .Method<static_cast<ConstructReadWrite>(&R::Construct)>(".ctor", t.voidType,
                                                                {{t.int32Type, "width"},
                                                                 {t.int32Type, "height"},
                                                                 {t.int32Type, "depth"},
                                                                 {t.format, "format"},
                                                                 {readWrite, "readWrite"}},
                                                                kCoreConstructor)
        .Method<static_cast<ConstructFormat>(&R::Construct)>(
            ".ctor", t.voidType, {{t.int32Type, "width"}, {t.int32Type, "height"}, {t.int32Type, "depth"}, {t.format, "format"}},
            kCoreConstructor)
        .Method<static_cast<ConstructDepth>(&R::Construct)>(
            ".ctor", t.voidType, {{t.int32Type, "width"}, {t.int32Type, "height"}, {t.int32Type, "depth"}}, kCoreConstructor)
        .Method<&R::get_width>("get_width", t.int32Type, {}, kOverride)
        .Method<&R::set_width>("set_width", t.voidType, {{t.int32Type, "value"}}, kOverride)
        .Method<&R::get_height>("get_height", t.int32Type, {}, kOverride)
        .Method<&R::set_height>("set_height", t.voidType, {{t.int32Type, "value"}}, kOverride)
        .Method<&R::set_depth>("set_depth", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_format>("get_format", t.format, {}, kCoreSpecialMethod)
        .Method<&R::set_format>("set_format", t.voidType, {{t.format, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_descriptor>("get_descriptor", descriptor, {}, kCoreSpecialMethod)
        .Method<&R::get_colorBuffer>("get_colorBuffer", buffer, {}, kCoreSpecialMethod)
        .Method<&R::get_depthBuffer>("get_depthBuffer", buffer, {}, kCoreSpecialMethod)
        .Method<&R::get_colorBuffer>("GetColorBuffer", buffer, {})
        .Method<&R::get_depthBuffer>("GetDepthBuffer", buffer, {})
        .Method<&R::MarkRestoreExpected>("MarkRestoreExpected", t.voidType, {})
        .Method<&R::SetActive>("set_active", t.voidType, {{t.renderTexture, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<TemporaryDescriptor>(&R::GetTemporary)>("GetTemporary", t.renderTexture, {{descriptor, "desc"}})
        .Method<static_cast<TemporaryFull>(&R::GetTemporary)>("GetTemporary", t.renderTexture,
                                                              {{t.int32Type, "width"},
                                                               {t.int32Type, "height"},
                                                               {t.int32Type, "depthBuffer"},
                                                               {t.format, "format"},
                                                               {readWrite, "readWrite"},
                                                               {t.int32Type, "antiAliasing"},
                                                               {t.int32Type, "memorylessMode"},
                                                               {t.int32Type, "vrUsage"},
                                                               {t.boolType, "useDynamicScale"}})
        .Method<static_cast<TemporaryFormat>(&R::GetTemporary)>(
            "GetTemporary", t.renderTexture,
            {{t.int32Type, "width"}, {t.int32Type, "height"}, {t.int32Type, "depthBuffer"}, {t.format, "format"}})
        .Method<static_cast<TemporaryDepth>(&R::GetTemporary)>(
            "GetTemporary", t.renderTexture, {{t.int32Type, "width"}, {t.int32Type, "height"}, {t.int32Type, "depthBuffer"}})
        .Method<static_cast<TemporarySize>(&R::GetTemporary)>("GetTemporary", t.renderTexture,
                                                              {{t.int32Type, "width"}, {t.int32Type, "height"}})
        .Method<&R::ReleaseTemporary>("ReleaseTemporary", t.voidType, {{t.renderTexture, "temp"}})
        .Property("width", "get_width", "set_width")
        .Property("height", "get_height", "set_height")
        .Property("depth", nullptr, "set_depth")
        .Property("format", "get_format", "set_format")
        .Property("descriptor", "get_descriptor", nullptr)
        .Property("colorBuffer", "get_colorBuffer", nullptr)
        .Property("depthBuffer", "get_depthBuffer", nullptr)
        .Property("active", nullptr, "set_active");
}

// Mesh, ComputeBuffer and the enumerations appear here as types in signatures, so their classes
// must be set, but their members need not be registered yet.
void RegisterDrawing(const CoreModuleClasses& c, const RenderingTypes& t)
{
    const VelmirType* vector3 = VelmirClassGetType(c.vector3);
    const VelmirType* mesh = VelmirClassGetType(c.mesh);
    // Types the face argument of the four-argument SetRenderTarget. In C++ it arrives as the
    // middle one of three int32_t values, between mipLevel and depthSlice, so a changed order
    // would compile without complaint.
    const VelmirType* face = VelmirClassGetType(c.cubemapFace);

    // The six properties are read-only. Format support can be asked for in two ways:
    // SupportsRenderTextureFormat takes a RenderTextureFormat, while IsFormatSupported takes a
    // GraphicsFormat plus a FormatUsage, the same parameter pair as Texture.ValidateFormat.
    VelmirClassBuilder(c.systemInfo)
        .Method<&SystemInfo::get_operatingSystemFamily>("get_operatingSystemFamily", VelmirClassGetType(c.operatingSystemFamily),
                                                        {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_graphicsShaderLevel>("get_graphicsShaderLevel", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supportsImageEffects>("get_supportsImageEffects", t.boolType, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supports3DTextures>("get_supports3DTextures", t.boolType, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supportsComputeShaders>("get_supportsComputeShaders", t.boolType, {}, kCoreSpecialMethod)
        .Method<&SystemInfo::get_supportedRandomWriteTargetCount>("get_supportedRandomWriteTargetCount", t.int32Type, {},
                                                                  kCoreSpecialMethod)
        .Method<&SystemInfo::SupportsRenderTextureFormat>("SupportsRenderTextureFormat", t.boolType, {{t.format, "format"}})
        .Method<&SystemInfo::IsFormatSupported>("IsFormatSupported", t.boolType,
                                                {{t.graphicsFormat, "format"}, {t.formatUsage, "usage"}})
        .Property("operatingSystemFamily", "get_operatingSystemFamily", nullptr)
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
    using RandomWriteFull = void (*)(int32_t, ComputeBuffer*, bool);
    using RandomWritePlain = void (*)(int32_t, ComputeBuffer*);
    const VelmirType* computeBuffer = VelmirClassGetType(c.computeBuffer);
    // DrawMeshNow receives an Object pointer in C++, yet its managed signature says Mesh, so the
    // restriction to meshes comes from the signature. Blit has three overloads: Blit(source, dest)
    // goes to BlitCopy, Blit(source, dest, mat) to BlitAll and Blit(source, dest, mat, 0) to
    // BlitPass. BlitMultiTap gets its offsets as a VelmirArray pointer, and the signature is what
    // says that they are Vector2 values.
    VelmirClassBuilder(c.graphics)
        .Method<static_cast<TargetFull>(&G::SetRenderTarget)>(
            "SetRenderTarget", t.voidType,
            {{t.renderTexture, "rt"}, {t.int32Type, "mipLevel"}, {face, "face"}, {t.int32Type, "depthSlice"}})
        .Method<static_cast<TargetPlain>(&G::SetRenderTarget)>("SetRenderTarget", t.voidType, {{t.renderTexture, "rt"}})
        .Method<&G::ClearRandomWriteTargets>("ClearRandomWriteTargets", t.voidType, {})
        .Method<static_cast<DrawFull>(&G::DrawMeshNow)>("DrawMeshNow", t.voidType,
                                                        {{mesh, "mesh"}, {t.matrix, "matrix"}, {t.int32Type, "materialIndex"}})
        .Method<static_cast<DrawPlain>(&G::DrawMeshNow)>("DrawMeshNow", t.voidType, {{mesh, "mesh"}, {t.matrix, "matrix"}})
        .Method<static_cast<BlitCopy>(&G::Blit)>("Blit", t.voidType, {{t.texture, "source"}, {t.renderTexture, "dest"}})
        .Method<static_cast<BlitPass>(&G::Blit)>(
            "Blit", t.voidType, {{t.texture, "source"}, {t.renderTexture, "dest"}, {t.material, "mat"}, {t.int32Type, "pass"}})
        .Method<static_cast<BlitAll>(&G::Blit)>("Blit", t.voidType,
                                                {{t.texture, "source"}, {t.renderTexture, "dest"}, {t.material, "mat"}})
        .Method<static_cast<BlitTaps>(&G::BlitMultiTap)>(
            "BlitMultiTap", t.voidType,
            {{t.texture, "source"}, {t.renderTexture, "dest"}, {t.material, "mat"}, {t.vector2Array, "offsets"}})
        .Method<static_cast<RandomWriteFull>(&G::SetRandomWriteTarget)>(
            "SetRandomWriteTarget", t.voidType,
            {{t.int32Type, "index"}, {computeBuffer, "uav"}, {t.boolType, "preserveCounterValue"}})
        .Method<static_cast<RandomWritePlain>(&G::SetRandomWriteTarget)>("SetRandomWriteTarget", t.voidType,
                                                                         {{t.int32Type, "index"}, {computeBuffer, "uav"}})
        .Method<&G::DrawProceduralIndirect>(
            "DrawProceduralIndirect", t.voidType,
            {{VelmirClassGetType(c.meshTopology), "topology"}, {computeBuffer, "bufferWithArgs"}, {t.int32Type, "argsOffset"}});

    using ClearFull = void (*)(bool, bool, Color, float);
    using ClearPlain = void (*)(bool, bool, Color);
    // Vertex takes a Vector3 where Vertex3 takes three floats; as separate C++ names they need no
    // casts. Clear is overloaded and does: its three-argument form leaves the depth value to the
    // C++ overload. Begin takes its mode as a plain int32, not as MeshTopology.
    VelmirClassBuilder(c.gl)
        .Method<&GL::Vertex3>("Vertex3", t.voidType, {{t.floatType, "x"}, {t.floatType, "y"}, {t.floatType, "z"}})
        .Method<&GL::Vertex>("Vertex", t.voidType, {{vector3, "v"}})
        .Method<&GL::TexCoord3>("TexCoord3", t.voidType, {{t.floatType, "x"}, {t.floatType, "y"}, {t.floatType, "z"}})
        .Method<&GL::TexCoord2>("TexCoord2", t.voidType, {{t.floatType, "x"}, {t.floatType, "y"}})
        .Method<&GL::MultiTexCoord3>("MultiTexCoord3", t.voidType,
                                     {{t.int32Type, "unit"}, {t.floatType, "x"}, {t.floatType, "y"}, {t.floatType, "z"}})
        .Method<&GL::MultiTexCoord2>("MultiTexCoord2", t.voidType,
                                     {{t.int32Type, "unit"}, {t.floatType, "x"}, {t.floatType, "y"}})
        .Method<&GL::Begin>("Begin", t.voidType, {{t.int32Type, "mode"}})
        .Method<&GL::End>("End", t.voidType, {})
        .Method<&GL::PushMatrix>("PushMatrix", t.voidType, {})
        .Method<&GL::PopMatrix>("PopMatrix", t.voidType, {})
        .Method<&GL::LoadIdentity>("LoadIdentity", t.voidType, {})
        .Method<&GL::LoadOrtho>("LoadOrtho", t.voidType, {})
        .Method<&GL::LoadProjectionMatrix>("LoadProjectionMatrix", t.voidType, {{t.matrix, "mat"}})
        .Method<&GL::GetGPUProjectionMatrix>("GetGPUProjectionMatrix", t.matrix,
                                             {{t.matrix, "proj"}, {t.boolType, "renderIntoTexture"}})
        .Method<static_cast<ClearFull>(&GL::Clear)>(
            "Clear", t.voidType,
            {{t.boolType, "clearDepth"}, {t.boolType, "clearColor"}, {t.color, "backgroundColor"}, {t.floatType, "depth"}})
        .Method<static_cast<ClearPlain>(&GL::Clear)>(
            "Clear", t.voidType, {{t.boolType, "clearDepth"}, {t.boolType, "clearColor"}, {t.color, "backgroundColor"}});
}

// Takes the image and a mutable c, unlike the other member helpers, because it also creates two
// enumerations. Vector2, Vector3, Vector4 and Color32 must have been registered by their own
// groups.
void RegisterMesh(VelmirImage* image, CoreModuleClasses& c, const RenderingTypes& t)
{
    // Arrays and lists of the same element are distinct managed types, and Mesh uses both:
    // set_triangles takes int[], SetTriangles a List of int.
    const VelmirType* intArray = RenderingArrayType(VelmirGetCorlibClass(kVelmirCorlibInt32));
    const VelmirType* intList = RenderingListType(VelmirGetCorlibClass(kVelmirCorlibInt32));
    const VelmirType* vector3Array = RenderingArrayType(c.vector3);
    const VelmirType* vector4Array = RenderingArrayType(c.vector4);
    const VelmirType* color32Array = RenderingArrayType(c.color32);
    const VelmirType* vector2List = RenderingListType(c.vector2);
    const VelmirType* vector3List = RenderingListType(c.vector3);
    const VelmirType* vector4List = RenderingListType(c.vector4);
    const VelmirType* color32List = RenderingListType(c.color32);
    const VelmirType* topology = VelmirClassGetType(c.meshTopology);

    // Created here and not in RegisterRenderingEnums, because that function runs before c.mesh
    // exists and a nested type needs its declaring class. The signatures below do not mention
    // these two enumerations; GetUVChannel, for one, works with int32.
    c.meshInternalShaderChannel = RenderingNestedEnum(image, c.mesh, "InternalShaderChannel");
    c.meshInternalVertexChannelType = RenderingNestedEnum(image, c.mesh, "InternalVertexChannelType");

    using M = Mesh;
    using GetTrianglesFull = VelmirArray* (M::*)(int32_t, bool);
    using GetTrianglesOne = VelmirArray* (M::*)(int32_t);
    using SetTrianglesFull = void (M::*)(VelmirObject*, int32_t, bool, int32_t);
    using SetTrianglesOne = void (M::*)(VelmirObject*, int32_t);
    using SetIndicesFull = void (M::*)(VelmirArray*, int32_t, int32_t, bool, int32_t);
    using SetIndicesOne = void (M::*)(VelmirArray*, int32_t, int32_t);
    // SetTriangles receives its list as a plain VelmirObject pointer, so the managed signature
    // alone states the element type. GetTriangles and GetIndices have the same shape and share
    // their pointer types. Access differs by property: vertices, uv and uv2 have getter and
    // setter, normals, tangents, uv3, uv4 and colors32 have no setter, and triangles has no
    // getter. Normals, tangents and colours are written through SetNormals, SetTangents and
    // SetColors instead. The canAccess getter and GetUVChannel are private.
    VelmirClassBuilder(c.mesh)
        .Method<&M::Construct>(".ctor", t.voidType, {}, kCoreConstructor)
        .Method<&M::get_canAccess>("get_canAccess", t.boolType, {},
                                   kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Method<&M::get_subMeshCount>("get_subMeshCount", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&M::get_vertices>("get_vertices", vector3Array, {}, kCoreSpecialMethod)
        .Method<&M::set_vertices>("set_vertices", t.voidType, {{vector3Array, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_normals>("get_normals", vector3Array, {}, kCoreSpecialMethod)
        .Method<&M::get_tangents>("get_tangents", vector4Array, {}, kCoreSpecialMethod)
        .Method<&M::get_uv>("get_uv", t.vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::set_uv>("set_uv", t.voidType, {{t.vector2Array, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_uv2>("get_uv2", t.vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::set_uv2>("set_uv2", t.voidType, {{t.vector2Array, "value"}}, kCoreSpecialMethod)
        .Method<&M::get_uv3>("get_uv3", t.vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::get_uv4>("get_uv4", t.vector2Array, {}, kCoreSpecialMethod)
        .Method<&M::get_colors32>("get_colors32", color32Array, {}, kCoreSpecialMethod)
        .Method<&M::set_triangles>("set_triangles", t.voidType, {{intArray, "value"}}, kCoreSpecialMethod)
        .Method<&M::SetVertices>("SetVertices", t.voidType, {{vector3List, "inVertices"}})
        .Method<&M::SetNormals>("SetNormals", t.voidType, {{vector3List, "inNormals"}})
        .Method<&M::SetTangents>("SetTangents", t.voidType, {{vector4List, "inTangents"}})
        .Method<&M::SetColors>("SetColors", t.voidType, {{color32List, "inColors"}})
        .Method<&M::SetUVs>("SetUVs", t.voidType, {{t.int32Type, "channel"}, {vector2List, "uvs"}})
        .Method<&M::GetUVChannel>("GetUVChannel", t.int32Type, {{t.int32Type, "uvIndex"}},
                                  kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<static_cast<GetTrianglesFull>(&M::GetTriangles)>("GetTriangles", intArray,
                                                                 {{t.int32Type, "submesh"}, {t.boolType, "applyBaseVertex"}})
        .Method<static_cast<GetTrianglesOne>(&M::GetTriangles)>("GetTriangles", intArray, {{t.int32Type, "submesh"}})
        .Method<static_cast<SetTrianglesFull>(&M::SetTriangles)>(
            "SetTriangles", t.voidType,
            {{intList, "triangles"}, {t.int32Type, "submesh"}, {t.boolType, "calculateBounds"}, {t.int32Type, "baseVertex"}})
        .Method<static_cast<SetTrianglesOne>(&M::SetTriangles)>("SetTriangles", t.voidType,
                                                                {{intList, "triangles"}, {t.int32Type, "submesh"}})
        .Method<static_cast<GetTrianglesFull>(&M::GetIndices)>("GetIndices", intArray,
                                                               {{t.int32Type, "submesh"}, {t.boolType, "applyBaseVertex"}})
        .Method<static_cast<GetTrianglesOne>(&M::GetIndices)>("GetIndices", intArray, {{t.int32Type, "submesh"}})
        .Method<static_cast<SetIndicesFull>(&M::SetIndices)>("SetIndices", t.voidType,
                                                             {{intArray, "indices"},
                                                              {topology, "topology"},
                                                              {t.int32Type, "submesh"},
                                                              {t.boolType, "calculateBounds"},
                                                              {t.int32Type, "baseVertex"}})
        .Method<static_cast<SetIndicesOne>(&M::SetIndices)>(
            "SetIndices", t.voidType, {{intArray, "indices"}, {topology, "topology"}, {t.int32Type, "submesh"}})
        .Method<&M::Clear>("Clear", t.voidType, {})
        .Method<&M::RecalculateBounds>("RecalculateBounds", t.voidType, {})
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

// Requires c.object, the parent of the engine classes, and the classes that member signatures
// name: Vector2, Vector3, Vector4, Matrix4x4, Color and Color32. The sequence is reset,
// enumerations, classes, shared types, members; it cannot be rearranged freely, because later
// steps read class pointers stored by earlier ones.
void RegisterCoreRenderingClasses(VelmirImage* image, CoreModuleClasses& c)
{
    // A new image has a new runtime: what the classes' static state read from an earlier one is gone.
    Graphics::ResetStaticState();
    RegisterRenderingEnums(image, c);
    // An engine-object class of KorvaEngine, a static class and a value type.
    const auto engineClass = [image](const char* name, VelmirClass* parent, uint32_t size, uint32_t flags)
    {
        return VelmirImageAddClass(image,
                                   {.nameSpace = "KorvaEngine", .name = name, .parent = parent, .size = size, .flags = flags});
    };
    // No size or parent is passed: a static class has no instances, so there is no C++ layout to
    // describe. The namespace is a parameter because GraphicsFormatUtility is not placed directly
    // in KorvaEngine.
    const auto staticClass = [image](const char* nameSpace, const char* name)
    { return VelmirImageAddClass(image, {.nameSpace = nameSpace, .name = name, .flags = kRenderingStatic}); };
    // The size must be the sizeof of the C++ struct, because such values are stored inline in
    // fields, arrays and arguments, not behind an object pointer. Sealed is set because the CLI
    // does not allow deriving from a value type.
    const auto valueType = [image](const char* name, uint32_t size)
    {
        return VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                           .name = name,
                                           .kind = kVelmirClassKindValueType,
                                           .size = size,
                                           .flags = kRenderingSealed});
    };
    c.shader = engineClass("Shader", c.object, sizeof(Shader), kRenderingSealed);
    // Stored before the five texture classes that derive from it, because engineClass receives the
    // parent pointer by value and would otherwise be given an unset one. It stays unsealed, since
    // a sealed class cannot have subclasses.
    c.texture = engineClass("Texture", c.object, sizeof(Texture), kVelmirTypeAttributePublic);
    c.texture2D = engineClass("Texture2D", c.texture, sizeof(Texture2D), kRenderingSealed);
    c.renderTexture = engineClass("RenderTexture", c.texture, sizeof(RenderTexture), kRenderingSealed);
    c.cubemap = engineClass("Cubemap", c.texture, sizeof(Cubemap), kRenderingSealed);
    c.texture3D = engineClass("Texture3D", c.texture, sizeof(Texture3D), kRenderingSealed);
    c.texture2DArray = engineClass("Texture2DArray", c.texture, sizeof(Texture2DArray), kRenderingSealed);
    c.material = engineClass("Material", c.object, sizeof(Material), kVelmirTypeAttributePublic);
    c.mesh = engineClass("Mesh", c.object, sizeof(Mesh), kRenderingSealed);
    c.systemInfo = staticClass("KorvaEngine", "SystemInfo");
    c.graphics = staticClass("KorvaEngine", "Graphics");
    c.gl = staticClass("KorvaEngine", "GL");
    c.graphicsFormatUtility = staticClass("KorvaEngine.Experimental.Rendering", "GraphicsFormatUtility");
    // The size follows the C++ struct by itself, but a new struct member reaches managed code as a
    // field only after it gets its own Field entry in RegisterRenderTextures.
    c.renderTextureDescriptor = valueType("RenderTextureDescriptor", sizeof(RenderTextureDescriptor));
    c.renderBuffer = valueType("RenderBuffer", sizeof(RenderBuffer));
    // Comes before the member helpers because Material.SetBuffer and three Graphics signatures
    // name c.computeBuffer.
    RegisterComputeBufferClasses(image, c);
    RegisterGradientClass(image, c);
    // Built after the class assignments above, since it copies pointers: created before
    // c.renderTexture is set, for instance, it would be made from an unset class. It lives until
    // this function returns, which covers the helper calls that borrow it.
    const RenderingTypes types(c);
    // Nothing that one of these helpers stores in c is read by another, so the signatures do not
    // fix their order. A helper that created a class used elsewhere would have to go ahead of its
    // users. Texture's accessors are registered ahead of the RenderTexture ones that override
    // them.
    RegisterShaderAndMaterial(c, types);
    RegisterTextures(c, types);
    RegisterVolumeTextures(c, types);
    RegisterRenderTextures(c, types);
    RegisterMesh(image, c, types);
    RegisterDrawing(c, types);
}
} // namespace KorvaEngine
