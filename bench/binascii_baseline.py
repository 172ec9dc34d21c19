"""Throughput of Python's binascii on the benchmark's data files, for comparison.

Usage: binascii_baseline.py BINARY_FILE TEXT_FILE
Prints one line per operation: name and MB/s (10^6 bytes of input per second).
"""
import binascii
import sys
import time


def rate(label, size, func, repeat=3):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        func()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"python binascii {label:<44} {size / best / 1e6:10.1f} MB/s")


def main():
    binary = open(sys.argv[1], "rb").read()
    text = open(sys.argv[2], "rb").read()

    def encode_lines():
        return b"".join(binascii.b2a_base64(binary[i:i + 57]) for i in range(0, len(binary), 57))

    lines = encode_lines().splitlines()
    joined = b"\n".join(lines)
    qp = binascii.b2a_qp(text)

    rate("base64 encode, 76-column lines", len(binary), encode_lines)
    rate("base64 encode, one buffer (no lines)", len(binary), lambda: binascii.b2a_base64(binary))
    rate("base64 decode, line by line", len(binary), lambda: [binascii.a2b_base64(l) for l in lines])
    rate("base64 decode, one buffer", len(binary), lambda: binascii.a2b_base64(joined))
    rate("quoted-printable encode", len(text), lambda: binascii.b2a_qp(text))
    rate("quoted-printable decode", len(text), lambda: binascii.a2b_qp(qp))
    qp_lines = qp.splitlines(keepends=True)
    rate("quoted-printable decode, line by line", len(text), lambda: [binascii.a2b_qp(l) for l in qp_lines])


main()
