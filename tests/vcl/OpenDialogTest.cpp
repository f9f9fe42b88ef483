// The open dialog: its filter in Qt's form, and the real dialog typed into on an X server.

#include "TestSupport.h"

#include "vcl/ModalDialogs.h"
#include "vcl/ScriptedDialogs.h"
#include "vcl/Vcl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace vcl;

namespace {

TEST(OpenDialogFilter, ClassicPairsBecomeQtNameFilters)
{
    // The filter alternates labels and masks, split at each "|". In a mask list ";" turns into a
    // space and "*.*" into "*", and the result is put in parentheses after the label. A label that
    // already shows its mask keeps it, so "すべて (*.*)|*.*" gives "すべて (*.*) (*)". An empty filter
    // gives an empty list, not one empty entry.
    const std::pair<const char*, std::vector<AnsiString>> cases[] = {
        {"すべて (*.*)|*.*", {"すべて (*.*) (*)"}},
        {"Video|*.mp4;*.mkv|All|*.*", {"Video (*.mp4 *.mkv)", "All (*)"}},
        {"", {}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(TOpenDialog::NameFilters(filter), expected) << filter;
}

// Changes the process's current folder for one scope. The destructor restores it even when a
// failed ASSERT returns early. Declare it after the TempDir it enters: destruction runs in
// reverse, so the process has left the folder before the TempDir goes.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : m_saved(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_saved); }

private:
    std::filesystem::path m_saved;
};

TEST(OpenDialogOnX11, ReturnsTheTypedFilesAsFullPathsInOrder)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    testsupport::TempDir dir;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        std::ofstream(dir / name) << "x";
    const WorkingDirectory cwd(dir.path());

    TOpenDialog dialog(nullptr);
    dialog.SetFilter("すべて (*.*)|*.*");
    dialog.SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing});

    // Type once the dialog has the keyboard; a guard closes it if it never gets there.
    std::thread typist;
    QTimer watch;
    watch.setInterval(50);
    // Execute blocks in the modal loop, so a timer has to act on the open dialog. A std::thread
    // stays joinable until it is joined, even when its work is done, so joinable() also means
    // "already typed" and later ticks do nothing. Typing from a second thread leaves this one free
    // to handle the keys as they arrive.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown || !shown->isActiveWindow() || typist.joinable())
            return;
        typist = std::thread([] {
            // Several names go into one name field, each in quotes and separated by a space. They
            // are typed without a folder, yet expected back as full paths.
            testsupport::Run({"xdotool", "type", "--delay", "20", "\"b.mp4\" \"a.mp4\""});
            testsupport::Run({"xdotool", "key", "Return"});
        });
    });
    watch.start();
    QTimer::singleShot(30000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    const bool chosen = dialog.Execute();
    watch.stop();
    // Joined before the first ASSERT, which could return from the test: destroying a std::thread
    // that is still joinable ends the process.
    if (typist.joinable())
        typist.join();

    ASSERT_TRUE(chosen);
    // Resolves symbolic links, so a temporary folder reached through one still compares equal.
    const AnsiString folder = std::filesystem::canonical(dir.path()).string();
    ASSERT_EQ(dialog.Files().Count(), 2);
    // b.mp4 was typed before a.mp4, so a sorted result would fail here. c.mp4 exists but was not
    // typed and must stay out. FileName is the first of the files.
    EXPECT_EQ(dialog.Files()[0], folder + "/b.mp4");
    EXPECT_EQ(dialog.Files()[1], folder + "/a.mp4");
    EXPECT_EQ(dialog.FileName(), folder + "/b.mp4");
}

// Qt's own texts in the dialog follow the locale of the environment; run once as the suite runs
// (C.UTF-8: English) and once for each other locale (see CMakeLists.txt).
TEST(OpenDialogOnX11, SpeaksTheLanguageOfTheLocale)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    struct Texts {
        const char* locale;
        const char* open;
        const char* cancel;
    };
    const Texts table[] = {
        {"ja_JP.UTF-8", "開く(&O)", "キャンセル"},
        {"de_DE.UTF-8", "&Öffnen", "Abbrechen"},
        {"C.UTF-8", "&Open", "Cancel"},
    };
    const char* lang = std::getenv("LANG");
    // LANG must equal a table entry exactly; unset or unlisted, the test is skipped.
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const Texts& t) { return lang && std::strcmp(lang, t.locale) == 0; });
    if (found == std::end(table))
        GTEST_SKIP() << "no texts known for LANG=" << (lang ? lang : "");

    TOpenDialog dialog(nullptr);
    dialog.SetFilter("すべて (*.*)|*.*");
    dialog.SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing});
    QStringList buttons;
    QTimer watch;
    watch.setInterval(50);
    // No keys are sent here, so a visible dialog is enough and it need not be active. Rejecting it
    // in the same tick that reads the buttons ends Execute with false.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible())
            return;
        for (const QAbstractButton* button : shown->findChild<QDialogButtonBox*>()->buttons())
            buttons << button->text();
        shown->reject();
    });
    watch.start();
    QTimer::singleShot(30000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    EXPECT_FALSE(dialog.Execute());
    watch.stop();
    EXPECT_EQ(buttons.join(" | ").toStdString(), std::string(found->open) + " | " + found->cancel);
}

TEST(OpenDialogChoice, ComesFromTheApplicationsDialogs)
{
    TOpenDialog dialog(nullptr);
    // Kept to check at the end that the scripted dialogs, which stand in only during the inner
    // scope, have given way to the same object.
    ModalDialogs* own = &Application->Dialogs();
    {
        test::ScriptedDialogs dialogs;
        dialogs.files = {"/x/1.mp4", "/x/2.mp4"};
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Files().Count(), 2);
        EXPECT_EQ(dialog.Files()[1], "/x/2.mp4");
        EXPECT_EQ(dialog.FileName(), "/x/1.mp4");
        // With no files scripted, the dialog counts as cancelled.
        dialogs.files.clear();
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(dialog.Files().Count(), 2) << "a cancelled dialog keeps the last choice";
    }
    EXPECT_EQ(&Application->Dialogs(), own) << "the application's own dialogs come back";
}

} // namespace
