// SPDX-License-Identifier: GPL-3.0-or-later
// Kadrix's own keys, for watching and for the subtitles, on any host's page,
// in the isolated world of bridge.js (which runs first and lends its film and
// its way to Kadrix). The host's page comes first: a key typed into one of its
// fields, one it has handled itself (defaultPrevented) and any Ctrl, Alt or
// Meta combination are left alone, and only a key Kadrix acts on is kept from
// the page's defaults.
'use strict';

(() => {
  const player = window.kadrixBridge;
  if (!player) {
    return;
  }

  // The speed's step is the keys' own; the speed's range and the volume's
  // step come with the film's start, the same the media keys keep to.
  const kRateStep = 0.25;
  // About one frame at 25 frames a second: a page does not say its rate.
  const kFrameSeconds = 1 / 25;

  const finite = (video) => Number.isFinite(video.duration) && video.duration > 0;

  const playPause = (video) => {
    const starting = video.paused || video.ended;
    player.act('playPause');
    player.told(starting ? 'play' : 'pause', 0);
    return true;
  };

  const seekBy = (seconds) => () => {
    player.act('seekBy', seconds);
    player.told('seekBy', seconds);
    return true;
  };

  const volumeBy = (direction) => (video) => {
    const step = player.start().volumeStep;
    // Either way the sound is heard again, from the volume it had.
    const volume = Math.round(Math.min(1, Math.max(0, video.volume + direction * step)) / step) * step;
    player.act('volume', volume);
    video.muted = false;
    player.told('volume', volume);
    return true;
  };

  const mute = (video) => {
    video.muted = !video.muted;
    player.told('muted', video.muted ? 1 : 0);
    return true;
  };

  // The film, or the frame below that shows it: the engine grants full
  // screen only in the frame the viewer's key was typed in. The document
  // enters or leaves full screen some time after the window does: an F
  // typed before then is the viewer's second thought, and turns back once
  // the first is done rather than asking for the same again. In a frame
  // the page above does not let go full screen (no allow="fullscreen"),
  // the player window goes full screen instead, or leaves it, with the
  // frame as it is.
  let asked = null;
  const fullScreen = (shown) => {
    if (!document.fullscreenElement && !document.fullscreenEnabled) {
      player.told('fullScreen', 0);
      return true;
    }
    if (asked) {
      asked.back = !asked.back;
      return true;
    }
    const ask = {back: false};
    asked = ask;
    const settled = (done) => () => {
      asked = null;
      if (ask.back && done) {
        fullScreen(shown);
      }
    };
    const asking = document.fullscreenElement ? document.exitFullscreen() : shown.requestFullscreen();
    asking.then(settled(true), settled(false));
    return true;
  };

  // A jump into a film that has ended plays it on from there: the viewer
  // went back into it to watch.
  const jumpTo = (tenths) => (video) => {
    if (!finite(video)) {
      return false;
    }
    const ended = video.ended;
    player.act('seekTo', (video.duration * tenths) / 10);
    if (ended) {
      player.act('play');
    }
    player.told('jumpTo', tenths / 10);
    return true;
  };

  const frame = (direction) => (video) => {
    if (!video.paused) {
      return false;
    }
    player.act('seekBy', direction * kFrameSeconds);
    player.told('frame', direction);
    return true;
  };

  const setRate = (rate) => {
    const {rateMin, rateMax} = player.start();
    const r = Math.min(rateMax, Math.max(rateMin, Math.round(rate / kRateStep) * kRateStep));
    player.act('rate', r);
    player.told('rate', r);
    return true;
  };
  const rateBy = (step) => (video) => setRate(video.playbackRate + step);

  const miniPlayer = () => {
    player.told('miniPlayer', 0);
    return true;
  };

  // Kadrix's subtitle session, once the channel has it: subtitles.js
  // answers a subtitle key and tells it.
  let subtitles = null;
  player.useChannel((channel) => {
    if (channel.objects.subtitles) {
      subtitles = channel.objects.subtitles;
    }
  });
  // A subtitle key is Kadrix's only while the subtitles are on the channel.
  // The engine's own controls have no such key: on a focused <video> too it
  // is answered as it reaches the window, after the page's own handlers.
  const subtitleKey = (action, toggles = false) => ({
    act: () => player.subtitleKey(action),
    toggles,
    ready: () => subtitles !== null && typeof player.subtitleKey === 'function',
    late: true,
  });

  // The catalogue's film after this one, or before it: Kadrix plays it.
  const otherFilm = (which) => () => {
    player.told(which, 0);
    return true;
  };

  // Keys marked `here` act in the frame the key came to even when the film
  // is in a frame below: they need no more of the film than that frame.
  // event.key, letters in lower case (Shift does not matter to them, but
  // for a row of its own under 'Shift+') -> what it does; each answers
  // whether it acted. Toggles act once per press, not again while the key
  // is held: holding Shift+N does not run down the list.
  const keys = new Map([
    [' ', {act: playPause, toggles: true}],
    ['k', {act: playPause, toggles: true}],
    ['j', {act: seekBy(-10)}],
    ['l', {act: seekBy(10)}],
    ['ArrowLeft', {act: seekBy(-5)}],
    ['ArrowRight', {act: seekBy(5)}],
    ['ArrowUp', {act: volumeBy(1)}],
    ['ArrowDown', {act: volumeBy(-1)}],
    ['m', {act: mute, toggles: true}],
    ['f', {act: fullScreen, toggles: true, here: true}],
    [',', {act: frame(-1)}],
    ['.', {act: frame(1)}],
    ['<', {act: rateBy(-kRateStep)}],
    ['>', {act: rateBy(kRateStep)}],
    ['[', {act: rateBy(-kRateStep)}],
    [']', {act: rateBy(kRateStep)}],
    ['Backspace', {act: () => setRate(1)}],
    ['t', {act: miniPlayer, toggles: true, here: true}],
    ['v', subtitleKey('toggle', true)],
    ['c', subtitleKey('next', true)],
    ['z', subtitleKey('earlier')],
    ['x', subtitleKey('later')],
    ['+', subtitleKey('larger')],
    ['=', subtitleKey('larger')],
    ['-', subtitleKey('smaller')],
    ['Shift+c', subtitleKey('second', true)],
    ['Shift+z', subtitleKey('secondEarlier')],
    ['Shift+x', subtitleKey('secondLater')],
    ['r', subtitleKey('stretch', true)],
    ['s', subtitleKey('syncAhead', true)],
    ['Shift+s', subtitleKey('syncBehind', true)],
    ['Shift+ArrowUp', subtitleKey('raise')],
    ['Shift+ArrowDown', subtitleKey('lower')],
    ['Shift+n', {act: otherFilm('next'), toggles: true, here: true}],
    ['Shift+p', {act: otherFilm('previous'), toggles: true, here: true}],
  ]);
  for (let tenths = 0; tenths <= 9; ++tenths) {
    keys.set(String(tenths), {act: jumpTo(tenths)});
  }

  const isField = (node) =>
    node instanceof Element && (node.matches('input, textarea, select') || node.isContentEditable);

  // The elements a page may give a shadow root.
  const shadowHosts = new Set(['article', 'aside', 'blockquote', 'div', 'footer', 'h1', 'h2', 'h3', 'h4',
    'h5', 'h6', 'header', 'main', 'nav', 'p', 'section', 'span']);

  // A closed shadow root hides its fields, and the key's path stops at its
  // host. That host holds the focus for one of its own: a plain element
  // that cannot take the focus itself, or any custom element whose root
  // Kadrix cannot see.
  const mayHideField = (node) =>
    node instanceof Element && node.shadowRoot === null &&
    (node.localName.includes('-') || (shadowHosts.has(node.localName) && !node.hasAttribute('tabindex')));

  // The event's own path reaches into open shadow roots, where a page's
  // field may sit.
  const typedIntoField = (event) => {
    const path = event.composedPath();
    return path.some(isField) || mayHideField(path[0]);
  };

  const answered = new WeakSet();

  const keyOf = (event) => (event.key.length === 1 ? event.key.toLowerCase() : event.key);
  const entryFor = (key, shift) => (shift && keys.get(`Shift+${key}`)) || keys.get(key);
  const entryOf = (event) => entryFor(keyOf(event), event.shiftKey);

  // A film in a frame of another origin is that frame's to act on, with
  // its own state at hand: the key goes down to it, frame by frame, unless
  // it acts here.
  const pass = (link, entry, key, shift) => {
    if (entry.here) {
      return entry.act(link.frame);
    }
    player.keyDown(link, key, shift);
    return true;
  };

  // A key of Kadrix's typed in the frame above, already kept from that
  // page: answered here as if typed here.
  player.onKeyFromAbove((key, shift) => {
    const entry = entryFor(key, shift);
    if (!entry || entry.here || (entry.ready && !entry.ready())) {
      return;
    }
    const video = player.film();
    const link = video ? null : player.frameBelow();
    if (video) {
      entry.act(video);
    } else if (link) {
      pass(link, entry, key, shift);
    }
  });

  const onKey = (event) => {
    if (answered.has(event)) {
      return;
    }
    answered.add(event);
    if (!event.isTrusted || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const entry = entryOf(event);
    const video = player.film();
    const link = video ? null : player.frameBelow();
    if (!entry || (entry.ready && !entry.ready()) || !(video || link) || typedIntoField(event)) {
      return;
    }
    if (entry.toggles && event.repeat) {
      event.preventDefault();
      return;
    }
    if (video ? entry.act(video) : pass(link, entry, keyOf(event), event.shiftKey)) {
      event.preventDefault();
      // On a focused <video> the engine's own controls would act next.
      if (event.eventPhase === Event.AT_TARGET) {
        event.stopImmediatePropagation();
      }
    }
  };

  // The engine's controls of a focused <video> answer keys on the element
  // itself, before the key bubbles on: there Kadrix answers first, once the
  // page's capturing handlers have had it.
  const onKeyCaptured = (event) => {
    const target = event.composedPath()[0];
    const entry = entryOf(event);
    if (target instanceof HTMLMediaElement && target.controls && !(entry && entry.late)) {
      target.addEventListener('keydown', onKey, {capture: true, once: true});
    }
  };

  const onDoubleClick = (event) => {
    const video = player.film();
    if (!event.isTrusted || event.defaultPrevented || !video || !event.composedPath().includes(video)) {
      return;
    }
    event.preventDefault();
    fullScreen(video);
  };

  // On the window as the event bubbles: the page's own handlers, on its
  // elements and its document, have had the key first. Listening anew
  // once the page has loaded puts Kadrix after the window's handlers the
  // page set up by then, too.
  const listen = () => {
    window.removeEventListener('keydown', onKey);
    window.addEventListener('keydown', onKey);
    window.removeEventListener('keydown', onKeyCaptured, true);
    window.addEventListener('keydown', onKeyCaptured, true);
    window.removeEventListener('dblclick', onDoubleClick);
    window.addEventListener('dblclick', onDoubleClick);
  };
  listen();
  document.addEventListener('DOMContentLoaded', listen);
  window.addEventListener('load', listen);
})();
