// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Guid, System.DateTime with DateTimeKind, and System.TimeSpan.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Null gives an empty text, and a code unit of 0x80 or above becomes '?', so the result has one
// char per unit. Since '?' is neither a hex digit, a dash nor a known format letter, non-ASCII
// input ends up refused by the parsers and format checks that use this text.
std::string ValueTypesAscii(const VelmirString* string)
{
    std::string text;
    if (string != nullptr)
    {
        for (int32_t i = 0; i < string->m_Length; ++i)
            text += string->m_Chars[i] < 0x80 ? static_cast<char>(string->m_Chars[i]) : '?';
    }
    return text;
}

// ---- Guid ----

struct GuidValue
{
    // The first three fields are native integers, so on a little-endian host their bytes in memory
    // are not in the order in which a Guid is written. Code that needs the written order goes
    // through TextBytes and FromTextBytes.
    int32_t a;
    int16_t b;
    int16_t c;
    uint8_t d[8];
};
// Equality and hashing work on the raw 16 bytes, so there may be no padding: 4 + 2 + 2 + 8 fills
// the struct exactly. Padding bytes could differ between equal values.
static_assert(sizeof(GuidValue) == 16);

// Registration hands out the address of this object as the storage of Guid.Empty, so it needs
// static lifetime.
GuidValue s_EmptyGuid{};

// The 16 bytes in text order (a, b, c big-endian as written, then d).
void TextBytes(const GuidValue& guid, uint8_t out[16])
{
    // Shifting the integers, rather than copying their memory, makes the result independent of
    // host byte order: a = 0x12345678 gives 12 34 56 78 everywhere. The unsigned copies keep a
    // negative field from spreading its sign bit.
    uint32_t a = static_cast<uint32_t>(guid.a);
    uint16_t b = static_cast<uint16_t>(guid.b);
    uint16_t c = static_cast<uint16_t>(guid.c);
    out[0] = static_cast<uint8_t>(a >> 24);
    out[1] = static_cast<uint8_t>(a >> 16);
    out[2] = static_cast<uint8_t>(a >> 8);
    out[3] = static_cast<uint8_t>(a);
    out[4] = static_cast<uint8_t>(b >> 8);
    out[5] = static_cast<uint8_t>(b);
    out[6] = static_cast<uint8_t>(c >> 8);
    out[7] = static_cast<uint8_t>(c);
    std::memcpy(out + 8, guid.d, 8);
}

// Exact inverse of TextBytes, so text that was parsed and printed again keeps its digits.
GuidValue FromTextBytes(const uint8_t in[16])
{
    GuidValue guid;
    // The bytes are widened to uint32_t first because a uint8_t would promote to int, and a top
    // byte of 0x80 or more shifted by 24 would run into the sign bit.
    guid.a = static_cast<int32_t>((uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3]);
    guid.b = static_cast<int16_t>((in[4] << 8) | in[5]);
    guid.c = static_cast<int16_t>((in[6] << 8) | in[7]);
    std::memcpy(guid.d, in + 8, 8);
    return guid;
}

// Expects an upper-case letter: 'N' gives 32 digits, 'D' gives 36 characters, 'B' and 'P' give 38.
// An unknown letter would come out like 'D', so ToStringFormat checks the letter beforehand.
std::string GuidText(const GuidValue& guid, char format)
{
    uint8_t bytes[16];
    TextBytes(guid, bytes);
    std::string hex;
    // Room for two hex digits and the terminator that snprintf writes.
    char pair[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        hex += pair;
        // Dashes after bytes 3, 5, 7 and 9 produce the 8-4-4-4-12 grouping, at text positions 8,
        // 13, 18 and 23, which are the ones ReadGuid demands.
        if (format != 'N' && (i == 3 || i == 5 || i == 7 || i == 9))
            hex += '-';
    }
    if (format == 'B')
        return "{" + hex + "}";
    if (format == 'P')
        return "(" + hex + ")";
    return hex;
}

// Accepts both letter cases. The -1 for any other character is what lets ReadGuid detect bad
// digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the N, D, B and P forms.
bool ReadGuid(std::string text, GuidValue& guid)
{
    // The text was passed by value, so it can be trimmed in place. The cast is there because
    // isspace is defined just for unsigned char values and EOF.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.erase(text.begin());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    // Brackets are stripped only as a matching pair around the 36-character dashed form. A mixed
    // pair such as "{...)" keeps its 38 characters and fails the length tests below, as do 32 bare
    // digits in brackets, which make 34.
    if (text.size() == 38 && ((text.front() == '{' && text.back() == '}') || (text.front() == '(' && text.back() == ')')))
        text = text.substr(1, 36);
    std::string hex;
    if (text.size() == 36)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // Rejects both a missing dash at one of the four positions and a dash anywhere else,
            // so exactly 36 - 4 = 32 characters reach hex. The loop over bytes relies on that
            // length.
            if (dash != (text[i] == '-'))
                return false;
            if (!dash)
                hex += text[i];
        }
    }
    else if (text.size() == 32)
        hex = text;
    else
        return false;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        // Two characters make one byte, high digit first: "7f" gives 7 * 16 + 15 = 127.
        int high = HexValue(hex[2 * i]);
        int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // The output is written once all 32 digits have proved valid, so a failed read leaves the
    // caller's value untouched.
    guid = FromTextBytes(bytes);
    return true;
}

