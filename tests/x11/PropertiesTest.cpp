// The property reader on a real window: each kind of property as each reader sees it, 32-bit
// items as the server holds them, and a window that is gone.

// GoogleTest before Xlib: Xlib's macros (None, Bool …) clash with names in its headers.
#include <gtest/gtest.h>

#include "x11/Properties.h"

#include "x11/ErrorTrap.h"

#include "Connection.h"

#include <X11/Xatom.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the property readers and writers against a real window. Each test gets its own connection
// and a fresh window, writes properties there and reads them back in the same test. The window is
// never mapped, since properties don't need it on screen, and the server drops it with its
// properties when m_connection closes, so there is no teardown.
class PropertiesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_connection = x11test::Connect();
        // A skip here leaves m_display null, but GoogleTest then doesn't run the test body, so the
        // tests can use it unchecked.
        if (!m_connection)
            GTEST_SKIP() << "no X display";
        m_display = m_connection.get();
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
    }

    // False makes the server create an unknown name, so even the atom of a property that is never
    // written is valid and has a name to look up.
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    x11test::Connection m_connection;
    // Borrowed from m_connection, which closes it.
    Display* m_display = nullptr;
    Window m_window = None;
};

TEST_F(PropertiesTest, EachReaderTakesOnlyItsKindOfProperty)
{
    const Atom cardinals = atom("_LOOPWALL_TEST_CARDINALS");
    const Atom windows = atom("_LOOPWALL_TEST_WINDOWS");
    const Atom text = atom("_LOOPWALL_TEST_TEXT");
    const Atom empty = atom("_LOOPWALL_TEST_EMPTY");
    const Atom missing = atom("_LOOPWALL_TEST_MISSING");
    const Window root = DefaultRootWindow(m_display);
    x11::WriteLongs(m_display, m_window, cardinals, XA_CARDINAL, {7, 8});
    x11::WriteLongs(m_display, m_window, windows, XA_WINDOW, {root, m_window});
    // The length is given because the text holds a zero byte: c, a, f, 0xE9, 0, / and x make 7,
    // while a plain literal would end after 4.
    x11::WriteString(m_display, m_window, text, std::string("caf\xe9\0/x", 7));
    x11::WriteString(m_display, m_window, empty, "");

    struct Expected {
        Atom property;
        std::vector<unsigned long> cardinals;
        Window window;
        std::optional<std::string> text;
        bool present;
    };
    // The windows row expects root, the first of its two items. The empty row is present and reads
    // as an empty string, unlike the missing one, which gives nullopt.
    const Expected cases[] = {
        {cardinals, {7, 8}, None, std::nullopt, true},
        {windows, {}, root, std::nullopt, true},
        {text, {}, None, std::string("caf\xe9\0/x", 7), true},
        {empty, {}, None, std::string(), true},
        {missing, {}, None, std::nullopt, false},
    };
    for (const Expected& expected : cases) {
        char* name = XGetAtomName(m_display, expected.property);
        SCOPED_TRACE(name);
        // The trace has copied the name by now, so Xlib's string can go.
        XFree(name);
        EXPECT_EQ(x11::ReadLongs(m_display, m_window, expected.property, XA_CARDINAL), expected.cardinals);
        EXPECT_EQ(x11::ReadWindow(m_display, m_window, expected.property), expected.window);
        EXPECT_EQ(x11::ReadString(m_display, m_window, expected.property), expected.text);
        EXPECT_EQ(x11::HasProperty(m_display, m_window, expected.property), expected.present);
    }
    // The loop asked for this property as XA_CARDINAL and got nothing; with the matching type both
    // items come back.
    EXPECT_EQ(x11::ReadLongs(m_display, m_window, windows, XA_WINDOW), (std::vector<unsigned long>{root, m_window}));
}

TEST_F(PropertiesTest, ThirtyTwoBitItemsReadAsTheServerHoldsThem)
{
    // Xlib widens format-32 items with their sign: the top bit must not spread into the long.
    const std::vector<unsigned long> items = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const Atom property = atom("_LOOPWALL_TEST_WIDE");
    x11::WriteLongs(m_display, m_window, property, XA_CARDINAL, items);
    // Where long has 64 bits, a spread sign would turn 0x80000000 into 0xFFFFFFFF80000000 and fail
    // here.
    EXPECT_EQ(x11::ReadLongs(m_display, m_window, property, XA_CARDINAL), items);
    // Replaces all five items and their type, so one item is left.
    x11::WriteLong(m_display, m_window, property, XA_ATOM, 0xFFFFFFFF);
    EXPECT_EQ(x11::ReadLongs(m_display, m_window, property, XA_ATOM), std::vector<unsigned long>{0xFFFFFFFF});
}

TEST_F(PropertiesTest, WindowThatIsGoneReadsAsNothingAndFailsTheTrap)
{
    const Atom property = atom("_LOOPWALL_TEST_GONE");
    x11::WriteLong(m_display, m_window, property, XA_WINDOW, m_window);
    XDestroyWindow(m_display, m_window);
    // Set before the first read, so that the BadWindow errors are counted here instead of reaching
    // the process's handler.
    x11::ErrorTrap trap(m_display);
    EXPECT_TRUE(x11::ReadLongs(m_display, m_window, property, XA_WINDOW).empty());
    EXPECT_EQ(x11::ReadWindow(m_display, m_window, property), None);
    EXPECT_EQ(x11::ReadString(m_display, m_window, property), std::nullopt);
    EXPECT_FALSE(x11::HasProperty(m_display, m_window, property));
    EXPECT_TRUE(trap.failed());
    // One error for each of the four reads above; a reader that sends another request after a
    // failure would raise the count.
    EXPECT_EQ(trap.errors(), 4);
}

} // namespace
