// Drives Debian's chromium over a generated sample site served on loopback.
// usage: node site_check.mjs BASE_URL SCREENSHOT_DIR
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import assert from "node:assert/strict";

const [base, shots] = process.argv.slice(2);
const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const browser = await chromium.launch({ executablePath, args: ["--no-sandbox", "--disable-gpu"] });
const failures = [];

async function check(name, fn) {
  try {
    await fn();
    console.log(`ok   ${name}`);
  } catch (err) {
    failures.push(name);
    console.log(`FAIL ${name}\n     ${String(err && err.message || err).split("\n").join("\n     ")}`);
  }
}

const visibleCards = (page, selector) =>
  page.$$eval(selector, (cards) => cards.filter((c) => c.offsetParent !== null).length);

const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
const page = await context.newPage();
const catalogue = await (await fetch(new URL("catalogue.json", base))).json();

await check("catalogue: first page, count and 'Afficher plus'", async () => {
  await page.goto(new URL("catalogue.html", base).href);
  await page.waitForSelector("#catalogue-toolbar:not([hidden])");
  assert.equal(await page.textContent("#count"), String(catalogue.length));
  assert.equal(await visibleCards(page, ".catalogue-card"), 60);
  assert.equal(await page.isVisible("#more"), true);
  await page.click("#more");
  assert.equal(await visibleCards(page, ".catalogue-card"), 120);
  await page.click("#more");
  assert.equal(await visibleCards(page, ".catalogue-card"), catalogue.length);
  assert.equal(await page.isVisible("#more"), false);
  assert.equal(await page.isVisible("#catalogue-empty"), false);
});

await check("catalogue: search text and 'Aucun résultat.'", async () => {
  const term = catalogue[3].title.split(" ").slice(-2).join(" ");
  const expected = catalogue.filter((b) =>
    [b.title, b.subtitle, b.credit, b.id13, b.collection, b.format].join(" ").toLocaleLowerCase("fr").includes(term.toLocaleLowerCase("fr"))).length;
  await page.fill("#q", term.toUpperCase());
  await page.waitForFunction((n) => document.getElementById("count").textContent === String(n), expected);
  assert.equal(await visibleCards(page, ".catalogue-card"), Math.min(expected, 60));
  await page.fill("#q", "aucun livre ne porte ce titre");
  await page.waitForFunction(() => document.getElementById("count").textContent === "0");
  assert.equal(await page.isVisible("#catalogue-empty"), true);
  assert.equal(await page.isVisible("#more"), false);
  await page.fill("#q", "");
  await page.waitForFunction((n) => document.getElementById("count").textContent === String(n), catalogue.length);
});

await check("catalogue: the three filters", async () => {
  for (const [select, key] of [["#f_collection", "collection"], ["#f_format", "format"], ["#f_year", "year"]]) {
    const value = catalogue[1][key];
    const expected = catalogue.filter((b) => b[key] === value).length;
    await page.selectOption(select, value);
    await page.waitForFunction((n) => document.getElementById("count").textContent === String(n), expected);
    assert.equal(await visibleCards(page, ".catalogue-card"), Math.min(expected, 60), `${key} = ${value}`);
    await page.selectOption(select, "");
  }
  await page.selectOption("#f_collection", catalogue[1].collection);
  await page.selectOption("#f_format", catalogue[1].format);
  const both = catalogue.filter((b) => b.collection === catalogue[1].collection && b.format === catalogue[1].format).length;
  await page.waitForFunction((n) => document.getElementById("count").textContent === String(n), both);
});

await check("catalogue script without one of its elements leaves the plain list", async () => {
  const ctx = await browser.newContext();
  const p = await ctx.newPage();
  await p.route("**/catalogue.html", async (route) => {
    const response = await route.fetch();
    const html = (await response.text()).replace(/<p><button id="more"[^]*?<\/p>/, "");
    await route.fulfill({ response, body: html });
  });
  await p.goto(new URL("catalogue.html", base).href);
  await p.waitForLoadState("load");
  // The page carries the first batch of cards; the plain lists of titles link the others.
  assert.equal(await visibleCards(p, ".catalogue-card"), Math.min(60, catalogue.length));
  assert.equal(await p.isVisible("#catalogue-toolbar"), false);
  await ctx.close();
});

