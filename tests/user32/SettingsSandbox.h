#pragma once
// A GSettings store of the tests' own: compiled copies of the background schemas, the keyfile
// backend and a state folder, all in a temporary folder. GIO reads its environment once, so cases
// that need a fresh store run as child processes of the test binary ("Scenario.*" tests, which
// only run in a child).

#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace settingssandbox {

/// The schema files copied into a sandbox when none are named.
const std::vector<std::string>& AllSchemaFiles();

/// A temporary settings store.
class Sandbox {
public:
    /// Compiles copies of the given schema files; throws std::runtime_error when that fails.
    explicit Sandbox(const std::vector<std::string>& schemaFiles = AllSchemaFiles());

    const std::filesystem::path& root() const { return m_dir.path(); }
    /// Where the backend keeps its recovery record in this sandbox.
    std::filesystem::path recordPath() const { return RecordPath(root()); }

    /// Points GIO and the state folder at the sandbox under root, for this process and its children.
    /// Must run before GIO first reads its environment.
    static void Enter(const std::filesystem::path& root);
    static std::filesystem::path RecordPath(const std::filesystem::path& root);

private:
    testsupport::TempDir m_dir;
};

/// How a child ended.
struct ChildResult {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    /// What it wrote on stdout and stderr.
    std::string output;
};

/// Runs the test Scenario.<name> in a child process inside sandbox, with extra environment.
ChildResult RunScenario(const Sandbox& sandbox, const std::string& name,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

/// The environment variable inside a child that names its sandbox's root.
constexpr char SandboxVariable[] = "LOOPWALL_TEST_SANDBOX";

/// Serves an instance's commands (testsupport::Instance) inside the sandbox of its environment.
int RunInstance();

/// The environment variable's value; empty when unset.
std::string Env(const char* name);

/// The file's bytes; empty when it is missing.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace settingssandbox
