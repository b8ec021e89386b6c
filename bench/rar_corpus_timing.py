"""The RAR 2.9 cases: members of the corpus packed by the RAR archiver with the newer method (LZ,
LZ with a filter, PPMd, a solid stream), each extracted with `embers-inspect cat --rar` against
`unar -o - ARCHIVE MEMBER`, timed as whole processes with the archive in the page cache and the
output thrown away. Nothing here writes that method, so the corpus is the only input: without it
each case reports "no corpus". Prints one JSON object, a result per case key.

usage: rar_corpus_timing.py BIN_DIR RUNS"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rar_timing import (  # noqa: E402
    corpus_expected, heap_beyond_result, median_ms, not_built, wrong_output)

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus",
                      "rar", "v29")

# key: (archive, member), each the largest member of its kind in the corpus.
CASES = {
    "lz": ("BoatModernEnglish-regular-unpack30.rar", "BoatModernEnglish.wav"),
    "lz_audio_filter": ("BoatModernEnglish-audio-text-unpack30.rar", "BoatModernEnglish.wav"),
    "ppmd": ("legit-maxmb63.rar", "final_payload.txt"),
    "solid_delta_filter": ("rar3-solid.rar", "stest2.txt"),
}


def measure(bin_dir, runs, archive, member):
    inspect = os.path.join(bin_dir, "embers-inspect")
    if not os.access(inspect, os.X_OK):
        return not_built("embers-inspect is not built")
    listed = corpus_expected(CORPUS, archive, member)
    if listed is None:
        return {"status": "no corpus", "why": CORPUS + " has no " + archive}
    digest, size = listed
    ours_command = [inspect, "cat", "--rar", archive, member]
    peer_command = ["unar", "-q", "-o", "-", archive, member]
    sides = (("embers-inspect", ours_command), ("unar", peer_command))
    failed = wrong_output(sides, CORPUS, digest)
    if failed is not None:
        return failed
    return {
        "status": "measured",
        "ours": median_ms(ours_command, CORPUS, runs),
        "peer": median_ms(peer_command, CORPUS, runs),
        "heap_beyond_result": heap_beyond_result(ours_command, CORPUS, bin_dir, size),
    }


if __name__ == "__main__":
    bin_dir = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2])
    json.dump({key: measure(bin_dir, runs, *case) for key, case in CASES.items()}, sys.stdout)
    print()
