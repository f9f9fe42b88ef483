// The files named on the command line take the dialog's way: the same commands, the same errors,
// once the window shows; and --window starts with the box unticked.

#include "ProgramFixture.h"

#include <gtest/gtest.h>

namespace {

using P = TForm1Probe;
using Strings = std::vector<std::string>;

class ParamsTest : public ProgramTest {
protected:
    void TearDown() override
    {
        // The command line outlives a single test, so it is reset to the bare program name before
        // the fixture is torn down.
        startWith({});
        ProgramTest::TearDown();
    }

    /// The command line the program was started with, as main() reads it.
    static void startWith(Strings arguments)
    {
        // The program name takes argv[0], which moves the first real argument to index 1.
        arguments.insert(arguments.begin(), "loopwall");
        std::vector<char*> argv;
        // The pointers lead into the strings of arguments, so the vector must not change after
        // this loop.
        for (std::string& a : arguments)
            argv.push_back(a.data());
        // The closing null is required of an argv array but is not counted in argc.
        argv.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());
        vcl::ReadCommandLine(argc, argv.data());
    }


    /// What a start with files gives: the commands, the errors shown, the list.
    Strings outcome() const
    {
        // Everything goes into one list in a fixed order, so a single comparison covers commands,
        // errors, selected index and playlist.
        Strings lines = commands();
        lines.insert(lines.end(), dialogs.errors.begin(), dialogs.errors.end());
        lines.push_back(std::to_string(form->ComboBox1->ItemIndex()));
        const Strings list = items();
        lines.insert(lines.end(), list.begin(), list.end());
        return lines;
    }

    // Gives each round a new form. The recorded errors are cleared separately, or those of the
    // previous round would count again in outcome().
    void fresh()
    {
        createForm();
        dialogs.errors.clear();
    }
};

// Runs each list twice, first through the dialog and then through the command line, and takes the
// first outcome as the expected one, so no command sequence is written down here.
TEST_F(ParamsTest, FilesNamedTakeTheDialogsWayOnceTheWindowShows)
{
    devices->script("/v/gone.mp4", {.openResult = mci::MCIERR_FILE_NOT_FOUND});
    devices->script("/v/song.mp3", {.width = 0, .height = 0});
    // The lists cover a repeated name, a first file that fails to open, and a first file without a
    // picture.
    const Strings lists[] = {{"/v/a.mp4", "/v/b.mp4", "/v/a.mp4"}, {"/v/gone.mp4", "/v/a.mp4", "/v/b.mp4"},
        {"/v/song.mp3", "/v/a.mp4", "/v/b.mp4"}};
    for (const Strings& files : lists) {
        fresh();
        addFiles(files);
        pump();
        const Strings chosen = outcome();

        fresh();
        startWith(files);
        form->OpenParams();
        EXPECT_TRUE(devices->commands().empty()) << "nothing before the window shows";
        pump();
        EXPECT_EQ(outcome(), chosen);
    }
}

TEST_F(ParamsTest, WindowStartsWithTheBoxUntickedAndPlaysInThePanel)
{
    startWith({"--window", "/v/a.mp4"});
    form->OpenParams();
    // The box is already unticked before pump(), while the file is opened only once events are
    // processed.
    EXPECT_FALSE(form->CheckBox1->Checked());
    pump();
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
    EXPECT_FALSE(P::DesktopTaken(*form));
    const Strings sent = commands();
    // Counting over all commands shows that the picture was not even briefly sent to the desktop
    // window.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "WINDOW Form2"), 0) << ::testing::PrintToString(sent);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ParamsTest, NothingNamedStartsNothing)
{
    // Options that name no file must neither enter the playlist nor untick the box.
    for (const Strings& arguments : {Strings{}, Strings{"--primary-only", "--minimized"}}) {
        fresh();
        startWith(arguments);
        form->OpenParams();
        pump();
        EXPECT_TRUE(form->CheckBox1->Checked());
        EXPECT_TRUE(devices->commands().empty());
        EXPECT_TRUE(dialogs.errors.empty());
        EXPECT_EQ(form->ComboBox1->Items().Count(), 0);
    }
}

} // namespace
