# SPDX-License-Identifier: GPL-2.0-or-later
"""The web pages in a real browser: the status page during a burn, the
configuration editor with its password, and the German pages.

    python3 tests/browser/test_pages.py [TestCase.test_name ...]

SPINDRAKE_BIN names the program directory of the build (default: build/bin
of the tree); the screenshots go to SPINDRAKE_BROWSER_OUT (default:
build/tests/browser). Exit status 77 when chromium, chromium-driver or
selenium are missing.
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from spindrake_browser import (SOURCE_DIR, Browser, TestDaemon, axe_findings, axe_script,  # noqa: E402
                               eventually, missing_browser, screenshot)

BINDIR = os.environ.get("SPINDRAKE_BIN", os.path.join(SOURCE_DIR, "build", "bin"))
OUT = os.environ.get("SPINDRAKE_BROWSER_OUT", os.path.join(SOURCE_DIR, "build", "tests", "browser"))


def by_css(driver, selector):
    from selenium.webdriver.common.by import By
    return driver.find_elements(By.CSS_SELECTOR, selector)


def text_of(driver, selector):
    return " ".join(e.text for e in by_css(driver, selector))


def page_text(driver):
    return text_of(driver, "body")


def sample_tree(daemon, megabytes):
    """A directory of incompressible files to burn."""
    tree = daemon.path("sample")
    os.makedirs(os.path.join(tree, "photos"))
    for i in range(megabytes):
        with open(os.path.join(tree, "photos", "picture%02d.raw" % i), "wb") as f:
            f.write(os.urandom(1024 * 1024))
    with open(os.path.join(tree, "README.txt"), "w") as f:
        f.write("burned while a browser watched\n")
    return tree


def read(path):
    with open(path) as f:
        return f.read()


def settings_of(config_text):
    """The settings of a configuration file: name -> value (blank or "="
    between them), comments left out."""
    settings = {}
    for line in config_text.splitlines():
        found = re.match(r"\s*([^#\s=]+)\s*[=\s]\s*(.*?)\s*$", line)
        if found:
            settings[found.group(1)] = found.group(2)
    return settings


def submit(driver):
    driver.execute_script("document.querySelector('form').requestSubmit()")


def save_field(driver, name, value, password):
    """Types value into the field name and the password, saves, and waits
    (at most 30 s) for the answer's result box; True when it came."""
    field = by_css(driver, 'input[name="%s"]' % name)[0]
    field.clear()
    field.send_keys(value)
    by_css(driver, 'input[name="password"]')[0].send_keys(password)
    submit(driver)
    return bool(eventually(lambda: by_css(driver, "#saveResult"), 30))


class StatusPage(unittest.TestCase):
    def test_a_burn_shows_its_progress_and_then_its_history_row(self):
        with TestDaemon(BINDIR) as daemon, Browser() as browser:
            # Slow writers, so that the page catches the burn in the act.
            for disc in daemon.discs():
                daemon.vdrive("set", disc, "slowWriteMs=300")
            burn = daemon.client("burn", sample_tree(daemon, 12), "--verify", "--volume-id=BROWSER")

            def writing():
                browser.get(daemon.url("/status.html"))
                writers = text_of(browser, "#writers")
                return "writing" in writers and re.search(r"[1-9][0-9]*%", writers)

            self.assertTrue(eventually(writing, 120, 0.5),
                            "no writer shown writing:\n" + page_text(browser) + "\n" + daemon.output())
            rows = by_css(browser, "#writers tr")
            self.assertEqual(len(rows), 1 + len(daemon.discs()), "a header and a row per virtual drive")
            print("screenshot:", screenshot(browser, OUT, "status-during-burn"))

            self.assertEqual(burn.wait(300), 0, read(daemon.path("client.out")))
            browser.get(daemon.url("/status.html"))
            history = by_css(browser, "#sessions tr")
            self.assertEqual(len(history), 2, "the header and the finished job:\n" + page_text(browser))
            self.assertIn("OK", history[1].text)
            self.assertIn("free", text_of(browser, "#writers"))
            print("screenshot:", screenshot(browser, OUT, "status"))

            # The refresh links ask for a page that refreshes itself.
            by_css(browser, 'a[href="/status.html?interval=10"]')[0].click()
            refresh = by_css(browser, 'meta[http-equiv="Refresh"]')
            self.assertEqual(len(refresh), 1)
            self.assertEqual(refresh[0].get_attribute("content"), "10; url=/status.html?interval=10")

            browser.get(daemon.url("/about.html"))
            self.assertIn("Spindrake", browser.title)
            self.assertIn("genisoimage", page_text(browser))
            print("screenshot:", screenshot(browser, OUT, "about"))


