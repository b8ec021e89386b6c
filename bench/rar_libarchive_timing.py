"""The RAR 5.0 read-all cases: every member of an archive of the read-all case's 10,000 members,
packed with `embers-make-rar --rar5` (plain and solid), read by name in archive order with
embers-bench-rar-read-all (addRarSource and loadResource in one process) beside
embers-bench-libarchive-read-all (libarchive's archive_read_data over every member in order), each
timed as a whole process with the archive in the page cache; the runs of the two take turns. Both
must give the members' bytes. Prints one JSON object with a case per archive.

usage: rar_libarchive_timing.py BIN_DIR INPUTS RUNS"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rar_read_all_timing import (  # noqa: E402
    DEFAULT_CACHE, LIST, MEMBERS, expected_digest, summary, timed)
from rar_timing import not_built  # noqa: E402

# case: archive (no digit before ".rar": unar would take two such names for volumes of one set),
# options for embers-make-rar.
CASES = {
    "plain": ("rar5-read-all-plain.rar", ["--rar5"]),
    "solid": ("rar5-read-all-solid.rar", ["--rar5", "--solid"]),
}


def measure(bin_dir, inputs, runs):
    maker = os.path.join(bin_dir, "embers-make-rar")
    ours = os.path.join(bin_dir, "embers-bench-rar-read-all")
    peer = os.path.join(bin_dir, "embers-bench-libarchive-read-all")
    if not all(os.access(program, os.X_OK) for program in (maker, ours, peer)):
        return {case: not_built("a read-all program is not built") for case in CASES}
    digest = expected_digest(inputs)
    results = {}
    for case, (archive, options) in CASES.items():
        subprocess.run([maker] + options + ["--files-from", LIST, archive], cwd=inputs, check=True)
        commands = {"ours": [ours, archive, LIST, "archive", str(DEFAULT_CACHE)],
                    "peer": [peer, archive]}
        # A first run of each warms the page cache and checks what it gives.
        answers = {side: json.loads(timed(command, inputs)[1]) for side, command in commands.items()}
        if any(answer["digest"] != digest or answer["members"] != MEMBERS
               for answer in answers.values()):
            results[case] = {"status": "failed", "why": "a side did not give the members' bytes"}
            continue
        times = {side: [] for side in commands}
        for _ in range(runs):
            for side, command in commands.items():
                times[side].append(timed(command, inputs)[0])
        results[case] = {"status": "measured", "ours": summary(times["ours"]),
                         "peer": summary(times["peer"]),
                         "heap_beyond_result": answers["ours"]["heap_beyond_result"]}
    return results


if __name__ == "__main__":
    json.dump(measure(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                      int(sys.argv[3])), sys.stdout)
    print()
