// Keeps the page working offline: every file of the page is fetched from its server while there is one,
// and the copy kept of it answers when there is none. The page sends nothing anywhere.

const cacheName = 'qelvane-page';
const files = ['./', 'index.html', 'styles.css', 'app.js', 'core.js', 'view.js', 'dialogs.js', 'commands.js',
               'draft.js', 'preview.js', 'submit.js', 'qelvane-core.js', 'qelvane-core.wasm'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    try {
      const response = await fetch(request);
      if (response.ok) {
        await cache.put(request, response.clone());
      }
      return response;
    } catch (offline) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) {
        return kept;
      }
      throw offline;
    }
  })());
});
