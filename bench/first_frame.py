#!/usr/bin/env python3
"""When a window's first frame shows: runs PROGRAM ARGS... under the Xvfb
server whose screen is FRAMEBUFFER (its -fbdir file, XWD, 32 bits a pixel,
black root) and prints the milliseconds from the start to the first pixel of
the middle row of the screen that is not black, then the milliseconds to the
program's exit, then the milliseconds to the last change of that row while
the program ran (the screen it settled on: the level select, for a run long
enough to reach it and end there)."""
import mmap, struct, subprocess, sys, time

def main():
    framebuffer, program = sys.argv[1], sys.argv[2:]
    with open(framebuffer, 'rb') as f:
        fb = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    header = struct.unpack('>25I', fb[:100])
    size, height, line, colours = header[0], header[5], header[12], header[19]
    middle = size + colours * 12 + (height // 2) * line
    black = bytes(line)
    start = time.monotonic()
    child = subprocess.Popen(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = settled = None
    row = black
    while child.poll() is None:
        now = fb[middle:middle + line]
        if now != row and now != black:
            settled = time.monotonic()
            if shown is None:
                shown = settled
        row = now
        time.sleep(0.0005)  # looked at every half millisecond, leaving the cores to the program
    child.wait()
    end = time.monotonic()
    if shown is None and fb[middle:middle + line] != black:
        shown = settled = end
    ms = lambda t: f"{(t - start) * 1000:.0f}" if t else "none"
    print(f"{ms(shown)} {ms(end)} {ms(settled)}")

main()
