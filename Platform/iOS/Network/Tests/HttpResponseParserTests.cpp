// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/iOS/Network/HttpResponseParser.h"

namespace
{
// Writes every event as text: "S200 OK|Hname=value|E|Bbytes|C".
class HttpEventRecorder : public HttpResponseListener
{
public:
    // One string holds the whole run, so a single comparison checks the events, their order and
    // their number.
    std::string events;
    // At SIZE_MAX the comparison in OnBody holds for any realistic body, so a recorder accepts
    // everything unless a test lowers this.
    size_t stopAfterBodyBytes = SIZE_MAX;
    size_t bodyBytes = 0;

    void OnStatus(int code, const std::string& reason) override { events += "S" + std::to_string(code) + " " + reason + "|"; }
    void OnHeader(const std::string& name, const std::string& value) override { events += "H" + name + "=" + value + "|"; }
    void OnHeadersComplete() override { events += "E|"; }
    bool OnBody(const uint8_t* data, size_t length) override
    {
        // An empty piece leaves no "B|" entry, so the text does not depend on whether the parser
        // reports one.
        if (length > 0)
            events += "B" + std::string(reinterpret_cast<const char*>(data), length) + "|";
        // The piece just delivered counts before the test, so the call that reaches the limit is
        // the one that refuses: with a limit of 2, a single piece "abcd" is recorded in full, then
        // 4 < 2 gives false.
        bodyBytes += length;
        return bodyBytes < stopAfterBodyBytes;
    }
    void OnComplete() override { events += "C|"; }
};

// Joins adjacent body pieces so that a response fed byte by byte reads like one fed whole.
std::string JoinBodies(const std::string& events)
{
    // For example "E|Bhe|Bllo|C|" becomes "E|Bhello|C|". The bar that ends a body is held back
    // until another kind of event shows that no more pieces follow.
    std::string joined;
    size_t position = 0;
    bool inBody = false;
    while (position < events.size())
    {
        // Relies on the recorder ending each event with a bar, and on test inputs having no bar in
        // a reason, header or body, which would split one event in two.
        size_t end = events.find('|', position);
        std::string event = events.substr(position, end - position);
        if (event[0] == 'B')
        {
            // The first piece of a run keeps its "B" and later ones lose it, so the run reads as
            // one event.
            joined += inBody ? event.substr(1) : event;
            inBody = true;
        }
        else
        {
            if (inBody)
                joined += "|";
            inBody = false;
            joined += event + "|";
        }
        position = end + 1;
    }
    // A body cut off by an error or a close has no event after it, so its bar is added here, as in
    // the truncated case that ends in "Bhel|".
    if (inBody)
        joined += "|";
    return joined;
}

// One input with what the parser must report for it. The same expectations hold for both ways of
// feeding.
struct HttpParseCase
{
    const char* name;
    std::string input;
    // The connection's end is signalled after the input, provided the parser still wants more by
    // then.
    bool closeAtEnd;
    HttpParseResult result;
    // Null skips the event check, for a case whose text would be long and depend on the header
    // limit.
    const char* events;
    // Compared for successful cases too, where it must be empty.
    const char* error;
};

TEST(HttpResponseParser, CasesWholeAndByteByByte)
{
    // The name alone fills the limit, so "X: " in front of it takes the line over.
    const std::string longName(kHttpMaxLineLength, 'a');
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    // The <= is deliberate: it makes one header more than the limit allows.
    for (size_t i = 0; i <= kHttpMaxHeaderCount; ++i)
        manyHeaders += "X: 1\r\n";
    std::string interims;
    // Exactly as many interim responses as allowed. The two cases sharing this text differ in what
    // follows: a final 204 is accepted, one more interim response is an error.
    for (size_t i = 0; i < kHttpMaxInterimResponses; ++i)
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    // Failing cases also list the events that came before the failure: a rejected header line is
    // not reported, though the status and earlier headers are. Both overflow cases use 2^64, one
    // past UINT64_MAX, written in decimal for the content length and in hexadecimal for the chunk
    // size.
    const HttpParseCase cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, kHttpParseComplete,
         "S200 OK|HContent-Length=5|E|Bhello|C|", ""},
        {"empty sized", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, kHttpParseComplete,
         "S200 OK|HContent-Length=0|E|C|", ""},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: v\r\n\r\n", false,
         kHttpParseComplete, "S200 OK|HTransfer-Encoding=chunked|E|Babcde|C|", ""},
        {"until close", "HTTP/1.0 500 Oops\r\n\r\nbody", true, kHttpParseComplete, "S500 Oops|E|Bbody|C|", ""},
        {"no reason", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, kHttpParseComplete, "S404 |HContent-Length=0|E|C|", ""},
        {"interim skipped", "HTTP/1.1 100 Continue\r\nA: b\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", false, kHttpParseComplete,
         "S204 No Content|E|C|", ""},
        {"repeated header kept apart", "HTTP/1.1 200 OK\r\nA: 1\r\nA:  2 \r\nContent-Length: 0\r\n\r\n", false,
         kHttpParseComplete, "S200 OK|HA=1|HA=2|HContent-Length=0|E|C|", ""},
        {"truncated sized body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, kHttpParseError,
         "S200 OK|HContent-Length=5|E|Bhel|", "connection closed before the response was complete"},
        {"bare line feed", "HTTP/1.1 200 OK\n", false, kHttpParseError, "", "line not ended by CR LF"},
        {"not http", "SSH-2.0-x\r\n", false, kHttpParseError, "", "bad status line"},
        {"bad code", "HTTP/1.1 2x0 OK\r\n", false, kHttpParseError, "", "bad status code"},
        {"folded header", "HTTP/1.1 200 OK\r\nA: 1\r\n 2\r\n", false, kHttpParseError, "S200 OK|HA=1|", "folded header line"},
        {"content length overflow", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n", false, kHttpParseError,
         "S200 OK|", "bad content length"},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n", false, kHttpParseError,
         "S200 OK|HContent-Length=1|", "conflicting content lengths"},
        {"chunk size overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", false,
         kHttpParseError, "S200 OK|HTransfer-Encoding=chunked|E|", "bad chunk size"},
        {"other transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n", false, kHttpParseError, "S200 OK|",
         "unsupported transfer coding"},
        {"line too long", "HTTP/1.1 200 OK\r\nX: " + longName + "\r\n", false, kHttpParseError, "S200 OK|", "line too long"},
        {"too many headers", manyHeaders, false, kHttpParseError, nullptr, "too many header fields"},
        {"interim responses up to the bound", interims + "HTTP/1.1 204 No Content\r\n\r\n", false, kHttpParseComplete,
         "S204 No Content|E|C|", ""},
        {"one interim response too many", interims + "HTTP/1.1 102 Processing\r\n\r\n", false, kHttpParseError, "",
         "too many interim responses"},
        {"control character", std::string("HTTP/1.1 200 OK\r\nA: x\x01y\r\n"), false, kHttpParseError, "S200 OK|",
         "control character in header value"},
    };
    for (const HttpParseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (bool byteByByte : {false, true})
        {
            // Parser and recorder are new for each pass, so nothing carries over from the whole
            // feed to the byte by byte one.
            HttpEventRecorder recorder;
            HttpResponseParser parser(recorder);
            HttpParseResult result = kHttpParseMore;
            const auto* bytes = reinterpret_cast<const uint8_t*>(c.input.data());
            // Stops at the first result other than kHttpParseMore, so the parser gets no bytes
            // after it has completed or failed.
            if (byteByByte)
                for (size_t i = 0; i < c.input.size() && result == kHttpParseMore; ++i)
                    result = parser.Feed(bytes + i, 1);
            else
                result = parser.Feed(bytes, c.input.size());
            if (c.closeAtEnd && result == kHttpParseMore)
                result = parser.FinishAtClose();
            EXPECT_EQ(result, c.result);
            if (c.events != nullptr)
            {
                // Joining serves the whole feed as well: the chunked case expects "Babcde" for
                // chunks of 3 and 2 bytes, however they are delivered.
                EXPECT_EQ(JoinBodies(recorder.events), c.events);
            }
            EXPECT_EQ(parser.Error(), c.error);
        }
    }
}

