// The page's service worker: keeps the files of one build, for the screen density this
// device uses, and serves them from its cache first, so that after one visit the game
// opens with no network. The build writes `BUILD` above this script: its version (a hash
// of the files' contents) and each file's SHA-256, by density ("common" for both).
//
// A new build installs in the background into a cache of its own, every file checked
// against its hash; an update that fails or is cut short leaves the working version as
// it is. The new version waits: the page tells it to take over when it starts, never
// while a game runs. The old cache goes once the new version is active. Requests for
// files not of the build (the leaderboard's /v1/ calls among them) are never answered
// from the cache or stored.

const DENSITY = new URL(self.location.href).searchParams.get("density") === "lo" ? "lo" : "hi";
const PREFIX = "zenbloc-";
const CACHE = PREFIX + BUILD.version + "-" + DENSITY;
const FILES = Object.assign({}, BUILD.files.common, BUILD.files[DENSITY]);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The leaderboard server serves index.html with this line added to its head; the build's
// hash is of the page without it, and the page is kept with it, so that it plays online.
const SERVER_MARK = '<meta name="zenbloc-server" content="/">\n';

function unmarked(name, body) {
  if (name !== "index.html") return body;
  const text = new TextDecoder().decode(body);
  const at = text.indexOf(SERVER_MARK);
  if (at < 0) return body;
  return new TextEncoder().encode(text.slice(0, at) + text.slice(at + SERVER_MARK.length));
}

// The file as this build has it: from the HTTP cache when that copy is right, else
// fetched again past it; throws when the server has no such copy.
async function fetchChecked(name) {
  for (const mode of ["default", "reload"]) {
    const response = await fetch(new Request(name, { cache: mode }));
    if (!response.ok) throw new Error(name + ": HTTP " + response.status);
    const body = await response.arrayBuffer();
    if (hex(await crypto.subtle.digest("SHA-256", unmarked(name, body))) === FILES[name])
      return new Response(body, { headers: response.headers });
  }
  throw new Error(name + " does not match the build " + BUILD.version);
}

async function fill() {
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(Object.keys(FILES).map(async (name) => {
      if (!(await cache.match(name))) await cache.put(name, await fetchChecked(name));
    }));
  } catch (e) {
    await caches.delete(CACHE);
    throw e;
  }
}

self.addEventListener("install", (event) => event.waitUntil(fill()));

self.addEventListener("activate", (event) => event.waitUntil((async () => {
  for (const key of await caches.keys())
    if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
  await self.clients.claim();
})()));

self.addEventListener("message", (event) => {
  if (event.data === "take-over") self.skipWaiting();
});

// The file of the build a request asks for, or null.
function fileOf(request) {
  if (request.method !== "GET") return null;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  return Object.prototype.hasOwnProperty.call(FILES, name) ? name : null;
}

self.addEventListener("fetch", (event) => {
  const name = fileOf(event.request);
  if (!name) return;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(name)).then((hit) => hit || fetch(event.request)));
});
