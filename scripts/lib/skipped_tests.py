"""Says how many tests were skipped and why, from ctest's JUnit report (ctest's own summary hides it).

Usage: skipped_tests.py REPORT.xml
"""
import collections
import sys
import xml.etree.ElementTree as ET


def reason(case):
    # GoogleTest prints "file:line: Skipped" then the message given to GTEST_SKIP.
    lines = (case.findtext("system-out") or "").splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    # Our script tests print "[  SKIPPED ] what: why" and end with status 77.
    for line in reversed(lines):
        if line.startswith("[  SKIPPED ] ") and ": " in line:
            return line[len("[  SKIPPED ] "):].strip()
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    return message if message and not message.startswith("SKIP_") else "raison non indiquée"


def main(path):
    reasons = collections.Counter()
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None:
            reasons[reason(case)] += 1
    total = sum(reasons.values())
    if total == 0:
        print("Tests ignorés : aucun.")
        return
    print(f"Tests ignorés : {total}")
    for why, count in reasons.most_common():
        print(f"  {count} × {why}")


if __name__ == "__main__":
    main(sys.argv[1])
