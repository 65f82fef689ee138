// Runs a WebAssembly module for WASI under Node.js's own WASI, as a program at a console:
// its standard streams are this process's, its arguments follow the module's name, and
// its exit status is this process's.
//
//   node --no-warnings tests/wasi-run.mjs MODULE.wasm [ARGUMENT...]
//
// Node.js says that WASI is experimental on standard error unless told --no-warnings.
// This runner touches nothing of process.stdin, and imports nothing from node:process:
// either makes standard input non-blocking, and the module would then find no input
// that arrives after it started, such as an age typed at the prompt.
import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { WASI } from "node:wasi";

const [modulePath, ...args] = process.argv.slice(2);
if (modulePath === undefined) {
    process.stderr.write("usage: node --no-warnings wasi-run.mjs MODULE.wasm [ARGUMENT...]\n");
    process.exit(2);
}
const wasi = new WASI({ version: "preview1", args: [basename(modulePath, ".wasm"), ...args], env: {}, returnOnExit: true });
// Node.js calls its own WASI functions straight from the module through V8's fast API
// calls, which keep a view of the module's memory that goes stale once the memory grows:
// a long input that makes the module grow its memory while reading then crashes Node.js
// with a segmentation fault (Node.js issues 46777 and 53087). Called through a plain
// JavaScript function, each takes the ordinary, safe path.
const imports = {};
for (const [moduleName, functions] of Object.entries(wasi.getImportObject())) {
    imports[moduleName] = Object.fromEntries(
        Object.entries(functions).map(([name, call]) => [name, (...values) => call(...values)]));
}
const module = await WebAssembly.compile(await readFile(modulePath));
const instance = await WebAssembly.instantiate(module, imports);
process.exitCode = wasi.start(instance);
