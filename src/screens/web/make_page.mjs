// Puts the page together as one file: the template with the terminal's
// style and script, the two programs and the page's own script inside it.
//   node make_page.mjs TEMPLATE OUTPUT NAME=FILE...
import { readFileSync, writeFileSync } from 'node:fs';

const [template, output, ...parts] = process.argv.slice(2);
let page = readFileSync(template, 'utf8');
for (const part of parts) {
  const split = part.indexOf('=');  // a file's path may hold '=' too
  const [name, file] = [part.slice(0, split), part.slice(split + 1)];
  const marker = `/*${name}*/`;
  if (!page.includes(marker)) throw new Error(`the template has no place for ${name}`);
  // A script's text must not close its own element early.
  const text = readFileSync(file, 'utf8').replace(/<\/(script|style)/gi, '<\\/$1');
  page = page.replace(marker, () => text);
}
writeFileSync(output, page);
