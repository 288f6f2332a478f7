// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/MetalPrograms.h"

#include <shaderc/shaderc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Metal/MetalRenderPipeline.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"

namespace
{
// One compiler for every shader the builder writes: releasing the last compiler makes the GLSL front end drop its
// tables of built-in symbols, which the next shader's compile would then parse again.
shaderc_compiler_t MetalSharedCompiler()
{
    // Turns one GLSL source holding both shader stages into a pair of Metal-device programs and
    // adds them to a serialized shader. WriteMetalPrograms preprocesses each stage, splits it into
    // top-level statements, gathers the uniforms of both into one constant buffer and then writes
    // the stages, vertex first, because the fragment inputs take their locations from the vertex
    // outputs. CheckMetalPrograms compiles the result to SPIR-V and compares the member offsets
    // with the recorded ones. AddMetalProgramBlock runs both for each program and stores two blob
    // entries, then adds matching variants to the passes. Errors travel up as text in `error` with
    // a false result.
    static const shaderc_compiler_t compiler = shaderc_compiler_initialize();
    return compiler;
}

// The vertex channel each attribute name feeds (the names the OpenGL ES device binds).
struct MetalAttributeName
{
    const char* name;
    uint32_t channel;
};
// The channel serves three times: as the input's location in the rewritten source, as its bit in
// the blob entry's channel mask and as the offset from the first attribute target. An input with a
// name outside this table is refused.
constexpr MetalAttributeName kMetalAttributeNames[] = {
    {"in_POSITION0", 0},  {"in_NORMAL0", 1},    {"in_TANGENT0", 2},      {"in_COLOR0", 3},         {"in_TEXCOORD0", 4},
    {"in_TEXCOORD1", 5},  {"in_TEXCOORD2", 6},  {"in_TEXCOORD3", 7},     {"in_TEXCOORD4", 8},      {"in_TEXCOORD5", 9},
    {"in_TEXCOORD6", 10}, {"in_TEXCOORD7", 11}, {"in_BLENDWEIGHT0", 12}, {"in_BLENDINDICES0", 13},
};

// Value types the constant buffer holds: {GLSL type, data type, columns, matrix}.
struct MetalValueType
{
    const char* glsl;
    uint32_t dataType;
    uint32_t columns;
    bool matrix;
};
// A uniform of another type, such as uint or mat3, is refused by MetalAddConstants.
// MetalConstantBlock searches the table backwards, from data type, columns and matrix flag to the
// GLSL name, so no two rows may agree in those three.
constexpr MetalValueType kMetalValueTypes[] = {
    {"float", 0, 1, false}, {"vec2", 0, 2, false},  {"vec3", 0, 3, false},  {"vec4", 0, 4, false}, {"int", 1, 1, false},
    {"ivec2", 1, 2, false}, {"ivec3", 1, 3, false}, {"ivec4", 1, 4, false}, {"mat4", 0, 4, true},
};

// Sampler types: {GLSL ES type, texture type of the separate image, sampler type, engine texture dimension}. A
// shadow sampler compares depths: the device binds it a comparison sampler for the textures that ask for one.
struct MetalSamplerType
{
    const char* glsl;
    const char* texture;
    const char* sampler;
    uint32_t dimension;
};
constexpr MetalSamplerType kMetalSamplerTypes[] = {{"sampler2D", "texture2D", "sampler", 2},
                                                   {"sampler3D", "texture3D", "sampler", 3},
                                                   {"samplerCube", "textureCube", "sampler", 4},
                                                   {"sampler2DArray", "texture2DArray", "sampler", 5},
                                                   {"sampler2DShadow", "texture2D", "samplerShadow", 2}};

// Also keeps the binding ranges apart: separate images take bindings 0 to 15 and their samplers 32
// to 47 of the same set.
constexpr uint32_t kMetalMaxSamplerSlots = 16;

struct MetalDeclaration
{
    std::vector<std::string> qualifiers; // storage, interpolation and precision words, in order
    std::string type;
    std::string name;
    // 0 means no array, which is kept distinct from an array of one element.
    uint32_t arraySize = 0;
    bool isUniform = false;
    bool isIn = false;
    bool isOut = false;
};

// A top-level statement of the preprocessed text and, for uniform and stage in/out declarations, what it declares.
struct MetalStatement
{
    std::string text;
    // `parsed` counts only when this is true. Other statements, such as functions, directives and
    // anything with a layout prefix, are carried as text.
    bool declaration = false;
    MetalDeclaration parsed;
};

struct MetalStageText
{
    // In source order, which the writer keeps, as GLSL requires names to be declared before use.
    std::vector<MetalStatement> statements;
};

bool MetalIsIdentifierChar(char c)
{
    // The cast matters: std::isalnum is undefined for a negative char, which a byte above 127 can
    // be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Identifiers, numbers and single punctuation characters.
std::vector<std::string> MetalTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();)
    {
        if (std::isspace(static_cast<unsigned char>(text[i])) != 0)
        {
            ++i;
            continue;
        }
        // A token has at least one character, so the loop always advances. A number with a point
        // falls into three tokens: "1.0" gives "1", "." and "0".
        size_t end = i + 1;
        if (MetalIsIdentifierChar(text[i]))
            while (end < text.size() && MetalIsIdentifierChar(text[end]))
                ++end;
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

// Replaces whole identifiers `from` by `to`.
std::string MetalReplaceIdentifier(const std::string& text, const std::string& from, const std::string& to)
{
    std::string out;
    size_t position = 0;
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, found + from.size()))
    {
        const bool startsWord = found == 0 || !MetalIsIdentifierChar(text[found - 1]);
        const bool endsWord = found + from.size() >= text.size() || !MetalIsIdentifierChar(text[found + from.size()]);
        // A match inside a longer word is passed over without moving `position`, so its text is
        // copied along with the next piece. Replacing `a_Pos` leaves `a_Pos2` as it is.
        if (!startsWord || !endsWord)
            continue;
        out += text.substr(position, found - position) + to;
        position = found + from.size();
    }
    return out + text.substr(position);
}

