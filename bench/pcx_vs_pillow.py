#!/usr/bin/python3
"""Times our PCX load and save against Pillow's on the same 1024 x 1024 file.

    bench/pcx_vs_pillow.py [BUILD]      (BUILD defaults to build/; needs
                                         build/bench/bench_pcx: ./test makes it)

The picture is the one bench/pcx.cpp makes (runs of several lengths, single
pixels, values of 0xC0 and up). Pillow writes it as a PCX file; Pillow then
loads that file and saves the picture again, in this process, and
build/bench/bench_pcx loads the same file and saves its picture. Our encode
(the file made in memory, the computation of the save) is set against
Pillow's save; our whole safe save ends with a flush to disk (fsync), so it
is set against Pillow's save with one. Prints each time and the ratio
ours / Pillow's.
"""
import json
import os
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
RUNS = 200


def picture():
    pixels = bytes(((i // 5) * 3 if (i // 5) % 7 else i) % 256 for i in range(SIDE * SIDE))
    im = Image.frombytes("P", (SIDE, SIDE), pixels)
    im.putpalette([(i % 64) * 4 for i in range(768)])
    return im


def best_ms(action, runs=RUNS):
    """The mean of the fastest half of the runs, in milliseconds."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    times.sort()
    fast = times[: max(1, runs // 2)]
    return 1000 * sum(fast) / len(fast)


def main():
    if not os.access(BENCH, os.X_OK):
        print(f"no {BENCH}: build the benchmarks first (./test or tools/build.sh --tests)")
        return 1
    with tempfile.TemporaryDirectory(dir="/tmp") as work:
        source = os.path.join(work, "picture.pcx")
        again = os.path.join(work, "again.pcx")
        picture().save(source)

        def pillow_load():
            with Image.open(source) as im:
                im.load()

        loaded = Image.open(source)
        loaded.load()

        def pillow_save():
            loaded.save(again, format="PCX")

        def pillow_save_sync():
            with open(again, "wb") as f:
                loaded.save(f, format="PCX")
                f.flush()
                os.fsync(f.fileno())

        pil = {
            "load": best_ms(pillow_load),
            "save": best_ms(pillow_save),
            "save+fsync": best_ms(pillow_save_sync),
        }

        env = dict(os.environ, V3_BENCH_PCX=source)
        out = subprocess.run(
            [BENCH, "--benchmark_format=json", "--benchmark_min_time=1"],
            env=env, check=True, capture_output=True, text=True).stdout
        ours = {}
        for b in json.loads(out)["benchmarks"]:
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
            kind = "load" if "Load" in b["name"] else "encode" if "Encode" in b["name"] else "save"
            ours[kind] = b["real_time"] * scale

    print(f"PCX {SIDE} x {SIDE}, same file, in-process times (ms):")
    print(f"  decode: ours {ours['load']:7.2f}  Pillow {pil['load']:7.2f}"
          f"  ratio {ours['load'] / pil['load']:.2f}")
    print(f"  encode: ours {ours['encode']:7.2f}  Pillow {pil['save']:7.2f}"
          f"  ratio {ours['encode'] / pil['save']:.2f}")
    print(f"  save:   ours {ours['save']:7.2f}  Pillow+fsync {pil['save+fsync']:7.2f}"
          f"  ratio {ours['save'] / pil['save+fsync']:.2f}  (both with fsync)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
