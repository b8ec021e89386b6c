"""The RAR 5.0 cases: one member extracted with `embers-inspect cat --rar` against both peers,
`unar -o - ARCHIVE MEMBER` and `bsdtar -xOf ARCHIVE MEMBER`, each timed as a whole process with
the archive in the page cache and its output thrown away. "large" is the corpus's Large.rar (a
64 MiB member in 3 KB, with a 32 MiB dictionary); "varied" is the RAR case's 20 MiB member of
pixels and prose, packed by `embers-make-rar --rar5`. Prints one JSON object, a result per case.

usage: rar5_timing.py BIN_DIR INPUTS RUNS"""

import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rar_timing import (  # noqa: E402
    MEMBER, corpus_expected, heap_beyond_result, make_archive, median_ms, not_built, wrong_output)

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus",
                      "rar5")
LARGE = ("Large.rar", "large.bin")
ARCHIVE = "member5.rar"
# As for the 2.0 case: packed in a folder holding only the member, read in one holding only the
# archive, so loadResource cannot find the member on disk.
PACK_FOLDER = "rar5-pack"
READ_FOLDER = "rar5-read"

PEERS = {
    "unar": lambda archive, member: ["unar", "-q", "-o", "-", archive, member],
    "bsdtar": lambda archive, member: ["bsdtar", "-xOf", archive, member],
}


def measure(bin_dir, folder, archive, member, digest, size, runs):
    inspect = os.path.join(bin_dir, "embers-inspect")
    commands = {"ours": [inspect, "cat", "--rar", archive, member]}
    commands.update({peer: make(archive, member) for peer, make in PEERS.items()})
    failed = wrong_output(commands.items(), folder, digest)
    if failed is not None:
        return failed
    answer = {side: median_ms(command, folder, runs) for side, command in commands.items()}
    answer["status"] = "measured"
    answer["heap_beyond_result"] = heap_beyond_result(commands["ours"], folder, bin_dir, size)
    return answer


def measure_large(bin_dir, runs):
    listed = corpus_expected(CORPUS, *LARGE)
    if listed is None:
        return {"status": "no corpus", "why": CORPUS + " has no " + LARGE[0]}
    return measure(bin_dir, CORPUS, LARGE[0], LARGE[1], listed[0], listed[1], runs)


def measure_varied(bin_dir, inputs, runs):
    maker = os.path.join(bin_dir, "embers-make-rar")
    if not os.access(maker, os.X_OK):
        return not_built("embers-make-rar is not built")
    failed = make_archive(maker, inputs, PACK_FOLDER, READ_FOLDER, ARCHIVE, ["--rar5"])
    if failed is not None:
        return failed
    read = os.path.join(inputs, READ_FOLDER)
    with open(os.path.join(inputs, MEMBER), "rb") as source:
        expected = source.read()
    digest = hashlib.sha256(expected).hexdigest()
    return measure(bin_dir, read, ARCHIVE, MEMBER, digest, len(expected), runs)


if __name__ == "__main__":
    bin_dir = os.path.abspath(sys.argv[1])
    inputs = os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3])
    json.dump({"large": measure_large(bin_dir, runs), "varied": measure_varied(bin_dir, inputs, runs)},
              sys.stdout)
    print()
