// SPDX-License-Identifier: GPL-3.0-or-later
// How Kadrix finds the film on any host's page, in its isolated world: of
// the videos in the page itself, its open shadow roots and its frames of the
// same origin, the one a viewer would call the film. bridge.js, which runs
// next, starts it, acts on the film and tells Kadrix how it stands.
'use strict';

(() => {
  let film = null;
  // bridge.js, told when the film changes and of the film's media events.
  let listener = null;
  // Videos whose sound Kadrix has set: a mute there is the viewer's.
  const ours = new WeakSet();
  // Documents and shadow roots already listened to.
  const watched = new WeakSet();
  const roots = [];

  // A video of another frame is no instance of this frame's HTMLVideoElement.
  const isVideo = (node) => !!node && node.nodeType === 1 && node.localName === 'video';

  // In a document still shown: a frame taken away leaves its document behind.
  const alive = (video) => video.isConnected && video.ownerDocument.defaultView !== null;

  const rootAlive = (root) => (root.host ? alive(root.host) : root.defaultView !== null);

  const videos = () => {
    for (const root of roots.filter((r) => !rootAlive(r))) {
      watched.delete(root);
      roots.splice(roots.indexOf(root), 1);
    }
    return roots.flatMap((root) => [...root.querySelectorAll('video')]);
  };

  // A video the page keeps muted or looping is a preview or a background,
  // whatever it shows; its sound is the page's to keep.
  const mutedByPage = (video) => !ours.has(video) && (video.muted || video.volume === 0);
  const fit = (video) => !video.loop && !mutedByPage(video);
  const playing = (video) => !video.paused && !video.ended;
  const area = (video) => {
    const box = video.getBoundingClientRect();
    return Math.round(box.width) * Math.round(box.height);
  };
  // How a viewer tells the film: one that may be heard, then one that
  // plays, then the largest on the screen, then the longest.
  const rank = (video) => [fit(video) ? 1 : 0, playing(video) ? 1 : 0, area(video),
    Number.isFinite(video.duration) ? video.duration : 0];
  const outranks = (a, b) => {
    for (let i = 0; i < a.length; ++i) {
      if (a[i] !== b[i]) {
        return a[i] > b[i];
      }
    }
    return false;
  };

  const follow = (video) => {
    if (video === film) {
      return;
    }
    film = video;
    listener.followed(video);
  };

  // The film stays the film until it leaves its document, or until a
  // video more fit to be heard, or as fit and playing while it is not,
  // comes.
  const choose = () => {
    const all = videos();
    let best = null;
    for (const video of all) {
      if (!best || outranks(rank(video), rank(best))) {
        best = video;
      }
    }
    if (film && alive(film) && best) {
      const current = rank(film);
      const other = rank(best);
      if (other[0] < current[0] || (other[0] === current[0] && other[1] <= current[1])) {
        return;
      }
    }
    follow(best);
  };

  const chosen = () => {
    choose();
    listener.changed();
  };

  const onMediaEvent = (event) => {
    const video = event.target;
    // Only the engine's own events: a page may dispatch any event it likes,
    // as often as it likes.
    if (!event.isTrusted || !isVideo(video)) {
      return;
    }
    if (event.type !== 'timeupdate' || !film) {
      choose();
    }
    if (video === film) {
      listener.filmEvent(event);
    }
  };

  const events = ['loadedmetadata', 'durationchange', 'canplay', 'play', 'playing', 'pause', 'ended',
    'error', 'timeupdate', 'volumechange', 'ratechange', 'resize', 'seeking', 'seeked', 'emptied'];

  let watch = null;
  // frames.js, told of each frame as it is found or loads.
  const frameWatchers = [];
  const frameFound = (frame, loaded) => {
    for (const watcher of frameWatchers) {
      watcher(frame, loaded);
    }
  };

  // Listens to the shadow roots and frame documents within node; whether
  // it found any new.
  const watchWithin = (node) => {
    if (!node || node.nodeType !== 1) {
      return false;
    }
    let found = false;
    const walker = node.ownerDocument.createTreeWalker(node, NodeFilter.SHOW_ELEMENT);
    for (let element = walker.currentNode; element; element = walker.nextNode()) {
      if (element.shadowRoot) {
        found = watch(element.shadowRoot) || found;
      }
      if (element.localName === 'iframe' || element.localName === 'frame') {
        // Null for a frame of another origin: the page's own choice.
        found = watch(element.contentDocument) || found;
        frameFound(element, false);
      }
    }
    return found;
  };

  const onMutations = (records) => {
    let changed = !!film && !alive(film);
    for (const record of records) {
      for (const node of record.addedNodes) {
        const found = watchWithin(node);
        changed = changed || found || isVideo(node) || (node.nodeType === 1 && !!node.querySelector('video'));
      }
    }
    if (changed) {
      chosen();
    }
  };

  // Media events do not bubble, nor leave a shadow root: the capture phase
  // of each document and open shadow root sees them for every <video> in
  // it, however late the page adds it.
  watch = (root) => {
    if (!root || watched.has(root)) {
      return false;
    }
    watched.add(root);
    roots.push(root);
    for (const type of events) {
      root.addEventListener(type, onMediaEvent, true);
    }
    // A frame's document is replaced as the frame loads.
    root.addEventListener('load', (event) => {
      const frame = event.target;
      if (frame && (frame.localName === 'iframe' || frame.localName === 'frame')) {
        watch(frame.contentDocument);
        frameFound(frame, true);
        chosen();
      }
    }, true);
    new MutationObserver(onMutations).observe(root, {childList: true, subtree: true});
    for (const child of root.host ? root.children : [root.documentElement]) {
      watchWithin(child);
    }
    return true;
  };

  // A shadow root made on an element already in the page changes nothing a
  // mutation observer sees: while the page shows no film, look again now
  // and then.
  const lookAgain = () => {
    if (film) {
      return;
    }
    let found = false;
    for (const root of roots.slice()) {
      for (const child of root.host ? root.children : [root.documentElement]) {
        found = watchWithin(child) || found;
      }
    }
    if (found) {
      chosen();
    }
  };

  // The page's own world has no such name.
  window.kadrixFilm = {
    // Starts looking, once: listener.followed(video or null) when another
    // video becomes the film, listener.filmEvent(event) for each of the
    // film's media events, listener.changed() when the page's videos did.
    start: (given) => {
      if (listener) {
        return;
      }
      listener = given;
      watch(document);
      setInterval(lookAgain, 1000);
    },
    // The film as last chosen.
    current: () => film,
    // The film, chosen again if it has left its document.
    film: () => {
      if (!film || !alive(film)) {
        choose();
      }
      return film;
    },
    // Chooses as if no video had been the film yet.
    chooseAfresh: () => {
      film = null;
      choose();
    },
    fit,
    playing,
    rank,
    outranks,
    // watcher(frame, loaded) for each <iframe> or <frame> found (loaded
    // false), and again as it loads (true).
    onFrame: (watcher) => frameWatchers.push(watcher),
    claim: (video) => ours.add(video),
    claimed: (video) => ours.has(video),
  };
})();