bool MetalPreprocess(shaderc_compiler_t compiler, const std::string& glsl, const char* stageMacro, shaderc_shader_kind kind,
                     std::string& out, std::string& error)
{
    // The ES version line is blanked (line numbers kept): the text is preprocessed as desktop GLSL 4.50, the
    // language it is compiled in.
    std::string text = glsl;
    // Only a directive at the very start of a line is recognised. Its characters are erased but
    // its newline stays, so line numbers in error messages still match the source.
    for (size_t line = 0; line < text.size();)
    {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(line, 8, "#version") == 0)
        {
            text.erase(line, end - line);
            end = line;
        }
        line = end + 1;
    }
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_forced_version_profile(options, 450, shaderc_profile_core);
    // The stage macro, VERTEX or FRAGMENT, selects that stage's part of the shared source; it is
    // also the name under which messages report the text.
    shaderc_compile_options_add_macro_definition(options, stageMacro, std::strlen(stageMacro), "1", 1);
    // The Metal device's depth is reversed (near 1, far 0) and its window origin is the top left, render textures
    // being drawn with a flipped projection: programs that depend on either test for it.
    shaderc_compile_options_add_macro_definition(options, "KORVA_REVERSED_Z", 16, "1", 1);
    shaderc_compile_options_add_macro_definition(options, "KORVA_UV_STARTS_AT_TOP", 22, "1", 1);
    shaderc_compilation_result_t result =
        shaderc_compile_into_preprocessed_text(compiler, text.c_str(), text.size(), kind, stageMacro, "main", options);
    const bool ok = shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
    // The bytes belong to the result object, so the text or the message is copied out before the
    // release below. Both releases run on success and failure.
    if (ok)
        out.assign(shaderc_result_get_bytes(result), shaderc_result_get_length(result));
    else
        error = std::string("preprocessing the ") + stageMacro + " stage failed: " + shaderc_result_get_error_message(result);
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    return ok;
}

// Parses a statement without parentheses or braces as a declaration; false when it is none of the kinds rewritten
// (it is then kept as it is).
bool MetalParseDeclaration(const std::string& text, MetalDeclaration& out, std::string& error)
{
    static const char* const kQualifierWords[] = {"uniform",       "in",    "out",     "flat", "smooth",   "centroid",
                                                  "noperspective", "highp", "mediump", "lowp", "invariant"};
    // Works on tokens: leading qualifier words first, then a type, one name, an optional [size]
    // and the final semicolon. `uniform highp vec4 a[4];` gives the qualifiers uniform and highp,
    // type vec4, name a and array size 4.
    const std::vector<std::string> tokens = MetalTokens(text);
    size_t at = 0;
    for (; at < tokens.size(); ++at)
    {
        bool qualifier = false;
        for (const char* word : kQualifierWords)
            qualifier = qualifier || tokens[at] == word;
        if (!qualifier)
            break;
        out.qualifiers.push_back(tokens[at]);
        out.isUniform = out.isUniform || tokens[at] == "uniform";
        out.isIn = out.isIn || tokens[at] == "in";
        out.isOut = out.isOut || tokens[at] == "out";
    }
    // False with `error` untouched means "not a declaration to rewrite", for example a global
    // constant or a precision statement. False with `error` set means a declaration that cannot be
    // handled; the caller tells the two apart by the text.
    if (!out.isUniform && !out.isIn && !out.isOut)
        return false;
    if (at + 2 >= tokens.size() || !MetalIsIdentifierChar(tokens[at][0]) || !MetalIsIdentifierChar(tokens[at + 1][0]))
    {
        error = "cannot read the declaration '" + text + "'";
        return false;
    }
    out.type = tokens[at];
    out.name = tokens[at + 1];
    at += 2;
    if (at + 3 < tokens.size() && tokens[at] == "[" && tokens[at + 2] == "]")
    {
        out.arraySize = static_cast<uint32_t>(std::strtoul(tokens[at + 1].c_str(), nullptr, 10));
        at += 3;
    }
    // Anything left before the semicolon, such as a second name or an initialiser, ends here,
    // because the rewriter gives one location or one buffer offset per statement.
    if (at + 1 != tokens.size() || tokens[at] != ";")
    {
        error = "the declaration '" + text + "' declares more than one plain name";
        return false;
    }
    return true;
}

// Splits the preprocessed text into top-level statements: directives, declarations ending in ';' and function
// definitions ending in their closing brace.
bool MetalSplitStatements(const std::string& text, MetalStageText& out, std::string& error)
{
    std::string current;
    int depth = 0;
    const auto finish = [&]() -> bool
    {
        MetalStatement statement;
        statement.text = current;
        current.clear();
        // A statement with a parenthesis or brace is never parsed as a declaration, so an input or
        // output that already has a layout(...) prefix passes through with the location it states.
        const bool simple = statement.text.find_first_of("({") == std::string::npos;
        if (simple)
        {
            // Cleared first because a false result from the parser is a failure only if it also
            // leaves a message.
            error.clear();
            statement.declaration = MetalParseDeclaration(statement.text, statement.parsed, error);
            if (!error.empty())
                return false;
        }
        out.statements.push_back(std::move(statement));
        return true;
    };
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A directive counts only at top level with nothing but blanks before it, and it ends at
        // its newline instead of a semicolon. Inside braces a # stays part of the body.
        if (depth == 0 && c == '#' && current.find_first_not_of(" \t\r\n") == std::string::npos)
        {
            const size_t end = text.find('\n', i);
            MetalStatement directive;
            directive.text = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            out.statements.push_back(std::move(directive));
            current.clear();
            if (end == std::string::npos)
                break;
            i = end;
            continue;
        }
        current += c;
        // A closing brace at depth 0 ends a statement, so the semicolon after a struct or a block
        // becomes a statement of its own. MetalWriteStorageBlock counts on that.
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0 && !finish())
            return false;
        else if (c == ';' && depth == 0 && !finish())
            return false;
    }
    return true;
}

