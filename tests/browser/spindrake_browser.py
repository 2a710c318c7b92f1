# SPDX-License-Identifier: GPL-2.0-or-later
"""The daemon and the browser of the browser tests.

TestDaemon starts the real spindrake the way the C++ test fixture does: a
temporary root laid out by scripts/simulation-config (two virtual writers,
the simulated disc tools, the real image tool), an ephemeral loopback port,
and at the end a failed test when the daemon printed a sanitizer report or
died of a signal it was not sent. Browser opens Debian's chromium through
chromium-driver with a fresh profile.
"""

import grp
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SANITIZER_REPORTS = ("AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:")
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def missing_browser():
    """What the browser tests lack on this machine, or None."""
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            return path + " (packages chromium and chromium-driver, scripts/setup)"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "selenium (package python3-selenium, scripts/setup)"
    return None


def axe_script():
    """The path of axe-core's script (npm's global axe-core, scripts/setup;
    SPINDRAKE_AXE names another), or None when it is missing."""
    path = os.environ.get("SPINDRAKE_AXE")
    if not path:
        try:
            root = subprocess.run(["npm", "root", "-g"], capture_output=True, text=True, timeout=60).stdout.strip()
        except (OSError, subprocess.TimeoutExpired):
            return None
        path = os.path.join(root, "axe-core", "axe.min.js")
    return path if os.path.isfile(path) else None


# axe-core's run over the page loaded into it; the callback gets the
# violations or the error's text.
AXE_RUN = """const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ["violations"]})
    .then(r => done(r.violations.map(v => ({id: v.id, impact: v.impact, help: v.help,
                                             nodes: v.nodes.map(n => n.target.join(" "))}))))
    .catch(e => done(String(e)));"""


def axe_findings(driver, script):
    """axe-core's serious and critical findings on the page open in driver:
    a list of (rule, help, elements). axe is put into this page only, by the
    test; the shipped pages never load it."""
    driver.set_script_timeout(120)
    driver.execute_script(script)
    violations = driver.execute_async_script(AXE_RUN)
    if isinstance(violations, str):
        raise AssertionError("axe-core failed: " + violations)
    return [(v["id"], v["help"], v["nodes"]) for v in violations if v["impact"] in ("serious", "critical")]


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def setting_name(line):
    """The name of a configuration line ("name value" or "name=value"), or
    None for a comment or an empty line."""
    found = re.match(r"\s*([^#\s=][^\s=]*)", line)
    return found.group(1).lower() if found else None


def merged(config, lines):
    """config with lines appended, each replacing the line of the same
    setting (a setting made twice is a fault of the file)."""
    replaced = {setting_name(line) for line in lines.splitlines()} - {None}
    kept = [line for line in config.splitlines() if setting_name(line) not in replaced]
    return "\n".join(kept) + "\n" + lines


# The limit of a tool's run (a hung tool, not a timing assertion).
TOOL_LIMIT_SECONDS = 120


