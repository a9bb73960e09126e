// Dead-link check of a generated site: every relative href, src, srcset candidate and cover-viewer source
// of every page must name a file of the site, and a #fragment an id of the page it leads to. Links the
// scripts build from the data files (news images, catalogue covers) are checked the same way.
import fs from 'node:fs';
import path from 'node:path';

const ATTR = /\s(href|src|srcset|data-lightbox-src)\s*=\s*(?:"([^"]*)"|'([^']*)')/gi;

function decodeEntities(s) {
  return s.replace(/&(#x[0-9a-f]+|#\d+|amp|quot|apos|lt|gt|#x27);/gi, (m, name) => {
    const n = name.toLowerCase();
    if (n.startsWith('#x')) return String.fromCodePoint(parseInt(n.slice(2), 16));
    if (n.startsWith('#')) return String.fromCodePoint(parseInt(n.slice(1), 10));
    return { amp: '&', quot: '"', apos: "'", lt: '<', gt: '>' }[n];
  });
}

// The markup a reader's browser follows: scripts and style sheets are left out, their text holds no links.
function markup(html) {
  return html.replace(/<script\b[\s\S]*?<\/script>/gi, '').replace(/<style\b[\s\S]*?<\/style>/gi, '');
}

function idsOf(html) {
  const ids = new Set();
  for (const m of markup(html).matchAll(/\sid\s*=\s*(?:"([^"]*)"|'([^']*)')/gi)) ids.add(decodeEntities(m[1] ?? m[2]));
  return ids;
}

// The links of one page, as [attribute, value] pairs.
export function linksOf(html) {
  const out = [];
  for (const m of markup(html).matchAll(ATTR)) {
    const name = m[1].toLowerCase();
    const value = decodeEntities(m[2] ?? m[3]).trim();
    if (name === 'srcset') {
      for (const candidate of value.split(',')) {
        const url = candidate.trim().split(/\s+/)[0];
        if (url) out.push([name, url]);
      }
    } else {
      out.push([name, value]);
    }
  }
  return out;
}

// Problems found, as "page: attribute=value (reason)" lines; empty when every target exists.
export function checkLinks(site, pages, extra = []) {
  const root = path.resolve(site);
  const idCache = new Map();
  const ids = (file) => {
    if (!idCache.has(file)) idCache.set(file, idsOf(fs.readFileSync(file, 'utf8')));
    return idCache.get(file);
  };
  const problems = [];
  const check = (fromRel, name, value, html) => {
    if (!value || value === '#') return;
    if (/^[a-z][a-z0-9+.-]*:/i.test(value) || value.startsWith('//')) return;  // off the site
    const [beforeHash, fragment] = value.split('#');
    const target = beforeHash.split('?')[0];
    let file;
    if (target === '') {
      file = path.join(root, fromRel);
    } else {
      let decoded;
      try {
        decoded = decodeURIComponent(target);
      } catch {
        problems.push(`${fromRel}: ${name}=${value} (bad escape)`);
        return;
      }
      file = path.resolve(path.dirname(path.join(root, fromRel)), decoded);
      if (file !== root && !file.startsWith(root + path.sep)) {
        problems.push(`${fromRel}: ${name}=${value} (outside the site)`);
        return;
      }
      if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
      if (!fs.existsSync(file)) {
        problems.push(`${fromRel}: ${name}=${value} (missing)`);
        return;
      }
    }
    if (fragment && file.endsWith('.html')) {
      const known = target === '' && html ? idsOf(html) : ids(file);
      if (!known.has(decodeURIComponent(fragment))) problems.push(`${fromRel}: ${name}=${value} (no id "${fragment}")`);
    }
  };
  for (const rel of pages) {
    const html = fs.readFileSync(path.join(root, rel), 'utf8');
    for (const [name, value] of linksOf(html)) check(rel, name, value, html);
  }
  for (const { from, name, value } of extra) check(from, name, value, null);
  return problems;
}