const MetalValueType* MetalFindValueType(const std::string& type)
{
    for (const MetalValueType& candidate : kMetalValueTypes)
        if (type == candidate.glsl)
            return &candidate;
    return nullptr;
}

const MetalSamplerType* MetalFindSamplerType(const std::string& type)
{
    for (const MetalSamplerType& candidate : kMetalSamplerTypes)
        if (type == candidate.glsl)
            return &candidate;
    return nullptr;
}

// Adds the uniforms of `stage` that are not yet members to the constant buffer, laid out as the device writes
// them: matrices 64 bytes, vectors of three or four components 16, two 8, scalars 4, each aligned to its size
// (16 at most).
bool MetalAddConstants(const MetalStageText& stage, MetalProgramPair& pair, std::string& error)
{
    // Called for the vertex stage and then the fragment stage with the same pair, so the buffer
    // holds the union of their uniforms in order of first appearance. Samplers are left to
    // MetalWriteStage.
    for (const MetalStatement& statement : stage.statements)
    {
        if (!statement.declaration || !statement.parsed.isUniform || MetalFindSamplerType(statement.parsed.type) != nullptr)
            continue;
        const MetalDeclaration& declaration = statement.parsed;
        const MetalValueType* type = MetalFindValueType(declaration.type);
        if (type == nullptr)
        {
            error = "the uniform '" + declaration.name + "' has the type '" + declaration.type +
                    "', which the constant buffer does not hold";
            return false;
        }
        // In scalar layout such elements would lie 12 bytes apart, while a three-component vector
        // takes 16 bytes here; a single vector has no stride and is accepted.
        if (type->columns == 3 && !type->matrix && declaration.arraySize != 0)
        {
            error = "the uniform array '" + declaration.name + "' of three-component vectors has no common element stride";
            return false;
        }
        bool known = false;
        for (const MetalProgramConstant& constant : pair.constants)
        {
            if (constant.name != declaration.name)
                continue;
            known = true;
            // A uniform declared again must agree in type and array size, as both stages read the
            // same bytes. Precision is not compared, since the block declares its members highp.
            if (constant.columns != type->columns || constant.matrix != type->matrix || constant.dataType != type->dataType ||
                constant.arraySize != declaration.arraySize)
            {
                error = "the uniform '" + declaration.name + "' has different types in the two stages";
                return false;
            }
        }
        if (known)
            continue;
        // Worked for float, vec3, vec2 in that order: the float lies at 0 and ends at 4, the vec3
        // is aligned up to 16 and ends at 32, the vec2 lies at 32 and ends at 40. A mat4 takes 64
        // bytes but aligns to 16.
        const uint32_t elementSize = type->matrix ? 64 : type->columns >= 3 ? 16 : type->columns * 4;
        const uint32_t alignment = elementSize > 16 ? 16 : elementSize;
        MetalProgramConstant constant;
        constant.name = declaration.name;
        constant.dataType = type->dataType;
        constant.rows = type->matrix ? 4 : 1;
        constant.columns = type->columns;
        constant.matrix = type->matrix;
        constant.arraySize = declaration.arraySize;
        constant.offset = (pair.constantBufferSize + alignment - 1) / alignment * alignment;
        pair.constantBufferSize = constant.offset + elementSize * (declaration.arraySize == 0 ? 1 : declaration.arraySize);
        pair.constants.push_back(constant);
    }
    return true;
}

std::string MetalConstantBlock(const MetalProgramPair& pair, int set)
{
    // A pair without constants gets no block, which also leaves buffer index 0 free for a storage
    // buffer.
    if (pair.constants.empty())
        return std::string();
    // A uniform block at buffer index 0: the layer's uniform-block binding for the index.
    std::string block = "layout(set = " + std::to_string(set) +
                        ", binding = " + std::to_string(metal::kFirstUniformBufferBinding) + ", scalar) uniform " +
                        kMetalConstantBufferName + " {\n";
    for (const MetalProgramConstant& constant : pair.constants)
    {
        // A match exists for constants that came through MetalAddConstants, as it took their
        // values from the same table.
        const MetalValueType* type = nullptr;
        for (const MetalValueType& candidate : kMetalValueTypes)
            if (candidate.dataType == constant.dataType && candidate.columns == constant.columns &&
                candidate.matrix == constant.matrix)
                type = &candidate;
        // Offsets are written out so that the compiler does not choose its own. The scalar layout
        // lets a float array keep its stride of 4 bytes, where std140 would spread the elements 16
        // bytes apart.
        block += "  layout(offset = " + std::to_string(constant.offset) + ") highp " + type->glsl + " " + constant.name;
        if (constant.arraySize != 0)
            block += "[" + std::to_string(constant.arraySize) + "]";
        block += ";\n";
    }
    return block + "};\n";
}

// A stage in/out declaration with its location in front.
std::string MetalLocated(const MetalDeclaration& declaration, uint32_t location)
{
    std::string text = "layout(location = " + std::to_string(location) + ")";
    for (const std::string& qualifier : declaration.qualifiers)
        text += " " + qualifier;
    text += " " + declaration.type + " " + declaration.name;
    if (declaration.arraySize != 0)
        text += "[" + std::to_string(declaration.arraySize) + "]";
    return text + ";";
}

uint32_t MetalLocationCount(const MetalDeclaration& declaration)
{
    // A matrix takes one location per column and an array repeats that per element. After an
    // output `mat3 a` at location 0 the next output gets location 3.
    const uint32_t perElement = declaration.type == "mat4"   ? 4
                                : declaration.type == "mat3" ? 3
                                : declaration.type == "mat2" ? 2
                                                             : 1;
    return perElement * (declaration.arraySize == 0 ? 1 : declaration.arraySize);
}

