// The W3C Nu HTML checker (vnu.jar from npm) over generated pages, on Debian's Java.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Resolves to the checker's errors: [{ file, line, column, message, extract }], file relative to site.
export function checkHtml(java, vnuJar, site, pages) {
  const files = pages.map((p) => path.join(site, p));
  return new Promise((resolve, reject) => {
    const child = spawn(java, ['-Xss1m', '-jar', vnuJar, '--errors-only', '--format', 'json', ...files],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('error', reject);
    child.on('close', (code) => {
      let report;
      try {
        report = JSON.parse(out);
      } catch {
        reject(new Error(`the HTML checker exited with ${code} without a JSON report:\n${out}`));
        return;
      }
      resolve((report.messages ?? []).filter((m) => m.type === 'error' || m.type === 'non-document-error')
        .map((m) => ({
          file: m.url ? path.relative(site, fileURLToPath(m.url)) : '(checker)',
          line: m.lastLine,
          column: m.firstColumn ?? m.lastColumn,
          message: m.message,
          extract: m.extract,
        })));
    });
  });
}
