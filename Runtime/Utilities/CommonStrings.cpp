// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/CommonStrings.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Builds the block of common texts at compile time and finds a text's copy inside it at run time.
// The list below is joined into one character array, whose layout compile-time checks compare with
// the sizes in the header and with offsets that files store. At runtime initialisation a hash
// table of pointers into that array is built, and clean-up frees it. Lookups read that table
// through one shared pointer, which is null outside this span. The block itself needs no set-up,
// so its offsets and pointers work before and after the table exists.
constexpr const char* kCommonStringTexts[] = {"AABB",
                                              "AnimationClip",
                                              "AnimationCurve",
                                              "AnimationState",
                                              "Array",
                                              "Base",
                                              "BitField",
                                              "bitset",
                                              "bool",
                                              "char",
                                              "ColorRGBA",
                                              "Component",
                                              "data",
                                              "deque",
                                              "double",
                                              "dynamic_array",
                                              "FastPropertyName",
                                              "first",
                                              "float",
                                              "Font",
                                              "GameObject",
                                              "Generic Type",
                                              "GradientNEW",
                                              "GUID",
                                              "GUIStyle",
                                              "int",
                                              "list",
                                              "long long",
                                              "map",
                                              "Matrix4x4f",
                                              "MdFour",
                                              "ScriptBehaviour",
                                              "ScriptAsset",
                                              "m_ByteSize",
                                              "m_Curve",
                                              "m_EditorClassIdentifier",
                                              "m_EditorHideFlags",
                                              "m_Enabled",
                                              "m_ExtensionPtr",
                                              "m_GameObject",
                                              "m_Index",
                                              "m_IsArray",
                                              "m_IsStatic",
                                              "m_MetaFlag",
                                              "m_Name",
                                              "m_ObjectHideFlags",
                                              "m_PrefabInternal",
                                              "m_PrefabParentObject",
                                              "m_Script",
                                              "m_StaticEditorFlags",
                                              "m_Type",
                                              "m_Version",
                                              "Object",
                                              "pair",
                                              "PPtr<Component>",
                                              "PPtr<GameObject>",
                                              "PPtr<Material>",
                                              "PPtr<ScriptBehaviour>",
                                              "PPtr<ScriptAsset>",
                                              "PPtr<Object>",
                                              "PPtr<Prefab>",
                                              "PPtr<Sprite>",
                                              "PPtr<TextAsset>",
                                              "PPtr<Texture>",
                                              "PPtr<Texture2D>",
                                              "PPtr<Transform>",
                                              "Prefab",
                                              "Quaternionf",
                                              "Rectf",
                                              "RectInt",
                                              "RectOffset",
                                              "second",
                                              "set",
                                              "short",
                                              "size",
                                              "SInt16",
                                              "SInt32",
                                              "SInt64",
                                              "SInt8",
                                              "staticvector",
                                              "string",
                                              "TextAsset",
                                              "TextMesh",
                                              "Texture",
                                              "Texture2D",
                                              "Transform",
                                              "TypelessData",
                                              "UInt16",
                                              "UInt32",
                                              "UInt64",
                                              "UInt8",
                                              "unsigned int",
                                              "unsigned long long",
                                              "unsigned short",
                                              "vector",
                                              "Vector2f",
                                              "Vector3f",
                                              "Vector4f",
                                              "m_ScriptingClassIdentifier",
                                              "Gradient",
                                              "Type*",
                                              "int2_storage",
                                              "int3_storage",
                                              "BoundsInt",
                                              "m_CorrespondingSourceObject"};
// The array takes its length from the list, so an added or dropped text stops the build here.
static_assert(std::size(kCommonStringTexts) == kCommonStringCount);

// A function cannot return a plain array, so the struct lets BuildBlock hand back the characters
// by value.
struct CommonStringsBlock
{
    char chars[kCommonStringsSize];
};