struct GuidFunctions
{
    // Fills 16 bytes from four 32-bit draws and then overwrites the version and variant bits,
    // which leaves 122 random bits.
    static GuidValue NewGuid()
    {
        std::random_device device;
        uint8_t bytes[16];
        for (int i = 0; i < 16; i += 4)
        {
            uint32_t word = device();
            std::memcpy(bytes + i, &word, 4);
        }
        // The bytes are in text order, so byte 6 opens the third group and its first digit becomes
        // 4: 0xAB turns into 0x4B. This has to happen before FromTextBytes, after which the byte's
        // place in memory depends on the host.
        bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4: random
        // Keeps the low six bits and sets the top two to binary 10, so the fourth group begins
        // with 8, 9, a or b: 0xFF becomes 0xBF.
        bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 1
        return FromTextBytes(bytes);
    }
    static GuidValue Parse(VelmirString* text)
    {
        // Null is tested on its own because ValueTypesAscii would turn it into an empty text,
        // which would then be reported as a format error.
        if (text == nullptr)
            BaseRaiseArgumentNull("input");
        GuidValue guid{};
        if (!ReadGuid(ValueTypesAscii(text), guid))
            BaseRaiseFormat("Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).");
        return guid;
    }
    // Takes the same reading path as Parse but reports null and malformed text through the return
    // value instead of raising.
    static bool TryParse(VelmirString* text, GuidValue& result)
    {
        GuidValue guid{};
        bool ok = text != nullptr && ReadGuid(ValueTypesAscii(text), guid);
        // The result is assigned on both paths, so a caller's old value is replaced by the zero
        // Guid when reading fails.
        result = ok ? guid : GuidValue{};
        return ok;
    }
    static void Construct(GuidValue* self, VelmirString* text) { *self = Parse(text); }
    static VelmirString* ToString(const GuidValue* self) { return VelmirStringNew(GuidText(*self, 'D').c_str()); }
    static VelmirString* ToStringFormat(const GuidValue* self, VelmirString* format)
    {
        std::string text = ValueTypesAscii(format);
        // A null or empty format means 'D'. Upper-casing lets "n" and "N" share a path and gives
        // GuidText the case it tests for.
        char letter = text.empty() ? 'D' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        // The length test matters because only the first character was looked at; without it "Dx"
        // would pass as 'D'.
        if (text.size() > 1 || (letter != 'D' && letter != 'N' && letter != 'B' && letter != 'P'))
            BaseRaiseFormat("Format String can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\" or \"b\".");
        return VelmirStringNew(GuidText(*self, letter).c_str());
    }
    static bool Equals(const GuidValue* self, VelmirObject* other)
    {
        // The class is compared before unboxing, so 16 bytes are read only from an object that
        // really holds a Guid. Null and other classes give false.
        return other != nullptr && other->m_Class == VelmirBase().classes.guid &&
               std::memcmp(self, VelmirObjectUnbox(other), 16) == 0;
    }
    static bool EqualsGuid(const GuidValue* self, GuidValue other) { return std::memcmp(self, &other, 16) == 0; }
    // Folds all 16 bytes into 32 bits with XOR. Values that are equal under memcmp hash alike,
    // though the number itself depends on host byte order because the bytes are taken as they lie
    // in memory.
    static int32_t GetHashCode(const GuidValue* self)
    {
        int32_t words[4];
        std::memcpy(words, self, 16);
        return words[0] ^ words[1] ^ words[2] ^ words[3];
    }
    static bool OpEquality(GuidValue a, GuidValue b) { return std::memcmp(&a, &b, 16) == 0; }
    static bool OpInequality(GuidValue a, GuidValue b) { return std::memcmp(&a, &b, 16) != 0; }
};

// ---- DateTime and TimeSpan ----

constexpr int64_t kTicksPerMillisecond = 10000;
// A tick is 100 nanoseconds, so a second has 10,000,000 of them and a day 864,000,000,000. The
// constants are 64-bit, which makes the int32_t products in TimeTicks 64-bit as well.
constexpr int64_t kTicksPerSecond = kTicksPerMillisecond * 1000;
constexpr int64_t kTicksPerMinute = kTicksPerSecond * 60;
constexpr int64_t kTicksPerHour = kTicksPerMinute * 60;
constexpr int64_t kTicksPerDay = kTicksPerHour * 24;
// Equals 3652059 whole days times kTicksPerDay, less one tick.
constexpr int64_t kMaxTicks = 3155378975999999999; // 9999-12-31 23:59:59.9999999
// Equals 719162 days times kTicksPerDay, the same day offset that the calendar functions use for
// 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
// Covers 62 bits. kMaxTicks is about 3.16e18 and 2^62 about 4.61e18, so a valid tick count never
// reaches the two kind bits.
constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;

