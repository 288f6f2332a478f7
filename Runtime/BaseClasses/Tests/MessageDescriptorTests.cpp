// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct MessageCase
{
    const char* name;
    int32_t options;
};

// The messages of the whole engine with a mask bit, and a few without, in no particular order.
const MessageCase kEngineMessages[] = {
    {"OnTransformParentChanged", 1}, {"OnCollisionStay", 9},    {"OnLayersChanged", 0},
    {"OnAnimatorMove", 13},          {"OnTriggerStay", 9},      {"OnDidVelocityChange", 12},
    {"OnCollisionExit2D", 9},        {"OnApplicationPause", 1}, {"OnCollisionEnter", 9},
    {"OnWillRenderObject", 13},      {"OnCollisionStay2D", 9},  {"OnAnimatorIK", 13},
    {"OnCollisionExit", 9},          {"OnPreCull", 5},          {"OnCollisionEnter2D", 9},
    {"OnDidAddComponent", 0},
};

// Descriptors made for one test; they join the global list only if the runtime initialises meanwhile.
class LocalMessages
{
public:
    MessageDescriptor& Add(const char* name, int32_t options, const Type* parameterType = nullptr,
                           const char* parameterTypeName = nullptr)
    {
        m_Storage.push_back(std::make_unique<MessageDescriptor>(name, options, parameterType, parameterTypeName));
        m_List.push_back(m_Storage.back().get());
        return *m_Storage.back();
    }
    MessageList& List() { return m_List; }

private:
    std::vector<std::unique_ptr<MessageDescriptor>> m_Storage;
    MessageList m_List;
};
} // namespace

TEST(MessageDescriptor, MaskMessagesTakeTheFirstIndicesInNameOrder)
{
    LocalMessages messages;
    for (const MessageCase& message : kEngineMessages)
        messages.Add(message.name, message.options);

    EXPECT_EQ(FinalizeMessageList(messages.List()), 11);
    const char* const kExpectedOrder[] = {
        "OnAnimatorIK",        "OnAnimatorMove",    "OnCollisionEnter",   "OnCollisionEnter2D",
        "OnCollisionExit",     "OnCollisionExit2D", "OnCollisionStay",    "OnCollisionStay2D",
        "OnDidVelocityChange", "OnTriggerStay",     "OnWillRenderObject", "OnApplicationPause",
        "OnDidAddComponent",   "OnLayersChanged",   "OnPreCull",          "OnTransformParentChanged",
    };
    ASSERT_EQ(messages.List().size(), std::size(kExpectedOrder));
    for (size_t i = 0; i < std::size(kExpectedOrder); ++i)
    {
        SCOPED_TRACE(kExpectedOrder[i]);
        EXPECT_STREQ(messages.List()[i]->name, kExpectedOrder[i]);
        EXPECT_EQ(messages.List()[i]->messageIndex, static_cast<int32_t>(i));
    }
}

TEST(MessageDescriptor, ConflictingDefinitionsAreReportedAndBothAreNumbered)
{
    struct ConflictCase
    {
        const char* text;
        const Type* parameterType;
        const char* parameterTypeName;
        int32_t options;
        int expectedDefinitionErrors;
        bool expectedOptionsError;
    };
    const ConflictCase kCases[] = {
        {"same", TypeOf<NonObjectType::Int>(), nullptr, 1, 0, false},
        {"parameter type", TypeOf<NonObjectType::Float>(), nullptr, 1, 1, false},
        {"parameter type name", TypeOf<NonObjectType::Int>(), "TerrainChangedFlags", 1, 1, false},
        {"both", TypeOf<NonObjectType::Bool>(), "Flags", 1, 2, false},
        {"options", TypeOf<NonObjectType::Int>(), nullptr, 9, 0, true},
    };
    for (const ConflictCase& c : kCases)
    {
        SCOPED_TRACE(c.text);
        LocalMessages messages;
        MessageDescriptor& first = messages.Add("OnTwice", 1, TypeOf<NonObjectType::Int>());
        MessageDescriptor& second = messages.Add("OnTwice", c.options, c.parameterType, c.parameterTypeName);

        LogCapture log;
        FinalizeMessageList(messages.List());
        const std::string& text = log.Text();
        const std::string definition = "There are conflicting definitions of the message: OnTwice. The parameter of one "
                                       "message has to be the same across all definitions of that message.";
        int definitionErrors = 0;
        for (size_t at = text.find(definition); at != std::string::npos; at = text.find(definition, at + 1))
            ++definitionErrors;
        EXPECT_EQ(definitionErrors, c.expectedDefinitionErrors);
        EXPECT_EQ(log.Contains("There are conflicting options of the message: OnTwice"), c.expectedOptionsError);
        EXPECT_GE(first.messageIndex, 0);
        EXPECT_GE(second.messageIndex, 0);
        EXPECT_NE(first.messageIndex, second.messageIndex);
        EXPECT_EQ(second.parameterType, c.parameterType);
    }
}

TEST(MessageDescriptor, TheEngineListIsNumberedAtStartUp)
{
    const MessageList& list = GetMessageList();
    int maskMessages = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i]->messageIndex, static_cast<int32_t>(i));
        if ((list[i]->options & kMessageHasMaskBit) != 0)
            ++maskMessages;
    }
    EXPECT_EQ(GetMaskMessageCount(), maskMessages);
    EXPECT_EQ(&MessageDispatchTable::GetMessage(kOnDidRemoveComponent.messageIndex), &kOnDidRemoveComponent);
    EXPECT_EQ(kOnDidAddComponent.parameterType, TypeOf<Component>());
    EXPECT_STREQ(MessageDispatchTable::GetMessage(kOnLayersChanged.messageIndex).name, "OnLayersChanged");
}

TEST(MessageData, CarriesValuesInItsLowBytes)
{
    MessageData number(TypeOf<NonObjectType::Int>(), -7);
    EXPECT_EQ(number.GetData<int>(), -7);
    EXPECT_EQ(number.type, TypeOf<NonObjectType::Int>());
    MessageData flag(TypeOf<NonObjectType::Bool>(), true);
    EXPECT_EQ(flag.data, 1u);
    MessageData impulse(TypeOf<NonObjectType::Float>(), 2.5f);
    EXPECT_FLOAT_EQ(impulse.GetData<float>(), 2.5f);
    EXPECT_EQ(impulse.scriptingObject, 0u);
}
