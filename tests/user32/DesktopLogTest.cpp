// The desktop layer's log: silent by default; with loopwall.desktop on, the backend chosen, the work
// area read and every change with its result.

#include "user32/MemoryDesktops.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace user32;

namespace {

// Global because a Qt message handler is a plain function and can carry no state of its own.
std::vector<std::string> captured;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Joins category and text, as in "loopwall.desktop: set colours: done". The category can be
    // null, and a std::string must not be built from a null pointer.
    captured.push_back(std::string(context.category ? context.category : "") + ": " + message.toStdString());
}

class DesktopLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vector outlives each test, so lines from an earlier one would otherwise be compared
        // as well.
        captured.clear();
        m_previous = qInstallMessageHandler(Capture);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // Filter rules hold for the whole process; left on, they would make the silent test fail
        // when it runs after the other.
        QLoggingCategory::setFilterRules({});
    }

    // A memory desktop that refuses a wallpaper, then every kind of call once.
    static void UseTheDesktop()
    {
        MemoryDesktop& desktop = UseMemoryDesktop();
        desktop.setWorkArea({60, 0, 1024, 768});
        RECT area;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        char path[] = "/w/a.png";
        char none[] = "";
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path, 0);
        // From here on a path is refused while the empty one still succeeds, which gives the
        // "refused" and then "done" of the expected log.
        desktop.scriptWallpaperWrite(MemoryDesktop::WallpaperWrite::RefuseNonEmpty);
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path, 0);
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, none, 0);
        // The second element is one past the last valid index. The call with count 1 does not
        // reach it and succeeds; the call with count 2 does and is refused, after a line for each
        // of its colours.
        const int elements[] = {COLOR_BACKGROUND, COLOR_MAX + 1};
        const COLORREF values[] = {0x00100010, 0};
        SetSysColors(1, elements, values);
        SetSysColors(2, elements, values);
    }

    QtMessageHandler m_previous = nullptr;
};

TEST_F(DesktopLog, SilentUnlessTheRulesAskForIt)
{
    UseTheDesktop();
    EXPECT_TRUE(captured.empty()) << ::testing::PrintToString(captured);
}

TEST_F(DesktopLog, TellsTheBackendTheWorkAreaAndEachChangeWithItsResult)
{
    // Must come before UseTheDesktop, whose first step already logs the choice of backend.
    QLoggingCategory::setFilterRules("loopwall.*=true");
    UseTheDesktop();
    EXPECT_EQ(captured, (std::vector<std::string>{
        "loopwall.desktop: desktop: a memory desktop",
        "loopwall.desktop: work area 60,0,1024,768",
        "loopwall.desktop: set wallpaper \"/w/a.png\": done",
        "loopwall.desktop: set wallpaper \"/w/a.png\": refused",
        "loopwall.desktop: set wallpaper \"\": done",
        "loopwall.desktop: set colour 1 to 0x100010",
        "loopwall.desktop: set colours: done",
        "loopwall.desktop: set colour 1 to 0x100010",
        "loopwall.desktop: set colour 31 to 0x000000",
        "loopwall.desktop: set colours: refused",
    }));
}

} // namespace
