// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/BootConfigData.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SmallInputFile.h"
#include "Runtime/Utilities/StringComparison.h"

// Each node and its NUL-terminated characters share one malloc block: [node][characters...].
struct BootConfigData::ValueNode
{
    ValueNode* next;
    const char* text;
};

struct BootConfigData::ParameterNode
{
    ParameterNode* next;
    ValueNode* firstValue;
    const char* name;
};

namespace
{
constexpr size_t kBootConfigStackBufferSize = 1999; // larger files are read into a temporary block
// A boot configuration is a few lines of "key=value"; anything larger is no boot configuration.
constexpr size_t kBootConfigMaxFileSize = 16 * 1024 * 1024;

inline bool IsBootConfigLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool IsBootConfigBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Allocates a node with room for `length` characters and a NUL after it; null when malloc fails.
template <typename Node> Node* AllocateNodeWithText(const char* characters, size_t length, const char** outText)
{
    void* block = std::malloc(sizeof(Node) + length + 1);
    if (block == nullptr)
        return nullptr;
    char* text = static_cast<char*>(block) + sizeof(Node);
    if (length != 0)
        std::memcpy(text, characters, length);
    text[length] = '\0';
    *outText = text;
    return static_cast<Node*>(block);
}

inline size_t LengthOrZero(const char* text)
{
    return text != nullptr ? std::strlen(text) : 0;
}
} // namespace

BootConfigData& GetBootConfigData()
{
    static BootConfigData s_BootConfigData;
    return s_BootConfigData;
}

void BootConfigData::FreeValues(ParameterNode* parameter)
{
    ValueNode* value = parameter->firstValue;
    while (value != nullptr)
    {
        ValueNode* next = value->next;
        std::free(value);
        value = next;
    }
    parameter->firstValue = nullptr;
}

void BootConfigData::Clear()
{
    ParameterNode* parameter = m_First;
    while (parameter != nullptr)
    {
        ParameterNode* next = parameter->next;
        FreeValues(parameter);
        std::free(parameter);
        parameter = next;
    }
    m_First = nullptr;
}

BootConfigData::ParameterNode* BootConfigData::FindParameter(const char* key, size_t keyLength) const
{
    for (ParameterNode* parameter = m_First; parameter != nullptr; parameter = parameter->next)
    {
        // Same letters over the key's length, and the stored name must end there ('foo' is not 'foobar').
        if (StrNICmp(parameter->name, key, keyLength) == 0 && parameter->name[keyLength] == '\0')
            return parameter;
    }
    return nullptr;
}

BootConfigData::ParameterNode* BootConfigData::FindOrAddParameter(const char* key, size_t keyLength)
{
    if (ParameterNode* existing = FindParameter(key, keyLength))
        return existing;

    const char* name = nullptr;
    ParameterNode* parameter = AllocateNodeWithText<ParameterNode>(key, keyLength, &name);
    if (parameter == nullptr)
    {
        KORVA_ERROR("Boot config: out of memory adding the key '%.*s'", static_cast<int>(keyLength), key);
        return nullptr;
    }
    parameter->next = nullptr;
    parameter->firstValue = nullptr;
    parameter->name = name;

    ParameterNode** link = &m_First;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = parameter;
    return parameter;
}

void BootConfigData::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    ParameterNode* parameter = FindOrAddParameter(key, keyLength);
    if (parameter == nullptr || value == nullptr)
        return;

    const char* text = nullptr;
    ValueNode* node = AllocateNodeWithText<ValueNode>(value, valueLength, &text);
    if (node == nullptr)
    {
        KORVA_ERROR("Boot config: out of memory adding a value of the key '%s'", parameter->name);
        return;
    }
    node->next = nullptr;
    node->text = text;

    ValueNode** link = &parameter->firstValue;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = node;
}

void BootConfigData::Append(const char* key, const char* value)
{
    Append(key, LengthOrZero(key), value, LengthOrZero(value));
}

void BootConfigData::Set(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    ParameterNode* parameter = FindOrAddParameter(key, keyLength);
    if (parameter == nullptr)
        return;
    FreeValues(parameter);
    Append(key, keyLength, value, valueLength);
}

void BootConfigData::Set(const char* key, const char* value)
{
    Set(key, LengthOrZero(key), value, LengthOrZero(value));
}

bool BootConfigData::HasKey(const char* key) const
{
    return FindParameter(key, LengthOrZero(key)) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    ParameterNode* parameter = FindParameter(key, LengthOrZero(key));
    if (parameter == nullptr)
        return nullptr;
    ValueNode* value = parameter->firstValue;
    for (; value != nullptr && index != 0; --index)
        value = value->next;
    return value != nullptr ? value->text : nullptr;
}

