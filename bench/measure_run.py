#!/usr/bin/env python3
"""Runs commands side by side and reports wall time and peak memory, and
for a command that prints "timing: <stage>: <seconds> s" lines on standard
error (bumpweld with BUMPWELD_TIMINGS=1), the median time of each stage.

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
    errors = process.stderr.read().decode()
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed with {process.returncode}: {errors}")
    return wall, peak / 1024.0, stage_times(errors)


def stage_times(text):
    """The "timing: <stage>: <seconds> s" lines a run printed, summed by stage, in order."""
    stages = {}
    for line in text.splitlines():
        if line.startswith("timing: ") and line.endswith(" s"):
            stage, _, seconds = line[len("timing: "):-2].rpartition(": ")
            stages[stage] = stages.get(stage, 0.0) + float(seconds)
    return stages


def print_stage_table(name, runs):
    """The median of each stage over the runs, as a Markdown table."""
    stages = [stage for stage in runs[0]]
    if not stages:
        return
    medians = {stage: sorted(run.get(stage, 0.0) for run in runs)[len(runs) // 2] for stage in stages}
    print(f"\n{name}: median time of each stage over {len(runs)} runs\n")
    # A child's stages ("compressor: ...", both runs together) lie within
    # the parent's and are not counted again in the sum.
    print("| stage | seconds |\n|---|---|")
    for stage in stages:
        print(f"| {stage} | {medians[stage]:.3f} |")
    own = sum(seconds for stage, seconds in medians.items() if ": " not in stage)
    print(f"| sum of the tool's own stages | {own:.3f} |")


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
    stages = {name: [] for name, _ in commands}
    for run in range(options.runs):
        for name, command in commands:
            wall, peak, times = measure(command, options.workdir)
            results[name].append((wall, peak))
            stages[name].append(times)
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
    for name, runs in stages.items():
        print_stage_table(name, runs)


if __name__ == "__main__":
    main()
