// One Assets used from many threads at once: readers of every kind of mount check each byte they
// get, while another thread mounts and unmounts an archive that shadows one of their names.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AssetsFixtures.h"
#include "embers/Assets.h"

using embers::Assets;
using embers::ErrorCode;

namespace {

// Repeats the name, raising each character by 0 to 4 in turn for every 251 bytes, so files differ
// from one another and misplaced blocks show. For "rar2/one.txt", byte 251 is character 11, 't',
// raised by one to 'u'. The name must not be empty, as its size is a divisor.
std::string contentsOf(const std::string& name, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += static_cast<char>(name[i % name.size()] + static_cast<char>(i / 251 % 5));
    }
    return text;
}

// What every reader may see: a name always there and its bytes, or the name the churning mount
// comes and goes with.
struct Expected {
    // The full path asked for, which may also serve as the seed of contentsOf.
    std::string name;
    std::string bytes;
    // The other bytes the name may give while the churning mount shadows it; empty when none.
    std::string shadowed;
    // The name is there only while the churning mount is.
    bool comesAndGoes = false;
};

// Records what went wrong on any thread, to be reported on the test's own.
class Faults {
  public:
    void add(const std::string& fault) {
        const std::lock_guard<std::mutex> lock(mutex);
        // Only the first 20 messages are kept, so a fault that repeats on every read cannot flood
        // the report, while the count goes on.
        if (faults.size() < 20) {
            faults.push_back(fault);
        }
        ++count;
    }
    // Takes no lock, as none() does not either: call them only once every thread that may add has
    // been joined.
    std::string report() const {
        std::string text = std::to_string(count) + " faults";
        for (const std::string& fault : faults) {
            text += "\n" + fault;
        }
        return text;
    }
    bool none() const { return count == 0; }

  private:
    // Guards the messages and the count while threads add to them.
    mutable std::mutex mutex;
    std::vector<std::string> faults;
    size_t count = 0;
};

// How often a reader got the churning mount's bytes: the test proves nothing unless it does.
std::atomic<uint64_t> sightings{0};

// Makes one lookup and judges it: a name may be missing only if it comes and goes, and any bytes
// must be wholly the name's own or wholly the shadowing mount's. A mixture of the two counts as a
// fault.
void check(const Assets& assets, const Expected& expected, bool throughReader, Faults& faults) {
    std::string got;
    ErrorCode code = ErrorCode::none;
    if (throughReader) {
        auto reader = assets.open(expected.name);
        if (reader) {
            // The churning mount may go between the open and the last byte; the reader must still
            // give the complete contents.
            got = readRest(*reader);
        } else {
            code = reader.error().code;
        }
    } else {
        auto bytes = assets.read(expected.name);
        if (bytes) {
            got = textOf(*bytes);
        } else {
            code = bytes.error().code;
        }
    }
    // Only notFound is excused. Any other error is a fault even for a name that comes and goes.
    if (code == ErrorCode::notFound && expected.comesAndGoes) {
        return;
    }
    if (code != ErrorCode::none) {
        faults.add(expected.name + ": failed with " + embers::errorCodeName(code));
        return;
    }
    const bool shadowed = !expected.shadowed.empty() && got == expected.shadowed;
    if (got != expected.bytes && !shadowed) {
        faults.add(expected.name + ": " + std::to_string(got.size()) + " bytes unlike its own");
    } else if (shadowed || expected.comesAndGoes) {
        // Counted only for bytes that the churning mount alone can supply; the churner watches
        // this number to learn that its mount was seen.
        ++sightings;
    }
}

void checkList(const Assets& assets, const std::set<std::string>& without,
               const std::set<std::string>& with, Faults& faults) {
    const auto listed = assets.list("");
    if (!listed) {
        faults.add("list failed: " + listed.error().message);
        return;
    }
    const std::vector<std::string> names = namesOf(*listed);
    const std::set<std::string> seen(names.begin(), names.end());
    // A listing must match the mounts as they were before or after a change, so a partial set
    // fails. As sets are compared, order plays no part.
    if (seen != without && seen != with) {
        faults.add("list gave " + std::to_string(seen.size()) + " names of neither set");
    }
}

}  // namespace

