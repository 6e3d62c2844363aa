"""Prints the benchmark table from Google Benchmark JSON files and script result lines."""
import json
import pathlib
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0, "KiB": 1.0, "x": 1.0}


def load_results(folder):
    figures = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        data = json.loads(path.read_text())
        for bench in data.get("benchmarks", []):
            if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
                continue
            name = bench.get("run_name", bench["name"])
            figures[name] = bench["real_time"] * UNITS[bench["time_unit"]]
    for path in sorted(pathlib.Path(folder).glob("*.tsv")):
        for line in path.read_text().splitlines():
            name, value, unit = line.split("\t")
            figures[name] = float(value) * UNITS[unit]
    return figures


def show(value, unit):
    scaled = value / UNITS[unit]
    return f"{scaled:.0f} {unit}" if scaled >= 100 else f"{scaled:.3g} {unit}"


def main():
    targets_file, folder = sys.argv[1], sys.argv[2]
    figures = load_results(folder)
    rows = [("figure", "measured", "target", "baseline", "ratio", "met")]
    all_met = True
    for line in pathlib.Path(targets_file).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, unit, limit, baseline, max_ratio = line.split("\t")
        if name not in figures:
            rows.append((name, "missing", "", "", "", "no"))
            all_met = False
            continue
        value = figures[name]
        met = True
        target = []
        if limit != "-":
            target.append(f"< {limit} {unit}")
            met &= value < float(limit) * UNITS[unit]
        base_text = ratio_text = ""
        if baseline != "-":
            base = figures.get(baseline)
            if max_ratio != "-":
                target.append(f"<= {max_ratio} x baseline")
            if base is None:
                met = False
                base_text = "missing"
            else:
                ratio = value / base
                base_text = f"{baseline}: {show(base, unit)}"
                ratio_text = f"{ratio:.2f}"
                if max_ratio != "-":
                    met &= ratio <= float(max_ratio)
        all_met &= met
        rows.append((name, show(value, unit), ", ".join(target), base_text, ratio_text, "yes" if met else "NO"))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
