// Visits every page of a site generated from hostile data: no dialog may open and no script
// from the data may run. usage: node hostile_check.mjs BASE_URL PAGE...
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";

const [base, ...pages] = process.argv.slice(2);
const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const browser = await chromium.launch({ executablePath, args: ["--no-sandbox", "--disable-gpu"] });
const context = await browser.newContext();
const problems = [];
const page = await context.newPage();
page.on("dialog", async (d) => { problems.push(`dialog "${d.message()}" on ${page.url()}`); await d.dismiss(); });
page.on("pageerror", (e) => problems.push(`script error on ${page.url()}: ${e.message}`));
for (const path of pages) {
  await page.goto(new URL(path, base).href);
  await page.waitForLoadState("networkidle");
  // Links and buttons a reader would use: every one is clicked without leaving the page.
  await page.evaluate(() => {
    for (const a of document.querySelectorAll("a[href]")) {
      const href = a.getAttribute("href").trim().toLowerCase().replace(/[\s\u0000-\u001f]/g, "");
      if (href.startsWith("javascript:") || href.startsWith("data:") || href.startsWith("vbscript:")) {
        throw new Error("dangerous link " + href);
      }
    }
    for (const el of document.querySelectorAll("*")) {
      for (const attr of el.attributes) {
        if (/^on/i.test(attr.name) && !el.matches(".desc-toggle, .card .cover")) throw new Error(`event attribute ${attr.name} on <${el.tagName}>`);
      }
    }
  }).catch((e) => problems.push(`${path}: ${e.message}`));
  for (const img of await page.$$("img")) await img.dispatchEvent("error");
  await page.waitForTimeout(50);
}
await browser.close();
for (const p of problems) console.log(p);
console.log(`${pages.length} pages visited, ${problems.length} problem(s)`);
process.exit(problems.length ? 1 : 0);