// The words of a statement's "layout(...)" prefix as name -> value ("" for a word alone) and the text after it;
// false when the statement has no such prefix.
bool MetalReadLayout(const std::string& text, std::map<std::string, std::string>& words, std::string& rest)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || text.compare(start, 6, "layout") != 0)
        return false;
    const size_t open = text.find('(', start);
    const size_t close = open == std::string::npos ? std::string::npos : text.find(')', open);
    // Covers both a missing opening and a missing closing parenthesis. The words end at the first
    // closing one, so a nested parenthesis inside the layout is not supported.
    if (close == std::string::npos)
        return false;
    // `std430, binding = 3` gives the entries std430 -> "" and binding -> "3".
    const std::vector<std::string> tokens = MetalTokens(text.substr(open + 1, close - open - 1));
    for (size_t at = 0; at < tokens.size(); ++at)
    {
        if (tokens[at] == ",")
            continue;
        if (at + 2 < tokens.size() && tokens[at + 1] == "=")
        {
            words[tokens[at]] = tokens[at + 2];
            at += 2;
        }
        else
            words[tokens[at]] = "";
    }
    rest = text.substr(close + 1);
    return true;
}

uint32_t MetalLayoutIndex(const std::map<std::string, std::string>& words, const char* word)
{
    const auto found = words.find(word);
    // A word that is absent reads as 0, so a buffer without a binding is taken as index 0 and a
    // counter without an offset as offset 0.
    return found == words.end() ? 0u : static_cast<uint32_t>(std::strtoul(found->second.c_str(), nullptr, 10));
}

// Whether `text` declares an atomic counter ("layout(binding = n, offset = o) uniform atomic_uint NAME;").
bool MetalReadCounter(const std::string& text, std::string& name, uint32_t& index, uint32_t& offset)
{
    std::map<std::string, std::string> words;
    std::string rest;
    if (!MetalReadLayout(text, words, rest))
        return false;
    const std::vector<std::string> tokens = MetalTokens(rest);
    // Exactly these four tokens are accepted; a counter array or one with a precision word is not
    // recognised as a counter.
    if (tokens.size() != 4 || tokens[0] != "uniform" || tokens[1] != "atomic_uint" || tokens[3] != ";")
        return false;
    name = tokens[2];
    index = MetalLayoutIndex(words, "binding");
    offset = MetalLayoutIndex(words, "offset");
    return true;
}

// A stage's atomic counters: name -> buffer index.
bool MetalFindCounters(const MetalStageText& text, std::map<std::string, uint32_t>& counters, std::string& error)
{
    for (const MetalStatement& statement : text.statements)
    {
        std::string name;
        uint32_t index = 0;
        uint32_t offset = 0;
        if (!MetalReadCounter(statement.text, name, index, offset))
            continue;
        // Each buffer has a single hidden counter word as its first member, so there is no place
        // for a counter at another offset.
        if (offset != 0)
        {
            error = "the atomic counter '" + name + "' is not at offset 0 of its buffer";
            return false;
        }
        counters[name] = index;
    }
    return true;
}

std::string MetalCounterName(uint32_t index)
{
    // The name carries the index because members of a block without an instance name are visible
    // globally in GLSL; two blocks with the same member name would clash.
    return "korva_Counter" + std::to_string(index);
}

// Rewrites a storage buffer block ("layout(std430, binding = n) [readonly|writeonly] buffer NAME { T items[]; }")
// for buffer index n of `stage`: scalar layout with the hidden counter as its first member. Only one array of a
// type whose array stride is the same in both layouts is carried over, so the data lies where the engine put it.
// `written` is false when the statement is no storage buffer.
bool MetalWriteStorageBlock(const std::string& text, int stage, const std::map<std::string, uint32_t>& counters,
                            const MetalProgramPair& pair, MetalProgramStage& out, std::string& block, bool& written,
                            std::string& error)
{
    written = false;
    std::map<std::string, std::string> words;
    std::string rest;
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    // Functions, uniform blocks and other statements return true with `written` false, which tells
    // the caller to copy the text unchanged. False is reserved for a storage buffer that cannot be
    // carried over.
    if (!MetalReadLayout(text, words, rest) || open == std::string::npos || close == std::string::npos || close < open)
        return true;
    const size_t restStart = text.size() - rest.size();
    if (open < restStart)
        return true;
    const std::vector<std::string> head = MetalTokens(text.substr(restStart, open - restStart));
    size_t at = 0;
    std::vector<std::string> qualifiers;
    for (; at < head.size() && head[at] != "buffer"; ++at)
        qualifiers.push_back(head[at]);
    // `buffer` must be followed by exactly one word, the block's name. If the word is missing
    // altogether, `at` equals the size and the test fails as well.
    if (at + 2 != head.size())
        return true; // a uniform block or something else: kept as it is
    written = true;
    const std::string name = head[at + 1];
    const uint32_t index = MetalLayoutIndex(words, "binding");
    if (index == 0 && !pair.constants.empty())
    {
        error = "the storage buffer '" + name + "' takes buffer index 0, the constant buffer's";
        return false;
    }
    static const char* const kArrayTypes[] = {"float", "int", "uint", "vec2", "vec4", "ivec2", "ivec4", "uvec2", "uvec4", "mat4"};
    std::vector<std::string> member = MetalTokens(text.substr(open + 1, close - open - 1));
    if (!member.empty() && (member[0] == "highp" || member[0] == "mediump" || member[0] == "lowp"))
        member.erase(member.begin());
    // `float items[];` has the five tokens float, items, [, ] and ;, the shortest form accepted.
    // The size test comes first so that the indexing here and below stays within the vector.
    bool array = member.size() >= 5 && member[member.size() - 1] == ";" && member[member.size() - 2] == "]";
    bool typed = false;
    for (const char* type : kArrayTypes)
        typed = typed || (!member.empty() && member[0] == type);
    // A single semicolon means a single member. Three-component vectors are absent from the types
    // because their stride is 16 bytes in std430 and 12 in scalar layout.
    array = array && typed && std::count(member.begin(), member.end(), ";") == 1 && member[2] == "[";
    if (!array)
    {
        error = "the storage buffer '" + name +
                "' holds other than one array of scalars, two- or four-component vectors or 4 x 4 matrices";
        return false;
    }
    // True when an atomic counter of this stage names the same binding; it is then stored in this
    // block's first word.
    bool counted = false;
    for (const auto& [counter, counterIndex] : counters)
        counted = counted || counterIndex == index;
    block = "layout(set = " + std::to_string(stage) + ", binding = " + std::to_string(index) + ", scalar)";
    for (const std::string& qualifier : qualifiers)
        if (!counted || (qualifier != "readonly" && qualifier != "writeonly")) // the counter is written atomically
            block += " " + qualifier;
    // The counter word is written even for a buffer without a counter, so the array begins at the
    // same place in both cases: byte 4, since scalar layout aligns a vec4 to 4 bytes where std430
    // would start it at 16.
    block += " buffer " + name + " {\n  uint " + MetalCounterName(index) + ";\n  highp";
    // A space goes before the first token and before words, none before punctuation, which turns
    // the tokens back into ` float items[];`.
    for (size_t i = 0; i < member.size(); ++i)
        block += (i == 0 || MetalIsIdentifierChar(member[i][0]) ? " " : "") + member[i];
    // No semicolon is added: the source's own one, or an instance name and semicolon, follows as
    // the next statement.
    block += "\n}";
    out.buffers.push_back({name, index, counted});
    return true;
}