await check("progressive grid of 61 cards", async () => {
  await page.goto(new URL("collections/histoire.html", base).href);
  assert.equal(await page.$$eval(".progressive-card-grid .card", (c) => c.length), 61);
  assert.equal(await visibleCards(page, ".progressive-card-grid .card"), 60);
  const button = page.locator(".progressive-card-more");
  assert.equal(await button.getAttribute("aria-expanded"), "false");
  assert.equal(await button.getAttribute("aria-controls"), "progressive-card-grid-1");
  await button.click();
  assert.equal(await visibleCards(page, ".progressive-card-grid .card"), 61);
  assert.equal(await page.isVisible(".progressive-card-actions"), false);
});

await check("news carousel: slides, buttons and wrap-around", async () => {
  const feed = await (await fetch(new URL("actualites.json", base))).json();
  await page.goto(new URL("index.html", base).href);
  await page.waitForSelector("#newsTrack .news-item");
  assert.equal(await page.$$eval("#newsTrack .news-item", (s) => s.length), Math.min(8, feed.length));
  assert.equal(await page.getAttribute("#newsTrack .news-link", "href"), "./actualites.html#actu-" + feed[0].id);
  const position = () => page.$eval("#newsTrack", (t) => Math.round(t.scrollLeft / t.clientWidth));
  await page.click("#newsNext");
  await page.waitForFunction(() => { const t = document.getElementById("newsTrack"); return Math.round(t.scrollLeft / t.clientWidth) === 1; });
  await page.click("#newsPrev");
  await page.waitForFunction(() => document.getElementById("newsTrack").scrollLeft < 2);
  await page.click("#newsPrev");
  await page.waitForFunction((last) => { const t = document.getElementById("newsTrack"); return Math.round(t.scrollLeft / t.clientWidth) === last; },
                             Math.min(8, feed.length) - 1);
  await page.click("#newsNext");
  await page.waitForFunction(() => document.getElementById("newsTrack").scrollLeft < 2);
  assert.equal(await position(), 0);
});

await check("cover viewer: opens, closes on Escape and on the background", async () => {
  await page.goto(new URL("catalogue.html", base).href);
  const cover = page.locator(".cover-zoom").first();
  const src = await cover.getAttribute("data-lightbox-src");
  await cover.click();
  await page.waitForSelector("#lightbox.open");
  assert.equal(await page.getAttribute("#lightboxImg", "src"), src);
  await page.keyboard.press("Escape");
  await page.waitForSelector("#lightbox:not(.open)", { state: "attached" });
  await page.waitForFunction(() => !document.getElementById("lightboxImg").getAttribute("src"));
  await cover.click();
  await page.waitForSelector("#lightbox.open");
  await page.mouse.click(8, 400);
  await page.waitForSelector("#lightbox:not(.open)", { state: "attached" });
});

await check("without JavaScript every card is visible", async () => {
  const plain = await browser.newContext({ javaScriptEnabled: false });
  const p = await plain.newPage();
  await p.goto(new URL("catalogue.html", base).href);
  // The page carries the first batch of cards; the plain lists of titles link the others.
  assert.equal(await visibleCards(p, ".catalogue-card"), Math.min(60, catalogue.length));
  assert.equal(await p.isVisible("#catalogue-toolbar"), false);
  await p.goto(new URL("collections/histoire.html", base).href);
  assert.equal(await visibleCards(p, ".progressive-card-grid .card"), 61);
  await plain.close();
});

await check("screenshots", async () => {
  const book = catalogue.find((b) => b.cover).slug;
  for (const width of [1280, 375]) {
    const ctx = await browser.newContext({ viewport: { width, height: 900 } });
    const p = await ctx.newPage();
    for (const [name, path] of [["home", "index.html"], ["catalogue", "catalogue.html"], ["book", `livres/${book}.html`],
                                ["news", "actualites.html"]]) {
      await p.goto(new URL(path, base).href);
      await p.waitForLoadState("networkidle");
      await p.screenshot({ path: `${shots}/${name}-${width}.png`, fullPage: true });
    }
    await ctx.close();
  }
});

await browser.close();
if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