// Days from 0001-01-01 to the date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March here, so January and February belong to the year before. That
    // puts the leap day at the end of a year, where it does not shift any month.
    year -= month <= 2;
    // An era is 400 years, after which the Gregorian calendar repeats, with 146097 days. The
    // adjustment makes the division round down for negative years too.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April
    // (m = 1), 61 for May (m = 2).
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 0001-01-01 the year drops to 0,
    // dayOfEra is 306, unixDays is -719162, and the function returns 0.
    int64_t unixDays = era * 146097 + dayOfEra - 719468;
    return unixDays + 719162; // 0001-01-01 is 719162 days before 1970-01-01
}

// Inverse of DaysFromCivil, and it uses the same March-based year. Changing an offset in one
// function requires the same change in the other.
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Moves the origin back to 0000-03-01, a net shift of 306 days.
    int64_t z = days - 719162 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 1460 of an era is the leap day that ends
    // year 3: a plain division would give 4, while (1460 - 1) / 365 gives 3.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Reverses the 153 / 5 month formula. Continuing with day 1460, dayOfYear is 365 and mp is 11,
    // so the day is 365 - 337 + 1 = 29 and the month 2.
    int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they belong to, so the example ends as
    // 0004-02-29.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// The month must already be in 1 to 12, because it indexes the table directly.
int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 2000 is, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A date packed into one 64-bit word. The static functions that take a self pointer are the bodies
// of the managed instance members. Equality, ordering, hashing and subtraction go through Ticks(),
// so values that differ only in kind count as equal.
struct DateTimeValue
{
    uint64_t m_Data; // ticks in the low 62 bits, the kind in the top two

