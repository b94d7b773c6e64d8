// SPDX-License-Identifier: GPL-3.0-or-later
// Films in frames of another origin. The channel to Kadrix is the top
// frame's alone, and film.js cannot look into such a frame: there, Kadrix's
// scripts run on their own and report their film to the frame above them
// over a MessagePort that frame handed down, frame by frame. Each frame tells
// up the best of its own film and its frames' ones; commands go back down to
// the frame whose film it is, and framesubtitles.js's messages both ways over
// the same ports. What a frame says is worth no more than what
// its page could do with its own <video> anyway: bridge.js takes from it only
// that film's state, checked, bounded and at most a few times a second, and
// never anything that names the film.
'use strict';

(() => {
  const finder = window.kadrixFilm;
  if (!finder) {
    return;
  }

  const kTag = 'kadrixFrame';
  // A page may make frames without end; past these, a new frame is left alone.
  const kMaxFrames = 32;
  // The most a frame's state is relayed: four times a second, the last one.
  const kRelayMs = 250;
  const kLongest = 1e7;
  const kMostAspect = 100;
  // What a frame's keys may tell, as the top frame's keys.js does.
  const kTold = new Set(['play', 'pause', 'seekBy', 'volume', 'muted', 'jumpTo', 'frame', 'rate', 'miniPlayer',
    'fullScreen', 'next', 'previous']);

  // Frames handed a port: the frame's element, its port and what it last said.
  const links = new Map();
  // bridge.js: { start(given), act(action, value) } from the frame above,
  // and changed() when a frame's film or its state did.
  let host = null;
  let up = null;
  let start = null;
  let pending = null;
  // framesubtitles.js: { fromBelow(link, data), fromAbove(data), changed() }.
  let subtitles = null;

  const bool = (value) => value === true;
  const bounded = (value, low, high, fallback) =>
    (Number.isFinite(value) ? Math.min(high, Math.max(low, value)) : fallback);

  const visibleArea = (frame) => {
    const box = frame.getBoundingClientRect();
    return Math.max(0, Math.round(box.width)) * Math.max(0, Math.round(box.height));
  };

  // Where a frame's film stands in the frame's view, in plain numbers:
  // bridge.js cuts it to what the frame shows.
  const checkedBox = (given) => {
    if (!given || typeof given !== 'object') {
      return null;
    }
    const {x, y, width, height} = given;
    return [x, y, width, height].every(Number.isFinite) && width > 0 && height > 0 ? {x, y, width, height} : null;
  };

  // A frame's film as Kadrix takes it: every value checked, the area no
  // larger than the frame shows.
  const checkedState = (given) => {
    if (!given || typeof given !== 'object' || given.video !== true) {
      return null;
    }
    const rateMin = start ? start.rateMin : 0.25;
    const rateMax = start ? start.rateMax : 4;
    return {
      video: true,
      paused: bool(given.paused),
      ended: bool(given.ended),
      error: bool(given.error),
      started: bool(given.started),
      position: bounded(given.position, 0, kLongest, 0),
      duration: bounded(given.duration, 0, kLongest, 0),
      volume: bounded(given.volume, 0, 1, 1),
      muted: bool(given.muted),
      rate: bounded(given.rate, rateMin, rateMax, 1),
      aspect: bounded(given.aspect, 0, kMostAspect, 0),
      seekable: bool(given.seekable),
      box: checkedBox(given.box),
    };
  };

  const checkedRank = (given, frame) => {
    if (!Array.isArray(given) || given.length !== 4 || !given.every(Number.isFinite)) {
      return null;
    }
    return [given[0] > 0 ? 1 : 0, given[1] > 0 ? 1 : 0, Math.min(Math.max(0, given[2]), visibleArea(frame)),
      bounded(given[3], 0, kLongest, 0)];
  };

  const alive = (link) => link.frame.isConnected && link.frame.contentWindow === link.window;

  const drop = (link) => {
    link.port.close();
    links.delete(link.frame);
  };

  // The frame whose film outranks the given one of this frame's own, if any.
  const lead = (ownRank) => {
    let best = null;
    for (const link of [...links.values()]) {
      if (!alive(link)) {
        drop(link);
      } else if (link.state && link.rank && (!best || finder.outranks(link.rank, best.rank))) {
        best = link;
      }
    }
    return best && (!ownRank || finder.outranks(best.rank, ownRank)) ? best : null;
  };

  // Coalesced: a frame that floods is heard four times a second at most,
  // with what it said last.
  let lastFlush = -Infinity;
  const flush = () => {
    const heard = pending;
    pending = null;
    lastFlush = performance.now();
    if (host) {
      host.changed();
    }
    if (subtitles) {
      subtitles.changed();
    }
    for (const link of heard) {
      link.told = null;
      link.seeked = null;
    }
  };
  const relay = (link, told) => {
    if (told) {
      link.told = told;
    }
    if (!pending) {
      pending = new Set();
      setTimeout(flush, Math.max(0, lastFlush + kRelayMs - performance.now()));
    }
    pending.add(link);
  };

  const fromFrame = (link, data) => {
    if (!data || typeof data !== 'object') {
      return;
    }
    if ('state' in data) {
      link.state = checkedState(data.state);
      link.rank = link.state ? checkedRank(data.rank, link.frame) : null;
      relay(link, null);
    } else if (Array.isArray(data.told) && kTold.has(data.told[0]) && Number.isFinite(data.told[1])) {
      relay(link, {action: data.told[0], value: data.told[1]});
    } else if (Number.isFinite(data.seeked)) {
      link.seeked = bounded(data.seeked, 0, kLongest, 0);
      relay(link, null);
    } else if ('subtitles' in data && subtitles) {
      subtitles.fromBelow(link, data.subtitles);
    }
  };

  const handDown = (frame, loaded) => {
    // A frame of this one's own origin is this frame's film.js's to search.
    const win = frame.contentWindow;
    if (!win || frame.contentDocument) {
      return;
    }
    const old = links.get(frame);
    // Found again (film.js looks again every second while this frame has
    // no film), a frame keeps its port: a new one only for a new document.
    if (old && !loaded && alive(old)) {
      return;
    }
    if (old) {
      drop(old);
    } else if (links.size >= kMaxFrames) {
      lead(null);
      if (links.size >= kMaxFrames) {
        return;
      }
    }
    const channel = new MessageChannel();
    // What the frame said last holds until it speaks over the new port:
    // film.js finds a frame again now and then, not only as it loads.
    const link = {frame, window: win, port: channel.port1, state: old ? old.state : null,
      rank: old ? old.rank : null, told: null, seeked: null};
    channel.port1.onmessage = (event) => fromFrame(link, event.data);
    links.set(frame, link);
    win.postMessage({[kTag]: true}, '*', [channel.port2]);
    if (start) {
      link.port.postMessage({start});
    }
  };

  // In a frame: the port from the frame above, handed down as it loaded.
  // Only the frame above may hand one, and the page here never sees it.
  if (window !== window.top) {
    window.addEventListener('message', (event) => {
      if (event.source !== window.parent || !event.data || event.data[kTag] !== true || event.ports.length !== 1) {
        return;
      }
      event.stopImmediatePropagation();
      if (up) {
        up.close();
      }
      up = event.ports[0];
      up.onmessage = (message) => {
        const data = message.data;
        if (!host || !data || typeof data !== 'object') {
          return;
        }
        if (data.start && typeof data.start === 'object') {
          host.start(data.start);
        } else if (typeof data.act === 'string' && Number.isFinite(data.value)) {
          host.act(data.act, data.value);
        } else if (Array.isArray(data.key) && typeof data.key[0] === 'string' && typeof data.key[1] === 'boolean') {
          host.key(data.key[0], data.key[1]);
        } else if ('subtitles' in data && subtitles) {
          subtitles.fromAbove(data.subtitles);
        }
      };
    }, true);
  }

  finder.onFrame(handDown);

  window.kadrixFrames = {
    // bridge.js, once: { start, act, key, changed }.
    serve: (given) => {
      host = given;
    },
    // Whether this frame is a frame below the top one.
    below: window !== window.top,
    // The frame's film is known to the frame above: it has handed a port.
    linked: () => up !== null,
    // The start given to this frame, handed on to its own frames.
    started: (given) => {
      start = given;
      for (const link of links.values()) {
        link.port.postMessage({start});
      }
    },
    lead,
    // Sends a command down to the frame whose film it is.
    act: (link, action, value) => link.port.postMessage({act: action, value: Number.isFinite(value) ? value : 0}),
    // Passes down a key of Kadrix's typed above, for the frame to answer as
    // it answers its own (keys.js).
    key: (link, key, shift) => link.port.postMessage({key: [key, shift]}),
    // framesubtitles.js: its side of the subtitles' messages.
    relaySubtitles: (given) => {
      subtitles = given;
    },
    subtitlesDown: (link, data) => link.port.postMessage({subtitles: data}),
    // Tells the frame above.
    tell: (data) => {
      if (up) {
        up.postMessage(data);
      }
    },
  };
})();