class LiveStatus(unittest.TestCase):
    """The status page redraws itself from /status.json while a job runs,
    without a reload, at desktop and phone width, in English and German."""

    CASES = (("en-US", 1280, "status-live", "writing", "of"),
             ("en-US", 390, "status-live-phone", "writing", "of"),
             ("de-DE", 1280, "status-live-de", "schreibe", "von"))

    def watch_a_burn(self, language, width, name, writing_word, of_word):
        with TestDaemon(BINDIR) as daemon, Browser(language=language, width=width, height=900) as browser:
            for disc in daemon.discs():
                daemon.vdrive("set", disc, "slowWriteMs=300")
            browser.get(daemon.url("/status.html"))
            # A mark that a reload would lose.
            browser.execute_script("window.spindrakeSamePage = 1")
            self.assertFalse(by_css(browser, "#live")[0].get_attribute("hidden"), "the page says it is live")
            burn = daemon.client("burn", sample_tree(daemon, 12), "--volume-id=LIVE")

            def progressing():
                bars = by_css(browser, "#writers progress")
                return bars and int(bars[0].get_attribute("value")) > 0 and of_word in text_of(browser, "#writers")

            self.assertTrue(eventually(progressing, 120, 0.5),
                            "no progress bar drawn:\n" + page_text(browser) + "\n" + daemon.output())
            self.assertIn(writing_word, text_of(browser, "#writers"))
            self.assertFalse(by_css(browser, "#paused")[0].get_attribute("hidden"),
                             "the pause of uploads is said while a disc is written")
            self.assertEqual(browser.execute_script("return window.spindrakeSamePage"), 1, "no reload")
            # The page and every table of it fit the window.
            window = browser.execute_script("return document.documentElement.clientWidth")
            self.assertLessEqual(browser.execute_script("return document.documentElement.scrollWidth"), window)
            widest = browser.execute_script(
                "return Math.max(...[...document.querySelectorAll('table')].map(t => t.scrollWidth))")
            self.assertLessEqual(widest, window - 16, "tables fit the window")
            print("screenshot:", screenshot(browser, OUT, name))

            self.assertEqual(burn.wait(300), 0, read(daemon.path("client.out")))

            def finished():
                rows = by_css(browser, "#sessions tr")
                return len(rows) == 2 and "LIVE" in rows[1].text

            self.assertTrue(eventually(finished, 30, 0.5), "no history row:\n" + page_text(browser))
            row = by_css(browser, "#sessions tr")[1]
            self.assertIn("ok", row.find_elements("css selector", "td.result")[0].get_attribute("class"))
            self.assertEqual(browser.execute_script("return window.spindrakeSamePage"), 1, "no reload")
            self.assertTrue(by_css(browser, "#paused")[0].get_attribute("hidden") is not None)
            # The date as the browser's locale words it.
            shown = by_css(browser, "#sessions time")[0]
            expected = browser.execute_script(
                "var d = arguments[0].split('-'); return new Date(d[0], d[1] - 1, d[2])"
                ".toLocaleDateString(document.documentElement.lang || navigator.language || undefined)",
                shown.get_attribute("datetime"))
            self.assertEqual(shown.text, expected)
            print("screenshot:", screenshot(browser, OUT, name + "-done"))

    def test_the_page_updates_itself_while_a_job_runs(self):
        for case in self.CASES:
            with self.subTest(case=case[2]):
                self.watch_a_burn(*case)


