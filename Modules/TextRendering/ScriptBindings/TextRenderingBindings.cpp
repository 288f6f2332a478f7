// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/ScriptBindings/TextRenderingBindings.h"

#include <algorithm>
#include <cstring>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator/TextGenerator.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"

using TextRendering::Font;

namespace
{
Font& TextBindingFont(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Font>(self);
}

ScriptingObjectPtr FontGetMaterial(ScriptingObjectPtr self)
{
    // The font refers to its material by instance ID, so the object is looked up on each call, and
    // an ID that no longer resolves gives script code null.
    Object* material = InstanceIDToObject(TextBindingFont(self).GetMaterialID());
    return material != nullptr ? GetOrCreateScriptingWrapper(material) : nullptr;
}

bool FontGetDynamic(ScriptingObjectPtr self)
{
    return TextBindingFont(self).GetConvertCase() == kFontConvertDynamic;
}

int32_t FontGetFontSize(ScriptingObjectPtr self)
{
    return TextBindingFont(self).GetFontSize();
}

bool FontHasCharacter(ScriptingObjectPtr self, char16_t c)
{
    // Only the low byte reaches the font, sign-extended.
    return TextBindingFont(self).HasCharacter(static_cast<int8_t>(c & 0xFF));
}

// Generators are plain native objects made by TextGeneratorCreate, so they are resolved
// differently from fonts, which are engine objects with a wrapper.
TextRendering::TextGenerator& TextBindingGenerator(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<TextRendering::TextGenerator>(self);
}

// Ownership passes to the script side as a raw pointer, which must come back through
// TextGeneratorDestroy exactly once. Both functions have to use the same memory label.
void* TextGeneratorCreate()
{
    return KORVA_NEW(TextRendering::TextGenerator, kMemFont)();
}

void TextGeneratorDestroy(void* generator)
{
    if (generator != nullptr)
        KORVA_DELETE(static_cast<TextRendering::TextGenerator*>(generator), kMemFont);
}

// Each component clamped to [0, 1], to 8 bits (times 255 plus 0.5, truncated), as the generator's colour.
float TextBindingColorChannel(float value)
{
    const float clamped = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; // NaN gives 0
    // Snaps the channel to one of 256 steps: 0.5 becomes 127.5 + 0.5 = 128, then 128 / 255, about
    // 0.502. Colours that round to the same step are equal to the generator.
    return static_cast<float>(static_cast<int>(clamped * 255.0f + 0.5f)) / 255.0f;
}

// Gathers the flat argument list into one settings record and runs the generator on it. The colour
// and error pointers are dereferenced without a test, so the caller must supply both. The order
// and types of the parameters have to match the managed declaration, since the binding table
// erases the signature.
bool TextGeneratorPopulate(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const ColorRGBAf* color,
                           int32_t fontSize, float scaleFactor, float lineSpacing, int32_t fontStyle, bool richText,
                           bool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize,
                           int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t textAnchor,
                           float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds,
                           bool alignByGeometry, uint32_t* errors)
{
    TextRendering::TextGenerator& generator = TextBindingGenerator(self);
    ScriptingStringArgument textArgument(text);
    TextRendering::TextGenerationSettings settings;
    settings.text = textArgument.ToCoreString();
    Object* fontObject = ScriptingGetObjectArgument(font);
    // An object of another type is treated like no font at all, which keeps the static cast from
    // reinterpreting an unrelated object.
    settings.font = fontObject != nullptr && fontObject->Is<Font>() ? static_cast<Font*>(fontObject) : nullptr;
    settings.color = ColorRGBAf(TextBindingColorChannel(color->r), TextBindingColorChannel(color->g),
                                TextBindingColorChannel(color->b), TextBindingColorChannel(color->a));
    // From here on the values are copied as they come, with no clamping or range checks, so the
    // generator receives whatever script code passed, including modes and sizes outside the usual
    // range.
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = fontStyle;
    settings.richText = richText;
    settings.bestFit = resizeTextForBestFit;
    settings.bestFitMinSize = resizeTextMinSize;
    settings.bestFitMaxSize = resizeTextMaxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = textAnchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.keepOverflowingLines = generateOutOfBounds;
    settings.alignByGeometry = alignByGeometry;
    *errors = 0;
    // The outcome travels by two routes: the error value is written through the pointer, while the
    // returned flag is the generator's own populated state read afterwards.
    generator.Populate(settings, errors);
    return generator.IsPopulated();
}

void TextGeneratorGetRectExtents(ScriptingObjectPtr self, Rectf* out)
{
    // The generator supplies only a width and a height; the origin of the rectangle is fixed at
    // zero.
    const TextRendering::TextGenerator& generator = TextBindingGenerator(self);
    *out = Rectf(0.0f, 0.0f, generator.GetRectExtentsWidth(), generator.GetRectExtentsHeight());
}

int32_t TextGeneratorGetCharacterCount(ScriptingObjectPtr self)
{
    return TextBindingGenerator(self).GetCharacterCount();
}

int32_t TextGeneratorGetLineCount(ScriptingObjectPtr self)
{
    return TextBindingGenerator(self).GetLineCount();
}

// Copies `count` records into a managed list: a backing array shorter than the count is replaced by one of
// exactly the count; slots past the count keep their contents; the size becomes the count.
template <typename T>
void TextBindingFillList(ScriptingObjectPtr listObject, const dynamic_array<T>& records, int32_t count, const char* nullMessage)
{
    // Relies on the raise not returning, since the code below uses the list straight away.
    if (listObject == nullptr)
        RaiseArgumentException("%s", nullMessage);
    VelmirList* list = static_cast<VelmirList*>(listObject);
    VelmirClass* elementClass = VelmirListElementClass(VelmirObjectGetClass(listObject));
    // Records are copied as raw bytes, so the managed element must be as large as T. Only the size
    // is compared: a change to the field order or types of either struct passes this test and
    // scrambles the data, so edit both together.
    if (elementClass == nullptr || VelmirClassValueSize(elementClass) != sizeof(T))
        RaiseArgumentException("%s", nullMessage);
    // Caps the count at the records that exist, so that the copy loop cannot read past the end of
    // the array.
    count = std::min<int32_t>(count, static_cast<int32_t>(records.size()));
    // For 100 records, a backing array of 64 is replaced by one of exactly 100, while one of 128
    // is kept and its last 28 slots stay as they were. Reusing a large enough array spares an
    // allocation on repeated calls.
    if (list->_items == nullptr || VelmirArrayGetLength(list->_items) < static_cast<uintptr_t>(count))
        list->_items = VelmirArrayNew(elementClass, static_cast<uintptr_t>(count));
    // A byte copy tells the garbage collector nothing, so T must not hold references to managed
    // objects.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(VelmirArrayAddressAt(list->_items, sizeof(T), static_cast<uintptr_t>(i)), &records[i], sizeof(T));
    // Set after the copy, so the list never reports records that are not in place yet. With a
    // count of 0 the list becomes empty but keeps its array.
    list->_size = count;
    // Marks the list as modified, as its own editing methods would, so that an enumerator
    // comparing versions can notice the change.
    ++list->_version;
}

void TextGeneratorGetVertices(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const TextRendering::TextGenerator& generator = TextBindingGenerator(self);
    // A generator that is not populated yields an empty list here, whatever vertex count it holds.
    // Characters and lines have no such test and go by their counts alone.
    TextBindingFillList(list, generator.GetVertices(), generator.IsPopulated() ? generator.GetVertexCount() : 0,
                        "The vertices list cannot be null");
}

void TextGeneratorGetCharacters(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const TextRendering::TextGenerator& generator = TextBindingGenerator(self);
    TextBindingFillList(list, generator.GetCharacters(), generator.GetCharacterCount(), "The characters list cannot be null");
}

void TextGeneratorGetLines(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    const TextRendering::TextGenerator& generator = TextBindingGenerator(self);
    TextBindingFillList(list, generator.GetLines(), generator.GetLineCount(), "The lines list cannot be null");
}

// Hands a rebuilt font to script code (KorvaEngine.Font::InvokeTextureRebuilt_Internal); a script exception is
// dropped, as the font code cannot act on it.
void TextBindingNotifyTextureRebuilt(Font& font)
{
    const TextRenderingScriptingClasses& classes = GetTextRenderingScriptingClasses();
    // Without the managed method there is nobody to tell, and the rebuild goes unreported.
    if (classes.fontInvokeTextureRebuiltInternal == nullptr)
        return;
    // The managed method receives the font as its argument, so a wrapper is created if the font
    // has none yet.
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&font);
    if (wrapper == nullptr)
        return;
    ScriptingCall call(classes.fontInvokeTextureRebuiltInternal);
    call.AddObject(wrapper);
    // Passing a local to the call captures the exception here; it is then discarded and does not
    // reach the font code that triggered the hook.
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

// Adjacent literals join into one name, so "Font" and "get_material" give
// "KorvaEngine.Font::get_material". The cast drops the function's type, so the compiler cannot
// tell when a function and its managed declaration disagree; check them by hand when changing
// either.
#define KORVA_TEXT_BINDING(klass, name, function)                                                                                \
    {                                                                                                                            \
        "KorvaEngine." klass "::" name, reinterpret_cast<const void*>(&function)                                                 \
    }
// The names must match the managed side letter for letter. In the two entries ending in _Injected,
// the native function takes its colour or rectangle through a pointer and not by value.
const ScriptingBinding kTextRenderingBindings[] = {
    KORVA_TEXT_BINDING("Font", "get_material", FontGetMaterial),
    KORVA_TEXT_BINDING("Font", "get_dynamic", FontGetDynamic),
    KORVA_TEXT_BINDING("Font", "get_fontSize", FontGetFontSize),
    KORVA_TEXT_BINDING("Font", "HasCharacter", FontHasCharacter),
    KORVA_TEXT_BINDING("TextGenerator", "Internal_Create", TextGeneratorCreate),
    KORVA_TEXT_BINDING("TextGenerator", "Internal_Destroy", TextGeneratorDestroy),
    KORVA_TEXT_BINDING("TextGenerator", "Populate_Internal_Injected", TextGeneratorPopulate),
    KORVA_TEXT_BINDING("TextGenerator", "get_rectExtents_Injected", TextGeneratorGetRectExtents),
    KORVA_TEXT_BINDING("TextGenerator", "get_characterCount", TextGeneratorGetCharacterCount),
    KORVA_TEXT_BINDING("TextGenerator", "get_lineCount", TextGeneratorGetLineCount),
    KORVA_TEXT_BINDING("TextGenerator", "GetVerticesInternal", TextGeneratorGetVertices),
    KORVA_TEXT_BINDING("TextGenerator", "GetCharactersInternal", TextGeneratorGetCharacters),
    KORVA_TEXT_BINDING("TextGenerator", "GetLinesInternal", TextGeneratorGetLines),
};
#undef KORVA_TEXT_BINDING
} // namespace

// Connects both directions: the table lets script code call into fonts and generators, and the
// hook lets a font with a rebuilt texture call back into script code. The hook keeps the font code
// free of any dependency on these bindings.
void RegisterTextRenderingBindings()
{
    RegisterBindings(kTextRenderingBindings);
    SetFontTextureRebuiltHook(&TextBindingNotifyTextureRebuilt);
}
