// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/SceneDescription.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <sstream>

namespace
{
// Strips spaces, tabs and carriage returns from both ends, so text with CRLF line ends parses like
// text with LF ones. Blank text gives an empty string, and the early return for it keeps npos from
// being used as a position in the arithmetic below.
std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The whole token must be one finite number: "1.5x" is refused because parsing stops at the x, and
// "inf" and "nan" because strtof accepts them but isfinite does not. `out` is written only on
// success.
bool ParseFloat(const std::string& token, float& out)
{
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would otherwise refuse a good number.
    errno = 0;
    const float value = std::strtof(token.c_str(), &end);
    // The empty token needs its own test: strtof stops at once on it, and the terminator found
    // there looks like a complete parse.
    if (token.empty() || *end != '\0' || errno != 0 || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Reads exactly `count` numbers from the rest of the statement.
bool ParseFloats(const std::string& rest, float* out, size_t count)
{
    std::istringstream stream(rest);
    std::string token;
    size_t read = 0;
    while (stream >> token)
    {
        // The count is tested before the element is addressed, so a surplus number never writes
        // past `out`. With a count of 3, "1 2 3 4" is refused at the fourth token and "1 2" at the
        // return below. The numbers read before a refusal stay in `out`.
        if (read == count || !ParseFloat(token, out[read]))
            return false;
        ++read;
    }
    return read == count;
}

// Checks only that the token is a whole decimal number that fits 32 signed bits; the value is not
// handed back, since fields keep their text. The parse is done in long long so that 2147483648 is
// seen as too large whatever the width of long.
bool ParseInt(const std::string& token)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    return !token.empty() && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

// "ref<CLASS>" or "ref<CLASS>[]": the class name; empty for any other type.
std::string ReferenceClass(const std::string& type)
{
    // rfind with position 0 is a "starts with" test. For "ref<Door>[]" the bracket closes at 8,
    // the rest is "[]" and the name is the 4 characters from index 4, "Door".
    if (type.rfind("ref<", 0) != 0)
        return std::string();
    const size_t close = type.find('>');
    // A bracket closing at index 4 means "ref<>", which names no class and so counts as no
    // reference type. ParseField then refuses it as an unknown type.
    if (close == std::string::npos || close == 4)
        return std::string();
    const std::string rest = type.substr(close + 1);
    if (!rest.empty() && rest != "[]")
        return std::string();
    return type.substr(4, close - 4);
}

// Relies on ReferenceClass having accepted the type, so "int[]" is not a reference array although
// it ends in brackets.
bool IsReferenceArray(const std::string& type)
{
    return !ReferenceClass(type).empty() && type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
}

// Object names separated by commas, each trimmed; empty names are refused.
bool SplitNames(const std::string& text, std::vector<std::string>& names)
{
    // Only commas separate, so a name may hold spaces: "Big Door, Lamp" gives "Big Door" and
    // "Lamp". Names are appended as they are read, so a refusal can leave some of them in `names`.
    // Blank text is refused as well, since it yields no name.
    std::string name;
    std::istringstream parts(text);
    while (std::getline(parts, name, ','))
    {
        name = Trim(name);
        if (name.empty())
            return false;
        names.push_back(name);
    }
    return !names.empty();
}

// "EVENT OBJECT, CLASS, METHOD[, ARGUMENT_TYPE VALUE]": one persistent listener of an event field, appended to the
// values of `field` (five per listener: object, class, method, argument type or "none", argument text).
bool ParseListener(const std::string& rest, SceneFieldDescription& field, std::string& reason)
{
    // For "onClick Door, Mover, Open, int 3" the event is "onClick" and the parts are "Door",
    // "Mover", "Open" and "int 3", stored as the values Door, Mover, Open, int, 3.
    const size_t split = rest.find_first_of(" \t");
    const std::string event = rest.substr(0, split);
    std::vector<std::string> parts;
    // The npos test must come first: substr throws when its start lies past the end. As commas
    // separate the parts, an argument text cannot hold one; it would make a fifth part.
    if (split == std::string::npos || !SplitNames(Trim(rest.substr(split)), parts) || parts.size() < 3 || parts.size() > 4)
    {
        reason = "listener needs an event field, then an object, a component class, a method and an optional argument, "
                 "separated by commas";
        return false;
    }
    std::string argumentType = "none";
    std::string argument;
    if (parts.size() == 4)
    {
        const size_t space = parts[3].find_first_of(" \t");
        argumentType = parts[3].substr(0, space);
        argument = space == std::string::npos ? std::string() : Trim(parts[3].substr(space));
        if (argumentType != "int" && argumentType != "float" && argumentType != "string" && argumentType != "bool")
        {
            reason = "the listener's argument '" + parts[3] + "' is not int, float, string or bool with its value";
            return false;
        }
    }
    field.name = event;
    field.type = kSceneListenerType;
    // ParseScriptStatement counts on the object being the first of the five values, because that
    // is the one it records for ResolveReferences.
    field.values.insert(field.values.end(), {parts[0], parts[1], parts[2], argumentType, argument});
    return true;
}

// "NAME TYPE VALUE...": the field, or the reason it is not one.
bool ParseField(const std::string& rest, SceneFieldDescription& field, std::string& reason)
{
    std::istringstream words(rest);
    if (!(words >> field.name >> field.type))
    {
        reason = "field needs a name, a type and its value";
        return false;
    }
    // A dot separates the steps of a path into nested fields, as the duplicate check in
    // ParseScriptStatement treats it. An empty step, as in ".a", "a." or "a..b", is therefore
    // refused.
    if (field.name.front() == '.' || field.name.back() == '.' || field.name.find("..") != std::string::npos)
    {
        reason = "the field name '" + field.name + "' is not valid";
        return false;
    }
    // The class references come first because their values are object names, which may hold spaces
    // and must not be split into words as numbers are.
    const std::string referenceClass = ReferenceClass(field.type);
    if (!referenceClass.empty())
    {
        // The search for the type starts behind the name, as the name may contain the same
        // letters. In "refDoor ref Handle" it starts at 7 and finds the type at 8, not at 0. This
        // needs `rest` to begin with the name, which the trimming in ParseSceneDescription
        // ensures.
        const size_t typeAt = rest.find(field.type, field.name.size());
        const std::string text = Trim(rest.substr(typeAt + field.type.size()));
        if (IsReferenceArray(field.type))
        {
            if (!SplitNames(text, field.values))
            {
                reason = "the field '" + field.name + "' needs object names separated by commas";
                return false;
            }
        }
        else if (text.empty())
        {
            reason = "the field '" + field.name + "' needs an object name";
            return false;
        }
        else
            field.values.push_back(text);
        return true;
    }
    if (field.type == "string" || field.type == "ref")
    {
        // The rest of the line: the text, or an object name (which may hold spaces).
        const size_t typeAt = rest.find(field.type, field.name.size());
        // Inner spaces are kept and outer ones trimmed. A string may be empty; a ref may not.
        field.values.push_back(Trim(rest.substr(typeAt + field.type.size())));
        if (field.type == "ref" && field.values.front().empty())
        {
            reason = "the field '" + field.name + "' needs an object name";
            return false;
        }
        return true;
    }
    std::string token;
    while (words >> token)
        field.values.push_back(token);
    // The array types may have no values at all, which describes an empty array. Reference arrays
    // differ: SplitNames refuses an empty list.
    const bool array = field.type == "int[]" || field.type == "float[]" || field.type == "bool[]" || field.type == "vector3[]";
    if (field.type != "int" && field.type != "float" && field.type != "bool" && field.type != "byte" && field.type != "vector3" &&
        !array)
    {
        reason = "the field type '" + field.type +
                 "' is not int, byte, float, bool, vector3, string, int[], float[], bool[], vector3[], ref, ref<CLASS> or "
                 "ref<CLASS>[]";
        return false;
    }
    // Reads as: a vector3 needs exactly three values; of the others, those that are not arrays
    // need exactly one.
    if (field.type == "vector3" ? field.values.size() != 3 : !array && field.values.size() != 1)
    {
        reason = field.type == "vector3" ? "the field '" + field.name + "' needs three numbers"
                                         : "the field '" + field.name + "' needs one value";
        return false;
    }
    // A vector3[] is kept flat, three values per element: six numbers are two elements, and seven
    // are refused.
    if (field.type == "vector3[]" && field.values.size() % 3 != 0)
    {
        reason = "the field '" + field.name + "' needs three numbers per element";
        return false;
    }
    for (const std::string& value : field.values)
    {
        float number = 0.0f;
        char* end = nullptr;
        // Parsed for every type but used only for byte. An overflow needs no errno test here, as
        // strtol then returns the limit of long, which the range from 0 to 255 refuses.
        const long byteValue = std::strtol(value.c_str(), &end, 10);
        const bool good =
            ((field.type == "bool" || field.type == "bool[]") && (value == "0" || value == "1")) ||
            ((field.type == "int" || field.type == "int[]") && ParseInt(value)) ||
            (field.type == "byte" && !value.empty() && *end == '\0' && byteValue >= 0 && byteValue <= 255) ||
            ((field.type == "float" || field.type == "float[]" || field.type == "vector3" || field.type == "vector3[]") &&
             ParseFloat(value, number));
        if (!good)
        {
            reason = "'" + value + "' is not a value of type " + field.type;
            return false;
        }
    }
    return true;
}

// A value of a ref field: where it is, so that a name of the object's prefab can be made whole at the end.
struct SceneFieldReference
{
    // Kept from the statement, because by the time the reference is resolved the parser's own line
    // number stands at the end of the text.
    int line;
    // Indices, not pointers: the vectors they lead through still grow while statements are read,
    // which can move their elements. They stay right because the parser only ever appends to these
    // vectors.
    size_t object, script, field, value;
};

// Sets the reason a statement is refused; returns false for the caller to return.
bool RefuseStatement(std::string& reason, const std::string& text)
{
    reason = text;
    return false;
}

// One description's parse: the objects so far, the names they take, and what the end checks (sprite drawings, ref
// fields) still need. Each statement step returns false with the reason when the statement is refused.
struct SceneDescriptionParser
{
    explicit SceneDescriptionParser(SceneDescription& description) : out(description) {}

    SceneDescription& out;
    // Every name a reference may use: objects (prefab ones as "PREFAB/OBJECT"), assets, and the
    // derived "<sprite> Texture" and "<object> tone". Objects and assets share this one set, so an
    // asset cannot take an object's name.
    std::set<std::string> names;
    // Filled by ParseScriptStatement and worked off by ResolveReferences after the last statement,
    // so a field may name an object that is described further down.
    std::vector<SceneFieldReference> references;
    std::vector<std::pair<int, size_t>> sprites; // line, index of a sprite asset
    std::string scope;                           // the prefab the objects are described in
    // Counts from 1 and prefixes every error. The end checks set it back to the line of the
    // statement they refuse before they return.
    int lineNumber = 0;

    bool ParseStatement(const std::string& keyword, const std::string& rest, std::string& reason);
    bool ParseObjectStart(const std::string& keyword, const std::string& rest, std::string& reason);
    bool ParseAssetStart(const std::string& rest, std::string& reason);
    bool ParseProperty(SceneObjectDescription& object, const std::string& rest, std::string& reason);
    bool ParseMaterialStatement(SceneObjectDescription& object, const std::string& keyword, const std::string& rest,
                                std::string& reason);
    bool ParseDrawing(SceneObjectDescription& object, const std::string& rest, std::string& reason);
    bool ParseObjectStatement(SceneObjectDescription& object, const std::string& keyword, const std::string& rest,
                              std::string& reason);
    bool ParseScriptStatement(SceneObjectDescription& object, const std::string& keyword, const std::string& rest,
                              std::string& reason);
    bool CheckSpriteDrawings(std::string& reason);
    std::string InPrefab(const SceneObjectDescription& object, const std::string& target) const;
    void QualifyPrefabProperties();
    bool ResolveReferences(std::string& reason);
};

// Picks the handler by keyword and by the kind of the last object, since every statement but a
// start applies to the object or asset begun most recently. The order matters: statements that can
// apply to assets are tried before the line that refuses everything else for an asset.
bool SceneDescriptionParser::ParseStatement(const std::string& keyword, const std::string& rest, std::string& reason)
{
    if (keyword == "object" || keyword == "prefab")
        return ParseObjectStart(keyword, rest, reason);
    if (keyword == "asset")
        return ParseAssetStart(rest, reason);
    if (out.objects.empty())
        return RefuseStatement(reason, "'" + keyword + "' before the first object");
    // Valid only during this statement: the next object or asset start appends to the vector and
    // may move this element.
    SceneObjectDescription& object = out.objects.back();
    if (keyword == "property")
        return ParseProperty(object, rest, reason);
    if (keyword == "colour" || keyword == "texture")
        return ParseMaterialStatement(object, keyword, rest, reason);
    if (keyword == "drawing")
        return ParseDrawing(object, rest, reason);
    // The clip and controller keywords are recognised only under an asset of the matching class;
    // elsewhere the same word falls through to the checks below.
    if (object.assetClass == "AnimationClip" && IsSceneClipStatement(keyword))
        return ParseSceneClipStatement(keyword, rest, object.clip, reason);
    if (object.assetClass == "AnimatorController" && IsSceneControllerStatement(keyword))
        return ParseSceneControllerStatement(keyword, rest, object.controller, reason);
    if (!object.assetClass.empty())
        return RefuseStatement(reason, "'" + keyword + "' does not apply to the asset '" + object.name + "'");
    if (keyword == "script" || keyword == "order" || keyword == "disabled" || keyword == "field" || keyword == "listener")
        return ParseScriptStatement(object, keyword, rest, reason);
    return ParseObjectStatement(object, keyword, rest, reason);
}

bool SceneDescriptionParser::ParseObjectStart(const std::string& keyword, const std::string& rest, std::string& reason)
{
    if (rest.empty())
        return RefuseStatement(reason, keyword + " needs a name");
    // Nothing clears the scope, so every object after a prefab line belongs to that prefab until
    // the next prefab line. Objects outside any prefab must come before the first one.
    if (keyword == "prefab")
        scope = rest;
    // Inside a prefab its objects are known by the prefab's name and their own.
    const std::string qualified = keyword == "object" && !scope.empty() ? scope + "/" + rest : rest;
    // The whole name is what must be unique, so two prefabs may each have a "Handle": they become
    // "Door/Handle" and "Gate/Handle".
    if (!names.insert(qualified).second)
        return RefuseStatement(reason, "the object '" + rest + "' is described twice");
    out.objects.emplace_back();
    out.objects.back().name = qualified;
    out.objects.back().prefab = scope;
    // objectName is set only where the name was made whole, and then holds the short name:
    // "Handle" for "Door/Handle". A prefab's root and objects outside prefabs leave it as it was.
    if (qualified != rest)
        out.objects.back().objectName = rest;
    return true;
}

bool SceneDescriptionParser::ParseAssetStart(const std::string& rest, std::string& reason)
{
    const size_t split = rest.find_first_of(" \t");
    const std::string className = rest.substr(0, split);
    const std::string assetName = split == std::string::npos ? std::string() : Trim(rest.substr(split));
    if (className.empty() || assetName.empty())
        return RefuseStatement(reason, "asset needs a class and a name");
    if (!names.insert(assetName).second)
        return RefuseStatement(reason, "the object '" + assetName + "' is described twice");
    // An asset gets no prefab even when it stands among a prefab's objects. Its name is not made
    // whole, and the objects after it still belong to the current prefab.
    out.objects.emplace_back();
    out.objects.back().name = assetName;
    out.objects.back().assetClass = className;
    // The drawing comes in a later statement, so its absence can be judged only at the end. The
    // line is kept for that message.
    if (className == "Sprite")
        sprites.emplace_back(lineNumber, out.objects.size() - 1);
    return true;
}

bool SceneDescriptionParser::ParseProperty(SceneObjectDescription& object, const std::string& rest, std::string& reason)
{
    if (object.assetClass.empty() && object.components.empty())
        return RefuseStatement(reason, "property before the object's first component");
    ScenePropertyDescription property;
    // A property belongs to the component named last before it: after two component lines the
    // index is 1. For an asset, which has no components, it is -1.
    property.component = object.assetClass.empty() ? static_cast<int>(object.components.size()) - 1 : -1;
    const size_t split = rest.find_first_of(" \t");
    property.name = rest.substr(0, split);
    property.text = split == std::string::npos ? std::string() : Trim(rest.substr(split));
    if (property.name.empty() || property.text.empty())
        return RefuseStatement(reason, "property needs a field name and its value");
    if (property.name.front() == '.' || property.name.back() == '.' || property.name.find("..") != std::string::npos)
        return RefuseStatement(reason, "the property name '" + property.name + "' is not valid");
    std::istringstream words(property.text);
    std::string word;
    while (words >> word)
        property.values.push_back(word);
    // The value is kept twice, as the whole text and split at white space. QualifyPrefabProperties
    // must change both together.
    object.properties.push_back(property);
    return true;
}

// colour and texture: a Material asset's property values.
bool SceneDescriptionParser::ParseMaterialStatement(SceneObjectDescription& object, const std::string& keyword,
                                                    const std::string& rest, std::string& reason)
{
    if (object.assetClass != "Material")
        return RefuseStatement(reason, keyword + " applies only to a Material asset");
    const size_t split = rest.find_first_of(" \t");
    if (keyword == "colour")
    {
        // The order of the tests guards the substr call, which would throw if there were no
        // separator and the split were npos.
        SceneColourDescription colour;
        colour.name = rest.substr(0, split);
        if (colour.name.empty() || split == std::string::npos || !ParseFloats(Trim(rest.substr(split)), colour.value, 4))
            return RefuseStatement(reason, "colour needs a property name and four numbers");
        object.colours.push_back(colour);
        return true;
    }
    SceneTextureDescription texture;
    texture.name = rest.substr(0, split);
    texture.asset = split == std::string::npos ? std::string() : Trim(rest.substr(split));
    if (texture.name.empty() || texture.asset.empty())
        return RefuseStatement(reason, "texture needs a property name and a texture asset");
    object.textures.push_back(texture);
    return true;
}

bool SceneDescriptionParser::ParseDrawing(SceneObjectDescription& object, const std::string& rest, std::string& reason)
{
    if (object.assetClass != "Sprite")
        return RefuseStatement(reason, "drawing applies only to a Sprite asset");
    // An empty shape is the sign of "no drawing yet", here and in CheckSpriteDrawings.
    if (!object.drawing.shape.empty())
        return RefuseStatement(reason, "the sprite '" + object.name + "' has a drawing already");
    std::istringstream words(rest);
    SceneDrawingDescription drawing;
    std::string seed;
    std::string colour;
    // The two words are taken first and getline then takes the rest as the colour: "circle 7 1 0 0
    // 1" would give the seed 7 and the colour "1 0 0 1". If the line ends early the colour stays
    // empty and ParseFloats refuses it.
    words >> drawing.shape >> seed;
    std::getline(words, colour);
    char* end = nullptr;
    const long seedValue = std::strtol(seed.c_str(), &end, 10);
    if (seed.empty() || *end != '\0' || seedValue < 0 || seedValue > 255 || !ParseFloats(Trim(colour), drawing.colour, 4) ||
        std::any_of(std::begin(drawing.colour), std::end(drawing.colour), [](float c) { return c < 0.0f || c > 1.0f; }))
        return RefuseStatement(reason, "drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1");
    if (!IsSpriteDrawingShape(drawing.shape))
        return RefuseStatement(reason, "the builder draws no shape '" + drawing.shape + "'");
    drawing.seed = static_cast<int>(seedValue);
    // Assigned only when the whole statement has passed, so a refused drawing never leaves a
    // half-filled one on the sprite.
    object.drawing = drawing;
    // Its texture is written under a name of its own.
    if (!names.insert(object.name + " Texture").second)
        return RefuseStatement(reason, "the object '" + object.name + " Texture' is described twice");
    return true;
}

// A game object's own statements: its tag, parent, transform, activity, layer, tone and components.
bool SceneDescriptionParser::ParseObjectStatement(SceneObjectDescription& object, const std::string& keyword,
                                                  const std::string& rest, std::string& reason)
{
    if (keyword == "tag")
    {
        const std::vector<std::string>& tags = GetGameTags();
        if (rest != "Untagged" && std::find(tags.begin(), tags.end(), rest) == tags.end())
            return RefuseStatement(reason, "the tag '" + rest + "' is not Untagged or one of the game's tags");
        // "Untagged" is stored as an empty tag.
        object.tag = rest == "Untagged" ? std::string() : rest;
    }
    else if (keyword == "parent")
    {
        // A name within the same prefab wins over the same name elsewhere. For "Door/Handle", the
        // parent "Door" is looked up as "Door/Door" first; if there is none, it means the prefab's
        // root "Door".
        const std::string parent = names.count(object.prefab + "/" + rest) != 0 ? object.prefab + "/" + rest : rest;
        // The statement applies to the last object, so every other object in the set was described
        // earlier. Parents thus always point backwards and cannot form a loop.
        if (rest.empty() || names.count(parent) == 0 || parent == object.name)
            return RefuseStatement(reason, "the parent '" + rest + "' is not an object described above");
        object.parent = parent;
    }
    else if (keyword == "position")
    {
        if (!ParseFloats(rest, object.position, 3))
            return RefuseStatement(reason, "position needs three numbers");
    }
    else if (keyword == "rotation")
    {
        if (!ParseFloats(rest, object.rotation, 4))
            return RefuseStatement(reason, "rotation needs four numbers");
    }
    else if (keyword == "scale")
    {
        if (!ParseFloats(rest, object.scale, 3))
            return RefuseStatement(reason, "scale needs three numbers");
    }
    else if (keyword == "active")
    {
        if (rest != "0" && rest != "1")
            return RefuseStatement(reason, "active needs 0 or 1");
        object.active = rest == "1";
    }
    else if (keyword == "layer")
    {
        char* end = nullptr;
        const long layer = std::strtol(rest.c_str(), &end, 10);
        // As with the byte fields, a number too large for long comes back as its limit and fails
        // the range, so errno is not read.
        if (rest.empty() || *end != '\0' || layer < 0 || layer > 31)
            return RefuseStatement(reason, "layer needs a whole number from 0 to 31");
        object.layer = static_cast<uint32_t>(layer);
    }
    else if (keyword == "tone")
    {
        float tone[2] = {0, 0};
        // Both values are read into a local array first, so the object keeps its former tone
        // unless both are in range. The bounds differ: a frequency of 11025 is refused, a length
        // of 10 is accepted.
        if (!ParseFloats(rest, tone, 2) || !(tone[0] > 0.0f && tone[0] < 11025.0f) || !(tone[1] > 0.0f && tone[1] <= 10.0f))
            return RefuseStatement(reason, "tone needs a frequency below 11025 Hz and a length of at most 10 seconds");
        object.toneFrequency = tone[0];
        object.toneSeconds = tone[1];
        // Its clip is "<object> tone" to the script fields that name it.
        names.insert(object.name + " tone");
    }
    else if (keyword == "component")
    {
        if (rest.empty() || rest.find_first_of(" \t") != std::string::npos)
            return RefuseStatement(reason, "component needs one class name");
        // The order of these lines counts, as properties refer to their component by its index in
        // this list. The same class may be listed more than once.
        object.components.push_back(rest);
    }
    else
        return RefuseStatement(reason, "unknown statement '" + keyword + "'");
    return true;
}

// A script and what follows it: its order, whether it starts disabled, its fields and its event listeners.
bool SceneDescriptionParser::ParseScriptStatement(SceneObjectDescription& object, const std::string& keyword,
                                                  const std::string& rest, std::string& reason)
{
    if (keyword == "script")
    {
        std::istringstream words(rest);
        SceneScriptDescription script;
        std::string extra;
        // Reading by words cannot yield an empty namespace, which is why "-" stands for none. The
        // last read must fail: a fourth word refuses the statement.
        if (!(words >> script.assembly >> script.nameSpace >> script.className) || (words >> extra))
            return RefuseStatement(reason, "script needs an assembly, a namespace (- for none) and a class name");
        if (script.nameSpace == "-")
            script.nameSpace.clear();
        object.scripts.push_back(script);
        return true;
    }
    if (object.scripts.empty())
        return RefuseStatement(reason, keyword == "disabled" ? "disabled stands alone after a script"
                                                             : keyword + " before the object's first script");
    if (keyword == "order")
    {
        char* end = nullptr;
        const long order = std::strtol(rest.c_str(), &end, 10);
        if (rest.empty() || *end != '\0' || order < -32000 || order > 32000)
            return RefuseStatement(reason, "order needs a whole number from -32000 to 32000");
        object.scripts.back().executionOrder = static_cast<int32_t>(order);
    }
    else if (keyword == "disabled")
    {
        if (!rest.empty())
            return RefuseStatement(reason, "disabled stands alone after a script");
        object.scripts.back().enabled = false;
    }
    else if (keyword == "field")
    {
        SceneFieldDescription field;
        if (!ParseField(rest, field, reason))
            return false;
        std::vector<SceneFieldDescription>& fields = object.scripts.back().fields;
        for (const SceneFieldDescription& other : fields)
            if (other.name == field.name || other.name.rfind(field.name + ".", 0) == 0 ||
                field.name.rfind(other.name + ".", 0) == 0)
                return RefuseStatement(reason, "the field '" + field.name + "' is given twice");
        // "builtin:NAME" names a built-in resource, which the writer resolves.
        if (field.type == "ref" || !ReferenceClass(field.type).empty())
            for (size_t value = 0; value < field.values.size(); ++value)
                if (field.values[value].rfind("builtin:", 0) != 0)
                    references.push_back({lineNumber, out.objects.size() - 1, object.scripts.size() - 1, fields.size(), value});
        fields.push_back(field);
    }
    else
    {
        SceneFieldDescription listener;
        if (!ParseListener(rest, listener, reason))
            return false;
        std::vector<SceneFieldDescription>& fields = object.scripts.back().fields;
        // Later listeners of the same event follow the earlier ones.
        auto same =
            std::find_if(fields.begin(), fields.end(), [&](const SceneFieldDescription& f) { return f.name == listener.name; });
        // insert returns an iterator to the new element, which stays valid when the vector has
        // moved; the one found before would not.
        if (same == fields.end())
            same = fields.insert(fields.end(), SceneFieldDescription{listener.name, listener.type, {}});
        else if (same->type != listener.type)
            return RefuseStatement(reason, "the field '" + listener.name + "' is given twice");
        // The listener's target object is the first of its values.
        references.push_back({lineNumber, out.objects.size() - 1, object.scripts.size() - 1,
                              static_cast<size_t>(same - fields.begin()), same->values.size()});
        same->values.insert(same->values.end(), listener.values.begin(), listener.values.end());
    }
    return true;
}

// Every sprite asset has its drawing; a refusal names the sprite's line.
bool SceneDescriptionParser::CheckSpriteDrawings(std::string& reason)
{
    for (const auto& [line, index] : sprites)
        if (out.objects[index].drawing.shape.empty())
        {
            lineNumber = line;
            return RefuseStatement(reason, "the sprite '" + out.objects[index].name + "' has no drawing line");
        }
    return true;
}

// Inside a prefab, a name of one of its objects names that object.
std::string SceneDescriptionParser::InPrefab(const SceneObjectDescription& object, const std::string& target) const
{
    // The prefab's own object hides one of the same name outside. With "Door/Handle" described,
    // "Handle" becomes "Door/Handle" for objects of the prefab Door and stays "Handle" for the
    // rest.
    return !object.prefab.empty() && names.count(object.prefab + "/" + target) != 0 ? object.prefab + "/" + target : target;
}

// The object names in a prefab object's property values are made whole.
void SceneDescriptionParser::QualifyPrefabProperties()
{
    // Must run after the last statement, because a property may name a prefab object described
    // below it. The match is by name alone, and a text without such a name is left exactly as
    // written.
    for (SceneObjectDescription& object : out.objects)
        for (ScenePropertyDescription& property : object.properties)
        {
            if (object.prefab.empty())
                continue;
            std::vector<std::string> parts;
            // Text that is not a list of names, such as one with an empty part between commas, is
            // kept unchanged and is not an error.
            if (!SplitNames(property.text, parts))
                continue;
            std::string text;
            bool changed = false;
            for (const std::string& part : parts)
            {
                const std::string target = InPrefab(object, part);
                changed = changed || target != part;
                // In the prefab Door, "Handle,Lamp" becomes "Door/Handle, Lamp" if only Handle is
                // an object of it. The list is written anew with a comma and a space between the
                // names.
                text += (text.empty() ? "" : ", ") + target;
            }
            if (!changed)
                continue;
            property.text = text;
            // The values follow the new text by the same split as in ParseProperty, so a comma
            // stays attached to the word before it.
            property.values.clear();
            std::istringstream words(text);
            std::string word;
            while (words >> word)
                property.values.push_back(word);
        }
}

// Every ref field and listener names an object of the scene (made whole inside a prefab); a refusal names the
// field's line.
bool SceneDescriptionParser::ResolveReferences(std::string& reason)
{
    for (const SceneFieldReference& reference : references)
    {
        const SceneObjectDescription& object = out.objects[reference.object];
        std::string& target =
            out.objects[reference.object].scripts[reference.script].fields[reference.field].values[reference.value];
        // The whole name is written back into the field, so the users of the description need not
        // know about prefab scopes. The lookup below then tests that name.
        target = InPrefab(object, target);
        if (names.count(target) == 0)
        {
            lineNumber = reference.line;
            return RefuseStatement(reason, "the object '" + target + "' of a ref field is not described in the scene");
        }
    }
    return true;
}
} // namespace

bool ParseSceneDescription(const std::string& name, const std::string& text, SceneDescription& out, std::string& error)
{
    // Cleared first, so nothing of an earlier description survives. On failure `out` keeps the
    // objects read up to the refused statement, and is not a usable description.
    out = SceneDescription();
    out.name = name;
    SceneDescriptionParser parser(out);
    // The line number is read when the lambda is called, not when it is made, so it is the one an
    // end check has just set.
    auto fail = [&](const std::string& reason)
    {
        error = name + ":" + std::to_string(parser.lineNumber) + ": " + reason;
        return false;
    };
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Counted before blank lines and comments are skipped, so the number in an error is that
        // of the line in the text.
        ++parser.lineNumber;
        const size_t comment = line.find('#');
        // The comment is cut before anything else is parsed, so a # also ends string values and
        // names; no value can contain one.
        if (comment != std::string::npos)
            line.erase(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        const size_t space = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space));
        std::string reason;
        if (!parser.ParseStatement(keyword, rest, reason))
            return fail(reason);
    }
    std::string reason;
    if (!parser.CheckSpriteDrawings(reason))
        return fail(reason);
    // The end checks need the complete set of names, so they follow the loop. The first refusal
    // ends the parse, and only one error is ever reported.
    parser.QualifyPrefabProperties();
    if (!parser.ResolveReferences(reason))
        return fail(reason);
    return true;
}

// Parses every scene and the resources description only to gather the assemblies their scripts
// name, each once, in the order of first appearance. A description that does not parse ends the
// run with its error, and `out` then holds only the assemblies found before it.
bool CollectGameScriptAssemblies(std::vector<std::string>& out, std::string& error)
{
    out.clear();
    std::vector<GameSceneSource> sources = GetGameScenes();
    // The resources description is appended to this local copy of the list, so one loop handles
    // both. Its name serves as the prefix of error messages.
    sources.push_back({"resources.assets", GetResourcesDescription()});
    for (const GameSceneSource& source : sources)
    {
        SceneDescription scene;
        if (!ParseSceneDescription(source.path, source.text, scene, error))
            return false;
        for (const SceneObjectDescription& object : scene.objects)
            for (const SceneScriptDescription& script : object.scripts)
                if (std::find(out.begin(), out.end(), script.assembly) == out.end())
                    out.push_back(script.assembly);
    }
    return true;
}
