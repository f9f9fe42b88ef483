#pragma once
// The main window built from its description on the real component library (offscreen), with the
// recording media devices and the memory desktop behind it.

#include "main.h"
#include "sub.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevice.h"
#include "user32/MemoryDesktops.h"
#include "user32/session/Desktops.h"
#include "vcl/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// TForm1's own state and desktop routines, reached by name through its class's table.
struct TForm1Probe {
    static bool HasVideo(const TForm1& f) { return Get<bool>(f, "HasVideo"); }
    static std::int32_t VideoWidth(const TForm1& f) { return Get<std::int32_t>(f, "VideoWidth"); }
    static std::int32_t VideoHeight(const TForm1& f) { return Get<std::int32_t>(f, "VideoHeight"); }
    static bool DesktopTaken(const TForm1& f) { return Get<bool>(f, "DesktopTaken"); }
    static vcl::AnsiString SavedWallpaper(const TForm1& f) { return Get<vcl::AnsiString>(f, "SavedWallpaper"); }
    static vcl::TColor SavedDesktopColor(const TForm1& f) { return Get<vcl::TColor>(f, "SavedDesktopColor"); }
    static void TakeOverDesktop(TForm1& f) { TForm1::FormClass().Run(f, "TakeOverDesktop"); }
    static void RestoreDesktop(TForm1& f) { TForm1::FormClass().Run(f, "RestoreDesktop"); }

private:
    template <class V>
    static V Get(const TForm1& f, const char* name) { return TForm1::FormClass().Value<V>(f, name); }
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Recreates the window (after the test scripted the devices or the desktop).
    void createForm();
    /// Lets queued events (notifications) run.
    void pump();
    /// The user clicks "追加" and the dialog returns files; an empty list cancels it.
    void addFiles(std::vector<std::string> files);
    /// The media commands sent so far, as "OPEN a.mp4", "WINDOW Panel3", "PUT 0,-14,800,600", ...;
    /// the queries (STATUS, GETDEVCAPS, WHERE) are left out unless withQueries is set.
    std::vector<std::string> commands(bool withQueries = false) const;
    /// The playlist's entries, in order.
    std::vector<std::string> items() const;
    /// The open recording device.
    mci::RecordingDevice& device() const;
    /// The playing file reaches its end, and the notification is handled.
    void reachEnd();

    vcl::test::ScriptedDialogs dialogs; // dialogs.errors: every text the error display showed
    TForm1* form = nullptr;
    mci::RecordingDevices* devices = nullptr;
    user32::MemoryDesktop* desktop = nullptr;
};
