// embers-make-rar, run as built: the archives it writes from files, of either format, must pass
// unar's CRC checks (and bsdtar's, for 5.0 archives) and give the files back through
// embers-inspect, for each of its options.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

std::string tool(const std::string& name, const std::string& arguments) {
    return binDir() + "/" + name + " " + arguments;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

struct Input {
    std::string argument;  // as given to embers-make-rar, relative to the folder
    std::string member;    // the name it must be stored under
    std::vector<uint8_t> bytes;
};

// Text, a byte ramp that repeats, and an empty file; one is given a name of its own.
std::vector<Input> makeInputs(const TempDir& dir) {
    std::string text;
    for (int line = 0; text.size() < 40000; ++line) {
        text += "line " + std::to_string(line * 7 % 1000) + " of the notes, nothing new\n";
    }
    std::vector<uint8_t> ramp;
    for (uint32_t i = 0; i < 70000; ++i) {
        ramp.push_back(static_cast<uint8_t>(i * i / 64 + i % 3));
    }
    std::vector<Input> inputs = {
        {"notes.txt", "notes.txt", std::vector<uint8_t>(text.begin(), text.end())},
        {"data\\ramp.bin=sub/ramp.raw", "data\\ramp.bin", ramp},
        {"empty", "empty", {}},
    };
    runCommand("mkdir -p " + dir.file("sub"));
    writeFileBytes(dir.file("notes.txt"), inputs[0].bytes);
    writeFileBytes(dir.file("sub/ramp.raw"), inputs[1].bytes);
    writeFileBytes(dir.file("empty"), inputs[2].bytes);
    return inputs;
}

// The 2.x format's Win32 host separates folders with "\\", the 5.0 format with "/".
std::string storedName(std::string name, bool rar5) {
    std::replace(name.begin(), name.end(), rar5 ? '\\' : '/', rar5 ? '/' : '\\');
    return name;
}

// The files under folder, "/" between folders, and every folder that holds them.
std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> found;
    std::istringstream lines(runCommand("cd " + folder + " && find . -type f").output);
    for (std::string line; std::getline(lines, line);) {
        found.insert(line.substr(2));
    }
    return found;
}

std::set<std::string> foldersUnder(const std::string& folder) {
    std::set<std::string> found;
    std::istringstream lines(runCommand("cd " + folder + " && find . -mindepth 1 -type d").output);
    for (std::string line; std::getline(lines, line);) {
        found.insert(line.substr(2));
    }
    return found;
}

}  // namespace

