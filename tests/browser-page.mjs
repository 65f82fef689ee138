// Tests the web page that runs the WebAssembly programs, in a real browser driven by
// playwright-core, as people use it: real key presses on a desktop, taps and text
// inserted as an on-screen keyboard or an input method does on phones (Playwright's
// device profiles), a paste; at 320 CSS px; and checked by axe-core for WCAG 2.1 A and
// AA in the light and the dark colour scheme. Any breach of the page's
// Content-Security-Policy fails a check. The page is served from 127.0.0.1 by a plain
// static file server, as a user would serve it.
//
//   node tests/browser-page.mjs --page DIR --node-modules DIR --browser CHROMIUM
//        --browser-package PACKAGE --screenshots DIR -- HARNESS [--table CASES.json]...
//
// What the page must show comes from the programs' case tables, as the harness (HARNESS,
// with its interpreter, the one reader of their format) gives them, and every program
// gets its checks: a program whose table has a prompt is one people type to, with lines
// its table has cases for; each line typed must bring what the table's case for that
// standard input says, the typed line echoed after the prompt, as at a terminal; the
// others just write. A failed check saves a screenshot of the page in the screenshots
// folder. Without the browser the test fails, naming the package to install.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize, resolve } from "node:path";
import { parseArgs } from "node:util";

const { values: options, positionals: harness } = parseArgs({
  options: {
    page: { type: "string" },
    "node-modules": { type: "string" },
    browser: { type: "string" },
    "browser-package": { type: "string" },
    screenshots: { type: "string" },
  },
  allowPositionals: true,
});
if (!options.browser || !existsSync(options.browser)) {
  console.log(`FAIL: no browser at '${options.browser}' (Debian: ${options["browser-package"]})`);
  process.exit(1);
}
// The cases a page can show: none that measures memory over a huge input.
const tables = JSON.parse(execFileSync(harness[0], [...harness.slice(1), "--expanded", "--without", "bounded-memory"],
  { encoding: "utf8", maxBuffer: 1 << 26 }));
if (tables.length === 0) {
  console.log("FAIL: the harness gave no case table");
  process.exit(1);
}
// What the table says the program writes for this standard input.
function outputFor(table, stdin) {
  const found = table.cases.find((entry) => !entry.args && !entry["stdout-to"] && entry.input === stdin);
  if (!found) {
    throw new Error(`${table.program}'s case table has no case for the input ${JSON.stringify(stdin)}`);
  }
  return found.output;
}
// The one-line inputs of a table's cases, each a line a person could type.
const isOneLine = (text) => typeof text === "string" && text.indexOf("\n") === text.length - 1;
const typeableLines = (table) => [...new Set(table.cases
  .filter((entry) => !entry.args && !entry["stdout-to"])
  .map((entry) => entry.input)
  .filter((text) => isOneLine(text) && /^[\x20-\x7e]{1,40}\n$/.test(text)))];
const requireModule = createRequire(resolve(options["node-modules"], "playwright-core", "package.json"));
const { chromium, devices } = requireModule("playwright-core");
const { AxeBuilder } = requireModule("@axe-core/playwright");

const contentTypes = {
  ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
  ".css": "text/css", ".json": "application/json", ".wasm": "application/wasm", ".txt": "text/plain",
};
const server = createServer(async (request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, "http://localhost").pathname));
  try {
    const body = await readFile(join(options.page, path.endsWith("/") ? `${path}index.html` : path));
    response.writeHead(200, { "Content-Type": contentTypes[extname(path) || ".html"] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const address = `http://127.0.0.1:${server.address().port}/`;

// Flags for a machine with no network beyond the loopback, run as any user.
const browser = await chromium.launch({
  executablePath: options.browser,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});

const outputText = (page) => page.evaluate(() => document.getElementById("output").textContent);
const statusText = (page) => page.evaluate(() => document.getElementById("status").textContent);
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? "");

async function waitFor(page, what, read, expected) {
  const deadline = Date.now() + 10000;
  let actual;
  while (Date.now() < deadline) {
    actual = await read(page);
    if (actual === expected) {
      return;
    }
    await page.waitForTimeout(50);
  }
  throw new Error(`${what}: expected ${JSON.stringify(expected)}, actual ${JSON.stringify(actual)}`);
}

function expect(what, actual, expected) {
  if (actual !== expected) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, actual ${JSON.stringify(actual)}`);
  }
}

// What a person does, one step at a time: a string is a key press; otherwise a tap or a
// click on an element, text inserted without key presses, a paste, or a look at what has
// the focus.
const steps = {
  async key(page, key) {
    await page.keyboard.press(key);
  },
  async tap(page, selector) {
    await page.tap(selector);
  },
  async click(page, selector) {
    await page.click(selector);
  },
  async insert(page, text) {
    await page.keyboard.insertText(text);
  },
  async paste(page, text) {
    await page.evaluate((text) => navigator.clipboard.writeText(text), text);
    await page.keyboard.press("Control+V");
  },
  async focused(page, id) {
    expect("what has the focus", await focusedId(page), id);
  },
  // The element with the focus shows it: an outline a sighted keyboard user sees.
  async focusVisible(page) {
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    if (outline === "none") {
      throw new Error(`#${await focusedId(page)} has the focus but shows no outline`);
    }
  },
  async prompt(page, _, table) {
    await waitFor(page, "the prompt", outputText, table.prompt);
  },
  async ended(page, _, table) {
    await waitFor(page, "the status", statusText, `${table.program} ended with exit status 0.`);
  },
};

