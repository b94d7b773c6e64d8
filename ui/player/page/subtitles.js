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

  let subtitles = null;
  // Kadrix's last word: {track, page, label, language, visible, delay, scale, managed}.
  let wanted = null;
  // The cues of the file shown, as Kadrix sent them.
  let fileCues = {id: '', revision: 0, cues: null};
  let asked = '';
  // The tracks Kadrix made, on each video: id -> TextTrack. A track cannot
  // be taken off a <video>, so each is made once and then turned off.
  const made = new WeakMap();
  const ours = new WeakSet();
  const watched = new WeakSet();
  // What the track shown holds now.
  const shown = {track: null, source: null, cues: [], lo: 0, hi: -1, delay: 0};
  let sheet = null;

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
      tracks.set(id, track);
    }
    return tracks.get(id);
  };

  const emptyTrack = () => {
    if (shown.track) {
      for (const cue of shown.cues) {
        shown.track.removeCue(cue);
      }
    }
    shown.cues = [];
    shown.lo = 0;
    shown.hi = -1;
  };

  // The cues a host's own track holds now (hls.js adds them as the film
  // goes); its cue objects stay the page's.
  const copiedCues = (track) =>
    Array.from(track.cues || [], (cue) => ({start: cue.startTime, end: cue.endTime, text: cue.text}))
      .filter((cue) => typeof cue.text === 'string');

  // Puts the cues about the film's place in the track, when the place has
  // left what it holds (or force: the cues or the delay changed).
  const fill = (video, force) => {
    if (!shown.track || !shown.source) {
      return;
    }
    const delay = wanted.delay;
    const at = video.currentTime - delay;
    if (!force && at >= shown.lo && at <= shown.hi - kRefillAhead) {
      return;
    }
    emptyTrack();
    shown.lo = at - kBehind;
    shown.hi = at + kAhead;
    for (const cue of shown.source) {
      if (cue.end < shown.lo || cue.start > shown.hi || cue.end + delay <= 0) {
        continue;
      }
      const vttCue = new VTTCue(Math.max(0, cue.start + delay), cue.end + delay, cue.text);
      if (cue.top === true) {
        // The first line from the top; every other cue keeps the bottom.
        vttCue.line = 0;
      }
      shown.track.addCue(vttCue);
      shown.cues.push(vttCue);
    }
  };

  const useSheet = (scale) => {
    const rule = `video::cue { font-size: ${Math.round(scale * kBaseScale * 100)}% !important; ` +
      'color: #fff !important; background-color: rgba(0, 0, 0, 0.65) !important; }';
    // A sheet made by script, not a <style> in the page: no page's
    // style-src rules stand in its way. The page may drop it; it comes back.
    if (!sheet) {
      sheet = new CSSStyleSheet();
    }
    sheet.replaceSync(rule);
    if (!document.adoptedStyleSheets.includes(sheet)) {
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    }
  };

  const apply = () => {
    const video = host.film();
    if (!video || !wanted) {
      return;
    }
    watch(video);
    measureRate(video);
    const page = pageTracks(video);
    const fromPage = wanted.track !== '' && wanted.page >= 0 ? page[wanted.page] : null;
    let source = null;
    if (fromPage) {
      // Hidden, the host's track still loads its cues (hls.js its
      // renditions) without showing them: Kadrix shows their copies.
      fromPage.mode = 'hidden';
      source = copiedCues(fromPage);
    } else if (wanted.track !== '') {
      // The same file comes again, read anew, once the film's rate is known.
      const revision = wanted.revision || 0;
      if (fileCues.id !== wanted.track || fileCues.revision !== revision) {
        const ask = `${wanted.track}#${revision}`;
        if (asked !== ask) {
          asked = ask;
          const id = wanted.track;
          subtitles.cues(id, (cues) => {
            fileCues = {id, revision, cues: Array.isArray(cues) ? cues : []};
            apply();
          });
        }
        if (fileCues.id !== wanted.track) {
          return;
        }
      }
      source = fileCues.cues;
    }
    if (wanted.managed) {
      for (const track of page) {
        if (track !== fromPage) {
          track.mode = 'disabled';
        }
      }
    }
    const track = wanted.track === '' ? null : trackFor(video, wanted.track, wanted.label, wanted.language);
    for (const other of made.get(video) ? made.get(video).values() : []) {
      if (other !== track) {
        other.mode = 'disabled';
      }
    }
    if (shown.track !== track) {
      emptyTrack();
      shown.track = track;
    }
    if (!track) {
      shown.source = null;
      return;
    }
    useSheet(wanted.scale);
    track.mode = wanted.visible ? 'showing' : 'hidden';
    // A host's cues are copied afresh each time, and may have grown.
    const force = fromPage !== null || shown.source !== source || shown.delay !== wanted.delay;
    shown.source = source;
    shown.delay = wanted.delay;
    fill(video, force);
  };

  const onMediaEvent = (event) => {
    const video = event.target;
    if (!event.isTrusted || !(video instanceof HTMLVideoElement) || video !== host.film()) {
      return;
    }
    measureRate(video);
    if (!shown.track || !made.get(video) || ![...made.get(video).values()].includes(shown.track)) {
      // A film Kadrix has not put its track on yet.
      apply();
      return;
    }
    const fromPage = wanted.page >= 0 ? pageTracks(video)[wanted.page] : null;
    if (fromPage && shown.source && (fromPage.cues || []).length !== shown.source.length) {
      apply();
      return;
    }
    fill(video, false);
  };
  for (const type of ['loadedmetadata', 'play', 'playing', 'timeupdate', 'seeking', 'seeked']) {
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
    const ms = clamp(Math.round(state[name] * 1000) + steps * kDelayStepMs, -kLargestDelayMs, kLargestDelayMs);
    state[name] = ms / 1000;
  };
  const sizeBy = (steps) => (state) => {
    state.scale = clamp(Math.round(state.scale * 100) + steps * kSizeStep, kSmallestSize, kLargestSize) / 100;
  };
  const localKeys = new Map([
    ['earlier', delayBy('delay', -1)],
    ['later', delayBy('delay', 1)],
    ['larger', sizeBy(1)],
    ['smaller', sizeBy(-1)],
  ]);
  const kLocalFields = ['delay', 'scale'];
  let keysSent = 0;

  // Kadrix hears of the keys once the frame with their effect is drawn:
  // its answer (the note, its state) takes the player window's thread, which
  // the engine needs too to show that frame. In the keys' order; a page that
  // draws no frames (hidden) waits no longer than kTellAfterMs.
  const kTellAfterMs = 100;
  const untold = [];
  const tell = () => {
    for (const [action, count] of untold.splice(0)) {
      subtitles.key(action, count);
    }
  };
  const tellAfterFrame = (action) => {
    untold.push([action, ++keysSent]);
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
    if (change && wanted) {
      change(wanted);
      apply();
    }
    tellAfterFrame(action);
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
    subtitles = channel.objects.subtitles;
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
