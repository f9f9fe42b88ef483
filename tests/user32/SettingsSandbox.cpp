/*
 * Builds throwaway GSettings stores and runs test cases against them, in this process or in a
 * child. A Sandbox compiles schema copies in a temporary folder, and Enter points the environment
 * there, which must happen before GIO reads it. RunScenario forks and executes this same binary
 * again with the sandbox's root in an environment variable; main finds that variable, enters the
 * sandbox and leaves the filter from the command line alone. Without the variable, main excludes
 * the scenarios and registers one sandbox for the remaining tests. A process marked as an instance
 * serves commands and runs no tests.
 */
#include "SettingsSandbox.h"

#include "Instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace settingssandbox {

const std::vector<std::string>& AllSchemaFiles()
{
    static const std::vector<std::string> files = {
        "org.gnome.desktop.enums.xml",
        "org.gnome.desktop.background.gschema.xml",
        "org.cinnamon.desktop.enums.xml",
        "org.cinnamon.desktop.background.gschema.xml",
        "org.mate.background.gschema.xml",
    };
    return files;
}

Sandbox::Sandbox(const std::vector<std::string>& schemaFiles)
{
    const fs::path schemas = root() / "schemas";
    for (const char* folder : {"schemas", "config", "state", "data"})
        fs::create_directories(root() / folder);
    for (const std::string& file : schemaFiles) {
        const fs::path source = fs::path(LOOPWALL_SYSTEM_SCHEMAS) / file;
        if (!fs::exists(source))
            throw std::runtime_error(source.string() + " is missing (see scripts/packages.txt)");
        fs::copy_file(source, schemas / file);
    }
    // With --strict a single faulty schema fails the run. Without it the compiler would skip that
    // file, and a test would miss its schema much later.
    if (testsupport::Run({"glib-compile-schemas", "--strict", schemas.string()}) != 0)
        throw std::runtime_error("glib-compile-schemas failed in " + schemas.string());
}

void Sandbox::Enter(const fs::path& root)
{
    const std::pair<const char*, fs::path> variables[] = {
        {"GSETTINGS_SCHEMA_DIR", root / "schemas"},
        {"XDG_CONFIG_HOME", root / "config"},
        {"XDG_STATE_HOME", root / "state"},
        // No system or user schemas besides the sandbox's.
        {"XDG_DATA_DIRS", root / "data"},
        {"XDG_DATA_HOME", root / "data"},
    };
    for (const auto& [name, value] : variables)
        setenv(name, value.c_str(), 1);
    // The keyfile backend stores settings below XDG_CONFIG_HOME, so writes land in the sandbox and
    // not in the user's dconf database.
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    unsetenv("DISPLAY");
}

fs::path Sandbox::RecordPath(const fs::path& root)
{
    return root / "state" / "loopwall" / "desktop-recovery.ini";
}

ChildResult RunScenario(const Sandbox& sandbox, const std::string& name,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    // Everything the child needs is built before fork: GIO's threads may hold locks at that moment.
    std::vector<std::pair<std::string, std::string>> overrides = environment;
    overrides.emplace_back(SandboxVariable, sandbox.root().string());
    testsupport::ChildEnvironment childEnvironment(overrides);

    // The link is resolved in the forked child, which at that point still runs this binary, so no
    // path to the program is needed.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=Scenario." + name;
    char* argv[] = {program.data(), filter.data(), nullptr};
    const std::string outputPath = (sandbox.root() / ("output-" + name)).string();

    const pid_t pid = fork();
    if (pid == 0) {
        // Both streams share one file offset, so their output is kept in the order written. If the
        // open fails, the child still runs and writes to the parent's streams.
        const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(program.c_str(), argv, childEnvironment.envp());
        // Reached when execve fails. _exit leaves out the exit handlers and the unflushed stdio
        // buffers that fork copied from the parent.
        _exit(127);
    }
    ChildResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return result;
    result.exited = WIFEXITED(status);
    // A child ended by signal 6 gives exited false, exitCode -1 and signal 6.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.output = ReadFile(outputPath);
    return result;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

// The tests of the parent process share one sandbox, entered before any test can touch GIO.
class SharedSandbox : public testing::Environment {
public:
    void SetUp() override
    {
        m_sandbox = std::make_unique<Sandbox>();
        Sandbox::Enter(m_sandbox->root());
    }
    void TearDown() override { m_sandbox.reset(); }

private:
    std::unique_ptr<Sandbox> m_sandbox;
};

} // namespace

} // namespace settingssandbox

int main(int argc, char** argv)
{
    if (testsupport::IsInstance()) {
        settingssandbox::Sandbox::Enter(settingssandbox::Env(settingssandbox::SandboxVariable));
        return settingssandbox::RunInstance();
    }
    testing::InitGoogleTest(&argc, argv);
    const std::string child = settingssandbox::Env(settingssandbox::SandboxVariable);
    if (!child.empty()) {
        settingssandbox::Sandbox::Enter(child);
    } else {
        // Scenarios only make sense inside the child that a test starts for them.
        std::string filter = GTEST_FLAG_GET(filter);
        // In a GoogleTest filter, what follows the first '-' is excluded: "*" becomes
        // "*-Scenario.*", while "*-Foo.*" already has that part and becomes "*-Foo.*:Scenario.*".
        filter += filter.find('-') == std::string::npos ? "-Scenario.*" : ":Scenario.*";
        GTEST_FLAG_SET(filter, filter);
        // GoogleTest takes ownership of the environment and deletes it.
        testing::AddGlobalTestEnvironment(new settingssandbox::SharedSandbox);
    }
    return RUN_ALL_TESTS();
}