class ConfigurationEditor(unittest.TestCase):
    def test_the_password_guards_a_change_that_then_reaches_the_file(self):
        with TestDaemon(BINDIR) as daemon, Browser() as browser:
            password = daemon.password()
            before = read(daemon.path("etc/config"))

            def post(connections, typed):
                browser.get(daemon.url("/config/server.html"))
                field = by_css(browser, 'input[name="maxOpenConnections"]')[0]
                field.clear()
                field.send_keys(connections)
                by_css(browser, 'input[name="password"]')[0].send_keys(typed)
                submit(browser)
                eventually(lambda: by_css(browser, "fieldset.writebox font"), 30)

            post("12", "not" + password)
            self.assertIn("Invalid password", text_of(browser, "fieldset.writebox"))
            self.assertEqual(read(daemon.path("etc/config")), before, "a refused post changes nothing")

            post("12", password)
            note = by_css(browser, 'fieldset.writebox font[color="#008000"]')
            self.assertEqual([n.text for n in note], ["OK"], page_text(browser))
            # The answer shows the value, but never the password.
            self.assertEqual(by_css(browser, 'input[name="maxOpenConnections"]')[0].get_attribute("value"), "12")
            self.assertEqual(by_css(browser, 'input[name="password"]')[0].get_attribute("value"), "")
            self.assertNotIn(password, browser.page_source)
            print("screenshot:", screenshot(browser, OUT, "editor"))

            config = read(daemon.path("etc/config"))
            self.assertIn("\nmaxOpenConnections=12\n", config)
            changed = settings_of(config)
            self.assertEqual(changed.pop("maxOpenConnections"), "12")
            # The recorder's feature check sets this one at every reload.
            changed.pop("cdrecordWantsTAO", None)
            # A drive setting at its default leaves the file; the others stay.
            unchanged = settings_of(before)
            for name in [n for n in unchanged if n.startswith("device.") and n not in changed]:
                del unchanged[name]
            self.maxDiff = None
            self.assertEqual(changed, unchanged, "only the changed setting is written")
            self.assertNotIn(password, read(daemon.path("log/log")))

            # The reload follows: the page shows the value in force.
            browser.get(daemon.url("/config.html"))
            self.assertIn("maxOpenConnections = 12", page_text(browser))


class GermanPages(unittest.TestCase):
    def test_a_browser_asking_for_german_gets_german_pages(self):
        with TestDaemon(BINDIR) as daemon, Browser(language="de") as browser:
            browser.get(daemon.url("/status.html"))
            headers = text_of(browser, "#writers th")
            self.assertEqual(headers, "Nr. Brenner Medien Zustand Fortschritt")
            self.assertIn("frei", text_of(browser, "#writers"))
            self.assertIn("Automatisch neu laden", page_text(browser))
            print("screenshot:", screenshot(browser, OUT, "status-de"))

            browser.get(daemon.url("/config/server.html"))
            self.assertIn("Konfigurationspasswort", page_text(browser))
            self.assertEqual(by_css(browser, 'input[type="submit"]')[0].get_attribute("value"), "Speichern")
            self.assertNotIn("<i18n>", browser.page_source)

            browser.get(daemon.url("/about.html"))
            self.assertIn("Über", browser.title)

            # What the server inserts is German too: a refused value.
            browser.get(daemon.url("/config/server.html"))
            field = by_css(browser, 'input[name="maxOpenConnections"]')[0]
            field.clear()
            field.send_keys("zwoelf")
            by_css(browser, 'input[name="password"]')[0].send_keys("wrong")
            submit(browser)
            self.assertTrue(eventually(lambda: by_css(browser, "#saveResult"), 30), page_text(browser))
            self.assertIn("Nichts wurde gespeichert", text_of(browser, "#saveResult"))
            self.assertIn("keine ganze Zahl <zwoelf>", page_text(browser))
            self.assertIn("Ungültiges Passwort", beside_the_button(browser))
            print("screenshot:", screenshot(browser, OUT, "editor-refused-de"))

            # An English browser gets the same pages in English.
            english = daemon.get("/status.html", language="en")
            self.assertIn("<th>Writer</th>", english)
            self.assertNotIn("Brenner", english)


