// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include <limits>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/iOS/UserDefaults.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A fresh folder per test; the store file inside it does not exist yet.
class UserDefaultsTest : public testing::Test
{
protected:
    // Only m_Folder is created here, not the "Preferences" folder inside it. A test that
    // synchronises without calling WriteFile first therefore also needs the store's own write to
    // create that folder.
    void SetUp() override
    {
        // The process id and the test name keep the folders of different tests and of parallel
        // runs apart.
        m_Folder = testing::TempDir() + "UserDefaultsTests_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name();
        ::mkdir(m_Folder.c_str(), 0755);
        m_Path = m_Folder + "/Preferences/UserDefaults.txt";
    }
    // The folder with the store's file and any copies of damaged files.
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // True for a folder as well as a file, since stat succeeds on both.
    static bool Exists(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }

    // Call this before building the store, because the constructor loads the file. The mkdir
    // result is ignored: in tests that write several times the folder is already there. "wb"
    // empties the file, so nothing of a previous case remains. The ASSERT leaves only this helper;
    // the calling test goes on.
    void WriteFile(const std::string& data)
    {
        ::mkdir((m_Folder + "/Preferences").c_str(), 0755);
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
    }

    std::string ReadFile() const { return ReadFile(m_Path); }
    // A file that cannot be opened gives the same empty string as an empty file, so tests that
    // care about the difference use Exists.
    static std::string ReadFile(const std::string& path)
    {
        std::string data;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return data;
        // An int, not a char, so that a 0xFF byte is not taken for EOF.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            data.push_back(char(c));
        std::fclose(file);
        return data;
    }

    std::string m_Folder;
    std::string m_Path;
};

