"""The RAR listing cases: `embers-inspect list ARCHIVE` against `bsdtar -tf ARCHIVE` on archives of
100,000 members in nested folders, one in each block format, each timed as a whole process with
the archive in the page cache and the listing thrown away. The 2.x archive is the lookup case's,
which rar_read_all_timing.py makes; the 5.0 one is packed here from the same list with
`embers-make-rar --rar5`. Both listings must name the same members. Prints one JSON object, a
result per case.

usage: rar_list_timing.py BIN_DIR INPUTS RUNS"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rar_timing import median_ms, not_built  # noqa: E402

LIST = "rar-lookup-100000.list"
# case: archive, options for embers-make-rar (None: made by rar_read_all_timing.py).
CASES = {
    "rar2": ("rar-lookup-100000.rar", None),
    "rar5": ("rar-lookup-rar5.rar", ["--rar5"]),
}


# The files a listing names; folders (ours lists those the member paths imply, with a trailing
# "/") are left out, as the archives store none.
def member_names(command, cwd, take_name):
    done = subprocess.run(command, cwd=cwd, capture_output=True, check=True)
    lines = done.stdout.decode("utf-8", errors="replace").splitlines()
    names = (take_name(line).replace("\\", "/") for line in lines if line)
    return sorted(name for name in names if not name.endswith("/"))


def measure(bin_dir, inputs, runs, archive, options):
    inspect = os.path.join(bin_dir, "embers-inspect")
    maker = os.path.join(bin_dir, "embers-make-rar")
    if not os.access(inspect, os.X_OK) or not os.access(maker, os.X_OK):
        return not_built("embers-inspect or embers-make-rar is not built")
    if options is not None and not os.path.exists(os.path.join(inputs, archive)):
        subprocess.run([maker] + options + ["--files-from", LIST, archive], cwd=inputs,
                       check=True)
    ours = [inspect, "list", archive]
    peer = ["bsdtar", "-tf", archive]
    # `SIZE NAME` against one name a line.
    if member_names(ours, inputs, lambda line: line.split(" ", 1)[1]) != \
            member_names(peer, inputs, lambda line: line):
        return {"status": "wrong output", "why": "the listings name different members"}
    answer = {"ours": median_ms(ours, inputs, runs), "peer": median_ms(peer, inputs, runs)}
    answer["status"] = "measured"
    return answer


if __name__ == "__main__":
    bin_dir = os.path.abspath(sys.argv[1])
    inputs = os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3])
    json.dump({case: measure(bin_dir, inputs, runs, *spec) for case, spec in CASES.items()},
              sys.stdout)
    print()