bool BootConfigData::ParseBool(const char* value, bool defaultValue)
{
    if (value == nullptr || value[0] == '\0')
        return true;
    static const char* const kTrueWords[] = {"true", "yes", "1", "on"};
    static const char* const kFalseWords[] = {"false", "no", "0", "off"};
    for (const char* word : kTrueWords)
    {
        if (StrICmp(value, word) == 0)
            return true;
    }
    for (const char* word : kFalseWords)
    {
        if (StrICmp(value, word) == 0)
            return false;
    }
    return defaultValue;
}

// "-name" starts a key (its values follow); "--x" is the key "-x". Anything else, including "-", a
// negative number such as "-5" and a null entry, is a value of the current key, which starts as the
// empty key. Naming a key drops the values it had from the file.
void BootConfigData::AddArguments(const char* const* argv, int argc)
{
    const char* currentKey = "";
    for (int i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        bool namesKey =
            argument != nullptr && argument[0] == '-' && argument[1] != '\0' && !(argument[1] >= '0' && argument[1] <= '9');
        if (namesKey)
        {
            currentKey = argument + 1;
            Set(currentKey, nullptr);
        }
        else
        {
            Append(currentKey, argument);
        }
    }
}

// One option per line: "key = value" (blanks around the value and at the end of the key dropped,
// blanks inside kept) or a bare "key" without a value. No comments, quoting or escapes.
void BootConfigData::InitFromString(const char* const* argv, int argc, const char* text)
{
    Clear();
    const char* p = text != nullptr ? text : "";
    for (;;)
    {
        while (IsBootConfigBlank(*p) || IsBootConfigLineEnd(*p))
            ++p;
        if (*p == '\0')
            break;

        const char* keyStart = p;
        while (*p != '\0' && *p != '=' && !IsBootConfigLineEnd(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > keyStart && IsBootConfigBlank(keyEnd[-1]))
            --keyEnd;
        size_t keyLength = static_cast<size_t>(keyEnd - keyStart);

        if (*p != '=')
        {
            Append(keyStart, keyLength, nullptr, 0);
            continue;
        }

        ++p;
        while (IsBootConfigBlank(*p))
            ++p;
        const char* valueStart = p;
        while (*p != '\0' && !IsBootConfigLineEnd(*p))
            ++p;
        const char* valueEnd = p;
        while (valueEnd > valueStart && IsBootConfigBlank(valueEnd[-1]))
            --valueEnd;
        Append(keyStart, keyLength, valueStart, static_cast<size_t>(valueEnd - valueStart));
    }
    AddArguments(argv, argc);
}

bool BootConfigData::InitFromFile(const char* const* argv, int argc, const char* path)
{
    // Only a regular file of sane size is read: a folder or device opens fine but reports no usable size, and
    // its buffer would be sized from nonsense; opening a pipe would wait for a writer. A missing file is no error:
    // the caller goes on with the defaults.
    SmallInputFile input;
    if (!OpenSmallInputFile(path, kBootConfigMaxFileSize, &input))
    {
        if (!input.missing)
            KORVA_ERROR("Boot configuration '%s' %s", path, input.reason);
        return false;
    }
    FILE* file = input.file;
    const size_t size = input.size;

    size_t bufferSize = size + 1;
    char stackBuffer[kBootConfigStackBufferSize];
    char* buffer = bufferSize <= sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(KORVA_MALLOC(kMemTempAlloc, bufferSize));
    if (buffer == nullptr)
    {
        std::fclose(file);
        return false;
    }
    size_t read = std::fread(buffer, 1, size, file);
    buffer[read] = '\0';
    std::fclose(file);

    InitFromString(argv, argc, buffer);
    if (buffer != stackBuffer)
        KORVA_FREE(kMemTempAlloc, buffer);
    return true;
}

bool BootConfigData::InitFromFileFormatted(const char* const* argv, int argc, const char* format, ...)
{
    char path[4096];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(path, sizeof(path), format, args);
    va_end(args);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(path))
        return false;
    return GetBootConfigData().InitFromFile(argv, argc, path);
}

void BootConfigData::InitFromCommandLine(const char* const* argv, int argc)
{
    BootConfigData& store = GetBootConfigData();
    store.Clear();
    store.AddArguments(argv, argc);
}

BootConfigBoolParameter::BootConfigBoolParameter(const char* key, bool defaultValue)
    : BootConfigBoolParameter(GetBootConfigData(), key, defaultValue)
{
}

BootConfigBoolParameter::BootConfigBoolParameter(BootConfigData& store, const char* key, bool defaultValue)
    : m_Store(&store), m_Key(key), m_Default(defaultValue)
{
}

bool BootConfigBoolParameter::operator()(size_t index) const
{
    if (!m_Store->HasKey(m_Key))
        return m_Default;
    return BootConfigData::ParseBool(m_Store->GetValue(m_Key, index), m_Default);
}