TEST_F(UserDefaultsTest, ValuesSurviveASaveAndReload)
{
    // The lengths are passed explicitly because a string built from the bare literal would end at
    // the first zero byte, after 32 bytes here. The 44 also takes in the literal's closing zero,
    // so this key ends with a zero byte too.
    const std::string oddKey("key with spaces\nand a line break\0and a zero", 44);
    const std::string oddText("two\nlines \0 and a zero", 22);
    {
        // The inner scope ends this store before the second one is built, so the values checked
        // below can only have come from the file.
        UserDefaults store(m_Path);
        store.SetInteger("Level", 7);
        store.SetInteger("Big", INT64_MIN);
        store.SetReal("Volume", 0.1);
        store.SetText("Name", "J\xC3\xBCrgen");
        store.SetText(oddKey, oddText);
        // An empty text is a valid record with a value count of 0. ParseValue accepts it because
        // it handles texts before it refuses empty input for numbers.
        store.SetText("Empty", "");
        ASSERT_TRUE(store.Synchronize());
    }
    // The capture has to start before the store is built, since loading and its warnings happen in
    // the constructor.
    LogCapture log;
    UserDefaults reloaded(m_Path);
    EXPECT_EQ(reloaded.Get("Level").kind, kUserDefaultsInteger);
    EXPECT_EQ(reloaded.Get("Level").integer, 7);
    EXPECT_EQ(reloaded.Get("Big").integer, INT64_MIN);
    EXPECT_EQ(reloaded.Get("Volume").kind, kUserDefaultsReal);
    EXPECT_EQ(reloaded.Get("Volume").real, 0.1);
    EXPECT_EQ(reloaded.Get("Name").text, "J\xC3\xBCrgen");
    EXPECT_EQ(reloaded.Get(oddKey).text, oddText);
    EXPECT_EQ(reloaded.Get("Empty").kind, kUserDefaultsText);
    EXPECT_EQ(reloaded.Get("Missing").kind, kUserDefaultsNone);
    // Load fills the map directly instead of going through Store, so reading a file does not count
    // as a change.
    EXPECT_FALSE(reloaded.IsDirty());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(UserDefaultsTest, ASetReplacesTheValueOfAnotherKind)
{
    UserDefaults store(m_Path);
    store.SetText("Key", "text");
    store.SetInteger("Key", 3);
    EXPECT_EQ(store.Get("Key").kind, kUserDefaultsInteger);
    // Each setter stores a whole new record, so the text of the earlier value does not linger
    // behind the integer.
    EXPECT_EQ(store.Get("Key").text, "");
}

TEST_F(UserDefaultsTest, TheFileIsWrittenOnlyWhenSynchronisedAfterAChange)
{
    UserDefaults store(m_Path);
    store.SetInteger("Score", 10);
    // Setters change only the map in memory and the dirty flag; Synchronize does the writing.
    EXPECT_FALSE(Exists(m_Path));
    EXPECT_TRUE(store.IsDirty());
    ASSERT_TRUE(store.Synchronize());
    EXPECT_TRUE(Exists(m_Path));
    EXPECT_FALSE(Exists(m_Path + ".tmp"));
    // The counts are byte lengths: "Score" is 5 and "10" is 2. Key and value follow each other
    // without a separator, and the counts alone tell where one ends.
    EXPECT_EQ(ReadFile(), "KorvaUserDefaults 1\ni 5 2\nScore10\n");

    // Unchanged: a synchronisation leaves the file alone (a replaced file would come back).
    std::remove(m_Path.c_str());
    EXPECT_TRUE(store.Synchronize());
    EXPECT_FALSE(Exists(m_Path));

    store.SetInteger("Score", 11);
    ASSERT_TRUE(store.Synchronize());
    EXPECT_EQ(ReadFile(), "KorvaUserDefaults 1\ni 5 2\nScore11\n");
}

TEST_F(UserDefaultsTest, DamagedFilesKeepTheRecordsBeforeTheDamage)
{
    // Two whole records: the integer a = 1 and the text b = "xyz". Cases that append damage to it
    // must still yield both.
    const std::string good = "KorvaUserDefaults 1\ni 1 1\na1\nt 1 3\nbxyz\n";
    struct Case
    {
        const char* name;
        std::string data;
        // How many records of `good` survive, in file order: 1 or more means "a" is there, 2 means
        // "b" is too.
        int expectedRecords;
        // Null means that loading must log nothing at all.
        const char* warning;
    };
    // The framing decides between skipping and stopping. The 20-digit integer matches its count of
    // 20, so only that record is lost when strtoll reports a range error. In "t 1 5\ncab" the
    // counts ask for 6 bytes plus a line break but 3 bytes are left, so reading stops. The huge
    // count exceeds kMaxFieldBytes and is refused before any data is looked at. In "a1Xi" an 'X'
    // stands where the line break belongs, so nothing after it can be located.
    const Case cases[] = {
        {"intact", good, 2, nullptr},
        {"truncated inside a text", good + "t 1 5\ncab", 2, "damaged after 2 records"},
        {"truncated inside a record header", good + "i 1", 2, "damaged after 2 records"},
        {"unknown kind, skipped", good + "x 1 1\nc1\n", 2, "holds a damaged record after 2 records; it is skipped"},
        {"integer out of range, skipped", "KorvaUserDefaults 1\ni 1 20\na99999999999999999999\n", 0,
         "holds a damaged record after 0 records; it is skipped"},
        {"huge count", "KorvaUserDefaults 1\nt 1 999999999999\na", 0, "damaged after 0 records"},
        {"missing record end", "KorvaUserDefaults 1\ni 1 1\na1Xi 1 1\nb2\n", 0, "damaged after 0 records"},
        {"other file", "hello world", 0, "is not a user defaults file"},
        {"empty file", "", 0, "is not a user defaults file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(c.data);
        LogCapture log;
        UserDefaults store(m_Path);
        EXPECT_EQ(store.Get("a").kind, c.expectedRecords >= 1 ? kUserDefaultsInteger : kUserDefaultsNone);
        EXPECT_EQ(store.Get("b").kind, c.expectedRecords >= 2 ? kUserDefaultsText : kUserDefaultsNone);
        EXPECT_EQ(store.Get("b").text, c.expectedRecords >= 2 ? "xyz" : "");
        // Key "c" appears only in damaged records, so a value here would mean that part of one got
        // in.
        EXPECT_EQ(store.Get("c").kind, kUserDefaultsNone);
        if (c.warning == nullptr)
        {
            EXPECT_EQ(log.Text(), "");
        }
        else
        {
            // Loading may also log where the copy was kept, but that path has ".damaged" before
            // the extension, so it does not contain m_Path and does not disturb the search below.
            EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
            // One warning per load, however much of the file is damaged.
            EXPECT_EQ(log.Text().find(m_Path), log.Text().rfind(m_Path));
        }
    }
}

TEST_F(UserDefaultsTest, ADamagedRecordIsSkippedAndTheRecordsAfterItAreKept)
{
    // The record lengths frame each record, so a value that does not parse costs that record only.
    WriteFile("KorvaUserDefaults 1\ni 1 2\na1x\nr 1 3\ncabc\nt 1 3\nbxyz\n");
    LogCapture log;
    UserDefaults store(m_Path);
    // The count of 2 frames "1x" correctly, but strtoll stops at the 'x' before the end of the
    // value, so the record is refused.
    EXPECT_EQ(store.Get("a").kind, kUserDefaultsNone);
    EXPECT_EQ(store.Get("c").kind, kUserDefaultsNone);
    EXPECT_EQ(store.Get("b").text, "xyz");
    // The number counts records kept so far, not records seen.
    EXPECT_TRUE(log.Contains("holds a damaged record after 0 records; it is skipped"));
}

TEST_F(UserDefaultsTest, EveryWrittenRealReadsBackBitExact)
{
    // Subnormals make strtod report ERANGE although the result is right, and infinities are
    // written as text that it reads without an error. ParseValue must refuse only the two
    // together, ERANGE with an infinite result.
    const double reals[] = {4.9406564584124654e-324,
                            2.2250738585072009e-308,
                            -1e-310,
                            0.0,
                            -0.0,
                            1.7976931348623157e308,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            0.1};
    {
        UserDefaults store(m_Path);
        for (size_t i = 0; i < std::size(reals); ++i)
            store.SetReal("r" + std::to_string(i), reals[i]);
        ASSERT_TRUE(store.Synchronize());
    }
    LogCapture log;
    UserDefaults reloaded(m_Path);
    for (size_t i = 0; i < std::size(reals); ++i)
    {
        SCOPED_TRACE(i);
        const UserDefaultsValue value = reloaded.Get("r" + std::to_string(i));
        ASSERT_EQ(value.kind, kUserDefaultsReal);
        // Compares the bytes because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&value.real, &reals[i], sizeof(double)), 0);
    }
    EXPECT_EQ(log.Text(), "");
}

TEST_F(UserDefaultsTest, ADamagedFileIsReplacedWholeByTheNextWrite)
{
    WriteFile("KorvaUserDefaults 1\ni 1 1\na1\nt 1 5\nbx");
    LogCapture log;
    UserDefaults store(m_Path);
    store.SetInteger("c", 3);
    ASSERT_TRUE(store.Synchronize());
    // Synchronize builds the file from the map alone, so the cut-off record "b" disappears while
    // the rescued "a" is written again.
    EXPECT_EQ(ReadFile(), "KorvaUserDefaults 1\ni 1 1\na1\ni 1 1\nc3\n");
}

TEST_F(UserDefaultsTest, ADamagedFileIsCopiedBesideTheOneTheNextWriteReplaces)
{
    const std::string copy = m_Folder + "/Preferences/UserDefaults.damaged.txt";
    // The first copy has no number; later ones get "-2", "-3" and so on, placed before the
    // extension.
    EXPECT_EQ(UserDefaults::DamagedCopyPath(m_Path, 1), copy);
    struct Case
    {
        const char* name;
        std::string data;
        std::string written; // after the store set "c" to 3
    };
    const Case cases[] = {
        {"other file", "garbage \x01\x02 not preferences", "KorvaUserDefaults 1\ni 1 1\nc3\n"},
        {"truncated", "KorvaUserDefaults 1\ni 1 1\na1\nt 1 5\nbx", "KorvaUserDefaults 1\ni 1 1\na1\ni 1 1\nc3\n"},
        {"damaged record", "KorvaUserDefaults 1\ni 1 2\na1x\n", "KorvaUserDefaults 1\ni 1 1\nc3\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the previous case's copy would still hold the first name with different
        // bytes, and this case's copy would go to "-2".
        std::remove(copy.c_str());
        WriteFile(c.data);
        LogCapture log;
        UserDefaults store(m_Path);
        // The copy exists as soon as the constructor returns, before any write could replace the
        // damaged file.
        EXPECT_EQ(ReadFile(copy), c.data);
        EXPECT_TRUE(log.Contains(("The damaged user defaults are kept as '" + copy + "'").c_str())) << log.Text();
        store.SetInteger("c", 3);
        ASSERT_TRUE(store.Synchronize());
        EXPECT_EQ(ReadFile(), c.written);
        EXPECT_EQ(ReadFile(copy), c.data) << "the write leaves the copy";
    }
}

TEST_F(UserDefaultsTest, EarlierCopiesAreNeverReplaced)
{
    const std::string first = "not preferences, first";
    const std::string second = "not preferences, second";
    WriteFile(first);
    {
        LogCapture log;
        UserDefaults store(m_Path);
    }
    {
        // The same damaged file loaded again (nothing was written meanwhile) keeps its one copy.
        LogCapture log;
        UserDefaults store(m_Path);
        // KeepCopy finds the first name taken by identical bytes and counts that as kept, so
        // repeated launches do not pile up copies.
        EXPECT_FALSE(Exists(UserDefaults::DamagedCopyPath(m_Path, 2)));
    }
    WriteFile(second);
    LogCapture log;
    UserDefaults store(m_Path);
    EXPECT_EQ(ReadFile(UserDefaults::DamagedCopyPath(m_Path, 1)), first);
    // The first name now holds other bytes, so the search moves on to the next free one.
    EXPECT_EQ(ReadFile(UserDefaults::DamagedCopyPath(m_Path, 2)), second);
    EXPECT_TRUE(log.Contains("UserDefaults.damaged-2.txt'")) << log.Text();
}

// KeepDamagedCopy serves a caller that finds the values unusable although the file itself parses,
// a case in which loading makes no copy.
TEST_F(UserDefaultsTest, AReaderKeepsACopyOfAFileWhoseValuesItCannotUseOncePerStore)
{
    const std::string intact = "KorvaUserDefaults 1\ni 5 10\nLevel2147483647\n";
    {
        UserDefaults empty(m_Path);
        EXPECT_FALSE(empty.KeepDamagedCopy()) << "no file, no copy";
    }
    WriteFile(intact);
    UserDefaults store(m_Path);
    EXPECT_FALSE(Exists(UserDefaults::DamagedCopyPath(m_Path, 1))) << "an intact file is not copied on load";
    {
        LogCapture log;
        EXPECT_TRUE(store.KeepDamagedCopy());
        EXPECT_TRUE(log.Contains("UserDefaults.damaged.txt'")) << log.Text();
    }
    EXPECT_EQ(ReadFile(UserDefaults::DamagedCopyPath(m_Path, 1)), intact);
    store.SetInteger("Level", 9999);
    ASSERT_TRUE(store.Synchronize());
    LogCapture log;
    // The file now holds 9999, so a second copy would differ from the first and take the name
    // "-2". The store's flag returns true before the file is even read.
    EXPECT_TRUE(store.KeepDamagedCopy());
    EXPECT_EQ(log.Text(), "") << "one copy per store";
    EXPECT_FALSE(Exists(UserDefaults::DamagedCopyPath(m_Path, 2)));
    EXPECT_EQ(ReadFile(UserDefaults::DamagedCopyPath(m_Path, 1)), intact);
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheOldFileAndTheValues)
{
    {
        UserDefaults store(m_Path);
        store.SetInteger("a", 1);
        ASSERT_TRUE(store.Synchronize());
    }
    UserDefaults store(m_Path);
    store.SetInteger("a", 2);
    // A folder in the place of the temporary file makes the write fail before the rename.
    ASSERT_EQ(::mkdir((m_Path + ".tmp").c_str(), 0755), 0);
    LogCapture log;
    EXPECT_FALSE(store.Synchronize());
    EXPECT_TRUE(log.Contains("Cannot write the user defaults")) << log.Text();
    // The dirty flag is cleared only after a successful write, which lets a later Synchronize try
    // again.
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(store.Get("a").integer, 2);
    EXPECT_EQ(ReadFile(), "KorvaUserDefaults 1\ni 1 1\na1\n");
    ::rmdir((m_Path + ".tmp").c_str());
    // No setter is called in between: the retry writes the value 2 that was still pending.
    EXPECT_TRUE(store.Synchronize());
    EXPECT_EQ(ReadFile(), "KorvaUserDefaults 1\ni 1 1\na2\n");
}
} // namespace
