"""The soak's gangs and stations: kup-flash updating several kup-sims at once (a gang), or
device after device on each (a station), with faults on some ports or runs and cancels, and
for each:

- every report line valid against resources/report-line.schema.json (the full validator);
- a line per port (a gang) or per run (a station), each as the fault on it says: exit status,
  result, reason, message; never a success the device's side does not confirm (kup-sim's
  verdict for a gang's port, its own account of each run for a station's);
- the table at the end with a row per line, its result and records the line's;
- a station's summary line, and the summary after the table, counting what the lines say;
- the exit status the lines give (a gang: the first failure's; a station: 130, 1, 0);
- no kup-flash or kup-sim left running.
"""
import json
import os
import pathlib
import random
import re
import signal
import subprocess
import time

import jsonschema

FALSCH = "Hardware antwortet falsch !."
NICHT = "Hardware antwortet nicht !."
CANCELLED = 130
HANG = 90


def load_validator(root):
    schema = json.loads((root / "resources" / "report-line.schema.json").read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


class DeviceFault:
    """A device's fault and what kup-flash must make of it."""

    def __init__(self, rng, records, tick_ms, kinds):
        self.kind = rng.choice(kinds)
        self.args, self.code, self.reason, self.message = [], 0, None, ""
        if self.kind == "nak":
            self.args = ["--fault", "nak-at=%d" % rng.randint(1, records)]
            self.code, self.reason, self.message = 1, "wrong-answer", FALSCH
        elif self.kind == "wrong-id":
            byte = rng.choice([b for b in range(256) if b != 0x51])
            self.args = ["--fault", "wrong-id=%02X" % byte]
            self.code, self.reason, self.message = 1, "wrong-answer", FALSCH
        elif self.kind == "garbage":
            self.args = ["--fault", "garbage=%d" % rng.randint(8, 12)]
            self.code, self.reason, self.message = 1, "wrong-answer", FALSCH
        elif self.kind == "late":
            # A data record answered well after its time-out (5 ticks).
            k = rng.randint(6, records - 1)
            self.args = ["--fault", "delay-at=%d:%d" % (k, int(rng.uniform(2.0, 3.0) * 5 * tick_ms))]
            self.code, self.reason, self.message = 1, "no-answer", NICHT
        elif self.kind == "hangup":
            self.args = ["--fault", "hangup-at=%d" % rng.randint(1, records)]
            self.code, self.reason, self.message = 1, "io-error", NICHT

    def describe(self):
        return self.kind + ("(" + " ".join(self.args[1:]) + ")" if self.args else "")


def read_lines(path):
    try:
        return pathlib.Path(path).read_text().splitlines()
    except OSError:
        return []


def check_schema(validator, lines, problems):
    records = []
    for line in lines:
        try:
            record = json.loads(line)
        except ValueError:
            problems.append("a report line that is not JSON: %r" % line[:200])
            continue
        errors = sorted(validator.iter_errors(record), key=str)
        if errors:
            problems.append("a report line against the schema: %s: %r" % (errors[0].message, line[:300]))
        records.append(record)
    return records


def table_rows(out, runs):
    """The table's rows: (port, run, result, records) in its order; the lines after it apart."""
    rows, rest = [], []
    lines = out.splitlines()
    if not lines or not lines[0].startswith("port"):
        return None, lines
    for line in lines[1:]:
        if line.startswith("shift: ") or line.startswith("failures: ") or line.startswith("report lines"):
            rest.append(line)
            continue
        fields = line.split()
        if runs:
            port, run, _device, rest_fields = fields[0], int(fields[1]), fields[2], fields[3:]
        else:
            port, run, _device, rest_fields = fields[0], 0, fields[1], fields[2:]
        # The result may be several words; records and seconds follow it.
        for at in range(len(rest_fields) - 1):
            if rest_fields[at].isdigit() and re.fullmatch(r"[0-9]+\.[0-9]", rest_fields[at + 1]):
                rows.append((port, run, " ".join(rest_fields[:at]), int(rest_fields[at])))
                break
        else:
            rows.append((port, run, "?", -1))
    return rows, rest


def check_table(out, updates, runs, problems):
    rows, rest = table_rows(out, runs)
    if rows is None:
        problems.append("no table: %r" % out[-300:])
        return rest
    expected = [(r["port"], r.get("run", 0), r["result"], r["recordsAcknowledged"]) for r in updates]
    if sorted(rows) != sorted(expected):
        problems.append("the table %r is not the report's %r" % (rows, expected))
    return rest


def end(process, problems, what):
    try:
        return process.wait(timeout=HANG)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        problems.append("%s hung" % what)
        return None


def start_sims(tools, image, per_port):
    sims, paths = [], []
    for args in per_port:
        sim = subprocess.Popen([tools["sim"], "--power-delay", "50", "--expect-image", str(image)] + args,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        sims.append(sim)
        paths.append(sim.stdout.readline().strip())
    return sims, paths


def stop_sims(sims, problems):
    errs = []
    for sim in sims:
        if sim.poll() is None:
            sim.send_signal(signal.SIGTERM)
        try:
            _, err = sim.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            sim.kill()
            _, err = sim.communicate()
            problems.append("kup-sim did not end")
        errs.append(err or "")
    return errs


def check_line(record, port, fault, problems, cancelled_ok):
    """One update's line against the fault on its device."""
    status, reason = record["exitStatus"], record["reason"]
    if cancelled_ok and status == CANCELLED:
        if reason != "cancelled":
            problems.append("%s: cancelled with reason %r" % (port, reason))
        return
    if status != fault.code:
        problems.append("%s: status %d, expected %d (%s): %r" % (port, status, fault.code, fault.describe(),
                                                              record["message"]))
        return
    allowed = {fault.reason}
    if fault.kind == "hangup":
        allowed = {"io-error", "no-answer"}  # where the line goes before or after a write
    if reason not in allowed:
        problems.append("%s: reason %r, expected %s (%s)" % (port, reason, sorted(map(str, allowed)),
                                                             fault.describe()))
    if fault.message and record["message"] != fault.message:
        problems.append("%s: message %r, expected %r" % (port, record["message"], fault.message))
    if fault.code == 0 and (record["message"] or record["systemError"] is not None):
        problems.append("%s: an update with a message or a system error: %r" % (port, record))


def run_gang(rng, tools, image, figures, scratch, validator, tick_ms):
    """A gang of 2 to 4 ports, each with a fault drawn (or none), sometimes cancelled."""
    problems = []
    ports = rng.randint(2, 4)
    records = 1 + bin(figures["mask"]).count("1") + figures["blocks"] + 1
    faults = [DeviceFault(rng, records, tick_ms, ["none", "none", "nak", "wrong-id", "garbage", "late", "hangup"])
              for _ in range(ports)]
    cancel = rng.uniform(0.05, 0.4) if rng.random() < 0.2 else None
    report = scratch / "gang.jsonl"
    sims, paths = start_sims(tools, image, [f.args for f in faults])
    env = dict(os.environ)
    args = [tools["flash"], "--quiet", "--tick-ms", str(tick_ms), "--report", str(report)]
    for i, path in enumerate(paths):
        env["KUP_COM%d" % (i + 1)] = path
        args += ["--port", "COM%d" % (i + 1)]
    gang = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if cancel is not None:
        time.sleep(cancel)
        if gang.poll() is None:
            gang.send_signal(signal.SIGINT)
    try:
        out, err = gang.communicate(timeout=HANG)
    except subprocess.TimeoutExpired:
        gang.kill()
        out, err = gang.communicate()
        problems.append("the gang hung")
    code = gang.returncode
    sim_errs = stop_sims(sims, problems)
    if code == -signal.SIGINT and not out and not read_lines(report):
        # The cancel came before kup-flash could take it: nothing started, nothing to check.
        report.unlink(missing_ok=True)
        return problems, ports, "gang of %d: cancelled before it started" % ports
    records_ = check_schema(validator, read_lines(report), problems)
    by_port = {r["port"]: r for r in records_ if r.get("schema", "").startswith("kup-flash/update/")}
    if len(records_) != ports or sorted(by_port) != ["COM%d" % (i + 1) for i in range(ports)]:
        problems.append("%d report lines for %d ports: %r" % (len(records_), ports, sorted(by_port)))
    statuses = []
    for i, fault in enumerate(faults):
        port = "COM%d" % (i + 1)
        record = by_port.get(port)
        if record is None:
            continue
        check_line(record, port, fault, problems, cancel is not None)
        statuses.append(record["exitStatus"])
        verdict_good = "verdict: good" in sim_errs[i]
        if record["exitStatus"] == 0 and not verdict_good:
            problems.append("%s: updated, but kup-sim's verdict is not good: %r" % (port, sim_errs[i][-300:]))
    check_table(out, list(by_port.values()), False, problems)
    first_failure = next((s for s in statuses if s != 0), 0)
    if code != first_failure:
        problems.append("exit status %s, the lines give %d" % (code, first_failure))
    if problems:
        problems.append("faults: %s; cancel: %s; kup-flash (%s): %r" % (
            ", ".join(f.describe() for f in faults), cancel, code, err[-600:]))
    report.unlink(missing_ok=True)
    describe = "gang of %d: %s%s" % (ports, ", ".join(f.describe() for f in faults),
                                     " (cancelled after %d ms)" % (cancel * 1000) if cancel else "")
    return problems, ports, describe


def sim_runs(err):
    """kup-sim's account of each run: run number -> whether it took the whole image."""
    runs = {}
    for match in re.finditer(r"run (\d+): \d+ records accepted \(.*?\); .*?; NAKs: (\d+); (end record received|"
                             r"no end record)", err):
        runs[int(match.group(1))] = match.group(3) == "end record received" and match.group(2) == "0"
    return runs


def await_lines(report, count, station, bound=HANG):
    end_at = time.monotonic() + bound
    while time.monotonic() < end_at and station.poll() is None:
        if len(read_lines(report)) >= count:
            return True
        time.sleep(0.05)
    return len(read_lines(report)) >= count


def run_station(rng, tools, image, figures, scratch, validator, tick_ms):
    """A station of 1 to 3 ports, 2 to 6 devices on each, faults on some of their runs; ended by
    a cancel once every device is done, or in the middle of the shift."""
    problems = []
    ports = rng.randint(1, 3)
    records = 1 + bin(figures["mask"]).count("1") + figures["blocks"] + 1
    plans = []
    for _ in range(ports):
        devices = rng.randint(2, 6)
        fault = DeviceFault(rng, records, tick_ms, ["none", "nak", "wrong-id", "garbage", "late"])
        faulty = rng.randint(1, devices) if fault.kind != "none" else None
        args = ["--runs", str(devices), "--next-device-ms", str(rng.choice([50, 100, 200]))]
        if faulty:
            args += fault.args + ["--faults-from", str(faulty), "--fault-runs", "1"]
        plans.append((devices, fault, faulty, args))
    midway = rng.random() < 0.25
    sig = rng.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
    report = scratch / "station.jsonl"
    sims, paths = start_sims(tools, image, [p[3] for p in plans])
    env = dict(os.environ)
    args = [tools["flash"], "--station", "--tick-ms", str(tick_ms), "--report", str(report),
            "--station-name", "soak"]
    for i, path in enumerate(paths):
        env["KUP_COM%d" % (i + 1)] = path
        args += ["--port", "COM%d" % (i + 1)]
    station = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    total = sum(p[0] for p in plans)
    # The report is opened once the station has started (its cancel taken): a signal before
    # then would end a program that cannot yet take it, which is no station's.
    end_at = time.monotonic() + HANG
    while not report.exists() and station.poll() is None and time.monotonic() < end_at:
        time.sleep(0.005)
    if midway:
        await_lines(report, rng.randint(0, total - 1), station)
        time.sleep(rng.uniform(0.0, 0.3))
    elif not await_lines(report, total, station):
        problems.append("the station did not update its %d devices" % total)
    if station.poll() is None:
        station.send_signal(sig)
    try:
        out, _ = station.communicate(timeout=HANG)
    except subprocess.TimeoutExpired:
        station.kill()
        out, _ = station.communicate()
        problems.append("the station hung")
    code = station.returncode
    sim_errs = stop_sims(sims, problems)
    lines = check_schema(validator, read_lines(report), problems)
    updates = [r for r in lines if r.get("schema", "").startswith("kup-flash/update/")]
    summaries = [r for r in lines if r.get("schema", "").startswith("kup-flash/summary/")]
    for i, (devices, fault, faulty, _) in enumerate(plans):
        port = "COM%d" % (i + 1)
        mine = [r for r in updates if r["port"] == port]
        numbers = [r["run"] for r in mine]
        if numbers != list(range(1, len(mine) + 1)):
            problems.append("%s: runs numbered %r" % (port, numbers))
        if not midway and len(mine) != devices:
            problems.append("%s: %d lines for %d devices" % (port, len(mine), devices))
        if len(mine) > devices:
            problems.append("%s: %d lines for %d devices: a device updated twice?" % (port, len(mine), devices))
        device_side = sim_runs(sim_errs[i])
        for record in mine:
            run = record["run"]
            due = fault if run == faulty else DeviceFault(random.Random(0), records, tick_ms, ["none"])
            check_line(record, "%s run %d" % (port, run), due, problems, True)
            if record["exitStatus"] == 0 and not device_side.get(run, False):
                problems.append("%s run %d: updated, but kup-sim's run %d did not take the image: %r" % (
                    port, run, run, sim_errs[i][-400:]))
    rest = check_table(out, updates, True, problems)
    good = sum(1 for r in updates if r["exitStatus"] == 0)
    failed = len(updates) - good
    by_reason = {}
    for r in updates:
        if r["exitStatus"] != 0:
            by_reason[r["reason"]] = by_reason.get(r["reason"], 0) + 1
    if len(summaries) != 1 or lines[-1:] != summaries:
        problems.append("%d summary lines, not one at the end" % len(summaries))
    else:
        s = summaries[0]
        got = (s["devices"], s["good"], s["failed"], s["failuresByReason"], s["station"], s["linesNotWritten"])
        want = (len(updates), good, failed, by_reason, "soak", 0)
        if got != want:
            problems.append("the summary says %r, the lines %r" % (got, want))
    if not rest or not rest[0].startswith("shift: %d device" % len(updates)):
        problems.append("no shift summary after the table: %r" % rest)
    want_code = CANCELLED if any(r["exitStatus"] == CANCELLED for r in updates) else (1 if failed else 0)
    if code != want_code:
        problems.append("exit status %s, the lines give %d" % (code, want_code))
    if problems:
        problems.append("plans: %s; cancel %s%s; kup-flash (%s): %r" % (
            "; ".join("%d devices, %s on run %s" % (p[0], p[1].describe(), p[2]) for p in plans),
            signal.Signals(sig).name, " midway" if midway else "", code, out[-600:]))
    report.unlink(missing_ok=True)
    describe = "station of %d: %s%s" % (ports, "; ".join(
        "%d devices%s" % (p[0], ", %s on run %d" % (p[1].describe(), p[2]) if p[2] else "") for p in plans),
        " (cancelled midway)" if midway else "")
    return problems, len(updates), describe
