// The offline copy: every file of the build is kept in the browser's cache on the first visit,
// so the game starts later with no connection (from the home screen too). The network stays
// first while it answers, so a new build replaces the copy on the next visit with a connection.
'use strict';

const CACHE = 'laserwing-@BUILD_ID@';
const FILES = [@BUILD_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('laserwing-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          // Page options (?driver=1, ?memory=1) share the one copy of the page.
          const key = new URL(request.url);
          key.search = '';
          caches.open(CACHE).then((c) => c.put(key.href, copy));
        }
        return response;
      })
      .catch(() => caches.open(CACHE).then((c) => c.match(request, { ignoreSearch: true }))
        .then((hit) => hit || Response.error())));
});
