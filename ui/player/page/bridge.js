// SPDX-License-Identifier: GPL-3.0-or-later
// Kadrix's side of a film page, run in an isolated script world: the page's
// own scripts share the DOM with it but none of its variables, so they
// cannot reach Kadrix through it. It works on any page with a <video>, in
// the page itself, its open shadow roots and its frames of the same origin:
// of all the videos there, it takes the one a viewer would call the film.
// It tells Kadrix how the film stands, and acts on the film for Kadrix
// (media keys, the place to resume, the volume and the speed).
/* global QWebChannel, QWebChannelMessageTypes, qt */
'use strict';

(() => {
  if (typeof qt === 'undefined' || !qt.webChannelTransport) {
    return;
  }

  // Kadrix's side of the channel, once the film's start has come.
  let bridge = null;
  let film = null;
  // What the film starts with (its place, the volume and mute carried over
  // from the last film): set once per page.
  let start = null;
  let placeApplied = false;
  // The engine has said the film plays (its 'playing' event) since it last
  // paused, ended or loaded: frames come, not just a wish to play.
  let started = false;
  // Videos whose sound Kadrix has set: a mute there is the viewer's.
  const ours = new WeakSet();
  // Documents and shadow roots already listened to.
  const watched = new WeakSet();
  const roots = [];

  const finiteOr = (value, fallback) => (Number.isFinite(value) ? value : fallback);

  const seekable = (video) =>
    Number.isFinite(video.duration) && video.duration > 0 && video.seekable.length > 0;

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
    finiteOr(video.duration, 0)];
  const outranks = (a, b) => {
    for (let i = 0; i < a.length; ++i) {
      if (a[i] !== b[i]) {
        return a[i] > b[i];
      }
    }
    return false;
  };

  const state = () => {
    if (!film) {
      return {video: false};
    }
    return {
      video: true,
      paused: film.paused,
      ended: film.ended,
      error: film.error !== null,
      started: started && playing(film) && film.error === null,
      position: finiteOr(film.currentTime, 0),
      duration: finiteOr(film.duration, 0),
      volume: finiteOr(film.volume, 1),
      muted: film.muted,
      rate: finiteOr(film.playbackRate, 1),
      aspect: film.videoHeight > 0 ? film.videoWidth / film.videoHeight : 0,
      seekable: seekable(film),
    };
  };

  const report = () => {
    if (bridge) {
      bridge.report(state());
    }
  };

  // The default rate too: a page that loads another source into the same
  // <video> resets its rate to that.
  const setRate = (video, rate) => {
    const r = Math.min(4, Math.max(0.25, finiteOr(rate, 1)));
    video.preservesPitch = true;
    video.defaultPlaybackRate = r;
    video.playbackRate = r;
  };

  // A film that starts with its sound as the last one ended, and goes on
  // from where it was left.
  const applySettings = (video) => {
    if (!start || ours.has(video) || !fit(video)) {
      return;
    }
    ours.add(video);
    video.volume = Math.min(1, Math.max(0, start.volume));
    video.muted = start.muted;
    setRate(video, start.rate);
  };

  // Only once the film can play: a seek made as soon as its length is known
  // may reach the decoder before any key frame has, and break the film.
  const applyPlace = (video) => {
    if (!start || placeApplied || !(start.place > 0) || video.readyState < 3) {
      return;
    }
    if (Number.isFinite(video.duration) && start.place >= video.duration) {
      return;
    }
    placeApplied = true;
    video.currentTime = start.place;
  };

  const follow = (video) => {
    if (video === film) {
      return;
    }
    film = video;
    started = !!video && playing(video) && video.readyState >= 3;
    if (video) {
      applySettings(video);
      applyPlace(video);
    }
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
    if (video !== film) {
      return;
    }
    if (event.type === 'playing') {
      started = true;
    } else if (['pause', 'ended', 'error', 'emptied'].includes(event.type)) {
      started = false;
    }
    applyPlace(video);
    if (event.type === 'seeked' && bridge) {
      bridge.seeked(finiteOr(video.currentTime, 0));
    }
    report();
  };

  const events = ['loadedmetadata', 'durationchange', 'canplay', 'play', 'playing', 'pause', 'ended',
    'error', 'timeupdate', 'volumechange', 'ratechange', 'resize', 'seeking', 'seeked', 'emptied'];

  let watch = null;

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
      choose();
      report();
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
        choose();
        report();
      }
    }, true);
    new MutationObserver(onMutations).observe(root, {childList: true, subtree: true});
    for (const child of root.host ? root.children : [root.documentElement]) {
      watchWithin(child);
    }
    return true;
  };
  watch(document);
  // A shadow root made on an element already in the page changes nothing a
  // mutation observer sees: while the page shows no film, look again now
  // and then.
  setInterval(() => {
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
      choose();
      report();
    }
  }, 1000);

  const act = (action, value) => {
    if (!film || !alive(film)) {
      choose();
    }
    const video = film;
    if (!video) {
      return;
    }
    const end = Number.isFinite(video.duration) ? video.duration : Infinity;
    const seekTo = (seconds) => {
      video.currentTime = Math.max(0, Math.min(end, seconds));
    };
    switch (action) {
      case 'play':
        video.play().catch(() => {});
        break;
      case 'pause':
        video.pause();
        break;
      case 'playPause':
        if (video.paused || video.ended) {
          video.play().catch(() => {});
        } else {
          video.pause();
        }
        break;
      case 'stop':
        video.pause();
        seekTo(0);
        break;
      case 'seekBy':
        seekTo(video.currentTime + value);
        break;
      case 'seekTo':
        seekTo(value);
        break;
      case 'volume':
        ours.add(video);
        video.volume = Math.min(1, Math.max(0, value));
        if (value > 0) {
          video.muted = false;
        }
        break;
      case 'rate':
        setRate(video, value);
        break;
      case 'muted':
        video.muted = value !== 0;
        break;
      default:
        break;
    }
  };

  // Kadrix's other scripts in this world (subtitles.js, keys.js) follow the
  // same film and act on it, over the same channel: a second channel would
  // take its transport. The page's own world has no such name.
  const channelUsers = [];
  window.kadrixBridge = {
    film: () => {
      if (!film || !alive(film)) {
        choose();
      }
      return film;
    },
    useChannel: (use) => channelUsers.push(use),
    act,
    told: (action, value) => {
      if (bridge) {
        bridge.keyActed(action, value);
      }
    },
  };

  const channel = new QWebChannel(qt.webChannelTransport, (ready) => {
    if (!ready.objects.bridge) {
      return;
    }
    ready.objects.bridge.command.connect(act);
    ready.objects.bridge.filmStart((given) => {
      if (!given || typeof given !== 'object') {
        return;
      }
      start = given;
      bridge = ready.objects.bridge;
      film = null;
      choose();
      report();
    });
    // After the film's start was asked for: Kadrix then knows the film.
    for (const use of channelUsers) {
      use(ready);
    }
  });
  // A reply meant for the page before this one (a call it made just before
  // it went) may still come: its number, from a range of this page's own,
  // finds no call here, and it is dropped rather than thrown at.
  channel.execId = Math.floor(Math.random() * 2 ** 40) + 1;
  const deliver = qt.webChannelTransport.onmessage;
  qt.webChannelTransport.onmessage = (message) => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data && data.type === QWebChannelMessageTypes.response && !(data.id in channel.execCallbacks)) {
      return;
    }
    deliver({data});
  };
})();