    int64_t Ticks() const { return static_cast<int64_t>(m_Data & kTicksMask); }
    // The shift is done on the unsigned word, so no sign bits come in. Make admits 0 to 2,
    // matching the DateTimeKind members registered below.
    int32_t Kind() const { return static_cast<int32_t>(m_Data >> 62); }
    static DateTimeValue Make(int64_t ticks, int32_t kind)
    {
        // The range has to be checked before packing: a negative or too large count would spill
        // into the kind bits and change both parts.
        if (ticks < 0 || ticks > kMaxTicks)
            BaseRaiseArgumentOutOfRange("ticks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
        if (kind < 0 || kind > 2)
            BaseRaiseArgument("Invalid DateTimeKind value.", "kind");
        return {static_cast<uint64_t>(ticks) | (static_cast<uint64_t>(kind) << 62)};
    }
    static int64_t DateTicks(int32_t year, int32_t month, int32_t day)
    {
        // The order of the tests matters. The month is checked before DaysInMonth uses it as an
        // index, and || stops at the first failure.
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
            BaseRaiseArgumentOutOfRange(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
        return DaysFromCivil(year, month, day) * kTicksPerDay;
    }
    // The result stays below one day, at most 23:59:59 or 863,990,000,000 ticks, so adding it to
    // DateTicks cannot pass kMaxTicks. A leap second written as 60 is refused.
    static int64_t TimeTicks(int32_t hour, int32_t minute, int32_t second)
    {
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
            BaseRaiseArgumentOutOfRange(nullptr, "Hour, Minute, and Second parameters describe an un-representable DateTime.");
        return hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond;
    }

    // The constructors without a kind argument store 0, which is Unspecified.
    static void ConstructTicks(DateTimeValue* self, int64_t ticks) { *self = Make(ticks, 0); }
    static void ConstructTicksKind(DateTimeValue* self, int64_t ticks, int32_t kind) { *self = Make(ticks, kind); }
    static void ConstructDate(DateTimeValue* self, int32_t year, int32_t month, int32_t day)
    {
        *self = Make(DateTicks(year, month, day), 0);
    }
    static void ConstructTime(DateTimeValue* self, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second)
    {
        *self = Make(DateTicks(year, month, day) + TimeTicks(hour, minute, second), 0);
    }
    static void ConstructTimeKind(DateTimeValue* self, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                  int32_t second, int32_t kind)
    {
        *self = Make(DateTicks(year, month, day) + TimeTicks(hour, minute, second), kind);
    }
    static DateTimeValue UtcNow()
    {
        auto since = std::chrono::system_clock::now().time_since_epoch();
        // The clock counts from 1970, so the epoch offset moves it to year 1, and dividing
        // nanoseconds by 100 gives ticks.
        int64_t ticks = kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
        // Kind 1 is Utc; Text relies on it to add the "Z".
        return Make(ticks, 1);
    }
    static int64_t GetTicks(const DateTimeValue* self) { return self->Ticks(); }
    static int32_t GetKind(const DateTimeValue* self) { return self->Kind(); }
    static void Parts(const DateTimeValue* self, int& year, int& month, int& day)
    {
        // Integer division drops the time of day and leaves whole days since 0001-01-01, which is
        // what CivilFromDays expects.
        CivilFromDays(self->Ticks() / kTicksPerDay, year, month, day);
    }
    static int32_t GetYear(const DateTimeValue* self)
    {
        int year, month, day;
        Parts(self, year, month, day);
        return year;
    }
    static int32_t GetMonth(const DateTimeValue* self)
    {
        int year, month, day;
        Parts(self, year, month, day);
        return month;
    }
    static int32_t GetDay(const DateTimeValue* self)
    {
        int year, month, day;
        Parts(self, year, month, day);
        return day;
    }
    // Hours since year 1, with whole days removed by the remainder: 29 hours gives 5. Minutes,
    // seconds and milliseconds follow the same pattern with their own units.
    static int32_t GetHour(const DateTimeValue* self) { return static_cast<int32_t>(self->Ticks() / kTicksPerHour % 24); }
    static int32_t GetMinute(const DateTimeValue* self) { return static_cast<int32_t>(self->Ticks() / kTicksPerMinute % 60); }
    static int32_t GetSecond(const DateTimeValue* self) { return static_cast<int32_t>(self->Ticks() / kTicksPerSecond % 60); }
    static int32_t GetMillisecond(const DateTimeValue* self)
    {
        return static_cast<int32_t>(self->Ticks() / kTicksPerMillisecond % 1000);
    }
    // The kind is carried over to the new value. AddSeconds and AddMilliseconds both end here, so
    // the limits on the result are enforced in one place.
    static DateTimeValue AddTicks(const DateTimeValue* self, int64_t ticks)
    {
        int64_t result = self->Ticks() + ticks;
        if ((ticks > 0 && result < self->Ticks()) || result < 0 || result > kMaxTicks)
            BaseRaiseArgumentOutOfRange("value", "The added or subtracted value results in an un-representable DateTime.");
        return Make(result, self->Kind());
    }
    static DateTimeValue AddSeconds(const DateTimeValue* self, double seconds)
    {
        double ticks = seconds * kTicksPerSecond;
        // Written as a negated comparison so that NaN, for which every ordering test is false, is
        // caught along with infinities. The bound lies just under the int64_t limit of about
        // 9.22e18, which keeps the llround below in range.
        if (!(std::fabs(ticks) < 9.2e18))
            BaseRaiseArgumentOutOfRange("value", "The added or subtracted value results in an un-representable DateTime.");
        // Rounds to the nearest tick, halves away from zero: 1.5 seconds becomes 15,000,000 ticks.
        return AddTicks(self, static_cast<int64_t>(std::llround(ticks)));
    }
    static DateTimeValue AddMilliseconds(const DateTimeValue* self, double milliseconds)
    {
        return AddSeconds(self, milliseconds / 1000.0);
    }
    // Both operands lie between 0 and kMaxTicks, so the signed difference cannot overflow. It is a
    // raw tick count; DateTimeSubtract and DateTimeDifference wrap it in a TimeSpanValue.
    static int64_t Subtract(DateTimeValue a, DateTimeValue b) { return a.Ticks() - b.Ticks(); }
    static bool Equals(const DateTimeValue* self, VelmirObject* other)
    {
        return other != nullptr && other->m_Class == VelmirBase().classes.dateTime &&
               static_cast<DateTimeValue*>(VelmirObjectUnbox(other))->Ticks() == self->Ticks();
    }
    // Hashes the ticks without the kind, because Equals ignores the kind and equal values must
    // hash alike.
    static int32_t GetHashCode(const DateTimeValue* self)
    {
        int64_t ticks = self->Ticks();
        return static_cast<int32_t>(ticks ^ (ticks >> 32));
    }
    // Compares instead of returning the difference, which would often not fit in an int32_t.
    static int32_t CompareTo(const DateTimeValue* self, DateTimeValue other)
    {
        return self->Ticks() < other.Ticks() ? -1 : (self->Ticks() > other.Ticks() ? 1 : 0);
    }
    static bool OpEquality(DateTimeValue a, DateTimeValue b) { return a.Ticks() == b.Ticks(); }
    static bool OpInequality(DateTimeValue a, DateTimeValue b) { return a.Ticks() != b.Ticks(); }
    static bool OpLessThan(DateTimeValue a, DateTimeValue b) { return a.Ticks() < b.Ticks(); }
    static bool OpGreaterThan(DateTimeValue a, DateTimeValue b) { return a.Ticks() > b.Ticks(); }
    // Expects 'o', 's' or 'u' in lower case; every other letter, including 'G', takes the default
    // layout. The longest result is the 'o' form with 28 characters, well inside the buffer.
    static std::string Text(const DateTimeValue* self, char format)
    {
        int year, month, day;
        Parts(self, year, month, day);
        char buffer[64];
        // Ticks within the current second, 0 to 9,999,999, which is why the 'o' form pads to seven
        // digits: 5,000,000 prints as .5000000.
        int64_t fraction = self->Ticks() % kTicksPerSecond;
        switch (format)
        {
        case 'o':
            std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%s", year, month, day, GetHour(self),
                          GetMinute(self), GetSecond(self), static_cast<long long>(fraction), self->Kind() == 1 ? "Z" : "");
            break;
        case 's':
            std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, GetHour(self),
                          GetMinute(self), GetSecond(self));
            break;
        // The "Z" is literal text here. The ticks are printed as stored, whatever the kind.
        case 'u':
            std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02dZ", year, month, day, GetHour(self),
                          GetMinute(self), GetSecond(self));
            break;
        default: // G in the invariant culture
            std::snprintf(buffer, sizeof(buffer), "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, GetHour(self),
                          GetMinute(self), GetSecond(self));
            break;
        }
        return buffer;
    }
    static VelmirString* ToString(const DateTimeValue* self) { return VelmirStringNew(Text(self, 'G').c_str()); }
    static VelmirString* ToStringFormat(const DateTimeValue* self, VelmirString* format)
    {
        std::string text = ValueTypesAscii(format);
        // A null format also arrives here as an empty text and gets the general layout.
        if (text.empty() || text == "G")
            return ToString(self);
        if (text == "o" || text == "O")
            return VelmirStringNew(Text(self, 'o').c_str());
        // These two letters are matched in lower case only, unlike "o" and "O". Anything not
        // matched by now raises a format error.
        if (text == "s" || text == "u")
            return VelmirStringNew(Text(self, text[0]).c_str());
        BaseRaiseFormat("Input string was not in a correct format.");
    }
};