def in_sight(driver, selector):
    """Whether the first element of selector is within the window as the
    page opens (not below its fold)."""
    return driver.execute_script(
        "const e = document.querySelector(arguments[0]); if (!e) return false;"
        "const r = e.getBoundingClientRect(); return r.height > 0 && r.top > -1 && r.bottom < window.innerHeight + 1;",
        selector)


def beside_the_button(driver):
    """The text between the password field and the Save button."""
    return driver.execute_script(
        "const box = document.querySelector('fieldset.writebox'); return box ? box.innerText : '';")


# The sizes the pages are looked at in: a desktop window and a phone.
SIZES = {"desktop": (1280, 900), "phone": (390, 844)}


class SaveResults(unittest.TestCase):
    def test_a_refused_value_and_a_save_are_said_at_the_top_and_beside_the_button(self):
        for size, (width, height) in SIZES.items():
            with self.subTest(size), TestDaemon(BINDIR) as daemon, Browser(width=width, height=height) as browser:
                password = daemon.password()
                before = read(daemon.path("etc/config"))
                browser.get(daemon.url("/config/server.html"))
                self.assertTrue(save_field(browser, "maxOpenConnections", "twelve", password), page_text(browser))
                self.assertTrue(in_sight(browser, "#saveResult"), "the result is at the top")
                self.assertIn("Nothing was saved", text_of(browser, "#saveResult"))
                self.assertIn("1 value refused", beside_the_button(browser))
                field = by_css(browser, 'input[name="maxOpenConnections"]')[0]
                self.assertEqual(field.get_attribute("value"), "twelve", "the field keeps what was typed")
                note = field.find_element("xpath", "following-sibling::font")
                self.assertEqual(note.text, "invalid integer <twelve>")
                self.assertEqual(read(daemon.path("etc/config")), before)
                print("screenshot:", screenshot(browser, OUT, "editor-refused-" + size))

                # The Options page saved as it is shown changes nothing but
                # what was changed: the logo keeps its default.
                browser.get(daemon.url("/config/options.html"))
                self.assertEqual(by_css(browser, 'input[name="logoURL"]')[0].get_attribute("value"), "/penguin.png")
                by_css(browser, 'input[name="password"]')[0].send_keys(password)
                submit(browser)
                self.assertTrue(eventually(lambda: "Saved" in text_of(browser, "#saveResult"), 30),
                                page_text(browser))
                self.assertTrue(in_sight(browser, "#saveResult"))
                self.assertIn("OK", beside_the_button(browser))
                written = read(daemon.path("etc/config"))
                self.assertNotIn("logoURL", written)
                self.assertNotIn("127.0.0.1", written)
                print("screenshot:", screenshot(browser, OUT, "editor-saved-" + size))


class HttpsPages(unittest.TestCase):
    def test_an_https_page_stays_on_https(self):
        with TestDaemon(BINDIR) as daemon, Browser(accept_own_certificate=True) as browser:
            base = "https://127.0.0.1:%d" % daemon.web_port
            browser.get(base + "/status.html?interval=1")
            logo = by_css(browser, "header img")[0]
            self.assertEqual(logo.get_attribute("src"), base + "/penguin.png")
            self.assertTrue(browser.execute_script("return arguments[0].naturalWidth", logo))
            number = browser.execute_script("return document.documentElement.innerHTML")
            # After a refresh or two the page is still the HTTPS one.
            self.assertTrue(eventually(lambda: browser.execute_script(
                "return document.documentElement.innerHTML") != number, 30), "the page refreshes")
            self.assertEqual(browser.current_url, base + "/status.html?interval=1")


