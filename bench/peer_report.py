#!/usr/bin/env python3
"""Turns the measurements of bench/compare-peers.sh into its Markdown report.

The input has one row per run: set, tool, document, seconds (empty for a run made only to read the
memory), status (ok or fail), peak_kb (GNU time's maximum resident size, where measured). A
document's time is the median of its timed runs; a tool's total is the sum of its documents' times.
A ratio between two tools is taken over the documents both ran.

Usage: peer_report.py --date D --cores N --cpu C --memory M --quillet Q --pandoc P --mammoth M
                      --floor F --repeats R --corpus-dir DIR [--jobs-note TEXT] RESULTS.tsv
"""

import argparse
import csv
import os
import statistics
import zipfile
from collections import defaultdict

MB = 1 << 20
TOOLS = ("quillet", "floor", "pandoc", "mammoth")
NAMES = {"quillet": "Quillet", "floor": "extraction floor (unzip)", "pandoc": "pandoc", "mammoth": "mammoth"}


class Doc:
    def __init__(self):
        self.times = []
        self.ok = True
        self.peak_kb = None

    @property
    def seconds(self):
        return statistics.median(self.times) if self.times else None


def load(path):
    """{(set, tool): {document: Doc}} in the order the rows came."""
    data = defaultdict(dict)
    with open(path, newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            doc = data[(row["set"], row["tool"])].setdefault(row["document"], Doc())
            if row["seconds"]:
                doc.times.append(float(row["seconds"]))
            if row["status"] != "ok":
                doc.ok = False
            if row["peak_kb"]:
                doc.peak_kb = max(doc.peak_kb or 0, int(row["peak_kb"]))
    return data


def xml_bytes(path):
    try:
        with zipfile.ZipFile(path) as package:
            return package.getinfo("word/document.xml").file_size
    except (OSError, KeyError, zipfile.BadZipFile):
        return None


def fmt_time(seconds):
    if seconds is None:
        return "–"
    if seconds < 1:
        return "%.1f ms" % (seconds * 1000)
    return "%.2f s" % seconds


def fmt_ratio(value):
    if value is None:
        return "–"
    return ("%.2f×" if value < 10 else "%.1f×" if value < 100 else "%.0f×") % value


def fmt_mb(kb):
    return "–" if kb is None else "%.0f MB" % (kb / 1024)


def total(docs, names):
    times = [docs[n].seconds for n in names if n in docs and docs[n].seconds is not None]
    return sum(times) if len(times) == len(names) and names else None


def ratio(data, set_name, tool, over):
    """TOOL's total over OVER's total on the documents both ran."""
    a, b = data.get((set_name, tool), {}), data.get((set_name, over), {})
    common = [n for n in a if n in b]
    ta, tb = total(a, common), total(b, common)
    return ta / tb if ta is not None and tb else None


def tool_table(data, set_name, lines):
    lines.append("| tool | documents | successes | median per document | total | peak memory | total ÷ Quillet's |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    for tool in TOOLS:
        docs = data.get((set_name, tool))
        if not docs:
            continue
        times = [d.seconds for d in docs.values() if d.seconds is not None]
        peaks = [d.peak_kb for d in docs.values() if d.peak_kb is not None]
        lines.append("| %s | %d | %d | %s | %s | %s | %s |" % (
            NAMES[tool], len(docs), sum(d.ok for d in docs.values()),
            fmt_time(statistics.median(times) if times else None), fmt_time(sum(times) if times else None),
            fmt_mb(max(peaks) if peaks else None), fmt_ratio(ratio(data, set_name, tool, "quillet"))))


def main():
    parser = argparse.ArgumentParser()
    for option in ("date", "cores", "cpu", "memory", "quillet", "pandoc", "mammoth", "floor", "repeats",
                   "corpus-dir"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--jobs-note", default="")
    parser.add_argument("results")
    args = parser.parse_args()
    data = load(args.results)
    lines = []
    out = lines.append

    out("## Run")
    out("")
    out("- Date: %s" % args.date)
    out("- Machine: %s cores (`nproc`), %s, %s of memory" % (args.cores, args.cpu or "unknown CPU", args.memory))
    out("- Tools: %s; %s; %s; %s" % (args.quillet, args.pandoc, args.mammoth, args.floor))
    out("- Peak memory: the maximum resident size that GNU time reports (1 MB = 2^20 bytes, as for document.xml)")
    out("- Quillet and the floor: median of %s run(s) per document, memory from one more run; the peers: one "
        "run per document. Times are wall-clock times of whole processes." % args.repeats)
    out("")

    targets = []

    corpus = data.get(("corpus", "quillet"))
    if corpus:
        out("## Real corpus, one process per document")
        out("")
        out("%d documents from `%s`." % (len(corpus), os.path.normpath(args.corpus_dir)))
        out("")
        tool_table(data, "corpus", lines)
        out("")
        targets.append(("Corpus: Quillet's total ÷ the floor's", ratio(data, "corpus", "quillet", "floor"), "≤ 2",
                        lambda v: v <= 2))
        targets.append(("Corpus: mammoth's total ÷ Quillet's", ratio(data, "corpus", "mammoth", "quillet"), "≥ 25",
                        lambda v: v >= 25))
        targets.append(("Corpus: pandoc's total ÷ Quillet's", ratio(data, "corpus", "pandoc", "quillet"), "≥ 20",
                        lambda v: v >= 20))

    scale = data.get(("scale", "quillet"), {})
    inprocess = data.get(("inprocess", "mammoth"), {})
    if scale:
        out("## Scale documents, one process per document")
        out("")
        out("Made by `bench/make-scale-docs.sh`. A ratio is taken over the documents both tools ran.")
        out("")
        tool_table(data, "scale", lines)
        out("")
        out("| document | document.xml | Quillet | floor | pandoc | mammoth | Quillet ÷ floor | pandoc ÷ Quillet "
            "| mammoth ÷ Quillet | Quillet's peak memory | 5 × document.xml + 30 MB |")
        out("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        by_size = {}
        for name, doc in scale.items():
            size = xml_bytes(name)
            by_size[os.path.basename(name)] = (name, size)
            row = [os.path.basename(name), "%.2f MB" % (size / MB) if size else "?"]
            q = doc.seconds if doc.ok else None
            for tool in TOOLS:
                other = data.get(("scale", tool), {}).get(name)
                shown = fmt_time(other.seconds) if other else "not run"
                row.append(shown if other is None or other.ok else shown + " (failed)")
            for tool, inverse in (("floor", True), ("pandoc", False), ("mammoth", False)):
                other = data.get(("scale", tool), {}).get(name)
                value = None
                if other and other.ok and q and other.seconds:
                    value = q / other.seconds if inverse else other.seconds / q
                row.append(fmt_ratio(value))
            limit = (5 * size + 30 * MB) / 1024 if size else None
            row += [fmt_mb(doc.peak_kb), fmt_mb(limit)]
            out("| " + " | ".join(row) + " |")
            if doc.peak_kb is not None and limit:
                targets.append(("Quillet's peak memory on %s ÷ (5 × document.xml + 30 MB)" % os.path.basename(name),
                                doc.peak_kb / limit, "≤ 1", lambda v: v <= 1))
        out("")

        big = next((v for k, v in by_size.items() if k == "scale-16mb.docx"), None)
        if big:
            name = big[0]
            q = scale[name].seconds
            m = inprocess.get(name)
            if m:
                out("mammoth converting `scale-16mb.docx` inside a running Node process (warmed up on "
                    "`scale-1mb.docx`, median of %s): %s%s, peak memory %s; %s Quillet's time." % (
                        args.repeats, fmt_time(m.seconds), "" if m.ok else " (failed)",
                        fmt_mb(m.peak_kb), fmt_ratio(m.seconds / q if m.ok and q else None)))
                out("")
                targets.append(("16 MB: mammoth in a running process ÷ Quillet", m.seconds / q if m.ok and q else None,
                                "≥ 30", lambda v: v >= 30))
            for tool, goal, test in (("pandoc", "≥ 100", lambda v: v >= 100),):
                other = data.get(("scale", tool), {}).get(name)
                targets.append(("16 MB: %s ÷ Quillet" % tool,
                                other.seconds / q if other and other.ok and q else None, goal, test))
            floor = data.get(("scale", "floor"), {}).get(name)
            targets.append(("16 MB: Quillet ÷ the floor", q / floor.seconds if floor and q else None, "≤ 3",
                            lambda v: v <= 3))
        one, sixty_four = by_size.get("scale-1mb.docx"), by_size.get("scale-64mb.docx")
        if one and sixty_four:
            t1, t64 = scale[one[0]].seconds, scale[sixty_four[0]].seconds
            targets.append(("Linear cost: Quillet's time(64 MB) ÷ time(1 MB) (document.xml %.1f× larger)" % (
                sixty_four[1] / one[1]), t64 / t1 if t1 else None, "≤ 70", lambda v: v <= 70))

    jobs = {j: data.get(("batch50", "quillet -j %d" % j), {}) for j in (1, 2)}
    if jobs[1] and jobs[2]:
        run1, run2 = next(iter(jobs[1].values())), next(iter(jobs[2].values()))
        out("## quillet-cli -j 1 and -j 2 on a folder of 50 documents")
        out("")
        out("-j 1: %s; -j 2: %s%s." % (fmt_time(run1.seconds), fmt_time(run2.seconds),
                                        "" if run1.ok and run2.ok else " (a run failed)"))
        out("")
        if args.jobs_note:
            out(args.jobs_note)
            out("")
        targets.append(("50 documents: time with -j 2 ÷ time with -j 1", run2.seconds / run1.seconds, "≤ 0.55",
                        lambda v: v <= 0.55))
    elif args.jobs_note:
        out("## quillet-cli -j 1 and -j 2 on a folder of 50 documents")
        out("")
        out(args.jobs_note)
        out("")

    if targets:
        out("## Targets")
        out("")
        out("| target | measured | goal | met |")
        out("|---|---:|---:|:---:|")
        for what, value, goal, test in targets:
            shown = "–" if value is None else ("%.2f" % value if value < 10 else "%.1f" % value)
            out("| %s | %s | %s | %s |" % (what, shown, goal, "–" if value is None else "yes" if test(value) else "**no**"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
