// The end of a process whose display went away: one line, the restore without display once on the
// GUI thread whichever thread noticed, and status 2, even when the restore hangs or throws.

#include "lifetime/DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

enum class Restore { PutsBack, Hangs, Throws };

struct LossCase {
    const char* name;
    int noticingThreads; // besides the GUI thread, which notices too when noticedOnGuiThread
    bool noticedOnGuiThread;
    Restore restore;
    const char* said; // the whole of stderr
};

void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr char Line[] = "loopwall: the display went away \\(the connection to the X server broke\\)\n";

// In the child of the death test: a GUI thread in its event loop, and the loss noticed as the case says.
void LoseTheDisplay(const LossCase& c)
{
    int argc = 1;
    char name[] = "display_loss_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    lifetime::SetRestoreWithoutDisplay([&application, restore = c.restore] {
        if (restore == Restore::Hangs)
            std::this_thread::sleep_for(std::chrono::hours(1));
        if (restore == Restore::Throws)
            throw std::runtime_error("the settings store is gone");
        std::fputs(QThread::currentThread() == application.thread() ? "put back on the GUI thread\n" : "put back elsewhere\n",
            stderr);
    });
    std::vector<std::thread> noticing;
    for (int i = 0; i < c.noticingThreads; ++i)
        noticing.emplace_back([] { lifetime::EndForLostDisplay("the X server"); });
    if (c.noticedOnGuiThread)
        QTimer::singleShot(0, [] { lifetime::EndForLostDisplay("the X server"); });
    application.exec();
}

class DisplayGoneDeathTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(DisplayGoneDeathTest, EndsWithStatus2AndOneLineAfterTheRestore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoseTheDisplay(GetParam()), ::testing::ExitedWithCode(lifetime::DisplayGoneStatus), GetParam().said);
}

const std::string PutBack = std::string("^") + Line + "put back on the GUI thread\n$";
const std::string LineAlone = std::string("^") + Line + "$";

INSTANTIATE_TEST_SUITE_P(Cases, DisplayGoneDeathTest, ::testing::Values(
    LossCase{"NoticedOnTheGuiThread", 0, true, Restore::PutsBack, PutBack.c_str()},
    LossCase{"NoticedOnAnotherThread", 1, false, Restore::PutsBack, PutBack.c_str()},
    LossCase{"NoticedEverywhereAtOnce", 4, true, Restore::PutsBack, PutBack.c_str()},
    LossCase{"WhileTheRestoreHangs", 1, true, Restore::Hangs, LineAlone.c_str()},
    LossCase{"WhenTheRestoreThrows", 1, false, Restore::Throws, LineAlone.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
