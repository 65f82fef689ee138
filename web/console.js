// Runs one of the programs, built for WASI, in the page: its standard output and error
// are written into the console, and its standard input is what the person enters in the
// console's text field, a line at a time as at a terminal. Whatever reaches the field
// reaches the program: keys, an on-screen keyboard, an input method, dictation, a paste.
// The programs read standard input synchronously; the module the page loads went through
// binaryen's asyncify on WASI's fd_read, so that a read can wait, without blocking the
// page, until a line is entered (asyncify-wasm drives that). browser_wasi_shim provides
// WASI; only the console is written here.
import { Fd, ConsoleStdout, WASI, WASIProcExit, wasi as wasiDefinitions } from "./vendor/browser_wasi_shim/index.js";
import * as Asyncify from "./vendor/asyncify-wasm/asyncify.mjs";

const programs = await (await fetch("programs.json")).json();
const requested = new URLSearchParams(location.search).get("program");
const program = programs.includes(requested) ? requested : programs[0];

const consoleArea = document.getElementById("console");
const output = document.getElementById("output");
const field = document.getElementById("line");
const status = document.getElementById("status");
const endInput = document.getElementById("end-input");
const runAgain = document.getElementById("run-again");
document.getElementById("title").textContent = program;
document.title = `${program} in your browser`;
// A link to each of the other programs.
for (const other of programs.filter((name) => name !== program)) {
  const link = document.createElement("a");
  link.textContent = other;
  link.href = `?program=${encodeURIComponent(other)}`;
  document.getElementById("other-programs").append(link, " ");
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The console shows all the program wrote and every line entered, as a terminal echoes
// it; the line being entered stays in the field after it.
let input = null;
function show(text) {
  output.append(text);
}

// Standard input as a terminal gives it: a line once Enter is pressed; Ctrl-D hands over
// what is typed so far, or on an empty line the end of input.
class TypedInput extends Fd {
  constructor() {
    super();
    this.bytes = new Uint8Array(0);
    this.ended = false;
    this.wake = null;
  }
  give(text) {
    const more = encoder.encode(text);
    const joined = new Uint8Array(this.bytes.length + more.length);
    joined.set(this.bytes);
    joined.set(more, this.bytes.length);
    this.bytes = joined;
    this.wake?.();
  }
  end() {
    this.ended = true;
    this.wake?.();
  }
  ready() {
    return this.bytes.length > 0 || this.ended;
  }
  // A promise kept once there is something to read: asyncify-wasm suspends the program
  // until then.
  whenReady() {
    return new Promise((resolve) => {
      this.wake = () => {
        this.wake = null;
        resolve();
      };
    });
  }
  fd_fdstat_get() {
    return { ret: 0, fdstat: new wasiDefinitions.Fdstat(wasiDefinitions.FILETYPE_CHARACTER_DEVICE, 0) };
  }
  fd_read(size) {
    const data = this.bytes.slice(0, size);
    this.bytes = this.bytes.slice(data.length);
    return { ret: 0, data };
  }
}

function give(text) {
  input.give(text);
  show(text);
}

// A line goes to the program once it ends: Enter on any keyboard, or a line end in what
// was pasted or inserted. What follows the last line end stays in the field.
field.addEventListener("input", () => {
  const lastLineEnd = field.value.lastIndexOf("\n");
  if (input === null || lastLineEnd < 0) {
    return;
  }
  const lines = field.value.slice(0, lastLineEnd + 1);
  field.value = field.value.slice(lastLineEnd + 1);
  give(lines);
});

// As Ctrl-D at a terminal: what is entered so far goes to the program without a line end,
// and on an empty line the input ends.
function endOfInput() {
  if (field.value === "") {
    input.end();
  } else {
    const text = field.value;
    field.value = "";
    give(text);
  }
}
field.addEventListener("keydown", (event) => {
  if (input !== null && !event.isComposing && event.ctrlKey && event.key.toLowerCase() === "d") {
    event.preventDefault();
    endOfInput();
  }
});
endInput.addEventListener("click", () => {
  if (input !== null) {
    endOfInput();
    field.focus();
  }
});
// A tap or click anywhere on the console goes to the field, which brings up a phone's
// on-screen keyboard.
consoleArea.addEventListener("click", () => {
  if (!field.disabled) {
    field.focus();
  }
});

function running(yes) {
  field.disabled = !yes;
  endInput.hidden = !yes;
  runAgain.disabled = yes;
}

const module = WebAssembly.compileStreaming(fetch(`${program}.wasm`));

async function run() {
  output.replaceChildren();
  field.value = "";
  status.textContent = `${program} is running.`;
  input = new TypedInput();
  running(true);
  field.focus();

  const written = new ConsoleStdout((bytes) => show(decoder.decode(bytes, { stream: true })));
  const wasi = new WASI([program], [], [input, written, written]);
  const wasiImports = wasi.wasiImport;
  const imports = {
    wasi_snapshot_preview1: {
      ...wasiImports,
      fd_read: (fd, ...rest) =>
        fd === 0 && !input.ready()
          ? input.whenReady().then(() => wasiImports.fd_read(fd, ...rest))
          : wasiImports.fd_read(fd, ...rest),
    },
  };
  const instance = await Asyncify.instantiate(await module, imports);
  wasi.inst = instance;
  let exitStatus = 0;
  try {
    await instance.exports._start();
  } catch (error) {
    if (!(error instanceof WASIProcExit)) {
      throw error;
    }
    exitStatus = error.code;
  }
  input = null;
  running(false);
  status.textContent = `${program} ended with exit status ${exitStatus}.`;
  runAgain.focus();
}

runAgain.addEventListener("click", run);
run();
