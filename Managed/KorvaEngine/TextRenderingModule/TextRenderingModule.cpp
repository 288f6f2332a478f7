// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.TextRenderingModule.dll".
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace KorvaEngine
{
namespace
{
// Describes the script-visible text generation types to the runtime, tying their fields and
// methods to the C++ structs and functions that implement them, and keeps the resulting class
// pointers in one shared table. Registration hands over a loader; when the loader runs it clears
// the table, opens the core module and then fills the table in dependency order. Later steps read
// what earlier ones stored: the settings need the Font class, and the generator needs both the
// settings and the three list types. Other code reads the finished table through
// GetTextRenderingModuleClasses.
TextRenderingModuleClasses s_TextRenderingModuleClasses;

// Adds an empty struct type to the image; the caller attaches the fields afterwards. The size
// comes from sizeof of the matching C++ struct at the call sites, so a value takes the same number
// of bytes on both sides. Sealed, since a .NET value type cannot be derived from.
VelmirClass* AddTextValueType(VelmirImage* image, const char* name, uint32_t size)
{
    return VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                       .name = name,
                                       .kind = kVelmirClassKindValueType,
                                       .size = size,
                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
}

// Installed only on the TextGenerator class, which is what makes the unchecked cast valid. A
// generator that a script has already disposed may come through Dispose a second time here, so
// Dispose has to tolerate repeated calls.
void FinalizeTextGenerator(VelmirObject* object)
{
    static_cast<TextGenerator*>(object)->Dispose();
}

// Registers the three plain records and then a list type for each. Every field is tied to its
// struct member by a member pointer instead of a written offset, but its managed type is stated by
// hand, so changing a member's type in the struct means changing it here as well.
void RegisterTextRecords(TextRenderingModuleClasses& t, const CoreModuleClasses& c)
{
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* v4 = VelmirClassGetType(c.vector4);
    // The members add up to 12 + 12 + 16 + 4 + 4 * 8 = 76 bytes with no padding, the size the
    // header asserts.
    t.uiVertex = AddTextValueType(t.image, "UIVertex", sizeof(UIVertex));
    // The vertex colour is the four-byte Color32, while the generation settings carry the float
    // Color; mixing up the two would shift how scripts read everything behind it. simpleVert has a
    // getter and a null setter, so scripts can only read it.
    VelmirClassBuilder(t.uiVertex)
        .Field("position", v3, &UIVertex::position)
        .Field("normal", v3, &UIVertex::normal)
        .Field("tangent", v4, &UIVertex::tangent)
        .Field("color", VelmirClassGetType(c.color32), &UIVertex::color)
        .Field("uv0", v2, &UIVertex::uv0)
        .Field("uv1", v2, &UIVertex::uv1)
        .Field("uv2", v2, &UIVertex::uv2)
        .Field("uv3", v2, &UIVertex::uv3)
        .Method<&UIVertex::get_simpleVert>("get_simpleVert", VelmirClassGetType(t.uiVertex), {}, kCoreSpecialMethod)
        .Property("simpleVert", "get_simpleVert", nullptr);
    t.uiCharInfo = AddTextValueType(t.image, "UICharInfo", sizeof(UICharInfo));
    VelmirClassBuilder(t.uiCharInfo)
        .Field("cursorPos", v2, &UICharInfo::cursorPos)
        .Field("charWidth", floatType, &UICharInfo::charWidth);
    t.uiLineInfo = AddTextValueType(t.image, "UILineInfo", sizeof(UILineInfo));
    // All four members are four bytes wide, so a swapped int32 and float would still pass the size
    // assertion and show up only as wrong values in scripts.
    VelmirClassBuilder(t.uiLineInfo)
        .Field("startCharIdx", int32Type, &UILineInfo::startCharIdx)
        .Field("height", int32Type, &UILineInfo::height)
        .Field("topY", floatType, &UILineInfo::topY)
        .Field("leading", floatType, &UILineInfo::leading);
    // The generic list definition is closed over each record here, which is possible only once the
    // record classes exist. RegisterTextGenerator uses these instances as the types of its list
    // fields, getters and parameters.
    VelmirClass* list = VelmirGetBaseClasses().list;
    t.uiVertexList = VelmirGenericInstanceRegister(list, {VelmirClassGetType(t.uiVertex)});
    t.uiCharInfoList = VelmirGenericInstanceRegister(list, {VelmirClassGetType(t.uiCharInfo)});
    t.uiLineInfoList = VelmirGenericInstanceRegister(list, {VelmirClassGetType(t.uiLineInfo)});
}

// Requires t.font to be set already, because the first field is typed by it. The style, anchor and
// overflow modes are registered as int32, just as the struct stores them.
void RegisterTextSettings(TextRenderingModuleClasses& t, const CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    using S = TextGenerationSettings;
    // On a 64-bit target the 96 bytes include padding after the bools: richText sits at 32 and
    // scaleFactor at 36; alignByGeometry and resizeTextForBestFit share the word at 48, with
    // resizeTextMinSize at 52; updateBounds at 60 is followed by verticalOverflow at 64.
    // generateOutOfBounds at 88 is padded up to 96 by the pointer alignment of font.
    t.textGenerationSettings = AddTextValueType(t.image, "TextGenerationSettings", sizeof(S));
    VelmirClassBuilder(t.textGenerationSettings)
        .Field("font", VelmirClassGetType(t.font), &S::font)
        .Field("color", VelmirClassGetType(c.color), &S::color)
        .Field("fontSize", int32Type, &S::fontSize)
        .Field("lineSpacing", floatType, &S::lineSpacing)
        .Field("richText", boolType, &S::richText)
        .Field("scaleFactor", floatType, &S::scaleFactor)
        .Field("fontStyle", int32Type, &S::fontStyle)
        .Field("textAnchor", int32Type, &S::textAnchor)
        .Field("alignByGeometry", boolType, &S::alignByGeometry)
        .Field("resizeTextForBestFit", boolType, &S::resizeTextForBestFit)
        .Field("resizeTextMinSize", int32Type, &S::resizeTextMinSize)
        .Field("resizeTextMaxSize", int32Type, &S::resizeTextMaxSize)
        .Field("updateBounds", boolType, &S::updateBounds)
        .Field("verticalOverflow", int32Type, &S::verticalOverflow)
        .Field("horizontalOverflow", int32Type, &S::horizontalOverflow)
        .Field("generationExtents", v2, &S::generationExtents)
        .Field("pivot", v2, &S::pivot)
        .Field("generateOutOfBounds", boolType, &S::generateOutOfBounds);
}

// Adds the members to the Font class that the loader created earlier without any. The two delegate
// types are made first, since the fields and the event accessors are declared with them.
void RegisterTextFont(TextRenderingModuleClasses& t, const CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* fontType = VelmirClassGetType(t.font);
    // The per-font callback has an empty parameter list, unlike the static event below, whose
    // handlers receive the font. The slash in the name marks a type nested in Font.
    t.fontTextureRebuildCallback = VelmirDelegateTypeRegister(t.image,
                                                              {.nameSpace = "KorvaEngine",
                                                               .name = "Font/FontTextureRebuildCallback",
                                                               .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed},
                                                              voidType, {});
    // Entry 1 is the one-argument action definition; closing it over Font gives the type of the
    // static event and of the value its add and remove accessors take.
    t.fontAction = VelmirGenericInstanceRegister(Events::GetEventClasses().eventAction[1], {fontType});
    const VelmirType* actionType = VelmirClassGetType(t.fontAction);
    // The static field is registered with the address of the C++ variable, so script code and the
    // C++ accessors work on the same slot. get_material is declared as returning the core Object
    // class, in line with its C++ return type.
    VelmirClassBuilder(t.font)
        .Field("m_FontTextureRebuildCallback", VelmirClassGetType(t.fontTextureRebuildCallback),
               &Font::m_FontTextureRebuildCallback, kVelmirFieldAttributePrivate)
        .StaticField("textureRebuilt", actionType, &Font::textureRebuilt, kVelmirFieldAttributePrivate)
        .Method<&Font::add_textureRebuilt>("add_textureRebuilt", voidType, {{actionType, "value"}}, kCoreSpecialMethod)
        .Method<&Font::remove_textureRebuilt>("remove_textureRebuilt", voidType, {{actionType, "value"}}, kCoreSpecialMethod)
        .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal", voidType, {{fontType, "font"}})
        .Method<&Font::get_material>("get_material", VelmirClassGetType(c.object), {}, kCoreSpecialMethod)
        .Method<&Font::get_dynamic>("get_dynamic", boolType, {}, kCoreSpecialMethod)
        .Method<&Font::get_fontSize>("get_fontSize", int32Type, {}, kCoreSpecialMethod)
        .Method<&Font::HasCharacter>("HasCharacter", boolType, {{VelmirCorlibType(kVelmirCorlibChar), "c"}})
        .Property("material", "get_material", nullptr)
        .Property("dynamic", "get_dynamic", nullptr)
        .Property("fontSize", "get_fontSize", nullptr);
}

// Runs last of the four steps: it reads the settings type and all three list types from the table,
// and a step moved behind it would leave those entries null.
void RegisterTextGenerator(TextRenderingModuleClasses& t, const CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* settings = VelmirClassGetType(t.textGenerationSettings);
    const VelmirType* vertices = VelmirClassGetType(t.uiVertexList);
    const VelmirType* characters = VelmirClassGetType(t.uiCharInfoList);
    const VelmirType* lines = VelmirClassGetType(t.uiLineInfoList);
    using G = TextGenerator;
    using Construct = void (G::*)(int32_t);
    using ConstructDefault = void (G::*)();
    // The size covers the whole C++ object, including the VelmirObject part it derives from, as
    // instances are allocated by the runtime but used directly as TextGenerator.
    t.textGenerator = VelmirImageAddClass(t.image, {.nameSpace = "KorvaEngine", .name = "TextGenerator", .size = sizeof(G)});
    // The casts on the two constructors pick one overload each, since the address of an overloaded
    // member is ambiguous without a target type. The context parameter is declared as GameObject
    // although the C++ function accepts any Object. The finaliser covers generators that scripts
    // drop without calling Dispose.
    VelmirClassBuilder(t.textGenerator)
        .Field("m_Ptr", VelmirCorlibType(kVelmirCorlibIntPtr), &G::m_Ptr, kVelmirFieldAttributePrivate)
        .Field("m_LastString", stringType, &G::m_LastString, kVelmirFieldAttributePrivate)
        .Field("m_LastSettings", settings, &G::m_LastSettings, kVelmirFieldAttributePrivate)
        .Field("m_HasGenerated", boolType, &G::m_HasGenerated, kVelmirFieldAttributePrivate)
        .Field("m_LastValid", VelmirCorlibType(kVelmirCorlibUInt32), &G::m_LastValid, kVelmirFieldAttributePrivate)
        .Field("m_Verts", vertices, &G::m_Verts, kVelmirFieldAttributePrivate)
        .Field("m_Characters", characters, &G::m_Characters, kVelmirFieldAttributePrivate)
        .Field("m_Lines", lines, &G::m_Lines, kVelmirFieldAttributePrivate)
        .Field("m_CachedVerts", boolType, &G::m_CachedVerts, kVelmirFieldAttributePrivate)
        .Field("m_CachedCharacters", boolType, &G::m_CachedCharacters, kVelmirFieldAttributePrivate)
        .Field("m_CachedLines", boolType, &G::m_CachedLines, kVelmirFieldAttributePrivate)
        .Method<static_cast<ConstructDefault>(&G::_ctor)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<Construct>(&G::_ctor)>(".ctor", voidType, {{int32Type, "initialCapacity"}}, kCoreConstructor)
        .Method<&G::Dispose>("Dispose", voidType, {})
        .Method<&G::Populate>("Populate", boolType, {{stringType, "str"}, {settings, "settings"}})
        .Method<&G::PopulateWithErrors>(
            "PopulateWithErrors", boolType,
            {{stringType, "str"}, {settings, "settings"}, {VelmirClassGetType(c.gameObject), "context"}})
        .Method<&G::Invalidate>("Invalidate", voidType, {})
        .Method<&G::GetPreferredWidth>("GetPreferredWidth", floatType, {{stringType, "str"}, {settings, "settings"}})
        .Method<&G::GetPreferredHeight>("GetPreferredHeight", floatType, {{stringType, "str"}, {settings, "settings"}})
        .Method<&G::get_rectExtents>("get_rectExtents", VelmirClassGetType(c.rect), {}, kCoreSpecialMethod)
        .Method<&G::get_characterCount>("get_characterCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&G::get_characterCountVisible>("get_characterCountVisible", int32Type, {}, kCoreSpecialMethod)
        .Method<&G::get_lineCount>("get_lineCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&G::get_verts>("get_verts", vertices, {}, kCoreSpecialMethod)
        .Method<&G::get_characters>("get_characters", characters, {}, kCoreSpecialMethod)
        .Method<&G::get_lines>("get_lines", lines, {}, kCoreSpecialMethod)
        .Method<&G::GetVertices>("GetVertices", voidType, {{vertices, "vertices"}})
        .Method<&G::GetCharacters>("GetCharacters", voidType, {{characters, "characters"}})
        .Method<&G::GetLines>("GetLines", voidType, {{lines, "lines"}})
        .Property("rectExtents", "get_rectExtents", nullptr)
        .Property("characterCount", "get_characterCount", nullptr)
        .Property("characterCountVisible", "get_characterCountVisible", nullptr)
        .Property("lineCount", "get_lineCount", nullptr)
        .Property("verts", "get_verts", nullptr)
        .Property("characters", "get_characters", nullptr)
        .Property("lines", "get_lines", nullptr)
        .Finalizer(&FinalizeTextGenerator);
}

// The order is fixed: clear the table, make the core classes available, create Font, then register
// the members and the remaining types.
void LoadTextRenderingModule(VelmirImage* image)
{
    // Clearing first keeps class pointers of an earlier load from surviving into this one if a
    // later step has not yet replaced them.
    s_TextRenderingModuleClasses = TextRenderingModuleClasses{};
    TextRenderingModuleClasses& t = s_TextRenderingModuleClasses;
    t.image = image;
    // Must come before the core class table is used, because Font takes its parent from c.object
    // right away and the other steps take their field types from the same table.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    const CoreModuleClasses& c = GetCoreModuleClasses();
    // Created ahead of its members because TextGenerationSettings has a Font field, while the rest
    // of Font is filled in only by RegisterTextFont.
    t.font = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Font", .parent = c.object, .size = sizeof(Font)});
    RegisterTextRecords(t, c);
    RegisterTextSettings(t, c);
    RegisterTextFont(t, c);
    RegisterTextGenerator(t, c);
}
} // namespace

// The class table is still null after this call; it is filled when the assembly is opened and the
// loader runs.
void RegisterTextRenderingModuleAssembly()
{
    RegisterModuleAssemblyOnce(kTextRenderingModuleAssembly, &LoadTextRenderingModule);
}

// Returns a reference to the live table, not a copy, so a holder sees a later reload, whereas a
// class pointer copied out of it does not follow. The loader writes without a lock, so other
// threads must wait until loading has finished.
const TextRenderingModuleClasses& GetTextRenderingModuleClasses()
{
    return s_TextRenderingModuleClasses;
}
} // namespace KorvaEngine
