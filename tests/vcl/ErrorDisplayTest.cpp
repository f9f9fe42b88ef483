// The default error display and the checked arithmetic whose errors it shows.

#include "TestForm.h"

#include "vcl/ScriptedDialogs.h"
#include "vcl/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace vcl;

namespace {

// Throws exceptions out of event handlers and checks the text and caption that reach the scripted
// dialogs, then tests the range-checked, overflow-checked and truncating arithmetic by itself. The
// fixture's dialogs record each error in place of showing it, with errors and captions running in
// parallel. The arithmetic tests need no fixture, as they catch the exceptions directly.
class ErrorDisplay : public ::testing::Test {
protected:
    test::ScriptedDialogs dialogs;
};

struct FullStop {
    const char* message;
    const char* text;
};

// The last byte is compared with '.' (0x2E): 'c' (0x63) gets a full stop, while '.' itself and '!'
// (0x21) do not. The comparison has to be unsigned, because the last UTF-8 byte of the Japanese
// text would be negative as a signed char and would sort below '.'.
TEST_F(ErrorDisplay, AppendsAFullStopWhenTheLastByteSortsAboveIt)
{
    const FullStop cases[] = {
        {"abc", "abc."},
        {"abc.", "abc."},
        {"abc!", "abc!"},             // '!' sorts below '.'
        {"a/", "a/."},                // '/' is the first byte above '.'
        {"", ""},
        {"デバイスがありません", "デバイスがありません."}, // ends in a byte above 0x7F
        {"Range check error", "Range check error."},
    };
    for (const FullStop& c : cases)
        Dispatch([&](TObject*) { throw Exception(c.message); }, nullptr);
    // Fatal on a mismatch, since the loop below uses the same index for errors and cases.
    ASSERT_EQ(dialogs.errors.size(), std::size(cases));
    for (std::size_t i = 0; i < dialogs.errors.size(); ++i) {
        EXPECT_EQ(dialogs.errors[i], cases[i].text) << cases[i].message;
        EXPECT_EQ(dialogs.captions[i], Application->Title());
    }
}

TEST_F(ErrorDisplay, ShowsAnyStandardExceptionAndTheProgramGoesOn)
{
    auto form = vcltest::MakeForm(
        "object F: TTestForm\n  object Button1: TButton\n    Width = 50\n    Height = 20\n  end\nend\n");
    int clicks = 0;
    form->Button1->OnClick = [&](TObject*) {
        ++clicks;
        throw std::runtime_error("boom");
    };
    form->Show();
    test::UserClick(*form->Button1);
    // The second click runs the throwing handler again, which shows that the first exception ended
    // at the dispatch and left the button working.
    test::UserClick(*form->Button1);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(dialogs.errors.size(), 2u);
    EXPECT_EQ(dialogs.errors[0], "boom.");
    EXPECT_EQ(Application->Title(), "vcl_tests") << "the executable's file name";
}

TEST(Checked, RangeChecksAndOverflows)
{
    EXPECT_EQ(RangeChecked<std::int32_t>(std::int64_t{-2147483648}), INT32_MIN);
    EXPECT_THROW(RangeChecked<std::int32_t>(std::int64_t{2147483648}), ERangeError);
    // Checked by value, not by bits: a plain cast would turn 0x80000001 into -2147483647, and the
    // -1 below into 4294967295.
    EXPECT_THROW(RangeChecked<std::int32_t>(std::uint32_t{0x80000001}), ERangeError);
    EXPECT_EQ(RangeChecked<std::int32_t>(std::uint32_t{0x00100010}), 0x00100010);
    EXPECT_THROW(RangeChecked<std::uint32_t>(std::int32_t{-1}), ERangeError);
    EXPECT_EQ(CheckedAdd(INT32_MAX - 1, 1), INT32_MAX);
    EXPECT_THROW(CheckedAdd(INT32_MAX, 1), EIntOverflow);
    EXPECT_THROW(CheckedAdd(std::int64_t{INT64_MAX}, std::int64_t{1}), EIntOverflow);
    // The sum that overflows in 32 bits fits here because both operands are 64 bits wide; the
    // operand type sets the limit.
    EXPECT_EQ(CheckedAdd(std::int64_t{INT32_MAX}, std::int64_t{1}), std::int64_t{2147483648});
    EXPECT_THROW(CheckedSub(INT32_MIN, 1), EIntOverflow);
    EXPECT_THROW(CheckedSub(std::int64_t{INT64_MIN}, std::int64_t{1}), EIntOverflow);
    try {
        // Overflows upward: 0 - (-2147483648) is 2147483648, one more than INT32_MAX.
        CheckedSub(0, INT32_MIN);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Integer overflow");
    }
    try {
        RangeChecked<std::int32_t>(std::int64_t{-2147483649});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Range check error");
    }
}

TEST(Checked, TruncCutsTowardZeroInTheExtendedFormat)
{
    EXPECT_EQ(Trunc(799.9999L), 799);
    // Rounding down would give -15.
    EXPECT_EQ(Trunc(-14.5L), -14);
    EXPECT_EQ(Trunc(-0x1p63L), INT64_MIN);
    EXPECT_THROW(Trunc(0x1p63L), ERangeError);
    // Needs the 64-bit mantissa of the extended format: in a double the 2 would be lost to
    // rounding, leaving exactly -2^63, which is in range.
    EXPECT_THROW(Trunc(-0x1p63L - 2.0L), ERangeError);
    EXPECT_THROW(Trunc(std::numeric_limits<long double>::quiet_NaN()), ERangeError);
    // 120/200 rounded to 64 bits lies just above 0.6, so 480 divided by it falls short of 800.
    const long double r = 120.0L / 200.0L;
    EXPECT_EQ(Trunc(480 / r), 799);
}

} // namespace