class SimulationFault(unittest.TestCase):
    def test_the_fault_a_box_names_is_mended_through_the_page_its_link_opens(self):
        dummy = os.path.join(os.path.abspath(BINDIR), "cdrecord-dummy")
        with TestDaemon(BINDIR, "cdrecordSimulationPath /nonexistent/cdrecord-dummy\n") as daemon, \
                Browser() as browser:
            password = daemon.password()
            browser.get(daemon.url("/status.html"))
            box = by_css(browser, "main table")[0]
            self.assertIn("cdrecordSimulationPath", box.text)
            self.assertIn("No writers: the server looks for drives only when the configuration has no fault.",
                          text_of(browser, "#writers"))
            print("screenshot:", screenshot(browser, OUT, "status-fault"))
            browser.get(daemon.url("/config/error/help.html"))
            self.assertNotIn("no fault to mend", page_text(browser))
            print("screenshot:", screenshot(browser, OUT, "help-fault"))
            browser.get(daemon.url("/status.html"))
            by_css(browser, "main table a")[0].click()
            field = eventually(lambda: by_css(browser, 'input[name="cdrecordSimulationPath"]'), 30)
            self.assertTrue(field, page_text(browser))
            self.assertTrue(eventually(lambda: in_sight(browser, 'input[name="cdrecordSimulationPath"]'), 10),
                            "the link opens the page at the field: " + browser.current_url)
            field[0].clear()
            field[0].send_keys(dummy)
            by_css(browser, 'input[name="password"]')[0].send_keys(password)
            submit(browser)
            self.assertTrue(eventually(lambda: "Saved" in text_of(browser, "#saveResult"), 30), page_text(browser))

            def mended():
                browser.get(daemon.url("/status.html"))
                return "Server Configuration" not in page_text(browser)

            self.assertTrue(eventually(mended, 60, 1), page_text(browser))
            self.assertEqual(len(by_css(browser, "#writers tr")), 1 + len(daemon.discs()))


class GermanFaultAndHistory(unittest.TestCase):
    def test_the_error_box_and_the_job_results_are_german(self):
        for size, (width, height) in SIZES.items():
            with self.subTest(size):
                daemon = TestDaemon(BINDIR, "cdrecordSimulationPath /nonexistent/cdrecord-dummy\n")
                # The history the daemon reads at its start.
                with open(daemon.path("log/sessions"), "w") as sessions:
                    sessions.write("20270103 10:00:00 alice 12 3 1048576 burnSession reservation_cancelled\n"
                                   "20270103 10:05:00 alice 30 0 2097152 burnSession write_error\n")
                with daemon, Browser(language="de", width=width, height=height) as browser:
                    browser.get(daemon.url("/status.html"))
                    text = page_text(browser)
                    for german in ("Fehler in der Konfiguration des Servers", "gibt es nicht",
                                   "Reservierung abgebrochen", "Schreibfehler", "Keine Brenner"):
                        self.assertIn(german, text)
                    for english in ("Server Configuration", "does not exist", "cancelled", "write error"):
                        self.assertNotIn(english, text)
                    print("screenshot:", screenshot(browser, OUT, "status-fault-de-" + size))
                    browser.get(daemon.url("/config.html"))
                    self.assertIn("Konfiguration von Spindrake", page_text(browser))


# Recorded from the start of every page: what its content security policy
# refused.
RECORD_REFUSALS = """window.spindrakeRefused = [];
document.addEventListener("securitypolicyviolation",
    e => window.spindrakeRefused.push(e.violatedDirective + " " + e.blockedURI));"""


class NarrowWindow(unittest.TestCase):
    def test_the_pages_fit_a_narrow_window(self):
        with TestDaemon(BINDIR) as daemon, Browser(width=360, height=700) as browser:
            browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_REFUSALS})
            for uri in ("/index.html", "/status.html", "/config/server.html", "/config/writers.html",
                        "/config/tools.html", "/config/texts.html", "/config/error/help.html", "/about.html"):
                browser.get(daemon.url(uri))
                # Wide tables scroll in their own box; the page itself does not.
                width = browser.execute_script("return document.documentElement.scrollWidth")
                window = browser.execute_script("return document.documentElement.clientWidth")
                self.assertLessEqual(width, window, uri)
                # The pages' policy refuses nothing of their own: the style
                # sheet and the images load.
                self.assertEqual(browser.execute_script("return window.spindrakeRefused"), [], uri)
                rules = browser.execute_script("return [...document.styleSheets].map(s => s.cssRules.length)")
                self.assertTrue(rules and all(rules), uri)
                images = browser.execute_script("return [...document.images].map(i => i.naturalWidth)")
                self.assertTrue(all(images), uri)
            print("screenshot:", screenshot(browser, OUT, "writers-narrow"))


