// Keeps the page's files, so that a page once loaded starts again with no network. The
// network comes first while there is one, so that a new build is seen at its next load; the
// kept copies answer when it fails. The cache is named for the build's version, and an older
// one is let go once this one is in place.
"use strict";
const kept = "noiselife-@PROJECT_VERSION@";
const files = ["./", "index.html", "noiselife.js", "noiselife.wasm", "favicon.ico", "manifest.webmanifest",
               "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kept).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("noiselife-") && name !== kept)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((answer) => {
    // What the page loads is kept fresh; a query string names the same files.
    if (answer.ok) {
      const copy = answer.clone();
      caches.open(kept).then((cache) => cache.put(request.url.split("?")[0], copy));
    }
    return answer;
  }).catch(() => caches.match(request, {ignoreSearch: true}).then((found) => found || Response.error())));
});
