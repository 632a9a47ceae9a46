// Firefox driven by puppeteer-core for the tests and the bench
// (engines/firefox.py): one request per line on stdin, one answer per line
// on stdout, both JSON, the answer with its request's number (call).
//
//   node bridge.mjs            then  {"call": 1, "op": "launch", ...}, {"call": 2, "op": "page"}, ...
//
// Firefox is reached over WebDriver BiDi, which needs no geckodriver.
import puppeteer from 'puppeteer-core';
import readline from 'node:readline';

let browser = null;
let context = null;
let page = null;

// The table's key names as puppeteer's.
const KEYS = {
  Tab: 'Tab', Return: 'Enter', space: ' ', Escape: 'Escape', Left: 'ArrowLeft',
  Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown', End: 'End', Home: 'Home', F4: 'F4',
  BackSpace: 'Backspace', Delete: 'Delete', shift: 'Shift', ctrl: 'Control', alt: 'Alt',
};
const keyOf = (name) => KEYS[name] || name;

// Page errors and the policy's violations, seen from the document's start.
function watch() {
  window.__koerperViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__koerperViolations.push(event.effectiveDirective + ' ' + event.blockedURI);
  });
}

// A touch screen's pointer as Firefox's own preferences give it (BiDi has no
// such emulation): coarse and without hover, and touch events as a phone
// sends them. They hold for the whole browser.
const TOUCH_SCREEN = {
  'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1,
  'dom.w3c_touch_events.enabled': 1, 'dom.w3c_touch_events.legacy_apis.enabled': true,
  'dom.maxtouchpoints.testing.value': 5,
};

// A viewport of that size in CSS pixels; a device's also its pixel ratio
// and orientation (BiDi's setViewport and screen orientation).
function viewportOf({ width, height, ratio }) {
  if (!ratio)
    return { width, height };
  return { width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true,
           isLandscape: width > height };
}

const ops = {
  async launch({ executable, language, width, height, touch }) {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: executable, headless: true,
      defaultViewport: { width, height },
      extraPrefsFirefox: { 'intl.accept_languages': language,
                           'intl.locale.requested': language,
                           ...(touch ? TOUCH_SCREEN : {}) } });
    // Its process group, which the caller ends with it.
    return { version: await browser.version(), pid: browser.process().pid };
  },
  // A fresh page in a context of its own: no service worker, cache or
  // storage of the cases before.
  async page(size) {
    await ops.closePage();
    context = await browser.createBrowserContext();
    page = await context.newPage();
    await page.setViewport(viewportOf(size));
    await page.evaluateOnNewDocument(watch);
    return null;
  },
  async closePage() {
    if (context) {
      const closing = context;
      context = page = null;
      await closing.close();
    }
    return null;
  },
  async goto({ url }) {
    await page.goto(url, { waitUntil: 'load', timeout: 60000 });
    return null;
  },
  async reload() {
    await page.reload({ waitUntil: 'load', timeout: 60000 });
    return null;
  },
  async script({ body, args }) {
    const value = await page.evaluate(
      '(function () {' + body + '\n}).apply(null, ' + JSON.stringify(args) + ')');
    return value === undefined ? null : value;
  },
  async perform({ steps }) {
    for (const [kind, what, count] of steps) {
      if (kind === 'down')
        await page.keyboard.down(keyOf(what));
      else if (kind === 'up')
        await page.keyboard.up(keyOf(what));
      else if (kind === 'press')
        await page.keyboard.press(keyOf(what));
      else if (kind === 'text')
        await page.keyboard.type(what);
      else if (kind === 'click')
        await page.click('#' + what, { count });
    }
    return null;
  },
  // A finger's tap on the element's middle (touch pointers over BiDi).
  async tap({ id }) {
    const [x, y] = await page.evaluate((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)];
    }, id);
    await page.touchscreen.tap(x, y);
    return null;
  },
  // The page's viewport, or a device's screen (width, height, ratio).
  async viewport(size) {
    await page.setViewport(viewportOf(size));
    return null;
  },
  async screenshot({ path, id }) {
    if (id) {
      const element = await page.$('#' + id);
      await element.screenshot({ path });
    } else {
      await page.screenshot({ path });
    }
    return null;
  },
  // The ids of the elements of `role` in the accessibility tree, and of
  // those among them named `name` (ARIA queries: BiDi's locateNodes).
  async aria({ role, name }) {
    const query = name === undefined ? `[role="${role}"]`
                                     : `[name=${JSON.stringify(name)}][role="${role}"]`;
    const found = await page.$$('::-p-aria(' + query + ')');
    return Promise.all(found.map((handle) => handle.evaluate((e) => e.id)));
  },
  async quit() {
    if (browser)
      await browser.close();
    browser = null;
    return null;
  },
};

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', (line) => {
  queue = queue.then(async () => {
    const request = JSON.parse(line);
    let answer;
    try {
      answer = { call: request.call, ok: true, value: await ops[request.op](request) };
    } catch (error) {
      answer = { call: request.call, ok: false, error: String(error && error.stack || error) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
    if (request.op === 'quit')
      process.exit(0);
  });
});
lines.on('close', () => {
  queue.then(() => (browser ? browser.close() : null)).finally(() => process.exit(0));
});
