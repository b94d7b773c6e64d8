// SPDX-License-Identifier: GPL-3.0-or-later
// Subtitles on any host's film, as the <video>'s own cues: a text track
// added from this isolated world, so that they show in the window and in
// full screen and follow every seek. The page's scripts can list the track
// (the DOM is shared) but reach nothing of Kadrix. Kadrix decides what shows
// (subtitlesession.cpp); this script puts it on the film and tells Kadrix
// of the page's own tracks. The subtitle keys are in keys.js's table.
'use strict';

(() => {
  const host = window.kadrixBridge;
  if (!host) {
    return;
  }

  // Only the cues about the film's place are in the track, from a little
  // behind it to two minutes ahead: a file of 100,000 cues, a delay moved
  // or a seek then costs the engine a few dozen cues, not all of them.
  const kBehind = 10;
  const kAhead = 120;
  const kRefillAhead = 30;
  // Kadrix's cues at the size of 6.5% of the video's height, where the
  // engine's own are 5%.
  const kBaseScale = 1.3;
  // A cue's own alignment, as WebVTT names it.
  const kAligns = ['start', 'center', 'end', 'left', 'right'];

  let subtitles = null;
  // Kadrix's last word: {track, page, label, language, revision, visible,
  // delay, scale, managed, stretch, raise, second: {track, page, label,
  // language, revision}, delay2, wantsRate, keys}.
  let wanted = null;
  // The tracks Kadrix made, on each video: id -> TextTrack. A track cannot
  // be taken off a <video>, so each is made once and then turned off.
  const made = new WeakMap();
  const ours = new WeakSet();
  const watched = new WeakSet();
  // Two lanes: the first subtitles, at the bottom, and the second language,
  // at the top. Each: the cues of its file as Kadrix sent them, and what its
  // track holds now.
  // A file's cues stay in Kadrix: a lane asks for those about the film's
  // place alone, so that a file of half a million cues costs the page and
  // the channel a window's worth. file: the lane's source while it shows
  // one file, read once (a new one once the film's rate is known); held:
  // the cues Kadrix last sent, {source, lo, hi, cues}, in the file's time.
  const lane = (name) => ({
    name,
    file: {file: '', revision: 0},
    held: null,
    asks: 0,
    track: null,
    source: null,
    cues: [],
    lo: 0,
    hi: -1,
    placed: '',
  });
  const lanes = [lane('first'), lane('second')];
  // As subtitlesession.h's.
  const kMostCuesAsked = 2000;
  // What each lane is to show, from Kadrix's word.
  const wantOf = (which) => {
    if (which.name === 'first') {
      return {
        track: wanted.track, page: wanted.page, label: wanted.label, language: wanted.language,
        revision: wanted.revision || 0, delay: wanted.delay, stretch: wanted.stretch || 1,
        raise: wanted.raise || 0, top: false, visible: wanted.visible,
      };
    }
    const second = wanted.second || {track: '', page: -1};
    return {
      track: second.track || '', page: second.page, label: second.label, language: second.language,
      revision: second.revision || 0, delay: wanted.delay2 || 0, stretch: 1, raise: 0, top: true, visible: true,
    };
  };
  let sheet = null;
  let sheetRule = '';

  // The film's frame rate, from the steps of the media time between the
  // frames the engine presents: a MicroDVD file counts in frames, and most
  // do not say how many a second. Reported once a film, snapped to a rate
  // films are made at; a film that fits none is never reported.
  const kRates = [23.976, 24, 25, 29.97, 30, 50, 59.94, 60];
  // About three seconds: enough to tell 23.976 from 24 in whole
  // milliseconds of media time.
  const kRateFrames = 72;
  const measuring = new WeakMap();

  // The rate that the steps make, frames the engine skipped counted in:
  // the steps are whole multiples of the film's own.
  const rateOfSteps = (steps) => {
    const base = [...steps].sort((a, b) => a - b)[Math.floor(steps.length / 2)];
    let time = 0;
    let frames = 0;
    for (const step of steps) {
      const k = Math.round(step / base);
      if (k >= 1 && k <= 3 && Math.abs(step - k * base) < base / 4) {
        time += step;
        frames += k;
      }
    }
    if (frames < steps.length / 2 || time <= 0) {
      return 0;
    }
    const fps = frames / time;
    const nearest = kRates.reduce((a, b) => (Math.abs(b - fps) < Math.abs(a - fps) ? b : a));
    return Math.abs(nearest - fps) / nearest < 0.01 ? nearest : 0;
  };

  const measureRate = (video) => {
    if (!wanted || !wanted.wantsRate || typeof video.requestVideoFrameCallback !== 'function') {
      return;
    }
    const src = video.currentSrc;
    const was = measuring.get(video);
    if (!src || (was && was.src === src)) {
      return;
    }
    const state = {src, steps: [], last: null};
    measuring.set(video, state);
    const onFrame = (now, frame) => {
      if (measuring.get(video) !== state || video.currentSrc !== src) {
        return;
      }
      const last = state.last;
      state.last = {count: frame.presentedFrames, time: frame.mediaTime};
      if (last && frame.presentedFrames === last.count + 1 && !video.seeking) {
        const step = frame.mediaTime - last.time;
        if (step > 0.005 && step < 0.25) {
          state.steps.push(step);
        }
      }
      if (state.steps.length >= kRateFrames) {
        const fps = rateOfSteps(state.steps);
        state.steps = [];
        if (fps > 0) {
          subtitles.frameRate(fps);
          return;
        }
      }
      video.requestVideoFrameCallback(onFrame);
    };
    video.requestVideoFrameCallback(onFrame);
  };

  const isSubtitleTrack = (track) => !ours.has(track) && (track.kind === 'subtitles' || track.kind === 'captions');
  const pageTracks = (video) => Array.from(video.textTracks).filter(isSubtitleTrack);

  const reportPageTracks = (video) => {
    if (subtitles && video === host.film()) {
      subtitles.pageTracks(pageTracks(video).map((t) => ({label: t.label, language: t.language})));
    }
  };

  const watch = (video) => {
    if (watched.has(video)) {
      return;
    }
    watched.add(video);
    if (resizes) {
      resizes.observe(video);
    }
    const changed = () => reportPageTracks(video);
    video.textTracks.addEventListener('addtrack', changed);
    video.textTracks.addEventListener('removetrack', changed);
    changed();
  };

  const trackFor = (video, id, label, language) => {
    if (!made.has(video)) {
      made.set(video, new Map());
    }
    const tracks = made.get(video);
    if (!tracks.has(id)) {
      const track = video.addTextTrack('subtitles', label, language);
      ours.add(track);
      track.mode = 'disabled';
      track.addEventListener('cuechange', refit);
      tracks.set(id, track);
    }
    return tracks.get(id);
  };

  const emptyTrack = (which) => {
    if (which.track) {
      for (const cue of which.cues) {
        which.track.removeCue(cue);
      }
    }
    which.cues = [];
    which.lo = 0;
    which.hi = -1;
  };

  // A host's cue at the top: a line counted from the top, or a
  // percentage in the upper half.
  const atTop = (cue) => typeof cue.line === 'number' && cue.line >= 0 && (cue.snapToLines || cue.line < 50);

  // The cues a host's own track holds now (hls.js adds them as the film
  // goes), with their place; its cue objects stay the page's.
  const copiedCues = (track) =>
    Array.from(track.cues || [], (cue) => ({start: cue.startTime, end: cue.endTime, text: cue.text,
      top: atTop(cue), position: cue.position, align: cue.align}))
      .filter((cue) => typeof cue.text === 'string');

  // The engine draws cues at 5% of the video box's smaller side, times the
  // size rule, and drops a cue whose lines, wrapped to the box's width, do
  // not all fit in the box beside the cues already placed and clear of the
  // film's controls (it steps a cue up from the bottom a line at a time,
  // so one line more). So the size is cut down, for the cues that show on
  // both lanes, until their lines fit in most of the room they have; never
  // below a size that still reads (the mini player's film is 270 px high).
  const kEngineShare = 0.05;
  const kLineHeight = 1.25;
  const kRoom = 0.85;
  const kWrapWidth = 0.9;
  const kControlsPx = 80;
  const kSmallestPx = 12;
  let measure = null;
  // The percent the size rule has now, as fitted.
  let fittedPercent = 0;

  const plainText = (text) => text.replace(/<[^>]*>/g, '').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
    .replace(/&nbsp;/g, ' ').replace(/&amp;/g, '&');

  // The lines the cues take at px, wrapped within width; a raised cue's
  // box (placed by percent, not by lines) is not wrapped by the engine but
  // cut, so its lines are its own, and each must fit (Infinity where one
  // does not).
  const linesAt = (cues, px, width) => {
    if (!measure) {
      measure = new OffscreenCanvas(1, 1).getContext('2d');
    }
    measure.font = `${px}px sans-serif`;
    let lines = 0;
    for (const {text, wraps} of cues) {
      for (const line of plainText(text).split('\n')) {
        const widths = measure.measureText(line).width / width;
        if (!wraps && widths > 1) {
          return Infinity;
        }
        lines += Math.max(1, Math.ceil(widths));
      }
    }
    return lines;
  };

  // The cues that show now, on either lane, and how far the first is
  // raised.
  const showing = () => {
    const cues = [];
    let raise = 0;
    for (const which of lanes) {
      if (which.track && which.track.mode === 'showing' && which.track.activeCues) {
        raise = Math.max(raise, wantOf(which).raise);
        cues.push(...Array.from(which.track.activeCues, (cue) => ({text: cue.text, wraps: cue.snapToLines})));
      }
    }
    return {cues, raise};
  };

  const fitPercent = (video, percent) => {
    const side = video ? Math.min(video.clientWidth, video.clientHeight) : 0;
    if (!(side > 0) || typeof OffscreenCanvas === 'undefined') {
      return Math.round(percent);
    }
    const base = side * kEngineShare;
    const floor = (100 * kSmallestPx) / base;
    let fitted = Math.max(percent, floor);
    const {cues, raise} = showing();
    // Raised, the first lane's cues stand where they are put, controls or
    // not, and the second's must fit above them.
    const height = video.clientHeight;
    const stepped = raise === 0 && video.controls;
    const room = kRoom * (raise > 0 ? (height * (100 - raise)) / 100 : height - (stepped ? kControlsPx : 0));
    const width = video.clientWidth * kWrapWidth;
    while (fitted > floor && cues.length > 0) {
      const px = (base * fitted) / 100;
      if ((linesAt(cues, px, width) + (stepped ? 1 : 0)) * px * kLineHeight <= room) {
        break;
      }
      fitted = Math.max(floor, fitted * 0.9);
    }
    return Math.round(fitted);
  };

  // Raised, a cue's box stands at line% of the room the picture has above
  // and below it (the engine puts its top at line% of the picture and moves
  // it up by line% of its own height): its bottom is kept at the raised
  // line by its height at the fitted size (the engine does not wrap it).
  const raisedLine = (video, cue, raise) => {
    const height = video.clientHeight;
    const px = (Math.min(video.clientWidth, height) * kEngineShare * fittedPercent) / 100;
    const box = cue.text.split('\n').length * px * kLineHeight;
    if (!(height > box)) {
      return 0;
    }
    return Math.min(100, Math.max(0, (100 * ((height * (100 - raise)) / 100 - box)) / (height - box)));
  };

  // Puts the cues about the film's place in the lane's track, when the
  // place has left what it holds (or force: the cues or their timing
  // changed). A cue's time in the film is its time in the file, stretched
  // by a frame-rate correction, and then delayed.
  const fill = (video, which, want, force) => {
    if (!which.track || !which.source) {
      return;
    }
    const {delay, stretch} = want;
    const at = (video.currentTime - delay) / stretch;
    if (!force && at >= which.lo && at <= which.hi - kRefillAhead) {
      return;
    }
    const lo = at - kBehind;
    const hi = at + kAhead;
    // Taken now, so that the events until Kadrix's answer do not ask again.
    which.lo = lo;
    which.hi = hi;
    const put = (cues) => {
      emptyTrack(which);
      which.lo = lo;
      which.hi = hi;
      for (const cue of cues) {
        const end = cue.end * stretch + delay;
        if (cue.end < lo || cue.start > hi || end <= 0) {
          continue;
        }
        const vttCue = new VTTCue(Math.max(0, cue.start * stretch + delay), end, cue.text);
        if (want.top || cue.top === true) {
          // The first line from the top; every other cue keeps the bottom.
          vttCue.line = 0;
        } else if (want.raise > 0) {
          vttCue.snapToLines = false;
          vttCue.line = raisedLine(video, cue, want.raise);
        }
        if (Number.isFinite(cue.position) && cue.position >= 0 && cue.position <= 100) {
          vttCue.position = cue.position;
        }
        if (kAligns.includes(cue.align)) {
          vttCue.align = cue.align;
        }
        which.track.addCue(vttCue);
        which.cues.push(vttCue);
      }
    };
    if (Array.isArray(which.source)) {
      put(which.source);
      return;
    }
    // A key's change or a short seek is answered from the cues already
    // here, at once (half a minute either side of the track's are kept);
    // only a place beyond them asks Kadrix.
    const source = which.source;
    const {held} = which;
    if (held && held.source === source && lo >= held.lo && hi <= held.hi) {
      put(held.cues);
      return;
    }
    const ask = ++which.asks;
    const askLo = lo - kRefillAhead;
    const askHi = hi + kRefillAhead;
    subtitles.cues(source.file, askLo, askHi, (answer) => {
      if (ask !== which.asks || which.source !== source || !which.track) {
        return;
      }
      const cues = Array.isArray(answer) ? answer : [];
      // A window Kadrix cut short at kMostCuesAsked holds no more than up
      // to its last cue.
      const last = cues.length >= kMostCuesAsked ? cues[cues.length - 1].start : askHi;
      which.held = {source, lo: askLo, hi: Math.min(askHi, last), cues};
      put(cues);
    });
  };


  // The size rule, fitted to the cues that show on video.
  const useSheet = (video, scale) => {
    fittedPercent = fitPercent(video, scale * kBaseScale * 100);
    const rule = `video::cue { font-size: ${fittedPercent}% !important; ` +
      'color: #fff !important; background-color: rgba(0, 0, 0, 0.65) !important; }';
    // A sheet made by script, not a <style> in the page: no page's
    // style-src rules stand in its way. The page may drop it; it comes back.
    if (!sheet) {
      sheet = new CSSStyleSheet();
    }
    // Asked again at each cue's change: the page's style is made afresh
    // only when the rule changes.
    if (rule !== sheetRule) {
      sheet.replaceSync(rule);
      sheetRule = rule;
    }
    if (!document.adoptedStyleSheets.includes(sheet)) {
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    }
  };

  // The cues a lane is to show: a host's track's copied, a file's (asked
  // for a window at a time, see fill), or none.
  const sourceOf = (which, want, fromPage) => {
    if (fromPage) {
      // Hidden, the host's track still loads its cues (hls.js its
      // renditions) without showing them: Kadrix shows their copies.
      fromPage.mode = 'hidden';
      return copiedCues(fromPage);
    }
    if (want.track === '') {
      return null;
    }
    // The same file comes again, read anew, once the film's rate is known.
    if (which.file.file !== want.track || which.file.revision !== want.revision) {
      which.file = {file: want.track, revision: want.revision};
    }
    return which.file;
  };

  // What a lane's cues are placed by: a raised cue's line follows its
  // height, so the fitted size and the box's too.
  const placedOf = (video, want) => `${want.delay}|${want.stretch}|${want.raise}|` +
    (want.raise ? `${fittedPercent}|${video.clientWidth}x${video.clientHeight}` : '');

  // Other cues show, or the film's box changed (the mini player, full
  // screen): the size they fit at, and the raised cues' lines at it. Only
  // a change refills, so that the refill's own cue change ends it.
  const refit = () => {
    const video = host.film();
    if (!video || !wanted || !lanes.some((which) => which.track)) {
      return;
    }
    useSheet(video, wanted.scale);
    const first = lanes[0];
    const want = wantOf(first);
    const placed = placedOf(video, want);
    if (first.track && want.raise > 0 && first.placed !== placed) {
      first.placed = placed;
      fill(video, first, want, true);
    }
  };
  const resizes = typeof ResizeObserver === 'function' ? new ResizeObserver(refit) : null;

  // Shown while the film lasts: a lane's last cue goes when the film
  // ends, though it lasts longer, and comes back when the viewer seeks or
  // plays again.
  const modeFor = (want, video) => (want.visible && !video.ended ? 'showing' : 'hidden');

  const apply = () => {
    const video = host.film();
    if (!video || !wanted) {
      return;
    }
    watch(video);
    measureRate(video);
    const page = pageTracks(video);
    const wants = lanes.map(wantOf);
    const fromPages = wants.map((want) => (want.track !== '' && want.page >= 0 ? page[want.page] : null));
    const sources = lanes.map((which, i) => sourceOf(which, wants[i], fromPages[i]));
    if (wanted.managed) {
      for (const track of page) {
        if (!fromPages.includes(track)) {
          track.mode = 'disabled';
        }
      }
    }
    // A lane whose file is still on its way keeps what it shows.
    const tracks = lanes.map((which, i) => {
      if (sources[i] === undefined) {
        return which.track;
      }
      const want = wants[i];
      return want.track === '' ? null : trackFor(video, `${which.name}:${want.track}`, want.label, want.language);
    });
    for (const other of made.get(video) ? made.get(video).values() : []) {
      if (!tracks.includes(other)) {
        other.mode = 'disabled';
      }
    }
    useSheet(video, wanted.scale);
    lanes.forEach((which, i) => {
      const track = tracks[i];
      const want = wants[i];
      if (sources[i] === undefined) {
        return;
      }
      if (which.track !== track) {
        emptyTrack(which);
        which.track = track;
      }
      if (!track) {
        which.source = null;
        return;
      }
      track.mode = modeFor(want, video);
      // A host's cues are copied afresh each time, and may have grown.
      const placed = placedOf(video, want);
      const force = fromPages[i] !== null || which.source !== sources[i] || which.placed !== placed;
      which.source = sources[i];
      which.placed = placed;
      fill(video, which, want, force);
    });
    // A lane shown again (V) changes no cue: the size for what shows now.
    refit();
  };

  const onMediaEvent = (event) => {
    const video = event.target;
    if (!event.isTrusted || !(video instanceof HTMLVideoElement) || video !== host.film()) {
      return;
    }
    measureRate(video);
    // The film's own tracks are told as soon as it plays: in a frame below,
    // before its film is the film, so that Kadrix lists them the moment it is.
    if (subtitles) {
      watch(video);
    }
    if (!wanted) {
      return;
    }
    const ourTracks = made.get(video) ? [...made.get(video).values()] : [];
    const page = pageTracks(video);
    for (const which of lanes) {
      const want = wantOf(which);
      if (want.track !== '' && (!which.track || !ourTracks.includes(which.track))) {
        // A film Kadrix has not put its track on yet.
        apply();
        return;
      }
      const fromPage = want.page >= 0 ? page[want.page] : null;
      if (fromPage && which.source && (fromPage.cues || []).length !== which.source.length) {
        apply();
        return;
      }
    }
    lanes.forEach((which) => {
      const want = wantOf(which);
      if (which.track && which.track.mode !== modeFor(want, video)) {
        which.track.mode = modeFor(want, video);
      }
      fill(video, which, want, false);
    });
  };
  for (const type of ['loadedmetadata', 'play', 'playing', 'timeupdate', 'seeking', 'seeked', 'ended']) {
    document.addEventListener(type, onMediaEvent, true);
  }
  // A host's <track> has loaded its file: its cues are there to copy.
  document.addEventListener('load', (event) => {
    if (event.target instanceof HTMLTrackElement) {
      apply();
    }
  }, true);

  // The keys that change only how the cues already here show: answered
  // here at once, then told to Kadrix, which keeps the change for the film
  // and shows the note. Kadrix's word on them waits until it has had them
  // all (its state carries the last one it had); the steps and limits are
  // Kadrix's own (subtitlesession.h), so that its word agrees.
  const kDelayStepMs = 100;
  const kLargestDelayMs = 3600 * 1000;
  const kSizeStep = 10;
  const kSmallestSize = 50;
  const kLargestSize = 300;
  const clamp = (value, lo, hi) => Math.min(hi, Math.max(lo, value));
  const delayBy = (name, steps) => (state) => {
    const ms = clamp(Math.round((state[name] || 0) * 1000) + steps * kDelayStepMs, -kLargestDelayMs, kLargestDelayMs);
    state[name] = ms / 1000;
  };
  const sizeBy = (steps) => (state) => {
    state.scale = clamp(Math.round(state.scale * 100) + steps * kSizeStep, kSmallestSize, kLargestSize) / 100;
  };
  const kRaiseStep = 5;
  const kHighestRaise = 14 * kRaiseStep;
  const raiseBy = (steps) => (state) => {
    state.raise = clamp((state.raise || 0) + steps * kRaiseStep, 0, kHighestRaise);
  };
  // "This line is said now": the delay that starts the first file's cue
  // nearest ahead of the film's place (or the one just behind it) now, or
  // null when there is none.
  const syncTo = (ahead) => (state) => {
    const video = host.film();
    const first = lanes[0];
    if (!video || !first.source || !first.track) {
      return null;
    }
    const want = wantOf(first);
    const now = video.currentTime;
    let best = null;
    // A file's cues as far as the page holds them: minutes either side.
    const held = first.held && first.held.source === first.source ? first.held.cues : [];
    for (const cue of Array.isArray(first.source) ? first.source : held) {
      const start = cue.start * want.stretch + want.delay;
      const fits = ahead ? start > now + 0.001 : start <= now + 0.001;
      if (fits && (best === null || (ahead ? start < best.at : start > best.at))) {
        best = {at: start, file: cue.start * want.stretch};
      }
    }
    if (best === null) {
      return null;
    }
    const ms = clamp(Math.round((now - best.file) * 1000), -kLargestDelayMs, kLargestDelayMs);
    state.delay = ms / 1000;
    return state.delay;
  };
  const localKeys = new Map([
    ['earlier', delayBy('delay', -1)],
    ['later', delayBy('delay', 1)],
    ['secondEarlier', delayBy('delay2', -1)],
    ['secondLater', delayBy('delay2', 1)],
    ['larger', sizeBy(1)],
    ['smaller', sizeBy(-1)],
    ['raise', raiseBy(1)],
    ['lower', raiseBy(-1)],
    ['syncAhead', syncTo(true)],
    ['syncBehind', syncTo(false)],
  ]);
  const kLocalFields = ['delay', 'delay2', 'scale', 'raise'];
  let keysSent = 0;

  // Kadrix hears of the keys once the frame with their effect is drawn:
  // its answer (the note, its state) takes the player window's thread, which
  // the engine needs too to show that frame. In the keys' order; a page that
  // draws no frames (hidden) waits no longer than kTellAfterMs.
  const kTellAfterMs = 100;
  const untold = [];
  const tell = () => {
    for (const [action, count, value] of untold.splice(0)) {
      subtitles.key(action, count, value);
    }
  };
  const tellAfterFrame = (action, value) => {
    untold.push([action, ++keysSent, value]);
    if (untold.length > 1) {
      return;
    }
    let told = false;
    const once = () => {
      if (!told) {
        told = true;
        tell();
      }
    };
    requestAnimationFrame(() => setTimeout(once, 0));
    setTimeout(once, kTellAfterMs);
  };

  host.subtitleKey = (action) => {
    if (!subtitles) {
      return false;
    }
    const change = localKeys.get(action);
    let value = null;
    if (change && wanted) {
      value = change(wanted);
      apply();
    }
    tellAfterFrame(action, value === undefined ? null : value);
    return true;
  };

  const take = (state) => {
    if (!state || typeof state !== 'object') {
      return;
    }
    if (wanted && (state.keys || 0) < keysSent) {
      for (const field of kLocalFields) {
        state[field] = wanted[field];
      }
    }
    wanted = state;
    apply();
  };

  host.useChannel((channel) => {
    if (!channel.objects.subtitles) {
      return;
    }
    // By way of framesubtitles.js, which serves a film in a frame below.
    subtitles = window.kadrixSubtitleFrames(channel.objects.subtitles);
    subtitles.changed.connect(take);
    // The page's own tracks follow the start: Kadrix starts the page's
    // list afresh with it.
    subtitles.started(take);
    const video = host.film();
    if (video) {
      watch(video);
    }
  });
})();
