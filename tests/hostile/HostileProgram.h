#pragma once
// The main window on the real libmpv devices and the X server named by DISPLAY, with the memory
// desktop behind it: the open dialog and the error display are scripted, everything else is real.

#include "main.h"
#include "sub.h"

#include "mci/mci.h"
#include "user32/MemoryDesktops.h"
#include "user32/session/Desktops.h"
#include "vcl/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hostile {

/// The wallpaper and colour the user had before the program ran.
inline const std::string kUserWallpaper = "/home/user/sea.png";
constexpr user32::COLORREF kUserColour = 0x00808000;
constexpr user32::COLORREF kKeyColour = 0x00100010;

class HostileProgram : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The user clicks "追加" and the dialog returns these files.
    void addFiles(std::vector<std::string> files);
    /// The user chooses an entry in the list.
    void choose(std::int32_t index);
    /// The playlist's entries.
    std::vector<std::string> items() const;
    /// Runs the event loop until done() holds; false when it did not within the guard.
    bool runUntil(const std::function<bool()>& done, int limitMs = 15000);
    /// A posted event comes back through the event loop.
    bool roundTrip();
    /// True when the desktop shows the key colour and no wallpaper; false when it is the user's.
    bool desktopTaken() const;
    /// The text the error display shows for a media error code.
    static std::string errorText(mci::MCIERROR code);
    /// The window's own variable of that name, read through its class's table.
    template <class V>
    V variable(const char* name) const { return TForm1::FormClass().Value<V>(*form, name); }

    vcl::test::ScriptedDialogs dialogs; // dialogs.errors: every text the error display showed
    TForm1* form = nullptr;
    user32::MemoryDesktop* desktop = nullptr;
};

/// Peak resident memory of this process so far, in KiB.
long PeakResidentKiB();

} // namespace hostile
