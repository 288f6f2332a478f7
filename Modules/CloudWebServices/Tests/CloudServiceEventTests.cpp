// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "Modules/CloudWebServices/Public/CloudServiceEvent.h"

namespace CloudServiceEventTests
{
using CloudWebService::CloudServiceEvent;
using CloudWebService::CloudServiceEventWithParam;
using CloudWebService::DataErrorEvent;
using CloudWebService::WriteEventEnvelope;

// Checks the exact JSON that WriteEventEnvelope makes from an event, a version and a prefix; whole
// strings are compared, so the order of members counts too. The tests go from fixed cases, over
// writing one event twice and the nested members of the error event, to seeded random text that
// must not put a raw line break in the output. The last test drives JsonWriteTransfer directly,
// without an envelope, for 64-bit members. Each call of Envelope starts with an empty string, but
// writing can change the event itself.
std::string Envelope(CloudServiceEvent& event, uint32_t version, const char* prefix)
{
    core::string text;
    WriteEventEnvelope(event, text, version, prefix);
    return text.c_str();
}

// Adds "a":1 to the event's own parameters; paramsName decides later whether the envelope nests
// them under that name or, when it is empty, writes them directly beside ts.
void AddParameterA(CloudServiceEventWithParam& event)
{
    int32_t a = 1;
    event.params.Transfer(a, "a");
}

TEST(CloudServiceEventEnvelope, WritesTheExpectedText)
{
    struct Case
    {
        const char* label;
        const char* paramsName;
        bool withParameter;
        uint32_t version;
        const char* prefix;
        const char* expected;
    };
    // Above version 0 the type is prefix, name and version joined by dots, and a null prefix drops
    // its dot too: version 12 gives "custom.v12". Version 0 gives the bare name and puts the
    // members beside "type" instead of inside "msg".
    const Case cases[] = {
        {"no parameters", "p", false, 1, "korva", R"({"type":"korva.custom.v1","msg":{"ts":1234}})"},
        {"nested parameters", "p", true, 1, "korva", R"({"type":"korva.custom.v1","msg":{"p":{"a":1},"ts":1234}})"},
        {"direct parameters", "", true, 1, "korva", R"({"type":"korva.custom.v1","msg":{"a":1,"ts":1234}})"},
        {"no prefix", "", true, 12, nullptr, R"({"type":"custom.v12","msg":{"a":1,"ts":1234}})"},
        {"version 0 ignores the prefix", "", true, 0, "korva", R"({"type":"custom","a":1,"ts":1234})"},
        {"version 0 nested", "p", true, 0, "korva", R"({"type":"custom","p":{"a":1},"ts":1234})"},
        {"version 0 no parameters", "", false, 0, nullptr, R"({"type":"custom","ts":1234})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CloudServiceEventWithParam event("custom", 0);
        event.ts = 1234;
        event.paramsName = c.paramsName;
        // Without a parameter, paramsName "p" leaves no trace: the first case expects only ts in
        // msg, not an empty "p" object.
        if (c.withParameter)
            AddParameterA(event);
        EXPECT_EQ(Envelope(event, c.version, c.prefix), c.expected);
    }
}

TEST(CloudServiceEventEnvelope, NestedParametersAreWrittenOnlyOnce)
{
    CloudServiceEventWithParam event("custom", 0);
    event.ts = 5;
    event.paramsName = "p";
    AddParameterA(event);
    // The first write takes the nested parameters out of the event, so the second finds none and
    // yields only ts. An event with a paramsName can be written in full just once.
    EXPECT_EQ(Envelope(event, 1, "korva"), R"({"type":"korva.custom.v1","msg":{"p":{"a":1},"ts":5}})");
    EXPECT_EQ(Envelope(event, 1, "korva"), R"({"type":"korva.custom.v1","msg":{"ts":5}})");

    // Direct parameters are copied, so they stay.
    CloudServiceEventWithParam direct("custom", 0);
    AddParameterA(direct);
    EXPECT_EQ(Envelope(direct, 0, nullptr), R"({"type":"custom","a":1,"ts":0})");
    EXPECT_EQ(Envelope(direct, 0, nullptr), R"({"type":"custom","a":1,"ts":0})");
}

TEST(CloudServiceEventEnvelope, BaseAndErrorEvents)
{
    CloudServiceEvent start("appStart", 1);
    // This time does not fit in 32 bits, so a cut-off value would show in the text.
    start.ts = 1700000000123ull;
    EXPECT_EQ(Envelope(start, 2, "korva"), R"({"type":"korva.appStart.v2","msg":{"ts":1700000000123}})");

    DataErrorEvent error;
    EXPECT_EQ(error.flags, 1);
    error.ts = 9;
    error.path = "/data/ArchivedEvents";
    error.folder = "170000000000007.0badf00d";
    // Each entry sets a different member; the other one is expected as 0, so it has to be
    // initialised by the event.
    error.files[0].name = "e";
    error.files[0].result = 1;
    error.files[1].name = "s";
    error.files[1].locked = 1;
    EXPECT_EQ(Envelope(error, 1, "korva"),
              R"({"type":"korva.error.v1","msg":{"ts":9,"name":"delete_failed","custom_params":{"path":)"
              R"("/data/ArchivedEvents","folder":"170000000000007.0badf00d","files":[{"name":"e","result":1,)"
              R"("locked":0},{"name":"s","result":0,"locked":1}]}}})");
}

// Besides \n and \r this finds the UTF-8 bytes of U+2028 and U+2029, which JavaScript also treats
// as line ends. Their escaped forms are plain ASCII and do not match.
bool HoldsLineBreak(const std::string& text)
{
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos ||
           text.find("\xE2\x80\xA8") != std::string::npos || text.find("\xE2\x80\xA9") != std::string::npos;
}

TEST(CloudServiceEventEnvelope, TextNeverHoldsALineBreak)
{
    CloudServiceEventWithParam event("custom", 0);
    // The literal is split because a hex escape takes in all hex digits that follow: "\xA8d" would
    // be read as one character. The last one, U+2027, lies just below the two separators and must
    // pass unescaped.
    core::string value("a\nb\rc\xE2\x80\xA8"
                       "d\xE2\x80\xA9"
                       "e\xE2\x80\xA7");
    event.params.TransferString(value, "v");
    EXPECT_EQ(Envelope(event, 0, nullptr), "{\"type\":\"custom\",\"v\":\"a\\nb\\rc\\u2028d\\u2029e\xE2\x80\xA7\",\"ts\":0}");

    // Random parameter names and values built from line-break pieces and ordinary text.
    const char* pieces[] = {"\n", "\r", "\r\n", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80", "x", "\"", "\\", " ", "\t"};
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(20261218);
    for (int round = 0; round < 300; ++round)
    {
        auto randomText = [&]
        {
            std::string text;
            // Between 0 and 11 pieces, so names and values can be empty. The piece E2 80 is the
            // start of a separator without its third byte.
            for (int n = random() % 12; n > 0; --n)
                text += pieces[random() % std::size(pieces)];
            return text;
        };
        CloudServiceEventWithParam fuzzed(randomText().c_str(), 0);
        // Nesting, version and prefix vary with periods 2, 3 and 5, so the pattern repeats every
        // 30 rounds and is gone through 10 times.
        fuzzed.paramsName = round % 2 == 0 ? "p" : "";
        core::string fuzzedValue(randomText().c_str());
        fuzzed.params.TransferString(fuzzedValue, ("k" + randomText()).c_str());
        const std::string text = Envelope(fuzzed, round % 3, round % 5 == 0 ? randomText().c_str() : "korva");
        EXPECT_FALSE(HoldsLineBreak(text)) << text;
        ASSERT_EQ(text.front(), '{');
        ASSERT_EQ(text.back(), '}');
    }
}
} // namespace CloudServiceEventTests

namespace CloudServiceEventTests
{
// A record whose 64-bit member sits inside an object written under the hexadecimal meta flag, as the session
// header's identifiers are.
struct HexRecord
{
    uint64_t id;
    static const char* GetTypeString() { return "HexRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The member itself asks for no flag, so hexadecimal output can only come from the flag on
        // the enclosing object.
        CloudWebService::TransferUInt64(transfer, id, "id", kNoMetaFlags);
    }
};

TEST(CloudServiceEventMembers, UInt64IsANumberOrSixteenHexDigitsUnderTheEnclosingFlag)
{
    JsonWriteTransfer writer(0);
    CloudWebService::TransferUInt64(writer, 0x0102030405060708ull, "plain", kNoMetaFlags);
    HexRecord record{0x0102030405060708ull};
    writer.Transfer(record, "hex", kHex64MetaFlag);
    HexRecord small{0xABull};
    writer.Transfer(small, "small", kHex64MetaFlag);
    core::string text;
    writer.OutputToString(text, 0);
    // The hex form lists the bytes from lowest to highest, two digits each: 0x0102030405060708
    // starts with 08 and ends with 01, and 0xAB becomes "ab" followed by seven zero bytes.
    EXPECT_STREQ(text.c_str(),
                 R"({"plain":72623859790382856,"hex":{"id":"0807060504030201"},"small":{"id":"ab00000000000000"}})");
}
} // namespace CloudServiceEventTests