def eventually(condition, limit_seconds=60, step=0.2):
    """condition() until it is true or the limit passes (a limit for a hung
    program, not a timing assertion)."""
    end = time.monotonic() + limit_seconds
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class TestDaemon:
    """One daemon under test on its own root; settings are appended to the
    simulation configuration. A context manager: the exit stops it and
    raises AssertionError on a sanitizer report or a signal death."""

    def __init__(self, bindir, settings=""):
        self.bindir = bindir
        self.root = tempfile.mkdtemp(prefix="spindrake-browser-")
        self.port = free_loopback_port()
        # The pages are on the web port, as installed; the command port
        # sends a browser there.
        self.web_port = free_loopback_port()
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "simulation-config"), self.root, bindir],
                       check=True, stdout=subprocess.DEVNULL, timeout=TOOL_LIMIT_SECONDS)
        with open(self.path("etc/config")) as config:
            text = config.read()
        with open(self.path("etc/config"), "w") as config:
            config.write(merged(text, "portNo %d\nstatusPortNo %d\n%s" % (self.port, self.web_port, settings)))
        # The daemon runs as whoever runs the tests.
        with open(self.path("etc/config-root"), "w") as root:
            root.write("user %s\ngroup %s\n" % (pwd.getpwuid(os.geteuid()).pw_name,
                                                grp.getgrgid(os.getegid()).gr_name))
        self.environment = dict(os.environ)
        with open(self.path("env")) as env:
            for line in env:
                name, _, value = line.rstrip("\n").partition("=")
                self.environment[name] = value
        self.process = None
        self.output_path = self.path("daemon.out")

    def path(self, name):
        return os.path.join(self.root, name)

    def url(self, uri):
        return "http://127.0.0.1:%d%s" % (self.web_port, uri)

    def discs(self):
        return self.environment["SPINDRAKE_VDRIVES"].split(":")

    def vdrive(self, *args):
        subprocess.run([os.path.join(self.bindir, "spindrake-vdrive")] + list(args), check=True,
                       stdout=subprocess.DEVNULL, timeout=TOOL_LIMIT_SECONDS)

    def __enter__(self):
        with open(self.output_path, "wb") as out:
            self.process = subprocess.Popen(
                [os.path.join(self.bindir, "spindrake"), "--config=" + self.path("etc/config"), "--fg"],
                env=self.environment, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        if not eventually(self._serves):
            self.__exit__(None, None, None)
            raise AssertionError("the daemon does not serve port %d:\n%s" % (self.port, self.output()))
        return self

    def __exit__(self, kind, value, trace):
        status = self.process.poll()
        sent = None
        if status is None:
            sent = signal.SIGTERM
            self.process.send_signal(sent)
            try:
                status = self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                status = self.process.wait(TOOL_LIMIT_SECONDS)
        output = self.output()
        shutil.rmtree(self.root, ignore_errors=True)
        fault = None
        if any(report in output for report in SANITIZER_REPORTS):
            fault = "the daemon reported:\n" + output
        elif status < 0 and -status != sent:
            fault = "the daemon died of signal %d; its output:\n%s" % (-status, output)
        if fault and kind is not None:
            print(fault, file=sys.stderr)  # the test's own failure goes on
        elif fault:
            raise AssertionError(fault)
        return False

    def _serves(self):
        if self.process.poll() is not None:
            return True  # it ended: no use waiting
        try:
            for port in (self.port, self.web_port):
                with socket.create_connection(("127.0.0.1", port), timeout=5):
                    pass
            return True
        except OSError:
            return False

    def output(self):
        with open(self.output_path, "rb") as out:
            return out.read().decode("utf-8", "replace")

    def password(self):
        """The configuration password the daemon printed at its first start."""
        found = eventually(lambda: re.search(r"Configuration password: (\S+)", self.output()), 30)
        if not found:
            raise AssertionError("no configuration password in:\n" + self.output())
        return found.group(1)

    def get(self, uri, language=None):
        request = urllib.request.Request(self.url(uri))
        if language:
            request.add_header("Accept-Language", language)
        with urllib.request.urlopen(request, timeout=60) as answer:
            return answer.read().decode("utf-8", "replace")

    def client(self, *args):
        """spindrake-client started against this daemon, output to a file."""
        with open(self.path("client.out"), "wb") as out:
            return subprocess.Popen([os.path.join(self.bindir, "spindrake-client"), "--port=%d" % self.port]
                                    + list(args), env=self.environment, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT)


class Browser:
    """Headless chromium through chromium-driver with a fresh profile; a
    context manager that quits it and removes the profile. A phone is a
    narrow window (width 390)."""

    def __init__(self, language="en-US", width=1000, height=800, accept_own_certificate=False):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="spindrake-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + self.profile, "--lang=" + language,
                     "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        # The daemon's HTTPS uses its built-in certificate, which no
        # authority signed.
        if accept_own_certificate:
            options.add_argument("--ignore-certificate-errors")
        options.add_experimental_option("prefs", {"intl.accept_languages": language})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_page_load_timeout(60)
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def __enter__(self):
        return self.driver

    def __exit__(self, kind, value, trace):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        return False


def screenshot(driver, directory, name):
    """A screenshot of the whole page (not only the window) into
    directory/name.png; its path."""
    import base64

    os.makedirs(directory, exist_ok=True)
    metrics = driver.execute_cdp_cmd("Page.getLayoutMetrics", {})
    size = metrics["cssContentSize"]
    width = max(size["width"], metrics["cssLayoutViewport"]["clientWidth"])
    clip = {"x": 0, "y": 0, "width": width, "height": min(size["height"], 4000), "scale": 1}
    shot = driver.execute_cdp_cmd("Page.captureScreenshot",
                                  {"format": "png", "captureBeyondViewport": True, "clip": clip})
    path = os.path.join(directory, name + ".png")
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    return path
