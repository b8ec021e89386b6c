// embers-inspect's own options, run as built.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/TestFiles.h"

namespace {

std::string inspect(const std::string& arguments) {
    return binDir() + "/embers-inspect " + arguments;
}

// The version the build declares in its project() line.
std::string projectVersion() {
    std::ifstream in(sourceDir() + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::smatch found;
    // The match keeps iterators into the searched string, so the text needs a named variable that
    // lives until the capture is copied out.
    const std::string lists = text.str();
    // A line such as "project(embers VERSION 1.2.3 LANGUAGES CXX)" gives "1.2.3"; \s+ also lets
    // the version stand on a following line.
    std::regex_search(lists, found, std::regex(R"(project\(embers\s+VERSION\s+([0-9.]+))"));
    return found.size() > 1 ? found[1].str() : "";
}

TEST(InspectOptions, HelpPrintsTheUsageOnStandardOutputAndExits0) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const CommandResult help = runCommand(inspect(option) + " 2>/dev/null");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind("usage: embers-inspect", 0), 0u) << help.output;
        for (const char* command : {"image", "list", "test", "cat", "--version"}) {
            EXPECT_NE(help.output.find(command), std::string::npos) << command;
        }
        EXPECT_EQ(runCommand(inspect(option) + " 2>&1 >/dev/null").output, "");
    }
}

// SUBCOMMAND --help (or -h) prints the usage line that a bad call of it prints on standard error,
// then what it does, on standard output, and exits 0.
TEST(InspectOptions, EachSubcommandsHelpPrintsItsUsage) {
    for (const std::string command : {"image", "list", "test", "cat"}) {
        const CommandResult misused = runCommand(inspect(command) + " 2>&1");
        ASSERT_EQ(misused.status, 2) << command;
        const std::string usage = misused.output.substr(0, misused.output.find('\n') + 1);
        EXPECT_EQ(usage.rfind("usage: embers-inspect " + command + " ", 0), 0u) << usage;
        for (const char* option : {" --help", " -h"}) {
            SCOPED_TRACE(command + option);
            const CommandResult help = runCommand(inspect(command + option) + " 2>/dev/null");
            EXPECT_EQ(help.status, 0);
            EXPECT_EQ(help.output.rfind(usage + "\n", 0), 0u) << help.output;
            EXPECT_GT(help.output.size(), usage.size() + 80) << "says what it prints";
            EXPECT_EQ(runCommand(inspect(command + option) + " 2>&1 >/dev/null").output, "");
        }
    }
    // After other arguments, --help is no option of the subcommand: a usage error.
    EXPECT_EQ(runCommand(inspect("list a.zip --help 2>/dev/null")).status, 2);
}

TEST(InspectOptions, VersionIsTheProjectsVersion) {
    const std::string version = projectVersion();
    // projectVersion() returns an empty string when the file cannot be read or the pattern is not
    // found; stopping here reports that instead of a misleading mismatch below.
    ASSERT_NE(version, "");
    const CommandResult result = runCommand(inspect("--version"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "embers-inspect " + version + "\n");
}

// Usage errors still go to standard error with status 2.
TEST(InspectOptions, UnknownOptionIsAUsageError) {
    // The redirection is part of the argument string, so only standard output is captured.
    const CommandResult result = runCommand(inspect("--frobnicate 2>/dev/null"));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
}

}  // namespace
