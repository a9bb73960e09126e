// End-to-end checks of the generated site: the demo workbook goes through the real build_site, the result is
// served on loopback and read in Debian's Chromium (through playwright-core) at phone and desktop widths,
// and every page goes through the W3C Nu HTML checker.
//
//   node demo_site_check.mjs --build-site EXE --demo-workbook EXE [--preview-site EXE] --work DIR
//
// Exits 77 (skipped) when a tool is missing. Screenshots for review are left in DIR/screenshots.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { findTools, generateSite, listPages, parseArgs, serveSite } from './demo_site.mjs';
import { checkLinks } from './link_check.mjs';
import { checkHtml } from './nu_checker.mjs';

const args = parseArgs(process.argv.slice(2));
const { tools, missing } = findTools(args);
if (missing.length) {
  console.log(`[  SKIPPED ] generated site in Chromium: missing ${missing.join(', ')}`);
  process.exit(77);
}
const { chromium } = await import('playwright-core');

const WIDTHS = [360, 1280];
const CARD_PAGE_SIZE = 60;
const work = path.resolve(args.work);
const shots = path.join(work, 'screenshots');

const site = await generateSite(tools, work);
const pages = listPages(site);
const catalogue = JSON.parse(fs.readFileSync(path.join(site, 'catalogue.json'), 'utf8'));
const news = JSON.parse(fs.readFileSync(path.join(site, 'actualites.json'), 'utf8'));
const bookPage = pages.find((p) => p.startsWith('livres/'));
const collectionPage = pages.find((p) => p.startsWith('collections/') && p !== 'collections/index.html');
// The HTML checker runs beside the browser checks; its test awaits it.
const htmlErrors = checkHtml(tools.java, tools.vnuJar, site, pages);
htmlErrors.catch(() => {});

let server;
let browser;

before(async () => {
  server = await serveSite(tools, site);
  console.log(`# site served by ${server.by} at ${server.url}`);
  // Playwright gives each launch a fresh profile folder (--user-data-dir) and removes it on close. It adds
  // --no-sandbox unless chromiumSandbox is set: the sandbox stays on except for root, where it cannot start.
  browser = await chromium.launch({
    executablePath: tools.chromium,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const urlOf = (rel) => new URL(rel, server.url).href;

// A browser context of one width that counts every layout shift and refuses any request off the site.
async function newContext(width, options = {}) {
  const context = await browser.newContext({ viewport: { width, height: 800 }, deviceScaleFactor: 1, ...options });
  context.offSite = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (new URL(url).origin === new URL(server.url).origin) return route.continue();
    context.offSite.push(url);
    return route.abort();
  });
  await context.addInitScript(() => {
    window.__layoutShift = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.__layoutShift += entry.value;
    }).observe({ type: 'layout-shift', buffered: true });
  });
  return context;
}

