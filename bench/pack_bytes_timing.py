"""The texture pack's byte cases: every member of the pack (texture_pack.py) fetched as bytes,
without decoding an image, as a whole process with the archive in the page cache. Ours is
embers-bench-rar-read-all (addRarSource or addZipSource, then loadResource for every member in
the list's order); the peers are libarchive reading every member of a RAR 5.0 archive in order
(embers-bench-libarchive-read-all), unar extracting a RAR 2.x archive to a folder, and ours
reading the pack's ZIP. The runs of the two sides of a case take turns, after a first run of each
that warms the page cache and checks what it gives. Prints one JSON object with a case per row.

usage: pack_bytes_timing.py BIN_DIR INPUTS RUNS"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import texture_pack  # noqa: E402
from rar_read_all_timing import (  # noqa: E402
    DEFAULT_CACHE, expected_digest, summary, timed, unar_gives_every_member)
from rar_timing import not_built  # noqa: E402

# case: our archive, the peer ("libarchive", "unar" or "zip"), the peer's archive.
CASES = {
    "rar5_plain": (texture_pack.RAR5_PLAIN, "libarchive", texture_pack.RAR5_PLAIN),
    "rar5_solid": (texture_pack.RAR5_SOLID, "libarchive", texture_pack.RAR5_SOLID),
    "rar2_plain": (texture_pack.RAR2_PLAIN, "unar", texture_pack.RAR2_PLAIN),
    "rar2_solid": (texture_pack.RAR2_SOLID, "unar", texture_pack.RAR2_SOLID),
    "rar5_zip": (texture_pack.RAR5_PLAIN, "zip", texture_pack.ZIP),
}


def measure(bin_dir, inputs, runs):
    ours = os.path.join(bin_dir, "embers-bench-rar-read-all")
    libarchive = os.path.join(bin_dir, "embers-bench-libarchive-read-all")
    if not all(os.access(program, os.X_OK) for program in (ours, libarchive)):
        return {case: not_built("a read-all program is not built") for case in CASES}
    listed = os.path.join(inputs, texture_pack.LIST)
    digest = expected_digest(inputs, texture_pack.LIST)
    count = len(texture_pack.names(inputs))
    # Ours runs in an empty folder, so that no member is found on disk before the archive.
    empty = tempfile.mkdtemp(prefix="embers-pack-bytes-")
    out = tempfile.mkdtemp(prefix="embers-pack-unar-")
    clear = lambda: (shutil.rmtree(out, ignore_errors=True), os.makedirs(out))

    def reading(archive):
        return [ours, os.path.join(inputs, archive), listed, "archive", str(DEFAULT_CACHE)]

    def peer_command(peer, archive):
        if peer == "libarchive":
            return [libarchive, os.path.join(inputs, archive)]
        if peer == "unar":
            return ["unar", "-q", "-f", "-D", "-o", out, os.path.join(inputs, archive)]
        return reading(archive)

    results = {}
    try:
        for case, (archive, peer, peer_archive) in CASES.items():
            commands = {"ours": reading(archive), "peer": peer_command(peer, peer_archive)}
            before = clear if peer == "unar" else None
            answers = {}
            for side, command in commands.items():
                printed = timed(command, empty, before if side == "peer" else None)[1]
                answers[side] = json.loads(printed) if printed.strip() else None
            sides_right = [answer["digest"] == digest and answer["members"] == count
                           for answer in answers.values() if answer is not None]
            if peer == "unar":
                sides_right.append(unar_gives_every_member(out, inputs, texture_pack.LIST))
            if not all(sides_right):
                results[case] = {"status": "failed", "why": "a side did not give every member"}
                continue
            times = {side: [] for side in commands}
            for _ in range(runs):
                for side, command in commands.items():
                    times[side].append(timed(command, empty,
                                             before if side == "peer" else None)[0])
            results[case] = {"status": "measured", "ours": summary(times["ours"]),
                             "peer": summary(times["peer"]),
                             "heap_beyond_result": answers["ours"]["heap_beyond_result"]}
    finally:
        shutil.rmtree(empty, ignore_errors=True)
        shutil.rmtree(out, ignore_errors=True)
    return results


if __name__ == "__main__":
    json.dump(measure(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                      int(sys.argv[3])), sys.stdout)
    print()