# Every page a visitor reaches, the daemon's own included (the listing, the
# about page, an error page).
EVERY_PAGE = ("/index.html", "/status.html", "/about.html", "/config.html", "/config/index.html",
              "/config/general.html", "/config/server.html", "/config/options.html", "/config/directories.html",
              "/config/tools.html", "/config/writers.html", "/config/cache.html", "/config/password.html",
              "/config/support.html", "/config/texts.html", "/config/error/help.html",
              "/config/error/cdrecord.html",
              "/config/error/mkisofs.html", "/Fennecraft/4pluginRSA/info.html", "/no-such-page.html")


class Accessibility(unittest.TestCase):
    def test_axe_finds_nothing_serious_on_any_page(self):
        script = axe_script()
        if not script:
            self.skipTest("axe-core is missing (npm package axe-core, scripts/setup)")
        with open(script) as f:
            axe = f.read()
        with TestDaemon(BINDIR) as daemon:
            for language in ("en-US", "de"):
                for size, (width, height) in SIZES.items():
                    with Browser(language=language, width=width, height=height) as browser:
                        for uri in EVERY_PAGE:
                            with self.subTest(language=language, size=size, page=uri):
                                browser.get(daemon.url(uri))
                                self.assertEqual(browser.execute_script("return document.compatMode"),
                                                 "CSS1Compat", "standards mode")
                                self.assertEqual(browser.execute_script("return document.documentElement.lang"),
                                                 "en" if uri == "/no-such-page.html" else language[:2])
                                self.assertEqual(axe_findings(browser, axe), [])
                        if size == "phone":
                            browser.get(daemon.url("/config/writers.html"))
                            print("screenshot:", screenshot(browser, OUT, "writers-phone-" + language[:2]))

    def test_a_click_on_a_name_toggles_its_box_and_opens_its_selection(self):
        with TestDaemon(BINDIR) as daemon, Browser() as browser:
            browser.get(daemon.url("/config/options.html"))
            box = by_css(browser, "input#showUsers")[0]
            checked = box.is_selected()
            by_css(browser, 'label[for="showUsers"]')[0].click()
            self.assertNotEqual(box.is_selected(), checked, "the label toggles the box")
            by_css(browser, 'label[for="feature.calculateMD5"]')[0].click()
            self.assertEqual(browser.switch_to.active_element.get_attribute("name"), "feature.calculateMD5")
            browser.get(daemon.url("/config/writers.html"))
            labels = by_css(browser, "fieldset.writer label")
            self.assertTrue(labels, page_text(browser))
            for label in labels:
                self.assertTrue(by_css(browser, 'select[id="%s"]' % label.get_attribute("for")), label.text)
            print("screenshot:", screenshot(browser, OUT, "writers"))
            icon = browser.execute_script(
                "return fetch('/favicon.ico').then(r => r.ok && r.headers.get('Content-Type'))")
            self.assertTrue(icon, "the icon is served")


def greeting_lines(port):
    """The INFO lines of a command connection's greeting ("KVXP" first, so it
    comes at once)."""
    import socket
    lines = []
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(b"KVXP\n")
        received = b""
        while not re.search(rb"^(OK|ERR)[^\n]*\n", received, re.M):
            chunk = s.recv(4096)
            if not chunk:
                break
            received += chunk
    for line in received.decode("utf-8", "replace").splitlines():
        if line.startswith("INFO "):
            lines.append(line)
    return lines


