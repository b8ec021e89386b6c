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
        // rfind with position 0 can match only at the start, so this checks a prefix.
        EXPECT_EQ(help.output.rfind("usage: embers-inspect", 0), 0u) << help.output;
        for (const char* command : {"image", "list", "cat", "--version"}) {
            EXPECT_NE(help.output.find(command), std::string::npos) << command;
        }
        EXPECT_EQ(runCommand(inspect(option) + " 2>&1 >/dev/null").output, "");
    }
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
