"""Times each operation with our ZIP component and with its peers on the same data, in interleaved
rounds (every tool once per round, in turn), and prints the median wall time of each, the peak
memory, and our ratio to the fastest peer.

  compare.py WORK ZIP_BENCH ROUNDS

WORK holds tree/ (the game-like tree), Map1.zip (a large archive file) and pack.zip (a map pack
made by Info-ZIP); run.sh prepares them."""
import os
import shutil
import statistics
import subprocess
import sys

PYTHON_PACK = ("import os, sys, zipfile\n"
               "root, out = sys.argv[1], sys.argv[2]\n"
               "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:\n"
               "    for folder, dirs, files in os.walk(root):\n"
               "        dirs.sort()\n"
               "        for name in sorted(dirs + files):\n"
               "            path = os.path.join(folder, name)\n"
               "            if name in files or os.path.isdir(path):\n"
               "                z.write(path, os.path.relpath(path, root))\n")
PYTHON_UNPACK = "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"

TARGETS = {"backup": 0.30, "restore": 0.90, "restore Map1.zip backup": 1.0, "install": 0.90}


def pack_commands(bench, source, archive, single_file):
    folder, name = os.path.split(source)
    target = name if single_file else "."
    cwd = folder if single_file else source
    return {
        "ours": ([bench, "compress", source, archive], None),
        "Info-ZIP": (["zip", "-q", "-r", "-6", archive, target], cwd),
        "7-Zip": (["7zz", "a", "-tzip", "-mmt=2", "-mx=1", "-bso0", "-bsp0", archive, target], cwd),
        "Python": (["python3", "-c", PYTHON_PACK, source, archive] if not single_file else
                   ["python3", "-c", "import sys, zipfile\n"
                    "zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED, compresslevel=6)"
                    ".write(sys.argv[1], 'Map1.zip')", source, archive], None),
    }


def unpack_commands(bench, archive, folder):
    return {
        "ours": ([bench, "unpack", archive, folder], None),
        "Info-ZIP": (["unzip", "-qo", archive, "-d", folder], None),
        "7-Zip": (["7zz", "x", "-y", "-mmt=2", "-bso0", "-bsp0", "-o" + folder, archive], None),
        "Python": (["python3", "-c", PYTHON_UNPACK, archive, folder], None),
    }


def timed(command, cwd, log):
    result = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", log] + command, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}")
    seconds, peak_kb = open(log).read().split()[-2:]
    return float(seconds), int(peak_kb)


def main(work, bench, rounds):
    log = os.path.join(work, "time.txt")
    backups = {tool: os.path.join(work, f"backup-{tool}.zip") for tool in ("ours", "Info-ZIP", "7-Zip", "Python")}
    map_backups = {tool: os.path.join(work, f"map-{tool}.zip") for tool in backups}
    operations = []  # (label, {tool: (command, cwd)}, files to remove before each run)
    operations.append(("backup", {t: pack_commands(bench, os.path.join(work, "tree"), backups[t], False)[t]
                                  for t in backups}, backups))
    operations.append(("backup Map1.zip", {t: pack_commands(bench, os.path.join(work, "Map1.zip"), map_backups[t], True)[t]
                                           for t in backups}, map_backups))
    # Every tool restores the same archives, ours, over the files it restored in the round before.
    operations.append(("restore", {t: unpack_commands(bench, backups["ours"], os.path.join(work, "restore-" + t))[t]
                                   for t in backups}, {}))
    operations.append(("restore Map1.zip backup",
                       {t: unpack_commands(bench, map_backups["ours"], os.path.join(work, "game-" + t))[t]
                        for t in backups}, {}))
    operations.append(("install", {t: unpack_commands(bench, os.path.join(work, "pack.zip"),
                                                      os.path.join(work, "game-" + t))[t] for t in backups}, {}))
    results = {(label, tool): [] for label, commands, _ in operations for tool in commands}
    for round_number in range(rounds):
        for label, commands, outputs in operations:
            for tool, (command, cwd) in commands.items():
                if tool in outputs and os.path.exists(outputs[tool]):
                    os.remove(outputs[tool])
                subprocess.run(["sync"])
                results[(label, tool)].append(timed(command, cwd, log))
        print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

    tools = list(backups)
    print(f"{'operation':<26}" + "".join(f"{tool:>16}" for tool in tools) + f"{'ratio':>8}{'target':>8}")
    for label, commands, _ in operations:
        medians = {tool: statistics.median(s for s, _ in results[(label, tool)]) for tool in tools}
        peaks = {tool: max(kb for _, kb in results[(label, tool)]) for tool in tools}
        best = min(medians[tool] for tool in tools if tool != "ours")
        ratio = medians["ours"] / max(best, 0.01)
        target = TARGETS.get(label)
        cells = "".join(f"{medians[t]:>7.2f}s {peaks[t] // 1024:>4}MiB" for t in tools)
        verdict = "" if target is None else f"{'<=' if ratio <= target else '> '}{target:.2f}"
        print(f"{label:<26}{cells}{ratio:>7.2f}x {verdict:>8}")
    sizes = "  ".join(f"{t} {os.path.getsize(backups[t]) / 1e6:.1f} MB" for t in tools)
    print(f"backup sizes: {sizes}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