// Rewrites the uses of each atomic counter into atomic operations on its buffer's first member; a counter used in
// another way is refused.
bool MetalRewriteCounters(std::string& body, const std::map<std::string, uint32_t>& counters, std::string& error)
{
    for (const auto& [counter, index] : counters)
    {
        const std::string& name = counter;
        const std::string member = MetalCounterName(index);
        const auto call = [&name](const char* function)
        { return std::regex(std::string(function) + "\\s*\\(\\s*" + name + "\\s*\\)"); };
        // atomicAdd returns the value before the addition, which is also what
        // atomicCounterIncrement returns, so no correction is needed.
        body = std::regex_replace(body, call("atomicCounterIncrement"), "atomicAdd(" + member + ", 1u)");
        // Adding 0xFFFFFFFF subtracts 1 in unsigned arithmetic. atomicCounterDecrement returns the
        // new value while atomicAdd returns the old one, hence the extra - 1: a counter at 5 is
        // stored as 4 and the expression gives 4.
        body = std::regex_replace(body, call("atomicCounterDecrement"), "(atomicAdd(" + member + ", 0xFFFFFFFFu) - 1u)");
        // A plain read becomes an addition of 0. The pattern needs a parenthesis right after the
        // name, so it cannot match the two longer function names.
        body = std::regex_replace(body, call("atomicCounter"), "atomicAdd(" + member + ", 0u)");
        // Removing the name must change nothing by now. The counter's declaration was left out of
        // the body, so any remaining use, such as passing it to a function, has no translation.
        if (MetalReplaceIdentifier(body, name, "") != body)
        {
            error = "the atomic counter '" + name +
                    "' is used other than by atomicCounter, atomicCounterIncrement or atomicCounterDecrement";
            return false;
        }
    }
    return true;
}