TEST(AssetsThreads, ReadersCheckEveryByteWhileAMountComesAndGoes) {
    TempDir dir;
    const std::vector<Expected> expected = {
        {"folder/a.txt", contentsOf("folder/a.txt", 30000), "", false},
        {"shared.txt", "the folder's", "the churning archive's", false},
        {"zip/stored.bin", contentsOf("zip/stored.bin", 90000), "", false},
        {"zip/deflated.txt", contentsOf("zip/deflated.txt", 120000), "", false},
        {"rar5/packed.txt", contentsOf("rar5/packed.txt", 80000), "", false},
        {"rar2/one.txt", contentsOf("rar2/one.txt", 40000), "", false},
        {"rar2/two.txt", contentsOf("rar2/two.txt", 40000), "", false},
        {"churn/only.txt", contentsOf("churn/only.txt", 20000), "", true},
    };
    // Looks contents up in the table above, so that archives and checks share one source. An
    // unknown name gives an empty string, so the names used below must match the table exactly.
    const auto bytesOfName = [&expected](const std::string& name) {
        for (const Expected& e : expected) {
            if (e.name == name) {
                return e.bytes;
            }
        }
        return std::string();
    };
    Assets assets;
    // Mounted at the root, so the "folder/" in the name comes from the tree itself and not from a
    // mount point.
    ASSERT_TRUE(assets.mount(writeTree(
        dir, "folder",
        {{"folder/a.txt", bytesOfName("folder/a.txt")}, {"shared.txt", "the folder's"}})));
    writeTree(dir, "zip",
              {{"stored.bin", bytesOfName("zip/stored.bin")},
               {"deflated.txt", bytesOfName("zip/deflated.txt")}});
    ASSERT_TRUE(assets.mount(zipOf(dir, "mixed.zip",
                                   {{"stored.bin", bytesOfName("zip/stored.bin")},
                                    {"deflated.txt", bytesOfName("zip/deflated.txt")}},
                                   "-n .bin"),
                             "zip"));
    ASSERT_TRUE(
        assets.mount(rar5Of({{"packed.txt", bytesOfName("rar5/packed.txt")}}), "p.rar", "rar5"));
    ASSERT_TRUE(assets.mount(
        rarOf({{"one.txt", bytesOfName("rar2/one.txt")}, {"two.txt", bytesOfName("rar2/two.txt")}}),
        "q.rar", "rar2"));
    // Built once and mounted anew each round. One member shadows the folder's shared.txt, the
    // other adds a name found nowhere else.
    const embers::Bytes churning = rar5Of({{"shared.txt", "the churning archive's"},
                                           {"churn/only.txt", bytesOfName("churn/only.txt")}});
    // The top-level names of the four lasting mounts; shared.txt is listed once whether shadowed
    // or not.
    const std::set<std::string> without = {"folder", "rar2", "rar5", "shared.txt", "zip"};
    std::set<std::string> with = without;
    with.insert("churn");

    // The threads hold references to these locals, so both must outlive the joins below. Failures
    // on the threads go to faults, not to ASSERT, which would only leave the lambda.
    Faults faults;
    std::atomic<bool> churned{false};
    std::thread churner([&] {
        embers::MountOptions prepend;
        // Earlier mounts win, so the archive must go in front for its shared.txt to hide the
        // folder's.
        prepend.prepend = true;
        for (int round = 0; round < 300; ++round) {
            const auto mounted = assets.mount(churning, "churning.rar", "", prepend);
            if (!mounted) {
                faults.add("mount failed: " + mounted.error().message);
                break;
            }
            // Long enough for a reader to see it, most rounds.
            const uint64_t seen = sightings;
            // The limit of 1000 yields keeps a round from hanging when no reader happens to look.
            for (int wait = 0; wait < 1000 && sightings == seen; ++wait) {
                std::this_thread::yield();
            }
            if (!assets.unmount(*mounted)) {
                faults.add("unmount failed");
            }
        }
        // Reached after a break as well, so the readers stop even if a mount fails.
        churned = true;
    });
    std::vector<std::thread> readers;
    for (size_t t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            // Each reader makes at least 200 lookups, however soon the churner ends.
            for (size_t i = 0; !churned || i < 200; ++i) {
                // With 8 names and every third lookup through a reader, 24 successive lookups take
                // each name both ways, because 3 and 8 share no factor.
                check(assets, expected[(i + t) % expected.size()], (i + t) % 3 == 0, faults);
                // Lists once in 16 lookups, at a different step on each thread: thread 3 at 3, 19,
                // 35 and so on.
                if (i % 16 == t) {
                    checkList(assets, without, with, faults);
                }
            }
        });
    }
    // The readers run until the churner is done, so it is joined first.
    churner.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_TRUE(faults.none()) << faults.report();
    EXPECT_GT(sightings.load(), 0u);
    // The folder, ZIP, RAR 5.0 and RAR 2.x mounts remain; a fifth would be a churning mount left
    // behind.
    EXPECT_EQ(assets.mounts().size(), 4u);
    EXPECT_FALSE(assets.exists("churn/only.txt"));
}
