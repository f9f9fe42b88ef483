// The recovery record on disk: every value comes back byte for byte, the folder is private, and
// anything that is no record is refused.

#include "SettingsSandbox.h"

#include "user32/gsettings/RecoveryRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

using user32::RecoveryRecord;
using settingssandbox::WriteFile;
namespace fs = std::filesystem;

namespace {

TEST(RecoveryRecordFile, KeepsEveryValueExactlyAndLeavesNoTemporaryFile)
{
    const testsupport::TempDir dir;
    const fs::path path = dir / "state/loopwall/desktop-recovery.ini";
    // The texts hold characters with a meaning in key files: the list separator ';', '=',
    // brackets, and a backslash followed by n, which would come back as a line break if it were
    // not escaped. The second key has an empty list.
    const RecoveryRecord first{"org.gnome.desktop.background",
        {{"picture-uri", "'file:///a;b\\n=[c] \xE5\xA3\x81'", true, {"''", "'x;y,z\\\\'"}},
            {"picture-options", "'zoom'", false, {}}}};
    // The folders state/loopwall are not created here, so save has to make them.
    first.save(path.string());
    EXPECT_EQ(RecoveryRecord::Load(path.string()), first);

    struct stat info {};
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    RecoveryRecord second = first;
    second.keys[1].written.push_back("'none'");
    second.save(path.string());
    EXPECT_EQ(RecoveryRecord::Load(path.string()), second);
    // Counts the folder's entries: after two saves the record must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

    RecoveryRecord::Remove(path.string());
    // No file is an ordinary state and gives nullopt, unlike an unreadable one, which throws.
    // Removing twice is allowed too.
    EXPECT_EQ(RecoveryRecord::Load(path.string()), std::nullopt);
    EXPECT_NO_THROW(RecoveryRecord::Remove(path.string()));
}

TEST(RecoveryRecordFile, DefaultPathFollowsTheStateFolder)
{
    // A relative or empty XDG_STATE_HOME is treated as if it were unset, and the path then starts
    // from HOME.
    const struct {
        const char* state; // nullptr: unset
        std::string path;
    } cases[] = {
        {"/s/state", "/s/state/loopwall/desktop-recovery.ini"},
        {"relative/state", "/h/u/.local/state/loopwall/desktop-recovery.ini"},
        {"", "/h/u/.local/state/loopwall/desktop-recovery.ini"},
        {nullptr, "/h/u/.local/state/loopwall/desktop-recovery.ini"},
    };
    const std::string savedState = settingssandbox::Env("XDG_STATE_HOME");
    const std::string savedHome = settingssandbox::Env("HOME");
    setenv("HOME", "/h/u", 1);
    for (const auto& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        // EXPECT and not ASSERT, so that the variables are put back below even after a failure.
        EXPECT_EQ(RecoveryRecord::DefaultPath(), c.path) << (c.state ? c.state : "(unset)");
    }
    setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(RecoveryRecordFile, RefusesWhatIsNoRecord)
{
    // Each content after the first breaks one rule: no version, no schema, then a key without
    // Original, UserSet or Written, an empty key name, and an unknown group. An empty Written list
    // is allowed, so it is not the reason for a refusal.
    const char* contents[] = {
        "not a key file [",
        "[Takeover]\nSchema=org.gnome.desktop.background\n",
        "[Takeover]\nVersion=1\n",
        "[Takeover]\nVersion=1\nSchema=s\n[Key picture-uri]\nUserSet=true\nWritten=\n",
        "[Takeover]\nVersion=1\nSchema=s\n[Key picture-uri]\nOriginal=''\nWritten=\n",
        "[Takeover]\nVersion=1\nSchema=s\n[Key picture-uri]\nOriginal=''\nUserSet=true\n",
        "[Takeover]\nVersion=1\nSchema=s\n[Key ]\nOriginal=''\nUserSet=true\nWritten=\n",
        "[Takeover]\nVersion=1\nSchema=s\n[Keys]\n",
    };
    const testsupport::TempDir dir;
    for (const char* content : contents) {
        WriteFile(dir / "record.ini", content);
        EXPECT_THROW(RecoveryRecord::Load((dir / "record.ini").string()), std::runtime_error) << content;
    }
}

} // namespace