// The checks of a program people type to. The lines typed are its table's one-line
// inputs: two of them, one with a letter, and the longest, pasted and inserted.
function checksOfAsking(table) {
  const prompt = table.prompt;
  const lines = typeableLines(table);
  if (lines.length < 4) {
    throw new Error(`${table.program}'s case table has ${lines.length} one-line inputs; the page's checks type 4`);
  }
  const [first, second, third, fourth] = lines;
  const word = lines.find((line) => /[A-Za-z]/.test(line)) ?? third;
  // The longest one-line input of a case in the table, its pieces joined: the page must
  // take a line longer than any screen is wide.
  const longLine = table.cases
    .filter((entry) => Array.isArray(entry.stdin))
    .map((entry) => entry.input)
    .filter(isOneLine)
    .reduce((longest, text) => (text.length > longest.length ? text : longest), first);
  // The key presses that type a line, and what the page then shows: the prompt, the line
  // echoed, and the rest of what the table says the program writes for it.
  const keysOf = (line) => [...line.slice(0, -1)].concat("Enter");
  const shownFor = (line) => `${prompt}${line}${outputFor(table, line).slice(prompt.length)}`;
  const noInput = outputFor(table, "");
  const checks = [
    { name: "prompt-before-any-key", steps: [], output: prompt, running: true, axe: true },
    { name: "typed-line", steps: keysOf(first), output: shownFor(first), axe: true },
    { name: "another-typed-line", steps: keysOf(second), output: shownFor(second) },
    { name: "typed-word", steps: keysOf(word), output: shownFor(word) },
    { name: "ctrl-d-on-no-input", steps: ["Control+d"], output: noInput },
    { name: "run-again", steps: [...keysOf(third), { ended: true }, { click: "#run-again" }, { prompt: true },
      ...keysOf(second)], output: shownFor(second) },
    { name: "keyboard-alone", steps: [{ focused: "line" }, "Tab", { focused: "end-input" }, { focusVisible: true },
      "Shift+Tab", { focused: "line" }, ...keysOf(second), { ended: true }, { focused: "run-again" },
      { focusVisible: true }, "Enter", { prompt: true }, { focused: "line" }, ...keysOf(fourth)],
      output: shownFor(fourth) },
    { name: "paste-of-a-long-line", permissions: ["clipboard-read", "clipboard-write"],
      steps: [{ paste: longLine }], output: shownFor(longLine) },
    { name: "narrow-screen-320-px", viewport: { width: 320, height: 640 },
      steps: [{ insert: longLine.slice(0, -1) }, { narrow: true }, "Enter"], output: shownFor(longLine) },
    { name: "reduced-motion-caret-steady", reducedMotion: "reduce", steps: [{ caretSteady: true }], output: prompt,
      running: true },
  ];
  for (const device of ["Pixel 7", "iPhone 13"]) {
    const name = device.toLowerCase().replace(/ /g, "-");
    checks.push(
      { name: `${name}-tap-and-type`, device,
        steps: [{ tap: "#console" }, { focused: "line" }, { insert: first.slice(0, -1) }, "Enter"],
        output: shownFor(first) },
      { name: `${name}-end-input-on-no-input`, device, steps: [{ tap: "#end-input" }], output: noInput },
    );
  }
  return checks;
}
// The checks of a program that just writes.
function checksOfWriting(table) {
  const written = outputFor(table, "");
  return [
    { name: "program-that-writes", steps: [], output: written, axe: true },
    { name: "notices-linked", steps: [{ notices: true }], output: written },
  ];
}
// Each check loads the page with its program, as a device if it names one, waits for the
// prompt where there is one, takes its steps, and then finds exactly the expected output.
const checks = tables.flatMap((table) =>
  ("prompt" in table ? checksOfAsking(table) : checksOfWriting(table))
    .map((check) => ({ ...check, table, name: `${table.program}.${check.name}` })));
