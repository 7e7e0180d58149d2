// Reads URL cases as JSON lines ({"input": text, "base": text or null}) from the file named
// by the first argument and prints, one JSON line per case, what Node's built-in URL makes of
// them: the URL API's components, or {"failure": true}.
'use strict';
const fs = require('fs');

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (line === '') continue;
  const { input, base } = JSON.parse(line);
  let url;
  try {
    url = base === null || base === undefined ? new URL(input) : new URL(input, base);
  } catch (e) {
    out.push(JSON.stringify({ failure: true }));
    continue;
  }
  out.push(JSON.stringify({
    href: url.href,
    protocol: url.protocol,
    username: url.username,
    password: url.password,
    host: url.host,
    hostname: url.hostname,
    port: url.port,
    pathname: url.pathname,
    search: url.search,
    hash: url.hash,
    origin: url.origin,
  }));
}
process.stdout.write(out.join('\n') + '\n');