// A signed duration in ticks. Unlike DateTimeValue it has no limits of its own, so the whole
// int64_t range is valid and negative spans are ordinary values.
struct TimeSpanValue
{
    int64_t m_Ticks;

    static void ConstructTicks(TimeSpanValue* self, int64_t ticks) { self->m_Ticks = ticks; }
    static void ConstructTime(TimeSpanValue* self, int32_t hours, int32_t minutes, int32_t seconds)
    {
        self->m_Ticks = hours * kTicksPerHour + minutes * kTicksPerMinute + seconds * kTicksPerSecond;
    }
    static TimeSpanValue FromTicks(int64_t ticks) { return {ticks}; }
    static TimeSpanValue FromSeconds(double seconds)
    {
        double ticks = seconds * kTicksPerSecond;
        // NaN needs its own test ahead of the range check, which would also catch it but report it
        // as an overflow.
        if (std::isnan(ticks))
            BaseRaiseArgument("TimeSpan does not accept floating point Not-a-Number values.");
        // Infinities and durations too long for int64_t stop here, before llround would be given a
        // value it cannot represent.
        if (!(std::fabs(ticks) < 9.2e18))
            BaseRaiseOverflow("TimeSpan overflowed because the duration is too long.");
        return {static_cast<int64_t>(std::llround(ticks))};
    }
    static TimeSpanValue FromMilliseconds(double milliseconds) { return FromSeconds(milliseconds / 1000.0); }
    static int64_t GetTicks(const TimeSpanValue* self) { return self->m_Ticks; }
    // The Total getters express the whole span in one unit with a fraction, so 90 minutes is 1.5
    // hours. Beyond 2^53 ticks the conversion to double may round.
    static double GetTotalDays(const TimeSpanValue* self) { return static_cast<double>(self->m_Ticks) / kTicksPerDay; }
    static double GetTotalHours(const TimeSpanValue* self) { return static_cast<double>(self->m_Ticks) / kTicksPerHour; }
    static double GetTotalMinutes(const TimeSpanValue* self) { return static_cast<double>(self->m_Ticks) / kTicksPerMinute; }
    static double GetTotalSeconds(const TimeSpanValue* self) { return static_cast<double>(self->m_Ticks) / kTicksPerSecond; }
    static double GetTotalMilliseconds(const TimeSpanValue* self)
    {
        return static_cast<double>(self->m_Ticks) / kTicksPerMillisecond;
    }
    // The getters from here on return one component each. Division truncates toward zero, so a
    // negative span has negative components: -90 minutes gives -1 hour and -30 minutes. Even the
    // longest span has about 10.7 million days, which fits an int32_t.
    static int32_t GetDays(const TimeSpanValue* self) { return static_cast<int32_t>(self->m_Ticks / kTicksPerDay); }
    static int32_t GetHours(const TimeSpanValue* self) { return static_cast<int32_t>(self->m_Ticks / kTicksPerHour % 24); }
    static int32_t GetMinutes(const TimeSpanValue* self) { return static_cast<int32_t>(self->m_Ticks / kTicksPerMinute % 60); }
    static int32_t GetSeconds(const TimeSpanValue* self) { return static_cast<int32_t>(self->m_Ticks / kTicksPerSecond % 60); }
    static int32_t GetMilliseconds(const TimeSpanValue* self)
    {
        return static_cast<int32_t>(self->m_Ticks / kTicksPerMillisecond % 1000);
    }
    static TimeSpanValue Add(TimeSpanValue a, TimeSpanValue b)
    {
        int64_t result = 0;
        // Signed overflow is undefined in C++, so the builtin does the addition and reports
        // whether the result fits; an overflow raises instead of wrapping.
        if (__builtin_add_overflow(a.m_Ticks, b.m_Ticks, &result))
            BaseRaiseOverflow("TimeSpan overflowed because the duration is too long.");
        return {result};
    }
    static TimeSpanValue Sub(TimeSpanValue a, TimeSpanValue b)
    {
        int64_t result = 0;
        if (__builtin_sub_overflow(a.m_Ticks, b.m_Ticks, &result))
            BaseRaiseOverflow("TimeSpan overflowed because the duration is too long.");
        return {result};
    }
    static bool OpEquality(TimeSpanValue a, TimeSpanValue b) { return a.m_Ticks == b.m_Ticks; }
    // Builds [-][days.]hh:mm:ss[.fffffff]. A span of 93784.5 seconds prints as 1.02:03:04.5000000,
    // and the same span negated gets a leading minus sign.
    static VelmirString* ToString(const TimeSpanValue* self)
    {
        int64_t ticks = self->m_Ticks;
        bool negative = ticks < 0;
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // does not fit the signed type. After this the components are positive and the sign is
        // printed once.
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
        uint64_t days = magnitude / kTicksPerDay;
        uint64_t fraction = magnitude % kTicksPerSecond;
        char buffer[64];
        // length tracks the end of the text so far, and each later piece is written over the
        // previous terminator. The longest text is 26 characters, so the remaining size stays
        // positive.
        int length = std::snprintf(buffer, sizeof(buffer), "%s", negative ? "-" : "");
        // Days are left out when zero, so a span under one day begins with its hours.
        if (days > 0)
            length += std::snprintf(buffer + length, sizeof(buffer) - static_cast<size_t>(length), "%llu.",
                                    static_cast<unsigned long long>(days));
        length += std::snprintf(buffer + length, sizeof(buffer) - static_cast<size_t>(length), "%02llu:%02llu:%02llu",
                                static_cast<unsigned long long>(magnitude / kTicksPerHour % 24),
                                static_cast<unsigned long long>(magnitude / kTicksPerMinute % 60),
                                static_cast<unsigned long long>(magnitude / kTicksPerSecond % 60));
        // Whole seconds get no fraction; otherwise all seven digits are written, trailing zeros
        // included.
        if (fraction > 0)
            std::snprintf(buffer + length, sizeof(buffer) - static_cast<size_t>(length), ".%07llu",
                          static_cast<unsigned long long>(fraction));
        return VelmirStringNew(buffer);
    }
};

