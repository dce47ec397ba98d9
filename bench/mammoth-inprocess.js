// Times mammoth converting one document inside a Node process that is already running and warmed
// up, as a server that keeps the converter loaded would: one conversion of a warm-up document,
// then RUNS timed conversions of the document. Prints one line: the median seconds, each run's
// seconds and the process's peak resident memory in KB.
//   node mammoth-inprocess.js MAMMOTH_MODULE_DIR WARMUP.docx DOCUMENT.docx [RUNS]
"use strict";

const [moduleDir, warmup, document, runsText] = process.argv.slice(2);
if (!moduleDir || !warmup || !document) {
    console.error("usage: node mammoth-inprocess.js MAMMOTH_MODULE_DIR WARMUP.docx DOCUMENT.docx [RUNS]");
    process.exit(2);
}
const mammoth = require(moduleDir);
const runs = Math.max(1, parseInt(runsText || "3", 10));

async function convert(path) {
    const result = await mammoth.convertToHtml({ path });
    if (!result.value) throw new Error("no HTML for " + path);
    return result.value.length;
}

(async () => {
    await convert(warmup);
    const seconds = [];
    for (let i = 0; i < runs; i++) {
        const start = process.hrtime.bigint();
        await convert(document);
        seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
    }
    const sorted = [...seconds].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
    console.log(`median ${median.toFixed(4)} runs ${seconds.map((s) => s.toFixed(4)).join(",")} ` +
                `maxrss_kb ${process.resourceUsage().maxRSS}`);
})().catch((e) => {
    console.error(String(e && e.stack ? e.stack : e));
    process.exit(1);
});
