#!/usr/bin/env python3
"""Runs commands side by side and reports wall time and peak memory.

Peak memory is the largest total resident size of the whole process tree at
any moment (the tool and the compressor it waits for count together), sampled
from /proc every few milliseconds. A child that still runs its parent's
program (between fork and exec) shares its parent's pages and is not counted
again.

usage: measure_run.py --runs N --workdir DIR --name A -- cmd... --name B -- cmd...
Runs alternate (A, B, A, B, ...) so that both see the same machine state.
"""
import argparse
import os
import subprocess
import sys
import time


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def executable(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def tree_rss_kb(pid):
    total, stack = 0, [(pid, None)]
    while stack:
        p, parent_exe = stack.pop()
        exe = executable(p)
        if parent_exe is not None and exe == parent_exe:
            continue
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            continue
        stack.extend((child, exe) for child in children_of(p))
    return total


def measure(command, workdir):
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_rss_kb(process.pid))
        time.sleep(0.003)
    wall = time.monotonic() - start
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed with {process.returncode}: {process.stderr.read().decode()}")
    return wall, peak / 1024.0


def main():
    args = sys.argv[1:]
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--workdir", default=".")
    split = [i for i, a in enumerate(args) if a == "--name"]
    options = parser.parse_args(args[: split[0]])
    commands = []
    for n, i in enumerate(split):
        end = split[n + 1] if n + 1 < len(split) else len(args)
        name, separator, *command = args[i + 1 : end]
        assert separator == "--", "expected: --name NAME -- command..."
        commands.append((name, command))

    results = {name: [] for name, _ in commands}
    for run in range(options.runs):
        for name, command in commands:
            wall, peak = measure(command, options.workdir)
            results[name].append((wall, peak))
            print(f"run {run + 1}: {name:12s} {wall:7.2f} s  {peak:8.1f} MB", flush=True)

    print()
    best = {}
    for name, runs in results.items():
        walls = sorted(w for w, _ in runs)
        peaks = [p for _, p in runs]
        best[name] = (walls[len(walls) // 2], max(peaks))
        print(f"{name:12s} median wall {best[name][0]:7.2f} s   peak memory {best[name][1]:8.1f} MB")
    if len(commands) == 2:
        (a, (wa, pa)), (b, (wb, pb)) = list(best.items())
        print(f"\n{a} / {b}: wall time ratio {wa / wb:.3f}, peak memory ratio {pa / pb:.3f}")


if __name__ == "__main__":
    main()
