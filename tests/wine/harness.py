"""What the Wine tests' drivers share: the checks, the build's Wine runner and its prefix,
kup-sim behind COM1, the figures of the firmware image, and a virtual display."""
import os
import select
import subprocess
import time

BLOCK_RECORD_SIZE = 67
SKIPPED = 77  # CTest's SKIP_RETURN_CODE of these tests


class Check:
    def __init__(self):
        self.failures = []
        self.context = []  # shown when something failed

    def show(self, name, text):
        self.context.append("--- %s\n%s" % (name, text))

    def equal(self, what, got, want):
        if got != want:
            self.failures.append("%s: got %r, want %r" % (what, got, want))

    def true(self, what, condition, detail=""):
        if not condition:
            self.failures.append("%s%s" % (what, (": " + detail) if detail else ""))

    def outcome(self, result=0):
        """Prints what failed and gives the driver's exit status."""
        for failure in self.failures:
            print("FAILED: " + failure)
        if self.failures:
            print("\n".join(self.context))
            return 1
        return result


def prefix(runner):
    """The prefix of the build's Wine runner, booted."""
    done = subprocess.run([runner, "--prefix"], check=True, capture_output=True, text=True)
    return done.stdout.strip()


def windows_path(path):
    """The name under which a Windows program in the prefix reaches a file of this machine:
    Wine's drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class ScratchAppData:
    """%APPDATA% at a folder of this machine while the block runs, so that a test's port map is
    its own. Wine sets APPDATA from the prefix's HKCU\\Volatile Environment at every program's
    start, whatever the environment says: the value is set there and put back after. The wine
    tests run one at a time (their resource lock), so no other test sees it."""

    KEY = "HKCU\\Volatile Environment"

    def __init__(self, runner, folder, display=None):
        self.runner, self.folder = runner, folder
        # A Wine program may start the session's desktop: on the test's display, or on none
        # when the test has none, as its program would.
        self.env = dict(os.environ)
        self.env.pop("DISPLAY", None)
        if display:
            self.env["DISPLAY"] = display.name

    def reg(self, *args):
        return subprocess.run([self.runner, "reg", *args], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)

    def set(self, value):
        self.reg("add", self.KEY, "/v", "APPDATA", "/t", "REG_SZ", "/d", value, "/f")

    def __enter__(self):
        shown = self.reg("query", self.KEY, "/v", "APPDATA").stdout
        self.old = next((line.split("REG_SZ", 1)[1].strip() for line in shown.splitlines() if "REG_SZ" in line), "")
        self.set(windows_path(self.folder))
        return self

    def __exit__(self, *exc):
        if self.old:
            self.set(self.old)
        return False


class Simulator:
    """kup-sim on a pty, with COM1 of the prefix leading to it."""

    def __init__(self, sim, link, *args, power_delay=50):
        self.process = subprocess.Popen([sim, "--link", link, "--power-delay", str(power_delay), *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = self.process.stdout.readline().strip()  # printed once the link is there
        self.said = ""  # its standard error as far as await_said has read it

    def await_said(self, text, bound=10.0):
        """Whether kup-sim says text on its standard error within bound seconds."""
        end = time.monotonic() + bound
        fd = self.process.stderr.fileno()
        while text not in self.said:
            left = end - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return False
            chunk = os.read(fd, 4096)
            if not chunk:
                return False
            self.said += chunk.decode(errors="replace")
        return True

    def stop(self):
        """Ends it; its standard error. Without a power-up it waits for the next run."""
        self.process.terminate()
        _, err = self.process.communicate()
        return self.said + err

    def finish(self, timeout=10):
        """Its exit status and standard error once it ended by itself (None if it did not)."""
        try:
            _, err = self.process.communicate(timeout=timeout)
            return self.process.returncode, self.said + err
        except subprocess.TimeoutExpired:
            self.process.terminate()
            _, err = self.process.communicate()
            return None, self.said + err


class Image:
    """What a test needs of IMAGE, read from the file itself: the chips its mask (the first
    byte) erases and its number of block records (the table is the mask, the block records and
    a terminator of two bytes)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            table = f.read()
        self.chips = [chip for chip in range(1, 8) if table[0] >> chip & 1]
        self.blocks = (len(table) - 3) // BLOCK_RECORD_SIZE
        self.first_data_record = 2 + len(self.chips)  # after the security and the erase records

    def success(self):
        """The log of a complete update."""
        return (["Connect Korvald to AC !", "KORVALD / BRANTEL detected", "KORVALD / BRANTEL accepted security code"]
                + ["Flash erase -  Chip:  %d" % chip for chip in self.chips]
                + ["Update is running !!", "Update succesful !!"])


class Display:
    """A private X server (Xvfb) on a free display number, for as long as a test runs."""

    def __init__(self, screen="640x480x24"):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp",
                                         "-screen", "0", screen],
                                        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def tool(self, *args, timeout=10):
        """xdotool on this display; its standard output."""
        done = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, timeout=timeout)
        return done.stdout if done.returncode == 0 else None

    def window(self, title, bound=30.0):
        """The visible window with this title, once it is there; None after bound seconds."""
        end = time.monotonic() + bound
        while time.monotonic() < end:
            found = self.tool("search", "--onlyvisible", "--name", "^%s$" % title)
            if found and found.split():
                return found.split()[0]
            time.sleep(0.1)
        return None

    def focus(self, window):
        """Gives the window the keyboard. No window manager runs here: the focus is set
        straight (XSetInputFocus), and Wine makes the window the active one when it sees it."""
        return self.tool("windowfocus", "--sync", window) is not None

    def key(self, *keys):
        """Real key presses (XTEST) to the window that has the focus."""
        return self.tool("key", "--clearmodifiers", *keys) is not None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
