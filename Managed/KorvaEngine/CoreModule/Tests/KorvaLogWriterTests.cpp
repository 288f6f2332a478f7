// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/KorvaLogWriter.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
// Checks that console output of scripts, and text given straight to the log writer, arrives at the
// log binding. The fixture binds the internal call WriteStringToKorvaLogImpl to WriteStringToLog,
// which turns each managed string into UTF-8 and appends it to s_Written, and then installs the
// writer. The tests print through ConsoleWrite or call the writer themselves and compare the
// recorded entries. The vector outlives a single test, so SetUp empties it.
std::vector<std::string> s_Written;

void WriteStringToLog(VelmirString* text)
{
    s_Written.push_back(VelmirStringToUTF8(text));
}

// Calls System.Console.Write with one argument of the given type, as script code does.
void ConsoleWrite(const VelmirType* parameterType, void* argument)
{
    // The iterator carries the enumeration position between calls and has to start as null.
    void* iterator = nullptr;
    const VelmirMethod* write = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(VelmirGetBaseClasses().console, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), "Write") == 0 && VelmirMethodGetParamCount(method) == 1 &&
            VelmirMethodGetParam(method, 0) == parameterType)
            write = method;
    // A failed ASSERT returns from this helper only, so the calling test would carry on.
    ASSERT_NE(write, nullptr);
    void* arguments[] = {argument};
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(write, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
}

class KorvaLogWriterTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        s_Written.clear();
        VelmirAddInternalCall("KorvaEngine.KorvaLogWriter::WriteStringToKorvaLogImpl",
                              reinterpret_cast<const void*>(&WriteStringToLog));
        KorvaEngine::KorvaLogWriter::Install();
    }
};

TEST_F(KorvaLogWriterTest, ConsoleTextOfScriptsReachesTheLogBinding)
{
    // The string goes in as the object pointer itself, while the char below is passed by the
    // address of a local.
    ConsoleWrite(VelmirCorlibType(kVelmirCorlibString), VelmirStringNew("hello"));
    char16_t c = u'!';
    ConsoleWrite(VelmirCorlibType(kVelmirCorlibChar), &c);
    ASSERT_EQ(s_Written.size(), 2u);
    EXPECT_EQ(s_Written[0], "hello");
    EXPECT_EQ(s_Written[1], "!");
}

TEST_F(KorvaLogWriterTest, WritingNullWritesNothing)
{
    ConsoleWrite(VelmirCorlibType(kVelmirCorlibString), nullptr);
    KorvaEngine::KorvaLogWriter::WriteToLog(nullptr);
    EXPECT_TRUE(s_Written.empty());
}

TEST_F(KorvaLogWriterTest, CharacterRangesAreCheckedAgainstTheBuffer)
{
    VelmirArray* buffer = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibChar), 4);
    // Four UTF-16 units of two bytes each make the 8 bytes; the terminator is left out.
    std::memcpy(VelmirArrayAddressAt(buffer, 2, 0), u"abcd", 8);
    auto* writer = static_cast<KorvaEngine::KorvaLogWriter*>(VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().korvaLogWriter));
    // Start 1 and count 2 select "b" and "c".
    writer->WriteChars(buffer, 1, 2);
    ASSERT_EQ(s_Written.size(), 1u);
    EXPECT_EQ(s_Written[0], "bc");
    // Start 3 plus count 2 ends at 5, past the 4 elements. The unchanged size below shows that no
    // partial text was written before the exception.
    std::optional<Raised> raised = CatchManaged([&] { writer->WriteChars(buffer, 3, 2); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(s_Written.size(), 1u);
}
} // namespace
} // namespace CoreModuleTests