// Writes one stage's section. `varyings` maps the vertex stage's outputs to their locations: the vertex stage
// fills it, the fragment stage reads its inputs from it.
bool MetalWriteStage(const MetalStageText& text, bool vertex, const MetalProgramPair& pair,
                     std::map<std::string, uint32_t>& varyings, MetalProgramStage& out, std::string& error)
{
    const int stage = vertex ? 0 : 1;
    std::string head = std::string("#pragma korva_function ") + (vertex ? "vertex " : "fragment ") +
                       (vertex ? kMetalVertexEntryName : kMetalFragmentEntryName) + "\n" + MetalConstantBlock(pair, stage);
    std::string body;
    uint32_t nextLocation = 0;
    std::map<std::string, uint32_t> counters;
    // Counters are collected before any statement is written, because a storage block must know
    // whether it is counted and a counter may be declared after it.
    if (!MetalFindCounters(text, counters, error))
        return false;
    for (const MetalStatement& statement : text.statements)
    {
        if (statement.text.compare(0, 8, "#version") == 0)
            continue;
        if (!statement.declaration)
        {
            std::string block;
            bool storage = false;
            if (!MetalWriteStorageBlock(statement.text, stage, counters, pair, out, block, storage, error))
                return false;
            std::string counterName;
            uint32_t counterIndex = 0;
            uint32_t counterOffset = 0;
            if (!MetalReadCounter(statement.text, counterName, counterIndex, counterOffset)) // counters become members
                body += (storage ? block : statement.text) + "\n";
            continue;
        }
        const MetalDeclaration& declaration = statement.parsed;
        if (declaration.isUniform)
        {
            const MetalSamplerType* sampler = MetalFindSamplerType(declaration.type);
            // Plain uniforms vanish from the text here; they are members of the block in the head,
            // where the body still reaches them by their bare names.
            if (sampler == nullptr)
                continue; // a constant-buffer member
            // Slots count up in order of declaration within the stage and restart at 0 in the
            // other one.
            const uint32_t slot = static_cast<uint32_t>(out.textures.size());
            if (slot >= kMetalMaxSamplerSlots || declaration.arraySize != 0)
            {
                error = "the sampler '" + declaration.name + "' needs more than the 16 sampler slots of a stage, or is an array";
                return false;
            }
            out.textures.push_back({declaration.name, slot, sampler->dimension});
            // The sets follow the stage: 3 for vertex textures, 4 for fragment ones. The second
            // sampler of a fragment stage gets set 4, binding 1 for its image and binding 33 for
            // its sampler.
            const std::string set = std::to_string(3 + stage);
            head += "layout(set = " + set + ", binding = " + std::to_string(slot) + ") uniform highp " + sampler->texture + " " +
                    declaration.name + "_korvaTexture;\n";
            head += "layout(set = " + set + ", binding = " + std::to_string(32 + slot) + ") uniform " + sampler->sampler + " " +
                    declaration.name + "_korvaSampler;\n";
            // The macro rebuilds the combined sampler wherever the body names it, so calls need no
            // rewriting: with a sampler2D named T, `texture(T, uv)` becomes
            // `texture(sampler2D(T_korvaTexture, T_korvaSampler), uv)`.
            head += "#define " + declaration.name + " " + declaration.type + "(" + declaration.name + "_korvaTexture, " +
                    declaration.name + "_korvaSampler)\n";
            continue;
        }
        uint32_t location = 0;
        if (vertex && declaration.isIn)
        {
            bool found = false;
            for (const MetalAttributeName& attribute : kMetalAttributeNames)
                if (declaration.name == attribute.name)
                {
                    location = attribute.channel;
                    found = true;
                }
            // Without a channel there is no vertex stream to feed the input, so an unknown name is
            // an error and not a default location.
            if (!found)
            {
                error = "the vertex input '" + declaration.name + "' names no vertex channel";
                return false;
            }
            out.inputChannels.push_back(location);
        }
        else if (!vertex && declaration.isIn)
        {
            // Matched by name only; the location is the one the vertex stage recorded, so the two
            // stages may declare their varyings in different orders.
            const auto found = varyings.find(declaration.name);
            if (found == varyings.end())
            {
                error = "the fragment input '" + declaration.name + "' is no output of the vertex stage";
                return false;
            }
            location = found->second;
        }
        else
        {
            // Outputs of either stage are numbered from 0 in order of declaration. Those of the
            // vertex stage are recorded for the fragment stage, which must therefore be written
            // later.
            location = nextLocation;
            nextLocation += MetalLocationCount(declaration);
            if (vertex)
                varyings[declaration.name] = location;
        }
        body += MetalLocated(declaration, location) + "\n";
    }
    if (vertex)
    {
        // The text is compiled as GLSL for Vulkan, which has gl_VertexIndex and gl_InstanceIndex
        // in place of the ES names.
        body = MetalReplaceIdentifier(body, "gl_VertexID", "gl_VertexIndex");
        body = MetalReplaceIdentifier(body, "gl_InstanceID", "gl_InstanceIndex");
    }
    // A counter without a storage buffer at its index gets a block of the counter alone.
    for (const auto& [name, index] : counters)
    {
        // A second counter at the same index finds the block that the first one added, so the
        // block is not declared twice.
        bool declared = false;
        for (const MetalProgramBuffer& buffer : out.buffers)
            declared = declared || buffer.index == index;
        if (declared)
            continue;
        head += "layout(set = " + std::to_string(stage) + ", binding = " + std::to_string(index) + ", scalar) buffer " +
                "korva_CounterBuffer" + std::to_string(index) + " { uint " + MetalCounterName(index) + "; };\n";
        out.buffers.push_back({name, index, true});
    }
    // Done on the finished body only, so the counter declarations written into the head are not
    // touched.
    if (!MetalRewriteCounters(body, counters, error))
        return false;
    // The device puts the vertex streams after the vertex program's constant and storage buffers: the storage
    // buffers take the indices between.
    const uint32_t first = pair.constants.empty() ? 0u : 1u;
    // With a constant buffer and two storage buffers the allowed indices are 1 and 2; without
    // constants they are 0 and 1. An index beyond would fall among the vertex streams. The
    // fragment stage has no streams and is exempt.
    for (const MetalProgramBuffer& buffer : out.buffers)
        if (vertex && (buffer.index < first || buffer.index >= first + out.buffers.size()))
        {
            error = "the vertex stage's storage buffer '" + buffer.name + "' takes buffer index " + std::to_string(buffer.index) +
                    ", not one of " + std::to_string(first) + " to " + std::to_string(first + out.buffers.size() - 1) +
                    " before the vertex streams";
            return false;
        }
    out.source = head + body;
    return true;
}
} // namespace

bool WriteMetalPrograms(const std::string& glsl, MetalProgramPair& pair, std::string& error)
{
    // Results of an earlier call are dropped first, as the helpers append to the pair. After a
    // failure the pair may be partly filled and must not be used.
    pair = MetalProgramPair();
    const shaderc_compiler_t compiler = MetalSharedCompiler();
    std::string preprocessed[2];
    const bool ok = MetalPreprocess(compiler, glsl, "VERTEX", shaderc_vertex_shader, preprocessed[0], error) &&
                    MetalPreprocess(compiler, glsl, "FRAGMENT", shaderc_fragment_shader, preprocessed[1], error);
    if (!ok)
        return false;
    MetalStageText stages[2];
    // The uniforms of both stages are gathered before either is written, because each section
    // declares the complete block.
    for (int stage = 0; stage < 2; ++stage)
        if (!MetalSplitStatements(preprocessed[stage], stages[stage], error) || !MetalAddConstants(stages[stage], pair, error))
            return false;
    // Rounded up to a multiple of 16 once the last member is in: 40 bytes become 48, and 0 stays
    // 0.
    pair.constantBufferSize = (pair.constantBufferSize + 15) / 16 * 16;
    std::map<std::string, uint32_t> varyings;
    // The order is needed: the vertex stage fills `varyings` and the fragment stage looks its
    // inputs up there.
    return MetalWriteStage(stages[0], true, pair, varyings, pair.vertex, error) &&
           MetalWriteStage(stages[1], false, pair, varyings, pair.fragment, error);
}

