"""A page driven through classic WebDriver (chromedriver, WebKitWebDriver)."""

from engines import MIDDLE, limited
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection

# Each wait within the one around it: a case's waits (30 s) within a page's
# load, a load within a command that the driver never answers, which then
# fails, naming itself, well before CTest ends the test (300 s).
PAGE_LOAD = 60
RemoteConnection.set_timeout(120)

# The table's key names as WebDriver's.
KEYS = {"Tab": Keys.TAB, "Return": Keys.RETURN, "space": Keys.SPACE, "Escape": Keys.ESCAPE,
        "Left": Keys.LEFT, "Right": Keys.RIGHT, "Up": Keys.UP, "Down": Keys.DOWN,
        "End": Keys.END, "Home": Keys.HOME, "F4": Keys.F4, "BackSpace": Keys.BACKSPACE,
        "Delete": Keys.DELETE, "shift": Keys.SHIFT, "ctrl": Keys.CONTROL, "alt": Keys.ALT}


class SeleniumSession:
    def __init__(self, browser):
        self.browser = browser
        browser.set_page_load_timeout(PAGE_LOAD)

    def get(self, url):
        self.browser.get(url)

    def refresh(self):
        self.browser.refresh()

    def script(self, body, *args):
        return self.browser.execute_script(body, *args)

    def perform(self, steps):
        actions = ActionChains(self.browser)
        for kind, what, *count in steps:
            if kind == "down":
                actions.key_down(KEYS.get(what, what))
            elif kind == "up":
                actions.key_up(KEYS.get(what, what))
            elif kind == "press":
                actions.send_keys(KEYS.get(what, what))
            elif kind == "text":
                actions.send_keys(what)
            elif kind == "click":
                # The pointer onto the control's middle: what is on top there
                # gets the press (a modal box's backdrop, say), as a driver
                # that aims at the element itself may refuse it.
                x, y = self.script(MIDDLE, what)
                pointer = actions.w3c_actions.pointer_action
                pointer.move_to_location(x, y)
                if count[0] == 2:
                    pointer.double_click()
                else:
                    for _ in range(count[0]):
                        pointer.click()
                # The sources' actions run side by side, one a tick: the keys
                # wait out the move and each press and release.
                for _ in range(1 + 2 * count[0]):
                    actions.w3c_actions.key_action.pause(0)
        actions.perform()

    def viewport(self, width, height):
        # The window around it: in a browser with its own bars (WebKit's
        # MiniBrowser) the page gets a little less.
        self.browser.set_window_size(width, height)

    def screenshot(self, path, element=None):
        if element:
            self.browser.find_element("id", element).screenshot(path)
        else:
            self.browser.save_screenshot(path)

    def quit(self):
        limited(self.browser.quit)
