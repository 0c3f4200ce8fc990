#!/usr/bin/env python3
"""The updater on the kernel's own serial drivers, inside the test machine (started by
tests/vm/cases/drivers, whose bench.py plays the devices on the host): the 8250 driver of
QEMU's 16550s (/dev/ttyS1, /dev/ttyS2) and ftdi_sio of its FTDI adapter (by its
/dev/serial/by-id name). /dev/ttyS3 is the control line to the bench. Prints a line per check
and ends with status 1 when one failed.
"""
import glob
import json
import os
import select
import signal
import subprocess
import sys
import time
import tty

BUILD = os.environ.get("KUP_VM_BUILD", "build/default")
FLASH = f"{BUILD}/tools/kup-flash/kup-flash"
DIALOG = f"{BUILD}/ui/qt/kup"
DRIVER_TESTS = f"{BUILD}/tests/vm/drivers/vm_driver_tests"
SERIAL = os.environ.get("KUP_VM_FTDI_SERIAL", "")
# The image kup-flash embeds, as the host's kup-sim finds it, and a short one for the gang and
# the station (tests/vm/cases/drivers makes it in the build folder).
IMAGE = "resources/firmware.bin"
SHORT_IMAGE = os.environ.get("KUP_VM_SHORT_IMAGE", "")
# The adapter is unplugged once its device has sent this many bytes: the power-up and
# identification bytes and about 140 answers, well inside the 1084 records.
UNPLUG_AFTER = 144
NO_ANSWER = "Hardware antwortet nicht !"
SUCCESS_LOG = "log: Update succesful !!"

failures = []


def check(ok, what, detail=""):
    print(f"{'ok  ' if ok else 'FAIL'} {what}" + (f": {detail}" if detail and not ok else ""), flush=True)
    if not ok:
        failures.append(what)
    return ok


class Control:
    """The control line to the host's bench: a request a line, an answer a line."""

    def __init__(self, path="/dev/ttyS3"):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.buffer = b""

    def Ask(self, *words, bound=60):
        os.write(self.fd, (" ".join(words) + "\n").encode())
        end = time.monotonic() + bound
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"the bench did not answer '{' '.join(words)}'")
            if select.select([self.fd], [], [], left)[0]:
                self.buffer += os.read(self.fd, 4096)
        line, self.buffer = self.buffer.split(b"\n", 1)
        answer = line.decode(errors="replace").strip()
        if not answer.startswith("ok"):
            raise RuntimeError(f"'{' '.join(words)}': {answer}")
        return answer[2:].strip()


control = None  # the Control of this run, made by main()


def Holders(device):
    """The processes that have device open."""
    real = os.path.realpath(device)
    found = set()
    for fds in glob.glob("/proc/[0-9]*/fd"):
        try:
            for fd in os.listdir(fds):
                if os.readlink(os.path.join(fds, fd)) == real:
                    found.add(int(fds.split("/")[2]))
        except OSError:
            pass
    return found


def WaitFor(condition, bound):
    end = time.monotonic() + bound
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


class Run:
    """A program that updates through ports: each port's device is powered as soon as the
    program has the port open, as an operator powers the device when asked to."""

    def __init__(self, command, ports, env=None, opened=None):
        self.ports = dict(ports)  # bench name -> device
        self.opened = opened  # called with a port's name once the program has it open, before its power
        self.out = open("/tmp/run.out", "w+")
        self.err = open("/tmp/run.err", "w+")
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err,
                                        env=dict(os.environ, **(env or {})))
        self.status = None

    def Serve(self, bound, until=None):
        """Powers the ports as they open until the program ends (or until() holds); the
        program's status, or None when it runs on."""
        end = time.monotonic() + bound
        while time.monotonic() < end:
            for name, device in list(self.ports.items()):
                if os.path.exists(device) and Holders(device):
                    if self.opened is not None:
                        self.opened(name)
                    control.Ask("power", name)
                    del self.ports[name]
            self.status = self.process.poll()
            if self.status is not None or (until is not None and until()):
                return self.status
            time.sleep(0.05)
        return None

    def Finish(self, bound):
        """Waits for the end; a program still running is killed and its status is 'hung'."""
        if self.Serve(bound) is None:
            self.process.kill()
            self.process.wait()
            self.status = "hung"
        self.seconds = time.monotonic() - self.started
        self.out.seek(0)
        self.err.seek(0)
        self.stdout, self.stderr = self.out.read(), self.err.read()
        return self


def Reports(path):
    """The report's update lines; a station's shift ends with its summary, a line of another kind."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = [json.loads(line) for line in f if line.strip()]
    return [l for l in lines if l.get("schema", "").startswith("kup-flash/update/")]


def Show(run, what):
    print(f"--- {what}: status {run.status} after {run.seconds:.1f} s", flush=True)
    for line in (run.stdout + run.stderr).splitlines()[-12:]:
        print(f"    {line}", flush=True)


def Adapter():
    """The adapter's by-id name, once udev has made it."""
    names = []
    WaitFor(lambda: names.extend(glob.glob(f"/dev/serial/by-id/*{SERIAL}*")) or names, 60)
    return names[0] if names else None


