// How the phone tells its player without being looked at: a buzz and a
// short tone made here (no sound file to fetch) when the card wins, and
// each ball spoken as it is called. Each is best effort: a browser without
// it, or one that waits for a first tap, simply stays quiet.
"use strict";

const TallumoAlerts = (() => {
  let audio = null;

  // The page's audio, made or woken: browsers start it only from a tap,
  // so the page calls this on the player's first one too.
  function wakeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    try {
      audio ??= new Context();
      if (audio.state === 'suspended') audio.resume().catch(() => {});
    } catch (e) { return null; }
    return audio;
  }

  // Two rising notes, half a second in all.
  function tone() {
    const context = wakeAudio();
    if (!context) return;
    const start = context.currentTime;
    const gain = context.createGain();
    gain.gain.setValueAtTime(0.0001, start);
    gain.gain.exponentialRampToValueAtTime(0.4, start + 0.02);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.5);
    gain.connect(context.destination);
    [[784, 0], [1047, 0.16]].forEach(([frequency, at]) => {
      const note = context.createOscillator();
      note.type = 'sine';
      note.frequency.value = frequency;
      note.connect(gain);
      note.start(start + at);
      note.stop(start + 0.5);
    });
  }

  function vibrate() {
    try { navigator.vibrate?.([200, 100, 200]); } catch (e) { /* not on this device */ }
  }

  // Reads `text` aloud in the page's language.
  function speak(text) {
    if (!window.speechSynthesis || !window.SpeechSynthesisUtterance) return;
    const utterance = new SpeechSynthesisUtterance(text);
    utterance.lang = document.documentElement.lang || 'en';
    speechSynthesis.speak(utterance);
  }

  return { wakeAudio, tone, vibrate, speak };
})();
