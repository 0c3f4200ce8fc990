"""The host's side of the driver tests: kup-sim on host ptys, a relay between each of them and
a port of the test machine, the control line on which the guest asks for what it needs, and
QEMU's monitor for unplugging the USB adapter.

QEMU paces nothing, and neither break nor the modem lines cross its sockets, so a kup-sim in
the guest would never see the updater's break. A kup-sim here powers up when its pty is opened:
the relay opens it when the guest says that the updater has the port open.

The guest asks with a line on the control line and gets one line back, "ok ..." or
"error WHY":
  sim PORT ARG...     a new kup-sim with these arguments for the guest's PORT (uart1, uart2,
                      ftdi); the relay keeps its pty closed until "power"
  power PORT          the relay opens the sim's pty: the device powers up its --power-delay later
  end PORT            the relay closes it; "ok STATUS" once kup-sim has ended with its verdict
                      (its exit status; 124 when it had not ended within 30 s)
  unplug PORT N       the adapter is unplugged (device_del) as soon as its sim has sent N bytes
  replug PORT         the adapter is plugged in again (device_add)
Nothing the guest sends is run by a shell, and a sim takes only the options SimArguments lets
through: kup-sim runs on a pty here, never on a port of this machine.
"""
import errno
import os
import select
import socket
import subprocess
import sys
import time
import tty

# A kup-sim that has not ended this long after its line closed counts as hung.
SIM_END_BOUND = 30.0

# What the guest may ask of a kup-sim: the options that take a value, and those that do not.
# Never --device (a port of this machine) nor --dump (a file written here); an image is read
# from inside the tree only.
SIM_VALUES = {"--expect-image", "--baud", "--power-delay", "--id-delay", "--fault", "--runs", "--next-device-ms",
              "--fault-runs", "--faults-from"}
SIM_FLAGS = {"--timing", "--verbose"}


def SimArguments(args):
    """args if every option is one the guest may use; else a ValueError that says why."""
    i = 0
    while i < len(args):
        option = args[i]
        if option in SIM_FLAGS:
            i += 1
            continue
        if option not in SIM_VALUES or i + 1 >= len(args):
            raise ValueError(f"kup-sim option '{option}' is not the guest's to give")
        value = args[i + 1]
        if option == "--expect-image" and (os.path.isabs(value) or ".." in value.split("/")):
            raise ValueError(f"an image from outside the tree: '{value}'")
        i += 2
    return args


def say(text):
    print(f"vm drivers (host): {text}", file=sys.stderr, flush=True)