def UsbIdentity(device):
    tty_name = os.path.basename(os.path.realpath(device))
    usb = os.path.realpath(f"/sys/class/tty/{tty_name}/device/../..")

    def read(name):
        with open(os.path.join(usb, name)) as f:
            return f.read().strip()

    return {key: read(name) for key, name in [("vendorId", "idVendor"), ("productId", "idProduct"),
                                               ("manufacturer", "manufacturer"), ("product", "product"),
                                               ("serial", "serial")]}


def Unplugged(ftdi):
    """Waits until the adapter has gone (the unplug comes from the bench)."""
    return WaitFor(lambda: not os.path.exists(ftdi), 120)


def Replug():
    control.Ask("replug", "ftdi")
    ftdi = Adapter()
    check(ftdi is not None, "the adapter is back after its replug")
    return ftdi


def main():
    global control
    control = Control()
    ftdi = Adapter()
    if not check(ftdi is not None, f"udev names the adapter in /dev/serial/by-id (serial {SERIAL})"):
        return 1
    usb = UsbIdentity(ftdi)
    print(f"adapter: {ftdi} -> {os.path.realpath(ftdi)} {usb}", flush=True)

    # The component and the backend on the two drivers: line events in loopback, break, the
    # adapter's low latency.
    tests = subprocess.run([DRIVER_TESTS], env=dict(os.environ, KUP_VM_UART="/dev/ttyS1", KUP_VM_FTDI=ftdi),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    print(tests.stdout, flush=True)
    check(tests.returncode == 0, "the driver tests (vm_driver_tests) pass")

    # The port list names the adapter with its USB identity.
    listing = subprocess.run([FLASH, "--list-ports"], capture_output=True, text=True, timeout=60)
    line = [l for l in listing.stdout.splitlines() if os.path.realpath(ftdi) in l or ftdi in l]
    check(listing.returncode == 0 and line and usb["product"] in line[0],
          "--list-ports shows the adapter with its product name", listing.stdout)
    listed = subprocess.run([FLASH, "--list-ports", "--json"], capture_output=True, text=True, timeout=60)
    entries = [e for e in json.loads(listed.stdout or "[]") if os.path.realpath(e["device"]) == os.path.realpath(ftdi)]
    check(len(entries) == 1 and entries[0]["usb"] == usb, "--list-ports --json holds the adapter's USB identity",
          listed.stdout)

    # A whole update through each driver.
    for name, device in [("uart1", "/dev/ttyS1"), ("ftdi", ftdi)]:
        report = f"/tmp/{name}.jsonl"
        control.Ask("sim", name, "--expect-image", IMAGE)
        run = Run([FLASH, "--port", device, "--report", report], {name: device}).Finish(600)
        verdict = control.Ask("end", name)
        Show(run, f"update through {device}")
        check(run.status == 0, f"kup-flash updates through {device}", run.stderr[-2000:])
        check(verdict == "0", f"kup-sim's verdict on the update through {device} is good")
        lines = Reports(report)
        check(len(lines) == 1 and lines[0]["result"] == "updated", f"the report of {device} says updated")
        if name == "ftdi":
            check(len(lines) == 1 and lines[0]["usb"] == usb, "the report's usb holds the adapter's identity",
                  str(lines))
        else:
            check(len(lines) == 1 and lines[0]["usb"] is None, "the report of a UART has no usb")

    # The dialog, its COM 1 mapped to the adapter in ports.conf.
    mapped = subprocess.run([FLASH, "--map-port", "COM1", ftdi], capture_output=True, text=True, timeout=60)
    check(mapped.returncode == 0, "kup-flash --map-port COM1 names the adapter", mapped.stderr)
    shown = "/tmp/dialog.txt"
    control.Ask("sim", "ftdi", "--expect-image", IMAGE)
    run = Run([DIALOG], {"ftdi": ftdi},
              {"QT_QPA_PLATFORM": "offscreen", "KUP_DRIVE": f"click:BtnStart;wait-idle;report:{shown};click:BtnExit"})
    run.Finish(600)
    verdict = control.Ask("end", "ftdi")
    Show(run, "the dialog through COM 1")
    dialog = open(shown).read() if os.path.exists(shown) else ""
    check(run.status == 0, "the dialog ends normally", run.stderr[-2000:])
    check(SUCCESS_LOG in dialog and "box:" not in dialog, "the dialog logs the update's success", dialog)
    check(verdict == "0", "kup-sim's verdict on the dialog's update through COM 1 is good")
    subprocess.run([FLASH, "--unmap-port", "COM1"], capture_output=True, timeout=60)

    # The adapter unplugged in the middle of an update: a single port, a gang, a station.
    report = "/tmp/unplug-single.jsonl"
    control.Ask("sim", "ftdi", "--expect-image", IMAGE)
    control.Ask("unplug", "ftdi", str(UNPLUG_AFTER))
    run = Run([FLASH, "--port", ftdi, "--report", report], {"ftdi": ftdi})
    # The updater may well end before udev has taken the adapter's name away.
    run.Serve(600, until=lambda: not os.path.exists(ftdi))
    unpluggedAt = time.monotonic()
    run.Finish(120)
    gone = Unplugged(ftdi)
    verdict = control.Ask("end", "ftdi")
    Show(run, "a single update, the adapter unplugged")
    check(gone, "the adapter was unplugged while kup-flash ran")
    check(run.status == 1, "kup-flash ends with status 1 when the adapter goes", str(run.status))
    check(time.monotonic() - unpluggedAt < 30, "kup-flash ends within 30 s of the unplug")
    check(NO_ANSWER in run.stderr, f"kup-flash says \"{NO_ANSWER}\"", run.stderr[-2000:])
    lines = Reports(report)
    check(len(lines) == 1 and lines[0]["result"] == "device failed" and lines[0]["exitStatus"] == 1 and
          0 < lines[0]["recordsAcknowledged"] < 1000, "its report says device failed, mid-update", str(lines))
    check(verdict != "0", "kup-sim's verdict on the cut update is bad")
    ftdi = Replug()

    report = "/tmp/unplug-gang.jsonl"
    ports = {"uart1": "/dev/ttyS1", "uart2": "/dev/ttyS2", "ftdi": ftdi}
    for name in ports:
        control.Ask("sim", name, "--expect-image", SHORT_IMAGE)
    control.Ask("unplug", "ftdi", str(UNPLUG_AFTER))
    run = Run([FLASH, "--image", SHORT_IMAGE, "--report", report, *[a for d in ports.values() for a in ("--port", d)]],
              ports).Finish(900)
    verdicts = {name: control.Ask("end", name) for name in ports}
    Show(run, "a gang of three, the adapter unplugged")
    check(run.status == 1, "the gang ends with the adapter's status 1", str(run.status))
    results = {line["port"]: line["result"] for line in Reports(report)}
    check(results == {"/dev/ttyS1": "updated", "/dev/ttyS2": "updated", ftdi: "device failed"},
          "the gang's report: both UARTs updated, the adapter failed", str(results))
    check(verdicts["uart1"] == "0" and verdicts["uart2"] == "0" and verdicts["ftdi"] != "0",
          "kup-sim's verdicts: the UARTs' good, the adapter's bad", str(verdicts))
    check(NO_ANSWER in run.stderr, f"the gang says \"{NO_ANSWER}\" for the adapter", run.stderr[-2000:])
    ftdi = Replug()

    report = "/tmp/unplug-station.jsonl"
    ports = {"uart1": "/dev/ttyS1", "uart2": "/dev/ttyS2", "ftdi": ftdi}
    for name in ports:
        control.Ask("sim", name, "--expect-image", SHORT_IMAGE)
    control.Ask("unplug", "ftdi", str(UNPLUG_AFTER))
    run = Run([FLASH, "--station", "--image", SHORT_IMAGE, "--report", report,
               *[a for d in ports.values() for a in ("--port", d)]], ports)

    def settled():
        lines = Reports(report)
        uarts = [l for l in lines if l["port"] != ftdi and l["result"] == "updated"]
        adapter = [l for l in lines if l["port"] == ftdi]
        return len(uarts) == 2 and len(adapter) >= 2

    ended = run.Serve(300, until=settled)
    stationRecords = Reports(report)
    if run.process.poll() is None:
        run.process.send_signal(signal.SIGTERM)
    run.Finish(60)
    verdicts = {name: control.Ask("end", name) for name in ports}
    Show(run, "a station of three, the adapter unplugged")
    check(ended is None and settled(), "the station went on after the unplug until stopped", str(stationRecords))
    adapter = [(l["run"], l["result"]) for l in stationRecords if l["port"] == ftdi]
    check(adapter[:1] == [(1, "device failed")] and len(adapter) == 2 and adapter[1][1] == "port not opened",
          "the adapter's station: its run failed, then it ended with its record", str(adapter))
    check(run.status == 1, "the station ends with status 1 (a run failed) on SIGTERM", str(run.status))
    check(verdicts["uart1"] == "0" and verdicts["uart2"] == "0" and verdicts["ftdi"] != "0",
          "kup-sim's verdicts: the UARTs' good, the adapter's bad", str(verdicts))
    Replug()

    print(f"{len(failures)} check(s) failed" if failures else "every check passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
