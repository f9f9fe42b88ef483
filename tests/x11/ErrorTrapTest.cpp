// Error traps on real connections: nested on one connection, side by side on two, and beside a
// thread that meets errors of its own connection, as mpv's video thread does.

// GoogleTest before Xlib: Xlib's macros (None, Bool …) clash with names in its headers.
#include <gtest/gtest.h>

#include "x11/ErrorTrap.h"

#include "Connection.h"

#include <map>
#include <mutex>
#include <optional>
#include <thread>

using x11test::FailRequest;

namespace {

// The process's handler while it lives (set as Qt and mpv set theirs): counts what reaches it.
class Reporter {
public:
    Reporter()
        : m_previous(XSetErrorHandler(Count))
    {
        const std::lock_guard guard(s_lock);
        s_counts.clear();
    }
    ~Reporter() { XSetErrorHandler(m_previous); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    /// How many errors of that connection reached the handler.
    static int reported(Display* display)
    {
        const std::lock_guard guard(s_lock);
        return s_counts[display];
    }

private:
    static int Count(Display* display, XErrorEvent*)
    {
        const std::lock_guard guard(s_lock);
        ++s_counts[display];
        return 0;
    }

    static inline std::mutex s_lock;
    static inline std::map<Display*, int> s_counts;
    XErrorHandler m_previous;
};

class ErrorTrapTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_first = x11test::Connect();
        m_second = x11test::Connect();
        if (!m_first || !m_second)
            GTEST_SKIP() << "no X display";
    }

    x11test::Connection m_first;
    x11test::Connection m_second;
};

TEST_F(ErrorTrapTest, InnerTrapCatchesItsErrorsAndTheOuterOnlyItsOwn)
{
    Reporter reporter;
    Display* display = m_first.get();
    x11::ErrorTrap outer(display);
    FailRequest(display); // still on its way when the inner trap starts: the outer's
    {
        x11::ErrorTrap inner(display);
        FailRequest(display);
        FailRequest(display);
        EXPECT_TRUE(inner.failed());
        EXPECT_EQ(inner.errors(), 2);
    }
    {
        x11::ErrorTrap clean(display);
        XSync(display, False);
        EXPECT_FALSE(clean.failed());
    }
    EXPECT_TRUE(outer.failed());
    EXPECT_EQ(outer.errors(), 1);
    FailRequest(display);
    EXPECT_TRUE(outer.failed());
    EXPECT_EQ(outer.errors(), 2);
    EXPECT_EQ(Reporter::reported(display), 0);
}

TEST_F(ErrorTrapTest, ErrorsOfAnotherConnectionReachTheProcessHandler)
{
    Reporter reporter;
    x11::ErrorTrap trap(m_first.get());
    FailRequest(m_second.get());
    XSync(m_second.get(), False);
    EXPECT_EQ(Reporter::reported(m_second.get()), 1);
    EXPECT_FALSE(trap.failed());

    FailRequest(m_first.get());
    EXPECT_TRUE(trap.failed());
    EXPECT_EQ(trap.errors(), 1);
    EXPECT_EQ(Reporter::reported(m_first.get()), 0);
}

TEST_F(ErrorTrapTest, TrapsOnTwoConnectionsCountEachTheirOwn)
{
    x11::ErrorTrap first(m_first.get());
    x11::ErrorTrap second(m_second.get());
    FailRequest(m_first.get());
    FailRequest(m_second.get());
    FailRequest(m_second.get());
    EXPECT_TRUE(first.failed());
    EXPECT_TRUE(second.failed());
    EXPECT_EQ(first.errors(), 1);
    EXPECT_EQ(second.errors(), 2);
}

TEST_F(ErrorTrapTest, HandlerSetWhileATrapIsActiveStaysAfterIt)
{
    std::optional<Reporter> reporter;
    {
        x11::ErrorTrap trap(m_first.get());
        reporter.emplace(); // as mpv's thread sets its handler while the GUI thread holds a trap
    }
    FailRequest(m_second.get());
    XSync(m_second.get(), False);
    EXPECT_EQ(Reporter::reported(m_second.get()), 1);
}

TEST_F(ErrorTrapTest, ErrorsOfAnotherThreadsConnectionAreNeverCountedByATrap)
{
    Reporter reporter;
    constexpr int Rounds = 200;
    std::thread other([display = m_second.get()] {
        for (int i = 0; i < Rounds; ++i) {
            FailRequest(display);
            XSync(display, False);
        }
    });
    int miscounted = 0;
    for (int i = 0; i < Rounds; ++i) {
        x11::ErrorTrap trap(m_first.get());
        FailRequest(m_first.get());
        miscounted += trap.failed() && trap.errors() == 1 ? 0 : 1;
    }
    other.join();
    EXPECT_EQ(miscounted, 0);
    EXPECT_EQ(Reporter::reported(m_second.get()), Rounds);
    EXPECT_EQ(Reporter::reported(m_first.get()), 0);
}

} // namespace