namespace
{
// The members of the constant buffer's block in a SPIR-V module: name and offset as the compiler laid them out.
std::map<std::string, uint32_t> MetalSpirvBlockOffsets(const uint32_t* words, size_t count)
{
    // Instruction opcodes and the Offset decoration as the SPIR-V specification numbers them.
    constexpr uint32_t kOpName = 5, kOpMemberName = 6, kOpMemberDecorate = 72, kDecorationOffset = 35;
    std::map<uint32_t, std::string> memberNames;
    std::map<uint32_t, uint32_t> memberOffsets;
    uint32_t block = 0;
    const auto text = [words](size_t at, size_t end)
    {
        const char* chars = reinterpret_cast<const char*>(words + at);
        // SPIR-V strings are padded with zeros to whole words; the bound keeps an unterminated one
        // from being read past its instruction.
        return std::string(chars, strnlen(chars, (end - at) * 4));
    };
    // The first pass finds the ID of the type that bears the block's name, the second collects
    // what refers to that ID, so the result does not depend on which comes first in the module.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t at = 5; at < count;)
        {
            const uint32_t length = words[at] >> 16;
            const uint32_t opcode = words[at] & 0xFFFF;
            // A length of 0 would loop forever and one past the end would read outside the module;
            // either ends the pass.
            if (length == 0 || at + length > count)
                break;
            if (pass == 0 && opcode == kOpName && length > 2 && text(at + 2, at + length) == kMetalConstantBufferName)
                block = words[at + 1];
            if (pass == 1 && block != 0 && words[at + 1] == block)
            {
                if (opcode == kOpMemberName && length > 3)
                    memberNames[words[at + 2]] = text(at + 3, at + length);
                if (opcode == kOpMemberDecorate && length > 4 && words[at + 3] == kDecorationOffset)
                    memberOffsets[words[at + 2]] = words[at + 4];
            }
            at += length;
        }
    std::map<std::string, uint32_t> offsets;
    // Names and offsets come from separate instructions and are joined by member number; a member
    // with a name but no offset is left out.
    for (const auto& [member, name] : memberNames)
        if (memberOffsets.count(member) != 0)
            offsets[name] = memberOffsets[member];
    return offsets;
}

bool MetalCheckStage(shaderc_compiler_t compiler, const MetalProgramPair& pair, bool vertex, std::string& error)
{
    const MetalProgramStage& stage = vertex ? pair.vertex : pair.fragment;
    // The device's compiler adds these lines in front of each section; the section's pragma line is dropped.
    const std::string text =
        "#version 450\n#extension GL_EXT_scalar_block_layout : require\n" + stage.source.substr(stage.source.find('\n') + 1);
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    // The Vulkan target is what makes separate images and samplers, descriptor sets and the index
    // built-ins of the written sections acceptable.
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    const char* name = vertex ? kMetalVertexEntryName : kMetalFragmentEntryName;
    shaderc_compilation_result_t result = shaderc_compile_into_spv(
        compiler, text.c_str(), text.size(), vertex ? shaderc_vertex_shader : shaderc_fragment_shader, name, "main", options);
    bool ok = shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
    if (!ok)
        error = std::string("the ") + name + " section does not compile: " + shaderc_result_get_error_message(result);
    else
    {
        const std::map<std::string, uint32_t> offsets = MetalSpirvBlockOffsets(
            reinterpret_cast<const uint32_t*>(shaderc_result_get_bytes(result)), shaderc_result_get_length(result) / 4);
        // Compiling is not enough: the device fills the buffer by the recorded offsets, so a
        // member the compiler places elsewhere, or does not list, would read the wrong bytes. The
        // first mismatch ends the check.
        for (const MetalProgramConstant& constant : pair.constants)
        {
            const auto found = offsets.find(constant.name);
            if (found == offsets.end() || found->second != constant.offset)
            {
                error = std::string("the ") + name + " section puts '" + constant.name + "' at " +
                        (found == offsets.end() ? std::string("no offset") : std::to_string(found->second)) +
                        ", the reflection at " + std::to_string(constant.offset);
                ok = false;
                break;
            }
        }
    }
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    return ok;
}
} // namespace

bool CheckMetalPrograms(const MetalProgramPair& pair, std::string& error)
{
    const shaderc_compiler_t compiler = MetalSharedCompiler();
    return MetalCheckStage(compiler, pair, true, error) && MetalCheckStage(compiler, pair, false, error);
}

