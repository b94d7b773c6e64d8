// SPDX-License-Identifier: GPL-3.0-or-later
// Subtitles for a film in a frame of another origin. Kadrix's subtitle
// session is on the top frame's channel alone: in every frame subtitles.js
// talks to it through here. Kadrix's word goes down, frame by frame over
// frames.js's ports, to the frame whose film is the film; that frame's own
// tracks, its asks for cues, its film's frame rate and its subtitle keys
// come up. A frame is heard only while its film is the film, and only
// about that film: its list of tracks is bounded, it may ask only for the
// cues of the tracks it is shown, and it never learns where Kadrix keeps a
// file.
'use strict';

(() => {
  const host = window.kadrixBridge;
  const frames = window.kadrixFrames;
  if (!host || !frames) {
    return;
  }
  const atTop = !frames.below;

  // A frame lists at most this many tracks, each label and language no
  // longer than Kadrix keeps of a page's (subtitlesession.cpp).
  const kMostTracks = 32;
  const kLongestLabel = 60;
  // A frame's list reaches Kadrix four times a second at most.
  const kTracksMs = 250;
  // What comes from above is no larger than what Kadrix sends: a window of
  // cues (subtitlesession.h), each cut as Kadrix cuts it, and a word of a
  // few dozen plain fields.
  const kMostCues = 2000;
  const kLongestCue = 4096;
  const kLongestWord = 256;
  const kMostFields = 40;
  // Asks sent up and not answered yet: past these, the oldest is forgotten.
  const kMostAsks = 16;
  // The subtitle keys keys.js tells.
  const kKeys = new Set(['toggle', 'next', 'earlier', 'later', 'larger', 'smaller', 'second', 'secondEarlier',
    'secondLater', 'stretch', 'syncAhead', 'syncBehind', 'raise', 'lower']);

  const text = (value, longest) => (typeof value === 'string' ? value.slice(0, longest) : '');

  // Strings cut, objects no deeper than depth; no arrays, and no numbers
  // but finite ones.
  const plain = (value, longest, depth) => {
    if (typeof value === 'string') {
      return value.slice(0, longest);
    }
    if (typeof value === 'boolean' || value === null || (typeof value === 'number' && Number.isFinite(value))) {
      return value;
    }
    if (depth > 0 && value && typeof value === 'object' && !Array.isArray(value)) {
      const out = {};
      for (const key of Object.keys(value).slice(0, kMostFields)) {
        out[key] = plain(value[key], longest, depth - 1);
      }
      return out;
    }
    return undefined;
  };

  const checkedTracks = (given) => given.slice(0, kMostTracks).map((track) => ({
    label: text(track && track.label, kLongestLabel),
    language: text(track && track.language, kLongestLabel),
  }));

  const checkedCues = (given) => (Array.isArray(given) ? given.slice(0, kMostCues) : [])
    .map((cue) => plain(cue, kLongestCue, 1))
    .filter((cue) => cue && Number.isFinite(cue.start) && Number.isFinite(cue.end) && typeof cue.text === 'string');

  // Below the top frame, the frame above stands in for Kadrix's session.
  const takersAbove = [];
  let wordAbove = null;
  const asked = new Map();
  let asks = 0;
  const above = {
    changed: {connect: (take) => takersAbove.push(take)},
    started: (take) => {
      if (wordAbove) {
        take(wordAbove);
      }
    },
    pageTracks: (tracks) => frames.tell({subtitles: {tracks}}),
    cues: (file, from, to, answer) => {
      asked.set(++asks, answer);
      if (asked.size > kMostAsks) {
        asked.delete(asked.keys().next().value);
      }
      frames.tell({subtitles: {ask: [asks, file, from, to]}});
    },
    key: (action, count, value) => frames.tell({subtitles: {key: [action, count, value]}}),
    frameRate: (fps) => frames.tell({subtitles: {rate: fps}}),
  };
  const fromAbove = (data) => {
    if (!data || typeof data !== 'object') {
      return;
    }
    if ('word' in data) {
      const word = plain(data.word, kLongestWord, 2);
      if (word && typeof word === 'object') {
        wordAbove = word;
        for (const take of takersAbove) {
          take(word);
        }
      }
    } else if (Array.isArray(data.answer) && data.answer.length === 2 && asked.has(data.answer[0])) {
      const answer = asked.get(data.answer[0]);
      asked.delete(data.answer[0]);
      answer(checkedCues(data.answer[1]));
    }
  };

  // Between this frame's subtitles.js and the session above it (Kadrix's,
  // or the frame above's stand-in): subtitles.js's own calls go up, and
  // the frame whose film is the film is served as this frame's own would be.
  const relay = (upstream) => {
    // Kadrix's last word, as the session above gave it.
    let word = null;
    const takers = [];
    // The frame whose film is the film, or null for this frame's own.
    let leader = null;
    let ownTracks = [];
    // For each frame: its tracks as it last told them, and its asks, one
    // a file at a time, the latest waiting.
    const below = new WeakMap();
    const of = (link) => {
      if (!below.has(link)) {
        below.set(link, {tracks: [], asking: new Set(), waiting: new Map()});
      }
      return below.get(link);
    };

    // Every key goes up numbered anew, remembered with whose it was and its
    // number there: each hears with Kadrix's word how far Kadrix has had
    // its own keys.
    let sent = 0;
    const unheard = [];
    let ownHad = 0;
    const had = new WeakMap();
    const tellKey = (who, action, count, value) => {
      upstream.key(action, ++sent, value);
      unheard.push([sent, who, count]);
    };

    // The top frame names a file's track to the frames by a name of its
    // own, never by where Kadrix keeps the file.
    const names = new Map();
    const ids = new Map();
    const nameOf = (id) => {
      if (!atTop || typeof id !== 'string' || id === '') {
        return id;
      }
      if (!names.has(id)) {
        const name = `track${names.size + 1}`;
        names.set(id, name);
        ids.set(name, id);
      }
      return names.get(id);
    };
    const second = () => (word && word.second && typeof word.second === 'object' ? word.second : {});
    const shownNames = () => [word && word.track, second().track]
      .filter((id) => typeof id === 'string' && id !== '').map(nameOf);
    const wordFor = (link) => ({...word, keys: had.get(link) || 0, track: nameOf(word.track),
      second: {...second(), track: nameOf(second().track || '')}});
    // A frame whose film is no longer the film shows none of Kadrix's.
    const offWord = (link) => ({...wordFor(link), track: '', page: -1, second: {track: '', page: -1},
      managed: false, wantsRate: false});

    let tracksDue = false;
    let tracksTold = -Infinity;
    const tellTracks = () => {
      if (tracksDue) {
        return;
      }
      tracksDue = true;
      setTimeout(() => {
        tracksDue = false;
        tracksTold = performance.now();
        upstream.pageTracks(leader ? of(leader).tracks : ownTracks);
      }, Math.max(0, tracksTold + kTracksMs - performance.now()));
    };

    const tellLeader = () => {
      if (leader && word) {
        frames.subtitlesDown(leader, {word: wordFor(leader)});
      }
    };

    const follow = () => {
      const now = host.frame();
      if (now === leader) {
        return;
      }
      if (leader && word) {
        frames.subtitlesDown(leader, {word: offWord(leader)});
      }
      leader = now;
      tellTracks();
      tellLeader();
    };

    const askNext = (link, file) => {
      const asking = of(link);
      const next = asking.waiting.get(file);
      if (!next) {
        return;
      }
      asking.waiting.delete(file);
      asking.asking.add(file);
      upstream.cues(atTop ? ids.get(file) : file, next.from, next.to, (answer) => {
        asking.asking.delete(file);
        frames.subtitlesDown(link, {answer: [next.id, answer]});
        askNext(link, file);
      });
    };

    const fromBelow = (link, data) => {
      if (!data || typeof data !== 'object') {
        return;
      }
      follow();
      if (Array.isArray(data.tracks)) {
        of(link).tracks = checkedTracks(data.tracks);
      }
      // Only the film's own frame is heard.
      if (link !== leader) {
        return;
      }
      if (Array.isArray(data.tracks)) {
        tellTracks();
      } else if (Array.isArray(data.ask) && data.ask.length === 4) {
        const [id, file, from, to] = data.ask;
        if (Number.isInteger(id) && Number.isFinite(from) && Number.isFinite(to) && shownNames().includes(file)) {
          of(link).waiting.set(file, {id, from, to});
          if (!of(link).asking.has(file)) {
            askNext(link, file);
          }
        }
      } else if (Array.isArray(data.key) && data.key.length === 3) {
        const [action, count, value] = data.key;
        if (kKeys.has(action) && Number.isInteger(count) && (value === null || Number.isFinite(value))) {
          tellKey(link, action, count, value);
        }
      } else if (Number.isFinite(data.rate)) {
        upstream.frameRate(data.rate);
      }
    };

    const heard = (given) => {
      if (!given || typeof given !== 'object') {
        return;
      }
      const reached = Number.isFinite(given.keys) ? given.keys : 0;
      while (unheard.length && unheard[0][0] <= reached) {
        const [, who, count] = unheard.shift();
        if (who) {
          had.set(who, count);
        } else {
          ownHad = count;
        }
      }
      word = given;
      follow();
      for (const take of takers) {
        take({...given, keys: ownHad});
      }
      tellLeader();
    };
    upstream.changed.connect(heard);

    frames.relaySubtitles({fromBelow, fromAbove, changed: follow});
    // This frame's own film may become the film again, or stop being it.
    for (const type of ['loadedmetadata', 'play', 'playing', 'pause', 'ended', 'emptied', 'volumechange']) {
      document.addEventListener(type, (event) => {
        if (event.isTrusted) {
          follow();
        }
      }, true);
    }

    return {
      changed: {connect: (take) => takers.push(take)},
      started: (take) => upstream.started((given) => {
        heard(given);
        if (!takers.includes(take) && given && typeof given === 'object') {
          take({...given, keys: ownHad});
        }
      }),
      pageTracks: (tracks) => {
        ownTracks = tracks;
        follow();
        if (!leader) {
          upstream.pageTracks(tracks);
        }
      },
      cues: (file, from, to, answer) => upstream.cues(file, from, to, answer),
      key: (action, count, value) => tellKey(null, action, count, value),
      frameRate: (fps) => upstream.frameRate(fps),
    };
  };

  let relayed = null;
  // subtitles.js's way to the session, once.
  window.kadrixSubtitleFrames = (upstream) => {
    if (!relayed) {
      relayed = relay(upstream);
    }
    return relayed;
  };
  if (frames.below) {
    frames.relaySubtitles({fromBelow: () => {}, fromAbove, changed: () => {}});
    host.standIn({objects: {subtitles: above}});
  }
})();
