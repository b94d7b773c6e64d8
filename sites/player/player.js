// SPDX-License-Identifier: GPL-3.0-or-later
// The player page's own script. It picks the player by the address's
// extension: the engine itself, mpegts.js for FLV, hls.js for HLS. For any
// other extension the engine tries first, then the stream's first bytes tell
// FLV or a playlist apart.
'use strict';

(() => {
  const video = document.getElementById('film');
  const errorNote = document.getElementById('blad');
  // The stream player that feeds the <video>: mpegts.js's or hls.js's.
  let engine = null;
  let failed = false;
  let expectedEnd = 0;
  let loadedAll = false;

  const showError = () => {
    if (failed) {
      return;
    }
    failed = true;
    if (engine) {
      try {
        engine.destroy();
      } catch {
        // A player torn down half-way.
      }
      engine = null;
    }
    video.pause();
    video.style.display = 'none';
    errorNote.style.display = 'block';
  };

  const start = () => {
    const playing = video.play();
    // A refused start leaves the film paused, with sound, for a click.
    if (playing && playing.catch) {
      playing.catch(() => {});
    }
  };

  const loadScript = (name, then) => {
    const tag = document.createElement('script');
    tag.src = `/medias/${name}`;
    tag.onload = then;
    tag.onerror = showError;
    document.head.appendChild(tag);
  };

  const playNatively = (address, onFailure) => {
    video.onerror = onFailure;
    video.src = address;
    start();
  };

  const playFlv = (address) => {
    loadScript('mpegts.js', () => {
      if (!window.mpegts || !mpegts.isSupported()) {
        showError();
        return;
      }
      video.onerror = showError;
      engine = mpegts.createPlayer({type: 'flv', url: address, isLive: false},
        {enableWorker: false, lazyLoad: false});
      engine.on(mpegts.Events.ERROR, showError);
      let knowsItsStreams = false;
      engine.on(mpegts.Events.MEDIA_INFO, (info) => {
        knowsItsStreams = true;
        if (info && info.duration > 0) {
          expectedEnd = info.duration / 1000;
        }
      });
      // The file is read as it arrives: read to its end without telling
      // its streams, it holds no film.
      engine.on(mpegts.Events.LOADING_COMPLETE, () => {
        loadedAll = true;
        if (!knowsItsStreams) {
          showError();
        }
      });
      engine.attachMediaElement(video);
      engine.load();
      start();
    });
  };

  const playHls = (address) => {
    loadScript('hls.js', () => {
      if (!window.Hls) {
        showError();
        return;
      }
      if (!Hls.isSupported()) {
        playNatively(address, showError);
        return;
      }
      video.onerror = showError;
      engine = new Hls({enableWorker: false});
      engine.on(Hls.Events.ERROR, (event, data) => {
        if (!data) {
          return;
        }
        // A segment the server says is not there will not come: hls.js
        // would wait at the gap for ever.
        const code = data.response && data.response.code;
        const segmentGone = data.details === Hls.ErrorDetails.FRAG_LOAD_ERROR && code >= 400 && code < 500;
        if (data.fatal || segmentGone) {
          showError();
        }
      });
      engine.on(Hls.Events.MANIFEST_PARSED, start);
      engine.loadSource(address);
      engine.attachMedia(video);
    });
  };

  // Only the first bytes: FLV files open with "FLV", playlists with "#EXTM3U".
  const sniff = (address) => {
    video.onerror = null;
    video.removeAttribute('src');
    fetch(address, {headers: {Range: 'bytes=0-15'}}).then((reply) => {
      if (!reply.ok) {
        throw new Error(`status ${reply.status}`);
      }
      return reply.arrayBuffer();
    }).then((buffer) => {
      const head = String.fromCharCode(...new Uint8Array(buffer).subarray(0, 16));
      if (head.startsWith('FLV')) {
        playFlv(address);
      } else if (head.replace(/^\uFEFF/, '').startsWith('#EXTM3U')) {
        playHls(address);
      } else {
        showError();
      }
    }).catch(showError);
  };

  // A stream cut short ends before the length its own header gave.
  video.addEventListener('ended', () => {
    if (loadedAll && expectedEnd > 0 && video.currentTime < expectedEnd - 1) {
      showError();
    }
  });

  // The stream's address is appended to the query unescaped, so it may hold
  // "&" or "=" of its own: everything after the first "flv=" is the address.
  const search = window.location.search;
  const at = search.indexOf('flv=');
  const address = at < 0 ? '' : search.substring(at + 4);
  if (!/^https?:\/\/[^/?#]/i.test(address)) {
    showError();
    return;
  }
  const path = address.replace(/[?#].*$/, '').toLowerCase();
  if (/\.flv$/.test(path)) {
    playFlv(address);
  } else if (/\.m3u8?$/.test(path)) {
    playHls(address);
  } else {
    playNatively(address, () => sniff(address));
  }
})();
