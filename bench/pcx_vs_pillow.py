#!/usr/bin/python3
"""Times our PCX load and save against Pillow's on the same 1024 x 1024 file.

    bench/pcx_vs_pillow.py [BUILD]      (BUILD defaults to build/; needs
                                         build/bench/bench_pcx: ./test makes it)

The picture is the one bench/pcx.cpp makes (runs of several lengths, single
pixels, values of 0xC0 and up). Pillow writes it as a PCX file, and both
sides then work on that one file and its picture.

How it is measured: both sides time each call on its own by the wall clock
(ours: BM_PcxCallTimes in build/bench/bench_pcx, steady_clock around each
call; Pillow's: time.perf_counter around each call, in this process), CALLS
calls of each kind in a round, ROUNDS rounds, the two sides taking turns (and
taking turns at going first), so that a busy moment of the machine falls on
both. Each figure is the best call over all rounds (and, for a feel of the
noise, the median of the rounds' medians); each ratio is ours / Pillow's.

- decode: our pcx_load (open, read, decode, palette) against Pillow's
  Image.open and load (the header parsed, the pixels decoded), from the file
  in the page cache;
- encode: our pcx_encode (the whole file made in memory) against Pillow's
  save into memory (io.BytesIO): the computation of a save on both sides,
  neither writing a file;
- write: the same with the file written (ours: pcx_encode, then fopen,
  fwrite, fclose; Pillow's: its save to a file name), neither flushing it
  to disk;
- save: our whole safe save (a new file, written, flushed to disk with
  fsync, renamed over the old one) against Pillow's save to a file with a
  flush and an fsync.
"""
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed (Debian: apt-get install python3-pil); nothing timed.")
    sys.exit(0)

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
BENCH = os.path.join(BUILD, "bench", "bench_pcx")
SIDE = 1024
ROUNDS = 12
CALLS = 30  # as BM_PcxCallTimes's Iterations
KINDS = {"0": "load", "1": "encode", "2": "save", "3": "file"}


def picture():
    pixels = bytes(((i // 5) * 3 if (i // 5) % 7 else i) % 256 for i in range(SIDE * SIDE))
    im = Image.frombytes("P", (SIDE, SIDE), pixels)
    im.putpalette([(i % 64) * 4 for i in range(768)])
    return im


def call_times(action):
    """CALLS calls, each timed on its own: (best, median) in milliseconds."""
    ms = []
    for _ in range(CALLS):
        start = time.perf_counter()
        action()
        ms.append(1000 * (time.perf_counter() - start))
    return min(ms), statistics.median(ms)


def ours_round(source):
    """One run of BM_PcxCallTimes: {kind: (best, median)}."""
    env = dict(os.environ, V3_BENCH_PCX=source)
    out = subprocess.run(
        [BENCH, "--benchmark_filter=BM_PcxCallTimes", "--benchmark_format=json"],
        env=env, check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        kind = KINDS[b["name"].split("kind:")[1].split("/")[0]]
        times[kind] = (b["best_ms"], b["median_ms"])
    return times


def summary(rounds):
    """The best over the rounds and the median of their medians, per kind."""
    kinds = rounds[0].keys()
    return {k: (min(r[k][0] for r in rounds), statistics.median(r[k][1] for r in rounds))
            for k in kinds}


def main():
    if not os.access(BENCH, os.X_OK):
        print(f"no {BENCH}: build the benchmarks first (./test or tools/build.sh --tests)")
        return 1
    with tempfile.TemporaryDirectory(dir="/tmp") as work:
        source = os.path.join(work, "picture.pcx")
        again = os.path.join(work, "again.pcx")
        picture().save(source)
        loaded = Image.open(source)
        loaded.load()

        def pillow_load():
            with Image.open(source) as im:
                im.load()

        def pillow_save_memory():
            loaded.save(io.BytesIO(), format="PCX")

        def pillow_save_file():
            loaded.save(again, format="PCX")

        def pillow_save_sync():
            with open(again, "wb") as f:
                loaded.save(f, format="PCX")
                f.flush()
                os.fsync(f.fileno())

        def pillow_round():
            return {
                "load": call_times(pillow_load),
                "encode": call_times(pillow_save_memory),
                "file": call_times(pillow_save_file),
                "save": call_times(pillow_save_sync),
            }

        ours_rounds, pillow_rounds = [], []
        for r in range(ROUNDS):
            if r % 2 == 0:
                ours_rounds.append(ours_round(source))
                pillow_rounds.append(pillow_round())
            else:
                pillow_rounds.append(pillow_round())
                ours_rounds.append(ours_round(source))
    ours, pil = summary(ours_rounds), summary(pillow_rounds)

    print(f"PCX {SIDE} x {SIDE}, same file; ms, best call of {ROUNDS} x {CALLS} "
          f"(median of the rounds' medians in brackets); ratio ours / Pillow's:")

    def line(label, kind, pil_kind, pil_label, extra=""):
        o, p = ours[kind], pil[pil_kind]
        print(f"  {label}: ours {o[0]:6.2f} ({o[1]:6.2f})  {pil_label} {p[0]:6.2f} ({p[1]:6.2f})"
              f"  ratio {o[0] / p[0]:.2f} ({o[1] / p[1]:.2f}){extra}")

    line("decode", "load", "load", "Pillow load        ")
    line("encode", "encode", "encode", "Pillow save, memory")
    line("write ", "file", "file", "Pillow save to file")
    line("save  ", "save", "save", "Pillow save+fsync  ", "  (both with fsync)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
