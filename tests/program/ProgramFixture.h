#pragma once
// The main window built from its description on the real component library (offscreen), with the
// recording media devices and the memory desktop behind it.

#include "main.h"
#include "sub.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevice.h"
#include "user32/MemoryDesktops.h"
#include "user32/session/Desktops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// Reads and calls what the tests need of TForm1's private part.
struct TForm1Probe {
    static bool HasVideo(const TForm1& f) { return f.HasVideo; }
    static std::int32_t VideoWidth(const TForm1& f) { return f.VideoWidth; }
    static std::int32_t VideoHeight(const TForm1& f) { return f.VideoHeight; }
    static bool DesktopTaken(const TForm1& f) { return f.DesktopTaken; }
    static const vcl::AnsiString& SavedWallpaper(const TForm1& f) { return f.SavedWallpaper; }
    static vcl::TColor SavedDesktopColor(const TForm1& f) { return f.SavedDesktopColor; }
    static void PlayItem(TForm1& f, std::int32_t index) { f.PlayItem(index); }
    static void TakeOverDesktop(TForm1& f) { f.TakeOverDesktop(); }
    static void RestoreDesktop(TForm1& f) { f.RestoreDesktop(); }
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Recreates the window (after the test scripted the devices or the desktop).
    void createForm();
    /// Lets queued events (notifications) run.
    void pump();
    /// Makes the next dialog return these files; an empty list cancels it.
    void chooseFiles(std::vector<std::string> files);
    /// The user clicks "追加" and the dialog returns files.
    void addFiles(std::vector<std::string> files);
    /// The media commands sent so far, as "OPEN a.mp4", "WINDOW Panel3", "PUT 0,-14,800,600", ...;
    /// the queries (STATUS, GETDEVCAPS, WHERE) are left out unless withQueries is set.
    std::vector<std::string> commands(bool withQueries = false) const;
    /// The open recording device.
    mci::RecordingDevice& device() const;
    /// The playing file reaches its end, and the notification is handled.
    void reachEnd();

    TForm1* form = nullptr;
    mci::RecordingDevices* devices = nullptr;
    user32::MemoryDesktop* desktop = nullptr;
    std::vector<std::string> errors; // every text the error display showed
    std::vector<std::string> nextFiles;
    bool dialogAccepts = true;
};
