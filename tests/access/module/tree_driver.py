"""The tree driver (TreeDriver.cpp) as the module's tests talk to it: commands in, one answer line
each out, with the lines it logs meanwhile (requests, keys, "loaded") kept apart; and the start
and the run of a scenario that both suites share. It starts nothing else and imports no AT-SPI
client itself: the world (X server, buses) is run_with_a11y.sh's.
"""

import queue
import subprocess
import threading
import time


class DriverError(AssertionError):
    pass


class Driver:
    """One driver process. `iterate`, where given, runs while an answer is awaited: a client's
    main context must go on turning, or a request that the driver waits on would never come."""

    def __init__(self, path, env=None, iterate=None, stderr=None):
        self.iterate = iterate or (lambda: None)
        self.process = subprocess.Popen([path], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=stderr)
        self.log = []  # every line that is not an answer: requests, keys, "loaded"
        self.transcript = []  # every line, answers too, in the order they came
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect_answer("ready")

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode().rstrip("\n")
            self.transcript.append(line)
            if line.startswith(("request ", "loaded ", "key ")):
                self.log.append(line)
            else:
                self.answers.put(line)

    def expect_answer(self, prefix, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.answers.get(timeout=0.01)
            except queue.Empty:
                self.iterate()
                if time.monotonic() > end:
                    raise DriverError("the driver did not answer " + prefix)
                continue
            if not line.startswith(prefix):
                raise DriverError("the driver answered %r, not %s" % (line, prefix))
            return line

    def command(self, line, answer="ok"):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self.expect_answer(answer)

    def status(self):
        fields = self.command("status", "status").split()[1:]
        return dict(field.split("=") for field in fields)

    def loaded(self):
        return any(line.startswith("loaded ") for line in self.log)

    def logged(self, line, timeout=10.0):
        """Waits until the driver has logged exactly this line."""
        end = time.monotonic() + timeout
        while line not in self.log:
            if time.monotonic() > end:
                raise DriverError("the driver did not log %r; it logged %s" % (line, self.log))
            self.iterate()
            time.sleep(0.01)

    def quit(self):
        self.command("quit", "bye")
        status = self.process.wait(timeout=10)
        if status != 0:
            raise DriverError("the driver ended with status %d" % status)


def start_published(path, client):
    """The driver with its module loaded, and its application in the registry as `client` (the
    atspi_client module, imported by the caller once the bus is up) finds it."""
    driver = Driver(path, iterate=client.pump)
    client.wait_until(driver.loaded, 10, "the module to load")
    return driver, client.find_application("Quorell", 10)


def run_scenario(scenarios, name, *args):
    """Runs one scenario and says how it went; returns the exit status (0 passed, 1 failed).
    Every failure a suite raises (its own, the client's, the driver's) is an AssertionError."""
    try:
        scenarios[name](*args)
    except AssertionError as failure:
        print("FAILED: %s: %s" % (name, failure))
        return 1
    print("passed: %s" % name)
    return 0
