/*
 * Waits for the compositor's picture by polling: ScreenShows takes screenshots in turn with
 * running the event loop until the caller's condition holds for one, and Everywhere is a ready
 * condition on five sample points.
 */
#include "Screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <utility>

namespace waylandtest {

using testsupport::Rgb;

bool ScreenShows(const std::function<bool(const testsupport::Screenshot&)>& wanted)
{
    QElapsedTimer elapsed;
    elapsed.start();
    testsupport::Screenshot shot;
    // An empty screenshot counts as not yet; the limit is checked between rounds, so a slow
    // screenshot can overrun it.
    while (elapsed.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        shot = testsupport::WaylandScreenshot();
        if (!shot.empty() && wanted(shot))
            return true;
    }
    for (const auto& [x, y] : {std::pair{0, 0}, {1023, 767}, {512, 384}}) {
        const Rgb c = shot.at(x, y);
        std::fprintf(stderr, "screen at %d,%d: %d,%d,%d\n", x, y, c.r, c.g, c.b);
    }
    return false;
}

bool Everywhere(const testsupport::Screenshot& shot, Rgb colour)
{
    for (const auto& [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 767}, {1023, 767}, {512, 384}})
        if (shot.at(x, y) != colour)
            return false;
    return true;
}

} // namespace waylandtest
