// SPDX-License-Identifier: GPL-3.0-or-later
// Kadrix's side of a film page, run in an isolated script world: the page's
// own scripts share the DOM with it but none of its variables, so they
// cannot reach Kadrix through it. On the film that film.js finds it tells
// Kadrix how the film stands, and acts for Kadrix (media keys, the place to
// resume, the volume and the speed); Kadrix's other scripts in this world
// reach the film and the channel through it.
/* global QWebChannel, QWebChannelMessageTypes, qt */
'use strict';

(() => {
  const finder = window.kadrixFilm;
  // Below the top frame, the frame above is Kadrix (frames.js).
  const frames = window.kadrixFrames;
  if (!finder || !frames || (!frames.below && (typeof qt === 'undefined' || !qt.webChannelTransport))) {
    return;
  }

  // Kadrix's side of the channel, once the film's start has come.
  let bridge = null;
  // What the film starts with (its place, the volume and mute carried over
  // from the last film, the speeds and the volume's step Kadrix allows):
  // set once per page.
  let start = null;
  let placeApplied = false;
  // The engine has said the film plays (its 'playing' event) since it last
  // paused, ended or loaded: frames come, not just a wish to play.
  let started = false;
  // Kadrix's seeks this document has acted on, told with each seeked: one
  // that ended before Kadrix's latest came is no answer to it.
  let seeksActedOn = 0;

  const finiteOr = (value, fallback) => (Number.isFinite(value) ? value : fallback);

  const seekable = (video) =>
    Number.isFinite(video.duration) && video.duration > 0 && video.seekable.length > 0;

  // The frame whose film outranks this frame's own, if one does.
  const leadingFrame = () => {
    const film = finder.current();
    return frames.lead(film ? finder.rank(film) : null);
  };

  // The page may move its film with no media event (a scroll, a resize,
  // full screen): it is told again at most four times a second, as it
  // then stands. Each document the film is seen through is listened to.
  let moveReport = null;
  const moved = () => {
    if (moveReport === null) {
      moveReport = setTimeout(() => {
        moveReport = null;
        report();
      }, 250);
    }
  };
  const heard = new WeakSet();
  const hear = (view) => {
    if (!view || heard.has(view)) {
      return;
    }
    heard.add(view);
    view.addEventListener('resize', moved);
    view.document.addEventListener('scroll', moved, {capture: true, passive: true});
    view.document.addEventListener('fullscreenchange', moved);
  };
  hear(window);

  // The frame of this frame's origin a document lies in; null for this
  // frame's own (or one taken away).
  const frameOf = (doc) => {
    const view = doc.defaultView;
    hear(view);
    return view && view !== window ? view.frameElement : null;
  };

  // What shows in this frame's view of a box laid out in frame (null: in
  // this frame's own document): moved by each frame it lies in and cut to
  // what that frame shows. Null when nothing of it shows.
  const inView = (box, frame) => {
    let left = box.x;
    let top = box.y;
    let right = box.x + box.width;
    let bottom = box.y + box.height;
    for (let f = frame; f; f = frameOf(f.ownerDocument)) {
      const at = f.getBoundingClientRect();
      const style = getComputedStyle(f);
      const x = at.left + f.clientLeft + parseFloat(style.paddingLeft);
      const y = at.top + f.clientTop + parseFloat(style.paddingTop);
      const width = f.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const height = f.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      left = Math.max(x, left + x);
      top = Math.max(y, top + y);
      right = Math.min(x + width, right + x);
      bottom = Math.min(y + height, bottom + y);
    }
    return right > left && bottom > top ? {x: left, y: top, width: right - left, height: bottom - top} : null;
  };

  const state = () => {
    const link = leadingFrame();
    // Another origin's frame may say its film stands anywhere: it shows
    // no further than that frame does.
    if (link) {
      return {...link.state, box: link.state.box && inView(link.state.box, link.frame)};
    }
    const film = finder.current();
    if (!film) {
      return {video: false};
    }
    return {
      video: true,
      paused: film.paused,
      ended: film.ended,
      error: film.error !== null,
      started: started && finder.playing(film) && film.error === null,
      position: finiteOr(film.currentTime, 0),
      duration: finiteOr(film.duration, 0),
      volume: finiteOr(film.volume, 1),
      muted: film.muted,
      rate: finiteOr(film.playbackRate, 1),
      aspect: film.videoHeight > 0 ? film.videoWidth / film.videoHeight : 0,
      seekable: seekable(film),
      box: inView(film.getBoundingClientRect(), frameOf(film.ownerDocument)),
    };
  };

  // Kadrix hears how the film stands a few times a second at most, the
  // newest: a page may set its film's volume thousands of times a second,
  // and every report costs the player window (or, in a frame, the frame
  // above). A film that starts, pauses, ends or fails, or has just jumped
  // (atOnce), is heard at once, once a gap.
  const kReportMs = 250;
  let gap = 0;
  let due = false;
  let toldAtOnce = false;
  let lastTurn = '';
  // Whether the film plays, as state() tells it, without the work of
  // the rest (where it shows): asked on every one of the film's events.
  const turn = () => {
    const link = leadingFrame();
    const film = link ? null : finder.current();
    const s = link ? link.state : film && {paused: film.paused, ended: film.ended, error: film.error !== null,
      started: started && finder.playing(film) && film.error === null};
    return s ? [s.paused, s.ended, s.error, s.started].join() : '';
  };
  const send = (film) => {
    lastTurn = turn();
    bridge.report(film);
  };
  const gapOver = () => {
    gap = 0;
    toldAtOnce = false;
    if (due && bridge) {
      due = false;
      send(state());
      gap = setTimeout(gapOver, kReportMs);
    }
  };
  const report = (atOnce = false) => {
    if (!bridge) {
      return;
    }
    if (!gap) {
      send(state());
      gap = setTimeout(gapOver, kReportMs);
    } else if (!toldAtOnce && (atOnce || turn() !== lastTurn)) {
      toldAtOnce = true;
      due = false;
      send(state());
    } else {
      due = true;
    }
  };

  // What a frame below said, relayed by frames.js: only the leading
  // frame's keys and seeks count.
  const frameChanged = () => {
    const link = leadingFrame();
    if (link && bridge) {
      if (link.told) {
        bridge.keyActed(link.told.action, link.told.value);
      }
      if (link.seeked !== null) {
        bridge.seeked(link.seeked, seeksActedOn);
      }
    }
    // The place a frame's film jumped to goes up with its seek: the frame
    // above takes the film's state from this report.
    report(!!link && link.seeked !== null);
  };

  // The default rate too: a page that loads another source into the same
  // <video> resets its rate to that.
  const setRate = (video, rate) => {
    const r = Math.min(start.rateMax, Math.max(start.rateMin, finiteOr(rate, 1)));
    video.preservesPitch = true;
    video.defaultPlaybackRate = r;
    video.playbackRate = r;
  };

  // A film that starts with its sound as the last one ended, and goes on
  // from where it was left.
  const applySettings = (video) => {
    if (!start || finder.claimed(video) || !finder.fit(video)) {
      return;
    }
    finder.claim(video);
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

  finder.start({
    followed: (video) => {
      started = !!video && finder.playing(video) && video.readyState >= 3;
      if (video) {
        applySettings(video);
        applyPlace(video);
      }
    },
    filmEvent: (event) => {
      const video = event.target;
      if (event.type === 'playing') {
        started = true;
      } else if (['pause', 'ended', 'error', 'emptied'].includes(event.type)) {
        started = false;
      }
      applyPlace(video);
      // Still seeking: a later seek has begun, and its own seeked will tell.
      const seeked = event.type === 'seeked' && !video.seeking;
      if (seeked && bridge) {
        bridge.seeked(finiteOr(video.currentTime, 0), seeksActedOn);
      }
      report(seeked);
    },
    changed: () => report(),
  });

  // Kadrix knows the film once its start has come, and with it the speeds
  // it allows: before that there is none to act on.
  // A film in a frame below is that frame's to act on.
  const known = () => (start && !leadingFrame() ? finder.film() : null);

  const act = (action, value) => {
    const link = start ? leadingFrame() : null;
    if (link) {
      frames.act(link, action, value);
      return;
    }
    const video = known();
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
        finder.claim(video);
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
  // Below the top frame, what stands in for the channel (framesubtitles.js).
  let standIn = null;
  let keyFromAbove = () => {};
  window.kadrixBridge = {
    film: known,
    start: () => start,
    useChannel: (use) => {
      channelUsers.push(use);
      if (standIn) {
        use(standIn);
      }
    },
    // The frame whose film is the film, when a frame's is (frames.js).
    frame: leadingFrame,
    // Below the top frame, the frame above stands in for the channel's
    // objects, over the port it handed down.
    standIn: (channel) => {
      if (frames.below && !standIn) {
        standIn = channel;
        for (const use of channelUsers) {
          use(channel);
        }
      }
    },
    act,
    // The frame whose film is the film, once Kadrix knows it: Kadrix's keys
    // typed here are that frame's to answer (keys.js).
    frameBelow: () => (start ? leadingFrame() : null),
    keyDown: (link, key, shift) => frames.key(link, key, shift),
    // keys.js: what answers a key passed down from the frame above.
    onKeyFromAbove: (answer) => {
      keyFromAbove = answer;
    },
    told: (action, value) => {
      if (bridge) {
        bridge.keyActed(action, value);
      }
    },
  };

  const begin = (given) => {
    start = given;
    frames.started(given);
    finder.chooseAfresh();
    // Who gave the start knows nothing of the film yet (a frame above hands
    // a new port as this frame loads, and again now and then): it hears now.
    clearTimeout(gap);
    gap = 0;
    due = false;
    report();
  };

  // In a frame below the top one, the frame above stands for Kadrix: it
  // hears how the film stands, with its rank among the frames' films.
  if (frames.below) {
    frames.serve({
      start: (given) => {
        bridge = {
          report: (film) => {
            const current = finder.current();
            const link = leadingFrame();
            frames.tell({state: film, rank: link ? link.rank : current ? finder.rank(current) : null});
          },
          seeked: (position) => frames.tell({seeked: position}),
          keyActed: (action, value) => frames.tell({told: [action, value]}),
        };
        begin(given);
      },
      act,
      key: (key, shift) => keyFromAbove(key, shift),
      changed: frameChanged,
    });
    return;
  }
  frames.serve({start: () => {}, act: () => {}, changed: frameChanged});

  const channel = new QWebChannel(qt.webChannelTransport, (ready) => {
    if (!ready.objects.bridge) {
      return;
    }
    ready.objects.bridge.command.connect((action, value) => {
      if (action === 'seekTo' || action === 'seekBy') {
        seeksActedOn += 1;
      }
      act(action, value);
    });
    ready.objects.bridge.filmStart((given) => {
      if (!given || typeof given !== 'object') {
        return;
      }
      bridge = ready.objects.bridge;
      begin(given);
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
