"""Debian's chromium, headless, at a phone's size, for the tests of the
players' pages: every name but 127.0.0.1 resolves to nothing, so a page
can reach no other machine."""
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def new_driver(work):
    """A driver whose profile lives in `work`."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-default-apps", "--disable-sync", "--disable-extensions",
                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                     "--window-size=360,740", f"--user-data-dir={work}/chromium"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    phone(driver)
    return driver


def phone(driver):
    """A 360 x 740 touch screen, as a small phone has."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": True})


class ChromiumPerClass:
    """Mixed into a test case before its base: one chromium for all of the
    class's tests, its profile in a folder that goes with it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.TemporaryDirectory()
        cls.driver = new_driver(cls.work.name)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.work.cleanup()
        super().tearDownClass()


class BrowserPage:
    """A page in `driver`, its elements found by accessible name."""

    def __init__(self, driver):
        self.driver = driver

    def named(self, name):
        """The element shown named `name`: by aria-label mostly, a button by
        its text, a field by its label."""
        for path in [f'//*[@aria-label="{name}"]', f'//button[normalize-space()="{name}"]',
                     "//input"]:
            found = [e for e in self.driver.find_elements(By.XPATH, path)
                     if e.is_displayed() and e.accessible_name == name]
            if len(found) == 1:
                return found[0]
        raise LookupError(name)