// The layout fits the screen's width, and the field's text is large enough that phones
// do not zoom in on it.
steps.narrow = async (page) => {
  const sizes = await page.evaluate(() => ({
    scrolling: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    fieldText: parseFloat(getComputedStyle(document.getElementById("line")).fontSize),
  }));
  expect("sideways scrolling (CSS px)", sizes.scrolling, 0);
  if (sizes.fieldText < 16) {
    throw new Error(`the field's text is ${sizes.fieldText} px, under 16 px`);
  }
};
// The page links to the notices of what the programs are built from, and they are there.
steps.notices = async (page) => {
  const response = await page.request.get(new URL(await page.getAttribute("footer a", "href"), page.url()).href);
  expect("the notices' HTTP status", response.status(), 200);
  if (!(await response.text()).includes("notices of what its programs are built from")) {
    throw new Error("the page's notices link leads to something other than the notices");
  }
};
steps.caretSteady = async (page) => {
  expect("the caret's animation", await page.evaluate(() => getComputedStyle(document.getElementById("line")).caretAnimation), "manual");
};

async function accessibilityViolations(page) {
  const found = [];
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    const results = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]).analyze();
    for (const violation of results.violations) {
      found.push(`${colorScheme}: ${violation.id} (${violation.nodes.map((node) => node.target.join(" ")).join(", ")})`);
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
  return found;
}

console.log(`Node.js ${process.version}, Chromium ${browser.version()}`);
let failed = 0;
await mkdir(options.screenshots, { recursive: true });
for (const check of checks) {
  const context = await browser.newContext({
    ...(check.device ? devices[check.device] : {}),
    ...(check.viewport ? { viewport: check.viewport } : {}),
    ...(check.reducedMotion ? { reducedMotion: check.reducedMotion } : {}),
  });
  if (check.permissions) {
    await context.grantPermissions(check.permissions, { origin: address });
  }
  // Every breach of the Content-Security-Policy, as the page sees it.
  await context.addInitScript(() => {
    window.policyViolations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  const page = await context.newPage();
  const { table } = check;
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  try {
    await page.goto(`${address}?program=${encodeURIComponent(table.program)}`);
    if ("prompt" in table) {
      // As a person does, the first step comes once the prompt shows.
      await waitFor(page, "the status", statusText, `${table.program} is running.`);
      await steps.prompt(page, true, table);
    }
    if (check.axe && check.running) {
      const violations = await accessibilityViolations(page);
      expect("WCAG 2.1 A and AA violations while the program runs", violations.join("; "), "");
    }
    for (const step of check.steps) {
      if (typeof step === "string") {
        await steps.key(page, step);
      } else {
        const [[action, argument]] = Object.entries(step);
        await steps[action](page, argument, table);
      }
    }
    if (!check.running) {
      await steps.ended(page, true, table);
    }
    await waitFor(page, "the output", outputText, check.output);
    // What the console shows a person is that, with nothing added around it.
    expect("the console as shown", (await page.evaluate(() => document.getElementById("console").innerText)).trimEnd(),
           check.output.trimEnd());
    if (check.axe && !check.running) {
      const violations = await accessibilityViolations(page);
      expect("WCAG 2.1 A and AA violations once the program ended", violations.join("; "), "");
    }
    expect("breaches of the Content-Security-Policy",
           (await page.evaluate(() => window.policyViolations)).join("; "), "");
    if (pageErrors.length > 0) {
      throw new Error(`the page's script failed: ${pageErrors.join("; ")}`);
    }
    console.log(`ok: ${check.name}`);
  } catch (error) {
    failed += 1;
    const screenshot = join(options.screenshots, `${check.name}.png`);
    await page.screenshot({ path: screenshot, fullPage: true });
    console.log(`FAIL: ${check.name}: ${error.message}\n  screenshot: ${screenshot}`);
  }
  await context.close();
}
await browser.close();
server.close();
console.log(`web page: ${checks.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