// Collects what a reader would notice going wrong on a page: script errors, console errors, failed requests.
function watch(page) {
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed request: ${r.url()} (${r.failure()?.errorText})`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  return problems;
}

// Scrolls down the page as a reader would, so lazy covers load, then waits for every shown image.
async function scrollThrough(page) {
  await page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    for (let y = 0; y < document.documentElement.scrollHeight; y += innerHeight / 2) {
      scrollTo(0, y);
      await frame();
    }
    scrollTo(0, 0);
    await frame();
  });
  await page.waitForFunction(
    // Slides after the first load as the news carousel turns.
    // A lazy cover of a card drawn after the reader passed it has not started: it loads when scrolled to.
    () => Array.from(document.images).every((img) => img.complete || img.getClientRects().length === 0 ||
      img.closest('.news-track') || (img.loading === 'lazy' && !img.currentSrc)),
    null, { timeout: 15000 });
}

async function pool(items, width, fn) {
  const queue = items.slice();
  await Promise.all(Array.from({ length: width }, async () => {
    while (queue.length) await fn(queue.shift());
  }));
}

const SCREENSHOTS = { 'index.html': 'home', 'catalogue.html': 'catalogue', 'actualites.html': 'news' };
if (bookPage) SCREENSHOTS[bookPage] = 'book';

describe('generated site in Chromium', () => {
  test('the demo site has the pages the checks rely on', () => {
    for (const p of ['index.html', 'catalogue.html', 'actualites.html']) assert.ok(pages.includes(p), `${p} missing`);
    assert.ok(bookPage, 'no book page under livres/');
    assert.ok(catalogue.length > CARD_PAGE_SIZE, `the demo catalogue should hold more than ${CARD_PAGE_SIZE} books`);
    assert.ok(news.length > 1, 'the demo news feed should hold several items');
  });

  for (const width of WIDTHS) {
    test(`every page at ${width} px loads cleanly, fits the width and does not shift`, async () => {
      fs.mkdirSync(shots, { recursive: true });
      // Reduced motion: the news carousel then jumps instead of gliding, so screenshots never catch it halfway.
      const context = await newContext(width, { reducedMotion: 'reduce' });
      const faults = [];
      const notes = [];
      await pool(pages, 8, async (rel) => {
        const page = await context.newPage();
        const problems = watch(page);
        // The news feed is held until the page has settled, so the page's own shifts and the news bar's
        // arrival are measured apart.
        let releaseNews;
        const newsHeld = new Promise((resolve) => { releaseNews = resolve; });
        await page.route('**/actualites.json', async (route) => { await newsHeld; await route.continue(); });
        await page.goto(urlOf(rel), { waitUntil: 'load' });
        await scrollThrough(page);
        const m = await page.evaluate(() => {
          const doc = document.documentElement;
          // What sticks out of the page, leaving aside what scrolls inside its own box (the phone menu).
          const inScroller = (el) => {
            for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
              if (getComputedStyle(a).overflowX !== 'visible') return true;
            }
            return false;
          };
          const wide = Array.from(document.body.querySelectorAll('*'))
            .filter((el) => el.getBoundingClientRect().right > doc.clientWidth + 1 && !inScroller(el))
            .map((el) => `${el.tagName.toLowerCase()}${el.className ? `.${el.className}` : ''} ` +
              `"${(el.textContent || '').trim().slice(0, 40)}"`);
          return { scrollWidth: doc.scrollWidth, clientWidth: doc.clientWidth, wide: wide.slice(-3),
            shift: window.__layoutShift, newsbar: !!document.getElementById('newsbar') };
        });
        if (m.scrollWidth > m.clientWidth) {
          problems.push(`scrolls sideways: ${m.scrollWidth} px wide in ${m.clientWidth} px (${m.wide.join(', ')})`);
        }
        // 0.25 is the usual bound of a poor page; covers are held to no shift at all in the test below.
        if (m.shift >= 0.25) problems.push(`layout shift ${m.shift.toFixed(3)}`);
        else if (m.shift >= 0.1) notes.push(`${rel} ${m.shift.toFixed(3)}`);
        releaseNews();
        if (m.newsbar) {
          await page.waitForSelector('#newsTrack .news-item', { state: 'attached' });
          await scrollThrough(page);
          const newsShift = await page.evaluate(() => window.__layoutShift) - m.shift;
          if (newsShift >= 0.1) notes.push(`${rel} ${newsShift.toFixed(3)} when the news bar arrives`);
        }
        if (SCREENSHOTS[rel]) {
          // The top of long pages is enough for a look, and keeps the picture within image tools' limits.
          const height = Math.min(4000, await page.evaluate(() => document.documentElement.scrollHeight));
          await page.screenshot({ path: path.join(shots, `${SCREENSHOTS[rel]}-${width}.png`), fullPage: true,
            clip: { x: 0, y: 0, width, height } });
        }
        for (const p of problems) faults.push(`${rel}: ${p}`);
        await page.close();
      });
      for (const url of context.offSite) faults.push(`request off the site: ${url}`);
      await context.close();
      const own = notes.filter((n) => !n.includes('news bar')).sort();
      if (own.length) {
        console.log(`# ${own.length} page(s) shift by 0.1 or more at ${width} px: ${own.slice(0, 4).join(', ')}` +
          `${own.length > 4 ? ', …' : ''}`);
      }
      for (const n of notes.filter((x) => x.includes('news bar')).sort()) console.log(`# ${n} at ${width} px`);
      assert.deepEqual(faults, [], `${faults.length} problem(s) at ${width} px:\n${faults.join('\n')}`);
    });
  }

  // Covers and news images must have their room before they arrive. Logos are left out: the shell cannot know
  // their proportions, so they take their width when they load (the layout-shift bound above covers them).
  test('covers and news images keep the room they had before they loaded', async () => {
    const faults = [];
    const targets = ['index.html', 'catalogue.html', bookPage, collectionPage, 'actualites.html'].filter(Boolean);
    const contexts = new Map();
    for (const width of WIDTHS) contexts.set(width, await newContext(width));
    const runs = WIDTHS.flatMap((width) => targets.map((rel) => ({ width, rel })));
    await pool(runs, 4, async ({ width, rel }) => {
      const page = await contexts.get(width).newPage();
      let release;
      const gate = new Promise((resolve) => { release = resolve; });
      // Images are held back until the layout without them has been measured.
      const held = /\/(covers|assets\/actu)\/.+$/;
      await page.route(held, async (route) => { await gate; await route.continue(); });
      await page.goto(urlOf(rel), { waitUntil: 'domcontentloaded' });
      await page.waitForFunction((pattern) => Array.from(document.images)
        .every((img) => img.complete || new RegExp(pattern).test(img.currentSrc || img.src)), held.source);
      if (await page.$('#newsbar')) await page.waitForSelector('#newsbar .news-item', { state: 'attached' });
      const boxes = () => page.evaluate(() => Array.from(document.querySelectorAll('img.cover, img.news-img, main img'))
        .filter((img) => img.getClientRects().length > 0)
        .map((img) => {
          const r = img.getBoundingClientRect();
          // A news slide moves with its carousel: measure it inside the track.
          const track = img.closest('.news-track');
          const x = track ? r.left - track.getBoundingClientRect().left + track.scrollLeft : r.left + scrollX;
          return { src: img.getAttribute('src'), x: Math.round(x), y: Math.round(r.top + scrollY),
            w: Math.round(r.width), h: Math.round(r.height) };
        }));
      const before = await boxes();
      release();
      await scrollThrough(page);
      const afterLoad = await boxes();
      before.forEach((b, i) => {
        const a = afterLoad[i];
        if (!a || a.src !== b.src) {
          faults.push(`${rel} at ${width} px: the images changed while loading (${b.src})`);
        } else if (Math.abs(a.w - b.w) > 1 || Math.abs(a.h - b.h) > 1 || Math.abs(a.x - b.x) > 1 || Math.abs(a.y - b.y) > 1) {
          faults.push(`${rel} at ${width} px: ${b.src} was ${b.w}x${b.h} at (${b.x},${b.y}) before loading, ` +
            `${a.w}x${a.h} at (${a.x},${a.y}) after`);
        }
      });
      await page.close();
    });
    for (const context of contexts.values()) await context.close();
    assert.deepEqual(faults, [], faults.join('\n'));
  });

  // With covers of 1400 x 2100 pixels, pages fetch the thumbnails of the size they show; the originals
  // are only for the cover viewer.
  test('pages fetch cover thumbnails, never the originals, and stay light', async () => {
    const faults = [];
    const targets = ['index.html', collectionPage, bookPage, 'catalogue.html'].filter(Boolean);
    for (const width of WIDTHS) {
      const context = await newContext(width);
      for (const rel of targets) {
        const page = await context.newPage();
        const bodies = [];
        const originals = [];
        page.on('response', (r) => {
          bodies.push(r.body().then((b) => b.length, () => 0));
          if (/\/covers\/[^/]+$/.test(new URL(r.url()).pathname)) originals.push(r.url());
        });
        await page.goto(urlOf(rel), { waitUntil: 'load' });
        await page.waitForLoadState('networkidle');
        const bytes = (await Promise.all(bodies)).reduce((a, b) => a + b, 0);
        console.log(`# ${rel} at ${width} px: ${(bytes / 1024).toFixed(0)} KB transferred, ${bodies.length} requests`);
        if (originals.length) faults.push(`${rel} at ${width} px fetched ${originals.length} original cover(s): ${originals[0]}`);
        if (bytes > 1024 * 1024) faults.push(`${rel} at ${width} px transferred ${bytes} bytes`);
        await page.close();
      }
      await context.close();
    }
    assert.deepEqual(faults, [], faults.join('\n'));
  });

  describe('catalogue page', () => {
    let context;
    let page;
    let problems;
    before(async () => {
      context = await newContext(1280);
      page = await context.newPage();
      problems = watch(page);
      await page.goto(urlOf('catalogue.html'), { waitUntil: 'load' });
      await page.waitForSelector('#catalogue-toolbar', { state: 'visible' });
    });
    after(async () => {
      await context.close();
      assert.deepEqual(problems, []);
    });

    // What a reader expects of the search, written independently of the page's script: accents, case,
    // typographic apostrophes and hyphens do not count, every word must appear, descriptions count.
    const fold = (t) => String(t || '').normalize('NFD').replace(/\p{M}/gu, '').toLowerCase()
      .replace(/[’‘ʼ]/g, "'").replace(/\s+/g, ' ').trim();
    const unhyphen = (t) => t.replace(/[-‐‑–—]/g, '');
    const matchesQuery = (r, query) => {
      const text = fold([r.title, r.subtitle, r.credit, r.id13, r.collection, r.format, r.excerpt].join(' '));
      const variants = [text.replace(/[-‐‑–—]/g, ' '), unhyphen(text)];
      return fold(query).split(' ').filter(Boolean).map(unhyphen)
        .every((word) => variants.some((v) => v.includes(word)));
    };
    // The slugs of the cards a reader sees, in page order.
    const shown = () => page.$$eval('.catalogue-card', (cards) => cards
      .filter((c) => c.getClientRects().length > 0)
      .map((c) => /livres\/(.*)\.html$/.exec(c.querySelector('.meta a').getAttribute('href'))?.[1]));
    // The script writes the count each time it applies the filters, even when the number stays the same.
    const armApplied = () => page.evaluate(() => {
      window.__applied = false;
      const count = document.getElementById('count');
      const seen = new MutationObserver(() => { window.__applied = true; seen.disconnect(); });
      seen.observe(count, { childList: true, characterData: true, subtree: true });
    });
    const applied = () => page.waitForFunction(() => window.__applied === true, null, { timeout: 5000 });
    async function expectShown(rows, what) {
      assert.equal((await page.textContent('#count')).trim(), String(rows.length), `count after ${what}`);
      assert.deepEqual(await shown(), rows.slice(0, CARD_PAGE_SIZE).map((r) => r.slug), `cards shown after ${what}`);
      assert.equal(await page.isVisible('#catalogue-empty'), rows.length === 0, `"Aucun résultat." after ${what}`);
      assert.equal(await page.isVisible('#more'), rows.length > CARD_PAGE_SIZE, `"Afficher plus" after ${what}`);
    }
    async function setFilters({ q = '', collection = '', format = '', year = '' }) {
      await armApplied();
      await page.selectOption('#f_collection', collection);
      await page.selectOption('#f_format', format);
      await page.selectOption('#f_year', year);
      await page.fill('#q', q);
      // An unchanged field fires nothing, so say it changed: the script then always applies once more.
      await page.dispatchEvent('#q', 'input');
      await applied();
    }
    const distinct = (key) => [...new Set(catalogue.map((r) => r[key]).filter(Boolean))];
    const mostCommon = (rows, key) => {
      const n = new Map();
      for (const r of rows) if (r[key]) n.set(r[key], (n.get(r[key]) ?? 0) + 1);
      return [...n].sort((a, b) => b[1] - a[1])[0]?.[0];
    };

    test('opens on the first batch, counting every book', async () => {
      assert.equal(await page.locator('.catalogue-card').count(), Math.min(CARD_PAGE_SIZE, catalogue.length));
      await expectShown(catalogue, 'opening');
    });

    test('the filters offer each collection, format and year of the catalogue once', async () => {
      for (const [id, key] of [['f_collection', 'collection'], ['f_format', 'format'], ['f_year', 'year']]) {
        const values = await page.$$eval(`#${id} option`, (os) => os.map((o) => o.value));
        assert.equal(values[0], '', `${id} starts with the "all" choice`);
        assert.deepEqual(values.slice(1).sort(), distinct(key).sort(), id);
      }
    });

    test('search folds accents, case, apostrophes and hyphens, takes words in any order and reads descriptions', async () => {
      const book = catalogue.find((r) => r.id13 && r.id13.length === 13);
      const isbn = `${book.id13.slice(0, 3)}-${book.id13.slice(3, 4)}-${book.id13.slice(4, 8)}-${book.id13.slice(8, 12)}-${book.id13.slice(12)}`;
      const described = catalogue.find((r) => r.excerpt && r.excerpt.split(/\s+/).some((w) => w.length >= 6));
      const excerptWord = described?.excerpt.split(/[\s,.;:«»()]+/)
        .find((w) => w.length >= 6 && !catalogue.some((r) => fold([r.title, r.subtitle, r.credit].join(' ')).includes(fold(w))));
      const cases = [
        ['ecrire', 'Écrire'],
        ['  ÉCRIRE  ', 'Écrire'],
        ['l’État', "l'État"],
        ["l'etat", "l'État"],
        [isbn, book.title],
        ['Bernard Julie', 'Julie Bernard'],
        ...(excerptWord ? [[excerptWord, 'a word of a description only']] : []),
      ];
      const table = [];
      for (const [query, finds] of cases) {
        const rows = catalogue.filter((r) => matchesQuery(r, query));
        assert.ok(rows.length > 0, `"${query}" should find ${finds} in the demo catalogue`);
        await setFilters({ q: query });
        await expectShown(rows, `searching "${query}"`);
        table.push(`${JSON.stringify(query)} -> ${rows.length}`);
      }
      assert.ok(catalogue.filter((r) => matchesQuery(r, isbn)).every((r) => r.id13 === book.id13), 'the ISBN finds its book only');
      console.log(`# search cases: ${table.join(', ')}`);
    });

    test('the list follows each keystroke without a perceptible delay', async () => {
      await setFilters({});
      const times = [];
      for (const query of ['e', 'ec', 'ecr', 'ecri', 'ecrir', 'ecrire', 'p', 'pa', 'pay', 'paysans', 'la', 'l\'']) {
        times.push(await page.evaluate((value) => new Promise((resolve) => {
          const q = document.getElementById('q');
          const count = document.getElementById('count');
          const start = performance.now();
          const seen = new MutationObserver(() => { seen.disconnect(); resolve(performance.now() - start); });
          seen.observe(count, { childList: true, characterData: true, subtree: true });
          q.value = value;
          q.dispatchEvent(new Event('input'));
        }), query));
      }
      times.sort((a, b) => a - b);
      const median = times[Math.floor(times.length / 2)];
      console.log(`# catalogue keystroke to update: median ${median.toFixed(1)} ms, worst ${times.at(-1).toFixed(1)} ms`);
      assert.ok(median < 250, `median ${median} ms`);
    });

    test('collection, format and year filters narrow the list together', async () => {
      const collection = mostCommon(catalogue, 'collection');
      let rows = catalogue.filter((r) => r.collection === collection);
      await setFilters({ collection });
      await expectShown(rows, `collection "${collection}"`);

      const format = mostCommon(rows, 'format');
      rows = rows.filter((r) => r.format === format);
      await setFilters({ collection, format });
      await expectShown(rows, `collection "${collection}" and format "${format}"`);

      const year = mostCommon(rows, 'year');
      rows = rows.filter((r) => r.year === year);
      await setFilters({ collection, format, year });
      await expectShown(rows, `collection, format and year ${year}`);

      await setFilters({ year });
      await expectShown(catalogue.filter((r) => r.year === year), `year ${year} alone`);
    });

    test('a search without match says "Aucun résultat."', async () => {
      await setFilters({ q: 'zzzz aucun livre' });
      await expectShown([], 'a search without match');
      assert.match(await page.textContent('#catalogue-empty'), /Aucun résultat\./);
    });

    test('"Afficher plus" adds a batch, and a new search starts from the first batch again', async () => {
      await setFilters({});
      await expectShown(catalogue, 'clearing the filters');
      await armApplied();
      await page.click('#more');
      await applied();
      const all = catalogue.slice(0, 2 * CARD_PAGE_SIZE).map((r) => r.slug);
      assert.deepEqual(await shown(), all);
      assert.equal(await page.isVisible('#more'), catalogue.length > 2 * CARD_PAGE_SIZE);
      await setFilters({ q: 'zzzz aucun livre' });
      await expectShown([], 'a search without match');
      await setFilters({});
      await expectShown(catalogue, 'a new search');
    });
  });

  test('the home news bar shows the feed and its buttons wrap around', async () => {
    const context = await newContext(1280);
    const page = await context.newPage();
    const problems = watch(page);
    const feed = page.waitForResponse((r) => r.url().endsWith('/actualites.json'));
    await page.goto(urlOf('index.html'), { waitUntil: 'load' });
    assert.equal((await feed).status(), 200);
    const slides = news.slice(0, 8);
    await page.waitForSelector('#newsTrack .news-item');
    assert.deepEqual(await page.$$eval('#newsTrack .news-item .t', (ts) => ts.map((t) => t.textContent)),
      slides.map((n) => n.title));
    assert.deepEqual(await page.$$eval('#newsTrack .news-link', (ls) => ls.map((l) => l.getAttribute('href'))),
      slides.map((n) => `./actualites.html#actu-${n.id}`));

    // Where the track stands, in slides; each button click must move exactly one, wrapping at both ends.
    const position = () => page.$eval('#newsTrack', (t) => t.scrollLeft / t.clientWidth);
    const settleAt = (i) => page.waitForFunction(
      (want) => { const t = document.getElementById('newsTrack'); return Math.abs(t.scrollLeft - want * t.clientWidth) < 2; },
      i, { timeout: 5000 });
    for (const [button, step] of [['#newsNext', 1], ['#newsPrev', -1], ['#newsPrev', -1], ['#newsNext', 1]]) {
      const from = Math.round(await position());
      const to = (from + step + slides.length) % slides.length;
      await page.click(button);
      await settleAt(to).catch(() => {});
      assert.equal(Math.round(await position() * 100) / 100, to, `${button} from slide ${from}`);
    }

    // Every slide leads to its item on the news page.
    const newsHtml = fs.readFileSync(path.join(site, 'actualites.html'), 'utf8');
    for (const n of slides) assert.ok(newsHtml.includes(`id="actu-${n.id}"`), `actualites.html has no anchor actu-${n.id}`);
    await context.close();
    assert.deepEqual(problems, []);
  });

  test('the cover viewer opens on a cover and closes on Escape, the background and its button', async () => {
    const context = await newContext(1280);
    const page = await context.newPage();
    const problems = watch(page);
    await page.goto(urlOf('index.html'), { waitUntil: 'load' });
    const cover = page.locator('.cover-zoom').first();
    const src = await cover.getAttribute('data-lightbox-src');
    const isOpen = () => page.$eval('#lightbox', (b) => b.classList.contains('open'));
    const open = async () => {
      await cover.click();
      assert.equal(await isOpen(), true, 'the viewer opens');
      assert.equal(await page.getAttribute('#lightboxImg', 'src'), src);
      assert.equal(page.url(), urlOf('index.html'), 'the cover link does not navigate');
    };

    await open();
    await page.waitForFunction(() => document.getElementById('lightboxImg').naturalWidth > 0);
    const top = await page.evaluate(() => scrollY);
    await page.mouse.wheel(0, 600);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => scrollY), top, 'the page does not scroll behind the open viewer');
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(), false, 'Escape closes');
    await page.waitForFunction(() => !document.getElementById('lightboxImg').getAttribute('src'), null, { timeout: 3000 });

    await open();
    const corner = await page.evaluate(() => {
      const box = document.getElementById('lightbox');
      const r = box.getBoundingClientRect();
      return document.elementFromPoint(r.left + 4, r.bottom - 4) === box ? { x: r.left + 4, y: r.bottom - 4 } : null;
    });
    assert.ok(corner, 'the viewer has a background to click');
    await page.mouse.click(corner.x, corner.y);
    assert.equal(await isOpen(), false, 'a click on the background closes');

    await open();
    await page.click('#lightboxClose');
    assert.equal(await isOpen(), false, 'the close button closes');
    await context.close();
    assert.deepEqual(problems, []);
  });

  test('without JavaScript the first cards are visible and the lists of titles link every book', async () => {
    const context = await newContext(360, { javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(urlOf('catalogue.html'), { waitUntil: 'load' });
    assert.equal(await page.locator('.catalogue-card:visible').count(), Math.min(CARD_PAGE_SIZE, catalogue.length));
    assert.equal(await page.isVisible('#catalogue-toolbar'), false, 'the toolbar needs the script');
    const lists = await page.$$eval('.title-lists a', (as) => as.map((a) => a.getAttribute('href')));
    await context.close();
    const linked = new Set();
    for (const list of lists) {
      const html = fs.readFileSync(path.join(site, list), 'utf8');
      for (const m of html.matchAll(/href="\.\.\/livres\/([^"]+)\.html"/g)) linked.add(m[1]);
    }
    assert.deepEqual(catalogue.map((r) => r.slug).filter((slug) => !linked.has(slug)), [], 'books no list links');
  });

  test('keyboard focus is visible on links', async () => {
    const context = await newContext(1280);
    const page = await context.newPage();
    await page.goto(urlOf('catalogue.html'), { waitUntil: 'load' });
    const seen = [];
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      const f = await page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el.tagName !== 'A') return null;
        const s = getComputedStyle(el);
        return { text: (el.textContent || el.getAttribute('aria-label') || '').trim().slice(0, 40),
          inCard: !!el.closest('.card'), outline: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2,
          shadow: s.boxShadow !== 'none' };
      });
      if (!f) continue;
      seen.push(f);
      if (f.inCard && !f.text) continue;
      if (f.inCard) break;
    }
    await context.close();
    assert.ok(seen.some((f) => !f.inCard) && seen.some((f) => f.inCard), 'Tab reaches the menu and a book card');
    const unmarked = seen.filter((f) => !f.outline && !f.shadow).map((f) => f.text);
    assert.deepEqual(unmarked, [], 'links focused without a visible mark');
  });
});

test('no page links to a missing file or anchor', () => {
  // What the scripts build from the data files counts as a link of the page that shows it.
  const extra = [
    ...news.slice(0, 8).flatMap((n) => [
      { from: 'index.html', name: 'news link', value: `./actualites.html#actu-${n.id}` },
      ...(n.image ? [{ from: 'index.html', name: 'news image', value: `./${n.image}` }] : []),
    ]),
    ...catalogue.filter((r) => r.cover).map((r) => ({ from: 'catalogue.html', name: 'cover', value: `covers/${r.cover}` })),
  ];
  const problems = checkLinks(site, pages, extra);
  assert.deepEqual(problems, [], `${problems.length} dead link(s):\n${problems.slice(0, 40).join('\n')}`);
});

test('every page passes the W3C Nu HTML checker', async () => {
  const errors = await htmlErrors;
  const lines = errors.map((e) => `${e.file}:${e.line}:${e.column}: ${e.message}`);
  assert.deepEqual(lines, [], `${errors.length} error(s):\n${lines.join('\n')}`);
});
