// Validates bills of materials against the official CycloneDX 1.6 JSON schema, with the
// strict JSON validator of @cyclonedx/cyclonedx-library (and the ajv packages it needs),
// installed from the lock file beside this script into the build tree; it works offline.
//
//   node validate.mjs NODE_MODULES FILE.cdx.json...
//
// Prints each file's verdict; the exit status is 1 if any is invalid.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { join } from "node:path";

const [nodeModules, ...files] = process.argv.slice(2);
const { Spec, Validation } = createRequire(join(nodeModules, "@cyclonedx", "cyclonedx-library", "package.json"))(
  "@cyclonedx/cyclonedx-library");
const validator = new Validation.JsonStrictValidator(Spec.Version.v1dot6);
let invalid = 0;
for (const file of files) {
  const errors = await validator.validate(await readFile(file, "utf8"));
  if (errors === null) {
    console.log(`ok: ${file} is valid CycloneDX ${Spec.Version.v1dot6}`);
  } else {
    invalid += 1;
    console.log(`FAIL: ${file} is not valid CycloneDX ${Spec.Version.v1dot6}:\n${JSON.stringify(errors, null, 2)}`);
  }
}
process.exitCode = invalid ? 1 : 0;
