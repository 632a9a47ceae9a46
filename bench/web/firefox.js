// Firefox for bench_web.py: one headless Firefox ESR driven by puppeteer-core
// over WebDriver BiDi, answering one JSON command a line on stdin with one
// JSON line on stdout.
'use strict';
const readline = require('readline');
const puppeteer = require('puppeteer-core');

async function main() {
  const language = process.argv[2] || 'de-DE';
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: process.argv[3],
    defaultViewport: { width: 1600, height: 1000 },
    extraPrefsFirefox: { 'intl.accept_languages': language, 'intl.locale.requested': language },
  });
  const page = (await browser.pages())[0] || await browser.newPage();
  const answer = (value) => process.stdout.write(JSON.stringify(value) + '\n');
  answer({ ready: true });
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const command = JSON.parse(line);
    try {
      if (command.get !== undefined) {
        await page.goto(command.get, { waitUntil: 'commit' });
        answer({ value: null });
      } else if (command.run !== undefined) {
        // The body of a function, as WebDriver's Execute Script takes it.
        answer({ value: await page.evaluate(`(function () { ${command.run} })()`) });
      } else if (command.click !== undefined) {
        await page.mouse.click(command.click[0], command.click[1]);
        answer({ value: null });
      } else if (command.reload !== undefined) {
        await page.reload({ waitUntil: 'commit' });
        answer({ value: null });
      } else if (command.quit !== undefined) {
        break;
      }
    } catch (error) {
      answer({ error: String(error) });
    }
  }
  await browser.close();
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