class Sim:
    """One kup-sim on a pty of its own, its output kept in files of the scratch folder."""

    def __init__(self, program, args, scratch, name):
        self.log = os.path.join(scratch, f"{name}.log")
        out = os.path.join(scratch, f"{name}.out")
        with open(out, "wb") as stdout, open(self.log, "wb") as stderr:
            self.process = subprocess.Popen([program, *args], stdin=subprocess.DEVNULL, stdout=stdout,
                                            stderr=stderr)
        self.pty = None
        end = time.monotonic() + 10
        while time.monotonic() < end and self.process.poll() is None:
            with open(out, "rb") as f:
                line = f.readline()
            if line.endswith(b"\n"):
                self.pty = line.decode().strip()
                break
            time.sleep(0.02)
        if self.pty is None:
            self.Stop()
            raise RuntimeError(f"kup-sim did not start: {self.Log()}")

    def Log(self):
        with open(self.log, errors="replace") as f:
            return f.read().strip()

    def Stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def ConnectedSocket(path):
    """A non-blocking stream socket connected to the one QEMU listens on at path; None while
    nothing listens there."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
    except OSError:
        s.close()
        return None
    s.setblocking(False)
    return s


class Relay:
    """Carries bytes between a guest port's socket and the pty of its current sim. Without an
    open pty, what the guest sends is dropped, as a cable with nothing on it drops it."""

    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.sock = None
        self.sim = None
        self.pty = -1
        self.toGuest = b""
        self.toSim = b""
        self.sent = 0  # bytes the current sim sent to the guest
        self.unplugAfter = None
        self.ending = None  # (deadline, answer) of an "end" waiting for the sim

    def Connect(self):
        self.sock = ConnectedSocket(self.path)
        return self.sock is not None

    def Attach(self, sim):
        self.Detach()
        self.sim = sim
        self.sent = 0

    def Power(self):
        self.pty = os.open(self.sim.pty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.pty)

    def ClosePty(self):
        if self.pty >= 0:
            os.close(self.pty)
            self.pty = -1
        self.toSim = b""

    def Detach(self):
        self.ClosePty()
        if self.sim is not None:
            self.sim.Stop()
            self.sim = None
        self.toGuest = b""

    def Wanted(self):
        """The descriptors to watch for reading and for writing."""
        readers, writers = [], []
        if self.sock is not None:
            readers.append(self.sock)
            if self.toGuest:
                writers.append(self.sock)
        if self.pty >= 0:
            readers.append(self.pty)
            if self.toSim:
                writers.append(self.pty)
        return readers, writers

    def Service(self, readable, writable):
        if self.sock is not None and self.sock in readable:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                data = None
            if data == b"":
                self.sock.close()
                self.sock = None
            elif data and self.pty >= 0:
                self.toSim += data
        if self.pty >= 0 and self.pty in readable:
            try:
                data = os.read(self.pty, 65536)
            except OSError as e:
                data = None if e.errno == errno.EAGAIN else b""
            if data:
                self.toGuest += data
                self.sent += len(data)
        if self.sock is not None and self.toGuest and self.sock in writable:
            try:
                n = self.sock.send(self.toGuest)
                self.toGuest = self.toGuest[n:]
            except BlockingIOError:
                pass
        if self.pty >= 0 and self.toSim and self.pty in writable:
            try:
                n = os.write(self.pty, self.toSim)
                self.toSim = self.toSim[n:]
            except BlockingIOError:
                pass


class Endpoint:
    """A socket QEMU listens on: the control line, the monitor."""

    def __init__(self, path):
        self.path = path
        self.sock = None

    def Connect(self):
        self.sock = ConnectedSocket(self.path)
        return self.sock is not None

    def Send(self, text):
        self.sock.setblocking(True)
        self.sock.sendall(text.encode() + b"\n")
        self.sock.setblocking(False)

    def Drain(self):
        try:
            while self.sock.recv(65536):
                pass
        except BlockingIOError:
            pass


class Bench:
    """Serves the control line and the relays while the machine runs."""

    def __init__(self, kupSim, scratch, relays, control, monitor, ftdiDevice):
        self.kupSim = kupSim
        self.scratch = scratch
        self.relays = relays  # name -> Relay
        self.control = control
        self.monitor = monitor
        self.ftdiDevice = ftdiDevice  # the device_add arguments of the adapter
        self.controlIn = b""
        self.sims = 0

    def Connect(self, machine, bound=300):
        """Connects to every socket QEMU makes; False when the machine ended first."""
        pending = [*self.relays.values(), self.control, self.monitor]
        end = time.monotonic() + bound
        while pending:
            if machine.poll() is not None or time.monotonic() > end:
                return False
            pending = [p for p in pending if not p.Connect()]
            time.sleep(0.05)
        return True

    def Answer(self, text):
        if self.control.sock is not None:
            self.control.Send(text)

    def Monitor(self, command):
        say(f"monitor: {command}")
        self.monitor.Send(command)

    def Handle(self, line):
        words = line.split()
        if not words:
            return
        verb, args = words[0], words[1:]
        relay = self.relays.get(args[0]) if args else None
        if relay is None:
            self.Answer(f"error no port in '{line}'")
            return
        if verb in ("power", "end") and relay.sim is None:
            self.Answer(f"error no sim on {relay.name}")
            return
        try:
            if verb == "sim":
                self.sims += 1
                relay.Attach(Sim(self.kupSim, SimArguments(args[1:]), self.scratch, f"sim{self.sims}-{relay.name}"))
                self.Answer("ok")
            elif verb == "power":
                relay.Power()
                self.Answer("ok")
            elif verb == "end":
                relay.ClosePty()
                relay.ending = time.monotonic() + SIM_END_BOUND
            elif verb == "unplug":
                relay.unplugAfter = int(args[1])
                self.Answer("ok")
            elif verb == "replug":
                self.Monitor(f"device_add {self.ftdiDevice}")
                self.Answer("ok")
            else:
                self.Answer(f"error unknown request '{verb}'")
        except (OSError, RuntimeError, ValueError, IndexError) as e:
            self.Answer(f"error {e}")

    def Step(self, timeout=0.05):
        readers, writers = [self.control.sock, self.monitor.sock], []
        for relay in self.relays.values():
            r, w = relay.Wanted()
            readers += r
            writers += w
        readers = [r for r in readers if r is not None]
        readable, writable, _ = select.select(readers, writers, [], timeout)
        for relay in self.relays.values():
            relay.Service(readable, writable)
            if relay.unplugAfter is not None and relay.sent >= relay.unplugAfter:
                relay.unplugAfter = None
                self.Monitor("device_del ftdi1")
            if relay.ending is not None:
                status = relay.sim.process.poll()
                if status is not None or time.monotonic() > relay.ending:
                    relay.ending = None
                    if status is None:
                        status = 124
                    say(f"{relay.name}: kup-sim ended with {status}:\n{relay.sim.Log()}")
                    self.Answer(f"ok {status}")
        if self.monitor.sock in readable:
            self.monitor.Drain()
        if self.control.sock in readable:
            data = self.control.sock.recv(65536)
            if data == b"":
                self.control.sock.close()
                self.control.sock = None
                return
            self.controlIn += data
            while b"\n" in self.controlIn:
                line, self.controlIn = self.controlIn.split(b"\n", 1)
                self.Handle(line.decode(errors="replace").strip())

    def Close(self):
        for relay in self.relays.values():
            relay.Detach()
            if relay.sock is not None:
                relay.sock.close()