// Members in nested folders, named NAME=PATH with either separator, must come out of unar under
// every folder and file name they were given, in both formats, solid or not, from one member to
// ten thousand; lsar -t must pass every one.
TEST(MakeRar, NestedFoldersComeOutOfUnarWithTheirNames) {
    TempDir dir;
    for (int count : {1, 600, 10000}) {
        SCOPED_TRACE(count);
        runCommand("rm -rf " + dir.file("in") + " && mkdir " + dir.file("in"));
        std::string list;
        std::set<std::string> files;
        std::set<std::string> folders;
        for (int i = 0; i < count; ++i) {
            const std::string top = "set" + std::to_string(i % 7);
            const std::string middle = "part " + std::to_string(i % 13);
            const std::string leaf = "file" + std::to_string(i) + ".txt";
            // Every third name separates its folders the Windows way.
            const char separator = i % 3 == 0 ? '\\' : '/';
            const std::string name = top + separator + middle + separator + leaf;
            list += name + "=in/" + std::to_string(i) + "\n";
            writeFileText(dir.file("in/" + std::to_string(i)),
                          "member " + std::to_string(i) + "\n");
            files.insert(top + "/" + middle + "/" + leaf);
            folders.insert(top);
            folders.insert(top + "/" + middle);
        }
        writeFileText(dir.file("names.list"), list);
        for (const char* options : {"", "--solid", "--rar5", "--rar5 --solid"}) {
            SCOPED_TRACE(options);
            // Named without a trailing number: unar would take it for one volume of a set.
            const std::string archive = dir.file("nested.rar");
            runCommand("rm -f " + archive);
            CommandResult made =
                runCommand("cd " + dir.path() + " && " + tool("embers-make-rar", options) +
                           " --files-from names.list nested.rar 2>&1");
            ASSERT_EQ(made.status, 0) << made.output;
            CommandResult checked = runCommand("lsar -t " + archive + " 2>&1");
            EXPECT_EQ(checked.status, 0);
            EXPECT_NE(checked.output.find(std::to_string(count) + " passed, 0 failed."),
                      std::string::npos)
                << checked.output.substr(0, 2000);

            const std::string out = dir.file("out");
            runCommand("rm -rf " + out + " && mkdir " + out);
            CommandResult extracted = runCommand("unar -q -D -o " + out + " " + archive + " 2>&1");
            ASSERT_EQ(extracted.status, 0) << extracted.output;
            EXPECT_TRUE(filesUnder(out) == files) << "unar wrote other file names";
            EXPECT_TRUE(foldersUnder(out) == folders) << "unar made other folders";
            for (int i : {0, count / 2, count - 1}) {
                const std::string name = "set" + std::to_string(i % 7) + "/part " +
                                         std::to_string(i % 13) + "/file" + std::to_string(i) +
                                         ".txt";
                const std::string text = "member " + std::to_string(i) + "\n";
                EXPECT_EQ(readFileBytes(out + "/" + name),
                          std::vector<uint8_t>(text.begin(), text.end()))
                    << name;
            }
        }
    }
}

TEST(MakeRar, EveryOptionWritesAnArchiveUnarAndInspectReadBack) {
    TempDir dir;
    const std::vector<Input> inputs = makeInputs(dir);
    std::string files;
    for (const Input& input : inputs) {
        files += " " + quoted(input.argument);
    }
    // As embers::Assets names them: "/" between folders, the folder a member's path implies, each
    // folder before what it holds and in byte order.
    const std::string listing = "0 data/\n" + std::to_string(inputs[1].bytes.size()) +
                                " data/ramp.bin\n0 empty\n" +
                                std::to_string(inputs[0].bytes.size()) + " notes.txt\n";
    for (const char* options :
         {"", "--solid", "--stored", "--best --table-symbols 300", "--audio 2", "--solid --audio 4",
          "--dictionary 64", "--rar5", "--rar5 --solid", "--rar5 --stored",
          "--rar5 --blake2sp --dictionary 128", "--rar5 --table-symbols 300 --dictionary 128",
          "--rar5 --solid --dictionary 65536"}) {
        SCOPED_TRACE(options);
        const bool rar5 = std::string(options).find("--rar5") != std::string::npos;
        const std::string archive = dir.file("out.rar");
        CommandResult made = runCommand("cd " + dir.path() + " && " +
                                        tool("embers-make-rar", options) + " out.rar" + files);
        ASSERT_EQ(made.status, 0) << made.output;

        CommandResult checked = runCommand("lsar -t " + archive + " 2>&1");
        ASSERT_EQ(checked.status, 0) << checked.output;
        EXPECT_NE(checked.output.find("3 passed, 0 failed."), std::string::npos) << checked.output;
        if (rar5) {
            // Into a folder: "bsdtar -xOf" gives an endless stream for some empty members.
            const std::string folder = dir.file("bsdtar-out");
            runCommand("rm -rf " + folder + " && mkdir " + folder);
            CommandResult extracted =
                runCommand("bsdtar -xf " + archive + " -C " + folder + " 2>&1");
            EXPECT_EQ(extracted.status, 0) << extracted.output;
            for (const Input& input : inputs) {
                EXPECT_EQ(readFileBytes(folder + "/" + storedName(input.member, true)), input.bytes)
                    << input.member;
            }
        }
        EXPECT_EQ(runCommand(tool("embers-inspect", "list " + archive)).output, listing);
        const CommandResult tested = runCommand(tool("embers-inspect", "test " + archive));
        EXPECT_EQ(tested.status, 0);
        EXPECT_EQ(tested.output,
                  "ok       data/ramp.bin\nok       empty\nok       notes.txt\n"
                  "3 ok, 0 failed, 0 links skipped\n");
        for (const Input& input : inputs) {
            SCOPED_TRACE(input.member);
            CommandResult cat = runCommand(
                tool("embers-inspect", "cat --rar " + archive + " " + quoted(input.member)));
            EXPECT_EQ(cat.status, 0);
            EXPECT_TRUE(cat.output == std::string(input.bytes.begin(), input.bytes.end()));
        }
    }
}

