"""Writes the stand-in core's operator table (name and parameter counts by index) from the registry.
Usage: gen_core_table.py <registry/operators.tsv> <output .inc>"""
import sys
import os

sys.path.insert(0, os.path.dirname(__file__))
from registry import load_operators, main_guard, write_if_changed  # noqa: E402


def main():
    ops = load_operators(sys.argv[1])
    lines = ["// Generated from the operator registry; do not edit.",
             "// { name, iconic in, iconic out, control in, control out, StoreEnc mask, LoadEnc mask }"]
    for op in ops:
        se = sum(1 << k for k in op.store_enc)
        le = sum(1 << k for k in op.load_enc)
        lines.append(f'{{"{op.name}", {op.iconic_in}, {op.iconic_out}, {op.control_in}, {op.control_out}, '
                     f'{se}u, {le}u}},')
    write_if_changed(sys.argv[2], "\n".join(lines) + "\n")


if __name__ == "__main__":
    main_guard(main)
