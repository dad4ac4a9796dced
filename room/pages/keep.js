// What the browser keeps for the player (localStorage): the page's
// switches, the card dealt to this phone in each game, each card's tap
// marks and last verdict, and the claim code of a printed card followed,
// so that a closed tab, a reload or the join code opened again loses none
// of them. The page works without storage too.
"use strict";

const TallumoKeep = (() => {
  const DEALT = 'tallumo-dealt:';
  const CARD = 'tallumo-card:';
  const CODE = 'tallumo-code:';

  function read(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }

  function write(key, value) {
    try {
      if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
    } catch (e) { /* storage full or turned off: only the keeping is lost */ }
  }

  function readJson(key) {
    try { return JSON.parse(read(key)); } catch (e) { return null; }
  }

  // A switch as it was last left in this browser, `on` the first time.
  function rememberSwitch(input, key, on) {
    const kept = read(key);
    input.checked = kept === null ? on : kept === '1';
    input.addEventListener('change', () => write(key, input.checked ? '1' : '0'));
  }

  // The game's own key (see the events' "game"): a different one is a new game.
  function gameKey(game) {
    return game.id ?? game.game?.id ?? game.commitment ?? 'typed';
  }

  // The browser keeps the game on now only: another game's cards go.
  function forgetOtherGames(game) {
    const key = gameKey(game);
    const stale = [];
    try {
      for (let i = 0; i < localStorage.length; i++) {
        const name = localStorage.key(i);
        const ours = name === DEALT + key || name.startsWith(`${CARD}${key}:`) ||
          name.startsWith(`${CODE}${key}:`);
        const kept = name.startsWith(DEALT) || name.startsWith(CARD) || name.startsWith(CODE);
        if (kept && !ours) stale.push(name);
      }
    } catch (e) { return; }
    stale.forEach((name) => write(name, null));
  }

  // The card dealt to this phone in `game`: {token, serial}, or null.
  function dealt(game) {
    const kept = readJson(DEALT + gameKey(game));
    return kept && typeof kept.token === 'string' ? kept : null;
  }

  function keepDealt(game, card) {
    forgetOtherGames(game);
    write(DEALT + gameKey(game), JSON.stringify({ token: card.token, serial: card.serial }));
  }

  function forgetDealt(game) {
    write(DEALT + gameKey(game), null);
  }

  // Whether memory written when the calls were `then` still fits the calls
  // now: the same balls in the same order, one taken back at most. (A
  // typed game without an id of its own shares its key with the last one.)
  function fits(then, now) {
    if (!Array.isArray(then)) return false;
    const common = Math.min(then.length, now.length);
    for (let i = 0; i < common; i++) if (then[i] !== now[i]) return false;
    return now.length >= then.length - 1;
  }

  // A card's tapped numbers and last verdict in `game`.
  function cardMemory(game, serial) {
    const kept = readJson(`${CARD}${gameKey(game)}:${serial}`);
    if (!kept || !fits(kept.calls, game.calls)) return { tapped: [], verdict: null };
    return { tapped: Array.isArray(kept.tapped) ? kept.tapped : [], verdict: kept.verdict ?? null };
  }

  function keepCardMemory(game, serial, memory) {
    forgetOtherGames(game);
    write(`${CARD}${gameKey(game)}:${serial}`,
          JSON.stringify({ calls: game.calls, tapped: memory.tapped, verdict: memory.verdict }));
  }

  // The claim code of a printed card in `game`, as its link or the player
  // gave it (leading zeros of the serial ignored); null when none is kept.
  function codeKey(game, serial) {
    return `${CODE}${gameKey(game)}:${String(serial).replace(/^0+(?=.)/, '')}`;
  }

  function code(game, serial) {
    return read(codeKey(game, serial));
  }

  function keepCode(game, serial, claimCode) {
    forgetOtherGames(game);
    write(codeKey(game, serial), claimCode);
  }

  return { rememberSwitch, gameKey, dealt, keepDealt, forgetDealt, cardMemory, keepCardMemory,
           code, keepCode };
})();