// Backing storage for TimeSpan.Zero, registered by address like s_EmptyGuid.
TimeSpanValue s_ZeroTimeSpan{0};

// Instance form of the subtraction, with self as a pointer. It stands outside DateTimeValue
// because TimeSpanValue is defined after that struct.
TimeSpanValue DateTimeSubtract(const DateTimeValue* self, DateTimeValue other)
{
    return {DateTimeValue::Subtract(*self, other)};
}

// The same subtraction with both operands by value, the shape needed for the static
// op_Subtraction.
TimeSpanValue DateTimeDifference(DateTimeValue a, DateTimeValue b)
{
    return {DateTimeValue::Subtract(a, b)};
}
} // namespace

// Creates the managed classes and binds their members to the functions above. Each class must be
// added before its type can be used in a signature, which fixes the order: DateTimeKind and
// TimeSpan come before DateTime, whose constructors and subtraction mention them.
void VelmirBaseRegisterValueTypes(VelmirImage* image, VelmirBaseState& state)
{
    // A reference, so the assignments to c below store the new classes in the state passed in.
    VelmirBaseClasses& c = state.classes;
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* longType = BaseType(kVelmirCorlibInt64);
    const VelmirType* doubleType = BaseType(kVelmirCorlibDouble);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    constexpr uint32_t kOperator = kBaseStatic | kVelmirMethodAttributeSpecialName;

    // The size comes from the native struct, and the field offsets below are taken from it too, so
    // the managed layout follows any change to GuidValue.
    c.guid = VelmirImageAddClass(image, {.nameSpace = "System",
                                         .name = "Guid",
                                         .kind = kVelmirClassKindValueType,
                                         .size = sizeof(GuidValue),
                                         .flags = kBaseClassFlags});
    const VelmirType* guidType = BaseType(c.guid);
    using G = GuidFunctions;
    VelmirClassBuilder guid(c.guid);
    // Three of the four native fields are listed. The eight bytes of d have no managed field, but
    // the class size still covers them.
    guid.Field("_a", intType, offsetof(GuidValue, a), kVelmirFieldAttributePrivate)
        .Field("_b", BaseType(kVelmirCorlibInt16), offsetof(GuidValue, b), kVelmirFieldAttributePrivate)
        .Field("_c", BaseType(kVelmirCorlibInt16), offsetof(GuidValue, c), kVelmirFieldAttributePrivate)
        .StaticField("Empty", guidType, &s_EmptyGuid, kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly)
        .Method<&G::NewGuid>("NewGuid", guidType, {}, kBaseStatic)
        .Method<&G::Parse>("Parse", guidType, {{stringType, "input"}}, kBaseStatic)
        .Method<&G::TryParse>("TryParse", boolType, {{stringType, "input"}, {VelmirClassGetByRefType(c.guid), "result"}},
                              kBaseStatic)
        .Method<&G::OpEquality>("op_Equality", boolType, {{guidType, "a"}, {guidType, "b"}}, kOperator)
        .Method<&G::OpInequality>("op_Inequality", boolType, {{guidType, "a"}, {guidType, "b"}}, kOperator);
    // Functions bound with VelmirSelfMethod take a pointer to the value as their first parameter.
    // That parameter is not repeated in the listed signature.
    VelmirSelfMethod<&G::Construct>(guid, ".ctor", voidType, {{stringType, "g"}}, kBaseConstructor);
    VelmirSelfMethod<&G::ToString>(guid, "ToString", stringType, {}, kBaseVirtual);
    VelmirSelfMethod<&G::ToStringFormat>(guid, "ToString", stringType, {{stringType, "format"}});
    // The virtual overload takes a boxed object and checks its class; the one after it takes a
    // Guid directly and needs no such check.
    VelmirSelfMethod<&G::Equals>(guid, "Equals", boolType, {{objectType, "o"}}, kBaseVirtual);
    VelmirSelfMethod<&G::EqualsGuid>(guid, "Equals", boolType, {{guidType, "g"}});
    VelmirSelfMethod<&G::GetHashCode>(guid, "GetHashCode", intType, {}, kBaseVirtual);

    c.dateTimeKind = VelmirImageAddClass(
        image, {.nameSpace = "System", .name = "DateTimeKind", .kind = kVelmirClassKindEnum, .flags = kBaseClassFlags});
    // These numbers are the ones stored in the top two bits of a DateTimeValue. Make, UtcNow and
    // Text use them as plain integers, so they must change together.
    VelmirEnumAddMember(c.dateTimeKind, "Unspecified", 0);
    VelmirEnumAddMember(c.dateTimeKind, "Utc", 1);
    VelmirEnumAddMember(c.dateTimeKind, "Local", 2);
    const VelmirType* kindType = BaseType(c.dateTimeKind);

    c.timeSpan = VelmirImageAddClass(image, {.nameSpace = "System",
                                             .name = "TimeSpan",
                                             .kind = kVelmirClassKindValueType,
                                             .size = sizeof(TimeSpanValue),
                                             .flags = kBaseClassFlags});
    const VelmirType* spanType = BaseType(c.timeSpan);
    using S = TimeSpanValue;
    VelmirClassBuilder span(c.timeSpan);
    span.Field("_ticks", longType, offsetof(TimeSpanValue, m_Ticks), kVelmirFieldAttributePrivate)
        .StaticField("Zero", spanType, &s_ZeroTimeSpan, kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly)
        .Method<&S::FromTicks>("FromTicks", spanType, {{longType, "value"}}, kBaseStatic)
        .Method<&S::FromSeconds>("FromSeconds", spanType, {{doubleType, "value"}}, kBaseStatic)
        .Method<&S::FromMilliseconds>("FromMilliseconds", spanType, {{doubleType, "value"}}, kBaseStatic)
        .Method<&S::Add>("op_Addition", spanType, {{spanType, "t1"}, {spanType, "t2"}}, kOperator)
        .Method<&S::Sub>("op_Subtraction", spanType, {{spanType, "t1"}, {spanType, "t2"}}, kOperator)
        .Method<&S::OpEquality>("op_Equality", boolType, {{spanType, "t1"}, {spanType, "t2"}}, kOperator);
    // The two constructors share the name .ctor and differ in their parameter lists, which must
    // agree with the native functions bound to them.
    VelmirSelfMethod<&S::ConstructTicks>(span, ".ctor", voidType, {{longType, "ticks"}}, kBaseConstructor);
    VelmirSelfMethod<&S::ConstructTime>(span, ".ctor", voidType, {{intType, "hours"}, {intType, "minutes"}, {intType, "seconds"}},
                                        kBaseConstructor);
    VelmirSelfMethod<&S::GetTicks>(span, "get_Ticks", longType, {});
    VelmirSelfMethod<&S::GetTotalDays>(span, "get_TotalDays", doubleType, {});
    VelmirSelfMethod<&S::GetTotalHours>(span, "get_TotalHours", doubleType, {});
    VelmirSelfMethod<&S::GetTotalMinutes>(span, "get_TotalMinutes", doubleType, {});
    VelmirSelfMethod<&S::GetTotalSeconds>(span, "get_TotalSeconds", doubleType, {});
    VelmirSelfMethod<&S::GetTotalMilliseconds>(span, "get_TotalMilliseconds", doubleType, {});
    VelmirSelfMethod<&S::GetDays>(span, "get_Days", intType, {});
    VelmirSelfMethod<&S::GetHours>(span, "get_Hours", intType, {});
    VelmirSelfMethod<&S::GetMinutes>(span, "get_Minutes", intType, {});
    VelmirSelfMethod<&S::GetSeconds>(span, "get_Seconds", intType, {});
    VelmirSelfMethod<&S::GetMilliseconds>(span, "get_Milliseconds", intType, {});
    VelmirSelfMethod<&S::ToString>(span, "ToString", stringType, {}, kBaseVirtual);
    // Ticks and TotalSeconds get property entries here; the other getters of this class are
    // registered as methods alone.
    span.Property("Ticks", "get_Ticks", nullptr).Property("TotalSeconds", "get_TotalSeconds", nullptr);

    c.dateTime = VelmirImageAddClass(image, {.nameSpace = "System",
                                             .name = "DateTime",
                                             .kind = kVelmirClassKindValueType,
                                             .size = sizeof(DateTimeValue),
                                             .flags = kBaseClassFlags});
    const VelmirType* dateType = BaseType(c.dateTime);
    using D = DateTimeValue;
    VelmirClassBuilder date(c.dateTime);
    // The managed field exposes the packed word, kind bits included, so its raw value is not a
    // tick count; get_Ticks applies the mask.
    date.Field("_dateData", BaseType(kVelmirCorlibUInt64), offsetof(DateTimeValue, m_Data), kVelmirFieldAttributePrivate)
        .Method<&D::UtcNow>("get_UtcNow", dateType, {}, kBaseStatic)
        .Method<&DateTimeDifference>("op_Subtraction", spanType, {{dateType, "d1"}, {dateType, "d2"}}, kOperator)
        .Method<&D::OpEquality>("op_Equality", boolType, {{dateType, "d1"}, {dateType, "d2"}}, kOperator)
        .Method<&D::OpInequality>("op_Inequality", boolType, {{dateType, "d1"}, {dateType, "d2"}}, kOperator)
        .Method<&D::OpLessThan>("op_LessThan", boolType, {{dateType, "t1"}, {dateType, "t2"}}, kOperator)
        .Method<&D::OpGreaterThan>("op_GreaterThan", boolType, {{dateType, "t1"}, {dateType, "t2"}}, kOperator);
    VelmirSelfMethod<&D::ConstructTicks>(date, ".ctor", voidType, {{longType, "ticks"}}, kBaseConstructor);
    // The kind is declared with the enum type, while the native function receives it as an int32_t
    // and leaves the range check to Make.
    VelmirSelfMethod<&D::ConstructTicksKind>(date, ".ctor", voidType, {{longType, "ticks"}, {kindType, "kind"}},
                                             kBaseConstructor);
    VelmirSelfMethod<&D::ConstructDate>(date, ".ctor", voidType, {{intType, "year"}, {intType, "month"}, {intType, "day"}},
                                        kBaseConstructor);
    VelmirSelfMethod<&D::ConstructTime>(
        date, ".ctor", voidType,
        {{intType, "year"}, {intType, "month"}, {intType, "day"}, {intType, "hour"}, {intType, "minute"}, {intType, "second"}},
        kBaseConstructor);
    VelmirSelfMethod<&D::ConstructTimeKind>(date, ".ctor", voidType,
                                            {{intType, "year"},
                                             {intType, "month"},
                                             {intType, "day"},
                                             {intType, "hour"},
                                             {intType, "minute"},
                                             {intType, "second"},
                                             {kindType, "kind"}},
                                            kBaseConstructor);
    VelmirSelfMethod<&D::GetTicks>(date, "get_Ticks", longType, {});
    VelmirSelfMethod<&D::GetKind>(date, "get_Kind", kindType, {});
    VelmirSelfMethod<&D::GetYear>(date, "get_Year", intType, {});
    VelmirSelfMethod<&D::GetMonth>(date, "get_Month", intType, {});
    VelmirSelfMethod<&D::GetDay>(date, "get_Day", intType, {});
    VelmirSelfMethod<&D::GetHour>(date, "get_Hour", intType, {});
    VelmirSelfMethod<&D::GetMinute>(date, "get_Minute", intType, {});
    VelmirSelfMethod<&D::GetSecond>(date, "get_Second", intType, {});
    VelmirSelfMethod<&D::GetMillisecond>(date, "get_Millisecond", intType, {});
    VelmirSelfMethod<&D::AddTicks>(date, "AddTicks", dateType, {{longType, "value"}});
    VelmirSelfMethod<&D::AddSeconds>(date, "AddSeconds", dateType, {{doubleType, "value"}});
    VelmirSelfMethod<&D::AddMilliseconds>(date, "AddMilliseconds", dateType, {{doubleType, "value"}});
    // Bound to the free function because the managed result is a TimeSpan, whereas
    // DateTimeValue::Subtract returns bare ticks.
    VelmirSelfMethod<&DateTimeSubtract>(date, "Subtract", spanType, {{dateType, "value"}});
    VelmirSelfMethod<&D::CompareTo>(date, "CompareTo", intType, {{dateType, "value"}});
    // The boxed overload compares ticks as op_Equality does, so both agree on dates that differ
    // only in kind.
    VelmirSelfMethod<&D::Equals>(date, "Equals", boolType, {{objectType, "value"}}, kBaseVirtual);
    VelmirSelfMethod<&D::GetHashCode>(date, "GetHashCode", intType, {}, kBaseVirtual);
    VelmirSelfMethod<&D::ToString>(date, "ToString", stringType, {}, kBaseVirtual);
    VelmirSelfMethod<&D::ToStringFormat>(date, "ToString", stringType, {{stringType, "format"}});
    date.Property("UtcNow", "get_UtcNow", nullptr).Property("Ticks", "get_Ticks", nullptr).Property("Kind", "get_Kind", nullptr);
}
