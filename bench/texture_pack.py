"""The texture pack (bench/TexturePack.h) in a folder and in the archives the pack's cases read.

  texture_pack.py make BIN_DIR INPUTS [--quick]
      embers-bench-pack writes the textures under INPUTS/pack and their list INPUTS/pack.list
      (NAME=PATH lines); then Info-ZIP's zip packs them into pack.zip as a user would (each
      member deflated, or stored where deflating gains nothing), and embers-make-rar into a
      plain and a solid RAR 5.0 archive and a plain and a solid RAR 2.x one (the 2.0 method),
      all in the list's order. --quick makes the small
      pack of 60 textures that scripts/bench --quick reads.

Importable: FOLDER, LIST and ARCHIVES name what make leaves in INPUTS, for every case that
reads the pack. An archive's name holds no number: unar takes archives in one folder whose names
differ only in a number (pack-rar2-plain.rar beside pack-rar5-plain.rar) for volumes of one set.
Another archive of the pack is one more entry of RAR_OPTIONS."""

import os
import subprocess
import sys

FOLDER = "pack"
LIST = "pack.list"
ZIP = "pack.zip"
RAR5_PLAIN = "pack-plain.rar"
RAR5_SOLID = "pack-solid.rar"
RAR2_PLAIN = "pack-legacy-plain.rar"
RAR2_SOLID = "pack-legacy-solid.rar"
# archive: the embers-make-rar options that write it.
RAR_OPTIONS = {
    RAR5_PLAIN: ["--rar5"],
    RAR5_SOLID: ["--rar5", "--solid"],
    RAR2_PLAIN: [],
    RAR2_SOLID: ["--solid"],
}
ARCHIVES = [ZIP, *RAR_OPTIONS]


def names(inputs):
    with open(os.path.join(inputs, LIST)) as listed:
        return [line.split("=", 1)[0] for line in listed.read().splitlines() if line]


def make(bin_dir, inputs, quick):
    subprocess.run([os.path.join(bin_dir, "embers-bench-pack"), inputs] +
                   (["--quick"] if quick else []), check=True)
    for archive in ARCHIVES:
        if os.path.exists(os.path.join(inputs, archive)):
            os.remove(os.path.join(inputs, archive))
    # The archivers run side by side: packing hundreds of megabytes takes each a while.
    maker = os.path.join(bin_dir, "embers-make-rar")
    running = [subprocess.Popen([maker] + options + ["--files-from", LIST, archive], cwd=inputs)
               for archive, options in RAR_OPTIONS.items()]
    # -X leaves out the owner and time fields, -D the folder entries: the members alone.
    running.append(subprocess.Popen(["zip", "-q", "-X", "-D", os.path.join("..", ZIP), "-@"],
                                    cwd=os.path.join(inputs, FOLDER), stdin=subprocess.PIPE,
                                    text=True))
    running[-1].communicate("\n".join(names(inputs)) + "\n")
    failed = [process.args for process in running if process.wait() != 0]
    if failed:
        sys.exit(f"texture_pack.py: {failed} failed")


if __name__ == "__main__":
    if len(sys.argv) in (4, 5) and sys.argv[1] == "make" and sys.argv[4:] in ([], ["--quick"]):
        make(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
             sys.argv[4:] == ["--quick"])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