TEST(MakeRar, RefusesWhatItCannotWrite) {
    TempDir dir;
    writeFileText(dir.file("a.txt"), "some text\n");
    const std::string archive = dir.file("out.rar");
    struct Case {
        const char* arguments;
        int status;
        // The line that says why: the writer's refusal, a file it cannot read, or for arguments
        // it does not take (status 2) the cause, which the usage follows.
        const char* says;
    };
    const std::string usage = "usage: embers-make-rar";
    for (const Case& c : {
             Case{"--solid --stored out.rar a.txt", 1,
                  "a.txt: a stored member cannot be part of a solid archive"},
             Case{"out.rar missing", 1, "cannot read missing"},
             Case{"--dictionary 100 out.rar a.txt", 1,
                  "dictionary size 100 KiB is not a power of two from 64 KiB to 1 MiB"},
             Case{"--rar5 --solid --stored out.rar a.txt", 1,
                  "a.txt: a stored member cannot be part of a solid archive"},
             Case{"--rar5 --dictionary 300 out.rar a.txt", 1,
                  "dictionary size 300 KiB is not a power of two from 128 KiB to 4 GiB"},
             Case{"--files-from missing.list out.rar", 1, "cannot read missing.list"},
             Case{"--audio 5 out.rar a.txt", 2, "--audio takes 1 to 4, not 5"},
             Case{"--table-symbols", 2, "--table-symbols takes 1 to 2147483647, and no value"},
             Case{"--dictionary 32 out.rar a.txt", 2, "--dictionary takes 64 to 4194304, not 32"},
             Case{"out.rar", 2, "no FILE given to pack"},
             Case{"--solid", 2, "no OUT.rar given"},
             Case{"--frobnicate out.rar a.txt", 2, "no such option --frobnicate"},
             Case{"--rar5 --best out.rar a.txt", 2,
                  "--best is an option of the 2.0 method, which --rar5 does not write"},
             Case{"--rar5 --audio 2 out.rar a.txt", 2,
                  "--audio is an option of the 2.0 method, which --rar5 does not write"},
             Case{"--blake2sp out.rar a.txt", 2, "--blake2sp is an option of --rar5 archives"},
             Case{"--rar5 --dictionary 64 out.rar a.txt", 2,
                  "a RAR 5.0 dictionary is 128 KiB to 4 GiB, not 64 KiB"},
             Case{"--rar5 --dictionary 100 out.rar a.txt", 2,
                  "a RAR 5.0 dictionary is 128 KiB to 4 GiB, not 100 KiB"},
             Case{"--dictionary 2048 out.rar a.txt", 2,
                  "a RAR 2.x dictionary is 64 to 1024 KiB, not 2048 KiB"},
         }) {
        SCOPED_TRACE(c.arguments);
        CommandResult result = runCommand("cd " + dir.path() + " && " +
                                          tool("embers-make-rar", c.arguments) + " 2>&1");
        EXPECT_EQ(result.status, c.status) << result.output;
        const std::string line = "embers-make-rar: " + std::string(c.says) + "\n";
        EXPECT_EQ(result.output.substr(0, line.size()), line);
        const std::string after = result.output.substr(std::min(line.size(), result.output.size()));
        EXPECT_EQ(after.compare(0, usage.size(), usage) == 0, c.status == 2) << result.output;
        EXPECT_TRUE(readFileBytes(archive).empty()) << "nothing is written on a refusal";
    }
}