class ServerTextsPage(unittest.TestCase):
    def test_the_greeting_saved_through_the_page_greets_the_next_client(self):
        with TestDaemon(BINDIR) as daemon, Browser() as browser:
            password = daemon.password()
            browser.get(daemon.url("/config/texts.html"))
            field = by_css(browser, "textarea#greetingText")[0]
            self.assertEqual(field.get_attribute("value"), read(daemon.path("etc/greeting")))
            field.clear()
            field.send_keys("Burn responsibly.\nsecond line")
            by_css(browser, 'input[name="password"]')[0].send_keys(password)
            submit(browser)
            self.assertTrue(eventually(lambda: "Saved" in text_of(browser, "#saveResult"), 30), page_text(browser))
            self.assertEqual(by_css(browser, "textarea#greetingText")[0].get_attribute("value"),
                             "Burn responsibly.\nsecond line\n")
            print("screenshot:", screenshot(browser, OUT, "texts"))
            self.assertEqual(greeting_lines(daemon.port)[-2:], ["INFO Burn responsibly.", "INFO second line"])
        with TestDaemon(BINDIR) as daemon, Browser(language="de", width=390, height=844) as browser:
            browser.get(daemon.url("/config/texts.html"))
            self.assertIn("Begrüßung", page_text(browser))
            print("screenshot:", screenshot(browser, OUT, "texts-de-phone"))



def shows_an_error(driver):
    """The browser's own error page in place of ours (a greeting read as the
    answer gives ERR_INVALID_HTTP_RESPONSE)."""
    return driver.current_url.startswith("chrome-error:") or "ERR_" in driver.page_source


def files_holding(directory, text):
    found = []
    for top, _, names in os.walk(directory):
        for name in names:
            try:
                with open(os.path.join(top, name), "rb") as f:
                    if text.encode() in f.read():
                        found.append(os.path.join(top, name))
            except OSError:
                pass
    return found


class LongStatus(unittest.TestCase):
    """A status page left open with the browser's own prediction of
    connections: it keeps reloading for 90 s, never meeting a greeting."""

    def test_a_refreshing_status_page_keeps_working_for_90_seconds(self):
        import time
        with TestDaemon(BINDIR) as daemon, Browser() as browser:
            # In through the command port, as a bookmark of old would; it
            # sends the browser to the web port.
            browser.get("http://127.0.0.1:%d/status.html?interval=5" % daemon.port)
            self.assertIn(":%d/" % daemon.web_port, browser.current_url)
            loads = set()
            end = time.monotonic() + 90
            while time.monotonic() < end:
                time.sleep(3)
                self.assertFalse(shows_an_error(browser), browser.page_source[:400])
                loads.add(browser.execute_script("return performance.timeOrigin"))
            self.assertGreaterEqual(len(loads), 10, "the page reloaded every 5 s")
            self.assertIn("Writers", page_text(browser))


class LongWalk(unittest.TestCase):
    """Clicks 15 s apart through the pages, then a Save 30 s after its page
    opened: every answer is ours, the save lands, and the configuration
    password is in none of the log directory's files."""

    PAGES = ["/status.html", "/config.html", "/config/server.html", "/about.html", "/config/options.html",
             "/status.html"]

    def test_clicks_15_seconds_apart_and_a_late_save(self):
        import time
        with TestDaemon(BINDIR) as daemon, Browser() as browser:
            password = daemon.password()
            for uri in self.PAGES:
                browser.get(daemon.url(uri))
                self.assertFalse(shows_an_error(browser), uri + ": " + browser.page_source[:400])
                self.assertTrue(by_css(browser, "body *"), uri)
                time.sleep(15)
            browser.get(daemon.url("/config/server.html"))
            time.sleep(30)
            self.assertTrue(save_field(browser, "maxOpenConnections", "12", password), page_text(browser))
            self.assertFalse(shows_an_error(browser), browser.page_source[:400])
            self.assertIn("Saved", text_of(browser, "#saveResult"))
            self.assertIn("maxOpenConnections=12", read(daemon.path("etc/config")))
            self.assertEqual(files_holding(daemon.path("log"), password), [])


if __name__ == "__main__":
    reason = missing_browser()
    if reason:
        print("skipped: missing " + reason)
        sys.exit(77)
    unittest.main(verbosity=2)
