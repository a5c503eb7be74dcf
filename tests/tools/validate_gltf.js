// Runs the Khronos glTF validator (npm package gltf-validator, found through NODE_PATH) on each
// file named on the command line and prints one line of JSON per file: its path, the numbers of
// errors, warnings, infos and hints, and every message of the first two kinds.
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) =>
            new Promise((resolve, reject) => {
                fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) => {
                    if (error) reject(error.toString());
                    else resolve(new Uint8Array(data));
                });
            }),
    });
    const issues = report.issues;
    return {
        file,
        errors: issues.numErrors,
        warnings: issues.numWarnings,
        infos: issues.numInfos,
        hints: issues.numHints,
        messages: issues.messages.filter((m) => m.severity <= 1)
            .map((m) => ({code: m.code, severity: m.severity, message: m.message, pointer: m.pointer})),
    };
}

(async () => {
    let status = 0;
    for (const file of process.argv.slice(2)) {
        try {
            console.log(JSON.stringify(await validate(file)));
        } catch (error) {
            console.log(JSON.stringify({file, failure: String(error)}));
            status = 1;
        }
    }
    process.exit(status);
})();