TEST(HttpResponseParser, StopsWhenTheListenerRefusesAndLeavesBytesAfterTheResponse)
{
    HttpEventRecorder recorder;
    // The body has 4 bytes, so the refusal comes before the response could count as complete,
    // whether it arrives in one piece or several.
    recorder.stopAfterBodyBytes = 2;
    HttpResponseParser parser(recorder);
    const std::string input = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd";
    EXPECT_EQ(parser.Feed(reinterpret_cast<const uint8_t*>(input.data()), input.size()), kHttpParseStopped);

    HttpEventRecorder second;
    HttpResponseParser complete(second);
    // The body is the single "x". The 8 bytes of "HTTP/1.1" after it belong to the next response
    // and must be left out of the consumed count.
    const std::string twoResponses = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxHTTP/1.1";
    size_t consumed = 0;
    EXPECT_EQ(complete.Feed(reinterpret_cast<const uint8_t*>(twoResponses.data()), twoResponses.size(), &consumed),
              kHttpParseComplete);
    EXPECT_EQ(consumed, twoResponses.size() - 8);
}

TEST(HttpResponseParser, HeadResponseHasNoBody)
{
    HttpEventRecorder recorder;
    HttpResponseParser parser(recorder);
    // Set before feeding, because the one Feed call must already complete at the blank line,
    // although Content-Length announces 4 bytes.
    parser.SetResponseToHead(true);
    const std::string input = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
    EXPECT_EQ(parser.Feed(reinterpret_cast<const uint8_t*>(input.data()), input.size()), kHttpParseComplete);
    EXPECT_EQ(recorder.events, "S200 OK|HContent-Length=4|E|C|");
}

TEST(HttpResponseParser, UnsignedNumbers)
{
    struct Case
    {
        const char* text;
        int base;
        bool ok;
        uint64_t value;
    };
    // The long numbers lie on both sides of UINT64_MAX. "-1" must fail rather than wrap around,
    // and "1a" must fail rather than yield the 1 before the letter.
    const Case cases[] = {
        {"0", 10, true, 0},
        {"18446744073709551615", 10, true, UINT64_MAX},
        {"18446744073709551616", 10, false, 0},
        {"ffffffffffffffff", 16, true, UINT64_MAX},
        {"1ffffffffffffffff", 16, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"1a", 10, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        uint64_t value = 0;
        EXPECT_EQ(ParseHttpUnsigned(c.text, c.base, value), c.ok);
        // Checked for failures too: the output must still be 0, not a partly parsed number.
        EXPECT_EQ(value, c.value);
    }
}
} // namespace
