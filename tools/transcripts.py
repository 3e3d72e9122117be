#!/usr/bin/env python3
"""Runs the engine on every command script of tools/transcripts/ and writes
its output, masked where it depends on the clock, to one file per script.

    tools/transcripts.py ENGINE OUTDIR
    diff -r OUTDIR_BEFORE OUTDIR_AFTER

A script is fed one line at a time: after a "go" that has a limit the next
line waits for the "bestmove" ("Nodes searched" after "go perft"), after
"isready" for "readyok", as an interface would. Times, node rates and hashfull are masked everywhere; in
scripts whose name starts with "timed" the info lines are dropped and the
answers read "bestmove M", since a clock decides how far those searches go.
Each output ends with the process's exit status.
"""
import pathlib
import re
import subprocess
import sys
import threading
import queue

HERE = pathlib.Path(__file__).resolve().parent / "transcripts"
MASKS = [(re.compile(r"\btime \d+"), "time T"), (re.compile(r"\bnps \d+"), "nps N"),
         (re.compile(r"\bhashfull \d+"), "hashfull H")]


def run(engine, script):
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, bufsize=1)
    lines = queue.Queue()

    def reader():
        for line in proc.stdout:
            lines.put(line.rstrip("\n"))
        lines.put(None)

    threading.Thread(target=reader, daemon=True).start()
    out = []
    ended = False

    def wait_for(prefix):
        nonlocal ended
        while not ended:
            line = lines.get(timeout=120)
            if line is None:
                ended = True
                return False
            out.append(line)
            if line.startswith(prefix):
                return True
        return False

    for command in script.read_text().splitlines():
        try:
            proc.stdin.write(command + "\n")
            proc.stdin.flush()
        except BrokenPipeError:
            break
        words = command.split()
        if words[:1] == ["go"] and "perft" in words[1:-1]:
            if not wait_for("Nodes searched"):
                break
        elif words[:1] == ["go"] and not ({"infinite", "ponder"} & set(words)):
            if not wait_for("bestmove"):
                break
        elif words[:1] == ["isready"]:
            if not wait_for("readyok"):
                break
        elif words[:1] == ["ponderhit"] or words[:1] == ["stop"]:
            if not wait_for("bestmove"):
                break
    try:
        proc.stdin.close()
    except BrokenPipeError:
        pass
    while not ended:
        line = lines.get(timeout=120)
        if line is None:
            break
        out.append(line)
    status = proc.wait(timeout=120)
    timed = script.name.startswith("timed")
    result = []
    for line in out:
        for pattern, mask in MASKS:
            line = pattern.sub(mask, line)
        if timed:
            if line.startswith("info"):
                continue
            # Whether a ponder move follows depends on how far the clock let
            # the search go: only the answer itself is kept.
            line = re.sub(r"^bestmove \S+( ponder \S+)?$", "bestmove M", line)
        result.append(line)
    result.append(f"exit status {status}")
    return "\n".join(result) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    engine, outdir = sys.argv[1], pathlib.Path(sys.argv[2])
    outdir.mkdir(parents=True, exist_ok=True)
    for script in sorted(HERE.glob("*.in")):
        (outdir / (script.stem + ".out")).write_text(run(engine, script))


if __name__ == "__main__":
    main()