// Stands in for std::strlen, which cannot be used in a constant expression.
constexpr size_t TextLength(const char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

constexpr size_t BlockLength()
{
    size_t length = 1; // the closing NUL
    for (const char* text : kCommonStringTexts)
        length += TextLength(text) + 1;
    return length;
}
// The texts hold 1022 characters; with 105 terminators and the closing NUL that makes 1128.
static_assert(BlockLength() == kCommonStringsSize);

constexpr CommonStringsBlock BuildBlock()
{
    // Zero-filling supplies the closing NUL: the loop ends with `at` at 1127 and never writes that
    // last byte.
    CommonStringsBlock block{};
    size_t at = 0;
    for (const char* text : kCommonStringTexts)
    {
        for (size_t i = 0; text[i] != 0; ++i)
            block.chars[at++] = text[i];
        block.chars[at++] = 0;
    }
    return block;
}

// Evaluated by the compiler, so a write past the end of the block would be a build error and no
// start-up code runs.
constexpr CommonStringsBlock kCommonStringsBlock = BuildBlock();

// Offsets that serialized files rely on.
constexpr bool TextAt(size_t offset, const char* text)
{
    // A match must start a text, not end a longer one. "Object" can also be read at 176, inside
    // "GameObject" at 172, but the character before it is 'e', so that offset is refused.
    if (offset != 0 && kCommonStringsBlock.chars[offset - 1] != 0)
        return false;
    const size_t length = TextLength(text);
    // Runs up to and including the terminator, so "int" does not match at the start of
    // "int2_storage".
    for (size_t i = 0; i <= length; ++i)
    {
        if (kCommonStringsBlock.chars[offset + i] != text[i])
            return false;
    }
    return true;
}
// Fixed points for the file offsets: one more character in "Base" would push "int" from 222 to 223
// and fail here. Swapping equally long neighbours such as "bool" and "char" moves none of these
// points, so the list order must be kept by hand.
static_assert(TextAt(0, "AABB") && TextAt(222, "int") && TextAt(430, "m_Name") && TextAt(639, "PPtr<Object>"));
static_assert(TextAt(1021, "m_ScriptingClassIdentifier") && TextAt(1099, "m_CorrespondingSourceObject"));
// The last text ends with its NUL at 1126 and the closing one is at 1127. This pair is what ends
// the walk in CreateCommonStringTable.
static_assert(kCommonStringsBlock.chars[kCommonStringsSize - 1] == 0 && kCommonStringsBlock.chars[kCommonStringsSize - 2] == 0);

// Lookup table: 21 buckets of {FNV-1a hash, text}, filled in block order.
constexpr uint32_t kCommonStringBucketCount = 21;

struct CommonStringEntry
{
    // The full 32-bit hash, kept so that most other texts in the same bucket are passed over
    // without a string compare.
    uint32_t hash;
    // Points into the block and is not owned, so destroying the table leaves texts already handed
    // out valid.
    const char* text;
};

// With 105 texts in 21 buckets, a lookup scans five entries on average.
struct CommonStringTable
{
    dynamic_array<CommonStringEntry> buckets[kCommonStringBucketCount];
};

CommonStringTable* s_CommonStringTable = nullptr;

// Filling and searching must both use this function, or equal texts would land in different
// buckets. The multiplication wraps modulo 2^32. For example, "a" gives 0xE40C292C, and modulo 21
// that is bucket 19.
uint32_t HashFNV1a(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (; *text != 0; ++text)
    {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed and
        // change the hash.
        hash ^= static_cast<unsigned char>(*text);
        hash *= 16777619u;
    }
    return hash;
}

void CreateCommonStringTable(void*)
{
    CommonStringTable* table = KORVA_NEW(CommonStringTable, kMemString)();
    // The label has to be set before the first push_back, because a bucket frees its buffer under
    // the label it holds.
    for (dynamic_array<CommonStringEntry>& bucket : table->buckets)
        bucket.set_memory_label(kMemString);
    // Steps from text to text: "AABB" at 0 has length 4, so the next starts at 5. The closing NUL
    // reads as an empty text and stops the loop.
    for (const char* text = TypeTreeCommonStrings; *text != 0; text += std::strlen(text) + 1)
    {
        const uint32_t hash = HashFNV1a(text);
        table->buckets[hash % kCommonStringBucketCount].push_back(CommonStringEntry{hash, text});
    }
    // push_back doubles the capacity, and the table does not grow after this point, so the spare
    // room is given back.
    for (dynamic_array<CommonStringEntry>& bucket : table->buckets)
        bucket.shrink_to_fit();
    // Set last, so the shared pointer never refers to a half-filled table.
    s_CommonStringTable = table;
}

void DestroyCommonStringTable(void*)
{
    KORVA_DELETE(s_CommonStringTable, kMemString);
    // Puts lookups back to the null result they give before initialisation.
    s_CommonStringTable = nullptr;
}

RuntimeInitCleanupRegistration s_CommonStringTableRegistration(CreateCommonStringTable, DestroyCommonStringTable, -1);
} // namespace

// Gives the block its public name. The reference is bound at compile time, so it can be used
// during static initialisation.
const char (&TypeTreeCommonStrings)[kCommonStringsSize] = kCommonStringsBlock.chars;

const char* FindCommonString(const char* text)
{
    // A pointer into the middle of a text also comes back as it is. This test needs no table, so
    // it works at any time.
    if (text == nullptr || IsCommonString(text))
        return text;
    const CommonStringTable* table = s_CommonStringTable;
    if (table == nullptr)
        return nullptr;
    const uint32_t hash = HashFNV1a(text);
    for (const CommonStringEntry& entry : table->buckets[hash % kCommonStringBucketCount])
    {
        // Different texts can share a hash, so the string compare decides. The result lies in the
        // block, and subtracting the block's start gives the stored offset, 222 for "int".
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}