namespace
{
constexpr int32_t kMetalGLSLProgramType = 4;
constexpr int32_t kMetalVertexProgramType = 23;
constexpr int32_t kMetalFragmentProgramType = 24;
constexpr uint32_t kMetalFirstAttributeTarget = 13; // the channel targets of vertex attributes 0..15

ShaderBlobEntryBinding MetalBinding(const std::string& name, uint32_t kind, uint32_t index, uint32_t extra, uint32_t textureFlags)
{
    ShaderBlobEntryBinding binding;
    binding.name = name.c_str();
    binding.kind = kind;
    binding.index = index;
    binding.extra = extra;
    binding.textureFlags = textureFlags;
    return binding;
}

// Empty means the switch is off. AddMetalProgramBlock reads it, so it must be set before that
// call.
std::string s_ConstantColourShader;

// What a fragment program of the constant-colour test switch becomes: its inputs, constants and textures unread.
constexpr char kMetalConstantColourFragment[] = "layout(location = 0) out vec4 korvaConstantColour;\n"
                                                "void main() { korvaConstantColour = vec4(1.0, 0.0, 1.0, 1.0); }\n";

std::vector<uint8_t> MetalBlobEntry(const MetalProgramPair& pair, bool vertex, const std::vector<std::string>& keywords,
                                    bool constantColour)
{
    // A copy, so the replacement below does not alter the caller's pair.
    MetalProgramStage stage = vertex ? pair.vertex : pair.fragment;
    // Only a fragment stage that writes colour output 0 is replaced; one without it keeps its
    // source. The reflection below still lists the original textures and buffers, so the bindings
    // do not change with the switch.
    if (constantColour && !vertex && stage.source.find("layout(location = 0) out") != std::string::npos)
        stage.source = stage.source.substr(0, stage.source.find('\n') + 1) + kMetalConstantColourFragment; // its pragma line
    ShaderBlobEntry entry;
    entry.programType = static_cast<uint32_t>(vertex ? kMetalVertexProgramType : kMetalFragmentProgramType);
    for (const std::string& keyword : keywords)
        entry.keywords.emplace_back(keyword.c_str());
    const dynamic_array<uint8_t> code =
        MakeMetalProgramBlob(vertex ? kMetalVertexEntryName : kMetalFragmentEntryName, stage.source);
    entry.code.assign(code.begin(), code.end());
    for (const uint32_t channel : stage.inputChannels)
    {
        // Inputs for channels 0 and 4 give the mask 1 + 16 = 17, and channel 4 is paired with
        // target 13 + 4 = 17.
        entry.sourceChannelMask |= 1u << channel;
        entry.channels.emplace_back(channel, kMetalFirstAttributeTarget + channel);
    }
    entry.constantBuffers.emplace_back(); // the loose parameters: none
    if (!pair.constants.empty())
    {
        ShaderBlobEntryConstantBuffer buffer;
        buffer.name = kMetalConstantBufferName;
        buffer.size = pair.constantBufferSize;
        for (const MetalProgramConstant& constant : pair.constants)
        {
            ShaderBlobEntryParam param;
            param.name = constant.name.c_str();
            param.dataType = constant.dataType;
            param.rows = constant.rows;
            param.columns = constant.columns;
            param.isMatrix = constant.matrix ? 1 : 0;
            param.arraySize = constant.arraySize;
            // The field named `index` carries the member's byte offset in the buffer.
            param.index = constant.offset;
            buffer.params.push_back(param);
        }
        entry.constantBuffers.push_back(buffer);
        // The bindings use kind 1 for the constant buffer, 0 for textures and 2 for storage
        // buffers. The constant buffer's index is 0, which is why MetalWriteStorageBlock refuses
        // that index when constants exist.
        entry.bindings.push_back(MetalBinding(kMetalConstantBufferName, 1, 0, 0, 0));
    }
    for (const MetalProgramTexture& texture : stage.textures)
        entry.bindings.push_back(MetalBinding(texture.name, 0, texture.slot, texture.slot, texture.dimension << 1));
    for (const MetalProgramBuffer& buffer : stage.buffers)
        entry.bindings.push_back(MetalBinding(buffer.name, 2, buffer.index, 0, 0));
    return WriteSubProgramBlobEntry(entry);
}
} // namespace

void SetMetalConstantColourShader(const std::string& shaderName)
{
    s_ConstantColourShader = shaderName;
}

bool AddMetalProgramBlock(SerializedShader& parsed, ShaderBlobContainer& container, const std::vector<std::string>& programs,
                          const std::vector<std::vector<std::string>>& programKeywords, std::string& error)
{
    std::vector<std::vector<uint8_t>> entries;
    // Every program is converted and checked before `parsed` or `container` is touched, so a
    // failure leaves both unchanged.
    for (size_t i = 0; i < programs.size(); ++i)
    {
        MetalProgramPair pair;
        if (!WriteMetalPrograms(programs[i], pair, error) || !CheckMetalPrograms(pair, error))
        {
            error = "program " + std::to_string(i) + ": " + error;
            return false;
        }
        const std::vector<std::string> none;
        // The keyword list may be shorter than the program list; programs beyond its end get no
        // keywords.
        const std::vector<std::string>& keywords = i < programKeywords.size() ? programKeywords[i] : none;
        const bool constantColour = !s_ConstantColourShader.empty() && s_ConstantColourShader == parsed.m_Name.c_str();
        // The push order fixes the numbering used below: program i takes entry 2i for its vertex
        // stage and 2i + 1 for its fragment stage.
        entries.push_back(MetalBlobEntry(pair, true, keywords, false));
        entries.push_back(MetalBlobEntry(pair, false, keywords, constantColour));
    }
    for (SerializedSubShader& subShader : parsed.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
            for (int stage = 1; stage <= 2; ++stage)
            {
                std::vector<SerializedSubProgram>& variants = pass.m_Programs[stage].m_SubPrograms;
                // Taken before the loop because the loop appends to the same vector; without it
                // the new variants would be visited too.
                const size_t glslCount = variants.size();
                for (size_t v = 0; v < glslCount; ++v)
                {
                    // Variants of other program types, and those whose blob index lies beyond the
                    // given programs, get no Metal twin.
                    if (variants[v].m_GpuProgramType != kMetalGLSLProgramType || variants[v].m_BlobIndex >= programs.size())
                        continue;
                    // A copy and not a reference, since push_back may move the vector's storage.
                    // The twin keeps the GLSL variant's other fields and differs in type and blob
                    // index.
                    SerializedSubProgram twin = variants[v];
                    twin.m_GpuProgramType = stage == 1 ? kMetalVertexProgramType : kMetalFragmentProgramType;
                    // Blob index 3 becomes 6 for the vertex and 7 for the fragment stage, matching
                    // the order in which the entries were pushed.
                    twin.m_BlobIndex = variants[v].m_BlobIndex * 2 + (stage == 1 ? 0 : 1);
                    variants.push_back(twin);
                }
            }
    AddShaderBlobPlatform(container, GetShaderCompilerPlatform(kGfxRendererMetal), BuildShaderProgramBlob(entries));
    return true;
}
