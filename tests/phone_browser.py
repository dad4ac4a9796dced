"""Debian's chromium, headless, at a phone's size, for the tests of the
players' pages: every name but 127.0.0.1 resolves to nothing, so a page
can reach no other machine."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service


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
